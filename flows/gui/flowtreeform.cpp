/*
 * Draws a flow as a tree in which each child node stands for one outlet of its parent, and lets
 * the user inspect, open, copy or pick an object. ShowFlow makes one record per object and
 * AddObjectNode walks the outlets depth first, storing record, icon and cut flag in item data. An
 * object is expanded at its first node only; later arrivals become loop or jump nodes that lead
 * back to it through FirstNode. TFlowTreeView paints the rows from that item data, while the
 * window's event filter handles keys, double clicks and hints. A caller that needs a target
 * registers a callback, which gets one answer from OK, Cancel or closing the window.
 */
#include "flowtreeform.h"

#include "dialoguefrm.h"
#include "flowimages.h"

#include "base/textutils.h"
#include "flows/branchobjects.h"
#include "flows/dialogflow.h"
#include "flows/flowobject.h"
#include "flows/inputobject.h"
#include "flows/menuobject.h"
#include "flows/querydata.h"
#include "flows/queryobject.h"
#include "flows/phrase.h"
#include "flows/phraseobject.h"
#include "flows/callparam.h"
#include "flows/switchobject.h"
#include "flows/assignment.h"
#include "shell/kit/standardform.h"

#include <map>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Item data slots: the TNodeData pointer (not owned by the item), the icon index, and the flag for
// an object shown from another flow.
constexpr int FlowTreeRecordRole = Qt::UserRole;
constexpr int FlowTreeImageRole = Qt::UserRole + 1;
constexpr int FlowTreeCutRole = Qt::UserRole + 2;

// Per colour channel (A x C1 + (255 - A) x C2) / 255.
QColor FlowTreeBlend(int A, const QColor &C1, const QColor &C2)
{
    // With A = 128, channels 255 and 0 give 128 * 255 / 255 = 128, and swapped 127 * 255 / 255 =
    // 127. The weights add up to 255, so the result stays within 0 to 255.
    auto ch = [A](int a, int b) { return (A * a + (255 - A) * b) / 255; };
    return QColor(ch(C1.red(), C2.red()), ch(C1.green(), C2.green()), ch(C1.blue(), C2.blue()));
}

QColor FlowTreeGrey(const QColor &C)
{
    // Weights 2, 3 and 1 out of 6: white stays 255, pure red gives 510 / 6 = 85, pure green 765 /
    // 6 = 127 and pure blue 255 / 6 = 42.
    const int g = (2 * C.red() + 3 * C.green() + C.blue()) / 6;
    return QColor(g, g, g);
}

// The key of this run: a copied reference resolves only inside the program that copied it.
QString FlowTreeRunKey()
{
    // Made once at the first call and then kept. It holds no blank, which matters because
    // FlowObjectFromMimeData splits the clipboard text at blanks.
    static const QString key = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
                               QString::number(QRandomGenerator::global()->generate64(), 16);
    return key;
}

// Top-level items answer false, so no line is drawn from one root to the next.
bool FlowTreeHasLaterSibling(const QTreeWidgetItem *Item)
{
    const QTreeWidgetItem *parent = Item->parent();
    if (!parent)
        return false;
    return parent->indexOfChild(const_cast<QTreeWidgetItem *>(Item)) < parent->childCount() - 1;
}

QString FlowTreeYesNo(bool Value)
{
    return Value ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

QString FlowObjectMimeType()
{
    return QStringLiteral("application/x-quor-flow-object-reference");
}

// Reverses CopyAddress. The data reads "key flow:object": with this run's key and "12:34" it looks
// up object 34 of flow 12. A foreign key, a wrong number of parts, a part that is no integer or a
// closed flow editor gives null.
TFlowObject *FlowObjectFromMimeData(const QMimeData *Data)
{
    if (!Data || !Data->hasFormat(FlowObjectMimeType()))
        return nullptr;
    const QStringList parts = QString::fromLatin1(Data->data(FlowObjectMimeType())).split(QLatin1Char(' '));
    if (parts.size() != 2 || parts.at(0) != FlowTreeRunKey())
        return nullptr;
    const QStringList address = parts.at(1).split(QLatin1Char(':'));
    TDialogueFrm *frm = DialogueFrm();
    if (address.size() != 2 || !frm || !frm->FlowList())
        return nullptr;
    bool a = false, b = false;
    const int flow = address.at(0).toInt(&a), object = address.at(1).toInt(&b);
    return a && b ? frm->FlowList()->FindObject(flow, object) : nullptr;
}

namespace {
// The keys an input or menu object collects ("Input type: DTMF" only for an input).
void FlowTreeDtmfBlock(const TInputObjectBase &Object, bool IsInput, QStringList &Lines)
{
    if (IsInput)
        Lines << QStringLiteral("Input type: DTMF");
    Lines << QStringLiteral("Flush DTMF: %1").arg(FlowTreeYesNo(Object.FlushDtmf()));
    Lines << QStringLiteral("DTMF limits:");
    Lines << QStringLiteral("  count: %1").arg(Object.MaxNoOfChars());
    Lines << QStringLiteral("  interval: %1").arg(Object.MaxTimeBetweenChars());
    Lines << QStringLiteral("  1:st delay: %1").arg(Object.MaxTimeFirstChar());
}

void FlowTreeVoiceBlock(const TInputObject &Input, QStringList &Lines)
{
    // For a voice input the recording limit comes from MaxTimeFirstChar, the same value that the
    // DTMF block prints as the first delay.
    Lines << QStringLiteral("Input type: Voice/recording");
    Lines << QStringLiteral("Max recording time: %1 s").arg(Input.MaxTimeFirstChar());
    const int distribution = Input.PhraseDistribution();
    // A distribution other than direct or ordered leaves the text after the label empty.
    Lines << QStringLiteral("Phrase distribution: %1")
                 .arg(distribution == pdDirect    ? QStringLiteral("Direct")
                      : distribution == pdOrdered ? QStringLiteral("Ordered")
                                                  : QString());
    if (!Input.ConditionDescription().isEmpty())
        Lines << QStringLiteral("Condition: %1").arg(Input.ConditionDescription());
    if (!Input.InvalidDefaultValue().isEmpty())
        Lines << QStringLiteral("Default at \"Invalid\": %1").arg(Input.InvalidDefaultValue());
    if (!Input.TimeoutDefaultValue().isEmpty())
        Lines << QStringLiteral("Default at \"Timeout\": %1").arg(Input.TimeoutDefaultValue());
}

// Serves both menus and inputs, told apart by the casts: for a menu "input" is null, for an input
// "menu" is null. An input that is neither voice nor DTMF gets no block of its own, just the
// common lines.
QStringList FlowTreeInputLines(TFlowObject &Object)
{
    QStringList lines;
    auto *o = dynamic_cast<TInputObjectBase *>(&Object);
    if (!o)
        return lines;
    auto *input = dynamic_cast<TInputObject *>(o);
    auto *menu = dynamic_cast<TMenuObject *>(o);
    if (TCallParameter *p = o->GetCallParameter(); p && !p->GuiName().isEmpty())
        lines << QStringLiteral("Call parameter: %1").arg(p->GuiName());
    lines << (o->Enabled() ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    if (input && input->InputType() == itVoice)
        FlowTreeVoiceBlock(*input, lines);
    else if (menu || (input && input->InputType() == itDtmf))
        FlowTreeDtmfBlock(*o, input != nullptr, lines);
    if (!o->StopChar().isEmpty())
        lines << QStringLiteral("Stop char: %1").arg(o->StopChar());
    if (menu) {
        if (!menu->RepetitionChar().isEmpty())
            lines << QStringLiteral("Repeat char: %1").arg(menu->RepetitionChar());
        TPhraseList *phrases = menu->GetPhrases();
        lines << QStringLiteral("Phrase count: %1").arg(phrases ? phrases->Count() : 0);
    }
    return lines;
}

QStringList FlowTreeQueryLines(TFlowObject &Object)
{
    QStringList lines;
    auto *q = dynamic_cast<TQueryObject *>(&Object);
    if (!q)
        return lines;
    lines << (q->ObjectEnabled() ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    // Without a query call there is nothing beyond the enabled state to report.
    TQueryCall *call = q->QueryCall();
    if (!call)
        return lines;
    lines << QStringLiteral("Query target: %1").arg(QueryReceiverText(call->QueryReceiver()));
    if (!call->GuiName().isEmpty())
        lines << QStringLiteral("Procedure: %1").arg(call->GuiName());
    if (!call->Description().isEmpty())
        lines << QStringLiteral("Query name: %1").arg(call->Description());
    // The database lines apply to an external database and the data key line to local query data;
    // other receivers add neither.
    if (call->QueryReceiver() == qrExternalDatabase) {
        if (!q->DbName().isEmpty())
            lines << QStringLiteral("Database name: %1").arg(q->DbName());
        if (!q->DbServerName().isEmpty())
            lines << QStringLiteral("Database server: %1").arg(q->DbServerName());
        if (!q->DbUser().isEmpty())
            lines << QStringLiteral("Database user name: %1").arg(q->DbUser());
        // The stored password itself is never shown.
        lines << (q->DbPassword().isEmpty() ? QStringLiteral("No password set") : QStringLiteral("Password: *******"));
    } else if (call->QueryReceiver() == qrLocalQueryData) {
        if (TQueryDataTable *table = q->QueryDataKey(); table && !table->GuiName().isEmpty())
            lines << QStringLiteral("Query data key: %1").arg(table->GuiName());
    }
    return lines;
}

// The map is built at the first call, so a registration made during static initialisation of
// another source file works whatever the initialisation order.
std::map<int, TFlowTreeHintLines> &FlowTreeHintRegistry()
{
    static std::map<int, TFlowTreeHintLines> lines{
        {fotMenu, FlowTreeInputLines}, {fotInput, FlowTreeInputLines}, {fotQuery, FlowTreeQueryLines}};
    return lines;
}
} // namespace

// Replaces what is registered for the type, including the three entries the registry starts with.
void RegisterFlowTreeHintLines(int TypeId, TFlowTreeHintLines Lines)
{
    FlowTreeHintRegistry()[TypeId] = std::move(Lines);
}

// Returns a copy, or an empty function for an unknown type. Callers have to test it, as calling an
// empty std::function throws.
TFlowTreeHintLines FlowTreeHintLines(int TypeId)
{
    auto it = FlowTreeHintRegistry().find(TypeId);
    return it == FlowTreeHintRegistry().end() ? TFlowTreeHintLines() : it->second;
}

// Linear search from the end, so the last of several equal entries would win. AddObjectNode runs
// it once per outlet that stays within the flow.
int TNodeList::IndexOfObject(const TFlowObject *Object) const
{
    if (!Object)
        return -1;
    for (int i = int(size()) - 1; i >= 0; --i)
        if (at(i)->Object == Object)
            return i;
    return -1;
}

// --- The view ---

TFlowTreeView::TFlowTreeView(QWidget *Parent) : QTreeWidget(Parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(true);
    // Double clicks are taken by the window's event filter to follow jumps, so they must not
    // expand nodes as well.
    setExpandsOnDoubleClick(false);
    setIndentation(19);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, mouse moves arrive only while a button is held, and the hints depend on
    // moves without one.
    setMouseTracking(true);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// The text starts one indentation right of the item, because that strip holds the icon. With an
// indentation of 19, an item at x = 19 has its text at x = 38. The width has 4 pixels to spare. An
// item without a visible rectangle gives an empty one.
QRect TFlowTreeView::TextRect(const QTreeWidgetItem *Item) const
{
    const QRect r = visualItemRect(Item);
    if (r.isEmpty())
        return QRect();
    const int width = fontMetrics().horizontalAdvance(Item->text(0)) + 4;
    return QRect(r.left() + indentation(), r.top(), width, r.height());
}

// The order matters: selection or link picks the pair of colours, a cut node then fades its text
// halfway into the chosen background, and greying comes last so that it covers all three colours
// while the tree lacks the focus.
void TFlowTreeView::NodeColours(const QTreeWidgetItem *Item, QColor &Background, QColor &Text, QColor &Line) const
{
    const QPalette pal = palette();
    const QColor tree = pal.color(QPalette::Base);
    const QColor font = pal.color(QPalette::Text);
    if (Item->isSelected()) {
        Background = pal.color(QPalette::Highlight);
        Text = pal.color(QPalette::HighlightedText);
    } else {
        // The first node of the object selected elsewhere as a jump or loop gets a half-strength
        // highlight.
        Background = Item == LinkedNode ? FlowTreeBlend(128, tree, pal.color(QPalette::Highlight)) : tree;
        Text = font;
    }
    Line = FlowTreeBlend(128, tree, font);
    if (TDialogueFlowTreeFrm::NodeCut(Item))
        Text = FlowTreeBlend(128, Text, Background);
    if (!hasFocus()) {
        Background = FlowTreeGrey(Background);
        Text = FlowTreeGrey(Text);
        Line = FlowTreeGrey(Line);
    }
}

void TFlowTreeView::drawBranches(QPainter *, const QRect &, const QModelIndex &) const
{
    // Drawn with the row.
}

// Paints the complete row without calling the base class. Lines, icon and text all derive their
// place from the item's left edge and the indentation, the same geometry HintAt uses to find what
// the mouse is over.
void TFlowTreeView::drawRow(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    const QTreeWidgetItem *item = itemFromIndex(Index);
    if (!item)
        return;
    const int I = indentation();
    const QRect row = Option.rect;
    Painter->fillRect(row, palette().color(hasFocus() ? QPalette::Base : QPalette::Base));
    QColor background, text, line;
    NodeColours(item, background, text, line);
    const QRect r = visualItemRect(item);
    const QRect t = TextRect(item);
    Painter->save();
    Painter->setPen(QPen(line, 1));
    const int mid = row.top() + row.height() / 2;
    // The ancestors' lines that go on below this row.
    for (const QTreeWidgetItem *a = item->parent(); a; a = a->parent()) {
        if (FlowTreeHasLaterSibling(a)) {
            // Half an indentation left of the ancestor is where its own connector runs, so the
            // pieces join into one line down to its next sibling.
            const int x = visualItemRect(a).left() - I / 2;
            Painter->drawLine(x, row.top(), x, row.bottom());
        }
    }
    // The connector into this node.
    if (item->parent()) {
        const int x = r.left() - I / 2;
        // The last child's line stops at the middle of the row; otherwise it goes on to meet the
        // next sibling.
        Painter->drawLine(x, row.top(), x, FlowTreeHasLaterSibling(item) ? row.bottom() : mid);
        Painter->drawLine(x, mid, r.left() - 2, mid);
        Painter->setBrush(line);
        const QPointF arrow[] = {QPointF(r.left() - 1, mid), QPointF(r.left() - 4, mid - 3),
                                 QPointF(r.left() - 4, mid + 3)};
        Painter->drawPolygon(arrow, 3);
        // The Gosub object's gosub outlet.
        TNodeData *parent = TDialogueFlowTreeFrm::NodeData(item->parent());
        if (parent && parent->Object && parent->Object->TypeId() == fotGosub && item->parent()->indexOfChild(
                                                                                   const_cast<QTreeWidgetItem *>(item)) == 0) {
            const QPointF tri[] = {QPointF(x + 1, mid - 3), QPointF(x + 5, mid), QPointF(x + 1, mid + 3)};
            Painter->drawPolygon(tri, 3);
        }
        Painter->setBrush(Qt::NoBrush);
    }
    // The icon.
    const int image = TDialogueFlowTreeFrm::NodeImage(item);
    // A node whose icon index is outside the image list gets a plain horizontal line in place of
    // the icon.
    if (image >= 0 && image < FlowTypeImages().Count()) {
        QPixmap pm = FlowTypeImages().Image(image);
        if (TDialogueFlowTreeFrm::NodeCut(item)) {
            QStyleOption so;
            so.palette = palette();
            pm = style()->generatedIconPixmap(QIcon::Disabled, pm, &so);
        }
        Painter->drawPixmap(r.left() + 1, row.top() + (row.height() - pm.height()) / 2, pm);
    } else {
        Painter->drawLine(r.left(), mid, r.left() + t.width(), mid);
    }
    // The plus of a collapsed node with children.
    if (item->childCount() > 0 && !item->isExpanded()) {
        // A small plus of 3 by 3 pixels at the top right of the icon strip. With the item at x =
        // 38 and an indentation of 19, right is 55, so the bar covers x 52 to 54 and the upright
        // stands at 53.
        const int right = r.left() + I - 2;
        Painter->drawLine(right - 3, row.top() + 1, right - 1, row.top() + 1);
        Painter->drawLine(right - 2, row.top(), right - 2, row.top() + 2);
    }
    // The text.
    Painter->fillRect(t, background);
    // Clipping keeps the glyphs inside the rectangle that was just filled with the background.
    Painter->setClipRect(t);
    Painter->setPen(text);
    Painter->setFont(font());
    Painter->drawText(t.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item->text(0));
    Painter->setClipping(false);
    if (hasFocus() && item->isSelected()) {
        QPen focus(text, 1, Qt::DotLine);
        Painter->setPen(focus);
        // One pixel less each way, because drawRect with a one pixel pen reaches one pixel beyond
        // the given width and height.
        Painter->drawRect(t.adjusted(0, 0, -1, -1));
    }
    Painter->restore();
}

void TFlowTreeView::focusInEvent(QFocusEvent *Event)
{
    QTreeWidget::focusInEvent(Event);
    // Focus changes the colours of all rows, not just the current one, so the whole viewport is
    // repainted.
    viewport()->update();
}

void TFlowTreeView::focusOutEvent(QFocusEvent *Event)
{
    QTreeWidget::focusOutEvent(Event);
    viewport()->update();
}

// --- The window ---

TDialogueFlowTreeFrm::TDialogueFlowTreeFrm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("DialogueFlowTreeFrm"));
    setWindowTitle(QStringLiteral("Flow overview"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setModal(false);
    SetHelpKeyword(this, QStringLiteral("DlgFlowTree"));
    resize(626, 688);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tvFlow = new TFlowTreeView(this);
    tvFlow->setObjectName(QStringLiteral("tvFlow"));
    layout->addWidget(tvFlow, 1);
    pnlControls = new QWidget(this);
    pnlControls->setObjectName(QStringLiteral("pnlControls"));
    auto *controls = new QHBoxLayout(pnlControls);
    lblSelInfo = new QLabel(pnlControls);
    btnSelect = new QPushButton(QStringLiteral("&OK"), pnlControls);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pnlControls);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnSelect, btnCancel})
        b->setToolTip(QStringLiteral("Use the selected object as target"));
    controls->addWidget(lblSelInfo, 1);
    controls->addWidget(btnSelect);
    controls->addWidget(btnCancel);
    layout->addWidget(pnlControls);
    pnlControls->hide();

    pumTree = new QMenu(this);
    miOpen = pumTree->addAction(QStringLiteral("Open"));
    miOpen->setObjectName(QStringLiteral("miOpen"));
    miCopy = pumTree->addAction(QStringLiteral("Copy address"));
    miCopy->setObjectName(QStringLiteral("miCopy"));
    miCopy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    pumTree->addSeparator();
    miPrint = pumTree->addAction(QStringLiteral("Print..."));
    miPrint->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    miSaveAs = pumTree->addAction(QStringLiteral("&Save as..."));
    miSaveAs->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    for (QAction *a : {miPrint, miSaveAs}) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    // Adding the action to the window makes Ctrl+C work without opening the menu; the context set
    // below lets it work while the tree, a child widget, has the focus.
    addAction(miCopy);
    miCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    connect(miOpen, &QAction::triggered, this, &TDialogueFlowTreeFrm::miOpenClick);
    connect(miCopy, &QAction::triggered, this, &TDialogueFlowTreeFrm::CopyAddress);
    connect(btnSelect, &QPushButton::clicked, this, &TDialogueFlowTreeFrm::btnSelectClick);
    connect(btnCancel, &QPushButton::clicked, this, &TDialogueFlowTreeFrm::btnCancelClick);
    connect(tvFlow, &QTreeWidget::currentItemChanged, this, [this] { tvFlowChange(); });
    connect(tvFlow, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        // The node under the mouse becomes current first, because pumTreePopup and the menu
        // actions all work on the current item.
        if (QTreeWidgetItem *item = tvFlow->itemAt(Pos))
            tvFlow->setCurrentItem(item);
        pumTreePopup();
        pumTree->popup(tvFlow->viewport()->mapToGlobal(Pos));
    });
    // Both are watched because key presses go to the tree itself, while mouse and tooltip events
    // go to its viewport.
    tvFlow->installEventFilter(this);
    tvFlow->viewport()->installEventFilter(this);
}

TDialogueFlowTreeFrm::~TDialogueFlowTreeFrm()
{
    // The items hold raw pointers into FRecords, so they are removed while the records and the
    // widgets used by the change handler still exist.
    tvFlow->clear();
}

// The pointer belongs to FRecords and is valid until the next ShowFlow.
TNodeData *TDialogueFlowTreeFrm::NodeData(const QTreeWidgetItem *Item)
{
    return Item ? static_cast<TNodeData *>(Item->data(0, FlowTreeRecordRole).value<void *>()) : nullptr;
}

int TDialogueFlowTreeFrm::NodeImage(const QTreeWidgetItem *Item)
{
    return Item ? Item->data(0, FlowTreeImageRole).toInt() : -1;
}

bool TDialogueFlowTreeFrm::NodeCut(const QTreeWidgetItem *Item)
{
    return Item && Item->data(0, FlowTreeCutRole).toBool();
}

bool TDialogueFlowTreeFrm::ShowsHiddenFlows() const
{
    TDialogueFrm *frm = DialogueFrm();
    return frm && frm->ShowHiddenFlows();
}

// Builds "flow.object:"name"", leaving out what does not apply. If DBName gives O12 for the object
// and F3 for its flow, it reads O12:"Main" inside Flow and F3.O12:"Main" from elsewhere. An object
// with id 0 has no DBName part, so just the flow, the name or both remain.
QString TDialogueFlowTreeFrm::ObjectNodeText(const TDialogFlow *Flow, const TFlowObject *Object, bool WithName)
{
    if (!Object)
        return QString();
    QString text = Object->Id() != 0 ? Object->DBName() : QString();
    if (Object->Flow() && Object->Flow() != Flow)
        text = text.isEmpty() ? Object->Flow()->DBName() : Object->Flow()->DBName() + QLatin1Char('.') + text;
    if (WithName && !Object->GuiName().isEmpty()) {
        const QString name = QStringLiteral("\"%1\"").arg(Object->GuiName());
        text = text.isEmpty() ? name : text + QLatin1Char(':') + name;
    }
    return text;
}

void TDialogueFlowTreeFrm::ShowFlow(TDialogFlow *Flow, TFlowObject *Object)
{
    // The linked node is an item that clear() is about to delete, so the pointer is dropped first.
    tvFlow->LinkedNode = nullptr;
    FFlow = Flow;
    setWindowTitle(Flow ? QStringLiteral("Flow #%1: %2").arg(Flow->Id()).arg(Flow->GuiName()) : QStringLiteral("No flow"));
    tvFlow->setUpdatesEnabled(false);
    tvFlow->clear();
    // Comes after the tree was cleared, since the items point at these records.
    FRecords.clear();
    TNodeList build;
    // AddObjectNode searches this local list through FBuild, which is valid only during this call
    // and is reset at the end.
    FBuild = &build;
    if (Flow) {
        TFlowObjectList *objects = Flow->GetObjects();
        // Every object's outlets are walked: read those not read yet at once.
        try {
            Flow->LoadObjectOutlets();
        } catch (const std::exception &) {
            // Each object reads its own on use.
        }
        for (int i = 0; objects && i < objects->Count(); ++i) {
            // The records are held by pointer, so their addresses, kept in build and in the items,
            // stay the same while AddObjectNode appends more.
            FRecords.push_back(std::make_unique<TNodeData>());
            FRecords.back()->Object = objects->GetItem(i);
            build.push_back(FRecords.back().get());
        }
        const TNodeList roots = build;
        // Start objects come first, so that whatever they reach is expanded below them.
        for (TNodeData *r : roots)
            if (r->Object->TypeId() == fotStart && !r->FirstNode)
                AddObjectNode(r, nullptr);
        // Objects still without a node become roots in list order. If A leads to B and neither is
        // reached from a start, B becomes a root of its own when it stands first in the list, and
        // A then shows it as a jump. In an unreached cycle the first one listed is the root.
        for (TNodeData *r : roots)
            if (r->Object->TypeId() != fotStart && r->Count == 0 && !r->FirstNode && r->Object->Flow() == Flow)
                AddObjectNode(r, nullptr);
    }
    show();
    raise();
    if (QTreeWidgetItem *first = FirstNodeOf(Object))
        tvFlow->setCurrentItem(first);
    tvFlow->setUpdatesEnabled(true);
    FBuild = nullptr;
}

bool TDialogueFlowTreeFrm::ItemIsAncestor(const QTreeWidgetItem *Ancestor, const QTreeWidgetItem *Item) const
{
    for (const QTreeWidgetItem *p = Item->parent(); p; p = p->parent())
        if (p == Ancestor)
            return true;
    return false;
}

// Adds one node for the record and, at its first appearance, one child per outlet in outlet order.
// That order is relied on: drawRow and OutletHint take a child's position as the outlet's index.
void TDialogueFlowTreeFrm::AddObjectNode(TNodeData *Record, QTreeWidgetItem *Parent)
{
    auto *item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tvFlow);
    item->setData(0, FlowTreeRecordRole, QVariant::fromValue<void *>(Record));
    // The object was already expanded elsewhere, so this node stays a leaf. In A to B to A, the
    // second A lies below its first node and is a loop. If A leads to B and to C, and C to B, the
    // second B has its first node outside its own ancestors and is a jump.
    if (Record->FirstNode && Parent) {
        item->setData(0, FlowTreeImageRole, ItemIsAncestor(Record->FirstNode, item) ? FlowTreeLoopImage : FlowTreeJumpImage);
        item->setText(0, ObjectNodeText(FFlow, Record->Object, false));
        return;
    }
    // Has to be set before the outlets are walked, since this is what ends the recursion in a
    // cycle.
    Record->FirstNode = item;
    item->setData(0, FlowTreeImageRole, TDialogueFrm::TypeIconIndex(Record->Object->TypeId()));
    item->setText(0, ObjectNodeText(FFlow, Record->Object, true));
    // An object of another flow is shown but not followed further.
    if (Record->Object->Flow() != FFlow)
        return;
    TOutletList *outlets = Record->Object->GetOutlets();
    for (int i = 0; outlets && i < outlets->Count(); ++i) {
        TFlowObject *target = outlets->GetItem(i)->Target();
        const int index = target && target->Flow() == FFlow && FBuild ? FBuild->IndexOfObject(target) : -1;
        if (index >= 0) {
            TNodeData *next = FBuild->at(index);
            // Counts the outlets that arrive at the object; ShowFlow uses it to tell which objects
            // still need a root.
            ++next->Count;
            AddObjectNode(next, item);
            continue;
        }
        // Another flow's object or no target: a node of its own.
        FRecords.push_back(std::make_unique<TNodeData>());
        TNodeData *own = FRecords.back().get();
        own->Object = target;
        auto *child = new QTreeWidgetItem(item);
        own->FirstNode = child;
        child->setData(0, FlowTreeRecordRole, QVariant::fromValue<void *>(own));
        child->setText(0, ObjectNodeText(FFlow, target, true));
        int image;
        // The order of the tests matters: a missing target or flow is ruled out before IsHidden is
        // asked.
        if (!target || !target->Flow())
            image = FlowTreeUnconnectedImage;
        else if (target->Flow()->IsHidden() && !ShowsHiddenFlows())
            image = FlowTreeHiddenImage;
        else
            image = TDialogueFrm::TypeIconIndex(target->TypeId());
        child->setData(0, FlowTreeImageRole, image);
        child->setData(0, FlowTreeCutRole, target && target->Flow() != nullptr);
    }
}

// Items are created in the order in which the iterator visits them, so the first match is the
// expanded node and not a jump or loop to it.
QTreeWidgetItem *TDialogueFlowTreeFrm::FirstNodeOf(const TFlowObject *Object) const
{
    if (!Object)
        return nullptr;
    for (QTreeWidgetItemIterator it(tvFlow); *it; ++it)
        if (TNodeData *d = NodeData(*it); d && d->Object == Object)
            return *it;
    return nullptr;
}

QString TDialogueFlowTreeFrm::OutletHintText(const TDialogFlow *Flow, TOutlet *Outlet, bool WithTarget)
{
    if (!Outlet)
        return QString();
    QString text = Outlet->GuiName();
    // The first cast that succeeds decides what is added: a percent outlet "Half" at 50 gives
    // "Half 50%". The three texts of a menu outlet go in with one arg call, so a "%1" inside a
    // choice is not taken for a placeholder.
    if (auto *c = dynamic_cast<TCounterOutlet *>(Outlet))
        text += QStringLiteral(" Limit: %1").arg(c->MaxNoOfPasses());
    else if (auto *p = dynamic_cast<TPercentOutlet *>(Outlet))
        text += QStringLiteral(" %1%").arg(p->Percentage());
    else if (auto *p = dynamic_cast<TParameterOutlet *>(Outlet))
        text += QStringLiteral(" Condition: %1").arg(p->ConditionDescription());
    else if (auto *m = dynamic_cast<TMenuOutlet *>(Outlet))
        text += QStringLiteral(" Assignments:%1, Choice:%2, %3, %4")
                    .arg(m->Assignments() ? m->Assignments()->Count() : 0)
                    .arg(m->Choice(), m->ChoiceEnabled() ? QStringLiteral("Enabled") : QStringLiteral("Disabled"),
                         m->IsChoice() ? QStringLiteral("Dynamic") : QStringLiteral("Fixed"));
    if (WithTarget)
        text += QStringLiteral(" \u2014> ") + ObjectNodeText(Flow, Outlet->Target(), true);
    return text;
}

// Details are given at an object's first node only. A jump or loop node gets just the closing
// remarks chosen by its cut flag and icon.
QString TDialogueFlowTreeFrm::NodeHint(QTreeWidgetItem *Item) const
{
    TNodeData *d = NodeData(Item);
    QStringList lines;
    if (d && d->Object && d->FirstNode == Item) {
        TFlowObject *o = d->Object;
        QString header = o->GetShortTypeName();
        if (!o->Description().trimmed().isEmpty())
            header += QStringLiteral(" \"%1\"").arg(o->Description().trimmed());
        lines << header;
        switch (o->TypeId()) {
        case fotSwitch:
            if (auto *sw = dynamic_cast<TSwitchObject *>(o)) {
                if (!sw->GetControlName().isEmpty())
                    lines << QStringLiteral("Call parameter: %1").arg(sw->GetControlName());
                static const char *const states[] = {"???", "Open", "Closed", "Scheduled"};
                const int exit = sw->ActiveExit();
                lines << QStringLiteral("Status: %1").arg(QString::fromLatin1(states[exit >= 0 && exit <= 3 ? exit : 0]));
            }
            break;
        case fotCounter:
            if (auto *c = dynamic_cast<TCounterObject *>(o)) {
                lines << QStringLiteral("Start exit: %1").arg(c->InitialValue());
                lines << QStringLiteral("Loopback: %1").arg(FlowTreeYesNo(c->ResetFlag()));
            }
            break;
        case fotParameter:
            if (TCallParameter *p = o->GetCallParameter(); p && !p->GuiName().isEmpty())
                lines << QStringLiteral("Parameter: %1").arg(p->GuiName());
            break;
        case fotPhrase:
            if (auto *po = dynamic_cast<TPhraseObject *>(o)) {
                if (TCallParameter *p = po->GetCallParameter(); p && !p->GetDisplayText().isEmpty())
                    lines << QStringLiteral("Call parameter: %1").arg(p->GetDisplayText());
                lines << QStringLiteral("Output format: %1").arg(po->OutputFormatText());
                if (po->Phrase())
                    lines << QStringLiteral("Phrase: %1").arg(po->Phrase()->GetDisplayText());
                lines << QStringLiteral("Type: %1").arg(po->PhraseObjectType());
                lines << QStringLiteral("Use phrase: %1").arg(FlowTreeYesNo(po->IsRecordedPhrase()));
            }
            break;
        case fotDelay:
            if (auto *dl = dynamic_cast<TDelayObject *>(o))
                lines << QStringLiteral("Delay: %1 s").arg(dl->Delay());
            break;
        case fotAssignment:
            if (auto *as = dynamic_cast<TAssignmentObjectBase *>(o); as && as->Assignments())
                lines << QStringLiteral("Assignment count: %1").arg(as->Assignments()->Count());
            break;
        case fotPercent:
            if (auto *pc = dynamic_cast<TPercentObject *>(o))
                lines << QStringLiteral("Sum: %1").arg(pc->GetPercentSum());
            break;
        default:
            // The function is returned by value; binding it to a const reference keeps it alive
            // until the if statement ends.
            if (const TFlowTreeHintLines &more = FlowTreeHintLines(o->TypeId()))
                lines << more(*o);
            break;
        }
        if (o->Flow() == FFlow && o->Outlets() && o->Outlets()->Count() > 0) {
            lines << QStringLiteral("_______\r\nOutlets");
            // An expanded node already shows its targets as children, so they are named only while
            // it is collapsed.
            const bool withTarget = !Item->isExpanded();
            for (int i = 0; i < o->Outlets()->Count(); ++i)
                lines << QStringLiteral("%1: %2").arg(i + 1).arg(OutletHintText(FFlow, o->Outlets()->GetItem(i), withTarget));
        }
    }
    if (NodeCut(Item))
        lines << QStringLiteral("This object is in another flow.");
    switch (NodeImage(Item)) {
    case FlowTreeLoopImage: lines << QStringLiteral("This is a loop back in the flow."); break;
    case FlowTreeJumpImage: lines << QStringLiteral("This is a jump to another object in this flow"); break;
    case FlowTreeUnconnectedImage: lines << QStringLiteral("This is an unconnected (undefined) outlet. Beware!"); break;
    case FlowTreeHiddenImage: lines << QStringLiteral("This node is in a hidden flow."); break;
    default: break;
    }
    // Removes empty entries, so that missing texts leave no blank lines in the hint.
    lines.removeAll(QString());
    return lines.join(QStringLiteral("\r\n"));
}

QString TDialogueFlowTreeFrm::OutletHint(QTreeWidgetItem *Item) const
{
    if (!Item || !Item->parent())
        return QString();
    // The child position is the outlet's index, as AddObjectNode adds one child for each outlet.
    // The second child of a node reads "Outlet #2" when its outlet has no name.
    const int position = Item->parent()->indexOfChild(Item);
    TNodeData *parent = NodeData(Item->parent());
    TOutletList *outlets = parent && parent->Object ? parent->Object->Outlets() : nullptr;
    const QString name = outlets && position < outlets->Count() ? outlets->GetItem(position)->GuiName().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Outlet #%1").arg(position + 1) : QStringLiteral("\"%1\"").arg(name);
}

// Picks the hint by the column under the mouse and remembers that area in FHintArea. With the text
// at x = 57 and an indentation of 19, x 38 to 56 is the icon (node hint), 19 to 37 the connector
// (outlet hint), and the rest has none. Inside the remembered area the answer is empty, so a
// caller has to test the area first if it wants to keep a hint on display.
QString TDialogueFlowTreeFrm::HintAt(const QPoint &Pos)
{
    if (FHintArea.contains(Pos))
        return QString();
    QTreeWidgetItem *item = tvFlow->itemAt(Pos);
    if (!item) {
        // With no row under the mouse nothing is remembered, so the next move is looked at afresh.
        FHintArea = QRect();
        return QString();
    }
    const QRect t = tvFlow->TextRect(item);
    const int I = tvFlow->indentation();
    if (Pos.x() >= t.left() - I && Pos.x() < t.left()) {
        FHintArea = QRect(QPoint(t.left() - I, t.top()), QPoint(t.left() - 1, t.bottom()));
        return NodeHint(item);
    }
    if (Pos.x() >= t.left() - 2 * I && Pos.x() < t.left() - I) {
        FHintArea = QRect(QPoint(t.left() - 2 * I, t.top()), QPoint(t.left() - I - 1, t.bottom()));
        return OutletHint(item);
    }
    if (Pos.x() < t.left() - 2 * I)
        FHintArea = QRect(QPoint(0, t.top()), QPoint(t.left() - 2 * I - 1, t.bottom()));
    else
        FHintArea = QRect(QPoint(t.left() + 1, t.top()), QPoint(tvFlow->viewport()->width(), t.bottom()));
    return QString();
}

void TDialogueFlowTreeFrm::tvFlowChange()
{
    QTreeWidgetItem *item = tvFlow->currentItem();
    QTreeWidgetItem *old = tvFlow->LinkedNode;
    TNodeData *d = NodeData(item);
    // Selecting a jump or loop marks the node it leads to; selecting a first node clears the mark.
    tvFlow->LinkedNode = d && d->FirstNode != item ? d->FirstNode : nullptr;
    if (old != tvFlow->LinkedNode)
        tvFlow->viewport()->update();
    // An unconnected outlet or an object without a flow cannot be chosen as target.
    btnSelect->setEnabled(d && d->Object && d->Object->Flow());
}

// Does nothing for ordinary nodes. The change of the current item also runs tvFlowChange, which
// updates the linked node.
void TDialogueFlowTreeFrm::SelectFirstNodeOf(QTreeWidgetItem *Item)
{
    const int image = NodeImage(Item);
    TNodeData *d = NodeData(Item);
    if ((image == FlowTreeLoopImage || image == FlowTreeJumpImage) && d && d->FirstNode)
        tvFlow->setCurrentItem(d->FirstNode);
}

void TDialogueFlowTreeFrm::pumTreePopup()
{
    TNodeData *d = NodeData(tvFlow->currentItem());
    // Objects of a hidden flow can be opened or copied from the menu only while the editor shows
    // hidden flows.
    const bool usable = d && d->Object && d->Object->Flow() && (ShowsHiddenFlows() || !d->Object->Flow()->IsHidden());
    miOpen->setEnabled(usable);
    miCopy->setEnabled(usable);
}

void TDialogueFlowTreeFrm::miOpenClick()
{
    TNodeData *d = NodeData(tvFlow->currentItem());
    if (d && d->Object && d->Object->Flow())
        if (TDialogueFrm *frm = DialogueFrm())
            frm->EditObject(d->Object);
}

void TDialogueFlowTreeFrm::CopyAddress()
{
    TNodeData *d = NodeData(tvFlow->currentItem());
    if (!d || !d->Object || !d->Object->Flow())
        return;
    const QString address = QStringLiteral("%1:%2").arg(d->Object->FlowId()).arg(d->Object->Id());
    auto *data = new QMimeData;
    // Two formats are offered: the bare "flow:object" text for other programs, and the reference
    // with the run key that FlowObjectFromMimeData accepts.
    data->setText(address);
    data->setData(FlowObjectMimeType(), (FlowTreeRunKey() + QLatin1Char(' ') + address).toLatin1());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

// Starts a target selection and shows the buttons. A callback still waiting is replaced without
// being called. Client is kept so that CancelTarget can tell whose selection is running; with
// CloseAfter the window hides once the selection ends.
void TDialogueFlowTreeFrm::SetTargetCallback(QObject *Client, TTargetCallback Callback, bool CloseAfter)
{
    FTargetClient = Client;
    FTarget = std::move(Callback);
    FCloseAfterTarget = CloseAfter;
    pnlControls->show();
}

void TDialogueFlowTreeFrm::CancelTarget(QObject *Client)
{
    // A request from a client other than the one that is waiting has no effect.
    if (FTarget && FTargetClient == Client)
        btnCancelClick();
}

void TDialogueFlowTreeFrm::HideControls()
{
    pnlControls->hide();
    if (FCloseAfterTarget) {
        // Reset first, so the setting holds for one selection only.
        FCloseAfterTarget = false;
        hide();
    }
}

void TDialogueFlowTreeFrm::btnSelectClick()
{
    if (FTarget) {
        TNodeData *d = NodeData(tvFlow->currentItem());
        // The callback is moved out and the member emptied before the call. If the callback comes
        // back here, for example through CancelTarget, nothing is pending and it is not run twice.
        // The explicit null is needed because a moved-from std::function has no specified content.
        TTargetCallback callback = std::move(FTarget);
        FTarget = nullptr;
        // Code 1 reports a selection, with a null object when the current node has none or its
        // object has no flow.
        callback(this, 1, d && d->Object && d->Object->Flow() ? d->Object : nullptr);
    }
    HideControls();
}

void TDialogueFlowTreeFrm::btnCancelClick()
{
    if (FTarget) {
        TTargetCallback callback = std::move(FTarget);
        FTarget = nullptr;
        // Code 2 reports a cancelled selection and never carries an object.
        callback(this, 2, nullptr);
    }
    HideControls();
}

void TDialogueFlowTreeFrm::closeEvent(QCloseEvent *Event)
{
    // Visible buttons mean a selection is under way, so closing counts as cancelling it. The flag
    // is cleared first, as the window is closing anyway and HideControls should not hide it in
    // between.
    if (pnlControls->isVisible()) {
        FCloseAfterTarget = false;
        btnCancelClick();
    }
    QDialog::closeEvent(Event);
}

void TDialogueFlowTreeFrm::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // Uses close() and not the reject() of QDialog's own Escape handling, so that closeEvent
        // runs and a waiting callback gets its answer.
        close();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TDialogueFlowTreeFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == tvFlow && Event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(Event);
        QTreeWidgetItem *item = tvFlow->currentItem();
        if (ke->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        // On a jump or loop the right arrow follows it to the first node; on other nodes the key
        // goes on to the tree, which expands them.
        if (ke->key() == Qt::Key_Right && item &&
            (NodeImage(item) == FlowTreeLoopImage || NodeImage(item) == FlowTreeJumpImage)) {
            SelectFirstNodeOf(item);
            return true;
        }
        const QString text = ke->text();
        // Printable keys without Ctrl or Alt end here, which turns off the tree's own search by
        // typing and its built-in plus and minus handling.
        if (!text.isEmpty() && text.at(0).isPrint() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (item && (text == QLatin1String("-") || text == QLatin1String("+"))) {
                const bool expand = text == QLatin1String("+");
                // The iterator goes depth first from the current item, so the descendants follow
                // it directly and the first item outside the subtree ends the loop.
                for (QTreeWidgetItemIterator it(item); *it && (*it == item || ItemIsAncestor(item, *it)); ++it)
                    (*it)->setExpanded(expand);
            }
            return true;
        }
    }
    if (Watched == tvFlow->viewport() && Event->type() == QEvent::MouseMove) {
        auto *me = static_cast<QMouseEvent *>(Event);
        if (me->buttons() != Qt::NoButton ||
            (me->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            return false;
        const QPoint pos = me->position().toPoint();
        // The hint for this area is already on display. Going on would get an empty text from
        // HintAt and hide it.
        if (FHintArea.contains(pos))
            return false;
        const QString hint = HintAt(pos);
        QTreeWidgetItem *item = tvFlow->itemAt(pos);
        // The tip is placed at the row's text and not at the mouse, so it stays put while the
        // mouse moves along the icon.
        const QPoint at = item ? tvFlow->TextRect(item).topLeft() : QPoint(0, 0);
        tvFlow->setToolTip(hint);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(tvFlow->viewport()->mapToGlobal(at), hint, tvFlow->viewport());
    }
    if (Watched == tvFlow->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        auto *me = static_cast<QMouseEvent *>(Event);
        if (QTreeWidgetItem *item = tvFlow->itemAt(me->position().toPoint())) {
            SelectFirstNodeOf(item);
            // Double clicks on any node are used up here, including ordinary nodes, where nothing
            // is selected.
            return true;
        }
    }
    // Qt's own tooltip event is swallowed, because the tips are shown and hidden by the mouse move
    // branch above.
    if (Watched == tvFlow->viewport() && Event->type() == QEvent::ToolTip)
        return true;
    return QDialog::eventFilter(Watched, Event);
}
