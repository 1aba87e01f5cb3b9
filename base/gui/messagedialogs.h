// The message boxes every form uses to talk to the user: information, yes/no, OK/cancel and the
// discard-changes question. All are modal, centred on the active window, without help.
//
// Widget tests never let a box block: MessageBoxHook answers the next boxes in advance and records
// every box that was asked for.
//
//     MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
//     dialog.btnOk->click();                        // asks AskYesNo(...), answered Yes
//     QCOMPARE(MessageBoxHook::ShownTexts(), {"Save the changes?"});
//     MessageBoxHook::Reset();
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

#include <concepts>
#include <functional>
#include <type_traits>

// Information icon, OK.
void ShowInfo(const QString &text);
// Question icon, Yes and No; true on Yes.
bool AskYesNo(const QString &text);
// Question icon, OK and Cancel; true on OK.
bool AskOkCancel(const QString &text);
// The message, a line break and an explanation of the two buttons; question icon, Abort and Retry with
// Retry the default. True when the user chose Abort (discard the changes and close).
bool AskDiscardChanges(const QString &message);

// The formatted forms: the format holds %1, %2, ... and is filled in one pass, so an argument's own text is
// never read as a placeholder. Arguments: texts, numbers, characters.
//     ShowInfoFmt(QObject::tr("Your password expires in %1 days."), days);
template <typename... Args> void ShowInfoFmt(const QString &format, const Args &...args);
template <typename... Args> bool AskYesNoFmt(const QString &format, const Args &...args);
template <typename... Args> bool AskOkCancelFmt(const QString &format, const Args &...args);

// The box every routine above goes through. Returns the button chosen (the escape button when the box was
// closed otherwise: Cancel, else Retry, else No, else OK).
QMessageBox::StandardButton RunMessageBox(QMessageBox::Icon icon, const QString &text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton);

// The window a box belongs to, which it opens over: the modal window being worked in (whether or not the
// window system made it active: without a window manager nothing does), else the active window, else the
// window of the control with the focus; none when no window is shown.
QWidget *MessageBoxOwner();

// While the program ends by itself (the system asked it to, its connection was lost) no one is there to
// answer: every box gives at once the answer Escape would give (the default when it has none), so
// nothing is done that the user did not choose, and is not shown.
void SetBoxesUnattended(bool unattended);
bool BoxesUnattended();

// How many boxes were asked since the program started (answered by the user, the hook or unattended): a
// caller sees whether a question came between two moments.
quint64 BoxesAsked();

// Test hook: while active, no box is shown. Each box takes the next of the queued answers, or its default
// button when the queue is empty, and is recorded.
class MessageBoxHook
{
public:
    struct TShownBox
    {
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QString Text;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButton Answer = QMessageBox::NoButton;
        bool Queued = false; // the answer came from the queue (else it is the default button)
        bool Escaped = false; // answered as Escape (or the close box) answers it
    };

    // Queued as an answer: the box is answered as Escape or its close box answer it (Cancel, else Retry,
    // else No, else OK).
    static constexpr QMessageBox::StandardButton Escape = QMessageBox::StandardButton(0x200);

    // Activates the hook and queues answers for the next boxes (replacing answers still queued).
    static void SetNextAnswers(const QList<QMessageBox::StandardButton> &answers);
    // Activates the hook without queued answers: every box takes its default button.
    static void Activate();
    static bool IsActive();
    // Answers still queued.
    static int PendingAnswers();
    // Boxes asked for since the last Reset, in order.
    static QList<TShownBox> Shown();
    static QStringList ShownTexts();
    // Runs While for every box the hook answers, as the box would be up (before its answer is taken): a
    // test reads what the window shows behind the question. Reset forgets it.
    static void SetWhileShown(std::function<void(const TShownBox &)> While);
    // Deactivates the hook and forgets queued answers, recorded boxes and the While of SetWhileShown.
    static void Reset();

    // Used by RunMessageBox: when active, records the box and gives its answer.
    static bool Intercept(TShownBox &box);
};

// --- Template implementations -----------------------------------------------------------------------

namespace messagedialogs_detail {
inline QString ArgText(const QString &s)
{
    return s;
}
inline QString ArgText(const char *s)
{
    return QString::fromUtf8(s);
}
inline QString ArgText(QChar c)
{
    return QString(c);
}
template <typename T>
requires std::is_arithmetic_v<T> QString ArgText(T v)
{
    if constexpr (std::is_same_v<T, bool>)
        return v ? QStringLiteral("True") : QStringLiteral("False");
    else
        return QString::number(v);
}
template <typename... Args> QString Format(const QString &format, const Args &...args)
{
    if constexpr (sizeof...(Args) == 0)
        return format;
    else
        return format.arg(ArgText(args)...);
}
} // namespace messagedialogs_detail

template <typename... Args> void ShowInfoFmt(const QString &format, const Args &...args)
{
    ShowInfo(messagedialogs_detail::Format(format, args...));
}

template <typename... Args> bool AskYesNoFmt(const QString &format, const Args &...args)
{
    return AskYesNo(messagedialogs_detail::Format(format, args...));
}

template <typename... Args> bool AskOkCancelFmt(const QString &format, const Args &...args)
{
    return AskOkCancel(messagedialogs_detail::Format(format, args...));
}
