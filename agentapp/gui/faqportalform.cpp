/*
 * Edits the portals of one organisation area in a grid whose cells are written straight into the
 * portal objects of FList. LoadArea fills the list and hands it to FBinding, which builds the rows
 * and applies the column rules set in SetUpGrid. SaveChanges is the gate that OK, an area change
 * and any other close pass through, and its result decides whether they go on. Grid and binding
 * refer to objects the list owns, so they are detached or cleaned before objects go away.
 */
#include "base/gui/controlhelpers.h"
#include "faqportalform.h"

#include "agentapp/faqportal.h"
#include "agentapp/gui/gridsteps.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString FpNameCaption = QStringLiteral("Name");
const QString FpUrlCaption = QStringLiteral("Portal name - Quor Knowledge portal");
const QString FpGuideUrlCaption = QStringLiteral("Interface name - Quor Online widget");

// The cast is unchecked: it holds because the rows come from FList or from CreateObject, which
// makes TFAQPortal objects.
TFAQPortal &Portal(TRQObject &Obj)
{
    return static_cast<TFAQPortal &>(Obj);
}

const TFAQPortal &Portal(const TRQObject &Obj)
{
    return static_cast<const TFAQPortal &>(Obj);
}

// A name: ' '..'~', 161..172 and 174..255.
bool FpNameChar(char16_t c)
{
    // The gaps leave out DEL, the C1 controls and the no-break space (127..160) and the soft
    // hyphen (173), which would be invisible or pass for a plain space.
    return (c >= u' ' && c <= u'~') || (c >= 161 && c <= 172) || (c >= 174 && c <= 255);
}

// An address: '!', '$', '&'..')', '+'..';', '=', '?'..'Z', '_', 'a'..'z'.
bool FpUrlChar(char16_t c)
{
    return c == u'!' || c == u'$' || (c >= u'&' && c <= u')') || (c >= u'+' && c <= u';') || c == u'=' ||
           (c >= u'?' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
}

class TFAQPortalFormData : public TFormData
{
public:
    QList<int> ColWidths;
    TGridButtonsMode Buttons = gbmClosed;
};

} // namespace

TFAQPortalForm::TFAQPortalForm(QWidget *Owner) : TStandardForm(Owner), FList(std::make_unique<TFAQPortalList>())
{
    setObjectName(QStringLiteral("FAQPortalForm"));
    // A window title does not interpret the mnemonic mark, so it is taken out and the title reads
    // "Quor Knowledge".
    setWindowTitle(QStringLiteral("Quor Kno&wledge").remove(QLatin1Char('&')));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    cggPortals = new TRQGridFrame(pnlMain);
    cggPortals->setObjectName(QStringLiteral("cggPortals"));
    layout->addWidget(cggPortals, 1);
    SetUpGrid();
    cggPortals->SetButtonsMode(gbmClosed);

    // A cancelled question or a failed save vetoes the change, so LoadArea never replaces a list
    // the user still wants to edit.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = SaveChanges(true); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    // Resetting the modal result after a failed save keeps the window open; done() relies on this
    // save and does not repeat it for OK.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges(false))
            SetModalResult(0);
    });
    LoadArea();
    resize(720, 360);
}

// FList is destroyed before the child widgets, so the grid and the binding must let go of its
// portals here.
TFAQPortalForm::~TFAQPortalForm()
{
    cggPortals->HideEditor();
    cggPortals->Clear();
    FBinding->SetList(nullptr);
}

void TFAQPortalForm::SetUpGrid()
{
    edtName = new QLineEdit(cggPortals);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->hide();
    KeepTypedChars(edtName, FpNameChar, false);
    // One editor serves both address columns, so its length limit and character filter hold for
    // both.
    edtURL = new QLineEdit(cggPortals);
    edtURL->setObjectName(QStringLiteral("edtURL"));
    edtURL->setMaxLength(1024);
    edtURL->hide();
    KeepTypedChars(edtURL, FpUrlChar, false);

    FBinding = new TListEditor(cggPortals);
    // The area is read when a row is created, not here, so a new portal belongs to the area
    // selected at that moment.
    FBinding->CreateObject = [this] {
        return new TFAQPortal(0, QString(), AreaFilter->OrgArea(), QString(), QString(), true);
    };

    TEditorColumn name = GuiNameColumn(FpNameCaption);
    name.Editor = edtName;
    name.Required = true;
    name.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        Err = NameMessage(o, v);
        return Err.isEmpty();
    };
    const auto canEdit = [](const TRQObject &o) { return !o.IsDeleted(); };
    name.CanEdit = canEdit;
    TEditorColumn url;
    url.Caption = FpUrlCaption;
    url.Editor = edtURL;
    url.Required = true;
    url.CanEdit = canEdit;
    url.Text = [](const TRQObject &o) { return Portal(o).Url(); };
    // The empty value is caught first to get its own message; anything else is judged by
    // ValidValue.
    url.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        if (!v.isEmpty())
            return TFAQPortal::ValidValue(v, Err);
        Err = QStringLiteral("Missing value");
        return false;
    };
    url.Write = [](TRQObject &o, const QString &v) { Portal(o).SetUrl(v); };
    // Copied once the address column is complete, so it shares the editor and the CanEdit rule; an
    // empty value is no longer refused here as missing.
    TEditorColumn guideUrl = url;
    guideUrl.Caption = FpGuideUrlCaption;
    guideUrl.Required = false;
    guideUrl.Rule = [](const TRQObject &, const QString &v, QString &Err) { return TFAQPortal::ValidValue(v, Err); };
    guideUrl.Elastic = 1;
    guideUrl.Text = [](const TRQObject &o) { return Portal(o).GuideDisplayUrl(); };
    guideUrl.Write = [](TRQObject &o, const QString &v) { Portal(o).SetGuideDisplayUrl(v); };
    // The order must match TFAQPortalColumn, because the handlers below compare ACol with its
    // values.
    FBinding->SetColumns({name, url, guideUrl});
    // The empty row takes a name only.
    const TEditQueryEvent bindingQuery = cggPortals->OnEditQuery();
    // The handler installed so far is wrapped, not lost: it decides first, and this one can only
    // withdraw the permission. A row without an object is the empty last row.
    cggPortals->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (!Sender->RQObjects(ARow) && ACol != fpcName)
            CanEdit = false;
    });
    // A name another portal has is a duplicate, not merely invalid.
    const auto bindingCheck = cggPortals->OnValueCheck;
    cggPortals->OnValueCheck = [this, bindingCheck](TRQGridFrame *Sender, int ACol, int ARow,
                                                    TValueState &State) {
        if (bindingCheck)
            bindingCheck(Sender, ACol, ARow, State);
        const TRQObject *obj = Sender->RQObjects(ARow);
        if (ACol == fpcName && State == vsInvalid && obj && IsDuplicateName(*obj, Sender->Cells(ACol, ARow)))
            State = vsDuplicate;
    };
    // A name accepted on the empty row makes the portal; its address is typed next.
    OpenNextOnNewRow(cggPortals, fpcName, fpcUrl);
    cggPortals->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        const TRQObject *obj = ARow >= TRQGridFrame::FixedRows() ? Sender->RQObjects(ARow) : nullptr;
        if (obj && !obj->IsDeleted())
            if (const QString msg = FBinding->CellMessage(ACol, ARow); !msg.isEmpty())
                Hint.HintStr = msg;
    };
}

// The portal itself is skipped, so keeping its name is no conflict, and deleted or removed portals
// free theirs. The comparison is case-sensitive: "Help" and "help" can coexist.
bool TFAQPortalForm::IsDuplicateName(const TRQObject &Obj, const QString &Name) const
{
    for (TRQObject *other : *FList)
        if (other != &Obj && !other->IsDeleted() && !other->IsRemoved() && other->GuiName() == Name)
            return true;
    return false;
}

// An empty result means the name is accepted. The general name rule goes first, with a fallback
// text in case it refuses without a reason.
QString TFAQPortalForm::NameMessage(const TRQObject &Obj, const QString &Name) const
{
    QString err;
    if (!Obj.CheckGuiName(Name, err))
        return err.isEmpty() ? QStringLiteral("Invalid value for %1").arg(FpNameCaption) : err;
    if (IsDuplicateName(Obj, Name))
        return QStringLiteral("The name \"%1\" is already in use.").arg(Name);
    return QString();
}

// The editor, the rows and the binding are released before FreeObjects, as they would otherwise
// point at portals that are gone.
void TFAQPortalForm::LoadArea()
{
    cggPortals->HideEditor();
    cggPortals->Clear();
    FBinding->SetList(nullptr);
    FList->FreeObjects();
    const auto show = [this](bool Loaded) {
        // An area whose portals could not be read takes no new ones.
        cggPortals->SetReadOnly(!Loaded);
        FBinding->SetList(FList.get());
        FBinding->Fill(true);
        // Without stored widths the columns start fitted; the last one takes the rest.
        FitFilledColumns(cggPortals, FormData() != nullptr);
    };
    try {
        FList->LoadFromDB(AreaFilter->OrgArea());
    } catch (const ERQException &e) {
        // Whatever was read before the failure is dropped, so the grid shows an empty read-only
        // list rather than part of the area.
        FList->FreeObjects();
        show(false);
        AdminEventsException(e, QStringLiteral("n/a"), QStringLiteral("TFAQPortalForm"));
        return;
    }
    show(true);
}

// True means the caller may go on, not that everything was saved: after "No" the changes are still
// in the list and vanish when the caller reloads it or closes the window.
bool TFAQPortalForm::SaveChanges(bool Ask)
{
    // Text still in the open cell editor must reach its portal first, or Modified() would miss it.
    cggPortals->CommitEditor();
    if (!FBinding->Modified())
        return true;
    if (Ask) {
        const auto answer =
            RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::No)
            return true;
        if (answer != QMessageBox::Yes)
            return false;
    }
    // Checked only after the question, so "No" can still leave with invalid rows.
    if (!FBinding->RowsValid())
        return false;
    cggPortals->ShowFindBar(false);
    bool result = true;
    try {
        FList->SaveAllChecked(true);
    } catch (const ERQException &e) {
        // A refused save does not return here: the clean-up below runs either way, and the user's
        // answer is handed back at the end.
        result = AskDiscardChanges(e.Message());
    }
    // Portals deleted on the server leave the grid and the list.
    for (int i = FList->Count() - 1; i >= 0; --i) {
        // Going from the end keeps the remaining indexes right: taking out index 1 of 3 moves only
        // index 2, which has been visited.
        TRQObject *portal = FList->GetRQObject(i);
        if (!portal->IsRemoved())
            continue;
        // First the row, then the list entry, then the object, so neither is left with a pointer
        // to a deleted portal.
        cggPortals->DelObject(portal);
        FList->Remove(portal);
        delete portal;
    }
    FBinding->Refresh();
    cggPortals->RefreshButtons();
    return result;
}

// Returning without the base call keeps the window open.
void TFAQPortalForm::done(int Result)
{
    // OK has saved already; any other close asks.
    if (Result != ModalResultOk && !SaveChanges(true))
        return;
    cggPortals->HideEditor();
    TStandardForm::done(Result);
}

// The record of this form's own type is put in place before the base call, so the cast below finds
// room for the widths.
TFormData *TFAQPortalForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TFAQPortalFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TFAQPortalFormData *>(d)) {
        // The record is reused between calls; without clearing, each call would append another set
        // of widths.
        my->ColWidths.clear();
        for (int c = 0; c < cggPortals->ColCount(); ++c)
            my->ColWidths << cggPortals->ColWidth(c);
        my->Buttons = cggPortals->ButtonsMode();
    }
    return d;
}

void TFAQPortalForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TFAQPortalFormData *>(Data);
    if (!my)
        return;
    // Stops at the shorter of the two, so a record with fewer or more widths than the grid has
    // columns does no harm.
    for (int c = 0; c < my->ColWidths.size() && c < cggPortals->ColCount(); ++c)
        cggPortals->SetColWidth(c, my->ColWidths.at(c));
    FitFilledColumns(cggPortals, true);
    cggPortals->SetButtonsMode(my->Buttons);
}
