/*
 * Builds the window and ties its controls to one TWebSDKOrigins object, FOrigins, which holds the
 * settings being shown. The constructor gets that object and the company name, ShowSettings fills
 * the controls from them, and ShowCompanyName decides what may be edited. Edits go straight into
 * FOrigins, so SaveIfChanged, which OK, an area change and done() all use, can find there whether
 * something needs saving. The grid's rows point to origins inside FOrigins, so the editor is
 * hidden and the grid cleared before those are replaced or destroyed.
 */
#include "base/gui/controlhelpers.h"
#include "websdkfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "originsgrid.h"
#include "channels/websdk.h"
#include "connection/session/rquser.h"
#include "model/areaprops.h"
#include "model/orgarea.h"
#include "model/sysparams.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString WsCaption = QStringLiteral("Web SDK");
const QString WsOriginsCaption = QStringLiteral("Allowed origins");
const QString WsCompanyCaption = QStringLiteral("Company name in URL:s");
const QString WsEnableCaption = QStringLiteral("Enable WebAPI");
const QString WsLoadFailedHint = QStringLiteral("The allowed origins could not be read.");
const QString WsCompanyParam = QStringLiteral("pellorUrlCompanyName");

// The layout kept for the run of the program.
class TWebSDKFormData : public TOriginsFormData
{
};

} // namespace

// SetUpOrigins only installs callbacks that look at FOrigins when they run, so it may come before
// the object exists. ShowSettings comes last because it needs both the settings and the source of
// the company name.
TWebSDKForm::TWebSDKForm(QWidget *Owner, bool Multitenant) : TStandardForm(Owner), FMultitenant(Multitenant)
{
    setObjectName(QStringLiteral("WebSDKForm"));
    setWindowTitle(WsCaption);
    SetHelpKeyword(this, QStringLiteral("WebSDK"));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    auto *company = new QHBoxLayout;
    lblCompany = new QLabel(WsCompanyCaption, pnlMain);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    company->addWidget(lblCompany);
    imgWarning = new QLabel(pnlMain);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    company->addSpacing(4);
    company->addWidget(imgWarning);
    company->addStretch(1);
    layout->addLayout(company);
    chWebAPI = new QCheckBox(WsEnableCaption, pnlMain);
    chWebAPI->setObjectName(QStringLiteral("chWebAPI"));
    chWebAPI->setToolTip(QStringLiteral("Enables features like e.g. online widgets."));
    layout->addWidget(chWebAPI);
    rqgOrigins = new TRQGridFrame(pnlMain);
    rqgOrigins->setObjectName(QStringLiteral("rqgOrigins"));
    layout->addWidget(rqgOrigins, 1);

    // The warning's hint.
    imgWarning->setToolTip(
        QStringLiteral("\"%1\" has not been configured yet, so the settings below will have no effect in Quor Web "
                       "SDK.\r\n%2")
            .arg(WsCompanyCaption,
                 FMultitenant
                     ? QStringLiteral("Set this in the organisation area window, using a one time ticket for "
                                      "elevated access.")
                     : QStringLiteral("Set a valid name for the system parameter 'companyNameInURLs'.")));
    // The origins grid.
    SetUpOrigins();
    rqgOrigins->SetButtonsMode(gbmOpen);
    // The clicked signal comes from the user and not from setChecked(), so showing another area's
    // settings does not write back into the object.
    connect(chWebAPI, &QCheckBox::clicked, this, [this](bool Checked) {
        if (FOrigins)
            FOrigins->SetEnableWebApi(Checked);
        UpdateOK();
    });

    if (FMultitenant) {
        // The filter's area, and the company names of the session's areas.
        AreaFilter->setVisible(true);
        FOrigins.reset(TOrigins::Create<TWebSDKOrigins>(AreaFilter->OrgArea(), nullptr));
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        // The list puts its reads on the batch, so its values are there only after Execute;
        // ShowSettings looks them up later.
        FURLList = std::make_unique<TURLOverrideList>(CurrentUser()->Areas(), batch.get());
        if (batch)
            batch->Execute(bmBatch, true);
    } else {
        // No area; the system's company name.
        AreaFilter->setVisible(false);
        FOrigins.reset(TOrigins::Create<TWebSDKOrigins>(nullptr, nullptr));
        FParams = std::make_unique<TNamedParamList>();
        FParams->SetOwnsObjects(true);
        // The list owns the parameter and the pointer is only borrowed. Its value may be read once
        // LoadFromDB has run.
        TSystemParam *param = FParams->Add(WsCompanyParam, nullptr);
        FParams->LoadFromDB(nullptr);
        FCompanyName = param->Value();
    }

    // Runs before the filter moves. When false comes back, after Cancel or a failed save, the old
    // area stays chosen with its edits.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = SaveIfChanged(true); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) {
        // SetOrgArea reads the list again and deletes the old origins, so the grid has to let go
        // of them first.
        rqgOrigins->HideEditor();
        rqgOrigins->Clear();
        FOrigins->SetOrgArea(AreaFilter->OrgArea());
        ShowSettings();
    };
    // A modal result of 0 takes back the OK of the button, so the window stays open with the edits
    // when the save fails.
    SetClickHandler(btnOK, [this] {
        if (!SaveIfChanged(false))
            SetModalResult(0);
    });
    ShowSettings();
    resize(520, 420);
}

// The grid is a child widget and outlives the members of this class, FOrigins among them. Clearing
// it here keeps its rows from pointing to origins that are already gone.
TWebSDKForm::~TWebSDKForm()
{
    rqgOrigins->HideEditor();
    rqgOrigins->Clear();
    if (FParams)
        FParams->FreeObjects();
}

void TWebSDKForm::SetUpOrigins()
{
    FOkRule = std::make_unique<TOriginsOkRule>(btnOK, rqgOrigins);
    edtOrigin = SetUpOriginsGrid(
        *rqgOrigins, WsOriginsCaption, nullptr,
        [this](int ARow, const QString &OldVal, const QString &NewVal) {
            OriginEdited(ARow, OldVal, NewVal);
        },
        [this]() -> TOrigins * { return FOrigins.get(); }, [this] { QueueUpdateOK(); },
        [this] { OriginsExport(); });
    rqgOrigins->OnCellHint = [this](TRQGridFrame *Sender, int, int ARow, TGridHintInfo &Hint) {
        // A failed read comes before anything about a single row. After that an invalid value is
        // reported before a duplicate, and a row without an origin, or with a deleted one, gets no
        // hint from here.
        if (FOrigins && FOrigins->OriginsLoadFailed()) {
            Hint.HintStr = WsLoadFailedHint;
            return;
        }
        const auto *origin = static_cast<const TOrigin *>(Sender->RQObjects(ARow));
        QString err;
        if (origin && !origin->IsDeleted() && !TOrigin::ValidValue(origin->Value(), err))
            Hint.HintStr = err;
        else if (origin && !origin->IsDeleted() && origin->IsDuplicate())
            Hint.HintStr = QStringLiteral("Duplicate %1").arg(QStringLiteral("Origin").toLower());
    };
}

TRQObject *TWebSDKForm::FilterArea() const
{
    return FMultitenant ? AreaFilter->OrgArea() : nullptr;
}

// Shows the state of FOrigins again from the start; used at opening, after an area change and
// after a save.
void TWebSDKForm::ShowSettings()
{
    FillOriginsGrid(*rqgOrigins, FOrigins.get());
    {
        const QSignalBlocker block(chWebAPI);
        chWebAPI->setChecked(FOrigins && FOrigins->EnableWebApi());
    }
    if (FMultitenant) {
        // Cleared first, so an area without an entry does not keep the name of the one before:
        // going from "north" to an area with no entry gives an empty name and the warning.
        FCompanyName.clear();
        const TRQObject *area = FilterArea();
        for (int i = 0; area && FURLList && i < FURLList->Count(); ++i) {
            const TRQObject *item = FURLList->GetRQObject(i);
            // Areas are matched by database name, since the entry and the filter may hold
            // different objects for the same area.
            if (item && item->DBName() == area->DBName())
                FCompanyName = item->Value();
        }
    }
    ShowCompanyName();
    UpdateOK();
}

void TWebSDKForm::ShowCompanyName()
{
    const bool named = !FCompanyName.isEmpty();
    lblCompany->setText(named ? WsCompanyCaption + QStringLiteral(" \u2013 ") + FCompanyName : WsCompanyCaption);
    imgWarning->setVisible(!named);
    chWebAPI->setEnabled(named);
    // The company name locks both controls, a failed read only the grid. With a name set and the
    // origins unread, the switch can still be used.
    const bool unread = FOrigins && FOrigins->OriginsLoadFailed();
    rqgOrigins->SetReadOnly(!named || unread);
    rqgOrigins->setToolTip(unread ? WsLoadFailedHint : QString());
    rqgOrigins->RefreshButtons();
}

void TWebSDKForm::OriginEdited(int ARow, const QString &OldVal, const QString &NewVal)
{
    if (!FOrigins)
        return;
    OriginCellLeft(*rqgOrigins, *FOrigins, ARow, OldVal, NewVal);
    UpdateOK();
}

void TWebSDKForm::QueueUpdateOK()
{
    FOkRule->Queue();
}

void TWebSDKForm::UpdateOK()
{
    FOkRule->Update();
}

// Gives the lines that stand above the exported list, such as "Organisation area: South" and
// "Enable WebAPI: x". A switch that is off leaves the part after the colon empty.
QStringList TWebSDKForm::OriginsExportHeader() const
{
    QStringList header;
    if (FMultitenant)
        header << QStringLiteral("%1: %2").arg(QStringLiteral("Organisation area"),
                                               FilterArea() ? FilterArea()->GuiName() : QString());
    header << QStringLiteral("%1: %2").arg(WsCompanyCaption, FCompanyName)
           << QStringLiteral("%1: %2").arg(WsEnableCaption, FOrigins && FOrigins->EnableWebApi() ? QStringLiteral("x")
                                                                                              : QString());
    return header;
}

QString TWebSDKForm::OriginsExportFileName() const
{
    return MakeFileName(windowTitle());
}

void TWebSDKForm::OriginsExport()
{
    rqgOrigins->SetExportFileName(OriginsExportFileName());
    rqgOrigins->FileExport(OriginsExportFileName(), OriginsExportHeader());
}

// True means that the caller may go on: saved, nothing to save, or the user chose not to save.
// With Ask false the save is made without the question.
bool TWebSDKForm::SaveIfChanged(bool Ask)
{
    // Text still in the open editor is not in the list yet; without this commit it would be missed
    // when looking for changes.
    rqgOrigins->CommitEditor();
    bool saved = false;
    if (!SaveOriginsIfChanged(FOrigins.get(), Ask, QMessageBox::Critical, saved))
        return false;
    // A save can free origins that were marked as deleted, so the grid is filled again from what
    // is left.
    if (saved)
        ShowSettings();
    return true;
}

void TWebSDKForm::done(int Result)
{
    // FormCloseQuery: OK has saved already; any other close asks.
    if (Result != ModalResultOk && !SaveIfChanged(true))
        return;
    rqgOrigins->HideEditor();
    TStandardForm::done(Result);
}

// The holder is created before the base class is asked for it, so that the grid's layout has
// somewhere to be kept. The cast skips that part if the data is of another type.
TFormData *TWebSDKForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TWebSDKFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TWebSDKFormData *>(d))
        my->Keep(*rqgOrigins);
    return d;
}

void TWebSDKForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TWebSDKFormData *>(Data);
    if (my)
        my->Restore(*rqgOrigins);
}
