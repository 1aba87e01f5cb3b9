// Automatic answers to incoming e-mail, system-wide: always, never or by conditions; the named answer
// texts; the conditions that pick an answer from a contact-data value; the catch-all answer; whether
// and where the original text is included, and the prefix of its lines.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

class TUdataSubsetList;

class TAnswer : public TRQObject
{
public:
    // Always new; key and display name Name.
    explicit TAnswer(const QString &Name);
    QString ClassName() const override { return QStringLiteral("TAnswer"); }

    QStringList Lines() const { return FLines; }
    // Replaces every line and marks the answer changed.
    void SetLines(const QStringList &Lines);
    // The stored form: each line followed by backslash and "n".
    QString Text() const;
    // The stored form read back: every backslash "n" a line break.
    void ReadText(const QString &Text);
    int UsageCount() const { return FUsage; }
    void Use(int Delta) { FUsage += Delta; }

    // 1 to 16 characters of 32-126 and 161-255 in the program's code page, not trimmed.
    static bool ValidDBName(const QString &Name, QString &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }
    static QString DBNameChars() { return QStringLiteral("ISO 8859-1 (Latin1)"); }

    void AddToDB() override { ChangeInDB(); }
    void ChangeInDB() override;
    void DelInDB() override;

private:
    QStringList FLines;
    int FUsage = 0;
};

class TCondition : public TRQObject
{
public:
    // Always new; key Key, display name DisplayText, value Value.
    TCondition(const QString &Key, const QString &DisplayText, const QString &Value, TAnswer *Answer);
    ~TCondition() override;
    QString ClassName() const override { return QStringLiteral("TCondition"); }

    TAnswer *Answer() const { return FAnswer; }
    // Another answer: the usage counts follow, the condition is marked changed.
    void SetAnswer(TAnswer *Answer);

    // Any number of characters of 32-126 and 161-255 in the program's code page, not trimmed.
    static bool ValidValue(const QString &Value, QString &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }
    static QString ValueChars() { return QStringLiteral("ISO 8859-1 (Latin1)"); }

private:
    TAnswer *FAnswer = nullptr;
};

enum TAutoAnswerChoice { acAlways = 1, acNever = 2, acConditional = 3 };
enum TOriginalPosition { opFirst = 1, opAfter = 2, opNotIncluded = 3 };

class TAutoAnswer
{
public:
    TAutoAnswer();
    ~TAutoAnswer();
    TAutoAnswer(const TAutoAnswer &) = delete;
    TAutoAnswer &operator=(const TAutoAnswer &) = delete;

    // Answers and conditions freed (read again on next use), the settings read, nothing changed.
    void Init();
    TRQObjectList *GetAnswers();
    TRQObjectList *GetConditions();
    bool ConditionsRead() const { return FConditionsRead; }
    TUdataSubsetList *UdataKeys() const { return FKeys; }

    // A new answer of that name; none when one of that key name exists.
    TAnswer *AddAnswer(const QString &Name);
    // Refused (ERQException) for an answer in a condition or chosen as always or catch-all answer;
    // otherwise deleted at once on the server (nothing for a new one) and freed.
    void DeleteAnswer(TAnswer *Answer);

    int Choice() const { return FChoice; }
    TAnswer *AlwaysAnswer() const { return FAlways; }
    TAnswer *CatchAllAnswer() const { return FCatchAll; }
    bool UseCatchAll() const { return FUseCatchAll; }
    QString LinePrefix() const { return FPrefix; }
    int OriginalPosition() const { return FPosition; }
    bool IncludeOriginal() const { return FPosition != opNotIncluded; }
    bool OriginalFirst() const { return FPosition != opAfter; }
    bool SettingsChanged() const { return FSettingsChanged; }

    void SetChoice(int Value);
    void SetAlwaysAnswer(TAnswer *Value);
    void SetCatchAllAnswer(TAnswer *Value);
    void SetUseCatchAll(bool Value);
    void SetLinePrefix(const QString &Value);
    void SetIncludeOriginal(bool Value);
    void SetOriginalFirst(bool Value);

    // AEmailSetAutoAnswerProperties; the changed flag cleared after it went.
    void SaveSettings();
    // When read and changed: one transaction rewriting all conditions; then the deleted ones freed and
    // the rest saved. A raising call rolls back and passes on, every status as before.
    void SaveConditions();

private:
    void FreeLists();
    template <class T> void SetField(T &Field, const T &Value)
    {
        if (Field != Value) {
            Field = Value;
            FSettingsChanged = true;
        }
    }

    TRQObjectList *FAnswers = nullptr;
    TRQObjectList *FConditions = nullptr;
    TUdataSubsetList *FKeys = nullptr;
    TAnswer *FAlways = nullptr;
    TAnswer *FCatchAll = nullptr;
    int FChoice = acNever;
    int FPosition = opNotIncluded;
    QString FPrefix;
    bool FUseCatchAll = false;
    bool FSettingsChanged = false;
    bool FAnswersRead = false;
    bool FConditionsRead = false;
};
