// What every address-book window shares: the message box, the window that
// receives the entry dialog's reports, and the picture file dialog.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class TRQPhonebookFolder;

// An information box with OK, through the program's message routine.
void ShowPhonebookMessage(const QString &Text);

// The receiver of the entry dialog's reports: the address-book window.
class IPhonebookEntryReceiver
{
public:
    virtual ~IPhonebookEntryReceiver() = default;
    // 0 created; the server's code, or -1 for an error that is not the server's.
    virtual void EntryCreated(int Code) = 0;
    // 0 changed; 2 the entry is gone (the window reloads its folder).
    virtual void EntryChanged(int Code) = 0;
    // The name dialogs' OK: true when the dialog is to close.
    virtual bool CreateFolder(const QString &Name, TRQPhonebookFolder *Folder) = 0;
    virtual bool CreateBook(const QString &Name, const QString &OrgAreaName, int Scope) = 0;
};

// The one registered address-book window (a QObject that implements the receiver); null: none. The
// registration is guarded: a destroyed window is no longer registered.
void RegisterPhonebookWindow(QObject *Window);
IPhonebookEntryReceiver *PhonebookWindow();

// The picture file dialog: answers the chosen file name, empty when cancelled. Tests answer it.
using TPhonebookPictureDialogHook = std::function<QString(const QString &Filter)>;
void SetPhonebookPictureDialogHook(TPhonebookPictureDialogHook Hook);
QString RunPhonebookPictureDialog(const QString &Filter);
