// The window "Flow overview": one dialogue flow as a tree that starts at its start objects and follows
// the outlets from object to object. Loops, jumps to objects shown elsewhere, objects of other flows and
// unconnected outlets have marks of their own; hovering a node's icon or connector shows a description of
// the object or the outlet's name. From the tree an object's editor opens and its address is copied.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class TDialogFlow;
class TFlowObject;
class TOutlet;

// The images of the tree that are not object types.
inline constexpr int FlowTreeLoopImage = 15;
inline constexpr int FlowTreeJumpImage = 16;
inline constexpr int FlowTreeUnconnectedImage = 17;
inline constexpr int FlowTreeHiddenImage = 18;

// One object of the shown flow (shared by every node made for it), or one node that shows another flow's
// object or an unconnected outlet.
class TNodeData
{
public:
    TFlowObject *Object = nullptr;
    // The outlets that lead here.
    int Count = 0;
    // The node that carries the object's own subtree.
    QTreeWidgetItem *FirstNode = nullptr;
};

// The records of one build (not owning them).
class TNodeList : public std::vector<TNodeData *>
{
public:
    // The index of the record of the object, searched from the end; -1 (also for no object).
    int IndexOfObject(const TFlowObject *Object) const;
};

// The tree, drawn by the window (the connectors left of each node, the icon and text in its row).
class TFlowTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TFlowTreeView(QWidget *Parent = nullptr);
    // The linked node (tinted), or null.
    QTreeWidgetItem *LinkedNode = nullptr;
    // The rectangle of a node's text (viewport coordinates).
    QRect TextRect(const QTreeWidgetItem *Item) const;

protected:
    void drawBranches(QPainter *Painter, const QRect &Rect, const QModelIndex &Index) const override;
    void drawRow(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

public:
    // The colours of a node (background, text, lines), after the focus rule.
    void NodeColours(const QTreeWidgetItem *Item, QColor &Background, QColor &Text, QColor &Line) const;
};

class TDialogueFlowTreeFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TDialogueFlowTreeFrm(QWidget *Owner = nullptr);
    ~TDialogueFlowTreeFrm() override;

    TFlowTreeView *tvFlow = nullptr;
    QWidget *pnlControls = nullptr;
    QLabel *lblSelInfo = nullptr;
    QPushButton *btnSelect = nullptr;
    QPushButton *btnCancel = nullptr;
    QMenu *pumTree = nullptr;
    QAction *miOpen = nullptr;
    QAction *miCopy = nullptr;
    QAction *miPrint = nullptr;
    QAction *miSaveAs = nullptr;

    // Builds the tree of Flow, shows the window and selects the first node of Object when given.
    void ShowFlow(TDialogFlow *Flow, TFlowObject *Object);
    TDialogFlow *Flow() const { return FFlow; }

    // The record and the marks of a node.
    static TNodeData *NodeData(const QTreeWidgetItem *Item);
    static int NodeImage(const QTreeWidgetItem *Item);
    static bool NodeCut(const QTreeWidgetItem *Item);
    // The first node in tree order of the object; null.
    QTreeWidgetItem *FirstNodeOf(const TFlowObject *Object) const;

    static QString ObjectNodeText(const TDialogFlow *Flow, const TFlowObject *Object, bool WithName);
    static QString OutletHintText(const TDialogFlow *Flow, TOutlet *Outlet, bool WithTarget);
    QString NodeHint(QTreeWidgetItem *Item) const;
    QString OutletHint(QTreeWidgetItem *Item) const;
    // The hint at a point of the tree's viewport (icon cell: the object, connector cell: the outlet).
    QString HintAt(const QPoint &Pos);

    void CopyAddress();
    void miOpenClick();
    void pumTreePopup();

    // Target picking: Callback gets (result 1 with the chosen object, or 2 and null) once.
    using TTargetCallback = std::function<void(QObject *Sender, int Result, TFlowObject *Object)>;
    void SetTargetCallback(QObject *Client, TTargetCallback Callback, bool CloseAfter);
    // Acts as Cancel when Client's callback is the registered one.
    void CancelTarget(QObject *Client);
    void btnSelectClick();
    void btnCancelClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void AddObjectNode(TNodeData *Record, QTreeWidgetItem *Parent);
    void tvFlowChange();
    void SelectFirstNodeOf(QTreeWidgetItem *Item);
    void HideControls();
    bool ShowsHiddenFlows() const;
    bool ItemIsAncestor(const QTreeWidgetItem *Ancestor, const QTreeWidgetItem *Item) const;

    TDialogFlow *FFlow = nullptr;
    std::vector<std::unique_ptr<TNodeData>> FRecords;
    TNodeList *FBuild = nullptr;
    QRect FHintArea;
    QPointer<QObject> FTargetClient;
    TTargetCallback FTarget;
    bool FCloseAfterTarget = false;
};

// The lines of an object's hint that its type adds (types whose lines need their own class register them).
using TFlowTreeHintLines = std::function<QStringList(TFlowObject &Object)>;
void RegisterFlowTreeHintLines(int TypeId, TFlowTreeHintLines Lines);
TFlowTreeHintLines FlowTreeHintLines(int TypeId);

// The object of a copied flow-object reference (the program's own clipboard format), while it exists in the
// running program's flow editor; null for anything else.
TFlowObject *FlowObjectFromMimeData(const QMimeData *Data);
// The MIME type of that format.
QString FlowObjectMimeType();
