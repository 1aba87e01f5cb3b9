/*
 * Lets the user browse, edit and choose the phrases of a directory, with the details and users of
 * the current one beside the grid. The caller first gives the directory, which fills the grid,
 * then the start item, and after the window closes reads the item of the current row. RowChanged
 * passes a change of row on to the phrase frame, the description, the delete button and the
 * references, which may follow after a delay. Changes to existing phrases wait in their items
 * until OK saves them or a cancel drops them, whereas a new name typed on the blank row is stored
 * at once.
 */
#include "ivrphrasedbform.h"

#include "dialoguefrm.h"
#include "phraseaudio.h"
#include "phraseframe.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/dialogflow.h"
#include "flows/flowobject.h"
#include "flows/phrase.h"
#include "model/modelsession.h"
#include "shell/core/modalresult.h"
#include "shell/kit/editleft.h"
#include "shell/kit/listeditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These are the positions in the list given to SetColumns, so both must change together. The two
// column groups rely on the order as well: they cover 5 to 7 and 8 to 10.
enum TPhraseDBCol {
    pdcId = 0,
    pdcTarget = 1,
    pdcName = 2,
    pdcRefCount = 3,
    pdcRecording = 4,
    pdcSourceFile = 5,
    pdcFormat = 6,
    pdcSource = 7,
    pdcTime = 8,
    pdcChangedByIcon = 9,
    pdcChangedBy = 10,
    pdcTts = 11
};

// The name limit is enforced while typing, by the editor's maximum length; the description limit
// only when the field is left.
constexpr int PhraseDBMaxName = 30;
constexpr int PhraseDBMaxDescription = 255;
// Stands in front of an address that must not act as a link; the reference grid is told of it with
// SetNoLinkPrefix.
const QChar PhraseDBNoLink(0x200D);

// The layout kept for the window: GetFormData fills it from the grids and SetFormData applies it.
// A details width of 0 means none was noted.
class TPhraseDBFormData : public TFormData
{
public:
    QList<int> PhraseWidths;
    QList<int> RefWidths;
    int DetailsWidth = 0;
};

// The cast is unchecked, so this may be used only for objects of the phrase grid, whose rows come
// from a phrase list.
const TIvrItem &PhraseDBItem(const TRQObject &Obj)
{
    return static_cast<const TIvrItem &>(Obj);
}

// The five icons: unknown, upload, IVR, text-to-speech (the sources) and agent.
const QPixmap &PhraseDBIcon(int Index)
{
    // The pictures are drawn once, at the first call. Their order is a contract: the grid uses the
    // numeric value of a phrase source as index, and PhraseChangedByIcon returns 2 and 4.
    static const QList<QPixmap> icons = [] {
        QList<QPixmap> list;
        const struct
        {
            QColor Colour;
            const char *Mark;
        } looks[] = {{QColor(150, 150, 150), "?"},
                     {QColor(0, 120, 200), "U"},
                     {QColor(0, 140, 70), "I"},
                     {QColor(160, 80, 170), "T"},
                     {QColor(220, 130, 0), "A"}};
        for (const auto &look : looks) {
            QPixmap pix(16, 16);
            pix.fill(Qt::transparent);
            QPainter p(&pix);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(look.Colour);
            p.drawEllipse(QRectF(1, 1, 14, 14));
            QFont f = p.font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(look.Mark));
            // Painting has to end before the picture is copied into the list.
            p.end();
            list << pix;
        }
        return list;
    }();
    // An index out of range takes the nearest picture: -1 gives the first, 7 the last.
    return icons.at(std::clamp(Index, 0, int(icons.size()) - 1));
}

// Returns an index for PhraseDBIcon, or -1 when neither an agent nor the IVR made the change; then
// the cell stays empty and has no hint.
int PhraseChangedByIcon(const TIvrItem &Item)
{
    switch (Item.ChangedByKind()) {
    case pcbAgent:
        return 4;
    case pcbIvr:
        return 2;
    default:
        return -1;
    }
}

QString PhraseSourceText(TPhraseSource Source)
{
    switch (Source) {
    case pfsUpload:
        return QStringLiteral("Upload");
    case pfsIvr:
        return QStringLiteral("IVR");
    case pfsTts:
        return QStringLiteral("Text-to-speech");
    default:
        return QStringLiteral("Unknown");
    }
}

// Example: 31 December 1899 gives an empty text, 1 January 1900 is shown in the short format of
// the user's locale.
QString PhraseChangedTimeText(const TIvrItem &Item)
{
    const QDateTime t = Item.ChangedTime();
    // Only times after the first day of the date scale count.
    if (!t.isValid() || t.date() <= QDate(1899, 12, 31))
        return QString();
    return QLocale().toString(t, QLocale::ShortFormat);
}

} // namespace

// ---- TPhraseDBGrid --------------------------------------------------------------------------------------

void TPhraseDBGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    // The base draws the cell first, then the icon and the half-transparent highlight go on top;
    // another order would cover them.
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    if (ARow < FixedRows())
        return;
    // A row without a phrase, such as the blank one, gives null and keeps the plain drawing.
    const auto *item = dynamic_cast<const TIvrItem *>(RQObjects(ARow));
    if (!item)
        return;
    const QRect rect = Option.rect;
    int icon = -1;
    if (ACol == pdcSource)
        icon = int(item->Source());
    else if (ACol == pdcChangedByIcon)
        icon = PhraseChangedByIcon(*item);
    if (icon >= 0) {
        const QPixmap &pix = PhraseDBIcon(icon);
        // The centre of an even width is rounded down, which the 1 makes up for. A cell from 0 to
        // 19 has its centre at 9, so a picture of 16 starts at 2 and ends at 17, with 2 free on
        // either side.
        Painter->drawPixmap(rect.center().x() - pix.width() / 2 + 1, rect.center().y() - pix.height() / 2 + 1,
                            pix);
    }
    if (item != Highlighted)
        return;
    // The initial item: the highlight colour at half opacity, framed by a blend towards the highlight text.
    const QPalette pal = palette();
    QColor over = pal.color(QPalette::Highlight);
    over.setAlpha(128);
    // Saved and restored so that the frame's pen does not carry over into the next cell.
    Painter->save();
    Painter->fillRect(rect, over);
    const QColor a = pal.color(QPalette::Highlight), b = pal.color(QPalette::HighlightedText);
    // The weights 200 and 55 add up to 255, so the result stays in the colour range: 0 blended
    // with 255 gives 55.
    const QColor frame((a.red() * 200 + b.red() * 55) / 255, (a.green() * 200 + b.green() * 55) / 255,
                       (a.blue() * 200 + b.blue() * 55) / 255);
    Painter->setPen(frame);
    Painter->drawLine(rect.topLeft(), rect.topRight());
    Painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // Only the outermost cells draw a vertical edge, so the frame encloses the whole row and not
    // each cell.
    if (ACol == 0)
        Painter->drawLine(rect.topLeft(), rect.bottomLeft());
    if (ACol == ColCount() - 1)
        Painter->drawLine(rect.topRight(), rect.bottomRight());
    Painter->restore();
}

void TPhraseDBGrid::DoGetControl(int ACol, int ARow, QWidget *&Editor)
{
    if (ACol == pdcSourceFile) {
        // No editor: a new file is chosen and uploaded instead.
        Editor = nullptr;
        // The call is posted, so the grid finishes its own request before a window opens. It is
        // dropped if the grid is gone by then, and the handler is tested again because it may have
        // been taken off meanwhile.
        if (OnAudioFileEdit)
            QTimer::singleShot(0, this, [this] {
                if (OnAudioFileEdit)
                    OnAudioFileEdit();
            });
        return;
    }
    TRQGridFrame::DoGetControl(ACol, ARow, Editor);
}

// ---- TIvrPhraseDBForm -----------------------------------------------------------------------------------

TIvrPhraseDBForm::TIvrPhraseDBForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("IvrPhraseDBForm"));
    setWindowTitle(QStringLiteral("Phrase-database"));
    SetHelpKeyword(this, QStringLiteral("DlgPhraseDB"));
    setMinimumSize(430, 180);
    resize(900, 480);
    TDialogueFrm *flows = DialogueFrm();
    // Without the flow window there is no right to ask for, and the phrases can only be viewed.
    FRight = flows ? flows->Right() : alView;
    const bool modify = FRight >= alModify;

    auto *layout = new QVBoxLayout(pnlMain);
    sptDetails = new QSplitter(Qt::Horizontal, pnlMain);
    sptDetails->setObjectName(QStringLiteral("sptDetails"));
    rqgPhrases = new TPhraseDBGrid(sptDetails);
    rqgPhrases->setObjectName(QStringLiteral("rqgPhrases"));
    rqgPhrases->SetButtonsMode(gbmNone);
    pnlDetails = new QWidget(sptDetails);
    pnlDetails->setObjectName(QStringLiteral("pnlDetails"));
    auto *details = new QVBoxLayout(pnlDetails);
    details->setContentsMargins(4, 0, 0, 0);
    lblDescription = new QLabel(QStringLiteral("Description"), pnlDetails);
    memDescription = new QPlainTextEdit(pnlDetails);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->setMaximumHeight(70);
    lblManus = new QLabel(QStringLiteral("Manuscript"), pnlDetails);
    memManus = new QPlainTextEdit(pnlDetails);
    memManus->setObjectName(QStringLiteral("memManus"));
    memManus->setReadOnly(true);
    memManus->setMaximumHeight(90);
    lblRefs = new QLabel(QStringLiteral("Used by"), pnlDetails);
    rqgRefs = new TRQGridFrame(pnlDetails);
    rqgRefs->setObjectName(QStringLiteral("rqgRefs"));
    rqgRefs->SetButtonsMode(gbmNone);
    rqgRefs->SetEmptyEnding(false);
    rqgRefs->SetColCount(3);
    rqgRefs->SetCaptions({QStringLiteral("Flow"), QStringLiteral("Object"), QStringLiteral("ID")});
    for (int c = 0; c < 3; ++c)
        rqgRefs->SetNoEdit(c, true);
    // The address in column 2 opens the object, unless the cell starts with the prefix set next.
    rqgRefs->SetLink(2, true);
    rqgRefs->SetNoLinkPrefix(QString(PhraseDBNoLink));
    rqgRefs->SetElastic(1, 1);
    for (QWidget *w : {static_cast<QWidget *>(lblDescription), static_cast<QWidget *>(memDescription),
                       static_cast<QWidget *>(lblManus), static_cast<QWidget *>(memManus),
                       static_cast<QWidget *>(lblRefs)})
        details->addWidget(w);
    details->addWidget(rqgRefs, 1);
    lblDescription->setBuddy(memDescription);
    lblManus->setBuddy(memManus);
    sptDetails->addWidget(rqgPhrases);
    sptDetails->addWidget(pnlDetails);
    sptDetails->setStretchFactor(0, 2);
    sptDetails->setStretchFactor(1, 1);
    sptDetails->setSizes({600, 300});
    layout->addWidget(sptDetails, 1);

    pnlButtons = new QWidget(pnlMain);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnAdd = new QPushButton(QStringLiteral("Add"), pnlButtons);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel = new QPushButton(QStringLiteral("Delete"), pnlButtons);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    fmePhrase = new TPhraseFrame(pnlButtons);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDel);
    buttons->addWidget(fmePhrase, 1);
    layout->addWidget(pnlButtons);
    btnAdd->setVisible(modify);
    btnDel->setVisible(modify);

    // Hidden and owned by the form; the grid borrows it as the editor of the name column. The
    // signal used reports only the user's typing, so text set by the program is not filtered.
    edtPhrase = new QLineEdit(this);
    edtPhrase->setObjectName(QStringLiteral("edtPhrase"));
    edtPhrase->setMaxLength(PhraseDBMaxName);
    edtPhrase->hide();
    connect(edtPhrase, &QLineEdit::textEdited, this, &TIvrPhraseDBForm::edtPhraseChange);

    tmrSelDelay = new QTimer(this);
    tmrSelDelay->setObjectName(QStringLiteral("tmrSelDelay"));
    // A row has to stay current for 300 ms before its references are fetched. Stepping quickly
    // through the list stops the timer at each row and fetches nothing on the way.
    tmrSelDelay->setInterval(300);
    tmrSelDelay->setSingleShot(true);
    connect(tmrSelDelay, &QTimer::timeout, this, &TIvrPhraseDBForm::tmrSelDelayTimer);

    // The phrase grid on the binding.
    FBinding = new TListEditor(rqgPhrases);
    // Left unset without the right to modify, so no items can be created. The lambda reads FItems
    // when it runs, as the directory is set only after construction.
    if (modify)
        FBinding->CreateObject = [this] { return new TIvrItem(0, QString(), FItems); };
    // A phrase still in use must stay. GetRefCount is not const, hence the cast, and if the count
    // cannot be obtained the answer is no.
    FBinding->CanDelete = [](const TRQObject &Obj) {
        auto &item = const_cast<TIvrItem &>(PhraseDBItem(Obj));
        try {
            return item.GetRefCount() == 0;
        } catch (const std::exception &) {
            return false;
        }
    };
    // A new item taken out (its delete, or its creation failed) leaves the directory too.
    FBinding->FreeObject = [this](TRQObject *Obj) {
        // The phrase frame has to let go of the item first, or it would keep a pointer to deleted
        // memory.
        if (fmePhrase->GetIvrItem() == Obj)
            fmePhrase->SetIvrItem(nullptr);
        delete Obj;
    };
    // Turns a getter on a phrase into a read-only column, which works on the general object type.
    auto readOnly = [](const QString &Caption, std::function<QString(const TIvrItem &)> Text) {
        return ReadOnlyColumn(Caption, [Text](const TRQObject &Obj) { return Text(PhraseDBItem(Obj)); });
    };
    TEditorColumn name = GuiNameColumn(QStringLiteral("Phrase name"));
    // The name is trimmed here and again in Write, so the one checked is the one stored.
    name.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) {
        return NameRule(PhraseDBItem(Obj), Value.trimmed(), Err);
    };
    name.Write = [this](TRQObject &Obj, const QString &Value) {
        auto &item = static_cast<TIvrItem &>(Obj);
        item.SetGuiName(Value.trimmed());
        // An existing phrase only takes the name here; it reaches the server when OK saves.
        if (!item.IsNew())
            return;
        // Typed on the blank row: stored at once; a refused one leaves again.
        if (!fmePhrase->StoreNewPhrase(&item)) {
            // Put off until the grid has finished this write, since it still works with the
            // object. The row goes first, then the list entry, then the object itself, so that
            // none of them points to freed memory.
            QTimer::singleShot(0, this, [this, ptr = &item] {
                rqgPhrases->DelObject(ptr);
                FItems->Remove(ptr);
                delete ptr;
                RowChanged();
            });
            return;
        }
        fmePhrase->SetIvrItem(&item);
    };
    name.CanEdit = [modify](const TRQObject &Obj) { return modify && !Obj.IsDeleted(); };
    name.Editor = edtPhrase;
    // Made editable although Write stores nothing: the edit request ends in DoGetControl of the
    // grid, which starts the choice of a new file instead of an editor.
    TEditorColumn audio =
        readOnly(QStringLiteral("Name"), [](const TIvrItem &I) { return I.SourcePhraseFile(); });
    audio.Kind = eckText;
    audio.Write = [](TRQObject &, const QString &) {};
    audio.CanEdit = [modify](const TRQObject &Obj) { return modify && !Obj.IsDeleted(); };
    // The order is that of TPhraseDBCol. A negative reference count means it is not known and
    // shows nothing, while 0 is shown as a number. The two icon columns have empty texts, because
    // GridDrawCell paints them.
    FBinding->SetColumns({
        readOnly(QStringLiteral("ID"), [](const TIvrItem &I) { return QString::number(I.Id()); }),
        readOnly(QStringLiteral("IVR address"), [](const TIvrItem &I) { return I.TargetPhraseFile(); }),
        name,
        readOnly(
            QStringLiteral("Ref. count"),
            [](const TIvrItem &I) { return I.RefCount() < 0 ? QString() : QString::number(I.RefCount()); }),
        readOnly(QStringLiteral("Allow IVR recording"),
                 [](const TIvrItem &I) { return I.AllowIvrRecording() ? QStringLiteral("x") : QString(); }),
        audio,
        readOnly(QStringLiteral("Format"), [](const TIvrItem &I) { return PhraseFormatText(I.Format()); }),
        readOnly(QStringLiteral("Source"), [](const TIvrItem &) { return QString(); }),
        readOnly(QStringLiteral("Time"), [](const TIvrItem &I) { return PhraseChangedTimeText(I); }),
        readOnly(QString(), [](const TIvrItem &) { return QString(); }),
        readOnly(QStringLiteral("ID"), [](const TIvrItem &I) { return I.ChangedBy(); }),
        readOnly(QStringLiteral("TTS ID"),
                 [](const TIvrItem &I) {
                     return I.TtsTemplateId() ? QString::number(I.TtsTemplateId()) : QString();
                 }),
    });
    rqgPhrases->AddColumnGroup(QStringLiteral("Audio file"), pdcSourceFile, 3);
    rqgPhrases->AddColumnGroup(QStringLiteral("Audio modified"), pdcTime, 3);
    rqgPhrases->SetAlignment(pdcSource, Qt::AlignHCenter);
    rqgPhrases->SetAlignment(pdcChangedByIcon, Qt::AlignHCenter);
    // Viewing only: no blank row to type on and no OK button, so the window can just be closed.
    if (!modify) {
        rqgPhrases->SetEmptyEnding(false);
        btnOK->hide();
    }
    // On the blank row there is no phrase whose audio could be replaced.
    rqgPhrases->OnAudioFileEdit = [this] {
        if (GetIvrItem())
            fmePhrase->ClickChange();
    };
    rqgPhrases->OnCellHint = [](TRQGridFrame *Grid, int ACol, int ARow, TGridHintInfo &Hint) {
        // Above the first data row the hint explains the column; below, it puts an icon into
        // words.
        if (ARow < TRQGridFrame::FixedRows()) {
            switch (ACol) {
            case pdcSource:
                Hint.HintStr = QStringLiteral("The source of the audio file");
                break;
            case pdcChangedByIcon:
                Hint.HintStr = QStringLiteral(
                    "Whether the audio file has been modified by an agent or recorded via telephone");
                break;
            case pdcChangedBy:
                Hint.HintStr = QStringLiteral(
                    "The modifying username or telephone number from where the audio file was modified");
                break;
            case pdcTts:
                Hint.HintStr =
                    QStringLiteral("Text-to-speech voice profile ID, if TTS is used for this phrase");
                break;
            default:
                break;
            }
            return;
        }
        const auto *item = dynamic_cast<const TIvrItem *>(Grid->RQObjects(ARow));
        if (!item)
            return;
        if (ACol == pdcSource)
            Hint.HintStr = PhraseSourceText(item->Source());
        else if (ACol == pdcChangedByIcon && PhraseChangedByIcon(*item) >= 0)
            Hint.HintStr = item->ChangedByKind() == pcbAgent ? QStringLiteral("User") : QStringLiteral("IVR");
    };
    rqgPhrases->OnSelChanged = [this](TRQGridFrame *) { RowChanged(); };
    FBinding->OnChanged = [this] { RowChanged(); };
    // The row holds the object of the loaded flows if ShowReferences found it, which is what can
    // be opened here.
    rqgRefs->OnLinkClick = [](TRQGridFrame *Grid, int, int ARow, bool) {
        auto *object = dynamic_cast<TFlowObject *>(Grid->RQObjects(ARow));
        if (object && DialogueFrm())
            DialogueFrm()->ShowObject(object);
    };
    fmePhrase->OnPhraseChanged = [this](TPhraseFrame *, TIvrItem *Item) {
        // Three cases: a phrase with a row is drawn again, one in the directory without a row gets
        // one, and anything else moves the grid to its last row.
        if (Item && rqgPhrases->RowOf(Item) >= TRQGridFrame::FixedRows()) {
            FBinding->RefreshObject(Item);
            if (Item == GetIvrItem())
                RowChanged();
        } else if (Item && FItems && FItems->Contains(Item)) {
            // Made by Change without an item: it gets its row.
            FBinding->AddObject(Item);
            RowChanged();
        } else {
            rqgPhrases->GoToCell(rqgPhrases->Col(), rqgPhrases->RowCount() - 1);
        }
    };

    // The last row is the blank one. Opening its name editor is all that happens here; the phrase
    // comes into being only when a name is entered.
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        const int row = rqgPhrases->RowCount() - 1;
        rqgPhrases->GoToCell(pdcName, row);
        rqgPhrases->Edit(pdcName, row);
    });
    connect(btnDel, &QPushButton::clicked, this, [this] { rqgPhrases->StdDel(); });
    OnEditLeft(memDescription, [this] { memDescriptionExit(); });
    memDescription->setReadOnly(true); // until a row with an item is current (RowChanged)
    // Result 0 keeps the window open after a failed save, with the changes still there to correct.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges())
            SetModalResult(0);
    });
}

TIvrPhraseDBForm::~TIvrPhraseDBForm()
{
    // The grids give up the borrowed editor and their rows while the form's other parts still
    // exist.
    rqgPhrases->HideEditor();
    rqgPhrases->Clear();
    rqgRefs->Clear();
}

// The item itself is left out of the comparison, or entering its unchanged name would be refused
// as taken.
bool TIvrPhraseDBForm::NameRule(const TIvrItem &Item, const QString &Name, QString &Err) const
{
    if (PhraseNameTaken(FItems, Name, &Item)) {
        Err = QStringLiteral("A phrase with that name already exists");
        return false;
    }
    return Item.CheckGuiName(Name, Err);
}

void TIvrPhraseDBForm::SetIvrItems(TIvrItemList *Directory)
{
    FItems = Directory;
    FBinding->SetList(Directory);
    FBinding->Fill();
    fmePhrase->SetIvrItems(Directory);
    // Columns are fitted to their contents only when no noted layout exists, which would otherwise
    // be overwritten.
    if (!FormData()) {
        rqgPhrases->FitColumns(true, true);
        rqgRefs->FitColumns(true, true);
    }
    if (fmePhrase->Phrase())
        RowChanged();
}

// Needs a filled grid. No item, or one without a row, leads to the last row, which for a user who
// may modify is the blank one and means no phrase.
void TIvrPhraseDBForm::SetIvrItem(TIvrItem *Item)
{
    FInitial = Item;
    rqgPhrases->Highlighted = Item;
    fmePhrase->SetIvrItem(Item);
    if (Item && rqgPhrases->RowOf(Item) >= TRQGridFrame::FixedRows())
        rqgPhrases->GoToObject(Item);
    else
        rqgPhrases->GoToCell(rqgPhrases->Col(), rqgPhrases->RowCount() - 1);
    // Called in any case, as moving to the row that is already current need not report a change.
    RowChanged();
}

// The current row is the choice; there is no separate field for it. A row without a phrase gives
// null.
TIvrItem *TIvrPhraseDBForm::GetIvrItem() const
{
    return dynamic_cast<TIvrItem *>(rqgPhrases->RQObjects(rqgPhrases->Row()));
}

void TIvrPhraseDBForm::RowChanged()
{
    // A timer still running was started for the row just left.
    tmrSelDelay->stop();
    TIvrItem *item = GetIvrItem();
    // A phrase marked deleted keeps its row but is not offered for playing or changing.
    fmePhrase->SetIvrItem(item && !item->IsDeleted() ? item : nullptr);
    // The description is the item's: a row without one (the blank row) has none to type.
    memDescription->setReadOnly(FRight < alModify || !item);
    if (!item) {
        memDescription->clear();
        memManus->clear();
        btnDel->setEnabled(false);
        rqgRefs->Clear();
        rqgRefs->setEnabled(false);
        lblRefs->setEnabled(false);
        return;
    }
    // Setting the text resets the cursor and the undo steps, so it is skipped when a refresh of
    // the same row brings nothing new.
    if (memDescription->toPlainText() != item->Description())
        memDescription->setPlainText(item->Description());
    memManus->setPlainText(item->Manuscript());
    int count = 0;
    try {
        count = item->GetRefCount();
    } catch (const std::exception &) {
    }
    btnDel->setEnabled(count == 0 && !item->IsDeleted());
    rqgRefs->setEnabled(count > 0);
    lblRefs->setEnabled(count > 0);
    // References already known are shown at once. Otherwise the old ones are removed immediately,
    // so they never stand beside the wrong phrase, and the timer fetches the new ones.
    if (item->ReferencesKnown()) {
        ShowReferences(item);
    } else {
        rqgRefs->Clear();
        tmrSelDelay->start();
    }
}

void TIvrPhraseDBForm::tmrSelDelayTimer()
{
    tmrSelDelay->stop();
    // The row is looked up now and not remembered from the start of the timer; on a row without a
    // phrase nothing happens.
    if (TIvrItem *item = GetIvrItem())
        ShowReferences(item);
}

void TIvrPhraseDBForm::ShowReferences(TIvrItem *Item)
{
    rqgRefs->BeginUpdate();
    rqgRefs->Clear();
    TRQObjectList *refs = nullptr;
    try {
        // A failure is caught here and shows an empty list, so the EndUpdate below is reached in
        // either case.
        refs = Item->GetReferences();
    } catch (const std::exception &) {
        refs = nullptr;
    }
    TDialogueFrm *flows = DialogueFrm();
    TDialogFlowList *list = flows ? flows->FlowList() : nullptr;
    const bool showHidden = flows && flows->ShowHiddenFlows();
    for (int i = 0; refs && i < refs->Count(); ++i) {
        auto *ref = dynamic_cast<TDFlowObject *>(refs->GetRQObject(i));
        if (!ref)
            continue;
        // A reference carries only IDs and names; the object that can be opened is looked up in
        // the loaded flows.
        TFlowObject *real = list ? list->FindObject(ref->FlowId(), ref->ObjectId()) : nullptr;
        // The address is a link only for a found object whose flow is visible. One in a hidden
        // flow gets the prefix, unless hidden flows are being shown.
        const bool live = real && real->Flow() && (!real->Flow()->IsHidden() || showHidden);
        const int row = rqgRefs->AddRow(real ? static_cast<TRQObject *>(real) : ref);
        rqgRefs->SetCells(0, row, ref->FlowName());
        rqgRefs->SetCells(1, row, ref->ObjectName());
        rqgRefs->SetCells(2, row, live ? ref->GetAddress() : QString(PhraseDBNoLink) + ref->GetAddress());
    }
    rqgRefs->EndUpdate(true);
    if (!FormData())
        rqgRefs->FitColumns(true, true);
    // Fetching the references can make the count known, so the phrase's own row is drawn again.
    RefreshRow(Item);
}

void TIvrPhraseDBForm::RefreshRow(TIvrItem *Item)
{
    if (Item && rqgPhrases->RowOf(Item) >= TRQGridFrame::FixedRows())
        FBinding->RefreshObject(Item);
}

void TIvrPhraseDBForm::edtPhraseChange()
{
    // The set is built once. It holds the codes 32 to 127 and 161 to 255, and also 9, 10 and 13;
    // the codes from 128 to 160 are not in it.
    static const TCharSet chars({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    FilterEditText(chars, edtPhrase, 0, 0, true, PhraseFileCodePage);
}

void TIvrPhraseDBForm::memDescriptionExit()
{
    // Runs when the field is left and again before saving. A text equal to the item's is not
    // written, so just passing through the field changes nothing.
    TIvrItem *item = GetIvrItem();
    if (!item || memDescription->isReadOnly())
        return;
    const QString text = memDescription->toPlainText();
    if (text == item->Description())
        return;
    QString err;
    // 255 characters pass, 256 are refused before the item's own check is asked.
    if (text.size() > PhraseDBMaxDescription)
        err = QStringLiteral("The description may hold at most %1 characters.").arg(PhraseDBMaxDescription);
    else
        item->CheckValue(text, err);
    if (err.isEmpty()) {
        item->SetDescription(text);
        return;
    }
    // OK leads back to the refused text so it can be corrected, anything else restores the item's
    // description. The focus is set later, because it is still moving to another control at this
    // point.
    if (RunMessageBox(QMessageBox::Warning, err, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
        QMessageBox::Ok)
        QTimer::singleShot(0, memDescription, [this] { memDescription->setFocus(); });
    else
        memDescription->setPlainText(item->Description());
}

bool TIvrPhraseDBForm::SaveChanges()
{
    if (!FItems)
        return true;
    // The cell editor and the description field may hold text that has not reached its item yet,
    // so both are written before the save.
    rqgPhrases->CommitEditor();
    memDescriptionExit();
    try {
        FItems->SaveAllChecked(true);
    } catch (const std::exception &e) {
        // An exception of this type brings its own message text; for others the general
        // description is used.
        const auto *rq = dynamic_cast<const ERQException *>(&e);
        RunMessageBox(QMessageBox::Critical,
                      QStringLiteral("The change could not be saved because: %1")
                          .arg(rq ? rq->Message() : QString::fromUtf8(e.what())),
                      QMessageBox::Ok, QMessageBox::Ok);
        // The rows are drawn again from the items, and false tells the OK handler to keep the
        // window open.
        FBinding->Refresh();
        return false;
    }
    // The deleted items the server let go.
    for (int i = FItems->Count() - 1; i >= 0; --i) {
        TIvrItem *item = FItems->GetItem(i);
        if (!item->IsRemoved())
            continue;
        // The grid, the list and the phrase frame all let go of the item before it is deleted.
        rqgPhrases->DelObject(item);
        FItems->Remove(item);
        if (fmePhrase->GetIvrItem() == item)
            fmePhrase->SetIvrItem(nullptr);
        delete item;
    }
    return true;
}

void TIvrPhraseDBForm::DropChanges()
{
    if (!FItems)
        return;
    // Hidden, not committed: the text in an open cell editor is to be dropped as well.
    rqgPhrases->HideEditor();
    fmePhrase->SetIvrItem(nullptr);
    for (int i = FItems->Count() - 1; i >= 0; --i) {
        TIvrItem *item = FItems->GetItem(i);
        // A new phrase was never stored, so there is nothing to read back and it is removed
        // altogether. Changed and deleted ones stay in the list and get their stored state again.
        if (item->IsNew()) {
            rqgPhrases->DelObject(item);
            FItems->Remove(item);
            delete item;
        } else if (item->IsChanged() || item->IsDeleted()) {
            // A phrase that cannot be read again must not keep the rest from being reset.
            try {
                item->Reload();
            } catch (const std::exception &) {
            }
        }
    }
}

void TIvrPhraseDBForm::done(int Result)
{
    // A further call that arrives while the changes are being dropped is ignored, so the items are
    // not taken apart twice.
    if (FClosing)
        return;
    // Without the right to modify, any way of closing counts as a cancel.
    if (IsCancelResult(Result) || FRight < alModify) {
        FClosing = true;
        DropChanges();
        FClosing = false;
    }
    TStandardForm::done(Result);
}

TFormData *TIvrPhraseDBForm::GetFormData()
{
    // The data object is created before the base is asked, so that the base fills this form's type
    // with its own values.
    if (!FormData())
        NewFormData(new TPhraseDBFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TPhraseDBFormData *>(d)) {
        my->PhraseWidths.clear();
        my->RefWidths.clear();
        for (int c = 0; c < rqgPhrases->ColCount(); ++c)
            my->PhraseWidths << rqgPhrases->ColWidth(c);
        for (int c = 0; c < rqgRefs->ColCount(); ++c)
            my->RefWidths << rqgRefs->ColWidth(c);
        my->DetailsWidth = pnlDetails->width();
    }
    return d;
}

void TIvrPhraseDBForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TPhraseDBFormData *>(Data);
    if (!my)
        return;
    // The noted list may have another number of columns; only those present in both are set.
    for (int c = 0; c < std::min(rqgPhrases->ColCount(), int(my->PhraseWidths.size())); ++c)
        rqgPhrases->SetColWidth(c, my->PhraseWidths.at(c));
    for (int c = 0; c < std::min(rqgRefs->ColCount(), int(my->RefWidths.size())); ++c)
        rqgRefs->SetColWidth(c, my->RefWidths.at(c));
    if (my->DetailsWidth > 0) {
        // The details keep their noted width and the grid gets the rest, though at least 100. A
        // total of 900 with 300 noted gives 600 and 300; a total of 350 gives 100 and 300, which
        // the splitter then scales to fit.
        const int total = sptDetails->width();
        sptDetails->setSizes({std::max(100, total - my->DetailsWidth), my->DetailsWidth});
    }
}

// ---- The flow editor's Phrases button ---------------------------------------------------------------------

void TDialogueFrm::btnPhrasesClick()
{
    RunToolWindow(btnPhrases, [this] {
        TIvrPhraseDBForm form(this);
        form.SetIvrItems(&FFlowList->GetPhraseDirectory());
        // Opened to maintain the phrases, not to choose one: no row is marked as initial, and the
        // result of exec is not needed, as the OK button saves by itself.
        form.SetIvrItem(nullptr);
        form.exec();
    });
}
