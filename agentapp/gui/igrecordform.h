// The record window of the information guides: the record's pending version on the first tab, its
// deployed one on "Original record"; saves the pending version when closed by OK, Rollback or Confirm.
#pragma once

#include "shell/kit/standardform.h"

class QPushButton;
class QTabWidget;
class TGuideRecord;
class TIGRecordFrame;
class TRQObject;
class TRQObjectList;

class TInformationGuideRecordFrm : public TStandardForm
{
    Q_OBJECT
public:
    // The button that closed the window.
    enum TCloseButton { cbNone = 0, cbOK = 1, cbCancel = 2, cbRollback = 3, cbConfirm = 4 };
    static constexpr int MinWidth = 500;
    static constexpr int MinHeight = 400;

    explicit TInformationGuideRecordFrm(QWidget *Owner = nullptr);

    void SetMaxTextLength(int Value);
    void SetOrgArea(TRQObject *Value) { FOrgArea = Value; }
    // The record (not owned).
    void SetRecord(TGuideRecord *Value) { FRecord = Value; }
    TGuideRecord *Record() const { return FRecord; }
    // Loads the record's versions and shows them; false (the record destroyed) when it has none.
    bool Prepare(const TRQObjectList &Keys);
    // The guide window shows the two buttons (Rollback enabled or not).
    void ShowRollback(bool Enabled);
    void ShowCommit();
    int ClosedBy() const { return FClosedBy; }

    QTabWidget *pcRecord = nullptr;
    QWidget *tsCopy = nullptr;
    QWidget *tsOriginal = nullptr;
    TIGRecordFrame *CopyFrame = nullptr;
    TIGRecordFrame *OrigFrame = nullptr;
    QPushButton *btnRollback = nullptr;
    QPushButton *btnCommit = nullptr;

    void done(int Result) override;

private:
    void ShowVersion(TIGRecordFrame *Frame, const TGuideRecord &Version, bool Editable, const TRQObjectList &Keys);
    // The three steps of closing; false keeps the window open.
    bool CloseQuery();
    bool Fail(const QString &Reason);

    TRQObject *FOrgArea = nullptr;
    TGuideRecord *FRecord = nullptr;
    int FClosedBy = cbNone;
};
