// Secrets in Admin against the three test servers: a secret is sent only encrypted under the central
// server's public key, which holds no text whose number is not below its modulus. A table over the
// windows that take a secret in a field that admits such a text: the secret is refused where it is
// typed, with the window's invalid-value text, nothing reaches the program's last handler, and the server
// keeps the secret it had. (The e-mail accounts, the organisation areas' video secret and the UC
// directories' passwords are bounded by their fields to texts every key holds.)
#include "agentapp/gui/connectionfrm.h"
#include "base/gui/messagedialogs.h"
#include "model/gui/paramfrm.h"
#include "model/sysparams.h"
#include <QTabWidget>
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/gridframe.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Far more characters than a key of 1024 bits holds (128 bytes), each one a key holds alone.
const QString TooLong = QString(200, QLatin1Char('k'));

// Opens a cell's editor, puts the text in and leaves the editor as Return does.
void TypeInto(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

struct TSecretCase
{
    const char *Window;
    // The rows the window shows, added before the start (after the demo's rows with Demo).
    bool Demo;
    const char *Rows;
    // The stored secret, read back from the server.
    const char *Stored;
    // Opens the window on the started main window, types the secret and closes with OK (or Apply).
    std::function<bool(TMainFrm &Main, const QString &Secret)> Type;
    // The window's invalid-value text.
    const char *Refusal;
};

const std::vector<TSecretCase> &SecretCases()
{
    static const std::vector<TSecretCase> cases{
        {"Connection endpoints", false,
         "INSERT INTO cp_connection (node_name, dns_name, max_clients, sn_username, sn_password) VALUES "
         "('a@q.example', 'a.q.example', 100, 'svc', '7340981')",
         "SELECT sn_password FROM cp_connection WHERE node_name = 'a@q.example'",
         [](TMainFrm &Main, const QString &Secret) {
             return RunInActionWindow<TConnectionFrm>(
                 Main, QStringLiteral("actConnectionPoints"),
                 [&](TConnectionFrm &Form) {
                     Form.show();
                     TRQGridFrame *grid = Form.rqgConnections;
                     TypeInto(grid, TConnectionFrm::colPassword, GridRowOfKey(grid, QStringLiteral("a@q.example")),
                              Secret);
                     if (Form.btnApply->isEnabled())
                         Form.btnApply->click();
                 },
                 true);
         },
         "Invalid value for Password"},
        {"System parameters", true,
         "INSERT INTO param (orgarea_name, param_name, param_value, param_type, min_value, max_value) VALUES "
         "('', 'relayPassword', 'old-secret', 'password', 0, 1000); "
         "INSERT OR IGNORE INTO param_tab (tab_name, gui_description, sort) VALUES ('email', 'E-mail', 1); "
         "INSERT INTO param_info (orgarea_name, param_name, tab_name, gui_description) VALUES "
         "('', 'relayPassword', 'email', 'Relay password')",
         "SELECT param_value FROM param WHERE orgarea_name = '' AND param_name = 'relayPassword'",
         [](TMainFrm &Main, const QString &Secret) {
             return RunInActionWindow<TParamFrm>(
                 Main, QStringLiteral("actEmailSysParams"),
                 [&](TParamFrm &Form) {
                     Form.show();
                     const int row = Form.RowOfParam(QStringLiteral("relayPassword"));
                     TypeInto(Form.rqgParam, pcValue, row, Secret);
                 },
                 true);
         },
         "Invalid value for Parameter value"},
    };
    return cases;
}

} // namespace

class TSecretsTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    void aSecretTooLongForTheKeyIsRefusedWhereItIsTyped_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(SecretCases().size()); ++i)
            QTest::newRow(SecretCases().at(std::size_t(i)).Window) << i;
    }
    void aSecretTooLongForTheKeyIsRefusedWhereItIsTyped()
    {
        QFETCH(int, index);
        const TSecretCase &c = SecretCases().at(std::size_t(index));
        QString error;
        QVERIFY2(!c.Demo || FBed.Servers->LoadDemoData(&error), qPrintable(error));
        for (const QString &row : QString::fromUtf8(c.Rows).split(QStringLiteral("; ")))
            FBed.Servers->Host().Exec(row);
        QVERIFY(FBed.Start());
        const QString before = FBed.Value(QString::fromUtf8(c.Stored));
        MessageBoxHook::Reset();
        // The refusal's Cancel keeps the old secret.
        MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
        QVERIFY(c.Type(*FBed.Main, TooLong));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QString::fromUtf8(c.Refusal)});
        QCOMPARE(FBed.Value(QString::fromUtf8(c.Stored)), before);
        FBed.Main->close();
    }
};

QTEST_MAIN(TSecretsTest)
#include "secrets_qtest.moc"
