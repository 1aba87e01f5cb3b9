// Display numbers of an area.
#include "displaynumber.h"
#include "base/textutils.h"
#include "callrows.h"
#include "orgarea.h"

#include <QCoreApplication>

// Translated on the first call and then kept, so a later change of language does not alter the
// names.
const QStringList &DisplayNumberTypeNames()
{
    static const QStringList names{QCoreApplication::translate("DisplayNumber", "Default"),
                                   QCoreApplication::translate("DisplayNumber", "Extension"),
                                   QCoreApplication::translate("DisplayNumber", "Hidden"),
                                   QCoreApplication::translate("DisplayNumber", "Switchboard"),
                                   QCoreApplication::translate("DisplayNumber", "Other")};
    return names;
}

// Keeps the digits 0 to 9, and a plus only while nothing has been kept yet: +49 (0)89-12 becomes
// +4908912, and 0+49 becomes 049. Text with neither gives an empty string.
QString NormalizePhoneNumber(const QString &Text)
{
    QString result;
    for (const QChar c : Text) {
        if (c >= u'0' && c <= u'9')
            result += c;
        else if (c == u'+' && result.isEmpty())
            result += c;
    }
    return result;
}

// Needed beside NormalizePhoneNumber, whose result is not empty for a lone plus.
bool ContainsDigit(const QString &Text)
{
    for (const QChar c : Text)
        if (c >= u'0' && c <= u'9')
            return true;
    return false;
}

// ---- TANum --------------------------------------------------------------------------------------------

TANum::TANum(const QString &Key, TOrgArea *OrgArea, const QString &GuiName, bool AsNew)
    : TRQObject(NormalizePhoneNumber(GuiName), Key, OrgArea, GuiName, AsNew)
{
    // toInt gives 0 for a key that is not a number; SetId supplies the id later.
    FDisplayNumberId = Key.toInt();
}

QString TANum::GetDisplayText() const
{
    // A comment equal to the number would only repeat it and is left out. Number 123 with the
    // comment Sales shows as 123 (Sales).
    if (FComment.isEmpty() || FComment == GuiName())
        return GuiName();
    return GuiName() + QStringLiteral(" (") + FComment + u')';
}

// The text as typed stays the GUI name while the value holds its normalised form, so a rename has
// to update both.
void TANum::SetGuiName(const QString &Text)
{
    TRQObject::SetGuiName(Text);
    SetValue(Text);
}

void TANum::SetValue(const QString &Text)
{
    TRQObject::SetValue(NormalizePhoneNumber(Text));
}

void TANum::SetComment(const QString &Text)
{
    SetStringField(Text, FComment);
}

void TANum::SetId(int Id)
{
    TRQObject::SetId(Id);
    // The change and delete calls send FDisplayNumberId, so it must follow each new id.
    FDisplayNumberId = Id;
}

bool TANum::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TANum::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TANum::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    static const TCharSet chars({{32, 127}});
    if (!ValidateText(Name, Err, 1, CodePageLatin1, chars, false, 80))
        return false;
    // The character range admits letters and punctuation, so text such as abc has to be caught by
    // this second test.
    if (!ContainsDigit(Name)) {
        Err.Msg = QStringLiteral("Telephone number cannot be empty");
        Err.Index = 1;
        Err.Count = 1;
        return false;
    }
    return true;
}

// Sends the number as typed, not its normalised form, and declares an output parameter for the new
// id, which BatchAddDone reads back. The handler captures this, so the item must live until the
// batch has run.
void TANum::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CampaignDisplayNumberAdd2"),
                   {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("display_number"), GuiName(),
                    QStringLiteral("comment"), FComment},
                   QString(), 0, [this](IBatchCall &Call) { BatchAddDone(Call); }, this, {},
                   {TDBParamDef{QStringLiteral("display_number_id"), QStringLiteral("INT")}});
}

void TANum::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // Without an id the number could not be addressed by a later change or delete, so the base
    // handler is not reached.
    if (!Call.IsOk() || !Call.GetOutParamInt(QStringLiteral("display_number_id"), id))
        return;
    SetId(int(id));
    TRQObject::BatchAddDone(Call);
}

void TANum::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(
        QStringLiteral("CampaignDisplayNumberChange2"),
        {QStringLiteral("display_number_id"), FDisplayNumberId, QStringLiteral("display_number"), GuiName(),
         QStringLiteral("comment"), FComment},
        QString(), 0, [this](IBatchCall &Call) { BatchModDone(Call); }, this);
}

void TANum::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(
        QStringLiteral("CampaignDisplayNumberDel2"), {QStringLiteral("display_number_id"), FDisplayNumberId},
        QString(), 0, [this](IBatchCall &Call) { BatchDelDone(Call); }, this);
}

// ---- TANumList ----------------------------------------------------------------------------------------

TANumList::TANumList()
{
    // Keeps the numbers in the order in which the server sends them.
    SetSorted(false);
}

TANumList::~TANumList()
{
    FreeObjects();
}

TANumList *TANumList::Create(TOrgArea *OrgArea, IBatchCallList *Batch)
{
    auto *list = new TANumList();
    // With a caller's batch the returned list stays empty until that batch is executed, and it
    // must not be deleted before then.
    list->LoadFromDB(OrgArea, Batch);
    return list;
}

void TANumList::LoadFromDB(TOrgArea *OrgArea, IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(QStringLiteral("TANumList"), QStringLiteral("LoadFromDB"));
        Batch = own.get();
    }
    // The area travels as the owner object of the call, where ReadRows picks it up again. A null
    // area sends an empty name.
    Batch->AddCall(
        QStringLiteral("CampaignDisplayNumberGet"),
        {QStringLiteral("orgarea_name"), OrgArea ? OrgArea->DBName() : QString()}, QString(), 0,
        [this](IBatchCall &Call) { ReadRows(Call); }, OrgArea);
    // An own batch has to run here, as it is destroyed on return.
    if (own)
        own->Execute(bmBatch, true);
}

void TANumList::ReadRows(const IBatchCall &Call)
{
    // The old numbers go before the result is checked, so a failed call leaves an empty list and
    // not a stale one. Pointers taken from the list earlier are invalid from here on.
    FreeObjects();
    Clear();
    if (!Call.IsOk())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!rows.HasRows())
        return;
    const int id = rows.Column(QStringLiteral("display_number_id"));
    const int number = rows.Column(QStringLiteral("display_number"));
    const int comment = rows.Column(QStringLiteral("comment"));
    const int inUse = rows.Column(QStringLiteral("in_use"));
    auto *area = dynamic_cast<TOrgArea *>(Call.OwnerObject());
    for (int r = 0; r < rows.RowCount(); ++r) {
        // Key and id are made from the same cell, so id 17 gives the key 17 and the two agree.
        const int n = int(rows.Int(r, id));
        auto *num = new TANum(QString::number(n), area, rows.Str(r, number), false);
        num->SetId(n);
        num->SetComment(rows.Str(r, comment));
        num->SetInUse(rows.Int(r, inUse) == 1);
        // Comes after the setters, so that a change mark set by one of them does not make a number
        // just read look edited.
        num->SetSaved();
        Add(num);
    }
}

TANum *TANumList::FindById(int Id) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->GetId() == Id)
            return GetItem(i);
    return nullptr;
}
