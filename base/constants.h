// Keyword tables through which the administration client names things in its requests to the server and in
// stored settings, each in the order of the enumeration (or ordinal) that indexes it, with the captions that
// go with some of them; Boolean conversions; the directory-attribute lookup; the private clipboard format.
#pragma once

#include <QString>
#include <QStringList>

// Kinds of objects that belong to organisation sub-areas.
enum TRQObjectType { otDomain, otAgent, otSkill, otGroup, otQuicktext, otTask, otCbAppt };
// The server's object_class_name of each TRQObjectType, by ordinal.
const QStringList &RQObjectTypeNames();
QString RQObjectTypeName(TRQObjectType type);

// Contact source types (kinds of contact).
enum TCSourceType {
    cstIVR,
    cstInbound,
    cstOutbound,
    cstAgent2Agent,
    cstConsultAgent,
    cstConsultOut,
    cstMail,
    cstCallback,
    cstCampaign,
    cstChat,
    cstSMS
};
const QStringList &CSourceTypeNames();
// The captions, translated at the time of the call.
QStringList CSourceTypeCaptions();
QString CSourceTypeName(TCSourceType type);
QString CSourceTypeCaption(TCSourceType type);

// Unified-communications system types by ordinal 0 to 6: "none", "ad", "ocs", "tolvik", "zqf", "vandro",
// "Lync".
const QStringList &UCSystemTypeNames();

// Area filters of area-bound requests: 0 "filterByOrg", 1 "filterBySubarea", 2 "filterByOrgAndAccess".
const QStringList &AreaFilterNames();
// The agent and group-skill lists: 0 "filterByOrg", 1 "filterByOrgAndAccess".
const QStringList &AgentAreaFilterNames();

// "false", "true".
const QStringList &BoolTexts();
// Access-code target types: 0 "dn", 1 "ivr", 2 "ivr_group".
const QStringList &AccessCodeTargetNames();
// Call-record states: 0 "open", 1 "closed", 2 "closing", 3 "active", 4 "paused".
const QStringList &CallRecordStateNames();

// Directory attributes, 59 names indexed 0 to 58, with the caption at the same index.
constexpr int DirAttributeCount = 59;
const QStringList &DirAttributeNames();
QStringList DirAttributeCaptions();
// Index of the name (exact, case-sensitive, first match), 255 when absent.
quint8 DirAttributeIndex(const QString &name);

QString BoolToText(bool value); // "false" or "true", as servers expect
int BoolToInt(bool value);      // 0 or 1

// The clipboard format under which the dialogue-flow editor copies and pastes its objects.
QString RQClipboardMimeType();
