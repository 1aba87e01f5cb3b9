/*
 * Builds the editor of an input object on top of the common input form and carries values between
 * the object and the controls. SetObject reads the object, chooses the mode tab, fills the
 * parameter choice and then shows the default values; ControlsToObject writes them back. The
 * current tab of pcMode is the input mode itself: it decides which parameters FillCallParams
 * offers, and a tab change fills them again. With an object set, a fill ends in cbCallParamChange,
 * which binds both default editors to the chosen parameter and notes its value for KeepParameter
 * to put back.
 */
#include "inputform.h"

#include "callparameditor.h"
#include "exitsframe.h"

#include "flows/callparam.h"
#include "flows/inputobject.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString &InputModeHint()
{
    static const QString text = QStringLiteral("Select DTMF or Voice input mode by selecting desired tab.");
    return text;
}

// The warning on the voice page: a red badge as large as a tab icon.
QIcon InputVoiceWarning()
{
    // Without an icon list or picture the result is an empty icon, so the tab merely lacks its
    // badge. The ratio is kept: a 16 by 8 picture becomes 12 by 6.
    TIconList *icons = IconList();
    const QPixmap badge = icons ? icons->ilHintIcons.Image(3) : QPixmap();
    return badge.isNull() ? QIcon() : QIcon(badge.scaled(12, 12, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

TfrmDialogInput::TfrmDialogInput(QWidget *Owner) : TfrmDialogInputBase(Owner)
{
    setObjectName(QStringLiteral("frmDialogInput"));
    lblCondition = new QLabel(QStringLiteral("Condition"), tabMisc);
    lblCondition->setObjectName(QStringLiteral("lblCondition"));
    edtCondition = new QLineEdit(tabMisc);
    edtCondition->setObjectName(QStringLiteral("edtCondition"));
    lblCondition->setBuddy(edtCondition);
    lblDefInvalid = new QLabel(QStringLiteral("Default value at \"invalid\""), tabMisc);
    lblDefInvalid->setObjectName(QStringLiteral("lblDefInvalid"));
    cpeDefInvalid = new TfmeCallParamEditor(tabMisc);
    cpeDefInvalid->setObjectName(QStringLiteral("cpeDefInvalid"));
    lblDefTimeout = new QLabel(QStringLiteral("Default value at \"timeout\""), tabMisc);
    lblDefTimeout->setObjectName(QStringLiteral("lblDefTimeout"));
    cpeDefTimeout = new TfmeCallParamEditor(tabMisc);
    cpeDefTimeout->setObjectName(QStringLiteral("cpeDefTimeout"));
    // The casts give the braced list one element type; a label pointer and an edit pointer alone
    // would not deduce one.
    for (QWidget *w : {static_cast<QWidget *>(lblCondition), static_cast<QWidget *>(edtCondition)})
        w->setToolTip(QStringLiteral("Condition for valid input"));
    for (QWidget *w : {static_cast<QWidget *>(lblDefTimeout), static_cast<QWidget *>(cpeDefTimeout)})
        w->setToolTip(QStringLiteral("Value to use if input is timed out"));
    for (QWidget *w : {static_cast<QWidget *>(lblDefInvalid), static_cast<QWidget *>(cpeDefInvalid)})
        w->setToolTip(QStringLiteral("Value to use if input is invalid"));
    for (TfmeCallParamEditor *e : {cpeDefInvalid, cpeDefTimeout})
        e->OnChange = [this](TfmeCallParamEditor *Sender) { KeepParameter(Sender); };

    pcMode = new QTabWidget(tabMisc);
    pcMode->setObjectName(QStringLiteral("pcMode"));
    pcMode->setToolTip(InputModeHint());
    // Both pages start without a parent; addTab hands them to the tab widget, which then owns
    // them.
    tsVoice = new QWidget;
    tsVoice->setObjectName(QStringLiteral("tsVoice"));
    auto *voice = new QGridLayout(tsVoice);
    txtRecTime = new QLabel(QStringLiteral("Rec. time"), tsVoice);
    txtRecTime->setObjectName(QStringLiteral("txtRecTime"));
    sedRecTime = new TSpinEdit(tsVoice);
    sedRecTime->setObjectName(QStringLiteral("sedRecTime"));
    sedRecTime->SetMinValue(0);
    sedRecTime->SetMaxValue(999);
    sedRecTime->setFixedWidth(50);
    for (QWidget *w : {static_cast<QWidget *>(txtRecTime), static_cast<QWidget *>(sedRecTime)})
        w->setToolTip(QStringLiteral("Max recording time, in seconds"));
    rgDistrib = new QGroupBox(QStringLiteral("Phrase distribution"), tsVoice);
    rgDistrib->setObjectName(QStringLiteral("rgDistrib"));
    rgDistrib->setToolTip(QStringLiteral("Selects how the phrase is distributed among IVR machines"));
    auto *distrib = new QVBoxLayout(rgDistrib);
    // Both buttons have the group box as parent and so exclude each other; SetObject needs to
    // check only one.
    rbDirect = new QRadioButton(QStringLiteral("Direct"), rgDistrib);
    rbDirect->setObjectName(QStringLiteral("rbDirect"));
    rbOrdered = new QRadioButton(QStringLiteral("Ordered"), rgDistrib);
    rbOrdered->setObjectName(QStringLiteral("rbOrdered"));
    distrib->addWidget(rbDirect);
    distrib->addWidget(rbOrdered);
    voice->addWidget(txtRecTime, 0, 0);
    voice->addWidget(sedRecTime, 0, 1, Qt::AlignRight);
    voice->addWidget(rgDistrib, 1, 0, 1, 2);
    voice->setRowStretch(2, 1);
    tsDTMF = new QWidget;
    tsDTMF->setObjectName(QStringLiteral("tsDTMF"));
    pcMode->addTab(tsVoice, QStringLiteral("Voice"));
    pcMode->addTab(tsDTMF, QStringLiteral("DTMF"));
    LayoutDTMFPage();

    // The call parameter, the condition and the defaults above, the mode and the control characters below.
    QGridLayout *misc = MiscLayout();
    // The panel is hidden only after LayoutDTMFPage has moved its controls away, because a control
    // still inside it would vanish with it.
    misc->removeWidget(TimingsPanel());
    TimingsPanel()->hide();
    misc->removeWidget(gbCharacters);
    misc->addWidget(lblCondition, 1, 0);
    misc->addWidget(edtCondition, 1, 1, 1, 2);
    misc->addWidget(lblDefInvalid, 2, 0);
    misc->addWidget(cpeDefInvalid, 2, 1, 1, 2);
    misc->addWidget(lblDefTimeout, 3, 0);
    misc->addWidget(cpeDefTimeout, 3, 1, 1, 2);
    misc->addWidget(pcMode, 4, 0, 1, 2, Qt::AlignTop);
    misc->addWidget(gbCharacters, 4, 2, Qt::AlignTop);

    // The exits.
    auto *exits = new QVBoxLayout(tabExits);
    fmeExits = new TDlgExitsFrame(tabExits);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    exits->addWidget(fmeExits);

    // Connected after the pages were added: the first addTab already changes the current tab and
    // would run FillCallParams in the middle of construction.
    connect(pcMode, &QTabWidget::currentChanged, this, [this] { FillCallParams(); });
    resize(620, 640);
}

TfrmDialogInput::~TfrmDialogInput()
{
    delete FVoiceParams;
}

void TfrmDialogInput::ReleaseObjects()
{
    fmeExits->Clear();
    TfrmDialogInputBase::ReleaseObjects();
}

void TfrmDialogInput::LayoutDTMFPage()
{
    // The timings start in row 0 and must end by row 2, since the check box takes row 3. Row 4 is
    // empty and takes up the spare height.
    auto *dtmf = new QGridLayout(tsDTMF);
    MoveTimings(dtmf, 0);
    dtmf->addWidget(chFlushDTMF, 3, 0, 1, 2);
    dtmf->setRowStretch(4, 1);
    // Each call puts its second widget behind its first, so the chain is built from front to back.
    QWidget::setTabOrder(sedMaxFirst, sedMaxSpace);
    QWidget::setTabOrder(sedMaxSpace, sedMaxChars);
    QWidget::setTabOrder(sedMaxChars, chFlushDTMF);
}

bool TfrmDialogInput::OnVoicePage() const
{
    return pcMode->currentWidget() == tsVoice;
}

// Returns the same list on later calls. Nothing is kept while there is no object, so a call made
// too early returns null and a later one still builds the list. An object without a parameter list
// gives an empty list, not null.
TCallParamList *TfrmDialogInput::VoiceParams()
{
    if (!FVoiceParams && FInputObject) {
        FVoiceParams = new TCallParamList;
        TCallParamList *all = FInputObject->GetCallParameters();
        for (int i = 0; all && i < all->Count(); ++i) {
            TCallParameter *p = all->GetItem(i);
            if (p->DataType() == cpdString && p->ValueSetSource() == stNone)
                FVoiceParams->Add(p);
        }
    }
    return FVoiceParams;
}

int TfrmDialogInput::SetObject(TBrowseList *List)
{
    // A null list or a current entry of another type gives null; then the object's values are
    // skipped and only the input base does its part.
    FInputObject = List ? dynamic_cast<TInputObject *>(List->Current()) : nullptr;
    if (TInputObject *o = FInputObject) {
        ReadAgain(o);
        fmeExits->SetObject(o);
        sedRecTime->SetValue(o->MaxTimeFirstChar());
        {
            // Changing the tab would run FillCallParams while the box still holds the previous
            // object's choice. The fill is made below instead, once the box is empty.
            const QSignalBlocker block(pcMode);
            pcMode->setCurrentWidget(o->InputType() == itDtmf ? tsDTMF : tsVoice);
        }
        (o->PhraseDistribution() == pdOrdered ? rbOrdered : rbDirect)->setChecked(true);
        edtCondition->setText(o->ConditionDescription());
    }
    // The parameter decides the value editors' controls: the defaults are shown once it is chosen (the
    // input base fills the choice again and the editors keep their texts).
    cbCallParam->clear();
    if (FInputObject) {
        // The box was just emptied, so this fill starts from the object's own parameter.
        FillCallParams();
        cpeDefInvalid->SetValue(FInputObject->InvalidDefaultValue());
        cpeDefTimeout->SetValue(FInputObject->TimeoutDefaultValue());
    }
    return TfrmDialogInputBase::SetObject(List);
}

void TfrmDialogInput::FillCallParams()
{
    if (!FInputObject) {
        TfrmDialogInputBase::FillCallParams();
        return;
    }
    // Taken before the box is cleared. A tab change thus keeps what the user chose, while an empty
    // box falls back to the object's stored parameter.
    TCallParameter *current = cbCallParam->count() > 0 ? ChosenParameter() : FInputObject->GetCallParameter();
    {
        // Clearing and adding move the current index again and again. With the signals blocked,
        // the dependent controls follow once, through the call at the end.
        const QSignalBlocker block(cbCallParam);
        cbCallParam->clear();
        TCallParamList *list = OnVoicePage() ? VoiceParams() : FInputObject->GetCallParameters();
        for (int i = 0; list && i < list->Count(); ++i)
            AddCallParamItem(list->GetItem(i), false);
        SelectCallParam(current);
    }
    cbCallParam->setEnabled(cbCallParam->count() > 0 && MayModify());
    lblCallParam->setEnabled(cbCallParam->isEnabled());
    cbCallParamChange();
}

// Brings everything that depends on the chosen parameter into line with it. The tab matters too: a
// non-string parameter chosen on the DTMF page gets the badge as soon as the voice page is
// current.
void TfrmDialogInput::cbCallParamChange()
{
    TCallParameter *p = ChosenParameter();
    const bool warn = OnVoicePage() && p && p->DataType() != cpdString;
    pcMode->setTabIcon(pcMode->indexOf(tsVoice), warn ? InputVoiceWarning() : QIcon());
    pcMode->setToolTip(warn ? QStringLiteral("For voice mode, a string type parameter must be selected") : InputModeHint());
    cbCallParam->setToolTip(CallParamHint(p));
    // The texts are taken before binding and set again afterwards, so typed defaults survive a
    // change of parameter.
    const QString invalid = cpeDefInvalid->GetText();
    const QString timeout = cpeDefTimeout->GetText();
    for (TfmeCallParamEditor *e : {cpeDefInvalid, cpeDefTimeout})
        if (e->Parameter() != p)
            e->Bind(p);
    // This is the state KeepParameter restores, so it has to be noted before the editors can
    // report a change. Without a parameter the old note stays, and KeepParameter returns before
    // using it.
    if (p) {
        FBoundValue = p->Value();
        FBoundSaved = p->IsSaved();
    }
    cpeDefInvalid->SetValue(invalid);
    cpeDefTimeout->SetValue(timeout);
    TfrmDialogInputBase::cbCallParamChange();
}

// Example: the parameter holds 5 and is saved, and the user enters 9 as the time-out default. The
// parameter is set back to 5 and marked saved, while the editor goes on showing 9 for
// ControlsToObject.
void TfrmDialogInput::KeepParameter(TfmeCallParamEditor *Editor)
{
    TCallParameter *p = Editor->Parameter();
    if (!p)
        return;
    // The saved mark comes after the value, as setting a value may mark the parameter changed. One
    // that had unsaved changes before does not get the mark.
    p->SetValue(FBoundValue);
    if (FBoundSaved)
        p->SetSaved();
}

void TfrmDialogInput::ControlsToObject()
{
    TfrmDialogInputBase::ControlsToObject();
    TInputObject *o = FInputObject;
    if (!o)
        return;
    // In voice mode MaxTimeFirstChar carries the recording time, so sedRecTime is written only on
    // this page and leaves the DTMF timing alone otherwise.
    if (OnVoicePage()) {
        o->SetInputType(itVoice);
        o->SetMaxTimeFirstChar(sedRecTime->Value());
        o->SetPhraseDistribution(rbOrdered->isChecked() ? pdOrdered : pdDirect);
    } else {
        // The DTMF controls were written by the input base; the distribution stays as it is.
        o->SetInputType(itDtmf);
    }
    // The condition and both defaults apply to either mode. The editors' texts are the only place
    // where the new defaults are held until now.
    o->SetConditionDescription(edtCondition->text());
    o->SetTimeoutDefaultValue(cpeDefTimeout->GetText());
    o->SetInvalidDefaultValue(cpeDefInvalid->GetText());
}
