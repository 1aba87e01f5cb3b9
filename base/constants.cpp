/*
 * Keeps keywords and captions in lists where position is the meaning: an enumeration value or
 * ordinal serves directly as the index. Keywords sit in function-local static lists, built on
 * first use and handed out by constant reference, while captions are stored as source texts and go
 * through the translator on request. The functions for single names pick one entry from these
 * lists, and DirAttributeIndex goes the other way, from a keyword to its position. Inserting or
 * moving an entry shifts the meaning of those behind it, and a caption table must change in step
 * with its keyword list.
 */
#include "constants.h"

#include <QCoreApplication>

namespace {

// Looks each text up under the context "Constants", the one the QT_TRANSLATE_NOOP marks use; under
// another context the lookup would miss and give back the English source text.
QStringList Translated(const char *const *texts, int count)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << QCoreApplication::translate("Constants", texts[i]);
    return out;
}

// The order is that of TCSourceType, so cstMail (6) finds "Email". The macro only marks a text for
// the translation tools and leaves the plain literal in the array; the lookup happens later, in
// Translated or CSourceTypeCaption.
const char *const SourceTypeCaptions[] = {
    QT_TRANSLATE_NOOP("Constants", "IVR calls"),
    QT_TRANSLATE_NOOP("Constants", "External inbound calls"),
    QT_TRANSLATE_NOOP("Constants", "External outbound calls"),
    QT_TRANSLATE_NOOP("Constants", "Internal calls"),
    QT_TRANSLATE_NOOP("Constants", "Inquiry calls within Quor"),
    QT_TRANSLATE_NOOP("Constants", "Inquiry calls outside Quor"),
    QT_TRANSLATE_NOOP("Constants", "Email"),
    QT_TRANSLATE_NOOP("Constants", "Callback"),
    QT_TRANSLATE_NOOP("Constants", "Campaign"),
    QT_TRANSLATE_NOOP("Constants", "Chat"),
    QT_TRANSLATE_NOOP("Constants", "Outbound SMS"),
};

// Runs parallel to DirAttributeNames: index 25 is "Town" here and "postalAddress" there. The ten
// "xxx" entries fill indexes 39 to 48, those of the wjCustomField names, and carry no translation
// mark. The declared size rejects an extra entry at compile time, but one too few would only leave
// a null pointer at the end.
const char *const AttributeCaptions[DirAttributeCount] = {
    QT_TRANSLATE_NOOP("Constants", "Activity"),
    QT_TRANSLATE_NOOP("Constants", "First name"),
    QT_TRANSLATE_NOOP("Constants", "Surname"),
    QT_TRANSLATE_NOOP("Constants", "Status"),
    QT_TRANSLATE_NOOP("Constants", "Activity comment"),
    QT_TRANSLATE_NOOP("Constants", "Activity expiry time"),
    QT_TRANSLATE_NOOP("Constants", "Phone number"),
    QT_TRANSLATE_NOOP("Constants", "Mobile"),
    QT_TRANSLATE_NOOP("Constants", "Home"),
    QT_TRANSLATE_NOOP("Constants", "Exchange"),
    QT_TRANSLATE_NOOP("Constants", "Pager"),
    QT_TRANSLATE_NOOP("Constants", "Email"),
    QT_TRANSLATE_NOOP("Constants", "Department"),
    QT_TRANSLATE_NOOP("Constants", "Display name"),
    QT_TRANSLATE_NOOP("Constants", "User ID"),
    QT_TRANSLATE_NOOP("Constants", "Title"),
    QT_TRANSLATE_NOOP("Constants", "Company"),
    QT_TRANSLATE_NOOP("Constants", "Office"),
    QT_TRANSLATE_NOOP("Constants", "Secretary"),
    QT_TRANSLATE_NOOP("Constants", "Fax"),
    QT_TRANSLATE_NOOP("Constants", "Street"),
    QT_TRANSLATE_NOOP("Constants", "PO Box"),
    QT_TRANSLATE_NOOP("Constants", "Postal code"),
    QT_TRANSLATE_NOOP("Constants", "Country"),
    QT_TRANSLATE_NOOP("Constants", "Region"),
    QT_TRANSLATE_NOOP("Constants", "Town"),
    QT_TRANSLATE_NOOP("Constants", "Manager"),
    QT_TRANSLATE_NOOP("Constants", "Notes"),
    QT_TRANSLATE_NOOP("Constants", "Work level"),
    QT_TRANSLATE_NOOP("Constants", "Custom work level"),
    QT_TRANSLATE_NOOP("Constants", "SIP URI"),
    QT_TRANSLATE_NOOP("Constants", "Source"),
    QT_TRANSLATE_NOOP("Constants", "Message address"),
    QT_TRANSLATE_NOOP("Constants", "Extension"),
    QT_TRANSLATE_NOOP("Constants", "Keyword"),
    QT_TRANSLATE_NOOP("Constants", "Secondary source"),
    QT_TRANSLATE_NOOP("Constants", "Room"),
    QT_TRANSLATE_NOOP("Constants", "Alternative extension 1"),
    QT_TRANSLATE_NOOP("Constants", "Alternative extension 2"),
    "xxx",
    "xxx",
    "xxx",
    "xxx",
    "xxx",
    "xxx",
    "xxx",
    "xxx",
    "xxx",
    "xxx",
    QT_TRANSLATE_NOOP("Constants", "Directory"),
    QT_TRANSLATE_NOOP("Constants", "Role"),
    QT_TRANSLATE_NOOP("Constants", "Primary line"),
    QT_TRANSLATE_NOOP("Constants", "Field 1"),
    QT_TRANSLATE_NOOP("Constants", "Field 2"),
    QT_TRANSLATE_NOOP("Constants", "Field 3"),
    QT_TRANSLATE_NOOP("Constants", "Field 4"),
    QT_TRANSLATE_NOOP("Constants", "Field 5"),
    QT_TRANSLATE_NOOP("Constants", "Field 6"),
    QT_TRANSLATE_NOOP("Constants", "Voice mail"),
};

} // namespace

const QStringList &RQObjectTypeNames()
{
    // A keyword can differ from its enumerator's name: otTask (5) is "errand" and otCbAppt (6) is
    // "apptSchedule".
    static const QStringList names = {"domain",    "agent",  "skill",       "group",
                                      "quicktext", "errand", "apptSchedule"};
    return names;
}

QString RQObjectTypeName(TRQObjectType type)
{
    // value() gives an empty string for an ordinal outside the list, where at() would require a
    // valid index.
    return RQObjectTypeNames().value(int(type));
}

const QStringList &CSourceTypeNames()
{
    // Same count and order as SourceTypeCaptions: index 3 is "agentToAgent" here and "Internal
    // calls" there.
    static const QStringList names = {
        "ivr",         "inbound",  "outbound", "agentToAgent", "consultAgent", "consultOutbound",
        "emailserver", "callback", "campaign", "chat",         "outboundSms"};
    return names;
}

QStringList CSourceTypeCaptions()
{
    // Built anew for each call, so a change of language shows at the next call; a static list
    // would keep the language of its first use.
    return Translated(SourceTypeCaptions, int(std::size(SourceTypeCaptions)));
}

QString CSourceTypeName(TCSourceType type)
{
    return CSourceTypeNames().value(int(type));
}

QString CSourceTypeCaption(TCSourceType type)
{
    const int i = int(type);
    // A plain array has no bounds check like QStringList::value, so an ordinal outside 0 to 10 is
    // caught here and gets an empty string, as in CSourceTypeName.
    if (i < 0 || i >= int(std::size(SourceTypeCaptions)))
        return QString();
    return QCoreApplication::translate("Constants", SourceTypeCaptions[i]);
}

const QStringList &UCSystemTypeNames()
{
    // The last keyword starts with a capital letter, which matters to a case-sensitive comparison.
    static const QStringList names = {"none", "ad", "ocs", "tolvik", "zqf", "vandro", "Lync"};
    return names;
}

const QStringList &AreaFilterNames()
{
    static const QStringList names = {"filterByOrg", "filterBySubarea", "filterByOrgAndAccess"};
    return names;
}

const QStringList &AgentAreaFilterNames()
{
    // Index 1 here is "filterByOrgAndAccess", which is index 2 in AreaFilterNames, so an ordinal
    // meant for one list must not be used with the other.
    static const QStringList names = {"filterByOrg", "filterByOrgAndAccess"};
    return names;
}

const QStringList &BoolTexts()
{
    // BoolToText relies on "false" standing at 0 and "true" at 1.
    static const QStringList names = {"false", "true"};
    return names;
}

const QStringList &AccessCodeTargetNames()
{
    static const QStringList names = {"dn", "ivr", "ivr_group"};
    return names;
}

const QStringList &CallRecordStateNames()
{
    static const QStringList names = {"open", "closed", "closing", "active", "paused"};
    return names;
}

const QStringList &DirAttributeNames()
{
    static const QStringList names = [] {
        QStringList n = {"presence",
                         "givenName",
                         "sn",
                         "status",
                         "presenceComment",
                         "presenceStopTime",
                         "telephoneNumber",
                         "mobile",
                         "homePhone",
                         "exchange",
                         "pager",
                         "mail",
                         "ou",
                         "cn",
                         "uid",
                         "title",
                         "o",
                         "office",
                         "secretaryPhone",
                         "facsimilePhoneNumber",
                         "street",
                         "postOfficeBox",
                         "postalCode",
                         "c",
                         "region",
                         "postalAddress",
                         "manager",
                         "notes",
                         "workLevel",
                         "customWorkLevel",
                         "sipUri",
                         "source",
                         "messageAddress",
                         "extension",
                         "keyword",
                         "secondarySource",
                         "room",
                         "altAnswPoint1",
                         "altAnswPoint2"};
        // Appends wjCustomField1 to wjCustomField10 behind the 39 names above, at indexes 39 to
        // 48; "directory" then follows at 49.
        for (int i = 1; i <= 10; ++i)
            n << QStringLiteral("wjCustomField%1").arg(i);
        n << "directory"
          << "role"
          << "preferredNumber"
          << "field1"
          << "field2"
          << "field3"
          << "field4"
          << "field5"
          << "field6"
          << "personalVoiceMail";
        return n;
    }();
    return names;
}

QStringList DirAttributeCaptions()
{
    return Translated(AttributeCaptions, DirAttributeCount);
}

quint8 DirAttributeIndex(const QString &name)
{
    const qsizetype i = DirAttributeNames().indexOf(name);
    // The highest index is 58, so narrowing to quint8 loses nothing and 255 cannot be mistaken for
    // a position. Callers have to test for 255 before they index a list with the result.
    return i < 0 ? quint8(255) : quint8(i);
}

QString BoolToText(bool value)
{
    return BoolTexts().at(value ? 1 : 0);
}

int BoolToInt(bool value)
{
    return value ? 1 : 0;
}

QString RQClipboardMimeType()
{
    return QStringLiteral("application/x-quor-admin-objects");
}
