/*
 * Asks for a name in a modal dialog and hands the text back; the copying itself is left to the
 * caller. AskName fills the field and runs the dialog, while each change of the text passes
 * through edtNameChange, which decides whether OK can be pressed.
 */
#include "chatentrancecopyfrm.h"

#include "channels/chatentrance.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TChatEntranceCopy::TChatEntranceCopy(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ChatEntranceCopy"));
    setWindowTitle(QStringLiteral("Copying of chat entrance"));
    auto *layout = new QVBoxLayout(pnlMain);
    lblHeading = new QLabel(QStringLiteral("Important note."), pnlMain);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    QFont bold = lblHeading->font();
    bold.setBold(true);
    lblHeading->setFont(bold);
    layout->addWidget(lblHeading);
    lblWarning = new QLabel(QStringLiteral("This will copy all settings of the selected chat entrance, except for opening "
                                           "hours set on the entrance.\r\nClicking OK creates a copy directly in the "
                                           "database."),
                            pnlMain);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    layout->addWidget(lblWarning);
    lblName = new QLabel(QStringLiteral("Name of new chat entry"), pnlMain);
    lblName->setObjectName(QStringLiteral("lblName"));
    layout->addWidget(lblName);
    edtName = new QLineEdit(pnlMain);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(80);
    lblName->setBuddy(edtName);
    layout->addWidget(edtName);
    layout->addStretch(1);
    btnOK->setDefault(true);
    connect(edtName, &QLineEdit::textChanged, this, [this] { edtNameChange(); });
    resize(420, 190);
}

// ValidGuiName also fills err, so the tooltip explains why OK is disabled.
void TChatEntranceCopy::edtNameChange()
{
    QString err;
    btnOK->setEnabled(TChatEntrance::ValidGuiName(edtName->text(), err));
    edtName->setToolTip(err);
}

QString TChatEntranceCopy::AskName(const QString &Name)
{
    setWindowTitle(QStringLiteral("Copying of ") + Name);
    edtName->setText(Name);
    // Must follow setText, whose change signal runs edtNameChange and would enable OK for the
    // unchanged name. The user thus has to edit the text before it can be accepted.
    btnOK->setEnabled(false);
    edtName->setToolTip(QString());
    if (!IsOkResult(exec()))
        return QString();
    return edtName->text();
}
