// Which contact-data keys fit a call parameter's data type, and the type a new parameter takes from its key.
#include "callparamkeys.h"

#include "flows/callparam.h"
#include "model/udata.h"

#include <gtest/gtest.h>

namespace {

TEST(CallParamKeys, OfferMismatchAndFittingTypePerKeyKind)
{
    struct Case
    {
        const char *Key;           // a key whose name gives its type
        const char *Offered;       // the parameter types ("DT", "I", "P", "S") it is offered to
        const char *NoMismatch;    // the parameter types it fits
        int Fitted;                // the type a new parameter takes
    } cases[] = {
        {"nrOfCalls", "I", "I", cpdInteger},
        {"phoneNumberLocked", "I", "I", cpdInteger}, // a boolean key, though it reads as a value set
        {"dateTimeStart", "DT", "DT", cpdDateTime},
        {"Ani", "PS", "PS", cpdPhone},
        {"comment", "S", "S", cpdString},
    };
    for (const Case &c : cases) {
        TUdata key(QString(), QString::fromLatin1(c.Key), QString::fromLatin1(c.Key));
        QString offered, fits;
        for (int t : {int(cpdDateTime), int(cpdInteger), int(cpdPhone), int(cpdString)}) {
            if (CallParamKeyOffered(t, &key))
                offered += CallParamDataTypeCode(t);
            if (!CallParamKeyMismatch(t, &key))
                fits += CallParamDataTypeCode(t);
        }
        EXPECT_EQ(offered, QString::fromLatin1(c.Offered)) << c.Key;
        EXPECT_EQ(fits, QString::fromLatin1(c.NoMismatch)) << c.Key;
        EXPECT_EQ(CallParamTypeForKey(&key), c.Fitted) << c.Key;
    }
    // Without a key nothing mismatches.
    EXPECT_FALSE(CallParamKeyMismatch(cpdDateTime, nullptr));
}

TEST(CallParamKeys, AttributesInTheirOrder)
{
    TCallParameter p(1, QStringLiteral("Plain"));
    EXPECT_EQ(CallParamAttributeLetters(p), QStringLiteral("WR"));
    EXPECT_EQ(CallParamAttributeWords(p), QStringLiteral("Writeable, Readable"));
    EXPECT_EQ(CallParamTypeItem(cpdPhone), QStringLiteral("P (Telephone number)"));
}

} // namespace
