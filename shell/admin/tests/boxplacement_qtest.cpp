// Where a window's message boxes open on a real X server, with a window manager and without one: over the
// window that asks, wherever that window is on the screen (here at the top left of a large screen), never
// at the screen's centre. One row per kind of box: the message boxes and the boxes with more answers. Skipped
// where there is no X server.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/standardform.h"
#include "telephony/gui/agentdnform.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace boxplacement {

struct TBoxCase
{
    const char *Action;
    const char *Box;
    QStringList Setup;
    // Brings the window's box; it is read and left with Escape as it shows.
    std::function<void(QDialog &)> Ask;
};

// The new row of Extensions with a location and no number, then OK: "Missing value for Extension".
void ExtensionWithoutNumber(QDialog &W)
{
    auto &form = static_cast<TAgentDnForm &>(W);
    const int north = form.cbOrgArea->findText(QStringLiteral("North"));
    QVERIFY(north >= 0);
    form.cbOrgArea->setCurrentIndex(north);
    SettleEvents();
    TRQGridFrame *grid = form.sgDn;
    const int blank = grid->RowCount() - 1;
    grid->GoToCell(0, blank);
    grid->Edit(0, blank);
    auto *cb = qobject_cast<QComboBox *>(grid->CurrentEditor());
    QVERIFY(cb);
    cb->setCurrentIndex(cb->findText(QStringLiteral("Office")));
    grid->CommitEditor();
    SettleEvents();
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
}

// A user's cell typed in North, then South asked for: the question about saving first.
void UserChangedThenOtherArea(QDialog &W)
{
    auto *filter = W.findChild<TAreaFilterFrame *>();
    QVERIFY(filter);
    ChooseArea(filter, QStringLiteral("North"));
    SettleEvents();
    bool changed = false;
    for (TRQGridFrame *grid : W.findChildren<TRQGridFrame *>())
        for (int r = TRQGridFrame::FixedRows(); grid->isVisibleTo(&W) && r < grid->RowCount() && !changed; ++r)
            for (int col = 0; col < grid->ColCount() && !changed; ++col) {
                TRQObject *o = grid->RQObjects(r);
                if (!o || o->DBName().isEmpty() || !grid->IsCellEditable(col, r))
                    continue;
                grid->GoToCell(col, r);
                grid->Edit(col, r);
                auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
                if (!edit || qobject_cast<TSpinEdit *>(edit) || edit->isReadOnly()) {
                    grid->HideEditor();
                    continue;
                }
                TypeIntoCell(grid, col, r, QStringLiteral("Placed"));
                changed = true;
            }
    QVERIFY(changed);
    const int south = filter->cbOrgArea->findText(QStringLiteral("South"));
    QVERIFY(south >= 0);
    filter->cbOrgArea->setCurrentIndex(south);
    filter->ChooseOrgIndex(south);
}

QList<TBoxCase> BoxCases()
{
    return {
        {"actExtentions", "message box",
         {"INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
          "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'locationDns', 'Extension locations')",
          "INSERT INTO location (location_id, location_name, orgarea_name, location_type) "
          "SELECT 910, 'Office', orgarea_name, 'dn' FROM orgarea WHERE gui_description = 'North'"},
         ExtensionWithoutNumber},
        {"actUserAccounts", "question with more answers", {}, UserChangedThenOtherArea},
    };
}

} // namespace boxplacement

using namespace boxplacement;

class TBoxPlacementTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server");
        FBed.UseTemporaryHives();
    }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
    }
    void cleanup() { FBed.EndForTheNextRow(); }

    void aBoxOpensOverItsWindow_data() { AddCaseRows(BoxCases(), &TBoxCase::Box); }
    void aBoxOpensOverItsWindow()
    {
        QFETCH(int, index);
        const TBoxCase c = BoxCases().at(index);
        for (const QString &sql : c.Setup)
            FBed.Servers->Host().Exec(sql);
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
        QRect window, box;
        QString boxClass;
        QVERIFY(RunInActionWindow<QDialog>(
            *FBed.Main, QString::fromLatin1(c.Action),
            [&](QDialog &w) {
                MessageBoxHook::Reset();
                w.resize(480, 320);
                w.move(0, 0);
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                // A window manager may place the window itself first: it is where it was asked to be.
                QTest::qWaitFor([&w] { return w.frameGeometry().topLeft().manhattanLength() < 40; }, 3000);
                SettleEvents();
                // The box, read once it shows (and a window manager framed it), then left with Escape.
                QTimer poll;
                poll.setInterval(20);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                    if (!d || d == &w || !d->isVisible() || !box.isNull())
                        return;
                    poll.stop();
                    QTest::qWaitForWindowExposed(d);
                    QTest::qWaitFor([d] { return d->frameGeometry() != d->geometry(); }, 500);
                    SettleEvents();
                    box = d->frameGeometry();
                    boxClass = QString::fromLatin1(d->metaObject()->className());
                    window = w.frameGeometry();
                    d->reject();
                });
                poll.start();
                c.Ask(w);
                SettleEvents();
                poll.stop();
            },
            true, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No}); }));
        QVERIFY2(!box.isNull(), "no box came");
        QVERIFY2(window.contains(box.center()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, the window at %6,%7 %8x%9")
                                .arg(boxClass)
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(window.x())
                                .arg(window.y())
                                .arg(window.width())
                                .arg(window.height())));
    }
};

QTEST_MAIN(TBoxPlacementTest)
#include "boxplacement_qtest.moc"
