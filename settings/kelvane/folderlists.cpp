/*
 * Provides three linked-up pickers for choosing a file: a box of mounted volumes, a list with the
 * path and subfolders of one folder, and a list of one folder's files. The classes do not know
 * each other; their owner connects DriveChanged and DirectoryChanged to carry a choice from volume
 * to folder to files. Paths are brought to one absolute, clean form by CleanFolder before they are
 * compared. Refills and selections made by code in the volume box and the file list run under a
 * signal blocker, so they do not set off the owner's handlers.
 */
#include "folderlists.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyledItemDelegate>

namespace {

const QString Separator = QStringLiteral("/");

// Makes paths comparable as plain strings: a relative path is taken from the working directory,
// and "/a/b/../c/" becomes "/a/c". The work is on the text alone, so symbolic links are not
// resolved.
QString CleanFolder(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// Draws each item of the folder list moved right by its indent: the path's items one step per level,
// the subfolders one step further in than the current folder.
class TFolderItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only the left edge moves; the right edge stays, so the item is drawn in a narrower rectangle
    // and not past the row's end.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + index.data(FolderIndentRole).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    // Adds the same indent that paint uses; without it the list would reckon deep items too narrow
    // and cut their names.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(FolderIndentRole).toInt();
        return size;
    }
};

} // namespace

// ---- Folder list ----------------------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("DirectoryListBox"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TFolderItemDelegate(this));
    FFolderIcon = QFileIconProvider().icon(QFileIconProvider::Folder);
    // The path is copied out as a string before SetDirectory runs. That matters because
    // SetDirectory rebuilds the list and so frees the item that was activated.
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (item)
            SetDirectory(item->data(FolderPathRole).toString());
    });
    // DirectoryChanged is emitted here before an owner can have connected to it, so the owner has
    // to read Directory() once for its first fill.
    SetDirectory(QDir::currentPath());
}

bool TDirectoryListBox::SetDirectory(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString clean = CleanFolder(folder);
    if (!QFileInfo(clean).isDir())
        return false;
    // Compared before FDirectory is overwritten. Setting the same folder again still rebuilds the
    // items, which picks up new subfolders, but emits no signal.
    const bool changed = clean != FDirectory;
    FDirectory = clean;
    BuildList();
    if (changed)
        emit DirectoryChanged(FDirectory);
    return true;
}

QString TDirectoryListBox::Drive() const
{
    const QString root = QStorageInfo(FDirectory).rootPath();
    return root.isEmpty() ? Separator : root;
}

bool TDirectoryListBox::SetDrive(const QString &drive)
{
    if (!QFileInfo(drive).isDir())
        return false;
    // Choosing the drive the folder is on keeps the folder.
    if (CleanFolder(drive) == CleanFolder(Drive()))
        return true;
    return SetDirectory(drive);
}

void TDirectoryListBox::AddFolderItem(const QString &text, const QString &path, TFolderPicture picture)
{
    // Given the list as parent, the item appends itself and belongs to the list; clear() frees it.
    auto *item = new QListWidgetItem(FFolderIcon, text, this);
    item->setData(FolderPathRole, path);
    item->setData(FolderPictureRole, int(picture));
}

// Path items go by their row, subfolders by the depth of the current folder. For "/usr/local" the
// path items at rows 0, 1 and 2 get 2, 6 and 10 pixels; each subfolder gets 4 * 2 + 6 = 14,
// however far down the list it stands.
int TDirectoryListBox::ItemIndent(int index) const
{
    const QListWidgetItem *it = item(index);
    if (it && it->data(FolderPictureRole).toInt() == int(TFolderPicture::Closed))
        return 4 * int(FDirectory.count(QLatin1Char('/'))) + 6;
    return 4 * index + 2;
}

void TDirectoryListBox::BuildList()
{
    setUpdatesEnabled(false);
    clear();
    // The volumes of this system compare names with case and keep it: names are shown as stored.
    FCaseSensitive = true;
    FPreserveCase = true;

    // The path from the root down to the current folder, then its subfolders.
    AddFolderItem(Separator, Separator,
                  FDirectory == Separator ? TFolderPicture::Current : TFolderPicture::Opened);
    const QStringList parts = FDirectory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (int i = 0; i < parts.size(); ++i) {
        path += Separator + parts.at(i);
        AddFolderItem(parts.at(i), path,
                      i == parts.size() - 1 ? TFolderPicture::Current : TFolderPicture::Opened);
    }
    // Taken before the subfolders are added, while the current folder is still the last item.
    int currentIndex = count() - 1;

    QDir dir(FDirectory);
    const QStringList subfolders =
        dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : subfolders)
        AddFolderItem(name, dir.filePath(name), TFolderPicture::Closed);
    for (int i = 0; i < count(); ++i)
        item(i)->setData(FolderIndentRole, ItemIndent(i));

    setCurrentRow(currentIndex);
    setUpdatesEnabled(true);
}

// ---- Drive box ------------------------------------------------------------------------------------

TDriveComboBox::TDriveComboBox(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("DriveComboBox"));
    Refill();
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            emit DriveChanged(text);
    });
}

void TDriveComboBox::Refill()
{
    // Stands before clear() so that neither the emptying nor the new selection emits DriveChanged.
    // A volume that has gone since falls back to row 0, which is "/".
    const QSignalBlocker blocker(this);
    const QString current = currentText();
    clear();
    QStringList drives{Separator};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        if (!drives.contains(root))
            drives.append(root);
    }
    // Sorting starts at the second entry, which keeps "/" in front.
    std::sort(drives.begin() + 1, drives.end());
    addItems(drives);
    const int index = findText(current);
    setCurrentIndex(index >= 0 ? index : 0);
}

// The longest matching mount point wins: of "/", "/mnt" and "/mnt/data", the path "/mnt/data/x"
// gives "/mnt/data". The separator added before the comparison keeps "/mnt/database" from matching
// "/mnt/data".
QString TDriveComboBox::DriveOf(const QString &path, const QStringList &drives)
{
    const QString clean = CleanFolder(path);
    QString best = Separator;
    for (const QString &drive : drives) {
        const QString d = CleanFolder(drive);
        if ((clean == d || clean.startsWith(d == Separator ? d : d + Separator)) && d.size() > best.size())
            best = drive;
    }
    return best;
}

void TDriveComboBox::SetDriveOf(const QString &path)
{
    QStringList drives;
    for (int i = 0; i < count(); ++i)
        drives.append(itemText(i));
    const QSignalBlocker blocker(this);
    setCurrentIndex(std::max(0, findText(DriveOf(path, drives))));
}

// ---- File list ------------------------------------------------------------------------------------

TFileListBox::TFileListBox(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("FileListBox"));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TFileListBox::SetDirectory(const QString &folder)
{
    const QString clean = folder.isEmpty() ? QString() : CleanFolder(folder);
    // The same folder is not read again while items are shown; an empty list is always read anew.
    if (clean == FDirectory && count() > 0)
        return;
    FDirectory = clean;
    const QSignalBlocker blocker(this);
    clear();
    if (FDirectory.isEmpty() || !QFileInfo(FDirectory).isDir())
        return;
    const QFileIconProvider icons;
    const QFileInfoList files =
        QDir(FDirectory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &file : files) {
        auto *item = new QListWidgetItem(icons.icon(file), file.fileName(), this);
        item->setData(FolderPathRole, file.absoluteFilePath());
    }
}

// An item can be current without being selected; that counts as no choice.
QString TFileListBox::FileName() const
{
    const QListWidgetItem *item = currentItem();
    return item && item->isSelected() ? item->data(FolderPathRole).toString() : QString();
}

bool TFileListBox::SetFileName(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    SetDirectory(info.absolutePath());
    const QString full = info.absoluteFilePath();
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(FolderPathRole).toString() == full) {
            // Blocked so that a selection made by code is not taken for the user's choice by
            // handlers of currentRowChanged.
            const QSignalBlocker blocker(this);
            setCurrentRow(i);
            return true;
        }
    }
    return false;
}
