// The window "Provisioning": a new customer organisation area made from a template, the result of each
// attempt, a retry of a failed one, and (in the wide state) the log of earlier provisionings.
#pragma once

#include "shell/kit/standardform.h"

#include <QSize>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TOrgArea;
class TProvision;
class TProvisionList;
class TRQGridFrame;

class TProvisionForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TProvisionForm(QWidget *Owner = nullptr);
    ~TProvisionForm() override;

    enum TColumn { pcState = 0, pcTime, pcTemplate, pcName, pcShortName, pcUrlName, pcDomain, pcSwitch, pcAccess1,
                   pcAccess2, pcCount };
    // The six field rules: 0 valid, 1 invalid, 2 missing.
    enum TFieldState { fsValid = 0, fsInvalid = 1, fsMissing = 2 };
    static TFieldState NameState(const QString &Text);
    static TFieldState UrlNameState(const QString &Text);
    static TFieldState DomainState(const QString &Text);
    static TFieldState SwitchIdState(const QString &Text);
    static TFieldState AccessNumState(const QString &Text, bool Required);
    static bool RecordValid(const TProvision *Record);
    static QString ResultText(const TProvision *Record);
    QStringList RowTexts(const TProvision *Record) const;

    QWidget *pnlDetails = nullptr;
    QLabel *lblTemplate = nullptr;
    QComboBox *cbTemplate = nullptr;
    QLineEdit *edtGuiName = nullptr;
    QLineEdit *edtURLName = nullptr;
    QLineEdit *edtDomain = nullptr;
    QLineEdit *edtSwitchId = nullptr;
    QLineEdit *edtAccessNum1 = nullptr;
    QLineEdit *edtAccessNum2 = nullptr;
    QLabel *lblAccessNum2 = nullptr;
    QPushButton *btnCreate = nullptr;
    QPushButton *btnRetry = nullptr;
    QLabel *imgErr = nullptr;
    TRQGridFrame *rqgItems = nullptr;
    QPushButton *pnlShowItems = nullptr;
    QComboBox *cbGridTemplate = nullptr;
    QLineEdit *edtGridGuiName = nullptr;
    QLineEdit *edtGridURLName = nullptr;
    QLineEdit *edtGridDomain = nullptr;
    QLineEdit *edtGridSwitchId = nullptr;
    QLineEdit *edtGridAccess1 = nullptr;
    QLineEdit *edtGridAccess2 = nullptr;

    TProvisionList *List() const { return FList; }
    TProvision *Current() const { return FCurrent; }
    TProvision *RecordOfRow(int Row) const;
    bool Wide() const { return FWide; }
    void SetWide(bool Value);
    bool CanEdit(int Col, int Row) const;
    // Provisions the record (start or retry) and tells the result; true without a failure.
    bool Provision(TProvision *Record, bool Retry);
    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildDetails();
    void BuildGrid();
    void FillGrid();
    int RowOf(const TProvision *Record) const;
    void RefreshRow(const TProvision *Record);
    void ShowRecord(TProvision *Record);
    void UpdateButtons();
    // An edit of the details and its label, enabled together.
    void SetFieldEnabled(QLineEdit *Edit, bool Enabled);
    void UpdateColours();
    TOrgArea *ChosenTemplate(const QComboBox *Box) const;
    void TemplateChosen(TOrgArea *Area, bool FromGrid);
    void DetailLeft(QLineEdit *Edit);
    void GridEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void EditNextInvalid(int Row, int FromCol);
    bool ProvisionAll();
    // The wide window's size kept as the administrator's when it is not the one the program gave it.
    void KeepWideSizeIfSized();

    TProvisionList *FList = nullptr;
    TProvision *FCurrent = nullptr;
    bool FWide = false;
    bool FShowing = false;
    QWidget *FLogPanel = nullptr;
    QSize FWideSize{1240, 340};
    int FNarrowWidth = 380;
    bool FWidthsKept = false;
    // The wide size is the administrator's (kept from an earlier opening).
    bool FWideKept = false;
    // The size the program gave the window as it showed the log.
    QSize FWideGiven;
};
