/*
 * Two frames edit a mail account and an SMTP server directly in the model object they are given,
 * and two dialogs wrap them for adding a new one. Setting the object fills the fields; from then
 * on a text change rechecks its field and updates an error list, which tells the owner when it
 * becomes empty or stops being so, while the value itself is written when the field is left.
 * Passwords show the stored encrypted form until typed over and are stored only when both password
 * fields agree. Fill the SMTP server list before setting the account, since filling it selects the
 * first server.
 */
#include "emailaccountframes.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "channels/emailaccount.h"
#include "connection/rsamd5.h"
#include "model/emailcheck.h"
#include "model/modelsession.h"
#include "shell/kit/editleft.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// The most characters of a typed account password.
constexpr int TypedPasswordLength = 32;

// The stored secret a password field shows (the server's encrypted form), until it is typed over.
const char *const kStoredSecret = "quorStoredSecret";

// True only while the text is still exactly what was put there from the model. An edit without the
// property, or with an empty one, shows no secret.
bool ShowsStoredSecret(const QLineEdit *Edit)
{
    const QString stored = Edit->property(kStoredSecret).toString();
    return !stored.isEmpty() && Edit->text() == stored;
}

// A typed password longer than the field's limit is refused key by key with a beep: the field keeps what
// was typed before, never cut or emptied. The stored secret the field shows is not measured.
class TTypedSecretValidator : public QValidator
{
public:
    TTypedSecretValidator(QLineEdit *Edit, int Limit) : QValidator(Edit), FEdit(Edit), FLimit(Limit) {}
    State validate(QString &Input, int &) const override
    {
        // Input is the whole text after the edit, so with a limit of 32 the 33rd character is
        // refused, and so is a paste that would bring 5 characters to 40. The stored form has to
        // pass here because it may be longer than what may be typed.
        if (Input.size() <= FLimit || ShowsStoredSecret(FEdit))
            return Acceptable;
        Beep();
        return Invalid;
    }

private:
    QLineEdit *FEdit;
    int FLimit;
};

// Typing, pasting, dropping or composing into a field that shows the stored secret replaces that secret:
// the field is emptied first, so that it holds what is typed, whole.
class TStoredSecretFilter : public QObject
{
public:
    // The edit is the parent, so the filter lives and dies with it and nobody has to keep the
    // pointer.
    explicit TStoredSecretFilter(QLineEdit *Edit) : QObject(Edit), FEdit(Edit) { Edit->installEventFilter(this); }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // A read-only field is left alone: a key pressed in a greyed field must not wipe the
        // secret it shows.
        if (Watched != FEdit || FEdit->isReadOnly() || !ShowsStoredSecret(FEdit))
            return false;
        bool edits = false;
        switch (Event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(Event);
            // Deleting, pasting, cutting and printable characters count as edits. Arrows and Tab
            // carry no printable text, and Ctrl+C is held back by the modifier test, so moving
            // through the field or copying from it keeps the secret.
            edits = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                    key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) ||
                    (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                     !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)));
            break;
        }
        case QEvent::InputMethod:
            // Only committed text replaces the secret; a composition still in progress has an
            // empty commit string and changes nothing yet.
            edits = !static_cast<QInputMethodEvent *>(Event)->commitString().isEmpty();
            break;
        case QEvent::Drop:
            edits = true;
            break;
        default:
            break;
        }
        if (edits) {
            // With the property gone the field no longer counts as showing a secret, so the next
            // key adds to the typed text instead of emptying the field again.
            FEdit->setProperty(kStoredSecret, QString());
            FEdit->clear();
        }
        // The event is passed on in each case, so the edit itself inserts the character or pasted
        // text into the field just emptied. Returning true would swallow the first key.
        return false;
    }

private:
    QLineEdit *FEdit;
};

// Puts a stored secret (or none) into a password field.
void ShowStoredSecret(QLineEdit *Edit, const QString &Stored)
{
    // The property goes first: setting the text can run the validator and the change handlers, and
    // by then the text must already be recognised as the stored secret, or its length would be
    // measured.
    Edit->setProperty(kStoredSecret, Stored);
    Edit->setText(Stored);
}

// Secret: a password field of at most SecretLimit typed characters (0: no limit). Typing into the stored
// secret it shows replaces that secret whole with what was typed; what is typed is kept whole.
QLineEdit *EafEdit(QWidget *Parent, const char *Name, int MaxLength = 0, bool Secret = false, int SecretLimit = 0)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    if (MaxLength > 0)
        edit->setMaxLength(MaxLength);
    if (Secret) {
        edit->setEchoMode(QLineEdit::Password);
        // The limit is a validator and not a maximum length, because a maximum length would cut a
        // longer stored secret as it is put in.
        if (SecretLimit > 0)
            edit->setValidator(new TTypedSecretValidator(edit, SecretLimit));
        new TStoredSecretFilter(edit);
    }
    return edit;
}

QLabel *EafLabel(QWidget *Parent, const char *Name, const QString &Caption, QWidget *Buddy)
{
    auto *label = new QLabel(Caption, Parent);
    label->setObjectName(QString::fromLatin1(Name));
    label->setBuddy(Buddy);
    return label;
}

TSpinEdit *EafSpin(QWidget *Parent, const char *Name, int Value)
{
    auto *spin = new TSpinEdit(Parent);
    spin->setObjectName(QString::fromLatin1(Name));
    // The range is that of a 16-bit port number.
    spin->SetMinValue(0);
    spin->SetMaxValue(65535);
    spin->SetValue(Value);
    return spin;
}

// Runs Left when the edit is left (or Enter pressed) after the administrator changed it.
void OnLeaveEdited(QLineEdit *Edit, const std::function<void()> &Left)
{
    OnEditLeft(Edit, [Edit, Left] {
        // Setting the text from code clears the modified flag, so a field that was merely filled
        // and left does not write back to the model.
        if (!Edit->isModified())
            return;
        // Cleared before Left runs, so that Enter followed by leaving the field writes the value
        // once and not twice.
        Edit->setModified(false);
        Left();
    });
}

// A field's look: the error colour while in error and enabled; a disabled edit that holds text stays
// selectable, read-only and grey.
void SetFieldEnabled(QWidget *Field, bool Enabled)
{
    auto *edit = qobject_cast<QLineEdit *>(Field);
    if (edit && !Enabled && !edit->text().isEmpty()) {
        // A disabled edit would not let its text be selected, so it stays enabled and takes the
        // button and disabled text colours to look switched off.
        edit->setEnabled(true);
        edit->setReadOnly(true);
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, edit->palette().color(QPalette::Button));
        p.setColor(QPalette::Text, edit->palette().color(QPalette::Disabled, QPalette::Text));
        edit->setPalette(p);
        return;
    }
    if (edit) {
        // Reached when the field is enabled, and also when it is disabled while empty. The grey
        // look of an earlier call is undone, and with it any error colour, which the caller has to
        // set again.
        edit->setReadOnly(false);
        edit->setPalette(QPalette());
        SetErrorColor(edit, false);
    }
    Field->setEnabled(Enabled);
}

} // namespace

// Splits at semicolons and skips empty parts: for "A;;B;" with A and B valid, Result is A and B on
// two lines. An empty text is correct and gives an empty Result. The first malformed part ends the
// check, and its message then replaces the addresses collected so far.
bool CheckAddressList(const QString &Text, QString &Result)
{
    Result.clear();
    QString rest = Text;
    for (;;) {
        rest = rest.trimmed();
        if (rest.isEmpty())
            return true;
        const qsizetype semi = rest.indexOf(u';');
        const QString part = (semi < 0 ? rest : rest.left(semi)).trimmed();
        rest = semi < 0 ? QString() : rest.mid(semi + 1);
        if (part.isEmpty())
            continue;
        if (!IsValidEmailAddress(part)) {
            Result = QStringLiteral("Malformed/incomplete e-mail address: \"%1\"").arg(part);
            return false;
        }
        if (!Result.isEmpty())
            Result += u'\n';
        Result += part;
    }
}

QString NotFilledInCorrectlyText(const QString &Captions)
{
    return QStringLiteral("The following fields were not filled in correctly: ") + Captions;
}

// The caption without its hot key marks, for use in messages: "User&name" gives "Username". A
// single "&" at the very end marks nothing and is kept.
QString LabelCaption(const QLabel *Label)
{
    const QString text = Label->text();
    QString caption;
    caption.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i; // "&x" is x, "&&" is "&"
        caption += text[i];
    }
    return caption;
}

// Enters or removes one widget and returns whether that changed the list. The same widget is held
// once at most, so repeating a check on each key is harmless.
bool TEmailErrorList::Set(const QWidget *W, bool InError)
{
    const bool has = FItems.contains(W);
    if (has == InError)
        return false;
    if (InError)
        FItems << W;
    else
        FItems.removeOne(W);
    const bool valid = FItems.isEmpty();
    // Only the step between no errors and some errors is reported: a first error calls back with
    // false, a second is silent, and true follows when the last one goes. FValid is updated first,
    // so that it is current during the callback.
    if (valid != FValid) {
        FValid = valid;
        if (OnValidChange)
            OnValidChange(valid);
    }
    return true;
}

// ---- TfrmFrame --------------------------------------------------------------------------------------------

TfrmFrame::TfrmFrame(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("frmInfo"));
    MarkAsFrame(this);
    // Qt's default tab order follows the order in which the widgets are created, so moving these
    // lines changes how Tab walks through the frame.
    edtUsername = EafEdit(this, "edtUsername", 80);
    edtPassword = EafEdit(this, "edtPassword", 0, true, TypedPasswordLength);
    edtConfirmPass = EafEdit(this, "edtConfirmPass", 0, true, TypedPasswordLength);
    sedPopPort = EafSpin(this, "sedPopPort", 110);
    edtPOPSrvName = EafEdit(this, "edtPOPSrvName", 80);
    cbSMTPSrvName = new QComboBox(this);
    cbSMTPSrvName->setObjectName(QStringLiteral("cbSMTPSrvName"));
    edtReturnAddress = EafEdit(this, "edtReturnAddress");
    edtAltAddr = EafEdit(this, "edtAltAddr");
    lblUsername = EafLabel(this, "lblUsername", QStringLiteral("Username"), edtUsername);
    lblPassword = EafLabel(this, "lblPassword", QStringLiteral("Password"), edtPassword);
    lblConfirmPass = EafLabel(this, "lblConfirmPass", QStringLiteral("Confirm password"), edtConfirmPass);
    lblPOPSrvPort = EafLabel(this, "lblPOPSrvPort", QStringLiteral("POP Server Port"), sedPopPort);
    lblPOPSrvName = EafLabel(this, "lblPOPSrvName", QStringLiteral("POP Server Name"), edtPOPSrvName);
    lblSMTPSrvName = EafLabel(this, "lblSMTPSrvName", QStringLiteral("SMTP Server Name"), cbSMTPSrvName);
    lblReturnAddress = EafLabel(this, "lblReturnAddress", QStringLiteral("Return Address"), edtReturnAddress);
    lblAltAddr = EafLabel(this, "lblAltAddr", QStringLiteral("Optional addresses"), edtAltAddr);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<QLabel *, QWidget *>> rows{{lblUsername, edtUsername},       {lblPOPSrvName, edtPOPSrvName},
                                                 {lblPassword, edtPassword},       {lblPOPSrvPort, sedPopPort},
                                                 {lblConfirmPass, edtConfirmPass}, {lblSMTPSrvName, cbSMTPSrvName},
                                                 {lblReturnAddress, edtReturnAddress}, {lblAltAddr, edtAltAddr}};
    // Two label and field pairs share a row: pair 3, the POP port, goes to row 1 with its label in
    // column 2 and its field in column 3.
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(rows[i].first, i / 2, (i % 2) * 2);
        grid->addWidget(rows[i].second, i / 2, (i % 2) * 2 + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    FErrors.OnValidChange = [this](bool) {
        if (OnValidChange)
            OnValidChange(this);
    };
    // textChanged also fires when code sets the text, so filling the frame runs the same checks as
    // typing. These handlers only judge and colour; they do not write to the account.
    connect(edtUsername, &QLineEdit::textChanged, this, [this] { UserNameChanged(); });
    connect(edtPOPSrvName, &QLineEdit::textChanged, this, [this] { PopNameChanged(); });
    connect(edtPassword, &QLineEdit::textChanged, this, [this] { PasswordChanged(); });
    connect(edtConfirmPass, &QLineEdit::textChanged, this, [this] { CheckConfirmation(); });
    connect(edtReturnAddress, &QLineEdit::textChanged, this, [this] { ReturnAddressChanged(); });
    connect(edtAltAddr, &QLineEdit::textChanged, this, [this] { AltAddrChanged(); });
    OnLeaveEdited(edtUsername, [this] { UserOrPopLeft(true); });
    OnLeaveEdited(edtPOPSrvName, [this] { UserOrPopLeft(false); });
    OnLeaveEdited(sedPopPort, [this] {
        if (FAccount)
            FAccount->SetPopPort(sedPopPort->Value());
    });
    // One handler for both password fields: the password is stored only when both agree.
    OnEditLeft(edtPassword, [this] { PasswordLeft(true); });
    // OnLeaveEdited will not do for the passwords: it clears the modified flag before its handler
    // runs, while PasswordLeft needs the flag of the first field to survive until the second one
    // agrees.
    OnEditLeft(edtConfirmPass, [this] { PasswordLeft(false); });
    OnLeaveEdited(edtReturnAddress, [this] {
        if (FAccount)
            FAccount->SetReturnAddress(edtReturnAddress->text());
    });
    OnLeaveEdited(edtAltAddr, [this] {
        if (FAccount)
            FAccount->SetPublicAddressText(edtAltAddr->text());
    });
    // Unlike the edits, a chosen server is written at once. The filling flag keeps the selections
    // made by Reset and SetAccount from being written as if the administrator had made them.
    connect(cbSMTPSrvName, &QComboBox::currentIndexChanged, this, [this] {
        if (FAccount && !FFilling && cbSMTPSrvName->currentIndex() >= 0)
            FAccount->SetSmtpName(cbSMTPSrvName->currentText());
    });
    // The frame starts without an account: empty fields, all switched off.
    SetAccount(nullptr);
}

TfrmFrame::~TfrmFrame() = default;

void TfrmFrame::changeEvent(QEvent *Event)
{
    QFrame::changeEvent(Event);
    // EnableField takes the frame's own state into account, so the look of each field has to be
    // worked out again when the frame is switched on or off.
    if (Event->type() == QEvent::EnabledChange)
        UpdateEnabled();
}

// The form the frame is shown in gets its hot keys once, when the frame first appears in it.
void TfrmFrame::showEvent(QShowEvent *Event)
{
    QFrame::showEvent(Event);
    AssignAccelerators(window()); // only controls without a hot key get one
}

void TfrmFrame::SetSmtpServers(TSmtpServerList *Servers)
{
    FServers = Servers;
    // Without the block, clearing and refilling the list would write a passing selection into the
    // current account. A null list leaves the box empty.
    const QSignalBlocker block(cbSMTPSrvName);
    cbSMTPSrvName->clear();
    for (int i = 0; Servers && i < Servers->Count(); ++i)
        cbSMTPSrvName->addItem(Servers->GetRQObject(i)->DBName());
    // The first server is selected whatever the account names, so an account already shown has to
    // be set again after this.
    cbSMTPSrvName->setCurrentIndex(cbSMTPSrvName->count() > 0 ? 0 : -1);
    SetComboDropWidth(cbSMTPSrvName, 0);
}

// The error is listed under the label, which is also where EnableField looks it up. Field must be
// a line edit, because it is cast to one without a check. A greyed field still counts as an error
// but is not coloured.
void TfrmFrame::MarkError(QLabel *Label, QWidget *Field, bool InError)
{
    FErrors.Set(Label, InError);
    SetErrorColor(Field, InError && Field->isEnabled() && !static_cast<QLineEdit *>(Field)->isReadOnly());
}

void TfrmFrame::UserNameChanged()
{
    MarkError(lblUsername, edtUsername, !IsValidLocalPart(edtUsername->text()));
}

void TfrmFrame::PopNameChanged()
{
    MarkError(lblPOPSrvName, edtPOPSrvName, !IsValidDomain(edtPOPSrvName->text()));
}

void TfrmFrame::PasswordChanged()
{
    // The password is kept only encrypted, which takes single-byte characters alone.
    MarkError(lblPassword, edtPassword,
              edtPassword->text().isEmpty() || !TRSACrypto::CanEncryptText(edtPassword->text()));
    // The confirmation is enabled before it is checked, because MarkError colours a field only if
    // it can be edited at that moment.
    EnableField(lblConfirmPass, edtConfirmPass, !edtPassword->text().isEmpty());
    CheckConfirmation();
}

// Two empty fields agree. Once the stored secret is typed over in one field, the other still holds
// the old one, so the confirmation is in error until both have been typed.
void TfrmFrame::CheckConfirmation()
{
    MarkError(lblConfirmPass, edtConfirmPass, edtConfirmPass->text() != edtPassword->text());
}

void TfrmFrame::ReturnAddressChanged()
{
    const QString text = edtReturnAddress->text();
    MarkError(lblReturnAddress, edtReturnAddress, !text.isEmpty() && !IsValidEmailAddress(text));
}

void TfrmFrame::AltAddrChanged()
{
    QString result;
    const bool ok = CheckAddressList(edtAltAddr->text(), result);
    MarkError(lblAltAddr, edtAltAddr, !edtAltAddr->text().isEmpty() && !ok);
    // The tooltip holds either the addresses one below the other or the message about the first
    // malformed one.
    edtAltAddr->setToolTip(result);
}

void TfrmFrame::UserOrPopLeft(bool User)
{
    if (!FAccount)
        return;
    if (User)
        FAccount->SetUserId(edtUsername->text());
    else
        FAccount->SetPopName(edtPOPSrvName->text());
    const QString user = edtUsername->text();
    const QString pop = edtPOPSrvName->text();
    // The account's name is put together as user, "@" and server once the other half is filled in.
    // While that half is empty, the previous name stays.
    if (!(User ? pop : user).isEmpty())
        FAccount->SetDBName(user + QLatin1Char('@') + pop);
    FAccount->SetGuiName(FAccount->DBName());
}

void TfrmFrame::PasswordLeft(bool FromPassword)
{
    QLineEdit *left = FromPassword ? edtPassword : edtConfirmPass;
    // Leaving a field that was not typed in has no effect, so tabbing through the passwords stores
    // nothing.
    if (!left->isModified())
        return;
    // The password field itself must have been changed: otherwise its text is the stored encrypted
    // form, which must not be encrypted a second time. Leaving the password first finds the
    // confirmation different and stores nothing; leaving the matching confirmation afterwards
    // does.
    if (edtPassword->isModified() && edtPassword->text() == edtConfirmPass->text()) {
        if (FAccount && !edtPassword->text().isEmpty() && TRSACrypto::CanEncryptText(edtPassword->text()))
            FAccount->SetPassword(ModelSession().EncryptWithServerKey(edtPassword->text()));
        edtPassword->setModified(false);
        edtConfirmPass->setModified(false);
    }
    // Once both agree there is nothing left to confirm and the field turns grey. The next change
    // of the password opens it again through PasswordChanged.
    EnableField(lblConfirmPass, edtConfirmPass, edtPassword->text() != edtConfirmPass->text());
    CheckConfirmation();
}

void TfrmFrame::EnableField(QLabel *Label, QWidget *Field, bool Enabled)
{
    // A lock wins over whatever the caller asks for; only the user name and the POP server can be
    // locked.
    const bool locked = (Field == edtUsername && FUserLocked) || (Field == edtPOPSrvName && FPopLocked);
    const bool on = Enabled && isEnabled() && FAccount && !locked;
    Label->setEnabled(on);
    SetFieldEnabled(Field, on);
    // SetFieldEnabled has just removed the error colour, so a field still in the error list gets
    // it back here.
    if (on && FErrors.Contains(Label))
        SetErrorColor(Field, true);
}

void TfrmFrame::UpdateEnabled()
{
    const bool on = FAccount != nullptr;
    EnableField(lblUsername, edtUsername, on);
    EnableField(lblPassword, edtPassword, on);
    // There is something to confirm only when the password field holds text.
    EnableField(lblConfirmPass, edtConfirmPass, on && !edtPassword->text().isEmpty());
    EnableField(lblPOPSrvPort, sedPopPort, on);
    EnableField(lblPOPSrvName, edtPOPSrvName, on);
    EnableField(lblSMTPSrvName, cbSMTPSrvName, on);
    EnableField(lblReturnAddress, edtReturnAddress, on);
    EnableField(lblAltAddr, edtAltAddr, on);
}

void TfrmFrame::Reset()
{
    // The flag covers the SMTP box only; emptied edits still run their checks when their text
    // really changes. The account pointer is not touched here.
    FFilling = true;
    for (QLineEdit *e : {edtUsername, edtPassword, edtConfirmPass, edtPOPSrvName, edtReturnAddress, edtAltAddr}) {
        ShowStoredSecret(e, QString());
        e->setModified(false);
    }
    sedPopPort->SetValue(110);
    sedPopPort->setModified(false);
    cbSMTPSrvName->setCurrentIndex(cbSMTPSrvName->count() > 0 ? 0 : -1);
    FFilling = false;
    EnableField(lblConfirmPass, edtConfirmPass, false);
}

// Shows an account, or with null empties the frame and switches it off. The frame keeps the
// pointer and writes to it as fields are left, so the account must outlive its time in the frame.
void TfrmFrame::SetAccount(TAccountEmail *Account)
{
    FAccount = Account;
    if (!Account) {
        Reset();
        UpdateEnabled();
        return;
    }
    FFilling = true;
    edtUsername->setText(Account->UserId());
    ShowStoredSecret(edtPassword, Account->Password());
    ShowStoredSecret(edtConfirmPass, Account->Password());
    edtPOPSrvName->setText(Account->PopName());
    sedPopPort->SetValue(Account->PopPort());
    edtReturnAddress->setText(Account->ReturnAddress());
    edtAltAddr->setText(Account->PublicAddressText());
    for (QLineEdit *e : {edtUsername, edtPassword, edtConfirmPass, edtPOPSrvName, static_cast<QLineEdit *>(sedPopPort),
                         edtReturnAddress, edtAltAddr}) {
        e->setModified(false);
        e->setCursorPosition(0);  // the start of a long list in view, not its end
    }
    const int index = cbSMTPSrvName->findText(Account->SmtpName(), Qt::MatchExactly);
    // An account whose server is not in the list shows the first one, yet keeps its own server
    // name until another is chosen.
    cbSMTPSrvName->setCurrentIndex(index >= 0 ? index : (cbSMTPSrvName->count() > 0 ? 0 : -1));
    FFilling = false;
    // An account without a server takes the one now shown. It has to be written here because the
    // selection above was made under the filling flag.
    if (Account->SmtpName().isEmpty() && cbSMTPSrvName->currentIndex() >= 0)
        Account->SetSmtpName(cbSMTPSrvName->currentText());
    // The change rules of every field, so that colours and the error list follow the account.
    UserNameChanged();
    // Called directly because setText emits nothing when the text stays the same: an empty account
    // put into an already empty frame would otherwise show no errors.
    PopNameChanged();
    PasswordChanged();
    ReturnAddressChanged();
    AltAddrChanged();
    // Last, because the checks may have run while the fields were still switched off and so
    // uncoloured; enabling them now brings out the colours of those in error.
    UpdateEnabled();
    if (isVisible()) // fields enabled now get their hot keys
        AssignAccelerators(window());
}

// Checks the texts afresh instead of asking the error list, and returns the captions of the wrong
// fields, one per line, for the message.
bool TfrmFrame::Validate(QString &Captions)
{
    QStringList wrong;
    if (!IsValidLocalPart(edtUsername->text()))
        wrong << LabelCaption(lblUsername);
    if (!edtPassword->text().isEmpty()) {
        // A greyed confirmation is not compared: PasswordLeft switches it off once both fields
        // agree.
        if (edtConfirmPass->isEnabled() && !edtConfirmPass->isReadOnly() &&
            edtConfirmPass->text() != edtPassword->text())
            wrong << LabelCaption(lblConfirmPass);
    } else {
        wrong << LabelCaption(lblPassword);
    }
    if (!IsValidDomain(edtPOPSrvName->text()))
        wrong << LabelCaption(lblPOPSrvName);
    const QString ret = edtReturnAddress->text();
    QString listResult;
    const bool retOk = IsValidEmailAddress(ret);
    const bool listOk = CheckAddressList(edtAltAddr->text(), listResult);
    // If at least one of the two passes, the other is named only when it holds text. An empty
    // address list passes, so leaving it out is no error.
    if (retOk || listOk) {
        if (!retOk && !ret.isEmpty())
            wrong << LabelCaption(lblReturnAddress);
        if (!listOk && !edtAltAddr->text().isEmpty())
            wrong << LabelCaption(lblAltAddr);
    } else {
        // When neither passes they are named as one entry, "Return Address/Optional addresses".
        wrong << LabelCaption(lblReturnAddress) + QLatin1Char('/') + LabelCaption(lblAltAddr);
    }
    Captions = wrong.join(u'\n');
    return wrong.isEmpty();
}

// The lock is remembered, not just applied, so it still holds when another account is set. A
// locked field that holds text stays readable and selectable.
void TfrmFrame::LockUserName(bool Value)
{
    FUserLocked = Value;
    UpdateEnabled();
}

void TfrmFrame::LockPopServer(bool Value)
{
    FPopLocked = Value;
    UpdateEnabled();
}

// ---- TSmtpFrame -----------------------------------------------------------------------------------------------

TSmtpFrame::TSmtpFrame(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("fmeSmtp"));
    MarkAsFrame(this);
    edtSMTPSrvName = EafEdit(this, "edtSMTPSrvName", 80);
    sedSMTPPort = EafSpin(this, "sedSMTPPort", 25);
    lblSMTPSrvName = EafLabel(this, "lblSMTPSrvName", QStringLiteral("SMTP Server Name"), edtSMTPSrvName);
    lblSMTPSrvPort = EafLabel(this, "lblSMTPSrvPort", QStringLiteral("SMTP Server Port"), sedSMTPPort);
    gbSMTPAuthentication = new QGroupBox(this);
    gbSMTPAuthentication->setObjectName(QStringLiteral("gbSMTPAuthentication"));
    cbSMTPAuthentication = new QCheckBox(QStringLiteral("SMTP authentication"), gbSMTPAuthentication);
    cbSMTPAuthentication->setObjectName(QStringLiteral("cbSMTPAuthentication"));
    edtAuthUserName = EafEdit(gbSMTPAuthentication, "edtAuthUserName");
    // No limit is given for these two, so they get no length validator, but typing still replaces
    // the stored secret as a whole.
    edtAuthPassword = EafEdit(gbSMTPAuthentication, "edtAuthPassword", 0, true);
    edtConfirmPass2 = EafEdit(gbSMTPAuthentication, "edtConfirmPass2", 0, true);
    cbAuthentication = new QComboBox(gbSMTPAuthentication);
    cbAuthentication->setObjectName(QStringLiteral("cbAuthentication"));
    cbAuthentication->addItems(SmtpMethodTexts());
    lblAuthUserName = EafLabel(gbSMTPAuthentication, "lblAuthUserName", QStringLiteral("Username"), edtAuthUserName);
    lblAuthPassword = EafLabel(gbSMTPAuthentication, "lblAuthPassword", QStringLiteral("Password"), edtAuthPassword);
    lblConfirmPass2 =
        EafLabel(gbSMTPAuthentication, "lblConfirmPass2", QStringLiteral("Confirm password"), edtConfirmPass2);
    lblAuthType = EafLabel(gbSMTPAuthentication, "lblAuthType", QStringLiteral("Type"), cbAuthentication);
    lblSmtpHelpText = new QLabel(
        QStringLiteral("Note that SMTP authentication configured in the Quor open e-mail interface overrides the "
                       "authentication configured here."),
        this);
    lblSmtpHelpText->setObjectName(QStringLiteral("lblSmtpHelpText"));
    lblSmtpHelpText->setWordWrap(true);

    auto *auth = new QGridLayout(gbSMTPAuthentication);
    auth->addWidget(cbSMTPAuthentication, 0, 0, 1, 2);
    auth->addWidget(lblAuthUserName, 1, 0);
    auth->addWidget(edtAuthUserName, 1, 1);
    auth->addWidget(lblAuthPassword, 2, 0);
    auth->addWidget(edtAuthPassword, 2, 1);
    auth->addWidget(lblConfirmPass2, 3, 0);
    auth->addWidget(edtConfirmPass2, 3, 1);
    auth->addWidget(lblAuthType, 4, 0);
    auth->addWidget(cbAuthentication, 4, 1);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(lblSMTPSrvName, 0, 0);
    grid->addWidget(edtSMTPSrvName, 0, 1);
    grid->addWidget(lblSMTPSrvPort, 1, 0);
    grid->addWidget(sedSMTPPort, 1, 1);
    grid->addWidget(gbSMTPAuthentication, 2, 0, 1, 2);
    grid->addWidget(lblSmtpHelpText, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    FErrors.OnValidChange = [this](bool) {
        if (OnValidChange)
            OnValidChange(this);
    };
    connect(edtSMTPSrvName, &QLineEdit::textChanged, this, [this] { NameChanged(); });
    connect(edtAuthUserName, &QLineEdit::textChanged, this, [this] { UserChanged(); });
    connect(edtAuthPassword, &QLineEdit::textChanged, this, [this] { PasswordChanged(); });
    connect(edtConfirmPass2, &QLineEdit::textChanged, this, [this] { ConfirmChanged(); });
    // clicked comes only from the user, not from setChecked, which is why Reset and SetServer call
    // AuthClicked themselves after setting the box.
    connect(cbSMTPAuthentication, &QCheckBox::clicked, this, [this] { AuthClicked(); });
    OnLeaveEdited(edtSMTPSrvName, [this] {
        if (FServer)
            FServer->SetDBName(edtSMTPSrvName->text());
    });
    OnLeaveEdited(sedSMTPPort, [this] {
        if (FServer)
            FServer->SetPort(sedSMTPPort->Value());
    });
    OnLeaveEdited(edtAuthUserName, [this] {
        if (FServer)
            FServer->SetUserId(edtAuthUserName->text());
    });
    OnEditLeft(edtAuthPassword, [this] { PasswordLeft(true); });
    OnEditLeft(edtConfirmPass2, [this] { PasswordLeft(false); });
    // A text for which SmtpMethodOf gives a negative number is not written, so selecting such an
    // item leaves the server's method as it is.
    connect(cbAuthentication, &QComboBox::currentIndexChanged, this, [this] {
        if (FServer && !FFilling && SmtpMethodOf(cbAuthentication->currentText()) >= 0)
            FServer->SetMethod(SmtpMethodOf(cbAuthentication->currentText()));
    });
    Reset();
}

// Here the edit itself is the entry in the error list, and it is coloured whether or not it is
// enabled; the checks clear their errors when authentication is off.
void TSmtpFrame::MarkError(QWidget *Edit, bool InError)
{
    FErrors.Set(Edit, InError);
    SetErrorColor(Edit, InError);
}

void TSmtpFrame::NameChanged()
{
    MarkError(edtSMTPSrvName, !IsValidDomain(edtSMTPSrvName->text()));
}

// A user name is required only with authentication on, so clearing the box also clears this error.
void TSmtpFrame::UserChanged()
{
    MarkError(edtAuthUserName, cbSMTPAuthentication->isChecked() && edtAuthUserName->text().isEmpty());
}

void TSmtpFrame::PasswordChanged()
{
    const bool auth = cbSMTPAuthentication->isChecked();
    MarkError(edtAuthPassword, auth && (edtAuthPassword->text().isEmpty() ||
                                        !TRSACrypto::CanEncryptText(edtAuthPassword->text())));
    const bool confirm = auth && !edtAuthPassword->text().isEmpty();
    lblConfirmPass2->setEnabled(confirm);
    edtConfirmPass2->setEnabled(confirm);
    // The password is one side of the comparison, so the confirmation has to be judged again
    // whenever it changes.
    ConfirmChanged();
}

void TSmtpFrame::ConfirmChanged()
{
    MarkError(edtConfirmPass2,
              cbSMTPAuthentication->isChecked() && edtConfirmPass2->text() != edtAuthPassword->text());
}

void TSmtpFrame::AuthClicked()
{
    const bool on = cbSMTPAuthentication->isChecked();
    // While a server is being filled in, its own value is only being shown and must not be written
    // back.
    if (FServer && !FFilling)
        FServer->SetAuth(on);
    for (QWidget *w : std::initializer_list<QWidget *>{lblAuthUserName, edtAuthUserName, lblAuthPassword,
                                                       edtAuthPassword, lblConfirmPass2, edtConfirmPass2, lblAuthType,
                                                       cbAuthentication})
        w->setEnabled(on);
    // The checks follow the loop on purpose: the loop enables the confirmation together with the
    // rest, and PasswordChanged switches it off again if the password is empty. With
    // authentication off they remove the three errors.
    UserChanged();
    PasswordChanged();
    ConfirmChanged();
    if (on && isVisible() && !FFilling)
        AssignAccelerators(window());
}

void TSmtpFrame::PasswordLeft(bool FromPassword)
{
    QLineEdit *left = FromPassword ? edtAuthPassword : edtConfirmPass2;
    if (!left->isModified())
        return;
    // The first field left usually finds the other one different and changes nothing; both keep
    // their modified flags until they match. An empty password, or one that cannot be encrypted,
    // leaves the server's password as it was.
    if (edtAuthPassword->text() == edtConfirmPass2->text()) {
        if (FServer && !edtAuthPassword->text().isEmpty() &&
            TRSACrypto::CanEncryptText(edtAuthPassword->text()))
            FServer->SetPassword(ModelSession().EncryptWithServerKey(edtAuthPassword->text()));
        edtAuthPassword->setModified(false);
        edtConfirmPass2->setModified(false);
    }
    const bool differ = edtAuthPassword->text() != edtConfirmPass2->text();
    lblConfirmPass2->setEnabled(differ && cbSMTPAuthentication->isChecked());
    edtConfirmPass2->setEnabled(differ && cbSMTPAuthentication->isChecked());
    ConfirmChanged();
}

// Both callers hold the filling flag, so neither removing items nor selecting one here reaches the
// server.
void TSmtpFrame::ShowMethod()
{
    // A method the list lacks is shown as a further item, chosen without marking the server.
    while (cbAuthentication->count() > SmtpMethodTexts().size())
        cbAuthentication->removeItem(cbAuthentication->count() - 1);
    if (FServer && FServer->Method() < 0) {
        cbAuthentication->addItem(FServer->MethodText());
        cbAuthentication->setCurrentIndex(cbAuthentication->count() - 1);
        return;
    }
    // Without a server, smLogin is used directly as a position, so its value has to match the
    // order of SmtpMethodTexts. A text that is not found falls back to the first item.
    const int index = FServer ? cbAuthentication->findText(FServer->MethodText(), Qt::MatchExactly) : smLogin;
    cbAuthentication->setCurrentIndex(index >= 0 ? index : 0);
}

void TSmtpFrame::Reset()
{
    FFilling = true;
    for (QLineEdit *e : {edtSMTPSrvName, edtAuthUserName, edtAuthPassword, edtConfirmPass2}) {
        ShowStoredSecret(e, QString());
        e->setModified(false);
    }
    sedSMTPPort->SetValue(25);
    sedSMTPPort->setModified(false);
    cbSMTPAuthentication->setChecked(false);
    ShowMethod();
    FFilling = false;
    AuthClicked();
    edtConfirmPass2->setEnabled(false);
    lblConfirmPass2->setEnabled(false);
    edtSMTPSrvName->setReadOnly(FNameReadOnly);
}

void TSmtpFrame::showEvent(QShowEvent *Event)
{
    QFrame::showEvent(Event);
    AssignAccelerators(window()); // only controls without a hot key get one
}

void TSmtpFrame::SetServer(TSmtpServer *Server)
{
    // Set before the branch: Reset ends with AuthClicked after the filling flag is down, and with
    // null there must be no earlier server left for it to write to.
    FServer = Server;
    if (!Server) {
        Reset();
        return;
    }
    FFilling = true;
    edtSMTPSrvName->setText(Server->DBName());
    sedSMTPPort->SetValue(Server->Port());
    cbSMTPAuthentication->setChecked(Server->Auth());
    edtAuthUserName->setText(Server->UserId());
    ShowStoredSecret(edtAuthPassword, Server->Password());
    ShowStoredSecret(edtConfirmPass2, Server->Password());
    for (QLineEdit *e : {edtSMTPSrvName, static_cast<QLineEdit *>(sedSMTPPort), edtAuthUserName, edtAuthPassword,
                         edtConfirmPass2})
        e->setModified(false);
    ShowMethod();
    // Called while the flag is still up, so that it enables and checks the fields without writing
    // the authentication setting back to the server.
    AuthClicked();
    FFilling = false;
    // AuthClicked covers the other checks but not the name, and setText is silent if the new
    // server has the same name as the one shown before.
    NameChanged();
    edtSMTPSrvName->setReadOnly(FNameReadOnly);
    if (isVisible())
        AssignAccelerators(window());
}

// Each caption is preceded by a line break, so the list starts on its own line below the message
// text: "\nUsername\nSMTP Server Name". Without authentication only the server name is checked.
bool TSmtpFrame::Validate(QString &Captions)
{
    Captions.clear();
    if (cbSMTPAuthentication->isChecked()) {
        if (edtAuthUserName->text().isEmpty())
            Captions += QLatin1Char('\n') + LabelCaption(lblAuthUserName);
        if (!edtAuthPassword->text().isEmpty()) {
            if (edtConfirmPass2->isEnabled() && edtConfirmPass2->text() != edtAuthPassword->text())
                Captions += QLatin1Char('\n') + LabelCaption(lblConfirmPass2);
        } else {
            Captions += QLatin1Char('\n') + LabelCaption(lblAuthPassword);
        }
    }
    if (!IsValidDomain(edtSMTPSrvName->text()))
        Captions += QLatin1Char('\n') + LabelCaption(lblSMTPSrvName);
    return Captions.isEmpty();
}

void TSmtpFrame::SetNameReadOnly(bool Value)
{
    // Kept in a field so that Reset and SetServer can apply it again.
    FNameReadOnly = Value;
    edtSMTPSrvName->setReadOnly(Value);
}

// ---- The add dialogs ---------------------------------------------------------------------------------------------

TAccountAddForm::TAccountAddForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("AccountAddForm"));
    setWindowTitle(QStringLiteral("Add an account"));
    SetHelpKeyword(this, QStringLiteral("MailAccountAdd"));
    auto *layout = new QVBoxLayout(pnlMain);
    FFrame = new TfrmFrame(pnlMain);
    layout->addWidget(FFrame);
    // OK follows the error list, so it is greyed while a field is in error.
    FFrame->OnValidChange = [this](QObject *) { btnOK->setEnabled(FFrame->Valid()); };
    SetClickHandler(btnOK, [this] {
        QString captions;
        if (!FFrame->Validate(captions)) {
            ShowInfo(NotFilledInCorrectlyText(captions));
            // Withdraws the result of the click, so the dialog stays open for correction.
            SetModalResult(0);
        }
    });
    resize(560, 220);
}

// The fields write to the account as they are left, not on OK, so a cancelled account may already
// hold some of what was typed.
bool TAccountAddForm::Execute(TAccountEmail *Account)
{
    FFrame->Reset();
    FFrame->SetAccount(Account);
    // The callback reports only a change, so the button is set once by hand in case this account
    // is as valid or invalid as what the frame showed before.
    btnOK->setEnabled(FFrame->Valid());
    const bool accepted = exec() == QDialog::Accepted;
    // The form is kept for the next addition; the account is the caller's (freed when cancelled).
    FFrame->SetAccount(nullptr);
    return accepted;
}

TSmtpSrvAddForm::TSmtpSrvAddForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("SmtpSrvAddForm"));
    setWindowTitle(QStringLiteral("Add an SMTP Server"));
    auto *layout = new QVBoxLayout(pnlMain);
    FFrame = new TSmtpFrame(pnlMain);
    layout->addWidget(FFrame);
    FFrame->OnValidChange = [this](QObject *) { btnOK->setEnabled(FFrame->Valid()); };
    // The frame was built before the callback was attached, so the state it starts with is read
    // here once.
    btnOK->setEnabled(FFrame->Valid());
    SetClickHandler(btnOK, [this] {
        QString captions;
        if (!FFrame->Validate(captions)) {
            ShowInfo(NotFilledInCorrectlyText(captions));
            SetModalResult(0);
        }
    });
    resize(420, 320);
}

bool TSmtpSrvAddForm::Execute(TSmtpServer *Server)
{
    // Clears what the previous addition left before the new server is shown; no server is attached
    // at this point, so nothing is written.
    FFrame->Reset();
    FFrame->SetServer(Server);
    const bool accepted = exec() == QDialog::Accepted;
    // The form is kept for the next addition; the server is the caller's (freed when cancelled).
    FFrame->SetServer(nullptr);
    return accepted;
}
