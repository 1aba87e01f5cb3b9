// Proactive web rules in Admin's own session against the test servers: the URL rule and the escaped URL
// list, what a rule's add and change send (URLs in position order, deleted ones dropped only after
// success, the offer forms), loading with the references the area lacks, and the queues and entrances
// per offer kind after another area is loaded.
#include "channels/proactiveweb.h"

#include "base/exceptions.h"
#include "model/domain.h"
#include "model/entrance.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/appserver.h"
#include "testserver/fixture.h"

#include <QTest>

#include <memory>

namespace {

// Lets the unique_ptr release the rule list through FreeAll instead of a plain delete.
struct TFreeRules
{
    void operator()(TRQObjectList *List) const { TRQObjectList::FreeAll(List); }
};

// Sorted, so the comparisons with the SQL results, which are ordered by name, do not depend on the
// order of the list.
QStringList Names(const TRQObjectList &List)
{
    QStringList names;
    for (TRQObject *o : List)
        names << o->DBName();
    names.sort();
    return names;
}

} // namespace

// The rows every case starts from: queues, entrances and task types of North and South, and two rules of
// North whose references the area partly lacks.
void SeedProactive(TSpHost &Host)
{
    // Admin gets both areas; the South rows are there to show what a North rule must not find.
    Host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
              "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', '', '')");
    // OR IGNORE leaves a service alone that the server already has.
    Host.Exec("INSERT OR IGNORE INTO dom_service (media, direction, distribution, gui_description) VALUES "
              "('call', 'outgoing', 'pull', 'Callback list'), ('call', 'outgoing', 'push', 'Outgoing calls'), "
              "('chat', 'incoming', 'push', 'Incoming chat'), ('chat', 'incoming', 'pull', 'Chat list')");
    // The queue pwnout has the source type outbound and so must turn up neither for callback nor
    // for chat.
    Host.Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, distribution, "
              "contact_source_type) VALUES ('pwncb', 'nor', 'North callbacks', 'call', 'outgoing', 'pull', 'callback'), "
              "('pwnchat', 'nor', 'North chat', 'chat', 'incoming', 'push', 'chat'), "
              "('pwnout', 'nor', 'North outbound', 'call', 'outgoing', 'push', 'outbound'), "
              "('pwscb', 'sou', 'South callbacks', 'call', 'outgoing', 'pull', 'callback')");
    // One North entrance of each kind: chat, neither chat nor e-mail, and e-mail.
    Host.Exec("INSERT INTO entrance (entrance_desc, orgarea_name, status, email_entrance, chat_entrance) VALUES "
              "('North web chat', 'nor', 'open', 0, 1), ('North phone', 'nor', 'open', 0, 0), "
              "('North mail', 'nor', 'open', 1, 0), ('South chat', 'sou', 'open', 0, 1)");
    Host.Exec("INSERT INTO errand (errand_id, orgarea_name, errand_desc) VALUES ('31', 'nor', 'Sales lead'), "
              "('41', 'sou', 'South lead')");
    // For norShop the chat references are good, the callback is not offered, and the custom
    // entrance lies in South. For norOdd the type and constraint are unknown, the chat references
    // all come from South, and the throttle rate exceeds one byte.
    Host.Exec("INSERT INTO proactive_rule (orgarea_name, rule_name, rule_gui_description, is_active, comment, "
              "position_within_group, qualification_type, qualification_page_views, throttle_rate, offer_chat, "
              "chat_errand_id, chat_domain_name, chat_entrance_desc, chat_constraint, chat_constraint_value1, "
              "chat_constraint_value2, offer_cb, cb_errand_id, cb_constraint_value1, cb_constraint_value2, "
              "offer_custom_entrance, custom_entrance_desc) VALUES "
              "('nor', 'norShop', 'Shop visitors', 1, 'Shop', 0, 'pageViews', 3, 80, 1, '31', 'pwnchat', 'North web chat', "
              "'agentsFree', 2, 5, 0, '41', 0, 0, 1, 'South chat'), "
              "('nor', 'norOdd', 'Odd references', 0, '', 1, 'gone', 1, 356, 1, '41', 'pwscb', 'South chat', 'gone', 7, 8, "
              "1, '31', 3, 4, 0, '')");
    // The third URL row names a rule that does not exist, and the offer form "unknown" below names
    // no known combination. Neither may disturb the loading.
    Host.Exec("INSERT INTO proactive_rule_url (rule_name, position, url_pattern) VALUES ('norShop', 0, "
              "'https://shop.north.example/'), ('norShop', 1, '*.north.example/cart*'), ('gone', 0, 'x')");
    Host.Exec("INSERT INTO proactive_rule_offer_form (rule_name, offer_combination_name, offer_id, offer_lifetime) "
              "VALUES ('norShop', 'chat', 'shopChat', 40), ('norShop', 'unknown', 'x', 1), ('norOdd', 'cb', 'cbForm', 20)");
}

// Loads the North rules into a fresh list for every slot, changes them through the model, saves,
// and reads the outcome back by SQL. Stored, Urls and Forms turn the rule tables into texts for
// comparison, while Rule and NewRule supply the objects to work on. Setup and release follow a
// fixed order: seeding before the session start, loading after it, and freeing the list before the
// bed is ended.
class TProactiveWebStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;
    std::unique_ptr<TProactiveRuleList, TFreeRules> FList;

    TSpHost &Host() { return FBed.Servers->Host(); }
    TOrgArea *Area(const char *Name) { return ModelSession().FindArea(QString::fromLatin1(Name)); }
    TProactiveRule *Rule(const char *Name) { return FList->ByName(QString::fromLatin1(Name)); }
    // Reads one column of the stored rule as text, so flags compare as "0" or "1".
    QString Stored(const QString &Rule, const QString &Column)
    {
        return FBed.Value(QStringLiteral("SELECT %1 FROM proactive_rule WHERE rule_name = '%2'").arg(Column, Rule));
    }
    // Gives "position url" for each stored row, which checks the numbering along with the texts.
    QStringList Urls(const QString &Rule)
    {
        return FBed.Column(QStringLiteral("SELECT position || ' ' || url_pattern FROM proactive_rule_url WHERE "
                                          "rule_name = '%1' ORDER BY position")
                               .arg(Rule));
    }
    // Sorted by combination name, so "chat" comes before "customNoEntrance" whatever order the
    // rule sent them in.
    QStringList Forms(const QString &Rule)
    {
        return FBed.Column(QStringLiteral("SELECT offer_combination_name || ';' || offer_id || ';' || offer_lifetime FROM "
                                          "proactive_rule_offer_form WHERE rule_name = '%1' ORDER BY offer_combination_name")
                               .arg(Rule));
    }
    // A new rule of North with a type, added to the list.
    TProactiveRule *NewRule(const char *Name)
    {
        auto *rule = new TProactiveRule(QString::fromLatin1(Name), Area("nor"), QStringLiteral("New rule"));
        // Index 0 is pageViews, as the catalogues slot checks.
        rule->SetQualificationType(FList->QualificationTypes().GetItem(0));
        // From here on the list owns the rule, so the slots delete it through the list or leave it
        // to cleanup.
        FList->Add(rule);
        return rule;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // The rows must be in place before Start, so that the session begins with both areas and
        // their queues.
        SeedProactive(Host());
        QVERIFY(FBed.Start());
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("proactiveRule"),
                                             QStringLiteral("own"));
        FList.reset(new TProactiveRuleList);
        FList->LoadFromDB(Area("nor"));
    }
    void cleanup()
    {
        // The list refers to queues, entrances and areas of the session, so it goes while the bed
        // still stands.
        FList.reset();
        // A slot that fails before its injected fault is used would otherwise hand the fault to
        // the next one.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // A text counts as one page when it starts with "http", in any letter case, and holds no "*";
    // anything else is a pattern. Being openable is a separate question, which is why the table
    // has two columns.
    void urlKindByText()
    {
        const struct
        {
            const char *Text;
            bool Pattern, Openable;
        } cases[] = {
            {"HTTP://EXAMPLE.COM/a", false, true},
            {"https://example.com/shop", false, true},
            {"HTTP://EXAMPLE.COM/a*", true, false},
            {"example.com/a", true, false},
            {"*.example.com", true, false},
            {"httpd.conf", false, false}, // a unique page by the rule, but no address to open
        };
        for (const auto &c : cases) {
            TWebID url(nullptr, QString::fromLatin1(c.Text), 0);
            QCOMPARE(url.IsPattern(), c.Pattern);
            QCOMPARE(TWebID::IsOpenableUrl(url.Value()), c.Openable);
        }
        // The kind follows every change of the text.
        TWebID url(nullptr, QStringLiteral("http://a.example/"), 0);
        // Adding the "*" turns the page into a pattern. The URL has no rule here, yet it marks
        // itself changed.
        url.SetValue(QStringLiteral("http://a.example/*"));
        QVERIFY(url.IsPattern());
        QVERIFY(url.IsChanged());
        // The URL rule: no empty text, no control character.
        QString err;
        QVERIFY(!TWebID::ValidValue(QString(), err));
        QVERIFY(!TWebID::ValidValue(QStringLiteral("a\nb"), err));
        QVERIFY(!err.isEmpty());
        // Surrounding blanks are accepted, unlike the line break tested above.
        QVERIFY(TWebID::ValidValue(QStringLiteral(" http://a.example/ "), err));
    }

    // Fixes the order of both catalogues, since NewRule and the checks here pick entries by index.
    void catalogues()
    {
        const TQualificationTypeList &types = FList->QualificationTypes();
        QCOMPARE(types.Count(), 5);
        QCOMPARE(types.GetItem(0)->DBName(), QStringLiteral("pageViews"));
        QVERIFY(types.GetItem(0)->IsBehavioural() && types.GetItem(1)->IsBehavioural());
        QVERIFY(!types.GetItem(3)->IsBehavioural());
        QCOMPARE(TRQObject::SafeDBName(types.DirectType()), QStringLiteral("directLanding")); // the last direct one
        const TEvalConstraintList &constraints = FList->Constraints();
        QCOMPARE(constraints.Count(), 3);
        QCOMPARE(constraints.GetItem(0)->ParamCount(), 0);
        QCOMPARE(constraints.GetItem(1)->ParamCount(), 1);
        QCOMPARE(constraints.GetItem(1)->GetParam(1), QStringLiteral("Contacts in queue"));
        QCOMPARE(constraints.GetItem(2)->GetParam(2), QStringLiteral("At most"));
        // Parameters count from 1, and a number past the last one gives an empty text.
        QCOMPARE(constraints.GetItem(2)->GetParam(3), QString());
    }

    void rulesLoadedWithTheirReferences()
    {
        QCOMPARE(FList->Count(), 2);
        // Neither the references that were dropped nor the cleared callback may mark anything, or
        // opening the list would look like an edit.
        QVERIFY(FList->IsSaved());
        TProactiveRule *shop = Rule("norShop");
        QVERIFY(shop->Active());
        QCOMPARE(shop->PageViews(), 3);
        QCOMPARE(int(shop->ThrottleRate()), 80);
        QCOMPARE(TRQObject::SafeDBName(shop->QualificationType()), QStringLiteral("pageViews"));
        QCOMPARE(shop->Urls().Count(), 2);
        QVERIFY(!shop->Urls().Url(0)->IsPattern());
        QVERIFY(shop->Urls().Url(1)->IsPattern());
        // The second form row of norShop, for the combination "unknown", leaves no trace here.
        QCOMPARE(shop->Form(ocChat)->OfferId(), QStringLiteral("shopChat"));
        QCOMPARE(shop->Form(ocChat)->Lifetime(), 40);
        QVERIFY(shop->HasOffer(otChat) && !shop->HasOffer(otCallback));
        const TOfferDestination *chat = shop->Destination(otChat);
        QCOMPARE(TRQObject::SafeDBName(chat->TaskType()), QStringLiteral("31"));
        QCOMPARE(TRQObject::SafeDBName(chat->Queue()), QStringLiteral("pwnchat"));
        QCOMPARE(TRQObject::SafeDBName(chat->Entrance()), QStringLiteral("North web chat"));
        QCOMPARE(TRQObject::SafeDBName(chat->Constraint()), QStringLiteral("agentsFree"));
        QCOMPARE(chat->ConstrVal(1), 2);
        QCOMPARE(chat->ConstrVal(2), 5);
        // A constraint has two values; asking for a third gives 0.
        QCOMPARE(chat->ConstrVal(3), 0);
        // Stored without offer: cleared, both values 1 (not the 0 the row holds).
        const TOfferDestination *cb = shop->Destination(otCallback);
        QCOMPARE(cb->TaskType(), nullptr);
        // The 1 replaces the stored 0 only in the model; loading writes nothing back.
        QCOMPARE(cb->ConstrVal(1), 1);
        QCOMPARE(cb->ConstrVal(2), 1);
        // A custom entrance of another area is none.
        QCOMPARE(shop->CustomEntrance(), nullptr);

        // References the area lacks load as none; the rule loads anyway.
        TProactiveRule *odd = Rule("norOdd");
        QCOMPARE(odd->QualificationType(), nullptr);
        // Only the low byte of the rate is kept: 356 is 256 + 100, so the rule shows 100.
        QCOMPARE(int(odd->ThrottleRate()), 356 & 0xFF);
        const TOfferDestination *oddChat = odd->Destination(otChat);
        QCOMPARE(oddChat->TaskType(), nullptr);
        QCOMPARE(oddChat->Queue(), nullptr);
        QCOMPARE(oddChat->Entrance(), nullptr);
        QCOMPARE(oddChat->Constraint(), nullptr);
        // The values survive although their constraint is unknown, since the chat is offered;
        // compare the callback of norShop, where they are reset.
        QCOMPARE(oddChat->ConstrVal(1), 7);
        // Errand 31 belongs to North, so within the same rule the callback resolves while the chat
        // does not.
        QCOMPARE(TRQObject::SafeDBName(odd->Destination(otCallback)->TaskType()), QStringLiteral("31"));
        QVERIFY(odd->IsSaved());
    }

    // Compares the lists with what SQL finds for the area, first for North and then, on the same
    // list object, for South. Loading the second area has to replace the queues, entrances and
    // task types of the first.
    void queuesAndEntrancesPerOfferKind()
    {
        // What the server holds for the area, read by SQL.
        auto queues = [this](const char *Area, const char *Type) {
            return FBed.Column(QStringLiteral("SELECT domain_name FROM dom_domain WHERE orgarea_name = '%1' AND "
                                              "contact_source_type = '%2' AND deleted = 0 ORDER BY domain_name")
                                   .arg(QLatin1String(Area), QLatin1String(Type)));
        };
        auto entrances = [this](const char *Area, const char *Where) {
            return FBed.Column(QStringLiteral("SELECT entrance_desc FROM entrance WHERE orgarea_name = '%1' AND %2 "
                                              "ORDER BY entrance_desc")
                                   .arg(QLatin1String(Area), QLatin1String(Where)));
        };
        // Names a seeded queue outright, because the comparison alone would also hold for two
        // empty lists.
        QVERIFY(queues("nor", "callback").contains("pwncb"));
        QCOMPARE(Names(FList->DomainsFor(otCallback)), queues("nor", "callback"));
        QCOMPARE(Names(FList->DomainsFor(otChat)), queues("nor", "chat"));
        QVERIFY(entrances("nor", "chat_entrance = 1").contains("North web chat"));
        QCOMPARE(Names(FList->EntrancesFor(otChat)), entrances("nor", "chat_entrance = 1"));
        // No e-mail entrance, no chat entrance.
        QCOMPARE(Names(FList->EntrancesFor(otCallback)), entrances("nor", "chat_entrance = 0 AND email_entrance = 0"));
        // North phone is neither a chat nor an e-mail entrance, which leaves it for the callback.
        QVERIFY(Names(FList->EntrancesFor(otCallback)).contains("North phone"));
        FList->LoadFromDB(Area("sou"));
        // Both seeded rules are in North, so the list is emptied, not added to.
        QCOMPARE(FList->Count(), 0);
        QCOMPARE(Names(FList->DomainsFor(otCallback)), queues("sou", "callback"));
        QVERIFY(Names(FList->DomainsFor(otCallback)).contains("pwscb"));
        QCOMPARE(Names(FList->DomainsFor(otChat)), queues("sou", "chat"));
        QCOMPARE(Names(FList->EntrancesFor(otChat)), entrances("sou", "chat_entrance = 1"));
        QVERIFY(Names(FList->EntrancesFor(otChat)).contains("South chat"));
        QCOMPARE(Names(FList->EntrancesFor(otCallback)), entrances("sou", "chat_entrance = 0 AND email_entrance = 0"));
        // Task types change with the area too: 31 is the North errand and 41 the South one.
        QVERIFY(!Names(FList->TaskTypes()).contains("31"));
        QVERIFY(Names(FList->TaskTypes()).contains("41"));
    }

    // The joined text separates URLs with "~" and escapes both "~" and the backslash, so a URL
    // that holds them does not fall apart into two on its way through the server.
    void escapedUrlReadBackAsOneUrl()
    {
        TProactiveRule *rule = NewRule("norEsc");
        rule->Urls().AddUrl(QStringLiteral("a~b\\c"), 0);
        rule->Urls().AddUrl(QStringLiteral("http://x.example/"), 1);
        QCOMPARE(rule->Urls().GetAsString(), QStringLiteral("a\\~b\\\\c~http://x.example/"));
        rule->SaveToDB();
        // The server stores the plain texts, one row per URL, without the escapes.
        QCOMPARE(Urls("norEsc"), QStringList({"0 a~b\\c", "1 http://x.example/"}));
        FList->LoadFromDB(Area("nor"));
        // Loading rebuilds the list, so the rule is looked up again and the old pointer is not
        // used any more.
        rule = Rule("norEsc");
        QVERIFY(rule);
        QCOMPARE(rule->Urls().Count(), 2);
        QCOMPARE(rule->Urls().Url(0)->Value(), QStringLiteral("a~b\\c"));
        // Read from the joined text the same way.
        TWebIDList list(nullptr);
        // Two plain "~" in a row enclose an empty entry, which is skipped and takes no position:
        // the second URL gets position 1, not 2.
        list.SetAsString(QStringLiteral("a\\~b\\\\c~~http://x.example/"));
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Url(0)->Value(), QStringLiteral("a~b\\c"));
        QCOMPARE(list.Url(1)->Position(), 1);
    }

    // Runs the same steps for a new and a stored rule, because they go out by different calls. In
    // each round the first save is refused and the second succeeds.
    void urlsSentByPositionDeletedDroppedAfterSuccess()
    {
        for (const bool asNew : {true, false}) {
            TProactiveRule *rule = asNew ? NewRule("norOrder") : Rule("norShop");
            const QString name = rule->DBName();
            const QString method = asNew ? QStringLiteral("AProActiveRuleAdd") : QStringLiteral("AProActiveRuleChange");
            // Starts from an empty list, so the two seeded URLs of norShop do not mix with the
            // ones added below.
            while (rule->Urls().Count())
                rule->Urls().Delete(0);
            // Added out of order on purpose, with positions 3, 1, 0 and 2. Without the deleted one
            // at 0 the order is a, b, c, and they are sent renumbered from 0.
            rule->Urls().AddUrl(QStringLiteral("http://c.example/"), 3);
            rule->Urls().AddUrl(QStringLiteral("http://a.example/"), 1);
            TWebID *gone = rule->Urls().AddUrl(QStringLiteral("http://gone.example/"), 0);
            rule->Urls().AddUrl(QStringLiteral("http://b.example/"), 2);
            gone->SetDeleted();
            QVERIFY(rule->IsChanged() || rule->IsNew());
            Host().InjectFault(method, TSpFault{2, false, QStringLiteral("refused"), 0, 1});
            QVERIFY_THROWS_EXCEPTION(ERQDatabaseException, rule->SaveToDB());
            // After the refusal the deleted URL is still listed with its mark, so a second save
            // starts from the same state.
            QCOMPARE(rule->Urls().Count(), 4);
            QVERIFY(gone->IsDeleted());
            // A refused add must leave the rule new; marked otherwise, the next save would send a
            // change for a rule the server does not have.
            QCOMPARE(rule->IsNew(), asNew);
            // The fault held for one call, so this save gets through.
            rule->SaveToDB();
            QCOMPARE(Urls(name), QStringList({"0 http://a.example/", "1 http://b.example/", "2 http://c.example/"}));
            // Only the success takes the deleted URL out of the list.
            QCOMPARE(rule->Urls().Count(), 3);
            QVERIFY(rule->IsSaved());
            QVERIFY(rule->Urls().Url(0)->IsSaved());
        }
    }

    // An offer exists when its combination has an offer id. The joined text and the offer flags
    // sent to the server both follow from the ids, so the slot only sets or empties ids and looks
    // at what arrives.
    void offerFormsSent()
    {
        TProactiveRule *rule = NewRule("norForms");
        QCOMPARE(rule->OfferForms().ToString(), QString());
        rule->SaveToDB();
        QCOMPARE(Forms("norForms"), QStringList());
        // Joins the two flags into one text: "00" means neither callback nor chat.
        QCOMPARE(Stored("norForms", "offer_cb") + Stored("norForms", "offer_chat"), QStringLiteral("00"));

        rule->Form(ocChat)->SetOfferId(QStringLiteral("id2"));
        rule->Form(ocChat)->SetLifetime(45);
        rule->Form(ocNoEntr)->SetOfferId(QStringLiteral("id1"));
        QVERIFY(rule->IsChanged());
        // Fields are separated by ";" and forms by "~". The forms come in the order of the
        // combinations, not in that of the calls, and id1 shows the lifetime of 30 that a form has
        // when none is set.
        QCOMPARE(rule->OfferForms().ToString(), QStringLiteral("customNoEntrance;id1;30~chat;id2;45"));
        rule->SaveToDB();
        QCOMPARE(Forms("norForms"), QStringList({"chat;id2;45", "customNoEntrance;id1;30"}));
        QCOMPARE(Stored("norForms", "offer_custom_noentrance"), QStringLiteral("1"));
        QVERIFY(rule->Form(ocChat)->IsSaved());

        // Lifetime 0 keeps the former one, unmarked.
        rule->Form(ocChat)->SetLifetime(0);
        // The rule was saved just before, so IsSaved also shows that the ignored 0 left no mark.
        QCOMPARE(rule->Form(ocChat)->Lifetime(), 45);
        QVERIFY(rule->IsSaved());

        // Callback and chat alone offers both.
        rule->Form(ocChat)->SetOfferId(QString());
        // Emptying the id withdraws an offer; the save then removes both former rows.
        rule->Form(ocNoEntr)->SetOfferId(QString());
        rule->Form(ocChatCb)->SetOfferId(QStringLiteral("both"));
        QVERIFY(rule->HasOffer(otCallback) && rule->HasOffer(otChat));
        rule->SaveToDB();
        // One combined form sets both flags, although neither a chat nor a callback form of its
        // own is left.
        QCOMPARE(Stored("norForms", "offer_cb") + Stored("norForms", "offer_chat"), QStringLiteral("11"));
        QCOMPARE(Forms("norForms"), QStringList({"chatAndCb;both;30"}));

        // The offer-id rule.
        QString err;
        // An empty id is valid because it stands for "no offer".
        QVERIFY(TOfferForm::ValidValue(QString(), err));
        QVERIFY(TOfferForm::ValidValue(QStringLiteral("a-Z_0.9"), err));
        // A ";" would end the field and a "~" the form in the joined text, so an id can hold
        // neither.
        QVERIFY(!TOfferForm::ValidValue(QStringLiteral("a;b"), err));
        QVERIFY(!TOfferForm::ValidValue(QStringLiteral("a~b"), err));
    }

    // Shows that a destination is stored even while its kind is not offered.
    void routingSentAsStored()
    {
        TProactiveRule *rule = Rule("norShop");
        TOfferDestination *cb = rule->Destination(otCallback);
        cb->SetQueue(FList->DomainsFor(otCallback)[0]);
        QVERIFY(cb->IsChanged());
        // The new queue marks the destination and reaches the rule as a change of a child.
        QVERIFY(rule->IsChildChanged());
        cb->SetConstrVal(3, 9); // ignored
        rule->SaveToDB();
        // Without the callback offer the destination goes as it stands.
        QCOMPARE(Stored("norShop", "cb_domain_name"), QStringLiteral("pwncb"));
        QCOMPARE(Stored("norShop", "offer_cb"), QStringLiteral("0"));
        // The chat values were not touched and must come back as loaded.
        QCOMPARE(Stored("norShop", "chat_constraint_value2"), QStringLiteral("5"));
        // The stored South entrance was loaded as none, so saving the rule for another reason
        // clears the column.
        QCOMPARE(Stored("norShop", "custom_entrance_desc"), QString());
    }

    // Covers an add refused for its name and the deletion of two rules, one of which the server
    // has already lost.
    void addRefusalsAndDeletes()
    {
        TProactiveRule *rule = NewRule("norShop"); // the name exists
        try {
            rule->SaveToDB();
            QFAIL("saved");
        } catch (const ERQDatabaseException &e) {
            // Result 3 of the add stands for a name in use; the check below looks for its text in
            // what().
            QCOMPARE(e.ErrorCode(), 3);
            QCOMPARE(QString::fromUtf8(e.what()).contains(QStringLiteral("The name already exists.")), true);
        }
        // Takes the refused rule out of the list, so that Rule("norShop") below can only mean the
        // loaded one.
        FList->Delete(rule);
        // Gone on the server already: result 2 counts as success.
        Host().Exec("DELETE FROM proactive_rule WHERE rule_name = 'norOdd'");
        Rule("norOdd")->SetDeleted();
        Rule("norShop")->SetDeleted();
        FList->SaveAllDeleted(true);
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM proactive_rule WHERE orgarea_name = 'nor'"), QStringLiteral("0"));
        // The URL rows go with their rule.
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM proactive_rule_url WHERE rule_name = 'norShop'"), QStringLiteral("0"));
        // Both deletes are logged, including the one for norOdd, whose row was already gone.
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM admin_log WHERE object_class_name = 'proactiveRule' AND operation = "
                            "'delete'"),
                 QStringLiteral("2"));
    }
};

QTEST_MAIN(TProactiveWebStartTest)
#include "proactiveweb_start_qtest.moc"
