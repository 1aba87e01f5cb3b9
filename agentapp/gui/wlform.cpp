/*
 * Edits the column layouts of agent waiting lists for one organisation area and contact type, and
 * per waiting list the exceptions to them. LoadArea builds the types of the area, ShowType picks
 * the view, and ShowLayout draws the layout FShown points to. Key choices and moves change that
 * layout at once, but dragged widths live only in the table until TakeOverWidths copies them, so
 * that call comes before saving, reordering or showing another row. Leaving a type or area goes
 * through AskSave. FType, FShown and the grid rows point into objects held by FTypes, so they are
 * let go before those objects are replaced or reverted.
 */
#include "wlform.h"

#include "agentapp/gui/savechanges.h"
#include "agentapp/waitinglists.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The cast is unchecked: it holds because the domain grid is filled only from FType->Domains().
// Constness is dropped so that the column callbacks, which get a const object, can reach the
// layout.
TWLException *WlDomain(const TRQObject &Obj)
{
    return static_cast<TWLException *>(const_cast<TRQObject *>(&Obj));
}

} // namespace

TWLFrm::TWLFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("WLFrm"));
    setWindowTitle(QStringLiteral("&Waiting lists in Quor Agent").remove(QLatin1Char('&')));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    auto *top = new QHBoxLayout;
    lblContactSourceType = new QLabel(QStringLiteral("Contact type"), pnlMain);
    lblContactSourceType->setObjectName(QStringLiteral("lblContactSourceType"));
    cbContactSourceType = new QComboBox(pnlMain);
    cbContactSourceType->setObjectName(QStringLiteral("cbContactSourceType"));
    lblContactSourceType->setBuddy(cbContactSourceType);
    btnExceptions = new QPushButton(QStringLiteral("Exceptions"), pnlMain);
    btnExceptions->setObjectName(QStringLiteral("btnExceptions"));
    top->addWidget(lblContactSourceType);
    top->addWidget(cbContactSourceType, 1);
    top->addWidget(btnExceptions);
    layout->addLayout(top);
    {
        // The item data carries the DBName, which later finds the type in FTypes. If "ivr" is not
        // among the listed types, findData gives -1 and the box starts with no selection. No
        // handler is connected yet, so nothing is loaded here.
        const TContactTypeList types;
        for (int i = 0; i < types.Count(); ++i)
            if (TWLContactTypeList::Listed(types.GetItem(i)->DBName()))
                cbContactSourceType->addItem(types.GetItem(i)->DisplayText(), types.GetItem(i)->DBName());
        cbContactSourceType->setCurrentIndex(cbContactSourceType->findData(QStringLiteral("ivr")));
    }

    cggDomains = new TRQGridFrame(pnlMain);
    cggDomains->setObjectName(QStringLiteral("cggDomains"));
    cggDomains->hide();
    layout->addWidget(cggDomains, 1);
    FDomainBinding = new TListEditor(cggDomains);
    // The rows belong to the contact type, not to the grid: they can't be deleted here, and
    // FreeObject does nothing so that clearing the grid leaves them alive.
    FDomainBinding->CanDelete = [](const TRQObject &) { return false; };
    FDomainBinding->FreeObject = [](TRQObject *) {};
    TEditorColumn name = ReadOnlyColumn(QStringLiteral("Waiting list"), [](const TRQObject &o) { return o.GuiName(); });
    name.Elastic = 1;
    TEditorColumn key = ReadOnlyColumn(QStringLiteral("Short name"), [](const TRQObject &o) { return o.DBName(); });
    key.Elastic = 1;
    TEditorColumn own = CheckBoxColumn(
        QStringLiteral("Exception"), [](const TRQObject &o) { return WlDomain(o)->HasOwnLayout(); },
        [this](TRQObject &o, bool Checked) {
            // Widths dragged so far are stored while the table still shows the layout they belong
            // to.
            TakeOverWidths();
            // A layout given up goes with its exception: nothing may point at it any more.
            if (!Checked && FShown == &WlDomain(o)->Layout())
                FShown = nullptr;
            WlDomain(o)->SetOwnLayout(Checked);
            // Queued, so the table is redrawn only after the grid has finished handling the click
            // on the check box.
            QMetaObject::invokeMethod(this, [this] { ShowCurrentDomain(); }, Qt::QueuedConnection);
        });
    FDomainBinding->SetColumns({name, key, own});
    cggDomains->SetColumnClick(false);
    cggDomains->OnSelChanged = [this](TRQGridFrame *) { RequestShowDomain(); };

    sgUdata = new QTableWidget(1, 1, pnlMain);
    sgUdata->setObjectName(QStringLiteral("sgUdata"));
    sgUdata->setAccessibleName(QStringLiteral("Contact data in the waiting list"));
    sgUdata->verticalHeader()->hide();
    sgUdata->setWordWrap(false);
    sgUdata->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgUdata->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgUdata->setFrameShape(QFrame::NoFrame);
    sgUdata->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgUdata->setSelectionMode(QAbstractItemView::SingleSelection);
    sgUdata->horizontalHeader()->setSectionsMovable(true);
    sgUdata->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgUdata->horizontalHeader()->setStretchLastSection(false);
    // Room for the header, a single row and 2 pixels: a header of 24 and a row of 30 give 56. Both
    // scroll bars are off, so nothing else needs space.
    sgUdata->setFixedHeight(sgUdata->horizontalHeader()->sizeHint().height() + sgUdata->verticalHeader()->defaultSectionSize() + 2);
    sgUdata->installEventFilter(this);
    {
        // Disabled: grey text on the colour halfway between the grid's and the button face's.
        QPalette pal = sgUdata->palette();
        // Each channel is averaged with integer division, so 255 and 240 give 247.
        const QColor a = pal.color(QPalette::Active, QPalette::Base);
        const QColor b = pal.color(QPalette::Active, QPalette::Button);
        const QColor half((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
        pal.setColor(QPalette::Disabled, QPalette::Base, half);
        pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Disabled, QPalette::WindowText));
        sgUdata->setPalette(pal);
    }
    layout->addWidget(sgUdata);
    // A child of the viewport, not of the table, because OpenKeyEditor places it with visualRect,
    // which gives viewport coordinates.
    cbUdata = new QComboBox(sgUdata->viewport());
    cbUdata->setObjectName(QStringLiteral("cbUdata"));
    cbUdata->hide();
    cbUdata->installEventFilter(this);
    lblWidthHelp = new QLabel(QStringLiteral("To set width of columns, drag the column delimiter"), pnlMain);
    lblWidthHelp->setObjectName(QStringLiteral("lblWidthHelp"));
    lblSortHelp = new QLabel(QStringLiteral("To move a column, drag and drop the column in its new position"), pnlMain);
    lblSortHelp->setObjectName(QStringLiteral("lblSortHelp"));
    layout->addWidget(lblWidthHelp);
    layout->addWidget(lblSortHelp);

    connect(sgUdata, &QTableWidget::cellClicked, this, [this](int, int Col) { OpenKeyEditor(Col); });
    // The header is put back before the layout changes, so visual and logical column numbers stay
    // equal. Dragging column 0 to 2 first moves section 2 back to 0, then MoveColumn(0, 2)
    // reorders the layout and redraws. FMoving swallows the second sectionMoved signal that the
    // move back raises.
    connect(sgUdata->horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int From, int To) {
        if (FMoving)
            return;
        // The model moves; the table is drawn again in the model's order.
        FMoving = true;
        sgUdata->horizontalHeader()->moveSection(To, From);
        FMoving = false;
        MoveColumn(From, To);
    });
    connect(cbUdata, &QComboBox::activated, this, [this] { CloseKeyEditor(true); });
    connect(cbContactSourceType, &QComboBox::currentIndexChanged, this, [this] {
        // An unchanged type ends here, so picking the current entry again never asks about saving.
        TWLContactType *chosen = FTypes ? FTypes->FindType(cbContactSourceType->currentData().toString()) : nullptr;
        if (chosen == FType)
            return;
        // When the user stays with the old type, the box is set back with its signals blocked so
        // that this handler doesn't run again.
        if (!AskSave()) {
            const QSignalBlocker block(cbContactSourceType);
            cbContactSourceType->setCurrentIndex(FType ? cbContactSourceType->findData(FType->DBName()) : -1);
            return;
        }
        FType = chosen;
        ShowType();
    });
    // Changes to the type's own layout are settled before the domain view opens, because Cancel in
    // that view reverts the whole type.
    connect(btnExceptions, &QPushButton::clicked, this, [this] {
        if (AskSave())
            EnterDomainView();
    });
    // Refusing the change here keeps the old area, so LoadArea runs only once open changes have
    // been dealt with.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = AskSave(); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    SetClickHandler(btnOK, [this] {
        // A key still being chosen counts as chosen and must be in the layout before it is saved.
        CloseKeyEditor(true);
        QString error;
        if (!Save(error)) {
            ShowSaveFailed(error);
            SetModalResult(0);
            return;
        }
        // In the domain view OK only leads back to the default view; the modal result is set to 0
        // so that the form stays open, as it does after a failed save.
        if (FDomainView) {
            cggDomains->update();
            ShowDefaultView();
            SetModalResult(0);
        }
    });
    SetClickHandler(btnCancel, [this] {
        CloseKeyEditor(false);
        if (!FDomainView)
            return;
        RevertType();
        ShowDefaultView();
        SetModalResult(0);
    });
    LoadArea();
    resize(720, 200);
    FixDefaultHeight();
}

TWLFrm::~TWLFrm()
{
    // FTypes is destroyed right after this body, while the child widgets live on until the base
    // destructor. The grid and its binding therefore let go of the rows now.
    cggDomains->HideEditor();
    cggDomains->Clear();
    FDomainBinding->SetList(nullptr);
}

void TWLFrm::FixDefaultHeight()
{
    // Lifts the limits left by the domain view or by an earlier fixed height before measuring
    // again.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    // The hint of the panel without the hidden domain grid, not the one kept from the domain view.
    for (QWidget *w : {static_cast<QWidget *>(pnlMain), static_cast<QWidget *>(this)})
        if (QLayout *l = w->layout()) {
            l->invalidate();
            l->activate();
        }
    setFixedHeight(sizeHint().height() + 24);
}

void TWLFrm::LoadArea()
{
    // Everything that points into the old types is released before make_unique's result replaces
    // them, since that assignment destroys them. An open key choice is dropped, not applied.
    // FDomainView is kept, so the new area appears in the same view.
    CloseKeyEditor(false);
    cggDomains->Clear();
    FDomainBinding->SetList(nullptr);
    FShown = nullptr;
    FType = nullptr;
    FTypes = std::make_unique<TWLContactTypeList>(AreaFilter->OrgArea());
    FType = FTypes->FindType(cbContactSourceType->currentData().toString());
    ShowType();
}

void TWLFrm::ShowType()
{
    // With no type or no area the layout is null, which leaves one empty, disabled column.
    if (FDomainView)
        FillDomains();
    else
        ShowLayout(FType && AreaFilter->OrgArea() ? &FType->Layout() : nullptr, true);
}

void TWLFrm::ShowLayout(TWLCols *Layout, bool Enabled)
{
    CloseKeyEditor(false);
    FShown = Layout;
    const int n = Layout ? Layout->ColumnCount() : 0;
    const QSignalBlocker block(sgUdata);
    // Keeps the width the user gave the empty last column. The test skips the case where that
    // column has just become a key: with 3 keys the table has 4 columns, and after adding a fourth
    // key 4 > 4 is false, so the old FExtraWidth stays.
    if (sgUdata->columnCount() > n)
        FExtraWidth = sgUdata->columnWidth(sgUdata->columnCount() - 1);
    // One column more than the layout has: the empty one at the end is where a further key is
    // added.
    sgUdata->setColumnCount(n + 1);
    // Empty labels are set on purpose, as Qt would otherwise number the columns.
    sgUdata->setHorizontalHeaderLabels(QStringList(n + 1, QString()));
    for (int i = 0; i <= n; ++i) {
        const TRQObject *key = i < n ? Layout->Column(i) : nullptr;
        auto *item = new QTableWidgetItem(key ? UdataGuiText(key) : QString());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        sgUdata->setItem(0, i, item);
        sgUdata->setColumnWidth(i, key ? std::max(1, TWLCols::Width(key)) : FExtraWidth);
    }
    sgUdata->setEnabled(Enabled && Layout);
}

void TWLFrm::TakeOverWidths()
{
    // A disabled table shows a layout that isn't to be edited from here, so its widths are not
    // written back. The empty extra column lies beyond ColumnCount() and is skipped.
    if (!FShown || !sgUdata->isEnabled())
        return;
    for (int i = 0; i < FShown->ColumnCount() && i < sgUdata->columnCount(); ++i)
        FShown->SetWidth(i, sgUdata->columnWidth(i));
}

void TWLFrm::OpenKeyEditor(int Col)
{
    if (!FShown || !sgUdata->isEnabled() || Col < 0 || Col >= sgUdata->columnCount())
        return;
    // An editor open on another column is closed without applying, then the widths are stored,
    // because choosing a key redraws the table from the layout.
    CloseKeyEditor(false);
    TakeOverWidths();
    const TRQObject *cell = FShown->Column(Col);
    const int n = FShown->ColumnCount();
    QList<TRQObject *> keys;
    for (TRQObject *k : FShown->Available())
        keys << k;
    std::sort(keys.begin(), keys.end(), [](const TRQObject *a, const TRQObject *b) {
        return QString::localeAwareCompare(a->GuiName(), b->GuiName()) < 0;
    });
    const QSignalBlocker block(cbUdata);
    cbUdata->clear();
    if (cell)
        cbUdata->addItem(UdataGuiText(cell), cell->DBName());
    // The empty entry stands for no key. With a single key it is left out on that key's column, so
    // the last key can't be cleared; on the extra column it is offered as soon as one key exists,
    // letting the user back out.
    if (n > 1 || (!cell && n == 1))
        cbUdata->addItem(QString(), QString());
    for (const TRQObject *k : keys)
        cbUdata->addItem(UdataGuiText(k), k->DBName());
    // The first entry is the current key, or the empty entry on the extra column. With no keys at
    // all, it is the first available key.
    cbUdata->setCurrentIndex(0);
    FEditCol = Col;
    const QRect r = sgUdata->visualRect(sgUdata->model()->index(0, Col));
    cbUdata->setGeometry(r.adjusted(0, -1, 0, 1));
    SetComboDropWidth(cbUdata, 0);
    cbUdata->show();
    cbUdata->setFocus();
    cbUdata->showPopup();
}

void TWLFrm::CloseKeyEditor(bool Apply)
{
    // Callers needn't know whether an editor is open: without one the call only resets FEditCol.
    if (FEditCol < 0 || !cbUdata->isVisible()) {
        FEditCol = -1;
        return;
    }
    // FEditCol is reset before hiding and moving the focus, since the focus loss can queue another
    // CloseKeyEditor(true), which then stops at the check above.
    const int col = FEditCol;
    FEditCol = -1;
    cbUdata->hidePopup();
    cbUdata->hide();
    sgUdata->setFocus();
    if (!Apply || !FShown)
        return;
    const QString chosen = cbUdata->currentData().toString();
    const TRQObject *cell = FShown->Column(col);
    if (cell && cell->DBName() == chosen)
        return;
    TRQObject *key = nullptr;
    for (TRQObject *k : FShown->Available())
        if (k->DBName() == chosen)
            key = k;
    // Leaving the extra column empty changes nothing; an empty choice on a filled column goes on
    // and hands SetColumn null.
    if (!key && chosen.isEmpty() && !cell)
        return;
    // A new key inherits the width of the cell it was chosen in. The index is capped at the last
    // column: choosing on column 3 of a layout that now has 4 gives min(3, 3) = 3.
    const int width = sgUdata->columnWidth(col);
    FShown->SetColumn(col, key);
    if (key)
        FShown->SetWidth(std::min(col, FShown->ColumnCount() - 1), width);
    ShowLayout(FShown, true);
}

void TWLFrm::MoveColumn(int From, int To)
{
    // The empty extra column can't be moved, nor can a key be moved behind it.
    if (!FShown || !sgUdata->isEnabled() || From >= FShown->ColumnCount() || To >= FShown->ColumnCount())
        return;
    // Widths are matched by position, so they must be stored before the positions change.
    TakeOverWidths();
    FShown->MoveColumn(From, To);
    ShowLayout(FShown, true);
}

void TWLFrm::EnterDomainView()
{
    if (FDomainView || !FType || !AreaFilter->OrgArea())
        return;
    FDomainView = true;
    // The default view has a fixed height, which must be lifted before the form can grow. A form
    // 220 high becomes 400: the minimum of 300 plus 100.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setMinimumHeight(DomainViewMinHeight);
    cggDomains->show();
    btnExceptions->setEnabled(false);
    if (height() < DomainViewMinHeight + 100)
        resize(width(), DomainViewMinHeight + 100);
    FillDomains();
}

void TWLFrm::ShowDefaultView()
{
    // Cleared first, so that selection changes raised while the grid is emptied are ignored by
    // RequestShowDomain. The grid is hidden before FixDefaultHeight measures the form.
    FDomainView = false;
    cggDomains->HideEditor();
    cggDomains->Clear();
    FDomainBinding->SetList(nullptr);
    cggDomains->hide();
    btnExceptions->setEnabled(true);
    FixDefaultHeight();
    ShowType();
}

void TWLFrm::FillDomains()
{
    cggDomains->HideEditor();
    cggDomains->BeginUpdate();
    cggDomains->Clear();
    // Without a type or area the binding gets no list, and ShowCurrentDomain deals with the
    // missing row.
    FDomainBinding->SetList(FType && AreaFilter->OrgArea() ? &FType->Domains() : nullptr);
    FDomainBinding->Fill(true);
    cggDomains->EndUpdate(true);
    cggDomains->FitColumns(true, true);
    ShowCurrentDomain();
}

void TWLFrm::RequestShowDomain()
{
    // Several selection changes in a row lead to one redraw: the flag stays set until
    // ShowCurrentDomain runs from the event queue.
    if (FShowPending || !FDomainView)
        return;
    FShowPending = true;
    QMetaObject::invokeMethod(this, [this] { ShowCurrentDomain(); }, Qt::QueuedConnection);
}

void TWLFrm::ShowCurrentDomain()
{
    FShowPending = false;
    if (!FDomainView || !FType)
        return;
    // Stores the widths of the row being left, while FShown still points to its layout.
    TakeOverWidths();
    TRQObject *row = cggDomains->RQObject();
    // A row without a layout of its own is shown disabled; it becomes editable when its exception
    // is ticked. With no row selected, the type's layout is shown, also disabled.
    if (auto *domain = row ? WlDomain(*row) : nullptr)
        ShowLayout(&domain->Layout(), domain->HasOwnLayout());
    else
        ShowLayout(&FType->Layout(), false);
}

bool TWLFrm::Save(QString &Error)
{
    // Comes before the check for changes, because a dragged width may be the only change. Nothing
    // to save counts as success.
    TakeOverWidths();
    if (!FType || !FType->HoldsChanges())
        return true;
    try {
        FType->SaveToDB();
    } catch (const ERQDatabaseException &e) {
        Error = e.ParamText().isEmpty() ? e.Message() : e.Message() + QLatin1Char('\n') + e.ParamText();
        return false;
    } catch (const ERQException &e) {
        Error = e.Message();
        return false;
    }
    if (FDomainView)
        FDomainBinding->Refresh();
    return true;
}

void TWLFrm::RevertType()
{
    if (!FType)
        return;
    // Reverting drops the type's layouts and exceptions: the rows and the table let go of them first.
    CloseKeyEditor(false);
    FShown = nullptr;
    cggDomains->HideEditor();
    cggDomains->Clear();
    FDomainBinding->SetList(nullptr);
    // FShown stays null and the grid empty afterwards, so the caller has to show a view again.
    FType->Revert();
}

bool TWLFrm::AskSave()
{
    // True means the caller may go on, false that it must stay. The open key choice and the widths
    // are taken in first so that they count as changes.
    CloseKeyEditor(true);
    TakeOverWidths();
    if (!FType || !FType->HoldsChanges())
        return true;
    return AskSaveChanges([this](QString &Error) { return Save(Error); }, [this] { RevertType(); });
}

void TWLFrm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    // Moving the focus away makes the event filter close the key editor, whose position would no
    // longer fit the resized table.
    if (cbUdata && cbUdata->isVisible())
        sgUdata->setFocus();
}

bool TWLFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == cbUdata) {
        if (Event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(Event);
            if (key->key() == Qt::Key_Escape) {
                CloseKeyEditor(false);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                CloseKeyEditor(true);
                return true;
            }
        } else if (Event->type() == QEvent::ShortcutOverride) {
            auto *key = static_cast<QKeyEvent *>(Event);
            if (key->key() == Qt::Key_Escape) {
                // Accepting the override makes Escape arrive as a normal key press, handled above,
                // instead of acting as a shortcut of the form.
                Event->accept();
                return false;
            }
        } else if (Event->type() == QEvent::FocusOut && !cbUdata->view()->isVisible()) {
            // The focus loss caused by the open drop-down list is ignored. Otherwise closing is
            // queued, so the box isn't hidden in the middle of its own focus event.
            QMetaObject::invokeMethod(this, [this] { CloseKeyEditor(true); }, Qt::QueuedConnection);
        }
    } else if (Watched == sgUdata && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // currentColumn() is -1 when no cell is current; the editor then opens on column 0.
            OpenKeyEditor(std::max(0, sgUdata->currentColumn()));
            return true;
        }
    }
    return TStandardForm::eventFilter(Watched, Event);
}
