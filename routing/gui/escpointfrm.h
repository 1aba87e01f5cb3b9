// The window "Escalation points": every point of the session's areas in a
// grid, a new point added (and stored at once) from the fields below it, the
// current one deleted at once.
#pragma once

#include "shell/kit/standardform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TEscPointList;
class TEscalationPoint;
class TRQGridFrame;
class TRQObject;

// The modal result of a window ended by an unexpected error.
inline constexpr int EscPointFrmResultAbort = 4;

class TEscPointFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TEscPointFrm(QWidget *Owner = nullptr);
    ~TEscPointFrm() override;

    TRQGridFrame *rqgPoints;
    QLabel *lblEscalationPoint;
    QLineEdit *edtEscalationPoint;
    QComboBox *cbFromOrgArea;
    QComboBox *cbToOrgArea;
    QComboBox *cbServices;
    QPushButton *btnAdd;
    QPushButton *btnDelete;

    TEscPointList *Points() const { return FList; }
    void btnAddClick();
    void btnDeleteClick();

private:
    void AddPointRow(TEscalationPoint *Point, bool Select);
    TRQObject *ChosenArea(const QComboBox *Box) const;

    TEscPointList *FList = nullptr;
};
