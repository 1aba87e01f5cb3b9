// The service node's call parameters as the call-parameter window shows them: the data types by code and
// name, which contact-data keys fit a data type, and the four attributes as letters and words.
#pragma once

#include <QString>

class TCallParameter;
class TUdata;

// "Date and time", "Integer", "Telephone number", "String" (any other number: "String").
QString CallParamTypeName(int DataType);
// The item of the type list: "DT (Date and time)".
QString CallParamTypeItem(int DataType);
// The kind of a key the rules below go by: its effective type (TUdata::GetDataType), a boolean key being
// a boolean although it reads as a value set (so that a key offered to a type also fits it).
int CallParamKeyKind(const TUdata *Key);
// Whether the key is offered to a parameter of the data type.
bool CallParamKeyOffered(int DataType, const TUdata *Key);
// The parameter's data type is not the one its key asks for; never without a key.
bool CallParamKeyMismatch(int DataType, const TUdata *Key);
// The data type a parameter gets to fit its key.
int CallParamTypeForKey(const TUdata *Key);
// "P", "H", "W", "R" of protected, hidden, writeable, readable, in that order.
QString CallParamAttributeLetters(const TCallParameter &Param);
// "Protected", "Hidden", "Writeable", "Readable" of the set flags, joined by ", ".
QString CallParamAttributeWords(const TCallParameter &Param);
