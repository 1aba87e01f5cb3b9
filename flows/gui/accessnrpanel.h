// The access-number panel of the flow editor window: the B-numbers callers dial with, under each indirect
// one, its A-numbers drawn as a tree; their fields edited in place, numbers added and removed, start
// objects chosen among those of the category BNoStart; beside the grid the selected number's arrival
// assignments and its organisation areas. The numbers are stored with the window's Apply and OK.
#pragma once

#include "flows/startobject.h"

#include <QObject>
#include <QString>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTimer;
class TAccessNumber;
class TBNumber;
class TDialogFlow;
class TDialogueFrm;
class TDlgAssignmentFrame;
class TRQGridFrame;
class TSpinEdit;

class TAccessNrPanel : public QObject
{
    Q_OBJECT
public:
    // Builds the panel's controls into the window's access panel around its access grid.
    explicit TAccessNrPanel(TDialogueFrm *Form);
    ~TAccessNrPanel() override;

    // Columns; the ring times exist only with XkqReady, the description follows them.
    enum TColumn {
        anActive = 0,
        anIndirect = 1,
        anNumber = 2,
        anAlias = 3,
        anLines = 4,
        anPool = 5,
        anUse = 6,
        anEmergency = 7,
        anFlow = 8,
        anObject = 9,
        anRingTime = 10,
        anRingTimeX = 11
    };
    int DescrCol() const;
    // Every row again, shown or hidden by the find bar (a flow its numbers start at deleted by the save shows
    // as the server holds it).
    void RefreshRows();

    TRQGridFrame *Grid() const { return FGrid; }
    QSplitter *splAccess = nullptr;
    TDlgAssignmentFrame *fraAssignments = nullptr;
    QPushButton *btnNrAreas = nullptr;
    QLineEdit *edtAccessNr = nullptr;
    QLineEdit *edtAliasNr = nullptr;
    QLineEdit *edtMrgncNr = nullptr;
    QLineEdit *edtAccessDescr = nullptr;
    TSpinEdit *sedAccessLines = nullptr;
    TSpinEdit *sedRingTime = nullptr;
    TSpinEdit *sedRingTimeX = nullptr;
    QComboBox *cbIvrPool = nullptr;
    QAction *pmiAddANum = nullptr;
    QAction *pmiShowANrs = nullptr;
    QAction *pmiGroupNrs = nullptr;
    // The last balloon shown by a field check (title and text), for the tests; cleared when it hides.
    QString BalloonTitle;
    QString BalloonText;

    // --- The window's loading and saving ---
    // LoadAll step 2: the frame gets the call-parameter store's current list.
    void GiveParameters();
    void FillBNoStartObjects();
    // Lets go of the start objects of the index (before it is freed).
    void ForgetBNoStartObjects();
    const TStartObjectList &BNoStartObjects() const { return FBNoStartObjects; }
    void FillIvrPools();
    void FillAccessGrid();
    void FillAccessRow(int Row, TAccessNumber *Number);
    // The row's texts; Row 0 for the number's row the find bar hides.
    void FillAccessCells(int Row, TAccessNumber *Number);
    void UpdateANumberRows();
    // The first bad cell or assignment: the question, false.
    bool ValidateAccessNumbers();
    // Every B-number (with its A-numbers) saved.
    bool NumbersSaved() const;
    // SaveAll step 5: the B-number list in one bundle; the failure texts, one line each.
    QString SaveNumbers();

    // --- Commands ---
    void pmiAddANumClick();
    void pmiShowANrsClick();
    void pmiGroupNrsClick();
    void btnNrAreasClick();
    // Selects the B-number of the id and makes its number cell current; false when it is not listed.
    bool SelectNumber(int BNoId);

    TAccessNumber *RowNumber(int Row) const;
    TBNumber *RowBNumber(int Row) const;
    // The number's start object lies in a flow of type 3.
    static bool Dedicated(TAccessNumber *Number);
    bool CanEditCell(int Col, int Row);
    QString CellHint(int Col, int Row, bool OnIcon);
    QString HeaderHint(int Col, bool OnIcon) const;
    int CellState(int Col, int Row);

signals:
    // A change that the window's Apply stores.
    void Changed();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildControls();
    void SetColumns();
    void Edited(int Col, int Row, const QString &NewVal);
    void NumberExit(int Row, const QString &NewVal);
    void AliasExit(int Row, const QString &NewVal);
    void EmergencyExit(int Row, const QString &NewVal);
    void CheckToggled(int Col, int Row, bool &Checked);
    void StartObjectCell(int Col, int Row);
    void LinkClicked(int Col, int Row);
    void AddRequested(int Row, bool Query, int &Action);
    void DeleteRequested(int Row, bool Query, int &Action);
    void SelectionChanged();
    void tmrAccessNrTimer();
    void PhoneNrChange(QLineEdit *Edit);
    void ShowBalloon(QWidget *Control, const QString &Title, const QString &Text);
    void HideBalloon();
    void Reopen(int Col, int Row, const QString &Title, const QString &Text);
    void SweepEmptyANumbers();
    void InsertANumberRows(TBNumber *Number, int Row);
    void AddANumber(TBNumber *Number, int AfterRow);
    void RemoveANumberRow(int Row);
    void ShowAssignments();
    // The access numbers take from their assignments beside them the room their columns lack, as far as
    // the assignments' columns keep theirs.
    void GiveAccessRoom();
    void RefreshRow(int Row);
    void DrawANumberTree(class QPainter &Painter, const QRect &Rect, int Row);
    bool RowHidden(int Row) const;
    int LastRowOfGroup(int Row) const;
    int NumberColumnState(int Col, int Row);
    bool NoBNoStart() const { return FBNoStartObjects.Count() == 0; }

    TDialogueFrm *FForm = nullptr;
    TRQGridFrame *FGrid = nullptr;
    QTimer *FTimer = nullptr;
    TStartObjectList FBNoStartObjects;
    bool FBNoStartStale = false; // the index they came from was freed: filled again on next use
    bool FAllANumbersShown = false;
    bool FSweepPosted = false;
    bool FFitted = false;
    int FHeaderIconWidth = 18;
};
