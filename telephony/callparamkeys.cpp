/*
 * Holds the rules that pair call-parameter data types with contact-data keys, and the texts shown
 * for types and attributes. CallParamKeyKind reduces a key to one kind, and the offering, mismatch
 * and type-choosing functions all decide by it. Their switches must stay in step: for the four
 * named data types, a key that is offered is not reported as a mismatch.
 */
#include "callparamkeys.h"

#include "flows/callparam.h"
#include "model/udata.h"

#include <QStringList>

QString CallParamTypeName(int DataType)
{
    switch (DataType) {
    case cpdDateTime: return QStringLiteral("Date and time");
    case cpdInteger: return QStringLiteral("Integer");
    case cpdPhone: return QStringLiteral("Telephone number");
    default: return QStringLiteral("String");
    }
}

QString CallParamTypeItem(int DataType)
{
    return QStringLiteral("%1 (%2)").arg(CallParamDataTypeCode(DataType), CallParamTypeName(DataType));
}

int CallParamKeyKind(const TUdata *Key)
{
    // No key counts as a string key, so CallParamKeyOffered offers "no key" to string parameters.
    if (!Key)
        return udString;
    // The stored type is asked first, since GetDataType would report a boolean as a value set and
    // so pair it with String instead of Integer.
    return Key->StoredType() == udBoolean ? int(udBoolean) : Key->GetDataType();
}

bool CallParamKeyOffered(int DataType, const TUdata *Key)
{
    const int KeyType = CallParamKeyKind(Key);
    switch (DataType) {
    case cpdDateTime: return KeyType == udDateTime;
    case cpdInteger: return KeyType == udInteger || KeyType == udBoolean;
    case cpdPhone: return KeyType == udPhoneNumber;
    // Telephone keys are offered here as well as to telephone parameters; value sets are offered
    // here alone.
    default: return KeyType == udString || KeyType == udValueSet || KeyType == udPhoneNumber;
    }
}

bool CallParamKeyMismatch(int DataType, const TUdata *Key)
{
    // Needed before the switch: the string kind of a missing key would otherwise clash with an
    // Integer parameter.
    if (!Key)
        return false;
    switch (CallParamKeyKind(Key)) {
    case udInteger:
    case udBoolean: return DataType != cpdInteger;
    case udDateTime: return DataType != cpdDateTime;
    case udPhoneNumber: return DataType != cpdPhone && DataType != cpdString;
    default: return DataType != cpdString;
    }
}

int CallParamTypeForKey(const TUdata *Key)
{
    if (!Key)
        return cpdString;
    switch (CallParamKeyKind(Key)) {
    case udInteger:
    case udBoolean: return cpdInteger;
    case udDateTime: return cpdDateTime;
    // String would fit a telephone key too, but the narrower type is chosen.
    case udPhoneNumber: return cpdPhone;
    default: return cpdString;
    }
}

// The flags are tested independently: protected and readable gives "PR", and no flag gives an
// empty text.
QString CallParamAttributeLetters(const TCallParameter &Param)
{
    QString letters;
    if (Param.Protected())
        letters += QLatin1Char('P');
    if (Param.Hidden())
        letters += QLatin1Char('H');
    if (Param.Writeable())
        letters += QLatin1Char('W');
    if (Param.Readable())
        letters += QLatin1Char('R');
    return letters;
}

QString CallParamAttributeWords(const TCallParameter &Param)
{
    QStringList words;
    if (Param.Protected())
        words << QStringLiteral("Protected");
    if (Param.Hidden())
        words << QStringLiteral("Hidden");
    if (Param.Writeable())
        words << QStringLiteral("Writeable");
    if (Param.Readable())
        words << QStringLiteral("Readable");
    return words.join(QStringLiteral(", "));
}
