/*
 * Runs a modal window that searches campaign call records by status and key criteria and lets the
 * user edit, pause, close, delete, duplicate, import and export them. A change of mode, or of
 * campaign in the agent mode, sets FCampaign (null in the area mode) and goes through Prepare,
 * which empties the window and offers that campaign's keys and columns. Fetch turns the status
 * boxes and criteria rows into constraint texts, fills a new FList and shows it through
 * ShowResult. Grid rows refer to the records in FList, so the grid is emptied before that list is
 * freed or replaced. Open must run before the window is used, since it sets the campaign, key and
 * record lists the other methods work on.
 */
#include "camprecform.h"

#include "callrecordaddfrm.h"
#include "callrecordselection.h"
#include "campaignimportfrm.h"
#include "campaignsfrm.h"
#include "recordcolumnfit.h"
#include "tableformatform.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "campaigns/campaign.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/tableformat.h"
#include "model/udata.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/griddatetimeedit.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/stacktrace.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The cast is unchecked. It holds for the objects of FCriteria because the binding's CreateObject
// makes them as TRecordCriterion; do not use it on the rows of the record grid.
TRecordCriterion &CriterionOf(TRQObject &Obj)
{
    return static_cast<TRecordCriterion &>(Obj);
}

} // namespace

// Sets a static hook, so the caller can open this window without knowing its class. The form lives
// on the stack for the length of the modal call, and its records go with it when the hook returns.
void TCampRecForm::Install()
{
    TfrmCampaigns::CampaignRecordsWindow = [](QWidget *Owner, TCampaign &Campaign, TCampaignList &List,
                                              TUdataList &Keys) {
        TCampRecForm form(Owner);
        form.ShowForCampaign(Campaign, Keys, List);
    };
}

// Builds the widgets and their wiring but loads no data; that is left to Open. Some handlers
// already run while the window is being built, so UpdateFetch and ModeChanged begin with a test
// for what is not there yet.
TCampRecForm::TCampRecForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CampRecForm"));
    setWindowTitle(QStringLiteral("Campaign records"));
    setMinimumSize(704, 342);
    btnCancel->hide();
    btnOK->setText(QStringLiteral("&OK"));

    auto *layout = new QVBoxLayout(pnlMain);
    // The leading spaces keep the caption clear of the triangle button, which is laid over the
    // group's top left corner and belongs to no layout.
    gbSearch = new QGroupBox(QStringLiteral("     ") + QStringLiteral("Search records"), pnlMain);
    gbSearch->setObjectName(QStringLiteral("gbSearch"));
    auto *search = new QHBoxLayout(gbSearch);
    search->setContentsMargins(search->contentsMargins().left(), search->contentsMargins().top(),
                               search->contentsMargins().right(), 6);
    auto *left = new QVBoxLayout;
    auto *modes = new QHBoxLayout;
    rbCampaign = new QRadioButton(gbSearch);
    rbCampaign->setObjectName(QStringLiteral("rbCampaign"));
    rbCampaign->setChecked(true);
    rbAgentSearch = new QRadioButton(QStringLiteral("Personal records"), gbSearch);
    rbAgentSearch->setObjectName(QStringLiteral("rbAgentSearch"));
    rbAgentSearch->hide();
    rbAreaSearch = new QRadioButton(gbSearch);
    rbAreaSearch->setObjectName(QStringLiteral("rbAreaSearch"));
    rbAreaSearch->hide();
    modes->addWidget(rbCampaign);
    modes->addWidget(rbAgentSearch);
    modes->addWidget(rbAreaSearch);
    modes->addStretch(1);
    left->addLayout(modes);
    // The agent mode: the agents with personal records and, for the chosen one, the campaigns holding them.
    pnlAgentSearch = new QWidget(gbSearch);
    pnlAgentSearch->setObjectName(QStringLiteral("pnlAgentSearch"));
    auto *agentRow = new QHBoxLayout(pnlAgentSearch);
    agentRow->setContentsMargins(0, 0, 0, 0);
    lbAgents = new QListWidget(pnlAgentSearch);
    lbAgents->setObjectName(QStringLiteral("lbAgents"));
    lbCampaigns = new QListWidget(pnlAgentSearch);
    lbCampaigns->setObjectName(QStringLiteral("lbCampaigns"));
    agentRow->addWidget(lbAgents);
    agentRow->addWidget(lbCampaigns);
    pnlAgentSearch->setMaximumHeight(110);
    pnlAgentSearch->hide();
    left->addWidget(pnlAgentSearch);
    // Choosing an agent refills the campaign list, which in turn selects its first campaign and
    // prepares the window for it.
    connect(lbAgents, &QListWidget::currentRowChanged, this, [this] { FillAgentCampaigns(); });
    connect(lbCampaigns, &QListWidget::currentRowChanged, this, [this] { AgentCampaignChanged(); });
    cggSearch = new TRQGridFrame(gbSearch);
    cggSearch->setObjectName(QStringLiteral("cggSearch"));
    cggSearch->setToolTip(QStringLiteral("Enter optional constraints to narrow the search"));
    left->addWidget(cggSearch, 1);
    auto *ops = new QHBoxLayout;
    rbAnd = new QRadioButton(QStringLiteral("Match all"), gbSearch);
    rbAnd->setObjectName(QStringLiteral("rbAnd"));
    rbAnd->setToolTip(QStringLiteral("Records must match *all* the criteria"));
    rbOr = new QRadioButton(QStringLiteral("Match at least one"), gbSearch);
    rbOr->setObjectName(QStringLiteral("rbOr"));
    rbOr->setToolTip(QStringLiteral("Records must match at least one of the criteria"));
    rbOr->setChecked(true);
    // The modes and the two operators are two choices of their own.
    auto *modeGroup = new QButtonGroup(this);
    for (QRadioButton *b : {rbCampaign, rbAgentSearch, rbAreaSearch})
        modeGroup->addButton(b);
    auto *opGroup = new QButtonGroup(this);
    opGroup->addButton(rbAnd);
    opGroup->addButton(rbOr);
    rbCampaign->setChecked(true);
    connect(modeGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool On) {
        // A change of mode toggles two buttons, one off and one on. Reacting to the one going on
        // runs ModeChanged once per change, after the new mode is checked.
        if (On)
            ModeChanged();
    });
    ops->addWidget(rbAnd);
    ops->addWidget(rbOr);
    ops->addStretch(1);
    left->addLayout(ops);
    search->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    gbStatus = new QGroupBox(QStringLiteral("Status") + QStringLiteral(" (") + QStringLiteral("recordStatus") +
                                 QStringLiteral(")"),
                             gbSearch);
    gbStatus->setObjectName(QStringLiteral("gbStatus"));
    gbStatus->setToolTip(QStringLiteral("Only consider records with the selected states"));
    auto *statuses = new QVBoxLayout(gbStatus);
    // Makes one status box. The status word is appended to the caption, so the first box reads
    // "Open (open)". StatusConstraint holds its own copies of these words, so a changed word must
    // be changed in both places.
    auto status = [this, statuses](const char *Name, const QString &Caption, const char *Status) {
        auto *c = new QCheckBox(Caption + QStringLiteral(" (") + QString::fromLatin1(Status) + QStringLiteral(")"), gbStatus);
        c->setObjectName(QString::fromLatin1(Name));
        c->setMinimumWidth(c->fontMetrics().horizontalAdvance(c->text()) + 22);
        statuses->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] { UpdateFetch(); });
        return c;
    };
    chOpen = status("chOpen", QStringLiteral("Open"), "open");
    // This toggles the box and so calls UpdateFetch before btnFetch is made; the test at the start
    // of UpdateFetch is there for such calls.
    chOpen->setChecked(true);
    chActive = status("chActive", QStringLiteral("Active"), "active");
    chPaused = status("chPaused", QStringLiteral("Paused"), "paused");
    chClosed = status("chClosed", QStringLiteral("Closed"), "closed");
    right->addWidget(gbStatus);
    auto *limit = new QHBoxLayout;
    auto *lblFetchLimit = new QLabel(QStringLiteral("Max records to fetch"), gbSearch);
    sedFetchLimit = new TSpinEdit(gbSearch);
    sedFetchLimit->setObjectName(QStringLiteral("sedFetchLimit"));
    sedFetchLimit->SetMinValue(1);
    sedFetchLimit->SetMaxValue(10000);
    sedFetchLimit->SetIncrement(10);
    sedFetchLimit->SetValue(100);
    sedFetchLimit->setAccessibleName(lblFetchLimit->text());
    lblFetchLimit->setBuddy(sedFetchLimit);
    limit->addWidget(lblFetchLimit);
    limit->addWidget(sedFetchLimit);
    right->addLayout(limit);
    btnFetch = new QPushButton(QStringLiteral("Fetch records"), gbSearch);
    btnFetch->setObjectName(QStringLiteral("btnFetch"));
    btnFetch->setToolTip(QStringLiteral("Fetch a limited number of the records and display them below."));
    connect(btnFetch, &QPushButton::clicked, this, [this] { Fetch(); });
    right->addWidget(btnFetch);
    right->addStretch(1);
    search->addLayout(right);
    layout->addWidget(gbSearch);
    // The triangle at the group's caption folds the search away and back.
    btnTriangle = new QToolButton(gbSearch);
    btnTriangle->setObjectName(QStringLiteral("btnTriangle"));
    btnTriangle->setAutoRaise(true);
    btnTriangle->setFocusPolicy(Qt::TabFocus);
    btnTriangle->setAccessibleName(QStringLiteral("Search criteria"));
    {
        // The button grows with the caption's font but is at least 12 pixels wide, and its icon is
        // two pixels smaller. With a font height of 16 the button is 16 by 16 and the icon 14 by
        // 14.
        const int side = std::max(12, gbSearch->fontMetrics().height());
        btnTriangle->setGeometry(4, 0, side, side);
        btnTriangle->setIconSize(QSize(side - 2, side - 2));
    }
    // The focus shows in the triangle's own images.
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *Old, QWidget *Now) {
        // The signal reports focus moves in the whole application; only those that leave or reach
        // the triangle need a new picture.
        if (Old == btnTriangle || Now == btnTriangle)
            ShowTriangle();
    });
    // With the TabFocus policy a click does not give the button the focus, so the press sets it by
    // hand. The redraw comes after that, to show both the pressed state and the focus frame.
    connect(btnTriangle, &QToolButton::pressed, this, [this] { btnTriangle->setFocus(Qt::MouseFocusReason); ShowTriangle(); });
    connect(btnTriangle, &QToolButton::released, this, [this] { ShowTriangle(); });
    connect(btnTriangle, &QToolButton::clicked, this, [this] { SetSearchCollapsed(!FCollapsed); });
    // The button overlaps the group's other children, so it has to lie on top of them to receive
    // the mouse.
    btnTriangle->raise();
    ShowTriangle();

    lblResult = new QLabel(QStringLiteral("Search result"), pnlMain);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    QFont bold = lblResult->font();
    bold.setBold(true);
    lblResult->setFont(bold);
    lblResult->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblResult);

    auto *middle = new QHBoxLayout;
    cggRecords = new TRQGridFrame(pnlMain);
    cggRecords->setObjectName(QStringLiteral("cggRecords"));
    // The bulk operations work on a range of rows: RunOperation and DeleteSelected read the grid's
    // Selection from Top to Bottom.
    cggRecords->SetRangeSelect(true);
    cggRecords->SetReadOnly(true);
    middle->addWidget(cggRecords, 1);
    auto *buttons = new QVBoxLayout;
    // Makes an action that is used twice, by a push button and by the grid's popup menu. The
    // window is both parent and context object, so action and connection end with it.
    auto action = [this](const char *Name, const QString &Text, auto Slot) {
        auto *a = new QAction(Text, this);
        a->setObjectName(QString::fromLatin1(Name));
        connect(a, &QAction::triggered, this, Slot);
        return a;
    };
    actEdit = action("actEdit", QStringLiteral("Edit") + QStringLiteral("..."), [this] { EditSelected(); });
    actClose = action("actClose", QStringLiteral("Close"), [this] { RunOperation(croClose); });
    actDup = action("actDup", QStringLiteral("Duplicate") + QStringLiteral("..."), [this] { DuplicateSelected(); });
    actPause = action("actPause", QStringLiteral("Pause"), [this] { RunOperation(croPause); });
    actUnpause = action("actUnpause", QStringLiteral("Unpause"), [this] { RunOperation(croUnpause); });
    actDelete = action("actDelete", QStringLiteral("Delete"), [this] { DeleteSelected(); });
    btnAdd = new QPushButton(QStringLiteral("Add") + QStringLiteral("..."), pnlMain);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddRecord(); });
    buttons->addWidget(btnAdd);
    // Makes a button that follows an action: a click triggers the action, and the action's enabled
    // state is copied to the button when it changes. Enable or disable the action, not the button,
    // or the two drift apart. The text is copied once, here.
    auto bound = [this, buttons](const char *Name, QAction *Action) {
        auto *b = new QPushButton(Action->text(), pnlMain);
        b->setObjectName(QString::fromLatin1(Name));
        connect(b, &QPushButton::clicked, Action, &QAction::trigger);
        connect(Action, &QAction::changed, b, [b, Action] { b->setEnabled(Action->isEnabled()); });
        buttons->addWidget(b);
        return b;
    };
    btnEdit = bound("btnEdit", actEdit);
    btnClose = bound("btnClose", actClose);
    btnDup = bound("btnDup", actDup);
    btnPause = bound("btnPause", actPause);
    btnUnpause = bound("btnUnpause", actUnpause);
    btnDelete = bound("btnDelete", actDelete);
    buttons->addStretch(1);
    btnImport = new QToolButton(pnlMain);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setToolTip(QStringLiteral("Import"));
    btnImport->setAccessibleName(QStringLiteral("Import"));
    btnImport->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    buttons->addWidget(btnImport, 0, Qt::AlignLeft);
    btnExport = new QToolButton(pnlMain);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setToolTip(QStringLiteral("Export the displayed records to a text file."));
    btnExport->setAccessibleName(QStringLiteral("Export"));
    btnExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(btnExport, &QToolButton::clicked, this, [this] { Export(); });
    connect(btnImport, &QToolButton::clicked, this, [this] {
        // The area mode has no campaign to import into, so the click does nothing there.
        if (FCampaign)
            TCampaignImportForm::ShowForCampaign(*FCampaign, this);
    });
    buttons->addWidget(btnExport, 0, Qt::AlignLeft);
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    sbResult = new QStatusBar(pnlMain);
    sbResult->setObjectName(QStringLiteral("sbResult"));
    sbResult->setSizeGripEnabled(false);
    // Panels 0 to 3 hold the fetched count ("Fetched:", a number, "of", a number), 4 to 7 the
    // selected count in the same form, and 8 a message that takes the remaining width.
    // UpdateStatusBar writes them by these indexes. The progress bar is added after panel 7, so it
    // appears before the message.
    for (int i = 0; i < 9; ++i) {
        auto *panel = new QLabel(sbResult);
        panel->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        if (i == 2 || i == 6)
            panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(QStringLiteral("of")) + 6);
        FPanels << panel;
        sbResult->addWidget(panel, i == 8 ? 1 : 0);
        if (i == 7) {
            pbTotal = new QProgressBar(sbResult);
            pbTotal->setObjectName(QStringLiteral("pbTotal"));
            pbTotal->setMaximumWidth(150);
            pbTotal->hide();
            sbResult->addWidget(pbTotal);
        }
    }
    layout->addWidget(sbResult);

    // The criteria: a key, a relation and a value per row, the blank last row for a new one.
    cbUdata = new QComboBox(cggSearch);
    cbUdata->setObjectName(QStringLiteral("cbUdata"));
    // The editors are children of the grid and stay hidden until a cell is edited; one widget of
    // each kind serves the whole column.
    cbUdata->hide();
    cbCompare = new QComboBox(cggSearch);
    cbCompare->setObjectName(QStringLiteral("cbCompare"));
    cbCompare->addItems({QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("<>")});
    cbCompare->hide();
    edtValue = new QLineEdit(cggSearch);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->hide();
    cbValue = new QComboBox(cggSearch);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    cbValue->hide();
    sedValue = new TSpinEdit(cggSearch);
    sedValue->setObjectName(QStringLiteral("sedValue"));
    sedValue->hide();
    dtpValue = new TCheckedDateTimeEdit(cggSearch);
    dtpValue->setObjectName(QStringLiteral("dtpValue"));
    dtpValue->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    dtpValue->setToolTip(QStringLiteral("A date and time on the format \"YYYYMMDD hh:mm:ss\",\r\ne.g. \"20071130 14:55:00\"."));
    dtpValue->hide();
    // The rows keep the order of entry. The key column's Write depends on it, because it copies
    // the relation of the row above by index.
    FCriteria.SetSorted(false);
    FBinding = new TListEditor(cggSearch);
    FBinding->UseBatch = false;
    FBinding->CreateObject = [] { return new TRecordCriterion; };
    FBinding->CanDelete = [](const TRQObject &) { return true; };
    // Picks the editor for a value cell by the kind of the row's key: a list for a value set, a
    // spin box for an integer, a date-time field, or a plain line. The widgets are shared between
    // rows, so list, range and length are set anew for each cell. Null for the other columns
    // leaves them with the fixed Editor they name.
    FBinding->EditorFor = [this](const TRQObject &Obj, int ACol) -> QWidget * {
        if (ACol != 2)
            return nullptr;
        const TUdata *key = KeyOf(static_cast<const TRecordCriterion &>(Obj).Key);
        if (key && key->HasValueSet()) {
            cbValue->clear();
            for (TRQObject *v : *key->ValueList())
                if (v)
                    cbValue->addItem(v->GuiName());
            return cbValue;
        }
        if (key && key->GetDataType() == udInteger) {
            sedValue->SetMinValue(key->Minimum());
            sedValue->SetMaxValue(key->Maximum());
            return sedValue;
        }
        if (key && key->GetDataType() == udDateTime)
            return dtpValue;
        // A positive maximum is used as the text length. A maximum of 0 or less, or a key that is
        // not known, leaves 32767, the line edit's own default.
        edtValue->setMaxLength(key && key->Maximum() > 0 ? key->Maximum() : 32767);
        return edtValue;
    };
    TEditorColumn key;
    key.Caption = QStringLiteral("Key");
    key.Editor = cbUdata;
    key.Text = [this](const TRQObject &Obj) {
        const TUdata *k = KeyOf(static_cast<const TRecordCriterion &>(Obj).Key);
        return k ? UdataGuiText(k) : static_cast<const TRecordCriterion &>(Obj).Key;
    };
    // Finds the key's database name through the text shown in cbUdata; a text that is not there
    // empties the key, and the search then skips the row. A row without a relation takes the one
    // of the row above: below a row with ">" it starts with ">", and the first row starts with
    // "=". The value stays and is judged against the new key by UpdateFetch.
    key.Write = [this](TRQObject &Obj, const QString &Text) {
        TRecordCriterion &c = CriterionOf(Obj);
        const int index = cbUdata->findText(Text);
        c.Key = index >= 0 ? cbUdata->itemData(index).toString() : QString();
        if (c.Relation.isEmpty()) {
            const int at = FCriteria.IndexOfObject(&Obj);
            c.Relation = at <= 0 ? QStringLiteral("=") : CriterionOf(*FCriteria.GetRQObject(at - 1)).Relation;
        }
        UpdateFetch();
    };
    TEditorColumn relation;
    relation.Caption = QStringLiteral("Relation");
    relation.Editor = cbCompare;
    relation.Text = [](const TRQObject &Obj) { return static_cast<const TRecordCriterion &>(Obj).Relation; };
    // The area mode searches by phone number alone: no relation to choose.
    relation.CanEdit = [this](const TRQObject &Obj) {
        return !static_cast<const TRecordCriterion &>(Obj).Key.isEmpty() && !rbAreaSearch->isChecked();
    };
    relation.Write = [this](TRQObject &Obj, const QString &Text) {
        CriterionOf(Obj).Relation = Text;
        UpdateFetch();
    };
    TEditorColumn value;
    value.Caption = QStringLiteral("Value");
    value.Elastic = 1;
    value.Text = [](const TRQObject &Obj) { return static_cast<const TRecordCriterion &>(Obj).Value; };
    // Writing a key also sets the relation, so a value can be entered as soon as the row has a
    // key.
    value.CanEdit = [](const TRQObject &Obj) { return !static_cast<const TRecordCriterion &>(Obj).Relation.isEmpty(); };
    // Tries the text in a temporary criterion, so the real one stays as it was until Write is
    // called.
    value.Rule = [this](const TRQObject &Obj, const QString &Text, QString &Err) {
        TRecordCriterion probe;
        probe.Key = static_cast<const TRecordCriterion &>(Obj).Key;
        probe.Relation = static_cast<const TRecordCriterion &>(Obj).Relation;
        probe.Value = Text;
        Err = CriterionError(probe);
        return Err.isEmpty();
    };
    value.Write = [this](TRQObject &Obj, const QString &Text) {
        CriterionOf(Obj).Value = Text;
        UpdateFetch();
    };
    FBinding->SetColumns({key, relation, value});
    FBinding->SetList(&FCriteria);
    FBinding->OnChanged = [this] { UpdateFetch(); };
    // Delete in the value column empties the value; elsewhere it removes the row and selects the row that
    // now stands there.
    const TDelEvent removeRow = cggSearch->OnDel();
    // With Query set the handler only answers through Action what a delete would do; without it,
    // the handler acts. In the value column it empties the cell itself and answers daNone, so the
    // row stays. Elsewhere it passes both calls on to the handler the grid had before, taken above
    // as removeRow.
    cggSearch->SetOnDel([this, removeRow](TRQGridFrame *Grid, int ARow, bool Query, TDelAction &Action) {
        TRQObject *obj = Grid->RQObjects(ARow);
        if (obj && Grid->Col() == 2) {
            if (Query) {
                Action = daDelete;
                return;
            }
            Grid->HideEditor();
            CriterionOf(*obj).Value.clear();
            Grid->SetCells(2, ARow, QString());
            Action = daNone;
            UpdateFetch();
            return;
        }
        const int col = Grid->Col();
        removeRow(Grid, ARow, Query, Action);
        if (Query)
            return;
        // If row 3 was deleted and rows 0 to 2 remain, the clamp selects row 2. The test on
        // RowCount keeps the clamp's upper bound from falling below 1, which std::clamp does not
        // allow.
        if (Grid->RowCount() > 1)
            Grid->GoToCell(std::max(0, col), std::clamp(ARow, 1, Grid->RowCount() - 1));
        UpdateFetch();
    });
    // An invalid criterion's value cell says why under the grid's hint.
    cggSearch->OnInfoTip = [this](TRQGridFrame *Grid, int ACol, int ARow, QString &Tip) {
        const TRQObject *obj = Grid->RQObjects(ARow);
        if (ACol != 2 || !obj)
            return;
        const QString error = CriterionError(static_cast<const TRecordCriterion &>(*obj));
        if (!error.isEmpty())
            Tip = cggSearch->toolTip() + QLatin1Char('\n') + error;
    };
    // In the area mode a record of a campaign the window does not know says so in its first cell's hint.
    cggRecords->OnInfoTip = [this](TRQGridFrame *, int ACol, int ARow, QString &Tip) {
        if (ACol != 0 || !rbAreaSearch->isChecked())
            return;
        const auto *record = dynamic_cast<const TCampaignRecord *>(CallRecordOfRow(cggRecords, ARow));
        if (record && (!record->Campaign() || record->Campaign()->Status() == 0))
            Tip += (Tip.isEmpty() ? QString() : QStringLiteral("\n")) + AreaRecordHint();
    };

    cggRecords->OnSelChanged = [this](TRQGridFrame *) {
        UpdateActions();
        UpdateStatusBar();
    };
    pmTableFormat = new QMenu(QStringLiteral("Table format"), this);
    pmTableFormat->setObjectName(QStringLiteral("pmTableFormat"));
    actFmtEdit = new QAction(QStringLiteral("Edit") + QStringLiteral("..."), this);
    actFmtEdit->setObjectName(QStringLiteral("actFmtEdit"));
    connect(actFmtEdit, &QAction::triggered, this, [this] { EditFormat(); });
    // Where the item stood on the screen when it was last pointed at in the open submenu.
    connect(actFmtEdit, &QAction::hovered, this, [this] {
        // The position is only taken while the submenu is on the screen, when the item has a place
        // to measure. EditFormat opens the format window at this corner.
        if (pmTableFormat->isVisible()) {
            FEditItemCorner = pmTableFormat->mapToGlobal(pmTableFormat->actionGeometry(actFmtEdit).topLeft());
            FEditItemKnown = true;
        }
    });
    actFmtQuicksave = new QAction(QStringLiteral("Quicksave"), this);
    actFmtQuicksave->setObjectName(QStringLiteral("actFmtQuicksave"));
    connect(actFmtQuicksave, &QAction::triggered, this, [this] { QuicksaveFormat(); });
    actFmtDelete = new QAction(QStringLiteral("Delete"), this);
    actFmtDelete->setObjectName(QStringLiteral("actFmtDelete"));
    connect(actFmtDelete, &QAction::triggered, this, [this] { DeleteFormat(); });
    connect(pmTableFormat, &QMenu::aboutToShow, this, [this] {
        // Forgets the corner of an earlier opening, so a format edited by other means is not
        // placed where the menu once stood.
        FEditItemKnown = false;
        FillFormatMenu();
    });
    cggRecords->OnMenuPopup = [this](QMenu *Menu) {
        // The test keeps the items from being inserted again if the grid hands over a menu that
        // already has them.
        if (!Menu->actions().contains(actEdit)) {
            // In an empty menu this is null, and the insert calls then append, so the order of the
            // items is the same.
            QAction *first = Menu->actions().value(0);
            Menu->insertActions(first, {actEdit, actClose, actDup, actPause, actUnpause, actDelete});
            Menu->insertSeparator(first);
            Menu->insertMenu(first, pmTableFormat);
            Menu->insertSeparator(first);
        }
        // Table formats belong to a campaign, so the submenu disappears in the area mode. It is
        // filled here too, since its title item is enabled or disabled before the submenu opens.
        pmTableFormat->menuAction()->setVisible(FCampaign != nullptr);
        FillFormatMenu();
    };
    // A resized column gives its width to the format's column.
    cggRecords->OnColResized = [this](TRQGridFrame *, int ACol) {
        // FApplyingFormat is set while the program itself sets widths or shows the window; without
        // this test, applying a format would mark it as changed. ACol is an index into FColumns,
        // which gives the key used to find the format's column.
        if (FApplyingFormat || !FFormat || !FCampaign || ACol < 0 || ACol >= FColumns.size())
            return;
        for (TRQObject *o : FFormat->GetColumns()) {
            auto *column = dynamic_cast<TTableColumn *>(o);
            if (column && column->Visible() && column->UdataKey() == FColumns.at(ACol)) {
                // Only a real difference marks the column and its format as changed, because
                // Quicksave is offered for a format with unsaved changes.
                if (column->GetWidth() != cggRecords->ColWidth(ACol)) {
                    column->SetWidth(cggRecords->ColWidth(ACol));
                    column->SetChanged();
                    FFormat->SetChildChanged(column);
                }
                break;
            }
        }
    };
    cggRecords->SetOnExport([this](TRQGridFrame *) { Export(); });
    // The triangle is reached by the keyboard last, so the window opens in its search controls.
    QWidget::setTabOrder(btnExport, btnTriangle);
}

// Draws the arrow within a margin of a fifth of the side. For Side 20 the points lie between 4 and
// 16: (4,4), (16,10), (4,16) when collapsed and (4,4), (16,4), (10,16) otherwise. The pressed
// image is the downward arrow moved by one pixel and drawn in the highlight colour. Colours come
// from the application's palette at the time of the call.
QPixmap TCampRecForm::TriangleImage(TTriangleImage Image, bool Focused, int Side)
{
    QPixmap pixmap(Side, Side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette palette = QApplication::palette();
    const qreal m = Side * 0.2, e = Side - m;
    QPolygonF arrow;
    if (Image == tiCollapsed) // pointing right: the criteria can be shown
        arrow << QPointF(m, m) << QPointF(e, Side / 2.0) << QPointF(m, e);
    else // pointing down: the criteria are shown
        arrow << QPointF(m, m) << QPointF(e, m) << QPointF(Side / 2.0, e);
    if (Image == tiPressed)
        arrow.translate(1, 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Image == tiPressed ? palette.color(QPalette::Highlight) : palette.color(QPalette::WindowText));
    painter.drawPolygon(arrow);
    if (Focused) {
        QPen pen(palette.color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The half-pixel offset centres the one-pixel line on the outermost pixels, so the frame
        // lies wholly within the image.
        painter.drawRect(QRectF(0.5, 0.5, Side - 1, Side - 1));
    }
    return pixmap;
}

// Derives picture and hint from the button's state and FCollapsed; being pressed comes before
// being folded. Nothing is stored, so it has to be called after each change of press, focus or
// folding.
void TCampRecForm::ShowTriangle()
{
    const TTriangleImage image = btnTriangle->isDown() ? tiPressed : FCollapsed ? tiCollapsed : tiExpanded;
    btnTriangle->setIcon(QIcon(TriangleImage(image, btnTriangle->hasFocus(), btnTriangle->iconSize().width())));
    btnTriangle->setToolTip((FCollapsed ? QStringLiteral("Show") : QStringLiteral("Hide")) + QLatin1Char(' ') +
                            QStringLiteral("Search criteria").toLower());
}

// Folds the search group down to its caption line or opens it again. The controls visible at the
// time of folding are remembered in FFolded, so those hidden by the current mode, such as the
// agent panel, do not appear when the group is opened.
void TCampRecForm::SetSearchCollapsed(bool Collapsed)
{
    // Folding twice would lose the controls: the second pass would empty FFolded and then find
    // nothing visible to remember.
    if (Collapsed == FCollapsed)
        return;
    FCollapsed = Collapsed;
    if (Collapsed) {
        // Every control of the group goes, each coming back as it was.
        FFolded.clear();
        for (QWidget *w : gbSearch->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // isVisibleTo asks whether the control would show if the group did, so folding also
            // works before the window itself is on the screen.
            if (w == btnTriangle || !w->isVisibleTo(gbSearch))
                continue;
            FFolded << w;
            w->hide();
        }
        // QRect's bottom is the last row inside the rectangle, hence the + 1. A button 16 high at
        // the top has bottom 15, which gives a group height of 22.
        gbSearch->setFixedHeight(btnTriangle->geometry().bottom() + 1 + 6);
    } else {
        // A guarded pointer turns null when its widget is deleted while the group is folded.
        for (const QPointer<QWidget> &w : std::as_const(FFolded))
            if (w)
                w->show();
        FFolded.clear();
        // setFixedHeight set both limits, so both are put back; with one left, the group could not
        // take its natural height.
        gbSearch->setMinimumHeight(0);
        gbSearch->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    ShowTriangle();
}

// The order matters. The grids let go of their rows first and the criteria editor is closed, then
// the criteria are freed, then the record form goes, and last the list with the records that rows
// and form refer to.
TCampRecForm::~TCampRecForm()
{
    // The focus moves while the widgets go: this window no longer hears of it.
    disconnect(FFocusWatch);
    cggRecords->Clear();
    cggSearch->HideEditor();
    cggSearch->Clear();
    FCriteria.FreeObjects();
    FRecordFrm.reset();
    FList.reset();
}

int TCampRecForm::ShowForCampaign(TCampaign &Campaign, TUdataList &UdataList, TCampaignList &Campaigns)
{
    Open(Campaign, UdataList, Campaigns);
    return exec();
}

// Points the window at a campaign. Campaign and both lists are kept as pointers and must outlive
// the window's use. FHome stays the campaign the window was opened for, while FCampaign follows
// the mode. Dropping FAgents makes the next switch to the agent mode read the agents anew, and
// FFormat is cleared so that Prepare picks one of this campaign.
void TCampRecForm::Open(TCampaign &Campaign, TUdataList &UdataList, TCampaignList &Campaigns)
{
    FCampaign = &Campaign;
    FHome = &Campaign;
    FFormat = nullptr;
    FAgents.reset();
    FCampaigns = &Campaigns;
    FUdataList = &UdataList;
    FList = std::make_unique<TCallRecordList>(Campaigns.OrgArea(), &UdataList);
    rbCampaign->setText(QStringLiteral("Campaign \"%1\"").arg(Campaign.GuiName()));
    rbAgentSearch->show();
    // The area mode only for a user with the whole area and the campaigns at the level own.
    auto *area = Campaigns.OrgArea();
    rbAreaSearch->setText(QStringLiteral("Organisation area \"%1\"").arg(area ? area->GuiName() : QString()));
    rbAreaSearch->setVisible(area && area->AllSubAreas() && ModelSession().HasAccess(alOwn, QStringLiteral("campaign")));
    rbCampaign->setChecked(true);
    // On a first opening rbCampaign is already checked, so no toggle runs ModeChanged and the
    // window has to be prepared here.
    Prepare();
}

// Shows the controls of the chosen mode and sets FCampaign: null for the area, the home campaign
// for the campaign mode. In the agent mode the selected agent's campaign decides, and Prepare is
// reached through FillAgentCampaigns and AgentCampaignChanged. The agents are read on the first
// switch and kept until the next Open.
void TCampRecForm::ModeChanged()
{
    if (!FHome)
        return;
    pnlAgentSearch->setVisible(rbAgentSearch->isChecked());
    // The agent panel stands instead of the criteria grid and its two buttons.
    for (QWidget *w : std::initializer_list<QWidget *>{cggSearch, rbAnd, rbOr})
        w->setVisible(!rbAgentSearch->isChecked());
    if (rbAgentSearch->isChecked()) {
        if (!FAgents) {
            try {
                FAgents = std::make_unique<TCampaignAgentList>(FCampaigns->OrgArea(), FCampaigns);
            } catch (const ERQDatabaseException &e) {
                ShowInfo(QStringLiteral("Failed to fetch records: %1").arg(e.Message()));
                // A list made without an area takes the place of the failed one, so FAgents is not
                // null below and the fetch is not repeated on each switch to this mode.
                FAgents = std::make_unique<TCampaignAgentList>(nullptr, FCampaigns);
            }
            // Filling the list would fire currentRowChanged; the one call of FillAgentCampaigns
            // below does the work instead.
            const QSignalBlocker block(lbAgents);
            lbAgents->clear();
            for (int i = 0; i < FAgents->Count(); ++i) {
                auto *item = new QListWidgetItem(FAgents->GetAgent(i)->GetDisplayText(), lbAgents);
                item->setData(Qt::UserRole, FAgents->GetAgent(i)->DBName());
            }
            lbAgents->setCurrentRow(FAgents->Count() > 0 ? 0 : -1);
        }
        FillAgentCampaigns();
    } else {
        FCampaign = rbAreaSearch->isChecked() ? nullptr : FHome;
        Prepare();
    }
    UpdateFetch();
    UpdateActions();
}

// Lists the campaigns of the selected agent. Items show the display name but carry the database
// name, by which AgentCampaignChanged finds the campaign in the window's own list. With no agent
// selected the list is left empty.
void TCampRecForm::FillAgentCampaigns()
{
    if (!FAgents)
        return;
    const QSignalBlocker block(lbCampaigns);
    lbCampaigns->clear();
    const QListWidgetItem *current = lbAgents->currentItem();
    if (TCampaignAgent *agent = current ? FAgents->FindAgent(current->data(Qt::UserRole).toString()) : nullptr) {
        for (TRQObject *o : agent->Campaigns()) {
            auto *campaign = dynamic_cast<TCampaign *>(o);
            if (!campaign)
                continue;
            auto *item = new QListWidgetItem(campaign->GuiName(), lbCampaigns);
            item->setData(Qt::UserRole, campaign->DBName());
            // A stopped campaign or one outside the window's list is drawn in grey.
            if (campaign->Status() == 4 || !FCampaigns->FindCampaign(campaign->DBName()) || !campaign->Area())
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        }
    }
    lbCampaigns->setCurrentRow(lbCampaigns->count() > 0 ? 0 : -1);
    // Called directly because the list's signals are blocked. It also has to run when the list is
    // empty, so that the previous agent's result and criteria go.
    AgentCampaignChanged();
}

// Makes the selected campaign the current one and prepares the window for it. With no row
// selected, or a campaign that is not in FCampaigns, the home campaign is used, so FCampaign is
// not null in the agent mode.
void TCampRecForm::AgentCampaignChanged()
{
    if (!rbAgentSearch->isChecked())
        return;
    const QListWidgetItem *item = lbCampaigns->currentItem();
    TCampaign *campaign = item ? FCampaigns->FindCampaign(item->data(Qt::UserRole).toString()) : nullptr;
    FCampaign = campaign ? campaign : FHome;
    Prepare();
    UpdateFetch();
    UpdateActions();
}

// Empty outside the agent mode or with no agent selected. Fetch takes a non-empty name as the sign
// to add the agent criterion.
QString TCampRecForm::AgentName() const
{
    const QListWidgetItem *item = rbAgentSearch->isChecked() ? lbAgents->currentItem() : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Finds the definition behind a key name: among the fields of the campaign's template record, or
// among the area's searchable keys when there is no campaign. Returns null for an empty or unknown
// key and before Open, so callers must test the result.
const TUdata *TCampRecForm::KeyOf(const QString &Key) const
{
    if (!FList || Key.isEmpty())
        return nullptr;
    if (!FCampaign) {
        for (TRQObject *o : FCampaigns->GetSearchableKeys())
            if (o && o->DBName() == Key)
                return static_cast<const TUdata *>(o);
        return nullptr;
    }
    TCampaignRecord *tmpl = FList->GetCampTemplate(FCampaign);
    return tmpl ? tmpl->Field(Key) : nullptr;
}

// Resets the window for the current FCampaign: result and criteria go, the keys for new criteria
// are offered and the columns are set up. FTotal -1 stands for "no search yet", which
// UpdateStatusBar tests. FCampaign and FList must be set before the call.
void TCampRecForm::Prepare()
{
    FTotal = -1;
    FRead = 0;
    // Both grids are emptied and the open editor closed before the objects behind their rows are
    // freed further down.
    cggRecords->Clear();
    cbUdata->clear();
    cggSearch->HideEditor();
    cggSearch->Clear();
    FCriteria.FreeObjects();
    FList->FreeObjects();
    FColumns.clear();
    if (!FCampaign) {
        btnImport->setEnabled(false);
        // The operator chosen is kept for the return to a campaign; the area mode matches any.
        if (rbAreaSearch->isChecked()) {
            FRememberAnd = rbAnd->isChecked();
            rbOr->setChecked(true);
        }
        // The area mode: the area's searchable keys, one captionless column until a search gives them.
        for (TRQObject *o : FCampaigns->GetSearchableKeys())
            if (o)
                cbUdata->addItem(UdataGuiText(o), o->DBName());
        cggRecords->SetColCount(1);
        cggRecords->SetCaptions(0, QString());
        FBinding->Fill(true);
        UpdateFetch();
        UpdateActions();
        UpdateStatusBar();
        return;
    }
    // Status 4 is the one FillAgentCampaigns greys as stopped; such a campaign takes no import.
    btnImport->setEnabled(FCampaign->Status() != 4);
    (FRememberAnd ? rbAnd : rbOr)->setChecked(true);
    TCampaignRecord *tmpl = FList->GetCampTemplate(FCampaign);
    for (TRQObject *o : tmpl->Fields()) {
        if (!o)
            continue;
        FColumns << o->DBName();
        // These two keys are shown as columns but not offered as criteria: the mode decides the
        // campaign, and the check boxes decide the status.
        if (o->DBName() != QLatin1String("campaignName") && o->DBName() != QLatin1String("outboundRecordStatus"))
            cbUdata->addItem(UdataGuiText(o), o->DBName());
    }
    // The default format: a column per campaign key valid for call records, as wide as its caption.
    FDefault = std::make_unique<TUdataTabFmt>(FCampaign, -2, QStringLiteral("Default format"), &FCampaign->GetUdataKeys());
    FDefault->GetColumns();
    for (TRQObject *o : FCampaign->GetUdataKeys()) {
        auto *key = dynamic_cast<TCampaignUdata *>(o);
        if (!key || !key->ValidForCallRec())
            continue;
        auto *column = new TUdataTabCol(key, FDefault.get());
        column->SetWidth(cggRecords->fontMetrics().horizontalAdvance(column->GetDisplayText()) + 6);
        FDefault->GetColumns().Add(column);
    }
    FDefault->SetSaved();
    FDefault->SetNew();
    // The campaign's formats; one without any gets a copy of the default format, listed at once.
    TRQObjectList &formats = FCampaign->GetTableFormats();
    if (formats.Count() == 0) {
        // A copy goes into the campaign's list, because FDefault belongs to this window and is
        // replaced at each Prepare for a campaign.
        auto *copy = new TUdataTabFmt(FCampaign, -1, FDefault->GuiName(), &FCampaign->GetUdataKeys());
        copy->SetColumns(FDefault->GetColumns());
        copy->SetNew();
        formats.Add(copy);
    }
    // The chosen format is kept if this campaign has it. One from the campaign shown before is not
    // in this list, so the first format takes its place.
    if (!FFormat || formats.IndexOfObject(FFormat) < 0)
        FFormat = dynamic_cast<TTableFormat *>(formats.GetRQObject(0));
    ApplyFormat(FFormat);
    FBinding->Fill(true);
    UpdateFetch();
    UpdateActions();
    UpdateStatusBar();
}

// Makes Format the current one and sets the grid's columns from its visible columns. FColumns,
// captions and widths are filled side by side, so one index means the same column in all three. A
// null format, or one with no visible column, shows the template's fields instead; their width 1
// tells SetColumns to fit the caption. With no campaign FColumns stays empty.
void TCampRecForm::ApplyFormat(TTableFormat *Format)
{
    FFormat = Format;
    TCampaignRecord *tmpl = FCampaign ? FList->GetCampTemplate(FCampaign) : nullptr;
    QStringList captions;
    QList<int> widths;
    FColumns.clear();
    if (FFormat && tmpl) {
        for (TRQObject *o : FFormat->GetColumns()) {
            const auto *column = dynamic_cast<const TTableColumn *>(o);
            if (!column || !column->Visible())
                continue;
            FColumns << column->UdataKey();
            const TUdata *field = tmpl->Field(column->UdataKey());
            // The campaign's own field gives the caption; a format column whose key the template
            // lacks falls back to the column's display text.
            captions << (field ? UdataGuiText(field) : column->GetDisplayText());
            widths << column->GetWidth();
        }
    }
    if (FColumns.isEmpty() && tmpl) {
        for (TRQObject *o : tmpl->Fields())
            if (o) {
                FColumns << o->DBName();
                captions << UdataGuiText(o);
                widths << 1;
            }
    }
    FApplyingFormat = true;
    SetColumns(captions, widths);
    FApplyingFormat = false;
    // The cell texts depend on the columns, so the rows are written again from the records already
    // fetched, without a new search.
    if (FList && FList->Count() > 0)
        FillGrid();
}

// Column resizes that come while the window is being shown or hidden are not the user's, so the
// flag keeps them out of the format. The former value is put back rather than false, so a call
// made while the flag is set leaves it set.
void TCampRecForm::setVisible(bool Visible)
{
    const bool applying = FApplyingFormat;
    FApplyingFormat = true;
    TStandardForm::setVisible(Visible);
    FApplyingFormat = applying;
}

// Builds the submenu from nothing at each call, so it follows formats added, renamed or deleted
// since. The three fixed actions survive clear() because the window owns them; the format items
// belong to the menu and are deleted by it.
void TCampRecForm::FillFormatMenu()
{
    pmTableFormat->clear();
    pmTableFormat->addAction(actFmtEdit);
    pmTableFormat->addAction(actFmtQuicksave);
    pmTableFormat->addAction(actFmtDelete);
    pmTableFormat->addSeparator();
    pmTableFormat->menuAction()->setEnabled(FCampaign && FFormat);
    actFmtEdit->setEnabled(FCampaign && FFormat);
    actFmtQuicksave->setEnabled(FCampaign && FFormat && !FFormat->IsSaved());
    if (!FCampaign) {
        actFmtDelete->setEnabled(false);
        return;
    }
    // Four entries stand before the formats: three actions and a separator. One format makes five
    // entries and two make six, so the test for more than 5 below means at least two formats.
    for (TTableFormat *format : MenuFormats()) {
        QAction *item = pmTableFormat->addAction(QStringLiteral("\"%1\"").arg(format->GuiName()));
        item->setCheckable(true);
        item->setChecked(format == FFormat);
        item->setData(QVariant::fromValue(static_cast<void *>(format)));
        // The item holds a bare pointer to its format. DeleteFormat rebuilds the menu after
        // freeing one, so no item is left pointing at it.
        connect(item, &QAction::triggered, this, [this, format] { ApplyFormat(format); });
    }
    // Delete needs a stored choice to fall back on: a second format in the submenu.
    actFmtDelete->setEnabled(FFormat && FFormat != FDefault.get() && pmTableFormat->actions().size() > 5);
}

// The formats in the order the submenu shows them, without those that have no columns.
// DeleteFormat uses the same list, so its index matches the position in the menu.
QList<TTableFormat *> TCampRecForm::MenuFormats() const
{
    QList<TTableFormat *> listed;
    if (!FCampaign)
        return listed;
    for (TRQObject *o : FCampaign->GetTableFormats()) {
        auto *format = dynamic_cast<TTableFormat *>(o);
        if (format && format->GetColumns().Count() > 0)
            listed << format;
    }
    return listed;
}

// Opens the format window at the menu item's corner if that is known, otherwise centred on the
// mouse pointer. After OK the menu is rebuilt and the format applied, which also rewrites the
// shown rows; on any other result the grid stays as it is.
void TCampRecForm::EditFormat()
{
    if (!FCampaign || !FFormat || !FDefault)
        return;
    TTableFormatForm form(this);
    if (FEditItemKnown)
        form.PlaceAt(FEditItemCorner);
    else
        form.PlaceAt(QCursor::pos() - QPoint(form.width() / 2, form.height() / 2));
    // The corner serves once; the next opening needs the item to be pointed at again.
    FEditItemKnown = false;
    TTableFormat *format = FFormat;
    if (!IsOkResult(form.EditFormat(format, FDefault->GetColumns(), FCampaign->GetTableFormats())))
        return;
    FillFormatMenu();
    ApplyFormat(format);
}

// Saves the current format without opening the format window. The menu offers it for a format with
// unsaved changes; a failure is reported in a message and the columns stay as shown.
void TCampRecForm::QuicksaveFormat()
{
    if (!FFormat)
        return;
    try {
        FFormat->SaveToDB();
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
}

// Deletes the current format, first in the database and then in memory. If the database refuses,
// the object stays in the campaign's list and in use. A new format was not stored, so that step is
// skipped. The window's default format cannot be deleted.
void TCampRecForm::DeleteFormat()
{
    if (!FFormat || !FCampaign || FFormat == FDefault.get())
        return;
    TTableFormat *format = FFormat;
    if (!format->IsNew()) {
        try {
            format->DelInDB();
        } catch (const ERQException &e) {
            ShowInfo(QStringLiteral("Failed to delete %1: %2").arg(format->GuiName(), e.Message()));
            format->SetSaved();
            return;
        }
    }
    // The format of the submenu item that comes to stand where this one stood, or of the first item
    // when it was the last (the submenu lists only formats with columns).
    QList<TTableFormat *> listed = MenuFormats();
    // The place is taken before the format leaves the list. Of A, B, C, deleting B (place 1)
    // leaves A, C and selects C; deleting C (place 2) is past the end and selects A. With nothing
    // left, ApplyFormat gets null and shows the template's fields.
    const qsizetype at = listed.indexOf(format);
    listed.removeAll(format);
    FCampaign->GetTableFormats().Remove(format);
    delete format;
    FFormat = nullptr;
    TTableFormat *next = nullptr;
    if (!listed.isEmpty())
        next = listed.at(at >= 0 && at < listed.size() ? at : 0);
    ApplyFormat(next);
    FillFormatMenu();
}

// Sets captions and widths for FColumns, which must be filled first. Captions needs an entry for
// each column, but Widths may be shorter or empty: a missing width reads as 0, and a width of 1 or
// less fits the caption. One column is kept even when FColumns is empty.
void TCampRecForm::SetColumns(const QStringList &Captions, const QList<int> &Widths)
{
    cggRecords->SetColCount(std::max<int>(1, int(FColumns.size())));
    for (int c = 0; c < FColumns.size(); ++c) {
        cggRecords->SetCaptions(c, Captions.at(c));
        // A column without a width of its own fits its caption.
        cggRecords->SetColWidth(c, Widths.value(c) > 1 ? Widths.at(c)
                                                       : cggRecords->fontMetrics().horizontalAdvance(Captions.at(c)) + 6);
    }
}

// Derives the columns from the records just fetched, since an area result can mix campaigns with
// different keys. If campaignName and a phone key have values in 5 records and a note key in 2,
// the order is campaignName, phone, note.
void TCampRecForm::AreaColumns()
{
    // Every key a record of the result holds a value of, by how many records hold one, then by display
    // name; the campaign first.
    struct TCount
    {
        QString Key, Caption;
        int Count = 0;
    };
    QList<TCount> counts;
    // The records of one search hold their keys in one order: the count a field's place had in the record
    // before is tried first.
    QList<qsizetype> countAt;
    for (int i = 0; i < FList->Count(); ++i) {
        const TCallRecord &record = *FList->GetItem(i);
        const int fields = record.FieldCount();
        for (int at = 0; at < fields; ++at) {
            if (!record.FieldHasValueAt(at))
                continue;
            const TUdata *f = &record.FieldKey(at);
            const QString key = f->DBName();
            // A record may have more fields than those before it; the new places start at -1, for
            // "no count known".
            if (countAt.size() <= at)
                countAt.resize(at + 1, -1);
            qsizetype k = countAt.at(at);
            // The remembered place is checked by key name, so a record with another order costs a
            // search through the counts but is still counted right.
            if (k < 0 || counts.at(k).Key != key) {
                k = std::find_if(counts.cbegin(), counts.cend(),
                                 [&key](const TCount &c) { return c.Key == key; }) -
                    counts.cbegin();
                // When the key is new, find_if gives the end, so k equals the size and is the
                // index the appended count gets.
                if (k == counts.size())
                    counts.append({key, UdataGuiText(f), 0});
                countAt[at] = k;
            }
            ++counts[k].Count;
        }
    }
    std::stable_sort(counts.begin(), counts.end(), [](const TCount &a, const TCount &b) {
        if (a.Count != b.Count)
            return a.Count > b.Count;
        return a.Caption.compare(b.Caption, Qt::CaseSensitive) < 0;
    });
    const auto campaign =
        std::find_if(counts.begin(), counts.end(), [](const TCount &c) { return c.Key == QLatin1String("campaignName"); });
    // Moves the campaign to the front and keeps the order of the rest: a, b, campaign, c becomes
    // campaign, a, b, c.
    if (campaign != counts.end())
        std::rotate(counts.begin(), campaign, campaign + 1);
    FColumns.clear();
    QStringList captions;
    for (const TCount &c : counts) {
        FColumns << c.Key;
        captions << c.Caption;
    }
    // A search without records still shows one captioned column.
    if (FColumns.isEmpty()) {
        FColumns << QStringLiteral("campaignName");
        captions << QStringLiteral("Campaign");
    }
    SetColumns(captions, {});
}

// Returns why a criterion's value is not accepted, or an empty text if there is nothing to report.
// A key that is not known gives no error. In the area mode an empty value is an error for every
// key. A value set wants the exact display name of one of its values, a date-time is not examined
// here, and other kinds are left to the key's ValidateValue. The value editor, the grid's hint and
// UpdateFetch share this check.
QString TCampRecForm::CriterionError(const TRecordCriterion &Criterion) const
{
    const TUdata *key = KeyOf(Criterion.Key);
    if (!key)
        return QString();
    if (!FCampaign && Criterion.Value.isEmpty())
        return QStringLiteral("Missing value for %1").arg(key->GuiName());
    if (key->HasValueSet()) {
        for (TRQObject *v : *key->ValueList())
            if (v && v->GuiName() == Criterion.Value)
                return QString();
        return QStringLiteral("Missing value for %1").arg(key->GuiName());
    }
    if (key->GetDataType() == udDateTime)
        return QString();
    TSyntaxErrorInfo err;
    key->ValidateValue(Criterion.Value, err);
    return err.Msg;
}

QString TCampRecForm::AreaRecordHint()
{
    return QStringLiteral("This record belongs to a campaign that no longer exists\r\nor is not in any org. area you "
                          "have access to.");
}

// Allows a fetch when at least one status is ticked, no criterion is invalid and no search is
// running. Rows without a key are passed over in the check but still count as rows, and the choice
// between the two operators opens at two rows in the campaign mode. Call it after each change to
// criteria, status or mode.
void TCampRecForm::UpdateFetch()
{
    if (!btnFetch || !rbOr)
        return; // still being built
    const bool status = chOpen->isChecked() || chActive->isChecked() || chPaused->isChecked() || chClosed->isChecked();
    bool valid = true;
    int rows = 0;
    for (TRQObject *o : FCriteria) {
        const auto &c = CriterionOf(*o);
        ++rows;
        if (c.Key.isEmpty())
            continue;
        if (c.Relation.isEmpty() || !CriterionError(c).isEmpty())
            valid = false;
    }
    btnFetch->setEnabled(status && valid && !FSearching);
    rbAnd->setEnabled(rows >= 2 && rbCampaign->isChecked());
    rbOr->setEnabled(rows >= 2 && rbCampaign->isChecked());
}

// Joins the ticked status words with "~": Open and Paused give "open~paused", none gives an empty
// text. The order is that of the table here, not of the boxes on the screen.
QString TCampRecForm::StatusConstraint() const
{
    QStringList statuses;
    const std::pair<QCheckBox *, const char *> boxes[] = {
        {chOpen, "open"}, {chPaused, "paused"}, {chActive, "active"}, {chClosed, "closed"}};
    for (const auto &[box, text] : boxes)
        if (box->isChecked())
            statuses << QString::fromLatin1(text);
    return statuses.join(QLatin1Char('~'));
}

// Writes the criteria as key, relation and value, all joined with "~": the rows city = Rome and
// age > 30 give "city~=~Rome~age~>~30". Values go through EscapeCallRecordValue because "~" is the
// separator. Rows without a key or relation are left out.
QString TCampRecForm::CriteriaText() const
{
    QStringList items;
    for (TRQObject *o : FCriteria) {
        const auto &c = CriterionOf(*o);
        if (c.Key.isEmpty() || c.Relation.isEmpty())
            continue;
        QString value = c.Value;
        if (const TUdata *key = KeyOf(c.Key); key && key->HasValueSet())
            for (TRQObject *v : *key->ValueList())
                if (v && v->GuiName() == c.Value) {
                    // The grid holds the value's display name, while the search wants its database
                    // name. A text that matches no value is sent as it stands.
                    value = v->DBName();
                    break;
                }
        items << c.Key + QLatin1Char('~') + c.Relation + QLatin1Char('~') + EscapeCallRecordValue(value);
    }
    return items.join(QLatin1Char('~'));
}

// Collects the constraints, refuses a bad search while the old result is still shown, then
// searches and shows the new result. A null FCampaign searches the whole area by phone number;
// otherwise the one campaign is searched.
void TCampRecForm::Fetch()
{
    // Takes over a value still being typed, which would otherwise be missing from the criteria
    // text.
    cggSearch->CommitEditor();
    const QString status = StatusConstraint();
    QString criteria = CriteriaText();
    const QString agent = AgentName();
    // The agent becomes a criterion in front of the others. The call below then uses AND whatever
    // the radio buttons say, because with OR a record could match without being this agent's.
    if (!agent.isEmpty())
        criteria = QStringLiteral("predefTargetAgentName~=~") + EscapeCallRecordValue(agent) +
                   (criteria.isEmpty() ? QString() : QStringLiteral("~") + criteria);
    if (status.isEmpty() && criteria.isEmpty()) {
        ShowInfo(QStringLiteral("No search parameters were entered."));
        return;
    }
    try {
        // Refused before the shown records go.
        TCallRecordList::CheckConstraintLength(criteria, QStringLiteral("Fetch"));
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
        return;
    }
    // Set before events are processed below: a handler that runs there may call UpdateFetch, and
    // the flag keeps it from enabling the button and letting a second search start inside this
    // one.
    FSearching = true;
    UpdateStatusBar();
    btnFetch->setEnabled(false);
    // The rows refer to records of the old FList, which is freed when the new list is assigned
    // below.
    cggRecords->Clear();
    // Lets the window paint the emptied grid and the "Searching..." text before the search call
    // holds up the event loop.
    QCoreApplication::processEvents();
    FList = std::make_unique<TCallRecordList>(FCampaigns->OrgArea(), FUdataList, false);
    try {
        if (!FCampaign)
            FTotal = FList->SearchByPhoneNumber(*FCampaigns, status, criteria, sedFetchLimit->Value());
        else
            FTotal = FList->SearchCampaignRecords(FCampaign, status, criteria,
                                              rbAnd->isChecked() || !agent.isEmpty() ? QStringLiteral("AND")
                                                                                     : QStringLiteral("OR"),
                                              sedFetchLimit->Value());
    } catch (const ERQDatabaseException &e) {
        ShowInfo(QStringLiteral("Failed to fetch records: %1").arg(e.Message()));
    }
    FSearching = false;
    // FTotal is the number the search call returned, FRead the number of records it put into
    // FList. The status bar shows them as FRead of FTotal.
    FRead = FList->Count();
    ShowResult();
    UpdateFetch();
    UpdateActions();
    UpdateStatusBar();
}

namespace {

// A stored time as the grid shows it (the text itself where it is none); the records of a search mostly
// share their times, so the last one is kept.
QString ShownDateTime(const QString &Stored)
{
    thread_local QString lastStored, lastShown;
    // A null string compares equal to an empty one, and lastStored starts as null, so a null text
    // is kept out of the shortcut.
    if (Stored == lastStored && !Stored.isNull())
        return lastShown;
    QString shown = Stored;
    if (TDateTime t; TryDBStrToDateTime(Stored, t))
        shown = DateTimeToIsoStr(t);
    lastStored = Stored;
    lastShown = shown;
    return shown;
}

} // namespace

// Gives the texts of one grid row, one per entry of FColumns, empty where the record lacks the
// key. FColumnAt remembers between calls where each column's field stood; it is a hint and not
// relied on without a check.
QStringList TCampRecForm::RowCells(const TCallRecord &Record) const
{
    QStringList cells;
    cells.reserve(FColumns.size());
    // The records of one search hold their keys in one order: each column's place is found once and
    // checked on every record.
    if (FColumnAt.size() != FColumns.size())
        FColumnAt = QList<int>(FColumns.size(), -1);
    const int fields = Record.FieldCount();
    for (qsizetype c = 0; c < FColumns.size(); ++c) {
        const QString &key = FColumns.at(c);
        int at = FColumnAt.at(c);
        // The name check catches a place that no longer fits, after a change of columns or for a
        // record with other fields, and the fields are then searched again. A key the record lacks
        // is stored as -1, so the next record is searched too.
        if (at < 0 || at >= fields || Record.FieldKey(at).DBName() != key) {
            at = -1;
            for (int i = 0; i < fields; ++i)
                if (Record.FieldKey(i).DBName() == key) {
                    at = i;
                    break;
                }
            FColumnAt[c] = at;
        }
        const TUdata *f = at >= 0 ? &Record.FieldKey(at) : nullptr;
        QString text;
        if (f) {
            // A value from a value set is shown by its text; the record status is the exception
            // and shows its stored word, the one given in brackets at the status boxes.
            text = f->HasValueSet() && key != QLatin1String("outboundRecordStatus")
                       ? Record.FieldValueTextAt(at)
                       : Record.FieldValueAt(at);
            if (f->GetDataType() == udDateTime)
                text = ShownDateTime(text);
            // A record names its campaign by key; the administrator knows the campaign by its name.
            if (key == QLatin1String("campaignName") && FCampaigns)
                if (const TCampaign *c = FCampaigns->FindCampaign(text))
                    text = c->GuiName();
        }
        cells << std::move(text);
    }
    return cells;
}

// The record goes in as the row's object. That is how CallRecordOfRow gets from a row to its
// record and RowOf from a record to its row, so the record must live as long as the row.
void TCampRecForm::AddRecordRow(TCallRecord *Record)
{
    cggRecords->AddRow(Record, RowCells(*Record));
}

// In the area mode the columns depend on the result, so they are set before the rows are written,
// and the widths are fitted last, when the cells have their texts. With a campaign the format has
// already set both.
void TCampRecForm::ShowResult()
{
    if (!FCampaign)
        AreaColumns();
    FillGrid();
    // The area's columns have no stored widths: they fit their captions and cells.
    if (!FCampaign)
        FitRecordColumns(*cggRecords);
}

// Writes the rows anew from FList, after a search or a change of format. The work is held between
// BeginUpdate and EndUpdate so that the grid is not updated for each row.
void TCampRecForm::FillGrid()
{
    cggRecords->BeginUpdate();
    cggRecords->Clear();
    for (int i = 0; i < FList->Count(); ++i)
        AddRecordRow(FList->GetItem(i));
    cggRecords->EndUpdate(true);
}

// The cells are copies of the record's values, so a changed record needs this call to show. A row
// without a record is left alone.
void TCampRecForm::FillRow(int ARow)
{
    if (const TCallRecord *r = CallRecordOfRow(cggRecords, ARow))
        cggRecords->SetRowCells(ARow, RowCells(*r));
}

int TCampRecForm::SelectedRowCount() const
{
    return SelectedCallRecordRows(cggRecords);
}

QList<TCallRecord *> TCampRecForm::SelectedRecords() const
{
    return SelectedCallRecords(cggRecords);
}

// Enables the actions by what the selected records allow; the buttons follow their actions. Adding
// needs the campaign mode, since a new record is made from the template of FCampaign, and
// duplicating also needs a selection. Call it after a change of selection, mode or records.
void TCampRecForm::UpdateActions()
{
    const QList<TCallRecord *> records = SelectedRecords();
    EnableCallRecordActions(records, {{actEdit, croEdit},
                                      {actClose, croClose},
                                      {actDelete, croDelete},
                                      {actPause, croPause},
                                      {actUnpause, croUnpause}});
    btnAdd->setEnabled(rbCampaign->isChecked());
    actDup->setEnabled(btnAdd->isEnabled() && !records.isEmpty());
    btnExport->setEnabled(FList && FList->Count() > 0);
}

// An index outside the panels gives an empty text, because value() returns null there.
QString TCampRecForm::Panel(int Index) const
{
    return FPanels.value(Index) ? FPanels.at(Index)->text() : QString();
}

// Writes the panels from FTotal, FRead, FList and the selection. After a search that returned 2500
// and read 100, with 3 records selected, they read "Fetched: 100 of 2500 Selected: 3 of 100". The
// last number follows FList, so it changes as records are added or deleted, while the fetched
// numbers stay until the next search.
void TCampRecForm::UpdateStatusBar()
{
    const bool searched = FTotal >= 0;
    FPanels[0]->setText(searched ? QStringLiteral("Fetched") + QLatin1Char(':') : QString());
    FPanels[1]->setText(!searched ? QString()
                        : FRead == 10001 ? QStringLiteral(">") + QString::number(10000)
                                         : QString::number(FRead));
    FPanels[2]->setText(searched ? QStringLiteral("of") : QString());
    FPanels[3]->setText(searched ? QString::number(FTotal) : QString());
    const bool any = FList && FList->Count() > 0;
    FPanels[4]->setText(any ? QStringLiteral("Selected") + QLatin1Char(':') : QString());
    FPanels[5]->setText(any ? QString::number(SelectedRecords().size()) : QString());
    FPanels[6]->setText(any ? QStringLiteral("of") : QString());
    FPanels[7]->setText(any ? QString::number(FList->Count()) : QString());
    FPanels[8]->setText(FSearching ? QStringLiteral("Searching") + QStringLiteral("...")
                        : searched ? QString()
                                   : QStringLiteral("No search has been performed yet."));
}

// Counts the selected records the operation may be done on and asks the user when needed; false
// means stop. With 5 rows selected and 3 records that may be paused, the question names 3 records
// and reports 2 as inapplicable. Applicable is set whatever the answer.
bool TCampRecForm::ConfirmBulkOperation(TCallRecOperation Operation, int &Applicable)
{
    const QList<TCallRecord *> records = SelectedRecords();
    Applicable = 0;
    for (const TCallRecord *r : records)
        if (dynamic_cast<const TCampaignRecord *>(r) && r->GetMayDo(Operation))
            ++Applicable;
    const int inapplicable = SelectedRowCount() - Applicable;
    const bool final = Operation == croDelete || Operation == croClose;
    // One record and nothing left out needs no question, unless the operation is a close or
    // delete, which cannot be undone.
    if (!final && Applicable <= 1 && inapplicable == 0)
        return true;
    QString text = QStringLiteral("You are about to %1 %2 records.")
                       .arg(CallRecOperationNames().at(Operation).toLower())
                       .arg(Applicable);
    if (inapplicable > 0)
        text += QStringLiteral("\n(") + QStringLiteral("%1 records are inapplicable for the operation.").arg(inapplicable) +
                QStringLiteral(")");
    if (final)
        text += QStringLiteral("\n") + QStringLiteral("This operation can not be undone.");
    return AskOkCancel(text);
}

// Runs the operation on the selected rows from top to bottom. Records it does not apply to are
// passed over but still move the progress bar, whose range is the number of selected rows.
void TCampRecForm::RunOperation(TCallRecOperation Operation)
{
    int applicable = 0;
    if (!ConfirmBulkOperation(Operation, applicable))
        return;
    // The range is copied, so the loop and the refresh afterwards work on the same rows whatever
    // happens to the selection in between.
    const TGridRect sel = cggRecords->Selection();
    pbTotal->setRange(0, SelectedRowCount());
    pbTotal->setValue(0);
    pbTotal->show();
    int worked = 0;
    // A refusal stops at its record; what was worked on is read again before it goes on.
    auto refresh = [&] {
        // If no record was worked on, there is nothing to read again. Otherwise the records are
        // refreshed first and the rows written after, since the cells are copied from the records.
        if (worked > 0) {
            FList->RefreshRecords();
            for (int r = sel.Top; r <= sel.Bottom; ++r)
                FillRow(r);
        }
        pbTotal->hide();
        UpdateActions();
        UpdateStatusBar();
    };
    try {
        for (int r = sel.Top; r <= sel.Bottom; ++r) {
            TCallRecord *record = CallRecordOfRow(cggRecords, r);
            if (record && dynamic_cast<TCampaignRecord *>(record) && record->GetMayDo(Operation)) {
                TCallRecord::ApplyOperation(*record, Operation, nullptr);
                // Counted after ApplyOperation returns, so a record whose operation threw is not
                // counted as worked on.
                ++worked;
            }
            pbTotal->setValue(pbTotal->value() + 1);
        }
    } catch (const std::exception &e) {
        // The refusal stops the operation at its record: what was done is shown first, then the message.
        refresh();
        AdminEventsException(e, TStackTraceHlp::ExceptionStackTrace(e), QStringLiteral("TCampRecForm"));
        return;
    }
    refresh();
}

// Deletes the selected records that may be deleted. Unlike RunOperation, it goes on after a
// refusal, so one refused record does not hold back the rest.
void TCampRecForm::DeleteSelected()
{
    int applicable = 0;
    if (!ConfirmBulkOperation(croDelete, applicable))
        return;
    const TGridRect sel = cggRecords->Selection();
    for (int r = sel.Top; r <= sel.Bottom; ++r) {
        TCallRecord *record = CallRecordOfRow(cggRecords, r);
        if (record && dynamic_cast<TCampaignRecord *>(record) && record->GetMayDo(croDelete)) {
            try {
                TCallRecord::ApplyOperation(*record, croDelete, nullptr);
            } catch (const ERQException &) {
                // An erase the server refused keeps its row.
            }
        }
    }
    // The rows are removed in one step after the loop; removing them inside it would shift the row
    // numbers still to be visited.
    DropErasedCallRecords(cggRecords, sel, *FList);
    UpdateActions();
    UpdateStatusBar();
}

// Makes the record form on first use and keeps it for later adding, editing and duplicating. The
// window owns it, so callers must not delete it.
TCallRecordAddFrm *TCampRecForm::RecordForm()
{
    if (!FRecordFrm)
        FRecordFrm = std::make_unique<TCallRecordAddFrm>(this);
    return FRecordFrm.get();
}

// Lets the user fill in a copy of the campaign's template record. A null result adds nothing;
// otherwise the new record goes into FList first and then gets its grid row. Needs a campaign,
// which is why btnAdd is off outside the campaign mode.
void TCampRecForm::AddRecord()
{
    TCallRecordAddFrm *form = RecordForm();
    form->setWindowTitle(QStringLiteral("Create campaign record"));
    if (TCallRecord *record = form->EditCopy(*FList->GetCampTemplate(FCampaign))) {
        FList->Insert(0, record);
        AddRecordRow(record);
        UpdateActions();
        UpdateStatusBar();
    }
}

// Edits the selected records in the shared form; the callback rewrites the grid row of each record
// it is given. The actions are set again afterwards because an edit can change what a record
// allows.
void TCampRecForm::EditSelected()
{
    const QList<TCallRecord *> records = SelectedRecords();
    if (records.isEmpty())
        return;
    if (!EditCallRecords(*RecordForm(), records, SelectedRowCount() == 1, FUdataList,
                         [this](TCallRecord *r) { FillRow(cggRecords->RowOf(r)); }))
        return;
    UpdateActions();
}

// The callback takes each copy as it comes: into FList first, then into the grid. Each goes to the
// front of the list, so copies A and then B leave the list starting B, A.
void TCampRecForm::DuplicateSelected()
{
    const QList<TCallRecord *> records = SelectedRecords();
    if (records.isEmpty())
        return;
    if (!DuplicateCallRecords(*RecordForm(), records, SelectedRowCount() == 1, FUdataList,
                              [this](TCallRecord *copy) {
                                  FList->Insert(0, copy);
                                  AddRecordRow(copy);
                              }))
        return;
    UpdateActions();
    UpdateStatusBar();
}

// Writes the grid as displayed, with tabs between the cells and a header made from the
// organisation area, which may be null. An error while writing is shown as a message and the
// window stays open.
void TCampRecForm::Export()
{
    const TRQObject *area = FCampaigns ? FCampaigns->OrgArea() : nullptr;
    try {
        cggRecords->FileExport(QStringLiteral("Campaigns") + QStringLiteral(".xls"),
                               CallRecordsExportHeader(area), QStringLiteral("\t"));
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
}
