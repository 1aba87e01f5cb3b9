#pragma once

// The pair of drop-down lists, organisation area and sub-area, that editor
// forms place above their grids. It lists the session's areas, keeps the
// session's current area in step with the choice (the pseudo areas "[All]" and
// "[None]" never become current), lists the sub-areas of the chosen area, and
// asks the form before and tells it after every change.

#include "base/rqobjectlist.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QGridLayout;
class QLabel;
class TOrgArea;
class TSubArea;

// What the frame needs of the logged-in session.
class TAreaFilterSession
{
public:
    virtual ~TAreaFilterSession() = default;
    virtual TRQObjectList &FilterAreas() = 0;           // all the session's areas
    virtual TRQObjectList &FilterAccessibleAreas() = 0; // the areas the user may administer
    virtual TOrgArea *FilterCurrentArea() const = 0;
    virtual void SetFilterCurrentArea(TOrgArea *Area) = 0;
    virtual TOrgArea *FilterAllArea() const = 0;  // the pseudo area "[All]"
    virtual TOrgArea *FilterNoneArea() const = 0; // the pseudo area "[None]"
};

// The adapter for a session class with Areas(), GetAccessibleAreas(), CurrentArea(),
// SetCurrentArea(), AllArea() and NoneArea() (the session rights have them).
template <class TSession> class TAreaFilterSessionOf : public TAreaFilterSession
{
public:
    explicit TAreaFilterSessionOf(TSession &Session) : FSession(Session) {}
    TRQObjectList &FilterAreas() override { return FSession.Areas(); }
    TRQObjectList &FilterAccessibleAreas() override { return FSession.GetAccessibleAreas(); }
    TOrgArea *FilterCurrentArea() const override { return FSession.CurrentArea(); }
    void SetFilterCurrentArea(TOrgArea *Area) override { FSession.SetCurrentArea(Area); }
    TOrgArea *FilterAllArea() const override { return FSession.AllArea(); }
    TOrgArea *FilterNoneArea() const override { return FSession.NoneArea(); }

private:
    TSession &FSession;
};

// The session the frames use when they are given none (the program installs it at log-in).
void SetAreaFilterSession(TAreaFilterSession *Session);
TAreaFilterSession *AreaFilterSession();

enum TAreaFilterLayout { aflHorisontal, aflNormal, aflVertical };

class TAreaFilterFrame : public QWidget
{
    Q_OBJECT

public:
    using TAreaChangingEvent =
        std::function<void(QObject *Sender, bool IsOrg, bool &Allow, TRQObject *NewObject)>;
    using TAreaChangeEvent = std::function<void(QObject *Sender, bool IsOrg)>;

    explicit TAreaFilterFrame(QWidget *parent = nullptr, TAreaFilterSession *Session = nullptr,
                              TAreaFilterLayout Layout = aflNormal);

    TOrgArea *OrgArea() const { return FOrgArea; }
    TSubArea *SubArea() const { return FSubArea; }
    void SetOrgArea(TOrgArea *Area);
    void SetSubArea(TSubArea *SubArea);

    bool OnlyOrg() const { return FOnlyOrg; }
    void SetOnlyOrg(bool Value);
    TAreaFilterLayout Layout() const { return FLayout; }
    void SetLayout(TAreaFilterLayout Value);
    bool FillClient() const { return FFillClient; }
    void SetFillClient(bool Value);
    bool ShowAllOrg() const { return FShowAllOrg; }
    void SetShowAllOrg(bool Value);
    bool ShowNoOrg() const { return FShowNoOrg; }
    void SetShowNoOrg(bool Value);
    bool ShowAllSubs() const { return FShowAllSubs; }
    void SetShowAllSubs(bool Value);
    bool ShowNoSub() const { return FShowNoSub; }
    void SetShowNoSub(bool Value);
    // With the whole area also the sub areas the area's objects were found in (the area's extra sub areas).
    bool ShowFoundSubs() const { return FShowFoundSubs; }
    void SetShowFoundSubs(bool Value);
    virtual void SetEnabled(bool Value);
    virtual void FillSubAreas();

    // The user's choices, as the lists report them when they close.
    void ChooseOrgIndex(int Index);
    void ChooseSubIndex(int Index);

    TAreaChangingEvent OnAreaChanging;
    TAreaChangeEvent OnAreaChange;

    QLabel *lblOrgArea = nullptr;
    QComboBox *cbOrgArea = nullptr;
    QLabel *lblSubArea = nullptr;
    QComboBox *cbSubArea = nullptr;

private:
    TOrgArea *OrgAt(int Index) const;
    TSubArea *SubAt(int Index) const;
    int IndexOfOrg(const TRQObject *Area) const;
    int IndexOfSub(const TRQObject *SubArea) const;
    void FillOrgAreas(TRQObjectList &Areas);
    void InsertPseudo(TOrgArea *Pseudo, bool SelectWhenNone);
    void RemovePseudo(TOrgArea *Pseudo);
    void UpdateOrgEnabled();
    void UpdateSubEnabled();
    bool IsPseudo(const TOrgArea *Area) const;
    void WidenGridsToRows();

    TAreaFilterSession *FSession;
    QGridLayout *FGrid = nullptr;
    TOrgArea *FOrgArea = nullptr;
    TSubArea *FSubArea = nullptr;
    TAreaFilterLayout FLayout = aflNormal;
    bool FOnlyOrg = false;
    bool FFillClient = false;
    bool FShowAllOrg = false;
    bool FShowNoOrg = false;
    bool FShowAllSubs = false;
    bool FShowNoSub = false;
    bool FShowFoundSubs = false;
};
