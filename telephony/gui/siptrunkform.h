// The window "SIP trunks": the service node's trunks in one grid and, beside it, the selected trunk's
// description, options and billing numbers. Saved on OK.
#pragma once

#include "shell/kit/standardform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class TRQGridFrame;
class TSipTrunk;
class TSipTrunkList;
class TSipTrunkOption;

class TSipTrunkForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TSipTrunkForm(QWidget *Owner = nullptr);
    ~TSipTrunkForm() override;

    enum TColumn { tcId = 0, tcName, tcType, tcDefault, tcVerify, tcUriPfx, tcFrom, tcPai, tcDiversion, tcRemote,
                   tcIvrPool, tcCount };
    enum TOptColumn { ocKey = 0, ocType, ocValue, ocCount };

    TRQGridFrame *rqgSip = nullptr;
    QSplitter *sptDetails = nullptr;
    QWidget *pnlDetail = nullptr;
    QLabel *lblDescr = nullptr;
    QPlainTextEdit *memDescr = nullptr;
    TRQGridFrame *rqgOpt = nullptr;
    TRQGridFrame *rqgBilling = nullptr;
    QLineEdit *edtName = nullptr;
    QComboBox *cbType = nullptr;
    QLineEdit *edtUriPfx = nullptr;
    QComboBox *cbFrom = nullptr;
    QComboBox *cbPai = nullptr;
    QComboBox *cbDiversion = nullptr;
    QComboBox *cbRemote = nullptr;
    QComboBox *cbIvrPool = nullptr;
    QComboBox *cbKey = nullptr;
    QComboBox *cbOptType = nullptr;
    QComboBox *cbxOptValue = nullptr;
    QComboBox *cbOptCP = nullptr;
    QLineEdit *edtBilling = nullptr;

    TSipTrunkList *Trunks() const { return FTrunks; }
    TSipTrunk *TrunkOfRow(int Row) const;
    // The trunk whose details are shown (null for the blank row).
    TSipTrunk *Current() const { return FCurrent; }
    QStringList RowTexts(const TSipTrunk *Trunk) const;
    // 0 valid, 1 invalid, 2 missing, 3 not unique.
    int ValidateCell(int Col, int Row) const;
    int ValidateOptCell(int Col, int Row) const;
    int ValidateBillingCell(int Row) const;
    QString CellHint(int Col, int Row) const;
    QString OptCellHint(int Col, int Row) const;

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildTrunkGrid();
    void BuildOptionGrid();
    void BuildBillingGrid();
    void FormCreate();
    void FitOptionsToAllTrunks();
    // The details widened (the window growing) to the width the options need.
    void WidenForOptions();
    void Fill();
    void RefreshRow(int Row);
    void ShowDetails(TSipTrunk *Trunk);
    void TrunkEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void NameLeft(int Row, const QString &OldVal, const QString &NewVal);
    void UriPfxChanged();
    void UriPfxLeft(int Row, const QString &OldVal, const QString &NewVal);
    void OptEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void OptValueChanged();
    void FillKeyList(int Row);
    void FillValueList(int Row);
    void BillingLeft(int Row, const QString &OldVal, const QString &NewVal);
    void EditFirstInvalid(int Row);
    TSipTrunkOption *OptionOfRow(int Row) const;
    void MarkCurrentChanged();

    TSipTrunkList *FTrunks = nullptr;
    TSipTrunk *FCurrent = nullptr;
    // The width the options of every trunk need; whether the layout is one kept from an earlier opening.
    int FOptionsWidth = 0;
    bool FLayoutKept = false;
    // The description label's width kept from an earlier opening: the details get it back.
    int FKeptLabelWidth = 0;
};
