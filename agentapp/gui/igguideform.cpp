/*
 * Runs a modal dialog that creates a guide with a name and chosen search keys, or renames an
 * existing one. PrepareCreate or PrepareEdit must come first, since they set FGuide, the guide
 * that ShowGuide and CloseQuery work on. While creating, the grid rows point at keys of the
 * caller's list, and CloseQuery copies them into the guide's categories. UpdateState derives the
 * error color, the blank row and the OK button from what the controls hold. The dialog closes on
 * cancel, or once CloseQuery has checked and saved the input.
 */
#include "agentapp/gui/igguideform.h"

#include "agentapp/guide.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/udata.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lets through 32 to 126, 161 to 172 and 174 to 255, so 'é' (233) can be typed but a tab (9) or
// '€' (8364) can not.
bool IgNameChar(char16_t c)
{
    return (c >= u' ' && c <= u'~') || (c >= 161 && c <= 172) || (c >= 174 && c <= 255);
}

QString IgKeyText(const TRQObject &Key)
{
    return Key.GuiName().isEmpty() ? Key.DBName() : Key.GuiName();
}

} // namespace

TInformationGuideAddFrm::TInformationGuideAddFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("InformationGuideAddFrm"));
    auto *layout = new QVBoxLayout(pnlMain);
    lblGuiName = new QLabel(QStringLiteral("Guide name"), pnlMain);
    edtGuiName = new QLineEdit(pnlMain);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setMaxLength(NameMaxLength);
    lblGuiName->setBuddy(edtGuiName);
    KeepTypedChars(edtGuiName, IgNameChar, false);
    connect(edtGuiName, &QLineEdit::textChanged, this, [this] { UpdateState(); });
    cggKeys = new TRQGridFrame(pnlMain);
    cggKeys->setObjectName(QStringLiteral("cggKeys"));
    cggKeys->SetColCount(1);
    cggKeys->SetCaptions(0, QStringLiteral("Search key"));
    cggKeys->SetElastic(0, 1);
    // One combo box serves all rows: cbKeysEnter refills it for the row being opened and
    // cbKeysExit reads it back.
    cbKeys = new QComboBox(cggKeys);
    cbKeys->setObjectName(QStringLiteral("cbKeys"));
    cbKeys->hide();
    layout->addWidget(lblGuiName);
    layout->addWidget(edtGuiName);
    layout->addWidget(cggKeys, 1);

    cggKeys->SetOnEditQuery([this](TRQGridFrame *, int, int, bool &CanEdit) { CanEdit = FCreating; });
    cggKeys->SetOnEditCell([this](TRQGridFrame *, int, int ARow, QWidget *&Editor) {
        Editor = cbKeys;
        cbKeysEnter(ARow);
    });
    cggKeys->OnEditChecked = [this](TRQGridFrame *, int, int ARow, const QString &, const QString &, TValueState) {
        cbKeysExit(ARow);
    };
    // While no key is chosen the first row shows the missing value.
    cggKeys->OnValueCheck = [this](TRQGridFrame *Sender, int, int ARow, TValueState &State) {
        if (FCreating && ARow == TRQGridFrame::FixedRows() && !Sender->RQObjects(ARow))
            State = vsMissing;
    };
    // Delete is consumed by setting Key to 0 and removes the current row; while editing an
    // existing guide the key passes on untouched.
    cggKeys->OnGridKeyDown = [this](TRQGridFrame *Sender, int &Key, Qt::KeyboardModifiers) {
        if (Key != Qt::Key_Delete || !FCreating)
            return;
        Key = 0;
        DeleteKeyRow(Sender->Row());
    };
    // With Query set and a key on the row, Action is left as it came. Otherwise DeleteKeyRow
    // removes the row itself, so daNone is handed back and the grid has nothing left to delete.
    cggKeys->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        if (!FCreating || !Sender->RQObjects(ARow)) {
            Action = daNone;
            return;
        }
        if (Query)
            return;
        Action = daNone;
        DeleteKeyRow(ARow);
    });
    SetClickHandler(btnOK, [] {});
    resize(360, 300);
}

TInformationGuideAddFrm::~TInformationGuideAddFrm()
{
    // The grid is emptied first because its rows can point at the guide's categories, and the
    // guide may be deleted next.
    cggKeys->HideEditor();
    cggKeys->Clear();
    if (FOwnsGuide)
        delete FGuide;
}

TGuide *TInformationGuideAddFrm::CreateGuide(QWidget *Owner, TRQObject *OrgArea, const TUdataList &Keys)
{
    TInformationGuideAddFrm form(Owner);
    form.PrepareCreate(OrgArea, Keys);
    if (!IsOkResult(form.exec()))
        return nullptr;
    // Ownership passes to the caller here; without this the form's destructor would delete the
    // guide being returned. After a cancel the flag stays set and the destructor frees the guide.
    form.FOwnsGuide = false;
    return form.FGuide;
}

int TInformationGuideAddFrm::EditGuide(QWidget *Owner, TGuide *Guide)
{
    TInformationGuideAddFrm form(Owner);
    form.PrepareEdit(Guide);
    return form.exec();
}

void TInformationGuideAddFrm::PrepareCreate(TRQObject *OrgArea, const TUdataList &Keys)
{
    setWindowTitle(QStringLiteral("Create new guide"));
    FCreating = true;
    FKeys = &Keys;
    FGuide = new TGuide(0, QString(), OrgArea, true);
    FOwnsGuide = true;
    cggKeys->SetBlankRow(true);
    ShowGuide();
}

void TInformationGuideAddFrm::PrepareEdit(TGuide *Guide)
{
    setWindowTitle(QStringLiteral("Edit guide"));
    FCreating = false;
    FGuide = Guide;
    FOwnsGuide = false;
    cggKeys->SetBlankRow(false);
    cggKeys->SetReadOnly(true);
    ShowGuide();
}

void TInformationGuideAddFrm::ShowGuide()
{
    edtGuiName->setText(FGuide->GuiName());
    cggKeys->HideEditor();
    cggKeys->BeginUpdate();
    cggKeys->Clear();
    for (TRQObject *category : FGuide->Categories())
        cggKeys->AddRow(category, QStringList{IgKeyText(*category)});
    cggKeys->EndUpdate(true);
    cggKeys->GoToTop();
    UpdateState();
}

// Walks the rows below the header and skips those without an object, so the blank row does not
// count as a key.
QList<const TUdata *> TInformationGuideAddFrm::ChosenKeys() const
{
    QList<const TUdata *> keys;
    for (int r = TRQGridFrame::FixedRows(); r < cggKeys->RowCount(); ++r)
        if (const TRQObject *o = cggKeys->RQObjects(r))
            keys << static_cast<const TUdata *>(o);
    return keys;
}

bool TInformationGuideAddFrm::NameValid() const
{
    const QString name = edtGuiName->text();
    return !name.isEmpty() && TRQObject::ValidGuiName(name);
}

const TUdata *TInformationGuideAddFrm::KeyByName(const QString &Name) const
{
    return FKeys && !Name.isEmpty() ? FKeys->FindKey(Name) : nullptr;
}

// While creating, the blank row is offered only as long as fewer than MaxKeys keys are chosen:
// with four it is there, with the fifth it goes away.
void TInformationGuideAddFrm::UpdateState()
{
    SetErrorColor(edtGuiName, !NameValid());
    const int count = int(ChosenKeys().size());
    if (FCreating)
        cggKeys->SetBlankRow(count < MaxKeys);
    btnOK->setEnabled(NameValid() && count > 0);
    cggKeys->update();
    cggKeys->Grid()->viewport()->update();
}

// Fills the box with the keys not used on another row, compared by DBName; the row's own key stays
// on offer. With keys A, B, C and rows A, B, opening A's row lists a blank item, A and C. The
// blank first item lets the user drop the key.
void TInformationGuideAddFrm::cbKeysEnter(int Row)
{
    const TRQObject *current = cggKeys->RQObjects(Row);
    const QList<const TUdata *> chosen = ChosenKeys();
    QList<const TUdata *> offered;
    if (FKeys)
        for (TRQObject *o : *FKeys) {
            const auto *key = static_cast<const TUdata *>(o);
            bool taken = false;
            for (const TUdata *c : chosen)
                taken = taken || (c != current && c->DBName() == key->DBName());
            if (!taken)
                offered << key;
        }
    std::sort(offered.begin(), offered.end(), [](const TUdata *a, const TUdata *b) {
        return QString::localeAwareCompare(IgKeyText(*a), IgKeyText(*b)) < 0;
    });
    cbKeys->clear();
    cbKeys->addItem(QString(), QString());
    for (const TUdata *key : offered)
        cbKeys->addItem(IgKeyText(*key), key->DBName());
    cbKeys->setCurrentIndex(current ? std::max(0, cbKeys->findData(current->DBName())) : 0);
}

// Applies the box's choice to the row. A blank choice deletes a row that had a key or clears the
// cell of one that had none, the same key only restores the text, and another key replaces the
// object or adds a row.
void TInformationGuideAddFrm::cbKeysExit(int Row)
{
    if (Row < TRQGridFrame::FixedRows() || Row >= cggKeys->RowCount())
        return;
    const TRQObject *current = cggKeys->RQObjects(Row);
    const TUdata *chosen = KeyByName(cbKeys->currentData().toString());
    if (!chosen) {
        if (current)
            DeleteKeyRow(Row);
        else
            cggKeys->SetCells(0, Row, QString());
        UpdateState();
        return;
    }
    if (current && current->DBName() == chosen->DBName()) {
        cggKeys->SetCells(0, Row, IgKeyText(*current));
        return;
    }
    // The rows hold the area's keys themselves (the list outlives the dialog); the guide gets copies.
    auto *key = const_cast<TUdata *>(chosen);
    if (current) {
        cggKeys->SetRQObjects(Row, key);
        cggKeys->SetRowCells(Row, QStringList{IgKeyText(*key)});
    } else {
        const int row = cggKeys->AddRow(key, QStringList{IgKeyText(*key)});
        cggKeys->GoToCell(0, row);
    }
    UpdateState();
}

// The editor is closed before its row disappears, and UpdateState then brings back the blank row
// if the count fell below MaxKeys.
void TInformationGuideAddFrm::DeleteKeyRow(int Row)
{
    if (Row < TRQGridFrame::FixedRows() || !cggKeys->RQObjects(Row))
        return;
    cggKeys->HideEditor();
    cggKeys->DelRow(Row);
    UpdateState();
}

bool TInformationGuideAddFrm::CloseQuery()
{
    if (!NameValid() || ChosenKeys().isEmpty())
        return false;
    if (FCreating) {
        // The rows' keys become the guide's categories, in order (copies).
        const QList<const TUdata *> keys = ChosenKeys();
        // Emptying the categories first keeps a second try after a failed save from adding the
        // same keys twice.
        FGuide->Categories().FreeObjects();
        for (const TUdata *key : keys)
            FGuide->AddCategory(*key);
    }
    FGuide->SetGuiName(edtGuiName->text());
    try {
        if (FGuide->IsNew())
            FGuide->AddToDB();
        else if (FGuide->IsChanged())
            FGuide->ChangeInDB();
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    FGuide->SetSaved();
    return true;
}

void TInformationGuideAddFrm::done(int Result)
{
    // A value still in the editor must reach its row before CloseQuery reads the rows.
    cggKeys->CommitEditor();
    if (!IsCancelResult(Result) && !CloseQuery())
        return;
    TStandardForm::done(Result);
}
