// Activities, their localised names and the area's activity settings against the test server: loading
// without a settings row, what each limit sends, the accepted delete codes, localised names made,
// cleared and loaded, and a save refused at its last call that leaves server and memory as they were.
#include "agentapp/presence.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"
#include "model/orgarea.h"

#include <gtest/gtest.h>

namespace {

// Drives the activity settings of one area through load, edit and save, and reads the tables
// directly to see what arrived. The settings object holds the activities, and each activity its
// names per language, so one SaveToDB on the settings sends the changes of all three levels. Rows
// a test needs must be inserted before CreateFromDB, since later ones are not seen by the loaded
// object. The language list belongs to the fixture and is passed in when loading; one test passes
// none. Calls are counted as well as rows, to show that unchanged parts send nothing.
class Activities : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_activities"))) << Bed.Error().toStdString();
        East = Bed.AddArea(QStringLiteral("eas"), QStringLiteral("East"));
        Bed.SetRight(QStringLiteral("presenceMsg"), QStringLiteral("own"));
        Languages.reset(TLanguageList::CreateFromDB(QStringLiteral("english")));
    }
    void TearDown() override
    {
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    // Inserts an activity past the model and returns its id, read back as the highest one. That
    // holds as long as ids rise with each insert.
    int AddStored(const QString &Name, const QString &PauseType = QStringLiteral("unlimited"), int PauseMax = 0)
    {
        Bed.Exec(QStringLiteral("INSERT INTO presence_type (orgarea_name, gui_description, limited_pause_type, "
                                "limited_pause_max) VALUES ('eas', :n, :t, :m)"),
                 {{QStringLiteral("n"), Name}, {QStringLiteral("t"), PauseType}, {QStringLiteral("m"), PauseMax}});
        return Bed.Value(QStringLiteral("SELECT max(presence_type_id) FROM presence_type")).toInt();
    }
    // Joins five columns: duration type, unit, duration, pause limit and pause maximum.
    // "unlimited|minute|5|unlimited|30" is an activity without limits that still stores 5 minutes
    // and a maximum of 30.
    QString Row(const QString &Name)
    {
        return Bed.Value(QStringLiteral("SELECT presence_duration_type || '|' || presence_duration_unit || '|' || "
                                        "presence_duration || '|' || limited_pause_type || '|' || limited_pause_max "
                                        "FROM presence_type WHERE gui_description = :n"),
                         {{QStringLiteral("n"), Name}});
    }
    // Joins the pause flag, the logout flag, the logout activity's id, the manual pause limit and
    // its maximum. One NULL column would make the whole text NULL, so a match also shows that each
    // column is filled.
    QString Config()
    {
        return Bed.Value(QStringLiteral("SELECT require_pause_presence || '|' || require_logout_presence || '|' || "
                                        "logout_presence_type_id || '|' || limited_manual_pause_type || '|' || "
                                        "limited_manual_pause_max FROM presence_config WHERE orgarea_name = 'eas'"));
    }
    // Finds an activity by its present display name, or gives nullptr. After a rename in memory
    // only the new name matches.
    TPresenceType *Named(TPresenceSettings &Settings, const QString &Name)
    {
        for (TRQObject *o : Settings.Types())
            if (o->GuiName() == Name)
                return static_cast<TPresenceType *>(o);
        return nullptr;
    }

    TAgentAppBed Bed;
    TOrgArea *East = nullptr;
    std::unique_ptr<TLanguageList> Languages;
};

} // namespace

TEST(ActivityTexts, LimitsAndUnits)
{
    EXPECT_EQ(LimitText(true), QStringLiteral("limited"));
    EXPECT_EQ(LimitText(false), QStringLiteral("unlimited"));
    const struct
    {
        const char *Text;
        TDurationUnit Unit;
        bool Limited;
    } cases[] = {{"minute", duMinute, false}, {"hour", duHour, false}, {"day", duDay, false},
                 {"Minute", duNone, false}, {"", duNone, false}, {"limited", duNone, true}};
    for (const auto &c : cases) {
        // Units are matched by case: "minute" is known while "Minute" gives duNone, as does an
        // empty text.
        EXPECT_EQ(DurationUnitIndex(QString::fromUtf8(c.Text)), c.Unit) << c.Text;
        EXPECT_EQ(LimitOfText(QString::fromUtf8(c.Text)), c.Limited) << c.Text;
    }
    // The setters' invariants.
    std::unique_ptr<TPresenceType> t(TPresenceType::Create(QStringLiteral("x"), nullptr));
    // The unit is set to none first so that switching the limit on has to supply one. A limited
    // duration must have a unit, and minutes are what it falls back to.
    t->SetDurationUnit(duNone);
    t->SetDurationLimited(true);
    EXPECT_EQ(t->DurationUnit(), duMinute);
    // A duration of 0 is replaced when a unit is chosen, by 1 for days and by 5 for minutes. It is
    // set to 0 again before the second unit, since otherwise the 1 would already be valid.
    t->SetDuration(0);
    t->SetDurationUnit(duDay);
    EXPECT_EQ(t->Duration(), 1);
    t->SetDuration(0);
    t->SetDurationUnit(duMinute);
    EXPECT_EQ(t->Duration(), 5);
}

TEST_F(Activities, AnAreaWithoutSettingsAndWhatEachLimitSends)
{
    // With the list gone, Languages.get() would be null too. This test loads and saves with no
    // languages at all.
    Languages.reset();
    // Must exist before the settings are loaded, because the message it looks for is written
    // during the load.
    TModelLogCapture log;
    std::unique_ptr<TPresenceSettings> s(TPresenceSettings::CreateFromDB(East, nullptr));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("No presence settings from DB"))) << log.Text().toStdString();
    EXPECT_TRUE(s->LogoutWithoutActivity());
    EXPECT_FALSE(s->PauseDialog());
    EXPECT_TRUE(s->IsSaved());
    // Only an activity: no settings call.
    auto *fresh = TPresenceType::Create(QStringLiteral("Lunch"), s.get());
    // The activity is added to the settings' own list, so saving the settings saves it too. The
    // settings themselves stay unchanged, hence no settings call.
    s->Types().Add(fresh);
    fresh->SetPauseMax(30);
    s->SaveToDB();
    EXPECT_EQ(Bed.CallCount(QStringLiteral("APresenceConfigChange")), 0);
    // "0" is the name of an activity not yet stored. The save must replace it with the server's
    // id, which later calls refer to.
    EXPECT_NE(fresh->DBName(), QStringLiteral("0"));
    // Never limited: still "minute" and 5; the stored maximum sent by the add even with the limit off.
    EXPECT_EQ(Row(QStringLiteral("Lunch")), QStringLiteral("unlimited|minute|5|unlimited|30"));
    // A change sends the effective maximum: 0 with the limit off.
    fresh->SetGuiName(QStringLiteral("Long lunch"));
    s->SaveToDB();
    EXPECT_EQ(Row(QStringLiteral("Long lunch")), QStringLiteral("unlimited|minute|5|unlimited|0"));
    // The settings' limits off: "unlimited" with 0 whatever was typed.
    s->SetManualPauseMax(44);
    s->SetPauseDialog(true);
    s->SaveToDB();
    EXPECT_EQ(Bed.CallCount(QStringLiteral("APresenceConfigChange")), 1);
    EXPECT_EQ(Config(), QStringLiteral("1|0|0|unlimited|0"));
    s->SetManualPauseLimited(true);
    // The stored flag is the reverse of this property: true is stored as 0 and false as 1, which
    // is the second field of the expected texts.
    s->SetLogoutWithoutActivity(false);
    // The logout activity is stored by its id, so it has to be saved before its name can appear in
    // the third field. It was, two saves earlier.
    s->SetLogoutActivity(fresh);
    s->SaveToDB();
    EXPECT_EQ(Config(), QStringLiteral("1|1|%1|limited|44").arg(fresh->DBName()));
}

TEST_F(Activities, AnUnknownLogoutDefaultAndTheAcceptedDeleteCodes)
{
    const int id = AddStored(QStringLiteral("Meeting"));
    // No activity has the id 999. The load must cope with it and leave the logout activity empty,
    // while the flag beside it is still read.
    Bed.Exec(QStringLiteral("INSERT INTO presence_config (orgarea_name, logout_presence_type_id, "
                            "require_logout_presence) VALUES ('eas', 999, 1)"));
    Bed.Exec(QStringLiteral("INSERT INTO presence_type_gui_desc VALUES (:id, 'swedish', 'Möte')"),
             {{QStringLiteral("id"), id}});
    std::unique_ptr<TPresenceSettings> s(TPresenceSettings::CreateFromDB(East, Languages.get()));
    EXPECT_EQ(s->LogoutActivity(), nullptr);
    EXPECT_FALSE(s->LogoutWithoutActivity());
    // Changes the settings themselves, so that the save sends them and the stored 999 can be
    // replaced.
    s->SetPauseDialog(true);
    TPresenceType *meeting = Named(*s, QStringLiteral("Meeting"));
    ASSERT_TRUE(meeting);
    // 3 for the name and 2 for the activity count as done.
    meeting->LocalisedNames().SetName(Languages->FindLanguage(QStringLiteral("swedish")), QString());
    Bed.Fail(QStringLiteral("APresenceTypeGuiDescDel"), 3, 0, 1);
    s->SaveToDB();
    // The third field is the logout activity's id. The unknown 999 has been overwritten with 0, as
    // no activity is set in memory.
    EXPECT_EQ(Config().section(QLatin1Char('|'), 2, 2), QStringLiteral("0"));
    EXPECT_EQ(meeting->LocalisedNames().Count(), 0);
    s->DeleteType(meeting);
    Bed.Fail(QStringLiteral("APresenceTypeDel"), 2, 0, 1);
    s->SaveToDB();
    // The activity leaves the list although the server answered 2. From here on the pointer
    // meeting must not be used.
    EXPECT_EQ(s->Types().Count(), 0);
    EXPECT_TRUE(s->IsSaved());
}

TEST_F(Activities, LocalisedNames)
{
    const int id = AddStored(QStringLiteral("Break"));
    // Only the Swedish row can be attached. The second row has a language missing from the list
    // and the third an activity id that does not exist; each is logged and skipped without
    // stopping the load.
    Bed.Exec(QStringLiteral("INSERT INTO presence_type_gui_desc VALUES (:id, 'swedish', 'Rast'), (:id, 'klingon', "
                            "'x'), (4242, 'german', 'Pause')"),
             {{QStringLiteral("id"), id}});
    TModelLogCapture log;
    std::unique_ptr<TPresenceSettings> s(TPresenceSettings::CreateFromDB(East, Languages.get()));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Unknown language: klingon."))) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Missing presence id: 4242.")));
    TPresenceType *brk = Named(*s, QStringLiteral("Break"));
    ASSERT_TRUE(brk);
    // Loading marks nothing changed.
    EXPECT_TRUE(s->IsSaved());
    EXPECT_TRUE(brk->IsSaved());
    TLocalisedNames &names = brk->LocalisedNames();
    ASSERT_EQ(names.Count(), 1);
    TLanguage *german = Languages->FindLanguage(QStringLiteral("german"));
    TLanguage *finnish = Languages->FindLanguage(QStringLiteral("finnish"));
    // There is no German name yet, so clearing it must neither create an entry nor mark the
    // settings changed.
    names.SetName(german, QString());
    EXPECT_EQ(names.Count(), 1);
    EXPECT_TRUE(s->IsSaved());
    // Made and cleared before the save: dropped, never sent.
    names.SetName(finnish, QStringLiteral("Tauko"));
    names.SetName(finnish, QString());
    names.SetName(german, QStringLiteral("Pause"));
    EXPECT_FALSE(s->IsSaved());
    s->SaveToDB();
    EXPECT_EQ(Bed.CallCount(QStringLiteral("APresenceTypeGuiDescAdd")), 1);
    // The Klingon row is still there. Rows skipped while loading are not touched by a save.
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT langname || '=' || gui_description FROM presence_type_gui_desc "
                                        "WHERE presence_type_id = :id ORDER BY langname"),
                         {{QStringLiteral("id"), id}}),
              (QStringList{"german=Pause", "klingon=x", "swedish=Rast"}));
    // A stored name cleared is deleted.
    names.SetName(Languages->FindLanguage(QStringLiteral("swedish")), QString());
    s->SaveToDB();
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT langname FROM presence_type_gui_desc WHERE presence_type_id = :id ORDER BY langname"),
                         {{QStringLiteral("id"), id}}),
              (QStringList{"german", "klingon"}));
    // German is the one left. The cleared Swedish name leaves the list in memory once its deletion
    // is saved.
    EXPECT_EQ(names.Count(), 1);
}

TEST_F(Activities, ARefusedSaveLeavesServerAndMemoryAsTheyWere)
{
    AddStored(QStringLiteral("Old"));
    AddStored(QStringLiteral("Keep"));
    std::unique_ptr<TPresenceSettings> s(TPresenceSettings::CreateFromDB(East, Languages.get()));
    TPresenceType *old = Named(*s, QStringLiteral("Old"));
    TPresenceType *keep = Named(*s, QStringLiteral("Keep"));
    ASSERT_TRUE(old && keep);
    // The three edits give one deletion, one change and one addition, and the dialog flag adds a
    // settings change, so each kind of call has something to send.
    s->DeleteType(old);
    keep->SetGuiName(QStringLiteral("Kept"));
    auto *added = TPresenceType::Create(QStringLiteral("New"), s.get());
    s->Types().Add(added);
    s->SetPauseDialog(true);
    // The settings are sent last, so the activities' calls have already been answered when this
    // one is refused. All of them must be taken back, on the server and in memory.
    Bed.Fail(QStringLiteral("APresenceConfigChange"), 1, 0, 1);
    EXPECT_THROW(s->SaveToDB(), ERQDatabaseException);
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT gui_description FROM presence_type ORDER BY gui_description")),
              (QStringList{"Keep", "Old"}));
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT count(*) FROM presence_config")), 0);
    // Old is still listed as deleted, beside Keep and New. Dropping it before the whole save
    // succeeded would lose the deletion.
    EXPECT_EQ(s->Types().Count(), 3);
    EXPECT_TRUE(old->IsDeleted());
    EXPECT_TRUE(added->IsNew());
    // The id given during the failed save must be gone again. With it, the next save would treat
    // New as stored and send a change for a row that does not exist.
    EXPECT_EQ(added->DBName(), QStringLiteral("0"));
    EXPECT_TRUE(keep->IsSelfChanged());
    EXPECT_TRUE(s->IsSelfChanged());
    // Calls of the refused save are cleared, so the counts of 1 belong to the second save, which
    // has to repeat all four without new edits.
    Bed.ClearCalls();
    s->SaveToDB();
    for (const char *m : {"APresenceTypeDel", "APresenceTypeAdd", "APresenceTypeChange", "APresenceConfigChange"})
        EXPECT_EQ(Bed.CallCount(QString::fromLatin1(m)), 1) << m;
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT gui_description FROM presence_type ORDER BY gui_description")),
              (QStringList{"Kept", "New"}));
    EXPECT_EQ(Config().left(1), QStringLiteral("1"));
    // Kept and New remain. Old has left the list, so its pointer is not used after this save.
    EXPECT_EQ(s->Types().Count(), 2);
}
