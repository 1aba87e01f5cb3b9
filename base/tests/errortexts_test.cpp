#include "errortexts.h"
#include "exceptions.h"

#include <gtest/gtest.h>

TEST(TErrorTextTest, Lookups)
{
    struct Case
    {
        QString Proc;
        int Code;
        QString Text;
    };
    const Case cases[] = {
        {QStringLiteral("AGroupAdd"), 1000, QStringLiteral("User is not authorized for this operation.")},
        {QStringLiteral("NoSuchProc"), 1000, QStringLiteral("User is not authorized for this operation.")},
        {QStringLiteral("NoSuchProc"), 2000,
         QStringLiteral("The database is currently blocked due to maintenance.")},
        {QStringLiteral("AGroupAdd"), 3, QStringLiteral("The group already exists.")},
        {QStringLiteral("agroupadd"), 3, QStringLiteral("The group already exists.")},
        {QStringLiteral("AGroupAdd"), 1, QStringLiteral("Unknown error (1).")},
        {QStringLiteral("AdminLogAdd2"), 4, QStringLiteral("Illegal object type (4).")},
        {QStringLiteral("subareaobjectget"), 6, QStringLiteral("Illegal object type (6).")},
        {QStringLiteral("RoleGet"), 1, QStringLiteral("Unknown error (1).")},
        {QStringLiteral("cdsGetAllDNs"), 4, QStringLiteral("Unknown error (4).")},
        {QStringLiteral("PhonebookMoveFolder"), 9,
         QStringLiteral(
             "An entry with duplicate common name already exists in the destination address book.")},
        {QStringLiteral("CampaignImportConfigGet2"), 1, QStringLiteral("General database error")},
        {QStringLiteral("AConnectXKQ"), 1, QStringLiteral("The server failed to connect to XKQ.")},
        {QStringLiteral("DomainChange"), 1, QStringLiteral("Sort algorithm is unknown (1).")},
        {QStringLiteral("AgentAdd2"), 17, QStringLiteral("The subarea does not exist.")},
        {QStringLiteral("OrgAreaDel"), 22,
         QStringLiteral(
             "The organisation area contains directories used in current UC system configuration")},
        {QStringLiteral("AEmailChangeAlgorithmParam"), 3, QStringLiteral("Unknown parameter (3).")},
        {QStringLiteral("AEmailSetAlgorithmCat"), 3, QStringLiteral("The category does not exist (3).")},
        {QStringLiteral("AEmailSetActiveAlgorithm"), 2, QStringLiteral("Unknown algorithm (2).")},
        // Past the registered texts.
        {QStringLiteral("AEmailSetActiveAlgorithm"), 3,
         QStringLiteral("Unknown error for procedure AEmailSetActiveAlgorithm (3).")},
        {QStringLiteral("RoleGet"), 7, QStringLiteral("Unknown error for procedure RoleGet (7).")},
        // Unknown operation, and codes of 1000 and above.
        {QStringLiteral("X"), 5, QStringLiteral("Text missing for procedure X and error 5")},
        {QStringLiteral("AGroupAdd"), 1500,
         QStringLiteral("Text missing for procedure AGroupAdd and error 1500")},
        {QStringLiteral("AGroupAdd"), 0, QStringLiteral("Unknown error (0).")},
        {QStringLiteral("X"), -1, QStringLiteral("Unknown error (-1).")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorCodeText(c.Proc, c.Code), c.Text) << c.Proc.toStdString() << " " << c.Code;
}

TEST(TErrorTextTest, BuiltInTablesAreComplete)
{
    // 134 names of the general table and 335 of the operations that change the configuration.
    EXPECT_EQ(ErrorTextOperationCount() >= 469, true);
    for (const char *name : {"cdsSubAreaGet", "UEOperatorMessageChange", "CampaignImportConfigGet2",
                             "IVStorageClassDelValue", "cdsDomainGet", "DomainGet", "JSApiGetAllowedOrigin2"})
        EXPECT_TRUE(HasErrorTexts(QString::fromLatin1(name))) << name;
    // A shared list is copied per name: the two set texts changed one name each.
    EXPECT_EQ(ErrorTextsOf(QStringLiteral("AEmailChangeAlgorithmParam")).size(), 3);
    EXPECT_EQ(ErrorTextsOf(QStringLiteral("AEmailSetAlgorithmCat")).size(), 3);
    EXPECT_EQ(ErrorTextsOf(QStringLiteral("AEmailGetAllKeywords")).size(), 2);
    EXPECT_EQ(ErrorTextsOf(QStringLiteral("OutboundCampaignChangeRecord")).size(), 26);
    EXPECT_EQ(ErrorTextsOf(QStringLiteral("DomainAdd")).size(), 25);
    EXPECT_EQ(ErrorTextsOf(QStringLiteral("CampaignCopy")).size(), 24);
}

TEST(TErrorTextTest, RegistrationRules)
{
    // The registry lives for the whole run: fresh names on every repetition.
    static int run = 0;
    const QString a = QStringLiteral("TestProcA%1").arg(++run);
    const QString b = QStringLiteral("TestProcB%1").arg(run);
    const QString c = QStringLiteral("TestProcC%1").arg(run);
    RegisterErrorTextsFor({a, b}, {QString(), QStringLiteral("Two.")});
    SetErrorText(a, 3, QStringLiteral("Three ("));
    EXPECT_EQ(ErrorTextsOf(a), (QStringList{QString(), QStringLiteral("Two."), QStringLiteral("Three (")}));
    EXPECT_EQ(ErrorTextsOf(b).size(), 2);
    EXPECT_EQ(ErrorCodeText(a, 3), QStringLiteral("Three (3)."));

    // SetErrorText adds an operation that is not registered, padding with empty texts.
    SetErrorText(c, 2, QStringLiteral("Second."));
    EXPECT_EQ(ErrorCodeText(c, 1), QStringLiteral("Unknown error (1)."));
    EXPECT_EQ(ErrorCodeText(c, 2), QStringLiteral("Second."));

    try {
        AddErrorTexts(a.toLower(), {QStringLiteral("x")});
        FAIL() << "duplicate accepted";
    } catch (const ERQException &e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Error codes for %1 already exist. Duplicates not allowed.").arg(a.toLower()));
    }
    try {
        RegisterErrorTexts(QStringLiteral("AGROUPADD"), {QStringLiteral("x")});
        FAIL() << "duplicate accepted";
    } catch (const ERQException &) {
    }
    EXPECT_EQ(ErrorCodeText(QStringLiteral("AGroupAdd"), 2),
              QStringLiteral("The organisation area does not exist."));
}
