// The window "Call parameters": the service node's call parameters in one grid (attributes, name, data
// type, contact-data key, description) and, with elevated access, which parameters each server event
// hands on. Saved on OK.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class TCallParameter;
class TCallParamStore;
class TEventParams;
class TEventParamsList;
class TRQGridFrame;
class TSelListFrame;

class TCallParamForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TCallParamForm(QWidget *Owner = nullptr);
    ~TCallParamForm() override;

    enum TColumn { pcAttributes = 0, pcName, pcType, pcKey, pcDescr, pcCount };

    TRQGridFrame *rqgParams = nullptr;
    QLineEdit *edtName = nullptr;
    QComboBox *cbType = nullptr;
    QComboBox *cbUData = nullptr;
    QLineEdit *edtDescr = nullptr;
    QAction *miShowProtected = nullptr;
    QSplitter *splOrder = nullptr;
    QWidget *pnlOrder = nullptr;
    QLabel *lblOrder = nullptr;
    QComboBox *cbEvt = nullptr;
    TSelListFrame *slfOrder = nullptr;

    TCallParamStore &Store() const { return *FStore; }
    // Null without elevated access.
    TEventParamsList *Events() const { return FEvents.get(); }
    TCallParameter *ParamOfRow(int Row) const;
    QStringList RowTexts(TCallParameter *Param) const;
    bool CanEdit(int Col, int Row) const;
    // 0 valid, 1 invalid, 2 missing, 3 not unique, as the grid marks the cell.
    int ValidateCell(int Col, int Row) const;
    QString CellHint(int Col, int Row) const;
    // The balloon last shown (empty when hidden).
    QString BalloonTitle() const { return FBalloonTitle; }
    QString BalloonText() const { return FBalloonText; }
    // The event shown in the events panel; null.
    TEventParams *CurrentEvent() const;

    void FillGrid();
    void ShowEvent(int Index);
    // Every pending change in two bundles; false (the window stays) after a failure.
    bool Save();

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    void hideEvent(QHideEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void BuildGrid();
    void BuildEvents();
    void RefreshRow(int Row);
    // An empty text when Name is acceptable for the parameter (null: a new one).
    QString NameError(const TCallParameter *Param, const QString &Name) const;
    void NameTyped();
    void EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void NameLeft(int Row, const QString &OldVal, const QString &NewVal);
    void TypeLeft(int Row);
    void KeyLeft(int Row);
    void PrepareKeys(TCallParameter *Param);
    void EditFirstInvalid(int Row);
    void OrderChanged();
    void ShowBalloon(QWidget *Control, const QString &Title, const QString &Text);
    void HideBalloon();

    std::unique_ptr<TCallParamStore> FStore;
    std::unique_ptr<TEventParamsList> FEvents;
    QString FBalloonTitle;
    QString FBalloonText;
    QWidget *FBalloonControl = nullptr;
    bool FWidthsRestored = false;
    bool FShowingEvent = false;
};
