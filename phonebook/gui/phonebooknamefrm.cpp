/*
 * Asks for a single name, for a new folder or a new address book. ShowFor in the derived dialogs
 * stores the target and calls Present; OK then hands the name to the derived Create, which passes
 * it to the registered window. Create's answer decides whether the dialog closes.
 */
#include "phonebooknamefrm.h"

#include "phonebookgui.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString NameTr(const char *Text)
{
    return QCoreApplication::translate("TPhonebookNameFrm", Text);
}

} // namespace

TPhonebookNameFrm::TPhonebookNameFrm(QWidget *Parent) : TStandardForm(Parent)
{
    setModal(false);
    setWindowModality(Qt::NonModal);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    lblName = new QLabel(NameTr("Name"), pnlMain);
    lblName->setObjectName(QStringLiteral("lblName"));
    edtName = new QLineEdit(pnlMain);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);
    edtName->setMinimumWidth(240);
    lblName->setBuddy(edtName);
    auto *layout = new QFormLayout(pnlMain);
    layout->addRow(lblName, edtName);
    edtName->installEventFilter(this);
    SetClickHandler(btnOK, [this] { btnOKClick(); });
    SetClickHandler(btnCancel, [this] { hide(); });
    // A small dialog of one line.
    layout->activate();
    // The panel's layout is settled first, then the dialog's own, so that the size fixed below
    // already counts the new row.
    if (QLayout *own = this->layout())
        own->activate();
    setFixedSize(sizeHint());
}

bool TPhonebookNameFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // By the time a key is released the edit has taken the character, so its text is current. The
    // event is only observed and goes on as usual.
    if (Watched == edtName && Event->type() == QEvent::KeyRelease)
        UpdateDefaultButton();
    return TStandardForm::eventFilter(Watched, Event);
}

// While the field is empty Cancel is the default button, otherwise OK.
void TPhonebookNameFrm::UpdateDefaultButton()
{
    const bool text = !edtName->text().isEmpty();
    btnOK->setDefault(text);
    btnCancel->setDefault(!text);
}

void TPhonebookNameFrm::btnOKClick()
{
    const QString name = edtName->text();
    if (name.isEmpty()) {
        ShowPhonebookMessage(NameTr("Enter name of address book."));
        return;
    }
    // On false the dialog stays open with the name still in it, ready for another try.
    if (Create(name))
        hide();
}

void TPhonebookNameFrm::Present()
{
    // ShowFor sets the text by code, which brings no key event, so the default button is worked
    // out here.
    UpdateDefaultButton();
    show();
    raise();
    activateWindow();
    edtName->setFocus();
    edtName->selectAll();
}

// ---- New folder ----------------------------------------------------------------------------------------

TPhonebookNewFolderFrm::TPhonebookNewFolderFrm(QWidget *Parent) : TPhonebookNameFrm(Parent)
{
    setObjectName(QStringLiteral("PhonebookNewFolderFrm"));
}

void TPhonebookNewFolderFrm::ShowFor(TRQPhonebookFolder *Folder)
{
    FFolder = Folder;
    setWindowTitle(NameTr("New folder in %s").replace(QStringLiteral("%s"), Folder->GuiName()));
    edtName->clear();
    Present();
}

bool TPhonebookNewFolderFrm::Create(const QString &Name)
{
    IPhonebookEntryReceiver *window = PhonebookWindow();
    if (!window || !FFolder)
        return true;
    // The dialog closes before the folder is made (the window may free objects meanwhile).
    TRQPhonebookFolder *folder = FFolder;
    hide();
    window->CreateFolder(Name, folder);
    return true;
}

void TPhonebookNewFolderFrm::hideEvent(QHideEvent *Event)
{
    TPhonebookNameFrm::hideEvent(Event);
    // Hidden by the program: it no longer works on that folder.
    if (!Event->spontaneous())
        FFolder = nullptr;
}

// ---- New address book ----------------------------------------------------------------------------------

TPhonebookNewPhonebookFrm::TPhonebookNewPhonebookFrm(QWidget *Parent) : TPhonebookNameFrm(Parent)
{
    setObjectName(QStringLiteral("PhonebookNewPhonebookFrm"));
}

void TPhonebookNewPhonebookFrm::ShowFor(const QString &Name, const QString &OrgAreaName, TPhoneBookType Scope)
{
    // Kept until OK, when Create passes both on with whatever name the user has left in the field.
    FOrgAreaName = OrgAreaName;
    FScope = Scope;
    setWindowTitle(NameTr("New address book"));
    edtName->setText(Name);
    Present();
}

bool TPhonebookNewPhonebookFrm::Create(const QString &Name)
{
    IPhonebookEntryReceiver *window = PhonebookWindow();
    // With no window to receive the name, true just lets the dialog close.
    if (!window)
        return true;
    return window->CreateBook(Name, FOrgAreaName, FScope);
}
