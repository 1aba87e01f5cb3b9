// Free helpers that the forms of both programs call on controls and windows: placing forms on the right
// screen, text extents, silent setters, combo drop-down widths, edit filters, redraw locks, error colours
// and hints, hot keys, tab cycling, and opening documents and web addresses.
//
// Every routine here is for the GUI thread. None raises an exception of its own.
#pragma once

#include "base/textutils.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QPainter;
class QTabBar;
class QTabWidget;
class QTableView;

// --- Forms and screen -------------------------------------------------------------------------------

// Places a top-level window: the wanted rectangle has its top-left at point (moved up and left by half the
// window's size when centred) and is kept inside the available area of the screen nearest to it, or inside
// the whole virtual desktop with desktop set. Left and top win when the window is larger than the bounds.
void PlaceFormAt(QWidget *form, QPoint point, bool centred, bool desktop);
// The placement rule on its own: wanted moved into bounds (right, bottom, then left, top).
QRect FitRectInto(const QRect &wanted, const QRect &bounds);
// Available area of the screen nearest to the rectangle (largest overlap, else shortest distance).
QRect NearestScreenArea(const QRect &rect);

// The first open top-level window of class T (and of the object name, when one is given); nullptr when none.
template <typename T> T *FindFormByClass(const QString &name = QString());

// The larger of the primary screen's logical horizontal and vertical dots per inch (96 without a screen).
int ScreenPixelsPerInch();
// The density the scaling routines use: ScreenPixelsPerInch, read once. Qt already scales its logical
// pixels on high-density screens, so this is 96 on most systems.
int ScreenDPI();
// Replaces the density (tests; 0 reads the screen again on next use).
void SetScreenDPI(int dpi);
// pixels at 96 dots per inch -> pixels at ScreenDPI, rounded half away from zero.
int ScaleByDPI(int pixels);

// ((left + right) div 2, (top + bottom) div 2), with right and bottom exclusive.
QPoint RectCenter(const QRect &rect);

// --- Layout and sizes -------------------------------------------------------------------------------

// Lays the controls out one after the other from start to end with gap pixels between them: the free
// length (end - start - gap * (n - 1), at least 0) is shared out, the spare pixels spread evenly; the last
// control reaches end. Vertical sets top and height, otherwise left and width.
void DistributeControls(const QList<QWidget *> &controls, int start, int gap, bool vertical, int end);
// The same rule on plain numbers: the (position, length) of each of n parts.
QList<QPair<int, int>> DistributeLengths(int count, int start, int gap, int end);

// (height - contents height) / 2 of a frame.
int PanelBorderWidth(const QFrame *panel);

QSize TextExtentInFont(const QString &text, const QFont &font);
int TextWidthOfFont(const QString &text, const QFont &font);
// The text's extent in the control's font.
QSize ControlTextExtent(const QWidget *control, const QString &text);

// The caption of a captioned control (button, label, group box...) without its hot-key marks.
QString ControlCaption(const QWidget *control);
// width := width of the caption in the control's font + ScaleByDPI(extra).
void FitWidthToText(QWidget *control, int extra);
void FitCheckBoxWidth(QWidget *checkBox); // extra 22
void FitRadioButtonWidth(QWidget *radio); // extra 20

// Columns and rows of the table fill its viewport exactly (the last one takes the rest).
void FitGridCells(QTableView *grid);

// Draws text at point, turned clockwise by degrees.
void TextOutRotated(QPainter *painter, const QString &text, QPoint point, double degrees);

// Where the bar's style draws the image of the tab at index (empty without an image), in the bar's
// coordinates: hints that belong to the image are given over this rectangle only.
QRect TabIconRect(const QTabBar *bar, int index);

// --- Combo boxes, lists and values ------------------------------------------------------------------

// Objects kept with list items: any pointer, stored in the item's user data.
void AddComboItem(QComboBox *box, const QString &text, const void *object);
template <typename T> T *ComboSelectedObject(const QComboBox *box);
// The selected item's user data as an integer; 0 when nothing is selected.
int ComboSelectedValue(const QComboBox *box);
void AddListBoxItem(QListWidget *list, const QString &text, const void *object);
template <typename T> T *ListBoxSelectedObject(const QListWidget *list);
// Radio groups: the object kept with each button (SetRadioObject) and that of the checked one.
void SetRadioObject(QAbstractButton *button, const void *object);
template <typename T> T *RadioGroupSelectedObject(const QButtonGroup *group);

// Widest item text in the box's font + ScaleByDPI(8), plus a scroll bar's width when the box has more items
// than it shows at once, else ScaleByDPI(8) for an editable box and half of it for others.
int ComboDropDownWidth(const QComboBox *box);
// The drop-down list is at least ComboDropDownWidth + extra wide.
void SetComboDropWidth(QComboBox *box, int extra);

// Silent setters: the value changes without the control's signals firing.
void SetCheckedSilently(QAbstractButton *button, bool checked);
void SetRadioCheckedSilently(QAbstractButton *radio, bool checked);
// Checks the button of the given id in the group (-1 unchecks all).
void SetValueSilently(QButtonGroup *group, int id);
// When the text differs: sets it silently and marks the edit modified.
void SetEditTextSilently(QLineEdit *edit, const QString &text);
// Shows a stored text whole, without signals and unmodified: the edit's length limit stops typing, never a
// stored text that is longer (the limit is raised to that text's length while it is shown).
void ShowStoredText(QLineEdit *edit, const QString &text);
void SetComboTextSilently(QComboBox *box, const QString &text);

// --- Edit filters -----------------------------------------------------------------------------------

// Sounds the default beep. Every beep of these helpers comes through here.
void Beep();
// Number of beeps sounded so far (tests read it before and after an action).
int BeepCount();

// For an edit's textChanged handler: filters the text on either side of the cursor with FilterChars (mode,
// case and code page as there), beeps when beep is set and characters went, sets the text silently and puts
// the cursor after the filtered left part. Returns whether characters were removed.
bool FilterEditText(const TCharSet &set, QLineEdit *edit, int mode, int caseMode, bool beep, int codePage);
// From now on typing into the edit keeps only the characters Allowed takes; the caret stays behind
// the same characters, and a removed keystroke beeps when Beep is set. Returns the kept text of the
// last change to OnKept (when given), also when nothing was removed.
// From now on a key or a paste that would take the edit past its most characters (maxLength) is refused
// whole with a beep: the edit keeps what it holds, never a text cut to its first characters.
void RefuseBeyondMaxLength(QLineEdit *Edit);
void KeepTypedChars(QLineEdit *Edit, std::function<bool(char16_t)> Allowed, bool Beep,
                    std::function<void(const QString &Kept)> OnKept = {});
// The same for an editable combo box (other boxes are left alone), no case change, the program's ANSI code
// page; beeps when the text changed.
bool FilterComboText(const TCharSet &set, QComboBox *box, int mode, bool beep);

// Removes the leading white space silently; a selection moves left with the text (one that began inside
// the removed part begins at 0). Returns the number of characters removed.
int TrimEditLeadingSpaces(QLineEdit *edit);
void DeleteLeadingChars(QLineEdit *edit, int count);

// --- Enabling and drawing ---------------------------------------------------------------------------

// enabled := value for each control; with recursive, for every descendant widget as well.
void SetControlsEnabled(const QList<QWidget *> &controls, bool value, bool recursive);
// A frame is a reusable composite control whose children keep their own enabled state when the frame
// itself is the control given to SetEnabledTree.
void MarkAsFrame(QWidget *control);
bool IsFrame(const QWidget *control);
// enabled := value for the control and all its descendants, except the children of a frame given as the
// control itself unless includeFrames is set (frames further down are always included).
void SetEnabledTree(QWidget *control, bool value, bool includeFrames);

// Stops painting of the control; UnlockRedraw resumes it, with redraw also repainting all its children.
void LockRedraw(QWidget *control);
void UnlockRedraw(QWidget *control, bool redraw);

// Field colours.
QColor ErrorFieldColor();   // light red
QColor ReadOnlyMemoColor(); // light grey
QColor NormalFieldColor();  // the style's base colour
// Memo colour: ReadOnlyMemoColor when read-only or disabled, NormalFieldColor otherwise.
void UpdateMemoColor(QWidget *memo);
// Base colour of the field: ErrorFieldColor with error set, NormalFieldColor without. Returns whether the
// colour changed.
bool SetErrorColor(QWidget *control, bool error);
bool HasErrorColor(const QWidget *control);

// Hints in two parts, "short|long": the short part is the tool tip, the long part the status-bar tip.
// A hint without "|" is both.
void SetHint(QWidget *control, const QString &hint);
QString ShortHint(const QWidget *control);
QString LongHint(const QWidget *control);
// With an error text the tool tip becomes the error text (the long part stays); with an empty one a tool
// tip that differs from the long part becomes the long part again. Result as SetErrorColor.
bool ShowFieldError(QWidget *control, const QString &errorText);

// The control itself or its nearest ancestor of class T; nullptr when none.
template <typename T> T *FindParentOfClass(QWidget *control);
// The highest visible ancestor reached directly above a hidden one, or the control when none is hidden.
QWidget *TopVisibleAncestor(QWidget *control);

// --- Hot keys and tabs ------------------------------------------------------------------------------

// Gives every control of the form that needs a hot key (enabled, with a caption: a label with a buddy, a
// push button, check box or radio button, or a tab page) a unique one; controls inside excluded widgets
// are left alone. Two controls may share a key only when they lie on different pages of one tab widget.
void AssignAccelerators(QWidget *form, const QList<QWidget *> &excluded = {});
// A simpler pass for buttons added at run time: keys of the form's other push buttons are avoided, and
// each control takes the first free position (or its first character when none is free).
void AddAccelerators(const QList<QAbstractButton *> &controls);
// The hot-key character of a caption (after the last single "&"), upper case; null when none.
QChar HotKeyOf(const QString &caption);

// Moves the tab widget to the next tab (the previous one with backwards), wrapping round; only for an
// enabled tab widget with more than one tab. canChange may refuse the change. Returns whether it moved.
bool CycleTab(QTabWidget *tabs, bool backwards, const std::function<bool()> &canChange = {});
// Ctrl+Tab and Ctrl+Shift+Tab for a form: cycles the nearest tab widget that contains the focus widget.
bool HandleCtrlTab(QWidget *form, int key, Qt::KeyboardModifiers modifiers);
// Ctrl+Tab and Ctrl+Shift+Tab for a tab widget whose pages are steered from outside it: cycles it when the
// focus widget is the tab widget or lies in one of the panels.
bool HandleTabControlKey(QTabWidget *tabs, QWidget *form, int key, const QList<QWidget *> &panels,
                         Qt::KeyboardModifiers modifiers);

// --- Opening documents and running programs ---------------------------------------------------------

// Schemes that a web address from outside the program (a server, a file) may have.
bool IsAllowedUrlScheme(const QString &scheme);
// Opens a document or a web address in the user's default program. An existing local file opens as a
// file; anything else must parse as a URL with the scheme http, https or mailto, else it is logged and not
// opened. There is no "open with" choice here: openWith opens like open. Returns whether it was handed on.
bool OpenDocument(const QString &name, bool openWith = false);
// Verb 0 "open", 1 "open with" (which opens like open). Same rules as OpenDocument.
bool ShellOpenVerb(const QString &name, int verb);
// Starts the program detached with the argument list (no shell is involved). Returns whether it started.
bool RunCommand(const QString &program, const QStringList &arguments);

// Replaces what opens URLs and starts programs (tests); an empty function restores the real one.
using TUrlOpener = std::function<bool(const QUrl &)>;
using TCommandRunner = std::function<bool(const QString &, const QStringList &)>;
void SetUrlOpener(TUrlOpener opener);
void SetCommandRunner(TCommandRunner runner);

// --- Template implementations -----------------------------------------------------------------------

namespace controlhelpers_detail {
const void *ItemObject(const QVariant &data);
QWidgetList TopLevelWidgets();
const void *ComboObject(const QComboBox *box);
const void *ListBoxObject(const QListWidget *list);
const void *RadioGroupObject(const QButtonGroup *group);
} // namespace controlhelpers_detail

template <typename T> T *FindFormByClass(const QString &name)
{
    for (QWidget *w : controlhelpers_detail::TopLevelWidgets()) {
        if (T *form = dynamic_cast<T *>(w)) {
            if (name.isEmpty() || w->objectName() == name)
                return form;
        }
    }
    return nullptr;
}

template <typename T> T *ComboSelectedObject(const QComboBox *box)
{
    return static_cast<T *>(const_cast<void *>(controlhelpers_detail::ComboObject(box)));
}

template <typename T> T *ListBoxSelectedObject(const QListWidget *list)
{
    return static_cast<T *>(const_cast<void *>(controlhelpers_detail::ListBoxObject(list)));
}

template <typename T> T *RadioGroupSelectedObject(const QButtonGroup *group)
{
    return static_cast<T *>(const_cast<void *>(controlhelpers_detail::RadioGroupObject(group)));
}

template <typename T> T *FindParentOfClass(QWidget *control)
{
    for (QWidget *w = control; w; w = w->parentWidget()) {
        if (T *found = dynamic_cast<T *>(w))
            return found;
    }
    return nullptr;
}
