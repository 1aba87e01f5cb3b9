// "UC system settings": which unified-communications system the agent clients work with, its main
// directory, the additional directories per organisation area, which directory each entrance uses, and
// which directory fields the agent client searches in and shows. OK saves and closes only after a good
// save; Cancel discards.
#pragma once

#include "shell/kit/standardform.h"

#include <QList>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class TAreaFilterFrame;
class TCASType;
class TDirectory;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;
class TSelListFrame;
class TSystemParamList;
class TUcConfig;
class TUcSubConfig;

class TUcConfigForm : public TStandardForm
{
    Q_OBJECT
public:
    // What a column of the directories grid shows.
    enum TDirColumn { dcArea, dcShortName, dcName, dcLocalPlan, dcDirId, dcAccessId, dcPassword };

    explicit TUcConfigForm(QWidget *Owner = nullptr, bool Multitenant = false);
    ~TUcConfigForm() override;

    TUcConfig *Config() const { return FConfig.get(); }
    TSystemParamList *Params() const { return FParams.get(); }
    // The columns of cggDir in their order.
    const QList<TDirColumn> &DirColumns() const { return FDirCols; }
    int DirColumnIndex(TDirColumn Kind) const { return int(FDirCols.indexOf(Kind)); }
    // 0 valid, vsMissing or vsInvalid; Err the rule's message where there is one.
    int DirCellState(TDirectory &Dir, TDirColumn Kind, QString *Err = nullptr) const;
    // The main directory's all-or-none check; true when it passes (OK follows it).
    bool CheckMainDirectory();
    // The field lists first, then the configuration; false on a failure (shown to the user).
    bool Save();
    // The directories offered by cbDir after its empty item.
    const QList<TDirectory *> &DirChoices() const { return FDirChoices; }
    bool FieldsChanged() const { return FFieldsChanged; }
    bool ShowFieldsChanged() const { return FShowFieldsChanged; }

    QFrame *pnlSysParamWarning = nullptr;
    QLabel *lblSysParamWarning = nullptr;
    QLabel *lblSystem = nullptr;
    QComboBox *cbSystem = nullptr;
    QCheckBox *chJQW = nullptr;
    QWidget *pnlConfig = nullptr;
    TAreaFilterFrame *affArea = nullptr;
    QWidget *pnlMainDir = nullptr;
    QLabel *lblMainDir = nullptr;
    QLineEdit *edtMainDir = nullptr;
    QLabel *lblMainId = nullptr;
    QLineEdit *edtMainId = nullptr;
    QLabel *lblMainAccessId = nullptr;
    QLineEdit *edtMainAccessId = nullptr;
    QLabel *lblMainAccessPwd = nullptr;
    QLineEdit *edtMainAccessPwd = nullptr;
    QTabWidget *pcTabs = nullptr;
    QWidget *tsBasic = nullptr;
    QWidget *tsSearch = nullptr;
    QSplitter *splBasic = nullptr;
    QLabel *lblDirectories = nullptr;
    TRQGridFrame *cggDir = nullptr;
    QWidget *pnlEntrances = nullptr;
    QLabel *lblEntrances = nullptr;
    TRQGridFrame *cggEntrMap = nullptr;
    QWidget *pnlZQFSearchFields = nullptr;
    QLabel *lblSearchFields = nullptr;
    TSelListFrame *slfFields = nullptr;
    QLabel *lblShowFields = nullptr;
    TSelListFrame *slfShowFields = nullptr;
    QLineEdit *edtDir = nullptr;
    QLineEdit *edtDirName = nullptr;
    QLineEdit *edtDirId = nullptr;
    QLineEdit *edtDirAccessId = nullptr;
    QLineEdit *edtDirAccessPwd = nullptr;
    QComboBox *cbDir = nullptr;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildControls();
    void SetUpDirGrid();
    void SetUpEntranceGrid();
    void SetUpPasswordEdit(QLineEdit *Edit);
    void FillSystems();
    TCASType *ChosenType() const;
    void FillForType();
    void SetUpDirColumns(int ConfigType);
    void SetUpMainPanel(int ConfigType);
    void LayoutMainDir();
    void FillBasic();
    void FillSearch();
    void NameFields();
    QStringList DirRowTexts(TDirectory &Dir) const;
    void RefreshDirRow(TDirectory *Dir);
    void DirEdited(int ACol, int ARow, const QString &OldVal, const QString &NewVal);
    void EntranceEdited(int ARow, const QString &OldVal, const QString &NewVal);
    void RefreshEntranceRows();
    void MoveToNextCell(TDirectory *Dir);
    void RefuseCell(const QString &Message, int ACol, TRQObject *Obj, int ARow, const QString &Typed,
                    int BadPos, int BadLen);
    QString DirName(const TDirectory *Dir) const;
    void RemoveChoice(TDirectory *Dir);
    void ClearGrids();
    TUcSubConfig *SubConfig() const;
    TRQObject *FilterArea() const;
    bool UsesJQW() const;
    int PasswordLimit() const;

    bool FMultitenant;
    std::unique_ptr<TSystemParamList> FParams;
    std::unique_ptr<TUcConfig> FConfig;
    std::unique_ptr<TRQObjectList> FFieldWork;
    QList<TDirColumn> FDirCols;
    QList<TDirectory *> FDirChoices;
    bool FFieldsChanged = false;
    bool FShowFieldsChanged = false;
    bool FFilling = false;
    bool FFieldsNamed = false;
    bool FPwdFocused = false;
    bool FDirColsFitPending = true;
    bool FEntrFitted = false;
};
