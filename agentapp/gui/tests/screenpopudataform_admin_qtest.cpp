// The window "Contact data for screen pop in Quor Mistrow" inside Admin against the three test servers:
// the fixed keys of an area without configuration, what a save sends, a stored key that no longer
// exists, the fixed keys that cannot leave the selection, a refusal part-way through the save and a
// caller without access to the area.
#include "agentapp/gui/screenpopudataform.h"

#include "agentapp/screenpopkeys.h"
#include "base/gui/controlhelpers.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/sellistframe.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

QStringList SpItems(const QListWidget *Box)
{
    QStringList texts;
    for (int r = 0; r < Box->count(); ++r)
        texts << Box->item(r)->text();
    return texts;
}

QStringList SpSelectedKeys(TSelListFrame *Frame)
{
    QStringList keys;
    for (TRQObject *o : Frame->SelectedObjects())
        keys << o->DBName();
    keys.sort();
    return keys;
}

// Marks the rows of the texts in the list and runs the move button's action.
void SpMove(TSelListFrame *Frame, QListWidget *Box, const QStringList &Texts)
{
    Box->clearSelection();
    for (int r = 0; r < Box->count(); ++r)
        if (Texts.contains(Box->item(r)->text()))
            Box->item(r)->setSelected(true);
    if (Box == Frame->lbAvailable)
        Frame->SelectClick();
    else
        Frame->UnselectClick();
}

void SpChooseType(TScreenPopUDataForm &Form, const QString &Key)
{
    Form.cbContactSourceType->setCurrentIndex(Form.cbContactSourceType->findData(Key));
}

} // namespace

class TScreenPopUDataFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TScreenPopUDataForm> FBed{QStringLiteral("actScreenPopUdata"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TScreenPopUDataForm &)> &Inside) { return FBed.InWindow(Inside); }
    QStringList Stored(const QString &Area = QStringLiteral("nor"))
    {
        return FBed.Column(QStringLiteral("SELECT contact_source_type || ':' || udata_key FROM screenpop_key WHERE "
                                          "orgarea_name = '%1' ORDER BY contact_source_type, udata_key").arg(Area));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("DELETE FROM udata");
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('createTime', 'Creation time', 'read', 'store', 1), ('contactId', 'Contact ID', 'read', 'store', 1), "
                    "('ani', 'Caller number', 'read', 'store', 0), ('comment', 'Comment', 'write', 'throw', 0)");
    }
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // The main window's "Agent application" menu, which opens this window: every item has a hot key of its
    // own, so each is reached with one letter.
    void theAgentMenuHotKeysDiffer()
    {
        QVERIFY(FBed.Start());
        QMenu *menu = nullptr;
        for (QAction *a : FBed.Main->menuBar()->actions())
            if (a->menu() && a->text() == QStringLiteral("&Agent application"))
                menu = a->menu();
        QVERIFY(menu);
        QMap<QChar, QString> keys;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            const QChar key = HotKeyOf(a->text()).toLower();
            QVERIFY2(!key.isNull(), qPrintable(a->text()));
            QVERIFY2(!keys.contains(key), qPrintable(keys.value(key) + QStringLiteral(" / ") + a->text()));
            keys.insert(key, a->text());
        }
        QVERIFY(keys.size() > 1);
    }

    void anAreaWithoutConfigurationAndWhatASaveSends()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TScreenPopUDataForm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Contact data for screen pop in Quor Mistrow"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            QCOMPARE(form.cbContactSourceType->currentIndex(), 0);
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("Callback"));
            for (int i = 0; i < form.cbContactSourceType->count(); ++i) {
                form.cbContactSourceType->setCurrentIndex(i);
                QCOMPARE(SpSelectedKeys(form.slfKeys), (QStringList{"contactId", "createTime"}));
                QCOMPARE(SpItems(form.slfKeys->lbAvailable), (QStringList{"Caller number", "Comment"}));
            }
            Host().ClearCallLog();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
            QVERIFY2(!Host().CallLog().contains(QStringLiteral("UdataSetScreenpopKeys"), Qt::CaseInsensitive),
                     qPrintable(Host().CallLog().join(',')));
        }));
        QVERIFY(Stored().isEmpty());
        QVERIFY(InWindow([&](TScreenPopUDataForm &form) {
            SpChooseType(form, QStringLiteral("ivr"));
            SpMove(form.slfKeys, form.slfKeys->lbAvailable, {QStringLiteral("Caller number")});
            // The fixed keys cannot leave the selection; another key can.
            SpMove(form.slfKeys, form.slfKeys->lbSelected, {QStringLiteral("Creation time"), QStringLiteral("Contact ID")});
            QCOMPARE(SpSelectedKeys(form.slfKeys), (QStringList{"ani", "contactId", "createTime"}));
            SpChooseType(form, QStringLiteral("chat"));
            SpMove(form.slfKeys, form.slfKeys->lbAvailable, {QStringLiteral("Comment")});
            SpMove(form.slfKeys, form.slfKeys->lbSelected, {QStringLiteral("Comment")});
            // A type chosen again shows its keys; no question on the way.
            SpChooseType(form, QStringLiteral("ivr"));
            QCOMPARE(SpSelectedKeys(form.slfKeys), (QStringList{"ani", "contactId", "createTime"}));
            QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The fixed keys are part of every list sent; the chat type went back to them.
        QCOMPARE(Stored(), (QStringList{"chat:contactId", "chat:createTime", "ivr:ani", "ivr:contactId", "ivr:createTime"}));
    }

    void aStoredKeyThatNoLongerExistsIsDropped()
    {
        Host().Exec("INSERT INTO screenpop_key (orgarea_name, contact_source_type, udata_key) VALUES "
                    "('nor', 'ivr', 'ani'), ('nor', 'ivr', 'gone'), ('nor', 'fax', 'ani')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TScreenPopUDataForm &form) {
            SpChooseType(form, QStringLiteral("ivr"));
            QCOMPARE(SpSelectedKeys(form.slfKeys), (QStringList{"ani", "contactId", "createTime"}));
            QVERIFY(form.List()->IsSaved());
            SpMove(form.slfKeys, form.slfKeys->lbAvailable, {QStringLiteral("Comment")});
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(), (QStringList{"fax:ani", "ivr:ani", "ivr:comment", "ivr:contactId", "ivr:createTime"}));
    }

    void aRefusalPartWayKeepsTheWindow()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TScreenPopUDataForm &form) {
            // Three changed types, saved in the list's order: Chat, Email, IVR calls.
            for (const char *type : {"chat", "emailserver", "ivr"}) {
                SpChooseType(form, QString::fromLatin1(type));
                SpMove(form.slfKeys, form.slfKeys->lbAvailable, {QStringLiteral("Comment")});
            }
            TSpFault fault;
            fault.ResultCode = 3;
            fault.FaultMessage = QStringLiteral("The contact data key does not exist.");
            fault.Skip = 1;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("UdataSetScreenpopKeys"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The change could not be saved because: The contact data key does not exist."));
            QVERIFY(form.List()->FindType(QStringLiteral("chat"))->IsSaved());
            QVERIFY(!form.List()->FindType(QStringLiteral("emailserver"))->IsSaved());
            QVERIFY(!form.List()->FindType(QStringLiteral("ivr"))->IsSaved());
            QCOMPARE(Stored(), (QStringList{"chat:comment", "chat:contactId", "chat:createTime"}));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored().size(), 9);
    }

    void aCallerWithoutAccessToTheArea()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TScreenPopUDataForm &form) {
            SpChooseType(form, QStringLiteral("ivr"));
            SpMove(form.slfKeys, form.slfKeys->lbAvailable, {QStringLiteral("Comment")});
            // The access is taken away while the window is open.
            Host().Exec("DELETE FROM appsrv_user_area WHERE orgarea_name = 'nor'");
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The change could not be saved because: User is not authorized for this operation."));
            form.reject();
        }));
        QVERIFY(Stored().isEmpty());
    }

    void theAreaQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes saves and goes on") << int(QMessageBox::Yes);
        QTest::newRow("No goes on without saving") << int(QMessageBox::No);
        QTest::newRow("Cancel keeps the area") << int(QMessageBox::Cancel);
    }
    void theAreaQuestion()
    {
        QFETCH(int, answer);
        Host().Exec("INSERT INTO screenpop_key (orgarea_name, contact_source_type, udata_key) VALUES ('sou', 'ivr', 'ani')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TScreenPopUDataForm &form) {
            SpChooseType(form, QStringLiteral("ivr"));
            SpMove(form.slfKeys, form.slfKeys->lbAvailable, {QStringLiteral("Comment")});
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            const bool stays = answer == QMessageBox::Cancel;
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), stays ? QStringLiteral("nor") : QStringLiteral("sou"));
            QCOMPARE(SpSelectedKeys(form.slfKeys), stays ? (QStringList{"comment", "contactId", "createTime"})
                                                         : (QStringList{"ani", "contactId", "createTime"}));
            form.reject();
        }));
        QCOMPARE(Stored(), answer == QMessageBox::Yes ? (QStringList{"ivr:comment", "ivr:contactId", "ivr:createTime"})
                                                      : QStringList{});
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        Host().Exec("DELETE FROM udata");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TScreenPopUDataForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            SpChooseType(form, QStringLiteral("ivr"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("screen-pop-keys.png"), "PNG"));
        }));
    }
};

QTEST_MAIN(TScreenPopUDataFormTest)
#include "screenpopudataform_admin_qtest.moc"
