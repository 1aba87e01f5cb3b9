// The callback records window: the callback records of one organisation area found by status and by up
// to nine contact-data constraints, shown in a grid, and created, edited, duplicated, paused, unpaused,
// closed and deleted one or many at a time.
#pragma once

#include "campaigns/callrecord.h"

#include <QDialog>
#include <QString>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class TAreaFilterFrame;
class TCallRecordAddFrm;
class TRQGridFrame;
class TSpinEdit;
class TUdataList;

class TCallRecordsFrm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ConstraintRows = 9;

    explicit TCallRecordsFrm(QWidget *Owner = nullptr);
    ~TCallRecordsFrm() override;

    TCallRecordList *Records() const { return FList.get(); }
    TUdataList *Keys() const { return FKeys; }
    // The record window (made on first use).
    TCallRecordAddFrm *RecordForm();

    // The search constraint of the controls; Error gets the problems (then the constraint is empty).
    QString BuildConstraint(QString &Error);
    void Search();
    void FillGrid();
    void FillRow(int ARow);
    void UpdateActions();
    // The records of the selected rows, top to bottom (rows without a record left out).
    QList<TCallRecord *> SelectedRecords() const;
    int SelectedRowCount() const;
    // Pause, unpause, close or delete on the selection, with the report.
    void RunOperation(TCallRecOperation Operation);
    void DeleteSelected();
    void AddRecord();
    void EditSelected();
    void DuplicateSelected();
    void Export();
    // The column menu's item of a column toggled.
    void ToggleColumn(int ACol, bool Shown);

    TAreaFilterFrame *AreaFilter = nullptr;
    QLabel *lblSearchSelection = nullptr;
    std::array<QCheckBox *, ConstraintRows> CheckBox{};
    std::array<QComboBox *, ConstraintRows> cbUdata{};
    std::array<QComboBox *, ConstraintRows> cbCompare{};
    std::array<QLineEdit *, ConstraintRows> edtUdataValue{};
    QRadioButton *rbAnd = nullptr;
    QRadioButton *rbOr = nullptr;
    QGroupBox *gbTypeOfRecord = nullptr;
    QCheckBox *chCallback = nullptr;
    QCheckBox *chCampaign = nullptr;
    QCheckBox *chDialer = nullptr;
    QGroupBox *gbStatus = nullptr;
    QCheckBox *chOpen = nullptr;
    QCheckBox *chActive = nullptr;
    QCheckBox *chPaused = nullptr;
    QCheckBox *chClosing = nullptr;
    QCheckBox *chClosed = nullptr;
    TSpinEdit *sedMaxRecordCount = nullptr;
    QPushButton *btnSearch = nullptr;
    QLabel *lblSearchRes = nullptr;
    QLabel *lblSearchResult = nullptr;
    TRQGridFrame *cggResult = nullptr;
    QMenu *pmColumns = nullptr;
    QMenu *pumActions = nullptr;
    QAction *actEdit = nullptr;
    QAction *actClose = nullptr;
    QAction *actCopy = nullptr;
    QAction *actDelete = nullptr;
    QAction *actPause = nullptr;
    QAction *actUnpause = nullptr;
    QPushButton *btnChange = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnCopy = nullptr;
    QPushButton *btnErase = nullptr;
    QPushButton *btnPause = nullptr;
    QPushButton *btnUnpause = nullptr;
    QPushButton *btnAdd = nullptr;
    QToolButton *btnExport = nullptr;
    QProgressBar *prb1 = nullptr;
    QPushButton *btnOK = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void RowChecked(int Index);
    void StatusClicked();
    void AreaChanged();
    void UpdateCount();
    void AddRecordRow(TCallRecord *Record);
    // The selected records when they are all of one class; false (after the message) otherwise.

    TUdataList *FKeys = nullptr; // with its keys, freed by the window
    std::unique_ptr<TCallRecordList> FList;
    std::unique_ptr<TCallRecordAddFrm> FRecordFrm;
    bool FFitted = false;
    int FHintCol = -1;
    int FHintRow = -1;
};
