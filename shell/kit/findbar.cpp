/*
 * Runs the row of criteria under a grid and supplies the functions that test a cell against a
 * criterion. Each criterion and its mode bits live together in one table item. Typing, menu
 * choices, keys and clicks change that item, and the frame is then told to apply its filter, clear
 * it or find the next match. Typing goes through the delegate's line edit and a one-second timer,
 * while the other changes to a filtering column act at once. Code that writes items sets FSetting
 * around the write, so that itemChanged does not start a second round.
 */
#include "findbar.h"

#include "accessiblegrid.h"
#include "gridframe.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "settings/registry.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

const char kFindBarModule[] = "TFindBar";
// The item role that holds the mode bits beside the criterion text. A write to this role raises
// itemChanged just as a text change does, so it needs the FSetting guard too.
constexpr int kBitsRole = Qt::UserRole + 1;
constexpr int kKeyStrokeInterval = 1000;

// --- Match functions ----------------------------------------------------------------------------------

bool ContainsText(const QString &crit, const QString &cell)
{
    // An empty criterion is contained in any text, so it matches every cell; with the Equals
    // functions it matches only empty cells.
    return cell.contains(crit, Qt::CaseInsensitive);
}

bool ContainsStr(const QString &crit, const QString &cell)
{
    return cell.contains(crit, Qt::CaseSensitive);
}

bool BeginsText(const QString &crit, const QString &cell)
{
    return cell.startsWith(crit, Qt::CaseInsensitive);
}

bool BeginsStr(const QString &crit, const QString &cell)
{
    return cell.startsWith(crit, Qt::CaseSensitive);
}

// Adds 32 to A to Z only: 'A' (65) becomes 'a' (97), while a letter such as 'Ä' stays as it is.
// EqualsText therefore tells 'Ä' from 'ä', although the contains and begins tests, which use Qt's
// case folding, do not.
QChar AsciiLower(QChar c)
{
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
}

// Both empty, or both non-empty and equal but for the case of A to Z.
bool EqualsText(const QString &crit, const QString &cell)
{
    // Equal lengths are required first, which also lets the loop use one index for both strings.
    if (crit.size() != cell.size())
        return false;
    for (qsizetype i = 0; i < crit.size(); ++i)
        if (AsciiLower(crit.at(i)) != AsciiLower(cell.at(i)))
            return false;
    return true;
}

bool EqualsStr(const QString &crit, const QString &cell)
{
    return crit == cell;
}

// The one expression object of the process (GUI thread only).
QRegularExpression &SharedExpression()
{
    // Kept between calls, so the pattern compiled for one cell serves the next cells tested with
    // the same criterion.
    static QRegularExpression expression;
    return expression;
}

bool MatchExpression(const QString &crit, const QString &cell, bool caseSensitive)
{
    QRegularExpression &re = SharedExpression();
    const QRegularExpression::PatternOptions options =
        caseSensitive ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption;
    // Pattern and options are set only when they differ from the last call. Filtering many rows by
    // one criterion thus compiles once; setting them on every call would discard the compiled
    // pattern each time.
    if (re.pattern() != crit || re.patternOptions() != options) {
        re.setPattern(crit);
        re.setPatternOptions(options);
    }
    // An invalid pattern raises on every call, so a caller that tests row by row gets the
    // exception at the first row and must be ready for it while the user is still typing, say,
    // "(a".
    if (!re.isValid())
        throw ERQException(QString::fromLatin1(kFindBarModule), QStringLiteral("MatchExpression"),
                           QStringLiteral("Invalid expression \"%1\": %2").arg(crit, re.errorString()));
    // The search is not anchored: "b+" matches "abbc". A criterion that must cover the whole cell
    // needs its own ^ and $.
    return re.match(cell).hasMatch();
}

bool ExpressionText(const QString &crit, const QString &cell)
{
    return MatchExpression(crit, cell, false);
}

bool ExpressionStr(const QString &crit, const QString &cell)
{
    return MatchExpression(crit, cell, true);
}

const QString kGridFlagsKey = QStringLiteral("Software\\Quor\\GridFlags");
const QString kNewSearch = QStringLiteral("NewSearch");

// Cells of the bar: the criterion edited in a line edit whose every change reaches the bar.
class TFindDelegate : public QStyledItemDelegate
{
public:
    explicit TFindDelegate(TFindBar *bar) : QStyledItemDelegate(bar), FBar(bar) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        const int col = index.column();
        // textEdited reports only the user's typing, not setText, so loading the old criterion
        // into the new editor starts no filtering. The column is captured by value because the
        // index may not outlive this call.
        connect(edit, &QLineEdit::textEdited, FBar,
                [bar = FBar, col](const QString &text) { bar->EditorTextChanged(col, text); });
        // The bar holds the editor in a QPointer, which turns null by itself once the view has
        // deleted the editor.
        FBar->SetCellEditor(edit);
        return edit;
    }

    // Escape in the criterion being typed closes the bar, as it does in the bar: ending only the typing
    // would leave the rows it took out hidden behind a criterion no longer shown.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *ke = static_cast<QKeyEvent *>(event);
            // The keypad flag is ignored, but Escape with Shift, Ctrl or Alt goes on to the base
            // delegate. Returning true keeps the base from also ending the edit on the plain key.
            if (ke->key() == Qt::Key_Escape && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                FBar->CloseFromEditor();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

    // Draws a plain check-box column as a check indicator without text, and any other column as
    // its text with the mode marks on top.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int bits = index.data(kBitsRole).toInt();
        const int col = index.column();
        if (FBar->IsCheckColumn(col)) {
            QStyleOptionViewItem opt(option);
            initStyleOption(&opt, index);
            opt.text.clear();
            opt.features |= QStyleOptionViewItem::HasCheckIndicator;
            const bool none = index.data().toString().isEmpty();
            opt.checkState =
                none ? Qt::PartiallyChecked : ((bits & fbInverted) != 0 ? Qt::Unchecked : Qt::Checked);
            // The invalid index matters: the base class fills the option from the index again, and
            // a real one would bring back the text cleared above.
            QStyledItemDelegate::paint(painter, opt, QModelIndex());
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The mode shows as a mark at the left (match mode) and the right (find or filter, case).
        const QString left = FindModeLeftMark(bits);
        const QString right = FindModeRightMark(bits);
        // An inverted criterion is drawn in swapped colours. The fill has to come before the base
        // paint, which then writes the text over it in the base colour.
        if ((bits & fbInverted) != 0) {
            painter->fillRect(opt.rect, opt.palette.text());
            opt.palette.setColor(QPalette::Text, option.palette.color(QPalette::Base));
        }
        QStyledItemDelegate::paint(painter, opt, index);
        painter->save();
        painter->setPen(opt.palette.color(QPalette::PlaceholderText));
        const QRect r = opt.rect.adjusted(2, 0, -2, 0);
        if (!left.isEmpty())
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, left);
        painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, right);
        painter->restore();
    }

private:
    TFindBar *FBar;
};

} // namespace

QString FindModeLeftMark(int bits)
{
    // The index is the match mode. The mask leaves only 0 to 3, so no bits value can run past the
    // array: bits 13 (8 + 4 + 1) give mode 2 and the mark "=", and "?Aa" at the right.
    static const char *const matchMarks[] = {"", "^", "=", ".*"};
    return QString::fromLatin1(matchMarks[FindMatchOf(bits)]);
}

QString FindModeRightMark(int bits)
{
    return ((bits & fbFind) != 0 ? QStringLiteral("?") : QStringLiteral("\u2207")) +
           ((bits & fbCase) != 0 ? QStringLiteral("Aa") : QString());
}

// Picks the function by match mode and case. The inverted bit is not applied here either, so the
// caller has to negate the result itself.
TMatchFunction FindMatchFunction(int bits)
{
    const bool cs = (bits & fbCase) != 0;
    switch (FindMatchOf(bits)) {
    case fmContains:
        return cs ? ContainsStr : ContainsText;
    case fmBegins:
        return cs ? BeginsStr : BeginsText;
    case fmEquals:
        return cs ? EqualsStr : EqualsText;
    case fmExpression:
        // Null when expressions are unavailable; a caller has to check before calling the result.
        return FindExpressionAvailable() ? (cs ? ExpressionStr : ExpressionText) : nullptr;
    }
    return nullptr;
}

bool FindExpressionAvailable()
{
    return true;
}

// A missing key, a missing value and a registry exception all end in false; only the exception is
// logged.
bool ReadGridNewSearch()
{
    try {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CURRENT_USER);
        qint32 value = 0;
        if (reg.OpenKeyReadOnly(kGridFlagsKey) && reg.TryReadInteger(kNewSearch, value))
            return value != 0;
    } catch (const ERQException &e) {
        LogError(QString::fromLatin1(kFindBarModule), QStringLiteral("ReadGridNewSearch"), e.Message());
    }
    return false;
}

void WriteGridNewSearch(bool Value)
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        // Opened with the create flag, so the first write makes the key. Failures are logged and
        // not passed on to the caller.
        if (reg.OpenKey(kGridFlagsKey, true))
            reg.WriteBool(kNewSearch, Value);
        else
            LogError(QString::fromLatin1(kFindBarModule), QStringLiteral("WriteGridNewSearch"),
                     QStringLiteral("The key cannot be opened"), {kGridFlagsKey});
    } catch (const ERQException &e) {
        LogError(QString::fromLatin1(kFindBarModule), QStringLiteral("WriteGridNewSearch"), e.Message());
    }
}

// --- The bar ------------------------------------------------------------------------------------------

TFindBar::TFindBar(TRQGridFrame *Frame) : QWidget(Frame), FFrame(Frame)
{
    // Remembered so that eventFilter can tell the grid's key events from others. As a QPointer it
    // becomes null when the grid is destroyed, and the comparison then fails.
    FGridWatched = Frame->Grid();
    setObjectName(QStringLiteral("FindBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTable = new QTableWidget(1, 1, this);
    FTable->setObjectName(QStringLiteral("sgFind"));
    FTable->horizontalHeader()->hide();
    FTable->verticalHeader()->hide();
    // The horizontal bar is hidden but still keeps its value, which the scroll connections below
    // read and set.
    FTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTable->setSelectionMode(QAbstractItemView::SingleSelection);
    FTable->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed);
    FTable->setItemDelegate(new TFindDelegate(this));
    const int h = FTable->verticalHeader()->defaultSectionSize();
    // One row plus the frame above and below it, so the row fits exactly.
    FTable->setFixedHeight(h + 2 * FTable->frameWidth());
    FTable->setRowHeight(0, h);
    layout->addWidget(FTable);
    // Key presses arrive at the table itself and mouse presses at its viewport, so each needs its
    // own filter.
    FTable->installEventFilter(this);
    // A disabled frame closes the bar.
    Frame->installEventFilter(this);
    FTable->viewport()->installEventFilter(this);
    // Reached when an item changes outside a guarded write, as when the delegate commits an edit.
    // The edit is then finished, so the filter runs without the delay.
    connect(FTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!FSetting && item)
            CellEdited(item->column(), false);
    });
    connect(FTable, &QTableWidget::currentCellChanged, this, [this](int, int col) {
        // Typing is off for a plain check-box column.
        FTable->setEditTriggers(IsCheckColumn(col)
                                    ? QAbstractItemView::NoEditTriggers
                                    : QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                          QAbstractItemView::EditKeyPressed);
    });
    // In column mode either grid scrolls the other.
    connect(FTable->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!FWide && !isHidden())
            FFrame->Grid()->horizontalScrollBar()->setValue(v);
    });
    connect(FFrame->Grid()->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!FWide && !isHidden())
            FTable->horizontalScrollBar()->setValue(v);
    });

    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("tmrKeyStroke"));
    FTimer->setSingleShot(true);
    FTimer->setInterval(kKeyStrokeInterval);
    connect(FTimer, &QTimer::timeout, this, [this] { KeyStrokeTimerWork(); });

    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("pumFind"));
    auto add = [this](QMenu *menu, const char *name, const QString &text, const QKeySequence &key = {}) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        // The choice is passed on by object name, not by caption, so translated texts do not
        // affect MenuChoice. The name has to be set before this line because it is copied here.
        connect(a, &QAction::triggered, this, [this, n = a->objectName()] { MenuChoice(n); });
        return a;
    };
    add(FMenu, "pmiFind", tr("Find"));
    add(FMenu, "pmiFilter", tr("Filter"));
    QMenu *match = FMenu->addMenu(tr("Match mode"));
    match->menuAction()->setObjectName(QStringLiteral("pmiMatchMode"));
    add(match, "pmiContains", tr("Contains"));
    add(match, "pmiBegins", tr("Begins with"));
    add(match, "pmiEquals", tr("Equals"));
    add(match, "pmiRegexp", tr("Expression"))->setEnabled(FindExpressionAvailable());
    match->addSeparator();
    add(match, "pmiCase", tr("Case sensitive"))->setCheckable(true);
    add(match, "pmiInvert", tr("Inverted"))->setCheckable(true);
    FMenu->addSeparator();
    add(FMenu, "pmiPrev", tr("Find previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    add(FMenu, "pmiNext", tr("Find next"), QKeySequence(Qt::Key_F3));
    add(FMenu, "pmiEnd", tr("Done"), QKeySequence(Qt::Key_Escape));
    // Checks and defaults are taken from the current column's bits just before showing, as one
    // menu serves all columns.
    connect(FMenu, &QMenu::aboutToShow, this, [this] { PrepareMenu(); });

    // Comes last because Reset stops the timer, which must exist by then. It also gives the first
    // column its item.
    Reset();
    hide();
}

TFindBar::~TFindBar() = default;

QAction *TFindBar::MenuItem(const QString &Name) const
{
    // The search is recursive, so it reaches the items of the match submenu as well. An unknown
    // name gives null.
    return FMenu->findChild<QAction *>(Name);
}

// Keeps at least one column, even for a count of 0. Remaining columns keep their criterion and
// bits; new ones start with no text and bits 0, which means filter, contains, ignoring case.
void TFindBar::SetColumnCount(int Count)
{
    FSetting = true;
    FTable->setColumnCount(std::max(1, Count));
    for (int c = 0; c < FTable->columnCount(); ++c)
        if (!FTable->item(0, c)) {
            auto *item = new QTableWidgetItem();
            item->setData(kBitsRole, 0);
            FTable->setItem(0, c, item);
        }
    FSetting = false;
}

int TFindBar::CurrentColumn() const
{
    // The table reports -1 while no cell is current; the first column stands in for it.
    return std::max(0, FTable->currentColumn());
}

void TFindBar::SetCurrentColumn(int Col)
{
    if (Col >= 0 && Col < FTable->columnCount())
        FTable->setCurrentCell(0, Col);
}

// Null for a column out of range. Criterion and Bits turn that into an empty text and 0, so they
// can be asked about any column number.
QTableWidgetItem *TFindBar::Item(int Col) const
{
    return Col >= 0 && Col < FTable->columnCount() ? FTable->item(0, Col) : nullptr;
}

QString TFindBar::Criterion(int Col) const
{
    const QTableWidgetItem *item = Item(Col);
    return item ? item->text() : QString();
}

int TFindBar::Bits(int Col) const
{
    const QTableWidgetItem *item = Item(Col);
    return item ? item->data(kBitsRole).toInt() : 0;
}

// Stores the bits and nothing more. The caller must repaint and call KeyStrokeTimerWork if the
// filter should follow.
void TFindBar::SetBits(int Col, int Bits)
{
    if (QTableWidgetItem *item = Item(Col)) {
        FSetting = true;
        item->setData(kBitsRole, Bits);
        FSetting = false;
    }
}

void TFindBar::SetCriterion(int Col, const QString &Text)
{
    QTableWidgetItem *item = Item(Col);
    if (!item)
        return;
    // Without the guard, setText would reach CellEdited through itemChanged and the explicit call
    // below would filter a second time.
    FSetting = true;
    item->setText(Text);
    FSetting = false;
    CellEdited(Col, false);
}

void TFindBar::EditorTextChanged(int Col, const QString &Text)
{
    QTableWidgetItem *item = Item(Col);
    if (!item)
        return;
    // The item takes the text while the editor is still open, so Criterion returns what has been
    // typed so far and not the last committed text.
    FSetting = true;
    item->setText(Text);
    FSetting = false;
    CellEdited(Col, true);
}

// The bar is the context of the queued call, so the call is dropped if the bar is destroyed first.
void TFindBar::CloseFromEditor()
{
    // Later: the editor whose key this is goes with the bar's closing.
    QMetaObject::invokeMethod(this, [this] { FFrame->SetFilter(false); }, Qt::QueuedConnection);
}

void TFindBar::StartTyping(int Col, const QString &Text)
{
    QTableWidgetItem *item = Item(Col);
    if (!item || IsCheckColumn(Col))
        return;
    SetCurrentColumn(Col);
    FTable->setFocus();
    // Opening the editor runs the delegate's createEditor, which sets FEditor; that is why it is
    // tested only after this call.
    FTable->editItem(item);
    if (FEditor) {
        // Replaces the old criterion. setText does not emit textEdited, so the change has to be
        // reported by hand on the next line.
        FEditor->setText(Text);
        EditorTextChanged(Col, Text);
    } else {
        SetCriterion(Col, Text);
    }
}

// Stops a pending timer run and clears the row under the guard, so nothing is filtered from here.
// A caller that wants the rows back must ask the frame for it.
void TFindBar::Reset()
{
    FTimer->stop();
    if (FEditor)
        FTable->closePersistentEditor(FTable->currentItem());
    FSetting = true;
    for (int c = 0; c < FTable->columnCount(); ++c) {
        if (QTableWidgetItem *item = FTable->item(0, c)) {
            item->setText(QString());
            item->setData(kBitsRole, 0);
        } else {
            auto *fresh = new QTableWidgetItem();
            fresh->setData(kBitsRole, 0);
            FTable->setItem(0, c, fresh);
        }
    }
    FSetting = false;
}

bool TFindBar::IsCheckColumn(int Col) const
{
    // In one-field mode, or while the column only finds, the cell takes typed text even if the
    // grid column is a check box.
    if (FWide || (Bits(Col) & fbFind) != 0)
        return false;
    const TColumnProp *p = FFrame->ColumnProp(Col);
    return p && p->IsCheckBox() && !p->CheckBox()->OnMixCheck;
}

// Steps to the next state by changing text and inversion together. With a checked text "1" the
// steps are "1", then "1" inverted, then empty. If the checked text is empty and the unchecked one
// is "0", they are "0" inverted, then "0", then empty.
void TFindBar::CycleCheckCriterion(int Col)
{
    if (!IsCheckColumn(Col))
        return;
    const TBoolCtrl *ctrl = FFrame->ColumnProp(Col)->CheckBox();
    const bool useChecked = !ctrl->S[cbChecked].isEmpty();
    const QString text = useChecked ? ctrl->S[cbChecked] : ctrl->S[cbUnchecked];
    const QString crit = Criterion(Col);
    int bits = Bits(Col) & ~(fbInverted | fbMatchMask);
    // The state text must equal the whole cell. With the case bit clear, the first step for "1"
    // stores bits 4 and the second 20 (4 + 16).
    bits |= fmEquals << 1;
    // none -> checked -> unchecked -> none; with the unchecked text the inversion runs the other way.
    const bool inverted = (Bits(Col) & fbInverted) != 0;
    QString next;
    bool nextInverted = false;
    if (crit.isEmpty()) {
        next = text;
        // Without a checked text, the checked rows are those that differ from the unchecked text,
        // hence the inversion.
        nextInverted = !useChecked;
    } else if (inverted != !useChecked) {
        next.clear();
    } else {
        next = text;
        nextInverted = useChecked;
    }
    if (nextInverted)
        bits |= fbInverted;
    FSetting = true;
    // An empty criterion also drops match mode and inversion, so no mode is left behind without a
    // text; the case bit stays. Both writes are guarded, and the filter runs once at the end.
    Item(Col)->setData(kBitsRole, next.isEmpty() ? (bits & ~(fbInverted | fbMatchMask)) : bits);
    Item(Col)->setText(next);
    FSetting = false;
    FTable->viewport()->update();
    KeyStrokeTimerWork();
}

// The common path after a criterion changed. A filtering column refilters, after the delay while
// Editing and otherwise at once. A finding column moves to a match instead, and does nothing when
// its text is empty.
void TFindBar::CellEdited(int Col, bool Editing)
{
    FFrame->StopKeyStrokeTimer();
    const int bits = Bits(Col);
    const QString text = Criterion(Col);
    if ((bits & fbFind) == 0) {
        if (text.isEmpty() && (bits & fbInverted) != 0 && IsCheckColumn(Col))
            SetBits(Col, bits & ~fbInverted);
        // Starting a running timer begins its interval again, so the filter waits until no key has
        // come for a full second.
        if (Editing)
            FTimer->start();
        else
            KeyStrokeTimerWork();
    } else if (!text.isEmpty()) {
        FFrame->FindNext(false, 1);
    }
}

void TFindBar::KeyStrokeTimerWork()
{
    // Callers also come here directly; stopping the timer keeps a run still pending from typing
    // from repeating the work.
    FTimer->stop();
    // In one-field mode only the first column counts, since bits left in others must not decide.
    const int count = FWide ? 1 : FTable->columnCount();
    bool allFind = true;
    for (int c = 0; c < count; ++c)
        if ((Bits(c) & fbFind) == 0)
            allFind = false;
    // One filtering column is enough to apply: bits 1, 1, 0 call ApplyFilter, and only 1, 1, 1
    // clears the filter.
    if (allFind)
        FFrame->ClearFilter();
    else
        FFrame->ApplyFilter();
}

void TFindBar::PrepareMenu()
{
    const int bits = Bits(CurrentColumn());
    const bool find = (bits & fbFind) != 0;
    FMenu->setDefaultAction(MenuItem(find ? QStringLiteral("pmiFind") : QStringLiteral("pmiFilter")));
    static const char *const names[] = {"pmiContains", "pmiBegins", "pmiEquals", "pmiRegexp"};
    // The action's parent is the submenu it was added to, so the default is set there and not in
    // the main menu.
    if (QAction *a = MenuItem(QString::fromLatin1(names[FindMatchOf(bits)])))
        if (QMenu *m = qobject_cast<QMenu *>(a->parent()))
            m->setDefaultAction(a);
    // setChecked does not emit triggered, so showing the state does not run MenuChoice.
    MenuItem(QStringLiteral("pmiCase"))->setChecked((bits & fbCase) != 0);
    MenuItem(QStringLiteral("pmiInvert"))->setChecked((bits & fbInverted) != 0);
}

void TFindBar::MenuChoice(const QString &Name)
{
    const int col = CurrentColumn();
    const int bits = Bits(col);
    int next = bits;
    if (Name == QLatin1String("pmiFind") || Name == QLatin1String("pmiFilter")) {
        next = Name == QLatin1String("pmiFind") ? (bits | fbFind) : (bits & ~fbFind);
        // Both directions refilter: a column switched to finding must stop hiding rows, and one
        // switched to filtering must start.
        if (next != bits) {
            SetBits(col, next);
            FTable->viewport()->update();
            KeyStrokeTimerWork();
        }
        return;
    }
    if (Name == QLatin1String("pmiPrev") || Name == QLatin1String("pmiNext")) {
        FFrame->FindNext(Name == QLatin1String("pmiPrev"), 0);
        return;
    }
    // With an editor still open, this only takes the focus from it; otherwise it closes the bar.
    if (Name == QLatin1String("pmiEnd")) {
        if (FEditor)
            FTable->setCurrentCell(0, col); // ends the editing
        if (FEditor)
            FEditor->clearFocus();
        else
            FFrame->SetFilter(false);
        return;
    }
    // The order must follow TFindMatch, as the index is stored as the mode. Choosing pmiEquals (2)
    // on bits 25 gives 25 | 4 = 29, leaving case, inversion and find untouched.
    static const QString modes[] = {QStringLiteral("pmiContains"), QStringLiteral("pmiBegins"),
                                    QStringLiteral("pmiEquals"), QStringLiteral("pmiRegexp")};
    for (int m = 0; m < 4; ++m)
        if (Name == modes[m])
            next = (bits & ~fbMatchMask) | (m << 1);
    // Flips the stored bit and ignores the action's own check, which PrepareMenu sets again before
    // the next showing.
    if (Name == QLatin1String("pmiCase"))
        next = bits ^ fbCase;
    if (Name == QLatin1String("pmiInvert"))
        next = bits ^ fbInverted;
    if (next == bits)
        return;
    SetBits(col, next);
    FTable->viewport()->update();
    // A finding column takes no part in the filter, so its new mode needs no refiltering.
    if ((next & fbFind) == 0)
        KeyStrokeTimerWork();
}

// Returning true consumes the key; false lets the table handle it, which is how typing opens the
// editor.
bool TFindBar::BarKeyPress(int Key, Qt::KeyboardModifiers Modifiers)
{
    const int col = CurrentColumn();
    const bool editing = FEditor && FEditor->isVisible();
    const Qt::KeyboardModifiers mods =
        Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (IsCheckColumn(col)) {
            CycleCheckCriterion(col);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // While a criterion is being edited, Escape and Delete belong to the edit and not to the
        // bar.
        if (editing)
            return false;
        FFrame->SetFilter(false);
        return true;
    case Qt::Key_Up:
        FFrame->FindNext(true, 0);
        return true;
    case Qt::Key_Down:
        FFrame->FindNext(false, 0);
        return true;
    case Qt::Key_F3:
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
            FFrame->FindNext(mods == Qt::ShiftModifier, 0);
            return true;
        }
        return false;
    case Qt::Key_Delete:
        if (editing)
            return false;
        // Delete works in two steps: the first press empties the criterion and keeps its modes,
        // the next sets the bits back to 0. The second step refilters itself because SetBits does
        // not.
        if (!Criterion(col).isEmpty()) {
            SetCriterion(col, QString());
        } else if (Bits(col) != 0) {
            SetBits(col, 0);
            FTable->viewport()->update();
            KeyStrokeTimerWork();
        }
        return true;
    case Qt::Key_Menu:
        FTable->setCurrentCell(0, col);
        FMenu->popup(FTable->viewport()->mapToGlobal(FTable->visualItemRect(Item(col)).center()));
        return true;
    default:
        return false;
    }
}

bool TFindBar::GridKeyPress(QKeyEvent *Event)
{
    const Qt::KeyboardModifiers mods =
        Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (Event->key() == Qt::Key_Escape && FFrame->Filter()) {
        // The bar closes; the key goes no further, so a dialog around the frame stays open.
        FFrame->SetFilter(false);
        return true;
    }
    // F3 closes an open bar and opens a closed one, with Ctrl passed on to ShowFind. Shift+F3 is
    // not taken here.
    if (Event->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ControlModifier) &&
        FFrame->EnableFind()) {
        if (FFrame->Filter())
            FFrame->SetFilter(false);
        else
            FFrame->ShowFind(true, mods == Qt::ControlModifier);
        return true;
    }
    const QString text = Event->text();
    // Only a single printable character starts a search: "a" (97) does, Backspace (8) and Delete
    // (127) do not. Shift is allowed; Ctrl and Alt alone are not.
    if (text.size() == 1 && text.at(0).unicode() > 31 && text.at(0).unicode() != 127 &&
        FFrame->EnableFind() && FFrame->FastFind() && mods != Qt::AltModifier &&
        (mods & Qt::ControlModifier) == 0) {
        if (!FFrame->Filter())
            FFrame->ShowFind(true, false);
        // The key is consumed, so its character is handed over as the first text of the criterion
        // and is not lost.
        StartTyping(FWide ? 0 : FFrame->Col(), text);
        return true;
    }
    return false;
}

bool TFindBar::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FFrame && Event->type() == QEvent::EnabledChange) {
        if (!FFrame->isEnabled() && !isHidden())
            FFrame->SetFilter(false);
        // Not consumed, so the frame still handles its own change of state.
        return false;
    }
    if (Watched == FGridWatched && FGridWatched && Event->type() == QEvent::KeyPress)
        return GridKeyPress(static_cast<QKeyEvent *>(Event));
    if (Watched == FTable && Event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(Event);
        return BarKeyPress(ke->key(), ke->modifiers());
    }
    if (Watched == FTable->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(Event);
        const int col = FTable->columnAt(me->position().toPoint().x());
        // A press to the right of the last column hits no cell and is left to the table.
        if (col < 0)
            return false;
        if (me->button() == Qt::RightButton && me->buttons() == Qt::RightButton &&
            me->modifiers() == Qt::NoModifier) {
            // The cell must become current before the menu opens, since PrepareMenu and MenuChoice
            // work on the current column.
            FTable->setCurrentCell(0, col);
            FMenu->popup(me->globalPosition().toPoint());
            return true;
        }
        // The click is consumed after the step, so the table neither selects nor edits on it.
        if (me->button() == Qt::LeftButton && IsCheckColumn(col)) {
            FTable->setCurrentCell(0, col);
            CycleCheckCriterion(col);
            return true;
        }
    }
    return false;
}
