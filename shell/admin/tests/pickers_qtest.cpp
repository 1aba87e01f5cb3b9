// The pickers a window opens as the editor of a grid's cell (a dialog with a list to choose an object
// from), as a table over every grid of every window of the main window (found in the windows, so a
// window added later joins by itself), in Admin against the test servers with the demo's rows: opened on
// a row that has a value, the row of the current object is the one shown as current, however often the
// picker is opened on rows of other values.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// How many of the row's own texts the value names.
int TextsNamed(const TRQGridFrame *List, int Row, const QString &Value)
{
    int named = 0;
    for (int c = 0; c < List->ColCount(); ++c)
        if (const QString t = List->Cells(c, Row).trimmed(); t.size() > 0 && Value.contains(t))
            named += int(t.size());
    return named;
}

// The faults of a picker opened on a cell holding Value: the row shown as current is not the row that
// Value names best.
QString PickerFault(QDialog &Picker, const QString &Value)
{
    for (TRQGridFrame *list : Picker.findChildren<TRQGridFrame *>()) {
        if (!list->isVisibleTo(&Picker) || list->RowCount() <= TRQGridFrame::FixedRows() + 1)
            continue;
        int best = 0, bestRow = -1;
        for (int r = TRQGridFrame::FixedRows(); r < list->RowCount(); ++r)
            if (const int n = TextsNamed(list, r, Value); n > best)
                best = n, bestRow = r;
        if (bestRow < 0)
            return QString();
        if (TextsNamed(list, list->Row(), Value) < best)
            return QStringLiteral("opened on \"%1\" shows row %2 (\"%3\") as current, not row %4 (\"%5\")")
                .arg(Value)
                .arg(list->Row())
                .arg(list->Cells(0, list->Row()) + QLatin1Char(' ') + list->Cells(1, list->Row()))
                .arg(bestRow)
                .arg(list->Cells(0, bestRow) + QLatin1Char(' ') + list->Cells(1, bestRow));
        return QString();
    }
    return QString();
}

} // namespace

class TPickersTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        // Queues whose start objects are of two flows, both offered to queues.
        FBed.Servers->Host().Exec("INSERT INTO quor_queue (queue_name, description, start_flow_id, start_object_id) "
                                  "VALUES ('Parked', 'parked calls', 1, 1), ('Private', 'private calls', 4, 1)");
        FBed.Servers->Host().Exec("INSERT OR IGNORE INTO start_category (category_id, category_name, description, "
                                  "protected) VALUES (8, 'Queue', 'Queues start here', 1)");
        FBed.Servers->Host().Exec("INSERT OR IGNORE INTO start_object_category (dialog_flow_id, dialog_object_id, "
                                  "category_id) VALUES (1, 1, 8), (4, 1, 8)");
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.End(); }

    void everyPickerShowsTheCurrentObject()
    {
        QStringList faults, tried;
        for (const QString &action : WindowActionNames(*FBed.Main, true)) {
            RunInOpenedWindow(*FBed.Main, action, [&](QDialog &w) {
                if (!QTest::qWaitForWindowExposed(&w))
                    return;
                SettleEvents();
                // Every area the filter offers, where it has one: the rows of all of them.
                if (auto *filter = w.findChild<TAreaFilterFrame *>(); filter && filter->isVisibleTo(&w))
                    if (const int all = filter->cbOrgArea->findText(QStringLiteral("[All]")); all >= 0)
                        ChooseArea(filter, QStringLiteral("[All]"));
                SettleEvents();
                MessageBoxHook::SetNextAnswers({});
                QString value, fault;
                bool picked = false;
                QTimer read;
                read.setInterval(10);
                QObject::connect(&read, &QTimer::timeout, &w, [&] {
                    auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                    if (!d || d == &w || qobject_cast<QMessageBox *>(d))
                        return;
                    QApplication::processEvents();
                    fault = PickerFault(*d, value);
                    picked = true;
                    d->reject();
                });
                read.start();
                for (TRQGridFrame *grid : w.findChildren<TRQGridFrame *>()) {
                    if (!grid->isVisibleTo(&w))
                        continue;
                    // Twice over the first saved rows, each cell whose editor is a dialog.
                    for (int turn = 0; turn < 2; ++turn)
                        for (int r = TRQGridFrame::FixedRows(); r < std::min(grid->RowCount(), 6); ++r)
                            for (int col = 0; col < grid->ColCount(); ++col) {
                                TRQObject *o = grid->RQObjects(r);
                                value = grid->Cells(col, r);
                                if (!o || o->IsNew() || value.trimmed().isEmpty() || !grid->IsCellEditable(col, r))
                                    continue;
                                picked = false;
                                fault.clear();
                                grid->GoToCell(col, r);
                                grid->Edit(col, r);
                                SettleEvents();
                                grid->HideEditor();
                                if (!picked || !w.isVisible())
                                    continue;
                                if (!tried.contains(action))
                                    tried << action;
                                if (!fault.isEmpty())
                                    faults << QStringLiteral("%1 %2 %3,%4: %5")
                                                  .arg(action, grid->objectName())
                                                  .arg(col)
                                                  .arg(r)
                                                  .arg(fault);
                            }
                }
                read.stop();
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
            });
            SettleEvents();
            MessageBoxHook::Reset();
        }
        qInfo("pickers in: %s", qPrintable(tried.join(QLatin1Char(' '))));
        QVERIFY(tried.contains(QStringLiteral("actSnQueues")));
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TPickersTest)
#include "pickers_qtest.moc"
