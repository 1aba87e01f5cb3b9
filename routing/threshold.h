// Service levels: every queue and template queue has a threshold 1 and 2 (seconds; minutes for e-mail
// queues as shown), 0 meaning that the organisation area's default of the queue's media applies. Each
// area keeps one default pair per media in named parameters.
#pragma once

#include <QString>
#include <QStringList>

class TBasicDomain;

// Which default pair stands in for a queue's 0.
enum TThresholdPair { tpNone = -1, tpCall = 0, tpCallback = 1, tpChat = 2, tpEmail = 3 };
constexpr int ThresholdPairCount = 4;

// The eight parameter names, pair by pair: thresholdCall1, thresholdCall2, thresholdCallback1, ...,
// thresholdEmail2.
const QStringList &ThresholdParamNames();
// The parameter of a pair's threshold 1 or 2.
QString ThresholdParamName(TThresholdPair Pair, int Level);

// Callback queues (media call, direction outgoing) take the callback pair, other call queues the call
// pair, e-mail and chat queues their own; other media have none.
TThresholdPair ThresholdPairOf(const TBasicDomain &Domain);
// Only queues whose service is incoming, or outgoing calls, have service levels to set.
bool HasServiceLevels(const TBasicDomain &Domain);

struct TThresholdValues
{
    int Level1 = 0;
    int Level2 = 0;
    bool operator==(const TThresholdValues &) const = default;
};

// The queue's thresholds as shown, each value below 1 replaced by the default of its level.
TThresholdValues EffectiveThresholds(const TBasicDomain &Domain, const TThresholdValues &Defaults);
// Threshold 1 must lie below threshold 2.
inline bool ThresholdsInOrder(const TThresholdValues &V)
{
    return V.Level1 < V.Level2;
}
// "Threshold %d must be %s threshold %d (%d)" for the edit of Level (1 or 2) against the other's value.
QString ThresholdOrderText(int Level, int OtherValue);
