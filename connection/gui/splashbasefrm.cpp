/*
 * Paints a frameless, translucent splash window from a picture, a mask and the texts of its child
 * labels. The constructor settles the picture and the mask; Render draws the picture and the
 * visible labels onto a canvas, and ApplyMask turns the mask's grey values into the transparency
 * of the result, FOffscreen. paintEvent merely copies FOffscreen, and the labels' own painting is
 * suppressed, so a changed label shows up only after Render followed by UpdateLayered. Showing the
 * window does both.
 */
#include "splashbasefrm.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPair>
#include <QScreen>
#include <QStandardPaths>

// The built-in picture and mask live in this library's resources.
static void InitSplashResources()
{
    // The macro has to be used outside any namespace, hence this function ahead of the anonymous
    // one.
    Q_INIT_RESOURCE(splash);
}

namespace {

const char *const BuiltInPicture = ":/quor/splash/splash.png";
const char *const BuiltInMask = ":/quor/splash/splashmask.png";

// A static inside a function exists from its first use on, so the path can be set at any point
// during start-up.
QString &ProgramPicture()
{
    static QString resource;
    return resource;
}

// A picture of the program's resources in this format, read once: the resources do not change while the
// program runs.
QImage ResourceImage(const QString &resource, QImage::Format format)
{
    // The format is part of the key because the same resource converted to another format is a
    // different image.
    static QHash<QPair<QString, int>, QImage> read;
    const QPair<QString, int> key{resource, int(format)};
    const auto it = read.constFind(key);
    if (it != read.constEnd())
        return *it;
    const QImage image = QImage(resource).convertToFormat(format);
    read.insert(key, image);
    return image;
}

} // namespace

// Read by the constructor: it has to be called before the splash is created and does not affect an
// existing one.
void TSplashBaseFrm::SetBuiltInPicture(const QString &resource)
{
    ProgramPicture() = resource;
}

TSplashBaseFrm::TSplashBaseFrm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Must precede the first ResourceImage call: a picture that cannot be found yet would be
    // remembered as a null image.
    InitSplashResources();
    setObjectName("SplashBaseFrm");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(11);
    setFont(f);

    const QImage own = ProgramPicture().isEmpty() ? QImage() : ResourceImage(ProgramPicture(), QImage::Format_ARGB32);
    const QImage builtIn = ResourceImage(QString::fromLatin1(BuiltInPicture), QImage::Format_ARGB32);
    // The program's picture counts only if it has exactly the size of the built-in one. A missing
    // or unreadable one has size 0 x 0 and so falls back as well.
    FPicture = own.size() == builtIn.size() ? own : builtIn;
    FMask = ResourceImage(QString::fromLatin1(BuiltInMask), QImage::Format_Grayscale8);
    // A picture file replaces the resource picture if it has the same size. The first usable
    // candidate wins, the program's directory before the data directories; if there is none,
    // FPictureFile stays empty.
    for (const QString &candidate : PictureCandidates()) {
        const QImage picture = LoadPictureFile(candidate, FPicture.size());
        if (!picture.isNull()) {
            FPicture = picture.convertToFormat(QImage::Format_ARGB32);
            FPictureFile = candidate;
            break;
        }
    }

    setFixedSize(FPicture.size());
    // Fully transparent until the first Render, so an early paint shows nothing.
    FOffscreen = QImage(FPicture.size(), QImage::Format_ARGB32_Premultiplied);
    FOffscreen.fill(Qt::transparent);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window in the area left free by task bars: 500 x 300 in 1920 x 1040 from (0,
        // 0) goes to (710, 370).
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

TSplashBaseFrm::~TSplashBaseFrm() = default;

QStringList TSplashBaseFrm::PictureCandidates()
{
    QStringList candidates{
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Splash.png"))};
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates.append(QDir(dir).filePath(QStringLiteral("Quor/Splash.png")));
    return candidates;
}

QImage TSplashBaseFrm::LoadPictureFile(const QString &path, const QSize &size)
{
    QImageReader reader(path, "png");
    reader.setDecideFormatFromContent(false);
    // The size is read from the header: a wrong one is refused before anything is decoded.
    if (!reader.canRead() || reader.size() != size)
        return QImage();
    // Decoding can still fail or give another size than the header promised, so both are tested
    // again; callers get a picture of exactly the wanted size or a null image.
    QImage picture = reader.read();
    if (picture.isNull() || picture.size() != size)
        return QImage();
    return picture;
}

// The images are compared by content, so a newly drawn canvas with unchanged texts still finds the
// kept result, while a changed label text that alters pixels leads to a new one.
QImage TSplashBaseFrm::ApplyMask(const QImage &image, const QImage &mask)
{
    // The splash shows the same picture at each start: the last result is kept for the same picture and mask.
    static QImage lastImage, lastMask, lastOut;
    if (!lastOut.isNull() && image == lastImage && mask == lastMask)
        return lastOut;
    lastImage = image;
    lastMask = mask;
    lastOut = Masked(image, mask);
    return lastOut;
}

QImage TSplashBaseFrm::Masked(const QImage &image, const QImage &mask)
{
    // Straight, not premultiplied, channels are needed for the multiplication below. The caller's
    // image stays as it is, since scanLine detaches the copy.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255
    // leaves a value unchanged and alpha 0 makes it 0. No result exceeds alpha, as premultiplied
    // data requires.
    auto scale = [](uint value, uint alpha) { return (value * alpha + 127) / 255; };
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        const uchar *maskLine = y < grey.height() ? grey.constScanLine(y) : nullptr;
        for (int x = 0; x < out.width(); ++x) {
            // Pixels beyond the edge of a smaller mask count as opaque. The alpha the image itself
            // had is replaced, not combined.
            const uint alpha = maskLine && x < grey.width() ? maskLine[x] : 255;
            const QRgb p = line[x];
            line[x] = qRgba(int(scale(qRed(p), alpha)), int(scale(qGreen(p), alpha)),
                            int(scale(qBlue(p), alpha)), int(alpha));
        }
    }
    // The channels are now multiplied by alpha: the data is premultiplied as it stands.
    out.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return out;
}

QList<QLabel *> TSplashBaseFrm::VisibleLabels() const
{
    QList<QLabel *> labels;
    for (QLabel *label : findChildren<QLabel *>()) {
        // Asks whether the label would show if the splash did, so the answer is also right while
        // the window is still hidden.
        if (label->isVisibleTo(this))
            labels.append(label);
    }
    return labels;
}

// Runs at each Render, so labels added since the last one are included. Removing the filter first
// keeps it installed just once per label, and mouse events pass through to the splash.
void TSplashBaseFrm::WatchLabels()
{
    for (QLabel *label : findChildren<QLabel *>()) {
        label->removeEventFilter(this);
        label->installEventFilter(this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void TSplashBaseFrm::SetTexts()
{
}

void TSplashBaseFrm::Render()
{
    WatchLabels();
    QImage canvas(FPicture.size(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is handed to ApplyMask.
        QPainter p(&canvas);
        p.drawImage(0, 0, FPicture);
        for (QLabel *label : VisibleLabels()) {
            p.setFont(label->font());
            p.setPen(label->palette().color(label->foregroundRole()));
            // Only the horizontal alignment is taken from the label: text starts at the top, wraps
            // at the label's width and may run past its lower edge.
            const int flags = int(label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop |
                              Qt::TextWordWrap | Qt::TextDontClip;
            // mapTo gives the position within the splash even for a label nested in another
            // widget.
            p.drawText(QRect(label->mapTo(this, QPoint(0, 0)), label->size()), flags, label->text());
        }
    }
    FOffscreen = ApplyMask(canvas, FMask);
}

// Schedules a repaint of the existing FOffscreen; it does not draw the texts again, so Render has
// to come first.
void TSplashBaseFrm::UpdateLayered()
{
    update();
}

void TSplashBaseFrm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Render();
    UpdateLayered();
}

void TSplashBaseFrm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode replaces the window's pixels together with their alpha; the default mode would
    // blend the picture over what is already there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, FOffscreen);
}

bool TSplashBaseFrm::eventFilter(QObject *watched, QEvent *event)
{
    // The labels are drawn into the picture by Render; on their own they would paint over its alpha.
    if (event->type() == QEvent::Paint && qobject_cast<QLabel *>(watched))
        return true;
    return QWidget::eventFilter(watched, event);
}
