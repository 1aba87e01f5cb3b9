// The URLs and patterns of the current rule in the proactive web rules editor.

#include "proactivefrm.h"
#include "proactivefrmparts.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "shell/core/colour.h"
#include "channels/proactiveweb.h"
#include "model/entrance.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "shell/kit/screenguard.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/prefixedit.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace ProactiveParts;

namespace {

// The two descriptions are the text of the type column. The cell itself is drawn with a picture,
// and SetUpUrlGrid blanks the text for the drawing only.
const QString UniqueUrlText = QStringLiteral("Unique web page URL\r\n(click to open web page)");
const QString PatternText = QStringLiteral("Wildcard URL expression");

// The URL grid: the kind of each URL as its picture (dimmed for a deleted URL), and the hand cursor over
// the picture of a page that may be opened.
class TUrlGridFrame : public TRQGridFrame
{
public:
    explicit TUrlGridFrame(QWidget *Parent) : TRQGridFrame(Parent)
    {
        // Without tracking, Qt reports mouse moves only while a button is down, and the hand
        // cursor would not appear on plain hovering.
        Grid()->viewport()->setMouseTracking(true);
        Grid()->viewport()->setAcceptDrops(true);
        // Mouse and drop events go to the viewport and not to this frame, so they are caught by a
        // filter.
        Grid()->viewport()->installEventFilter(this);
    }

    // Text dropped from another program: what a drop at a point of the viewport would do, and the drop.
    std::function<Qt::DropAction(const QPoint &Pos)> DropAction;
    // Called only after DropAction has allowed the same point.
    std::function<void(const QPoint &Pos, const QString &Text)> Drop;
    // The data row under a point of the viewport; -1 below the rows.
    int RowAt(const QPoint &Pos) const
    {
        int col = -1, row = -1;
        // MouseCoord expects a point of the table and not of its viewport, hence the conversion.
        // Header rows count as no row.
        if (!Grid()->MouseCoord(Grid()->viewport()->mapTo(Grid(), Pos), col, row) || row < FixedRows())
            return -1;
        return row;
    }

    static QIcon KindIcon(bool Pattern)
    {
        return QApplication::style()->standardIcon(Pattern ? QStyle::SP_FileDialogContentsView
                                                           : QStyle::SP_DialogOpenButton);
    }

    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        // The picture goes over the finished cell, so the inherited drawing comes first.
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        const auto *url = ARow >= FixedRows() ? static_cast<const TWebID *>(RQObjects(ARow)) : nullptr;
        if (ACol != pucType || !url)
            return;
        const int side = std::min(16, Option.rect.height() - 2);
        // Centred in the cell: a cell 24 wide leaves 4 pixels on each side of a picture of 16.
        const QRect box(Option.rect.left() + (Option.rect.width() - side) / 2,
                        Option.rect.top() + (Option.rect.height() - side) / 2, side, side);
        KindIcon(url->IsPattern()).paint(Painter, box, Qt::AlignCenter, url->IsDeleted() ? QIcon::Disabled : QIcon::Normal);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == Grid()->viewport() &&
            (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove || Event->type() == QEvent::Drop)) {
            // One cast serves all three events, as Qt derives the drag enter and drag move events
            // from QDropEvent.
            auto *drop = static_cast<QDropEvent *>(Event);
            const QPoint pos = drop->position().toPoint();
            // Only on the rows' area: the header above it (or anything outside it) takes no drop.
            const bool onRows = Grid()->viewport()->rect().contains(pos);
            // Text is required, and without a DropAction function everything is refused. The
            // question is asked again at the drop itself, so the answer fits the row then under
            // the pointer.
            const Qt::DropAction action = onRows && drop->mimeData() && drop->mimeData()->hasText() && DropAction
                                              ? DropAction(pos)
                                              : Qt::IgnoreAction;
            if (action == Qt::IgnoreAction) {
                drop->setDropAction(Qt::IgnoreAction);
                drop->ignore();
                // The event counts as handled even when refused, so the inherited filter cannot
                // accept it after all.
                return true;
            }
            // The chosen action is set and then accepted as it is; acceptProposedAction would put
            // the other program's proposal in its place.
            drop->setDropAction(action);
            drop->accept();
            if (Event->type() == QEvent::Drop && Drop)
                Drop(pos, drop->mimeData()->text());
            return true;
        }
        if (Watched == Grid()->viewport() && Event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent *>(Event)->position().toPoint();
            int col = -1, row = -1;
            const bool inCell = Grid()->MouseCoord(Grid()->viewport()->mapTo(Grid(), pos), col, row);
            const auto *url = inCell && row >= FixedRows() ? static_cast<const TWebID *>(RQObjects(row)) : nullptr;
            // The hand appears only over the picture of a page that is not deleted and whose
            // address can be opened. The event then goes on to the inherited filter, since only
            // the cursor was changed.
            if (url && col == pucType && !url->IsDeleted() && TWebID::IsOpenableUrl(url->Value()))
                Grid()->viewport()->setCursor(Qt::PointingHandCursor);
            else
                Grid()->viewport()->unsetCursor();
        }
        return TRQGridFrame::eventFilter(Watched, Event);
    }
};

} // namespace

// The grid's class is known in this file alone, and callers see a plain TRQGridFrame. SetUpUrlGrid
// casts back to the real class, so rqgURLs has to be made by this function.
TRQGridFrame *ProactiveParts::NewUrlGrid(QWidget *Parent)
{
    return new TUrlGridFrame(Parent);
}

// Needs the grid, its editor, the move buttons and the URL panel to exist. It must run before
// FillUrls, which uses the binding and the pmiGo action made here.
void TProactiveForm::SetUpUrlGrid()
{
    FUrlBinding = new TListEditor(rqgURLs);
    // A new URL is entered in the current rule at once, one position after the highest: after 4
    // comes 5. Without a live rule there is nothing to add to, and null is returned.
    FUrlBinding->CreateObject = [this]() -> TRQObject * {
        TProactiveRule *rule = CurrentRule();
        if (!rule || rule->IsDeleted())
            return nullptr;
        return rule->Urls().AddUrl(QString(), rule->Urls().MaxPosition() + 1);
    };
    // The URL is taken out of its rule's list before it is deleted, because the list would
    // otherwise keep a pointer to a destroyed object. An owner that is not a rule is left alone.
    FUrlBinding->FreeObject = [](TRQObject *Obj) {
        if (auto *rule = dynamic_cast<TProactiveRule *>(Obj->Owner()))
            rule->Urls().Extract(Obj);
        delete Obj;
    };
    FUrlBinding->OnChanged = [this] { FAutoBinding->Refresh(), FDirectBinding->Refresh(); };
    // Shows FirstPosition, while RenumberUrls assigns new places through SetPosition; the user can
    // thus compare the present order with the original one.
    TEditorColumn order = ReadOnlyColumn(QStringLiteral("Order (original)"), [](const TRQObject &o) {
        return QString::number(static_cast<const TWebID &>(o).FirstPosition());
    });
    order.Align = Qt::AlignRight;
    TEditorColumn type = ReadOnlyColumn(QStringLiteral("Type"), [](const TRQObject &o) {
        return static_cast<const TWebID &>(o).IsPattern() ? PatternText : UniqueUrlText;
    });
    TEditorColumn url;
    url.Caption = QStringLiteral("Page pattern / URL");
    url.Editor = edtURL;
    url.Elastic = 1;
    url.Required = true;
    url.Text = [](const TRQObject &o) { return o.Value(); };
    url.CanEdit = NotDeleted;
    url.Rule = [](const TRQObject &, const QString &v, QString &Err) { return TWebID::ValidValue(v, Err); };
    url.Write = [](TRQObject &o, const QString &v) { o.SetValue(v); };
    FUrlBinding->SetColumns({order, type, url});
    AddsLast(rqgURLs);
    // The URL panel is never narrower than the grid's captions with the move buttons beside them.
    {
        // Adds up the frame, the move buttons, the scroll bar and the header texts. Only row 0 is
        // measured, so long addresses do not force the panel wider.
        int captions = 2 * rqgURLs->Grid()->frameWidth() + 4 + gmfURL->sizeHint().width() +
                       rqgURLs->Grid()->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < rqgURLs->ColCount(); ++c)
            captions += rqgURLs->NeededColWidth(c, 0, 0);
        pnlURL->setMinimumWidth(captions);
    }
    FUrlBinding->SetList(FUrlRows.get());
    // The row order is what RenumberUrls turns into positions, so a click on the header must not
    // be allowed to change it.
    rqgURLs->OnHeaderClick = [](TRQGridFrame *, int, Qt::KeyboardModifiers, bool, bool &Allow) { Allow = false; };
    // The kind as its picture; a page URL opens by a click on it.
    rqgURLs->OnDrawCell = [](TRQGridFrame *Sender, int ACol, int ARow, const QRect &, TGridDrawState, QString &Text) {
        if (ACol != pucType || ARow < TRQGridFrame::FixedRows())
            return;
        // Blanked for the drawing only, so that the words do not lie under the picture; the column
        // still supplies them as its text.
        if (const auto *url = static_cast<const TWebID *>(Sender->RQObjects(ARow)))
            Text = url ? QString() : Text;
    };
    // The kind's cell is as wide as its picture.
    rqgURLs->OnCellMeasure = [](TRQGridFrame *, int ACol, int ARow, QSize &Size) {
        if (ACol == pucType && ARow >= TRQGridFrame::FixedRows())
            Size.setWidth(24);
    };
    // GoToUrl works on the current row, so a click counts only if the clicked row is the current
    // one. Otherwise another row's page would open.
    rqgURLs->OnCellClick = [this](TRQGridFrame *, int ACol, int ARow) {
        if (ACol == pucType && ARow == rqgURLs->Row())
            GoToUrl();
    };
    auto *urls = static_cast<TUrlGridFrame *>(rqgURLs);
    // Tells the other program what a drop would do. Over a live URL the text replaces it, below
    // the rows it is added to a live rule, and over a deleted URL nothing is accepted.
    urls->DropAction = [this, urls](const QPoint &Pos) {
        const int row = urls->RowAt(Pos);
        const auto *url = row >= 0 ? static_cast<const TWebID *>(rqgURLs->RQObjects(row)) : nullptr;
        if (url)
            return url->IsDeleted() ? Qt::IgnoreAction : Qt::MoveAction;
        const TProactiveRule *rule = CurrentRule();
        return rule && !rule->IsDeleted() ? Qt::CopyAction : Qt::IgnoreAction;
    };
    urls->Drop = [this, urls](const QPoint &Pos, const QString &Text) {
        // Outside input: the URL rule as for typed text.
        QString err;
        // Checked before anything is touched, so a refused text leaves the open editor and the
        // rows as they were.
        if (!TWebID::ValidValue(Text, err)) {
            RunMessageBox(QMessageBox::Critical, err, QMessageBox::Ok, QMessageBox::Ok);
            return;
        }
        const int row = urls->RowAt(Pos);
        auto *url = row >= 0 ? static_cast<TWebID *>(rqgURLs->RQObjects(row)) : nullptr;
        // An open editor is closed before the value under it changes.
        rqgURLs->HideEditor();
        if (url) {
            url->SetValue(Text);
            FUrlBinding->RefreshObject(url);
        } else if (TProactiveRule *rule = CurrentRule()) {
            // A new URL has to be entered in three places: the rule that keeps it, the list behind
            // the grid and the grid itself.
            url = rule->Urls().AddUrl(Text, rule->Urls().MaxPosition() + 1);
            FUrlRows->Add(url);
            FUrlBinding->AddObject(url);
        }
        if (TProactiveRule *rule = CurrentRule())
            (GridOf(rule) == rqgAuto ? FAutoBinding : FDirectBinding)->RefreshObject(rule);
    };
    rqgURLs->Grid()->viewport()->setAcceptDrops(true);
    pmiGo = new QAction(QStringLiteral("Go to / open URL"), this);
    pmiGo->setObjectName(QStringLiteral("pmiGo"));
    connect(pmiGo, &QAction::triggered, this, [this] { GoToUrl(); });
    rqgURLs->OnMenuPopup = [this](QMenu *Menu) {
        pmiGo->setText(GoCaption());
        pmiGo->setEnabled(CanGo());
        // The same menu may be shown more than once, and the action is added only the first time.
        if (!Menu->actions().contains(pmiGo)) {
            Menu->addSeparator();
            Menu->addAction(pmiGo);
        }
    };
    rqgURLs->OnSelChanged = [this](TRQGridFrame *) {
        pmiGo->setText(GoCaption());
        pmiGo->setEnabled(CanGo());
    };
}

void TProactiveForm::FillUrls()
{
    TProactiveRule *rule = CurrentRule();
    rqgURLs->HideEditor();
    rqgURLs->Clear();
    FUrlRows->Clear();
    if (rule && !rule->IsDeleted()) {
        // Deleted URLs are included and appear dimmed. A deleted rule, or none, leaves the grid
        // empty.
        for (int i = 0; i < rule->Urls().Count(); ++i)
            FUrlRows->Add(rule->Urls().Item(i));
    }
    FUrlBinding->Fill(true);
    rqgURLs->FitColumn(pucOrder, true, false);
    rqgURLs->FitColumn(pucType, true, false); // as wide as the picture
    // The current row may be another one after filling, so caption and state of the action are set
    // again.
    pmiGo->setText(GoCaption());
    pmiGo->setEnabled(CanGo());
}

// Gives the rule's URLs the order seen in the grid. Live rows are counted from 0 and deleted ones
// are passed over: with the second of three deleted, the others get 0 and 1, and the deleted one
// keeps its old number.
void TProactiveForm::RenumberUrls()
{
    int position = 0;
    for (int r = TRQGridFrame::FixedRows(); r < rqgURLs->RowCount(); ++r) {
        auto *url = static_cast<TWebID *>(rqgURLs->RQObjects(r));
        if (url && !url->IsDeleted())
            url->SetPosition(position++);
    }
}

QString TProactiveForm::GoCaption() const
{
    const auto *url = static_cast<const TWebID *>(rqgURLs->RQObjects(rqgURLs->Row()));
    // With no URL in the current row the caption falls back to the general wording.
    return url ? QStringLiteral("Go to \"%1\"").arg(url->Value()) : QStringLiteral("Go to / open URL");
}

bool TProactiveForm::CanGo() const
{
    const auto *url = static_cast<const TWebID *>(rqgURLs->RQObjects(rqgURLs->Row()));
    return url && TWebID::IsOpenableUrl(url->Value());
}

bool TProactiveForm::GoToUrl()
{
    // Tested here as well, because a click on the picture calls this directly without asking
    // whether the address can be opened.
    if (!CanGo())
        return false;
    const auto *url = static_cast<const TWebID *>(rqgURLs->RQObjects(rqgURLs->Row()));
    return OpenDocument(url->Value());
}

void TProactiveForm::WidenUrlPane()
{
    // The rules of the tab shown and the URLs each get what their columns need: from the other side's
    // spare width first, then by the window growing within the screen.
    if (FLoading || !isVisible())
        return;
    const QList<int> before = sptURL->sizes();
    if (before.size() < 2)
        return;
    // Only the grid on the visible tab is measured, so the hidden one has no influence on the
    // widths.
    TRQGridFrame *rules = pcRules->currentIndex() == 0 ? rqgAuto : rqgDirect;
    // The pane's width less that of the viewport is what frames and scroll bar take up. For a pane
    // of 400 with a viewport of 380, columns that need 450 ask for a pane of 470.
    const int needRules = std::max(
        pcRules->minimumWidth(), before.at(0) - rules->Grid()->viewport()->width() + NeededGridWidth(rules));
    const int needUrls =
        std::max(pnlURL->minimumWidth(),
                 before.at(1) - rqgURLs->Grid()->viewport()->width() + NeededGridWidth(rqgURLs));
    int total = before.at(0) + before.at(1);
    if (before.at(0) >= needRules && before.at(1) >= needUrls)
        return;
    if (total < needRules + needUrls) {
        // The window grows by exactly what both sides lack: needs of 470 and 300 against a total
        // of 700 ask for 70 more.
        int w = width() + needRules + needUrls - total;
        w = std::min(w, RoomOnScreen(this).width());
        GrowToWidth(w);
        // Read again, since the screen may have allowed less than was asked for.
        const QList<int> after = sptURL->sizes();
        total = after.at(0) + after.at(1);
    }
    // The rules keep what they had as far as the URLs can do without it.
    const int left = std::clamp(before.at(0), std::min(needRules, total),
                                std::max(std::min(needRules, total), total - needUrls));
    // With a total of 800, needs of 300 and 350 and rules at 500, the rules shrink to 450 and the
    // URLs get 350. If the total is too small for both, the rules are served first: 600 with needs
    // of 400 and 300 gives 400 and 200.
    sptURL->setSizes({left, std::max(1, total - left)});
}
