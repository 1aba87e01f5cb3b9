#include "ipv4edit.h"

#include <QStringList>

TIPv4Edit::TIPv4Edit(QWidget *Parent) : QLineEdit(Parent)
{
    setInputMask(QStringLiteral("099.099.099.099; "));
}

QString TIPv4Edit::Address() const
{
    return text().remove(QLatin1Char(' '));
}

void TIPv4Edit::SetAddress(const QString &Address)
{
    // Put in as typed: a dot moves on to the next part, as it does under the keys.
    clear();
    setCursorPosition(0);
    for (const QChar c : Address.trimmed())
        insert(QString(c));
    setCursorPosition(0);
}

QString TIPv4Edit::MaskText(const QString &Address)
{
    const QStringList parts = Address.split(QLatin1Char('.'));
    QStringList padded;
    for (int i = 0; i < 4; ++i)
        padded << (i < parts.size() ? parts.at(i).trimmed().left(3) : QString()).leftJustified(3, QLatin1Char(' '));
    return padded.join(QLatin1Char('.'));
}
