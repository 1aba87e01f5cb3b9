/*
 * Edits, in a grid, the source key and format type of the interaction keys that belong to one
 * contact type in one organisation area. FFields holds the loaded model, FType points at the
 * contact type in it that is on show, and FRows lists that type's keys for the TListEditor, which
 * writes cell edits straight into the key objects. A change of area or contact type first passes
 * AskSave() and then ends in Fill(), which rebuilds rows and combo boxes. Because rows are plain
 * pointers into the model, the grid and the binding must let go of them before the model is
 * reloaded or destroyed.
 */
#include "interactionviewfrm.h"

#include "agentapp/gui/savechanges.h"
#include "agentapp/interactionview.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// The cast is unchecked, so pass only objects taken from grid rows: Fill() puts nothing but
// FType->Keys() there. Entries of Available() or FormatTypes() must not come through here.
InteractionViewU::TIVUdataUdata *IfKey(const TRQObject &Obj)
{
    return static_cast<InteractionViewU::TIVUdataUdata *>(const_cast<TRQObject *>(&Obj));
}

} // namespace

TInteractionViewFrm::TInteractionViewFrm(QWidget *Owner)
    : TStandardForm(Owner), FFields(std::make_unique<InteractionViewU::TUdataFieldList>()), FRows(std::make_unique<TRQObjectList>())
{
    setObjectName(QStringLiteral("InteractionViewFrm"));
    setWindowTitle(QStringLiteral("Interaction View - Interaction keys"));
    // Unsorted, so the rows keep the order in which Fill() adds the type's keys.
    FRows->SetSorted(false);

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    auto *top = new QHBoxLayout;
    lblContactSourceType = new QLabel(QStringLiteral("Contact type") + QStringLiteral(":"), pnlMain);
    lblContactSourceType->setObjectName(QStringLiteral("lblContactSourceType"));
    cbContactSourceType = new QComboBox(pnlMain);
    cbContactSourceType->setObjectName(QStringLiteral("cbContactSourceType"));
    cbContactSourceType->installEventFilter(this);
    lblContactSourceType->setBuddy(cbContactSourceType);
    top->addWidget(lblContactSourceType);
    top->addWidget(cbContactSourceType, 1);
    layout->addLayout(top);
    for (int i = 0; i < FFields->Count(); ++i)
        cbContactSourceType->addItem(FFields->GetItem(i)->DisplayText(), FFields->GetItem(i)->DBName());
    // Runs before the index handler is connected, so it loads nothing; the end of the constructor
    // does the first load. If no item holds this key, findData() gives -1 and the box starts
    // without a selection.
    cbContactSourceType->setCurrentIndex(cbContactSourceType->findData(QStringLiteral("ivr")));
    cggIV = new TRQGridFrame(pnlMain);
    cggIV->setObjectName(QStringLiteral("cggIV"));
    layout->addWidget(cggIV, 1);

    cbIVKeys = new QComboBox(cggIV);
    cbIVKeys->setObjectName(QStringLiteral("cbIVKeys"));
    cbIVKeys->hide();
    cbIVTypes = new QComboBox(cggIV);
    cbIVTypes->setObjectName(QStringLiteral("cbIVTypes"));
    cbIVTypes->hide();
    cbIVKeys->installEventFilter(this);
    cbIVTypes->installEventFilter(this);

    FBinding = new TListEditor(cggIV);
    FBinding->CanDelete = [](const TRQObject &) { return false; };
    // The key objects belong to the model, so the binding must not delete them.
    FBinding->FreeObject = [](TRQObject *) {};
    TEditorColumn source;
    source.Caption = QStringLiteral("Source key");
    source.Text = [this](const TRQObject &o) { return SourceText(*IfKey(o)); };
    // The editor's items carry no data, so the key is found again by its display text; with equal
    // texts the last match wins. The blank item, or a text that matches nothing, leaves chosen
    // empty, which removes the source and the format type together and so never leaves a row
    // incomplete.
    source.Write = [this](TRQObject &o, const QString &Text) {
        InteractionViewU::TIVUdataUdata *key = IfKey(o);
        QString chosen;
        if (FType)
            for (const TRQObject *k : FType->Available())
                if (!k->DBName().isEmpty() && k->DisplayText() == Text)
                    chosen = k->DBName();
        key->SetSource(chosen);
        if (chosen.isEmpty())
            key->SetFormatType(QString());
    };
    source.CanEdit = [](const TRQObject &o) { return IfKey(o)->SourceChangeable(); };
    source.Editor = cbIVKeys;
    TEditorColumn format;
    format.Caption = QStringLiteral("Format type");
    format.Text = [this](const TRQObject &o) { return FormatText(IfKey(o)->FormatType()); };
    format.Write = [this](TRQObject &o, const QString &Text) {
        QString chosen;
        for (const TRQObject *f : FFields->FormatTypes())
            if (!f->DBName().isEmpty() && f->GuiName() == Text)
                chosen = f->DBName();
        IfKey(o)->SetFormatType(chosen);
        if (FType)
            FType->SetChanged();
    };
    // The chosen item's key: format types of equal names stay apart.
    format.WriteItem = [this](TRQObject &o, const QVariant &Item) {
        IfKey(o)->SetFormatType(Item.toString());
        if (FType)
            FType->SetChanged();
    };
    format.Editor = cbIVTypes;
    format.Elastic = 1;
    FBinding->SetColumns({ReadOnlyColumn(QStringLiteral("Short name"), [](const TRQObject &o) { return o.DBName(); }),
                          ReadOnlyColumn(QStringLiteral("Interaction key"), [](const TRQObject &o) { return o.GuiName(); }),
                          source, format});
    FBinding->OnChanged = [this] { UpdateOk(); };
    cggIV->SetColumnClick(false);
    // A format type without source key: the source is missing.
    const TValueCheckEvent bindingCheck = cggIV->OnValueCheck;
    // The handler that was installed before is kept and called first, since assigning OnValueCheck
    // replaces it. The condition matches the one in IncompleteRows(), so a marked source cell and
    // a disabled OK button go together.
    cggIV->OnValueCheck = [bindingCheck](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (bindingCheck)
            bindingCheck(Sender, ACol, ARow, State);
        const TRQObject *obj = Sender->RQObjects(ARow);
        if (ACol == ivcSource && obj && IfKey(*obj)->Source().isEmpty() && !IfKey(*obj)->FormatType().isEmpty())
            State = vsMissing;
    };

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = AskSave(); };
    // The rows are released before RefreshFromDB(), which may replace the objects they point to.
    // For the same reason FType is looked up again afterwards instead of being kept.
    AreaFilter->OnAreaChange = [this](QObject *, bool) {
        cggIV->Clear();
        FBinding->SetList(nullptr);
        FFields->RefreshFromDB(AreaFilter->OrgArea());
        FType = FFields->FindType(cbContactSourceType->currentData().toString());
        Fill();
    };
    connect(cbContactSourceType, &QComboBox::currentIndexChanged, this, [this] {
        InteractionViewU::TUdataContactType *chosen = FFields->FindType(cbContactSourceType->currentData().toString());
        if (chosen == FType)
            return;
        if (!AskSave()) {
            // The box already shows the new type when the question is refused. Signals are blocked
            // while the old one is put back, otherwise this handler would run again; with no old
            // type the index becomes -1.
            const QSignalBlocker block(cbContactSourceType);
            cbContactSourceType->setCurrentIndex(FType ? cbContactSourceType->findData(FType->DBName()) : -1);
            return;
        }
        FType = chosen;
        Fill();
    });
    SetClickHandler(btnOK, [this] {
        // Takes over the text of a cell still being edited, so that Save() sees it.
        cggIV->CommitEditor();
        QString error;
        bool own = true;
        if (Save(error, &own))
            return;
        ShowSaveFailed(error);
        // After a failed save, result 0 leaves the window open for another try; if Save() has set
        // own to false, the window is cancelled instead.
        SetModalResult(own ? 0 : ModalResultCancel);
    });
    FFields->RefreshFromDB(AreaFilter->OrgArea());
    FType = FFields->FindType(cbContactSourceType->currentData().toString());
    Fill();
    resize(720, 420);
}

// FFields and FRows are destroyed before the base class deletes the child widgets. Without this
// release the grid and the binding would still hold pointers to deleted keys.
TInteractionViewFrm::~TInteractionViewFrm()
{
    cggIV->HideEditor();
    cggIV->Clear();
    FBinding->SetList(nullptr);
}

// A source key that AllKeys() does not know is shown by its stored name, so the cell does not look
// empty while a value is set. FormatText() does the same for format types.
QString TInteractionViewFrm::SourceText(const InteractionViewU::TIVUdataUdata &Key) const
{
    if (Key.Source().isEmpty())
        return QString();
    const TRQObject *k = FFields->AllKeys().GetByDBName(Key.Source());
    return k ? k->DisplayText() : Key.Source();
}

QString TInteractionViewFrm::FormatText(const QString &FormatType) const
{
    if (FormatType.isEmpty())
        return QString();
    const TRQObject *f = FFields->FormatTypes().GetByDBName(FormatType);
    return f ? f->GuiName() : FormatType;
}

// Rebuilds everything that depends on FType and the area. Without a type or an area the grid stays
// empty and the source box holds just its blank item. FRows is detached from the binding before it
// is cleared and attached again once it is complete.
void TInteractionViewFrm::Fill()
{
    cggIV->HideEditor();
    cggIV->BeginUpdate();
    cggIV->Clear();
    FBinding->SetList(nullptr);
    FRows->Clear();
    QStringList keys;
    if (FType && AreaFilter->OrgArea()) {
        for (TRQObject *k : FType->Keys())
            FRows->Add(k);
        for (const TRQObject *k : FType->Available())
            if (!k->DBName().isEmpty())
                keys << k->DisplayText();
    }
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    {
        // Clearing and refilling would otherwise emit index changes from the editors.
        const QSignalBlocker b1(cbIVKeys);
        cbIVKeys->clear();
        cbIVKeys->addItem(QString());
        cbIVKeys->addItems(keys);
        const QSignalBlocker b2(cbIVTypes);
        cbIVTypes->clear();
        for (const TRQObject *f : FFields->FormatTypes())
            cbIVTypes->addItem(f->GuiName(), f->DBName());
    }
    FBinding->SetList(FRows.get());
    FBinding->Fill(true);
    cggIV->EndUpdate(true);
    if (!FormData())
        cggIV->FitColumns(true, true);
    UpdateOk();
}

// A row with neither source nor format type counts as complete. Of three rows with source and
// format, format alone, and nothing, the result is 1.
int TInteractionViewFrm::IncompleteRows() const
{
    int n = 0;
    if (FType)
        for (int i = 0; i < FType->Keys().Count(); ++i)
            if (FType->Keys().GetItem(i)->Source().isEmpty() && !FType->Keys().GetItem(i)->FormatType().isEmpty())
                ++n;
    return n;
}

void TInteractionViewFrm::UpdateOk()
{
    btnOK->setEnabled(IncompleteRows() < 1);
}

// Saves the current type alone, which is enough because switching type or area goes through
// AskSave() first. True also means there was nothing to save. CheckModified() has to come before
// IsSaved() is read; on failure Error carries the reason for the caller to show.
bool TInteractionViewFrm::Save(QString &Error, bool *Own)
{
    if (!FType)
        return true;
    FType->CheckModified();
    if (FType->IsSaved())
        return true;
    if (!RunSave([this] { FType->SaveToDB(); }, Error, Own))
        return false;
    FBinding->Refresh();
    return true;
}

// The answer is the permission to leave the current type: false makes the callers stay where they
// are. The open cell is committed first, so an edit still in the editor counts as a change.
bool TInteractionViewFrm::AskSave()
{
    cggIV->CommitEditor();
    if (!FType)
        return true;
    FType->CheckModified();
    if (FType->IsSaved())
        return true;
    return AskSaveChanges([this](QString &Error) { return Save(Error); });
}

bool TInteractionViewFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Escape does not cancel the window while one of the combo boxes has the focus.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press to the
            // focused widget instead of triggering a shortcut. Returning false still lets the
            // widget see the event.
            Event->accept();
            return false;
        }
    }
    // The contact type box is no grid editor, so its Escape press is swallowed here; ignored by
    // the box, it would travel up to the window.
    if (Watched == cbContactSourceType && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape)
        return true;
    return TStandardForm::eventFilter(Watched, Event);
}
