/*
 * Runs a named request and turns its outcome into either a filled TCdsResult or an exception.
 * OpenCds, OpenCdsSorted and OpenCdsResult lead into OpenCdsEx, which sets the parameters, opens
 * the dataset and fetches the parameters again for the outputs. A failure on the way is stored,
 * not handled at once, because the outputs can decide how it is reported. While the parameters are
 * set, a text of them with secrets masked grows alongside for the exception. The field helpers at
 * the end read the current row.
 */
#include "provider.h"

#include "exceptions.h"
#include "rqobject.h"
#include "textutils.h"

#include <QMetaObject>
#include <QMetaType>

namespace {

const QString ReturnValueParam = QStringLiteral("RETURN_VALUE");
const QString FaultMessageParam = QStringLiteral("@FaultMessage");
const QString ValueMask = QStringLiteral("*****");

// Names whose values never reach the log in clear.
bool IsSecretParam(const QString &name)
{
    // A leading @ and the case do not matter. A name containing password matches, such as
    // @NewPassword; the other three must match whole, so @encryptionkey_id would show its value.
    const QString n = (name.startsWith(QLatin1Char('@')) ? name.mid(1) : name).toLower();
    return n.contains(QLatin1String("password")) || n == QLatin1String("encryptionkey") ||
           n == QLatin1String("ssocode") || n == QLatin1String("ssocodechallenge");
}

bool IsTextKind(const QVariant &v)
{
    const int type = v.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

enum TValueKind { vkNone, vkInteger, vkBoolean, vkChar, vkText };

TValueKind KindOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return vkInteger;
    case QMetaType::Bool:
        return vkBoolean;
    case QMetaType::QChar:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return vkChar;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return vkText;
    // Doubles, dates and invalid values end here; they are not set and show as a bare name in the
    // text.
    default:
        return vkNone;
    }
}

QString TextOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        // QVariant's own conversion would read these bytes as UTF-8; they are taken in the default
        // code page instead.
        return CodePageToText(v.toByteArray(), CodePageDefault);
    case QMetaType::Char:
        return CodePageToText(QByteArray(1, v.value<char>()), CodePageDefault);
    case QMetaType::SChar:
        return CodePageToText(QByteArray(1, char(v.value<signed char>())), CodePageDefault);
    case QMetaType::UChar:
        return CodePageToText(QByteArray(1, char(v.value<unsigned char>())), CodePageDefault);
    case QMetaType::QChar:
        return QString(v.value<QChar>());
    default:
        return v.toString();
    }
}

// What a pair adds to the parameter text after its name.
QString ParamValueText(const QString &name, const QVariant &value)
{
    const TValueKind kind = KindOf(value);
    if (kind == vkNone)
        return QString();
    // Tested before the value is formatted, so an empty password shows as ***** too and the length
    // is not given away.
    if (IsSecretParam(name))
        return QLatin1Char('=') + ValueMask;
    switch (kind) {
    case vkInteger:
        return QLatin1Char('=') + value.toString();
    case vkBoolean:
        return value.toBool() ? QStringLiteral("=True") : QStringLiteral("=False");
    case vkChar:
    case vkText:
        return QStringLiteral("=\"%1\"").arg(TextOf(value));
    case vkNone:
        break;
    }
    return QString();
}

QString ParamName(const QVariant &name)
{
    const QString n = name.toString();
    return n.startsWith(QLatin1Char('@')) ? n : QLatin1Char('@') + n;
}

// The value a parameter is set to; a null QVariant for null.
QVariant ParamValueOf(const QVariant &value)
{
    switch (KindOf(value)) {
    case vkInteger:
        return value.typeId() == QMetaType::Int ? value : QVariant(value.toLongLong());
    case vkBoolean:
        return QVariant(value.toBool());
    case vkChar:
        return QVariant(TextOf(value));
    case vkText: {
        const QString text = TextOf(value);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case vkNone:
        break;
    }
    return QVariant();
}

} // namespace

TCdsCaller::TCdsCaller(TRQObject *Obj) : Module(Obj ? Obj->ClassName() : QString()), Object(Obj)
{
}

// Object stays null here, so an exception raised for this caller carries the class name but no
// object.
TCdsCaller::TCdsCaller(const QObject *Obj)
    : Module(Obj ? QString::fromLatin1(Obj->metaObject()->className()) : QString())
{
}

QString CdsParamText(const QVariantList &Params)
{
    QString text;
    bool first = true;
    // The bound keeps pairs whole: of five elements the pairs at 0 and 2 are read and the fifth is
    // left. The list "max_rows", 201, "flag", true gives @max_rows=201, @flag=True.
    for (qsizetype i = 0; i + 1 < Params.size(); i += 2) {
        if (!IsTextKind(Params.at(i)))
            continue;
        const QString name = ParamName(Params.at(i));
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += name + ParamValueText(name, Params.at(i + 1));
    }
    return text;
}

void OpenCdsEx(IProviderDataSet &DataSet, const TCdsCaller &Caller, const QString &FuncName,
               TCdsResult *Result, const QString &IndexFieldNames, const QVariantList &Params)
{
    TRQObject *obj = Caller.Object;
    int code = 0;
    QString fault;
    QString paramText;
    std::exception_ptr error;

    try {
        DataSet.Close();
        DataSet.FetchParams();
        for (qsizetype i = 0; i + 1 < Params.size(); i += 2) {
            if (!IsTextKind(Params.at(i)))
                continue;
            const QString name = ParamName(Params.at(i));
            const QVariant &value = Params.at(i + 1);
            if (!paramText.isEmpty())
                paramText += QStringLiteral(", ");
            // The name is added before the check, so for an unknown parameter the text ends with
            // the name at fault, as in @a=1, @b. Open is then never reached.
            paramText += name;
            if (!DataSet.HasParam(name))
                throw EProviderParamError(QStringLiteral("Parameter '%1' not found").arg(name));
            // A kind that cannot be sent leaves the parameter as FetchParams delivered it.
            if (KindOf(value) != vkNone)
                DataSet.SetParam(name, ParamValueOf(value));
            paramText += ParamValueText(name, value);
        }
        if (!IndexFieldNames.isEmpty())
            DataSet.SetIndexFieldNames(IndexFieldNames);
        DataSet.Open();
    } catch (...) {
        error = std::current_exception();
    }

    // The outputs are read also after a failure: the procedure may have run and said why.
    try {
        DataSet.FetchParams();
        // A null or missing value reads as 0, which counts as success.
        code = DataSet.ParamValue(ReturnValueParam).toInt();
        if (DataSet.HasParam(FaultMessageParam))
            fault = DataSet.ParamValue(FaultMessageParam).toString().trimmed();
    } catch (...) {
        // The first failure is kept, since one while reading the outputs may only follow from it.
        if (!error)
            error = std::current_exception();
    }

    const QString spName = DataSet.Name();
    if (error) {
        // A request that never ran: the result form gets -1 and the failure's text, otherwise it raises.
        const auto failed = [&](const std::exception &e) {
            if (Result) {
                // A code other than 0 came from the request and is kept; -1 is put in only where
                // none was given. In the same way a fault text from the request wins over the
                // exception's.
                if (code == 0)
                    code = -1;
                if (fault.isEmpty())
                    fault = GetExceptionMessage(e);
            } else {
                // RaiseDBException does not return, so the dataset is closed first. The new
                // exception leaves the function; the handlers beside the active one do not catch
                // it.
                DataSet.Close();
                RaiseDBException(&e, code, fault, obj, paramText, spName, FuncName, Caller.Module);
            }
        };
        // The handler for EProviderError has to come before the one for std::exception, which
        // would match it too. For HResultUnexpected nothing is done here: code 0 then passes as
        // success, while code 5 is reported below as the request's own.
        try {
            std::rethrow_exception(error);
        } catch (const EProviderError &e) {
            // The server's unexpected answer is not the request's failure: its code decides.
            if (e.HResult() != EProviderError::HResultUnexpected)
                failed(e);
        } catch (const std::exception &e) {
            failed(e);
        } catch (...) {
            failed(std::runtime_error("Unknown failure of the request"));
        }
    }

    // A request that returned an error code leaves no rows open for the caller.
    if (code != 0)
        DataSet.Close();
    if (Result) {
        Result->ReturnValue = code;
        Result->FaultMessage = fault;
        return;
    }
    if (code != 0)
        RaiseDBException(nullptr, code, fault, obj, paramText, spName, FuncName, Caller.Module);
}

void OpenCds(IProviderDataSet &DataSet, const TCdsCaller &Caller, const QString &FuncName,
             const QString &IndexFieldNames, const QVariantList &Params)
{
    OpenCdsEx(DataSet, Caller, FuncName, nullptr, IndexFieldNames, Params);
}

void OpenCdsSorted(IProviderDataSet &DataSet, const TCdsCaller &Caller, const QString &FuncName,
                   const QStringList &IndexFields, const QVariantList &Params)
{
    OpenCds(DataSet, Caller, FuncName, JoinWithChar(IndexFields, QLatin1Char(';')), Params);
}

int OpenCdsResult(IProviderDataSet &DataSet, const TCdsCaller &Caller, const QString &FuncName,
                  const QString &IndexFieldNames, QString &Fault, const QVariantList &Params)
{
    TCdsResult result;
    OpenCdsEx(DataSet, Caller, FuncName, &result, IndexFieldNames, Params);
    // Overwritten on success too, so an old text does not remain.
    Fault = result.FaultMessage;
    return result.ReturnValue;
}

void RaiseDBException(const std::exception *E, int Code, const QString &Fault, TRQObject *Obj,
                      const QString &ParamText, const QString &SPName, const QString &ProcName,
                      const QString &Module)
{
    if (!Fault.isEmpty())
        throw ERQDatabaseException::CreateWithText(Code, Fault, Module, ProcName, SPName, ParamText, Obj);
    // With 0 or -1 the code says nothing by itself, so E supplies the text. E with code 5 and no
    // fault goes on to the text registered for 5.
    if (E && (Code == 0 || Code == -1))
        throw ERQDatabaseException::CreateFromException(*E, Module, ProcName, SPName, ParamText, Obj);
    throw ERQDatabaseException::CreateByCode(Code, Module, ProcName, SPName, ParamText, Obj);
}

QString JoinWithChar(const QStringList &Values, QChar Separator)
{
    return Values.join(Separator);
}

QString FieldStrDef(const IProviderDataSet &DataSet, const QString &FieldName, const QString &Default)
{
    // Default stands for a missing field only; a null field gives an empty text.
    return DataSet.HasField(FieldName) ? DataSet.FieldValue(FieldName).toString() : Default;
}

int FieldIntDef(const IProviderDataSet &DataSet, const QString &FieldName, int Default)
{
    return DataSet.HasField(FieldName) ? DataSet.FieldValue(FieldName).toInt() : Default;
}

bool FieldBoolDef(const IProviderDataSet &DataSet, const QString &FieldName, bool Default)
{
    // A null field gives false even when Default is true, and so does the value 2.
    return DataSet.HasField(FieldName) ? DataSet.FieldValue(FieldName).toInt() == 1 : Default;
}
