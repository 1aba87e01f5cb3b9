/*
 * Creates a customer area by a call to the application server and keeps the outcome in a
 * TProvision, which is itself the new area. AddToDB and ChangeInDB both run Provision, which sends
 * the fields, takes area name, step and error text back through by-reference arguments, and turns
 * them into the record's state or an exception. TProvisionList fills itself from the provisioning
 * log through CreateFromRow. A template is normally borrowed; the record owns it only when
 * CreateFromRow had to make it.
 */
#include "provision.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "connection/appsrvroad.h"
#include "model/modelsession.h"

namespace {

const QString ProvisionMethod = QStringLiteral("ATenantAddFromTemplate");
const QString ProvisionLogDataSet = QStringLiteral("cdsTenantLogGet"); // ATenantLogGetProvider

// Checks one dot-free piece of a domain by code unit, so accented letters and underscores fail;
// "a-b" passes, "-a" and "a-" do not.
bool ValidDomainLabel(QStringView Label)
{
    if (Label.isEmpty() || Label.size() > 65 || Label.startsWith(u'-') || Label.endsWith(u'-'))
        return false;
    for (QChar c : Label) {
        const char16_t u = c.unicode();
        const bool ok = u == u'-' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

TProvision::TProvision(TOrgArea *Template) : TOrgArea(QString(), QString(), true), FTemplate(Template)
{
}

TProvision::~TProvision()
{
    if (FOwnsTemplate)
        delete FTemplate;
}

TProvision *TProvision::CreateFromRow(const IProviderDataSet &Row)
{
    const QString templateName = FieldStrDef(Row, QStringLiteral("template_orgarea_name"), QString());
    TOrgArea *area = ModelSession().FindArea(templateName);
    auto *p = new TProvision(area);
    // With no area of that name in the session, the record makes one from the name alone and takes
    // ownership, so the destructor or SetTemplate frees it.
    if (!area) {
        p->FTemplate = new TOrgArea(templateName, templateName);
        p->FOwnsTemplate = true;
    }
    p->SetDBName(FieldStrDef(Row, QStringLiteral("orgarea_name"), QString()));
    p->SetGuiName(FieldStrDef(Row, QStringLiteral("orgarea_gui_description"), QString()));
    p->FCompanyUrlName = FieldStrDef(Row, QStringLiteral("pellor_url_company_name"), QString());
    p->FCompanyDomain = FieldStrDef(Row, QStringLiteral("company_domain"), QString());
    p->FSwitchCustomerId = FieldStrDef(Row, QStringLiteral("switch_customer_id"), QString());
    p->FCompletedStep = FieldIntDef(Row, QStringLiteral("completed_step"), 0);
    p->FComplete = FieldIntDef(Row, QStringLiteral("complete"), 0) == 1;
    const QString attempt = FieldStrDef(Row, QStringLiteral("last_attempt"), QString());
    TDateTime when = 0;
    if (TryDBStrToDateTime(attempt, when))
        p->FLastAttempt = when;
    p->FLastErrorMessage = FieldStrDef(Row, QStringLiteral("last_error_message"), QString());
    const QString numbers = FieldStrDef(Row, QStringLiteral("entrance_list"), QString());
    // Splitting an empty text would give one empty entry, hence the test: "101~102" gives two
    // numbers, an empty text none.
    if (!numbers.isEmpty())
        p->FAccessNumbers = numbers.split(QLatin1Char('~'));
    // Comes last because the record starts out new and the setters above may mark it changed.
    p->SetSaved();
    return p;
}

void TProvision::SetDescription(const QString &Value)
{
    if (Value == GuiName())
        return;
    SetGuiName(Value);
    SetChanged();
}

QString TProvision::GetAccessNum(int Index) const
{
    return Index >= 0 && Index < FAccessNumbers.size() ? FAccessNumbers.at(Index) : QString();
}

void TProvision::SetAccessNum(int Index, const QString &Value)
{
    if (Index < 0)
        return;
    while (FAccessNumbers.size() <= Index)
        FAccessNumbers << QString();
    FAccessNumbers[Index] = Value;
    // Only trailing empty entries go, so the other numbers keep their index: clearing index 1 of
    // "5~6~7" gives "5~~7", and clearing index 2 after that leaves "5".
    if (Value.isEmpty())
        while (!FAccessNumbers.isEmpty() && FAccessNumbers.constLast().isEmpty())
            FAccessNumbers.removeLast();
}

void TProvision::SetTemplate(TOrgArea *Value)
{
    if (Value == FTemplate)
        return;
    if (!IsNew())
        throw ERQException(ClassName(), QStringLiteral("SetTemplate"),
                           QStringLiteral("Org. area cannot be changed once set."), this);
    if (FOwnsTemplate)
        delete FTemplate;
    FOwnsTemplate = false;
    FTemplate = Value;
    SetChanged();
}

void TProvision::AddToDB()
{
    Provision(false);
}

void TProvision::ChangeInDB()
{
    Provision(true);
}

void TProvision::Provision(bool Retry)
{
    const QString operation = Retry ? QStringLiteral("ChangeInDB") : QStringLiteral("AddToDB");
    if (!Retry) {
        FLastErrorMessage.clear();
        FCompletedStep = 0;
    }
    const QString user = ModelSession().ActiveUser();
    const QString templateName = FTemplate ? FTemplate->DBName() : QString();
    const QString workPlace = ModelSession().WorkPlaceId();
    // The active user goes first on its own; the ten arguments after it.
    TAppSrvArgs args{GuiName(),
                     FCompanyUrlName,
                     FCompanyDomain,
                     FSwitchCustomerId,
                     AccessNumbersText(),
                     templateName,
                     workPlace,
                     TAppSrvArg::Ref(Retry ? DBName() : QString()),
                     TAppSrvArg::Ref(Retry ? FCompletedStep : 0),
                     TAppSrvArg::Ref(QString())};
    // The last attempt stays as the log was read: the server keeps the time of this one.
    const int code = ModelSession().AppServerInvoke(ProvisionMethod, args);
    // Counted from 0, argument 7 returns the area name, 8 the step and 9 the error text, so an
    // argument inserted before them shifts these indexes. A retry sends the known name and does
    // not take one back.
    if (!Retry)
        SetDBName(args.at(7).Value.toString());
    const QString errorText = args.at(9).Value.toString();
    FLastErrorMessage = errorText;
    FComplete = code == 0 && errorText.isEmpty();
    // A refusal before any step gives nothing back: the step sent stands.
    const QVariant step = args.at(8).Value;
    FCompletedStep = step.isNull() ? (Retry ? FCompletedStep : 0) : step.toInt();
    // Tests the step before it is lowered below: a first run that fails in step 1 ends with 0
    // completed steps but still counts as saved.
    if (FCompletedStep > 0)
        SetSaved();
    // The step returned with a failure is not counted as done: 4 with an error text leaves 3, and
    // the next ChangeInDB sends 3.
    if (!FComplete)
        --FCompletedStep;
    // Some failures return quietly: code 0 with an error text, and a retry that brings an error
    // text. Callers must therefore look at Complete and LastErrorMessage. A first run with another
    // code raises the server's text; a code without text raises the database exception below.
    if (code == 0 || (Retry && !errorText.isEmpty()))
        return;
    if (!errorText.isEmpty())
        throw ERQException(ClassName(), operation, errorText, this);
    QStringList params{QStringLiteral("active_user=") + user,
                       QStringLiteral("orgarea_gui_description=") + GuiName(),
                       QStringLiteral("pellor_url_company_name=") + FCompanyUrlName,
                       QStringLiteral("company_domain=") + FCompanyDomain,
                       QStringLiteral("switch_customer_id=") + FSwitchCustomerId,
                       QStringLiteral("entrance_list=") + AccessNumbersText(),
                       QStringLiteral("template_orgarea_name=") + templateName,
                       QStringLiteral("work_place_id=") + workPlace};
    if (Retry)
        params << QStringLiteral("orgarea_name=") + DBName();
    // The tables hold no texts for this method: its codes read as the tables make them (a missing text).
    const QString text = ErrorCodeText(ProvisionMethod, code);
    throw ERQDatabaseException::CreateWithText(code, text, ClassName(), operation, ProvisionMethod,
                                               params.join(QStringLiteral(", ")), this);
}

bool TProvision::ValidDomain(const QString &Text)
{
    if (Text.isEmpty())
        return false;
    // The split keeps empty parts, so "a..b", ".a" and "a." yield an empty label and fail; a
    // single label without dots passes.
    for (QStringView label : QStringView(Text).split(u'.'))
        if (!ValidDomainLabel(label))
            return false;
    return true;
}

TProvisionList::TProvisionList()
{
    SetOwnsObjects(true);
}

TProvisionList::~TProvisionList() = default;

void TProvisionList::LoadFromDB()
{
    // The old records go before the log is opened, so pointers taken earlier from GetItem become
    // invalid even if opening raises.
    FreeObjects();
    IProviderDataSet &ds = ModelSession().DataSet(ProvisionLogDataSet);
    OpenCds(ds, TCdsCaller(QStringLiteral("TProvisionList")), QStringLiteral("LoadFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser()});
    for (; !ds.Eof(); ds.Next())
        Add(TProvision::CreateFromRow(ds));
    ds.Close();
}
