/*
 * Lets a user choose an organisation area and one of its guides, search that guide's records by
 * key values and free text, and add, edit, delete, roll back or confirm records. A new area
 * reloads the guides, a chosen guide fills the search-key rows, and a search fills the records
 * grid. Grid rows hold plain pointers to objects kept by FGuides, the guide's record list or
 * FAdded, so rows must be cleared before those objects go. The record buttons act on the grid's
 * current record, and ShowRecord or RemoveRecordRow then brings its row and the buttons into line
 * with the record's state.
 */
#include "agentapp/gui/informationguidefrm.h"

#include "agentapp/gui/fastcombobox.h"
#include "agentapp/gui/igguideform.h"
#include "agentapp/gui/igrecordform.h"
#include "agentapp/gui/igrecordframe.h"
#include "agentapp/gui/savechanges.h"
#include "agentapp/guide.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Columns of the records grid. The order must match both the captions set in the constructor and
// the list RowTexts returns.
enum { IgcTitle = 0, IgcText = 1, IgcChange = 2 };

// Search values and free text: ' '..'~' and 161..255.
bool IgValueChar(char16_t c)
{
    // Tabs and line breaks fall out, as do 127 to 160 and everything above 255. For example, u'é'
    // (233) passes, but the euro sign (8364) does not.
    return (c >= u' ' && c <= u'~') || (c >= 161 && c <= 255);
}

// The cast is unchecked, so it suits only rows of cggGuideRecords, which are always added with a
// TGuideRecord. A row without an object gives null, which callers have to test.
TGuideRecord *IgRecord(TRQObject *Obj)
{
    return static_cast<TGuideRecord *>(Obj);
}

// States other than these three, such as grsDeployed, give an empty text, so the Change cell stays
// blank when nothing is pending.
QString IgChangeText(int State)
{
    switch (State) {
    case grsNew:
        return QStringLiteral("New");
    case grsUpdated:
        return QStringLiteral("Updated");
    case grsDeleted:
        return QStringLiteral("Deleted");
    default:
        return QString();
    }
}

// Any result other than Yes counts as a refusal, so callers need only one test before they go on
// to change data.
bool IgYes(const QString &Question)
{
    return RunMessageBox(QMessageBox::Question, Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// A queued call that does nothing once the window is gone.
template <class F> void IgLater(QObject *Owner, F Call)
{
    // The zero timer fires on a later pass of the event loop, so a grid callback can return before
    // a dialog opens or its row is removed. Owner is the timer's context object, which is what
    // cancels the call when the window is destroyed.
    QTimer::singleShot(0, Owner, std::move(Call));
}

} // namespace

TInformationGuideFrm::TInformationGuideFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("InformationGuideFrm"));
    setWindowTitle(QStringLiteral("Information Guide"));
    setMinimumSize(MinWidth, MinHeight);
    // Read once for the life of the window. It gates creating, deleting and enabling guides as
    // well as rollback and confirm; adding, editing and deleting single records do not depend on
    // it.
    FFullRights = ModelSession().HasAccess(3, QStringLiteral("guide"));
    bool ok = false;
    const int maximum = ModelSession().ClientParameter(QStringLiteral("infoGuideMaxFetch")).trimmed().toInt(&ok);
    btnCancel->hide();

    auto *layout = new QVBoxLayout(pnlMain);
    auto *top = new QHBoxLayout;
    auto *gbArea = new QGroupBox(QStringLiteral("Organisation area"), pnlMain);
    auto *areaLayout = new QVBoxLayout(gbArea);
    AreaFilter = new TAreaFilterFrame(gbArea, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    areaLayout->addWidget(AreaFilter);
    top->addWidget(gbArea);
    gbGuide = new QGroupBox(QStringLiteral("Chosen guide"), pnlMain);
    // The choice over its row of controls, so that no width of the window lays one over the other.
    auto *guideLayout = new QGridLayout(gbGuide);
    cbGuide = new QComboBox(gbGuide);
    cbGuide->setObjectName(QStringLiteral("cbGuide"));
    cbGuide->setMinimumWidth(160);
    chEnabled = new QCheckBox(QStringLiteral("Enabled"), gbGuide);
    chEnabled->setObjectName(QStringLiteral("chEnabled"));
    btnChangeGuide = new QPushButton(QStringLiteral("Edit..."), gbGuide);
    btnChangeGuide->setObjectName(QStringLiteral("btnChangeGuide"));
    btnRemoveGuide = new QPushButton(QStringLiteral("Delete..."), gbGuide);
    btnRemoveGuide->setObjectName(QStringLiteral("btnRemoveGuide"));
    guideLayout->addWidget(cbGuide, 0, 0, 1, 4);
    guideLayout->addWidget(chEnabled, 1, 0);
    guideLayout->addWidget(btnChangeGuide, 1, 2);
    guideLayout->addWidget(btnRemoveGuide, 1, 3);
    guideLayout->setColumnStretch(1, 1);
    top->addWidget(gbGuide, 1);
    btnAddGuide = new QPushButton(QStringLiteral("Create new guide..."), pnlMain);
    btnAddGuide->setObjectName(QStringLiteral("btnAddGuide"));
    top->addWidget(btnAddGuide, 0, Qt::AlignBottom);
    layout->addLayout(top);

    auto *gbSearch = new QGroupBox(QStringLiteral("Search"), pnlMain);
    auto *searchLayout = new QHBoxLayout(gbSearch);
    cggCategories = new TRQGridFrame(gbSearch);
    cggCategories->setObjectName(QStringLiteral("cggCategories"));
    cggCategories->SetColCount(2);
    cggCategories->SetCaptions({QStringLiteral("Search key"), QStringLiteral("Search value")});
    cggCategories->SetColWidth(0, 176);
    cggCategories->SetColWidth(1, 176);
    cggCategories->SetElastic(1, 1);
    cggCategories->setMinimumHeight(130);
    // This edit and the drop-down list below are shared by all key rows. They stay hidden until
    // the edit-cell handler hands one of them to the grid as its editor.
    edtValue = new QLineEdit(cggCategories);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->hide();
    KeepTypedChars(edtValue, IgValueChar, false);
    cbValueList = new QComboBox(cggCategories);
    cbValueList->setObjectName(QStringLiteral("cbValueList"));
    cbValueList->hide();
    cbValueList->installEventFilter(this);
    searchLayout->addWidget(cggCategories, 1);
    auto *criteria = new QGridLayout;
    criteria->addWidget(new QLabel(QStringLiteral("Free text"), gbSearch), 0, 0);
    fcbFreeText = new TFastComboBox(gbSearch, TFastComboBox::fcsDropDown);
    fcbFreeText->setObjectName(QStringLiteral("fcbFreeText"));
    fcbFreeText->setMinimumWidth(180);
    criteria->addWidget(fcbFreeText, 0, 1, 1, 2);
    auto *gbWanted = new QGroupBox(QStringLiteral("Wanted records"), gbSearch);
    auto *wantedLayout = new QVBoxLayout(gbWanted);
    rbAgent = new QRadioButton(QStringLiteral("Visible in Quor Agent"), gbWanted);
    rbAll = new QRadioButton(QStringLiteral("All"), gbWanted);
    rbChanged = new QRadioButton(QStringLiteral("Changed"), gbWanted);
    for (QRadioButton *b : {rbAgent, rbAll, rbChanged})
        wantedLayout->addWidget(b);
    criteria->addWidget(gbWanted, 1, 0, 3, 2);
    criteria->addWidget(new QLabel(QStringLiteral("Max records"), gbSearch), 1, 2);
    sedMaxRecord = new TSpinEdit(gbSearch);
    sedMaxRecord->setObjectName(QStringLiteral("sedMaxRecord"));
    sedMaxRecord->SetMinValue(1);
    sedMaxRecord->SetMaxValue(9999);
    sedMaxRecord->setMaxLength(4);
    sedMaxRecord->SetValue(ok ? maximum : 0);
    criteria->addWidget(sedMaxRecord, 2, 2);
    btnSearch = new QPushButton(QStringLiteral("Search"), gbSearch);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setDefault(true);
    btnClear = new QPushButton(QStringLiteral("Clear"), gbSearch);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    auto *searchButtons = new QHBoxLayout;
    searchButtons->addStretch(1);
    searchButtons->addWidget(btnSearch);
    searchButtons->addWidget(btnClear);
    criteria->addLayout(searchButtons, 4, 0, 1, 3);
    searchLayout->addLayout(criteria);
    layout->addWidget(gbSearch);

    lblFetched = new QLabel(QStringLiteral("Search result"), pnlMain);
    lblFetched->setObjectName(QStringLiteral("lblFetched"));
    layout->addWidget(lblFetched);
    cggGuideRecords = new TRQGridFrame(pnlMain);
    cggGuideRecords->setObjectName(QStringLiteral("cggGuideRecords"));
    cggGuideRecords->SetColCount(3);
    cggGuideRecords->SetCaptions({QStringLiteral("Title"), QStringLiteral("Text"), QStringLiteral("Change")});
    cggGuideRecords->SetColWidth(IgcTitle, 150);
    cggGuideRecords->SetColWidth(IgcText, 400);
    cggGuideRecords->SetColWidth(IgcChange, 50);
    cggGuideRecords->SetElastic(IgcText, 1);
    layout->addWidget(cggGuideRecords, 1);
    auto *recordButtons = new QHBoxLayout;
    btnAddText = new QPushButton(QStringLiteral("Add record..."), pnlMain);
    btnAddText->setObjectName(QStringLiteral("btnAddText"));
    btnUpdateText = new QPushButton(QStringLiteral("Edit record..."), pnlMain);
    btnUpdateText->setObjectName(QStringLiteral("btnUpdateText"));
    btnDeleteText = new QPushButton(QStringLiteral("Delete record..."), pnlMain);
    btnDeleteText->setObjectName(QStringLiteral("btnDeleteText"));
    btnRollback = new QPushButton(QStringLiteral("Rollback..."), pnlMain);
    btnRollback->setObjectName(QStringLiteral("btnRollback"));
    btnCommit = new QPushButton(QStringLiteral("Confirm..."), pnlMain);
    btnCommit->setObjectName(QStringLiteral("btnCommit"));
    btnCommitAll = new QPushButton(QStringLiteral("Confirm all..."), pnlMain);
    btnCommitAll->setObjectName(QStringLiteral("btnCommitAll"));
    for (QPushButton *b : {btnAddText, btnUpdateText, btnDeleteText, btnRollback, btnCommit, btnCommitAll})
        recordButtons->addWidget(b);
    recordButtons->addStretch(1);
    layout->addLayout(recordButtons);

    // The search keys' values: a drop-down list for a key with a value set, else an edit with the value rule.
    cggCategories->SetOnEditQuery([](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        // Only the value column can be edited, and only on a row that carries a search key.
        CanEdit = ACol == 1 && Sender->RQObjects(ARow);
    });
    cggCategories->SetOnEditCell([this](TRQGridFrame *Sender, int, int ARow, QWidget *&Editor) {
        const auto *key = static_cast<const TUdata *>(Sender->RQObjects(ARow));
        if (key && key->HasValueSet()) {
            // The list is shared between keys, so it is rebuilt each time a cell opens. The blank
            // first item means no value, and the Delete key in eventFilter relies on it being at
            // index 0.
            cbValueList->clear();
            cbValueList->addItem(QString());
            QStringList names;
            for (const TRQObject *v : *key->ValueList())
                names << v->GuiName();
            // Only the names are sorted; the blank item is already in the list and so keeps its
            // place at the top.
            names.sort(Qt::CaseInsensitive);
            cbValueList->addItems(names);
            Editor = cbValueList;
        } else {
            Editor = edtValue;
        }
    });
    cggCategories->OnEditChecked = [this](TRQGridFrame *Sender, int ACol, int ARow, const QString &OldVal,
                                          const QString &NewVal, TValueState) {
        // A choice from the list needs no check because the user cannot type into it, and an empty
        // value simply leaves the key out of the user's criteria.
        if (Sender->CurrentEditor() == cbValueList || NewVal.isEmpty())
            return;
        QString err;
        if (TRQObject::ValidValue(NewVal, err))
            return;
        if (err.isEmpty())
            err = QStringLiteral("Invalid value for %1").arg(Sender->Captions(1));
        // The old value goes back into the cell before the message appears, so Cancel needs no
        // further work. OK reopens the cell with the rejected text for correction.
        Sender->SetCells(ACol, ARow, OldVal);
        if (RunMessageBox(QMessageBox::Warning, err, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
            QMessageBox::Ok) {
            // The edit is reopened after this callback has returned. By then the grid may be gone
            // or hold fewer rows, hence the guarded pointer and the row check.
            QPointer<TRQGridFrame> grid = Sender;
            IgLater(this, [this, grid, ACol, ARow, NewVal] {
                if (!grid || ARow >= grid->RowCount())
                    return;
                grid->Edit(ACol, ARow);
                // Set after Edit has opened the cell, so that the rejected text replaces the
                // restored old value in the editor.
                edtValue->setText(NewVal);
            });
        }
    };

    // The records grid: Add, Delete and opening a cell run the record buttons.
    cggGuideRecords->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        // Follows the button, which Reset turns off and cbGuideChange turns on, so no record can
        // be added from the grid without a chosen guide.
        if (!btnAddText->isEnabled()) {
            Action = aaNone;
            return;
        }
        if (Query)
            return;
        // The grid must not insert a row by itself. The dialog creates the record, and ShowRecord
        // adds the row only once the dialog has been accepted.
        Action = aaNone;
        IgLater(this, [this] { btnAddTextClick(); });
    });
    cggGuideRecords->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        TGuideRecord *r = IgRecord(Sender->RQObjects(ARow));
        // The same rule as in UpdateButtons and btnDeleteTextClick: a record with a pending update
        // or deletion cannot be deleted. The three places must be kept in step.
        if (!r || r->State() == grsUpdated || r->State() == grsDeleted) {
            Action = daNone;
            return;
        }
        if (Query)
            return;
        // The grid does not remove the row itself, because the user may still answer No and the
        // record may live on in the Deleted state.
        Action = daNone;
        IgLater(this, [this] { btnDeleteTextClick(); });
    });
    cggGuideRecords->SetOnEditQuery([](TRQGridFrame *Sender, int, int ARow, bool &CanEdit) {
        const TGuideRecord *r = IgRecord(Sender->RQObjects(ARow));
        CanEdit = r && r->State() != grsDeleted;
    });
    cggGuideRecords->SetOnEditCell([this](TRQGridFrame *, int, int, QWidget *&Editor) {
        // No in-place editor is given; opening a cell brings up the record dialog instead, once
        // the grid has finished this callback.
        Editor = nullptr;
        IgLater(this, [this] { btnUpdateTextClick(); });
    });
    cggGuideRecords->OnSelChanged = [this](TRQGridFrame *) { UpdateButtons(); };

    fcbFreeText->OnKeyDown = [this](int) { FListClicked = false; };
    connect(fcbFreeText, &QComboBox::activated, this, [this] { FListClicked = true; });
    connect(fcbFreeText->lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (FListClicked) {
            FListClicked = false;
            return;
        }
        QLineEdit *edit = fcbFreeText->lineEdit();
        const QString text = edit->text();
        QString kept;
        for (const QChar c : text)
            if (IgValueChar(c.unicode()))
                kept += c;
        // Text is rewritten only when something was dropped. Typing a euro sign between "ab" and
        // "c" gives four characters with the caret at 3; three are kept, so the caret moves to 3 -
        // 1 = 2, right after "ab".
        if (kept != text) {
            const int caret = edit->cursorPosition();
            // Without the blocker, setText would emit textChanged and run this handler again from
            // inside itself.
            const QSignalBlocker block(edit);
            edit->setText(kept);
            edit->setCursorPosition(std::max(0, caret - int(text.size() - kept.size())));
        }
    });
    fcbFreeText->lineEdit()->installEventFilter(this);

    connect(cbGuide, &QComboBox::currentIndexChanged, this, [this] { cbGuideChange(); });
    // The clicked signal comes only from the user, not from setChecked, so showing a guide's state
    // does not write it back to the database.
    connect(chEnabled, &QCheckBox::clicked, this, [this] { chEnabledClick(); });
    connect(btnAddGuide, &QPushButton::clicked, this, [this] { btnAddGuideClick(); });
    connect(btnChangeGuide, &QPushButton::clicked, this, [this] { btnChangeGuideClick(); });
    connect(btnRemoveGuide, &QPushButton::clicked, this, [this] { btnRemoveGuideClick(); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnAddText, &QPushButton::clicked, this, [this] { btnAddTextClick(); });
    connect(btnUpdateText, &QPushButton::clicked, this, [this] { btnUpdateTextClick(); });
    connect(btnDeleteText, &QPushButton::clicked, this, [this] { btnDeleteTextClick(); });
    connect(btnRollback, &QPushButton::clicked, this, [this] { btnRollbackClick(); });
    connect(btnCommit, &QPushButton::clicked, this, [this] { btnCommitClick(); });
    connect(btnCommitAll, &QPushButton::clicked, this, [this] { btnCommitAllClick(); });
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadGuides(); };

    // The starting state is set and LoadGuides called only now, because loading resets both grids
    // and most of the buttons and so needs them all to exist.
    rbAll->setChecked(true);
    chEnabled->setChecked(false);
    btnAddGuide->setEnabled(FFullRights);
    LoadGuides();
    // Never smaller than the controls need side by side.
    setMinimumSize(QSize(MinWidth, MinHeight).expandedTo(minimumSizeHint()));
    resize(820, 600);
}

// The grids are child widgets and outlive this class's members. Their rows are emptied here, while
// the guides and records they point to still exist.
TInformationGuideFrm::~TInformationGuideFrm()
{
    cggCategories->HideEditor();
    cggCategories->Clear();
    cggGuideRecords->HideEditor();
    cggGuideRecords->Clear();
    FAdded.clear();
}

bool TInformationGuideFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Delete in the value list selects the blank item at index 0. Returning true keeps the key
    // from reaching the combo box.
    if (cbValueList && Watched == cbValueList && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        cbValueList->setCurrentIndex(0);
        return true;
    }
    if (fcbFreeText && Watched == fcbFreeText->lineEdit() && Event->type() == QEvent::FocusOut)
        FreeTextExit();
    // The focus event is passed on after the text has been remembered, so the line edit still
    // handles losing focus as usual.
    return TStandardForm::eventFilter(Watched, Event);
}

// Gives null when the current row has no record, for instance in an empty grid; every record
// action starts by testing for that.
TGuideRecord *TInformationGuideFrm::CurrentRecord() const
{
    return IgRecord(cggGuideRecords->RQObject());
}

// ---- Guides -----------------------------------------------------------------------------------------

void TInformationGuideFrm::LoadGuides(const QString &KeepId)
{
    // The rows let go of the guides and their records before these go.
    FGuide = nullptr;
    // Must come before FGuides is replaced below, since that assignment frees the old guides.
    Reset();
    // The list is filled before it takes the place of the old one, so FGuides is left unchanged if
    // the read throws. Without an area the new list stays empty.
    auto guides = std::make_unique<TGuideList>();
    if (AreaFilter->OrgArea())
        guides->FillFromDB(AreaFilter->OrgArea(), true);
    FGuides = std::move(guides);
    // The first guide is selected when KeepId is empty or no longer among the guides read.
    int index = 0;
    if (!KeepId.isEmpty())
        for (int i = 0; i < FGuides->Count(); ++i)
            if (FGuides->GetItem(i)->DBName() == KeepId)
                index = i;
    FillGuides(index);
}

// Rebuilds the choice from FGuides and selects the guide nearest to Index. Signals are blocked
// because clearing and adding items would each change the current index; cbGuideChange is then
// called once by hand, even if the index ends up the same as before.
void TInformationGuideFrm::FillGuides(int Index)
{
    const QSignalBlocker block(cbGuide);
    cbGuide->clear();
    for (int i = 0; i < FGuides->Count(); ++i)
        cbGuide->addItem(FGuides->GetItem(i)->GuiName(), FGuides->GetItem(i)->DBName());
    gbGuide->setEnabled(FGuides->Count() > 0);
    // An empty list needs -1, since clamp requires its lower bound not to exceed the upper one. If
    // the last of three guides was deleted, Index 2 is clamped to 1.
    cbGuide->setCurrentIndex(FGuides->Count() == 0 ? -1 : std::clamp(Index, 0, FGuides->Count() - 1));
    cbGuideChange();
}

// Puts the window in its state without a guide. FGuide itself is not touched, so callers clear it
// themselves, and cbGuideChange later enables what the chosen guide allows.
void TInformationGuideFrm::Reset()
{
    cggCategories->HideEditor();
    cggCategories->Clear();
    cggCategories->setEnabled(false);
    SetCheckedSilently(chEnabled, false);
    chEnabled->setEnabled(false);
    for (QPushButton *b : {btnChangeGuide, btnRemoveGuide, btnCommitAll, btnSearch, btnClear, btnAddText})
        b->setEnabled(false);
    ResultReset();
}

// Drops the search result but keeps the guide and the search criteria. The rows are cleared before
// FAdded, because rows of records added in this window point into it.
void TInformationGuideFrm::ResultReset()
{
    cggGuideRecords->HideEditor();
    cggGuideRecords->Clear();
    cggGuideRecords->setEnabled(false);
    FAdded.clear();
    for (QPushButton *b : {btnUpdateText, btnDeleteText, btnRollback, btnCommit})
        b->setEnabled(false);
    lblFetched->setText(QStringLiteral("Search result"));
}

void TInformationGuideFrm::cbGuideChange()
{
    // Runs first, so that every early return below leaves an empty and disabled window behind.
    Reset();
    FGuide = nullptr;
    const int index = cbGuide->currentIndex();
    if (!FGuides || index < 0)
        return;
    // The guide is found by the id stored with the item rather than by its position in the list.
    FGuide = FGuides->FindId(cbGuide->itemData(index).toString());
    if (!FGuide)
        return;
    cggCategories->BeginUpdate();
    // A category without a name gets no row, so a row number is not a category index. Code that
    // needs the key takes it from the row's object.
    for (TRQObject *category : FGuide->Categories())
        if (!category->GuiName().isEmpty())
            cggCategories->AddRow(category, QStringList{category->GetDisplayText(), QString()});
    cggCategories->EndUpdate(true);
    cggCategories->setEnabled(true);
    // Set silently, because this shows the stored state and is not a change made by the user.
    SetCheckedSilently(chEnabled, FGuide->Enabled());
    chEnabled->setEnabled(FFullRights);
    btnChangeGuide->setEnabled(true);
    btnRemoveGuide->setEnabled(FFullRights);
    btnCommitAll->setEnabled(FFullRights);
    for (QPushButton *b : {btnSearch, btnClear, btnAddText})
        b->setEnabled(true);
}

void TInformationGuideFrm::SaveFailed(const QString &Reason)
{
    ShowSaveFailed(Reason);
}

// Saves the new state at once. If the save is refused, both the guide and the check box return to
// the old value, and SetSaved runs in either case so that no change stays pending on the guide.
void TInformationGuideFrm::chEnabledClick()
{
    if (!FGuide)
        return;
    const bool was = FGuide->Enabled();
    FGuide->SetEnabled(chEnabled->isChecked());
    try {
        FGuide->ChangeInDB();
        FGuide->SetSaved();
    } catch (const ERQException &e) {
        SaveFailed(e.Message());
        SetCheckedSilently(chEnabled, was);
        FGuide->SetEnabled(was);
        FGuide->SetSaved();
    }
}

void TInformationGuideFrm::btnAddGuideClick()
{
    if (!FFullRights || !AreaFilter->OrgArea())
        return;
    // A null result means that no guide was created, and the window then keeps its current guide
    // and search result.
    TGuide *guide = TInformationGuideAddFrm::CreateGuide(this, AreaFilter->OrgArea(), *FGuides->Keys());
    if (!guide)
        return;
    FGuide = nullptr;
    Reset();
    FGuides->Add(guide);
    FillGuides(FGuides->IndexOfObject(guide));
}

void TInformationGuideFrm::btnChangeGuideClick()
{
    if (!FGuide)
        return;
    // The id is copied because LoadGuides frees the guide that FGuide points to.
    const QString id = FGuide->DBName();
    const int result = TInformationGuideAddFrm::EditGuide(this, FGuide);
    if (!FGuide->IsSaved()) {
        // A refused save, then Cancel: the guides are read again.
        LoadGuides(id);
        return;
    }
    // The choice is refilled since the edit may have changed the name or the keys. After a plain
    // Cancel nothing is touched, so the search result stays on screen.
    if (IsOkResult(result)) {
        TGuide *guide = FGuide;
        FGuide = nullptr;
        Reset();
        FillGuides(FGuides->IndexOfObject(guide));
    }
}

void TInformationGuideFrm::btnRemoveGuideClick()
{
    if (!FGuide || !FFullRights)
        return;
    if (!IgYes(QStringLiteral("Do you want to delete %1?").arg(FGuide->GetDisplayText())))
        return;
    // Kept in a local because FGuide has to be null before the guide is freed. The index is kept
    // so that the guide moving into the freed place is selected next.
    TGuide *guide = FGuide;
    const int index = cbGuide->currentIndex();
    guide->SetDeleted();
    try {
        guide->DelInDB();
    } catch (const ERQException &e) {
        SaveFailed(e.Message());
        // Takes back the deletion mark, so the guide stays in the list and usable after a refused
        // delete.
        guide->SetSaved();
        return;
    }
    // Order matters: first the rows let go of the guide's categories and records, then the list
    // lets go of the guide, and only then is it deleted.
    FGuide = nullptr;
    Reset();
    FGuides->Remove(guide);
    delete guide;
    FillGuides(index);
}

// ---- Searching --------------------------------------------------------------------------------------

void TInformationGuideFrm::FreeTextExit()
{
    // Keeps the list of used texts with the latest on top. With "a" and "b" in the list, using "b"
    // again gives "b", "a". The text is copied first, because removing its item can alter what the
    // box shows.
    const QString text = fcbFreeText->currentText();
    if (text.trimmed().isEmpty())
        return;
    // Case counts, so "Abc" and "abc" are kept as separate entries.
    const int at = fcbFreeText->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const QSignalBlocker block(fcbFreeText);
    if (at >= 0)
        fcbFreeText->removeItem(at);
    fcbFreeText->insertItem(0, text);
    fcbFreeText->setCurrentIndex(0);
}

QStringList TInformationGuideFrm::RowTexts(const TGuideRecord &Record) const
{
    QString text = Record.Text();
    // The pair "\r\n" is replaced before the single "\n", so a Windows line break becomes one
    // space. The other way round, a stray "\r" would be left in the cell.
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return {Record.Title(), text, IgChangeText(Record.State())};
}

void TInformationGuideFrm::btnSearchClick()
{
    if (!FGuide)
        return;
    // Moves text still in the open editor into its cell, since the loop below reads only the
    // cells.
    cggCategories->CommitEditor();
    // A search can start while the focus is still in the free-text box, in which case the
    // focus-out event has not stored the text yet.
    FreeTextExit();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList values;
    for (int r = TRQGridFrame::FixedRows(); r < cggCategories->RowCount(); ++r) {
        const auto *key = static_cast<const TUdata *>(cggCategories->RQObjects(r));
        // The cell shows a value's GuiName, while the search is given its DBName. An empty cell
        // still adds an empty string, so the values keep the order and number of the rows.
        QString value = cggCategories->Cells(1, r);
        if (key && key->HasValueSet() && !value.isEmpty())
            for (const TRQObject *v : *key->ValueList())
                if (v->GuiName() == value)
                    value = v->DBName();
        values << value;
    }
    const QString mode = rbAgent->isChecked() ? QStringLiteral("agent")
                         : rbChanged->isChecked() ? QStringLiteral("modified")
                                                  : QStringLiteral("all");
    // The rows let go of the last result before it is freed.
    ResultReset();
    // Override cursors are stacked, so the wait cursor has to be taken off before the exception
    // leaves this method; otherwise it would stay on for the whole application.
    try {
        FGuide->FillRecordsFromDB(sedMaxRecord->Value(), mode, fcbFreeText->currentText(), values);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    TGuideRecordList &records = FGuide->Records();
    // The rows are added as one update, with room reserved beforehand, so the grid need not
    // refresh for each record.
    cggGuideRecords->BeginUpdate();
    cggGuideRecords->ReserveRows(records.Count());
    for (int i = 0; i < records.Count(); ++i)
        cggGuideRecords->AddRow(records.GetItem(i), RowTexts(*records.GetItem(i)));
    cggGuideRecords->EndUpdate(true);
    FitRecordColumns();
    cggGuideRecords->setEnabled(true);
    lblFetched->setText(QStringLiteral("Search result") + QStringLiteral(", %1 ").arg(records.Count()) +
                        QStringLiteral("records fetched"));
    if (records.Count() > 0)
        ShowRecord(CurrentRecord());
    cggGuideRecords->setFocus();
    QApplication::restoreOverrideCursor();
}

void TInformationGuideFrm::btnClearClick()
{
    // The editor is hidden, not committed, so text still being typed is thrown away instead of
    // landing in a cell. The remembered free texts, the wanted-records choice and the maximum stay
    // as they are.
    cggCategories->HideEditor();
    fcbFreeText->setEditText(QString());
    for (int r = TRQGridFrame::FixedRows(); r < cggCategories->RowCount(); ++r)
        cggCategories->SetCells(1, r, QString());
    ResultReset();
}

// ---- Records ----------------------------------------------------------------------------------------

void TInformationGuideFrm::UpdateButtons()
{
    // Without a current record all four buttons go off. A new record can be edited and deleted, an
    // updated one only edited, and a deleted one neither; with full rights all three can be rolled
    // back or confirmed.
    const TGuideRecord *r = CurrentRecord();
    const int state = r ? r->State() : grsNone;
    btnUpdateText->setEnabled(r && state != grsDeleted);
    btnDeleteText->setEnabled(r && state != grsUpdated && state != grsDeleted);
    // A change is pending in any state other than none or deployed, and only a user with full
    // rights may settle it.
    const bool pending = r && FFullRights && state != grsNone && state != grsDeployed;
    btnRollback->setEnabled(pending);
    btnCommit->setEnabled(pending);
}

void TInformationGuideFrm::FitRecordColumns()
{
    // The change column widens to its longest state and the title column to its longest title (on a shown
    // grid no further than leaves the text and change captions in view); the text column gives up the width.
    TRQGridFrame *grid = cggGuideRecords;
    const int last = grid->RowCount() - 1;
    bool widened = false;
    // Rows 0 to last take in the captions too. The comparison below lets the column grow but not
    // shrink, so repeated calls do not make it jump.
    const int change = grid->NeededColWidth(IgcChange, 0, last);
    if (change > grid->ColWidth(IgcChange)) {
        grid->SetColWidth(IgcChange, change);
        widened = true;
    }
    int title = grid->NeededColWidth(IgcTitle, 0, last);
    // Uses the change column's width after it may have grown above, so the two steps must keep
    // this order. With a 600 pixel viewport, a 60 pixel change column and a 40 pixel text caption,
    // the title gets at most 500.
    if (grid->isVisible())
        title = std::min(title, grid->Grid()->viewport()->width() - grid->ColWidth(IgcChange) -
                                    grid->NeededColWidth(IgcText, 0, TRQGridFrame::FixedRows() - 1));
    if (title > grid->ColWidth(IgcTitle)) {
        grid->SetColWidth(IgcTitle, title);
        widened = true;
    }
    if (widened)
        grid->ResizeElasticColumns(-1);
}

// Makes the record's row current, adding the row if the record has none and otherwise rewriting
// its cells. Callers that go on to btnCommitClick or btnRollbackClick depend on this selection,
// because those methods take the current record.
void TInformationGuideFrm::ShowRecord(TGuideRecord *Record)
{
    if (!Record)
        return;
    int row = cggGuideRecords->RowOf(Record);
    // A row number below the fixed caption rows means that the record is not in the grid.
    if (row < TRQGridFrame::FixedRows())
        row = cggGuideRecords->AddRow(Record, RowTexts(*Record));
    else
        cggGuideRecords->SetRowCells(row, RowTexts(*Record));
    FitRecordColumns();
    cggGuideRecords->setEnabled(true);
    // The row is selected before the buttons are updated, since UpdateButtons looks at the current
    // record.
    cggGuideRecords->SelectRow(row);
    UpdateButtons();
    cggGuideRecords->setFocus();
}

// Takes a record out of the grid. A record held in FAdded is also freed here, after its row has
// gone, so callers must not use the pointer afterwards; a record from a search stays with the
// guide's list.
void TInformationGuideFrm::RemoveRecordRow(TGuideRecord *Record)
{
    const int row = cggGuideRecords->RowOf(Record);
    if (row >= TRQGridFrame::FixedRows())
        cggGuideRecords->DelRow(row);
    if (!cggGuideRecords->RQObject() && cggGuideRecords->IsEmpty())
        cggGuideRecords->setEnabled(false);
    UpdateButtons();
    // An added record goes with its row.
    for (auto it = FAdded.begin(); it != FAdded.end(); ++it)
        if (it->get() == Record) {
            FAdded.erase(it);
            break;
        }
}

bool TInformationGuideFrm::ShowRecordVersions(TGuideRecord *Record)
{
    // An id of 0 or less has no versions to look up. On false the caller is expected to show the
    // record itself.
    if (!Record || Record->Id() <= 0)
        return false;
    std::vector<std::pair<int, TGuideRecord *>> rows;
    for (int r = TRQGridFrame::FixedRows(); r < cggGuideRecords->RowCount(); ++r)
        if (TGuideRecord *g = IgRecord(cggGuideRecords->RQObjects(r)); g && g->Id() == Record->Id())
            rows.emplace_back(r, g);
    // A single row needs no matching against versions; the caller's ShowRecord is enough.
    if (rows.size() < 2)
        return false;
    TGuideRecordList versions(Record->GuideId(), Record->Id());
    versions.FillFromDB(AreaFilter->OrgArea());
    for (size_t i = 0; i < rows.size() && versions.Count() > 0; ++i) {
        // Rows and versions are paired in order, and surplus rows repeat the last version. With
        // three rows and two versions, the rows get versions 0, 1 and 1. If no version comes back,
        // the loop does not run and the rows keep their contents.
        const TGuideRecord &v = *versions.GetItem(std::min<int>(int(i), versions.Count() - 1));
        TGuideRecord &shown = *rows[i].second;
        // The contents are copied into the objects already shown, so the pointers held by the rows
        // stay valid when the versions are freed.
        shown.SetGuiName(v.Title());
        shown.SetText(v.Text());
        shown.SetState(v.State());
        shown.SetSaved();
        cggGuideRecords->SetRowCells(rows[i].first, RowTexts(shown));
    }
    versions.FreeObjects();
    ShowRecord(Record);
    return true;
}

// Overwrites the record with the last or the first version read from the database. A negative
// State takes over the version's own state; any other value replaces it. If there are no versions,
// the contents stay and only the pending mark is cleared.
void TInformationGuideFrm::TakeVersion(TGuideRecord &Record, bool Last, int State)
{
    TGuideRecordList versions(Record.GuideId(), Record.Id());
    versions.FillFromDB(AreaFilter->OrgArea());
    if (versions.Count() > 0) {
        const TGuideRecord &v = *versions.GetItem(Last ? versions.Count() - 1 : 0);
        Record.SetGuiName(v.Title());
        Record.SetText(v.Text());
        Record.SetState(State < 0 ? v.State() : State);
    }
    // Freed only after copying, because v refers to an object in this list.
    versions.FreeObjects();
    Record.SetSaved();
}

void TInformationGuideFrm::btnAddTextClick()
{
    if (!FGuide)
        return;
    // The local pointer owns the record until the dialog is accepted, so every early return below
    // discards it.
    auto record = std::make_unique<TGuideRecord>(0, FGuide->Id(), QString(), QString(), grsNew, AreaFilter->OrgArea());
    TInformationGuideRecordFrm form(this);
    form.SetMaxTextLength(MaxTextLength);
    form.SetOrgArea(AreaFilter->OrgArea());
    form.SetRecord(record.get());
    if (!form.Prepare(FGuide->Categories()))
        return;
    if (FFullRights) {
        form.ShowRollback(false);
        form.ShowCommit();
    }
    form.CopyFrame->MarkModified();
    // Marks the record as an insertion while the dialog is open; SetSaved clears the mark once the
    // dialog has been accepted.
    record->SetNew();
    if (!IsOkResult(form.exec()))
        return;
    record->SetSaved();
    TGuideRecord *added = record.get();
    // FAdded takes ownership before the grid gets the plain pointer. Growth of the vector moves
    // only the owning pointers, so records shown earlier stay where they are.
    FAdded.push_back(std::move(record));
    ShowRecord(added);
    // Confirming works on the current record, which is the added one because ShowRecord has just
    // selected it.
    if (form.ClosedBy() == TInformationGuideRecordFrm::cbConfirm)
        btnCommitClick();
}

void TInformationGuideFrm::btnUpdateTextClick()
{
    TGuideRecord *record = CurrentRecord();
    if (!record || record->State() == grsDeleted || !FGuide)
        return;
    cggGuideRecords->HideEditor();
    TInformationGuideRecordFrm form(this);
    form.SetMaxTextLength(MaxTextLength);
    form.SetOrgArea(AreaFilter->OrgArea());
    record->SetAction(graUpdate);
    form.SetRecord(record);
    if (FFullRights) {
        form.ShowRollback(true);
        form.ShowCommit();
    }
    // If the dialog cannot load the record, the user is told that it does not exist and its row is
    // removed, so the grid no longer offers it.
    if (!form.Prepare(FGuide->Categories())) {
        RunMessageBox(QMessageBox::Warning, QStringLiteral("The record does not exist"), QMessageBox::Ok,
                      QMessageBox::Ok);
        RemoveRecordRow(record);
        return;
    }
    // Copies from before the dialog. They show after a Cancel whether the record object was
    // altered on the way, in which case it has to be read again.
    const QString title = record->Title();
    const QString text = record->Text();
    record->SetChanged();
    const int result = form.exec();
    // Any result other than OK is treated as Cancel, so neither rollback nor confirm can follow a
    // dialog that was not accepted.
    const int closedBy = IsOkResult(result) ? form.ClosedBy() : int(TInformationGuideRecordFrm::cbCancel);
    record->SetSaved();
    // Tested before anything else is shown, since the record no longer exists and may be freed
    // with its row.
    if (record->State() == grsDestroyed) {
        RemoveRecordRow(record);
        return;
    }
    // A refused save, then Cancel: the row shows what the server holds.
    if (!IsOkResult(result) && (record->Title() != title || record->Text() != text))
        TakeVersion(*record, true, -1);
    // An edit can affect several rows with the same id, so all of them are refreshed together;
    // otherwise only this record's row is.
    if (!ShowRecordVersions(record))
        ShowRecord(record);
    // Follows the refresh above, so the question that comes next names the record with its current
    // title and state.
    if (closedBy == TInformationGuideRecordFrm::cbRollback)
        btnRollbackClick();
    else if (closedBy == TInformationGuideRecordFrm::cbConfirm)
        btnCommitClick();
}

void TInformationGuideFrm::btnDeleteTextClick()
{
    TGuideRecord *record = CurrentRecord();
    if (!record || record->State() == grsUpdated || record->State() == grsDeleted)
        return;
    if (!IgYes(QStringLiteral("Do you want to delete %1?").arg(record->Title())))
        return;
    // Marks the deletion for DelInDB. SetSaved below clears the mark whether or not the server
    // accepted it.
    record->SetDeleted();
    try {
        record->DelInDB();
    } catch (const ERQException &e) {
        SaveFailed(e.Message());
    }
    record->SetSaved();
    // A destroyed record loses its row at once. In any other case, a refused delete included, the
    // last version is read again so that the row shows the stored state.
    if (record->State() == grsDestroyed) {
        RemoveRecordRow(record);
        return;
    }
    TakeVersion(*record, true, -1);
    ShowRecord(record);
}

void TInformationGuideFrm::btnRollbackClick()
{
    TGuideRecord *record = CurrentRecord();
    if (!record || record->State() == grsDeployed || !FFullRights)
        return;
    // These texts serve a pending deletion and are replaced below as needed. An update changes
    // only the first part, because there too the original record comes back.
    QString first = QStringLiteral("Rollback deletion of record");
    QString second = QStringLiteral("Original record will be reinstated");
    if (record->State() == grsNew) {
        first = QStringLiteral("Rollback amendment of new record");
        second = QStringLiteral("Record will be removed");
    } else if (record->State() == grsUpdated) {
        first = QStringLiteral("Rollback modification of record");
    }
    if (!IgYes(QStringLiteral("%1 \"%2\"? %3.").arg(first, record->Title(), second)))
        return;
    // A record without a positive id is not sent to the database; only its mark is cleared and its
    // row refreshed.
    if (record->Id() > 0) {
        TGuideRecordList versions(record->GuideId(), record->Id());
        // Read before ChangeInDB, so the list holds the versions as they stood before the
        // rollback. The first one then supplies the title and text to show.
        versions.FillFromDB(AreaFilter->OrgArea());
        record->SetAction(graRollback);
        record->SetChanged();
        try {
            record->ChangeInDB();
            // Nothing is copied into a destroyed record, and an empty version list leaves the
            // title and text alone.
            if (record->State() != grsDestroyed && versions.Count() > 0) {
                record->SetGuiName(versions.GetItem(0)->Title());
                record->SetText(versions.GetItem(0)->Text());
            }
        } catch (const ERQException &e) {
            SaveFailed(e.Message());
        }
        versions.FreeObjects();
    }
    record->SetSaved();
    if (record->State() == grsDestroyed)
        RemoveRecordRow(record);
    else
        ShowRecord(record);
}

void TInformationGuideFrm::btnCommitClick()
{
    TGuideRecord *record = CurrentRecord();
    if (!record || record->State() == grsDeployed || !FFullRights)
        return;
    const QString first = record->State() == grsNew       ? QStringLiteral("Confirm amendment of new record")
                          : record->State() == grsUpdated ? QStringLiteral("Confirm modification of record")
                                                          : QStringLiteral("Confirm deletion of record");
    if (!IgYes(QStringLiteral("%1 \"%2?\"").arg(first, record->Title())))
        return;
    if (record->Id() > 0) {
        TGuideRecordList versions(record->GuideId(), record->Id());
        // As in btnRollbackClick, the versions are read before the change, but here the last one
        // is shown. With versions A and B, confirming shows B, where a rollback would show A.
        versions.FillFromDB(AreaFilter->OrgArea());
        record->SetAction(graCommit);
        record->SetChanged();
        try {
            record->ChangeInDB();
            if (record->State() != grsDestroyed && versions.Count() > 0) {
                record->SetGuiName(versions.GetItem(versions.Count() - 1)->Title());
                record->SetText(versions.GetItem(versions.Count() - 1)->Text());
            }
        } catch (const ERQException &e) {
            SaveFailed(e.Message());
        }
        versions.FreeObjects();
    }
    // Clears the pending mark after a failed confirm too, so the record can be tried again from
    // the same row.
    record->SetSaved();
    if (record->State() == grsDestroyed)
        RemoveRecordRow(record);
    else
        ShowRecord(record);
}

void TInformationGuideFrm::btnCommitAllClick()
{
    if (!FGuide || !FFullRights)
        return;
    if (!IgYes(QStringLiteral("Confirm all changes in guide %1?").arg(FGuide->GuiName())))
        return;
    try {
        FGuide->CommitAll();
    } catch (const ERQException &e) {
        SaveFailed(e.Message());
        return;
    }
    // Searches again with the criteria now in the controls, so the rows show the confirmed states.
    // After a failure the method returns earlier and leaves the rows as they were.
    btnSearchClick();
}
