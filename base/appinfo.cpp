#include "appinfo.h"

#include "quor_version.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace {

QMutex &InfoMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<TVersionResource> &ResourceSlot()
{
    static std::optional<TVersionResource> resource;
    return resource;
}

std::optional<TAppVersionInfo> &InfoSlot()
{
    static std::optional<TAppVersionInfo> info;
    return info;
}

} // namespace

TVersionResource TVersionResource::FromBuild(const QString &productName, const QString &fileDescription)
{
    TVersionResource r;
    r.FileVersion[0] = QUOR_VERSION_MAJOR;
    r.FileVersion[1] = QUOR_VERSION_MINOR;
    r.FileVersion[2] = QUOR_VERSION_RELEASE;
    r.FileVersion[3] = QUOR_VERSION_BUILD;
    r.FlagsMask = VersionFlagDebug | VersionFlagPreRelease | VersionFlagPatched | VersionFlagPrivateBuild |
                  VersionFlagSpecialBuild;
    r.Flags = QLatin1String(QUOR_BUILD_TYPE) == QLatin1String("Debug") ? VersionFlagDebug : 0;
    r.ProductName = productName;
    r.FileVersionText = QStringLiteral(QUOR_VERSION_TEXT);
    r.LegalCopyright = QStringLiteral(QUOR_LEGAL_COPYRIGHT);
    r.CompanyName = QStringLiteral(QUOR_COMPANY_NAME);
    r.Comments = QStringLiteral(QUOR_COMMENTS);
    r.FileDescription = fileDescription;
    r.LegalTrademarks = QStringLiteral(QUOR_LEGAL_TRADEMARKS);
    return r;
}

void SetProgramVersionResource(const TVersionResource &resource)
{
    QMutexLocker lock(&InfoMutex());
    ResourceSlot() = resource;
}

TVersionResource ProgramVersionResource()
{
    QMutexLocker lock(&InfoMutex());
    if (!ResourceSlot())
        return TVersionResource::FromBuild(QString(), QString());
    return *ResourceSlot();
}

void SetProgramIdentity(const QString &productName, const QString &fileDescription)
{
    SetProgramVersionResource(TVersionResource::FromBuild(productName, fileDescription));
    ReadAppVersionInfo();
}

TAppVersionInfo AppVersionInfoOf(const TVersionResource &r)
{
    TAppVersionInfo v;
    v.AppMajorVersion = r.FileVersion[0];
    v.AppMinorVersion = r.FileVersion[1];
    v.AppRelease = r.FileVersion[2];
    v.AppBuild = r.FileVersion[3];
    const quint32 flags = r.Flags & r.FlagsMask;
    v.AppIsDebug = flags & VersionFlagDebug;
    v.AppIsPreRelease = flags & VersionFlagPreRelease;
    v.AppIsPatched = flags & VersionFlagPatched;
    v.AppIsPrivateBuild = flags & VersionFlagPrivateBuild;
    v.AppIsSpecialBuild = flags & VersionFlagSpecialBuild;
    v.AppProductName = r.ProductName;
    v.AppFileVersion = r.FileVersionText;
    v.AppLegalCopyright = r.LegalCopyright;
    v.AppCompanyName = r.CompanyName;
    v.AppComments = r.Comments;
    v.AppFileDescription = r.FileDescription;
    v.AppLegalTrademarks = r.LegalTrademarks;
    return v;
}

void ReadAppVersionInfo()
{
    const TAppVersionInfo info = AppVersionInfoOf(ProgramVersionResource());
    QMutexLocker lock(&InfoMutex());
    InfoSlot() = info;
}

TAppVersionInfo AppVersionInfo()
{
    {
        QMutexLocker lock(&InfoMutex());
        if (InfoSlot())
            return *InfoSlot();
    }
    ReadAppVersionInfo();
    QMutexLocker lock(&InfoMutex());
    return *InfoSlot();
}
