#include "errortexts.h"

#include "exceptions.h"

#include "logger.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>

#include <mutex>

// The tables live in the resource file errortexts.qrc; a static library
// needs its resources registered by hand.
static void InitErrorTextResource()
{
    Q_INIT_RESOURCE(errortexts);
}

namespace {

const QString Module = QStringLiteral("ErrorCodes");

// The texts of one operation's codes: those registered as a list (the first for code 1) and those set
// one by one past its end. Codes set one by one run into the hundred thousands: they are kept as they
// come, not as a list padded with an empty text for every code below.
struct TCodeTexts
{
    QStringList Listed;
    QMap<int, QString> Beyond;

    // The highest code with a place: those up to it without a text have an empty one.
    int Count() const
    {
        return Beyond.isEmpty() ? int(Listed.size()) : std::max(int(Listed.size()), Beyond.lastKey());
    }
    // The text of a code from 1 to Count().
    QString At(int code) const
    {
        return code <= Listed.size() ? Listed.at(code - 1) : Beyond.value(code);
    }
    void Set(int code, const QString &text)
    {
        if (code <= Listed.size())
            Listed[code - 1] = text;
        else
            Beyond.insert(code, text);
    }
    QStringList All() const
    {
        QStringList all = Listed;
        for (int code = int(all.size()) + 1; code <= Count(); ++code)
            all.append(Beyond.value(code));
        return all;
    }
};

struct TErrorTextRegistry
{
    std::mutex Lock;
    QHash<QString, TCodeTexts> Texts; // key: the name in lower case

    TErrorTextRegistry();
    void Load(const QString &resource);
    void Insert(const QString &procName, const QStringList &texts);
    void Set(const QString &procName, int code, const QString &text);
};

void TErrorTextRegistry::Insert(const QString &procName, const QStringList &texts)
{
    const QString key = procName.toLower();
    if (Texts.contains(key))
        throw ERQException(
            Module, QStringLiteral("RegisterErrorTexts"),
            QStringLiteral("Error codes for %1 already exist. Duplicates not allowed.").arg(procName));
    Texts.insert(key, TCodeTexts{texts, {}});
}

void TErrorTextRegistry::Set(const QString &procName, int code, const QString &text)
{
    if (code < 1)
        return;
    Texts[procName.toLower()].Set(code, text);
}

// One registration a line: {"names": [...], "texts": [...]} (texts[0] is code
// 1), or {"set": name, "code": n, "text": t} for a single text.
void TErrorTextRegistry::Load(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        LogError(Module, QStringLiteral("Load"), QStringLiteral("Cannot read the error texts"), {resource});
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        LogError(Module, QStringLiteral("Load"), QStringLiteral("Malformed error texts"),
                 {resource, error.errorString()});
        return;
    }
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject entry = value.toObject();
        try {
            if (entry.contains(QLatin1String("set"))) {
                Set(entry.value(QLatin1String("set")).toString(), entry.value(QLatin1String("code")).toInt(),
                    entry.value(QLatin1String("text")).toString());
                continue;
            }
            QStringList texts;
            for (const QJsonValue &text : entry.value(QLatin1String("texts")).toArray())
                texts.append(text.toString());
            for (const QJsonValue &name : entry.value(QLatin1String("names")).toArray())
                Insert(name.toString(), texts);
        } catch (const ERQException &) {
            // Logged when raised; the first registration of a name stays.
        }
    }
}

TErrorTextRegistry::TErrorTextRegistry()
{
    InitErrorTextResource();
    Load(QStringLiteral(":/errortexts/general.json"));
    Load(QStringLiteral(":/errortexts/admin.json"));
}

TErrorTextRegistry &Registry()
{
    static TErrorTextRegistry registry;
    return registry;
}

} // namespace

QString ErrorCodeText(const QString &procName, int code)
{
    if (code == 1000)
        return QStringLiteral("User is not authorized for this operation.");
    if (code == 2000)
        return QStringLiteral("The database is currently blocked due to maintenance.");
    QString text;
    if (code > 0) {
        TErrorTextRegistry &reg = Registry();
        std::lock_guard<std::mutex> guard(reg.Lock);
        auto it = code < 1000 ? reg.Texts.constFind(procName.toLower()) : reg.Texts.constEnd();
        if (it == reg.Texts.constEnd())
            return QStringLiteral("Text missing for procedure %1 and error %2")
                .arg(procName, QString::number(code));
        if (code > it->Count())
            text = QStringLiteral("Unknown error for procedure %1 (").arg(procName);
        else
            text = it->At(code);
    }
    if (text.isEmpty())
        text = QStringLiteral("Unknown error (");
    if (text.endsWith(QLatin1Char('(')))
        text += QString::number(code) + QStringLiteral(").");
    return text;
}

void RegisterErrorTexts(const QString &procName, const QStringList &texts)
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    reg.Insert(procName, texts);
}

void AddErrorTexts(const QString &procName, const QStringList &texts)
{
    RegisterErrorTexts(procName, texts);
}

void RegisterErrorTextsFor(const QStringList &procNames, const QStringList &texts)
{
    for (const QString &name : procNames)
        RegisterErrorTexts(name, texts);
}

void SetErrorText(const QString &procName, int code, const QString &text)
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    reg.Set(procName, code, text);
}

bool HasErrorTexts(const QString &procName)
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    return reg.Texts.contains(procName.toLower());
}

QStringList ErrorTextsOf(const QString &procName)
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    return reg.Texts.value(procName.toLower()).All();
}

int ErrorTextCount(const QString &procName)
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    return reg.Texts.value(procName.toLower()).Count();
}

QString ErrorTextOf(const QString &procName, int code)
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    const auto it = reg.Texts.constFind(procName.toLower());
    return it == reg.Texts.constEnd() || code < 1 || code > it->Count() ? QString() : it->At(code);
}

int ErrorTextOperationCount()
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    return int(reg.Texts.size());
}

QStringList ErrorTextOperations()
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    QStringList names = reg.Texts.keys();
    names.sort();
    return names;
}
