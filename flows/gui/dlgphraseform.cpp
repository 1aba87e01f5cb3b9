/*
 * Builds and runs the editor of a phrase object, which either plays a recorded item or reads out a
 * call parameter, with one tab page for each. SetObject reloads the object, hands its slot and
 * timers to the frames, picks the page and only then lets the base form show the dialog. While the
 * form is open, picking a format, clearing the item or clicking the active box writes straight to
 * the object or its slot. ControlsToObject stores the page's choice and drops what belongs to the
 * other page. The handlers share FPhraseObject and do nothing to the object when it is null.
 */
#include "dlgphraseform.h"

#include "cronframe.h"
#include "exitsframe.h"
#include "phraseframe.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/callparam.h"
#include "flows/cron.h"
#include "flows/dialogflow.h"
#include "flows/phrase.h"
#include "flows/phraseobject.h"
#include "model/modelsession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The data-type masks of the output format positions.
constexpr int PhraseFormatMasks[] = {0xF8, 0x700, 0xC00, 0x6};

// The timer sign of the header: a small clock.
QPixmap PhraseCronPicture()
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.2));
    p.setBrush(QColor(0xff, 0xf8, 0xdc));
    // The circle spans 1.5 to 14.5, which centres it on (8, 8), where both hands start, and leaves
    // room for the pen inside the 16 pixels.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    return pm;
}

} // namespace

// Bit n of the type's mask stands for format position n, so the list comes out in ascending order.
// Data type 1 has mask 0x700, bits 8, 9 and 10, and gives 8, 9, 10. A data type outside the table
// gives an empty list, which leaves the format box empty and disabled.
QList<int> PhraseFormatsOfDataType(int DataType)
{
    QList<int> result;
    if (DataType < 0 || DataType >= int(std::size(PhraseFormatMasks)))
        return result;
    for (int pos = 0; pos < 16; ++pos)
        if (PhraseFormatMasks[DataType] & (1 << pos))
            result.append(pos);
    return result;
}

// The case numbers are the bit positions of PhraseFormatMasks and also the values handed to
// SetOutputFormat, so the three must stay in step. A position without a caption gives an empty
// string.
QString PhraseFormatCaption(int Position, const QString &Custom)
{
    switch (Position) {
    case 0: return QStringLiteral("Custom format (%1)").arg(Custom);
    case 1: return QStringLiteral("Stored phrase (m1)");
    case 2: return QStringLiteral("Recorded phrase (M1)");
    case 3: return QStringLiteral("Long date 1 - \"yyyy mm dd\" (d1)");
    case 4: return QStringLiteral("Medium date - \"dd mmm yy\" (e1)");
    case 5: return QStringLiteral("Short date - \"dd mmm\" (f1)");
    case 6: return QStringLiteral("Long date 2 - \"dd mmm yyyy\" (g1)");
    case 7: return QStringLiteral("Time of day - \"hh nn\" (k1)");
    case 8: return QStringLiteral("Number 1 (a1)");
    case 9: return QStringLiteral("Number 2 (n1)");
    case 10: return QStringLiteral("Digits 1 (s1)");
    case 11: return QStringLiteral("Digits 2 (s2)");
    case 12: return QStringLiteral("Phone number (t1)");
    default: return QString();
    }
}

TfrmDlgPhrase::TfrmDlgPhrase(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgPhrase"));
    imgCron = new QLabel(pnlHeader);
    imgCron->setObjectName(QStringLiteral("imgCron"));
    imgCron->setPixmap(PhraseCronPicture());
    imgCron->setToolTip(QStringLiteral("Timers"));
    // Hidden until SetObject knows whether the object has timers.
    imgCron->hide();
    // Beside the name's caption, at the right end.
    if (auto *grid = qobject_cast<QGridLayout *>(pnlHeader->layout()))
        grid->addWidget(imgCron, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);

    pnlParams = new QWidget(pnlClient);
    pnlParams->setObjectName(QStringLiteral("pnlParams"));
    auto *params = new QVBoxLayout(pnlParams);
    params->setContentsMargins(0, 0, 0, 0);
    pcMode = new QTabWidget(pnlParams);
    pcMode->setObjectName(QStringLiteral("pcMode"));
    pcMode->setToolTip(QStringLiteral("Select the kind of phrase to use"));
    // The pages are created without a parent; addTab below makes them children of the tab widget,
    // which then owns them.
    tsPhrase = new QWidget;
    tsPhrase->setObjectName(QStringLiteral("tsPhrase"));
    tsParameter = new QWidget;
    tsParameter->setObjectName(QStringLiteral("tsParameter"));
    pcMode->addTab(tsPhrase, QStringLiteral("Phrase"));
    pcMode->addTab(tsParameter, QStringLiteral("Call parameter"));

    auto *phrase = new QFormLayout(tsPhrase);
    lblIVRAddress = new QLabel(QStringLiteral("IVR file"), tsPhrase);
    lblIVRAddress->setObjectName(QStringLiteral("lblIVRAddress"));
    edtIVRAddress = new QLineEdit(tsPhrase);
    edtIVRAddress->setObjectName(QStringLiteral("edtIVRAddress"));
    edtIVRAddress->setReadOnly(true);
    edtPhraseName = new QLineEdit(tsPhrase);
    edtPhraseName->setObjectName(QStringLiteral("edtPhraseName"));
    edtPhraseName->setReadOnly(true);
    edtPhraseName->setToolTip(QStringLiteral("The custom name of the phrase."));
    edtVoxFile = new QLineEdit(tsPhrase);
    edtVoxFile->setObjectName(QStringLiteral("edtVoxFile"));
    edtVoxFile->setReadOnly(true);
    edtVoxFile->setToolTip(QStringLiteral("Audio file name."));
    auto *files = new QHBoxLayout;
    files->addWidget(edtIVRAddress, 2);
    files->addWidget(edtPhraseName, 2);
    files->addWidget(edtVoxFile, 2);
    phrase->addRow(lblIVRAddress, files);
    fmePhrase = new TPhraseFrame(tsPhrase);
    fmePhrase->setObjectName(QStringLiteral("fmePhrase"));
    phrase->addRow(fmePhrase);

    auto *param = new QGridLayout(tsParameter);
    lblParameter = new QLabel(QStringLiteral("Call parameter"), tsParameter);
    lblParameter->setObjectName(QStringLiteral("lblParameter"));
    cbParameter = new QComboBox(tsParameter);
    cbParameter->setObjectName(QStringLiteral("cbParameter"));
    lblFormat = new QLabel(QStringLiteral("Phrase format:"), tsParameter);
    lblFormat->setObjectName(QStringLiteral("lblFormat"));
    cbFormat = new QComboBox(tsParameter);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    param->addWidget(lblParameter, 0, 0);
    param->addWidget(cbParameter, 0, 1);
    param->addWidget(lblFormat, 1, 0);
    param->addWidget(cbFormat, 1, 1);
    param->setColumnStretch(1, 1);
    param->setRowStretch(2, 1);
    params->addWidget(pcMode);

    chDlgActive = new QCheckBox(QStringLiteral("Phrase object is active"), pnlParams);
    chDlgActive->setObjectName(QStringLiteral("chDlgActive"));
    FitCheckBoxWidth(chDlgActive);
    params->addWidget(chDlgActive, 0, Qt::AlignRight);
    layout->addWidget(pnlParams);

    pnlCron = new QWidget(pnlClient);
    pnlCron->setObjectName(QStringLiteral("pnlCron"));
    auto *cron = new QVBoxLayout(pnlCron);
    cron->setContentsMargins(0, 0, 0, 0);
    lblCron = new QLabel(QStringLiteral("Timers"), pnlCron);
    lblCron->setObjectName(QStringLiteral("lblCron"));
    QFont bold = lblCron->font();
    bold.setBold(true);
    lblCron->setFont(bold);
    cron->addWidget(lblCron);
    fmeCron = new TDlgStdCronFrame(pnlCron);
    fmeCron->setObjectName(QStringLiteral("fmeCron"));
    fmeCron->setMinimumHeight(110);
    cron->addWidget(fmeCron);
    layout->addWidget(pnlCron, 1);

    fmeExits = new TDlgExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(90);
    layout->addWidget(fmeExits);

    fmePhrase->SetPhrase(nullptr);
    // The hook keeps the header's timer sign in step while timers are edited in the frame.
    if (RightLevel() > alView)
        fmeCron->OnChange = [this](TDlgStdCronFrame *) { CronsChange(); };
    else
        chDlgActive->setEnabled(false);
    // Connected only after the pages and combo boxes exist: adding the first tab already emits
    // currentChanged, and pcModeChange uses controls that are created later.
    connect(pcMode, &QTabWidget::currentChanged, this, [this] { pcModeChange(); });
    // This signal also fires when code changes the index, which is why pcModeChange blocks it
    // while it fills the box.
    connect(cbParameter, &QComboBox::currentIndexChanged, this, [this] {
        UpdateFormatList();
        UpdateOK();
    });
    // activated fires only on a user's choice, so refilling the box in UpdateFormatList does not
    // overwrite the object's format. Storing the pick at once lets UpdateFormatList find it again
    // after another parameter is chosen.
    connect(cbFormat, &QComboBox::activated, this, [this] {
        const int pos = cbFormat->currentData().toInt();
        if (TPhraseObject *o = PhraseObject(); o && pos != 0)
            o->SetOutputFormat(pos);
    });
    resize(560, 640);
}

void TfrmDlgPhrase::showEvent(QShowEvent *Event)
{
    // The caption is the base form's: the type and the object's address.
    TDlgObjBaseForm::showEvent(Event);
}

// Null before SetObject and when the browse list's current entry is not a phrase object.
TPhraseObject *TfrmDlgPhrase::PhraseObject() const
{
    return FPhraseObject;
}

bool TfrmDlgPhrase::OnParameterPage() const
{
    return pcMode->currentWidget() == tsParameter;
}

int TfrmDlgPhrase::SetObject(TBrowseList *List)
{
    auto *o = List ? dynamic_cast<TPhraseObject *>(List->Current()) : nullptr;
    // Set before anything else because the page and frame handlers called below, and those that
    // run during the modal dialog, work on it.
    FPhraseObject = o;
    if (!o)
        return TDlgObjBaseForm::SetObject(List);
    // A failed reload is reported, and the editor still opens with what the object holds.
    try {
        o->ReloadDetails(nullptr);
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    fmeExits->SetObject(o);
    imgCron->setVisible(o->HasTimers());
    TPhrase *slot = o->Phrase();
    fmeCron->SetFlowObject(o);
    fmeCron->SetOwner(slot);
    fmeCron->SetActionType(catPhraseSlot);
    fmeCron->SetTimers(slot ? slot->GetTimers() : nullptr);
    chDlgActive->setChecked(slot && slot->Enabled());
    // SetObject can run more than once on a form; a second connection would handle every click
    // twice. The setChecked above does not emit clicked, so loading the object changes nothing in
    // it.
    if (!FActiveConnected) {
        connect(chDlgActive, &QCheckBox::clicked, this, [this] { chDlgActiveClick(); });
        FActiveConnected = true;
    }
    fmePhrase->SetPhrase(slot);
    {
        // Blocked so that the page change does not run pcModeChange by itself. The explicit call
        // below runs it exactly once, even when the page was already current and no signal would
        // come.
        const QSignalBlocker block(pcMode);
        pcMode->setCurrentWidget(o->PhraseObjectType() > pokRecordedPhrase ? tsParameter : tsPhrase);
    }
    pcModeChange();
    fmePhrase->OnPhraseChanged = [this](TPhraseFrame *, TIvrItem *) { ShowPhraseItem(); };
    fmePhrase->OnPhraseCleared = [this](TPhraseFrame *) { PhraseItemChosen(); };
    ShowPhraseItem();
    // Comes last because the base call shows the form modally and returns only with its result;
    // all the controls must be filled by then.
    return TDlgObjBaseForm::SetObject(List);
}

// Prepares the page that has just become current. The parameter list and the phrase directory are
// fetched the first time their page needs them and are kept on later switches.
void TfrmDlgPhrase::pcModeChange()
{
    TPhraseObject *o = PhraseObject();
    if (!o) {
        UpdateOK();
        return;
    }
    if (OnParameterPage()) {
        // The first item added to an empty combo box becomes current and would emit
        // currentIndexChanged; the format list is updated once, below, after the right index is
        // set.
        const QSignalBlocker block(cbParameter);
        if (cbParameter->count() == 0) {
            if (TDialogFlowList *flows = o->FlowList())
                if (TCallParamList *list = flows->CallParams().GetList(fotPhrase))
                    for (int i = 0; i < list->Count(); ++i) {
                        // The items carry the parameter's address as a void pointer, so findData
                        // matches by identity. Each reader must cast it back to TCallParameter.
                        TCallParameter *p = list->GetItem(i);
                        if (!p->Hidden())
                            cbParameter->addItem(p->GuiName(), QVariant::fromValue(static_cast<void *>(p)));
                    }
        }
        // Without a parameter in the object the index stays -1, which undoes the automatic
        // selection of the first item and keeps OK disabled until the user chooses.
        int index = -1;
        if (TCallParameter *current = o->GetCallParameter()) {
            index = cbParameter->findData(QVariant::fromValue(static_cast<void *>(current)));
            // The object's own parameter may be hidden or absent from the list. It is added so
            // that it stays visible and selected; otherwise ControlsToObject would store null in
            // its place.
            if (index < 0) {
                cbParameter->addItem(current->GuiName(), QVariant::fromValue(static_cast<void *>(current)));
                index = cbParameter->count() - 1;
            }
        }
        cbParameter->setCurrentIndex(index);
        UpdateFormatList();
    } else if (!fmePhrase->IvrItems()) {
        if (TDialogFlowList *flows = o->FlowList())
            fmePhrase->SetIvrItems(&flows->GetPhraseDirectory());
    }
    UpdateOK();
}

// Offers the formats that fit the selected parameter's data type and selects the object's own
// format, or the first one when that does not fit. With data type 1 the positions are 8, 9, 10: a
// stored 9 selects index 1, while a stored 3 is not found and selects index 0. Such a fallback
// reaches the object only through ControlsToObject.
void TfrmDlgPhrase::UpdateFormatList()
{
    cbFormat->clear();
    auto *p = static_cast<TCallParameter *>(cbParameter->currentData().value<void *>());
    TPhraseObject *o = PhraseObject();
    if (p) {
        for (int pos : PhraseFormatsOfDataType(p->DataType()))
            cbFormat->addItem(PhraseFormatCaption(pos, o ? o->OutputFormatText() : QString()), pos);
        const int index = o ? cbFormat->findData(o->OutputFormat()) : -1;
        cbFormat->setCurrentIndex(index >= 0 ? index : 0);
    }
    cbFormat->setEnabled(cbFormat->count() > 0);
}

void TfrmDlgPhrase::UpdateOK()
{
    // Without the right to modify, or in read-only mode, the button's state is left as it is.
    if (RightLevel() < alModify || ReadOnlyRequested())
        return;
    // The phrase page needs no choice for OK, but the parameter page needs a selected parameter.
    btnOK->setEnabled(!OnParameterPage() || cbParameter->currentIndex() >= 0);
}

// Reads the item from the object's slot, not from the frame; without an object, slot or item the
// three fields are emptied.
void TfrmDlgPhrase::ShowPhraseItem()
{
    TPhraseObject *o = PhraseObject();
    TIvrItem *item = o && o->Phrase() ? o->Phrase()->IvrItem() : nullptr;
    edtVoxFile->setText(item ? item->SourcePhraseFile() : QString());
    edtIVRAddress->setText(item ? item->TargetPhraseFile() : QString());
    edtPhraseName->setText(item ? item->GuiName() : QString());
}

// The slot must receive the frame's item first, because ShowPhraseItem reads it back from the
// slot.
void TfrmDlgPhrase::PhraseItemChosen()
{
    TPhraseObject *o = PhraseObject();
    if (o && o->Phrase())
        o->Phrase()->SetIvrItem(fmePhrase->GetIvrItem());
    ShowPhraseItem();
}

void TfrmDlgPhrase::chDlgActiveClick()
{
    TPhraseObject *o = PhraseObject();
    TPhrase *slot = o ? o->Phrase() : nullptr;
    if (!slot)
        return;
    // Remembered before SetEnabled so that SetSaved below clears only a mark made by this click. A
    // slot with earlier unsaved changes stays marked and is not lost from the save.
    const bool wasChanged = slot->IsChanged();
    slot->SetEnabled(chDlgActive->isChecked());
    o->SetChanged();
    // Only the object's own update carries the flag.
    if (!wasChanged)
        slot->SetSaved();
}

void TfrmDlgPhrase::CronsChange()
{
    if (FPhraseObject)
        imgCron->setVisible(FPhraseObject->HasTimers());
}

// Stores the current page and clears the other mode's data, so the object never leaves here with
// both a phrase item and a call parameter set by the form. The base part goes first and runs even
// when there is no phrase object.
void TfrmDlgPhrase::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    TPhraseObject *o = PhraseObject();
    if (!o)
        return;
    TPhrase *slot = o->Phrase();
    if (OnParameterPage()) {
        o->SetPhraseObjectType(pokCallParameter);
        if (slot)
            slot->SetIvrItem(nullptr);
        o->SetCallParameter(static_cast<TCallParameter *>(cbParameter->currentData().value<void *>()));
        // An empty format box yields 0, in which case the object keeps the format it had.
        const int pos = cbFormat->currentData().toInt();
        if (pos != 0)
            o->SetOutputFormat(pos);
    } else {
        o->SetPhraseObjectType(pokRecordedPhrase);
        o->SetCallParameter(nullptr);
        if (TIvrItem *item = slot ? slot->IvrItem() : nullptr) {
            // The texts are written to the item only where they differ from what it already holds.
            if (item->SourcePhraseFile() != edtVoxFile->text())
                item->SetSourcePhraseFile(edtVoxFile->text());
            if (item->GuiName() != edtPhraseName->text())
                item->SetGuiName(edtPhraseName->text());
        }
    }
}

// A form registered earlier for this type is kept, so calling this again has no effect.
void RegisterPhraseObjectEditor()
{
    if (!FlowObjectEditor(fotPhrase))
        RegisterFlowObjectEditor(fotPhrase, [](QWidget *Owner) { return new TfrmDlgPhrase(Owner); });
}
