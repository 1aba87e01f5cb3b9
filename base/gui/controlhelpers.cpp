/*
 * Free functions that place, size, fill, filter, colour and label Qt widgets, and that open
 * documents and start programs. Object pointers travel as numbers in item data or in a dynamic
 * property, and come back through ItemObject, which checks the stored type first. The silent
 * setters block signals while they write, and the edit filters are built on them so that a
 * correction does not trigger the handlers of a user's change. Hot keys are assigned in two steps:
 * the keys in use are collected, then captions without one get a free letter. The shared state is
 * the cached screen density, the beep counter and the two replaceable functions that open
 * addresses and run commands.
 */
#include "controlhelpers.h"

#include "base/logger.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

const char *const Module = "ControlHelpers";
const char *const ObjectProperty = "quorItemObject";
const char *const FrameProperty = "quorFrame";

// Zero or less means not read yet: ScreenDPI then asks the screen and keeps the answer.
// SetScreenDPI(0) therefore forces a fresh reading.
int GScreenDPI = 0;
std::atomic<int> GBeepCount{0};
TUrlOpener GUrlOpener;
TCommandRunner GCommandRunner;

QVariant ObjectData(const void *object)
{
    // Only the address is stored. The item does not own the object or keep it alive, so the object
    // has to outlive the use of the pointer read back.
    return QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(object));
}

// Rectangles with exclusive right and bottom, as the placement rules count them.
int RightOf(const QRect &r)
{
    // One more than QRect::right(): left 0 and width 100 give 100 here, where right() gives 99.
    return r.left() + r.width();
}
int BottomOf(const QRect &r)
{
    return r.top() + r.height();
}

qint64 DistanceSquared(const QRect &r, const QPoint &p)
{
    // Zero when the point lies within the rectangle's span. The added 1 makes both sides count
    // alike: for a span of 0 to 99, x = -1 and x = 100 are both at distance 1.
    const qint64 dx =
        p.x() < r.left() ? r.left() - p.x() : (p.x() >= RightOf(r) ? p.x() - RightOf(r) + 1 : 0);
    const qint64 dy =
        p.y() < r.top() ? r.top() - p.y() : (p.y() >= BottomOf(r) ? p.y() - BottomOf(r) + 1 : 0);
    return dx * dx + dy * dy;
}

} // namespace

// --- Forms and screen -------------------------------------------------------------------------------

QRect FitRectInto(const QRect &wanted, const QRect &bounds)
{
    // The right and bottom edges are corrected first, the left and top last, so a rectangle larger
    // than the bounds ends at their top left corner. With bounds 0 to 1000, a width of 1200 at
    // left 50 moves to -200 and then to 0.
    QRect r = wanted;
    if (RightOf(r) > RightOf(bounds))
        r.moveLeft(RightOf(bounds) - r.width());
    if (BottomOf(r) > BottomOf(bounds))
        r.moveTop(BottomOf(bounds) - r.height());
    if (r.left() < bounds.left())
        r.moveLeft(bounds.left());
    if (r.top() < bounds.top())
        r.moveTop(bounds.top());
    return r;
}

QRect NearestScreenArea(const QRect &rect)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return rect;
    QScreen *best = nullptr;
    qint64 bestOverlap = 0;
    for (QScreen *s : screens) {
        // Screens that do not meet the rectangle give an empty intersection with area 0, which
        // never beats the starting value. On equal areas the earlier screen stays.
        const QRect overlap = s->geometry().intersected(rect);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestOverlap) {
            bestOverlap = area;
            best = s;
        }
    }
    // The rectangle lies off every screen, so the one nearest to its centre is taken. The list is
    // not empty here, so a screen is found and the pointer used below is set.
    if (!best) {
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (QScreen *s : screens) {
            const qint64 d = DistanceSquared(s->geometry(), rect.center());
            if (d < bestDistance) {
                bestDistance = d;
                best = s;
            }
        }
    }
    // The comparison used the full screen; the result leaves out the room reserved by the system,
    // such as a task bar.
    return best->availableGeometry();
}

void PlaceFormAt(QWidget *form, QPoint point, bool centred, bool desktop)
{
    if (!form)
        return;
    // The size includes the window frame, because move() places the frame's top left corner and
    // the title bar has to fit as well.
    const QSize size = form->frameGeometry().size();
    QRect wanted(point, size);
    if (centred)
        wanted.translate(-size.width() / 2, -size.height() / 2);
    QRect bounds;
    // The virtual geometry spans the screens of the desktop together, so the form may lie across
    // two of them. Otherwise it is kept within the free area of one screen.
    if (desktop && QGuiApplication::primaryScreen())
        bounds = QGuiApplication::primaryScreen()->virtualGeometry();
    else
        bounds = NearestScreenArea(wanted);
    form->move(FitRectInto(wanted, bounds).topLeft());
}

int ScreenPixelsPerInch()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    return int(std::lround(std::max(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY())));
}

int ScreenDPI()
{
    if (GScreenDPI <= 0)
        GScreenDPI = ScreenPixelsPerInch();
    return GScreenDPI;
}

void SetScreenDPI(int dpi)
{
    GScreenDPI = dpi;
}

int ScaleByDPI(int pixels)
{
    // Scales from 96 DPI, rounding halves away from zero; 64 bits keep the product from
    // overflowing. At 120 DPI, 22 gives (2640 + 48) / 96 = 28, and -22 gives -28. Division
    // truncates towards zero, so the negative case is computed on the positive value.
    const qint64 product = qint64(pixels) * ScreenDPI();
    const qint64 half = 48;
    return int(product >= 0 ? (product + half) / 96 : -((-product + half) / 96));
}

QPoint RectCenter(const QRect &rect)
{
    // Uses the exclusive edges: left 0 and width 100 give 50, where QRect::center() gives 49.
    return QPoint((rect.left() + RightOf(rect)) / 2, (rect.top() + BottomOf(rect)) / 2);
}

// --- Layout and sizes -------------------------------------------------------------------------------

QList<QPair<int, int>> DistributeLengths(int count, int start, int gap, int end)
{
    // Splits the stretch from start to end into count parts with gap between them, returned as
    // position and length. No part is returned for a count of zero or less.
    QList<QPair<int, int>> parts;
    if (count <= 0)
        return parts;
    // When the gaps alone exceed the room, the free length is 0 rather than negative: the parts
    // get length 0 and still move on by the gap.
    const qint64 freeLength = std::max<qint64>(0, qint64(end) - start - qint64(gap) * (count - 1));
    const qint32 free32 = qint32(std::min<qint64>(freeLength, std::numeric_limits<qint32>::max()));
    const qint32 q = free32 / count;
    const qint32 r = free32 % count;
    // Spreads the remainder over the parts instead of giving it to the first ones. For 4 parts
    // from 0 to 10 without gaps, q is 2 and r is 2: acc reaches 4 at the second part, so the
    // lengths are 2, 3, 2 and 3.
    qint32 acc = 0;
    qint64 pos = start;
    for (int i = 0; i < count - 1; ++i) {
        qint32 length = q;
        acc += r;
        if (acc >= count) {
            ++length;
            acc -= count;
        }
        parts.append({int(pos), int(length)});
        pos += qint64(length) + gap;
    }
    // The last part takes what is left up to end, so rounding leaves no space behind it.
    parts.append({int(pos), int(std::max<qint64>(0, end - pos))});
    return parts;
}

void DistributeControls(const QList<QWidget *> &controls, int start, int gap, bool vertical, int end)
{
    // A null entry still counts as a part, so its place stays empty and the other controls do not
    // move up.
    const QList<QPair<int, int>> parts = DistributeLengths(int(controls.size()), start, gap, end);
    for (int i = 0; i < controls.size(); ++i) {
        QWidget *c = controls.at(i);
        if (!c)
            continue;
        const QRect g = c->geometry();
        if (vertical)
            c->setGeometry(g.left(), parts.at(i).first, g.width(), parts.at(i).second);
        else
            c->setGeometry(parts.at(i).first, g.top(), parts.at(i).second, g.height());
    }
}

int PanelBorderWidth(const QFrame *panel)
{
    // The difference covers the top and bottom borders together, hence the half: height 40 with
    // contents of 36 gives 2.
    return panel ? (panel->height() - panel->contentsRect().height()) / 2 : 0;
}

QSize TextExtentInFont(const QString &text, const QFont &font)
{
    const QFontMetrics fm(font);
    return QSize(fm.horizontalAdvance(text), fm.height());
}

int TextWidthOfFont(const QString &text, const QFont &font)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

QSize ControlTextExtent(const QWidget *control, const QString &text)
{
    // Without a control the result is a default QSize, which is -1 by -1 and not zero.
    return control ? TextExtentInFont(text, control->font()) : QSize();
}

namespace {

QString RawCaption(const QWidget *control)
{
    if (const auto *b = qobject_cast<const QAbstractButton *>(control))
        return b->text();
    if (const auto *l = qobject_cast<const QLabel *>(control))
        return l->text();
    if (const auto *g = qobject_cast<const QGroupBox *>(control))
        return g->title();
    return QString();
}

QString WithoutMnemonics(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A doubled mark stands for a real ampersand and a single one is dropped, also at the end
        // of the text: "Save && E&xit" becomes "Save & Exit".
        if (caption.at(i) == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

} // namespace

QString ControlCaption(const QWidget *control)
{
    return WithoutMnemonics(RawCaption(control));
}

void FitWidthToText(QWidget *control, int extra)
{
    if (!control)
        return;
    // The text is measured in the control's real font, so only the extra room, given for 96 DPI,
    // is scaled.
    control->resize(TextWidthOfFont(ControlCaption(control), control->font()) + ScaleByDPI(extra),
                    control->height());
}

void FitCheckBoxWidth(QWidget *checkBox)
{
    FitWidthToText(checkBox, 22);
}

void FitRadioButtonWidth(QWidget *radio)
{
    FitWidthToText(radio, 20);
}

void FitGridCells(QTableView *grid)
{
    if (!grid || !grid->model())
        return;
    // Grid lines lie inside the sections here, so the sections share the whole viewport.
    auto share = [](QHeaderView *header, int count, int total) {
        if (count <= 0)
            return;
        header->setDefaultSectionSize(std::max(1, total / count));
        int given = 0;
        for (int i = 0; i < count; ++i) {
            // Each section ends at a share of the total computed from the start, so rounding
            // errors do not add up. A total of 100 over 3 sections ends at 33, 66 and 100, giving
            // 33, 33 and 34.
            const int upTo = i == count - 1 ? total : int(qint64(total) * (i + 1) / count);
            header->resizeSection(i, std::max(0, upTo - given));
            given = upTo;
        }
    };
    share(grid->horizontalHeader(), grid->model()->columnCount(grid->rootIndex()), grid->viewport()->width());
    share(grid->verticalHeader(), grid->model()->rowCount(grid->rootIndex()), grid->viewport()->height());
}

QRect TabIconRect(const QTabBar *bar, int index)
{
    if (!bar || index < 0 || index >= bar->count() || bar->tabIcon(index).isNull())
        return QRect();
    QStyleOptionTab opt;
    // QTabBar's own initStyleOption is protected, so the option is filled by hand. The style
    // computes the text rectangle from these fields, and a field that differs from the real tab
    // would shift the result.
    opt.initFrom(bar);
    opt.rect = bar->tabRect(index);
    opt.text = bar->tabText(index);
    opt.icon = bar->tabIcon(index);
    opt.iconSize = bar->iconSize();
    opt.shape = bar->shape();
    opt.documentMode = bar->documentMode();
    if (index == bar->currentIndex())
        opt.state |= QStyle::State_Selected;
    // The style lays the image out just before the text, 4 pixels apart, centred in the room of a full
    // icon when it is narrower.
    const QRect text = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
    const int extent = bar->style()->pixelMetric(QStyle::PM_SmallIconSize, &opt, bar);
    // A bar without a valid icon size falls back to the style's small icon size. The image is then
    // limited to that room, since actualSize may be smaller than what was asked for.
    const QSize room = opt.iconSize.isValid() ? opt.iconSize : QSize(extent, extent);
    const QSize size = room.boundedTo(opt.icon.actualSize(room));
    // With room for 16 pixels and an image 12 wide the shift is 2, so the image starts 4 + 12 - 2
    // = 14 pixels left of the text.
    const int centred = (room.width() - size.width()) / 2;
    return QRect(QPoint(text.left() - 4 - size.width() + centred, text.center().y() - size.height() / 2), size);
}

void TextOutRotated(QPainter *painter, const QString &text, QPoint point, double degrees)
{
    if (!painter)
        return;
    painter->save();
    // Moving the origin first makes the text turn around the given point. drawText expects the
    // baseline, so adding the ascent makes the point the top left corner of the text.
    painter->translate(point);
    painter->rotate(degrees);
    painter->drawText(QPoint(0, painter->fontMetrics().ascent()), text);
    painter->restore();
}

// --- Combo boxes, lists and values ------------------------------------------------------------------

namespace controlhelpers_detail {

const void *ItemObject(const QVariant &data)
{
    // Only what AddComboItem and its kin stored: other item data is no object.
    return data.metaType() == QMetaType::fromType<quintptr>()
               ? reinterpret_cast<const void *>(data.value<quintptr>())
               : nullptr;
}

QWidgetList TopLevelWidgets()
{
    return QApplication::topLevelWidgets();
}

const void *ComboObject(const QComboBox *box)
{
    if (!box || box->currentIndex() < 0)
        return nullptr;
    return ItemObject(box->itemData(box->currentIndex()));
}

const void *ListBoxObject(const QListWidget *list)
{
    // The current item of a list can be unselected, for example when it only has the keyboard
    // focus; that counts as no choice.
    if (!list || !list->currentItem() || !list->currentItem()->isSelected())
        return nullptr;
    return ItemObject(list->currentItem()->data(Qt::UserRole));
}

const void *RadioGroupObject(const QButtonGroup *group)
{
    if (!group || !group->checkedButton())
        return nullptr;
    return ItemObject(group->checkedButton()->property(ObjectProperty));
}

} // namespace controlhelpers_detail

void AddComboItem(QComboBox *box, const QString &text, const void *object)
{
    if (box)
        box->addItem(text, ObjectData(object));
}

int ComboSelectedValue(const QComboBox *box)
{
    if (!box || box->currentIndex() < 0)
        return 0;
    // Data that does not convert to a number also gives 0, so a result of 0 does not tell a stored
    // zero from no selection.
    return box->itemData(box->currentIndex()).toInt();
}

void AddListBoxItem(QListWidget *list, const QString &text, const void *object)
{
    if (!list)
        return;
    // Passing the list to the constructor appends the item and makes the list its owner, so
    // nothing has to delete it here.
    auto *item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, ObjectData(object));
}

void SetRadioObject(QAbstractButton *button, const void *object)
{
    if (button)
        button->setProperty(ObjectProperty, ObjectData(object));
}

int ComboDropDownWidth(const QComboBox *box)
{
    if (!box)
        return 0;
    const QFontMetrics fm(box->font());
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(box->itemText(i)));
    // Room for the scroll bar is added only when there are more items than fit. At 96 DPI a widest
    // text of 100 without a scroll bar gives 100 + 8 + 8 = 116 in an editable box and 112 in a
    // fixed one.
    int w = widest + ScaleByDPI(8);
    if (box->count() > box->maxVisibleItems())
        w += box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    else if (box->isEditable())
        w += ScaleByDPI(8);
    else
        w += ScaleByDPI(8) / 2;
    return w;
}

void SetComboDropWidth(QComboBox *box, int extra)
{
    // This sets only a lower limit, so the view may still be wider. The extra is in screen pixels
    // and is not scaled.
    if (box && box->view())
        box->view()->setMinimumWidth(ComboDropDownWidth(box) + extra);
}

void SetCheckedSilently(QAbstractButton *button, bool checked)
{
    if (!button)
        return;
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

void SetRadioCheckedSilently(QAbstractButton *radio, bool checked)
{
    SetCheckedSilently(radio, checked);
}

void SetValueSilently(QButtonGroup *group, int id)
{
    if (!group)
        return;
    // Checking one button of an exclusive group unchecks another, which would send its own toggled
    // signal. The group and its buttons are therefore muted together until the function returns.
    const QSignalBlocker blockGroup(group);
    std::vector<QSignalBlocker> blockers;
    for (QAbstractButton *b : group->buttons())
        blockers.emplace_back(b);
    if (id == -1) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while the buttons are cleared and then put back as it was. An id other than -1
        // that the group does not know changes nothing.
        const bool exclusive = group->exclusive();
        group->setExclusive(false);
        for (QAbstractButton *b : group->buttons())
            b->setChecked(false);
        group->setExclusive(exclusive);
    } else if (QAbstractButton *b = group->button(id)) {
        b->setChecked(true);
    }
}

void ShowStoredText(QLineEdit *edit, const QString &text)
{
    if (!edit)
        return;
    // The property keeps the length limit found on the first call. With a limit of 10, a stored
    // text of 14 raises it to 14 and a later text of 5 brings it back to 10; reading maxLength()
    // again would have kept 14.
    static const char *const typingLimit = "typingLimit";
    bool known = false;
    int limit = edit->property(typingLimit).toInt(&known);
    if (!known) {
        limit = edit->maxLength();
        edit->setProperty(typingLimit, limit);
    }
    // This has to come before setText, which cuts the text at the limit in force.
    edit->setMaxLength(std::max(limit, int(text.size())));
    const QSignalBlocker block(edit);
    edit->setText(text);
    edit->setModified(false);
}

void SetEditTextSilently(QLineEdit *edit, const QString &text)
{
    // Writing an equal text would still move the cursor and clear the selection and the undo
    // history, so nothing is done.
    if (!edit || edit->text() == text)
        return;
    const QSignalBlocker block(edit);
    edit->setText(text);
    // setText clears the modified flag, so it is set again for code that looks for unsaved
    // changes.
    edit->setModified(true);
}

void SetComboTextSilently(QComboBox *box, const QString &text)
{
    if (!box)
        return;
    const QSignalBlocker block(box);
    // An editable box has a line edit with signals of its own, so that is muted too. For a fixed
    // list lineEdit() is null, which QSignalBlocker accepts.
    QSignalBlocker blockEdit(box->lineEdit());
    box->setCurrentText(text);
}

// --- Edit filters -----------------------------------------------------------------------------------

void Beep()
{
    ++GBeepCount;
    QApplication::beep();
}

int BeepCount()
{
    return GBeepCount.load();
}

bool FilterEditText(const TCharSet &set, QLineEdit *edit, int mode, int caseMode, bool beep, int codePage)
{
    if (!edit)
        return false;
    const QString text = edit->text();
    const int pos = edit->cursorPosition();
    // The parts before and after the cursor are filtered apart, so the length of the left result
    // is the new cursor position. If the filter keeps digits, "12a3" with the cursor after the a
    // becomes "12" and "3", with the cursor at 2.
    const QString left = FilterChars(set, text.left(pos), mode, caseMode, codePage);
    const QString right = FilterChars(set, text.mid(pos), mode, caseMode, codePage);
    // Only a shorter text counts as removed. A change that keeps the length is written back, but
    // gives no beep and returns false.
    const bool removed = left.size() + right.size() < text.size();
    if (beep && removed)
        Beep();
    SetEditTextSilently(edit, left + right);
    edit->setCursorPosition(int(left.size()));
    return removed;
}

bool FilterComboText(const TCharSet &set, QComboBox *box, int mode, bool beep)
{
    if (!box || !box->isEditable() || !box->lineEdit())
        return false;
    QLineEdit *edit = box->lineEdit();
    const QString text = edit->text();
    const int pos = edit->cursorPosition();
    const QString left = FilterChars(set, text.left(pos), mode, 0, CodePageDefault);
    const QString right = FilterChars(set, text.mid(pos), mode, 0, CodePageDefault);
    // Unlike FilterEditText, this compares the whole text, so a replaced character counts as a
    // change as well.
    const bool changed = left + right != text;
    if (beep && changed)
        Beep();
    if (changed)
        SetComboTextSilently(box, left + right);
    edit->setCursorPosition(int(left.size()));
    return changed;
}

void DeleteLeadingChars(QLineEdit *edit, int count)
{
    if (!edit || count <= 0)
        return;
    const QString text = edit->text();
    count = std::min(count, int(text.size()));
    // Cursor and selection are read before the text is replaced, because setText drops the
    // selection and moves the cursor to the end.
    int selStart = edit->cursorPosition();
    int selEnd = selStart;
    if (edit->hasSelectedText()) {
        selStart = edit->selectionStart();
        selEnd = selStart + edit->selectionLength();
    }
    // Tells a selection made backwards, whose cursor stands at its start. The negative length
    // passed to setSelection below keeps it there.
    const bool cursorAtStart = edit->hasSelectedText() && edit->cursorPosition() == selStart;
    // Positions inside the removed part fall to 0. With 2 characters removed, a selection from 3
    // to 5 becomes 1 to 3, and one from 0 to 1 vanishes and leaves the cursor at 0.
    selStart = std::max(0, selStart - count);
    selEnd = std::max(0, selEnd - count);
    SetEditTextSilently(edit, text.mid(count));
    if (selEnd > selStart) {
        if (cursorAtStart)
            edit->setSelection(selEnd, selStart - selEnd);
        else
            edit->setSelection(selStart, selEnd - selStart);
    } else {
        edit->setCursorPosition(selStart);
    }
}

int TrimEditLeadingSpaces(QLineEdit *edit)
{
    if (!edit)
        return 0;
    const int count = CountLeadingSpaces(edit->text());
    DeleteLeadingChars(edit, count);
    return count;
}

// --- Enabling and drawing ---------------------------------------------------------------------------

void SetControlsEnabled(const QList<QWidget *> &controls, bool value, bool recursive)
{
    for (QWidget *c : controls) {
        if (!c)
            continue;
        c->setEnabled(value);
        if (recursive) {
            // The descendants get a state of their own. Those disabled here stay disabled when
            // only the parent is enabled later, so undoing this needs the recursive form again.
            for (QWidget *child : c->findChildren<QWidget *>())
                child->setEnabled(value);
        }
    }
}

void MarkAsFrame(QWidget *control)
{
    if (control)
        control->setProperty(FrameProperty, true);
}

bool IsFrame(const QWidget *control)
{
    return control && control->property(FrameProperty).toBool();
}

void SetEnabledTree(QWidget *control, bool value, bool includeFrames)
{
    if (!control)
        return;
    control->setEnabled(value);
    // For a frame only the frame itself is switched: Qt disables its contents along with it, and
    // their own states return when it is enabled. Only the control passed in is tested, so marked
    // frames deeper down are treated like other children.
    if (IsFrame(control) && !includeFrames)
        return;
    for (QWidget *child : control->findChildren<QWidget *>())
        child->setEnabled(value);
}

void LockRedraw(QWidget *control)
{
    // Locks are not counted: a single UnlockRedraw ends several of them.
    if (control)
        control->setUpdatesEnabled(false);
}

void UnlockRedraw(QWidget *control, bool redraw)
{
    if (!control)
        return;
    control->setUpdatesEnabled(true);
    if (redraw) {
        control->update();
        for (QWidget *child : control->findChildren<QWidget *>())
            child->update();
    }
}

QColor ErrorFieldColor()
{
    return QColor(0xFF, 0xD5, 0xD7);
}

QColor ReadOnlyMemoColor()
{
    return QColor(0xF0, 0xF0, 0xF0);
}

QColor NormalFieldColor()
{
    return QApplication::palette().color(QPalette::Base);
}

namespace {

bool SetBaseColor(QWidget *control, const QColor &color)
{
    QPalette p = control->palette();
    // An equal colour is left alone, which saves a repaint and gives the callers their "changed"
    // result. The disabled colours are not touched.
    if (p.color(QPalette::Active, QPalette::Base) == color &&
        p.color(QPalette::Inactive, QPalette::Base) == color)
        return false;
    p.setColor(QPalette::Active, QPalette::Base, color);
    p.setColor(QPalette::Inactive, QPalette::Base, color);
    control->setPalette(p);
    control->update();
    return true;
}

QColor NormalColorOf(const QWidget *control)
{
    // Asks for the application's palette for this kind of widget. The control's own palette may
    // already carry the error or read-only colour and cannot tell the normal one.
    return QApplication::palette(control).color(QPalette::Base);
}

} // namespace

void UpdateMemoColor(QWidget *memo)
{
    if (!memo)
        return;
    bool readOnly = false;
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(memo))
        readOnly = plain->isReadOnly();
    else if (const auto *rich = qobject_cast<const QTextEdit *>(memo))
        readOnly = rich->isReadOnly();
    else if (const auto *line = qobject_cast<const QLineEdit *>(memo))
        readOnly = line->isReadOnly();
    // This replaces the base colour whatever it was, an error mark included. A widget of another
    // kind than the three above counts as editable, so only its enabled state decides.
    SetBaseColor(memo, readOnly || !memo->isEnabled() ? ReadOnlyMemoColor() : NormalColorOf(memo));
}

bool SetErrorColor(QWidget *control, bool error)
{
    if (!control)
        return false;
    bool changed = SetBaseColor(control, error ? ErrorFieldColor() : NormalColorOf(control));
    // A drop-down list without an edit field is painted as a button: its face carries the colour.
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && !combo->isEditable()) {
        const QColor face = error ? ErrorFieldColor() : QApplication::palette(combo).color(QPalette::Button);
        QPalette p = combo->palette();
        if (p.color(QPalette::Active, QPalette::Button) != face || p.color(QPalette::Inactive, QPalette::Button) != face) {
            p.setColor(QPalette::Active, QPalette::Button, face);
            p.setColor(QPalette::Inactive, QPalette::Button, face);
            combo->setPalette(p);
            combo->update();
            changed = true;
        }
    }
    return changed;
}

bool HasErrorColor(const QWidget *control)
{
    // The palette is the only record of the error state, so recolouring the control by other means
    // also ends it.
    return control && control->palette().color(QPalette::Active, QPalette::Base) == ErrorFieldColor();
}

void SetHint(QWidget *control, const QString &hint)
{
    if (!control)
        return;
    // The first bar splits the hint: "Save|Writes the file" shows "Save" as the tooltip and
    // "Writes the file" in the status bar. Further bars stay in the second part, and without a bar
    // both get the whole text.
    const qsizetype bar = hint.indexOf(u'|');
    if (bar < 0) {
        control->setToolTip(hint);
        control->setStatusTip(hint);
    } else {
        control->setToolTip(hint.left(bar));
        control->setStatusTip(hint.mid(bar + 1));
    }
}

QString ShortHint(const QWidget *control)
{
    return control ? control->toolTip() : QString();
}

QString LongHint(const QWidget *control)
{
    return control ? control->statusTip() : QString();
}

bool ShowFieldError(QWidget *control, const QString &errorText)
{
    if (!control)
        return false;
    const bool changed = SetErrorColor(control, !errorText.isEmpty());
    // The error text goes only into the tooltip. The status tip stays as it was and serves to
    // refill the tooltip once the error is gone. The result reports a change of colour, not of the
    // tooltip.
    if (!errorText.isEmpty())
        control->setToolTip(errorText);
    else if (control->toolTip() != control->statusTip())
        control->setToolTip(control->statusTip());
    return changed;
}

QWidget *TopVisibleAncestor(QWidget *control)
{
    QWidget *result = control;
    // The walk goes on to the top, so the highest hidden ancestor decides: for a field in a hidden
    // panel the result is the panel's parent. isHidden() is true only for widgets hidden
    // themselves, not for those merely inside a hidden one.
    for (QWidget *w = control; w; w = w->parentWidget()) {
        if (w->isHidden() && w->parentWidget())
            result = w->parentWidget();
    }
    return result;
}

// --- Hot keys and tabs ------------------------------------------------------------------------------

QChar HotKeyOf(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        // Both marks of a pair are skipped, otherwise the second would pass for a hot-key mark:
        // "Save && E&xit" gives X. A mark at the very end is not followed by a key and is ignored.
        if (caption.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return QChar();
}

namespace {

// A control that takes part in hot-key assignment: a captioned widget or one page of a tab widget.
struct TAccelItem
{
    QWidget *Control = nullptr;
    QTabWidget *Tabs = nullptr; // set for a tab page: the caption is the tab text
    int TabIndex = -1;
    QWidget *Sheet = nullptr; // nearest enclosing tab page
    QString Caption;
    // Number of different characters in the caption, which decides the order in which captions get
    // their keys.
    int Distinct = 0;
};

// The tab widget whose page w is, or nullptr.
QTabWidget *TabWidgetOfPage(const QWidget *w, int &index)
{
    index = -1;
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. A page of a separate stacked widget gives nullptr.
    auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return nullptr;
    index = tabs->indexOf(const_cast<QWidget *>(w));
    return index >= 0 ? tabs : nullptr;
}

QWidget *SheetOf(const QWidget *control)
{
    // The search starts at the parent, so for a tab page the result is the page around its tab
    // widget, if there is one, and not the page itself.
    for (QWidget *w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        int index;
        if (TabWidgetOfPage(w, index))
            return w;
    }
    return nullptr;
}

bool NeedsHotKey(const QWidget *w)
{
    // A label's hot key moves the focus to its buddy, so without a buddy the key would do nothing.
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->buddy() != nullptr;
    return qobject_cast<const QPushButton *>(w) || qobject_cast<const QCheckBox *>(w) ||
           qobject_cast<const QRadioButton *>(w);
}

void SetItemCaption(TAccelItem &item, const QString &caption)
{
    item.Caption = caption;
    if (item.Tabs)
        item.Tabs->setTabText(item.TabIndex, caption);
    else if (auto *b = qobject_cast<QAbstractButton *>(item.Control))
        b->setText(caption);
    else if (auto *l = qobject_cast<QLabel *>(item.Control))
        l->setText(caption);
}

void CollectAccelItems(QWidget *w, const QList<QWidget *> &excluded, bool registerOnly,
                       QList<TAccelItem> &items, QList<TAccelItem> &registered)
{
    // The value is handed down in the recursion, so everything below an excluded control is left
    // unchanged too. Its existing keys are still registered, so that they are not given out twice.
    const bool skip = registerOnly || excluded.contains(w);
    // A control with a hot key keeps it; one without gets one when it needs it and is enabled.
    auto consider = [&](const TAccelItem &item, bool needs) {
        if (item.Caption.isEmpty())
            return;
        if (!HotKeyOf(item.Caption).isNull())
            registered.append(item);
        else if (!skip && needs)
            items.append(item);
    };
    TAccelItem item;
    item.Control = w;
    item.Sheet = SheetOf(w);
    int index;
    if (QTabWidget *tabs = TabWidgetOfPage(w, index)) {
        item.Tabs = tabs;
        item.TabIndex = index;
        item.Caption = tabs->tabText(index);
        consider(item, tabs->isTabEnabled(index));
    } else {
        item.Caption = RawCaption(w);
        consider(item, NeedsHotKey(w) && w->isEnabled());
    }
    for (QObject *child : w->children()) {
        // Child windows such as dialogs are left out, since hot keys work within one window.
        if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
            CollectAccelItems(cw, excluded, skip, items, registered);
    }
}

int DistinctChars(const QString &caption)
{
    QSet<QChar> seen;
    for (QChar c : WithoutMnemonics(caption))
        seen.insert(c);
    return int(seen.size());
}

bool IsKeyChar(QChar c)
{
    return c.isLetter() || c.isDigit();
}

} // namespace

void AssignAccelerators(QWidget *form, const QList<QWidget *> &excluded)
{
    if (!form)
        return;
    QList<TAccelItem> needing;
    QList<TAccelItem> having;
    for (QObject *child : form->children()) {
        if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
            CollectAccelItems(cw, excluded, false, needing, having);
    }

    // Key -> sheets of the controls that use it (nullptr for a control outside any tab page).
    QMap<QChar, QList<QWidget *>> used;
    for (const TAccelItem &item : having)
        used[HotKeyOf(item.Caption)].append(item.Sheet);

    // A used key may be shared only between different pages of the same tab widget, which are not
    // shown at the same time. S on the first page can serve again on the second, but not when a
    // button outside the tabs uses it. A control outside the tabs needs a key that nobody uses.
    auto available = [&used](QChar c, QWidget *sheet) {
        const auto it = used.constFind(c.toUpper());
        if (it == used.constEnd())
            return true;
        if (!sheet)
            return false;
        int index;
        QTabWidget *tabs = TabWidgetOfPage(sheet, index);
        for (QWidget *other : it.value()) {
            int otherIndex;
            if (!other || other == sheet || TabWidgetOfPage(other, otherIndex) != tabs)
                return false;
        }
        return true;
    };

    for (TAccelItem &item : needing)
        item.Distinct = DistinctChars(item.Caption);
    // Captions with few different characters have the least choice and go first: "OK" with 2 comes
    // before "Cancel" with 6. The stable sort keeps the order of the form among equals.
    std::stable_sort(needing.begin(), needing.end(),
                     [](const TAccelItem &a, const TAccelItem &b) { return a.Distinct < b.Distinct; });

    for (TAccelItem &item : needing) {
        const QString &caption = item.Caption;
        // The position is sought in falling order of preference: first character, start of a later
        // word, capital letter, then any letter or digit. With S taken, "Save As" gets "Save &As".
        // The first character must be unused in the whole form; the later passes allow sharing
        // between tab pages.
        qsizetype pos = -1;
        if (!caption.isEmpty() && IsKeyChar(caption.at(0)) && !used.contains(caption.at(0).toUpper()))
            pos = 0;
        for (qsizetype i = 1; pos < 0 && i < caption.size(); ++i) {
            if (caption.at(i - 1).isSpace() && IsKeyChar(caption.at(i)) &&
                available(caption.at(i), item.Sheet))
                pos = i;
        }
        for (qsizetype i = 1; pos < 0 && i < caption.size(); ++i) {
            const QChar c = caption.at(i);
            if (c.isLetter() && c == c.toUpper() && available(c, item.Sheet))
                pos = i;
        }
        for (qsizetype i = 1; pos < 0 && i < caption.size(); ++i) {
            if (IsKeyChar(caption.at(i)) && available(caption.at(i), item.Sheet))
                pos = i;
        }
        // No key is free, so the caption stays without one.
        if (pos < 0)
            continue;
        // Recorded at once, so that the captions still to come see this key as taken.
        used[caption.at(pos).toUpper()].append(item.Sheet);
        SetItemCaption(item, caption.left(pos) + u'&' + caption.mid(pos));
    }
}

void AddAccelerators(const QList<QAbstractButton *> &controls)
{
    QSet<QChar> inUse;
    QSet<QWidget *> forms;
    for (QAbstractButton *c : controls) {
        if (c)
            forms.insert(c->window());
    }
    for (QWidget *form : forms) {
        // Only push buttons outside the list count as users here; the keys of listed buttons are
        // added in list order in the loop below.
        for (QPushButton *b : form->findChildren<QPushButton *>()) {
            if (controls.contains(b))
                continue;
            const QChar key = HotKeyOf(b->text());
            if (!key.isNull())
                inUse.insert(key);
        }
    }
    for (QAbstractButton *c : controls) {
        if (!c)
            continue;
        const QString caption = c->text();
        QChar key = HotKeyOf(caption);
        if (key.isNull() && !caption.isEmpty()) {
            auto free = [&inUse](QChar ch) { return IsKeyChar(ch) && !inUse.contains(ch.toUpper()); };
            qsizetype pos = free(caption.at(0)) ? 0 : -1;
            for (qsizetype i = 1; pos < 0 && i < caption.size(); ++i) {
                if (caption.at(i - 1).isSpace() && free(caption.at(i)))
                    pos = i;
            }
            for (qsizetype i = 1; pos < 0 && i < caption.size(); ++i) {
                if (caption.at(i).isLetter() && caption.at(i) == caption.at(i).toUpper() &&
                    free(caption.at(i)))
                    pos = i;
            }
            for (qsizetype i = 1; pos < 0 && i < caption.size(); ++i) {
                const QChar ch = caption.at(i);
                if ((ch.isLower() || ch.isDigit()) && free(ch))
                    pos = i;
            }
            // With no free character the first one is used even though its key may be taken.
            // AssignAccelerators leaves such a caption unmarked instead.
            if (pos < 0)
                pos = 0;
            c->setText(caption.left(pos) + u'&' + caption.mid(pos));
            key = caption.at(pos).toUpper();
        }
        if (!key.isNull())
            inUse.insert(key);
    }
}

bool CycleTab(QTabWidget *tabs, bool backwards, const std::function<bool()> &canChange)
{
    if (!tabs || !tabs->isEnabled() || tabs->count() <= 1)
        return false;
    // Asked only after the checks above, so a callback that questions the user does not run when
    // there is no other tab to go to.
    if (canChange && !canChange())
        return false;
    const int count = tabs->count();
    // Going back adds count - 1 rather than subtracting 1, which keeps the sum from turning
    // negative: with 4 tabs, 0 goes to 3 % 4 = 3, and forwards 3 goes to 4 % 4 = 0.
    tabs->setCurrentIndex((tabs->currentIndex() + (backwards ? count - 1 : 1)) % count);
    return true;
}

namespace {

// Ctrl+Tab (false) or Ctrl+Shift+Tab (true); nullopt for any other key.
std::optional<bool> CtrlTabDirection(int key, Qt::KeyboardModifiers modifiers)
{
    // Qt reports Shift+Tab as Key_Backtab, so that key with Ctrl means backwards even when the
    // Shift modifier is not set. Further modifiers such as Alt make it another key.
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        return std::nullopt;
    const Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    if (m == Qt::ControlModifier)
        return key == Qt::Key_Backtab;
    if (m == (Qt::ControlModifier | Qt::ShiftModifier))
        return true;
    return std::nullopt;
}

QWidget *FocusOf(QWidget *form)
{
    // A window remembers its focus widget even while it is not active; the application's focus is
    // the fallback.
    QWidget *focus = form ? form->focusWidget() : nullptr;
    return focus ? focus : QApplication::focusWidget();
}

} // namespace

bool HandleCtrlTab(QWidget *form, int key, Qt::KeyboardModifiers modifiers)
{
    const std::optional<bool> backwards = CtrlTabDirection(key, modifiers);
    if (!backwards)
        return false;
    QWidget *focus = FocusOf(form);
    return CycleTab(FindParentOfClass<QTabWidget>(focus), *backwards);
}

bool HandleTabControlKey(QTabWidget *tabs, QWidget *form, int key, const QList<QWidget *> &panels,
                         Qt::KeyboardModifiers modifiers)
{
    const std::optional<bool> backwards = CtrlTabDirection(key, modifiers);
    if (!backwards || !tabs)
        return false;
    QWidget *focus = FocusOf(form);
    // Focus on a control within a page does not count by itself: it has to lie in one of the given
    // panels. isAncestorOf is false for the panel itself, hence the separate comparison.
    bool inside = focus && (focus == tabs || focus == tabs->tabBar());
    for (QWidget *panel : panels) {
        if (inside)
            break;
        inside = focus && panel && (panel == focus || panel->isAncestorOf(focus));
    }
    return inside && CycleTab(tabs, *backwards);
}

// --- Opening documents and running programs ---------------------------------------------------------

bool IsAllowedUrlScheme(const QString &scheme)
{
    const QString s = scheme.toLower();
    return s == u"http" || s == u"https" || s == u"mailto";
}

void SetUrlOpener(TUrlOpener opener)
{
    GUrlOpener = std::move(opener);
}

void SetCommandRunner(TCommandRunner runner)
{
    GCommandRunner = std::move(runner);
}

namespace {

bool OpenUrl(const QUrl &url)
{
    // An empty function, as at the start or after SetUrlOpener with an empty one, means the
    // desktop's own handler.
    return GUrlOpener ? GUrlOpener(url) : QDesktopServices::openUrl(url);
}

} // namespace

bool OpenDocument(const QString &name, bool openWith)
{
    Q_UNUSED(openWith)
    if (name.isEmpty()) {
        LogError(Module, "OpenDocument", "Nothing to open");
        return false;
    }
    const QFileInfo file(name);
    // An existing file or folder comes before any reading as an address. Relative names are
    // resolved against the current directory, since a local file URL needs the full path.
    if (file.exists())
        return OpenUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    // Strict mode rejects a malformed address instead of repairing it, so what is checked below is
    // what was passed in.
    const QUrl url(name, QUrl::StrictMode);
    bool ok = url.isValid() && IsAllowedUrlScheme(url.scheme());
    // A mail address stands in the path and has no host, while a web address needs a host:
    // "mailto:" and "https:" alone are both refused.
    if (ok && url.scheme().compare(u"mailto", Qt::CaseInsensitive) == 0)
        ok = !url.path().isEmpty();
    else if (ok)
        ok = !url.host().isEmpty();
    if (!ok) {
        LogError(Module, "OpenDocument",
                 "Refused to open a document that is no local file and no web or mail address", {name});
        return false;
    }
    return OpenUrl(url);
}

bool ShellOpenVerb(const QString &name, int verb)
{
    return OpenDocument(name, verb == 1);
}

bool RunCommand(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty()) {
        LogError(Module, "RunCommand", "No program to run");
        return false;
    }
    // A runner that has been set replaces the start completely, and its result is returned without
    // a log entry.
    if (GCommandRunner)
        return GCommandRunner(program, arguments);
    // The arguments are passed as a list, without a shell to interpret them. True means only that
    // the program started; it runs on by itself and its exit code is not seen.
    const bool started = QProcess::startDetached(program, arguments);
    if (!started)
        LogError(Module, "RunCommand", "Could not start the program", {program});
    return started;
}

void KeepTypedChars(QLineEdit *Edit, std::function<bool(char16_t)> Allowed, bool Beep,
                    std::function<void(const QString &Kept)> OnKept)
{
    // textEdited is sent for the user's changes only, so the setText below does not call this
    // handler again. With the edit as context object, the connection ends with it. Allowed must
    // hold a function, while OnKept may be empty.
    QObject::connect(Edit, &QLineEdit::textEdited, Edit,
                     [Edit, Allowed = std::move(Allowed), Beep, OnKept = std::move(OnKept)](const QString &Text) {
                         QString kept;
                         // The cursor moves back by one for each character dropped before it:
                         // "1a2" with the cursor at 2 and only digits allowed becomes "12" with
                         // the cursor at 1. The loop compares with oldCaret because caret changes
                         // on the way.
                         int caret = Edit->cursorPosition();
                         const int oldCaret = caret;
                         for (int i = 0; i < Text.size(); ++i) {
                             if (Allowed(Text.at(i).unicode()))
                                 kept += Text.at(i);
                             else if (i < oldCaret)
                                 --caret;
                         }
                         if (kept != Text) {
                             // The parameter of the same name hides the function, hence the
                             // leading colons.
                             if (Beep)
                                 ::Beep();
                             Edit->setText(kept);
                             Edit->setCursorPosition(caret);
                         }
                         // Called after each edit by the user, also when nothing was dropped.
                         if (OnKept)
                             OnKept(kept);
                     });
}

namespace {

// Refuses a key press whose text would go beyond the edit's maximum length, and beeps, where
// QLineEdit would silently cut the text. The edit is its parent and deletes it.
class TMaxLengthGuard : public QObject
{
public:
    explicit TMaxLengthGuard(QLineEdit *Edit) : QObject(Edit), FEdit(Edit) { Edit->installEventFilter(this); }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched != FEdit || Event->type() != QEvent::KeyPress || FEdit->isReadOnly())
            return false;
        const auto *key = static_cast<QKeyEvent *>(Event);
        QString added;
        // A paste brings the whole clipboard text. Keys pressed with Ctrl, Alt or Meta are taken
        // as commands that add no text, so shortcuts and editing keys pass through.
        if (key->matches(QKeySequence::Paste))
            added = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
        else if (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                 !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            added = key->text();
        // Selected text will be replaced, so it does not count. With a limit of 10 and 10
        // characters, 3 of them selected, 7 remain: pasting 3 passes, while pasting 4 is refused
        // as a whole.
        const qsizetype kept = FEdit->text().size() - FEdit->selectedText().size();
        if (added.isEmpty() || kept + added.size() <= FEdit->maxLength())
            return false;
        Beep();
        // True ends the handling of the event, so the edit does not receive the key.
        return true;
    }

private:
    QLineEdit *FEdit;
};

} // namespace

void RefuseBeyondMaxLength(QLineEdit *Edit)
{
    if (Edit)
        new TMaxLengthGuard(Edit);
}
