// The running program's version values, read once at start and shown by the splash window and the about
// box. The values come from the build (quor_version.h) and from the program itself, which names its product
// and description at start with QUOR_SET_PROGRAM_IDENTITY().
#pragma once

#include <QString>

// Version flags, as a version resource carries them.
constexpr quint32 VersionFlagDebug = 0x01;
constexpr quint32 VersionFlagPreRelease = 0x02;
constexpr quint32 VersionFlagPatched = 0x04;
constexpr quint32 VersionFlagPrivateBuild = 0x08;
constexpr quint32 VersionFlagSpecialBuild = 0x20;

// What a program's version resource holds.
struct TVersionResource
{
    quint16 FileVersion[4] = {0, 0, 0, 0}; // major, minor, release, build
    quint32 FlagsMask = 0;
    quint32 Flags = 0;
    QString ProductName;
    QString FileVersionText;
    QString LegalCopyright;
    QString CompanyName;
    QString Comments;
    QString FileDescription;
    QString LegalTrademarks;

    // The build's values (version, company, copyright, comments, flags from the build type), with the
    // program's product name and description.
    static TVersionResource FromBuild(const QString &productName, const QString &fileDescription);
};

// The process-wide version values.
struct TAppVersionInfo
{
    int AppMajorVersion = 0;
    int AppMinorVersion = 0;
    int AppRelease = 0;
    int AppBuild = 0;
    bool AppIsDebug = false;
    bool AppIsPreRelease = false;
    bool AppIsPatched = false;
    bool AppIsPrivateBuild = false;
    bool AppIsSpecialBuild = false;
    QString AppProductName;
    QString AppFileVersion;
    QString AppLegalCopyright;
    QString AppCompanyName;
    QString AppComments;
    QString AppFileDescription;
    QString AppLegalTrademarks;
};

// The program's version resource; until a program sets one it is FromBuild with an empty product name.
void SetProgramVersionResource(const TVersionResource &resource);
TVersionResource ProgramVersionResource();
// Sets the resource FromBuild(productName, fileDescription) and reads the values.
void SetProgramIdentity(const QString &productName, const QString &fileDescription);

// For a program's main: its product name and description from the executable's compile definitions.
#define QUOR_SET_PROGRAM_IDENTITY()                                                                          \
    SetProgramIdentity(QStringLiteral(QUOR_PRODUCT_NAME), QStringLiteral(QUOR_FILE_DESCRIPTION))

// Fills the values from the program's version resource. A flag counts when it is set both in the mask and
// in the flags; absent texts are empty.
void ReadAppVersionInfo();
TAppVersionInfo AppVersionInfo(); // read on first use when ReadAppVersionInfo was not called
// The values of a given resource (what ReadAppVersionInfo stores).
TAppVersionInfo AppVersionInfoOf(const TVersionResource &resource);
