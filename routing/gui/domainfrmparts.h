#pragma once

// What the files of the queue editor share: the captions and texts of its cells, its rows as queues, and
// the small helpers of its editors.

#include "domainfrm.h"
#include "model/domain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QStringList>

#include <functional>

namespace DomainForm {

inline const QStringList &DmfAnnounceTexts()
{
    static const QStringList texts{QStringLiteral("None"), QStringLiteral("Flash"),
                                   QStringLiteral("Dialogue")};
    return texts;
}

inline const QString DmfCreateNew = QStringLiteral("[Create new]");
inline const QString DmfUnlimited = QStringLiteral("Unlimited");

inline const char *const DmfCaptions[diCount] = {"Service",
                                                 "Queue or waiting list",
                                                 "Sorting order",
                                                 "Agent order",
                                                 "Announce",
                                                 "Prio",
                                                 "Weight",
                                                 "Subareas",
                                                 "Short name",
                                                 "Skills constraint",
                                                 "Max callbacks",
                                                 "Collaborating queue or waiting list",
                                                 "Available for call and place in queue",
                                                 "Description",
                                                 "Task type for place in queue",
                                                 "Agent count",
                                                 "Caller ID"};

inline QString DmfCaption(TDataItemType Item)
{
    return QString::fromLatin1(DmfCaptions[Item]);
}

inline TDomain &DmfDomain(TRQObject &Obj)
{
    return static_cast<TDomain &>(Obj);
}

inline const TDomain &DmfDomain(const TRQObject &Obj)
{
    return static_cast<const TDomain &>(Obj);
}

// A whole number of the text; Fallback when it is none.
inline int DmfNumber(const QString &Text, int Fallback)
{
    bool ok = false;
    const int n = Text.trimmed().toInt(&ok);
    return ok ? n : Fallback;
}

// The characters typing keeps in an edit: the others are removed (with a beep).
inline void DmfFilterTyping(QLineEdit *Edit, const std::function<bool(QChar)> &Keep)
{
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, Keep](const QString &Text) {
        QString kept;
        for (QChar c : Text)
            if (Keep(c))
                kept += c;
        if (kept != Text) {
            QApplication::beep();
            const int pos = Edit->cursorPosition() - int(Text.size() - kept.size());
            Edit->setText(kept);
            Edit->setCursorPosition(qMax(0, pos));
        }
    });
}

// The list of a drop-down opens as wide as its widest item.
// The editor's item that a written text names: the chosen one when it shows that text (display names
// need not be unique), else the first that does; -1 for none.
inline int DmfChosenIndex(const QComboBox *Combo, const QString &Text)
{
    if (Combo->currentIndex() >= 0 && Combo->currentText() == Text)
        return Combo->currentIndex();
    return Combo->findText(Text);
}

inline void DmfWidenDropDown(QComboBox *Combo)
{
    QAbstractItemView *view = Combo->view();
    view->setMinimumWidth(view->sizeHintForColumn(0) + view->verticalScrollBar()->sizeHint().width());
}

} // namespace DomainForm
