// Collects the log entries of the calling thread (and of threads that join
// its logger) in memory, through a master logger of its own.
#pragma once

#include "base/masterlogger.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class TLogCapture
{
public:
    TLogCapture();
    ~TLogCapture();
    TLogCapture(const TLogCapture &) = delete;
    TLogCapture &operator=(const TLogCapture &) = delete;

    // Everything logged so far.
    QString Text() const;
    // Number of entries with this function and description.
    int Count(const QString &Function, const QString &Description) const;
    // Number of entries at the error level.
    int ErrorCount() const;

private:
    QTemporaryDir FDir;
    std::unique_ptr<TRQMasterLogger> FMaster;
    TRQMasterLogger *FPrevious = nullptr;
    TRQLogger *FLog = nullptr;
};
