// Borrowing agents from outbound dialer campaigns when a queue grows too long: the organisation area's
// settings (on or off, whether paused agents count, the shortest time before a borrowed agent goes back)
// and its default borrow and return thresholds per service, all named area parameters.
#pragma once

#include "base/rqobject.h"
#include "model/sysparams.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class TOrgArea;

// The services of the function by index, with their parameter suffixes and display names; index 2
// (campaign) takes no part.
namespace BorrowServices {
constexpr int Count = 5;
constexpr int Campaign = 2;
const QStringList &Suffixes();
const QStringList &Names();
inline bool Used(int Index)
{
    return Index >= 0 && Index < Count && Index != Campaign;
}
} // namespace BorrowServices

// The borrow and return thresholds of one service of one area (per cent of the serving agents).
class TBorrowThresholds : public TNamedParamList
{
public:
    TBorrowThresholds(const QString &Suffix, TOrgArea *Area, TRQObject *Owner);
    ~TBorrowThresholds() override;
    // The parameters as integers (0 when not a number).
    int BorrowThreshold() const;
    int ReturnThreshold() const;
    // False when the value was already stored.
    bool SetBorrowThreshold(int Value);
    bool SetReturnThreshold(int Value);
};

class TBorrowAgentData : public TRQObject
{
public:
    explicit TBorrowAgentData(TOrgArea *Area);
    ~TBorrowAgentData() override;

    QString ClassName() const override { return QStringLiteral("TBorrowAgentData"); }

    // The thresholds of a used service; null for the campaign index and outside the table.
    TBorrowThresholds *GetThresholds(int Service) const;
    int ReturnMinSec() const;
    void SetReturnMinSec(int Seconds);
    bool BorrowActivated() const;
    void SetBorrowActivated(bool On);
    bool CountPaused() const;
    void SetCountPaused(bool On);
    // A parameter is not saved.
    bool HasChanges() const;

    // Reads every parameter not yet read, in Batch or in a bundle of its own; parameters the server does
    // not have keep their defaults.
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    // Another area: every parameter moves to it and is read there again (one bundle); then saved.
    void SetOrgArea(TRQObject *Area) override;
    // ParamSet of each changed parameter, the general ones first, then the thresholds by service; in a
    // bundle of its own without Batch (a failed call raises).
    void BatchSaveToDB(IBatchCallList *Batch) override;
    void SetSaved() override;

private:
    template <class F> void ForEachParam(F Do) const;
    void SetFlag(int Index, bool On);

    TNamedParamList FParams;
    std::array<std::unique_ptr<TBorrowThresholds>, BorrowServices::Count> FThresholds;
};
