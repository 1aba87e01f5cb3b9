#pragma once

// The pictures that many forms share, drawn once for the run of the program:
// the image lists of TIconList (the global IconList(), created right after
// the main window), the service icons by media, direction and distribution,
// and the drag-copy cursor of the screen's cursor table.

#include <QCursor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QStringList>

// A list of same-sized pictures, each with a name.
class TImageList
{
public:
    TImageList() = default;
    explicit TImageList(QSize size) : FSize(size) {}

    QSize ImageSize() const { return FSize; }
    int Count() const { return int(FImages.size()); }
    QStringList Names() const { return FNames; }
    QPixmap Image(int index) const;
    int IndexOf(const QString &name) const;
    void Add(const QString &name, const QPixmap &image);

private:
    QSize FSize;
    QStringList FNames;
    QList<QPixmap> FImages;
};

class TIconList
{
public:
    TIconList();
    TIconList(const TIconList &) = delete;
    TIconList &operator=(const TIconList &) = delete;

    TImageList ilMisc16x16;
    TImageList ilHintIcons;
    TImageList ilIcons;
    TImageList ilVSplitterArrows;
    TImageList ilTabSignal;
    TImageList ilStdAct;
    TImageList pilCountry;

    // The icon of a service, owned by the list; nullptr when the service has none.
    const QIcon *GetServiceIcon(int media, int direction, int distribution) const;
    // The index into ilIcons, -1 when none.
    int GetServiceImageIndex(int media, int direction, int distribution) const;

private:
    QList<QIcon> FIcons; // icon i made from image i of ilIcons
};

// The icon number of a service: media 1 or 2 give 0, 3 gives 15, 5 gives 30,
// 6 gives 10, others -1; direction 2 adds 5, 3 adds 10 (not for media 6),
// other directions than 1 end without a distribution part; distribution 2..5
// add 1..4.
int ServiceIconNumber(int media, int direction, int distribution);

// The list of the program, created on first use and kept for the run.
TIconList *IconList();
void CreateIconList();
void FreeIconList();

// The drag-copy cursor: a number in the screen's cursor table.
inline constexpr int crDragCopy = -23;
// Puts the drag-copy cursor into the table (program start) and takes it out
// again (program end).
void InstallDragCopyCursor();
void ReleaseDragCopyCursor();
// The cursor stored under a number; the arrow cursor when none is.
QCursor ScreenCursor(int number);
bool HasScreenCursor(int number);
// The zoom cursor of the timelines: a magnifier with a plus, drawn by the program.
QCursor ZoomCursor();

// The warning sign beside a note: a yellow triangle with an exclamation mark, drawn so that it looks the
// same under every style (a style's own warning icon can be a mere dot at small sizes).
QPixmap WarningSignPixmap(int Size);
