/*
 * Runs the modal editor of one flow object, shared by the editors of the object types. SetObject()
 * fills the header from the current entry of a TBrowseList and runs exec(); buttons and browsing
 * close through done(), where SaveChanges() stores the edits, drops them or keeps the window open.
 * Back, Forward and BrowseTo() move the list first and then close with DlgResultRetry, so the list
 * already points at the next object when SetObject() returns, while OK and Cancel empty it. Two
 * program-wide tables stand beside the form: the last size by form class name, and the editor
 * makers by object type.
 */
#include "dlgobjbaseform.h"

#include "dialoguefrm.h"
#include "flowimages.h"
#include "flowobjectsgrid.h"
#include "ivritemeditorframe.h"
#include "phraseframe.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/dialogflow.h"
#include "flows/flowobject.h"
#include "model/modelsession.h"
#include "shell/kit/screenguard.h"
#include "shell/kit/editleft.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/pulltab.h"
#include "shell/kit/standardform.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Owns the size records: a pointer put into the map is deleted here when the program ends, or
// earlier by SetDlgFormSize() when another one replaces it.
struct TDlgObjSizes
{
    // Keyed by the class name of the form, so the editors of one class share a size.
    QMap<QString, TDlgFormData *> Records;
    ~TDlgObjSizes() { qDeleteAll(Records); }
};

// A static inside the function is built at the first call, so the table exists however early
// another unit's start-up code asks for it.
TDlgObjSizes &DlgObjSizes()
{
    static TDlgObjSizes sizes;
    return sizes;
}

// Keyed by type id, with entry 0 as the general maker that CreateFlowObjectEditor() falls back to.
// Built at the first call like the sizes, so editors may register during static initialisation.
std::map<int, TFlowObjectEditorMaker> &DlgObjEditorMakers()
{
    static std::map<int, TFlowObjectEditorMaker> makers;
    return makers;
}

// Names and descriptions keep the characters 9, 10, 13, 32-127 and 161-255 of code page 28591.
const TCharSet &DlgObjTextChars()
{
    static const TCharSet set({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    return set;
}

QPixmap DlgObjBackGlyph(bool Forward)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1565c0));
    QPolygonF arrow;
    if (Forward)
        arrow << QPointF(4, 3) << QPointF(13, 8) << QPointF(4, 13);
    else
        arrow << QPointF(12, 3) << QPointF(3, 8) << QPointF(12, 13);
    p.drawPolygon(arrow);
    return pm;
}

} // namespace

// --- TBrowseList ---

TBrowseList::TBrowseList()
{
    // The list is a history in visiting order: Push() relies on Add() appending at the end, and
    // the same object may be visited twice. It doesn't own the flow objects, so dropping an entry
    // leaves the object alive.
    SetSorted(false);
    SetDuplicates(dupAccept);
    SetOwnsObjects(false);
}

// Null when the index lies outside the list, as it does after Clear() has set it to -1.
TFlowObject *TBrowseList::Current() const
{
    return FIndex >= 0 && FIndex < Count() ? static_cast<TFlowObject *>(GetRQObject(FIndex)) : nullptr;
}

// Works like a browser's history: the entries after the current one are dropped before the new one
// is appended. With three entries and FIndex 0, entries 2 and 1 go, Object lands at index 1 and
// FIndex becomes 1. On a cleared list nothing is dropped and FIndex goes from -1 to 0.
void TBrowseList::Push(TFlowObject *Object)
{
    while (Count() > FIndex + 1)
        DeleteIndex(Count() - 1);
    Add(Object);
    FIndex = Count() - 1;
}

// Moves Count steps or not at all: from FIndex 2 a count of 2 reaches 0, while 3 would give -1 and
// is refused with the index unchanged.
bool TBrowseList::GoBack(int Count)
{
    if (Count < 1 || FIndex - Count < 0)
        return false;
    FIndex -= Count;
    return true;
}

bool TBrowseList::GoForward(int Count)
{
    // The parameter hides the method of the same name, hence this->Count(). With three entries and
    // FIndex 1, one step reaches 2 and two steps are refused.
    if (Count < 1 || FIndex + Count >= this->Count())
        return false;
    FIndex += Count;
    return true;
}

bool TBrowseList::CanGoBack() const
{
    return !IsEmpty() && FIndex > 0;
}

bool TBrowseList::CanGoForward() const
{
    return !IsEmpty() && FIndex < Count() - 1;
}

void TBrowseList::Clear()
{
    // The index must go back to -1 with the entries, or Push() and Current() would work from a
    // position that no longer exists.
    TRQObjectList::Clear();
    FIndex = -1;
}

// --- Sizes ---

TDlgFormData *DlgFormSize(const QString &ClassName)
{
    // Null when no size is kept for the class yet. The record stays the property of the table, so
    // the caller must not delete it.
    return DlgObjSizes().Records.value(ClassName, nullptr);
}

// Takes over Data and deletes the record it replaces, so a pointer got earlier from DlgFormSize()
// for this class is dead afterwards. Handing in the stored record again changes nothing.
void SetDlgFormSize(const QString &ClassName, TDlgFormData *Data)
{
    TDlgFormData *&slot = DlgObjSizes().Records[ClassName];
    if (slot != Data)
        delete slot;
    slot = Data;
}

// --- Editors by type ---

void RegisterFlowObjectEditor(int TypeId, TFlowObjectEditorMaker Maker)
{
    // An empty maker takes the registration away, so the makers found in the table can be called
    // without a test.
    if (Maker)
        DlgObjEditorMakers()[TypeId] = std::move(Maker);
    else
        DlgObjEditorMakers().erase(TypeId);
}

TFlowObjectEditorMaker FlowObjectEditor(int TypeId)
{
    // The result is empty when nothing is registered for the type and must be tested before it is
    // called; the fallback to entry 0 belongs to CreateFlowObjectEditor() alone.
    auto it = DlgObjEditorMakers().find(TypeId);
    return it == DlgObjEditorMakers().end() ? TFlowObjectEditorMaker() : it->second;
}

TDlgObjBaseForm *CreateFlowObjectEditor(int TypeId, QWidget *Owner)
{
    auto &makers = DlgObjEditorMakers();
    auto it = makers.find(TypeId);
    // Type 14 takes the general maker even when one is registered for it, as does a type without a
    // maker. If entry 0 is missing too, the plain base form is made below.
    if (it == makers.end() || TypeId == 14)
        it = makers.find(0);
    if (it != makers.end())
        return it->second(Owner);
    return new TDlgObjBaseForm(Owner);
}

// --- TDlgObjBaseForm ---

TDlgObjBaseForm::TDlgObjBaseForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("DlgObjBaseForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setMinimumSize(270, 151);
    auto *header = new QGridLayout(pnlHeader);
    lblObjectName = new QLabel(QStringLiteral("Name"), pnlHeader);
    edtName = new QLineEdit(pnlHeader);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(50);
    lblObjectName->setBuddy(edtName);
    lblDescription = new QLabel(QStringLiteral("Description"), pnlHeader);
    memDescription = new QPlainTextEdit(pnlHeader);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lblDescription->setBuddy(memDescription);
    chIvrStat = new QCheckBox(QStringLiteral("Measuring point"), pnlHeader);
    chIvrStat->setObjectName(QStringLiteral("chIvrStat"));
    chIvrStat->setToolTip(QStringLiteral("Check this box to make the object gather IVR statistics"));
    chIvrStat->hide();
    lblSymbol = new QLabel(QStringLiteral("Drawing symbol"), pnlHeader);
    imgSymbol = new QLabel(pnlHeader);
    imgSymbol->setObjectName(QStringLiteral("imgSymbol"));
    imgSymbol->setFixedSize(128, 128);
    imgIvrStat = new QLabel(imgSymbol);
    imgIvrStat->setObjectName(QStringLiteral("imgIvrStat"));
    imgIvrStat->setFixedSize(16, 16);
    // 128 - 18 = 110, so the 16 pixel badge ends at 126 and keeps 2 pixels from the right edge as
    // it does from the top.
    imgIvrStat->move(128 - 18, 2);
    imgIvrStat->hide();
    header->addWidget(lblObjectName, 0, 0);
    header->addWidget(lblSymbol, 0, 1);
    header->addWidget(edtName, 1, 0);
    header->addWidget(imgSymbol, 1, 1, 4, 1, Qt::AlignTop);
    header->addWidget(lblDescription, 2, 0);
    header->addWidget(memDescription, 3, 0);
    header->addWidget(chIvrStat, 4, 0);
    header->setColumnStretch(0, 1);
    header->setRowStretch(3, 1);
    layout->addWidget(pnlHeader);

    // Gets the stretch of the outer layout, so extra height goes here and not to the header or the
    // buttons. Nothing is put into it in this constructor.
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    layout->addWidget(pnlClient, 1);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setMinimumHeight(32);
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(3, 4, 3, 4);
    pumBack = new QMenu(this);
    pumBack->setObjectName(QStringLiteral("pumBack"));
    pumFwd = new QMenu(this);
    pumFwd->setObjectName(QStringLiteral("pumFwd"));
    btnBack = new QToolButton(pnlButtons);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnFwd = new QToolButton(pnlButtons);
    btnFwd->setObjectName(QStringLiteral("btnFwd"));
    for (QToolButton *b : {btnBack, btnFwd}) {
        // A click on the button itself goes one step, while the arrow beside it opens the menu
        // with the further steps.
        b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setEnabled(false);
    }
    btnBack->setIcon(DlgObjBackGlyph(false));
    btnBack->setMenu(pumBack);
    btnFwd->setIcon(DlgObjBackGlyph(true));
    btnFwd->setMenu(pumFwd);
    // Comes after the icons and menus are set, because the width is taken from the size hint,
    // which counts them.
    WidenBrowseButtons();
    btnApply = new QPushButton(QStringLiteral("&Apply"), pnlButtons);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setToolTip(QStringLiteral("Saves the new object to enable further insertions without closing the form."));
    // Hidden until SetObject() meets a new object and a user who may modify.
    btnApply->hide();
    btnApply->setEnabled(false);
    // With auto-default on, the focus on this button would make it the default one, and Enter
    // would press it in place of OK.
    btnApply->setAutoDefault(false);
    btnOK = new QPushButton(QStringLiteral("&OK"), pnlButtons);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setEnabled(false);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnFwd);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addWidget(pnlButtons);
    // Lets eventFilter() see when the panel changes its width, which decides whether Back and
    // Forward still have room for captions.
    pnlButtons->installEventFilter(this);

    // Ends a validation hint one second after the window was moved or activated again: ClearHint()
    // then forgets the text and gives OK back.
    tmrHint = new QTimer(this);
    tmrHint->setObjectName(QStringLiteral("tmrHint"));
    tmrHint->setInterval(1000);
    tmrHint->setSingleShot(true);
    connect(tmrHint, &QTimer::timeout, this, [this] {
        tmrHint->stop();
        ClearHint();
    });

    connect(btnOK, &QPushButton::clicked, this, [this] { done(DlgResultOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(DlgResultCancel); });
    connect(btnApply, &QPushButton::clicked, this, &TDlgObjBaseForm::btnApplyClick);
    connect(btnBack, &QToolButton::clicked, this, &TDlgObjBaseForm::btnBackClick);
    connect(btnFwd, &QToolButton::clicked, this, &TDlgObjBaseForm::btnFwdClick);
    connect(edtName, &QLineEdit::textChanged, this, &TDlgObjBaseForm::edtNameChange);
    // Characters outside the set are removed first and the rest is cut to 255, so removed
    // characters don't use up the length. 300 permitted characters are cut to 255 without a beep,
    // as the beep belongs to the filter. The signals are blocked while the text is written back,
    // or this handler would call itself, and the cursor is put at the end because setPlainText()
    // moves it to the start.
    connect(memDescription, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = memDescription->toPlainText();
        const QString filtered = FilterChars(DlgObjTextChars(), text, 0, 0, CodePageLatin1);
        if (filtered != text)
            Beep();
        const QString kept = filtered.left(255);
        if (kept != text) {
            const QSignalBlocker block(memDescription);
            memDescription->setPlainText(kept);
            memDescription->moveCursor(QTextCursor::End);
        }
    });
    connect(chIvrStat, &QCheckBox::toggled, this, [this](bool On) { imgIvrStat->setVisible(On); });
    OnEditLeft(edtName, [this] { edtNameExit(); }, TEditLeft::Always);
    OnEditLeft(memDescription, [this] { memDescriptionExit(); });
    imgIvrStat->setPixmap(FlowStatusImages().Image(FlowStatusIvrStatistics));

    // The right level of the flow editor window.
    if (TDialogueFrm *frm = DialogueFrm())
        FRight = frm->Right();
    else
        FRight = ModelSession().AccessLevel(QStringLiteral("dialogueFlow"));
    setMinimumWidth(305);
    // Without the right to modify, OK is hidden for good: ClearHint() doesn't enable it and
    // SetObject() doesn't offer Apply.
    if (FRight < alModify) {
        btnOK->hide();
        LockHeader();
    }
}

void TDlgObjBaseForm::LockHeader()
{
    // The casts give both entries one type, which the braced list needs. The fields take the
    // panel's background colour, so they look like plain text and not like inputs.
    for (QWidget *w : {static_cast<QWidget *>(edtName), static_cast<QWidget *>(memDescription)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, pnlHeader->palette().color(QPalette::Window));
        w->setPalette(pal);
    }
    edtName->setReadOnly(true);
    memDescription->setReadOnly(true);
}

TDlgObjBaseForm::~TDlgObjBaseForm()
{
    // Here the form is a base form already: the descendant's name was kept while it was one.
    const QString name = FClassName.isEmpty() ? FormClassName() : FClassName;
    // Brings the record up to the form's present size, making one if the form had none. If the
    // record came from the table, the table's entry is thereby updated in place and needs no
    // storing.
    TDlgFormData *data = GetFormData();
    if (DlgFormSize(name) != data)
        SetDlgFormSize(name, data);
    // The record belongs to the table now and must not be deleted with the form.
    FFormData = nullptr;
}

QString TDlgObjBaseForm::FormClassName() const
{
    // Follows the real class of the form, so a descendant needs its own Q_OBJECT to have a size of
    // its own; without it the name of its parent class is returned.
    return QString::fromLatin1(metaObject()->className());
}

// Ends a hint and makes OK available again, unless the user may not modify or the form was asked
// to be read-only. The balloon is hidden only if this form has a hint text, so the text is cleared
// after that test.
void TDlgObjBaseForm::ClearHint()
{
    tmrHint->stop();
    if (FRight >= alModify && !FReadOnlyRequest)
        btnOK->setEnabled(true);
    if (!FHintText.isEmpty())
        ::HideBalloon();
    FHintText.clear();
}

// Each call writes the present size into the record, so the caller gets live values and not those
// of the last SetFormData().
TDlgFormData *TDlgObjBaseForm::GetFormData()
{
    if (!FFormData)
        FFormData = new TDlgFormData;
    FFormData->ClientWidth = width();
    FFormData->ClientHeight = height();
    return FFormData;
}

void TDlgObjBaseForm::SetFormData(TDlgFormData *Data)
{
    // The pointer is kept, not a copy, so the destructor writes the final size into the very
    // record that was loaded. A width or height of zero or less leaves the form's size alone.
    FFormData = Data;
    if (Data && Data->ClientWidth > 0 && Data->ClientHeight > 0)
        resize(Data->ClientWidth, Data->ClientHeight);
}

// Brings the header's values into the object right before a save. SaveChanges() asks IsChanged()
// after this call, so edits that were still in the controls count.
void TDlgObjBaseForm::ControlsToObject()
{
    if (!FObject)
        return;
    // The name reaches the object here and nowhere else in this form; edtNameExit() merely checks
    // it.
    if (edtName->text() != FObject->GuiName())
        FObject->SetGuiName(edtName->text());
    FObject->SetDescription(memDescription->toPlainText());
    if (FObject->SupportsIvrStatistics())
        FObject->SetIvrStatistics(chIvrStat->isChecked());
}

// Works without an object too: type 0 and an empty caption are drawn then.
QPixmap TDlgObjBaseForm::SymbolPicture() const
{
    return DrawSymbol(FObject ? FObject->TypeId() : 0, FObject ? FObject->GetShortTypeName() : QString(),
                      [](QPainter &Painter) { Painter.drawRoundedRect(QRectF(6, 18, 116, 92), 14, 14); });
}

// Takes the colour from one pixel near the corner of the type's tile and derives the shades of
// frame, filling and text from it, with a fixed grey-blue when there is no tile. Outline is called
// with pen and brush already set and before the tile, so the tile lies on top of the shape. The
// tile covers 26 to 66 in height, and the text starts below it at 70.
QPixmap TDlgObjBaseForm::DrawSymbol(int TypeId, const QString &Text, const std::function<void(QPainter &)> &Outline)
{
    const QPixmap tile = FlowTypeImages().Image(FlowTypeIconIndex(TypeId));
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = tile.isNull() ? QColor(0x90a4ae) : tile.toImage().pixelColor(3, 3);
    p.setPen(QPen(colour.darker(130), 3));
    p.setBrush(colour.lighter(160));
    Outline(p);
    if (!tile.isNull())
        p.drawPixmap(QRect(44, 26, 40, 40), tile);
    QFont f = QApplication::font();
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour.darker(170));
    p.drawText(QRect(6, 70, 116, 32), Qt::AlignCenter, Text);
    return pm;
}

// Shows the list's current object and returns how the window was closed. Without a list or a
// current object it returns DlgResultCancel and shows nothing.
int TDlgObjBaseForm::SetObject(TBrowseList *List)
{
    FList = List;
    FObject = List ? List->Current() : nullptr;
    // Kept while the form still is its real class, because the destructor can no longer ask for
    // it. It stands before the early return so that a form that was never shown has it as well.
    FClassName = FormClassName();
    if (!FObject)
        return DlgResultCancel;
    if (TDlgFormData *data = DlgFormSize(FormClassName()); data && !FFormData)
        SetFormData(data);
    // Remembered because IsNew() can change while the window is open, for instance after Apply,
    // and SaveChanges() must still know how the object came in.
    FOpenedAsNew = FObject->IsNew();
    if (FOpenedAsNew && FRight >= alModify) {
        btnApply->show();
        btnApply->setEnabled(true);
        pnlButtonsResize();
    }
    const int type = FObject->TypeId();
    // A keyword the form already has wins. Otherwise the type id is padded to two digits: type 7
    // gives "DlgObj07".
    if (HelpKeyword(this).isEmpty() && type >= 1 && type <= FlowObjectTypeCount)
        SetHelpKeyword(this, QStringLiteral("DlgObj%1").arg(type, 2, 10, QLatin1Char('0')));
    FillBrowseMenus();
    setWindowTitle(QStringLiteral("%1 (%2)").arg(FObject->GetTypeName(), FObject->GetDisplayText()));
    {
        // Filling the fields must not count as typing: unblocked, the handlers would filter the
        // stored texts, beep and test the name.
        const QSignalBlocker a(edtName);
        const QSignalBlocker b(memDescription);
        edtName->setText(FObject->GuiName());
        memDescription->setPlainText(FObject->Description());
    }
    btnBack->setEnabled(List->CanGoBack());
    btnFwd->setEnabled(List->CanGoForward());
    imgSymbol->setPixmap(SymbolPicture());
    if (FObject->SupportsIvrStatistics()) {
        chIvrStat->show();
        // The toggle handler is silenced here, so the badge is set by hand to match.
        const QSignalBlocker block(chIvrStat);
        chIvrStat->setChecked(FObject->GetIvrStatistics());
        imgIvrStat->setVisible(FObject->GetIvrStatistics());
    }
    tmrHint->start();
    // Also the step that first enables OK, which the constructor left disabled.
    ClearHint();
    FModalResult = DlgResultCancel;
    const int result = exec();
    // OK and Cancel end the browsing. After DlgResultRetry the list stays as it is, with its index
    // on the object to be shown next.
    if ((result == DlgResultOk || result == DlgResultCancel) && FList)
        FList->Clear();
    return result;
}

// Both menus run from the nearest entry outwards, so the position in the menu gives the number of
// steps. With five entries and the current index 2, Back lists 1 and 0 and Forward lists 3 and 4,
// each for one and two steps. The steps, not the object, are captured, so a menu click takes the
// same path as the button.
void TDlgObjBaseForm::FillBrowseMenus()
{
    pumBack->clear();
    pumFwd->clear();
    if (!FList)
        return;
    auto caption = [](TFlowObject *o) { return QStringLiteral("%1 (%2)").arg(o->GetDisplayText(), o->GuiName()); };
    const int current = FList->CurrentIndex();
    for (int i = current - 1, k = 0; i >= 0; --i, ++k) {
        QAction *a = pumBack->addAction(caption(static_cast<TFlowObject *>(FList->GetRQObject(i))));
        connect(a, &QAction::triggered, this, [this, k] { BackItemClick(k + 1); });
    }
    for (int i = current + 1, k = 0; i < FList->Count(); ++i, ++k) {
        QAction *a = pumFwd->addAction(caption(static_cast<TFlowObject *>(FList->GetRQObject(i))));
        connect(a, &QAction::triggered, this, [this, k] { ForwardItemClick(k + 1); });
    }
}

void TDlgObjBaseForm::ShowSaveError(const QString &Message)
{
    RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(Message),
                  QMessageBox::Ok, QMessageBox::Ok);
}

// Decides by FModalResult, which done() sets first: OK saves without asking, DlgResultRetry asks,
// and another result goes straight to dropping the edits. Returns false when the window must stay
// open, with FModalResult then at -1 so that no closing result is left behind.
bool TDlgObjBaseForm::SaveChanges()
{
    if (!FObject)
        return true;
    if (FModalResult == DlgResultOk || FModalResult == DlgResultRetry) {
        ControlsToObject();
        // An object opened as new is saved even if nothing was changed, since pressing OK on it
        // means it is wanted.
        bool save = FObject->IsChanged() || FOpenedAsNew;
        if (save && FModalResult == DlgResultRetry)
            save = AskYesNo(QStringLiteral("Do you want to save changes?"));
        // A required cell left empty in one of the editor's grids stops the save: it is shown and opened.
        if (save && !RequiredValuesGiven()) {
            FModalResult = -1;
            return false;
        }
        if (save) {
            try {
                FObject->SaveToDB();
                return true;
            } catch (const ERQException &e) {
                // ERQException is caught before the general case because its text comes from
                // Message(); both ways report the error and keep the window open with the edits in
                // it.
                FModalResult = -1;
                ShowSaveError(e.Message());
                return false;
            } catch (const std::exception &e) {
                FModalResult = -1;
                ShowSaveError(QString::fromUtf8(e.what()));
                return false;
            }
        }
    }
    // Nothing stored: drop the edits.
    if (FObject->IsChanged()) {
        // An object that already existed gets its details read again, so the refused edits don't
        // stay in the shared object. An error while reading is swallowed and the window still
        // closes.
        if (!FOpenedAsNew) {
            try {
                FObject->ReloadDetails(nullptr);
            } catch (const std::exception &) {
            }
        } else if (!FObject->IsNew()) {
            FObject->SetDeleted();
        }
    }
    return true;
}

bool TDlgObjBaseForm::RequiredValuesGiven()
{
    return TRQGridFrame::RequiredCellsFilled(this);
}

// The way out for the buttons, for browsing and, through QDialog::reject(), for closing the window
// by its frame. The result must be set before SaveChanges(), which reads it.
void TDlgObjBaseForm::done(int Result)
{
    // SaveChanges() can open message boxes, whose event loop may bring another closing request; it
    // is ignored while the first one is being handled.
    if (FInDone)
        return;
    FModalResult = Result;
    FInDone = true;
    const bool close = SaveChanges();
    FInDone = false;
    if (!close)
        return;
    ClearHint();
    QDialog::done(FModalResult);
}

void TDlgObjBaseForm::btnApplyClick()
{
    if (!FObject)
        return;
    btnApply->setEnabled(false);
    ControlsToObject();
    // An empty required cell stops the save before the server is asked, and Apply is given back
    // for another try.
    if (!RequiredValuesGiven()) {
        btnApply->setEnabled(true);
        return;
    }
    try {
        FObject->SaveToDB();
    } catch (const ERQException &e) {
        ShowSaveError(e.Message());
        return;
    } catch (const std::exception &e) {
        ShowSaveError(QString::fromUtf8(e.what()));
        return;
    }
    // Apply serves the first save of a new object, so it goes after success. The room left of OK
    // has changed with it, hence the new look at the browse buttons, and ObjectSaved() is called
    // once all that is done.
    btnApply->hide();
    pnlButtonsResize();
    ObjectSaved();
}

void TDlgObjBaseForm::btnBackClick()
{
    BackItemClick(1);
}

void TDlgObjBaseForm::btnFwdClick()
{
    ForwardItemClick(1);
}

void TDlgObjBaseForm::BackItemClick(int Steps)
{
    // The list moves before the window closes, so that its current entry is the target when exec()
    // returns. An impossible number of steps is refused by GoBack() and nothing happens.
    if (FList && FList->GoBack(Steps)) {
        done(DlgResultRetry);
        // Refused to close: the current object stays the shown one.
        if (isVisible())
            FList->GoForward(Steps);
    }
}

void TDlgObjBaseForm::ForwardItemClick(int Steps)
{
    // Mirrors BackItemClick(), including the step back when the save was refused and the window is
    // still visible.
    if (FList && FList->GoForward(Steps)) {
        done(DlgResultRetry);
        if (isVisible())
            FList->GoBack(Steps);
    }
}

// Leaves for another object, such as one referred to in a descendant's controls. The target
// becomes the newest entry of the history, so the entries that Forward could reach until now are
// dropped.
void TDlgObjBaseForm::BrowseTo(TFlowObject *Target)
{
    if (!FObject || !FList || !Target)
        return;
    FList->Push(Target);
    done(DlgResultRetry);
}

void TDlgObjBaseForm::pnlButtonsResize()
{
    // Measures from the left edge of Back to the first button on the right; 150 is room for two
    // buttons of 75. With Back at 3 and OK at 140 there are 137 pixels, so both shrink to icons.
    // Apply counts as not visible while the window itself is hidden, which is why showEvent()
    // calls this again.
    const int left = btnApply->isVisible() ? btnApply->x() : btnOK->x();
    if (left - btnBack->x() < 150) {
        // The buttons are either 25 or at least 75 wide, so 26 and 74 tell the two states apart
        // and spare a needless change.
        if (btnBack->width() >= 26) {
            for (QToolButton *b : {btnBack, btnFwd}) {
                b->setFixedWidth(25);
                b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            }
        }
    } else if (btnBack->width() <= 74) {
        WidenBrowseButtons();
    }
}

void TDlgObjBaseForm::WidenBrowseButtons()
{
    btnBack->setText(QStringLiteral("&Back"));
    btnFwd->setText(QStringLiteral("&Forward"));
    // At least 75 wide, and as wide as the caption beside the glyph and the menu arrow need.
    for (QToolButton *b : {btnBack, btnFwd}) {
        // The style comes before the size hint: coming from the icon-only state, the hint would
        // otherwise leave out the caption. A hint of 60 gives 75, one of 90 gives 90.
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setFixedWidth(std::max(75, b->sizeHint().width()));
    }
}

// Without an object, a flow or its object list there is nothing to compare with, and the name
// passes. Err is written only when the result is false.
bool TDlgObjBaseForm::NameIsUnique(const QString &Name, QString &Err) const
{
    TDialogFlow *flow = FObject ? FObject->Flow() : nullptr;
    TFlowObjectList *objects = flow ? flow->GetObjects() : nullptr;
    if (!objects || objects->UniqueGuiName(FObject, Name))
        return true;
    Err = QStringLiteral("This name already exists,\n\rplease use another one.");
    return false;
}

void TDlgObjBaseForm::edtNameChange()
{
    const QString before = edtName->text();
    bool removed = false;
    // Leading spaces are removed as soon as there is other text: "  abc" becomes "abc", while a
    // field holding nothing but spaces is left alone here.
    if (!before.trimmed().isEmpty() && TrimEditLeadingSpaces(edtName) > 0)
        removed = true;
    if (FilterEditText(DlgObjTextChars(), edtName, 0, 0, false, CodePageLatin1))
        removed = true;
    if (removed)
        Beep();
    QString err;
    // Reads the field again, as the two steps above may have altered it. A taken name is just
    // marked while typing, and a free one clears the mark; the question comes when the field is
    // left.
    const bool taken = FObject && !NameIsUnique(edtName->text(), err);
    ShowFieldError(edtName, taken ? err : QString());
    SetErrorColor(edtName, taken);
}

// Returns whether the field may be left. An unchanged name isn't checked, so an old name that
// breaks today's rules bothers nobody who doesn't touch it. For a bad one, OK in the question
// returns to the field and Cancel brings back the object's name.
bool TDlgObjBaseForm::edtNameExit()
{
    if (!FObject || edtName->isReadOnly() || edtName->text() == FObject->GuiName())
        return true;
    QString err;
    if (FObject->CheckGuiName(edtName->text(), err) && NameIsUnique(edtName->text(), err))
        return true;
    if (AskOkCancel(err)) {
        edtName->setFocus();
        return false;
    }
    edtName->setText(FObject->GuiName());
    return true;
}

// Unlike the name, a valid description is written to the object as soon as the field is left, so
// the object may count as changed before OK is pressed. Dropping it again is left to
// SaveChanges().
bool TDlgObjBaseForm::memDescriptionExit()
{
    if (!FObject || memDescription->isReadOnly())
        return true;
    const QString text = memDescription->toPlainText();
    if (text == FObject->Description())
        return true;
    QString err;
    if (FObject->CheckValue(text, err)) {
        FObject->SetDescription(text);
        return true;
    }
    if (AskOkCancel(err)) {
        memDescription->setFocus();
        return false;
    }
    const QSignalBlocker block(memDescription);
    memDescription->setPlainText(FObject->Description());
    return true;
}

// Blocks OK until ClearHint() runs. Nothing here starts tmrHint; moving or reactivating the window
// does, so a descendant that wants OK back sooner has to call ClearHint() itself. The balloon
// points at OK when there is no control or its topmost visible ancestor is the form.
void TDlgObjBaseForm::ShowValidationHint(const QString &Text, QWidget *Control, const QPoint &Pos)
{
    btnOK->setEnabled(false);
    QWidget *at = Control ? TopVisibleAncestor(Control) : nullptr;
    if (!at || at == this)
        at = btnOK;
    FHintText = Text;
    ShowBalloonAt(TBalloonHint{Text, QString()}, at, Pos.x(), Pos.y());
}

// Goes through the direct children and lets MakeControlReadOnly() descend. The button panel is
// left out so that Cancel, Back and Forward keep working, and windows such as the two popup menus
// are skipped.
void TDlgObjBaseForm::WMMakeReadOnly()
{
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w == pnlButtons || w->isWindow())
            continue;
        MakeControlReadOnly(w);
    }
    btnOK->setEnabled(false);
}

// Text fields and grids are made read-only and not disabled, so their contents can still be
// scrolled and copied. The known frames are tested before the general part, which would otherwise
// descend into them and treat their inner controls one by one.
void TDlgObjBaseForm::MakeControlReadOnly(QWidget *Control)
{
    if (qobject_cast<QLabel *>(Control))
        return;
    if (auto *e = qobject_cast<QLineEdit *>(Control)) {
        e->setReadOnly(true);
        return;
    }
    if (auto *e = qobject_cast<QPlainTextEdit *>(Control)) {
        e->setReadOnly(true);
        return;
    }
    if (auto *e = qobject_cast<QTextEdit *>(Control)) {
        e->setReadOnly(true);
        return;
    }
    if (auto *e = qobject_cast<QAbstractSpinBox *>(Control)) {
        e->setReadOnly(true);
        return;
    }
    if (auto *grid = qobject_cast<TRQGridFrame *>(Control)) {
        grid->SetReadOnly(true);
        return;
    }
    if (qobject_cast<TPullTab *>(Control))
        return;
    // The phrase frames keep listening and saving: they read the request themselves.
    if (qobject_cast<TPhraseFrame *>(Control))
        return;
    if (auto *item = qobject_cast<TIvrItemEditorFrame *>(Control)) {
        item->SetReadOnly(true);
        return;
    }
    // These controls have inner widgets of their own, such as a view's viewport or a combo box's
    // line edit. They are disabled as a whole and not descended into.
    const bool leaf = qobject_cast<QAbstractButton *>(Control) || qobject_cast<QComboBox *>(Control) ||
                      qobject_cast<QAbstractItemView *>(Control) || qobject_cast<QScrollBar *>(Control);
    QList<QWidget *> kids;
    if (!leaf)
        for (QObject *child : Control->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
                kids << w;
    if (kids.isEmpty()) {
        Control->setEnabled(false);
        return;
    }
    // In tabs of document mode the page in front is the one that stays reachable; the other tabs
    // are hidden.
    if (auto *tabs = qobject_cast<QTabWidget *>(Control); tabs && tabs->documentMode())
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabVisible(i, i == tabs->currentIndex());
    for (QWidget *w : kids)
        MakeControlReadOnly(w);
}

void TDlgObjBaseForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Each object shown: its grids' columns are as wide as their captions and texts need, over the widths
    // an earlier editor of the class kept.
    FitGridColumns();
    if (FShownOnce)
        return;
    // Set after the first FitGridColumns(), which therefore doesn't widen the form: a kept size is
    // respected at the first show, and page changes or later shows may widen it.
    FShownOnce = true;
    // A page opened shows its grids' columns whole too (a page may fill or retitle them as it opens).
    for (QTabWidget *pages : findChildren<QTabWidget *>())
        connect(pages, &QTabWidget::currentChanged, this, &TDlgObjBaseForm::FitGridColumns);
    AssignAccelerators(this);
    if (FReadOnlyRequest)
        QMetaObject::invokeMethod(this, &TDlgObjBaseForm::WMMakeReadOnly, Qt::QueuedConnection);
    // Without a size kept for the class, the form starts wide enough for its grids' columns (within the
    // screen).
    if (!FFormData)
        WidenToGrids();
    pnlButtonsResize();
}

void TDlgObjBaseForm::FitGridColumns()
{
    for (TRQGridFrame *grid : findChildren<TRQGridFrame *>())
        grid->WidenColumnsToFit();
    // Columns wider than a shown grid's view widen the form (within the screen), over a kept size too.
    if (FShownOnce)
        WidenToGrids();
}

void TDlgObjBaseForm::WidenToGrids()
{
    // Pending layout changes are carried out first, or the grids would be measured at outdated
    // sizes.
    if (QLayout *l = layout())
        l->activate();
    int missing = 0;
    // The largest shortage counts, not the sum, and grids on hidden pages are left out. At a width
    // of 600, grids lacking 80 and 40 ask for 680; with 650 on the screen the form becomes 650.
    for (TRQGridFrame *grid : findChildren<TRQGridFrame *>())
        if (grid->isVisibleTo(this))
            missing = std::max(missing, grid->MissingWidth());
    if (missing <= 0)
        return;
    int w = width() + missing;
    w = std::min(w, RoomOnScreen(this).width());
    // The form is never made narrower here. The splitters are still adjusted below when the screen
    // has no more room, and the second activate() gives them their new sizes before that.
    if (w > width()) {
        resize(w, height());
        if (QLayout *l = layout())
            l->activate();
    }
    TStandardForm::GiveGridsTheirSplitterRoom(this);
}

// Tells keyPressEvent() whether Escape belongs to a grid or an open drop-down list and must not
// close the window.
bool TDlgObjBaseForm::FocusInGrid() const
{
    QWidget *focus = focusWidget();
    for (QWidget *w = focus; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<TRQGridFrame *>(w) || qobject_cast<QAbstractItemView *>(w))
            return true;
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->view() && combo->view()->isVisible())
            return true;
    }
    if (!focus)
        return false;
    // An in-place editor placed over a grid of the form.
    const QPoint centre = focus->mapTo(const_cast<TDlgObjBaseForm *>(this), focus->rect().center());
    // Such an editor need not be a child of the grid, so the parents don't reveal it; the centre
    // of the focused control decides. Hidden and disabled grids don't count.
    for (TRQGridFrame *grid : findChildren<TRQGridFrame *>())
        if (grid->isVisible() && grid->isEnabled() &&
            QRect(grid->mapTo(const_cast<TDlgObjBaseForm *>(this), QPoint(0, 0)), grid->size()).contains(centre))
            return true;
    return false;
}

void TDlgObjBaseForm::keyPressEvent(QKeyEvent *Event)
{
    // Other modifier bits are masked out, since Qt can set the keypad bit for arrow keys and the
    // comparison with Alt alone would then fail.
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (Event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        // Inside a grid the key is accepted without effect; passed on to QDialog it would close
        // the window. Elsewhere it goes through the Cancel button.
        if (!FocusInGrid())
            btnCancel->click();
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_Left && mods == Qt::AltModifier) {
        if (btnBack->isEnabled())
            btnBackClick();
        Event->accept();
        return;
    }
    // Alt pressed alone moves the focus to the parent of the focused control, unless that parent
    // is hidden or is the form itself.
    if (Event->key() == Qt::Key_Alt && mods == Qt::AltModifier) {
        if (QWidget *focus = focusWidget(); focus && focus->parentWidget() &&
                                                          focus->parentWidget()->isVisible() &&
                                                          focus->parentWidget() != this)
            focus->parentWidget()->setFocus();
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TDlgObjBaseForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // The filter sees the resize before the panel's layout has moved the buttons, so the measuring
    // is queued until their positions are the new ones. The event itself goes on as usual.
    if (Watched == pnlButtons && Event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &TDlgObjBaseForm::pnlButtonsResize, Qt::QueuedConnection);
    return QDialog::eventFilter(Watched, Event);
}

void TDlgObjBaseForm::changeEvent(QEvent *Event)
{
    QDialog::changeEvent(Event);
    // Acts when the window becomes active, not when it loses activation. The balloon goes at once,
    // while the text stays set until the timer runs ClearHint(), which gives OK back a second
    // later.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && !FHintText.isEmpty()) {
        ::HideBalloon();
        tmrHint->start();
    }
}

void TDlgObjBaseForm::moveEvent(QMoveEvent *Event)
{
    QDialog::moveEvent(Event);
    // The balloon would stay behind at the old place. Each move event starts the second anew, so
    // the hint ends one second after the last move.
    if (!FHintText.isEmpty()) {
        ::HideBalloon();
        tmrHint->start();
    }
}
