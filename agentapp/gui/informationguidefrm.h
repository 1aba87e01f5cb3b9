// The information guides of an organisation area: choose, create, rename, enable and delete guides,
// search their records, and add, edit and delete records as pending changes that a user with full
// rights confirms or rolls back.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TAreaFilterFrame;
class TFastComboBox;
class TGuide;
class TGuideList;
class TGuideRecord;
class TRQGridFrame;
class TRQObject;
class TSpinEdit;

class TInformationGuideFrm : public TStandardForm
{
    Q_OBJECT
public:
    static constexpr int MinWidth = 650;
    static constexpr int MinHeight = 450;
    static constexpr int MaxTextLength = 7950;

    explicit TInformationGuideFrm(QWidget *Owner = nullptr);
    ~TInformationGuideFrm() override;

    bool FullRights() const { return FFullRights; }
    TGuide *CurrentGuide() const { return FGuide; }
    TGuideRecord *CurrentRecord() const;

    TAreaFilterFrame *AreaFilter = nullptr;
    QGroupBox *gbGuide = nullptr;
    QComboBox *cbGuide = nullptr;
    QCheckBox *chEnabled = nullptr;
    QPushButton *btnChangeGuide = nullptr;
    QPushButton *btnRemoveGuide = nullptr;
    QPushButton *btnAddGuide = nullptr;
    TRQGridFrame *cggCategories = nullptr;
    QLineEdit *edtValue = nullptr;
    QComboBox *cbValueList = nullptr;
    TFastComboBox *fcbFreeText = nullptr;
    QRadioButton *rbAgent = nullptr;
    QRadioButton *rbAll = nullptr;
    QRadioButton *rbChanged = nullptr;
    TSpinEdit *sedMaxRecord = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnClear = nullptr;
    QLabel *lblFetched = nullptr;
    TRQGridFrame *cggGuideRecords = nullptr;
    QPushButton *btnAddText = nullptr;
    QPushButton *btnUpdateText = nullptr;
    QPushButton *btnDeleteText = nullptr;
    QPushButton *btnRollback = nullptr;
    QPushButton *btnCommit = nullptr;
    QPushButton *btnCommitAll = nullptr;

    void btnSearchClick();
    void btnClearClick();
    void btnAddTextClick();
    void btnUpdateTextClick();
    void btnDeleteTextClick();
    void btnRollbackClick();
    void btnCommitClick();
    void btnCommitAllClick();
    void btnAddGuideClick();
    void btnChangeGuideClick();
    void btnRemoveGuideClick();
    void chEnabledClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void LoadGuides(const QString &KeepId = QString());
    void FillGuides(int Index);
    void cbGuideChange();
    void Reset();
    void ResultReset();
    void UpdateButtons();
    void FitRecordColumns();
    void ShowRecord(TGuideRecord *Record);
    void RemoveRecordRow(TGuideRecord *Record);
    QStringList RowTexts(const TGuideRecord &Record) const;
    // Copies the state, title and text of a loaded version into the record.
    void TakeVersion(TGuideRecord &Record, bool Last, int State);
    // Where the grid shows more than one version of the record (the search found the deployed version and
    // its pending change): each of those rows shows its version as the server now holds it, the first row
    // the first version, the last row the last; the record's row is selected. False, and nothing done, where
    // the grid shows the record in one row alone.
    bool ShowRecordVersions(TGuideRecord *Record);
    void SaveFailed(const QString &Reason);
    void FreeTextExit();

    bool FFullRights = false;
    std::unique_ptr<TGuideList> FGuides;
    TGuide *FGuide = nullptr;
    // The records that "Add record" made (never in the guide's own list).
    std::vector<std::unique_ptr<TGuideRecord>> FAdded;
    bool FListClicked = false;
};
