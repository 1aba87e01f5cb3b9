#include "messagedialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <utility>

namespace {

bool GHookActive = false;
bool GUnattended = false;
quint64 GBoxesAsked = 0;
QList<QMessageBox::StandardButton> GQueuedAnswers;
QList<MessageBoxHook::TShownBox> GShownBoxes;
std::function<void(const MessageBoxHook::TShownBox &)> GWhileShown;

QString Tr(const char *text)
{
    return QCoreApplication::translate("MessageDialogs", text);
}

QString ButtonTextWithoutMnemonics(QString caption)
{
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(u'&');
    caption.replace(u'\x01', u'&');
    return caption;
}

QMessageBox::StandardButton FirstOf(QMessageBox::StandardButtons buttons,
                                    std::initializer_list<QMessageBox::StandardButton> order)
{
    for (QMessageBox::StandardButton b : order) {
        if (buttons.testFlag(b))
            return b;
    }
    return QMessageBox::NoButton;
}

// The button that answers Escape or closing the box: the one that changes nothing. Cancel first (a
// question with Cancel leaves everything as it was), then Retry (the window stays to be edited), then No
// (a yes/no question answered no), then OK (a box with nothing else).
QMessageBox::StandardButton EscapeButtonOf(QMessageBox::StandardButtons buttons)
{
    return FirstOf(buttons, {QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::No, QMessageBox::Ok});
}

// The answer while no one is there: the window must be able to close, so a question about unsaved
// changes is answered No (they are not saved), not Cancel (which would keep the window open for ever).
QMessageBox::StandardButton UnattendedAnswerOf(QMessageBox::StandardButtons buttons)
{
    return FirstOf(buttons, {QMessageBox::Retry, QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok});
}

// The text with one line break for each of its line ends, whichever way it was written ("\r\n", "\n\r",
// "\r" or "\n"): a plain-text box would show a CR beside an LF as a break of its own, an empty line.
QString OneBreakPerLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') {
            shown += c;
            continue;
        }
        shown += QLatin1Char('\n');
        if (i + 1 < text.size() && text.at(i + 1) != c && (text.at(i + 1) == u'\r' || text.at(i + 1) == u'\n'))
            ++i;
    }
    return shown;
}

} // namespace

QMessageBox::StandardButton RunMessageBox(QMessageBox::Icon icon, const QString &text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    ++GBoxesAsked;
    MessageBoxHook::TShownBox shown;
    shown.Icon = icon;
    shown.Text = text;
    shown.Buttons = buttons;
    shown.DefaultButton = defaultButton;
    if (MessageBoxHook::Intercept(shown))
        return shown.Answer;
    if (GUnattended) {
        const QMessageBox::StandardButton answer = UnattendedAnswerOf(buttons);
        return answer != QMessageBox::NoButton ? answer : defaultButton;
    }

    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), OneBreakPerLine(text), buttons,
                    MessageBoxOwner());
    // Texts may come from a server: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    const QMessageBox::StandardButton escape = EscapeButtonOf(buttons);
    if (escape != QMessageBox::NoButton)
        box.setEscapeButton(escape);
    box.exec();
    const QMessageBox::StandardButton answer = box.standardButton(box.clickedButton());
    return answer == QMessageBox::NoButton ? escape : answer;
}

QWidget *MessageBoxOwner()
{
    const auto usable = [](QWidget *w) {
        return w && w->isVisible() && !w->isMinimized() && !(w->windowType() == Qt::Popup) &&
               !(w->windowType() == Qt::ToolTip);
    };
    if (QWidget *modal = QApplication::activeModalWidget(); usable(modal))
        return modal;
    if (QWidget *active = QApplication::activeWindow(); usable(active))
        return active;
    if (QWidget *focus = QApplication::focusWidget(); focus && usable(focus->window()))
        return focus->window();
    return nullptr;
}

void SetBoxesUnattended(bool unattended)
{
    GUnattended = unattended;
}

bool BoxesUnattended()
{
    return GUnattended;
}

quint64 BoxesAsked()
{
    return GBoxesAsked;
}

void ShowInfo(const QString &text)
{
    RunMessageBox(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool AskYesNo(const QString &text)
{
    return RunMessageBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

bool AskOkCancel(const QString &text)
{
    return RunMessageBox(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel,
                         QMessageBox::Ok) == QMessageBox::Ok;
}

bool AskDiscardChanges(const QString &message)
{
    // The captions the box itself shows on its two buttons.
    QMessageBox captions;
    captions.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry);
    const QString abortText = ButtonTextWithoutMnemonics(captions.button(QMessageBox::Abort)->text());
    const QString retryText = ButtonTextWithoutMnemonics(captions.button(QMessageBox::Retry)->text());
    const QString text = message + u'\n' +
                         Tr("[%1] closes the window and discards any changes,\n"
                            "[%2] keeps the window to let you edit the data and try again.")
                             .arg(abortText, retryText);
    return RunMessageBox(QMessageBox::Question, text, QMessageBox::Abort | QMessageBox::Retry,
                         QMessageBox::Retry) == QMessageBox::Abort;
}

// --- Test hook --------------------------------------------------------------------------------------

void MessageBoxHook::SetNextAnswers(const QList<QMessageBox::StandardButton> &answers)
{
    GHookActive = true;
    GQueuedAnswers = answers;
}

void MessageBoxHook::Activate()
{
    GHookActive = true;
}

bool MessageBoxHook::IsActive()
{
    return GHookActive;
}

int MessageBoxHook::PendingAnswers()
{
    return int(GQueuedAnswers.size());
}

QList<MessageBoxHook::TShownBox> MessageBoxHook::Shown()
{
    return GShownBoxes;
}

QStringList MessageBoxHook::ShownTexts()
{
    QStringList texts;
    for (const TShownBox &box : GShownBoxes)
        texts.append(box.Text);
    return texts;
}

void MessageBoxHook::SetWhileShown(std::function<void(const TShownBox &)> While)
{
    GWhileShown = std::move(While);
}

void MessageBoxHook::Reset()
{
    GHookActive = false;
    GWhileShown = nullptr;
    GQueuedAnswers.clear();
    GShownBoxes.clear();
}

bool MessageBoxHook::Intercept(TShownBox &box)
{
    if (!GHookActive)
        return false;
    if (GWhileShown)
        GWhileShown(box);
    if (!GQueuedAnswers.isEmpty()) {
        box.Answer = GQueuedAnswers.takeFirst();
        box.Queued = true;
        if (box.Answer == Escape) {
            box.Escaped = true;
            const QMessageBox::StandardButton escape = EscapeButtonOf(box.Buttons);
            box.Answer = escape != QMessageBox::NoButton ? escape : box.DefaultButton;
        }
    } else {
        box.Answer = box.DefaultButton;
        box.Queued = false;
    }
    GShownBoxes.append(box);
    return true;
}
