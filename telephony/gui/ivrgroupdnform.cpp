/*
 * Shows the numbers stored for IVR groups in a grid, adds one number or a consecutive run to a
 * chosen group, and deletes single numbers. Adding and deleting write to the database at once.
 * After an add the number list is read anew, while a delete takes the one number out of the list
 * and the grid. The grid rows and the group combos hold plain pointers into the loaded lists, so
 * the grid is emptied before a number list is replaced, and the groups stay loaded as long as the
 * window. Typed input is judged on every change, and the outcome decides the field's colour, its
 * hint and whether Add is enabled.
 */
#include "ivrgroupdnform.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"
#include "telephony/country.h"
#include "telephony/ctisystem.h"
#include "telephony/dn.h"
#include "telephony/location.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("Numbers for park and place in queue");
const QString AllGroups = QStringLiteral("All IVR groups");
// The limit is written out in this text, while the checks use MaxNumberDigits; a new limit has to
// be changed in both.
const QString InvalidNumberHint = QStringLiteral("Valid values are strings of max 16 digits (0-9).");
const QString NumberTakenHint = QStringLiteral("The number \"%1\" already exists in group \"%2\".");
const QString NotValid = QStringLiteral("Value for %1 is not valid: %2");
const QString AskRun = QStringLiteral("Do you want to add group numbers %1 to %2 for IVR group %3?");
const QString AskDelete = QStringLiteral("Do you want to delete %1?");
const QString SaveFailed = QStringLiteral("The change could not be saved because: %1");
const QString AskSave = QStringLiteral("Do you want to save changes?");
const QString TooLong = QStringLiteral("Value is too long; it can be no more than %1 characters.");

const TCharSet &Digits()
{
    static const TCharSet set({{'0', '9'}});
    return set;
}

// The single-number rule of the add panel: digits only, at most 16 of them.
bool ValidNumber(const QString &Text, QString &Err)
{
    // On false, Err carries the reason, which AddNumbers shows to the user; CheckNumber ignores it
    // and uses its own hint.
    if (!TDn::ValidGuiName(Text, Err))
        return false;
    if (Text.size() > TIvrGroupDnFrm::MaxNumberDigits) {
        Err = TooLong.arg(TIvrGroupDnFrm::MaxNumberDigits);
        return false;
    }
    return true;
}

// Pads with leading zeros but never cuts: 102 with precision 4 gives "0102", with precision 2 it
// stays "102". A run can therefore grow by a digit, which AddRun has to check.
QString WithPrecision(qint64 Value, int Precision)
{
    QString text = QString::number(Value);
    if (text.size() < Precision)
        text = QString(Precision - text.size(), QLatin1Char('0')) + text;
    return text;
}

} // namespace

TIvrGroupDnFrm::TIvrGroupDnFrm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("IvrGroupDnFrm"));
    setWindowTitle(Caption);
    // The order matters: the combos are filled from the groups that Load reads, and the grid
    // depends on both the numbers and the combo's selection. The last check sets the first state
    // of the field and of the Add button.
    BuildControls();
    Load();
    FillCombos();
    FillGrid();
    CheckNumber();
    // The size is set before the move because rect() is used to centre the window. On an available
    // area of 1920 x 1040 at the origin, the centres (959, 519) and (259, 229) put the top left
    // corner at (700, 290).
    resize(520, 460);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Child widgets are destroyed by the base class, after this class's own members, so without this
// the grid would still hold rows for numbers already freed.
TIvrGroupDnFrm::~TIvrGroupDnFrm()
{
    // The grid refers to the numbers: emptied before they go.
    sgDn->Clear();
}

void TIvrGroupDnFrm::BuildControls()
{
    auto *main = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    lblShowIvrGroup = new QLabel(QStringLiteral("IVR group"), this);
    cbShowIvrGroup = new QComboBox(this);
    cbShowIvrGroup->setObjectName(QStringLiteral("cbShowIvrGroup"));
    lblShowIvrGroup->setBuddy(cbShowIvrGroup);
    top->addWidget(lblShowIvrGroup);
    top->addWidget(cbShowIvrGroup, 1);
    main->addLayout(top);

    sgDn = new TRQGridFrame(this);
    sgDn->SetShowObjectState(true);
    sgDn->setObjectName(QStringLiteral("sgDn"));
    sgDn->SetColCount(2);
    sgDn->SetCaptions({QStringLiteral("IVR group"), QStringLiteral("Extension")});
    sgDn->SetNoEdit(0, true);
    sgDn->SetNoEdit(1, true);
    sgDn->SetElastic(1, 1);
    sgDn->SetButtons(gbDel | gbExport);
    sgDn->SetButtonsMode(gbmOpen);
    sgDn->SetExportFileName(Caption);
    // DeleteRow takes the action as an int reference, so the enum value goes through a local copy
    // and is cast back afterwards.
    sgDn->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        int action = Action;
        DeleteRow(ARow, Query, action);
        Action = TDelAction(action);
    });
    sgDn->SetOnExport([this](TRQGridFrame *) { ExportGrid(); });
    main->addWidget(sgDn, 1);

    auto *add = new QGridLayout;
    lblIvrGroup = new QLabel(QStringLiteral("IVR group"), this);
    cbIvrGroup = new QComboBox(this);
    cbIvrGroup->setObjectName(QStringLiteral("cbIvrGroup"));
    lblIvrGroup->setBuddy(cbIvrGroup);
    lblDNNumber = new QLabel(QStringLiteral("Extension"), this);
    edtDNNumber = new QLineEdit(this);
    edtDNNumber->setObjectName(QStringLiteral("edtDNNumber"));
    edtDNNumber->setMaxLength(MaxNumberDigits);
    lblDNNumber->setBuddy(edtDNNumber);
    lblCount = new QLabel(QStringLiteral("Quantity"), this);
    sedCount = new TSpinEdit(this);
    sedCount->setObjectName(QStringLiteral("sedCount"));
    sedCount->SetMinValue(1);
    sedCount->SetMaxValue(999);
    sedCount->setMaxLength(3);
    sedCount->SetValue(1);
    lblCount->setBuddy(sedCount);
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setEnabled(false);
    add->addWidget(lblIvrGroup, 0, 0);
    add->addWidget(cbIvrGroup, 0, 1);
    add->addWidget(lblDNNumber, 1, 0);
    add->addWidget(edtDNNumber, 1, 1);
    add->addWidget(lblCount, 2, 0);
    add->addWidget(sedCount, 2, 1);
    add->addWidget(btnAdd, 2, 2);
    main->addLayout(add);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    bottom->addWidget(btnOK);
    main->addLayout(bottom);

    connect(cbShowIvrGroup, &QComboBox::currentIndexChanged, this, [this] { FillGrid(); });
    connect(cbIvrGroup, &QComboBox::currentIndexChanged, this, [this] { CheckNumber(); });
    // A run marked as taken is judged again when its length changes.
    connect(sedCount, &TSpinEdit::OnChange, this, [this] { CheckNumber(); });
    // The text is filtered before it is checked, so the check judges what is left in the field and
    // not the raw keystroke or paste.
    connect(edtDNNumber, &QLineEdit::textChanged, this, [this] {
        FilterEditText(Digits(), edtDNNumber, 0, 0, true, CodePageNone);
        CheckNumber();
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddNumbers(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

// The lists are created on one shared batch and are filled when it is executed, so nothing may
// read them before the end of this method. Later lists refer to earlier ones: the groups to the
// countries, the numbers to the groups.
void TIvrGroupDnFrm::Load()
{
    auto batch = NewBatchCallList();
    FSwitchTypes = std::make_unique<TSwitchTypeList>(batch.get());
    FCountries = std::make_unique<TCountryList>();
    FGroups = std::make_unique<TLocationList>(nullptr, batch.get(), FCountries.get(), ltIvrGroup, nullptr);
    FNumbers = std::make_unique<TDnList>(nullptr, batch.get(), FGroups.get(), ltIvrGroup);
    if (batch)
        batch->Execute(bmBundle, true);
}

void TIvrGroupDnFrm::FillCombos()
{
    // Signals are blocked because clearing and filling would otherwise run FillGrid and
    // CheckNumber on half-filled combos; the constructor calls both afterwards.
    const QSignalBlocker showBlock(cbShowIvrGroup);
    const QSignalBlocker addBlock(cbIvrGroup);
    cbShowIvrGroup->clear();
    cbIvrGroup->clear();
    // This entry has no data, so ShownGroup returns null for it, which FillGrid reads as no
    // filter.
    cbShowIvrGroup->addItem(AllGroups);
    QList<TLocation *> groups;
    for (int i = 0; i < FGroups->Count(); ++i)
        groups << FGroups->GetItem(i);
    // Ignores case, and groups whose names compare equal keep the order of the list.
    std::stable_sort(groups.begin(), groups.end(), [](const TLocation *a, const TLocation *b) {
        return a->GuiName().compare(b->GuiName(), Qt::CaseInsensitive) < 0;
    });
    for (TLocation *g : groups) {
        cbShowIvrGroup->addItem(g->GuiName(), QVariant::fromValue<void *>(g));
        cbIvrGroup->addItem(g->GuiName(), QVariant::fromValue<void *>(g));
    }
    cbShowIvrGroup->setCurrentIndex(0);
    // No group is preselected, so Add stays disabled until the user picks one.
    cbIvrGroup->setCurrentIndex(-1);
}

TLocation *TIvrGroupDnFrm::ShownGroup() const
{
    return static_cast<TLocation *>(cbShowIvrGroup->currentData().value<void *>());
}

TLocation *TIvrGroupDnFrm::ChosenGroup() const
{
    return cbIvrGroup->currentIndex() < 0 ? nullptr
                                          : static_cast<TLocation *>(cbIvrGroup->currentData().value<void *>());
}

void TIvrGroupDnFrm::FillGrid()
{
    sgDn->Clear();
    if (!FNumbers)
        return;
    TLocation *shown = ShownGroup();
    for (int i = 0; i < FNumbers->Count(); ++i) {
        TDn *dn = FNumbers->GetItem(i);
        // Groups are compared by pointer, which works because the numbers are loaded against the
        // same FGroups list that filled the combo.
        if (shown && dn->Location() != shown)
            continue;
        sgDn->AddRow(dn, QStringList{dn->LocationName(), dn->GuiName()});
    }
    sgDn->FitColumn(0, true, true);
    sgDn->RefreshButtons();
}

// Judges only the number typed, not the rest of a run; those numbers are looked up by
// MarkTakenNumber once Add is clicked.
void TIvrGroupDnFrm::CheckNumber()
{
    const QString text = edtDNNumber->text();
    QString err;
    FNumberHint.clear();
    if (!ValidNumber(text, err)) {
        FNumberHint = InvalidNumberHint;
    } else if (FNumbers) {
        // Searched from the end, so that with duplicates the hint names the same holder as
        // MarkTakenNumber does.
        for (int i = FNumbers->Count() - 1; i >= 0; --i) {
            const TDn *dn = FNumbers->GetItem(i);
            if (dn->GuiName() == text && !text.isEmpty()) {
                // Both values go in with one arg call, so a "%2" inside an inserted value is not
                // taken for a placeholder.
                FNumberHint = NumberTakenHint.arg(text, dn->LocationName());
                break;
            }
        }
    }
    MarkNumber(FNumberHint);
}

void TIvrGroupDnFrm::AddNumbers()
{
    TLocation *group = ChosenGroup();
    if (!group)
        return;
    const QString text = edtDNNumber->text();
    QString err;
    if (!ValidNumber(text, err)) {
        ShowInfo(NotValid.arg(QStringLiteral("extension"), err));
        edtDNNumber->setFocus();
        return;
    }
    const int count = std::max(1, sedCount->Value());
    bool ok = count == 1 ? AddOne(text, group) : AddRun(text, count, group);
    if (!ok)
        return;
    // The number just added is now in the list, so the check in here marks it as taken and
    // disables Add until the text changes.
    ReloadNumbers(group);
    edtDNNumber->setFocus();
    sedCount->SetValue(1);
}

bool TIvrGroupDnFrm::AddOne(const QString &Number, TLocation *Group)
{
    TDn dn(nullptr, Group, Number);
    try {
        dn.BatchSaveToDB(nullptr);
    } catch (const ERQDatabaseException &e) {
        // Code 3 means the number is already stored. It counts as success here, so that AddNumbers
        // reloads the list and the field is then marked with the group that holds the number; no
        // message appears.
        if (e.ErrorCode() != 3) {
            ShowInfo(e.Message());
            return false;
        }
    } catch (const std::exception &e) {
        ShowInfo(GetExceptionMessage(e));
        // Any other kind of failure closes the window; the false result keeps AddNumbers from
        // reloading.
        done(QDialog::Rejected);
        return false;
    }
    return true;
}

bool TIvrGroupDnFrm::AddRun(const QString &First, int Count, TLocation *Group)
{
    // Read as a 64-bit number: a long start cannot wrap; a run beyond the edit's digits is refused.
    const qint64 first = First.toLongLong();
    // The width of the typed start is kept: "0098" with a count of 5 ends at "0102", while "98"
    // ends at "102". With a limit of 16 digits, "9999999999999998" with a count of 3 would end in
    // 17 digits and is refused.
    const QString last = WithPrecision(first + Count - 1, int(First.size()));
    if (last.size() > MaxNumberDigits) {
        // The number that is too long is named: the run's last, which nobody typed.
        ShowInfo(NotValid.arg(QStringLiteral("extension ") + last, TooLong.arg(MaxNumberDigits)));
        edtDNNumber->setFocus();
        return false;
    }
    // Checked before the question, so the user is not asked to confirm a run that cannot be
    // stored.
    if (MarkTakenNumber(first, Count, int(First.size())))
        return false;
    if (!AskYesNo(AskRun.arg(First, last, Group->GuiName()))) {
        edtDNNumber->setFocus();
        sedCount->SetValue(1);
        return false;
    }
    // Keeps the numbers alive until the batch has run. Declared before the batch, it is also
    // destroyed after it.
    std::vector<std::unique_ptr<TDn>> numbers;
    auto batch = NewBatchCallList();
    try {
        if (!batch)
            throw ERQException(QStringLiteral("TIvrGroupDnFrm"), QStringLiteral("AddRun"),
                               QStringLiteral("No server connection for batch calls!"));
        for (int i = 0; i < Count; ++i) {
            numbers.push_back(std::make_unique<TDn>(nullptr, Group, WithPrecision(first + i, int(First.size()))));
            // With a batch given, the save is only queued; the whole run goes to the server in the
            // one Execute below.
            numbers.back()->BatchSaveToDB(batch.get());
        }
        batch->Execute(bmTransaction, true);
    } catch (const ERQDatabaseException &e) {
        // A number stored meanwhile: the list is read again and the first number taken named; the window
        // stays.
        if (e.ErrorCode() == 3) {
            ReloadNumbers(Group);
            // False here means the fresh list shows none of the run as taken, and the server's own
            // message is shown instead.
            if (MarkTakenNumber(first, Count, int(First.size())))
                return false;
        }
        ShowInfo(e.Message());
        return false;
    } catch (const std::exception &e) {
        ShowInfo(GetExceptionMessage(e));
        done(QDialog::Rejected);
        return false;
    }
    return true;
}

// Returns true when a number of the run is already stored, after marking the field and telling the
// user. Numbers are compared as text, so "0100" and "100" are different.
bool TIvrGroupDnFrm::MarkTakenNumber(qint64 First, int Count, int Precision)
{
    if (!FNumbers)
        return false;
    // Built once, so that a run of up to 999 numbers does not search the whole list for each of
    // them.
    QHash<QString, const TDn *> stored;
    for (int i = 0; i < FNumbers->Count(); ++i) // the last holder of a number wins, as in the typed check
        stored.insert(FNumbers->GetItem(i)->GuiName(), FNumbers->GetItem(i));
    for (int i = 0; i < Count; ++i) {
        const QString number = WithPrecision(First + i, Precision);
        if (const TDn *taken = stored.value(number)) {
            // The mark disables Add even if the typed start itself is free. Changing the text, the
            // quantity or the group runs CheckNumber, which judges the start alone and can lift
            // it.
            MarkNumber(NumberTakenHint.arg(number, taken->LocationName()));
            ShowInfo(FNumberHint);
            edtDNNumber->setFocus();
            return true;
        }
    }
    return false;
}

void TIvrGroupDnFrm::MarkNumber(const QString &Hint)
{
    // CheckNumber passes FNumberHint itself; assigning a QString to itself is harmless.
    FNumberHint = Hint;
    SetHint(edtDNNumber, FNumberHint);
    QPalette palette = edtDNNumber->palette();
    palette.setColor(QPalette::Base, FNumberHint.isEmpty() ? NormalFieldColor() : ErrorFieldColor());
    edtDNNumber->setPalette(palette);
    btnAdd->setEnabled(ChosenGroup() && !edtDNNumber->text().isEmpty() && FNumberHint.isEmpty());
}

void TIvrGroupDnFrm::ReloadNumbers(TLocation *Used)
{
    // The rows point to numbers of the old list, which is freed by the assignment below, so they
    // have to go first.
    sgDn->Clear();
    FNumbers = std::make_unique<TDnList>(nullptr, nullptr, FGroups.get(), ltIvrGroup);
    TLocation *shown = ShownGroup();
    // A view filtered to another group is switched to the one just used, so that its new numbers
    // are visible; the view of all groups stays. Signals are blocked because FillGrid follows
    // anyway.
    if (shown && shown != Used) {
        const int index = cbShowIvrGroup->findData(QVariant::fromValue<void *>(Used));
        const QSignalBlocker block(cbShowIvrGroup);
        cbShowIvrGroup->setCurrentIndex(index);
    }
    FillGrid();
    CheckNumber();
}

// Serves two calls of the grid frame: with Query set it only reports whether the row can be
// deleted, otherwise it asks the user and deletes.
void TIvrGroupDnFrm::DeleteRow(int ARow, bool Query, int &Action)
{
    auto *dn = dynamic_cast<TDn *>(sgDn->RQObjects(ARow));
    if (Query) {
        Action = dn ? daFree : daNone;
        return;
    }
    // The frame never frees the number itself: only a delete that succeeded takes it out.
    Action = daNone;
    if (!dn || !AskYesNo(AskDelete.arg(dn->GuiName())))
        return;
    // The mark makes the save below a delete. If that fails, SetSaved resets the state, so that
    // CanClose does not take the number for an unsaved change.
    dn->SetDeleted();
    try {
        dn->BatchSaveToDB(nullptr);
    } catch (const std::exception &e) {
        ShowInfo(SaveFailed.arg(GetExceptionMessage(e)));
        dn->SetSaved();
        return;
    }
    // The row goes first, because Remove frees the number it points to.
    sgDn->DelObject(dn);
    FNumbers->Remove(dn); // the list owns and frees it
    // The deleted number may be the one still typed in the field, which is now free to add again.
    CheckNumber();
}

void TIvrGroupDnFrm::ExportGrid()
{
    sgDn->SetExportFileName(Caption);
    // The group filter is exported as a line with the list, for example "IVR group: All IVR
    // groups".
    sgDn->FileExport(Caption, {QStringLiteral("%1: %2").arg(QStringLiteral("IVR group"), cbShowIvrGroup->currentText())});
}

// Returns whether the window may close. Adds and deletes are saved at once, so the question comes
// up only if the list still reports unsaved numbers. No closes without saving them; Cancel or a
// failed save keeps the window open.
bool TIvrGroupDnFrm::CanClose()
{
    if (!FNumbers || !!FNumbers->IsSaved())
        return true;
    const QMessageBox::StandardButton answer =
        RunMessageBox(QMessageBox::Question, AskSave, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                      QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::No)
        return true;
    try {
        FNumbers->SaveAllChecked(true);
    } catch (const std::exception &e) {
        ShowInfo(SaveFailed.arg(GetExceptionMessage(e)));
        return false;
    }
    // Emptied before deleted numbers are freed below; it is not filled again, since returning true
    // lets the window close.
    sgDn->Clear();
    // Runs backwards, because removing an entry moves the later ones down and a forward loop would
    // skip some.
    for (int i = FNumbers->Count() - 1; i >= 0; --i) {
        TDn *dn = FNumbers->GetItem(i);
        if (dn->IsDeleted()) {
            FNumbers->Remove(dn); // freed by the list
        } else {
            dn->SetSaved();
        }
    }
    return true;
}

void TIvrGroupDnFrm::done(int Result)
{
    // OK asks about unsaved numbers; the abort result of a failed add closes without asking.
    if (Result == QDialog::Accepted && !CanClose())
        return;
    QDialog::done(Result);
}

void TIvrGroupDnFrm::closeEvent(QCloseEvent *Event)
{
    if (!CanClose()) {
        Event->ignore();
        return;
    }
    // The base class closes through reject(), which reaches done() with Rejected, so the user is
    // not asked a second time.
    QDialog::closeEvent(Event);
}
