#include "errortexts.h"

#include "exceptions.h"

#include <QHash>

#include <mutex>

namespace {

struct TErrorTextRegistry
{
    std::mutex Lock;
    QHash<QString, QStringList> Texts; // key: the name in lower case

    TErrorTextRegistry() {}
};

TErrorTextRegistry &Registry()
{
    static TErrorTextRegistry registry;
    return registry;
}

} // namespace

QString ErrorCodeText(const QString &procName, int code)
{
    if (code == 1000)
        return QStringLiteral("User is not authorized for this operation.");
    if (code == 2000)
        return QStringLiteral("The database is currently blocked due to maintenance.");
    QString text;
    if (code > 0) {
        TErrorTextRegistry &reg = Registry();
        std::lock_guard<std::mutex> guard(reg.Lock);
        auto it = code < 1000 ? reg.Texts.constFind(procName.toLower()) : reg.Texts.constEnd();
        if (it == reg.Texts.constEnd())
            return QStringLiteral("Text missing for procedure %1 and error %2").arg(procName, QString::number(code));
        if (code > it->size())
            text = QStringLiteral("Unknown error for procedure %1 (").arg(procName);
        else
            text = it->at(code - 1);
    }
    if (text.isEmpty())
        text = QStringLiteral("Unknown error (");
    if (text.endsWith(QLatin1Char('(')))
        text += QString::number(code) + QStringLiteral(").");
    return text;
}

void RegisterErrorTexts(const QString &procName, const QStringList &texts)
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    const QString key = procName.toLower();
    if (reg.Texts.contains(key))
        throw ERQException(QStringLiteral("ErrorCodes"), QStringLiteral("RegisterErrorTexts"),
                           QStringLiteral("Error codes for %1 already exist. Duplicates not allowed.").arg(procName));
    reg.Texts.insert(key, texts);
}

void AddErrorTexts(const QString &procName, const QStringList &texts)
{
    RegisterErrorTexts(procName, texts);
}

void RegisterErrorTextsFor(const QStringList &procNames, const QStringList &texts)
{
    for (const QString &name : procNames)
        RegisterErrorTexts(name, texts);
}

void SetErrorText(const QString &procName, int code, const QString &text)
{
    if (code < 1)
        return;
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    QStringList &list = reg.Texts[procName.toLower()];
    while (list.size() < code)
        list.append(QString());
    list[code - 1] = text;
}

bool HasErrorTexts(const QString &procName)
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    return reg.Texts.contains(procName.toLower());
}

QStringList ErrorTextsOf(const QString &procName)
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    return reg.Texts.value(procName.toLower());
}

int ErrorTextOperationCount()
{
    TErrorTextRegistry &reg = Registry();
    std::lock_guard<std::mutex> guard(reg.Lock);
    return int(reg.Texts.size());
}
