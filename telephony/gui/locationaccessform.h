// "Locations, switches and access codes": the extension locations of the current organisation area,
// the IVR locations and the IVR groups, each page edited cell by cell. A refused value stays in its
// cell with its error text and keeps OK disabled; the switches window is opened from here.
#pragma once

#include "shell/kit/standardform.h"

#include <QStringList>

#include <map>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TAreaFilterFrame;
class TAccessCodeList;
class TCountryList;
class TIvrInfoList;
class TCTISystem;
class TListEditor;
class TLocation;
class TLocationList;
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
    TRQGridFrame *sgAccessCodes;
    QLineEdit *edtACPrefix;
    QComboBox *cbDelay;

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
    void FreeExtraOrgAreas();
    void SetUpGrid(int Page, TRQGridFrame *Grid);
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
    void SwitchesClick();
    void LoadPage(int Page);
    void DoneOk();
    TPageState FPages[6];
    int FActive = -1;
    bool FChanging = false;
};
