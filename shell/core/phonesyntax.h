#pragma once

// Checks of phone numbers in three forms: canonical ("+" and digits, the first
// digit not 0, at least six digits), international (digits only, no leading 0)
// and the free dialling form with spaces and parentheses; and the filter that
// keeps an edit to a canonical number.

#include "base/textutils.h"

#include <QString>

bool CheckCanonicalPhoneNumber(const QString &text, TSyntaxErrorInfo &err);
bool IsCanonicalPhoneNumber(const QString &text);

bool CheckInternationalNumber(const QString &text, TSyntaxErrorInfo &err);
bool IsInternationalNumber(const QString &text);

bool CheckPhoneNumberSyntax(const QString &text, TSyntaxErrorInfo &err);
bool IsPhoneNumberSyntaxValid(const QString &text);

// The text of a phone edit after filtering, with its selection (0-based start
// and length). Emptied is set when the text held no "+": the edit is emptied
// and its selection left alone.
struct TPhoneFilterResult
{
    QString Text;
    int SelStart = 0;
    int SelLength = 0;
    bool Emptied = false;
};

// With addPlus a non-empty text gets a "+" in front. Everything before the first
// "+" goes; after it only digits stay, and no 0 directly after the "+" (so
// leading zeros go: "+0046" gives "+46"). The selection moves with the text.
TPhoneFilterResult FilterPhoneText(const QString &text, int selStart, int selLength, bool addPlus);
