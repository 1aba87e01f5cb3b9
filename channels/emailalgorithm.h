// Categorisation of incoming e-mail: the methods the server offers (exactly one active) and the calls
// for categories, their keywords, the categories active per method and the methods' numeric
// parameters. Categories, keywords and parameters travel as texts in string lists. The free functions
// do not raise for a refused call: they show the error themselves and return the result code.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

class IProviderDataSet;

// The known methods: the name the server gives and the caption shown.
enum TMailAlgorithmKind { makUnknown = -1, makPatternMatching = 0, makAi = 1, makKeyword = 2 };
constexpr int MailAlgorithmKindCount = 3;
QString MailAlgorithmName(int Kind);    // empty outside the table
QString MailAlgorithmCaption(int Kind); // empty outside the table
// The position of Name in the table, compared exactly; -1 when absent.
int MailAlgorithmKindOf(const QString &Name);

class TMailAlgorithm : public TRQObject
{
public:
    // Key name Name; kind and display name from the table (the name itself for an unknown method).
    explicit TMailAlgorithm(const QString &Name);
    // From a row of AEmailGetAllAlgorithmsProvider (algorithm_name).
    static TMailAlgorithm *CreateFromDataSet(const IProviderDataSet &Row);

    QString ClassName() const override { return QStringLiteral("TMailAlgorithm"); }
    int Kind() const { return FKind; }
    // Makes this method the active one; a refusal raises ERQDatabaseException ("SetActive").
    void SetActive();

private:
    int FKind = makUnknown;
};

class TMailAlgorithmList : public TRQObjectList
{
public:
    // Empty, sorted by display text, duplicates accepted.
    TMailAlgorithmList();
    QString ClassName() const override { return QStringLiteral("TMailAlgorithmList"); }
    // A new list with every method of the server; a failing request raises ("CreateFromDB").
    [[nodiscard]] static TMailAlgorithmList *CreateFromDB();

    TMailAlgorithm *Algorithm(int Index) const { return static_cast<TMailAlgorithm *>(GetRQObject(Index)); }
    // The index of the active method (key name without regard to case, the last such), -1 when none has
    // the server's name; a refused or failing call raises ("GetActive").
    int GetActive() const;
};

// Each calls the application server's method of the same name with "A" in front, shows a refusal and
// returns the result code. EmailAddCatKeyword shows nothing for 3 (the category has the keyword), which
// it still returns.
int EmailAddCat(const QString &Category);
int EmailDelCat(const QString &Category);
int EmailAddCatKeyword(const QString &Category, const QString &Keyword);
int EmailDelAllCatKeywords(const QString &Category);
int EmailSetAlgorithmCat(const QString &Algorithm, const QString &Category, bool Active);
int EmailChangeAlgorithmParam(const QString &Algorithm, const QString &Name, const QString &Value);

// The reads: rows appended to the lists; on a non-zero code nothing is read or shown and the code is
// returned. A category is active for the method when its active text is "1".
int EmailGetAlgorithmCats(const QString &Algorithm, QStringList &Categories, QStringList &Active);
int EmailGetAlgorithmParams(const QString &Algorithm, QStringList &Names, QStringList &Values, QStringList &Types);
int EmailGetCatKeywords(const QString &Category, QStringList &Keywords);

// The arguments joined by "," (nothing for none).
QString JoinValues(const QStringList &Values);
// Nothing for 0; otherwise the code's text for Method in the information box and the log entry with
// the joined arguments.
void CheckAlgorithmCallResult(int Code, const QString &Method, const QStringList &Args);
