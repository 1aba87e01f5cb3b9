/*
 * Lets a user edit the extensions of one organisation area in a two-column grid of location and
 * number. LoadArea reads the locations, then the extensions, and RebuildGrid turns the list into
 * rows, grouped or not. The list FDns owns the extensions while the grid rows point at the same
 * objects, so a row has to be cleared, deleted or redirected before its object is freed. Leaving a
 * cell runs LocationLeft or NumberLeft, which check for numbers in use and change the list.
 * SaveChanges sends what is unsaved when OK is pressed or before another area is loaded.
 */
#include "agentdnform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/kit/gridframe.h"
#include "telephony/ctisystem.h"
#include "telephony/dn.h"
#include "telephony/location.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QString ExtCaption = QStringLiteral("Extensions");
const QString ExtNoLocations =
    QStringLiteral("This organisation area contains no locations.\r\nYou must first create at least one location.");
const QString ExtGroupHint = QStringLiteral(
    "Enter a single extension (e.g. \"1147\"),\r\na sequence of extensions (e.g. \"1147-1167\" or \"1147+19\"),\r\nor "
    "a list of extensions and/or sequences (e.g. \"1147,1150-1160,1242\").");
const QString ExtSingleHint = QStringLiteral(
    "Edit the existing extension number (e.g. \"1147\").\r\n(No sequences or lists allowed for existing "
    "extensions\r\n - add a new row to create a sequnce.)");
const QString ExtGroupedNote =
    QStringLiteral("Note: grouped sequences cannot be edited.\r\nUngroup to enable number editing.");
const QString ExtNoIdHint = QStringLiteral("Saved; reload the organisation area to edit this extension.");
const QString ExtOneInUse = QStringLiteral("The extension %1 is already in use.");
const QString ExtManyInUse = QStringLiteral("The extensions %1 are already in use.");
const QString ExtAskSave = QStringLiteral("Do you want to save changes?");
const QString ExtMissing = QStringLiteral("Missing value for %1");
const QString ExtSaveFailed = QStringLiteral("The changes to %1 could not be saved: \"%2\"");

const TCharSet &ExtDigits()
{
    static const TCharSet set({{'0', '9'}});
    return set;
}

const TCharSet &ExtSequenceChars()
{
    static const TCharSet set({{'0', '9'}, {' ', ' '}, {'+', '+'}, {',', ','}, {'-', '-'}});
    return set;
}

// Numbers compared by length first, then character by character.
int ExtCompareByLength(const QString &A, const QString &B)
{
    if (A.size() != B.size())
        return A.size() < B.size() ? -1 : 1;
    return A.compare(B);
}

// A stored extension the client has no id for: read-only until the area is read again.
bool ExtLacksId(const TDn *Dn)
{
    if (!Dn)
        return false;
    // Item gives null past the end, so Item(0) tells whether the group has items and the loop
    // needs no count. One stored item without an id makes the whole group read-only.
    if (const auto *group = dynamic_cast<const TDnGroup *>(Dn); group && group->Item(0)) {
        for (int i = 0; group->Item(i); ++i)
            if (!group->Item(i)->IsNew() && group->Item(i)->Id() < 0)
                return true;
        return false;
    }
    return !Dn->IsNew() && Dn->Id() < 0;
}

// The numbers an entry stands for.
QStringList ExtNumbersOf(const TDn *Dn)
{
    if (const auto *group = dynamic_cast<const TDnGroup *>(Dn); group && group->Item(0)) {
        // Items marked deleted are left out, so their numbers count as free in InUse.
        QStringList numbers;
        for (int i = 0; group->Item(i); ++i)
            if (!group->Item(i)->IsDeleted())
                numbers << group->Item(i)->GuiName();
        return numbers;
    }
    // The text itself is expanded here: "1147,1150-1152" gives 1147, 1150, 1151 and 1152, and an
    // empty text gives an empty list, by which SaveChanges finds a new row without a number.
    return TDnGroup::Expand(Dn->GuiName(), TDnGroup::MaxItems);
}

QString ExtQuoteForList(const QString &Text)
{
    // A comma separates the fault texts in the final message, so a text holding a comma or a quote
    // is wrapped in quotes with its own quotes doubled: a "b", c becomes "a ""b"", c".
    if (!Text.contains(QLatin1Char(',')) && !Text.contains(QLatin1Char('"')))
        return Text;
    QString quoted = Text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

TAgentDnForm::TAgentDnForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("AgentDnForm"));
    setWindowTitle(ExtCaption);
    resize(460, 520);
    // Loaded before the first area, because LoadArea hands the switches of this system to each
    // location list it creates.
    FSystem = std::make_unique<TCTISystem>();
    FSystem->LoadAll(false);

    auto *layout = new QVBoxLayout(pnlMain);
    auto *top = new QHBoxLayout;
    lblOrgArea = new QLabel(QStringLiteral("Organisation area"), pnlMain);
    cbOrgArea = new QComboBox(pnlMain);
    cbOrgArea->setObjectName(QStringLiteral("cbOrgArea"));
    lblOrgArea->setBuddy(cbOrgArea);
    cbGrouping = new QCheckBox(QStringLiteral("Group consecutive numbers"), pnlMain);
    cbGrouping->setObjectName(QStringLiteral("cbGrouping"));
    SetHint(cbGrouping, QStringLiteral("Check this to group consecutive numbers in one row."));
    top->addWidget(lblOrgArea);
    top->addWidget(cbOrgArea, 1);
    top->addWidget(cbGrouping);
    layout->addLayout(top);

    sgDn = new TRQGridFrame(pnlMain);
    sgDn->SetShowObjectState(true);
    sgDn->setObjectName(QStringLiteral("sgDn"));
    layout->addWidget(sgDn, 1);
    // The two cell editors are children of the grid and start hidden. They must exist before
    // BuildGrid, which assigns them to their columns.
    cbLocation = new QComboBox(sgDn);
    cbLocation->setObjectName(QStringLiteral("cbLocation"));
    cbLocation->hide();
    edtDn = new QLineEdit(sgDn);
    edtDn->setObjectName(QStringLiteral("edtDn"));
    edtDn->hide();
    BuildGrid();

    // The note is in no layout, since it lies over the grid; PlaceNote gives it its geometry.
    pnlNote = new QLabel(ExtNoLocations, pnlMain);
    pnlNote->setObjectName(QStringLiteral("pnlNote"));
    pnlNote->setAlignment(Qt::AlignCenter);
    pnlNote->setAutoFillBackground(true);
    QPalette note = pnlNote->palette();
    note.setColor(QPalette::Window, note.color(QPalette::ToolTipBase));
    note.setColor(QPalette::WindowText, note.color(QPalette::ToolTipText));
    pnlNote->setPalette(note);
    pnlNote->setFrameShape(QFrame::Box);
    pnlNote->setMargin(8);
    pnlNote->hide();

    TRQObjectList *areas = CurrentUser() ? &CurrentUser()->GetAccessibleAreas() : nullptr;
    TOrgArea *current = CurrentUser() ? CurrentUser()->CurrentArea() : nullptr;
    int chosen = -1;
    if (areas) {
        for (TRQObject *o : *areas) {
            if (o == current)
                chosen = cbOrgArea->count();
            cbOrgArea->addItem(o->GuiName(), QVariant::fromValue<void *>(o));
        }
    }
    // The first area stands in when the user's current one is not in the list. Without areas the
    // index stays -1 and nothing is loaded.
    if (chosen < 0 && cbOrgArea->count() > 0)
        chosen = 0;
    // Set before the signal is connected, so the first area is loaded by the ChangeArea call at
    // the end, when the widgets and handlers are in place.
    cbOrgArea->setCurrentIndex(chosen);
    connect(cbOrgArea, &QComboBox::currentIndexChanged, this, [this](int Index) {
        auto *area = static_cast<TOrgArea *>(cbOrgArea->itemData(Index).value<void *>());
        if (!ChangeArea(area)) {
            // A refused change leaves FArea as it was, so the box is set back to it. The blocker
            // keeps this from running the handler a second time.
            const QSignalBlocker block(cbOrgArea);
            cbOrgArea->setCurrentIndex(cbOrgArea->findData(QVariant::fromValue<void *>(FArea)));
        }
    });
    connect(cbGrouping, &QCheckBox::clicked, this, [this] { RebuildGrid(); });
    connect(edtDn, &QLineEdit::textChanged, this, [this] {
        // FEditingGroup is set when the editor opens: sequence characters pass for a group or an
        // empty row, digits alone for a single extension.
        FilterEditText(FEditingGroup ? ExtSequenceChars() : ExtDigits(), edtDn, 0, 0, true, CodePageNone);
    });
    SetClickHandler(btnOK, [this] {
        // The cell still being edited is committed first, so that its text goes through the checks
        // and takes part in the save. A failed save takes the modal result back.
        sgDn->CommitEditor();
        if (!SaveChanges(false))
            SetModalResult(0);
    });
    if (chosen >= 0)
        ChangeArea(static_cast<TOrgArea *>(cbOrgArea->itemData(chosen).value<void *>()));
}

TAgentDnForm::~TAgentDnForm()
{
    // The order matters: the grid lets go of its rows before the extensions are freed, and the
    // extensions go before the locations they point to.
    sgDn->HideEditor();
    sgDn->Clear();
    FDns.reset();
    FLocations.reset();
}

void TAgentDnForm::BuildGrid()
{
    sgDn->SetColCount(2);
    sgDn->SetCaptions({QStringLiteral("Extension location"), QStringLiteral("Extension")});
    sgDn->SetElastic(1, 1);
    sgDn->SetEmptyEnding(true);
    sgDn->SetButtons(gbAdd | gbDel | gbExport);
    sgDn->SetButtonsMode(gbmOpen);
    sgDn->SetControl(0, cbLocation);
    sgDn->SetControl(1, edtDn);
    sgDn->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEditCell) { CanEditCell = CanEdit(ACol, ARow); });
    sgDn->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        if (ACol != 1)
            return;
        TDn *entry = Entry(ARow);
        FEditingGroup = !entry || dynamic_cast<TDnGroup *>(entry);
        SetHint(edtDn, FEditingGroup ? ExtGroupHint : ExtSingleHint);
    });
    // Every left cell comes here, a refused one too: the form shows the refusal and puts the old text back.
    sgDn->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal,
                                 const QString &NewVal, TValueState) {
        if (ACol == 0)
            LocationLeft(ARow, OldVal, NewVal);
        else if (ACol == 1)
            NumberLeft(ARow, OldVal, NewVal);
    };
    sgDn->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        TDn *entry = Entry(ARow);
        if (ACol != 1 || !entry || entry->IsDeleted())
            return;
        const QString text = sgDn->Cells(1, ARow);
        // The class of the entry decides the syntax: "1147-1167" is valid in a TDnGroup but
        // invalid in a plain TDn.
        if (text.isEmpty())
            State = vsMissing;
        else if (dynamic_cast<TDnGroup *>(entry) ? !TDnGroup::ValidGuiName(text) : !TDn::ValidGuiName(text))
            State = vsInvalid;
    };
    sgDn->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        TDn *entry = Entry(ARow);
        if (ACol != 1 || !entry)
            return;
        if (ExtLacksId(entry))
            Info.HintStr = ExtNoIdHint;
        else if (auto *group = dynamic_cast<TDnGroup *>(entry); group && group->Count() > 0)
            Info.HintStr = Info.HintStr.isEmpty() ? ExtGroupedNote : Info.HintStr + QStringLiteral("\r\n") + ExtGroupedNote;
    };
    sgDn->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        const bool allowed = FLocations && FLocations->Count() > 0;
        // The grid calls this twice over: with Query to learn whether adding is possible, then to
        // do it. The second call answers aaNone and just opens the location cell of the last row;
        // the object is created in LocationLeft once a location is chosen.
        if (Query || !allowed) {
            Action = allowed ? aaAdd : aaNone;
            return;
        }
        Action = aaNone;
        EditLater(0, sgDn->RowCount() - 1);
    });
    sgDn->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TDn *entry = Entry(ARow);
        const bool allowed = entry && !entry->IsDeleted() && !ExtLacksId(entry);
        // The query answers what a deletion would mean, freeing for a new entry and marking for a
        // stored one. The deletion itself answers daNone, because DeleteRow has to keep the list
        // and the grid in step.
        if (Query) {
            Action = allowed ? (entry->IsNew() ? daFree : daMark) : daNone;
            return;
        }
        Action = daNone;
        if (allowed)
            DeleteRow(ARow);
    });
    sgDn->SetOnExport([this](TRQGridFrame *) { ExportGrid(); });
}

TFormData *TAgentDnForm::GetFormData()
{
    // The data object is created on the first call and refilled on later ones.
    if (!FormData())
        NewFormData(new TMyFormData);
    if (auto *my = dynamic_cast<TMyFormData *>(FormData())) {
        my->Widths.clear();
        for (int c = 0; c < sgDn->ColCount(); ++c)
            my->Widths << sgDn->ColWidth(c);
        my->ButtonBar = sgDn->ButtonsMode();
        my->Grouping = cbGrouping->isChecked();
    }
    return TStandardForm::GetFormData();
}

void TAgentDnForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TMyFormData *>(Data);
    if (!my)
        return;
    // Stored widths may be fewer or more than the columns, so the smaller count bounds the loop.
    // Once one width is restored, RebuildGrid no longer fits the location column to its texts.
    for (int c = 0; c < std::min<int>(int(my->Widths.size()), sgDn->ColCount()); ++c)
        if (my->Widths.at(c) > 0) {
            sgDn->SetColWidth(c, my->Widths.at(c));
            FWidthsRestored = true;
        }
    sgDn->SetButtonsMode(TGridButtonsMode(my->ButtonBar));
    if (cbGrouping->isChecked() != my->Grouping) {
        // RebuildGrid is called here by hand, as the check box is connected through clicked, which
        // setChecked does not emit.
        const QSignalBlocker block(cbGrouping);
        cbGrouping->setChecked(my->Grouping);
        RebuildGrid();
    }
}

bool TAgentDnForm::ChangeArea(TOrgArea *Area)
{
    if (!Area || Area == FArea)
        return true;
    // False means that the user cancelled or the save failed; the old area then stays loaded.
    // After the answer No this goes on, and LoadArea drops the unsaved changes with the old list.
    if (FArea && !SaveChanges(true))
        return false;
    if (CurrentUser())
        CurrentUser()->SetCurrentArea(Area);
    LoadArea(Area);
    return true;
}

void TAgentDnForm::LoadArea(TOrgArea *Area)
{
    // Rows first, then the extensions, and then the locations are replaced, so nothing is left
    // pointing at a freed object.
    sgDn->HideEditor();
    sgDn->Clear();
    FDns.reset();
    FArea = Area;
    FLocations = std::make_unique<TLocationList>(Area, nullptr, nullptr, ltExtension, &FSystem->GetSwitches());
    const bool any = FLocations->Count() > 0;
    sgDn->setEnabled(any);
    pnlNote->setVisible(!any);
    PlaceNote();
    // Needs the finished location list. Without a batch the read runs at once, so the list is
    // filled when RebuildGrid uses it.
    FDns = std::make_unique<TDnList>(Area, nullptr, FLocations.get(), ltExtension);
    QStringList names;
    for (int i = 0; i < FLocations->Count(); ++i)
        names << FLocations->GetItem(i)->GuiName();
    // The box is sorted while FLocations keeps its own order, so an index in one does not fit the
    // other; LocationNamed therefore looks up by name.
    names.sort(Qt::CaseInsensitive);
    cbLocation->clear();
    cbLocation->addItems(names);
    RebuildGrid();
}

TLocation *TAgentDnForm::LocationNamed(const QString &Name) const
{
    // The match is exact, including case, and the first location of that name wins. Null means
    // that there is none, which LocationLeft treats as a refused entry.
    if (!FLocations)
        return nullptr;
    for (int i = 0; i < FLocations->Count(); ++i)
        if (FLocations->GetItem(i)->GuiName() == Name)
            return FLocations->GetItem(i);
    return nullptr;
}

TDn *TAgentDnForm::Entry(int Row) const
{
    // Null for a row without an object, such as the empty row at the end; callers have to test for
    // it.
    return dynamic_cast<TDn *>(sgDn->RQObjects(Row));
}

int TAgentDnForm::RowOfObject(const TRQObject *Obj) const
{
    for (int r = TRQGridFrame::FixedRows(); r < sgDn->RowCount(); ++r) {
        TDn *entry = Entry(r);
        if (!entry)
            continue;
        if (entry == Obj)
            return r;
        // A save reports the single items of a group, and these have no row of their own, so the
        // row of their group is returned.
        if (auto *group = dynamic_cast<TDnGroup *>(entry))
            for (int i = 0; group->Item(i); ++i)
                if (group->Item(i) == Obj)
                    return r;
    }
    return -1;
}

bool TAgentDnForm::CanEdit(int Col, int Row) const
{
    TDn *entry = Entry(Row);
    if (entry && (entry->IsDeleted() || ExtLacksId(entry)))
        return false;
    if (Col == 0) {
        if (entry)
            return true;
        // A row without an entry can be started if it is the first one or the row above already
        // has a number, so unfinished new rows do not pile up.
        return Row <= TRQGridFrame::FixedRows() || !sgDn->Cells(1, Row - 1).isEmpty();
    }
    if (Col == 1) {
        // The location comes first: the number cell opens once LocationLeft has created an entry.
        // A group that holds items is closed to editing, while one with no number or a single
        // number is open.
        if (!entry)
            return false;
        auto *group = dynamic_cast<TDnGroup *>(entry);
        return !group || group->Count() == 0;
    }
    return false;
}

void TAgentDnForm::Ungroup()
{
    if (FDns)
        UngroupDns(*FDns);
}

void TAgentDnForm::Group()
{
    if (FDns)
        GroupDns(*FDns);
}

void TAgentDnForm::RebuildGrid()
{
    QString locationText, text;
    qint64 low = -1, high = -1;
    // The location and text of the current row are kept as values, because grouping or ungrouping
    // may free its object. They serve to find a matching row afterwards.
    if (Entry(sgDn->Row())) {
        locationText = sgDn->Cells(0, sgDn->Row());
        text = sgDn->Cells(1, sgDn->Row());
        if (text.contains(QLatin1Char('-'))) {
            ParseDnRange(text, low, high);
        } else if (const qsizetype plus = text.indexOf(QLatin1Char('+')); plus >= 0) {
            bool ok1 = false, ok2 = false;
            low = text.left(plus).toLongLong(&ok1);
            // "1147+19" gives low 1147 and high 1166. If either part is not a number, as in
            // "1147,1150+3", low becomes -1 and the range is not used.
            high = low + text.mid(plus + 1).toLongLong(&ok2);
            if (!ok1 || !ok2)
                low = -1;
        }
    }
    const bool usable = low >= 0 && high >= low;
    sgDn->HideEditor();
    // The rows must be gone before Group or Ungroup, which replace and free entries the rows point
    // to.
    sgDn->Clear();
    if (cbGrouping->isChecked())
        Group();
    else
        Ungroup();
    if (!FDns)
        return;
    for (int i = 0; i < FDns->Count(); ++i) {
        TDn *dn = FDns->GetItem(i);
        sgDn->AddRow(dn, QStringList{dn->LocationName(), dn->DisplayText()});
    }
    // Without a stored layout the location column fits its texts.
    if (!FWidthsRestored)
        sgDn->FitColumn(0, true, true);
    if (locationText.isEmpty())
        return;
    for (int r = TRQGridFrame::FixedRows(); r < sgDn->RowCount(); ++r) {
        if (!Entry(r) || sgDn->Cells(0, r) != locationText)
            continue;
        const QString cell = sgDn->Cells(1, r);
        qint64 n = -1;
        bool number = false;
        n = cell.toLongLong(&number);
        // Three ways to match: the same text; a single number inside the old range, so "1147-1167"
        // leads to the row "1147" after ungrouping; or the old number inside a row's range, so
        // "1150" leads to "1147-1167" after grouping. The first match in the same location wins.
        if (cell == text || (usable && number && low <= n && n <= high) || DnInRange(text, cell)) {
            // In the column that was current: going to the number column of a window not laid out yet
            // would scroll the grid sideways past the location column for good.
            sgDn->GoToCell(sgDn->Col(), r);
            break;
        }
    }
}

bool TAgentDnForm::Overlap(const QString &A, const QString &B)
{
    if (A == B)
        return true;
    const auto plain = [](const QString &t) { return !t.contains(QLatin1Char('+')) && !t.contains(QLatin1Char(',')); };
    if (!plain(A) || !plain(B))
        return false;
    const auto range = [](const QString &t, QString &lo, QString &hi) {
        const qsizetype dash = t.indexOf(QLatin1Char('-'));
        lo = dash < 0 ? t : t.left(dash);
        hi = dash < 0 ? t : t.mid(dash + 1);
    };
    QString loA, hiA, loB, hiB;
    range(A, loA, hiA);
    range(B, loB, hiB);
    return ExtCompareByLength(loA, hiB) <= 0 && ExtCompareByLength(loB, hiA) <= 0;
}

QString TAgentDnForm::InUse(const QString &Text, const TLocation *Location, const TRQObject *Except) const
{
    if (!FDns)
        return QString();
    QSet<QString> others;
    for (int i = 0; i < FDns->Count(); ++i) {
        const TDn *dn = FDns->GetItem(i);
        // A number may occur again in another location. Deleted entries do not block it, and
        // Except leaves out the entry being edited, which would otherwise collide with itself.
        if (dn == Except || dn->IsDeleted() || dn->Location() != Location)
            continue;
        for (const QString &n : ExtNumbersOf(dn))
            others.insert(n);
    }
    QStringList taken;
    for (const QString &n : TDnGroup::Expand(Text, TDnGroup::MaxItems))
        if (others.contains(n) && !taken.contains(n))
            taken << n;
    // Shorter numbers first puts "99" directly before "100", so the run can be recognised below;
    // plain text order would part them.
    std::sort(taken.begin(), taken.end(), [](const QString &a, const QString &b) { return ExtCompareByLength(a, b) < 0; });
    QStringList parts;
    // Runs are joined into ranges: taken numbers 1150, 1151, 1152 and 1160 come out as
    // "1150-1152,1160". Each pass continues behind the last number of its run.
    for (int i = 0; i < taken.size();) {
        int j = i;
        while (j + 1 < taken.size() && taken.at(j + 1) == NextDnNumber(taken.at(j)))
            ++j;
        parts << (j > i ? taken.at(i) + QLatin1Char('-') + taken.at(j) : taken.at(i));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

void TAgentDnForm::EditLater(int Col, int Row)
{
    // The zero timer waits until the event loop is reached again, so the grid can finish leaving
    // the current cell before another one opens. The row may have gone by then, hence the check
    // against the row count.
    QTimer::singleShot(0, this, [this, Col, Row] {
        if (Row >= sgDn->RowCount())
            return;
        sgDn->GoToCell(Col, Row);
        sgDn->Edit(Col, Row);
    });
}

void TAgentDnForm::LocationLeft(int Row, const QString &Old, const QString &New)
{
    TLocation *location = LocationNamed(New);
    if (!location) {
        sgDn->SetCells(0, Row, Old);
        return;
    }
    TDn *entry = Entry(Row);
    if (!entry) {
        // A new row begins as a group with an empty text, so that its number cell accepts a
        // sequence or list. The list takes ownership, the grid row refers to the same object, and
        // the number cell opens next.
        auto *group = new TDnGroup(FArea, location, QString());
        FDns->Add(group);
        const int row = sgDn->AddRow(group, true);
        sgDn->SetCells(0, row, New);
        sgDn->SetCells(1, row, QString());
        EditLater(1, row);
        return;
    }
    if (entry->Location() == location)
        return;
    const QString text = entry->DisplayText();
    // The numbers move along with the entry, so they must be free in the new location before
    // SetLocation is called. On a clash the entry is untouched and just the cell text is put back.
    const QString taken = InUse(text, location, entry);
    if (!taken.isEmpty()) {
        sgDn->SetCells(0, Row, Old);
        const QString message = text.contains(QLatin1Char('-')) ? ExtManyInUse.arg(taken) : ExtOneInUse.arg(text);
        if (RunMessageBox(QMessageBox::Critical, message, QMessageBox::Retry | QMessageBox::Cancel,
                          QMessageBox::Retry) == QMessageBox::Retry)
            EditLater(0, Row);
        return;
    }
    entry->SetLocation(location);
    sgDn->InvalidateRow(Row);
    if (text.isEmpty())
        EditLater(1, Row);
}

void TAgentDnForm::NumberLeft(int Row, const QString &Old, const QString &New)
{
    TDn *entry = Entry(Row);
    if (!entry || Old == New)
        return;
    QString err;
    // Either syntax will do at this point. An empty text passes too, as TDn accepts 0 digits;
    // SaveChanges catches it for a new row.
    bool valid = TDn::ValidGuiName(New) || TDnGroup::ValidGuiName(New, err);
    // A stored extension keeps one number.
    if (valid && !entry->IsNew() && !TDn::ValidGuiName(New, err))
        valid = false;
    if (valid) {
        const QString taken = InUse(New, entry->Location(), entry);
        if (!taken.isEmpty())
            err = New.contains(QLatin1Char('-')) ? ExtManyInUse.arg(taken) : ExtOneInUse.arg(New);
    }
    if (!err.isEmpty() || !valid) {
        sgDn->SetCells(1, Row, Old);
        sgDn->InvalidateRow(Row);
        // OK edits the cell again, on the text typed.
        if (AskOkCancel(err))
            sgDn->EditLater(entry, 1, New);
        return;
    }
    // The entry is replaced by a group, because a plain TDn cannot hold a sequence. The copy takes
    // over id, location and status first and the new text last, and a stored extension is then
    // marked changed.
    auto *copy = new TDnGroup(FArea, entry->Location(), QString());
    copy->SetDBName(entry->DBName());
    copy->Assign(*entry);
    copy->SetGuiName(New);
    if (copy->IsSaved())
        copy->SetChanged();
    // The copy takes the same place in the list, so the order of the rows is kept. The old entry
    // is extracted rather than removed, which leaves it alive until the grid row points to the
    // copy.
    const int index = FDns->IndexOfObject(entry);
    FDns->ExtractByIndex(index);
    FDns->Insert(index, copy);
    sgDn->SetRQObjects(Row, copy);
    sgDn->SetCells(1, Row, copy->DisplayText());
    delete entry;
}

void TAgentDnForm::DeleteRow(int Row)
{
    TDn *entry = Entry(Row);
    if (!entry)
        return;
    if (entry->IsNew()) {
        // The row goes first, since removing the entry from the list frees it.
        sgDn->DelRow(Row);
        FDns->Remove(entry); // freed by the list
        return;
    }
    // A stored extension stays visible as deleted until a save has removed it on the server.
    entry->SetDeleted();
    sgDn->SetCells(1, Row, entry->DisplayText());
    sgDn->InvalidateRow(Row);
}

bool TAgentDnForm::SaveChanges(bool Ask)
{
    if (!FDns || FDns->IsSaved())
        return true;
    if (Ask) {
        const QMessageBox::StandardButton answer = RunMessageBox(
            QMessageBox::Question, ExtAskSave, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            return false;
        // True although nothing was saved: the caller may go on and discard the changes.
        if (answer == QMessageBox::No)
            return true;
    }
    sgDn->HideEditor();
    // A new row without a number is never sent: its cell is opened with the reason.
    for (int r = TRQGridFrame::FixedRows(); r < sgDn->RowCount(); ++r) {
        TDn *entry = Entry(r);
        if (entry && entry->IsNew() && !entry->IsDeleted() && ExtNumbersOf(entry).isEmpty()) {
            sgDn->GoToCell(1, r);
            RunMessageBox(QMessageBox::Critical, ExtMissing.arg(sgDn->Captions(1)), QMessageBox::Ok,
                          QMessageBox::Ok);
            EditLater(1, r);
            return false;
        }
    }
    TSaveFailures failures;
    QString exceptionText;
    {
        // Thousands of calls go in bundles, one after the other, under a busy cursor and with their progress.
        const int calls = int(UnsavedDns(*FDns).size());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::unique_ptr<QProgressDialog> progress;
        if (calls > DnSaveBundleSize) {
            // The empty button text leaves out the cancel button. With 2500 calls the bundles are
            // 1000, 1000 and 500, and the bar moves to 1000, 2000 and 2500; up to 1000 calls the
            // busy cursor has to do.
            progress = std::make_unique<QProgressDialog>(QString(), QString(), 0, calls, this);
            progress->setObjectName(QStringLiteral("SaveProgress"));
            progress->setWindowTitle(ExtCaption);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            progress->setValue(0);
        }
        try {
            SaveDnsInBundles(*FDns, &failures, DnSaveBundleSize, [&progress](int Sent, int) {
                if (progress)
                    progress->setValue(Sent);
            });
        } catch (const std::exception &e) {
            exceptionText = GetExceptionMessage(e);
        }
        progress.reset();
        QApplication::restoreOverrideCursor();
    }
    // Items of a group are saved one by one, so the group has to take over their outcome before
    // the loop below asks whether it was removed.
    for (int i = 0; i < FDns->Count(); ++i)
        if (auto *group = dynamic_cast<TDnGroup *>(FDns->GetItem(i)))
            group->FollowItems();
    // From the bottom up, because deleting a row shifts the ones below it.
    for (int r = sgDn->RowCount() - 1; r >= TRQGridFrame::FixedRows(); --r) {
        TDn *entry = Entry(r);
        if (entry && entry->IsRemoved()) {
            sgDn->DelRow(r);
            FDns->Remove(entry);
        } else if (entry) {
            sgDn->InvalidateRow(r);
        }
    }
    if (failures.isEmpty() && exceptionText.isEmpty())
        return true;
    QStringList texts;
    int row = -1;
    // An exception names no extension, so the first row still unsaved is shown; otherwise it is
    // the row of the first failure.
    if (!exceptionText.isEmpty()) {
        texts << ExtQuoteForList(exceptionText);
        for (int r = TRQGridFrame::FixedRows(); r < sgDn->RowCount() && row < 0; ++r)
            if (Entry(r) && !Entry(r)->IsSaved())
                row = r;
    } else {
        for (const TSaveFailure &f : std::as_const(failures))
            texts << ExtQuoteForList(f.FaultText);
        row = RowOfObject(failures.first().Object);
    }
    if (row >= 0)
        sgDn->GoToCell(1, row);
    // Both texts are filled in by one arg call, so a "%1" or "%2" inside a fault text is not taken
    // for a placeholder.
    RunMessageBox(QMessageBox::Critical, ExtSaveFailed.arg(QStringLiteral("extension"), texts.join(QLatin1Char(','))),
                  QMessageBox::Ok, QMessageBox::Ok);
    // What did succeed is now marked saved, so another attempt sends just the rest.
    return false;
}

void TAgentDnForm::ExportGrid()
{
    sgDn->FileExport(ExtCaption, {QStringLiteral("%1: %2").arg(QStringLiteral("Organisation area"),
                                                           FArea ? FArea->GuiName() : QString())});
}

void TAgentDnForm::PlaceNote()
{
    if (!pnlNote->isVisible())
        return;
    const QSize hint = pnlNote->sizeHint();
    const QRect grid = sgDn->geometry();
    // Three quarters of the grid's width, but no less than the text needs and at least 20 pixels
    // narrower than the grid: a grid of 440 and a hint of 300 give 330, placed 55 from the left
    // edge.
    const int width = std::min(grid.width() - 20, std::max(hint.width(), grid.width() * 3 / 4));
    pnlNote->setGeometry(grid.left() + (grid.width() - width) / 2, grid.top() + (grid.height() - hint.height()) / 2,
                         width, hint.height());
    pnlNote->raise();
}

void TAgentDnForm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    // No layout moves the note, so it is centred again after each change of size.
    PlaceNote();
}
