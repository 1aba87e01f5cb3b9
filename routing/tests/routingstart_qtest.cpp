// The search order, escalation points and escalation constraints in Admin's own session against the
// test servers: what each save sends, in the order the server received it, and what the server holds
// afterwards.
#include "routing/escconstr.h"
#include "routing/escpoint.h"
#include "routing/searchorder.h"

#include "base/exceptions.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QTest>

#include <memory>

// Each test builds its objects from a seeded database, changes them through the model and saves,
// then checks both the calls the server logged and the rows it stored. The search-order tests go
// through NorthIvr, which loads the order and clears the log, and compare ModelOrder with
// ServerOrder, which use one text format. The tests of escalation points and constraints add their
// own rows first, since init seeds just the search order and the areas. Refusals are checked by
// their result code and by what the model and the database hold afterwards.
class TRoutingStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;
    std::unique_ptr<TUdataList> FKeys;

    TSpHost &Host() { return FBed.Servers->Host(); }
    // The search-order writes the server received since the last call, in order.
    QStringList SearchOrderWrites()
    {
        // ARoutingSearchOrderAddKey comes back as AddKey. Reading empties the log, so the next
        // call starts from nothing.
        QStringList calls;
        for (const QString &name : Host().CallLog()) {
            if (name.startsWith(QLatin1String("ARoutingSearchOrder")) && !name.endsWith(QLatin1String("Provider")))
                calls << name.mid(int(qstrlen("ARoutingSearchOrder")));
        }
        Host().ClearCallLog();
        return calls;
    }
    // The stored rows of nor's IVR order, top to bottom, each as its keys joined by "+".
    QStringList ServerOrder()
    {
        // The inner select puts the keys in key_no order before they are joined, and the outer one
        // sorts by position. "language+prio" and "prio+language" are therefore different rows to
        // these tests.
        return FBed.Column(
            "SELECT (SELECT group_concat(udata_key, '+') FROM (SELECT udata_key FROM routing_search_order_key k "
            "WHERE k.search_order_id = o.search_order_id ORDER BY key_no)) FROM routing_search_order o "
            "WHERE orgarea_name = 'nor' AND media = 'call' AND direction = 'incoming' ORDER BY position");
    }
    static QStringList ModelOrder(const TRoutOrder &Order)
    {
        QStringList rows;
        // Gives the same format as ServerOrder, so the expected lists can be the same for the
        // model and the server.
        for (int i = 0; i < Order.RowCount(); ++i) {
            QStringList keys;
            for (TRQObject *k : Order.GetRow(i)->Keys())
                keys << k->DBName();
            rows << keys.join(u'+');
        }
        return rows;
    }
    TUdata *Key(const char *Name) { return FKeys->FindKey(QString::fromLatin1(Name)); }
    std::unique_ptr<TRoutOrder> NorthIvr()
    {
        // The type ivr stands for media call and direction incoming, the rows 11 to 13 of the
        // seed. Clearing the log here keeps the reads of the constructor out of the writes that a
        // test compares.
        TContactSourceType ivr(QStringLiteral("ivr"), QStringLiteral("IVR calls"));
        auto order = std::make_unique<TRoutOrder>(ModelSession().FindArea(QStringLiteral("nor")), ivr, FKeys.get());
        Host().ClearCallLog();
        return order;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // Row 14 belongs to chat and has to survive a rewrite of the IVR order.
        Host().Exec("INSERT INTO routing_search_order (search_order_id, orgarea_name, media, direction, position) "
                    "VALUES (11, 'nor', 'call', 'incoming', 1), (12, 'nor', 'call', 'incoming', 2), "
                    "(13, 'nor', 'call', 'incoming', 3), (14, 'nor', 'chat', 'incoming', 1)");
        // Rows 12 and 13 hold the same two keys in opposite order. This gives the lookup by key
        // set two candidates, and lets a swap of the two rows be seen in the text.
        Host().Exec("INSERT INTO routing_search_order_key (search_order_id, key_no, udata_key) VALUES "
                    "(11, 1, 'prio'), (12, 1, 'language'), (12, 2, 'prio'), (13, 1, 'prio'), (13, 2, 'language'), "
                    "(14, 1, 'language')");
        // Admin gets both areas, because an escalation point links an origin area with a
        // destination area.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                    "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', '', '')");
        QVERIFY(FBed.Start());
        QVERIFY(ModelSession().FindArea(QStringLiteral("nor")));
        FKeys.reset(TUdataList::CreateFromDB());
    }
    void cleanup()
    {
        QVERIFY2(Host().MalformedCalls().isEmpty(),
                 qPrintable(Host().MalformedCalls().isEmpty() ? QString() : Host().MalformedCalls().first().Problem));
        // The pointer gives up the list before FreeAll takes it, so that it is not deleted a
        // second time.
        TRQObjectList::FreeAll(FKeys.release());
        FBed.End();
    }

    void searchOrderLoadsInPositionOrder()
    {
        auto order = NorthIvr();
        QCOMPARE(ModelOrder(*order), (QStringList{"prio", "language+prio", "prio+language"}));
        QVERIFY(order->IsSaved());
        // The name of a row is its database id as text.
        QCOMPARE(order->GetRow(1)->DBName(), QStringLiteral("12"));
        // The key subset of the type, and the row's available keys without its own.
        QCOMPARE(order->AvailableKeys()->Count(), 3);
        // The type offers three keys and the first row uses prio, which leaves two.
        QCOMPARE(order->GetRow(0)->AvailableKeys().size(), 2);
        // Rows 2 and 3 hold the same key set: the upper one takes the routing rows.
        QCOMPARE(order->FindRowForKeys({Key("prio"), Key("language")}), order->GetRow(1));
    }

    void removingTheLastKeyRewritesTheWholeOrder()
    {
        auto order = NorthIvr();
        // The row has prio as its single key. Losing it marks the row as deleted, and that changes
        // the positions of the rows below.
        order->GetRow(0)->RemoveKey(Key("prio"));
        order->SaveToDB();
        // A deleted row leads to DelAll, after which the remaining rows are added anew. Each of
        // the two sends Add, Clean and one AddKey per key, so 1 + 2 * 4 makes nine calls.
        QCOMPARE(SearchOrderWrites(), (QStringList{"DelAll", "Add", "Clean", "AddKey", "AddKey", "Add", "Clean",
                                                   "AddKey", "AddKey"}));
        QCOMPARE(ServerOrder(), (QStringList{"language+prio", "prio+language"}));
        // The emptied row leaves the model with the successful save.
        QCOMPARE(order->RowCount(), 2);
        QVERIFY(order->IsSaved());
        // The rows carry the ids the server gave them.
        QCOMPARE(FBed.Column("SELECT search_order_id FROM routing_search_order WHERE media = 'call' ORDER BY position"),
                 (QStringList{order->GetRow(0)->DBName(), order->GetRow(1)->DBName()}));
        // The other type's order is untouched.
        QCOMPARE(FBed.Column("SELECT search_order_id FROM routing_search_order WHERE media = 'chat'"),
                 QStringList{"14"});
    }

    void aNewRowThatLostItsKeysIsNotStored()
    {
        auto order = NorthIvr();
        TRoutOrderRow *row = order->AddRow();
        // The null key in the next line takes the key out again, so the row is empty when the save
        // comes to it.
        row->SetKeys(0, Key("customerName"));
        row->SetKeys(0, nullptr);
        // Moves row 13 above row 12. The move changes positions, so this save is a full rewrite
        // too.
        order->MoveRow(order->GetRow(2), -1);
        order->SaveToDB();
        // After DelAll come three calls for the row with one key and four for each of the rows
        // with two, twelve in total. The emptied new row sends no Add.
        QCOMPARE(SearchOrderWrites(), (QStringList{"DelAll", "Add", "Clean", "AddKey", "Add", "Clean", "AddKey",
                                                   "AddKey", "Add", "Clean", "AddKey", "AddKey"}));
        QCOMPARE(ServerOrder(), (QStringList{"prio", "prio+language", "language+prio"}));
    }

    void movesThatStayInPlaceSendNothing()
    {
        auto order = NorthIvr();
        // The first row cannot go up and the last cannot go down. Such a move must not mark the
        // order as changed, or the next save would delete and rewrite every row for nothing.
        order->MoveRow(order->GetRow(0), -1);
        order->MoveRow(order->GetRow(2), 1);
        QVERIFY(order->IsSaved());
        order->SaveToDB();
        QCOMPARE(SearchOrderWrites(), QStringList());
    }

    void changedKeysOfStoredRowsAreSentAlone()
    {
        auto order = NorthIvr();
        // AddKey appends, giving prio+customerName. SetKeys in the next line replaces the key at
        // index 0, so prio+language becomes customerName+language.
        order->GetRow(0)->AddKey(Key("customerName"));
        order->GetRow(2)->SetKeys(0, Key("customerName"));
        order->SaveToDB();
        // No row was added, deleted or moved, so DelAll is not needed. Each changed row has its
        // keys cleaned and sent again in full, and row 12 sends nothing.
        QCOMPARE(SearchOrderWrites(),
                 (QStringList{"Clean", "AddKey", "AddKey", "Clean", "AddKey", "AddKey"}));
        QCOMPARE(ServerOrder(), (QStringList{"prio+customerName", "language+prio", "customerName+language"}));
        // The ids are the seeded ones, which shows that the rows were changed in place. A full
        // rewrite would have added them anew.
        QCOMPARE(FBed.Column("SELECT search_order_id FROM routing_search_order WHERE media = 'call' ORDER BY position"),
                 (QStringList{"11", "12", "13"}));
    }

    void aFailedKeyRollsTheWholeSaveBack()
    {
        auto order = NorthIvr();
        order->GetRow(1)->RemoveKey(Key("prio"));
        order->GetRow(1)->RemoveKey(Key("language")); // deleted: the full rewrite
        // The pointer is kept to check later that the very same object is still in its place after
        // the failed save.
        TRoutOrderRow *gone = order->GetRow(1);
        TSpFault fault;
        fault.ResultCode = 2;
        // The first AddKey, prio of the top row, is let through. The second one, the first key of
        // the old third row, fails. By then DelAll and two Add calls have been made, so there is
        // real work to undo.
        fault.Skip = 1;
        fault.Times = 1;
        Host().InjectFault(QStringLiteral("ARoutingSearchOrderAddKey"), fault);
        // The checks inside the catch block do not run if nothing is thrown. The flag makes a save
        // that passes fail the test.
        bool raised = false;
        try {
            order->SaveToDB();
        } catch (const ERQDatabaseException &e) {
            raised = true;
            QCOMPARE(e.ErrorCode(), 2);
            QCOMPARE(e.SPName(), QStringLiteral("ARoutingSearchOrderAddKey"));
            QCOMPARE(e.Message(), QStringLiteral("The routing order was not found in the database"));
        }
        QVERIFY(raised);
        // The three seeded rows are back, including the one whose deletion had been sent with
        // DelAll.
        QCOMPARE(ServerOrder(), (QStringList{"prio", "language+prio", "prio+language"}));
        // The order still holds every row, the emptied one too, and is still unsaved.
        QCOMPARE(order->RowCount(), 3);
        // Rows may leave the model just after the whole save has succeeded. If the emptied row
        // were dropped earlier, a failed save would leave a model that no longer tells what is
        // still to be done.
        QCOMPARE(order->GetRow(1), gone);
        QVERIFY(order->IsChanged());

        Host().ClearFaults();
        // The second save starts from the same state and does the full rewrite again, this time
        // without the fault.
        order->SaveToDB();
        QCOMPARE(ServerOrder(), (QStringList{"prio", "prio+language"}));
        QCOMPARE(ModelOrder(*order), (QStringList{"prio", "prio+language"}));
        QVERIFY(order->IsSaved());
    }

    void escalationPointsOfRoutedTypes()
    {
        // The values follow the column order of the table: name, origin area, destination area,
        // media and direction.
        Host().Exec("INSERT INTO routing_esc_point VALUES ('toSouth', 'nor', 'sou', 'call', 'incoming'), "
                    "('faxes', 'nor', 'sou', 'fax', 'incoming'), ('chats', 'sou', 'nor', 'chat', 'incoming')");
        std::unique_ptr<TEscPointList> list(TEscPointList::CreateFromDB());
        // The fax point is left out, as its media is not one of the routed types. The others come
        // sorted by name, although toSouth was inserted first.
        QCOMPARE(list->Texts(), (QStringList{"chats", "toSouth"}));
        TEscalationPoint *chats = list->GetItem(0);
        QCOMPARE(chats->SourceType()->DBName(), QStringLiteral("chat"));
        // The area is cast to the base class because QCOMPARE wants both sides to have the same
        // type.
        QCOMPARE(chats->OriginArea(), static_cast<TRQObject *>(ModelSession().FindArea(QStringLiteral("sou"))));
        QVERIFY(chats->IsSaved());

        TContactSourceType *callback = list->SourceTypes()->GetItem(3);
        QCOMPARE(callback->DBName(), QStringLiteral("callback"));
        auto *point = new TEscalationPoint(QStringLiteral("lateCallbacks"), ModelSession().FindArea(QStringLiteral("nor")),
                                           ModelSession().FindArea(QStringLiteral("sou")), callback);
        list->Add(point);
        point->SaveToDB();
        QVERIFY(point->IsSaved());
        // Storing the point also leaves a routing row in the destination area, sou, with the name
        // of the point as the value of sourceEscPoint. A callback is stored as an outgoing call.
        // The two seeded points have no such row, because they were inserted directly into their
        // table.
        QCOMPARE(FBed.Column("SELECT r.orgarea_name || ' ' || r.media || ' ' || r.direction || ' ' || k.udata_value "
                             "FROM routing_route r JOIN routing_route_key k ON k.route_id = r.route_id "
                             "WHERE k.udata_key = 'sourceEscPoint'"),
                 QStringList{"sou call outgoing lateCallbacks"});
        QCOMPARE(FBed.Column("SELECT object_class_name || ' ' || object_name || ' ' || operation FROM admin_log "
                             "WHERE object_class_name = 'escPoint'"),
                 QStringList{"escPoint lateCallbacks new"});

        // Deleting a point the server no longer has: code 2; one used in a routing: code 3.
        Host().Exec("DELETE FROM routing_esc_point WHERE esc_point_name = 'chats'");
        // This destination makes toSouth a point in use.
        Host().Exec("INSERT INTO routing_route_dest VALUES (1, 1, 'escPoint', 'toSouth', '')");
        // With lateCallbacks sorted in between, index 0 is chats and index 2 is toSouth.
        const QList<QPair<TEscalationPoint *, int>> deletes{{list->GetItem(0), 2}, {list->GetItem(2), 3}};
        for (const auto &[p, code] : deletes) {
            p->SetDeleted();
            // Stays 0 if the deletion passes, so a missing refusal shows up as a wrong code.
            int got = 0;
            try {
                p->SaveToDB();
            } catch (const ERQDatabaseException &e) {
                got = e.ErrorCode();
            }
            QCOMPARE(got, code);
        }
        // Deleting the point takes its routing row in the destination area with it, which the
        // count of sourceEscPoint keys shows.
        point->SetDeleted();
        point->SaveToDB();
        QCOMPARE(FBed.Column("SELECT count(*) FROM routing_route_key WHERE udata_key = 'sourceEscPoint'"),
                 QStringList{"0"});
    }

    void constraintsWithTheirValues()
    {
        // The base lost does not exist, so the constraint odd has nothing to take its parameters
        // from.
        Host().Exec("INSERT INTO routing_esc_con VALUES ('nor', 'wait30', 'maxWaitTime'), ('nor', 'odd', 'lost')");
        // One value fits its parameter, one names a parameter that maxWaitTime lacks, and one
        // belongs to a constraint that has no row. The last must not make a constraint called
        // ghost appear in the list.
        Host().Exec("INSERT INTO routing_esc_con_value VALUES ('nor', 'wait30', 'seconds', '30'), "
                    "('nor', 'wait30', 'extra', 'x'), ('nor', 'ghost', 'seconds', '1')");
        TEscConstrList list(ModelSession().FindArea(QStringLiteral("nor")));
        // The constraint on an unknown base is left out; the area's end constraint is there.
        QCOMPARE(list.Texts(), (QStringList{"noEscalation", "wait30"}));
        QVERIFY(list.GetItem(0)->IsEndConstraint());
        // The area's end constraint is also the default one.
        QCOMPARE(list.DefaultConstraint(), list.GetItem(0));
        TEscConstr *wait = list.FindConstr(QStringLiteral("wait30"));
        QCOMPARE(wait->Base()->FindParam(QStringLiteral("seconds"))->Value(), QStringLiteral("30"));
        // A value of a parameter the base lacks adds it, of unknown type.
        TEscConstrParam *extra = wait->Base()->FindParam(QStringLiteral("extra"));
        QVERIFY(extra);
        QCOMPARE(extra->Type(), eptUnknown);
        // Adding the unknown parameter while reading is not a change to be saved.
        QVERIFY(list.IsSaved());
        TEscConstrType *predefined = list.Bases().FindBase(QStringLiteral("maxWaitTime"));
        QVERIFY(predefined->Predefined());
        // A constraint works on its own copy of the base. The parameter extra was added to the
        // copy in wait30 and must not turn up in the predefined base, which other constraints
        // start from.
        QVERIFY(!predefined->FindParam(QStringLiteral("extra")));

        // A new constraint sends only the values it was given.
        auto *queue = new TEscConstr(QStringLiteral("queue5"), *list.Bases().FindBase(QStringLiteral("maxQueueLength")),
                                     list.Area());
        list.Add(queue);
        // The value is set on the base held by the new constraint, for the same reason.
        queue->Base()->FindParam(QStringLiteral("contacts"))->SetValue(QStringLiteral("5"));
        Host().ClearCallLog();
        queue->SaveToDB();
        QCOMPARE(FBed.Column("SELECT esc_con_base_name FROM routing_esc_con WHERE esc_con_name = 'queue5'"),
                 QStringList{"maxQueueLength"});
        // A single row, contacts=5, because parameters without a value are not sent.
        QCOMPARE(FBed.Column("SELECT param_name || '=' || param_value FROM routing_esc_con_value "
                             "WHERE esc_con_name = 'queue5'"),
                 QStringList{"contacts=5"});
        QVERIFY(queue->IsSaved());

        // The system's own end constraint is used in a routing: its deletion is refused and rolled back.
        Host().Exec("INSERT INTO routing_route (route_id, orgarea_name, media, direction, comment) VALUES (1, 'nor', 'call', 'incoming', '')");
        // The destination uses wait30, so that constraint can no longer be deleted.
        Host().Exec("INSERT INTO routing_route_dest VALUES (1, 1, 'queue', 'q1', 'wait30')");
        wait->SetDeleted();
        int code = 0;
        try {
            wait->SaveToDB();
        } catch (const ERQDatabaseException &e) {
            code = e.ErrorCode();
        }
        // Here code 4 stands for a constraint still in use, whereas ARoutingAddDest returns 4 for
        // an unknown constraint. Result codes have a meaning only together with the procedure that
        // gave them.
        QCOMPARE(code, 4);
    }

    void aChangedBaseKeepsItsUnchangedParameters()
    {
        // The list is made without an area. The bases do not belong to an area and can be edited
        // all the same.
        TEscConstrList list(nullptr);
        auto *base = new TEscConstrType(QStringLiteral("lunchBreak"));
        list.Bases().Add(base);
        base->SetInfo({QStringLiteral("While the team is at lunch.")});
        base->AddParam(QStringLiteral("minutes"), QStringLiteral("integer"));
        base->AddParam(QStringLiteral("team"), QStringLiteral("string"));
        base->SaveToDB();
        QVERIFY(base->IsSaved());
        // The info is given as a list of lines and stored as one text, with a line break after the
        // line.
        QCOMPARE(FBed.Column("SELECT info_text FROM routing_esc_con_base WHERE esc_con_base_name = 'lunchBreak'"),
                 QStringList{"While the team is at lunch.\n"});

        base->AddParam(QStringLiteral("days"), QStringLiteral("string"));
        // Cleared so that the calls which created the base are not counted with those of the
        // change.
        Host().ClearCallLog();
        base->SaveToDB();
        QCOMPARE(FBed.Column("SELECT param_name || ':' || param_type FROM routing_esc_con_base_param "
                             "WHERE esc_con_base_name = 'lunchBreak' ORDER BY param_name"),
                 (QStringList{"days:string", "minutes:integer", "team:string"}));
        QStringList calls = Host().CallLog().filter(QStringLiteral("ARoutingEscConBase"));
        // A change cleans the stored parameters and sends them again, three here for one new one.
        // Sending days alone would lose minutes and team, which were removed by the clean call.
        QCOMPARE(calls, (QStringList{"ARoutingEscConBaseChange", "ARoutingEscConBaseBaseCleanParams",
                                     "ARoutingEscConBaseAddParam", "ARoutingEscConBaseAddParam",
                                     "ARoutingEscConBaseAddParam"}));

        // A predefined base refuses the change and the transaction takes everything back.
        TEscConstrType *wait = list.Bases().FindBase(QStringLiteral("maxWaitTime"));
        wait->SetInfo({QStringLiteral("changed")});
        int code = 0;
        try {
            wait->SaveToDB();
        } catch (const ERQDatabaseException &e) {
            code = e.ErrorCode();
            QCOMPARE(e.Message(), QStringLiteral("Predefined base constraints may not be changed (3)."));
        }
        QCOMPARE(code, 3);
        // The refused base keeps its changed state, so the model does not claim that the new info
        // was stored.
        QVERIFY(wait->IsChanged());

        // A base of the administrator's own goes with its parameters; a predefined one stays.
        base->SetDeleted();
        base->SaveToDB();
        // The object itself outlives the deletion in the database and counts as saved, since there
        // is nothing left to send.
        QVERIFY(base->IsSaved());
        QCOMPARE(FBed.Column("SELECT count(*) FROM routing_esc_con_base_param WHERE esc_con_base_name = 'lunchBreak'"),
                 QStringList{"0"});
        QCOMPARE(FBed.Column("SELECT count(*) FROM routing_esc_con_base WHERE esc_con_base_name = 'lunchBreak'"),
                 QStringList{"0"});
        // The base of the end constraint is predefined as well. Its deletion is refused with code
        // 3, the same code as for the change above.
        TEscConstrType *none = list.Bases().FindBase(NoEscalationName);
        none->SetDeleted();
        code = 0;
        try {
            none->SaveToDB();
        } catch (const ERQDatabaseException &e) {
            code = e.ErrorCode();
        }
        QCOMPARE(code, 3);
    }
};

// Provides main() for this class. The moc file has to be included here because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TRoutingStartTest)
#include "routingstart_qtest.moc"
