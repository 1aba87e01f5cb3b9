#pragma once

// What the files of the client settings editor share: the small helpers that build and read its controls.

#include "agentapp/clientsettings.h"
#include "base/logger.h"
#include "shell/kit/groupbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace ClientSettingsParts {

inline const QString CsModule = QStringLiteral("TClientSettingsFrm");

// A grayed box reads as unchecked.
inline bool CsOn(const QCheckBox *Box)
{
    return Box->checkState() == Qt::Checked;
}

// Checked or unchecked without a click event, and no third state left behind.
inline void CsSetChecked(QCheckBox *Box, bool On)
{
    const QSignalBlocker block(Box);
    Box->setTristate(false);
    Box->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

// Typing in a signature keeps tab, line feed, carriage return, 32..126 and 160..255.
inline bool CsSignatureChar(QChar C)
{
    const ushort u = C.unicode();
    return u == 9 || u == 10 || u == 13 || (u >= 32 && u <= 126) || (u >= 160 && u <= 255);
}

// The area's own value as a whole number; otherwise 0 and a log line with the key and the text.
inline int CsWhole(const TSettingsList &List, const QString &Key)
{
    const QString text = List.Value(Key);
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        return v;
    if (List.FindSetting(Key))
        LogError(CsModule, QStringLiteral("LoadSettings"), QStringLiteral("Setting is not a whole number"),
                 {Key, text});
    return 0;
}

inline int CsIndexOfStored(const TSettingValueTable &Table, const QString &Value)
{
    for (int i = 0; i < Table.size(); ++i)
        if (Table[i].Stored.compare(Value, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

inline void CsSelectData(QComboBox *Box, const QVariant &Data)
{
    const QSignalBlocker block(Box);
    const int i = Box->findData(Data);
    Box->setCurrentIndex(i < 0 ? 0 : i);
}

// A dynamic group box whose contents stand in one inner widget (hidden with them when unchecked).
inline TDynGroupBox *CsDynBox(const QString &Caption, QWidget *Parent, QWidget **Inner)
{
    auto *box = new TDynGroupBox(Parent);
    box->SetCaption(Caption);
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(8, box->CaptionOffset() + 2, 8, 6);
    *Inner = new QWidget(box);
    outer->addWidget(*Inner);
    return box;
}

inline QGroupBox *CsBox(const QString &Caption, QWidget *Parent)
{
    auto *box = new QGroupBox(Caption, Parent);
    return box;
}

// A widget holding a grid of labels, controls and Propagate buttons.
inline QGridLayout *CsGrid(QWidget *Parent, QWidget **Grid)
{
    *Grid = new QWidget(Parent);
    auto *g = new QGridLayout(*Grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(2);
    return g;
}

// A setting's object name: "fme_", "ch_" ... and its key with ':' read as '_'.
inline QString CsName(const char *Prefix, const QString &Key)
{
    return QString::fromLatin1(Prefix) + QString(Key).replace(QLatin1Char(':'), QLatin1Char('_'));
}

} // namespace ClientSettingsParts
