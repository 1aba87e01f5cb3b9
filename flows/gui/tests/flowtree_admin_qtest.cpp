// The flow overview window in Admin against the test servers, opened with the flow editor's Tree button on a
// small flow of its own: loops, jumps, unreached objects, unconnected outlets and outlets into a hidden
// flow, the hints of icons and connectors, the linked node, the keys and the copied address.
#include "flowwindow_helper.h"

#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/queryobject.h"
#include "flows/gui/flowtreeform.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

class TFlowTreeAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // Flow 12: 1 start (Open -> 2, Closed -> 3, Error -> nothing), 2 gosub (both -> 4), 3 voice input (Invalid -> 4,
    // Timeout -> 1, an unnamed third -> 5.1 of the hidden flow), 4 drop, 7 return (-> 4) that nothing reaches.
    void AddTreeFlow()
    {
        TSpHost &host = Bed.Servers->Host();
        host.Exec(QStringLiteral("INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, "
                                 "dialog_flow_type_id, is_hidden, dialog_template_id) VALUES (12, 'Tree walk', '', 2, 0, 3)"));
        host.Exec(QStringLiteral("INSERT INTO dialog_object (dialog_flow_id, dialog_object_id, dialog_object_name, "
                                 "description, dialog_object_type_id) VALUES (12, 1, 'Begin', '', 1), (12, 2, "
                                 "'Survey', '', 3), (12, 3, 'Ask', 'Asks for the number', 10), (12, 4, 'Bye', '', 2), "
                                 "(12, 7, 'Lonely', '', 14)"));
        host.Exec(QStringLiteral("INSERT INTO object_outlet (dialog_flow_id, dialog_object_id, object_outlet_id, "
                                 "object_outlet_name, next_flow_id, next_object_id) VALUES (12, 1, 1, 'Open', 12, 2), "
                                 "(12, 1, 2, 'Closed', 12, 3), (12, 1, 3, 'Error', 0, 0), (12, 2, 1, 'Gosub outlet', "
                                 "12, 4), (12, 2, 2, 'Next outlet', 12, 4), (12, 3, 1, 'Invalid', 12, 4), (12, 3, 2, "
                                 "'Timeout', 12, 1), (12, 3, 3, '', 5, 1), (12, 7, 1, 'Next outlet', 12, 4)"));
        // 3 records the caller's voice.
        host.Exec(QStringLiteral("INSERT INTO input_object (dialog_flow_id, dialog_object_id, max_time_first_char, "
                                 "max_time_between_chars, max_no_of_chars, stop_char, flush_dtmf, call_parameter_id, "
                                 "repetition_char, invalid_max_error, invalid_retry_phrase_id, invalid_max_phrase_id, "
                                 "timeout_max_error, timeout_retry_phrase_id, timeout_max_phrase_id, object_enabled, "
                                 "input_type, condition_description, invalid_default_value, timeout_default_value, "
                                 "phrase_distribution, encryption_standard, generate_crypto_string, use_secret_crypto) "
                                 "VALUES (12, 3, 45, 5, 1, '', 0, 0, '', 0, 0, 0, 1, 0, 0, 0, 2, 'Any message', '', "
                                 "'none', 2, 0, 0, 0)"));
    }
    static QStringList Texts(const QTreeWidgetItem *Item)
    {
        QStringList texts;
        for (int i = 0; i < Item->childCount(); ++i)
            texts << Item->child(i)->text(0);
        return texts;
    }
    static QPoint IconCell(TDialogueFlowTreeFrm &Tree, QTreeWidgetItem *Item)
    {
        const QRect t = Tree.tvFlow->TextRect(Item);
        return QPoint(t.left() - Tree.tvFlow->indentation() / 2, t.center().y());
    }
    static QPoint ConnectorCell(TDialogueFlowTreeFrm &Tree, QTreeWidgetItem *Item)
    {
        const QRect t = Tree.tvFlow->TextRect(Item);
        return QPoint(t.left() - 3 * Tree.tvFlow->indentation() / 2, t.center().y());
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    void treeOfAFlow()
    {
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        AddTreeFlow();
        QVERIFY(Bed.Start());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(!Form.btnTree->isEnabled() || Form.SelectedFlow());
            const int row = GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Tree walk"));
            QVERIFY(row > 0);
            Form.rqgFlowsGrid->GoToCell(1, row);
            if (Form.tmrSelDelay->isActive())
                Form.tmrSelDelayTimer();
            QVERIFY(Form.btnTree->isEnabled());
            const int outletReads = Bed.Servers->Host().CallCount(QStringLiteral("RQGetObjectOutlets_2"));
            const int requests = Bed.Servers->Gateway().RequestCount();
            Form.btnTree->click();
            TDialogueFlowTreeFrm *tree = Form.TreeForm();
            QVERIFY(tree);
            QVERIFY(tree->isVisible());
            QCOMPARE(tree->windowTitle(), QStringLiteral("Flow #12: Tree walk"));
            // Every object of the flow reads its outlets once, all in one request.
            QCOMPARE(Bed.Servers->Host().CallCount(QStringLiteral("RQGetObjectOutlets_2")), outletReads + 5);
            int outletRequests = 0;
            const QList<TGatewayRequest> all = Bed.Servers->Gateway().Requests();
            for (int i = requests; i < all.size(); ++i)
                if (all.at(i).Procedures.contains(QStringLiteral("RQGetObjectOutlets_2")))
                    ++outletRequests;
            QCOMPARE(outletRequests, 1);
            // Reading changed nothing.
            QVERIFY(Form.SelectedFlow()->IsSaved());

            // Roots: the start object, then the object nothing reaches.
            QTreeWidget &tv = *tree->tvFlow;
            QCOMPARE(tv.topLevelItemCount(), 2);
            QTreeWidgetItem *begin = tv.topLevelItem(0);
            QCOMPARE(begin->text(0), QStringLiteral("1:\"Begin\""));
            QCOMPARE(tv.topLevelItem(1)->text(0), QStringLiteral("7:\"Lonely\""));
            // 4 is expanded under 2 and a jump (its id alone) under 3; 3 leads back to 1; the unconnected
            // outlet has no text; the hidden flow's object is faded with its flow's key.
            QCOMPARE(Texts(begin), (QStringList{QStringLiteral("2:\"Survey\""), QStringLiteral("3:\"Ask\""), QString()}));
            QTreeWidgetItem *survey = begin->child(0), *ask = begin->child(1), *error = begin->child(2);
            QCOMPARE(Texts(survey), (QStringList{QStringLiteral("4:\"Bye\""), QStringLiteral("4")}));
            QCOMPARE(Texts(ask), (QStringList{QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("5.1:\"Night start\"")}));
            QCOMPARE(TDialogueFlowTreeFrm::NodeImage(survey->child(1)), FlowTreeJumpImage);
            QCOMPARE(TDialogueFlowTreeFrm::NodeImage(ask->child(1)), FlowTreeLoopImage);
            QCOMPARE(ask->child(1)->childCount(), 0);
            QCOMPARE(TDialogueFlowTreeFrm::NodeImage(error), FlowTreeUnconnectedImage);
            QCOMPARE(TDialogueFlowTreeFrm::NodeImage(ask->child(2)), FlowTreeHiddenImage);
            QVERIFY(TDialogueFlowTreeFrm::NodeCut(ask->child(2)));
            QVERIFY(!TDialogueFlowTreeFrm::NodeCut(ask->child(0)));

            // "+" opens a node and everything below it.
            tv.setCurrentItem(begin);
            QTest::keyClick(&tv, Qt::Key_Plus);
            QVERIFY(begin->isExpanded());
            QVERIFY(ask->isExpanded());
            QVERIFY(tree->NodeHint(tv.topLevelItem(1)).startsWith(QStringLiteral("Return")));
            // The hints: the loop node's icon, the connector of the third child of the input object.
            QVERIFY(tree->HintAt(IconCell(*tree, ask->child(1))).endsWith(QStringLiteral("This is a loop back in the flow.")));
            QCOMPARE(tree->HintAt(ConnectorCell(*tree, ask->child(2))), QStringLiteral("Outlet #3"));
            QCOMPARE(tree->HintAt(ConnectorCell(*tree, ask->child(1))), QStringLiteral("\"Timeout\""));
            // The voice input's hint, once its details are read: the voice block instead of the DTMF one.
            Form.FlowList()->FindObject(12, 3)->ReloadDetails(nullptr);
            const QString askHint = tree->HintAt(IconCell(*tree, ask));
            QCOMPARE(askHint.section(QStringLiteral("\r\n_______"), 0, 0),
                     QStringLiteral("Input \"Asks for the number\"\r\nDisabled\r\nInput type: Voice/recording\r\n"
                                    "Max recording time: 45 s\r\nPhrase distribution: Ordered\r\nCondition: Any message\r\n"
                                    "Default at \"Timeout\": none"));
            QVERIFY2(askHint.contains(QStringLiteral("_______\r\nOutlets\r\n1: Invalid\r\n")), qPrintable(askHint));
            QCOMPARE(tree->NodeHint(error), QStringLiteral("This is an unconnected (undefined) outlet. Beware!"));
            QVERIFY(tree->NodeHint(ask->child(2)).contains(QStringLiteral("This object is in another flow.")));

            // Selecting a jump node links the object's first node; a double click goes there.
            QTreeWidgetItem *jump = ask->child(0);
            tv.setCurrentItem(jump);
            QCOMPARE(tree->tvFlow->LinkedNode, survey->child(0));
            QVERIFY(tree->btnSelect->isEnabled());
            QTest::mouseDClick(tv.viewport(), Qt::LeftButton, {}, tv.visualItemRect(jump).center());
            QCOMPARE(tv.currentItem(), survey->child(0));
            QCOMPARE(tree->tvFlow->LinkedNode, nullptr);
            // Right arrow on a loop node goes to the first node too.
            tv.setCurrentItem(ask->child(1));
            QTest::keyClick(&tv, Qt::Key_Right);
            QCOMPARE(tv.currentItem(), begin);
            // "-" closes the node and everything below it; other characters do nothing.
            QTest::keyClick(&tv, Qt::Key_Minus);
            QVERIFY(!begin->isExpanded());
            QVERIFY(!ask->isExpanded());
            QTest::keyClick(&tv, Qt::Key_B);
            QCOMPARE(tv.currentItem(), begin);

            // Without the focus every colour is a grey.
            tv.clearFocus();
            QColor background, text, line;
            tree->tvFlow->NodeColours(begin, background, text, line);
            for (const QColor &c : {background, text, line}) {
                QCOMPARE(c.red(), c.green());
                QCOMPARE(c.green(), c.blue());
            }

            // Copy address: the text and the reference the exits frame reads.
            tv.setCurrentItem(tv.topLevelItem(1));
            tree->pumTreePopup();
            QVERIFY(tree->miCopy->isEnabled());
            tree->miCopy->trigger();
            const QMimeData *data = QApplication::clipboard()->mimeData();
            QVERIFY(data);
            QCOMPARE(data->text(), QStringLiteral("12:7"));
            QCOMPARE(FlowObjectFromMimeData(data), Form.FlowList()->FindObject(12, 7));
            // Text from elsewhere is no reference.
            QMimeData plain;
            plain.setText(QStringLiteral("12:7"));
            QCOMPARE(FlowObjectFromMimeData(&plain), nullptr);
            // The unconnected outlet's node can be neither opened nor copied.
            tv.setCurrentItem(error);
            tree->pumTreePopup();
            QVERIFY(!tree->miOpen->isEnabled());
            QVERIFY(!tree->miCopy->isEnabled());

            // A newly selected flow shows in the open window.
            const int main = GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Main line"));
            Form.rqgFlowsGrid->GoToCell(1, main);
            if (Form.tmrSelDelay->isActive())
                Form.tmrSelDelayTimer();
            QCOMPARE(tree->windowTitle(), QStringLiteral("Flow #1: Main line"));
            // The menu of the main line: the DTMF block, its characters and phrase slots; its outlets name
            // their choices.
            Form.FlowList()->FindObject(1, 9)->ReloadDetails(nullptr);
            const QList<QTreeWidgetItem *> menus =
                tv.findItems(QStringLiteral("9:\"Main choice\""), Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY(!menus.isEmpty());
            const QString menuHint = tree->NodeHint(menus.first());
            QCOMPARE(menuHint.section(QStringLiteral("\r\n_______"), 0, 0),
                     QStringLiteral("Menu\r\nCall parameter: %1\r\nEnabled\r\nFlush DTMF: Yes\r\nDTMF limits:\r\n"
                                    "  count: 1\r\n  interval: 4\r\n  1:st delay: 6\r\nStop char: #\r\nRepeat char: *\r\n"
                                    "Phrase count: 3")
                         .arg(Form.FlowList()->FindObject(1, 9)->GetCallParameter()->GuiName()));
            QVERIFY2(menuHint.contains(QStringLiteral("\r\n1: Sales Assignments:1, Choice:1, Enabled, Dynamic")), qPrintable(menuHint));
            QVERIFY2(menuHint.contains(QStringLiteral("\r\n3: Invalid Assignments:0, Choice:, Enabled, Fixed")), qPrintable(menuHint));
            // The query object against an outside database: its call and connection, never the password.
            Form.FlowList()->FindObject(1, 13)->ReloadDetails(nullptr);
            const QList<QTreeWidgetItem *> queries =
                tv.findItems(QStringLiteral("13:\"Look up customer\""), Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY(!queries.isEmpty());
            const QString queryHint = tree->NodeHint(queries.first());
            QCOMPARE(queryHint.section(QStringLiteral("\r\n_______"), 0, 0),
                     QStringLiteral("Query\r\nEnabled\r\nQuery target: %1\r\nProcedure: CustomerByPhone\r\n"
                                    "Query name: Customer by phone number\r\nDatabase name: crm\r\n"
                                    "Database server: crmdb01\r\nDatabase user name: ivr\r\nPassword: *******")
                         .arg(QueryReceiverText(qrExternalDatabase)));
            QVERIFY(!queryHint.contains(QStringLiteral("crm-secret")));
            QTest::keyClick(&tv, Qt::Key_Escape);
            QVERIFY(!tree->isVisible());
        }));
    }
};

QTEST_MAIN(TFlowTreeAdminTest)
#include "flowtree_admin_qtest.moc"
