/*
 * Edits call records in one modal window: a copy of a template, an existing record, several
 * records together, or fresh duplicates of several records. Each use points FRecord at the record
 * whose fields are shown, and FRecords at the list when there are several, then calls Run. Prepare
 * fills the grids from FRecord, edits go straight into its fields, and FErrors with FNoValidPhone
 * decides whether OK is enabled. SaveOnOk then saves FRecord itself or lets SaveSeveral carry its
 * changed fields into the records of FRecords. With several records a timer counts the differing
 * values row by row, which feeds the cell marker and the values menu.
 */
#include "callrecordaddfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "campaigns/callrecord.h"
#include "campaigns/campaign.h"
#include "campaigns/stringfreqlist.h"
#include "model/udata.h"
#include "shell/core/colour.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The position counts: FillPhones reads entries 1 to 3 and keeps that number as the row's Index,
// which is also what phoneNumberPointer stores. Reordering the list would make stored pointers
// name other numbers.
const QStringList PhoneKeys{QStringLiteral("outgoingAddress"), QStringLiteral("phoneNumber1"),
                            QStringLiteral("phoneNumber2"), QStringLiteral("phoneNumber3")};

TUdata *AsField(TRQObject *Obj)
{
    // A null pointer passes through as null, so a row without an object needs no check of its own.
    return dynamic_cast<TUdata *>(Obj);
}

// Only the message is used: throughout this window an empty text means the value is valid.
QString CheckMessage(const TUdata &Field, const QString &Text)
{
    TSyntaxErrorInfo err;
    Field.ValidateValue(Text, err);
    return err.Msg;
}

// A copy of the record as its class; null for another class.
TCallRecord *CopyOf(const TCallRecord &Record)
{
    if (auto *cb = dynamic_cast<const TCallbackRecord *>(&Record))
        return TRQObject::CreateCopy(*cb);
    if (auto *cr = dynamic_cast<const TCampaignRecord *>(&Record))
        return TRQObject::CreateCopy(*cr);
    // The callers take null as a class the window cannot edit and return without opening it.
    return nullptr;
}

// Shows the wait cursor for the lifetime of the object. Qt keeps override cursors on a stack, so
// the destructor undoes exactly one and does so on each way out of the scope, exceptions included.
class TCursorWait
{
public:
    TCursorWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorWait() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TCallRecord *CallRecordOfRow(const TRQGridFrame *Grid, int ARow)
{
    return dynamic_cast<TCallRecord *>(Grid->RQObjects(ARow));
}

// 0 for a campaign record, 1 for a callback record and 2 for anything else, null included, since
// dynamic_cast of null gives null.
int CallRecordClassKind(const TCallRecord *Record)
{
    if (dynamic_cast<const TCampaignRecord *>(Record))
        return 0;
    if (dynamic_cast<const TCallbackRecord *>(Record))
        return 1;
    return 2;
}

// ---- The values grid -----------------------------------------------------------------------------------

TCallRecordValuesGrid::TCallRecordValuesGrid(TCallRecordAddFrm *Form, QWidget *Parent)
    : TRQGridFrame(Parent), FForm(Form)
{
}

void TCallRecordValuesGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    // The base class paints first; the marker lies on top of the finished cell.
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    const TRQObject *field = RQObjects(ARow);
    const TStringFreqList *list = ACol == 1 && field ? FForm->FreqListOf(field) : nullptr;
    // A field the user has changed loses its marker, because its one new value will replace the
    // differing ones on OK.
    if (!list || list->Count() == 0 || field->IsChanged())
        return;
    // The marker at the right end: one line per distinct value, as many as fit, else their number too.
    const QRect cell = Option.rect;
    const QFontMetrics fm(Option.font);
    const QString count = QString::number(list->Count());
    // At most 8 pixels, less only when the count itself is narrower than 6.
    const int width = std::min(8, fm.horizontalAdvance(count) + 2);
    // QRect::right() is the last pixel inside the cell, hence the + 1: in a cell covering 0 to 99
    // a box 8 wide starts at 92 and ends at 99.
    const QRect box(cell.right() - width + 1, cell.top(), width, cell.height());
    const QColor menu = Option.palette.color(QPalette::Button);
    const QColor back = Option.backgroundBrush.style() != Qt::NoBrush ? Option.backgroundBrush.color()
                                                                     : Option.palette.color(QPalette::Base);
    const QColor text = Option.palette.color(QPalette::Text);
    const QColor fill = ColorToQColor(BlendColors(QColorToColor(menu), QColorToColor(back), 128));
    const QColor line = ColorToQColor(BlendColors(QColorToColor(menu), QColorToColor(text), 196));
    Painter->save();
    Painter->fillRect(box, fill);
    Painter->setPen(line);
    // A one-pixel outline reaches one pixel past the rectangle to the right and below, so the
    // rectangle is made smaller to keep the frame within the box.
    Painter->drawRect(box.adjusted(0, 0, -1, -1));
    // Lines stand 3 pixels apart, starting 3 below the top. A cell 20 high takes (20 - 4) / 3 = 5
    // of them, at 3, 6, 9, 12 and 15; with 8 distinct values the 8 is then written over them.
    const int fit = (cell.height() - 4) / 3;
    const int lines = std::min(list->Count(), fit);
    for (int i = 0; i < lines; ++i) {
        const int y = cell.top() + 3 + 3 * i;
        Painter->drawLine(box.left() + 2, y, box.right() - 2, y);
    }
    if (lines < list->Count()) {
        QFont small(QStringLiteral("Sans Serif"));
        small.setPixelSize(7);
        Painter->setFont(small);
        const QRect textRect(box.left(), cell.top() + 1, box.width(), cell.height() - 1);
        Painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, count);
    }
    Painter->restore();
}

// ---- The window ----------------------------------------------------------------------------------------

TCallRecordAddFrm::TCallRecordAddFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CallRecordAddFrm"));
    setMinimumSize(340, 200);
    // A replaceable hook that SaveSeveral calls with the index of the record it has reached; this
    // default ignores the index and just handles pending events.
    ProcessMessages = [](int) { QCoreApplication::processEvents(); };

    auto *layout = new QVBoxLayout(pnlMain);
    lblEditingRecs = new QLabel(pnlMain);
    lblEditingRecs->setObjectName(QStringLiteral("lblEditingRecs"));
    lblStatus = new QLabel(pnlMain);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    auto *labels = new QHBoxLayout;
    labels->addWidget(lblEditingRecs);
    labels->addStretch(1);
    labels->addWidget(lblStatus);
    layout->addLayout(labels);

    // The phone panel of one campaign record.
    pnlPhone = new QFrame(pnlMain);
    pnlPhone->setObjectName(QStringLiteral("pnlPhone"));
    auto *phones = new QHBoxLayout(pnlPhone);
    phones->setContentsMargins(0, 0, 0, 0);
    cggPhones = new TRQGridFrame(pnlPhone);
    cggPhones->setObjectName(QStringLiteral("cggPhones"));
    cggPhones->SetColCount(3);
    cggPhones->SetCaptions({QStringLiteral("Phone number name"), QStringLiteral("Phone number"), QString()});
    cggPhones->SetNoEdit(0, true);
    cggPhones->SetNoEdit(2, false);
    // The two texts are the same "1" and "0" that FillPhones and SetCurrentPhone write into this
    // column.
    cggPhones->AddCheckBox(2, QStringLiteral("1"), QStringLiteral("0"), true);
    cggPhones->SetElastic(1, 1);
    phones->addWidget(cggPhones, 1);
    sbnLock = new QToolButton(pnlPhone);
    sbnLock->setObjectName(QStringLiteral("sbnLock"));
    sbnLock->setCheckable(true);
    sbnLock->setText(QStringLiteral("Lock"));
    sbnLock->setToolTip(QStringLiteral("Locking the number selection means the indicated number\r\nwill be used "
                                       "until the record is closed\r\n(or the number selection is unlocked)."));
    phones->addWidget(sbnLock, 0, Qt::AlignTop);
    lblPhone1 = new QLabel(pnlPhone);
    lblPhone2 = new QLabel(pnlPhone);
    lblPhone3 = new QLabel(pnlPhone);
    for (QLabel *l : {lblPhone1, lblPhone2, lblPhone3})
        l->hide();
    lblPhone1->setObjectName(QStringLiteral("lblPhone1"));
    lblPhone2->setObjectName(QStringLiteral("lblPhone2"));
    lblPhone3->setObjectName(QStringLiteral("lblPhone3"));
    edtPhone = new QLineEdit(cggPhones);
    edtPhone->setObjectName(QStringLiteral("edtPhone"));
    edtPhone->hide();
    layout->addWidget(pnlPhone);
    pnlPhone->hide();

    cggValues = new TCallRecordValuesGrid(this, pnlMain);
    cggValues->setObjectName(QStringLiteral("cggValues"));
    layout->addWidget(cggValues, 1);
    // One editor of each sort serves all rows. They are children of the grid, outside the layout,
    // and stay hidden until EditorFor sets one up for the field being edited.
    edtValue = new QLineEdit(cggValues);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->hide();
    sedValue = new TSpinEdit(cggValues);
    sedValue->setObjectName(QStringLiteral("sedValue"));
    sedValue->hide();
    cbValue = new QComboBox(cggValues);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    cbValue->hide();

    chAllowDuplicatePhone = new QCheckBox(QStringLiteral("Allow duplicates"), pnlMain);
    chAllowDuplicatePhone->setObjectName(QStringLiteral("chAllowDuplicatePhone"));
    chAllowDuplicatePhone->setToolTip(QStringLiteral("Allows adding multiple records with the same outbound address."));
    chAllowDuplicatePhone->setChecked(true);
    chAllowDuplicatePhone->hide();
    layout->addWidget(chAllowDuplicatePhone);
    prb1 = new QProgressBar(pnlMain);
    prb1->setObjectName(QStringLiteral("prb1"));
    prb1->hide();
    layout->addWidget(prb1);

    tmrCountFreq = new QTimer(this);
    tmrCountFreq->setObjectName(QStringLiteral("tmrCountFreq"));
    // One row is counted per tick, so 20 rows take about two seconds, with the window usable in
    // between.
    tmrCountFreq->setInterval(100);
    connect(tmrCountFreq, &QTimer::timeout, this, [this] { CountTick(); });

    FBinding = new TListEditor(cggValues);
    FBinding->UseBatch = false;
    FBinding->Shows = [this](const TRQObject &Obj) { return Shows(Obj); };
    FBinding->EditorFor = [this](const TRQObject &Obj, int ACol) -> QWidget * {
        return ACol == 1 ? EditorFor(Obj) : nullptr;
    };
    TEditorColumn value;
    value.Caption = QStringLiteral("Contact data value");
    value.Text = [](const TRQObject &Obj) {
        auto *f = dynamic_cast<const TUdata *>(&Obj);
        return f ? f->GetValueText() : Obj.Value();
    };
    value.Write = [this](TRQObject &Obj, const QString &Text) {
        TUdata *f = AsField(&Obj);
        if (!f)
            return;
        QString stored = Text;
        // For a key with a value set the editor delivers the display name, but the field keeps the
        // database name. A text matching no entry, such as the blank choice of an optional key, is
        // stored as empty.
        if (f->HasValueSet()) {
            stored.clear();
            for (TRQObject *v : *f->ValueList())
                if (v && v->GuiName() == Text)
                    stored = v->DBName();
        }
        StoreValue(cggValues->RowOf(f), stored);
    };
    value.Elastic = 1;
    FBinding->SetColumns({ReadOnlyColumn(QStringLiteral("Contact data key"),
                                         [](const TRQObject &Obj) { return UdataGuiText(&Obj); }),
                          value});
    // A field with an error shows as invalid, its hint saying why.
    cggValues->OnMarkReason = [this](int ACol, int ARow) {
        const TRQObject *f = cggValues->RQObjects(ARow);
        const QString e = ACol == 1 && f ? ErrorOf(f) : QString();
        return e.isEmpty() ? QString() : QStringLiteral("\n") + e;
    };
    cggValues->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        const TRQObject *f = cggValues->RQObjects(ARow);
        if (ACol == 1 && f && FErrors.count(f))
            State = vsInvalid;
    };
    pmiValues = new QMenu(QStringLiteral("Values"), this);
    pmiValues->setObjectName(QStringLiteral("pmiValues"));
    cggValues->OnMenuPopup = [this](QMenu *Menu) {
        // Rebuilt at each opening, because the row may have changed and the timer may have counted
        // more rows since. The row number is captured by value, so the action applies to the row
        // the menu was opened on.
        pmiValues->clear();
        const int row = cggValues->Row();
        const QStringList items = ValueItems(row);
        for (int i = 0; i < items.size(); ++i)
            pmiValues->addAction(items.at(i), this, [this, row, i] { ChooseValueItem(row, i); });
        // The submenu is put in once and afterwards only hidden or shown; an empty menu gives null
        // here, which makes Qt append it.
        if (!Menu->actions().contains(pmiValues->menuAction()))
            Menu->insertMenu(Menu->actions().value(0), pmiValues);
        pmiValues->menuAction()->setVisible(!items.isEmpty());
    };

    // The phone numbers: typed characters filtered, a number checked while typed and when left.
    connect(edtPhone, &QLineEdit::textEdited, this, [this](const QString &Text) {
        QString kept;
        for (const QChar c : Text)
            if (c == u' ' || c == u'+' || c == u'-' || (c >= u'0' && c <= u'9'))
                kept += c;
        if (kept != Text) {
            QApplication::beep();
            edtPhone->setText(kept);
        }
        const int slot = SlotOfRow(cggPhones->Row());
        // Slots count from 1 and 0 means no phone row, in which case the editor keeps its normal
        // colour and has no hint.
        const TUdata *f = slot >= 1 ? FPhones[size_t(slot - 1)].Field : nullptr;
        const QString msg = f ? CheckMessage(*f, kept) : QString();
        QPalette pal = edtPhone->palette();
        pal.setColor(QPalette::Base, msg.isEmpty() ? palette().color(QPalette::Base)
                                                   : ColorToQColor(14145023));
        edtPhone->setPalette(pal);
        edtPhone->setToolTip(msg);
    });
    cggPhones->SetOnEditCell([this](TRQGridFrame *, int ACol, int, QWidget *&Editor) {
        if (ACol == 1)
            Editor = edtPhone;
    });
    // Every number typed is taken, a wrong one too: the check marks it, and an empty row that was
    // marked only for want of any number must lose its mark once another row has one.
    cggPhones->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal,
                                      TValueState) {
        if (ACol == 1)
            PhoneEdited(SlotOfRow(ARow), NewVal);
    };
    cggPhones->OnCheckToggle = [this](TRQGridFrame *, int ACol, int ARow, bool &Checked) {
        const int slot = SlotOfRow(ARow);
        if (ACol != 2 || slot < 1)
            return;
        const TPhoneRow &p = FPhones[size_t(slot - 1)];
        // An empty or wrong number cannot become the one to call next, so its box is put back to
        // what it was.
        if (p.Empty || FErrors.count(p.Field)) {
            Checked = slot == FCurPhone;
            return;
        }
        // The click always leaves the box checked: the user moves the mark to another row but
        // cannot remove it. Only FCurPhone changes here; the pointer field is written in SaveOnOk.
        SetCurrentPhone(slot);
        if (FRecord)
            FRecord->SetChanged();
        Checked = true;
    };
    cggPhones->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Hint) {
        Hint.HintStr.clear();
        const int slot = SlotOfRow(ARow);
        if (slot < 1)
            return;
        const TPhoneRow &p = FPhones[size_t(slot - 1)];
        if (ACol == 1 && !p.Valid && !p.Empty)
            Hint.HintStr = QStringLiteral("%1 is not valid as a telephone number.").arg(cggPhones->Cells(1, ARow));
        else if (ACol == 1 && p.Empty && FErrors.count(p.Field))
            Hint.HintStr = QStringLiteral("You must enter at least one valid telephone number.");
        else if (ACol == 2 && slot == FCurPhone)
            Hint.HintStr = QStringLiteral("Marked number is to be called next.");
    };
    cggPhones->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        const int slot = SlotOfRow(ARow);
        // Asks whether the entry exists, not for its text: CheckPhones records phone errors with
        // an empty text.
        if (ACol == 1 && slot >= 1 && FErrors.count(FPhones[size_t(slot - 1)].Field))
            State = vsInvalid;
    };

    // SaveOnOk does the saving before the window closes, so a failed save can still keep it open
    // by giving no result.
    SetClickHandler(btnOK, [this] { SetModalResult(SaveOnOk()); });
}

TCallRecordAddFrm::~TCallRecordAddFrm()
{
    // The child widgets are destroyed by the base class after this object's members are gone. The
    // timer is stopped and the grid emptied here, while the error and frequency maps their
    // handlers read still exist.
    tmrCountFreq->stop();
    cggValues->HideEditor();
    cggValues->Clear();
    FreeFreqLists();
}

TFormData *TCallRecordAddFrm::GetFormData()
{
    // The data object is created on the first request, so that the check box has a place to be
    // stored.
    if (!FormData())
        NewFormData(new TCallRecordFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TCallRecordFormData *>(d))
        my->AllowDuplicates = chAllowDuplicatePhone->isChecked();
    return d;
}

void TCallRecordAddFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TCallRecordFormData *>(Data))
        chAllowDuplicatePhone->setChecked(my->AllowDuplicates);
}

QString TCallRecordAddFrm::ErrorOf(const TRQObject *Field) const
{
    // Empty both for a field without an error and for a phone field marked without a text; whether
    // a field is marked must be asked of FErrors itself.
    const auto it = FErrors.find(Field);
    return it == FErrors.end() ? QString() : it->second;
}

TStringFreqList *TCallRecordAddFrm::FreqListOf(const TRQObject *Field) const
{
    // Null until the row has been counted, and also afterwards when the records agree on the
    // value.
    const auto it = FFreq.find(Field);
    return it == FFreq.end() ? nullptr : it->second.get();
}

int TCallRecordAddFrm::RowOfKey(const QString &Key) const
{
    // Row 0 is the header; -1 means the key has no row, for instance because Shows rejected it.
    for (int r = 1; r < cggValues->RowCount(); ++r)
        if (const TRQObject *f = cggValues->RQObjects(r); f && f->DBName() == Key)
            return r;
    return -1;
}

// ---- The four uses -------------------------------------------------------------------------------------

int TCallRecordAddFrm::Run()
{
    Prepare();
    const int result = exec();
    // The grids and maps hold pointers to the record's fields, and the caller may free that record
    // as soon as this returns. So everything pointing there is dropped here; after Cancel the
    // timer may still be running and has to stop first.
    tmrCountFreq->stop();
    cggValues->HideEditor();
    cggValues->Clear();
    FreeFreqLists();
    FErrors.clear();
    FNoValidPhone = false;
    FPhones.clear();
    cggPhones->Clear();
    return result;
}

TCallRecord *TCallRecordAddFrm::EditCopy(const TCallRecord &Template)
{
    TCallRecord *copy = CopyOf(Template);
    if (!copy)
        return nullptr;
    copy->SetStatusIndex(0);
    // FOwned keeps the copy while the window is open. On OK, when SaveOnOk has already saved it,
    // ownership passes to the caller; otherwise the copy is freed and null returned.
    FOwned.reset(copy);
    FRecord = copy;
    FRecords = nullptr;
    const int result = Run();
    FRecord = nullptr;
    if (IsOkResult(result))
        return FOwned.release();
    FOwned.reset();
    return nullptr;
}

void TCallRecordAddFrm::EditRecord(TCallRecord &Record)
{
    FRecord = &Record;
    FRecords = nullptr;
    const int result = Run();
    FRecord = nullptr;
    // The edits went directly into the caller's record, so any result but OK reads it again from
    // the database to undo them.
    if (!IsOkResult(result))
        Record.UpdateFromDB(nullptr);
}

void TCallRecordAddFrm::EditRecords(TCallRecordList &Records)
{
    if (Records.Count() == 0)
        return;
    FOwned.reset(CopyOf(*Records.GetItem(0)));
    if (!FOwned)
        return;
    // The copy of the first record serves as the form. Its fields start as saved, so that
    // afterwards IsChanged tells exactly which ones the user edited and SaveSeveral has to pass
    // on.
    for (TRQObject *f : FOwned->Fields())
        if (f)
            f->SetSaved();
    FRecord = FOwned.get();
    FRecords = &Records;
    Run();
    FRecord = nullptr;
    FRecords = nullptr;
    FOwned.reset();
}

TCallRecordList *TCallRecordAddFrm::DuplicateRecords(TCallRecordList &Records, TUdataList *UdataList)
{
    if (Records.Count() == 0)
        return nullptr;
    auto copies = std::make_unique<TCallRecordList>(Records.OrgArea(), UdataList, false);
    copies->CopyRecords(Records);
    FOwned.reset(CopyOf(*copies->GetItem(0)));
    if (!FOwned)
        return nullptr;
    for (TRQObject *f : FOwned->Fields())
        if (f)
            f->SetSaved();
    FRecord = FOwned.get();
    FRecords = copies.get();
    const int result = Run();
    FRecord = nullptr;
    FRecords = nullptr;
    FOwned.reset();
    // Copies that did not reach the database are removed, so the caller gets only saved ones,
    // possibly an empty list that it then owns. Going backwards keeps the indexes still to be
    // visited valid after each removal.
    for (int i = copies->Count() - 1; i >= 0; --i)
        if (!copies->GetItem(i)->IsSaved())
            delete copies->ExtractByIndex(i);
    if (!IsOkResult(result))
        return nullptr;
    return copies.release();
}

// ---- Showing -------------------------------------------------------------------------------------------

bool TCallRecordAddFrm::IsPhoneKey(const QString &Key) const
{
    // FCampaign is true only for a single campaign record. With several records the phone keys are
    // therefore ordinary rows of the values grid, and the phone panel stays hidden.
    return FCampaign && (PhoneKeys.contains(Key) || Key == QLatin1String("phoneNumberPointer") ||
                         Key == QLatin1String("phoneNumberLocked"));
}

bool TCallRecordAddFrm::Shows(const TRQObject &Obj) const
{
    auto *f = dynamic_cast<const TUdata *>(&Obj);
    if (!f || IsPhoneKey(f->DBName()))
        return false;
    // A key that is not editable appears only if it is permanent and its present value is invalid,
    // so that the user sees what is wrong.
    return f->Editable() || (f->Permanent() && !CheckMessage(*f, f->Value()).isEmpty());
}

void TCallRecordAddFrm::Prepare()
{
    FreeFreqLists();
    FErrors.clear();
    FNoValidPhone = false;
    // Must be set before the loop and before Fill, since both go through Shows and IsPhoneKey,
    // which read it.
    FCampaign = FRecords == nullptr && dynamic_cast<TCampaignRecord *>(FRecord) != nullptr;
    // Errors already in the record are noted before the grid is filled, so they are marked and OK
    // is blocked from the start.
    for (TRQObject *o : FRecord->Fields())
        if (TUdata *f = AsField(o); f && !IsPhoneKey(f->DBName()) && Shows(*f)) {
            const QString msg = CheckMessage(*f, f->Value());
            if (!msg.isEmpty())
                FErrors[f] = msg;
        }
    FBinding->SetList(&FRecord->Fields());
    FBinding->Fill(true);
    // Each opening fits the keys it shows: a key column left from an earlier record's keys would cut these.
    cggValues->FitColumn(0, true, true);
    cggValues->ResizeElasticColumns(-1);
    if (FRecords) {
        lblEditingRecs->setText(QStringLiteral("Editing %1 record(s).").arg(FRecords->Count()));
        lblStatus->clear();
        pnlPhone->hide();
        // Counting begins at the first row below the header, and CountTick moves on from there.
        FCountRow = 1;
        tmrCountFreq->start();
    } else {
        lblEditingRecs->setText(QStringLiteral("Editing %1 record(s).").arg(1));
        lblStatus->setText(QStringLiteral("Record status: %1.").arg(FRecord->GetStatusText()));
        pnlPhone->setVisible(FCampaign);
        if (FCampaign)
            FillPhones();
    }
    // Unlike FCampaign this is also true for several campaign records, so the duplicates check box
    // is offered for them too.
    const bool campaign = dynamic_cast<TCampaignRecord *>(FRecord) != nullptr;
    chAllowDuplicatePhone->setVisible(campaign);
    chAllowDuplicatePhone->setEnabled(campaign);
    UpdateOk();
}

QWidget *TCallRecordAddFrm::EditorFor(const TRQObject &Obj)
{
    auto *f = dynamic_cast<const TUdata *>(&Obj);
    if (!f)
        return nullptr;
    if (f->HasValueSet()) {
        cbValue->clear();
        // The blank entry lets the user clear an optional key.
        if (f->Optional())
            cbValue->addItem(QString());
        for (TRQObject *v : *f->ValueList())
            if (v)
                cbValue->addItem(v->GuiName());
        return cbValue;
    }
    if (f->GetDataType() == udInteger) {
        sedValue->SetMinValue(f->Minimum());
        sedValue->SetMaxValue(f->Maximum());
        return sedValue;
    }
    // For text keys the maximum is a length; without a positive one the line edit's usual limit of
    // 32767 applies.
    edtValue->setMaxLength(f->Maximum() > 0 ? f->Maximum() : 32767);
    return edtValue;
}

void TCallRecordAddFrm::StoreValue(int ARow, const QString &Value)
{
    TUdata *f = AsField(cggValues->RQObjects(ARow));
    if (!f)
        return;
    f->SetValue(Value);
    // Marked even if the value is the same as before. With several records the row already shows
    // one of the counted values, and choosing just that one must still write it to all of them.
    f->SetChanged();
    FRecord->SetChanged();
    // Checked after the value is set and before the redraw, so that the repainted row shows the
    // new text together with its new mark.
    CheckField(*f);
    FBinding->RefreshRow(ARow);
    cggValues->InvalidateRow(ARow);
}

void TCallRecordAddFrm::CheckField(TUdata &Field)
{
    SetError(&Field, CheckMessage(Field, Field.Value()));
}

void TCallRecordAddFrm::SetError(const TRQObject *Field, const QString &Text)
{
    if (Text.isEmpty())
        FErrors.erase(Field);
    else
        FErrors[Field] = Text;
    UpdateOk();
}

void TCallRecordAddFrm::UpdateOk()
{
    // The flag is needed beside the map because a record without phone rows has no field to which
    // an error could be attached.
    btnOK->setEnabled(FErrors.empty() && !FNoValidPhone);
}

// ---- Several records: the values counted -----------------------------------------------------------------

void TCallRecordAddFrm::FreeFreqLists()
{
    FFreq.clear();
}

void TCallRecordAddFrm::CountRow(int ARow)
{
    TUdata *field = AsField(cggValues->RQObjects(ARow));
    if (!field || !FRecords)
        return;
    auto list = std::make_unique<TStringFreqList>();
    for (int i = 0; i < FRecords->Count(); ++i) {
        // A record lacking the key counts as one with an empty value.
        const TUdata *f = FRecords->GetItem(i)->Field(field->DBName());
        if (f && f->HasValueSet())
            list->AddObject(f->GetValueText(), f->GetValueSetValue());
        else
            list->Add(f ? f->Value() : QString());
    }
    // One distinct value needs no marker: the field, copied from the first record, already shows
    // it.
    if (list->Count() > 1) {
        list->SortByFreq();
        TRQObject *obj = list->Objects(0);
        field->SetValue(obj ? obj->DBName() : list->Strings(0));
        // The preset must not pass for an edit. With the values A, B and B the row shows one of
        // the two but stays unchanged, so OK without touching it leaves the three records as they
        // were.
        field->SetSaved();
        FFreq[field] = std::move(list);
    } else {
        FFreq.erase(field);
    }
    FBinding->RefreshRow(ARow);
    cggValues->InvalidateRow(ARow);
}

void TCallRecordAddFrm::CountTick()
{
    // Also ends the counting at the first tick when the grid has no rows below its header.
    if (FCountRow < 1 || FCountRow >= cggValues->RowCount()) {
        tmrCountFreq->stop();
        return;
    }
    CountRow(FCountRow++);
    // Stopping with the last row, not one tick later, lets isActive tell at once whether counting
    // is finished.
    if (FCountRow >= cggValues->RowCount())
        tmrCountFreq->stop();
}

void TCallRecordAddFrm::CountAllValues()
{
    // Counts the remaining rows without waiting for the timer. It ends because each CountTick
    // either moves FCountRow forward or stops the timer.
    while (tmrCountFreq->isActive() || (FCountRow >= 1 && FCountRow < cggValues->RowCount()))
        CountTick();
}

QStringList TCallRecordAddFrm::ValueItems(int ARow) const
{
    QStringList items;
    const TStringFreqList *list = FreqListOf(cggValues->RQObjects(ARow));
    if (!list)
        return items;
    // The items keep the order of the list, as ChooseValueItem finds the value by index. A value
    // found in three records reads "Berlin (3)", one found once just "Berlin".
    for (int i = 0; i < list->Count(); ++i)
        items << (list->GetFreq(i) >= 2 ? QStringLiteral("%1 (%2)").arg(list->Strings(i)).arg(list->GetFreq(i))
                                        : list->Strings(i));
    return items;
}

void TCallRecordAddFrm::ChooseValueItem(int ARow, int Index)
{
    const TStringFreqList *list = FreqListOf(cggValues->RQObjects(ARow));
    if (!list || Index < 0 || Index >= list->Count())
        return;
    // Taken from the list, not from the menu text, which may have the count appended.
    const TRQObject *obj = list->Objects(Index);
    StoreValue(ARow, obj ? obj->DBName() : list->Strings(Index));
}

// ---- The phone panel -----------------------------------------------------------------------------------

void TCallRecordAddFrm::FillPhones()
{
    FPhones.clear();
    cggPhones->Clear();
    FPointer = FRecord->Field(QStringLiteral("phoneNumberPointer"));
    FLock = FRecord->Field(QStringLiteral("phoneNumberLocked"));
    QLabel *labels[] = {lblPhone1, lblPhone2, lblPhone3};
    for (int k = 1; k <= 3; ++k) {
        TUdata *f = FRecord->Field(PhoneKeys.at(k));
        labels[k - 1]->setText(f ? UdataGuiText(f) : QString());
        // A missing key gets no row, so slot and Index can differ: without phoneNumber1,
        // phoneNumber2 is in slot 1 with Index 2.
        if (!f)
            continue;
        TPhoneRow p;
        p.Field = f;
        p.Empty = f->Value().isEmpty();
        // An empty number may pass the check as well, which is why usable numbers are tested for
        // both Valid and not Empty.
        p.Valid = CheckMessage(*f, f->Value()).isEmpty();
        p.Index = k;
        FPhones.push_back(p);
        cggPhones->AddRow(f, QStringList{UdataGuiText(f), f->GetValueText(), QStringLiteral("0")});
    }
    bool isNumber = false;
    const int pointer = FPointer ? FPointer->Value().toInt(&isNumber) : 0;
    FCurPhone = -1;
    for (size_t i = 0; i < FPhones.size(); ++i) {
        // A numeric pointer of 1 or more selects the row with that Index; otherwise the first
        // filled and valid number is taken. If the pointer names a key without a row, the slot
        // stays -1 and CheckPhones begins its search at slot 1.
        const bool hit = (isNumber && pointer >= 1) ? FPhones[i].Index == pointer : FPhones[i].Valid && !FPhones[i].Empty;
        if (hit) {
            FCurPhone = int(i) + 1;
            break;
        }
    }
    sbnLock->setChecked(FLock && FLock->GetDataType() != udString && FLock->Value() == QLatin1String("1"));
    CheckPhones();
    cggPhones->FitColumn(0, true, true);
    cggPhones->ResizeElasticColumns(-1);
    // The panel is as tall as its rows and 4 pixels, never stretched by the window.
    cggPhones->setFixedHeight(cggPhones->NeededHeight() + 4);
}

int TCallRecordAddFrm::SlotOfRow(int ARow) const
{
    // Rows are matched by their field, so the result does not depend on the order of the rows; 0
    // stands for the header or an unknown row.
    const TRQObject *field = ARow >= 1 && ARow < cggPhones->RowCount() ? cggPhones->RQObjects(ARow) : nullptr;
    for (size_t i = 0; field && i < FPhones.size(); ++i)
        if (FPhones[i].Field == field)
            return int(i) + 1;
    return 0;
}

void TCallRecordAddFrm::SetCurrentPhone(int Slot)
{
    FCurPhone = Slot;
    // Rewrites the whole column, so that setting one mark clears the previous one.
    for (int r = 1; r < cggPhones->RowCount(); ++r)
        cggPhones->SetCells(2, r, SlotOfRow(r) == FCurPhone ? QStringLiteral("1") : QStringLiteral("0"));
}

void TCallRecordAddFrm::CheckPhones()
{
    const bool anyValid = std::any_of(FPhones.begin(), FPhones.end(), [](const TPhoneRow &p) { return p.Valid && !p.Empty; });
    // A campaign record without a valid number cannot be stored, also when it has no phone row at all.
    FNoValidPhone = !anyValid;
    for (const TPhoneRow &p : FPhones) {
        // Without any valid number all rows are marked, empty ones too; otherwise only filled,
        // wrong ones. With a good first number, an empty second and a wrong third, only the third
        // is marked. The text stays empty because the cell hint words the reason.
        if (!anyValid || (!p.Valid && !p.Empty))
            FErrors[p.Field] = QString();
        else
            FErrors.erase(p.Field);
    }
    if (anyValid && !FPhones.empty()) {
        // The current slot is kept if its number is usable; otherwise the search goes on from
        // there.
        int row = FCurPhone >= 1 && FCurPhone <= int(FPhones.size()) ? FCurPhone : 1;
        for (size_t n = 0; n < FPhones.size(); ++n) {
            const TPhoneRow &p = FPhones[size_t(row - 1)];
            if (p.Valid && !p.Empty)
                break;
            // Steps round in a circle: with three rows 1, 2, 3, then 1 again. As one number is
            // known to be valid, a single round finds it.
            row = row % int(FPhones.size()) + 1;
        }
        SetCurrentPhone(row);
    }
    // The map was changed directly, not through SetError, so the OK button has to be updated here.
    UpdateOk();
    cggPhones->InvalidateCol(1, false);
    cggPhones->InvalidateCol(2, false);
}

void TCallRecordAddFrm::PhoneEdited(int Slot, const QString &Number)
{
    if (Slot < 1 || Slot > int(FPhones.size()))
        return;
    TPhoneRow &p = FPhones[size_t(Slot - 1)];
    // Leaving the editor without a change must not mark the record as changed.
    if (p.Field->Value() == Number)
        return;
    p.Field->SetValue(Number);
    p.Field->SetChanged();
    // Both flags have to be current before CheckPhones, which judges the rows by them alone.
    p.Empty = Number.isEmpty();
    p.Valid = CheckMessage(*p.Field, Number).isEmpty();
    CheckPhones();
    FRecord->SetChanged();
}

// ---- Closing with OK -------------------------------------------------------------------------------------

int TCallRecordAddFrm::SaveOnOk()
{
    // Text still in an open editor is taken over first. It may add or clear an error, so the test
    // for errors comes after it.
    cggValues->CommitEditor();
    cggPhones->CommitEditor();
    if (!FErrors.empty() || FNoValidPhone)
        return ModalResultNone;
    // Remembered so that counting can go on if the save fails and the user returns to the window.
    const bool counting = tmrCountFreq->isActive();
    tmrCountFreq->stop();
    TCursorWait wait;
    if (!FRecords) {
        if (FPointer && FCurPhone >= 1) {
            const int index = FPhones[size_t(FCurPhone - 1)].Index;
            if (FPointer->Value() != QString::number(index)) {
                FPointer->SetIntValue(index);
                FPointer->SetChanged();
                FRecord->SetChanged();
            }
        }
        if (FLock && FCampaign) {
            // Compared as stored text, so the record is marked only if the lock really differs
            // from before.
            const QString before = FLock->Value();
            FLock->SetBoolValue(sbnLock->isChecked());
            if (FLock->Value() != before) {
                FLock->SetChanged();
                FRecord->SetChanged();
            }
        }
    }
    // Has to reach the campaign before the records are saved.
    if (chAllowDuplicatePhone->isVisible())
        if (auto *cr = dynamic_cast<TCampaignRecord *>(FRecord); cr && cr->Campaign())
            cr->Campaign()->SetAllowDuplicatePhone(chAllowDuplicatePhone->isChecked());
    try {
        if (!FRecords)
            FRecord->SaveToDB();
        else
            SaveSeveral();
    } catch (const ERQException &e) {
        // OK in the question returns to the window with the edits kept; Cancel closes it with the
        // abort result, which the callers treat like any result that is not OK.
        if (AskOkCancelFmt(QStringLiteral("The change could not be saved because: %1"), e.Message())) {
            if (counting)
                tmrCountFreq->start();
            return ModalResultNone;
        }
        return CallRecordAbortResult;
    } catch (const std::exception &e) {
        // Other exceptions offer no return to the window: the message is shown and the window
        // closes with the abort result.
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), QString::fromLocal8Bit(e.what()));
        return CallRecordAbortResult;
    }
    return ModalResultOk;
}

void TCallRecordAddFrm::SaveSeveral()
{
    // Only the fields edited in the window are passed on, so the records keep their own values in
    // the others.
    QList<const TUdata *> changed;
    for (TRQObject *o : FRecord->Fields())
        if (TUdata *f = AsField(o); f && f->IsChanged())
            changed << f;
    for (int i = 0; i < FRecords->Count(); ++i) {
        TCallRecord *r = FRecords->GetItem(i);
        for (const TUdata *f : changed) {
            r->SetFieldValue(f->DBName(), f->Value());
            if (TUdata *mine = r->Field(f->DBName()))
                mine->SetChanged();
        }
        if (!changed.isEmpty())
            r->SetChanged();
    }
    // Campaign records are saved together in one batch, without the progress bar and the question
    // after each failure. Pending events are handled first so the window can repaint before the
    // call.
    if (dynamic_cast<TCampaignRecord *>(FRecord)) {
        QCoreApplication::processEvents();
        FRecords->BatchSaveToDB(nullptr);
        return;
    }
    int saved = 0, failed = 0;
    const int total = FRecords->Count();
    prb1->setRange(0, total);
    prb1->setValue(0);
    prb1->show();
    int i = 0;
    for (; i < total; ++i) {
        // Runs at 0, 200, 400 and so on; the call at 0 lets the progress bar appear before the
        // first save.
        if (i % 200 == 0 && ProcessMessages)
            ProcessMessages(i);
        TCallRecord *r = FRecords->GetItem(i);
        // Failures are dealt with inside the loop and do not reach SaveOnOk, which then still
        // returns OK even if some records failed.
        try {
            r->SaveToDB();
            ++saved;
        } catch (const ERQException &e) {
            ++failed;
            // Gives a stored record back its values from the database in place of the refused
            // ones; a new record has none to read.
            if (!r->IsNew())
                r->UpdateFromDB(nullptr);
            if (!AskOkCancelFmt(QStringLiteral("The change could not be saved because: %1"), e.Message())) {
                // Counts the failed record as handled, so it is not reported as skipped too. With
                // 10 records and Cancel at index 3, i becomes 4: 3 saved, 1 failed, 6 skipped.
                ++i;
                break;
            }
        } catch (const std::exception &e) {
            ++failed;
            ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), QString::fromLocal8Bit(e.what()));
            ++i;
            break;
        }
        prb1->setValue(i + 1);
    }
    prb1->hide();
    const int skipped = total - i;
    // Complete success is silent; the summary appears only if something failed or was left out.
    if (failed > 0 || skipped > 0)
        ShowInfoFmt(QStringLiteral("%1 records successfully processed, %2 failed and %3 skipped."), saved, failed,
                    skipped);
}
