/*
 * Searches call records by contact-data constraints and status, shows them in a grid and lets the
 * user work on the selected ones. The constraint rows and check boxes become one search
 * expression, the list is filled from the database with it, and each record becomes a grid row
 * that points back at its record. Because of these pointers the grid is cleared before the list is
 * searched again, given another area or freed. A change of selection enables or disables the
 * actions; an action works on the records behind the selected rows and then refills those rows,
 * the record count or both.
 */
#include "callrecordsfrm.h"

#include "callrecordaddfrm.h"
#include "callrecordselection.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

const QString Caption = QStringLiteral("Callback records");

} // namespace

// Builds the widgets first and the record list after them, because the list's fields supply both
// the constraint keys and the grid columns. The calls of UpdateActions and StatusClicked near the
// end set the first state of the buttons, which no signal has done by then.
TCallRecordsFrm::TCallRecordsFrm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("CallRecordsFrm"));
    setWindowTitle(Caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    setMinimumWidth(798);
    resize(900, 600);

    // Made before the list, which is built with these keys, and freed after it in the destructor.
    FKeys = TUdataList::CreateFromDB();

    auto *layout = new QVBoxLayout(this);
    AreaFilter = new TAreaFilterFrame(this, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);

    // The constraint rows.
    auto *top = new QHBoxLayout;
    auto *rows = new QGridLayout;
    lblSearchSelection = new QLabel(QStringLiteral("Selection"), this);
    lblSearchSelection->setObjectName(QStringLiteral("lblSearchSelection"));
    rows->addWidget(lblSearchSelection, 0, 0);
    rows->addWidget(new QLabel(QStringLiteral("Contact data key"), this), 0, 1);
    rows->addWidget(new QLabel(QStringLiteral("Relation"), this), 0, 2);
    rows->addWidget(new QLabel(QStringLiteral("Contact data value"), this), 0, 3);
    for (int i = 0; i < ConstraintRows; ++i) {
        const QString n = QString::number(i + 1);
        CheckBox[size_t(i)] = new QCheckBox(this);
        CheckBox[size_t(i)]->setObjectName(QStringLiteral("CheckBox") + n);
        CheckBox[size_t(i)]->setProperty("Tag", i + 1);
        cbUdata[size_t(i)] = new QComboBox(this);
        cbUdata[size_t(i)]->setObjectName(QStringLiteral("cbUdata") + n);
        cbUdata[size_t(i)]->setMaxVisibleItems(30);
        cbUdata[size_t(i)]->setMinimumContentsLength(20);
        cbUdata[size_t(i)]->setAccessibleName(QStringLiteral("Contact data key"));
        cbCompare[size_t(i)] = new QComboBox(this);
        cbCompare[size_t(i)]->setObjectName(QStringLiteral("cbCompare") + n);
        cbCompare[size_t(i)]->addItems({QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("<>")});
        cbCompare[size_t(i)]->setAccessibleName(QStringLiteral("Relation"));
        edtUdataValue[size_t(i)] = new QLineEdit(this);
        edtUdataValue[size_t(i)]->setObjectName(QStringLiteral("edtUdataValue") + n);
        edtUdataValue[size_t(i)]->setAccessibleName(QStringLiteral("Contact data value"));
        rows->addWidget(CheckBox[size_t(i)], i + 1, 0);
        rows->addWidget(cbUdata[size_t(i)], i + 1, 1);
        rows->addWidget(cbCompare[size_t(i)], i + 1, 2);
        rows->addWidget(edtUdataValue[size_t(i)], i + 1, 3);
        connect(CheckBox[size_t(i)], &QCheckBox::toggled, this, [this, i] { RowChecked(i); });
        // Called by hand because an unchecked box sends no toggled signal at the start. It also
        // clears the relation, since a combo box selects its first item when filled and "=" would
        // otherwise show in a disabled row.
        RowChecked(i);
    }
    rows->setColumnStretch(3, 1);
    top->addLayout(rows, 1);

    auto *right = new QVBoxLayout;
    rbAnd = new QRadioButton(QStringLiteral("Search records matching all of the following constraints"), this);
    rbAnd->setObjectName(QStringLiteral("rbAnd"));
    rbAnd->setChecked(true);
    rbOr = new QRadioButton(QStringLiteral("Search records matching at least one of the following"), this);
    rbOr->setObjectName(QStringLiteral("rbOr"));
    right->addWidget(rbAnd);
    right->addWidget(rbOr);
    gbTypeOfRecord = new QGroupBox(QStringLiteral("Type of call record"), this);
    gbTypeOfRecord->setObjectName(QStringLiteral("gbTypeOfRecord"));
    auto *types = new QHBoxLayout(gbTypeOfRecord);
    chCallback = new QCheckBox(QStringLiteral("Callback"), gbTypeOfRecord);
    chCallback->setObjectName(QStringLiteral("chCallback"));
    chCallback->setChecked(true);
    chCampaign = new QCheckBox(QStringLiteral("Campaign"), gbTypeOfRecord);
    chCampaign->setObjectName(QStringLiteral("chCampaign"));
    chDialer = new QCheckBox(QStringLiteral("Dialer"), gbTypeOfRecord);
    chDialer->setObjectName(QStringLiteral("chDialer"));
    // The type boxes are disabled and their group is hidden below, so the user cannot change them:
    // as set here, a search is limited to callback records. BuildConstraint still reads all three.
    for (QCheckBox *c : {chCallback, chCampaign, chDialer}) {
        c->setEnabled(false);
        types->addWidget(c);
    }
    gbTypeOfRecord->hide();
    right->addWidget(gbTypeOfRecord);
    gbStatus = new QGroupBox(QStringLiteral("Status") + QStringLiteral(" (") + QStringLiteral("recordStatus") +
                                 QStringLiteral(")"),
                             this);
    gbStatus->setObjectName(QStringLiteral("gbStatus"));
    auto *statuses = new QGridLayout(gbStatus);
    // Places the boxes three to a row: index 4 ("closed") lands in row 1, column 1.
    auto status = [this, statuses](const char *Name, const char *Text, int Index) {
        auto *c = new QCheckBox(QString::fromLatin1(Text), gbStatus);
        c->setObjectName(QString::fromLatin1(Name));
        statuses->addWidget(c, Index / 3, Index % 3);
        // Uses clicked, not toggled: setChecked on chOpen below then does not call StatusClicked,
        // which needs the other boxes and the search button that do not exist yet.
        connect(c, &QCheckBox::clicked, this, [this] { StatusClicked(); });
        return c;
    };
    chOpen = status("chOpen", "open", 0);
    chOpen->setChecked(true);
    chActive = status("chActive", "active", 1);
    chPaused = status("chPaused", "paused", 2);
    chClosing = status("chClosing", "closing", 3);
    chClosed = status("chClosed", "closed", 4);
    right->addWidget(gbStatus);
    auto *fetch = new QHBoxLayout;
    auto *lblMax = new QLabel(QStringLiteral("Max records to fetch"), this);
    sedMaxRecordCount = new TSpinEdit(this);
    sedMaxRecordCount->setObjectName(QStringLiteral("sedMaxRecordCount"));
    // The value goes to the search as the greatest number of records to fetch, so it has to be at
    // least 1.
    sedMaxRecordCount->SetMinValue(1);
    sedMaxRecordCount->SetMaxValue(10000);
    sedMaxRecordCount->SetValue(200);
    sedMaxRecordCount->setAccessibleName(lblMax->text());
    lblMax->setBuddy(sedMaxRecordCount);
    fetch->addWidget(lblMax);
    fetch->addWidget(sedMaxRecordCount);
    right->addLayout(fetch);
    btnSearch = new QPushButton(QStringLiteral("Search call records"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    right->addWidget(btnSearch);
    right->addStretch(1);
    top->addLayout(right);
    layout->addLayout(top);

    lblSearchRes = new QLabel(QStringLiteral("Search result"), this);
    lblSearchRes->setObjectName(QStringLiteral("lblSearchRes"));
    QFont bold = lblSearchRes->font();
    bold.setBold(true);
    lblSearchRes->setFont(bold);
    lblSearchRes->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblSearchRes);
    lblSearchResult = new QLabel(this);
    lblSearchResult->setObjectName(QStringLiteral("lblSearchResult"));
    QFont italic = lblSearchResult->font();
    italic.setItalic(true);
    lblSearchResult->setFont(italic);
    layout->addWidget(lblSearchResult);

    // The result grid and its buttons.
    auto *middle = new QHBoxLayout;
    cggResult = new TRQGridFrame(this);
    cggResult->setObjectName(QStringLiteral("cggResult"));
    cggResult->SetRangeSelect(true);
    cggResult->SetReadOnly(true);
    middle->addWidget(cggResult, 1);
    auto *buttons = new QVBoxLayout;
    auto action = [this](const char *Name, const QString &Text, auto Slot) {
        auto *a = new QAction(Text, this);
        a->setObjectName(QString::fromLatin1(Name));
        connect(a, &QAction::triggered, this, Slot);
        return a;
    };
    actEdit = action("actEdit", QStringLiteral("Edit") + QStringLiteral("..."), [this] { EditSelected(); });
    actClose = action("actClose", QStringLiteral("Close"), [this] { RunOperation(croClose); });
    actCopy = action("actCopy", QStringLiteral("Duplicate") + QStringLiteral("..."), [this] { DuplicateSelected(); });
    actDelete = action("actDelete", QStringLiteral("Delete"), [this] { DeleteSelected(); });
    actPause = action("actPause", QStringLiteral("Pause"), [this] { RunOperation(croPause); });
    actUnpause = action("actUnpause", QStringLiteral("Unpause"), [this] { RunOperation(croUnpause); });
    // Makes a button that triggers an action and follows its enabled state. UpdateActions
    // therefore only has to set the actions; the pop-up menu and the buttons agree by themselves.
    // The text is copied once and does not follow later changes.
    auto bound = [this, buttons](const char *Name, QAction *Action) {
        auto *b = new QPushButton(Action->text(), this);
        b->setObjectName(QString::fromLatin1(Name));
        connect(b, &QPushButton::clicked, Action, &QAction::trigger);
        connect(Action, &QAction::changed, b, [b, Action] { b->setEnabled(Action->isEnabled()); });
        buttons->addWidget(b);
        return b;
    };
    btnChange = bound("btnChange", actEdit);
    // The object names differ from the captions here: btnDelete runs Close, while btnErase below
    // runs Delete, which removes records for good.
    btnDelete = bound("btnDelete", actClose);
    btnCopy = bound("btnCopy", actCopy);
    btnErase = bound("btnErase", actDelete);
    btnPause = bound("btnPause", actPause);
    btnUnpause = bound("btnUnpause", actUnpause);
    buttons->addSpacing(8);
    btnAdd = new QPushButton(QStringLiteral("Add") + QStringLiteral("..."), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddRecord(); });
    buttons->addWidget(btnAdd);
    buttons->addStretch(1);
    btnExport = new QToolButton(this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnExport->setToolTip(QStringLiteral("Save search result to file") + QStringLiteral("..."));
    btnExport->setAccessibleName(QStringLiteral("Save search result to file"));
    connect(btnExport, &QToolButton::clicked, this, [this] { Export(); });
    buttons->addWidget(btnExport, 0, Qt::AlignLeft);
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    auto *bottom = new QHBoxLayout;
    prb1 = new QProgressBar(this);
    prb1->setObjectName(QStringLiteral("prb1"));
    prb1->hide();
    bottom->addWidget(prb1, 1);
    bottom->addStretch(0);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(btnOK);
    layout->addLayout(bottom);

    pmColumns = new QMenu(this);
    pmColumns->setObjectName(QStringLiteral("pmColumns"));
    pumActions = new QMenu(this);
    pumActions->setObjectName(QStringLiteral("pumActions"));
    pumActions->addActions({actEdit, actClose, actCopy, actDelete, actPause, actUnpause});
    cggResult->OnMenuPopup = [this](QMenu *Menu) {
        // Adds the actions only when the menu lacks them, so a menu that is popped up again does
        // not get them twice. With an empty menu the first action is null, and Qt then appends
        // instead of inserting.
        if (!Menu->actions().contains(actEdit)) {
            QAction *first = Menu->actions().value(0);
            Menu->insertActions(first, {actEdit, actClose, actCopy, actDelete, actPause, actUnpause});
            Menu->insertSeparator(first);
        }
    };
    cggResult->OnSelChanged = [this](TRQGridFrame *) { UpdateActions(); };
    cggResult->OnCellClick = [this](TRQGridFrame *, int, int) { UpdateActions(); };
    cggResult->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Hint) {
        Hint.HintStr = ARow >= 1 ? cggResult->Cells(ACol, ARow) : QString();
        FHintCol = ACol;
        FHintRow = ARow;
    };
    // Lets eventFilter see the key releases of the inner grid, which has the focus while the user
    // moves through the records.
    cggResult->Grid()->installEventFilter(this);
    connect(btnSearch, &QPushButton::clicked, this, [this] { Search(); });
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            AreaChanged();
    };

    FList = std::make_unique<TCallRecordList>(AreaFilter->OrgArea(), FKeys);
    // The keys of the constraints and the columns.
    for (QComboBox *box : cbUdata) {
        QList<QPair<QString, QString>> items;
        // The source type and the record status are left out as keys, because BuildConstraint adds
        // its own conditions for them from the check boxes.
        for (TRQObject *k : FList->FieldList())
            if (k && k->DBName() != QLatin1String("contactSourceType") && k->DBName() != QLatin1String("recordStatus"))
                items.append({UdataGuiText(k), k->DBName()});
        std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first.localeAwareCompare(b.first) < 0; });
        // The box shows the display text and keeps the database name as item data; BuildConstraint
        // puts that name into the expression.
        for (const auto &[text, key] : items)
            box->addItem(text, key);
        // Filling the box selected its first item, so the choice made by RowChecked earlier has to
        // be cleared again. An index of -1 is what BuildConstraint reports as an empty key.
        box->setCurrentIndex(-1);
    }
    // The columns keep the order of the field list, unlike the sorted key boxes. AddRecordRow and
    // FillRow go through the same list, so cell c belongs to caption c.
    const TRQObjectList &fields = FList->FieldList();
    cggResult->SetColCount(std::max(1, fields.Count()));
    for (int c = 0; c < fields.Count(); ++c) {
        const QString caption = UdataGuiText(fields.GetRQObject(c));
        cggResult->SetCaptions(c, caption);
        // The menu gets one item per column in the same order; FillGrid relies on item c standing
        // for column c.
        QAction *item = pmColumns->addAction(caption);
        item->setCheckable(true);
        item->setChecked(true);
        // Connected after setChecked, so ToggleColumn does not run while the columns are being set
        // up.
        connect(item, &QAction::toggled, this, [this, c](bool On) { ToggleColumn(c, On); });
    }
    cggResult->FitColumns(true, false);
    UpdateActions();
    StatusClicked();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The order matters: the grid rows point at records of the list, and the list was built with the
// keys. So the rows go first, then the record form, the list, and the keys last.
TCallRecordsFrm::~TCallRecordsFrm()
{
    cggResult->Clear();
    FRecordFrm.reset();
    FList.reset();
    TRQObjectList::FreeAll(FKeys);
}

// The form is made at first use and kept for adding, editing and duplicating alike, so each use
// sets its window title anew. The window is its Qt parent, but the unique_ptr frees it before the
// parent would delete its children.
TCallRecordAddFrm *TCallRecordsFrm::RecordForm()
{
    if (!FRecordFrm)
        FRecordFrm = std::make_unique<TCallRecordAddFrm>(this);
    return FRecordFrm.get();
}

// Enables the fields of a constraint row with its check box. Switching the row off also empties
// them, so a row checked again starts without key, relation and value, and the user has to choose
// both key and relation before the search accepts it.
void TCallRecordsFrm::RowChecked(int Index)
{
    const bool on = CheckBox[size_t(Index)]->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{cbUdata[size_t(Index)], cbCompare[size_t(Index)],
                                                       edtUdataValue[size_t(Index)]})
        w->setEnabled(on);
    if (!on) {
        edtUdataValue[size_t(Index)]->clear();
        cbUdata[size_t(Index)]->setCurrentIndex(-1);
        cbCompare[size_t(Index)]->setCurrentIndex(-1);
    }
}

// Without a status the search button is off and its group explains why in a tool tip.
// BuildConstraint makes the same test again for callers that do not come through the button.
void TCallRecordsFrm::StatusClicked()
{
    const bool any = chOpen->isChecked() || chActive->isChecked() || chPaused->isChecked() ||
                     chClosing->isChecked() || chClosed->isChecked();
    btnSearch->setEnabled(any);
    gbStatus->setToolTip(any ? QString() : QStringLiteral("At least one status must be selected."));
}

void TCallRecordsFrm::AreaChanged()
{
    // The rows go before the list gets its new area, so no row is left pointing at a record the
    // list may let go of.
    cggResult->Clear();
    FList->SetOrgArea(AreaFilter->OrgArea());
    UpdateCount();
    UpdateActions();
}

// Builds the search expression in three bracketed parts: the constraint rows joined by AND or OR,
// the record types, and the statuses. With AND and the rows A = 1 and B <> it's, callback and
// open, it gives, spaces aside, ( A = '1' AND B <> 'it''s' ) AND ( contactSourceType = 'callback'
// ) AND ( recordStatus = 'open' ). Error collects every problem found, each on a line of its own,
// and the result is empty if there is one.
QString TCallRecordsFrm::BuildConstraint(QString &Error)
{
    Error.clear();
    QString word;
    if (rbAnd->isChecked())
        word = QStringLiteral("AND");
    else if (rbOr->isChecked())
        word = QStringLiteral("OR");
    else
        return QString();
    QString constraint;
    for (int i = 0; i < ConstraintRows; ++i) {
        if (!CheckBox[size_t(i)]->isChecked())
            continue;
        QComboBox *key = cbUdata[size_t(i)];
        QComboBox *rel = cbCompare[size_t(i)];
        QLineEdit *value = edtUdataValue[size_t(i)];
        // An incomplete row is reported and passed over, so one attempt lists the problems of all
        // rows. Each problem moves the focus, which ends up in the last row at fault.
        if (key->currentIndex() < 0) {
            Error += QStringLiteral("\n") + QStringLiteral("Contact data key field is empty in one of the constraints");
            key->setFocus();
            continue;
        }
        if (rel->currentIndex() < 0) {
            Error += QStringLiteral("\n") + QStringLiteral("Relation is empty in one of the constraints");
            rel->setFocus();
            continue;
        }
        const QString keyName = key->currentData().toString();
        QString quoted = value->text();
        // A quote inside the value is doubled so that it does not end the quoted text: it's
        // becomes it''s.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        // The test is for an empty expression, not for the first row: if only rows 2 and 3 are
        // checked, row 2 opens the bracket and row 3 is joined with the word.
        constraint += (constraint.isEmpty() ? QStringLiteral("( ") : QStringLiteral(" ") + word + QStringLiteral(" ")) +
                      keyName + QLatin1Char(' ') + rel->currentText() + QStringLiteral(" '") + quoted + QLatin1Char('\'');
        if (const TUdata *k = FKeys ? FKeys->FindKey(keyName) : nullptr) {
            TSyntaxErrorInfo err;
            // Checks the text as typed, before the quotes were doubled, against the key's own
            // rules, whatever the relation. A key not found in FKeys goes unchecked. The condition
            // is already appended by now, but any error discards the whole expression below.
            if (!k->ValidateValue(value->text(), err)) {
                Error += QStringLiteral("\n") + QStringLiteral("Value for %1 is not valid").arg(key->currentText()) +
                         QStringLiteral(". ") + err.Msg;
                value->setFocus();
            }
        }
    }
    const bool anyStatus = chOpen->isChecked() || chActive->isChecked() || chPaused->isChecked() ||
                           chClosing->isChecked() || chClosed->isChecked();
    if (!anyStatus)
        Error += QStringLiteral("\n") + QStringLiteral("At least one type record status must be selected");
    if (!chCallback->isChecked() && !chCampaign->isChecked() && !chDialer->isChecked())
        Error += QStringLiteral("\n") + QStringLiteral("At least one type of call record must be selected");
    if (!Error.isEmpty())
        return QString();
    // With constraint rows this closes their bracket and opens the one of the types; without any
    // it only opens the latter, so a search by status alone is possible.
    constraint += constraint.isEmpty() ? QStringLiteral(" ( ") : QStringLiteral(" ) AND ( ");
    QStringList types;
    if (chCallback->isChecked())
        types << QStringLiteral("callback");
    if (chCampaign->isChecked())
        types << QStringLiteral("campaign");
    if (chDialer->isChecked())
        types << QStringLiteral("dialer");
    // The types are alternatives and are joined by OR whatever the radio buttons say; the same
    // holds for the statuses below.
    for (int i = 0; i < types.size(); ++i)
        constraint += QStringLiteral(" ") + (i > 0 ? QStringLiteral("OR ") : QString()) +
                      QStringLiteral("contactSourceType") + QStringLiteral(" = '") + types.at(i) + QLatin1Char('\'');
    constraint += QStringLiteral(" ) ");
    constraint += QStringLiteral(" AND ( ");
    QStringList shown;
    const std::pair<QCheckBox *, const char *> boxes[] = {
        {chActive, "active"}, {chOpen, "open"}, {chPaused, "paused"}, {chClosing, "closing"}, {chClosed, "closed"}};
    for (const auto &[box, text] : boxes)
        if (box->isChecked())
            shown << QString::fromLatin1(text);
    // At least one status is checked at this point, so the bracket is never empty. Open and paused
    // give recordStatus = 'open' OR recordStatus = 'paused'.
    for (int i = 0; i < shown.size(); ++i)
        constraint += QStringLiteral(" ") + (i > 0 ? QStringLiteral("OR ") : QString()) + QStringLiteral("recordStatus") +
                      QStringLiteral(" = '") + shown.at(i) + QLatin1Char('\'');
    constraint += QStringLiteral(" ) ");
    return constraint;
}

// Runs the search from the window's fields. A problem in the constraints is shown before anything
// is cleared, so the earlier result stays in the grid until a valid search starts.
void TCallRecordsFrm::Search()
{
    if (!rbAnd->isChecked() && !rbOr->isChecked())
        return;
    QString error;
    const QString constraint = BuildConstraint(error);
    if (!error.isEmpty()) {
        ShowInfo(QStringLiteral("There was a problem with the search constraints: ") + error);
        return;
    }
    if (constraint.isEmpty()) {
        ShowInfo(QStringLiteral("No search parameters were entered."));
        return;
    }
    // The rows point at records of the list, so they are removed before the search changes it.
    cggResult->Clear();
    FList->SearchFromDB(constraint, sedMaxRecordCount->Value());
    FillGrid();
}

// Rebuilds all rows from the list. The adding happens between BeginUpdate and EndUpdate, and the
// column widths are set only after that, when all texts are present.
void TCallRecordsFrm::FillGrid()
{
    cggResult->BeginUpdate();
    cggResult->Clear();
    cggResult->ReserveRows(FList->Count());
    for (int i = 0; i < FList->Count(); ++i)
        AddRecordRow(FList->GetItem(i));
    cggResult->EndUpdate(true);
    // The columns shown take the width their texts need (none narrowed, those hidden kept hidden).
    cggResult->WidenColumnsToFit();
    // Hidden columns are those with an unticked menu item; their width goes back to 0 in case the
    // widening gave them one.
    const QList<QAction *> items = pmColumns->actions();
    for (int c = 0; c < items.size() && c < cggResult->ColCount(); ++c)
        if (!items.at(c)->isChecked())
            cggResult->SetColWidth(c, 0);
    UpdateCount();
    UpdateActions();
}

// Stores the record as the object of its row, which is how CallRecordOfRow, RowOf and GoToObject
// find it later. A null key still gives an empty cell, so that the cells after it stay under their
// captions.
void TCallRecordsFrm::AddRecordRow(TCallRecord *Record)
{
    QStringList cells;
    for (const TRQObject *k : FList->FieldList())
        cells << (k ? CallRecordCellText(Record->Field(k->DBName())) : QString());
    cggResult->AddRow(Record, cells);
}

// Shows a record's present values in its existing row; the cells are built as in AddRecordRow and
// the two have to stay alike. A row without a record is left as it is.
void TCallRecordsFrm::FillRow(int ARow)
{
    const TCallRecord *record = CallRecordOfRow(cggResult, ARow);
    if (!record)
        return;
    QStringList cells;
    for (const TRQObject *k : FList->FieldList())
        cells << (k ? CallRecordCellText(record->Field(k->DBName())) : QString());
    cggResult->SetRowCells(ARow, cells);
}

void TCallRecordsFrm::UpdateCount()
{
    lblSearchResult->setText(QStringLiteral("Displaying (%1) records.").arg(FList->Count()));
}

int TCallRecordsFrm::SelectedRowCount() const
{
    return SelectedCallRecordRows(cggResult);
}

QList<TCallRecord *> TCallRecordsFrm::SelectedRecords() const
{
    return SelectedCallRecords(cggResult);
}

// Reads the selection anew each time, so it has to be called after whatever changes the selection,
// the rows or the state of a record.
void TCallRecordsFrm::UpdateActions()
{
    const QList<TCallRecord *> records = SelectedRecords();
    EnableCallRecordActions(records, {{actEdit, croEdit},
                                      {actClose, croClose},
                                      {actDelete, croDelete},
                                      {actPause, croPause},
                                      {actUnpause, croUnpause}});
    // Duplicating is not tied to an operation the record must permit: any selected record will do.
    actCopy->setEnabled(!records.isEmpty());
}

// Applies one operation to each selected record by itself, so a failure does not stop the rest.
// With 5 rows, one not permitting the operation and one failing, the message counts 3 updated, 1
// skipped and 1 failed.
void TCallRecordsFrm::RunOperation(TCallRecOperation Operation)
{
    const TGridRect sel = cggResult->Selection();
    const int count = SelectedRowCount();
    if (count == 0)
        return;
    prb1->setRange(0, count);
    prb1->setValue(0);
    prb1->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int updated = 0, skipped = 0, failed = 0;
    // A set, so that the same error from many records is told once.
    std::set<QString> messages;
    for (int r = sel.Top; r <= sel.Bottom; ++r) {
        TCallRecord *record = CallRecordOfRow(cggResult, r);
        // The action is enabled as soon as one record permits it, so each record is asked again
        // here. A row without a record counts as skipped too.
        if (record && record->GetMayDo(Operation)) {
            try {
                TCallRecord::ApplyOperation(*record, Operation, nullptr);
                ++updated;
            } catch (const ERQException &e) {
                ++failed;
                if (const QString m = e.Message().trimmed(); !m.isEmpty())
                    messages.insert(m);
                // The record is read again from the server so that it does not keep a change that
                // was not stored. If that fails as well, the error is swallowed and the loop goes
                // on with the next row.
                try {
                    record->UpdateFromDB(nullptr);
                } catch (const std::exception &) {
                }
            } catch (const std::exception &e) {
                ++failed;
                if (const QString m = QString::fromLocal8Bit(e.what()).trimmed(); !m.isEmpty())
                    messages.insert(m);
            }
        } else {
            ++skipped;
        }
        prb1->setValue(prb1->value() + 1);
        // Done after failure as well as success, since both can have changed the record's values.
        FillRow(r);
    }
    QApplication::restoreOverrideCursor();
    QStringList list(messages.begin(), messages.end());
    // Several rows get a summary only if some failed or were skipped; a run without either ends
    // silently. For a single row only a failure is told.
    if (count > 1) {
        if (failed > 0) {
            QString text = QStringLiteral("%1 records updated, %2 records skipped and %3 records failed")
                               .arg(updated)
                               .arg(skipped)
                               .arg(failed);
            if (!list.isEmpty())
                text += QStringLiteral(" ") +
                        (list.size() == 1 ? QStringLiteral("due to the following error:")
                                          : QStringLiteral("due to the following errors:")) +
                        QStringLiteral("\n") + list.join(QLatin1Char('\n'));
            ShowInfo(text + QStringLiteral("."));
        } else if (skipped > 0) {
            ShowInfo(QStringLiteral("%1 records updated, %2 records skipped.").arg(updated).arg(skipped));
        }
    } else if (failed > 0) {
        ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(list.join(QLatin1Char('\n'))));
    }
    // The operation may have changed what the records now permit, such as unpausing one that was
    // just paused.
    UpdateActions();
    prb1->hide();
}

void TCallRecordsFrm::DeleteSelected()
{
    if (AskOkCancel(QStringLiteral("Selected records will be permanently deleted.")))
        RunOperation(croDelete);
    // Goes by the erased state of each record, not by the outcome of the run, so records whose
    // deletion failed keep their rows. UpdateCount follows because the list has become shorter.
    DropErasedCallRecords(cggResult, cggResult->Selection(), *FList);
    UpdateCount();
    UpdateActions();
}

void TCallRecordsFrm::AddRecord()
{
    TCallRecordAddFrm *form = RecordForm();
    form->setWindowTitle(QStringLiteral("Create callback record"));
    // EditCopy hands over a stored record that is now the caller's, or null if the window was
    // cancelled. It goes into the list first and then gets its row, so that the count and the grid
    // agree.
    if (TCallRecord *record = form->EditCopy(*FList->CallbackTemplate())) {
        FList->Insert(0, record);
        AddRecordRow(record);
        cggResult->GoToObject(record);
        UpdateCount();
        UpdateActions();
    }
}

void TCallRecordsFrm::EditSelected()
{
    const QList<TCallRecord *> records = SelectedRecords();
    if (records.isEmpty())
        return;
    // One is decided by the rows spanned, not by the records found: two rows with a single record
    // between them take the way for several. The row is looked up by record when it is refilled.
    // False means the records were of mixed classes, and the user has been told.
    if (!EditCallRecords(*RecordForm(), records, SelectedRowCount() == 1, FKeys,
                         [this](TCallRecord *r) { FillRow(cggResult->RowOf(r)); }))
        return;
    UpdateActions();
}

void TCallRecordsFrm::DuplicateSelected()
{
    const QList<TCallRecord *> records = SelectedRecords();
    if (records.isEmpty())
        return;
    // Each copy belongs to this window from the moment the callback gets it, so it is put into the
    // list before its row is added. If the form is cancelled, the callback is not called and only
    // the count and actions are refreshed.
    if (!DuplicateCallRecords(*RecordForm(), records, SelectedRowCount() == 1, FKeys,
                              [this](TCallRecord *copy) {
                                  FList->Insert(0, copy);
                                  AddRecordRow(copy);
                              }))
        return;
    UpdateCount();
    UpdateActions();
}

void TCallRecordsFrm::Export()
{
    // With the title set in the constructor the proposed name is "Callback records_Search
    // result.xls".
    const QString name = windowTitle() + QLatin1Char('_') + lblSearchRes->text() + QStringLiteral(".xls");
    const TOrgArea *area = AreaFilter->OrgArea();
    try {
        cggResult->FileExport(name, CallRecordsExportHeader(area));
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
}

// Hides a column by giving it width 0. Shown again, it gets 7 for each character of its caption,
// so a caption of 10 characters gives 70; the cell texts count again only when FillGrid widens the
// columns.
void TCallRecordsFrm::ToggleColumn(int ACol, bool Shown)
{
    cggResult->SetColWidth(ACol, Shown ? 7 * cggResult->Captions(ACol).size() : 0);
}

void TCallRecordsFrm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Only the first showing fits the width; later ones keep the size the user gave the window.
    if (FFitted)
        return;
    FFitted = true;
    // Wide enough at first for every column of the result grid (within the screen).
    layout()->activate();
    if (const int missing = cggResult->MissingWidth(); missing > 0) {
        // At a width of 900 with 150 missing the window becomes 1050 wide, or 1024 on a screen
        // with only 1024 available. Without a screen there is no limit.
        const int most = screen() ? screen()->availableGeometry().width() : width() + missing;
        resize(std::min(width() + missing, most), height());
        if (screen())
            move(screen()->availableGeometry().center() - rect().center());
    }
}

// Opens the column menu when Alt is released in the grid with no other modifier held, which makes
// the columns reachable by keyboard. Alt itself is masked out of the test, so it does not matter
// whether the event still reports it. Returning true keeps the release from going further.
bool TCallRecordsFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == cggResult->Grid() && Event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier) {
            TAccessibleGrid *grid = cggResult->Grid();
            // The menu appears at the current cell. Grid rows count the caption as row 0 while the
            // view starts with the first record, hence Row() - 1; without a current cell both
            // places fall back to 0.
            const QPoint at(grid->columnViewportPosition(std::max(0, cggResult->Col())),
                            grid->rowViewportPosition(std::max(0, cggResult->Row() - 1)));
            pmColumns->popup(grid->viewport()->mapToGlobal(at));
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
