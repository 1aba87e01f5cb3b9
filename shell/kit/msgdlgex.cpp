/*
 * Builds a modal message box with a check box, runs it and brings back the answer. MessageDlgEx
 * first offers the question to the test hook, then builds a TMessageForm and either takes the
 * answer Escape would give or runs the form until a button calls done(). The form works out its
 * whole layout once, in the constructor, from font metrics. Captions, results and object names sit
 * in tables indexed by TMsgDlgBtn, so their order must follow that enum. The hook's state is
 * static and lasts from one dialog to the next.
 */
#include "msgdlgex.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <utility>

namespace {

// Must equal the number of TMsgDlgBtn values: it sizes the tables below and bounds each loop over
// a button set. TMsgDlgButtons has 16 bits, so no more than 16 kinds fit.
constexpr int ButtonKindCount = 12;

QList<MessageDlgExHook::TAnswer> &HookAnswers()
{
    static QList<MessageDlgExHook::TAnswer> answers;
    return answers;
}

std::function<void(const MessageDlgExHook::TAsked &)> &HookWhileShown()
{
    static std::function<void(const MessageDlgExHook::TAsked &)> whileShown;
    return whileShown;
}

QList<MessageDlgExHook::TAsked> &HookAsked()
{
    static QList<MessageDlgExHook::TAsked> asked;
    return asked;
}

// Gives a caption as it looks on the button: a single & marks the shortcut letter and is dropped,
// && stands for one real &. "N&o to All" becomes "No to All", "A && B" becomes "A & B", and a lone
// & at the end vanishes.
QString WithoutAmpersands(QString caption)
{
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                out += QLatin1Char('&'), ++i;
            continue;
        }
        out += caption[i];
    }
    return out;
}

} // namespace

TMsgDlgButtons MsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
{
    TMsgDlgButtons set = 0;
    for (TMsgDlgBtn b : buttons)
        set |= MsgDlgButton(b);
    return set;
}

int MsgDlgBtnModalResult(TMsgDlgBtn b)
{
    // In enum order: mbYes gives 6, mbOK 1, mbCancel 2. The 0 of mbHelp tells the click handler to
    // keep the form open, so a button that closes it cannot use 0.
    static const int results[ButtonKindCount] = {6, 7, 1, 2, 3, 4, 5, 12, 13, 14, 0, 8};
    return b >= 0 && b < ButtonKindCount ? results[b] : 0;
}

QString MsgDlgBtnCaption(TMsgDlgBtn b)
{
    static const char *captions[ButtonKindCount] = {"&Yes",       "&No",         "OK",      "Cancel",
                                                    "&Abort",     "&Retry",      "&Ignore", "&All",
                                                    "N&o to All", "Yes to &All", "&Help",   "&Close"};
    return b >= 0 && b < ButtonKindCount ? QString::fromLatin1(captions[b]) : QString();
}

QString MsgDlgCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    case mtCustom:
        break;
    }
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

// Lays the form out by hand, without a QLayout, in an order that matters: font, sizes measured
// with it, fixed client size, then the children's places. The check box is created before the
// client size is known because its size hint goes into the height.
TMessageForm::TMessageForm(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons,
                           TMsgDlgBtn defaultButton, const QString &checkHint, const QString &checkCaption,
                           QWidget *parent)
    : QDialog(parent ? parent : MessageBoxOwner())
{
    setWindowTitle(MsgDlgCaption(type));
    setFont(QApplication::font("QMessageBox"));
    setWindowFlags((windowFlags() | Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowContextHelpButtonHint);

    const QFontMetrics fm(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Average letter width and font height scale the layout: a horizontal unit is a quarter of the
    // first, a vertical unit an eighth of the second. With 6 and 16 pixels, hu(50) is 75 and
    // vu(14) is 28.
    const double avgWidth = fm.horizontalAdvance(letters) / 52.0;
    const int height = fm.height();
    const auto hu = [avgWidth](int units) { return qRound(units * avgWidth / 4.0); };
    const auto vu = [height](int units) { return qRound(units * height / 8.0); };
    const int hMargin = hu(8);
    const int vMargin = vu(8);
    const int hSpacing = hu(10);
    const int vSpacing = vu(10);
    const int buttonSpacing = hu(4);
    const int buttonHeight = vu(14);
    int buttonWidth = hu(50);
    // One width serves the whole row: the widest caption present plus 8 pixels, but not less than
    // 50 units.
    for (int b = 0; b < ButtonKindCount; ++b) {
        if (buttons & MsgDlgButton(TMsgDlgBtn(b)))
            buttonWidth = qMax(buttonWidth,
                               fm.horizontalAdvance(WithoutAmpersands(MsgDlgBtnCaption(TMsgDlgBtn(b)))) + 8);
    }

    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (type) {
    case mtWarning:
        icon = QStyle::SP_MessageBoxWarning;
        break;
    case mtError:
        icon = QStyle::SP_MessageBoxCritical;
        break;
    case mtInformation:
        icon = QStyle::SP_MessageBoxInformation;
        break;
    case mtConfirmation:
        icon = QStyle::SP_MessageBoxQuestion;
        break;
    case mtCustom:
        break;
    }

    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    // The text wraps at half the available screen width. The height of 0 sets no limit, as
    // boundingRect returns the height the wrapped text needs.
    QRect textRect = fm.boundingRect(QRect(0, 0, screenWidth / 2, 0),
                                     Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft, msg);
    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    if (icon != QStyle::SP_CustomBase) {
        iconTextWidth += hSpacing + 32;
        iconTextHeight = qMax(iconTextHeight, 32);
    }

    Checked = new QCheckBox(checkCaption, this);
    Checked->setObjectName(QStringLiteral("Checked"));
    Checked->setToolTip(checkHint);
    Checked->setChecked(false);
    // Without a caption there is nothing to tick: no box, and no room kept for it.
    Checked->setVisible(!checkCaption.isEmpty());
    const int checkHeight = checkCaption.isEmpty() ? 0 : Checked->sizeHint().height();

    int buttonCount = 0;
    for (int b = 0; b < ButtonKindCount; ++b)
        buttonCount += (buttons & MsgDlgButton(TMsgDlgBtn(b))) ? 1 : 0;
    const int buttonGroupWidth =
        buttonCount > 0 ? buttonWidth * buttonCount + buttonSpacing * (buttonCount - 1) : 0;
    const int clientWidth = qMax(buttonGroupWidth, iconTextWidth) + hMargin * 2;
    const int clientHeight = iconTextHeight + buttonHeight + vSpacing + vMargin * 3 + checkHeight;
    setFixedSize(clientWidth, clientHeight);

    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int textLeft = hMargin;
    if (icon != QStyle::SP_CustomBase) {
        Image = new QLabel(this);
        Image->setObjectName(QStringLiteral("Image"));
        Image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(32, 32));
        Image->setGeometry(rightToLeft ? clientWidth - hMargin - 32 : hMargin, vMargin, 32, 32);
        if (!rightToLeft)
            textLeft += 32 + hSpacing;
    }
    Message = new QLabel(msg, this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setWordWrap(true);
    // The message may hold < or &; as plain text it is shown as written instead of being read as
    // markup.
    Message->setTextFormat(Qt::PlainText);
    Message->setAlignment(rightToLeft ? Qt::AlignRight | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    Message->setGeometry(textLeft, vMargin, textRect.width(), textRect.height());
    Checked->setGeometry(textLeft, Message->geometry().bottom() + 1 + vMargin, textRect.width(), checkHeight);
    Checked->setMinimumWidth(qMax(textRect.width(), Checked->sizeHint().width()));
    if (Checked->minimumWidth() > textRect.width())
        Checked->resize(Checked->minimumWidth(), checkHeight);

    int x = (clientWidth - buttonGroupWidth) / 2;
    const int y = iconTextHeight + vMargin + checkHeight + vMargin + vSpacing;
    // Buttons appear in enum order, whatever order the caller listed them in, since a bit set
    // keeps no order.
    for (int b = 0; b < ButtonKindCount; ++b) {
        const TMsgDlgBtn kind = TMsgDlgBtn(b);
        if (!(buttons & MsgDlgButton(kind)))
            continue;
        auto *button = new QPushButton(MsgDlgBtnCaption(kind), this);
        static const char *names[ButtonKindCount] = {"Yes",     "No",       "OK",     "Cancel",
                                                     "Abort",   "Retry",    "Ignore", "All",
                                                     "NoToAll", "YesToAll", "Help",   "Close"};
        button->setObjectName(QString::fromLatin1(names[b]));
        button->setProperty("modalResult", MsgDlgBtnModalResult(kind));
        button->setGeometry(x, y, buttonWidth, buttonHeight);
        // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
        // then take Enter. With this off, Enter goes to the button made default below.
        button->setAutoDefault(false);
        x += buttonWidth + buttonSpacing;
        Buttons.append(button);
        if (kind == defaultButton) {
            button->setDefault(true);
            DefaultButton = button;
        }
        const int result = MsgDlgBtnModalResult(kind);
        connect(button, &QPushButton::clicked, this, [this, result] {
            if (result == 0)
                return; // Help: no help system here, the dialog stays
            FModalResult = result;
            done(result);
        });
    }
    // The outer loop runs over the names, so rank decides and not position: Yes, No and Cancel
    // give Cancel; Yes and No give No. With Abort, Retry and Ignore there is no match and
    // CancelButton stays null.
    for (const char *name : {"Cancel", "No", "OK"}) {
        for (QPushButton *button : Buttons) {
            if (!CancelButton && button->objectName() == QLatin1String(name))
                CancelButton = button;
        }
        if (CancelButton)
            break;
    }
    if (DefaultButton)
        DefaultButton->setFocus();
}

QString TMessageForm::ClipboardText() const
{
    const QString dashes = QString(27, QLatin1Char('-'));
    const QString crlf = QStringLiteral("\r\n");
    QString buttons;
    for (QPushButton *button : Buttons)
        buttons += WithoutAmpersands(button->text()) + QStringLiteral("   ");
    return dashes + crlf + windowTitle() + crlf + dashes + crlf + Message->text() + crlf + dashes + crlf +
           buttons + crlf + dashes + crlf;
}

void TMessageForm::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked out before the comparison. With Shift or Alt held as well, the key
    // goes on to QDialog, which also turns Escape into reject().
    if (event->key() == Qt::Key_C && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        Beep();
        QApplication::clipboard()->setText(ClipboardText());
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageForm::reject()
{
    // Escape (and the close box) press the Cancel button: Cancel, else No,
    // else OK; without any of them the result is 2.
    if (CancelButton) {
        // The click runs the same handler as the mouse, so the result is that button's own: with
        // Yes and No, Escape returns 7.
        CancelButton->click();
        return;
    }
    FModalResult = 2;
    done(2);
}

int MessageDlgEx(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                 int helpContext, bool &checked, const QString &checkHint, const QString &checkCaption)
{
    Q_UNUSED(helpContext);
    MessageDlgExHook::TAnswer answer;
    if (MessageDlgExHook::Intercept({msg, type, buttons, checkCaption}, answer)) {
        checked = answer.Checked;
        return answer.Result;
    }
    TMessageForm form(msg, type, buttons, defaultButton, checkHint, checkCaption);
    // reject() is protected in TMessageForm but public in QDialog, hence the cast below; the call
    // is virtual and still runs the override. The form need not be shown for this, since click()
    // works on a hidden button.
    if (BoxesUnattended()) {
        // The program ends by itself: the answer Escape gives, at once.
        static_cast<QDialog &>(form).reject();
        checked = false;
        return form.ModalResult();
    }
    // Over its owner (Qt centres a dialog on the window it belongs to); on the screen's centre without one.
    if (!form.parentWidget())
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            form.move(screen->availableGeometry().center() - form.rect().center());
    form.exec();
    checked = form.Checked->isChecked();
    return form.ModalResult();
}

// Replaces the queue instead of adding to it and drops the record of earlier questions. A callback
// set with SetWhileShown stays.
void MessageDlgExHook::SetNextAnswers(const QList<TAnswer> &answers)
{
    HookAnswers() = answers;
    HookAsked().clear();
}

QList<MessageDlgExHook::TAsked> MessageDlgExHook::Asked()
{
    return HookAsked();
}

void MessageDlgExHook::SetWhileShown(std::function<void(const TAsked &)> While)
{
    HookWhileShown() = std::move(While);
}

void MessageDlgExHook::Reset()
{
    HookWhileShown() = nullptr;
    HookAnswers().clear();
    HookAsked().clear();
}

// With an empty queue nothing is recorded, answer is left as it was and the caller goes on to
// build a form. Otherwise each call uses up one answer, so three queued answers cover the next
// three questions.
bool MessageDlgExHook::Intercept(const TAsked &asked, TAnswer &answer)
{
    if (HookAnswers().isEmpty())
        return false;
    // Runs before the question is recorded, so Asked() called from inside it does not yet list
    // this one.
    if (HookWhileShown())
        HookWhileShown()(asked);
    HookAsked().append(asked);
    answer = HookAnswers().takeFirst();
    return true;
}
