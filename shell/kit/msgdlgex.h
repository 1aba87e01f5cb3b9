#pragma once

// MessageDlgEx: a modal message box like the standard one (icon, wrapped
// message, a row of standard buttons) with a check box under the message,
// such as "Don't show this message again", whose state goes back to the
// caller. The dialog stores nothing itself. Ctrl+C copies its whole text.
//
// Tests pre-answer the dialogs with MessageDlgExHook instead of showing them.

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button kinds in their order; a set of them is a 16-bit set, bit n for kind n.
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = quint16;
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn b)
{
    return TMsgDlgButtons(1u << b);
}
TMsgDlgButtons MsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons);

// Modal results of the buttons.
int MsgDlgBtnModalResult(TMsgDlgBtn b);
// "&Yes", "&No", "OK", ...
QString MsgDlgBtnCaption(TMsgDlgBtn b);
// "Warning", "Error", "Information", "Confirm", or the application's title.
QString MsgDlgCaption(TMsgDlgType type);

class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    TMessageForm(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                 const QString &checkHint, const QString &checkCaption, QWidget *parent = nullptr);

    QLabel *Image = nullptr; // nullptr for custom dialogs
    QLabel *Message;
    QCheckBox *Checked;
    QList<QPushButton *> Buttons;
    QPushButton *DefaultButton = nullptr;
    QPushButton *CancelButton = nullptr;

    // The text Ctrl+C puts on the clipboard.
    QString ClipboardText() const;
    int ModalResult() const { return FModalResult; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    int FModalResult = 2;
};

// Shows the dialog and returns the modal result of the button pressed (2 when
// it was closed otherwise); checked gets the check box's state at the end.
int MessageDlgEx(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                 int helpContext, bool &checked, const QString &checkHint, const QString &checkCaption);

// Test hook: while answers are queued, MessageDlgEx shows nothing, takes the
// next answer and records what it was asked.
class MessageDlgExHook
{
public:
    struct TAnswer
    {
        int Result = 2;
        bool Checked = false;
    };
    struct TAsked
    {
        QString Message;
        TMsgDlgType Type = mtCustom;
        TMsgDlgButtons Buttons = 0;
        QString CheckCaption;
    };
    static void SetNextAnswers(const QList<TAnswer> &answers);
    static QList<TAsked> Asked();
    // Runs While for every dialog the hook answers, as the dialog would be up: a test reads what the
    // window shows behind the question. Reset forgets it.
    static void SetWhileShown(std::function<void(const TAsked &)> While);
    static void Reset();
    static bool Intercept(const TAsked &asked, TAnswer &answer);
};
