/*
 * Edits one table format on copies of its columns and writes the result back only when OK is
 * accepted. EditFormat loads the copies into the column frame and runs the window, and while it is
 * open an edit of the name, the columns or the local tick goes through Check, which decides
 * whether OK is enabled. Accept then changes the format or adds a new one to the caller's list,
 * saves it unless the change is to stay local, and leaves it in FResult, from where EditFormat
 * hands it back.
 */
#include "tableformatform.h"

#include "model/tableformat.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/stacktrace.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

TTableFormatForm::TTableFormatForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("TableFormatForm"));
    auto *layout = new QVBoxLayout(pnlMain);
    pnlHeader = new QWidget(pnlMain);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto *header = new QHBoxLayout(pnlHeader);
    // The name edit stands 8 pixels from the label and from the buttons, the buttons 8 from the border.
    header->setContentsMargins(0, 0, 8, 0);
    header->setSpacing(8);
    lblName = new QLabel(QStringLiteral("Name"), pnlHeader);
    lblName->setObjectName(QStringLiteral("lblName"));
    edtName = new QLineEdit(pnlHeader);
    edtName->setObjectName(QStringLiteral("edtName"));
    lblName->setBuddy(edtName);
    rbRename = new QRadioButton(QStringLiteral("Rename format"), pnlHeader);
    rbRename->setObjectName(QStringLiteral("rbRename"));
    rbRename->setChecked(true);
    rbNew = new QRadioButton(QStringLiteral("New format"), pnlHeader);
    rbNew->setObjectName(QStringLiteral("rbNew"));
    auto *choice = new QButtonGroup(this);
    choice->addButton(rbRename);
    choice->addButton(rbNew);
    // Both buttons as wide as the wider caption plus 20 pixels.
    const int wide = std::max(rbRename->fontMetrics().horizontalAdvance(rbRename->text()),
                              rbNew->fontMetrics().horizontalAdvance(rbNew->text())) +
                     20;
    rbRename->setFixedWidth(wide);
    rbNew->setFixedWidth(wide);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(rbRename);
    buttons->addWidget(rbNew);
    header->addWidget(lblName);
    header->addWidget(edtName, 1);
    header->addLayout(buttons);
    layout->addWidget(pnlHeader);

    slfColumns = new TSelListFrame(pnlMain);
    slfColumns->setObjectName(QStringLiteral("slfColumns"));
    slfColumns->SetNoTracking(true);
    slfColumns->SetOrdered(true);
    slfColumns->SetShowValues(true);
    // Widths run from 5 to 9995 in steps of 5; the edit gets room for five digits, one more than
    // the largest value has.
    slfColumns->sedValue->SetMinValue(5);
    slfColumns->sedValue->SetMaxValue(9995);
    slfColumns->sedValue->SetIncrement(5);
    slfColumns->sedValue->setFixedWidth(slfColumns->sedValue->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 24);
    slfColumns->OnCanEditValue = [](QObject *, TRQObject *, bool &Allow, int) { Allow = true; };
    slfColumns->OnChange = [this](QObject *) { Check(); };
    layout->addWidget(slfColumns, 1);

    chLocal = new QCheckBox(QStringLiteral("Keep changes local"), pnlMain);
    chLocal->setObjectName(QStringLiteral("chLocal"));
    chLocal->setToolTip(QStringLiteral(
        "Don't save the changes to the database,\r\n only apply them locally and temporarily for this session."));
    chLocal->setEnabled(false);
    layout->addWidget(chLocal);

    // Check reads edtName, slfColumns and chLocal, so these two signals are connected only once
    // all three exist.
    connect(edtName, &QLineEdit::textChanged, this, [this] { Check(); });
    connect(chLocal, &QCheckBox::toggled, this, [this] { Check(); });
    SetClickHandler(btnOK, [this] { Accept(); });
    resize(480, 420);
}

TTableFormatForm::~TTableFormatForm()
{
    // The frame is a child widget that Qt deletes only in the base destructor, so it can still be
    // cleared here.
    FreeWorkingColumns();
}

QColor TTableFormatForm::ErrorColour()
{
    // 14145023 as the system stores colours: blue, green, red from the high byte down.
    const int value = 14145023;
    // The lowest byte is red: 14145023 is 0xD7D5FF, which gives red 255, green 213 and blue 215, a
    // light pink.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void TTableFormatForm::FreeWorkingColumns()
{
    // The frame shows the very objects FWorking owns, so it must let go of them before they are
    // freed.
    slfColumns->Clear();
    FWorking.FreeObjects();
}

// Format is replaced only after an OK result; on Cancel the caller's pointer stays as it was.
// Formats is kept by address for the name check and for adding a new format, so it must live as
// long as the window is open. A null Format ends at once with Cancel, without showing the window.
int TTableFormatForm::EditFormat(TTableFormat *&Format, const TRQObjectList &AvailableColumns, TRQObjectList &Formats)
{
    FreeWorkingColumns();
    FFormat = Format;
    FResult = Format;
    FFormats = &Formats;
    if (!Format)
        return ModalResultCancel;
    setWindowTitle(QStringLiteral("Edit table format %1").arg(Format->GuiName()));
    {
        // Without the blocker, setText would run Check while the frame is still empty; Check runs
        // once below, after the columns are loaded.
        const QSignalBlocker block(edtName);
        edtName->setText(Format->GuiName());
    }
    // Selected: the format's columns in order; Available: the default columns the format lacks.
    TRQObjectList available, selected;
    available.SetSorted(false);
    selected.SetSorted(false);
    QStringList shown;
    for (TRQObject *o : Format->GetColumns()) {
        auto *column = dynamic_cast<TUdataTabCol *>(o);
        if (!column)
            continue;
        // The display text is what identifies a column here: an available column with the same
        // text as one of the format's is left out below, even though it is a different object.
        shown << column->GetDisplayText();
        TUdataTabCol *copy = TRQObject::CreateCopy(*column);
        FWorking.Add(copy);
        selected.Add(copy);
    }
    for (TRQObject *o : AvailableColumns) {
        auto *column = dynamic_cast<TUdataTabCol *>(o);
        if (!column || shown.contains(column->GetDisplayText()))
            continue;
        TUdataTabCol *copy = TRQObject::CreateCopy(*column);
        FWorking.Add(copy);
        available.Add(copy);
    }
    slfColumns->Load(&available, &selected);
    Check();
    const int result = exec();
    if (IsOkResult(result))
        Format = FResult;
    FreeWorkingColumns();
    return result;
}

// Tests the name exactly as typed, with case counting. The edited format itself is skipped, so
// keeping its own name is no clash.
QString TTableFormatForm::NameError() const
{
    const QString name = edtName->text();
    if (name.isEmpty())
        return QStringLiteral("The name is empty");
    if (FFormats) {
        for (const TRQObject *o : *FFormats)
            if (o && o != FFormat && o->GuiName() == name)
                return QStringLiteral("This name already exists,\n\rplease use another one.");
    }
    return QString();
}

// Brings colours, tooltip and enabled states in line with the current input. It changes neither
// the text nor the tick, so it does not set itself off again through the signals that call it.
void TTableFormatForm::Check()
{
    const QString error = NameError();
    QPalette palette = edtName->palette();
    palette.setColor(QPalette::Base, error.isEmpty() ? QApplication::palette(edtName).color(QPalette::Base) : ErrorColour());
    edtName->setPalette(palette);
    edtName->setToolTip(error);
    const bool local = chLocal->isChecked();
    edtName->setEnabled(!local);
    // Renaming or making a new format is a choice only once the name differs: for a format "A",
    // typing "B" enables both buttons and typing "A" again disables them. The local tick disables
    // them too, along with the name edit.
    const bool renamed = error.isEmpty() && FFormat && edtName->text() != FFormat->GuiName();
    rbRename->setEnabled(renamed && !local);
    rbNew->setEnabled(renamed && !local);
    const bool empty = slfColumns->SelectedObjects().Count() == 0;
    QPalette list = slfColumns->lbSelected->palette();
    list.setColor(QPalette::Base, empty ? ErrorColour() : QApplication::palette(slfColumns->lbSelected).color(QPalette::Base));
    slfColumns->lbSelected->setPalette(list);
    const bool ok = error.isEmpty() && !empty;
    btnOK->setEnabled(ok);
    chLocal->setEnabled(ok);
}

// Relies on Check having kept btnOK's state up to date: name and column choice are not tested
// again here.
void TTableFormatForm::Accept()
{
    if (!FFormat || !btnOK->isEnabled()) {
        SetModalResult(0);
        return;
    }
    // An open width edit is ended before the columns are gathered below, so that it cannot still
    // be pending when they are handed to the format.
    slfColumns->EndValueEdit(true);
    const QString name = edtName->text();
    TRQObjectList chosen;
    chosen.SetSorted(false);
    for (TRQObject *o : slfColumns->SelectedObjects())
        chosen.Add(o);
    // A new format only under a name of its own: with the old name it would stand twice in the list.
    if (rbNew->isChecked() && name != FFormat->GuiName()) {
        auto *format = new TUdataTabFmt(FFormat->Owner(), -1, name, FFormat->UdataList());
        format->SetColumns(chosen);
        format->SetNew();
        FFormats->Add(format);
        FResult = format;
    } else {
        // Also the way for an unchanged name, when only the columns or their widths were edited,
        // whichever radio button is checked.
        FFormat->SetColumns(chosen);
        FFormat->SetChildChanged(nullptr);
        FFormat->SetGuiName(name);
        FResult = FFormat;
    }
    // A local change skips only the database: the format in memory, or the new one in the list, is
    // already changed by now.
    if (!chLocal->isChecked()) {
        try {
            FResult->SaveToDB();
        } catch (const std::exception &e) {
            // The change stays in the window's formats, unsaved: Quicksave can store it later.
            AdminEventsException(e, TStackTraceHlp::ExceptionStackTrace(e), QStringLiteral("TTableFormatForm"));
        }
    }
}

bool TTableFormatForm::FormKeyDown(QKeyEvent *Event)
{
    // Escape in the width's spin edit ends that edit, not the window.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (qobject_cast<TSpinEdit *>(w))
            return false;
    return TStandardForm::FormKeyDown(Event);
}

void TTableFormatForm::PlaceAt(const QPoint &TopLeft)
{
    FPlace = TopLeft;
    // Stays set, so later showings of this window also go to FPlace until PlaceAt is called again.
    FPlaced = true;
    move(TopLeft);
}

void TTableFormatForm::setVisible(bool Visible)
{
    TStandardForm::setVisible(Visible);
    // The window opens where it was asked to, not where the last one of its class stood.
    if (Visible && FPlaced)
        move(FPlace);
}
