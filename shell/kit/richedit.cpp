/*
 * Shows plain or rich text in a browser widget that finds web addresses, filters links and reports
 * them to handlers, and wraps that widget in a form that saves and prints it. Every link, whether
 * it came with the HTML or was detected, passes one test before it is kept on loading, offered or
 * opened. Links that detection made carry a private format property, so switching detection off
 * removes them and leaves the document's own links. Text is replaced between a nested pair of
 * update calls that hold back signals and repainting and restore the modified flag. Saving turns
 * the document into plain text or RTF first and into bytes of the chosen encoding second; printing
 * lays out a copy.
 */
#include "richedit.h"

#include "base/gui/controlhelpers.h"
#include "base/logger.h"
#include "base/textutils.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QVBoxLayout>

#include <memory>

namespace {

// Marks the links that link detection made (they go when it is switched off).
constexpr int AutoLinkProperty = QTextFormat::UserProperty + 17;

// A copy of one run's place and format, detached from the document, so a caller can reformat runs
// without an open iterator on them.
struct TFragmentRange
{
    int Start;
    int Length;
    QTextCharFormat Format;
};

// Collects all runs before anything is changed. Reformatting can merge or split fragments under a
// live iterator, but it leaves the text alone, so the stored positions stay right for the whole
// loop of the caller.
QList<TFragmentRange> Fragments(const QTextDocument *doc)
{
    QList<TFragmentRange> list;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid())
                list.append({f.position(), f.length(), f.charFormat()});
        }
    }
    return list;
}

// Starts from the run's own format because setCharFormat replaces the whole format: bold, italic
// and size survive, while the link, its mark, the text colour and the underline go.
void ClearLink(QTextDocument *doc, const TFragmentRange &r)
{
    QTextCharFormat f = r.Format;
    f.setAnchor(false);
    f.setAnchorHref(QString());
    f.clearProperty(QTextFormat::AnchorName);
    f.clearProperty(AutoLinkProperty);
    f.clearForeground();
    f.setFontUnderline(false);
    QTextCursor c(doc);
    c.setPosition(r.Start);
    c.setPosition(r.Start + r.Length, QTextCursor::KeepAnchor);
    c.setCharFormat(f);
}

// ---- RTF -----------------------------------------------------------------

QString RtfEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\t')) {
            // The blank ends the control word and is swallowed by the RTF reader; without it a
            // following letter would be read as part of the word.
            out += QStringLiteral("\\tab ");
        } else if (u == 0x2028 || c == QLatin1Char('\n')) {
            // U+2028 is a line break inside a paragraph, so it must not become \par.
            out += QStringLiteral("\\line ");
        } else if (u == 0x2029) {
            out += QStringLiteral("\\par ");
        } else if (u < 32) {
            // other control characters have no place in the text
        } else if (u < 128) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1?").arg(QString::number(qint16(u)));
        }
    }
    return out;
}

} // namespace

// ---- Encodings -----------------------------------------------------------

QByteArray EncodeUtf7(const QString &text)
{
    static const char *base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Characters that stand for themselves. The plus sign is missing because it opens a base64
    // run; backslash and tilde are missing too and get encoded.
    const auto direct = [](ushort u) {
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            return true;
        return u == ' ' || u == '\t' || u == '\r' || u == '\n' ||
               (u < 128 && QByteArrayView("'(),-./:?!\"#$%&*;<=>@[]^_`{|}").contains(char(u)));
    };
    QByteArray out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const ushort u = text[i].unicode();
        if (u == '+') {
            out += "+-";
            ++i;
        } else if (direct(u)) {
            out += char(u);
            ++i;
        } else {
            // Encodes a whole run of other characters as base64 over their UTF-16 units. U+00E9 is
            // 0000000011101001: 000000 gives A, 001110 gives O, and the remaining 1001 is padded
            // to 100100, which gives k, so the result is "+AOk-".
            out += '+';
            quint32 bits = 0;
            int bitCount = 0;
            // Stops at a plus sign as well, so that the outer loop closes this run and writes the
            // sign as "+-".
            while (i < n && !direct(text[i].unicode()) && text[i] != QLatin1Char('+')) {
                // At most 4 bits are left over from the unit before, so no more than 20 of the 32
                // are in use; older bits shift out or are masked off.
                bits = (bits << 16) | text[i].unicode();
                bitCount += 16;
                while (bitCount >= 6) {
                    bitCount -= 6;
                    out += base64[(bits >> bitCount) & 0x3F];
                }
                ++i;
            }
            if (bitCount > 0)
                out += base64[(bits << (6 - bitCount)) & 0x3F];
            // The closing minus is written even where the next character would end the run by
            // itself, so a following letter or a real minus cannot be misread.
            out += '-';
        }
    }
    return out;
}

// Any index outside the known ones falls back to UTF-8. The UTF branches write no byte order mark.
QByteArray EncodeText(const QString &text, int encodingIndex)
{
    switch (encodingIndex) {
    case teAnsi: {
        QByteArray converted;
        // Only the converted bytes are used; the function's own result is ignored, so a character
        // outside the code page does not stop the conversion here.
        FirstCharNotInCodePage(text, CodePageDefault, converted);
        return converted;
    }
    case teAscii: {
        QByteArray out;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Steps over the second half of a surrogate pair, so one character beyond U+FFFF
            // becomes one question mark and not two.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            out += c.unicode() < 128 ? char(c.unicode()) : '?';
        }
        return out;
    }
    case teUtf16LE:
    case teUtf16BE: {
        QByteArray out;
        out.reserve(text.size() * 2);
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xFF);
            const char hi = char(c.unicode() >> 8);
            if (encodingIndex == teUtf16LE) {
                out += lo;
                out += hi;
            } else {
                out += hi;
                out += lo;
            }
        }
        return out;
    }
    case teUtf7:
        return EncodeUtf7(text);
    case teUtf8:
    default:
        return text.toUtf8();
    }
}

bool IsOpenableLink(const QString &href)
{
    const QUrl url(href, QUrl::StrictMode);
    return url.isValid() && IsAllowedUrlScheme(url.scheme()) &&
           (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 || !url.host().isEmpty());
}

QList<QPair<int, int>> FindWebAddresses(const QString &text)
{
    static const QRegularExpression address(
        QStringLiteral(R"((?<![\w@.])(?:https?://|mailto:|www\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QPair<int, int>> found;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        int len = int(m.capturedLength());
        const QString s = m.captured();
        while (len > 0 && QStringLiteral(".,;:!?)]}'").contains(s[len - 1]))
            --len;
        if (len > 0)
            found.append({int(m.capturedStart()), len});
    }
    return found;
}

// ---- TExRichEdit ---------------------------------------------------------

TExRichEdit::TExRichEdit(QWidget *parent) : QTextBrowser(parent)
{
    // Stops the browser from navigating by itself; a click then only raises anchorClicked, and
    // OnAnchorClicked decides.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TExRichEdit::OnAnchorClicked);
    // Without tracking, moves would arrive only while a button is held, and hovering over a link
    // would go unnoticed.
    viewport()->setMouseTracking(true);
}

void TExRichEdit::SetAutoURLDetect(bool on)
{
    if (on == FAutoURLDetect)
        return;
    FAutoURLDetect = on;
    BeginUpdate();
    if (on)
        DetectLinks();
    else
        RemoveDetectedLinks();
    EndUpdate();
}

// Calls may nest; only the outermost saves the state and blocks signals, as an inner call would
// otherwise save the already blocked state. Each call needs its EndUpdate, or the widget stays
// silent and unpainted.
void TExRichEdit::BeginUpdate()
{
    if (FUpdateCount == 0) {
        FSavedModified = document()->isModified();
        FSavedSignalsBlocked = blockSignals(true);
        setUpdatesEnabled(false);
    }
    ++FUpdateCount;
}

void TExRichEdit::EndUpdate()
{
    // A surplus call is ignored, so the count cannot go below zero.
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
        blockSignals(FSavedSignalsBlocked);
        // Setting text and formatting links both alter the modified flag; putting the old value
        // back keeps a load or a detection from counting as an edit or hiding an earlier one.
        document()->setModified(FSavedModified);
    }
}

QString TExRichEdit::GetText() const
{
    return toPlainText();
}

void TExRichEdit::SetText(const QString &text)
{
    BeginUpdate();
    setPlainText(text);
    if (FAutoURLDetect)
        DetectLinks();
    EndUpdate();
}

void TExRichEdit::SetRichText(const QString &html)
{
    BeginUpdate();
    setHtml(html);
    // Must run before detection. A rejected link whose visible text is itself an address is
    // cleared here and can then be detected from that text; the other way round, detection would
    // skip it as a link of the document.
    RemoveUnsafeLinks();
    if (FAutoURLDetect)
        DetectLinks();
    EndUpdate();
}

// The point is relative to the viewport, so it moves as the text scrolls.
void TExRichEdit::GetCaretPoint(int &x, int &y) const
{
    const QPoint p = cursorRect().topLeft();
    x = p.x();
    y = p.y();
}

// Only formats change, never text, so walking the blocks and adding match offsets to the block
// position stays valid. Running it again over links already marked just sets them anew.
void TExRichEdit::DetectLinks()
{
    QTextDocument *doc = document();
    const QColor linkColour = palette().color(QPalette::Link);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        for (const auto &[start, length] : FindWebAddresses(text)) {
            QString href = text.mid(start, length);
            // The scheme is added to the target only; the visible text stays as typed.
            if (href.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
                href.prepend(QStringLiteral("http://"));
            if (!IsOpenableLink(href))
                continue;
            QTextCursor c(doc);
            c.setPosition(b.position() + start);
            c.setPosition(b.position() + start + length, QTextCursor::KeepAnchor);
            // With the cursor at the end of the selection, charFormat gives the format of the
            // address's last character, so that character decides.
            if (c.charFormat().isAnchor() && !c.charFormat().hasProperty(AutoLinkProperty))
                continue; // a link of the document itself
            QTextCharFormat f;
            f.setAnchor(true);
            f.setAnchorHref(href);
            f.setFontUnderline(true);
            f.setForeground(linkColour);
            f.setProperty(AutoLinkProperty, true);
            // Merging sets only the properties above, so bold or italic text inside an address
            // keeps its look.
            c.mergeCharFormat(f);
        }
    }
}

void TExRichEdit::RemoveDetectedLinks()
{
    for (const TFragmentRange &r : Fragments(document())) {
        if (r.Format.hasProperty(AutoLinkProperty))
            ClearLink(document(), r);
    }
}

void TExRichEdit::RemoveUnsafeLinks()
{
    for (const TFragmentRange &r : Fragments(document())) {
        // An anchor without a target is a named place in the text and is left alone.
        if (r.Format.isAnchor() && !r.Format.anchorHref().isEmpty() && !IsOpenableLink(r.Format.anchorHref()))
            ClearLink(document(), r);
    }
}

// Gives an empty string both where there is no link and where the link fails the test, so callers
// need only one check.
QString TExRichEdit::LinkAt(const QPoint &viewportPos) const
{
    const QString href = anchorAt(viewportPos);
    return IsOpenableLink(href) ? href : QString();
}

void TExRichEdit::OnAnchorClicked(const QUrl &url)
{
    const QString href = url.toString();
    // Tests the address again at the click, since the browser reports any anchor it holds.
    if (!IsOpenableLink(href))
        return;
    bool allow = true;
    if (FOnLinkClick)
        FOnLinkClick(href, allow);
    if (allow)
        OpenDocument(href);
}

// The caller owns the returned menu. A link handler that sets allow to false takes away only the
// extra entry, not the standard menu.
QMenu *TExRichEdit::CreateContextMenu(const QPoint &viewportPos)
{
    // The standard menu wants document coordinates while LinkAt wants viewport ones: a click at y
    // 10 with the text scrolled down by 200 is 210 here.
    const QPoint docPos = viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QMenu *menu = createStandardContextMenu(docPos);
    const QString link = LinkAt(viewportPos);
    if (link.isEmpty())
        return menu;
    FRightClickedLink = link;
    bool allow = true;
    if (FOnLinkMenu)
        FOnLinkMenu(link, allow);
    if (!allow)
        return menu;
    auto *openWith = new QAction(QStringLiteral("&Open with"), menu);
    openWith->setObjectName(QStringLiteral("miOpenWith"));
    // Reads the member when the entry is chosen, so it opens the link of the latest right click.
    connect(openWith, &QAction::triggered, this, [this] { OpenDocument(FRightClickedLink, true); });
    const QList<QAction *> actions = menu->actions();
    menu->insertAction(actions.isEmpty() ? nullptr : actions.first(), openWith);
    return menu;
}

void TExRichEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is deleted on return; exec blocks until it closes, so a chosen entry has run by
    // then.
    std::unique_ptr<QMenu> menu(CreateContextMenu(event->pos()));
    if (menu)
        menu->exec(event->globalPos());
}

void TExRichEdit::mouseMoveEvent(QMouseEvent *event)
{
    // The handler is called at every move over a link, not just on entering it, and hears nothing
    // when the pointer leaves.
    const QString link = LinkAt(event->position().toPoint());
    if (!link.isEmpty() && FOnLinkHover) {
        bool allow = true;
        FOnLinkHover(link, allow);
    }
    QTextBrowser::mouseMoveEvent(event);
}

void TExRichEdit::keyPressEvent(QKeyEvent *event)
{
    // Escape belongs to the form.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // An ignored key event is passed on to the parent widget.
        event->ignore();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

// Builds the body first, because the colour table that precedes it in the output is known only
// once all runs have been seen.
QString TExRichEdit::GetRTFText() const
{
    const QTextDocument *doc = document();
    QList<QColor> colours;
    const auto colourIndex = [&colours](const QColor &c) {
        int i = int(colours.indexOf(c));
        if (i < 0) {
            colours.append(c);
            i = int(colours.size()) - 1;
        }
        // The table opens with an empty entry for colour 0, so the first colour found, at list
        // index 0, is written as \cf1.
        return i + 1; // 0 is the default colour
    };
    QString body;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        body += QStringLiteral("\\pard ");
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            const QTextCharFormat cf = f.charFormat();
            QString codes;
            if (cf.fontWeight() >= QFont::Bold)
                codes += QStringLiteral("\\b");
            if (cf.fontItalic())
                codes += QStringLiteral("\\i");
            if (cf.fontUnderline())
                codes += QStringLiteral("\\ul");
            const double points = cf.hasProperty(QTextFormat::FontPointSize)
                                      ? cf.fontPointSize()
                                      : doc->defaultFont().pointSizeF();
            // RTF counts font sizes in half points: 10.5 becomes \fs21. A default font sized in
            // pixels reports -1 and gets no size code.
            if (points > 0)
                codes += QStringLiteral("\\fs%1").arg(qRound(points * 2));
            if (cf.hasProperty(QTextFormat::ForegroundBrush))
                codes += QStringLiteral("\\cf%1").arg(colourIndex(cf.foreground().color()));
            // Braces end the formatting with the run. Both strings go into one arg call, so a "%2"
            // in the text itself is not taken for a placeholder.
            const QString run = QStringLiteral("{%1 %2}").arg(codes, RtfEscape(f.text()));
            if (cf.isAnchor() && IsOpenableLink(cf.anchorHref())) {
                QString href = cf.anchorHref();
                // A quotation mark would end the quoted target early.
                href.remove(QLatin1Char('"'));
                body += QStringLiteral("{\\field{\\*\\fldinst{HYPERLINK \"%1\"}}{\\fldrslt%2}}")
                            .arg(RtfEscape(href), run);
            } else {
                body += run;
            }
        }
        body += QStringLiteral("\\par\r\n");
    }
    QString colourTable = QStringLiteral("{\\colortbl ;");
    for (const QColor &c : colours)
        colourTable +=
            QStringLiteral("\\red%1\\green%2\\blue%3;")
                .arg(QString::number(c.red()), QString::number(c.green()), QString::number(c.blue()));
    colourTable += QLatin1Char('}');
    QString family = doc->defaultFont().family();
    // These characters would end the font entry or open a group inside the table.
    family.remove(QRegularExpression(QStringLiteral("[\\\\{};]")));
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil %1;}}%2\r\n%3}")
        .arg(family, colourTable, body);
}

// Returns the number of pages laid out, or 0 without a device or when the margins leave no room.
int TExRichEdit::Print(QPagedPaintDevice *device, const QString &title)
{
    if (!device)
        return 0;
    if (auto *pdf = dynamic_cast<QPdfWriter *>(device))
        pdf->setTitle(title);
    // Page size, margin and paint device are set on a copy, so the text on screen keeps its
    // layout.
    std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->documentLayout()->setPaintDevice(device);
    const double dpiX = device->logicalDpiX();
    const double dpiY = device->logicalDpiY();
    QRect page = device->pageLayout().paintRectPixels(qRound(dpiX));
    // The painter's origin is the corner of the printable area, not of the sheet, so the rectangle
    // is moved to 0,0 before the margins come off.
    page.moveTo(0, 0);
    // Margins are in 1/1440 inch: 720 at 1200 dpi takes off 600 pixels.
    const QRect render =
        page.adjusted(qRound(MarginLeft * dpiX / 1440.0), qRound(MarginTop * dpiY / 1440.0),
                      -qRound(MarginRight * dpiX / 1440.0), -qRound(MarginBottom * dpiY / 1440.0));
    if (render.width() <= 0 || render.height() <= 0)
        return 0;
    doc->setDocumentMargin(0);
    doc->setPageSize(render.size());
    const int pages = qMax(1, doc->pageCount());
    QPainter painter(device);
    for (int i = 0; i < pages; ++i) {
        // The device starts on its first page; a new one is opened only between pages, so no blank
        // page follows the last.
        if (i > 0)
            device->newPage();
        painter.save();
        painter.translate(render.left(), render.top() - i * render.height());
        const QRectF clip(0, i * render.height(), render.width(), render.height());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        // Text without a colour of its own prints black whatever the screen palette; coloured runs
        // keep theirs.
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(&painter, ctx);
        painter.restore();
    }
    painter.end();
    return pages;
}

// ---- TRichTextForm -------------------------------------------------------

TRichTextForm::TRichTextForm(QWidget *parent) : TStandardForm(parent)
{
    mmMain = new QMenuBar(this);
    mmMain->setObjectName(QStringLiteral("mmMain"));
    if (layout())
        layout()->setMenuBar(mmMain);
    miFile = mmMain->addMenu(QStringLiteral("&File"));
    miFile->setObjectName(QStringLiteral("miFile"));
    miSave = miFile->addAction(QStringLiteral("Save &As..."));
    miSave->setObjectName(QStringLiteral("miSave"));
    miSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    miSave->setToolTip(QStringLiteral("Save As"));
    miSave->setStatusTip(QStringLiteral("Saves the active file with a new name"));
    miFile->setDefaultAction(miSave);
    miPrint = miFile->addAction(QStringLiteral("&Print..."));
    miPrint->setObjectName(QStringLiteral("miPrint"));
    miPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    miPrint->setToolTip(QStringLiteral("Print"));
    miPrint->setStatusTip(QStringLiteral("Prints the document"));
    connect(miSave, &QAction::triggered, this, &TRichTextForm::miSaveClick);
    connect(miPrint, &QAction::triggered, this, &TRichTextForm::miPrintClick);

    // With Cancel hidden, FormKeyDown lets Escape press OK.
    btnCancel->hide();

    auto *box = new QVBoxLayout(pnlMain);
    box->setContentsMargins(0, 0, 0, 0);
    FRichEdit = new TExRichEdit(pnlMain);
    FRichEdit->setObjectName(QStringLiteral("reText"));
    FRichEdit->SetAutoURLDetect(false);
    FRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->addWidget(FRichEdit);
}

bool TRichTextForm::FormKeyDown(QKeyEvent *event)
{
    // The keypad flag is masked out, so it does not count as a modifier. A hidden or disabled OK
    // button leaves the key to the base class.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        btnOK->isVisibleTo(this) && btnOK->isEnabled()) {
        btnOK->click();
        return true;
    }
    return TStandardForm::FormKeyDown(event);
}

// Filter 2 writes RTF, any other value plain text. Opening empties an existing file before
// anything is written.
bool TRichTextForm::SaveToFile(const QString &fileName, int filterIndex, int encodingIndex)
{
    const QString text = filterIndex == 2 ? FRichEdit->GetRTFText() : FRichEdit->GetText();
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LogError(QStringLiteral("TRichTextForm"), QStringLiteral("miSaveClick"),
                 QStringLiteral("Cannot write the file."), {fileName, file.errorString()});
        return false;
    }
    const QByteArray bytes = EncodeText(text, encodingIndex);
    // Flushing brings out errors, such as a full disk, that a buffered write does not report.
    return file.write(bytes) == bytes.size() && file.flush();
}

// A handler, if set, replaces the dialog and fills the three values itself. Cancelling the
// built-in dialog leaves them unchanged.
bool TRichTextForm::RunSaveDialog(QString &fileName, int &filterIndex, int &encodingIndex)
{
    if (FSaveDialog)
        return FSaveDialog(fileName, filterIndex, encodingIndex);
    QFileDialog dlg(this, QStringLiteral("Save As"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // The encoding box is put into the dialog's own grid layout, which a native dialog does not
    // offer.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setDefaultSuffix(QStringLiteral("txt"));
    const QStringList filters{QStringLiteral("Plain text (*.txt)"), QStringLiteral("Rich text (*.rtf)")};
    dlg.setNameFilters(filters);
    auto *encodings = new QComboBox(&dlg);
    // The chosen position is returned as the encoding index, so the order of these entries must
    // match the te constants.
    encodings->addItems({QStringLiteral("ANSI"), QStringLiteral("ASCII"), QStringLiteral("Unicode"),
                         QStringLiteral("Unicode big endian"), QStringLiteral("UTF-8"),
                         QStringLiteral("UTF-7")});
    encodings->setCurrentIndex(teUtf8);
    if (auto *grid = qobject_cast<QGridLayout *>(dlg.layout())) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(QStringLiteral("&Encoding:"), &dlg), row, 0);
        grid->addWidget(encodings, row, 1);
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().first();
    // Turns the list position into the number SaveToFile expects: plain text 1, rich text 2; a
    // filter not in the list gives 0, which saves plain text.
    filterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    encodingIndex = encodings->currentIndex();
    return true;
}

void TRichTextForm::miSaveClick()
{
    QString fileName;
    int filterIndex = 1;
    int encodingIndex = teUtf8;
    if (RunSaveDialog(fileName, filterIndex, encodingIndex))
        SaveToFile(fileName, filterIndex, encodingIndex);
}

// Output goes to a PDF file. An empty name from the built-in dialog means it was cancelled; a
// handler reports confirmation by its return value.
void TRichTextForm::miPrintClick()
{
    QString fileName;
    bool confirmed = false;
    if (FPrintDialog) {
        confirmed = FPrintDialog(fileName);
    } else {
        fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Print"), QString(),
                                                QStringLiteral("PDF document (*.pdf)"));
        confirmed = !fileName.isEmpty();
    }
    if (!confirmed)
        return;
    QPdfWriter writer(fileName);
    FRichEdit->Print(&writer, windowTitle());
}
