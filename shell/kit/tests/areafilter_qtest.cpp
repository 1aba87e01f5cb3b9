/*
 * Drives the area filter frame over a session held in memory and checks what its two lists offer,
 * what is chosen and what is written back. The tests put areas and the current area into the
 * session, build a frame on it, then make choices through the frame's methods. A handler may
 * refuse a choice before it takes effect, and a second one hears of it afterwards; both are
 * counted. A real area chosen becomes the session's current area, while "[All]" and "[None]" leave
 * that one untouched.
 */
#include "shell/kit/areafilterframe.h"

#include "base/gui/controlhelpers.h"
#include "model/orgarea.h"

#include <QAbstractItemView>

#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Owns its areas in owned; the two lists and Current only refer to them.
class TFakeSession : public TAreaFilterSession
{
public:
    TFakeSession() : All(CreatePseudoArea(AllAreaText)), None(CreatePseudoArea(NoneAreaText)) {}
    ~TFakeSession() override
    {
        // Members are destroyed after this body, so the areas still exist while the lists are
        // emptied.
        Areas.Clear();
        Accessible.Clear();
    }
    // Each area goes into both lists, so here every area is an accessible one. The returned
    // pointer stays valid when owned grows, because the vector moves the unique_ptrs and not the
    // areas.
    TOrgArea *AddArea(const QString &key, const QString &gui)
    {
        owned.push_back(std::make_unique<TOrgArea>(key, gui));
        Areas.Add(owned.back().get());
        Accessible.Add(owned.back().get());
        return owned.back().get();
    }
    TRQObjectList &FilterAreas() override { return Areas; }
    TRQObjectList &FilterAccessibleAreas() override { return Accessible; }
    TOrgArea *FilterCurrentArea() const override { return Current; }
    void SetFilterCurrentArea(TOrgArea *Area) override
    {
        Current = Area;
        // Counts every call, also one that sets the same area again, which Current alone would not
        // show.
        ++currentSets;
    }
    TOrgArea *FilterAllArea() const override { return All.get(); }
    TOrgArea *FilterNoneArea() const override { return None.get(); }

    std::vector<std::unique_ptr<TOrgArea>> owned;
    TRQObjectList Areas, Accessible;
    TOrgArea *Current = nullptr;
    std::unique_ptr<TOrgArea> All, None;
    int currentSets = 0;
};

struct Events
{
    int changing = 0, change = 0;
    bool refuse = false;
    // The handlers capture this, so the object must stay where it is once attached.
    void Attach(TAreaFilterFrame &frame)
    {
        frame.OnAreaChanging = [this](QObject *, bool, bool &allow, TRQObject *) {
            // Counted before the answer is given, so refused attempts are included.
            ++changing;
            allow = !refuse;
        };
        frame.OnAreaChange = [this](QObject *, bool) { ++change; };
    }
};

} // namespace

class AreaFilterTest : public QObject
{
    Q_OBJECT

private slots:
    void OneAreaDisablesTheList()
    {
        TFakeSession session;
        session.AddArea("abc", "Only");
        TAreaFilterFrame frame(nullptr, &session);
        QCOMPARE(frame.cbOrgArea->count(), 1);
        QVERIFY(!frame.cbOrgArea->isEnabled());
        QVERIFY(!frame.lblOrgArea->isEnabled());
        QCOMPARE(frame.OrgArea(), session.owned[0].get());
        // The session had no current area; the frame chose the only one and wrote it back.
        QCOMPARE(session.Current, session.owned[0].get());
        session.AddArea("def", "Second");
        TAreaFilterFrame two(nullptr, &session);
        QVERIFY(two.cbOrgArea->isEnabled());
    }

    void CurrentAreaChosenAndSorted()
    {
        TFakeSession session;
        session.AddArea("zzz", "Zulu");
        TOrgArea *alpha = session.AddArea("aaa", "Alpha");
        session.Current = session.owned[0].get();
        TAreaFilterFrame frame(nullptr, &session);
        // Zulu was added first, so Alpha at index 0 shows the sorting. owned keeps the order of
        // adding, and owned[0] is still Zulu.
        QCOMPARE(frame.cbOrgArea->itemText(0), QString("Alpha"));
        QCOMPARE(frame.OrgArea(), session.owned[0].get());
        Events ev;
        ev.Attach(frame);
        frame.ChooseOrgIndex(frame.cbOrgArea->currentIndex()); // the area already chosen
        QCOMPARE(ev.changing, 0);
        QCOMPARE(ev.change, 0);
        // The area left behind lets go of the objects its sub-areas had loaded.
        TOrgArea *zulu = session.owned[0].get();
        auto *sub = new TSubArea("zsub", zulu, "Zulu sub");
        zulu->AddSubArea(sub);
        TRQObject agent(QString(), "agent", nullptr, "agent");
        sub->Objects(otAgent).Add(&agent);
        // Index 0 is Alpha, so this leaves Zulu, whose sub-area has just been given an object.
        frame.ChooseOrgIndex(0);
        QCOMPARE(frame.OrgArea(), alpha);
        QCOMPARE(session.Current, alpha);
        QCOMPARE(ev.changing, 1);
        QCOMPARE(ev.change, 1);
        QCOMPARE(sub->Objects(otAgent).Count(), 0);
    }

    void PseudoAreasLeaveTheCurrentArea_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("[All]") << true;
        QTest::newRow("[None]") << false;
    }
    void PseudoAreasLeaveTheCurrentArea()
    {
        QFETCH(bool, all);
        TFakeSession session;
        TOrgArea *a = session.AddArea("aaa", "Alpha");
        session.AddArea("bbb", "Beta");
        session.Current = a;
        TAreaFilterFrame frame(nullptr, &session);
        if (all) {
            frame.SetShowAllOrg(true);
        } else {
            frame.SetShowNoOrg(true);
        }
        // The pseudo area is put above the real ones. Alpha moves from index 0 to 1 but stays
        // chosen.
        QCOMPARE(frame.cbOrgArea->itemText(0), all ? AllAreaText : NoneAreaText);
        QCOMPARE(frame.OrgArea(), a); // the selection is kept
        auto *sub = new TSubArea("asub", a, "Alpha sub");
        a->AddSubArea(sub);
        TRQObject agent(QString(), "agent", nullptr, "agent");
        sub->Objects(otAgent).Add(&agent);
        Events ev;
        ev.Attach(frame);
        frame.ChooseOrgIndex(0);
        QCOMPARE(frame.OrgArea(), all ? session.All.get() : session.None.get());
        // The choice is not passed on to the session. Alpha therefore remains the current area,
        // and its sub-area is not emptied as Zulu's was in the test above.
        QCOMPARE(session.Current, a);
        QCOMPARE(ev.change, 1);
        QCOMPARE(sub->Objects(otAgent).Count(), 1); // the current area keeps what it loaded
    }

    void AllPreselectedByTheForm()
    {
        // A form whose user may read the whole administration log but not by area preselects "[All]".
        TFakeSession session;
        TOrgArea *a = session.AddArea("aaa", "Alpha");
        session.AddArea("bbb", "Beta");
        session.Current = a;
        TAreaFilterFrame frame(nullptr, &session);
        frame.SetShowAllOrg(true);
        // Building the frame may already have set the current area; only calls made by the
        // preselection are to count.
        session.currentSets = 0;
        frame.SetOrgArea(session.All.get());
        QCOMPARE(frame.OrgArea(), session.All.get());
        QCOMPARE(frame.cbOrgArea->currentIndex(), 0);
        QCOMPARE(session.Current, a);
        // Current would still be Alpha if it had been set again; the counter shows that there was
        // no call at all.
        QCOMPARE(session.currentSets, 0);
    }

    void NoneSelectedWhenNothingWas()
    {
        TFakeSession session; // no areas at all
        TAreaFilterFrame frame(nullptr, &session);
        QCOMPARE(frame.OrgArea(), static_cast<TOrgArea *>(nullptr));
        // "[None]" is now the only entry and becomes the choice, as nothing was chosen before.
        // With one entry the list stays disabled.
        frame.SetShowNoOrg(true);
        QCOMPARE(frame.OrgArea(), session.None.get());
        QVERIFY(!frame.cbOrgArea->isEnabled());
    }

    void RefusedChangeKeepsEverything()
    {
        TFakeSession session;
        TOrgArea *a = session.AddArea("aaa", "Alpha");
        session.AddArea("bbb", "Beta");
        session.Current = a;
        TAreaFilterFrame frame(nullptr, &session);
        Events ev;
        ev.refuse = true;
        ev.Attach(frame);
        // Moves the list itself, as a user's pick would, before the choice is handed to the frame.
        // After the refusal the frame has to put the list back to index 0.
        frame.cbOrgArea->setCurrentIndex(1);
        frame.ChooseOrgIndex(1);
        QCOMPARE(ev.changing, 1);
        QCOMPARE(ev.change, 0);
        QCOMPARE(frame.OrgArea(), a);
        QCOMPARE(frame.cbOrgArea->currentIndex(), 0);
        QCOMPARE(session.Current, a);
    }

    // Opening either list widens its drop-down to its longest item, however narrow the list itself is.
    void DropDownFitsTheLongestItem()
    {
        TFakeSession session;
        TOrgArea *a = session.AddArea("aaa", "Alpha");
        session.AddArea("bbb", "Customer service and complaints, northern region");
        for (int i = 0; i < 12; ++i) { // more than the list shows at once: a scroll bar beside the texts
            session.AddArea(QStringLiteral("r%1").arg(i), QStringLiteral("Region %1").arg(i));
        }
        a->AddSubArea(new TSubArea("sub1", a, "First"));
        a->AddSubArea(new TSubArea("sub2", a, "Second-line support for business customers abroad"));
        session.Current = a;
        TAreaFilterFrame frame(nullptr, &session);
        frame.show();
        for (QComboBox *box : {frame.cbOrgArea, frame.cbSubArea}) {
            box->setFixedWidth(60);
            const int wanted = ComboDropDownWidth(box);
            // Makes the comparison below meaningful: if 60 pixels were enough, a drop-down no
            // wider than its list would pass too.
            QVERIFY2(wanted > 60, qPrintable(box->itemText(1)));
            // The width is read while the drop-down is open, since opening is what widens it.
            box->showPopup();
            QVERIFY(box->view()->isVisible());
            QVERIFY2(box->view()->width() >= wanted,
                     qPrintable(QStringLiteral("%1 < %2").arg(QString::number(box->view()->width()),
                                                              QString::number(wanted))));
            box->hidePopup();
        }
    }

    void SubAreasOfAWholeArea()
    {
        TFakeSession session;
        TOrgArea *a = session.AddArea("aaa", "Alpha");
        // Added in reverse order, so that "First" before "Second" in the list shows the sorting.
        a->AddSubArea(new TSubArea("sub2", a, "Second"));
        a->AddSubArea(new TSubArea("sub1", a, "First"));
        a->SetAllSubAreas(true);
        session.Current = a;
        TAreaFilterFrame frame(nullptr, &session);
        QStringList texts;
        for (int i = 0; i < frame.cbSubArea->count(); ++i) {
            texts << frame.cbSubArea->itemText(i);
        }
        // The two pseudo entries stand above the sorted sub-areas, and the one for all sub-areas
        // is chosen at the start.
        QCOMPARE(texts, QStringList({AllSubAreaText, NoSubAreaText, "First", "Second"}));
        QCOMPARE(frame.SubArea(), a->AllSubArea());
        QCOMPARE(a->CurrentSubArea(), a->AllSubArea());
        QVERIFY(frame.cbSubArea->isEnabled());

        Events ev;
        ev.Attach(frame);
        frame.SetSubArea(static_cast<TSubArea *>(a->SubAreas().GetRQObject(0)));
        QCOMPARE(frame.SubArea()->GuiName(), QString("First"));
        // The chosen sub-area is remembered by its area, not by the session.
        QCOMPARE(a->CurrentSubArea(), frame.SubArea());
        QCOMPARE(ev.change, 1);
        frame.SetSubArea(frame.SubArea()); // already chosen
        // Still 1 from the choice before: choosing the same sub-area again does not even ask the
        // handler.
        QCOMPARE(ev.changing, 1);

        frame.SetOnlyOrg(true);
        // The frame is never shown, so isVisible() would be false in any case; isVisibleTo tells
        // whether the list itself was hidden.
        QVERIFY(!frame.cbSubArea->isVisibleTo(&frame));
        // Enabling the whole frame must not enable the sub-area list again while only areas are
        // offered.
        frame.SetEnabled(true);
        QVERIFY(!frame.cbSubArea->isEnabled());
    }
};

QTEST_MAIN(AreaFilterTest)
#include "areafilter_qtest.moc"
