#pragma once

// TExRichEdit: the rich-text control of the editors. It turns web addresses
// in its text into links (http, https and mailto only: other schemes never
// become links and are not opened), opens a link on a left click through
// OpenDocument, offers "&Open with" on a right click on a link, suspends
// repainting and change signals while it is filled, prints page by page and
// hands out its text as plain text or RTF.
//
// TRichTextForm: a report viewer on the base dialog with File, Save As and
// Print; Save As writes plain text in one of the listed encodings or RTF.

#include "standardform.h"

#include <QByteArray>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QPagedPaintDevice;

// The encodings of the save dialog, by index: 0 the program's ANSI code page,
// 1 ASCII, 2 UTF-16 little-endian, 3 UTF-16 big-endian, 4 UTF-8, 5 UTF-7; any
// other index is UTF-8.
enum TTextEncoding { teAnsi = 0, teAscii = 1, teUtf16LE = 2, teUtf16BE = 3, teUtf8 = 4, teUtf7 = 5 };
// The text in that encoding, without a byte-order mark. Characters the
// encoding cannot hold become "?".
QByteArray EncodeText(const QString &text, int encodingIndex);
// UTF-7 (RFC 2152), direct characters as they are, others in "+...-".
QByteArray EncodeUtf7(const QString &text);

// Whether a link target may be opened: an http, https or mailto address.
bool IsOpenableLink(const QString &href);
// The web addresses of a text: (start, length) of each http://, https://,
// mailto: or www. address, trailing punctuation left out.
QList<QPair<int, int>> FindWebAddresses(const QString &text);

class TExRichEdit : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TExRichEdit(QWidget *parent = nullptr);

    bool AutoURLDetect() const { return FAutoURLDetect; }
    void SetAutoURLDetect(bool on);

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    QString GetText() const;
    // The whole document as RTF (text, bold, italic, underline, size, colour,
    // links, paragraphs).
    QString GetRTFText() const;
    // Plain text; with link detection on its addresses become links.
    void SetText(const QString &text);
    // Rich text from HTML; links that may not be opened are made plain text.
    void SetRichText(const QString &html);
    void GetCaretPoint(int &x, int &y) const;

    // Print margins in twips (1/1440 inch).
    int MarginLeft = 0;
    int MarginTop = 0;
    int MarginRight = 0;
    int MarginBottom = 0;
    // Renders the document page by page on the device within the margins;
    // returns the number of pages.
    int Print(QPagedPaintDevice *device, const QString &title);

    // Hooks: each may clear allow (it starts true). Unset hooks allow.
    using TLinkHook = std::function<void(const QString &href, bool &allow)>;
    void SetOnLinkClick(TLinkHook hook) { FOnLinkClick = std::move(hook); }
    void SetOnLinkMenu(TLinkHook hook) { FOnLinkMenu = std::move(hook); }
    void SetOnLinkHover(TLinkHook hook) { FOnLinkHover = std::move(hook); }

    // The context menu the control would show at a viewport point (tests and
    // contextMenuEvent). The caller owns it.
    QMenu *CreateContextMenu(const QPoint &viewportPos);
    // The openable link under a viewport point, empty when none.
    QString LinkAt(const QPoint &viewportPos) const;
    QString LastRightClickedLink() const { return FRightClickedLink; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OnAnchorClicked(const QUrl &url);
    void DetectLinks();
    void RemoveDetectedLinks();
    void RemoveUnsafeLinks();

    bool FAutoURLDetect = true;
    int FUpdateCount = 0;
    bool FSavedModified = false;
    bool FSavedSignalsBlocked = false;
    QString FRightClickedLink;
    QString FHoverLink;
    TLinkHook FOnLinkClick;
    TLinkHook FOnLinkMenu;
    TLinkHook FOnLinkHover;
};

class TRichTextForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TRichTextForm(QWidget *parent = nullptr);

    TExRichEdit *RichEdit() const { return FRichEdit; }

    QMenuBar *mmMain;
    QMenu *miFile;
    QAction *miSave;
    QAction *miPrint;

    // The save dialog's answer: the file, the filter index (1 plain text, 2
    // rich text) and the encoding index. Replaceable for tests; returns
    // whether the user confirmed.
    using TSaveDialog = std::function<bool(QString &fileName, int &filterIndex, int &encodingIndex)>;
    void SetSaveDialog(TSaveDialog dialog) { FSaveDialog = std::move(dialog); }
    // The print dialog's answer: a PDF file to print to. Replaceable for tests.
    using TPrintDialog = std::function<bool(QString &fileName)>;
    void SetPrintDialog(TPrintDialog dialog) { FPrintDialog = std::move(dialog); }

    // Writes the report: RTF with filter index 2, else plain text, in the
    // encoding. Returns whether the file was written.
    bool SaveToFile(const QString &fileName, int filterIndex, int encodingIndex);

    void miSaveClick();
    void miPrintClick();

protected:
    // Escape is answered by the OK button, the only one shown.
    bool FormKeyDown(QKeyEvent *event) override;

private:
    bool RunSaveDialog(QString &fileName, int &filterIndex, int &encodingIndex);

    TExRichEdit *FRichEdit;
    TSaveDialog FSaveDialog;
    TPrintDialog FPrintDialog;
};
