// The text tables of e-mail and work-item accounts: each value's text as the
// server stores it, looked up exactly (case-sensitive).
#pragma once

#include <QString>
#include <QStringList>

// How an SMTP server is authenticated against.
enum TSmtpMethod { smLogin, smPlain, smCramMd5 };
// The kind of server node (and, as a filter, seAll for both).
enum TEmailServerType { seEmail, seWorkItem, seAll };
// The kind of work-item account.
enum TWorkItemType { wiNone, wiFacebook };

const QStringList &SmtpMethodTexts();     // "login", "plain", "cram-md5"
const QStringList &EmailServerTypeTexts(); // "email", "workItem", "all"
const QStringList &WorkItemTypeTexts();    // "", "facebook"

// The index of a text in its table; -1 for a text the table lacks.
int SmtpMethodOf(const QString &Text);
int EmailServerTypeOf(const QString &Text);
int WorkItemTypeOf(const QString &Text);

// The text of an index; empty for an index outside the table.
QString SmtpMethodText(int Method);
QString EmailServerTypeText(int Type);
QString WorkItemTypeText(int Type);
