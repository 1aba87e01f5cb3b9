// Secrets in Admin against the three test servers: a secret is sent only encrypted under the central
// server's public key, which holds no text whose number is not below its modulus. A table over the
// windows that take a secret in a field that admits such a text: the secret is refused where it is
// typed, with the window's invalid-value text, nothing reaches the program's last handler, and the server
// keeps the secret it had. (The e-mail accounts, the organisation areas' video secret and the UC
// directories' passwords are bounded by their fields to texts every key holds.)
// And a table over every password field of the registered windows: what is typed into it is kept whole,
// or each key past the field's limit is refused with a beep; the field is never emptied or cut.
#include "agentapp/gui/connectionfrm.h"
#include "base/gui/messagedialogs.h"
#include "model/gui/paramfrm.h"
#include "model/modelsession.h"
#include "model/sysparams.h"
#include <QTabWidget>
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/admin/tests/windowpages_helper.h"
#include "base/gui/controlhelpers.h"
#include "shell/kit/gridframe.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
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
    // The window's refusal (%1: the most characters the server's key takes).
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
         "Value is too long; it can be no more than %1 characters."},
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

// Forty different letters, as a password is typed (letters every password field takes).
const QString FortyTyped = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");

// What typing the forty characters into each password field the window shows did, as "field: what";
// Typed counts the fields.
QStringList TypeIntoSecretFields(QDialog &W, QSet<QString> &Seen, int &Typed)
{
    QStringList faults;
    // The first object of each grid chosen: the fields beside it show its details.
    for (TRQGridFrame *grid : W.findChildren<TRQGridFrame *>())
        if (grid->isVisible() && grid->RowCount() > TRQGridFrame::FixedRows() && grid->RQObjects(TRQGridFrame::FixedRows()) &&
            !grid->RQObjects(grid->Row()))
            grid->GoToCell(grid->Col(), TRQGridFrame::FixedRows());
    SettleEvents();
    // Twice: a confirmation field opens once its password was typed.
    const QList<QLineEdit *> edits = W.findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits + edits) {
        const QString key = edit->objectName();
        if (edit->echoMode() == QLineEdit::Normal || !edit->isVisible() || !edit->isEnabled() || edit->isReadOnly() ||
            Seen.contains(key) || qobject_cast<TRQGridFrame *>(edit->parentWidget()))
            continue;
        Seen.insert(key);
        ++Typed;
        edit->setFocus();
        if (!QTest::qWaitFor([edit] { return edit->hasFocus(); }, 1000))
            continue;
        edit->selectAll();
        const int beeps = BeepCount();
        const qsizetype told = MessageBoxHook::ShownTexts().size();
        QTest::keyClicks(edit, FortyTyped);
        const QString kept = edit->text();
        // Refused keys: each beeped, or a message said why.
        const int refused = BeepCount() - beeps + int(MessageBoxHook::ShownTexts().size() - told) * FortyTyped.size();
        // Whole, or its first characters with each key after them refused.
        const bool whole = kept == FortyTyped;
        const bool bounded = !kept.isEmpty() && FortyTyped.startsWith(kept) && refused >= FortyTyped.size() - kept.size();
        if (!whole && !bounded)
            faults << QStringLiteral("%1: %2 of %3 characters kept (\"%4\"), %5 keys refused")
                          .arg(key)
                          .arg(kept.size())
                          .arg(FortyTyped.size())
                          .arg(kept)
                          .arg(refused);
    }
    return faults;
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
        const int limit = ModelSession().ServerKeyTextLimit();
        QVERIFY(limit > 0 && limit < TooLong.size());
        QString refusal = QString::fromUtf8(c.Refusal);
        if (refusal.contains(QLatin1String("%1")))
            refusal = refusal.arg(limit);
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{refusal});
        QCOMPARE(FBed.Value(QString::fromUtf8(c.Stored)), before);
        FBed.Main->close();
    }

    // Every password field of every registered window (every page, the first areas), on the demo's rows
    // with elevated access: forty characters typed are kept whole, or as many as the field takes with each
    // key after them refused; never emptied, never cut to the last keys.
    void everySecretFieldKeepsWhatIsTyped()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        FBed.ExtraArguments = QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
        FBed.ExtraArguments.clear();
        const QStringList actions = WindowActionNames(*FBed.Main, true);
        QVERIFY(actions.size() > 20);
        QStringList faults;
        int typed = 0;
        for (const QString &name : actions) {
            RunInOpenedWindow(*FBed.Main, name, [&](QDialog &w) {
                SettleEvents();
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
                QSet<QString> seen;
                OnEveryPageAndArea(w, [&] {
                    for (const QString &f : TypeIntoSecretFields(w, seen, typed))
                        faults << name + QLatin1Char(' ') + f;
                });
                MessageBoxHook::Reset();
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No, QMessageBox::No});
            });
            MessageBoxHook::Reset();
        }
        QVERIFY2(typed >= 3, qPrintable(QString::number(typed)));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TSecretsTest)
#include "secrets_qtest.moc"
