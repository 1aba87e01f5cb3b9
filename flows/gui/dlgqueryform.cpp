/*
 * Edits one query object of a dialogue flow: its destination, the procedure it calls, the
 * parameters bound to each position and, for external destinations, the database or URL with its
 * login. SetObject loads the controls and starts a chain that user changes join further down:
 * cbDestChange refills the procedures, cbProcChange settles the call, ShowParams fills the two
 * grids. FFilling is raised while code changes the combos, so that their signals do not restart
 * the chain. Parameter bindings and the query table go straight into the query, while the call,
 * the active flag and the connection data wait for ControlsToObject. A name typed for an external
 * destination creates one pending call, FNewCall, which the destructor removes if it is still new.
 */
#include "dlgqueryform.h"

#include "callparameditor.h"
#include "dialoguefrm.h"
#include "exitsframe.h"
#include "notememo.h"
#include "querycallform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/querydata.h"
#include "flows/queryexturl.h"
#include "flows/queryobject.h"
#include "model/modelsession.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/pulltab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Qt::UserRole itself holds the object pointer that addItem stores, so the extra texts start one
// role higher.
constexpr int DqUrlRole = Qt::UserRole + 1;
constexpr int DqDescriptionRole = Qt::UserRole + 2;

// Reads back the address stored by DqPointer. The cast is unchecked, so T must be the type that
// was put into this combo. An index of -1 gives null, and so does an entry stored with a null
// pointer, such as the empty first entry of cbInParam.
template <typename T> T *DqItemObject(const QComboBox *Box, int Index)
{
    return Index < 0 ? nullptr : static_cast<T *>(Box->itemData(Index).value<void *>());
}

template <typename T> T *DqCurrentObject(const QComboBox *Box)
{
    return DqItemObject<T>(Box, Box->currentIndex());
}

// Stores the bare address as void*, the type DqItemObject asks for. It also lets findData look up
// an entry by the identity of its object instead of by its text.
QVariant DqPointer(const void *Object)
{
    return QVariant::fromValue(const_cast<void *>(Object));
}

// The entries of the URL list: the address on the first line, then, when there is room, a dotted line and
// the description in italics between double quotes.
class TDqUrlDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette &pal = Option.palette;
        // The view uses the same painter for the other entries, so the pens and fonts set here
        // must be undone by the restore at the end.
        Painter->save();
        Painter->fillRect(Option.rect, selected ? pal.highlight() : pal.base());
        const QColor text = selected ? pal.highlightedText().color() : pal.text().color();
        // The text is inset by 2 pixels on either side, which are the 4 pixels that sizeHint adds
        // to the width.
        const QRect r = Option.rect.adjusted(2, 0, -2, 0);
        const QFontMetrics fm(Option.font);
        const int line = fm.height();
        Painter->setPen(text);
        Painter->setFont(Option.font);
        Painter->drawText(QRect(r.left(), r.top(), r.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(Index.data(DqUrlRole).toString(), Qt::ElideRight, r.width()));
        const QString description = Index.data(DqDescriptionRole).toString();
        // With a line height of 16 the second line needs 35 pixels; sizeHint asks for 36 when
        // there is a description and 18 when there is none. A row that is too low shows just the
        // address.
        if (!description.isEmpty() && r.height() >= 2 * line + 3) {
            QPen dotted(pal.color(QPalette::Disabled, QPalette::Text));
            dotted.setStyle(Qt::DotLine);
            Painter->setPen(dotted);
            Painter->drawLine(r.left(), r.top() + line + 1, r.right(), r.top() + line + 1);
            QFont italic = Option.font;
            italic.setItalic(true);
            Painter->setFont(italic);
            // The pen is still the dotted one of the separator and has to go back to the text
            // colour first.
            Painter->setPen(text);
            Painter->drawText(QRect(r.left(), r.top() + line + 3, r.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(italic).elidedText(QStringLiteral("\"%1\"").arg(description), Qt::ElideRight,
                                                              r.width()));
        }
        if (Option.state & QStyle::State_HasFocus && selected) {
            QPen focus(text);
            focus.setStyle(Qt::DotLine);
            Painter->setPen(focus);
            Painter->setBrush(Qt::NoBrush);
            // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width
            // and height, so the rectangle is made smaller to stay inside the entry.
            Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
        Painter->restore();
    }

    // Has to agree with paint: the two-line height of 2 * line + 4 must not fall below the 2 *
    // line + 3 that paint tests for, or descriptions would no longer be drawn. The description is
    // measured upright and without its quotes, and 12 pixels are added to its width.
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QFontMetrics fm(Option.font);
        const bool twoLines = !Index.data(DqDescriptionRole).toString().isEmpty();
        const int width = std::max(fm.horizontalAdvance(Index.data(DqUrlRole).toString()),
                                   fm.horizontalAdvance(Index.data(DqDescriptionRole).toString()) + 12);
        return {width + 4, twoLines ? 2 * fm.height() + 4 : fm.height() + 2};
    }
};

QLabel *DqLabel(const QString &Text, const char *Name, QWidget *Parent)
{
    auto *label = new QLabel(Text, Parent);
    label->setObjectName(QString::fromLatin1(Name));
    return label;
}

QLineEdit *DqEdit(const char *Name, QWidget *Parent)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    return edit;
}

} // namespace

// Builds the three pages first and connects the signals at the end, so filling the combos here
// does not reach handlers that need a query object. What depends on the user's rights, such as
// grid editors and delete handlers, is decided once, here.
TfrmDlgQuery::TfrmDlgQuery(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgQuery"));
    // Covers the right level alone. Whether read-only display was requested is asked later,
    // through Editable().
    const bool editable = RightLevel() >= alModify;
    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    pcPages = new QTabWidget(pnlClient);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    layout->addWidget(pcPages);

    // --- General settings ---
    tabCommon = new QWidget;
    tabCommon->setObjectName(QStringLiteral("tabCommon"));
    pcPages->addTab(tabCommon, QStringLiteral("General settings"));
    auto *common = new QGridLayout(tabCommon);
    lblDestination = DqLabel(QStringLiteral("Destination / query receiver"), "lblDestination", tabCommon);
    cbDest = new QComboBox(tabCommon);
    cbDest->setObjectName(QStringLiteral("cbDest"));
    // The receiver's number travels as item data, so Receiver() and the lookup in SetObject do not
    // depend on the order of the list.
    for (int receiver : QueryReceiverOrder())
        cbDest->addItem(QueryReceiverText(receiver), receiver);
    // Adding the first entry to an empty combo selects it; this goes back to no destination
    // chosen.
    cbDest->setCurrentIndex(-1);
    lblDestination->setBuddy(cbDest);
    lblProc = DqLabel(QStringLiteral("Procedure"), "lblProc", tabCommon);
    cbProc = new QComboBox(tabCommon);
    cbProc->setObjectName(QStringLiteral("cbProc"));
    // Pressing Enter must not add the typed text as an entry without an object. cbProcExit adds
    // the entry for a new call itself, with its pointer.
    cbProc->setInsertPolicy(QComboBox::NoInsert);
    cbProc->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblProc->setBuddy(cbProc);
    btnQCalls = new QPushButton(QStringLiteral("..."), tabCommon);
    btnQCalls->setObjectName(QStringLiteral("btnQCalls"));
    btnQCalls->setFixedWidth(28);
    // Keeps Enter in another field from pressing this button and opening the window with the
    // calls.
    btnQCalls->setAutoDefault(false);
    auto *proc = new QHBoxLayout;
    proc->setContentsMargins(0, 0, 0, 0);
    proc->addWidget(cbProc, 1);
    proc->addWidget(btnQCalls);
    edtDescription = DqEdit("edtDescription", tabCommon);
    memProcHint = new TExMemo(tabCommon);
    memProcHint->setObjectName(QStringLiteral("memProcHint"));
    memProcHint->setMinimumHeight(48);
    chEnabled = new QCheckBox(QStringLiteral("Active"), tabCommon);
    chEnabled->setObjectName(QStringLiteral("chEnabled"));
    fmeExits = new TDlgExitsFrame(tabCommon);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(90);
    common->addWidget(lblDestination, 0, 0);
    common->addWidget(cbDest, 0, 1);
    common->addWidget(lblProc, 1, 0);
    common->addLayout(proc, 1, 1);
    common->addWidget(edtDescription, 2, 1);
    common->addWidget(memProcHint, 3, 1);
    common->addWidget(chEnabled, 4, 1);
    common->addWidget(fmeExits, 5, 0, 1, 2);
    common->setColumnStretch(1, 1);
    common->setRowStretch(5, 1);

    // --- Parameters ---
    tabParams = new QWidget;
    tabParams->setObjectName(QStringLiteral("tabParams"));
    pcPages->addTab(tabParams, QStringLiteral("Parameters"));
    auto *params = new QVBoxLayout(tabParams);
    pnlQueryKey = new QWidget(tabParams);
    pnlQueryKey->setObjectName(QStringLiteral("pnlQueryKey"));
    auto *key = new QHBoxLayout(pnlQueryKey);
    key->setContentsMargins(0, 0, 0, 0);
    lblTable = DqLabel(QStringLiteral("Query table"), "lblTable", pnlQueryKey);
    cbTable = new QComboBox(pnlQueryKey);
    cbTable->setObjectName(QStringLiteral("cbTable"));
    lblTable->setBuddy(cbTable);
    chAdvanced = new QCheckBox(QStringLiteral("Expert"), pnlQueryKey);
    chAdvanced->setObjectName(QStringLiteral("chAdvanced"));
    chAdvanced->setToolTip(QStringLiteral("Bypass query table definition and use custom input and output parameters."));
    key->addWidget(lblTable);
    key->addWidget(cbTable, 1);
    key->addWidget(chAdvanced);
    // Stays hidden until cbProcChange finds a call for local query data. ShowParams reads this
    // visibility to decide how the grids are filled.
    pnlQueryKey->hide();
    params->addWidget(pnlQueryKey);
    sptParams = new QSplitter(Qt::Horizontal, tabParams);
    sptParams->setObjectName(QStringLiteral("sptParams"));
    // Each grid in a pane of its own: the in-place editors live beside the grid, not in the splitter.
    const auto pane = [this](const char *Name) {
        // A widget created with the splitter as its parent becomes its next pane, so the order of
        // the two calls below puts input on the left and output on the right.
        auto *holder = new QWidget(sptParams);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        auto *grid = new TRQGridFrame(holder);
        grid->setObjectName(QString::fromLatin1(Name));
        box->addWidget(grid);
        return grid;
    };
    rqgInParams = pane("rqgInParams");
    rqgOutParams = pane("rqgOutParams");
    params->addWidget(sptParams, 1);
    // Besides being the editor of the input grid, this combo is the master list from which
    // FillOutParamCombo takes its entries, so it has to be filled before an output cell is edited.
    cbInParam = new QComboBox(this);
    cbInParam->setObjectName(QStringLiteral("cbInParam"));
    cbInParam->hide();
    cbOutParam = new QComboBox(this);
    cbOutParam->setObjectName(QStringLiteral("cbOutParam"));
    cbOutParam->hide();
    cpeValue = new TfmeCallParamEditor(this);
    cpeValue->setObjectName(QStringLiteral("cpeValue"));
    cpeValue->hide();
    pnlHelp = new QWidget(tabParams);
    pnlHelp->setObjectName(QStringLiteral("pnlHelp"));
    auto *help = new QHBoxLayout(pnlHelp);
    help->setContentsMargins(2, 2, 2, 2);
    lblQCallHelp = DqLabel(QString(), "lblQCallHelp", pnlHelp);
    btnHelp = new QToolButton(pnlHelp);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setText(QStringLiteral("?"));
    btnHelp->setToolTip(QStringLiteral("Extended query call description"));
    help->addWidget(lblQCallHelp, 1);
    help->addWidget(btnHelp);
    params->addWidget(pnlHelp);
    ptbHelp = new TPullTab(tabParams);
    ptbHelp->setObjectName(QStringLiteral("ptbHelp"));
    ptbHelp->SetDirection(tdUp);
    ptbHelp->SetBuddy(pnlHelp, baBottom);

    // Settings shared by both grids. A row stands for a parameter position, so the position column
    // cannot be edited, sorting is off and no empty row is kept at the end.
    const auto setUpGrid = [&](TRQGridFrame *Grid, const QStringList &Captions, const QString &Group, int ElasticCol) {
        Grid->SetColCount(int(Captions.size()));
        Grid->SetCaptions(Captions);
        Grid->SetNoEdit(pcPos, true);
        Grid->SetElastic(ElasticCol, 1);
        Grid->SetEmptyEnding(false);
        Grid->AddSuperCaption(Group, 0, int(Captions.size()));
        Grid->SetSorted(false);
        Grid->SetColumnClick(false);
        // The hint is set for the parameter column of rows that carry a query parameter; elsewhere
        // Info stays as the grid passed it.
        Grid->OnCellHint = [](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Info) {
            auto *p = dynamic_cast<TQueryParameter *>(Sender->RQObjects(ARow));
            if (ACol == pcParam && p)
                Info.HintStr = CallParamHint(p->CallParameter());
        };
    };
    setUpGrid(rqgInParams, {QStringLiteral("#"), QStringLiteral("Parameter")}, QStringLiteral("Input"), pcParam);
    setUpGrid(rqgOutParams, {QStringLiteral("#"), QStringLiteral("Parameter"), QStringLiteral("Default value")},
              QStringLiteral("Output"), pcDefault);
    // Just marks the cell. Refusing a bad value is the job of the OnEditChecked handler further
    // down.
    rqgOutParams->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = ACol == pcDefault && DefaultValueState(ARow) != 0 ? vsInvalid : vsNormal;
    };
    if (editable) {
        const auto unbind = [this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
            Action = Sender->RQObjects(ARow) ? daMark : daNone;
            // The grid first asks with Query set and is told daMark if the row has an object. The
            // unbinding is done by the call without Query, which then answers daNone so that the
            // grid removes nothing.
            if (Query || Action == daNone)
                return;
            // The row stays: its position is only unbound.
            UnbindRow(Sender, ARow);
            Action = daNone;
        };
        rqgInParams->SetControl(pcParam, cbInParam);
        rqgInParams->SetOnDel(unbind);
        rqgInParams->SetOnEditQuery([](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
            CanEdit = ACol == pcParam && Sender->RQObjects(ARow) && !Sender->ReadOnly();
        });
        // Once the cell's edit is done, the chosen entry is written to the query parameter at
        // once, without waiting for ControlsToObject.
        rqgInParams->OnEditChecked = [this](TRQGridFrame *Sender, int ACol, int ARow, const QString &, const QString &, TValueState) {
            if (ACol == pcParam)
                ParamComboLeft(Sender, cbInParam, ARow);
        };
        rqgOutParams->SetControl(pcParam, cbOutParam);
        // Must come before OnEditChecked is copied into valueDone below, as attaching is what
        // gives the grid the value editor's handler. In the other order, accepted values would not
        // be passed on to it.
        cpeValue->AttachToGrid(rqgOutParams, pcDefault);
        rqgOutParams->SetOnDel(unbind);
        rqgOutParams->SetOnEditQuery([this](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
            auto *p = dynamic_cast<TQueryParameter *>(Sender->RQObjects(ARow));
            // A default value can be edited when the position is bound to a call parameter and the
            // value editor accepts it; the binding itself needs just a row with an object.
            CanEdit = p && !Sender->ReadOnly() &&
                      (ACol == pcParam || (ACol == pcDefault && p->CallParameter() && cpeValue->CanEdit(p, true)));
        });
        rqgOutParams->SetOnEditCell([this](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
            if (ACol == pcParam) {
                // The choice depends on what the other rows are bound to at this moment, so the
                // list is built anew each time a cell is opened.
                FillOutParamCombo(ARow);
                Editor = cbOutParam;
            } else if (ACol == pcDefault) {
                Editor = cpeValue->BindObject(Sender, Sender->RQObjects(ARow), ARow, ACol);
            }
        });
        // An output parameter's default is optional: emptied, it is no default.
        rqgOutParams->OnNumberMayBeEmpty = [](int ACol, int) { return ACol == pcDefault; };
        // The value editor's own handler writes the value: only one that passes the value rule reaches it.
        TEditCheckedEvent valueDone = rqgOutParams->OnEditChecked;
        rqgOutParams->OnEditChecked = [this, valueDone](TRQGridFrame *Sender, int ACol, int ARow, const QString &OldVal,
                                                        const QString &NewVal, TValueState State) {
            if (ACol == pcParam) {
                ParamComboLeft(Sender, cbOutParam, ARow);
                return;
            }
            if (ACol != pcDefault)
                return;
            QString error;
            auto *p = dynamic_cast<TQueryParameter *>(Sender->RQObjects(ARow));
            // A row without a query parameter has no rule to check against and goes straight to
            // the value editor's handler.
            if (!p || p->CheckValue(NewVal, error)) {
                if (valueDone)
                    valueDone(Sender, ACol, ARow, OldVal, NewVal, State);
                return;
            }
            // The refused value has not reached the parameter: valueDone was not called.
            DefaultValueLeft(ARow, OldVal, error);
        };
    } else {
        // Without the right to modify, no editors or delete handlers are attached, and the grids
        // serve for display.
        rqgInParams->SetReadOnly(true);
        rqgOutParams->SetReadOnly(true);
    }

    // --- External database or URL ---
    tabExt = new QWidget;
    tabExt->setObjectName(QStringLiteral("tabExt"));
    // The title stays empty here because cbDestChange sets it to the text of the external receiver
    // in use.
    pcPages->addTab(tabExt, QString());
    auto *ext = new QGridLayout(tabExt);
    lblExtDBServer = DqLabel(QStringLiteral("Database server name"), "lblExtDBServer", tabExt);
    edtExtDBServer = DqEdit("edtExtDBServer", tabExt);
    lblExtDBName = DqLabel(QStringLiteral("Database name"), "lblExtDBName", tabExt);
    edtExtDBName = DqEdit("edtExtDBName", tabExt);
    lblExtUrl = DqLabel(QStringLiteral("URL"), "lblExtUrl", tabExt);
    cbExtUrl = new QComboBox(tabExt);
    cbExtUrl->setObjectName(QStringLiteral("cbExtUrl"));
    // A combo does not take ownership of its delegate, so making the combo its parent is what gets
    // it deleted.
    cbExtUrl->setItemDelegate(new TDqUrlDelegate(cbExtUrl));
    lblExtUser = DqLabel(QStringLiteral("Username"), "lblExtUser", tabExt);
    edtExtUser = DqEdit("edtExtUser", tabExt);
    lblExtPwd = DqLabel(QStringLiteral("Password"), "lblExtPwd", tabExt);
    edtExtPwd = DqEdit("edtExtPwd", tabExt);
    edtExtPwd->setEchoMode(QLineEdit::Password);
    chShowPwd = new QCheckBox(QStringLiteral("Show password"), tabExt);
    chShowPwd->setObjectName(QStringLiteral("chShowPwd"));
    const QList<QPair<QLabel *, QWidget *>> extRows = {{lblExtDBServer, edtExtDBServer}, {lblExtDBName, edtExtDBName},
                                                        {lblExtUrl, cbExtUrl},           {lblExtUser, edtExtUser},
                                                        {lblExtPwd, edtExtPwd}};
    for (int i = 0; i < extRows.size(); ++i) {
        ext->addWidget(extRows.at(i).first, i, 0);
        ext->addWidget(extRows.at(i).second, i, 1);
        extRows.at(i).first->setBuddy(extRows.at(i).second);
    }
    // The five pairs take rows 0 to 4, so the check box lands in row 5 and the empty row 6 takes
    // the spare height.
    ext->addWidget(chShowPwd, int(extRows.size()), 1);
    ext->setColumnStretch(1, 1);
    ext->setRowStretch(int(extRows.size()) + 1, 1);
    pcPages->setTabVisible(pcPages->indexOf(tabExt), false);

    if (editable) {
        edtDescription->setPlaceholderText(QStringLiteral("Short query call description"));
        memProcHint->SetTextHint(QStringLiteral("Extended query call description"));
        btnQCalls->setToolTip(QStringLiteral("Manage query calls for external destination in a separate form."));
    } else {
        // cbProc being disabled matters further on: cbDestChange then keeps it a plain list, and
        // ControlsToObject leaves the query's call alone.
        for (QWidget *w : std::initializer_list<QWidget *>{chEnabled, lblDestination, cbDest, lblProc, cbProc, lblTable,
                                                           cbTable, lblExtDBServer, lblExtDBName, lblExtUrl, cbExtUrl,
                                                           lblExtUser, lblExtPwd})
            w->setEnabled(false);
        btnQCalls->hide();
        // Read-only instead of disabled, so that the texts can still be selected and copied.
        for (QLineEdit *e : {edtExtDBServer, edtExtDBName, edtExtUser, edtExtPwd, edtDescription})
            e->setReadOnly(true);
        chShowPwd->hide();
    }

    connect(cbDest, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            cbDestChange();
    });
    connect(cbProc, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            cbProcChange();
    });
    // While the combo is editable, typing does not change the index, so the text signal is needed
    // to follow it. Picking an entry can raise both signals; cbProcChange gives the same result
    // when run twice.
    connect(cbProc, &QComboBox::editTextChanged, this, [this] {
        if (!FFilling && cbProc->isEditable())
            cbProcChange();
    });
    connect(btnQCalls, &QPushButton::clicked, this, &TfrmDlgQuery::btnQCallsClick);
    connect(btnHelp, &QToolButton::clicked, this, &TfrmDlgQuery::btnHelpClick);
    // clicked comes from the user and not from setChecked, so no FFilling test is needed here.
    connect(chAdvanced, &QCheckBox::clicked, this, &TfrmDlgQuery::chAdvancedClick);
    connect(cbTable, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            cbTableChange();
    });
    connect(cbExtUrl, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            cbExtUrlChange();
    });
    connect(chShowPwd, &QCheckBox::toggled, this, &TfrmDlgQuery::chShowPwdClick);
    // textEdited is raised by typing and not by setText or clear, so SetObject can empty the edit
    // without the password counting as changed.
    connect(edtExtPwd, &QLineEdit::textEdited, this, [this] { FPwdTyped = true; });
    connect(pcPages, &QTabWidget::currentChanged, this, &TfrmDlgQuery::pcPagesChange);
    // These three take over their text on losing focus, which eventFilter passes to their exit
    // handlers.
    for (QWidget *w : std::initializer_list<QWidget *>{cbProc, edtDescription, memProcHint})
        w->installEventFilter(this);
    resize(620, 660);
}

// The order matters: widths are read while the grids are still filled, the editors are closed
// before their rows go, and the pending call is deleted last, when no row or control is going to
// use it again.
TfrmDlgQuery::~TfrmDlgQuery()
{
    // The record the base keeps when the form goes is this editor's own, with its widths.
    GetFormData();
    if (FNote)
        delete FNote.data();
    rqgInParams->HideEditor();
    rqgOutParams->HideEditor();
    rqgInParams->Clear();
    rqgOutParams->Clear();
    DropPendingCall();
}

// Removes a pending call that is still new, first from the query and the flow's list and then from
// memory, so neither keeps a pointer to a deleted object. A call that is no longer new has been
// stored and stays where it is.
void TfrmDlgQuery::DropPendingCall()
{
    if (!FNewCall || !FNewCall->IsNew())
        return;
    // ControlsToObject may already have put the pending call into the query.
    if (FQuery && FQuery->QueryCall() == FNewCall)
        FQuery->SetQueryCall(nullptr);
    if (TDialogFlowList *flows = FQuery ? FQuery->FlowList() : nullptr; flows && flows->HasQueryCalls()) {
        TQueryCallList &calls = flows->GetQueryCalls();
        // The list gives the object up without deleting it, so the delete below is the one that
        // frees it.
        if (const int index = calls.IndexOfObject(FNewCall); index >= 0)
            calls.ExtractByIndex(index);
    }
    delete FNewCall;
    FNewCall = nullptr;
    FChosen = nullptr;
}

// Stricter than the constructor's test: a user with sufficient rights can still have the object
// open for reading, and then nothing may be written to it.
bool TfrmDlgQuery::Editable() const
{
    return RightLevel() >= alModify && !ReadOnlyRequested();
}

// Gives 0 when no destination is chosen; FillProcedures then lists nothing.
int TfrmDlgQuery::Receiver() const
{
    return cbDest->currentIndex() < 0 ? 0 : cbDest->currentData().toInt();
}

// The icon on the tab is itself the record of the mark: cbProcChange sets it and pcPagesChange
// takes it away.
bool TfrmDlgQuery::ParamsMarked() const
{
    return !pcPages->tabIcon(pcPages->indexOf(tabParams)).isNull();
}

// Loads the query into the controls. The combos are filled and preset with FFilling raised, then
// cbDestChange is called once to bring the procedures, the pages and the grids into line. Without
// a query or its flow list the controls stay as they are and the base class handles the call
// alone.
int TfrmDlgQuery::SetObject(TBrowseList *List)
{
    auto *o = List ? dynamic_cast<TQueryObject *>(List->Current()) : nullptr;
    FQuery = o;
    TDialogFlowList *flows = o ? o->FlowList() : nullptr;
    if (!o || !flows)
        return TDlgObjBaseForm::SetObject(List);
    try {
        // If reloading fails, the message is shown and the form goes on with the details the
        // object already has.
        o->ReloadDetails(nullptr);
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    FFilling = true;
    cbInParam->clear();
    // The empty entry with a null pointer lets the user unbind a position by choosing it.
    cbInParam->addItem(QString(), DqPointer(nullptr));
    if (TCallParamList *offered = flows->CallParams().GetList(fotQuery))
        for (int i = 0; i < offered->Count(); ++i)
            cbInParam->addItem(offered->GetItem(i)->GuiName(), DqPointer(offered->GetItem(i)));
    cbExtUrl->clear();
    try {
        TQueryCallExtUrlList &urls = flows->GetQueryCallExtUrls();
        for (int i = 0; i < urls.Count(); ++i) {
            TQueryCallExtUrl *url = urls.GetItem(i);
            cbExtUrl->addItem(url->Address(), DqPointer(url));
            cbExtUrl->setItemData(i, url->Address(), DqUrlRole);
            cbExtUrl->setItemData(i, url->Description(), DqDescriptionRole);
        }
        cbTable->clear();
        TQueryDataTableList &tables = flows->GetQueryDataTables();
        for (int i = 0; i < tables.Count(); ++i)
            cbTable->addItem(tables.GetItem(i)->GuiName(), DqPointer(tables.GetItem(i)));
        // If the query has no table or the table is not in the list, findData gives -1, and
        // ShowParams later takes the first table when one is needed.
        cbTable->setCurrentIndex(cbTable->findData(DqPointer(o->QueryDataKey())));
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    // Filling the list selected its first entry. The stored URL is looked up after cbDestChange,
    // and just for the URL receiver.
    cbExtUrl->setCurrentIndex(-1);
    chEnabled->setChecked(o->ObjectEnabled());
    edtExtDBServer->setText(o->DbServerName());
    edtExtDBName->setText(o->DbName());
    edtExtUser->setText(o->DbUser());
    // A stored password never comes back into the edit: a placeholder stands for it.
    edtExtPwd->clear();
    edtExtPwd->setPlaceholderText(o->DbPassword().isEmpty() ? QString() : QStringLiteral("(stored password)"));
    FPwdTyped = false;
    chShowPwd->setChecked(false);
    TQueryCall *call = o->QueryCall();
    int dest = -1;
    // A query without a call shows no destination. A call whose receiver is not in the list falls
    // back to the first destination.
    if (call) {
        dest = cbDest->findData(call->QueryReceiver());
        if (dest < 0)
            dest = 0;
    }
    cbDest->setCurrentIndex(dest);
    FFilling = false;
    // Called directly, because the index was set while the handler was muted.
    cbDestChange();
    if (Receiver() == qrExternalUrl) {
        bool ok = false;
        // For the URL receiver the database server field holds the id of the URL as text. "17"
        // selects the entry whose Id is 17, while text that is not a number, or an id that is not
        // listed, leaves the choice empty. ControlsToObject writes the field in the same form.
        const int id = o->DbServerName().toInt(&ok);
        int index = -1;
        for (int i = 0; ok && id > 0 && i < cbExtUrl->count(); ++i)
            if (DqItemObject<TQueryCallExtUrl>(cbExtUrl, i)->Id() == id)
                index = i;
        FFilling = true;
        cbExtUrl->setCurrentIndex(index);
        FFilling = false;
        cbExtUrlChange();
    }
    fmeExits->SetObject(o);
    // Fitted to captions and texts; a size record of an earlier editor puts its widths back over them.
    fmeExits->FitColumns(true, true);
    rqgInParams->FitColumns(true, true);
    rqgOutParams->FitColumns(true, true);
    {
        // Going back to the first page here is not the user's choice, so pcPagesChange is not run
        // for it.
        const QSignalBlocker block(pcPages);
        pcPages->setCurrentWidget(tabCommon);
    }
    return TDlgObjBaseForm::SetObject(List);
}

// Lists the flow's calls for the chosen receiver. FFilling is lowered at the end whatever it was
// before, so a caller that still needs it has to raise it again. Adding entries selects the first
// one, so SelectCall has to follow to set the real choice.
void TfrmDlgQuery::FillProcedures()
{
    const int receiver = Receiver();
    FFilling = true;
    cbProc->clear();
    TDialogFlowList *flows = FQuery ? FQuery->FlowList() : nullptr;
    if (flows && receiver > 0) {
        try {
            TQueryCallList &calls = flows->GetQueryCalls();
            for (int i = 0; i < calls.Count(); ++i) {
                TQueryCall *call = calls.GetByIndex(i);
                if (call->QueryReceiver() == receiver)
                    cbProc->addItem(call->GetDisplayText(), DqPointer(call));
            }
        } catch (const ERQException &e) {
            ShowInfo(e.Message());
        }
    }
    FFilling = false;
}

// Falls back to the first entry if the call is not listed, for example when the destination has
// just changed and the query's call belongs to the former one. An empty list leaves nothing
// selected. The change is muted, so the callers run cbProcChange themselves.
void TfrmDlgQuery::SelectCall(TQueryCall *Call)
{
    int index = Call ? cbProc->findData(DqPointer(Call)) : -1;
    if (index < 0 && cbProc->count() > 0)
        index = 0;
    FFilling = true;
    cbProc->setCurrentIndex(index);
    if (cbProc->isEditable())
        cbProc->setEditText(index >= 0 ? cbProc->itemText(index) : QString());
    FFilling = false;
}

void TfrmDlgQuery::cbDestChange()
{
    if (!FQuery)
        return;
    const int receiver = Receiver();
    const bool external = receiver == qrExternalDatabase || receiver == qrExternalUrl;
    const int extIndex = pcPages->indexOf(tabExt);
    pcPages->setTabVisible(extIndex, external);
    if (external)
        pcPages->setTabText(extIndex, QueryReceiverText(receiver));
    FFilling = true;
    // New calls can be typed for external receivers alone, and not while the list is disabled for
    // lack of rights. Switching the mode can change the text, hence the raised FFilling.
    cbProc->setEditable(external && cbProc->isEnabled());
    if (cbProc->isEditable())
        cbProc->setInsertPolicy(QComboBox::NoInsert);
    FFilling = false;
    // The username and password rows are missing from both loops because both external receivers
    // use them.
    for (QWidget *w : std::initializer_list<QWidget *>{lblExtDBServer, edtExtDBServer, lblExtDBName, edtExtDBName})
        w->setVisible(receiver == qrExternalDatabase);
    for (QWidget *w : std::initializer_list<QWidget *>{lblExtUrl, cbExtUrl})
        w->setVisible(receiver == qrExternalUrl);
    FillProcedures();
    SelectCall(FQuery->QueryCall());
    // Has to be set before cbProcChange, which takes a hidden button to mean that typed names may
    // not create a call.
    btnQCalls->setVisible(external && RightLevel() >= alModify);
    cbProcChange();
    lblProc->setEnabled(isEnabled() && RightLevel() >= alModify);
    if (!FFilling)
        ClearHint();
}

// Works out which call the combo stands for, keeps it in FChosen and adjusts the description, the
// help and the parameter page to it. An unknown but valid name for an external receiver becomes
// the pending call. FChosen is what ControlsToObject stores and what ClearHint checks.
void TfrmDlgQuery::cbProcChange()
{
    if (!FQuery)
        return;
    TQueryCall *call = nullptr;
    const QString typed = cbProc->currentText();
    if (!cbProc->isEditable()) {
        call = DqCurrentObject<TQueryCall>(cbProc);
    } else {
        // The typed text has to equal an entry exactly. Otherwise the index is -1 and the call is
        // null, which opens the way to a new one below.
        const int index = cbProc->findText(typed, Qt::MatchExactly);
        call = DqItemObject<TQueryCall>(cbProc, index);
    }
    // Marks the parameter page when the call differs from the one held by the query, since the
    // bindings may then need another look. This runs before a pending call is created, so a new
    // name still counts as null here.
    pcPages->setTabIcon(pcPages->indexOf(tabParams),
                        call != FQuery->QueryCall() && IconList() ? QIcon(IconList()->ilTabSignal.Image(0)) : QIcon());
    TDialogFlowList *flows = FQuery->FlowList();
    // isHidden reports whether the button itself was hidden, so the test also holds while its page
    // is not on screen, when isVisible would be false.
    if (!call && !btnQCalls->isHidden() && btnQCalls->isEnabled() && DialogueFrm() && flows &&
        TRQObject::ValidGuiName(typed)) {
        // The one pending new call takes the typed name.
        if (FNewCall) {
            // Each further keystroke renames the same object. Typing "Get" creates a call named
            // "G", which then becomes "Ge" and "Get", instead of leaving three calls behind.
            FNewCall->SetGuiName(typed);
        } else {
            FNewCall = new TQueryCall(typed, Receiver());
            // The new state makes the descriptions editable below and lets DropPendingCall
            // recognise a call that was not stored.
            FNewCall->SetNew();
            flows->GetQueryCalls().Add(FNewCall);
        }
        call = FNewCall;
    }
    FChosen = call;
    SetErrorColor(cbProc, !call);
    const bool isNew = call && call->IsNew();
    edtDescription->setVisible(isNew);
    {
        const QSignalBlocker block(edtDescription);
        edtDescription->setText(call ? call->Description() : QString());
    }
    memProcHint->setReadOnly(!isNew || !Editable());
    UpdateMemoColor(memProcHint);
    if (call) {
        lblQCallHelp->setText(QStringLiteral("Procedure") + QStringLiteral(": ") + call->GuiName());
        lblQCallHelp->setToolTip(call->Description() + QStringLiteral("|") + call->LongDescription());
        ptbHelp->show();
        cbProc->setToolTip(call->Description());
        {
            const QSignalBlocker block(memProcHint);
            memProcHint->setPlainText(call->LongDescription());
            memProcHint->document()->setModified(false);
        }
        btnHelp->setVisible(!call->LongDescription().isEmpty());
        // A note that is already open follows the change of procedure instead of showing the
        // previous one's text.
        if (FNote) {
            FNote->setWindowTitle(lblQCallHelp->text());
            FNote->SetLines(call->LongDescription().split(QLatin1Char('\n')));
        }
        pnlQueryKey->setVisible(call->QueryReceiver() == qrLocalQueryData);
    } else {
        btnHelp->hide();
        ptbHelp->SetOpen(false);
        ptbHelp->hide();
        lblQCallHelp->clear();
        lblQCallHelp->setToolTip(QString());
        cbProc->setToolTip(QString());
        {
            const QSignalBlocker block(memProcHint);
            memProcHint->clear();
        }
        if (FNote)
            FNote->close();
        pnlQueryKey->hide();
    }
    // Must come after the visibility of pnlQueryKey is settled, because ShowParams chooses its
    // mode by it.
    ShowParams();
    if (!FFilling)
        ClearHint();
}

// On leaving the field, gives the pending call an entry of its own in the list, or renames that
// entry if the call had one already. It does nothing if the text names another listed call or if
// the pending call is not the chosen one.
void TfrmDlgQuery::cbProcExit()
{
    if (!FNewCall || !cbProc->isEditable())
        return;
    const int typedIndex = cbProc->findText(cbProc->currentText(), Qt::MatchExactly);
    if (typedIndex >= 0 && DqItemObject<TQueryCall>(cbProc, typedIndex) != FNewCall)
        return;
    if (FChosen != FNewCall)
        return;
    FFilling = true;
    int index = cbProc->findData(DqPointer(FNewCall));
    if (index < 0) {
        cbProc->addItem(FNewCall->GetDisplayText(), DqPointer(FNewCall));
        index = cbProc->count() - 1;
    } else {
        cbProc->setItemText(index, FNewCall->GetDisplayText());
    }
    cbProc->setCurrentIndex(index);
    // The edit now shows the entry's display text, which is what cbProcChange searches for, so the
    // next run finds this entry instead of treating the text as a new name.
    cbProc->setEditText(cbProc->itemText(index));
    FFilling = false;
}

// The text goes into the call itself on leaving the field, not at ControlsToObject; the edit is
// shown just for new calls.
void TfrmDlgQuery::edtDescriptionExit()
{
    if (FChosen && Editable())
        FChosen->SetDescription(edtDescription->text());
}

void TfrmDlgQuery::memProcHintExit()
{
    // The memo also shows the long text of existing calls, so the new state is tested before
    // anything is written.
    if (FChosen && FChosen->IsNew() && !memProcHint->isReadOnly())
        FChosen->SetLongDescription(memProcHint->toPlainText());
}

void TfrmDlgQuery::ShowParams()
{
    if (!FQuery)
        return;
    // In table mode the rows come from the labels of the query table; in expert mode, or for other
    // receivers, they are plain numbered positions. isVisibleTo tells whether the panel would show
    // on its page, so the answer is right while another page is in front.
    if (pnlQueryKey->isVisibleTo(tabParams) && !chAdvanced->isChecked()) {
        rqgInParams->SetCaptions(pcPos, QStringLiteral("Data label"));
        rqgOutParams->SetCaptions(pcPos, QStringLiteral("Data label"));
        if (cbTable->currentIndex() < 0 && cbTable->count() > 0) {
            // The preset is muted because cbTableChange is called directly below, also when a
            // table was already selected.
            FFilling = true;
            cbTable->setCurrentIndex(0);
            FFilling = false;
        }
        cbTableChange();
        return;
    }
    rqgInParams->SetCaptions(pcPos, QStringLiteral("#"));
    rqgOutParams->SetCaptions(pcPos, QStringLiteral("#"));
    FillParamGrid(rqgInParams, qdIn, {}, false);
    FillParamGrid(rqgOutParams, qdOut, {}, false);
}

void TfrmDlgQuery::chAdvancedClick()
{
    ShowParams();
}

void TfrmDlgQuery::cbTableChange()
{
    // In expert mode the table does not define the rows, so neither the query's table nor the
    // grids are touched.
    if (!FQuery || (pnlQueryKey->isVisibleTo(tabParams) && chAdvanced->isChecked()))
        return;
    auto *table = DqCurrentObject<TQueryDataTable>(cbTable);
    // The table is written to the query at once, which includes the first table that ShowParams
    // picks by itself. In read-only display it merely serves to fill the grids.
    if (Editable())
        FQuery->SetQueryDataKey(table);
    FillParamGrid(rqgInParams, qdIn, table ? table->GetHeader(qdIn) : QStringList(), true);
    FillParamGrid(rqgOutParams, qdOut, table ? table->GetHeader(qdOut) : QStringList(), true);
}

// Builds one row for each position, counted from 1. With the labels "Name" and "City" there are
// two rows, position 1 called "Name" and position 2 called "City"; without labels there are
// QueryParamCount rows showing their numbers. The parameter is attached to its row, and the other
// handlers get it back through RQObjects.
void TfrmDlgQuery::FillParamGrid(TRQGridFrame *Grid, int Direction, const QStringList &Labels, bool ByLabels)
{
    TQueryParams *params = FQuery->GetParams();
    const int count = ByLabels ? int(Labels.size()) : QueryParamCount;
    // An open editor belongs to a row that Clear is about to remove, so it is closed first.
    Grid->HideEditor();
    Grid->BeginUpdate();
    Grid->Clear();
    for (int pos = 1; pos <= count; ++pos) {
        const int row = Grid->AddRow(params->GetParam(pos, Direction));
        Grid->SetCells(pcPos, row, ByLabels ? Labels.at(pos - 1) : QString::number(pos));
        ShowParamRow(Grid, row);
    }
    Grid->EndUpdate(true);
    // No labels means no positions to bind, so the empty grid is disabled.
    Grid->setEnabled(count > 0);
}

// Writes the cells from the query parameter, so after a change the row shows what the object holds
// and not what was typed. The default value column exists in the output grid alone.
void TfrmDlgQuery::ShowParamRow(TRQGridFrame *Grid, int Row)
{
    auto *p = dynamic_cast<TQueryParameter *>(Grid->RQObjects(Row));
    Grid->SetCells(pcParam, Row, p ? p->GuiName() : QString());
    if (Grid == rqgOutParams)
        Grid->SetCells(pcDefault, Row, p ? p->Value() : QString());
    Grid->InvalidateRow(Row);
}

// Clears the binding and keeps the parameter object on its row. For an output the default goes
// too, because it was entered for the call parameter that is now unbound.
void TfrmDlgQuery::UnbindRow(TRQGridFrame *Grid, int Row)
{
    auto *p = dynamic_cast<TQueryParameter *>(Grid->RQObjects(Row));
    if (!p)
        return;
    p->SetCallParameter(nullptr);
    if (Grid == rqgOutParams)
        p->SetValue(QString());
    ShowParamRow(Grid, Row);
}

// Offers a call parameter for one output position at a time. If row 1 is bound to A and row 2 to
// B, editing row 2 offers B but not A: the edited row is left out of the search so that its own
// binding stays selectable.
void TfrmDlgQuery::FillOutParamCombo(int Row)
{
    QSet<const TCallParameter *> taken;
    for (int r = TRQGridFrame::FixedRows(); r < rqgOutParams->RowCount(); ++r)
        if (auto *p = dynamic_cast<TQueryParameter *>(rqgOutParams->RQObjects(r)); p && r != Row && p->CallParameter())
            taken.insert(p->CallParameter());
    cbOutParam->clear();
    for (int i = 0; i < cbInParam->count(); ++i) {
        auto *param = DqItemObject<TCallParameter>(cbInParam, i);
        // The null entry passes the test, so unbinding remains possible. A read-only parameter is
        // not offered as the target of an output.
        if (param && (param->ReadOnly() || taken.contains(param)))
            continue;
        cbOutParam->addItem(cbInParam->itemText(i), cbInParam->itemData(i));
    }
}

void TfrmDlgQuery::ParamComboLeft(TRQGridFrame *Grid, QComboBox *Combo, int Row)
{
    auto *p = dynamic_cast<TQueryParameter *>(Grid->RQObjects(Row));
    if (!p)
        return;
    const int index = Combo->findText(Grid->Cells(pcParam, Row), Qt::MatchExactly);
    // The cell's text decides; the combo's current entry is used when the text is not in the list.
    // The empty entry gives null and so unbinds the position.
    auto *param = DqItemObject<TCallParameter>(Combo, index >= 0 ? index : Combo->currentIndex());
    p->SetCallParameter(param);
    ShowParamRow(Grid, Row);
}

void TfrmDlgQuery::DefaultValueLeft(int Row, const QString &OldVal, const QString &Error)
{
    // OK reopens the cell so that the value can be corrected; Cancel puts the former text back.
    // The parameter keeps its former value either way.
    if (AskOkCancel(Error)) {
        rqgOutParams->Edit(pcDefault, Row);
        return;
    }
    rqgOutParams->SetCells(pcDefault, Row, OldVal);
}

// Returns 0 for nothing to mark, which includes an unbound row and an empty cell, since the
// default is optional. The validation message is dropped because the caller just needs the state.
int TfrmDlgQuery::DefaultValueState(int Row) const
{
    auto *p = dynamic_cast<TQueryParameter *>(rqgOutParams->RQObjects(Row));
    const QString text = rqgOutParams->Cells(pcDefault, Row);
    if (!p || !p->CallParameter() || text.isEmpty())
        return 0;
    QString message;
    return TfmeCallParamEditor::ValidateText(p->CallParameter(), text, message);
}

void TfrmDlgQuery::cbExtUrlChange()
{
    auto *url = DqCurrentObject<TQueryCallExtUrl>(cbExtUrl);
    if (!url)
        cbExtUrl->setToolTip(QStringLiteral("Please select a URL"));
    else if (url->Description().isEmpty())
        cbExtUrl->setToolTip(url->Address());
    else
        cbExtUrl->setToolTip(url->Address() + QStringLiteral("\nDescription: ") + url->Description());
    // Choosing a URL may have met the last open requirement, so the hint is worked out again.
    if (!FFilling)
        ClearHint();
}

void TfrmDlgQuery::chShowPwdClick()
{
    // Only what was typed here shows: the stored password is never in the edit.
    edtExtPwd->setEchoMode(chShowPwd->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TfrmDlgQuery::pcPagesChange()
{
    // Opening the page counts as having seen the changed parameters, so the mark goes away.
    if (pcPages->currentWidget() == tabParams)
        pcPages->setTabIcon(pcPages->indexOf(tabParams), QIcon());
}

// Lets the user manage the calls in a window of their own, then finds the former choice again.
// Pointers to calls do not outlast the window, so everything that holds one is emptied first.
void TfrmDlgQuery::btnQCallsClick()
{
    TDialogFlowList *flows = FQuery ? FQuery->FlowList() : nullptr;
    if (!flows)
        return;
    // The choice is remembered as a flag for the pending call, which this form keeps, and as an id
    // for the others, whose objects are read anew.
    const bool chosePending = FChosen && FChosen == FNewCall;
    const int chosenId = FChosen && !chosePending ? FChosen->Id() : 0;
    // The window drops the catalogue when it closes: the pending call stays out of it meanwhile.
    if (FNewCall && flows->HasQueryCalls()) {
        TQueryCallList &calls = flows->GetQueryCalls();
        if (const int index = calls.IndexOfObject(FNewCall); index >= 0)
            calls.ExtractByIndex(index);
    }
    FChosen = nullptr;
    FFilling = true;
    cbProc->clear();
    FFilling = false;
    {
        // The inner block ends the window's life before the catalogue is read again.
        TfrmQueryCall calls(flows, this);
        calls.move(geometry().center() - calls.rect().center());
        calls.Execute(Receiver());
    }
    // Whatever the answer, the calls come from the catalogue read again now.
    TQueryCall *again = nullptr;
    try {
        TQueryCallList &calls = flows->GetQueryCalls();
        // Returns the pending call to the fresh list, from which FillProcedures then picks it up.
        if (FNewCall)
            calls.Add(FNewCall);
        again = chosePending ? FNewCall : calls.FindCall(chosenId);
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    FillProcedures();
    // If the chosen call was deleted in the window or the reading failed, the query's own call is
    // tried, and SelectCall falls back to the first entry after that.
    SelectCall(again ? again : FQuery->QueryCall());
    cbProcChange();
}

void TfrmDlgQuery::btnHelpClick()
{
    if (!FChosen)
        return;
    // An open note is used again, so there is one at most for this form; it deletes itself on
    // closing.
    if (!FNote) {
        FNote = new TPostItForm(this);
        FNote->setAttribute(Qt::WA_DeleteOnClose);
    }
    FNote->setWindowTitle(lblQCallHelp->text());
    FNote->SetLines(FChosen->LongDescription().split(QLatin1Char('\n')));
    const QRect frame = frameGeometry();
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    // The note stands to the right of the form unless it would cross the screen's edge. With the
    // form from 1180 to 1800, a note 200 wide and a screen ending at 1919, 1801 + 200 is too far,
    // so it goes to 980 on the left.
    QPoint at(frame.right() + 1, frame.top());
    if (screen.isValid() && at.x() + FNote->width() > screen.right())
        at.setX(frame.left() - FNote->width());
    FNote->move(at);
    FNote->show();
}

// Stores what was not written while editing. The bindings, the query table and the descriptions of
// a call are already in their objects by now.
void TfrmDlgQuery::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    TQueryObject *o = FQuery;
    if (!o || !Editable())
        return;
    o->SetObjectEnabled(chEnabled->isChecked());
    // A disabled list leaves the query's call as it is.
    if (cbProc->isEnabled())
        o->SetQueryCall(FChosen);
    // The page is visible for the external receivers alone, so with any other destination the
    // stored connection data is left untouched.
    if (pcPages->isTabVisible(pcPages->indexOf(tabExt))) {
        if (Receiver() == qrExternalDatabase) {
            o->SetDbServerName(edtExtDBServer->text());
            o->SetDbName(edtExtDBName->text());
        } else if (auto *url = DqCurrentObject<TQueryCallExtUrl>(cbExtUrl)) {
            // Stored as text, for example "17" for the id 17, the form SetObject reads. With no
            // URL chosen the former value stays.
            o->SetDbServerName(QString::number(url->Id()));
        }
        o->SetDbUser(edtExtUser->text());
        // An untouched placeholder keeps the stored password.
        if (FPwdTyped)
            o->SetDbPassword(edtExtPwd->text());
    }
}

// Shows the first requirement that is not met, in the order destination, procedure, URL, and
// clears the hint once none is left.
void TfrmDlgQuery::ClearHint()
{
    if (!FQuery) {
        TDlgObjBaseForm::ClearHint();
        return;
    }
    const QPoint at(12, 4);
    if (cbDest->currentIndex() < 0)
        ShowValidationHint(QStringLiteral("Please select destination"), cbDest, at);
    else if (!FChosen)
        ShowValidationHint(QStringLiteral("Please select procedure"), cbProc, at);
    else if (Receiver() == qrExternalUrl && cbExtUrl->currentIndex() < 0)
        ShowValidationHint(QStringLiteral("Please select a URL"), cbExtUrl, at);
    else
        TDlgObjBaseForm::ClearHint();
}

// Creates this editor's own record on first use and fills it from the current layout; later calls
// refill the same record.
TDlgFormData *TfrmDlgQuery::GetFormData()
{
    if (!FMyData) {
        FMyData = new TDlgQueryFormData;
        // The base version is called on purpose: the override in this class would apply the still
        // empty record to the controls.
        TDlgObjBaseForm::SetFormData(FMyData);
    }
    TDlgQueryFormData *data = FMyData;
    TDlgObjBaseForm::GetFormData();
    data->ExitWidths.clear();
    for (int c = 0; c < fmeExits->ColCount(); ++c)
        data->ExitWidths << fmeExits->ColWidth(c);
    // Panes never laid out (the page not opened) tell nothing: the panes kept stay.
    if (const QList<int> panes = sptParams->sizes(); panes.size() == 2 && panes.at(0) > 0 && panes.at(1) > 0)
        data->ParamPanes = panes;
    data->HelpOpen = ptbHelp->Open();
    data->OutCol0Width = rqgOutParams->ColWidth(pcPos);
    return data;
}

// A record of another type leaves FMyData null, and the next GetFormData then creates a matching
// one.
void TfrmDlgQuery::SetFormData(TDlgFormData *Data)
{
    TDlgObjBaseForm::SetFormData(Data);
    auto *data = dynamic_cast<TDlgQueryFormData *>(Data);
    FMyData = data;
    if (!data)
        return;
    // The record may hold more or fewer widths than the grid has columns; columns without one keep
    // their fitted width.
    for (int c = 0; c < std::min<int>(int(data->ExitWidths.size()), fmeExits->ColCount()); ++c)
        fmeExits->SetColWidth(c, data->ExitWidths.at(c));
    // Restored as the panes stood: the splitter is not laid out yet, so its own width says nothing.
    if (data->ParamPanes.size() == 2 && data->ParamPanes.at(0) > 0 && data->ParamPanes.at(1) > 0)
        sptParams->setSizes(data->ParamPanes);
    ptbHelp->SetOpen(data->HelpOpen);
    // A width of 0 means that none was recorded.
    if (data->OutCol0Width > 0)
        rqgOutParams->SetColWidth(pcPos, data->OutCol0Width);
}

// Acts on the loss of focus and still passes the event on, so the widgets get their normal focus
// handling.
bool TfrmDlgQuery::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::FocusOut) {
        if (Watched == cbProc)
            cbProcExit();
        else if (Watched == edtDescription)
            edtDescriptionExit();
        else if (Watched == memProcHint)
            memProcHintExit();
    }
    return TDlgObjBaseForm::eventFilter(Watched, Event);
}

// May be called repeatedly: if an editor is already registered for queries, it stays.
void RegisterQueryObjectEditor()
{
    if (!FlowObjectEditor(fotQuery))
        RegisterFlowObjectEditor(fotQuery, [](QWidget *Owner) { return new TfrmDlgQuery(Owner); });
}
