// The dialog that asks for the name of a copy of a chat entrance.
#pragma once

#include "shell/kit/standardform.h"

class QLabel;
class QLineEdit;

class TChatEntranceCopy : public TStandardForm
{
    Q_OBJECT
public:
    explicit TChatEntranceCopy(QWidget *Owner = nullptr);

    // The name typed for the copy of Name; empty after Cancel.
    QString AskName(const QString &Name);

    QLabel *lblHeading;
    QLabel *lblWarning;
    QLabel *lblName;
    QLineEdit *edtName;

private:
    void edtNameChange();
};
