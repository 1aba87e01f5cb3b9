// The window "Queues for park/re-queue/transfer": the queues of the organisation (and the five queue types)
// to which the service node may park, re-queue or transfer a call, each tied to the start object of the
// flow that takes the call there. Filtered by organisation area; saved on OK.
#pragma once

#include "shell/kit/standardform.h"

#include <QList>

class QComboBox;
class QLineEdit;
class TAreaFilterFrame;
class TDialogFlowList;
class TDomain;
class TDomainList;
class TOrgArea;
class TQuorQueue;
class TQuorQueueList;
class TRQGridFrame;
class TRQObject;
class TStartObject;
class TStartObjectList;
class TStartObjectsForm;

class TQuorQueueForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TQuorQueueForm(QWidget *Owner = nullptr);
    ~TQuorQueueForm() override;

    TRQGridFrame *rqgQueues = nullptr;
    QComboBox *cbQueue = nullptr;
    QLineEdit *edtDescr = nullptr;
    TAreaFilterFrame *AreaFilter = nullptr;

    TDialogFlowList *Flows = nullptr;
    TOrgArea *ShownOrgArea = nullptr;
    int OrgAreaColWidth = 0;
    TQuorQueueList *Queues = nullptr;
    TDomainList *AllDomains = nullptr;
    QList<TDomain *> CallDomains;
    QList<TDomain *> QueueTypes;
    TStartObjectsForm *StartObjectPicker = nullptr;
    TStartObjectList *QueueStartObjects = nullptr;
    int StartObjectCol = 1;
    int DescriptionCol = 2;

    // The domain is a queue type (no service) or a queue of incoming calls.
    static bool IsValidQueueDomain(const TRQObject *Domain);
    static QString StartObjectText(const TStartObject *StartObject);

    TQuorQueue *QueueOfRow(int Row) const;
    QStringList RowTexts(const TQuorQueue *Queue) const;
    bool ShowsAll() const;
    bool CanEdit(int Col, int Row) const;
    // 0 valid, 1 invalid, 2 missing, 3 not unique, as the grid marks the cell.
    int ValidateCell(int Col, int Row) const;
    QString CellHint(int Col, int Row) const;
    // The domains cbQueue offers for the row (as it is refilled when its editor opens).
    void FillQueueBox(int Row);

    void FillGrid();
    void UpdateOkButton();
    bool Save();

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

private:
    void FormCreate();
    void FormShow();
    void BuildGrid();
    void RefreshRow(int Row);
    // The row's first invalid cell opened; OpenPicker: the start object's picker too, once the current
    // editor has ended.
    void EditFirstInvalid(int Row, bool OpenPicker = false);
    void cbQueueExit(int Row, const QString &OldVal, const QString &NewVal);
    void ChooseStartObject(int Row);
    void edtDescrExit(int Row, const QString &OldVal, const QString &NewVal);
    void QueueUpdateOk();
    // A later row read from the server with the domain of an earlier one.
    bool SharesDomain(const TQuorQueue *Queue) const;
};
