// The window "Side exits": the named exits calls can be sent to, each with the extension numbers in
// canonical form among which its calls are shared by percentage. The shares' sum is shown, never
// enforced; "Adjust percentages" scales them to 100. Saved in one bundle on OK.
#pragma once

#include "telephony/gui/servicenodeedits.h"

#include <QList>
#include <QRandomGenerator>

class QAction;
class QLineEdit;
class QSplitter;
class TRQGridFrame;
class TSideExit;
class TSideExitExt;
class TSideExitList;
class TSpinEdit;

// Value × Numerator / Denominator rounded to the nearest integer, halves away from zero.
int MulDivRounded(int Value, int Numerator, int Denominator);
// The shares scaled to a sum of 100: each p becomes p × 100 / S (S their sum, above 0), then while the
// sum is not 100 one share chosen at random moves by one towards it, a choice that would leave 0 to 100
// skipped. With S = 0 nothing changes.
QList<int> AdjustedShares(const QList<int> &Shares, QRandomGenerator &Random);

class TSideExitsForm : public TServiceNodeForm
{
    Q_OBJECT
public:
    explicit TSideExitsForm(QWidget *Owner = nullptr);
    ~TSideExitsForm() override;

    enum TExitColumn { ecName = 0, ecDescr, ecCount };
    enum TNumberColumn { ncNumber = 0, ncPercent, ncDescr, ncCount };

    TRQGridFrame *rqgExits = nullptr;
    QSplitter *sptDetails = nullptr;
    TRQGridFrame *rqgNumbers = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtExitDescr = nullptr;
    QLineEdit *edtNumber = nullptr;
    TSpinEdit *sedPercent = nullptr;
    QLineEdit *edtNumDescr = nullptr;
    QAction *miEQ = nullptr;
    // The choice of "Adjust percentages" (a test seeds it).
    QRandomGenerator Random{QRandomGenerator::securelySeeded()};

    TSideExitList *Exits() const { return FExits; }
    TSideExit *ExitOfRow(int Row) const;
    TSideExitExt *ExtensionOfRow(int Row) const;
    // The side exit whose extensions are shown.
    TSideExit *ShownExit() const { return FShown; }
    int ValidateExitCell(int Col, int Row) const;
    int ValidateNumberCell(int Col, int Row) const;
    // What the form adds to the extension grid's hint over a cell.
    QString NumberHint(int Col, int Row) const;
    // The menu item as the extension grid's menu shows it.
    void UpdateAdjustItem();
    void AdjustPercentages();
    // The balloon last shown (empty when hidden).
    QString BalloonTitle() const { return FBalloonTitle; }
    QString BalloonText() const { return FBalloonText; }

    void done(int Result) override;

protected:
    void hideEvent(QHideEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void BuildExits();
    void BuildNumbers();
    void ShowNumbers(TSideExit *Exit);
    QStringList NumberTexts(const TSideExitExt *Ext) const;
    void RepaintPercentages();
    void ExitLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void NumberLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void NumberTyped();
    void SettleExit(TSideExit *Exit);
    void ShowBalloon(QWidget *Control, const QString &Title, const QString &Text);
    void HideBalloon();
    void PlaceBalloon();
    bool SaveOrAsk(int Result);

    TSideExitList *FExits = nullptr;
    TSideExit *FShown = nullptr;
    QString FBalloonTitle;
    QString FBalloonText;
    bool FMenuItemAdded = false;
};
