// Text-syntax checks of numbers and telephone numbers, shared by the contact
// data and other editors, and the database-error box of the model.
#pragma once

#include <QString>

#include <functional>

enum TIntCheckKind : quint8 { ickOk = 0, ickInvalidChar = 1, ickEmpty = 2 };
struct TIntCheckInfo
{
    qint16 Position = 0;
    quint8 Kind = ickOk;
};

enum TPhoneCheckKind : quint8 { pckOk = 0, pckDashAllowed = 1, pckInvalidChar = 2, pckTooShort = 3 };
struct TPhoneCheckInfo
{
    qint16 Position = 0;
    quint8 Kind = pckOk;
    quint8 Minimum = 0;
};

// An empty text: kind 2, position 0; a text that does not convert to a 32-bit integer: the 1-based position
// of the first bad character (the digit that overflows), kind 1.
bool CheckInteger(const QString &Text, TIntCheckInfo &Info);
// A leading + or - dropped, then the first "." removed: one or more of 0-9 must be left.
bool IsDecimalNumber(const QString &Text);
// TAB, blank and 0-9, at most one + and one - (the - after the first digit); 0 or at least 5 characters other
// than blanks and TABs.
bool IsValidPhoneNumber(const QString &Text);
// An empty text is valid. A leading + is skipped, a leading - refused (position 1, kind 1); then TAB, blank,
// 0-9, # and * and one - after some other character. A refused character: its position, kind 1 while a -
// would still have been accepted there, else 2. Only 1 or 2 characters other than -: kind 3 with minimum 3.
bool CheckPhoneNumber(const QString &Text, TPhoneCheckInfo &Info);

// The model's information box (Admin installs its own; without one nothing is shown).
using TModelInfoBox = std::function<void(const QString &Message)>;
void SetModelInfoBox(TModelInfoBox Box);
void ShowModelInfo(const QString &Message);

// Nothing for code 0; otherwise "An error occurred while accessing the database: <text>" in the information
// box and "Error in: ..." in the log at the warning level.
void ShowDatabaseError(int Code, const QString &ProcedureName, const QString &ParamsText);
