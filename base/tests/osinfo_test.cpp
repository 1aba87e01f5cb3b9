/*
 * Checks what the program reports about the system and about itself, and that a secret passed in
 * the environment does not stay readable. System texts are compared with Qt's answers, as they
 * differ from machine to machine. Version tests that replace the program-wide resource rely on
 * VersionFixture to put the old one back. The secret test starts its own binary again, because the
 * effect can only be seen in a process that was started with the secret.
 */
#include "appinfo.h"
#include "osinfo.h"
#include "quor_version.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>

#include "textprint_helper.h"

#include <gtest/gtest.h>

namespace {

// Restores the program's version resource after a test replaced it.
class VersionFixture : public ::testing::Test
{
protected:
    void SetUp() override { FSaved = ProgramVersionResource(); }
    void TearDown() override
    {
        // The resource has to be back before ReadAppVersionInfo reads it, or later tests would see
        // the values of this one.
        SetProgramVersionResource(FSaved);
        ReadAppVersionInfo();
    }
    TVersionResource FSaved;
};

TEST(OSInfo, SystemText)
{
    const QString text = GetOSVersionText();
    EXPECT_TRUE(text.contains(QSysInfo::kernelVersion())) << text.toStdString();
    EXPECT_TRUE(text.contains(QSysInfo::currentCpuArchitecture()));
    EXPECT_EQ(GetWindowsVersionText(), text);
    // The machine id of a Linux system is 32 hex digits; a container may have none.
    const QString id = GetMachineGuid();
    EXPECT_TRUE(id.isEmpty() || id == QString::fromLatin1(QSysInfo::machineUniqueId()));
}

TEST_F(VersionFixture, ProgramIdentityFillsValues)
{
    // No ReadAppVersionInfo follows, so this call alone must make the new values visible through
    // AppVersionInfo.
    SetProgramIdentity("Quor Admin", "Quor administration client");
    const TAppVersionInfo v = AppVersionInfo();
    EXPECT_EQ(v.AppProductName, "Quor Admin");
    EXPECT_EQ(v.AppFileDescription, "Quor administration client");
    EXPECT_EQ(v.AppMajorVersion, QUOR_VERSION_MAJOR);
    EXPECT_EQ(v.AppMinorVersion, QUOR_VERSION_MINOR);
    EXPECT_EQ(v.AppRelease, QUOR_VERSION_RELEASE);
    EXPECT_EQ(v.AppBuild, QUOR_VERSION_BUILD);
    EXPECT_EQ(v.AppFileVersion, QUOR_VERSION_TEXT);
    EXPECT_EQ(v.AppCompanyName, QUOR_COMPANY_NAME);
    EXPECT_EQ(v.AppLegalCopyright, QUOR_LEGAL_COPYRIGHT);
    EXPECT_TRUE(v.AppComments.isEmpty());
    // Only the exact build type "Debug" counts; a type such as RelWithDebInfo must give false.
    EXPECT_EQ(v.AppIsDebug, QLatin1String(QUOR_BUILD_TYPE) == QLatin1String("Debug"));
    EXPECT_FALSE(v.AppIsPreRelease || v.AppIsPatched || v.AppIsPrivateBuild || v.AppIsSpecialBuild);
    EXPECT_EQ(GetExeProductName(), "Quor Admin");
    EXPECT_EQ(GetExeFileVersion(), QUOR_VERSION_TEXT);
}

TEST_F(VersionFixture, FlagsNeedMaskAndFlag)
{
    TVersionResource r;
    // A flag counts only when its bit is set in both fields, which here holds for debug and
    // special build. The resource is a local one given straight to AppVersionInfoOf, so the
    // program's own stays as it is.
    r.FlagsMask = VersionFlagDebug | VersionFlagPatched | VersionFlagSpecialBuild;
    r.Flags = VersionFlagDebug | VersionFlagPreRelease | VersionFlagSpecialBuild | VersionFlagPrivateBuild;
    const TAppVersionInfo v = AppVersionInfoOf(r);
    EXPECT_TRUE(v.AppIsDebug);
    EXPECT_FALSE(v.AppIsPreRelease); // set, but not in the mask
    EXPECT_FALSE(v.AppIsPatched);    // in the mask, but not set
    EXPECT_FALSE(v.AppIsPrivateBuild);
    EXPECT_TRUE(v.AppIsSpecialBuild);
}

TEST_F(VersionFixture, AbsentTexts)
{
    SetProgramVersionResource(TVersionResource());
    ReadAppVersionInfo();
    EXPECT_TRUE(AppVersionInfo().AppProductName.isEmpty());
    EXPECT_TRUE(AppVersionInfo().AppComments.isEmpty());
    // The structure leaves a missing text empty, while these two getters return a fixed
    // replacement.
    EXPECT_EQ(GetExeProductName(), "ProductName");
    EXPECT_EQ(GetExeFileVersion(), "0.0.0.0");
}

} // namespace

namespace {

// Set only for the child process; its presence tells the test which of its two roles to play.
const char SecretProbe[] = "QUOR_TEST_SECRET_PROBE";
const char SecretName[] = "QUOR_TEST_HANDED_SECRET";
// The child searches its whole environment block for this text, so it must not be something that
// occurs there for another reason.
const char SecretValue[] = "hunter2-Zq8";

} // namespace

// A secret handed over in the environment is gone from what the system shows of the process's
// environment once taken: the test runs itself as a child that takes it and reads its own
// /proc/self/environ.
TEST(SecretFromEnvironment, GoneFromTheProcessEnvironmentOnceTaken)
{
    if (qEnvironmentVariableIsSet(SecretProbe)) {
        EXPECT_EQ(TakeSecretFromEnvironment(SecretName), QByteArray(SecretValue));
        EXPECT_FALSE(qEnvironmentVariableIsSet(SecretName));
        EXPECT_TRUE(TakeSecretFromEnvironment(SecretName).isEmpty()) << "read once";
        // Linux shows here the memory block the process was started with. Unsetting a variable
        // does not by itself clear those bytes, so they must have been overwritten.
        QFile environ(QStringLiteral("/proc/self/environ"));
        ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
        const QByteArray block = environ.readAll();
        EXPECT_FALSE(block.contains(SecretValue));
        EXPECT_TRUE(block.contains(SecretProbe)) << "the block read is the process's own";
        // Reached only when the block could be read. It lets the parent tell a child that ran the
        // checks from one that ran no test.
        std::printf("secret probe ran\n");
        return;
    }
    QProcess child;
    // A copy of the environment: the secret is added for the child and does not enter the parent's
    // own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(SecretProbe), QStringLiteral("1"));
    env.insert(QString::fromLatin1(SecretName), QString::fromLatin1(SecretValue));
    child.setProcessEnvironment(env);
    // The filter repeats the suite and test name and must change with them. If it matched nothing,
    // the child could still exit with 0, which is why its output is checked too.
    child.start(
        QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
        {QStringLiteral("--gtest_filter=SecretFromEnvironment.GoneFromTheProcessEnvironmentOnceTaken")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("secret probe ran")) << out.toStdString();
}
