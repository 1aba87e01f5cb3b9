/*
 * Edits or shows one version of a record: a title, a plain text and a grid of values for each
 * search key. Each grid is bound to a list in FValues that owns its value objects, so the rows
 * hold pointers and are cleared before the objects are freed. AddKey sets up the grids in the
 * order of the keys, and SetValues then fills them by index. User changes to the title, the text
 * or a grid gather in FModified until ClearModified. The event filter lays the grids out again
 * when the text or their panel moves or is resized.
 */
#include "agentapp/gui/igrecordframe.h"

#include "agentapp/guide.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/editleft.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/richedit.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Values and titles: ' '..'~', 161..172 and 174..255.
bool IrTypedChar(char16_t c)
{
    return (c >= u' ' && c <= u'~') || (c >= 161 && c <= 172) || (c >= 174 && c <= 255);
}

constexpr int IrGridHeight = 110;
constexpr int IrGridGap = 7;

} // namespace

QString TIGRecordFrame::TextHint()
{
    return QStringLiteral("You can enter URL:s (links) here. Please see the user manual for details.");
}

TIGRecordFrame::TIGRecordFrame(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("IGRecordFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(1);
    lblTitle = new QLabel(QStringLiteral("Title"), this);
    edtTitle = new QLineEdit(this);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    edtTitle->setMaxLength(TitleMaxLength);
    KeepTypedChars(edtTitle, IrTypedChar, false);
    // textEdited fires for typing but not for setText, so SetTitle leaves FModified alone.
    connect(edtTitle, &QLineEdit::textEdited, this, [this] { FModified = true; });
    lblText = new QLabel(QStringLiteral("Text"), this);
    memText = new TExRichEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setReadOnly(false);
    memText->setAcceptRichText(false);
    memText->SetAutoURLDetect(true);
    memText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memText->setToolTip(TextHint());
    memText->installEventFilter(this);
    OnEditLeft(memText, [this] { memTextExit(); });
    layout->addWidget(lblTitle);
    layout->addWidget(edtTitle);
    layout->addSpacing(6);
    layout->addWidget(lblText);
    layout->addWidget(memText, 1);
    layout->addSpacing(8);
    pnlGrids = new QWidget(this);
    pnlGrids->setObjectName(QStringLiteral("pnlGrids"));
    pnlGrids->setFixedHeight(IrGridHeight);
    pnlGrids->installEventFilter(this);
    layout->addWidget(pnlGrids);
    for (int i = 0; i < MaxGrids; ++i)
        SetUpGrid(i);
    SetKeyCount(1);
}

// The grids are child widgets that the base class destroys after the lists in FValues are gone, so
// rows and bindings let go of the values here.
TIGRecordFrame::~TIGRecordFrame()
{
    for (int i = 0; i < MaxGrids; ++i) {
        FGrids[i]->HideEditor();
        FGrids[i]->Clear();
        FBindings[i]->SetList(nullptr);
    }
}

void TIGRecordFrame::SetUpGrid(int Index)
{
    auto *grid = new TRQGridFrame(pnlGrids);
    grid->setObjectName(QStringLiteral("cggList%1").arg(Index + 1));
    FGrids[Index] = grid;
    FValues[Index] = std::make_unique<TRQObjectList>();
    // Unsorted, so values keep the order in which they were added; owning, so Remove and
    // FreeObjects delete them.
    FValues[Index]->SetSorted(false);
    FValues[Index]->SetOwnsObjects(true);
    auto *binding = new TListEditor(grid);
    FBindings[Index] = binding;
    binding->CreateObject = [] { return new TRQObject(QString(), QString(), nullptr, QString(), true); };
    binding->OnChanged = [this, Index] {
        FModified = true;
        // An emptied value leaves its row; the grid keeps its one empty row at the end.
        QPointer<TIGRecordFrame> self = this;
        // The removal waits for the event loop, because it frees a value object that the binding
        // may still be using while it reports the change.
        QTimer::singleShot(0, this, [self, Index] {
            if (self)
                self->DropEmptiedRows(Index);
        });
    };
    binding->SetList(FValues[Index].get());
    // Only a plain Delete in an editable grid is handled. With a single row left the key passes
    // on; otherwise it is consumed, even on a row without an object, where nothing is removed.
    grid->OnGridKeyDown = [this, Index](TRQGridFrame *Sender, int &Key, Qt::KeyboardModifiers Shift) {
        if (Key != Qt::Key_Delete || (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ||
            !FEditable)
            return;
        const int row = Sender->Row();
        if (row < TRQGridFrame::FixedRows() || Sender->RowCount() - TRQGridFrame::FixedRows() <= 1)
            return;
        Key = 0;
        if (Sender->RQObjects(row))
            DeleteValueRow(Index, row);
    };
}

// Leaves the grids without rows, values and columns, so that AddKey starts again at the first
// grid; the number of visible grids stays as it was.
void TIGRecordFrame::ClearKeys()
{
    HideEditors();
    for (int i = 0; i < MaxGrids; ++i) {
        FGrids[i]->Clear();
        FValues[i]->FreeObjects();
        FBindings[i]->SetColumns({});
    }
    FKeys.clear();
}

// The number of keys so far picks the grid: the first call sets up grid 0, the second grid 1, and
// calls beyond MaxGrids are ignored. The frame keeps its own TCategory made from the key.
void TIGRecordFrame::AddKey(const TUdata &Key)
{
    if (int(FKeys.size()) >= MaxGrids)
        return;
    const int index = int(FKeys.size());
    FKeys.push_back(std::make_unique<TCategory>(Key, Key.OrgArea()));
    const TCategory *key = FKeys.back().get();
    TEditorColumn column;
    column.Caption = key->GuiName();
    column.Elastic = 1;
    column.Text = [](const TRQObject &o) { return o.GuiName(); };
    column.Write = [](TRQObject &o, const QString &v) { o.SetGuiName(v); };
    // Reads FEditable when asked, so a later SetEditable works without setting up the columns
    // again.
    column.CanEdit = [this](const TRQObject &) { return FEditable; };
    // A key with a value set gets a list of its names, sorted without regard to case, after a
    // blank item 0 that clears the cell; other keys get a free text field.
    if (key->HasValueSet()) {
        auto *box = new QComboBox(FGrids[index]);
        box->setObjectName(QStringLiteral("cbList"));
        box->addItem(QString());
        QStringList names;
        for (TRQObject *value : *key->ValueList())
            names << value->GuiName();
        names.sort(Qt::CaseInsensitive);
        box->addItems(names);
        box->installEventFilter(this);
        box->hide();
        column.Editor = box;
    } else {
        auto *edit = new QLineEdit(FGrids[index]);
        edit->setObjectName(QStringLiteral("edtList"));
        KeepTypedChars(edit, IrTypedChar, false);
        edit->hide();
        column.Editor = edit;
    }
    FBindings[index]->SetColumns({column});
    FBindings[index]->Fill(true);
    FGrids[index]->SetReadOnly(!FEditable);
}

const TCategory *TIGRecordFrame::Key(int Grid) const
{
    return Grid >= 0 && Grid < int(FKeys.size()) ? FKeys[std::size_t(Grid)].get() : nullptr;
}

// Goes by the caption, so of two keys with the same GuiName the first is returned.
const TCategory *TIGRecordFrame::KeyOfGrid(const TRQGridFrame *Grid) const
{
    const QString caption = Grid ? Grid->Captions(0) : QString();
    for (const auto &key : FKeys)
        if (key->GuiName() == caption)
            return key.get();
    return nullptr;
}

QStringList TIGRecordFrame::Values(int Grid) const
{
    QStringList values;
    if (Grid < 0 || Grid >= MaxGrids)
        return values;
    for (TRQObject *value : *FValues[std::size_t(Grid)])
        if (!value->GuiName().isEmpty())
            values << value->GuiName();
    return values;
}

// Replaces what the grid held, and closes the editor first so that it is not left open on a value
// about to be freed.
void TIGRecordFrame::SetValues(int Grid, const QStringList &Values)
{
    if (Grid < 0 || Grid >= MaxGrids)
        return;
    TRQGridFrame *grid = FGrids[std::size_t(Grid)];
    grid->HideEditor();
    grid->Clear();
    FValues[std::size_t(Grid)]->FreeObjects();
    for (const QString &v : Values)
        FValues[std::size_t(Grid)]->Add(new TRQObject(QString(), QString(), nullptr, v, true));
    FBindings[std::size_t(Grid)]->Fill(true);
}

QString TIGRecordFrame::Title() const
{
    return edtTitle->text();
}

void TIGRecordFrame::SetTitle(const QString &Value)
{
    edtTitle->setText(Value);
}

QString TIGRecordFrame::Text() const
{
    return memText->toPlainText();
}

void TIGRecordFrame::SetText(const QString &Value)
{
    memText->setPlainText(Value);
    memText->document()->setModified(false);
}

// Brings the count into 1 to 5: 0 shows one grid, 7 shows five. Keys are not added or removed.
void TIGRecordFrame::SetKeyCount(int Value)
{
    FKeyCount = Value > 4 ? 5 : (Value < 2 ? 1 : Value);
    HideEditors();
    for (int i = 0; i < MaxGrids; ++i)
        FGrids[std::size_t(i)]->setVisible(i < FKeyCount);
    LayOutGrids();
}

// A read-only frame takes the button color as its background. The text's viewport is colored, not
// the edit itself, because the viewport is what the text is painted on.
void TIGRecordFrame::SetEditable(bool Value)
{
    FEditable = Value;
    HideEditors();
    edtTitle->setReadOnly(!Value);
    memText->setReadOnly(!Value);
    const QPalette::ColorRole role = Value ? QPalette::Base : QPalette::Button;
    for (QWidget *w : {static_cast<QWidget *>(edtTitle), static_cast<QWidget *>(memText->viewport())}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, palette().color(role));
        p.setColor(QPalette::Window, palette().color(role));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    memText->setToolTip(Value ? TextHint() : QString());
    for (TRQGridFrame *grid : FGrids)
        grid->SetReadOnly(!Value);
}

void TIGRecordFrame::ClearModified()
{
    FModified = false;
    memText->document()->setModified(false);
}

void TIGRecordFrame::HideEditors()
{
    for (TRQGridFrame *grid : FGrids)
        if (grid)
            grid->HideEditor();
}

void TIGRecordFrame::LayOutGrids()
{
    HideEditors();
    // The grids share the text's width: each of the first n - 1 the width / n (less 3 with more than
    // one), 7 pixels apart; the last reaches the text's right side.
    const int left = memText->geometry().left() - pnlGrids->geometry().left();
    const int right = left + memText->width();
    const int width = right - left;
    const int n = FKeyCount;
    // With a text 600 wide and 3 grids, each is 600 / 3 - 3 = 197, so they start at 0, 204 and 408
    // from the text's left and the last takes the remaining 192.
    const int each = n > 1 ? width / n - 3 : width;
    int x = left;
    for (int i = 0; i < n; ++i) {
        const int w = i < n - 1 ? each : right - x;
        FGrids[std::size_t(i)]->setGeometry(x, 0, std::max(1, w), pnlGrids->height());
        // The single column follows the grid's inner width; the minimum of 1 covers a frame that
        // has hardly any room yet.
        FGrids[std::size_t(i)]->SetColWidth(0, std::max(1, FGrids[std::size_t(i)]->Grid()->viewport()->width()));
        x += each + IrGridGap;
    }
}

// Runs from the last value to the first, because each deletion shifts the values after it.
void TIGRecordFrame::DropEmptiedRows(int Index)
{
    TRQObjectList &values = *FValues[std::size_t(Index)];
    for (int i = values.Count() - 1; i >= 0; --i)
        if (TRQObject *value = values.GetRQObject(i); value->GuiName().isEmpty())
            DeleteValueRow(Index, FGrids[std::size_t(Index)]->RowOf(value));
}

// The row goes before its object, so that the grid is not left pointing at a freed value. A header
// row, or one without an object, is ignored.
void TIGRecordFrame::DeleteValueRow(int Index, int Row)
{
    TRQGridFrame *grid = FGrids[std::size_t(Index)];
    TRQObject *value = Row >= TRQGridFrame::FixedRows() ? grid->RQObjects(Row) : nullptr;
    if (!value)
        return;
    grid->HideEditor();
    grid->DelRow(Row);
    FValues[std::size_t(Index)]->Remove(value); // owned: freed here
    FModified = true;
}

void TIGRecordFrame::memTextExit()
{
    if (FCheckingText || !FEditable || memText->isReadOnly())
        return;
    TCharSet allowed{{10, 10}, {13, 13}, {32, 126}, {161, 255}};
    QString msg;
    if (!ValidateTextMsg(Text(), msg, 1, CodePageDefault, allowed, false, FMaxTextLength)) {
        // The message box takes the focus and could bring this method in again; the flag makes
        // such a call return at once.
        FCheckingText = true;
        RunMessageBox(QMessageBox::Warning, msg, QMessageBox::Ok, QMessageBox::Ok);
        FCheckingText = false;
        QPointer<TExRichEdit> text = memText;
        QTimer::singleShot(0, this, [text] {
            if (text)
                text->setFocus();
        });
        return;
    }
    // The document keeps its own modified flag, which is carried over to FModified when the text
    // is left and has passed the check.
    if (memText->document()->isModified())
        FModified = true;
}

bool TIGRecordFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    // The grids follow the text's width: laid out again whenever the text or their panel moves or resizes,
    // whichever of the two the layout places last.
    if ((Watched == pnlGrids || Watched == memText) &&
        (Event->type() == QEvent::Resize || Event->type() == QEvent::Move))
        LayOutGrids();
    else if (auto *box = qobject_cast<QComboBox *>(Watched); box && Event->type() == QEvent::KeyPress) {
        // Delete picks the blank item 0 and is consumed, so the box doesn't handle it as well.
        // Resize and move events still go on to the base class.
        if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
            box->setCurrentIndex(0);
            return true;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}
