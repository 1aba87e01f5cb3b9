/*
 * Reads result codes out of SQL check steps and judges whether the client's text for a code names
 * the same case. AnsweredCodes walks the host's procedures, CheckCases splits a check's CASE into
 * codes with a meaning, and JudgeCode scores that meaning against the operation's texts through
 * TextFitsCase. Messages, table texts and table names all pass through SubjectWords, so both sides
 * of a comparison are reduced to one vocabulary. The SQL is matched by regular expressions, and a
 * condition they cannot place leaves the kind Other. The only shared state is the function-local
 * static tables and patterns, built on first use and then only read.
 */
#include "codemeaning.h"

#include "sphost.h"

#include "base/errortexts.h"
#include "connection/appsrvdm.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The phrases that tell a case's kind, tried in this order (a name "already in use" is taken, not in
// use).
struct TKindPhrases
{
    TCaseKind Kind;
    QRegularExpression Phrases;
};

// The patterns are lower case and carry no case option, so the caller must lower the text first.
// Order settles texts that match twice: "cannot be deleted" is InUse although the later Refused
// entry has "cannot". Present has no entry; it comes from a condition through FromTable, not from
// a text.
const QList<TKindPhrases> &KindPhrases()
{
    static const QList<TKindPhrases> kinds{
        {TCaseKind::Taken,
         QRegularExpression(QStringLiteral(
             "\\balready\\b|\\bexists already\\b|\\bnot unique\\b|\\bname in use\\b|\\bis taken\\b"))},
        {TCaseKind::InUse,
         QRegularExpression(QStringLiteral("\\bin use\\b|\\bis used\\b|\\bcontains\\b|\\bassociated with\\b|"
                                           "\\bcannot be deleted\\b|\\bstill\\b"))},
        {TCaseKind::Unlinked, QRegularExpression(QStringLiteral(
                                  "\\bnot connected\\b|\\bnot a member\\b|\\bnot granted\\b|\\bis not in\\b|"
                                  "\\bdoes not have\\b|\\bno span\\b|\\bnot part of\\b"))},
        {TCaseKind::Missing, QRegularExpression(QStringLiteral(
                                 "\\bdoes not exists?\\b|\\bdo not exist\\b|\\bnot found\\b|\\bunknown\\b|"
                                 "\\bno such\\b|\\bdoesn't exist\\b|\\bnot exist\\b"))},
        {TCaseKind::Refused,
         QRegularExpression(QStringLiteral(
             "\\billegal\\b|\\binvalid\\b|\\berroneous\\b|\\bnot valid\\b|\\bwrong\\b|\\bmust\\b|"
             "\\brequired\\b|\\bempty\\b|\\bnot allowed\\b|\\bcannot\\b|\\bmay not\\b|"
             "\\btoo long\\b|\\btoo short\\b|\\bnot within\\b|\\bdisallowed\\b|\\bnot encrypted\\b"))},
    };
    return kinds;
}

// Words that name no thing.
const QSet<QString> &StopWords()
{
    // Words that carry the kind are listed beside mere fillers. If "unknown" counted as a subject,
    // "User unknown" and "Queue unknown" would share a word and score 2 instead of 1.
    static const QSet<QString> words{
        QStringLiteral("the"),       QStringLiteral("a"),        QStringLiteral("an"),
        QStringLiteral("of"),        QStringLiteral("is"),       QStringLiteral("are"),
        QStringLiteral("be"),        QStringLiteral("to"),       QStringLiteral("for"),
        QStringLiteral("this"),      QStringLiteral("that"),     QStringLiteral("with"),
        QStringLiteral("and"),       QStringLiteral("or"),       QStringLiteral("in"),
        QStringLiteral("on"),        QStringLiteral("by"),       QStringLiteral("not"),
        QStringLiteral("does"),      QStringLiteral("do"),       QStringLiteral("exist"),
        QStringLiteral("exists"),    QStringLiteral("already"),  QStringLiteral("has"),
        QStringLiteral("have"),      QStringLiteral("been"),     QStringLiteral("no"),
        QStringLiteral("unknown"),   QStringLiteral("illegal"),  QStringLiteral("invalid"),
        QStringLiteral("value"),     QStringLiteral("it"),       QStringLiteral("its"),
        QStringLiteral("cannot"),    QStringLiteral("deleted"),  QStringLiteral("use"),
        QStringLiteral("used"),      QStringLiteral("there"),    QStringLiteral("found"),
        QStringLiteral("such"),      QStringLiteral("database"), QStringLiteral("anymore"),
        QStringLiteral("maybe"),     QStringLiteral("one"),      QStringLiteral("contains"),
        QStringLiteral("unique"),    QStringLiteral("taken"),    QStringLiteral("granted"),
        QStringLiteral("connected"), QStringLiteral("member"),   QStringLiteral("erroneous"),
        QStringLiteral("must"),      QStringLiteral("required"), QStringLiteral("empty"),
        QStringLiteral("id"),
    };
    return words;
}

// The words the tables' names and the texts use for the same thing.
const QHash<QString, QStringList> &Synonyms()
{
    // Keys are looked up before a plural s is cut, so a plural needs an entry of its own, as
    // params has beside param. The values replace the word; to keep the word too, list it among
    // them, as errand does.
    static const QHash<QString, QStringList> words{
        {QStringLiteral("orgarea"), {QStringLiteral("organisation"), QStringLiteral("area")}},
        {QStringLiteral("subarea"), {QStringLiteral("subarea")}},
        {QStringLiteral("agent"), {QStringLiteral("user")}},
        {QStringLiteral("domain"), {QStringLiteral("queue")}},
        {QStringLiteral("udata"), {QStringLiteral("contact"), QStringLiteral("data")}},
        {QStringLiteral("param"), {QStringLiteral("parameter")}},
        {QStringLiteral("params"), {QStringLiteral("parameter")}},
        {QStringLiteral("errand"), {QStringLiteral("errand"), QStringLiteral("task")}},
        {QStringLiteral("wrapup"), {QStringLiteral("wrap"), QStringLiteral("up")}},
        {QStringLiteral("cat"), {QStringLiteral("category")}},
        {QStringLiteral("sub"), {QStringLiteral("subarea")}},
        {QStringLiteral("dn"), {QStringLiteral("extension")}},
    };
    return words;
}

// Gives distinct words in order of first appearance. "wrapup_cat" splits at the underscore into
// wrapup and cat, which the synonyms turn into wrap, up, category.
QStringList SubjectWords(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[a-z]+"));
    QStringList subject;
    auto it = word.globalMatch(text.toLower());
    while (it.hasNext()) {
        QString w = it.next().captured(0);
        const auto syn = Synonyms().constFind(w);
        const QStringList expanded = syn == Synonyms().constEnd() ? QStringList{w} : *syn;
        for (QString e : expanded) {
            // "queues" becomes "queue", while short words and a double s stay. The cut is
            // mechanical: "status" becomes "statu", which still matches because the other side is
            // cut the same way.
            if (e.size() > 3 && e.endsWith(u's') && !e.endsWith(QLatin1String("ss")))
                e.chop(1);
            // A single letter is dropped, as the t split off by an apostrophe would otherwise be a
            // word that unrelated texts share.
            if (e.size() > 1 && !StopWords().contains(e) && !subject.contains(e))
                subject << e;
        }
    }
    return subject;
}

// Makes texts equal that differ in case, spacing or closing punctuation. The first part of a split
// message, "Illegal status (", becomes "illegal status" and so equals the table text "Illegal
// status.".
QString Normalised(const QString &text)
{
    static const QRegularExpression tail(QStringLiteral("[\\s.():]+$"));
    return text.simplified().toLower().remove(tail);
}

// A condition that is one EXISTS (or NOT EXISTS) over one table, with nothing else but optional
// "COALESCE(...) = '' OR" in front: the table and whether it is negated.
bool OneExists(const QString &condition, QString *table, bool *negated)
{
    // The lazy match stops at the first FROM after SELECT, so in a join the table captured is the
    // one written first.
    static const QRegularExpression exists(
        QStringLiteral("\\b(NOT\\s+)?EXISTS\\s*\\(\\s*SELECT\\b.*?\\bFROM\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression anyExists(QStringLiteral("\\bEXISTS\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    // NOT EXISTS counts here too. With two tests, or one nested in the other, no single row
    // decides the code.
    if (condition.count(anyExists) != 1)
        return false;
    const QRegularExpressionMatch m = exists.match(condition);
    if (!m.hasMatch())
        return false;
    // Nothing but an "empty input passes" test may stand before it.
    const QString before = condition.left(m.capturedStart()).trimmed();
    // "COALESCE(:id, 0) = 0 OR" may precede the test; "status = 1 AND" may not, since the code
    // would then depend on more than the row.
    static const QRegularExpression emptyPasses(
        QStringLiteral("^(?:\\(?\\s*)?(?:COALESCE\\s*\\([^)]*\\)\\s*(?:=|<>)\\s*(?:''|0)\\s*OR)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!emptyPasses.match(before).hasMatch())
        return false;
    *table = m.captured(2);
    *negated = !m.captured(1).isEmpty();
    // The outputs are written only on this path; after false they keep the caller's values.
    return true;
}

// present says whether the code is answered when the row is there. Text stays empty, which rules
// out a score of 3 and makes Describe print subject and kind.
TCaseMeaning FromTable(const QString &table, bool present)
{
    TCaseMeaning meaning;
    meaning.Kind = present ? TCaseKind::Present : TCaseKind::Missing;
    meaning.Subject = SubjectWords(QString(table).replace(u'_', u' '));
    return meaning;
}

} // namespace

TCaseMeaning MeaningOfText(const QString &text)
{
    TCaseMeaning meaning;
    meaning.Text = text;
    const QString lower = text.toLower();
    // The first kind that matches wins, and no match leaves Other. "Agent unknown" gives Missing
    // with the subject user.
    for (const TKindPhrases &k : KindPhrases()) {
        if (k.Phrases.match(lower).hasMatch()) {
            meaning.Kind = k.Kind;
            break;
        }
    }
    meaning.Subject = SubjectWords(text);
    return meaning;
}

// For "CASE WHEN NOT EXISTS (SELECT 1 FROM agent ...) THEN 3 ELSE 0 END" the branches are 3 with
// its condition and 0 without one. Code 3 is the only case, and its meaning is Missing, user.
QList<TCheckCase> CheckCases(const QString &checkSql)
{
    static const QRegularExpression when(QStringLiteral("\\bWHEN\\b(.*?)\\bTHEN\\s+(-?\\d+)\\b"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression otherwise(QStringLiteral("\\bELSE\\s+(-?\\d+)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The FaultMessage: the text that follows the CASE, or its first part where the message adds the
    // value ("'Illegal status (' || :status || ')'").
    static const QRegularExpression message(QStringLiteral("\\bEND\\s*,\\s*'((?:[^']|'')*)'"),
                                            QRegularExpression::CaseInsensitiveOption);
    struct TBranch
    {
        int Code;
        QString Condition; // empty for ELSE
    };
    QList<TBranch> branches;
    auto it = when.globalMatch(checkSql);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        branches.append({m.captured(2).toInt(), m.captured(1)});
    }
    const QRegularExpressionMatch e = otherwise.match(checkSql);
    if (e.hasMatch())
        branches.append({e.captured(1).toInt(), QString()});

    QList<int> codes;
    for (const TBranch &b : std::as_const(branches)) {
        // Zero means the check passed, and a code given by several branches is still one case.
        // Negative codes are kept; AnsweredCodes sorts them out.
        if (b.Code != 0 && !codes.contains(b.Code))
            codes << b.Code;
    }
    std::sort(codes.begin(), codes.end());
    const QRegularExpressionMatch fault = message.match(checkSql);

    QList<TCheckCase> cases;
    for (const int code : std::as_const(codes)) {
        TCheckCase c{code, {}};
        // The message belongs to the whole step, so with two or more codes nothing shows which one
        // it describes. A quote inside an SQL literal is written twice and is halved before the
        // text is read.
        if (codes.size() == 1 && fault.hasMatch()) {
            c.Meaning = MeaningOfText(fault.captured(1).replace(QStringLiteral("''"), QStringLiteral("'")));
            cases << c;
            continue;
        }
        // Without a message of its own: what the code's one branch looks for.
        QList<TBranch> mine;
        // Needed for a code given by ELSE, which has no condition itself: its meaning is the
        // reverse of the condition that passes.
        QList<TBranch> passing;
        for (const TBranch &b : std::as_const(branches)) {
            if (b.Code == code)
                mine << b;
            else if (b.Code == 0 && !b.Condition.isEmpty())
                passing << b;
        }
        QString table;
        bool negated = false;
        // A code reached from two branches has two possible causes, so it keeps the kind Other.
        if (mine.size() == 1 && !mine.first().Condition.isEmpty()) {
            if (OneExists(mine.first().Condition, &table, &negated))
                c.Meaning = FromTable(table, !negated);
        } else if (mine.size() == 1 && passing.size() == 1 && branches.size() == 2) {
            // "WHEN EXISTS (...) THEN 0 ELSE code": the row looked for is missing.
            if (OneExists(passing.first().Condition, &table, &negated))
                c.Meaning = FromTable(table, negated);
        }
        // A case without a readable meaning is still returned; when judged it scores 0 against the
        // texts and ends as NoFit.
        cases << c;
    }
    return cases;
}

int TextFitsCase(const QString &tableText, const TCaseMeaning &meaning)
{
    if (tableText.isEmpty())
        return 0;
    // Compared before the kinds, so identical texts score 3 even when no phrase gives them a kind.
    if (!meaning.Text.isEmpty() && Normalised(tableText) == Normalised(meaning.Text))
        return 3;
    const TCaseMeaning text = MeaningOfText(tableText);
    // A condition only tells that a row is there. The text may call that a name already taken or a
    // thing still in use, so Present accepts both.
    const bool sameKind =
        text.Kind == meaning.Kind || (meaning.Kind == TCaseKind::Present &&
                                      (text.Kind == TCaseKind::Taken || text.Kind == TCaseKind::InUse));
    // Two texts of kind Other have nothing in common but being unrecognised, so that is no match.
    if (!sameKind || meaning.Kind == TCaseKind::Other)
        return 0;
    // One shared word is enough. Against Missing, user, the text "User not found" scores 2 and
    // "Queue not found" falls through to 1.
    for (const QString &w : text.Subject) {
        if (meaning.Subject.contains(w))
            return 2;
    }
    // A taken name is about the thing the call names, whatever it is.
    const bool aboutName = text.Subject == QStringList{QStringLiteral("name")};
    if (aboutName && (meaning.Kind == TCaseKind::Taken || meaning.Kind == TCaseKind::Present))
        return 2;
    return 1;
}

// With the texts "Queue not found" and "User not found", code 1 and the meaning Missing, user, the
// scores are 1 and 2. The code's own score is too low and the best is unique, so the verdict is
// OtherCode with Better 2.
TCodeJudgement JudgeCode(const QStringList &texts, int code, const TCaseMeaning &meaning)
{
    TCodeJudgement judgement;
    QList<int> scores;
    for (const QString &t : texts)
        scores << TextFitsCase(t, meaning);
    // Codes count from 1 and the list from 0. A code outside the list scores 0, as if its text
    // were empty.
    const int own = code >= 1 && code <= scores.size() ? scores.at(code - 1) : 0;
    const int best = scores.isEmpty() ? 0 : *std::max_element(scores.begin(), scores.end());
    // A tie goes to the code's own text. A score of 1 is not enough, as it shares the kind but not
    // the thing.
    if (own >= 2 && own == best) {
        judgement.Verdict = TCodeJudgement::Fits;
    } else if (best >= 2 && scores.count(best) == 1) {
        judgement.Verdict = TCodeJudgement::OtherCode;
        judgement.Better = int(scores.indexOf(best)) + 1;
    }
    return judgement;
}

QList<TAnsweredCode> AnsweredCodes(TSpHost &host, const QSet<QPair<QString, int>> &readByCaller, int *unread)
{
    QList<TAnsweredCode> answered;
    int notRead = 0;
    for (const TSpProcedureInfo &proc : host.ProcedureInfos()) {
        // A provider's codes read the texts of the client's data set for it.
        QString operation = proc.ErrorTexts;
        if (!HasErrorTexts(operation) && proc.Name.endsWith(QLatin1String("Provider")) &&
            HasErrorTexts(TAdminDM::DataSetNameOf(proc.Name)))
            operation = TAdminDM::DataSetNameOf(proc.Name);
        const bool hasTexts = HasErrorTexts(operation);
        const QStringList texts = hasTexts ? ErrorTextsOf(operation) : QStringList();
        // The set's keys hold the procedure name in lower case; a key in mixed case would not be
        // found.
        const auto read = [&](int code) {
            return proc.Accepted.contains(code) || proc.ReadByCaller.contains(code) ||
                   readByCaller.contains({proc.Name.toLower(), code});
        };
        // Cases are not merged across steps, so a code given by two checks of one procedure
        // appears twice in the result.
        for (const auto &[kind, sql] : proc.Steps) {
            if (kind != QLatin1String("check"))
                continue;
            for (const TCheckCase &c : CheckCases(sql)) {
                // The order of these tests does not matter, since a case failing one or more of
                // them is counted once.
                if (c.Code < 1 || c.Code >= 1000 || read(c.Code) || !hasTexts) {
                    ++notRead;
                    continue;
                }
                TAnsweredCode a;
                a.Procedure = proc.Name;
                a.Catalogue = proc.Catalogue;
                a.Operation = operation;
                a.Code = c.Code;
                a.Meaning = c.Meaning;
                a.TableText = c.Code <= texts.size() ? texts.at(c.Code - 1) : QString();
                a.Judgement = JudgeCode(texts, c.Code, c.Meaning);
                // The caller gives the better code a meaning of its own, so it cannot be suggested
                // as a replacement. Better is kept with NoFit so that Describe can still name it.
                if (a.Judgement.Verdict == TCodeJudgement::OtherCode && read(a.Judgement.Better))
                    a.Judgement = {TCodeJudgement::NoFit, a.Judgement.Better};
                answered << a;
            }
        }
    }
    // The count is assigned, not added to what the caller's variable held.
    if (unread)
        *unread = notRead;
    return answered;
}

QString Describe(const TAnsweredCode &a)
{
    // Indexed by the value of TCaseKind, so the order must follow the enum; a kind added there
    // needs its word at the same place here.
    static const char *kinds[] = {"missing", "present", "taken", "in use", "unlinked", "refused", "other"};
    const QString meaning = a.Meaning.Text.isEmpty()
                                ? QStringLiteral("%1 %2").arg(a.Meaning.Subject.join(u' '),
                                                              QLatin1String(kinds[int(a.Meaning.Kind)]))
                                : a.Meaning.Text;
    QString verdict;
    switch (a.Judgement.Verdict) {
    case TCodeJudgement::Fits:
        verdict = QStringLiteral("fits");
        break;
    case TCodeJudgement::OtherCode:
        verdict = QStringLiteral("is code %1 of %2").arg(a.Judgement.Better).arg(a.Operation);
        break;
    case TCodeJudgement::NoFit:
        verdict = a.Judgement.Better ? QStringLiteral("is code %1 of %2, which its caller reads by number")
                                           .arg(a.Judgement.Better)
                                           .arg(a.Operation)
                                     : QStringLiteral("named by no text of %1").arg(a.Operation);
        break;
    }
    // Passing the strings in one arg call fills the places in a single pass, so a "%1" inside a
    // message or table text is printed as it is. A chain of arg calls would replace it.
    return QStringLiteral("%1 %2: \"%3\" against \"%4\" %5")
        .arg(a.Procedure, QString::number(a.Code), meaning, a.TableText, verdict);
}
