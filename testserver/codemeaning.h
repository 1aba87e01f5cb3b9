// The meaning of the result codes the catalogues answer, held against the client's tables: each code
// a check step can end a call with answers one case (the FaultMessage the step gives, or, without
// one, what its condition looks for: a row that is missing or one that is there), and the text the
// client's table holds for that code must name the same case. A code whose case another code of the
// table names is answered with the wrong number.
#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class TSpHost;

// What a case or a text is about: a thing that is missing, a name that is taken, a thing still in
// use, a link that is not there, a value refused, or something else; and the words that name the thing.
enum class TCaseKind { Missing, Present, Taken, InUse, Unlinked, Refused, Other };

struct TCaseMeaning
{
    TCaseKind Kind = TCaseKind::Other;
    QStringList Subject; // the words that name the thing, lower case, singular
    QString Text;        // the text it was read from (empty when made from a condition)
};

// The meaning of a message or a table text.
TCaseMeaning MeaningOfText(const QString &text);

// The cases of one check step: every code it can give (0 left out) with its meaning. Where the step
// gives one code and a FaultMessage, the message; else what the condition of the code's branch looks
// for, when it is one EXISTS over one table (Kind Other when it is anything else).
struct TCheckCase
{
    int Code = 0;
    TCaseMeaning Meaning;
};
QList<TCheckCase> CheckCases(const QString &checkSql);

// How well a table text names a case: 3 the same text, 2 the same kind of case about the same thing,
// 1 the same kind about something else, 0 another kind (or no text).
int TextFitsCase(const QString &tableText, const TCaseMeaning &meaning);

// The code against the texts of its operation (the first for code 1).
struct TCodeJudgement
{
    enum TVerdict {
        Fits,      // its own text names the case at least as well as any other
        OtherCode, // another code, and only that one, names the case better
        NoFit      // no text names the case, or several names it alike
    } Verdict = NoFit;
    int Better = 0; // with OtherCode: the code whose text names the case
};
TCodeJudgement JudgeCode(const QStringList &texts, int code, const TCaseMeaning &meaning);

// One code one procedure of the catalogues can answer, with its case and the verdict on it.
struct TAnsweredCode
{
    QString Procedure;
    QString Catalogue;
    QString Operation; // the operation whose texts the client shows for it
    int Code = 0;
    TCaseMeaning Meaning;
    QString TableText; // the text the client's table holds for the code
    TCodeJudgement Judgement;
};

// Every code below 1000 that a check step of a loaded procedure can give and that the client reads
// through a table (not accepted as success, not read by the caller by number, here or in
// readByCaller: lower-case procedure name and code, an operation with texts); the others counted in
// *unread when given. A case another code names is not given that code when the caller reads it by
// number: such a case is NoFit, for a reader to place.
QList<TAnsweredCode> AnsweredCodes(TSpHost &host, const QSet<QPair<QString, int>> &readByCaller = {},
                                   int *unread = nullptr);

// "Procedure code: case -> verdict" for reports.
QString Describe(const TAnsweredCode &answered);
