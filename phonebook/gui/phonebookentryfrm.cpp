/*
 * Builds the entry dialog, fills it from a phonebook entry or leaves it blank, and writes the
 * result to the database on OK. The attribute frame holds the fields and the picture bytes; the
 * dialog around it holds what they belong to, either an entry to change or a folder to create in.
 * A Show method sets that target and loads the frame, then OK reads the frame back, saves, hides
 * the dialog and reports a code to the registered window. Entry and folder are borrowed pointers,
 * dropped when the program hides the dialog, so hiding comes before reporting.
 */
#include "phonebookentryfrm.h"

#include "phonebookgui.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/textutils.h"

#include <QBuffer>
#include <QEvent>
#include <QHideEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The message, then the dialog in front again with the keyboard, whichever window the box went back to.
void MessageInFront(QWidget *Part, const QString &Text)
{
    ShowPhonebookMessage(Text);
    QWidget *dialog = Part->window();
    // Raising and activating make sense only for a window on screen; a dialog hidden in the
    // meantime stays hidden.
    if (dialog->isVisible()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

// Latin-1 without the control characters: 127 to 160 and 173, the soft hyphen, are left out. The
// set is a function static, so references to it stay valid for the connections NewEdit makes.
const TCharSet &GeneralChars()
{
    static const TCharSet set({{32, 126}, {161, 172}, {174, 255}});
    return set;
}
const TCharSet &NumberChars()
{
    // The pair '(' to '*' covers three neighbouring characters: both parentheses and the asterisk.
    // Comma and full stop are not in the set.
    static const TCharSet set({{' ', ' '}, {'#', '#'}, {'(', '*'}, {'+', '+'}, {'-', '-'}, {'0', '9'}});
    return set;
}
const TCharSet &MailChars()
{
    // Unlike GeneralChars this range runs on through 173.
    static const TCharSet set({{32, 126}, {161, 255}});
    return set;
}

// Makes a line edit that passes its text through FilterEditText at each change, typed, pasted or
// set by code. The lambda keeps a reference to chars, not a copy, so a caller must pass a set that
// outlives the edit; the three functions above return statics for that reason.
QLineEdit *NewEdit(QWidget *parent, const char *name, int maxLength, const TCharSet &chars)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    // The edit is also the context object, so the connection ends with it and the captured pointer
    // cannot dangle.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [edit, &chars] { FilterEditText(chars, edit, 0, 0, true, CodePageNone); });
    return edit;
}

QString EntryTr(const char *text)
{
    // Both classes look their texts up under this one context. Without a translation the source
    // text comes back, so the %s and %d marks are still there for the callers to replace.
    return QCoreApplication::translate("TPhonebookEntryFrm", text);
}

// The picture's format when the bytes are a JPEG or GIF picture; empty otherwise.
QByteArray PictureFormat(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is read from the content, not from a file name: a PNG renamed to .jpg answers
    // "png" here and so gives an empty result.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    return format == "jpeg" || format == "gif" ? format : QByteArray();
}

QPixmap Placeholder()
{
    // 96 by 112 is the 100 by 116 image label less 4 in each direction, the same box ShowPicture
    // scales into. The figure is a circle for the head and a rounded block for the shoulders,
    // centred with 16 pixels free on either side.
    QPixmap pixmap(96, 112);
    pixmap.fill(QColor(0xe8, 0xe8, 0xe8));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xa0, 0xa0, 0xa0));
    p.drawEllipse(QRectF(30, 18, 36, 36));
    p.drawRoundedRect(QRectF(16, 60, 64, 52), 24, 24);
    return pixmap;
}

} // namespace

// ---- TPhonebookEntryAttributeFrm -----------------------------------------------------------------------

TPhonebookEntryAttributeFrm::TPhonebookEntryAttributeFrm(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frmAttributes"));
    // Grid of two columns: names above the tabs on the left, the picture on the right across both
    // rows.
    auto *outer = new QGridLayout(this);
    auto *names = new QFormLayout;
    edtGivenName = NewEdit(this, "edtGivenName", 64, GeneralChars());
    edtSurname = NewEdit(this, "edtSurname", 64, GeneralChars());
    names->addRow(PhonebookAttrCaption[2], edtGivenName);
    names->addRow(PhonebookAttrCaption[1], edtSurname);
    outer->addLayout(names, 0, 0);

    pgcAttributes = new QTabWidget(this);
    pgcAttributes->setObjectName(QStringLiteral("pgcAttributes"));
    outer->addWidget(pgcAttributes, 1, 0);

    // Numbers and e-mail.
    tbsPhoneNo = new QWidget;
    // The page is made without a parent; addTab hands it to the tab widget, which then owns it and
    // its fields.
    tbsPhoneNo->setObjectName(QStringLiteral("tbsPhoneNo"));
    auto *phone = new QGridLayout(tbsPhoneNo);
    // Each row of this table points at the member pointers to fill, so the loop can create edit,
    // radio button and mark for five numbers with the same code. A number added here also has to
    // be added to the lists in MarkChosen, BoldMark, ShowEntry, ClearAll and GetTexts.
    struct TNumber
    {
        QLineEdit **Edit;
        QRadioButton **Radio;
        QLabel **Mark;
        const char *Name, *Caption, *RadioCaption, *MarkText;
    } numbers[] = {
        {&edtWork, &rbWork, &lblWork, "edtWork", "Work", "&Work", "[W]"},
        {&edtExchange, &rbExchange, &lblExchange, "edtExchange", "Exchange", "E&xchange", "[E]"},
        {&edtMobile, &rbMobile, &lblMobile, "edtMobile", "Mobile", "&Mobile", "[M]"},
        {&edtHomePhone, &rbHomePhone, &lblHomePhone, "edtHomePhone", "Home", "&Home", "[H]"},
        {&edtPager, &rbPager, &lblPager, "edtPager", "Pager", "&Pager", "[P]"},
    };
    int row = 0;
    // The radio's object name comes from the edit's: Name + 3 skips "edt", so "edtWork" gives
    // "rbWork". The radios start disabled, as no number is stored yet; ShowEntry enables them.
    // Sharing the page as parent makes them exclude one another.
    for (const TNumber &n : numbers) {
        *n.Edit = NewEdit(tbsPhoneNo, n.Name, 80, NumberChars());
        *n.Radio = new QRadioButton(EntryTr(n.RadioCaption), tbsPhoneNo);
        (*n.Radio)->setObjectName(QStringLiteral("rb") + QString::fromLatin1(n.Name + 3));
        (*n.Radio)->setEnabled(false);
        *n.Mark = new QLabel(QString::fromLatin1(n.MarkText), tbsPhoneNo);
        // Choosing another number toggles two buttons, the old one off and the new one on.
        // MarkChosen works out all the marks anew each time, so the order of the two signals does
        // not matter.
        connect(*n.Radio, &QRadioButton::toggled, this, [this] { MarkChosen(); });
        phone->addWidget(new QLabel(EntryTr(n.Caption), tbsPhoneNo), row, 0);
        phone->addWidget(*n.Edit, row, 1);
        phone->addWidget(*n.Radio, row, 2);
        phone->addWidget(*n.Mark, row, 3);
        ++row;
    }
    // The counter goes on from the loop: fax takes row 5, e-mail row 6 spanning the three
    // remaining columns, and the empty row 7 takes the spare height.
    edtFax = NewEdit(tbsPhoneNo, "edtFax", 80, NumberChars());
    phone->addWidget(new QLabel(PhonebookAttrCaption[7], tbsPhoneNo), row, 0);
    phone->addWidget(edtFax, row++, 1);
    edtEmail = NewEdit(tbsPhoneNo, "edtEmail", 80, MailChars());
    phone->addWidget(new QLabel(PhonebookAttrCaption[8], tbsPhoneNo), row, 0);
    phone->addWidget(edtEmail, row++, 1, 1, 3);
    phone->setRowStretch(row, 1);
    pgcAttributes->addTab(tbsPhoneNo, EntryTr("&Telephone number/email"));

    // Personal details.
    tbsPersonal = new QWidget;
    tbsPersonal->setObjectName(QStringLiteral("tbsPersonal"));
    auto *personal = new QFormLayout(tbsPersonal);
    edtCommonName = NewEdit(tbsPersonal, "edtCommonName", 64, GeneralChars());
    edtUserId = NewEdit(tbsPersonal, "edtUserId", 64, GeneralChars());
    edtTitle = NewEdit(tbsPersonal, "edtTitle", 64, GeneralChars());
    memNotes = new QPlainTextEdit(tbsPersonal);
    memNotes->setObjectName(QStringLiteral("memNotes"));
    // QPlainTextEdit has no maximum length of its own, so the limit is applied after the change:
    // pasting up to 300 characters leaves the first 256 and beeps.
    connect(memNotes, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = memNotes->toPlainText();
        if (text.size() > 256) {
            // Without the blocker setPlainText would emit textChanged and enter this handler
            // again. Setting the text also puts the cursor at the start, which is why it is moved
            // to the end afterwards.
            QSignalBlocker block(memNotes);
            memNotes->setPlainText(text.left(256));
            QTextCursor cursor = memNotes->textCursor();
            cursor.movePosition(QTextCursor::End);
            memNotes->setTextCursor(cursor);
            Beep();
        }
    });
    personal->addRow(PhonebookAttrCaption[0], edtCommonName);
    personal->addRow(EntryTr("Username"), edtUserId);
    personal->addRow(PhonebookAttrCaption[11], edtTitle);
    personal->addRow(PhonebookAttrCaption[9], memNotes);
    pgcAttributes->addTab(tbsPersonal, EntryTr("Personal &details"));

    // Address.
    tbsAddress = new QWidget;
    tbsAddress->setObjectName(QStringLiteral("tbsAddress"));
    auto *address = new QFormLayout(tbsAddress);
    edtOrg = NewEdit(tbsAddress, "edtOrg", 64, GeneralChars());
    edtOrgUnit = NewEdit(tbsAddress, "edtOrgUnit", 64, GeneralChars());
    edtStreetAddress = NewEdit(tbsAddress, "edtStreetAddress", 64, GeneralChars());
    edtPOBox = NewEdit(tbsAddress, "edtPOBox", 64, GeneralChars());
    edtPostalCode = NewEdit(tbsAddress, "edtPostalCode", 64, GeneralChars());
    edtPostalAdress = NewEdit(tbsAddress, "edtPostalAdress", 64, GeneralChars());
    edtCountry = NewEdit(tbsAddress, "edtCountry", 64, GeneralChars());
    address->addRow(PhonebookAttrCaption[18], edtOrg);
    address->addRow(PhonebookAttrCaption[19], edtOrgUnit);
    address->addRow(EntryTr("Address"), edtStreetAddress);
    address->addRow(PhonebookAttrCaption[13], edtPOBox);
    address->addRow(PhonebookAttrCaption[14], edtPostalCode);
    address->addRow(PhonebookAttrCaption[15], edtPostalAdress);
    address->addRow(PhonebookAttrCaption[20], edtCountry);
    pgcAttributes->addTab(tbsAddress, EntryTr("&Address"));

    // The picture.
    auto *pictureBox = new QVBoxLayout;
    imgEntry = new QLabel(this);
    imgEntry->setObjectName(QStringLiteral("imgEntry"));
    imgEntry->setFixedSize(100, 116);
    imgEntry->setAlignment(Qt::AlignCenter);
    imgEntry->setFrameShape(QFrame::StyledPanel);
    // A QLabel has no clicked signal, so the frame watches the label's events to let a click on
    // the image act like the button.
    imgEntry->installEventFilter(this);
    btnSelectPicture = new QPushButton(EntryTr("P&icture") + QStringLiteral("..."), this);
    btnSelectPicture->setObjectName(QStringLiteral("btnSelectPicture"));
    connect(btnSelectPicture, &QPushButton::clicked, this, [this] { btnSelectPictureClick(); });
    pictureBox->addWidget(imgEntry);
    pictureBox->addWidget(btnSelectPicture);
    pictureBox->addStretch();
    outer->addLayout(pictureBox, 0, 1, 2, 1);
    ShowPlaceholder();
}

// The release of any mouse button over the image opens the picture dialog, and the event is used
// up. Everything else goes on to the base class.
bool TPhonebookEntryAttributeFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == imgEntry && event->type() == QEvent::MouseButtonRelease) {
        btnSelectPictureClick();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TPhonebookEntryAttributeFrm::ShowPlaceholder()
{
    imgEntry->setPixmap(Placeholder());
}

// Changes only what is drawn; FPicture and FHasPicture are the callers' business. The picture
// keeps its proportions inside 96 by 112, so a square one of 200 by 200 is drawn at 96 by 96.
void TPhonebookEntryAttributeFrm::ShowPicture(const QByteArray &Bytes)
{
    QPixmap pixmap;
    if (pixmap.loadFromData(Bytes))
        imgEntry->setPixmap(pixmap.scaled(imgEntry->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        ShowPlaceholder(); // the bytes stay: saving the entry does not erase its picture
}

// The radio buttons decide and the label fonts follow. It must be called after the buttons are
// reset, because resetting a button that was already off emits no signal.
void TPhonebookEntryAttributeFrm::MarkChosen()
{
    const QList<QPair<QRadioButton *, QLabel *>> marks = {
        {rbWork, lblWork}, {rbExchange, lblExchange}, {rbMobile, lblMobile}, {rbHomePhone, lblHomePhone}, {rbPager, lblPager}};
    for (const auto &[radio, label] : marks) {
        QFont font = label->font();
        font.setBold(radio->isChecked());
        label->setFont(font);
    }
}

// Reads the choice back from the fonts MarkChosen set. The index follows the array: 0 work, 1
// exchange, 2 mobile, 3 home, 4 pager.
int TPhonebookEntryAttributeFrm::BoldMark() const
{
    const QLabel *marks[] = {lblWork, lblExchange, lblMobile, lblHomePhone, lblPager};
    for (int i = 0; i < 5; ++i)
        if (marks[i]->font().bold())
            return i;
    return -1;
}

// Loads every field from the entry and replaces all that was shown before, the picture and the ids
// included. Only the open tab stays as it was. The entry itself is not kept, just its values and
// ids.
void TPhonebookEntryAttributeFrm::ShowEntry(const TRQPhonebookEntry &Entry)
{
    const TPhonebookEntryTexts &t = Entry.Texts();
    // The common name comes from GetCommonName(), not from the stored texts, while GetTexts puts
    // the field's content into cn. What is shown there is therefore what gets saved.
    const QList<QPair<QLineEdit *, QString>> texts = {
        {edtGivenName, t.givenName}, {edtSurname, t.sn}, {edtWork, t.telephoneNumber}, {edtExchange, t.exchange},
        {edtMobile, t.mobile}, {edtHomePhone, t.homePhone}, {edtPager, t.pager}, {edtFax, t.facsimilePhoneNumber},
        {edtEmail, t.mail}, {edtCommonName, Entry.GetCommonName()}, {edtUserId, t.uid}, {edtTitle, t.title},
        {edtOrg, t.o}, {edtOrgUnit, t.ou}, {edtStreetAddress, t.street}, {edtPOBox, t.postOfficeBox},
        {edtPostalCode, t.postalCode}, {edtPostalAdress, t.postalAddress}, {edtCountry, t.c}};
    for (const auto &[edit, text] : texts)
        ShowStoredText(edit, text);
    {
        // With signals blocked the 256 limit does not cut stored notes on loading; it applies from
        // the first edit.
        QSignalBlocker block(memNotes);
        memNotes->setPlainText(t.notes);
    }
    const QList<QPair<QRadioButton *, QString>> radios = {
        {rbWork, t.telephoneNumber}, {rbExchange, t.exchange}, {rbMobile, t.mobile}, {rbHomePhone, t.homePhone}, {rbPager, t.pager}};
    for (const auto &[radio, number] : radios) {
        // An auto-exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for the moment of the reset. Afterwards no number is chosen, and only numbers the
        // entry has stored can be.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
        radio->setEnabled(!number.isEmpty());
    }
    MarkChosen();
    // A missing photo and an empty one are treated alike: no picture, and the placeholder is
    // shown.
    const QByteArray photo = Entry.jpegPhoto().value_or(QByteArray());
    FHasPicture = !photo.isEmpty();
    FPicture = photo;
    if (FHasPicture)
        ShowPicture(photo);
    else
        ShowPlaceholder();
    FEntryId = Entry.EntryId();
    FPhonebookId = Entry.PhonebookId();
}

// Puts the frame in the state for a new entry: nothing filled in, no number to choose, no picture,
// ids 0 and -1, first tab in front.
void TPhonebookEntryAttributeFrm::ClearAll()
{
    // The search goes down through the tab pages, so a line edit added later is cleared without a
    // change here. The notes are of another class and need their own call.
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        edit->clear();
        ShowStoredText(edit, QString()); // the field's own limit again
    }
    memNotes->clear();
    for (QRadioButton *radio : {rbWork, rbExchange, rbMobile, rbHomePhone, rbPager}) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
        radio->setEnabled(false);
    }
    MarkChosen();
    FHasPicture = false;
    FPicture.clear();
    ShowPlaceholder();
    FEntryId = 0;
    FPhonebookId = -1;
    pgcAttributes->setCurrentIndex(0);
}

// The counterpart of ShowEntry, field by field. A text missing here would come back empty and be
// saved so, whatever the entry held before.
TPhonebookEntryTexts TPhonebookEntryAttributeFrm::GetTexts() const
{
    TPhonebookEntryTexts t;
    t.cn = edtCommonName->text();
    t.sn = edtSurname->text();
    t.givenName = edtGivenName->text();
    t.telephoneNumber = edtWork->text();
    t.mobile = edtMobile->text();
    t.homePhone = edtHomePhone->text();
    t.exchange = edtExchange->text();
    t.facsimilePhoneNumber = edtFax->text();
    t.mail = edtEmail->text();
    t.notes = memNotes->toPlainText();
    t.pager = edtPager->text();
    t.title = edtTitle->text();
    t.street = edtStreetAddress->text();
    t.postOfficeBox = edtPOBox->text();
    t.postalCode = edtPostalCode->text();
    t.postalAddress = edtPostalAdress->text();
    t.uid = edtUserId->text();
    t.o = edtOrg->text();
    t.ou = edtOrgUnit->text();
    t.c = edtCountry->text();
    return t;
}

QByteArray TPhonebookEntryAttributeFrm::GetPicture() const
{
    // Without a picture the answer is an empty array that is not null: isEmpty() is true but
    // isNull() is false.
    return FHasPicture ? FPicture : QByteArray("");
}

// Takes a file as the new picture after checking its size and then its format. The members are set
// only at the end, so each early return keeps the former picture. Nothing reaches the database
// before OK.
void TPhonebookEntryAttributeFrm::btnSelectPictureClick()
{
    const QString fileName =
        RunPhonebookPictureDialog(QStringLiteral("JPEG (*.jpg; *.jpeg)|*.jpg;*.jpeg|GIF|*.gif"));
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 size = file.size();
    // Checked before reading, so a huge file is never loaded. Exactly 8000 bytes still pass.
    if (size > MaxPictureBytes) {
        // The two %d marks are told apart by the comma and the full stop after them and become %1
        // and %2 for arg(). The size is rounded up past the whole thousand: 12345 bytes are shown
        // as 13 kB against a maximum of 8 kB.
        MessageInFront(this, EntryTr("The picture is too big %d kB, maximum size allowed is %d kB.")
                                 .replace(QStringLiteral("%d kB,"), QStringLiteral("%1 kB,"))
                                 .replace(QStringLiteral("%d kB."), QStringLiteral("%2 kB."))
                                 .arg(size / 1000 + 1)
                                 .arg(MaxPictureBytes / 1000));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (PictureFormat(bytes).isEmpty()) {
        MessageInFront(this, EntryTr("The file %s is not a JPEG or GIF picture.")
                                 .replace(QStringLiteral("%s"), QFileInfo(fileName).fileName()));
        return;
    }
    FPicture = bytes;
    FHasPicture = true;
    ShowPicture(bytes);
}

// ---- TPhonebookEntryFrm --------------------------------------------------------------------------------

TPhonebookEntryFrm::TPhonebookEntryFrm(QWidget *parent) : TStandardForm(parent)
{
    setObjectName(QStringLiteral("PhonebookEntryFrm"));
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    frmAttributes = new TPhonebookEntryAttributeFrm(pnlMain);
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frmAttributes);
    SetClickHandler(btnOK, [this] { btnOKClick(); });
    SetClickHandler(btnCancel, [this] { btnCancelClick(); });
    // The layout has to be worked out before sizeHint() is read, as that size is then fixed for
    // good.
    layout->activate();
    setFixedSize(sizeHint());
}

// OK will change this entry in place. The pointer is only borrowed: it must stay valid until the
// dialog is hidden, which clears it.
void TPhonebookEntryFrm::ShowEdit(TRQPhonebookEntry *Entry)
{
    setWindowTitle(EntryTr("Edit entry"));
    FEntry = Entry;
    FFolder = nullptr;
    frmAttributes->ShowEntry(*Entry);
    FEditMode = true;
    show();
    raise();
}

// Loads the entry's values but leaves FEntry null, so OK creates a new entry in the same folder
// and the original is not touched. The picture is taken over as well.
void TPhonebookEntryFrm::ShowDuplicate(TRQPhonebookEntry *Entry)
{
    TRQPhonebookFolder *folder = Entry->Parent();
    setWindowTitle(EntryTr("Duplicate entry to %s").replace(QStringLiteral("%s"), folder ? folder->GuiName() : QString()));
    FEntry = nullptr;
    FFolder = folder;
    frmAttributes->ShowEntry(*Entry);
    // Must follow ShowEntry, which fills these fields. With given name and surname empty, OK
    // refuses until a name is entered.
    for (QLineEdit *edit : {frmAttributes->edtGivenName, frmAttributes->edtSurname, frmAttributes->edtCommonName})
        edit->clear();
    FEditMode = false;
    show();
    raise();
}

// Each Show method sets the entry, the folder and the mode together, since the dialog may still be
// open from an earlier call and no hide has cleared them.
void TPhonebookEntryFrm::ShowNew(TRQPhonebookFolder *Folder)
{
    setWindowTitle(EntryTr("New entry in %s").replace(QStringLiteral("%s"), Folder->GuiName()));
    frmAttributes->setAutoFillBackground(false);
    FEntry = nullptr;
    FFolder = Folder;
    FEditMode = false;
    frmAttributes->ClearAll();
    show();
    raise();
}

// Saves as a change or as a new entry. On success the dialog hides first and reports afterwards:
// hideEvent drops the borrowed pointers, so the window is free to reload its objects while
// handling the report.
void TPhonebookEntryFrm::btnOKClick()
{
    IPhonebookEntryReceiver *window = PhonebookWindow();
    if (!window)
        return;
    const TPhonebookEntryTexts texts = frmAttributes->GetTexts();
    // One of the two names is enough; the common name does not count.
    if (texts.sn.isEmpty() && texts.givenName.isEmpty()) {
        MessageInFront(this, EntryTr("Enter the name for entry."));
        return;
    }
    const QByteArray picture = frmAttributes->GetPicture();
    if (FEditMode && FEntry) {
        // Taken before the write, so the message about a vanished entry can name it as it was and
        // not as just typed.
        const QString before = FEntry->DisplayText();
        const QString folder = FEntry->Parent() ? FEntry->Parent()->GuiName() : QString();
        try {
            FEntry->ChangeEntryInDB(picture, texts);
        } catch (const ERQDatabaseException &e) {
            // Code 2 means the entry is gone: there is nothing left to edit, so the dialog closes
            // and the window is told to reload.
            if (e.ErrorCode() == 2) {
                // Both names go into one arg() call, which fills the marks in a single pass. A
                // "%2" inside an entry's name is thus left as text.
                MessageInFront(this, EntryTr("Entry %s does not exist.\n\rUpdates the contents in %s.")
                                         .replace(QStringLiteral("\n\r"), QStringLiteral("\n"))
                                         .replace(QStringLiteral("%s does"), QStringLiteral("%1 does"))
                                         .replace(QStringLiteral("in %s."), QStringLiteral("in %2."))
                                         .arg(before, folder));
                hide();
                window->EntryChanged(2);
                return;
            }
            MessageInFront(this, EntryTr("Could not save changes because: %s").replace(QStringLiteral("%s"), e.Message()));
            // After code 3 the dialog stays open with the typed texts, so the user can correct
            // them and press OK again. The other codes close it without a report.
            if (e.ErrorCode() != 3)
                hide();
            return;
        } catch (const std::exception &e) {
            MessageInFront(this, EntryTr("Could not save changes because: %s")
                                     .replace(QStringLiteral("%s"), QString::fromUtf8(e.what())));
            hide();
            return;
        }
        hide();
        window->EntryChanged(0);
        return;
    }
    // Also reached in edit mode once the entry has been forgotten; the folder is null then too, so
    // nothing is written.
    if (!FFolder)
        return;
    try {
        TRQPhonebookEntry::CreateInDB(FFolder, picture, texts);
    } catch (const ERQDatabaseException &e) {
        MessageInFront(this, EntryTr("Could not create entry because: %s").replace(QStringLiteral("%s"), e.Message()));
        // On creation it is code 4 that keeps the dialog open for another try. Other codes close
        // it and are passed on to the window.
        if (e.ErrorCode() == 4)
            return;
        hide();
        window->EntryCreated(e.ErrorCode());
        return;
    } catch (const std::exception &e) {
        MessageInFront(this, EntryTr("Could not create entry because: %s")
                                 .replace(QStringLiteral("%s"), QString::fromUtf8(e.what())));
        hide();
        window->EntryCreated(-1);
        return;
    }
    hide();
    window->EntryCreated(0);
}

void TPhonebookEntryFrm::hideEvent(QHideEvent *Event)
{
    TStandardForm::hideEvent(Event);
    // A spontaneous hide comes from the window system, for example on minimising. The dialog comes
    // back from that with its work unfinished, so the pointers are kept.
    if (!Event->spontaneous()) {
        FEntry = nullptr;
        FFolder = nullptr;
    }
}

void TPhonebookEntryFrm::btnCancelClick()
{
    // Nothing has to be undone: edits live only in the fields, and the next Show method fills them
    // again.
    hide();
}
