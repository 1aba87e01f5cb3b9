#pragma once

// Admin's main window logged in as the test fixture's administrator against the in-process test
// servers. Header only: the parameter window's tests in model/gui use it as well.

#include "base/gui/messagedialogs.h"
#include "base/rqobject.h"
#include "schedules/holidays.h"
#include "shell/admin/adminsession.h"
#include "shell/admin/editorregistry.h"
#include "shell/admin/mainfrm.h"
#include "shell/core/adminrights.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"
#include "testserver/fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <type_traits>

// The fixture's administrator that the main windows below log in as.
inline const QString TestAdminPassword = QStringLiteral("s3cret-Test");
inline TFixtureUser TestAdmin()
{
    TFixtureUser user;
    user.Name = QStringLiteral("admin");
    user.Password = TestAdminPassword;
    return user;
}

// The session factory of a main window that logs in to Servers with the fixture's administrator.
// Extra: further command-line arguments (e.g. "-t" and a ticket for elevated access).
inline TAdminSessionFactory TestServerSessionFactory(TQuorTestServers &Servers, const QStringList &Extra = {})
{
    TQuorTestServers *servers = &Servers;
    return [servers, Extra](const TAdminSessionHooks &hooks) {
        TAdminSessionHooks h = hooks;
        h.Arguments = QStringList{QStringLiteral("-autoregister"), QStringLiteral("-l"), QStringLiteral("admin"),
                                  QStringLiteral("-p"), TestAdminPassword} +
                      Extra;
        h.Registered = [servers](const QString &timeStamp, const QByteArray &key) {
            servers->SetGatewaySession(timeStamp, key);
        };
        return CreateAdminUserSession(h);
    };
}

// Creates and shows the main window and waits for its start to finish; Terminate stands in for
// the program's end. The window is returned also when its start failed (see TMainFrm::Started).
inline std::unique_ptr<TMainFrm> StartTestMainFrm(TQuorTestServers &Servers, std::function<void()> Terminate,
                                                  const QStringList &Extra = {})
{
    auto frm = std::make_unique<TMainFrm>(TestServerSessionFactory(Servers, Extra));
    frm->SetTerminate(std::move(Terminate));
    if (!frm->FormCreate())
        return frm;
    QSignalSpy spy(frm.get(), &TMainFrm::StartFinished);
    frm->show();
    if (!spy.wait(30000))
        qWarning("start did not finish");
    return frm;
}

// The grid row of the object with this display name; -1 when none.
inline int GridRowOfName(TRQGridFrame *Grid, const QString &Name)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->GuiName() == Name)
            return r;
    return -1;
}

// The grid row of the object with this key name; -1 when none.
inline int GridRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Lets the work a window queued run (values just left, editors opened afterwards).
inline void SettleEvents(int Turns = 4)
{
    for (int i = 0; i < Turns; ++i)
        QApplication::processEvents();
}

// On a display server: the real pointer comes to rest in the cell Cell gives (screen co-ordinates, asked
// again at each move: a window manager may still move the window) near its left end, or its right end with
// AtRight, as a hand moves it there, a few pixels at a time, each move delivered before the next.
inline void RestPointerOn(const std::function<QRect()> &Cell, bool AtRight = false)
{
    // From outside the window: the pointer enters it as a hand brings it.
    const QPoint outside(0, QGuiApplication::primaryScreen()->geometry().bottom());
    QCursor::setPos(outside);
    if (!QTest::qWaitFor([&] { return QCursor::pos() == outside; }, 1000))
        qWarning("the pointer did not come to %d,%d", outside.x(), outside.y());
    SettleEvents();
    for (int x = 2; x <= 10; x += 2) {
        const QRect cell = Cell();
        const QPoint at(AtRight ? cell.right() - 12 + x : cell.left() + x, cell.center().y());
        QCursor::setPos(at);
        if (!QTest::qWaitFor([&] { return QCursor::pos() == at; }, 1000))
            qWarning("the pointer did not come to %d,%d", at.x(), at.y());
        SettleEvents();
    }
}

// The rows of a table test's _data function: an "index" column, one row per case, named by the case's
// Action and one more of its texts (Second).
template <class TCase> void AddCaseRows(const QList<TCase> &Cases, const char *TCase::*Second)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < Cases.size(); ++i)
        QTest::newRow(qPrintable(QString::fromLatin1(Cases.at(i).Action) + QLatin1Char(' ') +
                                 QString::fromLatin1(Cases.at(i).*Second)))
            << i;
}

// Gives Text to a cell as typing would and leaves it, then lets the queued work run: an editor open on
// that cell is used as it is, else the cell's editor is opened; a line edit gets the text, a list the item
// of that text (an editable one the text itself when no item has it).
inline void TypeIntoCell(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    if (Grid->CurrentEditor() && (Grid->Col() != Col || Grid->Row() != Row))
        Grid->HideEditor();
    if (!Grid->CurrentEditor()) {
        Grid->GoToCell(Col, Row);
        Grid->Edit(Col, Row);
    }
    QWidget *ed = Grid->CurrentEditor();
    if (auto *le = qobject_cast<QLineEdit *>(ed)) {
        le->setText(Text);
    } else if (auto *cb = qobject_cast<QComboBox *>(ed)) {
        const int index = cb->findText(Text);
        if (index < 0 && cb->isEditable())
            cb->setEditText(Text);
        else
            cb->setCurrentIndex(index);
    }
    Grid->CommitEditor();
    SettleEvents();
}

// The administrator picks an organisation area of a window's area filter by its text.
inline void ChooseArea(TAreaFilterFrame *Filter, const QString &Text)
{
    const int index = Filter->cbOrgArea->findText(Text);
    QVERIFY2(index >= 0, qPrintable(Text));
    Filter->cbOrgArea->setCurrentIndex(index);
    Filter->ChooseOrgIndex(index);
}

// The texts of a combo box's items, in order.
inline QStringList ComboItems(const QComboBox *Box)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

// Triggers the main window's action and runs Inside on the modal window of type TForm it opens; a
// window still open afterwards is closed (BeforeClose first, e.g. to answer its question), and one
// that refuses to close is left without saving. False when the action is missing or disabled (unless
// EnableAction) or no such window opened.
template <class TForm>
bool RunInActionWindow(TMainFrm &Main, const QString &ActionName, const std::function<void(TForm &)> &Inside,
                       bool EnableAction = false, const std::function<void()> &BeforeClose = {})
{
    bool opened = false;
    QTimer::singleShot(0, &Main, [&] {
        auto *form = qobject_cast<TForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        opened = true;
        Inside(*form);
        if (form->isVisible()) {
            if (BeforeClose)
                BeforeClose();
            form->reject();
        }
        if (form->isVisible()) {
            if constexpr (std::is_base_of_v<TStandardForm, TForm>)
                form->TStandardForm::done(2);
            else
                form->QDialog::done(2);
        }
    });
    QAction *action = Main.Action(ActionName);
    if (!action)
        return false;
    if (EnableAction)
        action->setEnabled(true); // whatever the licences say
    if (!action->isEnabled())
        return false;
    action->trigger();
    return opened;
}

// The actions that open no editor window of their own.
inline bool OpensNoWindow(const QString &Name)
{
    static const QStringList none{QStringLiteral("actExit"), QStringLiteral("actChangePasswd"),
                                  QStringLiteral("actAbout")};
    return none.contains(Name);
}

// The actions of the main window with a registered editor; Enabled: only those enabled for the
// logged-in administrator.
inline QStringList WindowActionNames(TMainFrm &Main, bool Enabled)
{
    QStringList names;
    for (const TAdminActionDef &d : AdminActions()) {
        const QString name = QString::fromLatin1(d.Name);
        const QString editor = QString::fromLatin1(d.Editor).section(QLatin1Char(':'), 0, 0);
        if (editor.isEmpty() || OpensNoWindow(name) || !EditorRegistry().IsRegistered(editor))
            continue;
        if (QAction *a = Main.Action(name); !Enabled || (a && a->isEnabled()))
            names << name;
    }
    return names;
}

// Triggers the action and runs Inside on the modal window it opens (waited for, up to five seconds:
// some windows ask first); the window is closed afterwards, and any other window the action left
// open too. False when no modal window opened.
inline bool RunInOpenedWindow(TMainFrm &Main, const QString &Name,
                              const std::function<void(QDialog &)> &Inside)
{
    QAction *action = Main.Action(Name);
    if (!action || !action->isEnabled())
        return false;
    const QWidgetList before = QApplication::topLevelWidgets();
    bool opened = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && !opened) {
            opened = true;
            poll.stop();
            Inside(*dialog);
            for (int i = 0; i < 3 && dialog->isVisible(); ++i) {
                if (auto *f = qobject_cast<TStandardForm *>(dialog); f && i > 0)
                    f->TStandardForm::done(2);
                else
                    dialog->reject();
            }
            return;
        }
        if (clock.elapsed() > 5000) {
            poll.stop();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != &Main && !before.contains(w))
                    w->close();
        }
    });
    poll.start();
    action->trigger();
    poll.stop();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &Main && !before.contains(w) && !w->inherits("QMenu"))
            w->close();
    return opened;
}

// Runs Open, which opens a modal dialog of type T, and Inside on that dialog; a dialog still open after
// Inside is cancelled. False when no such dialog opened.
template <class T>
bool RunInModal(const std::function<void()> &Open, const std::function<void(T &)> &Inside)
{
    bool opened = false;
    QTimer::singleShot(0, qApp, [&] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        opened = true;
        Inside(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    Open();
    return opened;
}

// The folder the screenshot programs write into (QUOR_SCREENSHOT_DIR); empty when no pictures are asked for.
inline QString ScreenshotDir() { return qEnvironmentVariable("QUOR_SCREENSHOT_DIR"); }
// A window's picture saved as Name (PNG) into that folder; whether it was written. Nothing is written, and
// true is given, when no folder is named.
inline bool SaveScreenshot(QWidget &W, const QString &Name)
{
    const QString dir = ScreenshotDir();
    if (dir.isEmpty())
        return true;
    const QImage image = W.grab().toImage();
    return !image.isNull() && image.save(QDir(dir).filePath(Name), "PNG");
}

// The test servers with the fixture's administrator and, once Start is called, Admin's main window
// logged in on them: the bed of the tests that run the model through the program's own session.
// Begin in a test's init(), End in its cleanup().
class TAdminStartBed
{
public:
    std::unique_ptr<TQuorTestServers> Servers;
    std::unique_ptr<TMainFrm> Main;
    // Further command-line arguments of the next Start (e.g. {"-t", "T-1"}: elevated access).
    QStringList ExtraArguments;

    // The settings hives of the run in a temporary folder of the bed's own (once, in initTestCase).
    void UseTemporaryHives()
    {
        qputenv("QUOR_USER_HIVE", FHives.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", FHives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    }
    // The administrator limited by the application server to North's two teams (after Begin).
    void GrantNorthTeams()
    {
        Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', 'north_team1', 'North team 1'), "
            "('admin', 'nor', 'North', 'north_team2', 'North team 2')");
    }
    // Message boxes answered by the hook, the servers started and the connection configured. BeforeConnection,
    // when given, runs between the servers' start and the connection's configuration (relays put in front of
    // the servers, say); its false fails the begin.
    bool Begin(const std::function<bool(TQuorTestServers &)> &BeforeConnection = {})
    {
        MessageBoxHook::Activate();
        ClearFormDataList();
        Servers = std::make_unique<TQuorTestServers>();
        Servers->AddUser(TestAdmin());
        if (!Servers->Start())
            return false;
        if (BeforeConnection && !BeforeConnection(*Servers))
            return false;
        Servers->ConfigureConnection();
        return true;
    }
    // The main window started; whether the log-in succeeded.
    bool Start()
    {
        // The editors the program registers at its start.
        EditorRegistry().Clear();
        RegisterAdminEditors(EditorRegistry());
        Main = StartTestMainFrm(*Servers, [] {}, ExtraArguments);
        return Main->Started();
    }
    // Begin, the demo's rows loaded and Start, with the colours the program's windows paint in (system
    // colours from the palette, then the grid tables): the start of the screenshot programs. What went
    // wrong, or nothing.
    QString StartOnDemoData()
    {
        if (!Begin())
            return QStringLiteral("the test servers did not start");
        QString error;
        if (!Servers->LoadDemoData(&error))
            return error;
        if (!Start())
            return QStringLiteral("the log-in failed");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        return {};
    }
    // End after a test: a call the servers could not read fails the test, named with what was wrong; the
    // bed is ended either way.
    void EndChecked()
    {
        QStringList malformed;
        if (Servers)
            for (const TSpMalformedCall &c : Servers->Host().MalformedCalls())
                malformed << c.Procedure + QLatin1Char(' ') + c.Parameter + QStringLiteral(": ") + c.Problem;
        End();
        QVERIFY2(malformed.isEmpty(), qPrintable(malformed.join(QStringLiteral("; "))));
    }
    void End()
    {
        if (Main)
            Main->close();
        Main.reset();
        Servers.reset();
        ClearFormDataList();
        MessageBoxHook::Reset();
    }
    // End, with the further arguments cleared and what the program keeps in the process for its next
    // start forgotten too (the holidays read and their fetch settings): the bed of tests that start
    // Admin once per row of a table of windows.
    void EndForTheNextRow()
    {
        ExtraArguments.clear();
        End();
        FreeHolidayCache();
        FreeHolidayFetchSettings();
    }
    // The first column of what Sql selects in the servers' database.
    QStringList Column(const QString &Sql) const
    {
        QStringList values;
        for (const QVariantList &row : Servers->Host().Query(Sql))
            values << row.value(0).toString();
        return values;
    }
    // The first value of that column; empty when Sql selects no row.
    QString Value(const QString &Sql) const
    {
        const QStringList values = Column(Sql);
        return values.isEmpty() ? QString() : values.first();
    }

private:
    QTemporaryDir FHives;
};

// On the offscreen platform, a desktop's screen (1280x800, as the screenshots' X server) rather than its
// small default, for tests that judge a window's size against what an administrator's screen offers:
// QTEST_MAIN_WRAPPER(T, QTemporaryDir dir; qputenv("QT_QPA_PLATFORM", OffscreenDesktopPlatform(dir)); ...).
inline QByteArray OffscreenDesktopPlatform(QTemporaryDir &Dir)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform != "offscreen")
        return platform;
    QFile config(Dir.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return platform;
    config.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1280, "height": 800,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    return "offscreen:configfile=" + config.fileName().toLocal8Bit();
}
