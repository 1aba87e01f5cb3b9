#pragma once

// What the callback appointment window's files share: the day the window takes as today, and a day or week
// frame under its caption.

#include "cbapptframe.h"

#include "base/datetime.h"

#include <QBoxLayout>
#include <QLabel>

inline TDateTime CBApptToday()
{
    return DateOf(Now());
}

// Caption (named CaptionName) over a new frame (named FrameName) of one day or a week, both added to
// Column, the frame taking its height.
inline TCBApptFrame *CBApptCaptionedFrame(QWidget *Parent, QBoxLayout *Column, QLabel *&Caption,
                                          const QString &Text, const QString &CaptionName,
                                          const QString &FrameName, bool SingleDay)
{
    Caption = new QLabel(Text, Parent);
    Caption->setObjectName(CaptionName);
    auto *frame = new TCBApptFrame(Parent);
    frame->setObjectName(FrameName);
    frame->SetSingleDay(SingleDay);
    Column->addWidget(Caption);
    Column->addWidget(frame, 1);
    return frame;
}
