// The knowledge portals of an organisation area: a named pair of addresses (the portal and its display
// interface), kept through REST calls.
#pragma once

#include "base/rqobjectlist.h"

class IBatchCall;
class IBatchCallList;
struct TSyntaxErrorInfo;

class TFAQPortal : public TRQObject
{
public:
    TFAQPortal() = default;
    // Key name the id as decimal text (empty for a new portal).
    TFAQPortal(int Id, const QString &Name, TRQObject *OrgArea, const QString &Url, const QString &GuideDisplayUrl,
               bool AsNew);
    QString ClassName() const override { return QStringLiteral("TFAQPortal"); }
    QString GetLogClassName() const override { return QStringLiteral("answerPortal"); }

    QString Url() const { return FUrl; }
    QString GuideDisplayUrl() const { return FGuideDisplayUrl; }
    void SetUrl(const QString &Value);
    void SetGuideDisplayUrl(const QString &Value);
    void Assign(const TRQObject &Template) override;

    // 0 to 512 printable ASCII characters without blanks (also 161..255 when the code page has them).
    static bool ValidValue(const QString &Text, QString &Err);
    static bool ValidValue(const QString &Text, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &NewValue, QString &Err) const override { return ValidValue(NewValue, Err); }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchDelDone(IBatchCall &Call) override;

private:
    QString FUrl;
    QString FGuideDisplayUrl;
};

class TFAQPortalList : public TRQObjectList
{
public:
    TFAQPortalList();
    ~TFAQPortalList() override;
    QString ClassName() const override { return QStringLiteral("TFAQPortalList"); }
    TFAQPortal *GetItem(int Index) const { return static_cast<TFAQPortal *>(GetRQObject(Index)); }
    TFAQPortal *FindId(const QString &Id) const;
    // Frees the portals and queues AnswerPortalGet; without a batch one of its own runs at once
    // ("v2/bundle").
    void LoadFromDB(TRQObject *OrgArea, IBatchCallList *Batch = nullptr);

private:
    void Loaded(TRQObject *OrgArea, IBatchCall &Call);
};
