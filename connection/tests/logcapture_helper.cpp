/*
 * Routes logging through a private master logger while the object lives and counts entries by
 * searching the collected text.
 */
#include "logcapture_helper.h"

TLogCapture::TLogCapture() : FMaster(std::make_unique<TRQMasterLogger>("ConnectionTests"))
{
    FMaster->SetStartupFolder(FDir.path());
    FMaster->SetWaitFunction([](int) {});
    FPrevious = InstallMasterLogger(FMaster.get());
    FLog = FMaster->CreateLog("ConnectionTests");
}

TLogCapture::~TLogCapture()
{
    FMaster->RemoveThreadFromLog();
    // The previous master goes back in first; otherwise the installed pointer would outlive the
    // object it points to.
    InstallMasterLogger(FPrevious);
    FMaster.reset();
}

QString TLogCapture::Text() const
{
    return FLog ? FLog->LogBuffer() : QString();
}

int TLogCapture::Count(const QString &Function, const QString &Description) const
{
    const QString entry = QString("<Function>: %1\r\n<Description>: %2\r\n").arg(Function, Description);
    return int(Text().count(entry));
}

int TLogCapture::ErrorCount() const
{
    return int(Text().count("<Loglevel>: ERROR"));
}
