// Helper program of Kelvane's window tests: one Kelvane window in a process of its own, started as the
// program starts it, on the hives named by the environment, driven by lines on standard input.
//   kelvanesession global|personal      global: an administrator who chooses the machine-wide settings
// Commands, each answered by one line on standard output once it is done:
//   connection <name>     adds a connection through the input box                -> "ok"
//   loglevel <level>      chooses the log level                                   -> "ok"
//   location <conn> <text> selects the connection and types its agent location   -> "ok"
//   port <conn> <port>    selects the connection and gives its first endpoint that port -> "ok"
//   click <conn> <button> selects the connection and clicks the button of that object name -> "ok"
//   save                  saves; the answer says whether it saved                 -> "saved 1" / "saved 0"
//   asked                 the texts of the message boxes shown so far (a line break as \\n)
//                                                                                 -> "asked <text>|<text>..."
//   answer ok|cancel      the next question is answered OK or Cancel              -> "ok"
// It prints "ready" once the window is loaded, and ends at the end of its input.
#include "kelvane_helper.h"

#include "settings/connections.h"
#include "settings/kelvane/choosemodefrm.h"
#include "settings/kelvane/connectionaddressfrm.h"
#include "settings/kelvane/mainfrm.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void Answer(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 || (std::strcmp(argv[1], "global") != 0 && std::strcmp(argv[1], "personal") != 0)) {
        std::fprintf(stderr, "usage: kelvanesession global|personal\n");
        return 1;
    }
    QApplication app(argc, argv);
    const bool global = std::strcmp(argv[1], "global") == 0;
    SetUserAdminCheck([global] { return global; });
    MessageBoxHook::Activate();
    if (global)
        WhenModal<TFormChooseMode>([](TFormChooseMode *mode) {
            mode->rbLocalMachine->setChecked(true);
            mode->btnOK->click();
        });
    TMainFrm frm;
    if (frm.Terminated())
        return 2;
    frm.show();
    Answer(QStringLiteral("ready"));
    auto select = [&frm](const QString &name) {
        frm.SelectConnectionRow(frm.cggConnections->RowOf(frm.Connections()->FindByName(name)));
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line);
        const QString argument = command.section(QLatin1Char(' '), 1);
        if (command.startsWith(QLatin1String("connection "))) {
            WhenModal<QInputDialog>([argument](QInputDialog *box) {
                box->setTextValue(argument);
                box->accept();
            });
            frm.btnNewConnection->click();
            Answer(QStringLiteral("ok"));
        } else if (command.startsWith(QLatin1String("loglevel "))) {
            frm.cbLogLevel->setCurrentIndex(frm.cbLogLevel->findText(argument));
            Answer(QStringLiteral("ok"));
        } else if (command.startsWith(QLatin1String("location "))) {
            select(argument.section(QLatin1Char(' '), 0, 0));
            frm.edtLocationName->selectAll();
            frm.edtLocationName->insert(argument.section(QLatin1Char(' '), 1));
            Answer(QStringLiteral("ok"));
        } else if (command.startsWith(QLatin1String("port "))) {
            select(argument.section(QLatin1Char(' '), 0, 0));
            const QString port = argument.section(QLatin1Char(' '), 1);
            WhenModal<TConnectionAddressFrm>([port](TConnectionAddressFrm *dialog) {
                dialog->sedPort->setText(port);
                dialog->btnOK->click();
            });
            frm.btnChangeConnAddress->click();
            Answer(QStringLiteral("ok"));
        } else if (command.startsWith(QLatin1String("click "))) {
            select(argument.section(QLatin1Char(' '), 0, 0));
            if (auto *button = frm.findChild<QAbstractButton *>(argument.section(QLatin1Char(' '), 1)))
                button->click();
            Answer(QStringLiteral("ok"));
        } else if (command == QLatin1String("save")) {
            Answer(QStringLiteral("saved %1").arg(frm.SaveSettings() ? 1 : 0));
        } else if (command == QLatin1String("answer ok") || command == QLatin1String("answer cancel")) {
            MessageBoxHook::SetNextAnswers(
                {argument == QLatin1String("ok") ? QMessageBox::Ok : QMessageBox::Cancel});
            Answer(QStringLiteral("ok"));
        } else if (command == QLatin1String("caption")) {
            Answer(QStringLiteral("caption ") + frm.windowTitle());
        } else if (command == QLatin1String("asked")) {
            QStringList texts;
            for (const MessageBoxHook::TShownBox &box : MessageBoxHook::Shown())
                texts.append(
                    QString(box.Text).replace(QLatin1Char('\n'), QStringLiteral("\\n"))); // one answer line
            Answer(QStringLiteral("asked ") + texts.join(QLatin1Char('|')));
        } else {
            Answer(QStringLiteral("unknown ") + command);
        }
    }
    frm.SetTouched(false);
    return 0;
}
