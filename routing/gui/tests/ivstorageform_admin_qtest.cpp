// The window "Interaction View - Storage rules" inside Admin against the three test servers: the
// approximate lengths, loading an area, task-type exceptions (chosen, deleted, taken away again), the
// storage classes, the warning of reductions, the media-not-longer-than-data question, a restricted
// area, the question before another area and a refused transaction.
#include "model/orgarea.h"
#include "routing/gui/ivstorageform.h"

#include "model/task.h"
#include "routing/ivstorage.h"
#include "shell/kit/spinedit.h"
#include "slevtreat_helper.h"

#include "base/gui/controlhelpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>

// Tests the storage rules by changing an area's settings, its task-type exceptions and its storage
// classes in the window, then reading the three tables behind them. Day pairs are written
// "data/media" throughout, and -1/-1 on a task type means that it has no exception. The helpers
// read the tables, delete a grid row and join the messages shown; init provides a task type
// without an exception and one storage class. Answers to message boxes must be queued before the
// edit, delete, save or area change that opens them. Checks after the callback look at what the
// server holds, those inside it at what the window holds.
class TIVStorageFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TIVStorageForm> FBed{QStringLiteral("actIVStorageRules")};

    bool InWindow(const std::function<void(TIVStorageForm &)> &Inside) { return FBed.InWindow(Inside); }
    // A missing errand gives an empty string through value(0), which differs from "-1/-1", the
    // stored form of no exception.
    QString Errand(const QString &Id)
    {
        return FBed.Column(QStringLiteral("SELECT vdr_data_storage_days || '/' || vdr_media_storage_days FROM errand "
                                          "WHERE errand_id = '%1'")
                               .arg(Id))
            .value(0);
    }
    // The area is part of the key: the same parameter exists for North and South, and the tests
    // use this to show that saving one area leaves the other alone.
    QString Param(const QString &Area, const QString &Name)
    {
        return FBed.Column(QStringLiteral("SELECT param_value FROM param WHERE orgarea_name = '%1' AND param_name = '%2'")
                               .arg(Area, Name))
            .value(0);
    }
    // One string for each class, sorted by short name, so the result does not depend on the order
    // of insertion.
    QStringList Classes(const QString &Area)
    {
        return FBed.Column(QStringLiteral("SELECT storage_value || '|' || storage_value_gui_desc || '|' || "
                                          "vdr_data_storage_days || '/' || vdr_media_storage_days FROM iv_storage_class "
                                          "WHERE orgarea_name = '%1' ORDER BY storage_value")
                               .arg(Area));
    }
    // Delete on the row, its question answered Yes.
    static void DeleteRow(TRQGridFrame *Grid, int Row)
    {
        // StdDel works on the grid's current cell, so the row has to be chosen first. Its question
        // opens inside the call and takes the queued Yes.
        Grid->GoToCell(1, Row);
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
        Grid->StdDel();
    }
    static QString Texts() { return MessageBoxHook::ShownTexts().join(" / "); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        TSpHost &host = FBed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                  "object_class_gui_description) VALUES ('admin', 'modify', 'Modify', 'interactionView', 'Interaction view')");
        GrantWholeAreas(host);
        // Gives the combo box something to offer. The other two task types used here, Complaint
        // (errand 7) and Order (errand 5), already have exceptions.
        host.Exec("INSERT INTO errand (errand_id, orgarea_name, errand_desc, vdr_data_storage_days, "
                  "vdr_media_storage_days) VALUES ('RET', 'nor', 'Returns', -1, -1)");
        // Data 365 and media 180 leave room on both sides: data can be raised to 400 without a
        // question, while lowering it to 100 falls below the media time.
        host.Exec("INSERT INTO iv_storage_class (orgarea_name, storage_value, storage_value_gui_desc, "
                  "vdr_data_storage_days, vdr_media_storage_days) VALUES ('nor', 'rec', 'Recordings', 365, 180)");
    }
    void cleanup()
    {
        FBed.Servers->Host().ClearMalformedCalls();
        FBed.End();
    }

    void approxText_data()
    {
        // The date is passed in, so the results do not depend on the day the test runs. Six days
        // are less than a week and give no text; 20 days are 20/7, about 2.9 weeks. In February
        // 2026 the 28 days fill the month and read as 1.0 months. For 400 days, 400/365 and
        // 400/366 both round to 1.1 years.
        QTest::addColumn<int>("days");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("expected");
        QTest::newRow("six days") << 6 << QDate(2026, 3, 10) << "";
        QTest::newRow("20 days in February") << 20 << QDate(2026, 2, 10) << "≈2.9 weeks";
        QTest::newRow("20 days in March") << 20 << QDate(2026, 3, 10) << "≈2.9 weeks";
        QTest::newRow("the month's length") << 28 << QDate(2026, 2, 1) << "≈1.0 months";
        QTest::newRow("400 days") << 400 << QDate(2026, 3, 10) << "≈1.1 years";
        QTest::newRow("400 days of a leap year") << 400 << QDate(2028, 3, 10) << "≈1.1 years";
        QTest::newRow("a whole year") << 365 << QDate(2026, 3, 10) << "≈1.0 years";
    }
    void approxText()
    {
        QFETCH(int, days);
        QFETCH(QDate, today);
        QTEST(IVStorageApproxText(days, today), "expected");
    }

    void loadsAnAreaAndSavesInOneTransaction()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TIVStorageForm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Interaction View - Storage rules"));
            ChooseArea(form.AreaFilter, "North");
            QList<bool> stores;
            for (QCheckBox *box : form.chStore)
                stores << box->isChecked();
            // The whole list is compared at once, so a failure points to the box that differs.
            // Three positions are tied to parameters by the tests: 0 is ivStoreIvr, 2 is
            // ivStoreCampaign and 6 is ivStoreSms.
            QCOMPARE(stores, (QList<bool>{true, true, false, true, true, true, false}));
            QCOMPARE(form.sedStdDays->Value(), 90);
            QCOMPARE(form.sedStdMediaDays->Value(), 30);
            QCOMPARE(form.txtAltTime->text().isEmpty(), false);
            // Task types without an exception are offered, the others have rows.
            QCOMPARE(ComboItems(form.cbTask), QStringList{"Returns"});
            QCOMPARE(form.rqgTasks->Cells(1, GridRowOfName(form.rqgTasks, "Complaint")), QStringLiteral("90"));
            QCOMPARE(form.rqgTasks->Cells(2, GridRowOfName(form.rqgTasks, "Order")), QStringLiteral("10"));
            QCOMPARE(form.rqgClasses->Cells(0, 1), QStringLiteral("rec"));

            // A chosen task type without days takes the area's; the list has no more to offer.
            form.sedStdDays->SetValue(120);
            // The area's edit was set to 120 just before and is not saved yet. The new row must
            // take that 120 and not the loaded 90, together with the unchanged 30 for media.
            TypeInCell(form.rqgTasks, 0, form.rqgTasks->RowCount() - 1, "Returns");
            const int returns = GridRowOfName(form.rqgTasks, "Returns");
            QVERIFY(returns > 0);
            QCOMPARE(form.rqgTasks->Cells(1, returns), QStringLiteral("120"));
            QCOMPARE(form.rqgTasks->Cells(2, returns), QStringLiteral("30"));
            // The blank last row exists only while a task type is left to choose. Returns was the
            // last one, so the row has to go with it.
            QVERIFY(form.cbTask->count() == 0 && !form.rqgTasks->EmptyEnding());
            // A stored exception deleted is written with -1 for both.
            DeleteRow(form.rqgTasks, GridRowOfName(form.rqgTasks, "Complaint"));
            form.chStore[2]->setChecked(true);
            // A new storage class.
            TypeInCell(form.rqgClasses, 0, form.rqgClasses->RowCount() - 1, "vip");
            // The short name comes first because the blank row accepts nothing else. The class
            // then has a row of its own, found by its key, where name, data and media days can be
            // entered.
            const int vip = RowOfKey(form.rqgClasses, "vip");
            TypeInCell(form.rqgClasses, 1, vip, "VIP customers");
            TypeInCell(form.rqgClasses, 2, vip, "100");
            TypeInCell(form.rqgClasses, 3, vip, "50");
            // Clears the calls made while loading, so that the counts below do not include them.
            FBed.Servers->Host().ClearCallLog();
            QVERIFY2(form.SaveAll(), qPrintable(Texts()));
            QVERIFY(form.Rules()->IsSaved());
            // The deleted exception's task type is offered again.
            QCOMPARE(ComboItems(form.cbTask), QStringList{"Complaint"});
        }));
        QCOMPARE(Errand("RET"), QStringLiteral("120/30"));
        // Errand 7 is Complaint, whose deleted exception is written as -1 for both values. Order,
        // errand 5, was not touched and keeps 30/10.
        QCOMPARE(Errand("7"), QStringLiteral("-1/-1"));
        QCOMPARE(Errand("5"), QStringLiteral("30/10"));
        QCOMPARE(Param("nor", "ivStoreCampaign"), QStringLiteral("1"));
        QCOMPARE(Param("nor", "ivStorageTimeInteraction"), QStringLiteral("120"));
        QCOMPARE(Param("sou", "ivStorageTimeInteraction"), QStringLiteral("90"));
        QCOMPARE(Classes("nor"), (QStringList{"rec|Recordings|365/180", "vip|VIP customers|100/50"}));
        const QStringList calls = FBed.Servers->Host().CallLog();
        QVERIFY2(calls.contains("AdminLogAdd2"), qPrintable(calls.join(",")));
        // Two parameters were changed, the campaign box and the 120 days, so two calls are
        // expected. A higher count would mean that unchanged settings are sent as well.
        QCOMPARE(FBed.Servers->Host().CallCount("ParamSet"), 2);
    }

    void warningOfReductions()
    {
        // The warning compares with the stored value, so this must be in place before the area is
        // loaded. A base of 100 keeps the arithmetic simple.
        FBed.Servers->Host().Exec("UPDATE param SET param_value = '100' WHERE orgarea_name = 'nor' AND param_name = "
                                  "'ivStorageTimeInteraction'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TIVStorageForm &form) {
            ChooseArea(form.AreaFilter, "North");
            QCOMPARE(form.WarningOpacity(), 0);
            form.sedStdDays->SetValue(50);
            // The opacity follows the share that is cut, on a scale up to 255. From 100 to 50 days
            // is one half, 127.5, which becomes 127.
            QCOMPARE(form.WarningOpacity(), 127);
            // isHidden tells the image's own state; isVisible would also depend on its parent
            // widgets being shown.
            QVERIFY(!form.imgWarning->isHidden());
            form.sedStdDays->SetValue(100);
            QCOMPARE(form.WarningOpacity(), 0);
            QVERIFY(form.imgWarning->isHidden());
            // A stored task type's reduction counts as well: 90 to 30 days is two thirds.
            TypeInCell(form.rqgTasks, 1, GridRowOfName(form.rqgTasks, "Complaint"), "30");
            // The area is back at its stored 100 and adds nothing, so this comes from the task
            // type alone: (90 - 30) / 90 of 255 is 170.
            QCOMPARE(form.WarningOpacity(), 170);
            // Media longer than data: the area's media edit is marked.
            form.sedStdMediaDays->SetValue(200);
            QVERIFY(HasErrorColor(form.sedStdMediaDays));
            form.sedStdMediaDays->SetValue(20);
            QVERIFY(!HasErrorColor(form.sedStdMediaDays));
        }));
    }

    void mediaLongerThanDataAsks_data()
    {
        // The button travels as an int, a type that the data table knows without registration, and
        // is turned back into a StandardButton when the answer is queued.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("media");
        QTest::newRow("OK sets both") << int(QMessageBox::Ok) << "40" << "40";
        QTest::newRow("Cancel keeps both") << int(QMessageBox::Cancel) << "30" << "10";
    }
    void mediaLongerThanDataAsks()
    {
        QFETCH(int, answer);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TIVStorageForm &form) {
            ChooseArea(form.AreaFilter, "North");
            const int order = GridRowOfName(form.rqgTasks, "Order");
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            // Order holds 30/10, so media 40 exceeds its data time. OK raises data to give 40/40;
            // Cancel drops the typed value and leaves 30/10.
            TypeInCell(form.rqgTasks, 2, order, "40");
            QCOMPARE(MessageBoxHook::ShownTexts().value(0),
                     QStringLiteral("The value is larger than the data storage time, which is not allowed. Adjust the "
                                    "data time accordingly?"));
            QTEST(form.rqgTasks->Cells(1, order), "data");
            QTEST(form.rqgTasks->Cells(2, order), "media");
            // Data below media asks the other way round.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            // The class holds 365/180. Data 100 is below media 180, so OK must lower media to 100.
            TypeInCell(form.rqgClasses, 2, RowOfKey(form.rqgClasses, "rec"), "100");
            // Index 1 is the second box of the test, which also shows that the first edit asked
            // just once.
            QCOMPARE(MessageBoxHook::ShownTexts().value(1),
                     QStringLiteral("The value is smaller than the media storage time, which is not allowed. Adjust "
                                    "the media time accordingly?"));
            QCOMPARE(form.rqgClasses->Cells(3, RowOfKey(form.rqgClasses, "rec")), QStringLiteral("100"));
            form.rqgTasks->HideEditor();
        }));
    }

    void removedNewExceptionIsNotWritten()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TIVStorageForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TypeInCell(form.rqgTasks, 0, form.rqgTasks->RowCount() - 1, "Returns");
            DeleteRow(form.rqgTasks, GridRowOfName(form.rqgTasks, "Returns"));
            // An exception that was never stored leaves the grid at once, without waiting for a
            // save. Its task type is offered again and the blank row returns.
            QCOMPARE(GridRowOfName(form.rqgTasks, "Returns"), -1);
            QCOMPARE(ComboItems(form.cbTask), QStringList{"Returns"});
            QVERIFY(form.rqgTasks->EmptyEnding());
            FBed.Servers->Host().ClearCallLog();
            QVERIFY(form.SaveAll());
            // Adding and deleting cancel each other out, so the errand must not be sent, not even
            // with -1 for both values.
            QCOMPARE(FBed.Servers->Host().CallCount("ErrandChange"), 0);
        }));
        QCOMPARE(Errand("RET"), QStringLiteral("-1/-1"));
    }

    void storageClassNames()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TIVStorageForm &form) {
            ChooseArea(form.AreaFilter, "North");
            // The classes grid sits on a tab page. It has to be in front, or its editor is not
            // visible and cannot take the focus.
            form.pcExceptions->setCurrentWidget(form.rqgClasses);
            QApplication::setActiveWindow(&form);
            QVERIFY(QTest::qWaitForWindowActive(&form));
            // Typed keys: characters outside the short name's set are dropped; the name editor follows.
            const int blank = form.rqgClasses->RowCount() - 1;
            form.rqgClasses->GoToCell(0, blank);
            form.rqgClasses->Edit(0, blank);
            QCOMPARE(form.rqgClasses->CurrentEditor(), form.edtDBName);
            form.edtDBName->setFocus();
            QTest::keyClicks(form.edtDBName, "gold-1 x");
            // The hyphen and the blank are dropped, the digit stays.
            QCOMPARE(form.edtDBName->text(), QStringLiteral("gold1x"));
            QTest::keyClick(form.edtDBName, Qt::Key_Return);
            QTRY_COMPARE(form.rqgClasses->CurrentEditor(), form.edtGUIName);
            form.rqgClasses->HideEditor();
            QVERIFY(RowOfKey(form.rqgClasses, "gold1x") > 0);
            // The blank row edits only the short name.
            QVERIFY(!form.rqgClasses->IsCellEditable(1, form.rqgClasses->RowCount() - 1));
            // A taken short name or display name is refused.
            const int row = RowOfKey(form.rqgClasses, "gold1x");
            // One answer for each of the two refused edits. Cancel gives up the typed text, so the
            // class keeps "gold1x" and still has no display name.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel, QMessageBox::Cancel});
            TypeInCell(form.rqgClasses, 0, row, "rec");
            TypeInCell(form.rqgClasses, 1, row, "Recordings");
            // Comparing the full list also proves that the typing and the new row before it raised
            // no message.
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     (QStringList{"The short name already exists.", "The name already exists."}));
            // A new class without a name is not sent.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            // The display name is still empty because "Recordings" was refused. The missing value
            // stops the save, and the table read after the callback shows only the seeded class.
            QVERIFY(!form.SaveAll());
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Missing value for Name"));
        }));
        QCOMPARE(Classes("nor"), QStringList{"rec|Recordings|365/180"});
    }

    void restrictedAreaKeepsOnlyClassesEditable()
    {
        TSpHost &host = FBed.Servers->Host();
        // Replaces the grants made in init with the narrower one, before Start, so that the
        // program runs with these rights from the beginning.
        host.Exec("DELETE FROM appsrv_user_area");
        FBed.GrantNorthTeams();
        // A parameter the server does not have reads as off, without a message.
        host.Exec("DELETE FROM param WHERE orgarea_name = 'nor' AND param_name = 'ivStoreIvr'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TIVStorageForm &form) {
            ChooseArea(form.AreaFilter, "North");
            QCOMPARE(form.sedStdDays->Value(), 90);
            QVERIFY(!form.pnlAreaData->isEnabled());
            QVERIFY(!form.rqgTasks->isEnabled());
            QVERIFY(form.rqgClasses->isEnabled());
            // The task-type grid is disabled but still filled, so the user can read the exceptions
            // without changing them.
            QVERIFY(GridRowOfName(form.rqgTasks, "Order") > 0);
            // Box 0 stands for the parameter deleted above. With the parameter present it loads as
            // checked, so unchecked here is the result of the missing row.
            QVERIFY(!form.chStore[0]->isChecked());
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        }));
    }

    void questionBeforeAnotherArea_data()
    {
        // The area column is the one chosen after the answer, and stored is North's ivStoreSms on
        // the server. Only Yes writes it; only Cancel stays in North.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Yes saves") << int(QMessageBox::Yes) << "South" << "1";
        QTest::newRow("No drops") << int(QMessageBox::No) << "South" << "0";
        QTest::newRow("Cancel stays") << int(QMessageBox::Cancel) << "North" << "0";
    }
    void questionBeforeAnotherArea()
    {
        QFETCH(int, answer);
        QFETCH(QString, area);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TIVStorageForm &form) {
            ChooseArea(form.AreaFilter, "North");
            form.chStore[6]->setChecked(true);
            // The question opens while ChooseArea is still running, so its answer has to be
            // waiting.
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            ChooseArea(form.AreaFilter, "South");
            QCOMPARE(MessageBoxHook::ShownTexts().value(0),
                     QStringLiteral("There are unsaved changes,\r\nwould you like to save them now?"));
            QCOMPARE(TRQObject::SafeGuiName(form.AreaFilter->OrgArea()), area);
            // Cancel keeps the change on screen; otherwise South's own value is shown.
            QCOMPARE(form.chStore[6]->isChecked(), area == "North");
        }));
        QTEST(Param("nor", "ivStoreSms"), "stored");
    }

    void refusedTransactionKeepsEveryState()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TIVStorageForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TypeInCell(form.rqgTasks, 0, form.rqgTasks->RowCount() - 1, "Returns");
            // The pointer is taken before the delete, so the object's state can be checked later
            // without looking for its row.
            TTask *complaint = static_cast<TTask *>(form.rqgTasks->RQObjects(GridRowOfName(form.rqgTasks, "Complaint")));
            DeleteRow(form.rqgTasks, GridRowOfName(form.rqgTasks, "Complaint"));
            // Raising data to 400 keeps it above media 180, so no question uses up an answer. This
            // third change is the one the server will refuse.
            TypeInCell(form.rqgClasses, 2, RowOfKey(form.rqgClasses, "rec"), "400");
            // The fault stays in force until ClearFaults, and it hits the class change while the
            // two task-type changes are waiting in the same save.
            FBed.Servers->Host().InjectFault("IVStorageClassChangeValue", TSpFault{2, false, QString(), 0, -1});
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QVERIFY(!form.SaveAll());
            QVERIFY2(MessageBoxHook::ShownTexts().last().startsWith("The change could not be saved because: "),
                     qPrintable(Texts()));
            TTask *returns = static_cast<TTask *>(form.rqgTasks->RQObjects(GridRowOfName(form.rqgTasks, "Returns")));
            // Nothing may count as saved after a refusal. If Returns lost its new state or
            // Complaint its deleted one, the next save would leave them out.
            QVERIFY(returns->IsNew());
            QVERIFY(complaint->IsDeleted());
            // Deleting sends -1 to the server, but the object keeps its own 90 days until the save
            // has succeeded.
            QCOMPARE(complaint->DataStorageDays(), 90);
            QVERIFY(!form.Classes()->GetItem(0)->IsSaved());
            // Once the server takes it, the same save goes through.
            FBed.Servers->Host().ClearFaults();
            // Nothing is typed again in between, so this save can only send what the window kept.
            // All three changes must then be in the tables.
            QVERIFY2(form.SaveAll(), qPrintable(Texts()));
        }));
        // Returns was chosen without days of its own and got the area's 90 and 30.
        QCOMPARE(Errand("RET"), QStringLiteral("90/30"));
        QCOMPARE(Errand("7"), QStringLiteral("-1/-1"));
        QCOMPARE(Classes("nor"), QStringList{"rec|Recordings|400/180"});
    }

    void screenshots()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        const QString error = FBed.Screenshots(QSize(620, 460), [&](TIVStorageForm &form) {
            ChooseArea(form.AreaFilter, "North");
            // A cut from the loaded 90 days to 60 brings up the warning image, so the picture
            // includes it.
            form.sedStdDays->SetValue(60);
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("storage-rules.png"), "PNG"));
        });
        // Screenshots reports trouble as text, and an empty text means that it went well. The text
        // is shown when the check fails.
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

// QTEST_MAIN supplies the main function with the application object that widgets need, so this
// file builds into a test program of its own.
QTEST_MAIN(TIVStorageFormTest)
#include "ivstorageform_admin_qtest.moc"
