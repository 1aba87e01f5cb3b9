// "Locations, switches and access codes": the extension locations of the current organisation area,
// the IVR locations and the IVR groups, each page edited cell by cell, and the access codes between
// them on three pages of their own. A refused value stays in its cell with its error text and keeps
// OK disabled; the switches window is opened from here.
#pragma once

#include "shell/kit/standardform.h"

#include <QStringList>

#include <map>
#include <memory>
#include <set>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TAreaFilterFrame;
class TAccessCode;
class TAccessCodeList;
class TCountryList;
class TIvrInfoList;
class TCTISystem;
class TListEditor;
class TLocation;
class TLocationList;
class TOrgArea;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;

// The error texts of one grid row, one per column.
class TStringArray
{
public:
    QString Get(int Index) const { return Index >= 0 && Index < FItems.size() ? FItems.at(Index) : QString(); }
    void Put(int Index, const QString &Text);
    int Count() const { return FCount; }

private:
    QStringList FItems;
    int FCount = 0;
};

class TLocationAccessCodesForm : public TStandardForm
{
    Q_OBJECT
public:
    enum TPage { pgLocations = 0, pgAccessCodes, pgIvrLocations, pgIvrAccessCodes, pgIvrGroups, pgIvrGrAccessCodes };
    enum TSubject { sjOrgArea = 0, sjPage = 1, sjForm = 2 };

    explicit TLocationAccessCodesForm(QWidget *Owner = nullptr);
    ~TLocationAccessCodesForm() override;

    class TMyFormData : public TFormData
    {
    public:
        // The ask flags in the order 1, 2, 0, 4, 3.
        bool Flags[5] = {true, true, true, true, true};
    };
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    QString GetError(TRQGridFrame *Grid, int ACol, int ARow) const;
    void SetError(TRQGridFrame *Grid, int ACol, const QString &Text, int ARow);
    void ClearAllErrors();
    void ClearPageErrors(TRQGridFrame *Grid);
    // Asks (unless told not to) and saves one list; false when the caller must stay.
    bool SaveList(TRQObjectList *List, int Subject);
    bool ConfirmSave(int Subject);
    // The page of a grid; -1.
    int PageOf(const TRQGridFrame *Grid) const;
    int ActivePage() const;
    TRQGridFrame *PageGrid(int Page) const;
    TRQObjectList *PageList(int Page) const;
    int ErrorCount(int Page) const { return ErrorCounts[Page]; }
    // Switches to the page as the tabs do (false when the active page kept it).
    bool ChangePage(int Page);
    void LoadLocationsPage();
    void LoadIvrLocationsPage();
    void LoadIvrGroupsPage();
    void LoadAccessCodesPage();
    void LoadIvrAccessCodesPage();
    void LoadIvrGroupAccessCodesPage();
    // A row of the page's grid whose delay cell shows the undefined delay.
    bool UndefinedAccessCode() const { return HasUndefinedCell(0); }
    bool UndefinedIvrAccessCode() const { return HasUndefinedCell(1); }
    bool UndefinedIvrGrAccessCode() const { return HasUndefinedCell(2); }
    void Export(TRQGridFrame *Grid);

    QTabWidget *pcPages;
    QWidget *tsLocations, *tsAccessCodes, *tsIvrLocations, *tsIvrAccessCodes, *tsIvrGroups, *tsIvrGrAccessCodes;
    TAreaFilterFrame *AreaFilter1;
    QPushButton *btnCTIEngines;
    TRQGridFrame *sgLocations, *sgLocationsIvr, *sgIvrGroups;
    QLineEdit *edtId, *edtLocationName, *edtLocationPrefix, *edtAreaCode, *edtLocDnPrefix, *edtInitCode, *edtComment,
        *edtCID;
    QComboBox *cbSwitch, *cbCountry, *cbXDnFormat, *cbDnFormat, *cbLocIvrGroup;
    QLineEdit *edtIdIvr, *edtLocationNameIvr, *edtLocationPrefixIvr, *edtMaxQueuedIvrCalls, *edtIvrGroupNo,
        *edtIvrComment;
    QComboBox *cbIvrGroup;
    QLineEdit *edtIdGr, *edtIvrGroupName, *edtMaxParkedIvrCalls;
    TAreaFilterFrame *AreaFilter2;
    TRQGridFrame *sgAccessCodes, *sgIvrAccessCodes, *sgIvrGroupAccessCodes;
    QLineEdit *edtACPrefix, *edtIvrACPrefix, *edtGrACPrefix;
    QComboBox *cbDelay, *cbIvrDelay, *cbGrDelay;
    QComboBox *cbLocationFrom, *cbLocationTo;
    QComboBox *cbIvrLocationFrom, *cbIvrOrgareaTo, *cbIvrLocationTo;
    QComboBox *cbGrOrgareaFrom, *cbGrLocationFrom, *cbIvrGroupTo;

    std::unique_ptr<TCountryList> Countries;
    std::unique_ptr<TCTISystem> CtiSystem;
    std::unique_ptr<TLocationList> ExtLocations, IvrLocations, IvrGroups;
    std::unique_ptr<TIvrInfoList> IvrInfos;
    std::unique_ptr<TAccessCodeList> AccessCodes;
    // Area objects the access-code reads made for areas outside the session's list (owned).
    std::unique_ptr<TRQObjectList> ExtraOrgAreas;
    int UndefinedCounts[3] = {0, 0, 0};
    int ErrorCounts[6] = {0, 0, 0, 0, 0, 0};
    int NoLinkSwitchCount = 0;
    bool AskFlags[5] = {true, true, true, true, true};

private:
    // One page of locations of its kind: what the three location pages share.
    class TLocationPage;
    struct TPageState
    {
        TListEditor *Binding = nullptr;
        std::map<const TRQObject *, TStringArray> Errors;
        // The typed text of a refused cell, shown until the cell is accepted.
        std::map<std::pair<const TRQObject *, int>, QString> Refused;
        std::map<const TRQObject *, bool> NeedsLink;
    };
    void BuildLocationsPage();
    void BuildIvrLocationsPage();
    void BuildIvrGroupsPage();
    void BuildAccessCodesPage();
    // One access-code page: kind 0 (between extension locations), 1 (from IVR locations) or 2 (to IVR groups).
    void BuildCodePage(int Kind);
    static int CodePage(int Kind) { return Kind == 0 ? pgAccessCodes : Kind == 1 ? pgIvrAccessCodes : pgIvrGrAccessCodes; }
    TRQGridFrame *CodeGrid(int Kind) const;
    QComboBox *DelayBox(int Kind) const;
    bool HasUndefinedCell(int Kind) const;
    void FillDelays(QComboBox *Box);
    void FillCodeRows(int Kind);
    void PrepareChainBox(int Kind, int ACol);
    void ChainLeft(int Kind, int ACol, const QString &OldVal, const QString &NewVal);
    void ClearBlankRow(TRQGridFrame *Grid);
    // Adds a new code to the list and its row and opens its prefix; a pair the page holds already is
    // selected instead (and Code freed).
    void AddCode(int Kind, TAccessCode *Code);
    // The extension locations of one area read at once into ExtLocations.
    void ReadAreaLocations(TOrgArea *Area);
    // The other pages' grids emptied and their lists let go (the lists they show are read again).
    void DetachOtherPages(int Page);
    // What the blank row of an access-code page has chosen so far.
    struct TCodeChain
    {
        TLocation *From = nullptr;
    };
    TCodeChain FChains[3];
    // The rows filled with the undefined delay, per access-code page.
    std::set<const TRQObject *> FUndefinedMarks[3];
    void FreeExtraOrgAreas();
    void SetUpGrid(int Page, TRQGridFrame *Grid);
    // Cells of the grid with an error text of its page drawn invalid, with that text as their reason.
    void MarkErrorCells(TRQGridFrame *Grid);
    TLocation *NewLocation(int Page);
    // The cell's refused text when it has one, else Shown.
    QString CellText(int Page, const TRQObject &Obj, int ACol, const QString &Shown) const;
    // Sets or clears the error of a cell of an object; Typed is kept as its text while refused.
    void Mark(int Page, const TRQObject &Obj, int ACol, const QString &Err, const QString &Typed = {});
    bool IdTaken(int Page, const TRQObject &Obj, const QString &Id) const;
    void SwitchRule(TLocation &Location, bool NeedsDomain);
    void FormatRule(TLocation &Location);
    void CountNoLinkSwitches();
    void FillSwitches();
    void FillGroups(QComboBox *Box, TLocationList *Groups);
    // OK after the question of a page with errors: faulty new rows freed, faulty stored rows reset.
    bool DropFaultyRows(int Page);
    void ForgetObject(int Page, const TRQObject *Obj);
    void FreePageObject(int Page, TRQObject *Obj);
    void SwitchesClick();
    void LoadPage(int Page);
    void DoneOk();
    TPageState FPages[6];
    int FActive = -1;
    bool FChanging = false;
};
