/*
 * Keeps an ordered list of routing rows in memory, reads it with one stored procedure call and
 * writes it back whole with another. The setters for number, prefix and description mark a row
 * changed only when the text really differs, and a row marked deleted is left out of the written
 * text. Each save sends all remaining rows again as one string, so the order of the rows and of
 * the fields within them is part of the format. After a successful SaveToDB the deleted rows stay
 * in the list as removed ones until FreeRemoved takes them out.
 */
#include "directrouting.h"

#include "base/exceptions.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/core/phonesyntax.h"

#include <memory>

namespace {

const QString DirectRoutingGetProc = QStringLiteral("RQGetDirectRoutingPrefix");
const QString DirectRoutingSetProc = QStringLiteral("RQSetDirectRoutingPrefix");
const QString DirectRoutingModule = QStringLiteral("DirectRoutingU");

const TCharSet &HexDigits()
{
    static const TCharSet chars({{'0', '9'}, {'A', 'F'}, {'a', 'f'}});
    return chars;
}

bool DrFail(TSyntaxErrorInfo &Err, const QString &Msg, int Index, int Count)
{
    Err.Msg = Msg;
    Err.Index = Index;
    Err.Count = Count;
    return false;
}

} // namespace

TDirectRouting::TDirectRouting(int SequenceNumber, TDirectRoutingList *List, const QString &Description,
                               const QString &Prefix, const QString &Number)
    : TXKQObject(Number, QString::number(SequenceNumber), Prefix), FList(List), FDescription(Description)
{
    SetId(SequenceNumber);
    SetNew();
}

TDirectRouting *TDirectRouting::Create(int SequenceNumber, TDirectRoutingList *List, const QString &Description,
                                       const QString &Prefix, const QString &Number, TRQObject *Area)
{
    auto *row = new TDirectRouting(SequenceNumber, List, Description, Prefix, Number);
    row->SetArea(Area);
    row->SetNew();
    return row;
}

TDirectRouting *TDirectRouting::CreateWithAreaName(int SequenceNumber, TDirectRoutingList *List,
                                                   const QString &Description, const QString &Prefix,
                                                   const QString &Number, const QString &AreaName)
{
    auto *row = new TDirectRouting(SequenceNumber, List, Description, Prefix, Number);
    row->SetAreaName(AreaName);
    row->SetNew();
    return row;
}

void TDirectRouting::SetNumber(const QString &Text)
{
    if (Text != Value()) {
        SetValue(Text);
        SetChanged();
    }
}

void TDirectRouting::SetPrefix(const QString &Text)
{
    if (Text != GuiName()) {
        SetGuiName(Text);
        SetChanged();
    }
}

void TDirectRouting::SetDescription(const QString &Text)
{
    if (Text != FDescription) {
        FDescription = Text;
        SetChanged();
    }
}

// At most one of the two forms is set afterwards: an area object with FAreaName empty, or no
// object and the unknown name as text. AreaText and AreaName rely on this and look at the object
// first.
void TDirectRouting::SetAreaName(const QString &Name)
{
    const QString name = Name.trimmed();
    TRQObject *area = name.isEmpty() ? ModelSession().AllArea() : ModelSession().FindArea(name);
    if (area || name.isEmpty()) {
        SetOrgArea(area);
        FAreaName.clear();
    } else {
        SetOrgArea(nullptr);
        FAreaName = name;
    }
}

void TDirectRouting::SetArea(TRQObject *Area)
{
    SetOrgArea(Area);
    FAreaName.clear();
}

QString TDirectRouting::AreaText() const
{
    if (TRQObject *area = OrgArea())
        return area->GuiName().isEmpty() && area == ModelSession().AllArea() ? QStringLiteral("[All]")
                                                                             : area->GuiName();
    return FAreaName.isEmpty() ? QStringLiteral("[All]") : FAreaName;
}

// The session's all-area is written as an empty name, which SetAreaName turns back into the same
// area when the row is read again.
QString TDirectRouting::AreaName() const
{
    if (TRQObject *area = OrgArea())
        return area == ModelSession().AllArea() ? QString() : area->DBName();
    return FAreaName;
}

// The field order is area, description, number, prefix. PrefixListText joins the rows with the
// same "~", so rows can be told apart only by counting four fields for each.
QString TDirectRouting::DBItemString() const
{
    return AreaName() + QLatin1Char('~') + FDescription + QLatin1Char('~') + Value() + QLatin1Char('~') + GuiName();
}

// Without a dash the whole text is one number. With one, both halves must be valid by themselves,
// equally long, different and in ascending order. Err refers to the whole text, so a position
// found in the second half is moved by dash + 1.
bool TDirectRouting::ValidValue(const QString &Text, TSyntaxErrorInfo &Err)
{
    Err = TSyntaxErrorInfo();
    const int dash = Text.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return CheckInternationalNumber(Text, Err);
    const QString first = Text.left(dash);
    const QString second = Text.mid(dash + 1);
    if (!CheckInternationalNumber(first, Err))
        return false;
    if (!CheckInternationalNumber(second, Err)) {
        Err.Index += dash + 1;
        return false;
    }
    if (first.size() != second.size())
        return DrFail(Err, QStringLiteral("Too short telephone number"), 0, int(Text.size()));
    if (first == second)
        return DrFail(Err, QStringLiteral("The numbers are identical and need not be expressed as an interval"), 0,
                      int(Text.size()));
    // Only the digits after the common start are compared, at most nine, so they fit toLongLong.
    // For "4670100-4670199" the first five digits agree, diff is 5 and 0 is compared with 99. The
    // halves are known to differ and to be equally long, so each rest holds at least one digit.
    int diff = 0;
    while (diff < first.size() && first.at(diff) == second.at(diff))
        ++diff;
    const QString restFirst = first.mid(diff);
    const QString restSecond = second.mid(diff);
    if (restFirst.size() > 9)
        return DrFail(Err, QStringLiteral("The interval is too large"), diff, int(restFirst.size()));
    if (restSecond.toLongLong() < restFirst.toLongLong())
        return DrFail(Err, QStringLiteral("The numbers in the interval need to be in ascending order"), dash + 1 + diff,
                      int(restSecond.size()));
    return true;
}

bool TDirectRouting::ValidValue(const QString &Text, QString &Err)
{
    TSyntaxErrorInfo info;
    const bool ok = ValidValue(Text, info);
    Err = info.Msg;
    return ok;
}

bool TDirectRouting::ValidGuiName(const QString &Text, TSyntaxErrorInfo &Err)
{
    return ValidateText(Text.trimmed(), Err, 3, 0, HexDigits(), true, 10);
}

bool TDirectRouting::ValidGuiName(const QString &Text, QString &Err)
{
    TSyntaxErrorInfo info;
    const bool ok = ValidGuiName(Text, info);
    Err = info.Msg;
    return ok;
}

// --- TDirectRoutingList ---

TDirectRoutingList::TDirectRoutingList()
{
    // Rows stay in the order in which they are added, which is also the order in which they are
    // written.
    SetSorted(false);
}

TDirectRoutingList::~TDirectRoutingList()
{
    FreeObjects();
}

TDirectRoutingList *TDirectRoutingList::Create()
{
    TJSONHandle reply;
    const int code = ModelSession().CallSPOut(DirectRoutingGetProc, {}, {DBParam::FaultMessage}, reply);
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, DirectRoutingModule, QStringLiteral("Create"),
                                                 DirectRoutingGetProc, QString());
    // The unique_ptr frees the list if reading a row throws; on success the caller takes over
    // ownership.
    auto list = std::make_unique<TDirectRoutingList>();
    const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
    QList<int> c;
    if (rows.MapColumns({QStringLiteral("sequence_number"), QStringLiteral("orgarea_name"),
                         QStringLiteral("description"), QStringLiteral("number"), QStringLiteral("prefix")},
                        c))
        for (int r = 0; r < rows.RowCount(); ++r) {
            TDirectRouting *row = TDirectRouting::CreateWithAreaName(int(rows.Int(r, c[0])), list.get(),
                                                                     rows.Str(r, c[2]), rows.Str(r, c[4]),
                                                                     rows.Str(r, c[3]), rows.Str(r, c[1]));
            // The constructor marks the row new; without this step a row just read would count as
            // unsaved.
            row->SetSaved();
            list->Add(row);
        }
    return list.release();
}

QString TDirectRoutingList::PrefixListText() const
{
    QStringList items;
    for (int i = 0; i < Count(); ++i)
        if (!GetItem(i)->IsDeleted())
            items << GetItem(i)->DBItemString();
    return items.join(QLatin1Char('~'));
}

// Rows change status only after the server has accepted the list, so a throw leaves them as they
// were. A list whose rows are all deleted still has a Count above zero and is sent, with an empty
// text.
void TDirectRoutingList::SaveToDB()
{
    if (Count() == 0)
        return;
    TJSONHandle reply;
    int code = 0;
    try {
        code = ModelSession().CallSPOut(DirectRoutingSetProc, {QStringLiteral("PrefixList"), PrefixListText()},
                                        {DBParam::FaultMessage}, reply);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, QStringLiteral("TDirectRoutingList"),
                                                        QStringLiteral("SaveToDB"), DirectRoutingSetProc, QString());
    }
    // Only the remainder counts as the result: 200017 becomes 17 and is shown as " [17]", while
    // 200000 becomes 0 and means success. The sign survives the division, so a negative remainder
    // is still an error but adds no number to the text.
    code %= 100000;
    if (code != 0) {
        QString text = TVQConnection::GetFaultMessage(reply);
        if (code > 0)
            text += QStringLiteral(" [%1]").arg(code);
        throw ERQDatabaseException::CreateWithText(code, text, QStringLiteral("TDirectRoutingList"),
                                                   QStringLiteral("SaveToDB"), DirectRoutingSetProc, QString());
    }
    // One entry in the administration log for the list, through its first row.
    TDirectRouting *first = nullptr;
    for (int i = 0; i < Count() && !first; ++i)
        if (!GetItem(i)->IsDeleted())
            first = GetItem(i);
    // With every row deleted the first one stands in; it exists because an empty list returned at
    // the top.
    if (!first)
        first = GetItem(0);
    // The list may differ only by its deleted rows, so the chosen row can still be saved. It is
    // marked changed just for the log call; the loop below sets it to saved again.
    if (first->IsSaved())
        first->SetChanged();
    ModelSession().LogObjectChange(first, first->GetCategory());
    // The deleted rows are gone on the server: removed, never written again (the holder frees them).
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->IsDeleted())
            GetItem(i)->MarkRemoved();
        else
            GetItem(i)->SetSaved();
}

// Runs backwards because taking a row out moves the later ones down; the extracted row no longer
// belongs to the list and is deleted here.
void TDirectRoutingList::FreeRemoved()
{
    for (int i = Count() - 1; i >= 0; --i)
        if (GetItem(i)->IsRemoved())
            delete ExtractByIndex(i);
}
