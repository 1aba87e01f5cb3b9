#include "jsapiform.h"

#include "agentapp/jsapiorigins.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "channels/gui/originsgrid.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/editleft.h"
#include "shell/kit/gridframe.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString JsCaption = QStringLiteral("Agent Interface - JSAPI");
const QString JsOriginsCaption = QStringLiteral("Allowed origins");
const QString JsNoOriginCaption = QStringLiteral("Allow missing origin");
const QString JsScriptCaption = QStringLiteral("Script-URL");
const QString JsLoadFailedHint = QStringLiteral("The allowed origins could not be read.");

// The characters of a script address.
bool JsScriptChar(char16_t C)
{
    return C == u'!' || C == u'$' || (C >= u'&' && C <= u')') || (C >= u'+' && C <= u';') || C == u'=' ||
           (C >= u'?' && C <= u'Z') || C == u'_' || (C >= u'a' && C <= u'z');
}

class TJSAPIFormData : public TOriginsFormData
{
};

} // namespace

TJSAPIForm::TJSAPIForm(QWidget *Owner, bool Multitenant) : TStandardForm(Owner), FMultitenant(Multitenant)
{
    setObjectName(QStringLiteral("JSAPIForm"));
    setWindowTitle(JsCaption);

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    cggItems = new TRQGridFrame(pnlMain);
    cggItems->setObjectName(QStringLiteral("cggItems"));
    layout->addWidget(cggItems, 1);
    chNoOriginOK = new QCheckBox(JsNoOriginCaption, pnlMain);
    chNoOriginOK->setObjectName(QStringLiteral("chNoOriginOK"));
    layout->addWidget(chNoOriginOK);
    auto *script = new QHBoxLayout;
    lblScript = new QLabel(JsScriptCaption, pnlMain);
    lblScript->setObjectName(QStringLiteral("lblScript"));
    edtScript = new QLineEdit(pnlMain);
    edtScript->setObjectName(QStringLiteral("edtScript"));
    lblScript->setBuddy(edtScript);
    KeepTypedChars(edtScript, JsScriptChar, true);
    script->addWidget(lblScript);
    script->addWidget(edtScript, 1);
    layout->addLayout(script);

    SetUpOrigins();
    cggItems->SetButtonsMode(gbmOpen);
    connect(chNoOriginOK, &QCheckBox::clicked, this, [this](bool Checked) {
        if (FOrigins)
            FOrigins->SetAcceptNoOriginHeader(Checked);
        UpdateOK();
    });
    OnEditLeft(edtScript, [this] {
        if (FOrigins)
            FOrigins->SetScriptUrl(edtScript->text());
    });

    AreaFilter->setVisible(FMultitenant);
    FOrigins.reset(TOrigins::Create<TJSAPIOrigins>(FilterArea(), nullptr));
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = SaveIfChanged(true); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) {
        cggItems->HideEditor();
        cggItems->Clear();
        FOrigins->SetOrgArea(FilterArea());
        ShowSettings();
    };
    SetClickHandler(btnOK, [this] {
        if (!SaveIfChanged(false))
            SetModalResult(0);
    });
    btnOK->setEnabled(false);
    AssignAccelerators(this);
    ShowSettings();
    resize(520, 420);
}

TJSAPIForm::~TJSAPIForm()
{
    cggItems->HideEditor();
    cggItems->Clear();
}

void TJSAPIForm::SetUpOrigins()
{
    FOkRule = std::make_unique<TOriginsOkRule>(btnOK, cggItems);
    edtOrigin = SetUpOriginsGrid(
        *cggItems, JsOriginsCaption, TJSAPIOrigins::ValidOrigin,
        [this](int ARow, const QString &OldVal, const QString &NewVal) {
            OriginEdited(ARow, OldVal, NewVal);
        },
        [this]() -> TOrigins * { return FOrigins.get(); }, [this] { QueueUpdateOK(); }, [this] { Export(); });
    cggItems->OnCellHint = [this](TRQGridFrame *Sender, int, int ARow, TGridHintInfo &Hint) {
        if (FOrigins && FOrigins->OriginsLoadFailed()) {
            Hint.HintStr = JsLoadFailedHint;
            return;
        }
        const auto *origin = static_cast<const TOrigin *>(Sender->RQObjects(ARow));
        if (!origin || origin->IsDeleted())
            return;
        QString err;
        if (!TOrigin::ValidValue(origin->Value(), err) || !TJSAPIOrigins::ValidOrigin(origin->Value(), err))
            Hint.HintStr += QStringLiteral("\n") + err;
        else if (origin->IsDuplicate())
            Hint.HintStr += QStringLiteral("\n") + QStringLiteral("Duplicate %1").arg(QStringLiteral("Origin").toLower());
    };
}

TRQObject *TJSAPIForm::FilterArea() const
{
    return FMultitenant ? AreaFilter->OrgArea() : nullptr;
}

void TJSAPIForm::ShowSettings()
{
    FillOriginsGrid(*cggItems, FOrigins.get());
    {
        const QSignalBlocker blockCheck(chNoOriginOK);
        const QSignalBlocker blockScript(edtScript);
        chNoOriginOK->setChecked(FOrigins && FOrigins->AcceptNoOriginHeader());
        edtScript->setText(FOrigins ? FOrigins->ScriptUrl() : QString());
    }
    const bool unread = FOrigins && FOrigins->OriginsLoadFailed();
    cggItems->SetReadOnly(unread);
    cggItems->setToolTip(unread ? JsLoadFailedHint : QString());
    cggItems->RefreshButtons();
    UpdateOK();
}

void TJSAPIForm::OriginEdited(int ARow, const QString &OldVal, const QString &NewVal)
{
    if (!FOrigins)
        return;
    OriginCellLeft(*cggItems, *FOrigins, ARow, OldVal, NewVal, TJSAPIOrigins::ValidOrigin);
    UpdateOK();
}

void TJSAPIForm::QueueUpdateOK()
{
    FOkRule->Queue();
}

void TJSAPIForm::UpdateOK()
{
    FOkRule->Update();
}

QStringList TJSAPIForm::ExportHeader() const
{
    QStringList header;
    if (FMultitenant)
        header << QStringLiteral("%1: %2").arg(QStringLiteral("Organisation area"),
                                               FilterArea() ? FilterArea()->GuiName() : QString());
    header << QStringLiteral("%1: %2").arg(JsScriptCaption, FOrigins ? FOrigins->ScriptUrl() : QString())
           << QStringLiteral("%1: %2").arg(JsNoOriginCaption, FOrigins && FOrigins->AcceptNoOriginHeader()
                                                                   ? QStringLiteral("x")
                                                                   : QString());
    return header;
}

void TJSAPIForm::Export()
{
    const QString name = MakeFileName(windowTitle());
    cggItems->SetExportFileName(name);
    // The caption is the export's title line.
    cggItems->SetExportTitleLine(windowTitle());
    cggItems->FileExport(name, ExportHeader());
}

bool TJSAPIForm::SaveIfChanged(bool Ask)
{
    cggItems->CommitEditor();
    if (FOrigins && edtScript->hasFocus())
        FOrigins->SetScriptUrl(edtScript->text());
    bool saved = false;
    if (!SaveOriginsIfChanged(FOrigins.get(), Ask, QMessageBox::Information, saved))
        return false;
    if (saved)
        ShowSettings();
    return true;
}

void TJSAPIForm::done(int Result)
{
    // OK has saved already; any other close asks.
    if (Result != ModalResultOk && !SaveIfChanged(true))
        return;
    cggItems->HideEditor();
    TStandardForm::done(Result);
}

TFormData *TJSAPIForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TJSAPIFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TJSAPIFormData *>(d))
        my->Keep(*cggItems);
    return d;
}

void TJSAPIForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TJSAPIFormData *>(Data);
    if (my)
        my->Restore(*cggItems);
}
