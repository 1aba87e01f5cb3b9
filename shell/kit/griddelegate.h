// The painting and event plumbing between a grid frame and its grid: the
// delegate hands every data cell to the frame's GridDrawCell, and the edit
// filter hands the keys of in-place editors and the keys, mouse and hint
// events of the grid to the frame.
#pragma once

#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

class TRQGridFrame;

class TGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TGridDelegate(TRQGridFrame *Frame, QObject *Parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    TRQGridFrame *FFrame = nullptr;
};

class TGridEditFilter : public QObject
{
    Q_OBJECT
public:
    explicit TGridEditFilter(TRQGridFrame *Frame);
    ~TGridEditFilter() override;
    // The grid's own widgets.
    void WatchGrid(QWidget *Grid, QWidget *Viewport, QWidget *HeaderViewport);
    // Editors: the control is an editor of the frame.
    void WatchEditor(QWidget *Ctrl);
    void UnwatchEditor(QWidget *Ctrl);
    bool IsWatching(const QObject *Ctrl) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TRQGridFrame *FFrame = nullptr;
    QList<QPointer<QObject>> FWatched;
    QObject *FGrid = nullptr;
    QObject *FViewport = nullptr;
    QObject *FHeaderViewport = nullptr;
};
