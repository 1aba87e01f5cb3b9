/*
 * Paints the program's shared icons, flags, arrows and cursors with QPainter at run time, so no
 * image files are read here. The TIconList constructor fills named lists in a fixed order, and a
 * service icon is found by turning media, direction and distribution into a number and looking
 * that number up in a table of positions in ilIcons. That table and the order of the Add calls
 * must therefore change together. The one TIconList and the cursor table live in function-local
 * statics; the list is built on first use and can be freed and built again.
 */
#include "imagelists.h"

#include <QBitmap>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>

#include <functional>
#include <memory>
#include <utility>

// ---- TImageList ----------------------------------------------------------

QPixmap TImageList::Image(int index) const
{
    // An index outside the list gives a null pixmap, so the -1 of IndexOf or GetServiceImageIndex
    // can be passed straight in.
    return index >= 0 && index < FImages.size() ? FImages[index] : QPixmap();
}

int TImageList::IndexOf(const QString &name) const
{
    // The first match wins when a name was added twice: ilIcons holds "63" at positions 5 and 6,
    // and this finds 5. An unknown name gives -1.
    return int(FNames.indexOf(name));
}

// Name and image are appended together, so position i means the same entry in both lists. A
// picture of another size is stretched to the list's size without keeping its proportions.
void TImageList::Add(const QString &name, const QPixmap &image)
{
    FNames.append(name);
    FImages.append(image.size() == FSize ? image : image.scaled(FSize));
}

// ---- Drawing -------------------------------------------------------------

namespace {

QPixmap Draw(QSize size, const std::function<void(QPainter &)> &draw)
{
    QPixmap pm(size);
    // A new pixmap starts with undefined pixels; without the fill, whatever the callback leaves
    // unpainted would show as garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

// A round badge with a glyph letter: the generic picture of the lists.
QPixmap Badge(QSize size, const QColor &colour, const QString &glyph)
{
    return Draw(size, [&](QPainter &p) {
        // The half-pixel inset puts the one-pixel outline on whole pixels: at 16 wide it runs from
        // 0.5 to 15.5 and covers pixels 0 to 15, so nothing is cut off.
        const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
        p.setPen(colour.darker(150));
        p.setBrush(colour);
        p.drawRoundedRect(r, 3, 3);
        if (!glyph.isEmpty()) {
            QFont f = p.font();
            // The letter leaves room for the border, but never drops below 6 pixels: a 16-pixel
            // badge gets 11, while a 9-pixel one would get 4 and is raised to 6.
            f.setPixelSize(qMax(6, size.height() - 5));
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, glyph);
        }
    });
}

// Service pictures: a telephone handset, an envelope or a speech bubble in the
// colour of the direction, with a small mark for the distribution.
QPixmap ServicePicture(int kind, const QColor &colour, int mark)
{
    // Each shape is laid out for exactly 16 by 16 pixels. A kind other than 0, 1 or 2 draws the
    // clock.
    return Draw(QSize(16, 16), [&](QPainter &p) {
        p.setPen(QPen(colour.darker(160), 1));
        p.setBrush(colour);
        switch (kind) {
        case 0: { // handset
            QPainterPath path;
            path.moveTo(2, 5);
            path.cubicTo(2, 2, 5, 1, 6, 3);
            path.lineTo(7, 5);
            path.lineTo(5, 7);
            path.cubicTo(6, 9, 7, 10, 9, 11);
            path.lineTo(11, 9);
            path.lineTo(13, 10);
            path.cubicTo(15, 11, 14, 14, 11, 14);
            path.cubicTo(6, 14, 2, 10, 2, 5);
            p.drawPath(path);
            break;
        }
        case 1: // envelope
            p.drawRect(QRectF(1.5, 3.5, 13, 9));
            p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
            p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
            break;
        case 2: { // speech bubble
            p.drawRoundedRect(QRectF(1.5, 1.5, 13, 9), 3, 3);
            p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(4, 14), QPointF(8, 10)}));
            break;
        }
        default: // callback clock
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            // The pen turns white only after the face is drawn, so the rim keeps the dark outline
            // and just the hands are white.
            p.setPen(QPen(Qt::white, 1.5));
            p.drawLine(QPointF(8, 8), QPointF(8, 4));
            p.drawLine(QPointF(8, 8), QPointF(11, 9));
            break;
        }
        if (mark > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 40, 40));
            // The squares are set from the right edge leftwards, 3 pixels apart: the first starts
            // at x = 13, a second at x = 10. They come last and so lie on top of the picture.
            for (int i = 0; i < mark; ++i)
                p.drawRect(QRectF(15 - 3 * (i + 1) + 1, 13, 2, 2));
        }
    });
}

// A flag of horizontal bands, optionally with a Nordic cross.
QPixmap Flag(const QList<QColor> &bands, const QColor &cross = QColor(), const QColor &inner = QColor())
{
    return Draw(QSize(16, 16), [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const QRect area(0, 3, 16, 10);
        const int n = int(bands.size());
        // Each band ends where the next begins, so rounding leaves no gap: three bands in 10 rows
        // start at offsets 0, 3 and 6 and are 3, 3 and 4 rows high. With no bands the loop, and
        // its division by n, is never reached.
        for (int i = 0; i < n; ++i) {
            const int top = area.top() + i * area.height() / n;
            const int bottom = area.top() + (i + 1) * area.height() / n;
            p.fillRect(QRect(0, top, 16, bottom - top), bands[i]);
        }
        // The default, invalid colour means no cross. The inner colour counts only together with a
        // cross and fills the middle pixel of its 3-pixel arms: column 5 of 4 to 6, row 8 of 7 to
        // 9.
        if (cross.isValid()) {
            p.fillRect(QRect(4, area.top(), 3, area.height()), cross);
            p.fillRect(QRect(0, area.top() + 4, 16, 3), cross);
            if (inner.isValid()) {
                p.fillRect(QRect(5, area.top(), 1, area.height()), inner);
                p.fillRect(QRect(0, area.top() + 5, 16, 1), inner);
            }
        }
        p.setPen(QColor(90, 90, 90));
        // A one-pixel pen makes drawRect cover one pixel more than the rectangle each way, hence
        // the shrinking that keeps the frame on the flag's own edge.
        p.drawRect(area.adjusted(0, 0, -1, -1));
    });
}

} // namespace

// ---- TIconList -----------------------------------------------------------

TIconList::TIconList()
    : ilMisc16x16(QSize(16, 16)), ilHintIcons(QSize(9, 9)), ilIcons(QSize(16, 16)),
      ilVSplitterArrows(QSize(3, 30)), ilTabSignal(QSize(4, 12)), ilStdAct(QSize(16, 16)),
      pilCountry(QSize(16, 16))
{
    const QSize s16(16, 16);
    ilMisc16x16.Add(QStringLiteral("239"), Badge(s16, QColor(0, 120, 200), QStringLiteral("i")));
    ilMisc16x16.Add(QStringLiteral("154"), Badge(s16, QColor(220, 140, 0), QStringLiteral("!")));
    ilMisc16x16.Add(QStringLiteral("shiny ticket"), Draw(s16, [](QPainter &p) {
                        p.setPen(QColor(150, 110, 0));
                        p.setBrush(QColor(250, 210, 60));
                        p.drawRect(QRectF(1.5, 4.5, 13, 7));
                        p.drawLine(QPointF(10.5, 4.5), QPointF(10.5, 11.5));
                    }));
    ilMisc16x16.Add(QStringLiteral("141"), Badge(s16, QColor(0, 150, 70), QStringLiteral("\u2713")));
    ilMisc16x16.Add(QStringLiteral("141_2b"), Badge(s16, QColor(120, 120, 120), QStringLiteral("\u2713")));
    ilMisc16x16.Add(QStringLiteral("propagate"), Badge(s16, QColor(0, 130, 110), QStringLiteral("\u00BB")));

    const QSize s9(9, 9);
    // Gives a triangle filling the 9 by 9 cell, pointing up or down. Everything is captured by
    // value, so the inner painter callback depends on nothing outside itself.
    const auto arrow = [s9](bool up, const QColor &c) {
        return Draw(s9, [up, c](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            if (up)
                p.drawPolygon(QPolygonF({QPointF(0.5, 7), QPointF(8.5, 7), QPointF(4.5, 1)}));
            else
                p.drawPolygon(QPolygonF({QPointF(0.5, 2), QPointF(8.5, 2), QPointF(4.5, 8)}));
        });
    };
    ilHintIcons.Add(QStringLiteral("408"), arrow(true, QColor(60, 60, 60)));
    ilHintIcons.Add(QStringLiteral("407"), arrow(false, QColor(60, 60, 60)));
    ilHintIcons.Add(QStringLiteral("219_c_9x9"), Badge(s9, QColor(0, 120, 200), QString()));
    ilHintIcons.Add(QStringLiteral("220"), Badge(s9, QColor(200, 40, 40), QString()));

    // Service pictures: kind by media, colour by direction, marks for the
    // distribution.
    const QColor in(0, 130, 60), out(0, 90, 190), both(150, 80, 170), other(120, 120, 120);
    // A row's position here is the index that FindService refers to. Inserting, removing or
    // reordering rows shifts every later icon, so new rows belong at the end unless that table is
    // adjusted too.
    struct
    {
        const char *Name;
        int Kind;
        QColor Colour;
        int Mark;
    } services[] = {{"73", 0, in, 1},  {"68", 3, in, 0},    {"69", 3, out, 0},   {"61", 1, in, 0},
                    {"62", 1, in, 1},  {"63", 0, other, 0}, {"63", 0, other, 2}, {"66", 0, in, 2},
                    {"72", 0, in, 0},  {"99", 0, out, 0},   {"106", 0, out, 1},  {"100", 0, both, 0},
                    {"171", 2, in, 1}, {"209", 2, out, 0},  {"102", 0, both, 1}, {"75", 2, in, 0},
                    {"77", 2, out, 0}, {"79", 2, both, 0}};
    for (const auto &s : services)
        ilIcons.Add(QString::fromLatin1(s.Name), ServicePicture(s.Kind, s.Colour, s.Mark));

    for (int i = 0; i < 2; ++i) {
        ilVSplitterArrows.Add(
            i == 0 ? QStringLiteral("splitter arrows-0-0") : QStringLiteral("splitter arrows-1-0"),
            Draw(QSize(3, 30), [i](QPainter &p) {
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(80, 80, 80));
                // Three triangles start at y = 6, 12 and 18, each 4 pixels high. The first picture
                // points right, the second left.
                for (int y = 6; y < 24; y += 6) {
                    if (i == 0)
                        p.drawPolygon(QPolygon({QPoint(0, y), QPoint(0, y + 4), QPoint(2, y + 2)}));
                    else
                        p.drawPolygon(QPolygon({QPoint(2, y), QPoint(2, y + 4), QPoint(0, y + 2)}));
                }
            }));
    }
    ilTabSignal.Add(QStringLiteral("154_4x12"), Draw(QSize(4, 12), [](QPainter &p) {
                        p.fillRect(QRect(0, 0, 4, 12), QColor(220, 140, 0));
                    }));

    struct
    {
        const char *Name;
        const char *Glyph;
        QColor Colour;
    } actions[] = {
        {"200_Copy", "C", QColor(60, 110, 180)},          {"201_Cut", "X", QColor(160, 60, 60)},
        {"202_Del", "\u2715", QColor(200, 40, 40)},       {"203_Undo", "\u21B6", QColor(90, 90, 90)},
        {"204_Paste", "V", QColor(120, 90, 40)},          {"206_Find", "?", QColor(40, 120, 120)},
        {"206_FindNext", "\u00BB", QColor(40, 120, 120)}, {"208_Print", "P", QColor(80, 80, 80)},
        {"209_Open", "O", QColor(200, 150, 30)},          {"210_Save", "S", QColor(30, 80, 160)}};
    // Some glyphs lie outside Latin-1, so they are decoded as UTF-8, while the names are plain
    // ASCII.
    for (const auto &a : actions)
        ilStdAct.Add(QString::fromLatin1(a.Name), Badge(s16, a.Colour, QString::fromUtf8(a.Glyph)));

    const QColor red(200, 16, 46), white(Qt::white), yellow(254, 204, 0);
    pilCountry.Add(QStringLiteral("flag"), Flag({QColor(200, 200, 200)}));
    pilCountry.Add(QStringLiteral("Bosna_i_Hercegovina BA 387"), Flag({QColor(0, 35, 149)}, yellow));
    pilCountry.Add(QStringLiteral("Danmark DK 45"), Flag({red}, white));
    pilCountry.Add(QString::fromUtf8("F\u00E6r\u00F8erne FO 298"), Flag({white}, QColor(0, 101, 189), red));
    pilCountry.Add(QString::fromUtf8("\u00CDsland IS 354"), Flag({QColor(2, 82, 156)}, white, red));
    pilCountry.Add(QStringLiteral("Latvija LV 371"), Flag({QColor(158, 48, 57), white, QColor(158, 48, 57)}));
    pilCountry.Add(QStringLiteral("Lietuva LT 370"), Flag({yellow, QColor(0, 106, 68), QColor(193, 39, 45)}));
    pilCountry.Add(QStringLiteral("Norge NO 47"), Flag({red}, white, QColor(0, 32, 91)));
    pilCountry.Add(QStringLiteral("Polska PL 48"), Flag({white, red}));
    pilCountry.Add(QStringLiteral("Suomi FI 358"), Flag({white}, QColor(0, 47, 108)));
    pilCountry.Add(QStringLiteral("Sverige SE 46"), Flag({QColor(0, 106, 167)}, yellow));
    pilCountry.Add(QStringLiteral("Eesti EE 372"), Flag({QColor(0, 114, 206), Qt::black, white}));
    pilCountry.Add(QString::fromUtf8("T\u00FCrkiye TR 90"), Flag({QColor(227, 10, 23)}, white));
    pilCountry.Add(QStringLiteral("Deutschland DE 49"),
                   Flag({Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)}));

    // Runs once ilIcons is complete, so that icon i matches image i. GetServiceIcon hands out
    // addresses inside FIcons; appending to it later could move the icons and leave those pointers
    // dangling.
    for (int i = 0; i < ilIcons.Count(); ++i)
        FIcons.append(QIcon(ilIcons.Image(i)));
}

namespace {

// Number is a result of ServiceIconNumber, Icon a position in FIcons and Image a position in
// ilIcons. The two positions differ in one row: number 4 has icon 6 but no image, marked by -1.
struct TServiceMap
{
    int Number;
    int Icon;
    int Image;
};

// Numbers without a row, -1 among them, give nullptr. The table is static, so a returned row stays
// valid for the whole run.
const TServiceMap *FindService(int number)
{
    static const TServiceMap map[] = {{0, 5, 5},  {1, 7, 7},    {4, 6, -1},   {5, 8, 8},
                                      {6, 0, 0},  {10, 15, 15}, {11, 16, 16}, {13, 17, 17},
                                      {15, 3, 3}, {16, 4, 4},   {30, 1, 1},   {31, 2, 2}};
    for (const TServiceMap &m : map) {
        if (m.Number == number)
            return &m;
    }
    return nullptr;
}

} // namespace

// The parts simply add up: media 3, direction 1 and distribution 2 give 15 + 0 + 1 = 16, which
// FindService maps to position 4, the envelope with one mark. Not every number has a row: media 3
// with direction 2 gives 20, and so no icon.
int ServiceIconNumber(int media, int direction, int distribution)
{
    int n = 0;
    switch (media) {
    case 1:
    case 2:
        n = 0;
        break;
    case 3:
        n = 15;
        break;
    case 5:
        n = 30;
        break;
    case 6:
        n = 10;
        break;
    default:
        return -1;
    }
    switch (direction) {
    case 1:
        break;
    case 2:
        n += 5;
        break;
    case 3:
        if (media != 6)
            n += 10;
        break;
    // An unknown direction keeps the bare media number and ignores the distribution: media 3 with
    // direction 0 gives 15, whatever the distribution.
    default:
        return n;
    }
    if (distribution >= 2 && distribution <= 5)
        n += distribution - 1;
    return n;
}

// The pointer leads into FIcons and is valid as long as this TIconList lives, so it must not be
// kept across FreeIconList.
const QIcon *TIconList::GetServiceIcon(int media, int direction, int distribution) const
{
    const TServiceMap *m = FindService(ServiceIconNumber(media, direction, distribution));
    return m && m->Icon < FIcons.size() ? &FIcons[m->Icon] : nullptr;
}

// Can give -1 where GetServiceIcon still finds an icon: media 1, direction 1 and distribution 5
// make number 4, whose row has no image.
int TIconList::GetServiceImageIndex(int media, int direction, int distribution) const
{
    const TServiceMap *m = FindService(ServiceIconNumber(media, direction, distribution));
    return m ? m->Image : -1;
}

namespace {

// The pointer is created on the first call and not at program load, because pixmaps need the
// running application object. For the same reason the list should be freed while that object still
// exists.
std::unique_ptr<TIconList> &TheIconList()
{
    static std::unique_ptr<TIconList> list;
    return list;
}

// Held in a function for the same reason as the icon list: cursors too need the application
// object.
QHash<int, QCursor> &CursorTable()
{
    static QHash<int, QCursor> table;
    return table;
}

QCursor MakeDragCopyCursor()
{
    // An arrow with a small box holding a plus sign.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF arrow({QPointF(1, 1), QPointF(1, 17), QPointF(5, 13), QPointF(8, 20), QPointF(10, 19),
                           QPointF(7, 12), QPointF(12, 12)});
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(13, 17, 11, 11), Qt::white);
    p.drawRect(QRect(13, 17, 10, 10));
    p.drawLine(15, 22, 21, 22);
    p.drawLine(18, 19, 18, 25);
    // Painting must end before the pixmap is handed to the cursor. The hot spot (1, 1) is the tip
    // of the arrow.
    p.end();
    return QCursor(pm, 1, 1);
}

} // namespace

// Asking again after FreeIconList builds a new list, so callers should fetch the pointer when they
// need it and not store it.
TIconList *IconList()
{
    if (!TheIconList())
        CreateIconList();
    return TheIconList().get();
}

// A repeated call keeps the existing list, and with it the pointers already handed out.
void CreateIconList()
{
    if (!TheIconList())
        TheIconList() = std::make_unique<TIconList>();
}

// Ends the life of the list and of every pointer obtained from IconList or GetServiceIcon. Freeing
// twice does no harm.
void FreeIconList()
{
    TheIconList().reset();
}

void InstallDragCopyCursor()
{
    CursorTable().insert(crDragCopy, MakeDragCopyCursor());
}

void ReleaseDragCopyCursor()
{
    CursorTable().remove(crDragCopy);
}

// A missing number is not an error but falls back to the arrow, as happens for crDragCopy after
// its release; HasScreenCursor tells the two cases apart.
QCursor ScreenCursor(int number)
{
    return CursorTable().value(number, QCursor(Qt::ArrowCursor));
}

bool HasScreenCursor(int number)
{
    return CursorTable().contains(number);
}

QCursor ZoomCursor()
{
    // Black with a white rim, so that it shows on any background.
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // Two passes draw the same lines, first white and 4 wide, then black and 2 wide on top, which
    // leaves a white rim of one pixel on each side. The order matters: reversed, white would cover
    // the black.
    for (const auto &[colour, width] :
         {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 2.0}}) {
        p.setPen(QPen(colour, width));
        p.drawEllipse(QRectF(3, 3, 16, 16));
        p.drawLine(QPointF(17, 17), QPointF(27, 27));
        p.drawLine(QPointF(7, 11), QPointF(15, 11));
        p.drawLine(QPointF(11, 7), QPointF(11, 15));
    }
    p.end();
    // The hot spot is the centre of the lens: the circle spans 3 to 19 both ways, so its middle is
    // 11.
    return QCursor(pix, 11, 11);
}

QPixmap WarningSignPixmap(int Size)
{
    QPixmap pm(Size, Size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(Size / 2.0, 1);
    triangle.lineTo(Size - 1, Size - 1);
    triangle.lineTo(1, Size - 1);
    triangle.closeSubpath();
    p.fillPath(triangle, QColor(255, 204, 0));
    p.setPen(QColor(120, 90, 0));
    p.drawPath(triangle);
    QFont f = p.font();
    f.setBold(true);
    // The mark takes two thirds of the size but at least 6 pixels: size 16 gives 10, size 8 would
    // give 5 and is raised to 6.
    f.setPixelSize(std::max(6, Size * 2 / 3));
    p.setFont(f);
    p.setPen(Qt::black);
    // The text area starts a fifth of the way down, so the mark sits in the wide part of the
    // triangle: at size 16 it begins at row 3 and is 13 high.
    p.drawText(QRect(0, Size / 5, Size, Size - Size / 5), Qt::AlignCenter, QStringLiteral("!"));
    return pm;
}
