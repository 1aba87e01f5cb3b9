/*
 * Shows one phrase in a line of controls and draws the arrows of a retry and exit sequence around
 * two such lines and a retry count. Clearing or choosing another phrase drops the downloaded audio
 * and ends in ShowItem, which stops playback, sets the text and buttons and calls OnItemChanged.
 * Playing and saving share one downloaded file and fetch it only when there is none. TfmeInputErr
 * uses OnItemChanged to repaint, because its paintEvent reads the phrases and the count straight
 * from the child controls.
 */
#include "ivritemeditorframe.h"

#include "ivrphrasedbform.h"
#include "phraseaudio.h"

#include "flows/phrase.h"
#include "shell/core/modalresult.h"
#include "shell/kit/spinedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace {

QToolButton *MakeItemFrameButton(QWidget *Parent, const char *Name, TPhraseButtonPicture Picture,
                                 const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setIcon(PhraseButtonIcon(Picture));
    b->setToolTip(Hint);
    return b;
}

// A line of width 1 from the path's end point in direction Angle gets an arrow head 3 wide and 5 long.
void DrawInputErrArrowHead(QPainter &Painter, QPointF Tip, double Angle)
{
    // With the tip at (100, 50) and angle 0, the back point is (95, 50) and the corners are (95,
    // 53) and (95, 47). The y axis grows downwards, so an angle of half pi points down.
    const double len = 5, half = 3;
    const QPointF back(Tip.x() - len * std::cos(Angle), Tip.y() - len * std::sin(Angle));
    const QPointF side(-half * std::sin(Angle), half * std::cos(Angle));
    Painter.drawPolygon(QPolygonF({Tip, back + side, back - side}));
}

} // namespace

// ---- TIvrItemEditorFrame ------------------------------------------------------------------------------

TIvrItemEditorFrame::TIvrItemEditorFrame(QWidget *Owner)
    : QFrame(Owner), FAudio(std::make_unique<TPhraseAudio>())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setReadOnly(true);
    edtName->setToolTip(
        QStringLiteral("Selected phrase - click edit button to open phrase database and select "
                       "there, or click the erase button to clear the selection"));
    btnEdit = MakeItemFrameButton(this, "btnEdit", pbpEdit,
                                  QStringLiteral("Select a phrase from the phrase database"));
    mpPlay = MakeItemFrameButton(this, "mpPlay", pbpPlay, QStringLiteral("Listen to the phrase"));
    btnSave = MakeItemFrameButton(this, "btnSave", pbpSave,
                                  QStringLiteral("Download and save phrase audio file to disc"));
    btnClear = MakeItemFrameButton(this, "btnClear", pbpClear,
                                   QStringLiteral("Clear the phrase selection - i.e. use no phrase"));
    layout->addWidget(edtName, 1);
    for (QToolButton *b : {btnEdit, mpPlay, btnSave, btnClear})
        layout->addWidget(b);
    // The height is fixed from the name field, and resizeEvent makes the buttons square from it: a
    // height of 22 gives buttons of 22 by 22.
    setFixedHeight(edtName->sizeHint().height());
    connect(btnEdit, &QToolButton::clicked, this, &TIvrItemEditorFrame::btnEditClick);
    connect(btnClear, &QToolButton::clicked, this, &TIvrItemEditorFrame::btnClearClick);
    connect(mpPlay, &QToolButton::clicked, this, &TIvrItemEditorFrame::mpPlayClick);
    connect(btnSave, &QToolButton::clicked, this, &TIvrItemEditorFrame::btnSaveClick);
    FAudio->SetOnEnd([this] { mpPlayNotify(); });
    // There is nothing to choose from until an item or a directory is set.
    btnEdit->setEnabled(false);
    // Brings the empty frame into its no-phrase state. OnItemChanged is not assigned yet, so
    // nobody is called.
    ShowItem();
}

TIvrItemEditorFrame::~TIvrItemEditorFrame()
{
    // The end handler captures this frame, so it is taken off before the files go; a late
    // notification must not reach a frame being destroyed.
    FAudio->SetOnEnd(nullptr);
    FAudio->DeleteFiles();
}

void TIvrItemEditorFrame::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    // The buttons right of the name are as wide as the frame is high.
    for (QToolButton *b : {btnEdit, mpPlay, btnSave, btnClear})
        b->setFixedSize(height(), height());
}

void TIvrItemEditorFrame::SetIvrItem(TIvrItem *Item)
{
    FItem = Item;
    btnEdit->setEnabled(!FReadOnly);
    if (Item)
        ShowItem();
}

void TIvrItemEditorFrame::SetIvrItems(TIvrItemList *Directory)
{
    FItems = Directory;
    btnEdit->setEnabled(!FReadOnly);
}

void TIvrItemEditorFrame::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    // Read-only blocks choosing and hides clearing; listening and saving stay available for a
    // shown phrase.
    btnEdit->setEnabled(!FReadOnly && FItems);
    btnClear->setVisible(!FReadOnly);
}

void TIvrItemEditorFrame::ShowItem()
{
    // What is playing belongs to the item shown before, so it ends before the new one appears, and
    // the player button returns to Play.
    StopPlayback();
    if (FItem) {
        // The description follows in quotes: a display text Welcome with the description Day gives
        // Welcome "Day". An empty description adds nothing.
        QString text = FItem->DisplayText();
        if (!FItem->Description().isEmpty())
            text += QStringLiteral(" \"%1\"").arg(FItem->Description());
        edtName->setText(text);
    } else {
        edtName->clear();
    }
    for (QToolButton *b : {mpPlay, btnSave, btnClear})
        b->setEnabled(FItem != nullptr);
    if (FReadOnly)
        btnClear->setEnabled(false);
    // Called last, so that the listener finds the text and the buttons already up to date.
    if (OnItemChanged)
        OnItemChanged(this);
}

// Only composes the name and does not look whether the file exists.
QString TIvrItemEditorFrame::TempFileName() const
{
    const QString folder = PhraseTempFolder();
    if (!FItem || folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + PlainPhraseFileName(FItem->TargetPhraseFile());
}

bool TIvrItemEditorFrame::DownloadPhrase()
{
    // An empty name covers a missing private folder as well as a missing item; in both cases
    // nothing is fetched.
    if (!FItem || TempFileName().isEmpty())
        return false;
    return FAudio->Download(*FItem, FItem->TargetPhraseFile(), QStringLiteral("TIvrItemEditorFrame"));
}

void TIvrItemEditorFrame::DeleteTempFile()
{
    FAudio->DeleteFiles();
}

void TIvrItemEditorFrame::ShowPlayerState(bool Playing)
{
    // The flag decides what the next click on mpPlay does, so it changes together with the picture
    // and the hint.
    FPlaying = Playing;
    mpPlay->setIcon(PhraseButtonIcon(Playing ? pbpStop : pbpPlay));
    mpPlay->setToolTip(Playing ? QStringLiteral("Stop playback") : QStringLiteral("Listen to the phrase"));
}

void TIvrItemEditorFrame::StopPlayback()
{
    FAudio->StopPlayer();
    ShowPlayerState(false);
}

// One button for both directions: a click while playing stops, any other click plays from a
// freshly opened file.
void TIvrItemEditorFrame::mpPlayClick()
{
    if (FPlaying) {
        StopPlayback();
        return;
    }
    // The download runs only if no file is there yet, so a second listening needs no transfer. If
    // it fails, the button stays at Play.
    if (!FAudio->HasFile() && !DownloadPhrase())
        return;
    FAudio->Player().Open(FAudio->PlayerFile());
    FAudio->Player().Play();
    ShowPlayerState(true);
}

void TIvrItemEditorFrame::mpPlayNotify()
{
    // A notification while paused is not the end of the phrase; the button keeps its Stop picture.
    if (FAudio->State() == ppsPaused)
        return;
    StopPlayback();
}

void TIvrItemEditorFrame::btnSaveClick()
{
    if (!FItem)
        return;
    // Uses the file fetched for listening if there is one, and what is fetched here serves a later
    // listening.
    if (!FAudio->HasFile() && !DownloadPhrase())
        return;
    FAudio->SaveCopy(this, *FItem, QStringLiteral("Save phrase as file"));
}

void TIvrItemEditorFrame::btnClearClick()
{
    DeleteTempFile();
    FItem = nullptr;
    ShowItem();
}

void TIvrItemEditorFrame::btnEditClick()
{
    if (!FItems)
        return;
    // The directory goes in first, because SetIvrItem looks for the item's row in the grid that
    // SetIvrItems fills.
    TIvrPhraseDBForm form(this);
    form.SetIvrItems(FItems);
    form.SetIvrItem(FItem);
    if (!IsOkResult(form.exec()))
        return;
    TIvrItem *chosen = form.GetIvrItem();
    // An item marked deleted in the window cannot remain the choice and counts as no phrase.
    if (chosen && chosen->IsDeleted())
        chosen = nullptr;
    // The same choice keeps the downloaded audio and does not call the listener.
    if (chosen == FItem)
        return;
    FItem = chosen;
    // HasFile has to turn false with the change of item, otherwise the next click would play the
    // previous phrase.
    DeleteTempFile();
    ShowItem();
}

// ---- TfmeInputErr -------------------------------------------------------------------------------------

TfmeInputErr::TfmeInputErr(QWidget *Owner) : QFrame(Owner)
{
    auto *grid = new QGridLayout(this);
    // Room above for the retry loop, on the right for the exit arrow, between the columns for the arrows.
    grid->setContentsMargins(4, 20, 20, 4);
    // paintEvent draws inside these margins and gaps; with smaller ones the arrows would run into
    // the controls or be cut off at the border.
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(2);
    lblRetries = new QLabel(QStringLiteral("Retries"), this);
    lblRetries->setObjectName(QStringLiteral("lblRetries"));
    lblRetries->setToolTip(
        QStringLiteral("Number retries the caller is allowed to make for this type of error"));
    sedMaxErr = new TSpinEdit(this);
    sedMaxErr->setObjectName(QStringLiteral("sedMaxErr"));
    sedMaxErr->SetMinValue(0);
    sedMaxErr->SetMaxValue(99);
    sedMaxErr->setFixedWidth(56);
    lblRetryPhrase = new QLabel(QStringLiteral("Retry phrase"), this);
    lblRetryPhrase->setObjectName(QStringLiteral("lblRetryPhrase"));
    lblRetryPhrase->setToolTip(QStringLiteral("Phrase that is played before a retry"));
    fmeRetryPhrase = new TIvrItemEditorFrame(this);
    fmeRetryPhrase->setObjectName(QStringLiteral("fmeRetryPhrase"));
    lblExitPhrase = new QLabel(QStringLiteral("Exit phrase"), this);
    lblExitPhrase->setObjectName(QStringLiteral("lblExitPhrase"));
    lblExitPhrase->setToolTip(QStringLiteral("Phrase that is played before leaving the dialogue object"));
    fmeExitPhrase = new TIvrItemEditorFrame(this);
    fmeExitPhrase->setObjectName(QStringLiteral("fmeExitPhrase"));
    lblRetries->setBuddy(sedMaxErr);
    grid->addWidget(lblRetries, 0, 0);
    grid->addWidget(lblRetryPhrase, 0, 1);
    grid->addWidget(sedMaxErr, 1, 0);
    grid->addWidget(fmeRetryPhrase, 1, 1);
    grid->addWidget(lblExitPhrase, 2, 1);
    grid->addWidget(fmeExitPhrase, 3, 1);
    grid->setColumnStretch(1, 1);
    // The arrows are drawn darker when a phrase is set, so a changed phrase needs a repaint of
    // this frame too.
    for (TIvrItemEditorFrame *f : {fmeRetryPhrase, fmeExitPhrase})
        f->OnItemChanged = [this](TIvrItemEditorFrame *) { update(); };
    connect(sedMaxErr, &TSpinEdit::OnChange, this, &TfmeInputErr::sedMaxErrChange);
}

void TfmeInputErr::SetMaxErr(int Value)
{
    sedMaxErr->SetValue(Value);
    // Called directly as well, so the picture follows even if the spin box reports nothing. A
    // second call changes nothing, as FLastMaxErr then already equals the value.
    sedMaxErrChange();
}

int TfmeInputErr::GetMaxErr() const
{
    return sedMaxErr->Value();
}

void TfmeInputErr::SetRetryPhrase(TIvrItem *Item)
{
    fmeRetryPhrase->SetIvrItem(Item);
    // Asked for here too, since the item frame calls OnItemChanged from SetIvrItem only for a
    // non-null item.
    update();
}

void TfmeInputErr::SetExitPhrase(TIvrItem *Item)
{
    fmeExitPhrase->SetIvrItem(Item);
    update();
}

TIvrItem *TfmeInputErr::GetRetryPhrase() const
{
    return fmeRetryPhrase->IvrItem();
}

TIvrItem *TfmeInputErr::GetExitPhrase() const
{
    return fmeExitPhrase->IvrItem();
}

void TfmeInputErr::SetIvrItems(TIvrItemList *Directory)
{
    fmeRetryPhrase->SetIvrItems(Directory);
    fmeExitPhrase->SetIvrItems(Directory);
}

void TfmeInputErr::sedMaxErrChange()
{
    // Going from 3 to 5 leaves the picture alone; going from 5 to 0 removes the retry arrows.
    const int value = sedMaxErr->Value();
    // Only the change between zero and non-zero changes the picture.
    if ((value == 0) != (FLastMaxErr == 0))
        update();
    FLastMaxErr = value;
}

void TfmeInputErr::paintEvent(QPaintEvent *Event)
{
    QFrame::paintEvent(Event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Black is opaque for a chosen phrase and paler for none. The brush gets the same colour to
    // fill the arrow heads, so it must be switched off before an open path is drawn.
    auto pen = [&p](bool Chosen) {
        const QColor c(0, 0, 0, Chosen ? 255 : 160);
        p.setPen(QPen(c, 1));
        p.setBrush(c);
    };
    const QRect spin = sedMaxErr->geometry();
    // With no retries allowed the retry phrase is never reached, and only the way to the exit is
    // drawn.
    if (sedMaxErr->Value() > 0) {
        // Into the retry phrase, and back above it to the count.
        const QRect retry = fmeRetryPhrase->geometry();
        pen(fmeRetryPhrase->IvrItem() != nullptr);
        // The half pixel puts a line of width 1 on the middle of a pixel row, which keeps it sharp
        // under antialiasing.
        const double y = spin.center().y() + 0.5;
        p.drawLine(QPointF(spin.right() + 1, y), QPointF(retry.left() - 1, y));
        DrawInputErrArrowHead(p, QPointF(retry.left() - 1, y), 0);
        // Example: a retry frame at (100, 40) of 200 by 22 has its centre at y 50, so top is 24.5
        // and right is 300.5. The path starts at (300.5, 50.5), and the arc bulges 8 to the right
        // and ends at (300.5, 24.5). From there it runs left to the middle of the count and down
        // to it.
        const double top = retry.top() - 16 + 0.5;
        const double right = retry.right() + 1.5;
        QPainterPath loop;
        loop.moveTo(right, retry.center().y() + 0.5);
        loop.arcTo(QRectF(right - 8, top, 16, retry.center().y() - top + 0.5), -90, 180);
        loop.lineTo(spin.center().x() + 0.5, top);
        loop.lineTo(spin.center().x() + 0.5, spin.top() - 1);
        p.setBrush(Qt::NoBrush);
        p.drawPath(loop);
        // Sets the brush again, which was off for the loop.
        pen(fmeRetryPhrase->IvrItem() != nullptr);
        DrawInputErrArrowHead(p, QPointF(spin.center().x() + 0.5, spin.top() - 1), M_PI / 2);
    }
    // Down from the count, turning right into the exit phrase, and out to the frame's right border.
    const QRect exitFrame = fmeExitPhrase->geometry();
    pen(fmeExitPhrase->IvrItem() != nullptr);
    const double x = spin.center().x() + 0.5;
    const double y = exitFrame.center().y() + 0.5;
    QPainterPath down;
    // Example: with y at 100.5 the line goes down to 92.5, and a quarter circle of radius 8 turns
    // it right, reaching y 100.5 at x + 8.
    down.moveTo(x, spin.bottom() + 1);
    down.lineTo(x, y - 8);
    down.arcTo(QRectF(x, y - 16, 16, 16), 180, 90);
    down.lineTo(exitFrame.left() - 1, y);
    p.setBrush(Qt::NoBrush);
    p.drawPath(down);
    pen(fmeExitPhrase->IvrItem() != nullptr);
    DrawInputErrArrowHead(p, QPointF(exitFrame.left() - 1, y), 0);
    // The line stops at width() - 6, exactly where the back of the head begins, whose tip at
    // width() - 1 is 5 further.
    p.drawLine(QPointF(exitFrame.right() + 1, y), QPointF(width() - 6, y));
    DrawInputErrArrowHead(p, QPointF(width() - 1, y), 0);
}
