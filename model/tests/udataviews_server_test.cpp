// The contact-data views against the test server: subsets of a contact
// source type, the display-text exceptions of an area, and the fields of the
// agent application's contact-data window with their task-type modes.
#include "base/exceptions.h"
#include "model/udata.h"
#include "model/udatafields.h"
#include "model/udatasubset.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a server, a session and an area of its own, so rows changed by one test do not
// reach the next.
class UdataViewsServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes the framework skip the test body, so no test runs against a
        // server that did not start or lacks its catalogue.
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        for (const char *file : {"udata.json", "udataviews.json"}) {
            QString error;
            ASSERT_TRUE(Server.Host().LoadCatalogue(ModelCataloguePath(QString::fromLatin1(file)), &error))
                << error.toStdString();
        }
        Server.Attach(Session);
        North = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
    }
    // A test also fails here if the server got a malformed call, even when its own checks passed.
    void TearDown() override { EXPECT_TRUE(Server.Host().MalformedCalls().isEmpty()); }
    QString Logged() const { return Log.Text(); }
    QStringList Rows(const QString &Sql) { return Server.Column(Sql); }
    // Reads the table directly and not through the model, so it shows what was really stored, or
    // left after a rollback.
    QStringList Texts()
    {
        return Rows(
            "SELECT udata_key || '=' || gui_description FROM udata_gui_exception WHERE orgarea_name = 'nor' "
            "AND contact_source_type = 'ivr' ORDER BY udata_key");
    }
    // Sorted by the stored position, so the order of the result is the order of the fields, and
    // gaps in the numbering stay visible.
    QStringList Fields()
    {
        return Rows(
            "SELECT udata_key || ':' || pos || ':' || data_entry_principle || ':' || lines FROM rqa_udata "
            "WHERE orgarea_name = 'nor' AND contact_source_type = 'ivr' ORDER BY pos");
    }
    QStringList Exceptions()
    {
        return Rows(
            "SELECT udata_key || '/' || errand_id || '=' || data_entry_principle FROM rqa_udata_exception "
            "WHERE orgarea_name = 'nor' AND contact_source_type = 'ivr' ORDER BY udata_key, errand_id");
    }
    // Keeps the order of the list, so a comparison with the result checks the order as well as the
    // keys.
    static QStringList KeysOf(const TRQObjectList &List)
    {
        QStringList k;
        for (TRQObject *o : List)
            k << o->DBName();
        return k;
    }

    TModelServer Server;
    TFakeSession Session;
    // Must come after Session, which it refers to: members are built in this order and destroyed
    // in reverse, so the scope ends while the session still exists.
    TSessionScope Scope{Session};
    // The lists hand back this same pointer as their area, so it has to outlive them. Lists local
    // to a test are gone before the fixture is.
    std::unique_ptr<TOrgArea> North;
    TModelLogCapture Log;
};

TEST_F(UdataViewsServer, SubsetsWithAndWithoutAMasterList)
{
    // Without a master list the subset makes the key objects itself and owns them.
    std::unique_ptr<TUdataSubsetList> own(TUdataSubsetList::CreateFromDB(nullptr, QStringLiteral("ivr")));
    EXPECT_TRUE(own->OwnsKeys());
    EXPECT_EQ(KeysOf(*own), (QStringList{"customerName", "language", "prio"}));
    EXPECT_TRUE(own->GetRQObject(0)->IsSaved());
    EXPECT_EQ(own->GetGUIName(QStringLiteral("prio")), QStringLiteral("Priority"));
    // A key outside the subset is no error: its own name comes back as the text, and the log gets
    // a line naming it.
    EXPECT_EQ(own->GetGUIName(QStringLiteral("isVip")), QStringLiteral("isVip"));
    EXPECT_TRUE(Logged().contains(QStringLiteral("Unknown contact data key"))) << Logged().toStdString();
    EXPECT_TRUE(Logged().contains(QStringLiteral("isVip")));

    // The master knows prio alone, so of the three stored keys just that one gets into the shared
    // subset, as the very same object. The master owns it and is declared first, so it is
    // destroyed after the subset.
    TUdataList master;
    master.SetOwnsObjects(true);
    master.Add(new TUdata(QString(), QStringLiteral("prio"), QStringLiteral("Priority")));
    std::unique_ptr<TUdataSubsetList> shared(
        TUdataSubsetList::CreateFromDB(North.get(), QStringLiteral("ivr"), &master));
    EXPECT_FALSE(shared->OwnsKeys());
    ASSERT_EQ(shared->Count(), 1);
    EXPECT_EQ(shared->GetRQObject(0), master.GetRQObject(0));
    EXPECT_EQ(shared->OrgArea(), North.get());
}

TEST_F(UdataViewsServer, AreaTextsReplaceTheSystemsTexts)
{
    TUdataExceptionList list;
    list.LoadForOrgArea(North.get(), QStringLiteral("ivr"));
    // The list holds all three keys of the subset, not just those with a text of the area: prio
    // has none and shows the system's text.
    ASSERT_EQ(list.Count(), 3);
    TUdataGuiException *customer = list.FindKey(QStringLiteral("customerName"));
    TUdataGuiException *prio = list.FindKey(QStringLiteral("prio"));
    ASSERT_TRUE(customer && prio);
    EXPECT_EQ(customer->DisplayText(), QStringLiteral("Caller name"));
    EXPECT_EQ(prio->DisplayText(), QStringLiteral("Priority"));
    EXPECT_TRUE(prio->Editable());
    EXPECT_EQ(prio->ContactSourceType(), QStringLiteral("ivr"));
    EXPECT_TRUE(list.IsSaved());
    QString message;
    // An empty text is refused by the check, yet SetValue() accepts one further down, where it
    // means that the area's text is to be removed.
    EXPECT_FALSE(prio->ValidateValue(QString(), message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(prio->ValidateValue(QStringLiteral("Urgency"), message));

    // A cleared text is deleted and not added again; a new text replaces nothing on the server.
    customer->SetValue(QString());
    prio->SetValue(QStringLiteral("Urgency"));
    list.SaveToDB();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("prio=Urgency")});
    // Both changes go in one transaction, so they are stored together or not at all.
    EXPECT_EQ(Session.Transactions, (QStringList{"begin", "commit"}));
    EXPECT_TRUE(list.IsSaved());
    // With the area's text gone, the same object falls back to the system's text without a reload.
    EXPECT_EQ(customer->DisplayText(), QStringLiteral("Customer name"));
    QStringList logged;
    for (const TLoggedChange &c : Session.Logged)
        logged << c.Operation + u'/' + c.ClassName + u'/' + c.Name;
    // Removing a text is logged as a modification of the key, just like setting one, because the
    // key itself remains.
    EXPECT_EQ(logged, (QStringList{"modify/udata/customerName", "modify/udata/prio"}));
}

// An exception deleted and saved is the system's key again: saved, not deleted, its area text gone.
TEST_F(UdataViewsServer, ADeletedTextIsGoneAfterTheSave)
{
    TUdataExceptionList list;
    list.LoadForOrgArea(North.get(), QStringLiteral("ivr"));
    TUdataGuiException *customer = list.FindKey(QStringLiteral("customerName"));
    ASSERT_TRUE(customer);
    ASSERT_EQ(customer->DisplayText(), QStringLiteral("Caller name"));
    // The other way to remove a text, by the deletion mark instead of an empty value. The object
    // stays in the list after the save, so the pointer can still be used.
    customer->SetDeleted();
    list.SaveToDB();
    EXPECT_TRUE(list.IsSaved());
    EXPECT_FALSE(customer->IsDeleted());
    EXPECT_EQ(customer->Value(), QString());
    EXPECT_EQ(customer->DisplayText(), QStringLiteral("Customer name"));
    EXPECT_EQ(Texts(), QStringList());
}

TEST_F(UdataViewsServer, ARefusedTextRollsTheSaveBack)
{
    TUdataExceptionList list;
    list.LoadForOrgArea(North.get(), QStringLiteral("ivr"));
    list.FindKey(QStringLiteral("customerName"))->SetValue(QStringLiteral("Caller"));
    list.FindKey(QStringLiteral("prio"))->SetValue(QStringLiteral("Urgency"));
    TSpFault fault;
    fault.ResultCode = 3;
    // The first call passes and the second is refused. The text of customerName is thus already
    // written when prio fails, which gives the rollback something to undo.
    fault.Skip = 1;
    Server.Host().InjectFault(QStringLiteral("AUdataAddGuiException"), fault);
    try {
        list.SaveToDB();
        FAIL() << "the refused text passed";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_EQ(e.SPName(), QStringLiteral("AUdataAddGuiException"));
        EXPECT_TRUE(e.ParamText().contains(QStringLiteral("displayText=\"Urgency\"")))
            << e.ParamText().toStdString();
    }
    Server.Host().ClearFaults();
    // The old text is back, although the call that replaced it had succeeded.
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("customerName=Caller name")});
    EXPECT_EQ(Session.Transactions, (QStringList{"begin", "rollback"}));
    // The object keeps its change mark after the failed save, so the change is not lost and can be
    // saved again.
    EXPECT_TRUE(list.FindKey(QStringLiteral("prio"))->IsSelfChanged());
}

// Adds the field lists of the area, read once in SetUp(), with the ivr type at hand for the tests.
class UdataFieldsServer : public UdataViewsServer
{
protected:
    void SetUp() override
    {
        UdataViewsServer::SetUp();
        // A failed ASSERT in the base class only leaves the base function, so it has to be asked
        // for here before the server is used.
        if (HasFatalFailure())
            return;
        // An exception row of a principle the program does not know.
        Server.Host().Exec("INSERT INTO rqa_udata_exception (orgarea_name, contact_source_type, errand_id, udata_key, "
                           "data_entry_principle) VALUES ('nor', 'ivr', '8', 'language', 'sometimes')");
        // Read after the insert above, since the list must meet the unknown principle while
        // loading.
        List.reset(TUdataFieldList::CreateForOrgArea(North.get()));
        Ivr = List->FindType(QStringLiteral("ivr"));
        ASSERT_NE(Ivr, nullptr);
    }
    // Gives each selected field as key and position, which shows the numbering in memory where
    // Fields() shows the stored one.
    QStringList Selected()
    {
        QStringList s;
        for (int i = 0; i < Ivr->Selected().Count(); ++i)
            s << QStringLiteral("%1:%2")
                     .arg(Ivr->SelectedField(i)->DBName())
                     .arg(Ivr->SelectedField(i)->Pos());
        return s;
    }
    // Declared in the derived class, so it is destroyed before the area in the base class that it
    // refers to.
    std::unique_ptr<TUdataFieldList> List;
    // Found through List and not owned here, so it must not be used once List is reset.
    TUdataContactType *Ivr = nullptr;
};

TEST_F(UdataFieldsServer, FieldsAreReadInPositionOrderWithoutGaps)
{
    EXPECT_EQ(List->Count(), 10);
    EXPECT_EQ(List->OrgArea(), North.get());
    // Stored positions 2, 4, 7.
    EXPECT_EQ(Selected(), (QStringList{"customerName:1", "language:2", "prio:3"}));
    EXPECT_EQ(KeysOf(Ivr->Available()), QStringList());
    TUdataUdata *customer = Ivr->SelectedField(0);
    EXPECT_EQ(customer->Lines(), 2);
    EXPECT_EQ(customer->DataEntryPrinciple(), vmLocked);
    TUdataUdata *prio = Ivr->SelectedField(2);
    // The names differ between program and table: vmRecommended is stored as "mandatory" and
    // vmNormal as "optional", as the rows written below show.
    EXPECT_EQ(prio->DataEntryPrinciple(), vmRecommended);
    EXPECT_EQ(prio->GetErrandVMode(QStringLiteral("7")), vmLocked);
    EXPECT_EQ(prio->GetErrandVMode(QStringLiteral("9")), vmNormal);
    // No exception is stored for prio with task type 8, and that reads as inherited.
    EXPECT_EQ(prio->GetErrandVMode(QStringLiteral("8")), vmInherited);
    // An exception row holding an unknown principle is skipped and logged.
    EXPECT_EQ(Ivr->SelectedField(1)->Exceptions().Count(), 0);
    EXPECT_TRUE(Logged().contains(QStringLiteral("sometimes"))) << Logged().toStdString();
    // Closing the gaps while reading does not count as a change, so the type is still saved
    // although its positions differ from the stored ones.
    EXPECT_TRUE(Ivr->IsSaved());
    EXPECT_TRUE(prio->IsSaved());
    // The chat type holds customerName and language: both available, none selected.
    EXPECT_EQ(KeysOf(List->FindType(QStringLiteral("chat"))->Available()),
              (QStringList{"customerName", "language"}));
    // Read without a principle: editable, so optional.
    EXPECT_EQ(List->FindType(QStringLiteral("chat"))
                  ->FindAvailable(QStringLiteral("customerName"))
                  ->DataEntryPrinciple(),
              vmNormal);

    // Writes the fields although none is marked as changed, and so brings the positions 1, 2 and 3
    // into the table.
    Ivr->ChangeInDB();
    EXPECT_EQ(Fields(),
              (QStringList{"customerName:1:locked:2", "language:2:optional:1", "prio:3:mandatory:1"}));
}

TEST_F(UdataFieldsServer, AFieldPutAtAnOccupiedPlaceSendsTheFormerOneBack)
{
    Server.Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'isVip')");
    // The subset has just grown on the server, so the type is read again to get the new key among
    // the available ones.
    Ivr->LoadForOrgArea(North.get());
    TUdataUdata *vip = Ivr->FindAvailable(QStringLiteral("isVip"));
    ASSERT_NE(vip, nullptr);
    // Read without a principle: not editable, so locked.
    EXPECT_EQ(vip->DataEntryPrinciple(), vmLocked);
    EXPECT_FALSE(vip->Editable());
    // Places count from 1 here, so 2 is where language stands, whereas SelectedField() and
    // MoveField() count from 0.
    Ivr->SetFieldAt(2, vip);
    EXPECT_TRUE(vip->IsNew());
    EXPECT_EQ(Selected(), (QStringList{"customerName:1", "isVip:2", "prio:3"}));
    TUdataUdata *language = Ivr->FindAvailable(QStringLiteral("language"));
    ASSERT_NE(language, nullptr);
    // The replaced field has a stored row, so it is kept with a deletion mark until the save
    // removes that row.
    EXPECT_TRUE(language->IsDeleted());
    EXPECT_TRUE(Ivr->IsChanged());
    // Moving the first field down.
    Ivr->MoveField(0, 1);
    EXPECT_EQ(KeysOf(Ivr->Selected()), (QStringList{"isVip", "customerName", "prio"}));
    Ivr->SaveToDB(true);
    EXPECT_EQ(Fields(), (QStringList{"isVip:1:locked:1", "customerName:2:locked:2", "prio:3:mandatory:1"}));
    // The former field's exceptions went with it.
    EXPECT_EQ(Exceptions(), (QStringList{"prio/7=locked", "prio/9=optional"}));
    // Once its row is deleted, the field is an ordinary available one again, without the mark.
    EXPECT_TRUE(language->IsSaved());
    EXPECT_TRUE(vip->IsSaved());
    EXPECT_TRUE(Ivr->IsSaved());
    // Taking a field out without a new one.
    Ivr->SetFieldAt(3, nullptr);
    EXPECT_EQ(KeysOf(Ivr->Selected()), (QStringList{"isVip", "customerName"}));
    // Put back before the save: it only loses the deletion mark.
    TUdataUdata *prio = Ivr->FindAvailable(QStringLiteral("prio"));
    // Place 5 lies past the two fields left and is accepted. Only the marks are checked: the row
    // of prio still exists, so the field must not become new.
    Ivr->SetFieldAt(5, prio);
    EXPECT_FALSE(prio->IsDeleted());
    EXPECT_FALSE(prio->IsNew());
}

TEST_F(UdataFieldsServer, TaskTypeModesAndTheLastModeChosenWins)
{
    TUdataUdata *prio = Ivr->SelectedField(2);
    // A stored exception back to inherited is deleted; then another mode: changed, not deleted.
    prio->SetErrandVMode(QStringLiteral("7"), vmInherited);
    // The exception stays in the list with its mark, because the save still has to delete the
    // stored row.
    EXPECT_TRUE(prio->FindException(QStringLiteral("7"))->IsDeleted());
    prio->SetErrandVMode(QStringLiteral("7"), vmRecommended);
    EXPECT_FALSE(prio->FindException(QStringLiteral("7"))->IsDeleted());
    EXPECT_TRUE(prio->FindException(QStringLiteral("7"))->IsSelfChanged());
    // The other stored one back to inherited, and left so.
    prio->SetErrandVMode(QStringLiteral("9"), vmInherited);
    // A new one set to inherited is dropped; another new one stays new whatever mode it gets.
    prio->SetErrandVMode(QStringLiteral("3"), vmLocked);
    prio->SetErrandVMode(QStringLiteral("3"), vmInherited);
    // This one was never stored, so there is nothing to delete on the server and it goes at once.
    EXPECT_EQ(prio->FindException(QStringLiteral("3")), nullptr);
    prio->SetErrandVMode(QStringLiteral("4"), vmLocked);
    prio->SetErrandVMode(QStringLiteral("4"), vmNormal);
    // Still new after its second mode, so the save adds a row instead of changing one that does
    // not exist.
    EXPECT_TRUE(prio->FindException(QStringLiteral("4"))->IsNew());
    EXPECT_TRUE(prio->IsChildChanged());
    // Brings the changes of the fields and their exceptions up to the contact type, which is asked
    // for its state right after.
    Ivr->CheckModified();
    EXPECT_TRUE(Ivr->IsChanged());
    Ivr->SaveToDB(true);
    // The mode chosen last is what gets stored: 4 ends as optional, 7 as mandatory, and 9 is gone.
    // The row with the unknown principle was skipped on reading, so the save leaves it as it is.
    EXPECT_EQ(Exceptions(), (QStringList{"language/8=sometimes", "prio/4=optional", "prio/7=mandatory"}));
    EXPECT_EQ(prio->Exceptions().Count(), 2);
    EXPECT_TRUE(prio->IsSaved());
    // The gaps of the stored positions went with the save.
    EXPECT_EQ(Fields(),
              (QStringList{"customerName:1:locked:2", "language:2:optional:1", "prio:3:mandatory:1"}));
    EXPECT_EQ(Session.Transactions, (QStringList{"begin", "commit"}));
}

TEST_F(UdataFieldsServer, ARefusedFieldRollsBack)
{
    TUdataUdata *prio = Ivr->SelectedField(2);
    prio->SetLines(4);
    Ivr->SelectedField(0)->SetLines(3);
    Ivr->CheckModified();
    TSpFault fault;
    fault.ResultCode = 2;
    // One call passes before the refusal, so part of the save has been done when the exception
    // comes.
    fault.Skip = 1;
    Server.Host().InjectFault(QStringLiteral("AUdataChangeRQAUdata"), fault);
    EXPECT_THROW(Ivr->SaveToDB(true), ERQDatabaseException);
    Server.Host().ClearFaults();
    // Everything is as before: the line counts are the old ones, and the positions still have
    // their gaps, 2, 4 and 7.
    EXPECT_EQ(Fields(),
              (QStringList{"customerName:2:locked:2", "language:4:optional:1", "prio:7:mandatory:1"}));
    // The new line count is still pending in memory, so another save can send it.
    EXPECT_TRUE(prio->IsSelfChanged());
    EXPECT_EQ(Session.Transactions, (QStringList{"begin", "rollback"}));
}

} // namespace
