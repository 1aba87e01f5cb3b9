/*
 * Keeps the one registered address-book window and the optional replacement for the picture
 * dialog, both as state shared by the program. The window is held as a guarded QObject pointer and
 * cast to the receiver interface on each request, so a destroyed window or one without that
 * interface gives null, which callers must check.
 */
#include "phonebookgui.h"

#include "base/gui/messagedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

namespace {

QPointer<QObject> GWindow;
TPhonebookPictureDialogHook GPictureHook;

} // namespace

void ShowPhonebookMessage(const QString &Text)
{
    RunMessageBox(QMessageBox::Information, Text, QMessageBox::Ok, QMessageBox::Ok);
}

void RegisterPhonebookWindow(QObject *Window)
{
    GWindow = Window;
}

IPhonebookEntryReceiver *PhonebookWindow()
{
    return dynamic_cast<IPhonebookEntryReceiver *>(GWindow.data());
}

void SetPhonebookPictureDialogHook(TPhonebookPictureDialogHook Hook)
{
    GPictureHook = std::move(Hook);
}

QString RunPhonebookPictureDialog(const QString &Filter)
{
    if (GPictureHook)
        return GPictureHook(Filter);
    // The filter's pairs "text|patterns" in the form of the platform's dialog.
    const QStringList parts = Filter.split(QLatin1Char('|'));
    // "JPEG (*.jpg; *.jpeg)|*.jpg;*.jpeg|GIF|*.gif" becomes "JPEG (*.jpg *.jpeg);;GIF (*.gif)".
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i].section(QLatin1Char('('), 0, 0).trimmed(),
                                                 QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                        filters.join(QStringLiteral(";;")));
}
