// The file-system pickers of Kelvane's pages: a drive box (here the mounted volumes), a folder list that
// shows the path of the current folder followed by its subfolders, and a file list of one folder.
// All three read the file system synchronously, so their items are there as soon as the folder is set.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QListWidget>
#include <QString>

// Pictures of the folder list's items.
enum class TFolderPicture { Opened, Current, Closed };

// Roles of the folder list's items.
inline constexpr int FolderPathRole = Qt::UserRole + 1;    // the folder an item stands for
inline constexpr int FolderPictureRole = Qt::UserRole + 2; // TFolderPicture as int
inline constexpr int FolderIndentRole = Qt::UserRole + 3;  // indent in pixels

class TDirectoryListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TDirectoryListBox(QWidget *parent = nullptr);

    QString Directory() const { return FDirectory; }
    // Moves to the folder (made absolute and clean) and rebuilds the items; false, with nothing
    // changed, when it is not an existing folder.
    bool SetDirectory(const QString &folder);
    // The root of the current folder ("/" or the mount point of its volume).
    QString Drive() const;
    // Moves to the root of drive; false when it is not an existing folder.
    bool SetDrive(const QString &drive);

    // Whether the volume of the current folder compares names with case, and keeps their case.
    bool CaseSensitive() const { return FCaseSensitive; }
    bool PreserveCase() const { return FPreserveCase; }

    // Rebuilds the items of the current folder.
    void BuildList();
    // The indent of an item (in pixels) as it is drawn.
    int ItemIndent(int index) const;

signals:
    // The current folder changed (by SetDirectory or by activating an item).
    void DirectoryChanged(const QString &folder);

private:
    void AddFolderItem(const QString &text, const QString &path, TFolderPicture picture);

    QString FDirectory;
    bool FCaseSensitive = true;
    bool FPreserveCase = true;
    QIcon FFolderIcon;
};

// The mounted volumes, "/" first.
class TDriveComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TDriveComboBox(QWidget *parent = nullptr);

    // Reads the mounted volumes again.
    void Refill();
    QString Drive() const { return currentText(); }
    // Selects the volume that holds path (the longest mount point that begins it), without signals.
    void SetDriveOf(const QString &path);
    // The mount point of the volume that holds path.
    static QString DriveOf(const QString &path, const QStringList &drives);

signals:
    void DriveChanged(const QString &drive);
};

// The files of one folder, in name order.
class TFileListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TFileListBox(QWidget *parent = nullptr);

    QString Directory() const { return FDirectory; }
    // Lists the files of the folder (nothing when it is not one).
    void SetDirectory(const QString &folder);
    // The selected file's full path; empty without a selection.
    QString FileName() const;
    // Moves to the file's folder and selects it; false when it is not an existing file.
    bool SetFileName(const QString &path);

private:
    QString FDirectory;
};
