#include "errortexts.h"
#include "exceptions.h"
#include "operationtexts_table.h"

#include <QSet>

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

// The registry against the table of operations and their texts, entry by entry: every operation of
// the table and no other, shared lists alike, the fixed texts as they stand, the texts of the codes
// past the registered ones only where an editor gives them, and nothing for codes never looked up.
TEST(TErrorTextTest, RegistryFollowsTheOperationTable)
{
    using namespace OperationTextTable;
    const auto str = [](const char *text) { return QString::fromLatin1(text); };

    QSet<QString> expected;
    for (const char *name : General)
        expected.insert(str(name).toLower());
    int names = 0;
    for (const auto &group : Registrations) {
        const QString first = str(*group.begin());
        for (const char *name : group) {
            ++names;
            expected.insert(str(name).toLower());
            EXPECT_TRUE(HasErrorTexts(str(name))) << name;
            // Names of one registration have one list (the two texts set later make a third code).
            const int shared = std::min(ErrorTextCount(first), ErrorTextCount(str(name)));
            EXPECT_EQ(ErrorTextsOf(str(name)).mid(0, shared), ErrorTextsOf(first).mid(0, shared)) << name;
        }
    }
    EXPECT_EQ(Registrations.size(), 288u);
    EXPECT_EQ(names, 336);
    EXPECT_EQ(General.size(), 134u);
    for (const TCodeText &a : Added)
        expected.insert(str(a.Operation).toLower());
    const QStringList registered = ErrorTextOperations();
    QStringList unexpected;
    for (const QString &name : registered) {
        // Names registered by the other tests of this program.
        if (!expected.contains(name) && !name.startsWith(QLatin1String("testproc")))
            unexpected << name;
    }
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char(' ')).toStdString();
    for (const QString &name : std::as_const(expected))
        EXPECT_TRUE(registered.contains(name)) << name.toStdString();

    // Code 1: empty, and so the general text, unless the table gives one.
    for (const auto &group : Registrations) {
        for (const char *name : group) {
            QString text = QStringLiteral("Unknown error (");
            for (const TCodeText &c : FirstCodes) {
                if (qstrcmp(c.Operation, name) == 0)
                    text = str(c.Text);
            }
            if (text.endsWith(QLatin1Char('(')))
                text += QStringLiteral("1).");
            EXPECT_EQ(ErrorCodeText(str(name), 1), text) << name;
        }
    }
    for (const char *name : General)
        EXPECT_EQ(ErrorCodeText(str(name), 1), QStringLiteral("Unknown error (1).")) << name;

    for (const TFixedTexts &f : Fixed) {
        QStringList texts;
        for (const char *t : f.Texts)
            texts << str(t);
        EXPECT_EQ(ErrorTextsOf(str(f.Operation)), texts) << f.Operation;
    }
    for (const TCodeText &a : Added) {
        EXPECT_EQ(ErrorTextOf(str(a.Operation), a.Code), str(a.Text)) << a.Operation << " " << a.Code;
        QString text = str(a.Text).isEmpty() ? QStringLiteral("Unknown error (") : str(a.Text);
        if (text.endsWith(QLatin1Char('(')))
            text += QString::number(a.Code) + QStringLiteral(").");
        EXPECT_EQ(ErrorCodeText(str(a.Operation), a.Code), text) << a.Operation << " " << a.Code;
    }

    // No text is kept for a code from 1000 on: none is ever looked up.
    for (const QString &name : registered)
        EXPECT_LT(ErrorTextCount(name), 1000) << name.toStdString();

    // Operations no table registers read the missing-text message.
    for (const char *name : {"FunctionNumberAdd", "FunctionNumberChange", "ACallbackRuleTreatmentChange"}) {
        for (const int code : {1, 2, 3})
            EXPECT_EQ(ErrorCodeText(str(name), code),
                      QStringLiteral("Text missing for procedure %1 and error %2").arg(str(name)).arg(code));
    }
}
