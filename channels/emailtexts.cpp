/*
 * Converts between the stored texts of mail account settings and their enum values, using one
 * fixed table per setting in which the position is the value.
 */
#include "emailtexts.h"

namespace {

QString TextAt(const QStringList &Table, int Index)
{
    // Covers the -1 of a failed lookup as well as an index past the end.
    return Index >= 0 && Index < Table.size() ? Table.at(Index) : QString();
}

} // namespace

const QStringList &SmtpMethodTexts()
{
    static const QStringList texts = {QStringLiteral("login"), QStringLiteral("plain"), QStringLiteral("cram-md5")};
    return texts;
}

const QStringList &EmailServerTypeTexts()
{
    // The order must match TEmailServerType: "workItem" at index 1 is seWorkItem.
    static const QStringList texts = {QStringLiteral("email"), QStringLiteral("workItem"), QStringLiteral("all")};
    return texts;
}

const QStringList &WorkItemTypeTexts()
{
    static const QStringList texts = {QString(), QStringLiteral("facebook")};
    return texts;
}

// Case counts: "plain" gives 1, "PLAIN" gives -1.
int SmtpMethodOf(const QString &Text) { return int(SmtpMethodTexts().indexOf(Text)); }
int EmailServerTypeOf(const QString &Text) { return int(EmailServerTypeTexts().indexOf(Text)); }
int WorkItemTypeOf(const QString &Text) { return int(WorkItemTypeTexts().indexOf(Text)); }

QString SmtpMethodText(int Method) { return TextAt(SmtpMethodTexts(), Method); }
QString EmailServerTypeText(int Type) { return TextAt(EmailServerTypeTexts(), Type); }
QString WorkItemTypeText(int Type) { return TextAt(WorkItemTypeTexts(), Type); }
