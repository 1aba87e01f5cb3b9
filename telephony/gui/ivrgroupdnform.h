// "Numbers for park and place in queue": the numbers of all IVR groups in a
// read-only grid with a filter by group, and an add panel for one number or a
// run of numbers. Every addition and deletion goes to the server at once.
#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCountryList;
class TDn;
class TDnList;
class TLocation;
class TLocationList;
class TRQGridFrame;
class TSpinEdit;
class TSwitchTypeList;

class TIvrGroupDnFrm : public QDialog
{
    Q_OBJECT
public:
    // Reads the switch types, the IVR groups and their numbers in one bundle.
    explicit TIvrGroupDnFrm(QWidget *Owner = nullptr);
    ~TIvrGroupDnFrm() override;

    // The longest number the add panel takes.
    static constexpr int MaxNumberDigits = 16;

    TDnList *Numbers() const { return FNumbers.get(); }
    TLocationList *IvrGroups() const { return FGroups.get(); }
    // The group cbShowIvrGroup shows (null for all) and the one cbIvrGroup chose.
    TLocation *ShownGroup() const;
    TLocation *ChosenGroup() const;
    // The typed-number hint (empty when the number can be added).
    QString NumberHint() const { return FNumberHint; }
    // Fills the grid with the numbers of the shown group.
    void FillGrid();
    // The "Add" button's work.
    void AddNumbers();
    // The grid's export.
    void ExportGrid();
    // The close check: true when the window may close.
    bool CanClose();

    QLabel *lblShowIvrGroup;
    QComboBox *cbShowIvrGroup;
    TRQGridFrame *sgDn;
    QLabel *lblIvrGroup;
    QComboBox *cbIvrGroup;
    QLabel *lblDNNumber;
    QLineEdit *edtDNNumber;
    QLabel *lblCount;
    TSpinEdit *sedCount;
    QPushButton *btnAdd;
    QPushButton *btnOK;

    void done(int Result) override;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void BuildControls();
    void Load();
    void FillCombos();
    void CheckNumber();
    void ReloadNumbers(TLocation *Used);
    bool AddOne(const QString &Number, TLocation *Group);
    bool AddRun(const QString &First, int Count, TLocation *Group);
    // The first number of the run that the list already holds marks the edit with its group; false when none.
    bool MarkTakenNumber(qint64 First, int Count, int Precision);
    void MarkNumber(const QString &Hint);
    void DeleteRow(int ARow, bool Query, int &Action);

    std::unique_ptr<TSwitchTypeList> FSwitchTypes;
    std::unique_ptr<TCountryList> FCountries;
    std::unique_ptr<TLocationList> FGroups;
    std::unique_ptr<TDnList> FNumbers;
    QString FNumberHint;
};
