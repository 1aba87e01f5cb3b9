#pragma once

// The pieces the address-book window's files share: the roles of its tree nodes and list items, its
// pictures, its texts and the tree's node.

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QWidget>

#include <exception>
#include <functional>

namespace PhonebookAdmin {

constexpr int FolderRole = Qt::UserRole + 1;
constexpr int EntryRole = Qt::UserRole + 2;

enum TPicture {
    picBook,
    picFolder,
    picOpenFolder,
    picEntry,
    picNewBook,
    picNewFolder,
    picDelete,
    picEdit,
    picDup
};

// The window's pictures, drawn once.
QIcon Picture(TPicture Kind);

QString PbTr(const char *Text);
// The text with each "%s" replaced by the next argument, and "\n\r" shown as one line break.
QString PbFmt(const char *Text, const QStringList &Args = {});
// A caption without its hotkey mark.
QString NoHotKey(const QString &Caption);
QString ErrorText(const std::exception &E);

// A node of the tree, sorted by text without regard to case.
class TPbNode : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &Other) const override;
};

// The panel of the list buttons: lays them out itself.
class TButtonPanel : public QWidget
{
public:
    std::function<void()> OnResize;
    using QWidget::QWidget;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *Event) override;
};

} // namespace PhonebookAdmin
