// The window "Organisation areas" inside Admin, logged in against the three test servers: opened by
// its action, it lists the session's areas, checks the short names, names new areas and saves them;
// a window closed without saving leaves the session's areas as the server has them.
#include "users/gui/orgareafrm.h"

#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/admin/editorregistry.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "testserver/fixture.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

class TOrgAreaFrmAdminTest : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    std::unique_ptr<TQuorTestServers> FServers;
    std::unique_ptr<TMainFrm> FMain;

    // Triggers the action and runs Inside on the modal window it opens; false when none opened.
    bool InWindow(const std::function<void(TOrgAreaFrm &)> &Inside)
    {
        bool opened = false;
        QTimer::singleShot(0, FMain.get(), [&] {
            auto *form = qobject_cast<TOrgAreaFrm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            opened = true;
            Inside(*form);
            if (form->isVisible())
                form->reject();
        });
        QAction *a = FMain->Action(QStringLiteral("actOrgAreas"));
        if (!a)
            return false;
        a->trigger();
        return opened;
    }

    QStringList ServerAreas()
    {
        QStringList names;
        for (const QVariantList &row : FServers->Host().Query(
                 QStringLiteral("SELECT orgarea_name || '=' || gui_description FROM orgarea ORDER BY 1")))
            names << row.value(0).toString();
        return names;
    }
    static QStringList SessionAreas()
    {
        QStringList names;
        for (TRQObject *o : CurrentUser()->Areas())
            names << o->DBName() + QLatin1Char('=') + o->GuiName();
        names.sort();
        return names;
    }
    // A new area as the Add command makes it, with its short name typed.
    static TOrgArea *AddArea(TOrgAreaFrm &Form, const QString &Key)
    {
        auto *area = static_cast<TOrgArea *>(Form.Binding->CreateObject());
        Form.Binding->List()->Add(area);
        Form.Binding->AddObject(area);
        Form.Binding->Column(oacShortName).Write(*area, Key);
        Form.Binding->RefreshObject(area);
        return area;
    }

private slots:
    void initTestCase()
    {
        qputenv("QUOR_USER_HIVE", FDir.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", FDir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
        RegisterAdminEditors(EditorRegistry());
    }
    void init()
    {
        MessageBoxHook::Activate();
        FServers = std::make_unique<TQuorTestServers>();
        FServers->AddUser(TestAdmin());
        QString error;
        QVERIFY2(FServers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FServers->Start());
        FServers->ConfigureConnection();
        FMain = StartTestMainFrm(*FServers, [] {});
        QVERIFY2(FMain->Started(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
    }
    void cleanup()
    {
        FMain.reset();
        FServers.reset();
        MessageBoxHook::Reset();
    }

    void opensOnTheSessionsAreas()
    {
        int rows = -1;
        QString title;
        QWidget *owner = nullptr;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            rows = form.Grid->RowCount() - 2; // the header and the blank row
            title = form.windowTitle();
            owner = form.parentWidget();
        }));
        QCOMPARE(title, QStringLiteral("Organisation areas"));
        QCOMPARE(owner, static_cast<QWidget *>(FMain.get()));
        QCOMPARE(rows, CurrentUser()->Areas().Count());
        QVERIFY(rows > 0);
    }

    void shortNameRule_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("three small letters") << QStringLiteral("abc") << true;
        QTest::newRow("two letters") << QStringLiteral("ab") << false;
        QTest::newRow("four letters") << QStringLiteral("abcd") << false;
        QTest::newRow("a capital") << QStringLiteral("aBc") << false;
        QTest::newRow("a digit") << QStringLiteral("ab1") << false;
        QTest::newRow("in use") << QStringLiteral("nor") << false;
    }
    void shortNameRule()
    {
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        bool result = !accepted;
        QString err;
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            auto *area = static_cast<TOrgArea *>(form.Binding->CreateObject());
            result = form.Binding->Column(oacShortName).Rule(*area, key, err);
            delete area;
        }));
        QCOMPARE(result, accepted);
        QCOMPARE(err.isEmpty(), accepted);
    }

    void newAreasAndCopiesAreNamedAndSaved()
    {
        QStringList names;
        QString copyKey = QStringLiteral("-");
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            AddArea(form, QStringLiteral("new"));
            names << form.Binding->List()->GetByDBName(QStringLiteral("new"))->GuiName();
            AddArea(form, QStringLiteral("neu"));
            names << form.Binding->List()->GetByDBName(QStringLiteral("neu"))->GuiName();
            // A copy of a stored area: "<name>_Copy", no short name yet.
            form.Grid->SelectRow(1);
            const QString source = form.Grid->RQObjects(1)->GuiName();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            TRQObject *copy = form.GridDuplicate();
            if (!copy)
                return;
            copyKey = copy->DBName();
            names << (copy->GuiName() == source + QStringLiteral("_Copy") ? QStringLiteral("copy")
                                                                          : copy->GuiName());
            form.Binding->Column(oacShortName).Write(*copy, QStringLiteral("cop"));
            form.Binding->RefreshObject(copy);
            form.btnOK->click();
            if (form.isVisible()) // a refused save: its message, then No to the close question
                MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
        QCOMPARE(MessageBoxHook::ShownTexts().join(QLatin1Char('|')), QString());
        QCOMPARE(names, (QStringList{QStringLiteral("Organisation area"),
                                     QStringLiteral("Organisation area(1)"), QStringLiteral("copy")}));
        QCOMPARE(copyKey, QString());
        const QStringList server = ServerAreas();
        QVERIFY2(server.contains(QStringLiteral("new=Organisation area")), qPrintable(server.join(',')));
        QVERIFY(server.contains(QStringLiteral("neu=Organisation area(1)")));
        QVERIFY(std::any_of(server.begin(), server.end(),
                            [](const QString &s) { return s.startsWith(QStringLiteral("cop=")); }));
        QCOMPARE(SessionAreas(), server);
    }

    void cancelLeavesTheSessionsAreasAsStored()
    {
        const QStringList before = ServerAreas();
        QVERIFY(InWindow([&](TOrgAreaFrm &form) {
            AddArea(form, QStringLiteral("tmp"));
            MessageBoxHook::SetNextAnswers({QMessageBox::No}); // "Do you want to save changes?"
            form.reject();
        }));
        QCOMPARE(ServerAreas(), before);
        QCOMPARE(SessionAreas(), before);
        QVERIFY(!CurrentUser()->FindArea(QStringLiteral("tmp")));
    }
};

QTEST_MAIN(TOrgAreaFrmAdminTest)
#include "orgareafrm_admin_qtest.moc"
