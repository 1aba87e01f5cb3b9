/*
 * Draws and caches the 16 by 16 icons of the address-book window and supplies the text, sorting
 * and panel helpers its other sources use. Picture paints an icon on the first request and serves
 * later ones from its cache. PbFmt sends its text through PbTr, so both look up translations in
 * one context, and ErrorText turns a caught exception into a string that PbFmt can take as an
 * argument. TPbNode gives the tree its order, and TButtonPanel passes its resizes to a callback.
 */
#include "phonebook/gui/phonebookadminparts.h"

#include "base/exceptions.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace PhonebookAdmin {

QIcon Picture(TPicture Kind)
{
    // The cache takes no lock and QPixmap belongs to the GUI thread, so call this only there, once
    // the application object exists.
    static QHash<int, QIcon> drawn;
    if (auto it = drawn.constFind(Kind); it != drawn.constEnd())
        return *it;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline(60, 60, 60);
    auto folder = [&](bool open) {
        p.setPen(outline);
        p.setBrush(QColor(240, 200, 80));
        // Half-pixel coordinates keep the one-pixel outline sharp under antialiasing: a line
        // centred on 1.5 fills exactly the pixel from 1 to 2.
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        if (open) {
            p.setBrush(QColor(255, 225, 130));
            QPainterPath path;
            path.moveTo(3.5, 7.5);
            path.lineTo(15.5, 7.5);
            path.lineTo(13.5, 13.5);
            path.lineTo(1.5, 13.5);
            path.closeSubpath();
            p.drawPath(path);
        }
    };
    auto book = [&] {
        p.setPen(outline);
        p.setBrush(QColor(70, 110, 180));
        p.drawRect(QRectF(3.5, 1.5, 10, 13));
        p.setBrush(QColor(40, 70, 130));
        p.drawRect(QRectF(3.5, 1.5, 2, 13));
        p.setPen(Qt::white);
        p.drawLine(QPointF(7.5, 5.5), QPointF(11.5, 5.5));
    };
    auto person = [&] {
        p.setPen(outline);
        p.setBrush(QColor(120, 170, 220));
        p.drawEllipse(QRectF(5.5, 1.5, 5, 5));
        p.drawRoundedRect(QRectF(3.5, 8.5, 9, 6), 2, 2);
    };
    auto plus = [&] {
        p.setPen(QPen(QColor(0, 140, 0), 2));
        p.drawLine(QPointF(12, 9), QPointF(12, 15));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
    };
    switch (Kind) {
    case picBook:
        book();
        break;
    case picFolder:
        folder(false);
        break;
    case picOpenFolder:
        folder(true);
        break;
    case picEntry:
        person();
        break;
    case picNewBook:
        book();
        plus();
        break;
    case picNewFolder:
        folder(false);
        plus();
        break;
    case picDelete:
        p.setPen(QPen(QColor(200, 30, 30), 2.5));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case picEdit:
        person();
        p.setPen(QPen(QColor(150, 90, 20), 2));
        p.drawLine(QPointF(9, 15), QPointF(15, 9));
        break;
    case picDup:
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 9, 10));
        p.drawRect(QRectF(5.5, 4.5, 9, 10));
        break;
    }
    p.end();
    return drawn[Kind] = QIcon(pixmap);
}

QString PbTr(const char *Text)
{
    return QCoreApplication::translate("TPhonebookAdminFrm", Text);
}

QString PbFmt(const char *Text, const QStringList &Args)
{
    QString in = PbTr(Text).replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    QString out;
    int arg = 0;
    // A single pass, so a "%s" inside an argument is not expanded again. Surplus arguments are
    // ignored and missing ones become empty: "%s and %s" with only "A" gives "A and ".
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == QLatin1Char('%') && i + 1 < in.size() && in[i + 1] == QLatin1Char('s')) {
            out += arg < Args.size() ? Args[arg] : QString();
            ++arg;
            ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

QString NoHotKey(const QString &Caption)
{
    QString s = Caption;
    // A doubled ampersand stands for a literal one, so it is parked as \x01 while single marks are
    // removed: "Save && E&xit" becomes "Save & Exit".
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return s;
}

QString ErrorText(const std::exception &E)
{
    if (const auto *rq = dynamic_cast<const ERQException *>(&E))
        return rq->Message();
    return QString::fromUtf8(E.what());
}

bool TPbNode::operator<(const QTreeWidgetItem &Other) const
{
    // Built once, on the first comparison. Texts differing only in case compare equal, so neither
    // sorts before the other.
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(text(0), Other.text(0)) < 0;
}

QSize TButtonPanel::sizeHint() const
{
    return {320, fontMetrics().height() + 16};
}

QSize TButtonPanel::minimumSizeHint() const
{
    return {80, fontMetrics().height() + 16};
}

void TButtonPanel::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // Calling an empty std::function would throw, so a panel without a callback is just resized.
    if (OnResize)
        OnResize();
}

} // namespace PhonebookAdmin
