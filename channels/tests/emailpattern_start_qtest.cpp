// E-mail patterns and specifications in Admin's own session against the test servers: what is read (keys
// outside the e-mail subset, the server's own "ChosenCharacter" left out), renames, deletions of what the
// server no longer has, the parts rewritten whole when they move, are deleted or grow, and a refused save
// that leaves the server and every mark as they were.
#include "emailpattern.h"

#include "base/exceptions.h"
#include "model/modelsession.h"
#include "model/udata.h"
#include "model/udatasubset.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

// Drives TEmailPatternComm from a real Admin session and checks both sides of it: the marks and
// lists of the model, and the rows and calls the server saw. Before every slot init seeds the same
// small set of keys, specifications, parts and patterns; the slot then calls FBed.Start itself and
// builds its own store. The start is left to the slots because theDemoRowsPassTheReaders has to
// exchange the rows before the session begins.
class TEmailPatternStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;

    TSpHost &Host() { return FBed.Servers->Host(); }
    // Renders the stored parts of one specification in position order, so a whole list compares as
    // text. A part with a sub specification shows that name, otherwise its atomic value in quotes,
    // then minimum-maximum and " s" when stored is 1. The seeded ordno gives "'O' 1-1 s" and
    // "letter 2-3 s". Spec goes into the SQL as it stands, so it must hold no quote.
    QStringList Parts(const char *Spec)
    {
        return FBed.Column(QStringLiteral("SELECT CASE WHEN sub_specification <> '' THEN sub_specification ELSE "
                                          "'''' || atomic_value || '''' END || ' ' || repetition_min || '-' || "
                                          "repetition_max || CASE stored WHEN 1 THEN ' s' ELSE '' END FROM "
                                          "email_sub_spec WHERE specification = '%1' ORDER BY position")
                               .arg(QString::fromLatin1(Spec)));
    }
    // Keeps only log entries that start with A, mention Spec or Pattern and do not end in
    // Provider. They stay in call order, so the comparisons check the order as well as the number
    // of calls. Clear the log just before the save, or earlier calls are compared too.
    QStringList WriteCalls()
    {
        QStringList calls;
        for (const QString &c : Host().CallLog())
            if (!c.endsWith(QLatin1String("Provider")) && c.startsWith(QLatin1String("A")) &&
                (c.contains(QLatin1String("Spec")) || c.contains(QLatin1String("Pattern"))))
                calls << c;
        return calls;
    }
    // Gives null for a name the store does not hold, which the slots use to test that a
    // specification is absent.
    static TMailSpec *Spec(TEmailPatternComm &Store, const char *Name)
    {
        return Store.FindSpec(QString::fromLatin1(Name));
    }
    // A null result stays null through the static_cast, so this can also test that a pattern is
    // gone. The lookup goes by DBName, which keeps the old key after SetGuiName until the save
    // succeeds.
    static TMailPattern *Pattern(TEmailPatternComm &Store, const char *Key)
    {
        return static_cast<TMailPattern *>(Store.GetPatterns().GetByDBName(QString::fromLatin1(Key)));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test runs this before each slot and skips the slot when the QVERIFY fails.
    void init()
    {
        QVERIFY(FBed.Begin());
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("email"), QStringLiteral("own"));
        // The udata table has three keys but the subset below only two, which makes other_key the
        // key outside the e-mail subset.
        Host().Exec("INSERT INTO udata (udata_key, gui_description) VALUES ('mail_order', 'Order number'), "
                    "('mail_cust', 'Customer number'), ('other_key', 'Other')");
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('emailserver', 'mail_order'), "
                    "('emailserver', 'mail_cust')");
        // The two predefined rows, digit and letter, serve as building blocks. No part or pattern
        // refers to spare, so it is the one that can be deleted without a refusal.
        Host().Exec("INSERT INTO email_spec (specification, logical_op, predefined) VALUES ('digit', 'or', 1), "
                    "('letter', 'or', 1), ('custno', 'and', 0), ('ordno', 'or', 0), ('spare', 'or', 0)");
        // The third part of custno names ChosenCharacter, which is none of the five specifications
        // inserted above.
        Host().Exec("INSERT INTO email_sub_spec (specification, position, sub_specification, atomic_value, "
                    "repetition_min, repetition_max, stored) VALUES ('custno', 1, 'digit', '', 1, 5, 1), "
                    "('custno', 2, '', '-', 1, 1, 0), ('custno', 3, 'ChosenCharacter', '', 0, 1, 0), "
                    "('ordno', 1, '', 'O', 1, 1, 1), ('ordno', 2, 'letter', '', 2, 3, 1)");
        // One pattern per case: Order: has a key of the subset and a normal specification, Cust: a
        // key outside the subset, and Ref: the internal specification.
        Host().Exec("INSERT INTO email_pattern (pattern_key, begin_separator, specification, end_separator, udata_key) "
                    "VALUES ('Order:', ' ', 'ordno', ' ', 'mail_order'), ('Cust:', '#', 'custno', ';', 'other_key'), "
                    "('Ref:', '(', 'ChosenCharacter', ')', 'mail_order')");
    }
    void cleanup() { FBed.EndChecked(); }

    // Follows the reading in its stages: the keys are there first, the specifications come with
    // the patterns, and the parts of a specification only when GetParts asks for them. The checks
    // of the "read" flags therefore have to stand before the calls that set them.
    void whatIsRead()
    {
        QVERIFY(FBed.Start());
        TEmailPatternComm store;
        QVERIFY(store.Keys().GetByDBName(QStringLiteral("mail_order")));
        QVERIFY(!store.Keys().GetByDBName(QStringLiteral("other_key")));
        // Must be asked before GetPatterns: that call brings in the specifications too, as the
        // check after it shows.
        QVERIFY(!store.SpecificationsRead());
        QCOMPARE(store.GetPatterns().Count(), 3);
        QVERIFY(store.SpecificationsRead());
        QVERIFY(!Spec(store, "ChosenCharacter"));
        // The five inserted ones are digit, letter, custno, ordno and spare.
        QCOMPARE(store.GetSpecifications().Count(), 5);
        // A key outside the e-mail subset is made under its own name.
        TMailPattern *cust = Pattern(store, "Cust:");
        QCOMPARE(cust->UdataKey()->DBName(), QStringLiteral("other_key"));
        QCOMPARE(cust->UdataKey()->DisplayText(), QStringLiteral("other_key"));
        // Only Cust: adds to this list; the other two patterns use mail_order, which the subset
        // has.
        QCOMPARE(store.UnknownKeys().Count(), 1);
        // Inside the subset the text comes from gui_description. The key of Cust: shows
        // "other_key" instead, although the udata row describes it as "Other".
        QCOMPARE(Pattern(store, "Order:")->UdataKey()->GuiName(), QStringLiteral("Order number"));
        QCOMPARE(cust->StartDelimiter(), QStringLiteral("#"));
        QCOMPARE(cust->Spec(), Spec(store, "custno"));
        QVERIFY(!Pattern(store, "Ref:")->Spec());
        // Leaving out the specification while reading must not mark the pattern, or a plain save
        // would write it back without one.
        QVERIFY(Pattern(store, "Ref:")->IsSaved());
        // The parts: a reference to the internal specification reads none.
        TMailSpec *custno = Spec(store, "custno");
        QVERIFY(custno->IsAnd());
        QVERIFY(!custno->PartsRead());
        TPartList &parts = custno->GetParts();
        // The part that names ChosenCharacter still counts and keeps its place; only its SubSpec
        // is null.
        QCOMPARE(parts.Count(), 3);
        QCOMPARE(parts.GetItem(0)->SubSpec(), Spec(store, "digit"));
        QCOMPARE(parts.GetItem(0)->Maximum(), 5);
        QVERIFY(parts.GetItem(0)->Stored());
        QCOMPARE(parts.GetItem(1)->GetValue(), QStringLiteral("-"));
        QVERIFY(!parts.GetItem(2)->SubSpec());
        QVERIFY(custno->IsSaved() && parts.IsSaved());
        // Users and what may be offered.
        QVERIFY(Spec(store, "digit")->IsInUse());
        // The two uses differ: digit is used by a part of custno, while custno is used by the
        // pattern Cust:.
        QVERIFY(custno->IsInUse());
        QVERIFY(!Spec(store, "spare")->IsInUse());
        TRQObjectList selectable;
        store.GetSelectableSpecs(selectable);
        // The predefined digit and letter are left out. Being in use plays no part, since custno
        // and spare are both offered.
        QCOMPARE(selectable.GuiNames(QStringLiteral(",")), QStringLiteral("custno,ordno,spare"));
        // Loads the parts of ordno first, because its second part holds the only reference to
        // letter.
        Spec(store, "ordno")->GetParts();
        QList<TMailSpec *> users;
        Spec(store, "letter")->CollectUsers(users);
        QCOMPARE(users, QList<TMailSpec *>{Spec(store, "ordno")});
        QString err;
        // A single blank is a valid value. Two characters are too many, and U+4E2D is refused
        // although it is just one character, so length is not the whole rule.
        QVERIFY(TMailSpec::ValidValue(QStringLiteral(" "), err));
        QVERIFY(!TMailSpec::ValidValue(QStringLiteral("ab"), err));
        QVERIFY(!TMailSpec::ValidValue(QString(QChar(0x4E2D)), err));
    }

    // Renames change the GuiName while the DBName still holds the key the server knows. That is
    // why the lookups by the old key work until SaveAll, and by the new key after it.
    void renamesAndDeletions()
    {
        QVERIFY(FBed.Start());
        TEmailPatternComm store;
        Pattern(store, "Order:")->SetGuiName(QStringLiteral("Order no:"));
        Pattern(store, "Order:")->SetChanged();
        // This rename differs from the old key in letter case alone, unlike "Order:" to "Order
        // no:".
        Pattern(store, "Cust:")->SetGuiName(QStringLiteral("CUST:"));
        Pattern(store, "Cust:")->SetUdataKey(static_cast<TUdata *>(store.Keys().GetByDBName(QStringLiteral("mail_cust"))));
        Host().ClearCallLog();
        store.SaveAll();
        // Two renames send two sets but a single delete, and the delete comes after the sets. The
        // table read next shows that neither old key is left.
        QCOMPARE(WriteCalls(), (QStringList{"AEmailSetPattern", "AEmailSetPattern", "AEmailDelPattern"}));
        QCOMPARE(FBed.Column("SELECT pattern_key FROM email_pattern ORDER BY pattern_key"),
                 (QStringList{"CUST:", "Order no:", "Ref:"}));
        QVERIFY(store.GetPatterns().IsSaved());
        QVERIFY(Pattern(store, "Order no:"));

        // What the server no longer has is deleted all the same.
        Host().Exec("DELETE FROM email_pattern WHERE pattern_key = 'Ref:'");
        // The rows go by SQL behind the store, which still holds both objects and can mark them
        // deleted. After the save they must have left the store as if the server had removed them.
        Host().Exec("DELETE FROM email_spec WHERE specification = 'spare'");
        Pattern(store, "Ref:")->SetDeleted();
        Spec(store, "spare")->SetDeleted();
        store.SaveAll();
        QVERIFY(!Pattern(store, "Ref:"));
        QVERIFY(!Spec(store, "spare"));
        // A specification in use is refused by the server.
        Spec(store, "ordno")->SetDeleted();
        // The renamed pattern "Order no:" still refers to ordno, which causes the refusal. QFAIL
        // is reached only if SaveAll returns, so a silent success fails the slot.
        try {
            store.SaveAll();
            QFAIL("no exception");
        } catch (const ERQDatabaseException &e) {
            QCOMPARE(e.ErrorCode(), 2);
            QCOMPARE(e.Message(), QStringLiteral("The specification is used by one or more patterns"));
            QCOMPARE(e.ProcedureName(), QStringLiteral("DelInDB"));
            QCOMPARE(e.ParamText(), QStringLiteral("specification=\"ordno\""));
        }
        // The refusal keeps the delete mark, so the wish to delete is not lost.
        QVERIFY(Spec(store, "ordno")->IsDeleted());
    }

    // Parts have no change call of their own: any change to a loaded list clears the stored parts
    // and adds the remaining ones again in list order. The slot takes ordno through an append, a
    // move and a delete, each step building on the rows of the one before.
    void partsRewrittenWhole()
    {
        QVERIFY(FBed.Start());
        TEmailPatternComm store;
        TMailSpec *custno = Spec(store, "custno");
        TMailSpec *ordno = Spec(store, "ordno");
        // Never read: saved without part calls.
        custno->SetAnd(false);
        Host().ClearCallLog();
        store.SaveAll();
        // A clean here would remove the three stored parts of custno while the model has no loaded
        // list to put back.
        QCOMPARE(WriteCalls(), QStringList{"AEmailSetSpec"});
        QCOMPARE(FBed.Value("SELECT logical_op FROM email_spec WHERE specification = 'custno'"), QStringLiteral("or"));
        // One part appended to a saved specification: the old parts and the new one, once each.
        TPartList &parts = ordno->GetParts();
        // No call adds the part to a list: constructing it with ordno as owner puts it at the end
        // and lets its changes reach ordno.
        auto *part = new TSpecPart(ordno, true);
        part->SetValue(QStringLiteral("#"));
        part->SetMinimum(1);
        part->SetMaximum(1);
        QVERIFY(ordno->IsChanged());
        Host().ClearCallLog();
        store.SaveAll();
        // One clean, then the two old parts and the new one. There is no AEmailSetSpec, because
        // the fields of ordno itself are unchanged.
        QCOMPARE(WriteCalls(), (QStringList{"ADelAllSubSpecsBySpec", "AEmailAddSubSpec", "AEmailAddSubSpec",
                                            "AEmailAddSubSpec"}));
        QCOMPARE(Parts("ordno"), (QStringList{"'O' 1-1 s", "letter 2-3 s", "'#' 1-1"}));
        QVERIFY(ordno->IsSaved() && parts.IsSaved());
        // Moved up: every part in the new order.
        parts.Move(2, 1);
        // The move took the '#' part from index 2 to 1 and pushed letter to 2. The caller marks
        // the new order on ordno itself.
        ordno->SetChildChanged();
        store.SaveAll();
        QCOMPARE(Parts("ordno"), (QStringList{"'O' 1-1 s", "'#' 1-1", "letter 2-3 s"}));
        // One deleted: the rest rewritten, the deleted one freed.
        parts.GetItem(0)->SetDeleted();
        store.SaveAll();
        // Index 0 was the 'O' part; the other two keep their order.
        QCOMPARE(Parts("ordno"), (QStringList{"'#' 1-1", "letter 2-3 s"}));
        QCOMPARE(parts.Count(), 2);
        // Positions in the model count from 0 and close up after the delete: letter was at index 2
        // and is now at 1.
        QCOMPARE(parts.GetItem(1)->Position(), 1);
        // A new specification's parts are added without a clean.
        auto *fresh = new TMailSpec(&store, QStringLiteral("fresh"), true, false, true);
        // The minimum of this part is not set and is stored as 0, hence "digit 0-3" below.
        auto *d = new TSpecPart(fresh, true);
        d->SetSubSpec(Spec(store, "digit"));
        d->SetMaximum(3);
        Host().ClearCallLog();
        store.SaveAll();
        // The specification goes first, since the row of the part names it.
        QCOMPARE(WriteCalls(), (QStringList{"AEmailSetSpec", "AEmailAddSubSpec"}));
        QCOMPARE(Parts("fresh"), QStringList{"digit 0-3"});
        QVERIFY(fresh->IsSaved());
    }

    // One save carries five kinds of change: a deleted pattern, specification and part, a changed
    // operator and a changed pattern. The server refuses the final call, when the earlier ones
    // have already run, so unchanged tables prove that the save is one unit.
    void aRefusedSaveChangesNothing()
    {
        QVERIFY(FBed.Start());
        TEmailPatternComm store;
        TMailSpec *custno = Spec(store, "custno");
        TMailSpec *ordno = Spec(store, "ordno");
        Pattern(store, "Ref:")->SetDeleted();
        Spec(store, "spare")->SetDeleted();
        custno->GetParts().GetItem(2)->SetDeleted();
        ordno->SetAnd(true);
        Pattern(store, "Order:")->SetEndDelimiter(QStringLiteral("."));
        // The last call of the save refused.
        Host().InjectFault(QStringLiteral("AEmailSetPattern"), TSpFault{1, false, QStringLiteral("refused"), 0, 1});
        // The refusal is used up by this save; the SaveAll further down passes without the fault
        // being cleared.
        QVERIFY_THROWS_EXCEPTION(ERQDatabaseException, store.SaveAll());
        // All three seeded patterns are still there, so the delete of Ref: sent before the refusal
        // was undone.
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_pattern"), QStringLiteral("3"));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_spec WHERE specification = 'spare'"), QStringLiteral("1"));
        QCOMPARE(Parts("custno").size(), 3);
        QCOMPARE(FBed.Value("SELECT logical_op FROM email_spec WHERE specification = 'ordno'"), QStringLiteral("or"));
        // On the model side the deleted objects must still exist with their marks. Freeing them
        // before the whole save had succeeded would leave nothing to send the second time.
        QVERIFY(Pattern(store, "Ref:") && Pattern(store, "Ref:")->IsDeleted());
        QVERIFY(Spec(store, "spare") && Spec(store, "spare")->IsDeleted());
        QCOMPARE(custno->GetParts().Count(), 3);
        QVERIFY(custno->GetParts().GetItem(2)->IsDeleted());
        QVERIFY(ordno->IsChanged());
        QVERIFY(Pattern(store, "Order:")->IsChanged());
        // The next save sends them all.
        store.SaveAll();
        // Joining the key and end separator checks two things at once: Ref: is gone, and "Order:."
        // carries the new delimiter while "Cust:;" kept its own.
        QCOMPARE(FBed.Column("SELECT pattern_key || end_separator FROM email_pattern ORDER BY pattern_key"),
                 (QStringList{"Cust:;", "Order:."}));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_spec WHERE specification = 'spare'"), QStringLiteral("0"));
        QCOMPARE(Parts("custno"), (QStringList{"digit 1-5 s", "'-' 1-1"}));
        QCOMPARE(FBed.Value("SELECT logical_op FROM email_spec WHERE specification = 'ordno'"), QStringLiteral("and"));
        QVERIFY(ordno->IsSaved() && custno->IsSaved());
        // Only now, after a successful save, has the deleted part left the list; after the refusal
        // it still counted as the third.
        QCOMPARE(custno->GetParts().Count(), 2);

        // A refused clean reads the text registered for it.
        ordno->GetParts().GetItem(0)->SetMinimum(2);
        Host().InjectFault(QStringLiteral("ADelAllSubSpecsBySpec"), TSpFault{3, false, QString(), 0, 1});
        try {
            store.SaveAll();
            QFAIL("no exception");
        } catch (const ERQDatabaseException &e) {
            // The number in brackets is the result the fault returned. ProcedureName gives the
            // client method and SPName the server call, so the two must not be swapped.
            QCOMPARE(e.Message(), QStringLiteral("The specification is predefined (3)."));
            QCOMPARE(e.ProcedureName(), QStringLiteral("CleanPartsFromDB"));
            QCOMPARE(e.SPName(), QStringLiteral("ADelAllSubSpecsBySpec"));
        }
    }

    // Loads the demo catalogue through the same readers as the seeded rows and checks that no
    // reference in it is left open.
    void theDemoRowsPassTheReaders()
    {
        // Clears the rows of init before the session starts. Parts and patterns go before the
        // specifications they name, and the server's own ChosenCharacter row stays.
        Host().Exec("DELETE FROM email_sub_spec");
        Host().Exec("DELETE FROM email_pattern");
        Host().Exec("DELETE FROM email_spec WHERE specification <> 'ChosenCharacter'");
        QString error;
        // The path starts with ":/", so the catalogue must be among the program's Qt resources. On
        // failure the text in error is printed.
        QVERIFY2(Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_email_patterns.json"), &error), qPrintable(error));
        QVERIFY(FBed.Start());
        TEmailPatternComm store;
        QCOMPARE(store.GetPatterns().Count(), 3);
        for (TRQObject *o : store.GetPatterns()) {
            auto *p = static_cast<TMailPattern *>(o);
            // Readers leave the specification null when a name cannot be resolved, as with Ref:
            // above, so this finds a wrong name in the catalogue and prints the pattern.
            QVERIFY2(p->Spec(), qPrintable(p->DBName()));
            QVERIFY(store.Keys().Contains(p->UdataKey()));
            QCOMPARE(p->StartDelimiter().size(), 1);
        }
        QVERIFY(store.UnknownKeys().IsEmpty());
        for (TRQObject *o : store.GetSpecifications()) {
            auto *s = static_cast<TMailSpec *>(o);
            for (int i = 0; i < s->GetParts().Count(); ++i) {
                const TSpecPart *part = s->GetParts().GetItem(i);
                // A part is either a reference to another specification or exactly one literal
                // character.
                QVERIFY(part->SubSpec() || part->GetValue().size() == 1);
                QVERIFY(part->Minimum() <= part->Maximum());
            }
        }
        QVERIFY(Spec(store, "digit")->Predefined());
        QCOMPARE(Spec(store, "Customer number")->GetParts().Count(), 3);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the .moc file has to be included after
// it.
QTEST_MAIN(TEmailPatternStartTest)
#include "emailpattern_start_qtest.moc"
