/*
 * Works out which thresholds apply to a queue and what the default parameters are called. The
 * queue's service decides the default pair; that pair and a level give the parameter name, and the
 * defaults passed in fill the levels the queue leaves unset.
 */
#include "threshold.h"

#include "model/domain.h"
#include "model/services.h"

const QStringList &ThresholdParamNames()
{
    static const QStringList names{QStringLiteral("thresholdCall1"),     QStringLiteral("thresholdCall2"),
                                   QStringLiteral("thresholdCallback1"), QStringLiteral("thresholdCallback2"),
                                   QStringLiteral("thresholdChat1"),     QStringLiteral("thresholdChat2"),
                                   QStringLiteral("thresholdEmail1"),    QStringLiteral("thresholdEmail2")};
    return names;
}

QString ThresholdParamName(TThresholdPair Pair, int Level)
{
    if (Pair == tpNone || Level < 1 || Level > 2)
        return QString();
    // The names must stay in the order of TThresholdPair, two per pair: tpChat (2) with level 2
    // gives index 2 * 2 + 2 - 1 = 5, thresholdChat2.
    return ThresholdParamNames().at(int(Pair) * 2 + Level - 1);
}

TThresholdPair ThresholdPairOf(const TBasicDomain &Domain)
{
    const TService *s = Domain.Service();
    if (!s)
        return tpNone;
    switch (s->Media()) {
    case 1:
        return s->Direction() == 2 ? tpCallback : tpCall;
    case 3:
        return tpEmail;
    case 5:
        return tpChat;
    default:
        return tpNone;
    }
}

bool HasServiceLevels(const TBasicDomain &Domain)
{
    const TService *s = Domain.Service();
    return s && (s->Direction() == 1 || (s->Media() == 1 && s->Direction() == 2));
}

TThresholdValues EffectiveThresholds(const TBasicDomain &Domain, const TThresholdValues &Defaults)
{
    TThresholdValues v{Domain.GetThreshold1(), Domain.GetThreshold2()};
    // Without a default pair the queue's own values are returned as they are, even below 1.
    if (ThresholdPairOf(Domain) == tpNone)
        return v;
    if (v.Level1 < 1)
        v.Level1 = Defaults.Level1;
    if (v.Level2 < 1)
        v.Level2 = Defaults.Level2;
    return v;
}

QString ThresholdOrderText(int Level, int OtherValue)
{
    return QStringLiteral("Threshold %1 must be %2 threshold %3 (%4)")
        .arg(Level)
        .arg(Level == 1 ? QStringLiteral("<") : QStringLiteral(">"))
        .arg(Level == 1 ? 2 : 1)
        .arg(OtherValue);
}
