/*
 * Edits the contact-data keys in a grid and writes them back on OK. The constructor builds the
 * grid columns, then reads the keys from the database, marks those used by call flows and fills
 * the rows. The message functions for short name and name serve both the column rules and the cell
 * hints. On OK the open edit is committed, the rows are checked, deletes blocked by a call flow
 * are taken back and the rest is saved. The window owns the key list and the grid points into it,
 * so a key leaves the grid before it is deleted.
 */
#include "base/gui/controlhelpers.h"
#include "udataform.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "flows/callflowitems.h"
#include "flows/udataflowuse.h"
#include "model/udata.h"
#include "shell/core/modalresult.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString UdDBNameCaption = QStringLiteral("Short name");
const QString UdGuiNameCaption = QStringLiteral("Contact data key");
const QString UdFlowHint = QStringLiteral("As long as this key is used in a call flow, it cannot be deleted.");

// The cast is unchecked. It holds because the rows come from TUdataList::CreateFromDB or from the
// binding's CreateObject, which makes a TUdata; another class in this list would be undefined
// behaviour.
TUdata &Key(TRQObject &Obj)
{
    return static_cast<TUdata &>(Obj);
}

const TUdata &Key(const TRQObject &Obj)
{
    return static_cast<const TUdata &>(Obj);
}

// Plain ranges keep letters outside ASCII out: 'k', 'K', '7' and '_' pass, while 'ä', '-' and a
// blank do not.
bool UdDBNameChar(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
}

// Printable Latin-1. The gaps leave out the control codes below 32, then 127 to 160 (which ends
// with the no-break space) and 173, the soft hyphen. So 'ä' (228) passes and the euro sign (8364)
// does not.
bool UdGuiNameChar(char16_t c)
{
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 172) || (c >= 174 && c <= 255);
}

// The layout of this window, filled from the grid by GetFormData and put back by SetFormData.
class TUdataFormData : public TFormData
{
public:
    QList<int> ColWidths;
    TGridButtonsMode Buttons = gbmOpen;
    int GridLineWidth = 1;
};

} // namespace

TUdataFrm::TUdataFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("UdataFrm"));
    setWindowTitle(QStringLiteral("Contact data, &basic configuration").remove(QLatin1Char('&')));

    auto *layout = new QVBoxLayout(pnlMain);
    cggKeys = new TRQGridFrame(pnlMain);
    cggKeys->setObjectName(QStringLiteral("cggKeys"));
    layout->addWidget(cggKeys, 1);
    SetUpGrid();
    cggKeys->SetButtons(gbAdd | gbDel);
    cggKeys->SetButtonsMode(gbmOpen);

    // A modal result of 0 takes the OK back, so a refused or failed save leaves the window open.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges())
            SetModalResult(0);
    });
    // Needs the binding and its columns, so it has to come after SetUpGrid.
    LoadKeys();
    resize(760, 420);
}

// The editor, the rows and the binding let go of the keys before the list is freed; in another
// order they would still point at deleted objects.
TUdataFrm::~TUdataFrm()
{
    cggKeys->HideEditor();
    cggKeys->Clear();
    FBinding->SetList(nullptr);
    TRQObjectList::FreeAll(FList);
}

void TUdataFrm::SetUpGrid()
{
    edtDBName = new QLineEdit(cggKeys);
    edtDBName->setObjectName(QStringLiteral("edtDBName"));
    edtDBName->setMaxLength(30);
    edtDBName->hide();
    // This filter sees single characters. Whether the whole text is valid and unique is judged by
    // the column's Rule.
    KeepTypedChars(edtDBName, UdDBNameChar, true);
    edtGuiName = new QLineEdit(cggKeys);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setMaxLength(30);
    edtGuiName->hide();
    KeepTypedChars(edtGuiName, UdGuiNameChar, true);

    FBinding = new TListEditor(cggKeys);
    FBinding->CreateObject = [] { return new TUdata(QString(), QString(), QString(), true); };
    // Uses the call-flow marks set when the keys were loaded. They can be out of date by the time
    // of saving, so SaveChanges checks each deleted key again.
    FBinding->CanDelete = [](const TRQObject &o) {
        return !Key(o).Permanent() && !Key(o).UsedByCallFlow();
    };

    const auto notDeleted = [](const TRQObject &o) { return !o.IsDeleted(); };
    TEditorColumn dbName = DBNameColumn(UdDBNameCaption);
    dbName.Editor = edtDBName;
    dbName.Required = true;
    // A short name can be typed only while its key is new; for a key that came from the database
    // it is fixed.
    dbName.CanEdit = [](const TRQObject &o) { return o.IsNew() && !o.IsDeleted(); };
    dbName.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        Err = DBNameMessage(o, v);
        return Err.isEmpty();
    };
    // A copy of the column's own writer is taken before Write is replaced. The new writer calls
    // the copy; calling dbName.Write there instead would not reach the original.
    const auto writeDBName = dbName.Write;
    dbName.Write = [this, writeDBName](TRQObject &o, const QString &v) {
        writeDBName(o, v);
        // A key just made on the blank row gets its name next.
        if (o.GuiName().isEmpty())
            cggKeys->EditLater(&o, udcGuiName);
    };
    TEditorColumn guiName = GuiNameColumn(UdGuiNameCaption);
    guiName.Editor = edtGuiName;
    guiName.Required = true;
    guiName.CanEdit = notDeleted;
    // The list is kept by name: a renamed key takes its place again.
    const auto writeGuiName = guiName.Write;
    guiName.Write = [this, writeGuiName](TRQObject &o, const QString &v) {
        writeGuiName(o, v);
        FList->Sort();
    };
    guiName.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        Err = GuiNameMessage(o, v);
        return Err.isEmpty();
    };
    TEditorColumn statMode = CheckBoxColumn(
        QStringLiteral("Historic data/Interaction data"), [](const TRQObject &o) { return Key(o).StoreStat(); },
        [](TRQObject &o, bool Checked) { Key(o).SetStoreStat(Checked); });
    statMode.CanEdit = notDeleted;
    TEditorColumn editable = CheckBoxColumn(
        QStringLiteral("Editable"), [](const TRQObject &o) { return Key(o).Editable(); }, nullptr);
    // The column only displays: it has no writer and no cell of it can be edited. The customer
    // column below is set up the same way.
    editable.Write = nullptr;
    editable.CanEdit = [](const TRQObject &) { return false; };
    TEditorColumn customer = CheckBoxColumn(
        QStringLiteral("Customer specific"), [](const TRQObject &o) { return !Key(o).Permanent(); }, nullptr);
    customer.Write = nullptr;
    customer.CanEdit = [](const TRQObject &) { return false; };
    customer.Elastic = 1;
    FBinding->SetColumns({dbName, guiName, statMode, editable, customer});

    // The blank row takes a short name only.
    const TEditQueryEvent bindingQuery = cggKeys->OnEditQuery();
    // Wraps the binding's own handler, which decides first. The extra test can only withdraw the
    // permission, so a cell refused by CanEdit stays refused.
    cggKeys->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (!Sender->RQObjects(ARow) && ACol != udcDBName)
            CanEdit = false;
    });
    cggKeys->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Hint) {
        if (const QString hint = CellHint(ACol, ARow); !hint.isEmpty())
            Hint.HintStr = hint;
    };
}

// Tells whether a key other than Obj has this text. Obj itself is skipped by address, so an
// unchanged value is no duplicate of itself. With "City" in the list, the short name "CITY"
// clashes, but the name "CITY" does not, as names are compared exactly.
bool TUdataFrm::OtherKeyHas(const TRQObject &Obj, const QString &Text, bool DBName) const
{
    if (!FList)
        return false;
    for (int i = 0; i < FList->Count(); ++i) {
        const TRQObject *other = FList->GetRQObject(i);
        if (other == &Obj || other->IsRemoved())
            continue;
        // Short names differ by more than their case, as every other window's keys do.
        if (DBName ? other->DBName().compare(Text, Qt::CaseInsensitive) == 0 : other->GuiName() == Text)
            return true;
    }
    return false;
}

// An empty result means the name is accepted. The key rule comes before the duplicate test, and a
// general text stands in when the rule refuses without giving a reason.
QString TUdataFrm::DBNameMessage(const TRQObject &Obj, const QString &Name) const
{
    QString err;
    if (!TUdata::ValidDBName(Name, err))
        return err.isEmpty() ? QStringLiteral("Invalid value for %1").arg(UdDBNameCaption) : err;
    if (OtherKeyHas(Obj, Name, true))
        return QStringLiteral("The short name already exists.");
    return QString();
}

QString TUdataFrm::GuiNameMessage(const TRQObject &Obj, const QString &Name) const
{
    QString err;
    if (!Obj.CheckGuiName(Name, err))
        return err.isEmpty() ? QStringLiteral("Invalid value for %1").arg(UdGuiNameCaption) : err;
    if (OtherKeyHas(Obj, Name, false))
        return QStringLiteral("The name \"%1\" is already in use.").arg(Name);
    return QString();
}

// Header rows and the blank last row have no key and give no hint. For the two text columns the
// first match wins: missing, then duplicate, then the rule's message. The duplicate test comes
// before the message functions so that the short "Duplicate" text is shown instead of their full
// sentence.
QString TUdataFrm::CellHint(int ACol, int ARow)
{
    const TRQObject *obj = ARow >= TRQGridFrame::FixedRows() ? cggKeys->RQObjects(ARow) : nullptr;
    if (!obj)
        return QString();
    QString hint;
    if (!obj->IsDeleted() && (ACol == udcDBName || ACol == udcGuiName)) {
        const bool db = ACol == udcDBName;
        const QString text = db ? obj->DBName() : obj->GuiName();
        const QString caption = db ? UdDBNameCaption : UdGuiNameCaption;
        if (text.isEmpty())
            hint = QStringLiteral("Missing value for %1").arg(caption);
        else if (OtherKeyHas(*obj, text, db))
            hint = QStringLiteral("Duplicate %1").arg(caption);
        else if (const QString msg = db ? DBNameMessage(*obj, text) : GuiNameMessage(*obj, text); !msg.isEmpty())
            hint = msg;
    }
    // Added for every column and also for a deleted row, on a line of its own if there is already
    // a hint.
    if (!Key(*obj).Permanent() && Key(*obj).UsedByCallFlow())
        hint += (hint.isEmpty() ? QString() : QStringLiteral("\n")) + UdFlowHint;
    return hint;
}

void TUdataFrm::LoadKeys()
{
    FList = TUdataList::CreateFromDB();
    const TCallFlowUdataList used;
    // Has to run before the rows are filled, since CanDelete and CellHint rely on the marks it
    // sets.
    MarkCallFlowUse(*FList, used);
    cggKeys->BeginUpdate();
    FBinding->SetList(FList);
    FBinding->Fill(true);
    cggKeys->EndUpdate(true);
    // Without a stored layout the columns start fitted to their rows.
    if (!FormData())
        cggKeys->FitColumns(false, true);
}

// Quotes inside a name are doubled before it is wrapped. The names Zip, Home town and a"b become
// Zip,"Home town","a""b".
QString TUdataFrm::CommaText(const QStringList &Names)
{
    QStringList parts;
    for (const QString &name : Names) {
        if (name.contains(QLatin1Char(' ')) || name.contains(QLatin1Char(',')) || name.contains(QLatin1Char('"'))) {
            QString quoted = name;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << name;
        }
    }
    return parts.join(QLatin1Char(','));
}

// A key that is neither saved nor removed still has its delete pending and stays, so a later OK
// can try again. The others leave the grid, then the list, and are deleted last, because both hold
// pointers to them.
void TUdataFrm::DropDeletedKeys(const QList<TUdata *> &Deleted)
{
    for (TUdata *key : Deleted) {
        if (!key->IsSaved() && !key->IsRemoved())
            continue;
        cggKeys->DelObject(key);
        FList->Remove(key);
        delete key;
    }
}

bool TUdataFrm::SaveChanges()
{
    // Text still in the open cell editor has to reach its key first, or the saved test below would
    // miss it.
    cggKeys->CommitEditor();
    if (FList->IsSaved())
        return true;
    // An unsaved row with a missing or refused cell is shown first; nothing is sent.
    for (int r = TRQGridFrame::FixedRows(); r < cggKeys->RowCount(); ++r) {
        const TRQObject *obj = cggKeys->RQObjects(r);
        // Deleted rows are not checked, so a half-filled row can be deleted without blocking the
        // save.
        if (!obj || obj->IsSaved() || obj->IsDeleted())
            continue;
        for (int c : {int(udcDBName), int(udcGuiName)}) {
            if (const QString msg = FBinding->CellMessage(c, r); !msg.isEmpty()) {
                RunMessageBox(QMessageBox::Warning, msg, QMessageBox::Ok, QMessageBox::Ok);
                cggKeys->GoToCell(c, r);
                return false;
            }
        }
    }
    // A deleted key a flow has started to use meanwhile is kept.
    QStringList kept;
    QList<TUdata *> deleted;
    for (int i = 0; i < FList->Count(); ++i) {
        auto *key = static_cast<TUdata *>(FList->GetRQObject(i));
        // A key that is new was not stored yet, so there is no stored key to protect from
        // deletion.
        if (!key->IsDeleted() || key->IsNew())
            continue;
        if (key->CheckCallFlowUse()) {
            // Clears the pending delete, so the save leaves this key alone and its row stays.
            key->SetSaved();
            kept << key->GuiName();
        } else {
            deleted << key;
        }
    }
    bool saved = true;
    QString error;
    try {
        // Only ERQException is turned into a message here; other exceptions leave the method
        // before the clean-up below.
        FList->SaveAll2DB(true);
    } catch (const ERQException &e) {
        saved = false;
        error = e.Message();
    }
    // Keys whose delete went through leave the list, also after a failure part-way.
    DropDeletedKeys(deleted);
    FBinding->Refresh();
    cggKeys->RefreshButtons();
    if (!saved) {
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(error),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // Kept keys are reported only after a successful save, and the method still returns true, so
    // the window closes.
    if (!kept.isEmpty()) {
        cggKeys->update();
        RunMessageBox(QMessageBox::Information,
                      QStringLiteral("The save operation was successful,\r\nexcept for the following %1 objects that "
                                     "could not be deleted: \r\n%2.\r\nIt/they must first be disconnected from the "
                                     "corresponding call flow in Quor Harnel.")
                          .arg(kept.size())
                          .arg(CommaText(kept)),
                      QMessageBox::Ok, QMessageBox::Ok);
    }
    return true;
}

TFormData *TUdataFrm::GetFormData()
{
    // The base class is called after this window's own data object exists, so that the cast below
    // finds a TUdataFormData to fill.
    if (!FormData())
        NewFormData(new TUdataFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TUdataFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < cggKeys->ColCount(); ++c)
            my->ColWidths << cggKeys->ColWidth(c);
        my->Buttons = cggKeys->ButtonsMode();
        my->GridLineWidth = cggKeys->Gridlines() ? 1 : 0;
    }
    return d;
}

// Data of another type, or null, still goes to the base class but leaves the grid as it is. With
// five stored widths and five columns, widths 0 to 3 are set; an empty width list sets none.
void TUdataFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TUdataFormData *>(Data);
    if (!my)
        return;
    // The last column is elastic: it keeps what is left.
    for (int c = 0; c < my->ColWidths.size() - 1 && c < cggKeys->ColCount() - 1; ++c)
        cggKeys->SetColWidth(c, my->ColWidths.at(c));
    cggKeys->SetButtonsMode(my->Buttons);
    cggKeys->SetGridLineWidth(my->GridLineWidth);
}
