// The product-versions window: which version of each component of the contact-centre system is in
// use, and the history of the versions seen, read from the server.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "shell/kit/standardform.h"

class QTabWidget;
class QWidget;
class TRQGridFrame;
class TVQConnection;

class TProductVersion : public TRQObject
{
public:
    TProductVersion(const QString &productName, const QString &version, const QString &lastDetected,
                    const QString &firstDetected);

    QString ProductName;
    QString Version;
    QString LastDetectedTime;
    QString FirstDetectedTime;
};

// The versions of one stored procedure's rows (owning), loaded when created; raises the failed
// call's exception.
class TProductVersionList : public TRQObjectList
{
public:
    ~TProductVersionList() override;

protected:
    TProductVersionList(const QString &procedure, TVQConnection *connection);
};

class TLatestVersionList : public TProductVersionList
{
public:
    explicit TLatestVersionList(TVQConnection *connection = nullptr);
};

class TProductHistoryList : public TProductVersionList
{
public:
    explicit TProductHistoryList(TVQConnection *connection = nullptr);
};

class TProductVersionFrm : public TStandardForm
{
public:
    // Loads both lists (raises when a load fails).
    explicit TProductVersionFrm(QWidget *parent = nullptr, TVQConnection *connection = nullptr);
    ~TProductVersionFrm() override;

    QTabWidget *pgcTabs;
    QWidget *tbsVersions;
    QWidget *tbsHistory;
    TRQGridFrame *cggVersions;
    TRQGridFrame *cggHistory;

private:
    static void Fill(TRQGridFrame *grid, TRQObjectList &list);

    std::unique_ptr<TLatestVersionList> FVersions;
    std::unique_ptr<TProductHistoryList> FHistory;
};
