/*
 * Lets the administrator choose the categorisation method and edit its categories, parameters and
 * the keywords of each category. The constructor reads the methods and builds the controls,
 * showEvent selects the active method, and ShowMethod fits the window to the kind of method and
 * loads its data from the server. Edits are tracked by two flags, FMethodSaved and FKeywordsSaved;
 * SaveMethod and SaveKeywords write only while their flag is down, and they run when another
 * method is chosen and when the window closes. FFilling is up while code fills the controls, so
 * that the signal handlers do not take the filling for edits.
 */
#include "emailalgorithmfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/rqobjectlist.h"
#include "base/textutils.h"
#include "channels/emailalgorithm.h"
#include "model/textchecks.h"
#include "shell/core/colour.h"
#include "shell/core/delimited.h"
#include "shell/kit/screenguard.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/filedialog.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/stacktrace.h"
#include "shell/kit/standardform.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The parameter grid's rows striped as string grids are: without grid lines, a data row whose number
// differs in parity from the number of fixed rows is darkened by 8 (on the 0..240 lightness scale).
class TStripedGridFrame : public TRQGridFrame
{
public:
    using TRQGridFrame::TRQGridFrame;

    // Fixed rows and empty cells are left to the base class. For the rest the first matching case
    // sets the colours: a one-row grid, the current row, then the stripe. With one fixed row, rows
    // 2 and 4 are darkened and rows 1 and 3 stay plain.
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        const QRect rect = Option.rect;
        if (ARow < FixedRows() || rect.isEmpty()) {
            TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
            return;
        }
        QColor fg = ColorToQColor(clWindowText);
        QColor bg = ColorToQColor(clWindow);
        if (RowCount() == 1) {
            fg = ColorToQColor(clBtnText);
            bg = ColorToQColor(clBtnFace);
        } else if (ARow == Row()) {
            fg = ColorToQColor(clHighlightText);
            bg = ColorToQColor(clHighlight);
        } else if (!Gridlines() && ARow % 2 != FixedRows() % 2) {
            bg = bg.toHsl();
            // The lightness runs from 0 to 1 here, so the step is 8/240, about 0.033: white goes
            // from 1.0 to 0.967. The floor at 0 keeps a very dark window colour within the range
            // setHslF accepts.
            bg.setHslF(bg.hslHueF(), bg.hslSaturationF(), std::max(0.0f, float(bg.lightnessF() - 8.0 / 240.0)));
            bg = bg.toRgb();
        }
        // Saved and restored so that this cell's pen and font do not carry over to whatever is
        // painted next.
        Painter->save();
        Painter->fillRect(rect, bg);
        Painter->setPen(fg);
        Painter->setFont(font());
        const QFontMetrics fm(font());
        // One text line, 2 pixels in from the left and centred by height: a row of 20 pixels and a
        // font of 16 give an offset of 2. In a column narrower than 2 pixels the width goes
        // negative, hence the floor at 0 when the text is elided.
        const QRect text(rect.left() + 2, rect.top() + (rect.height() - fm.height()) / 2, rect.width() - 2, fm.height());
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          fm.elidedText(Cells(ACol, ARow), Qt::ElideRight, std::max(0, text.width())));
        Painter->restore();
    }
};

// The signs explained here (* + - =) must also be in KeywordChars, or the keyword box would filter
// them out as they are typed.
const QString HelpText = QStringLiteral(
    "\u00b7 Is not case sensitive. This means that 'computer' and 'Computer' are identical keywords and they will "
    "match the words 'computer', 'Computer', 'COMPUTER', 'comPUTER', etc.\n\n"
    "\u00b7 (*) An asterisk is used to make all keywords match all words in the text that begin with a certain "
    "prefix. The keyword 'computer*' will match all 'computer' words, 'computers', 'computerised', etc.\n\n"
    "\u00b7 (+) A plus sign is placed before a keyword to show that the keyword is required, in other words that "
    "the keyword must appear in the text. The keyword '+computer' means that 'computer' is a necessary word.\n\n"
    "\u00b7 (-) A minus sign is placed in front of a keyword to show that the keyword is forbidden, in other words "
    "that the keyword must not appear in the text. The keyword '-computer' means that 'computer' is a forbidden "
    "word.\n\n"
    "\u00b7 (=) An equal sign is placed in front of a keyword to show that the special character must be kept in "
    "the keyword. The keyword '=+computer' will match '+computer' in the text.");

// The characters a category name may hold. The numbers are the Latin-1 codes of the Nordic
// letters, upper and lower case. A space is not in the set, so a name of two words has to be
// joined by "_" or "-".
const TCharSet &CategoryChars()
{
    // Built once, on the first call; later calls return a reference to the same set.
    static const TCharSet set = [] {
        TCharSet s({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}});
        s.AddChars(u"-_");
        for (int code : {196, 197, 198, 214, 216, 228, 229, 230, 246, 248})
            s.Add(code);
        return s;
    }();
    return set;
}

// The characters the keyword box accepts. The three upper ranges take the Latin-1 letters and
// leave out 215 and 247, the multiplication and division signs. The line breaks 10 and 13 belong
// to the set because the box is filtered as one text with a keyword on each line.
const TCharSet &KeywordChars()
{
    static const TCharSet set = [] {
        TCharSet s({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {192, 214}, {216, 246}, {248, 255}});
        s.Add(10).Add(13);
        s.AddChars(u"*+-=_");
        return s;
    }();
    return set;
}

QPushButton *Button(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    // Qt makes the push buttons of a dialog auto-default, so a focused one would take the Enter
    // key. Switched off here, Enter stays with btnClose.
    b->setAutoDefault(false);
    return b;
}

// The buddy gets the focus when the label's accelerator is pressed. Its accessible name is set
// only while it is empty, so a name given earlier stays, and the "&" marking the accelerator is
// taken out.
QLabel *Label(QWidget *Parent, const char *Name, const QString &Caption, QWidget *Buddy)
{
    auto *l = new QLabel(Caption, Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setBuddy(Buddy);
    // Read by a screen reader under the label that stands for it.
    if (Buddy && Buddy->accessibleName().isEmpty())
        Buddy->setAccessibleName(QString(Caption).remove(QLatin1Char('&')));
    return l;
}

} // namespace

// Message is both the explanation and the result: it is cleared first, the first test that fails
// fills it, and a name is valid when it is still empty at the end. "a b" fails the last test, as
// the space at position 2 is not in the set.
bool ValidCategoryName(const QString &Name, QString &Message)
{
    Message.clear();
    if (Name.isEmpty())
        Message = QStringLiteral("The category cannot be created without name.");
    else if (Name.size() > MaxCategoryNameLength)
        Message = QStringLiteral("The category name was too long (max %1)").arg(MaxCategoryNameLength);
    else if (FirstCharNotInSet(Name, CategoryChars()) > 0) // 1-based, 0 for none
        Message = QStringLiteral("The entered name contains invalid text.\r\nValid characters are :[%1]")
                      .arg(QStringLiteral("\"a\"..\"z\",\"\u00e5\",\"\u00e4\",\"\u00f6\",\"A\"..\"Z\",\"\u00c5\","
                                          "\"\u00c4\",\"\u00d6\",\"0\"..\"9\",\"_\",\"-\""));
    return Message.isEmpty();
}

// Takes the whole text of the box, line breaks included. KeywordsChanged compares the result with
// what it passed in to find out whether something was refused.
QString FilterKeywordText(const QString &Text)
{
    return FilterChars(KeywordChars(), Text, 0, 0, CodePageLatin1);
}

// The signals are connected after the controls are built, so building them calls none of the
// handlers. The controls have Qt parents that free them; FMethods and FParams are freed in the
// destructor.
TEmailAlgorithmForm::TEmailAlgorithmForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EmailAlgorithmForm"));
    setWindowTitle(QStringLiteral("Methods for categorisation"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetHelpKeyword(this, QStringLiteral("MailAlg"));
    setMinimumSize(380, 470);
    // The methods and the active one are read first: a failed read goes to the main window's handler
    // and the window does not open (the opener asks for Tag 0).
    try {
        FMethods = TMailAlgorithmList::CreateFromDB();
        FActive = FMethods->GetActive();
    } catch (const std::exception &e) {
        setProperty("Tag", 1);
        AdminEventsException(e, TStackTraceHlp::ExceptionStackTrace(e),
                             QStringLiteral("TEmailAlgorithmForm"));
    }
    // After a failed read an empty list stands in, so showEvent and the destructor can use
    // FMethods without testing for null.
    if (!FMethods)
        FMethods = new TMailAlgorithmList;

    cbAlgorithms = new QComboBox(this);
    cbAlgorithms->setObjectName(QStringLiteral("cbAlgorithms"));
    lblAlgorithms = Label(this, "lblAlgorithms", QStringLiteral("Method for categorisation"), cbAlgorithms);

    gbAlgorithmProperties = new QGroupBox(QStringLiteral("Settings for chosen method"), this);
    gbAlgorithmProperties->setObjectName(QStringLiteral("gbAlgorithmProperties"));
    clbCategories = new QListWidget(gbAlgorithmProperties);
    clbCategories->setObjectName(QStringLiteral("clbCategories"));
    lblCategories = Label(gbAlgorithmProperties, "lblCategories", QStringLiteral("Categories"), clbCategories);
    btnAddCategory = Button(gbAlgorithmProperties, "btnAddCategory", QStringLiteral("Add category..."));
    btnDelCategory = Button(gbAlgorithmProperties, "btnDelCategory", QStringLiteral("Delete category"));
    // Enabled again when LoadCategories finds a category or AddCategory makes one.
    btnDelCategory->setEnabled(false);
    sgCategoryParams = new TStripedGridFrame(gbAlgorithmProperties);
    sgCategoryParams->setObjectName(QStringLiteral("sgCategoryParams"));
    // Room for six rows: a font 16 pixels high gives 6 * (16 + 6) + 4 = 136 pixels.
    sgCategoryParams->setMinimumHeight(6 * (sgCategoryParams->fontMetrics().height() + 6) + 4);
    lblCategoryParams = Label(gbAlgorithmProperties, "lblCategoryParams", QStringLiteral("Parameters"), sgCategoryParams);
    edtParamValue = new QLineEdit(sgCategoryParams);
    edtParamValue->setObjectName(QStringLiteral("edtParamValue"));
    edtParamValue->hide();
    // eventFilter sees the key presses before the line edit does and holds back those that cannot
    // belong to a number.
    edtParamValue->installEventFilter(this);
    FParams = new TRQObjectList;
    // Unsorted, so the rows keep the order in which LoadParams adds the parameters.
    FParams->SetSorted(false);
    FParams->SetDuplicates(dupAccept);
    FParamBinding = new TListEditor(sgCategoryParams);
    {
        TEditorColumn value;
        value.Caption = QStringLiteral("Parameter value");
        value.Editor = edtParamValue;
        value.Elastic = 1;
        value.Text = [](const TRQObject &o) { return o.GetValue(); };
        // The values of other methods are shown, not changed.
        value.CanEdit = [this](const TRQObject &) { return MethodWritable(); };
        // Tests the complete value. eventFilter looks at single key presses only, so pasted text
        // is first checked here.
        value.Rule = [](const TRQObject &, const QString &v, QString &Err) {
            if (IsDecimalNumber(v))
                return true;
            Err = QStringLiteral("%1 contains invalid text.").arg(QStringLiteral("Parameter value"));
            return false;
        };
        // Only a real change marks the method unsaved, so opening a value and leaving it as it was
        // sends nothing. The comparison has to come before SetValue, which overwrites the old
        // value.
        value.Write = [this](TRQObject &o, const QString &v) {
            if (o.GetValue() != v)
                FMethodSaved = false;
            o.SetValue(v);
        };
        FParamBinding->SetColumns(
            {ReadOnlyColumn(QStringLiteral("Parameter name"), [](const TRQObject &o) { return o.DBName(); }), value});
    }
    FParamBinding->SetList(FParams);
    // The method's parameters are fixed: a value is edited, a row never deleted (it would still be sent).
    FParamBinding->CanDelete = [](const TRQObject &) { return false; };
    // One click on a value opens its editor.
    sgCategoryParams->OnCellClick = [](TRQGridFrame *Sender, int ACol, int ARow) {
        // Column 1 holds the values, column 0 the names. Header rows, rows without an object or
        // parameter name, and cells that may not be edited are passed over, and so is a click
        // while an editor is already open.
        if (ACol == 1 && ARow >= TRQGridFrame::FixedRows() && Sender->RQObjects(ARow) &&
            !Sender->RQObjects(ARow)->DBName().isEmpty() && !Sender->CurrentEditor() &&
            Sender->IsCellEditable(ACol, ARow))
            Sender->Edit(ACol, ARow);
    };

    gbKeywords = new QGroupBox(QStringLiteral("Change of Category"), gbAlgorithmProperties);
    gbKeywords->setObjectName(QStringLiteral("gbKeywords"));
    pnlKeywords = new QWidget(gbKeywords);
    pnlKeywords->setObjectName(QStringLiteral("pnlKeywords"));
    cbCategoryForKeyword = new QComboBox(pnlKeywords);
    cbCategoryForKeyword->setObjectName(QStringLiteral("cbCategoryForKeyword"));
    lblCategory = Label(pnlKeywords, "lblCategory", QStringLiteral("Category"), cbCategoryForKeyword);
    memKeywords = new QPlainTextEdit(pnlKeywords);
    memKeywords->setObjectName(QStringLiteral("memKeywords"));
    memKeywords->setLineWrapMode(QPlainTextEdit::NoWrap);
    lblKeyword = Label(pnlKeywords, "lblKeyword", QStringLiteral("Keyword"), memKeywords);
    memInfo = new QPlainTextEdit(HelpText, gbKeywords);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    // Hidden to match the unchecked chShowHelp; from then on its toggled signal swaps the help
    // text and the keyword panel.
    memInfo->hide();
    btnSaveKeywords = Button(pnlKeywords, "btnSaveKeywords", QStringLiteral("Save keyword"));
    btnOpen = Button(pnlKeywords, "btnOpen", QStringLiteral("Download from file..."));
    btnSaveAs = Button(pnlKeywords, "btnSaveAs", QStringLiteral("Save to file..."));
    chShowHelp = new QCheckBox(QStringLiteral("View help to add keyword"), gbKeywords);
    chShowHelp->setObjectName(QStringLiteral("chShowHelp"));

    btnClose = new QPushButton(QStringLiteral("&OK"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);

    dlgOpen = new QFileDialog(this, QStringLiteral("Download file for keyword"));
    dlgOpen->setObjectName(QStringLiteral("dlgOpen"));
    dlgOpen->setOption(QFileDialog::DontUseNativeDialog);
    dlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
    dlgOpen->setFileMode(QFileDialog::ExistingFile);
    dlgOpen->setNameFilter(QStringLiteral("Text (*.txt)"));
    dlgOpen->setDefaultSuffix(QStringLiteral("txt"));
    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    dlgSave->setOption(QFileDialog::DontUseNativeDialog);
    dlgSave->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave->setNameFilter(QStringLiteral("Text (*.txt)"));
    dlgSave->setDefaultSuffix(QStringLiteral("txt"));

    // Layout: the method list on top, the settings below it, OK at the bottom.
    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(lblAlgorithms);
    top->addWidget(cbAlgorithms, 1);
    main->addLayout(top);
    auto *props = new QVBoxLayout(gbAlgorithmProperties);
    props->addWidget(lblCategories);
    props->addWidget(clbCategories, 2);
    auto *catButtons = new QHBoxLayout;
    catButtons->addWidget(btnAddCategory);
    catButtons->addWidget(btnDelCategory);
    catButtons->addStretch(1);
    props->addLayout(catButtons);
    props->addWidget(lblCategoryParams);
    props->addWidget(sgCategoryParams, 1);
    // The keyword panel (category, box and buttons) and the help text take turns above the check box.
    auto *kwGroup = new QVBoxLayout(gbKeywords);
    auto *kw = new QGridLayout(pnlKeywords);
    kw->setContentsMargins(0, 0, 0, 0);
    kw->addWidget(lblCategory, 0, 0);
    kw->addWidget(cbCategoryForKeyword, 0, 1);
    kw->addWidget(lblKeyword, 1, 0, 1, 2);
    kw->addWidget(memKeywords, 2, 0, 1, 2);
    kw->setRowStretch(2, 1);
    auto *kwButtons = new QHBoxLayout;
    kwButtons->addWidget(btnSaveKeywords);
    kwButtons->addWidget(btnOpen);
    kwButtons->addWidget(btnSaveAs);
    kwButtons->addStretch(1);
    kw->addLayout(kwButtons, 3, 0, 1, 2);
    kw->setColumnStretch(1, 1);
    kwGroup->addWidget(pnlKeywords, 1);
    kwGroup->addWidget(memInfo, 1);
    kwGroup->addWidget(chShowHelp);
    props->addWidget(gbKeywords, 3);
    main->addWidget(gbAlgorithmProperties, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    main->addLayout(bottom);

    // The combo box also emits this signal when code clears it, fills it or sets its index.
    // Without the FFilling test such a change would save and reload as if the administrator had
    // chosen a method.
    connect(cbAlgorithms, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            MethodChosen();
    });
    connect(cbCategoryForKeyword, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            KeywordCategoryChosen();
    });
    connect(btnAddCategory, &QPushButton::clicked, this, [this] { AddCategory(); });
    connect(btnDelCategory, &QPushButton::clicked, this, [this] { DeleteCategory(); });
    connect(clbCategories, &QListWidget::itemChanged, this, [this] {
        if (!FFilling)
            FMethodSaved = false;
    });
    connect(memKeywords, &QPlainTextEdit::textChanged, this, [this] { KeywordsChanged(); });
    // After "Save keyword" the box shows what was stored: the lines skipped (empty, repeated, too long)
    // are not left standing as if saved.
    connect(btnSaveKeywords, &QPushButton::clicked, this, [this] {
        SaveKeywords();
        // After a failed save the box is not reloaded, as that would replace the typed keywords
        // with the stored ones.
        if (FKeywordsSaved)
            LoadKeywords();
    });
    connect(btnOpen, &QPushButton::clicked, this, [this] { OpenFile(); });
    connect(btnSaveAs, &QPushButton::clicked, this, [this] { SaveFile(); });
    connect(chShowHelp, &QCheckBox::toggled, this, [this](bool On) {
        memInfo->setVisible(On);
        pnlKeywords->setVisible(!On);
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // No category is chosen yet, so there is nothing the keyword box could show or save.
    SetKeywordPanelEnabled(false);
}

// FCurrent points into FMethods and is cleared before that list is freed. The grid's rows refer to
// the objects in FParams, so the editor is closed, the rows are removed and the binding is
// detached before those objects go.
TEmailAlgorithmForm::~TEmailAlgorithmForm()
{
    FCurrent = nullptr;
    TRQObjectList::FreeAll(FMethods);
    sgCategoryParams->HideEditor();
    sgCategoryParams->Clear();
    FParamBinding->SetList(nullptr);
    TRQObjectList::FreeAll(FParams);
}

void TEmailAlgorithmForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The set-up runs once, on the first show made by the program. Spontaneous events, sent when
    // the window system shows the window again after minimising, must not reset the edits.
    if (FShown || Event->spontaneous())
        return;
    FShown = true;
    FKeywordCategory.clear();
    int active = FActive;
    FFilling = true;
    cbAlgorithms->clear();
    // The methods are added in list order, so an index in the combo box is also an index in
    // FMethods; MethodChosen relies on this.
    for (int i = 0; i < FMethods->Count(); ++i)
        cbAlgorithms->addItem(FMethods->Algorithm(i)->GuiName());
    // A negative index means that no method is active. The first one is then shown, but since
    // FMethodSaved is set below, closing without an edit does not make it active. With an empty
    // list the index stays negative and FCurrent is null.
    if (active < 0 && FMethods->Count() > 0)
        active = 0;
    cbAlgorithms->setCurrentIndex(active);
    FFilling = false;
    FCurrent = active >= 0 ? FMethods->Algorithm(active) : nullptr;
    ShowMethod();
    SetKeywordsSaved(true);
    FMethodSaved = true;
    AssignAccelerators(this);
    cbAlgorithms->setFocus();
    // Comes last, because ShowMethod may have changed the height of the window.
    CentreOnScreen();
}

// Centres the frame, title bar included, in the part of the screen that is free for windows. On an
// area 1920 wide starting at 0, a frame of 400 goes to 760; a frame of 1200 in a height of 1040
// would start at -80 and is put at 0.
void TEmailAlgorithmForm::CentreOnScreen()
{
    const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    const QRect frame = frameGeometry();
    // A window taller or wider than the screen keeps its title bar on it.
    move(std::max(area.left(), area.left() + (area.width() - frame.width()) / 2),
         std::max(area.top(), area.top() + (area.height() - frame.height()) / 2));
}

// Decides whether the category marks and parameter values can be changed. SaveMethod writes them
// for the same kind only, so the two tests have to agree.
bool TEmailAlgorithmForm::MethodWritable() const
{
    return FCurrent && FCurrent->Kind() == makKeyword;
}

// Pattern matching has no settings to show, so its window shrinks to a fixed height; other kinds
// get the settings group, and the keyword method its keyword panel as well. The keyword category
// is forgotten here, so pending keywords have to be saved before the call, as MethodChosen does.
void TEmailAlgorithmForm::ShowMethod()
{
    FKeywordCategory.clear();
    chShowHelp->setChecked(false);
    if (!FCurrent)
        return;
    // A local copy: an unknown kind is laid out as pattern matching below, while MethodWritable
    // and SaveMethod still see the method's real kind.
    int kind = FCurrent->Kind();
    if (kind == makUnknown) {
        RunMessageBox(QMessageBox::Warning,
                      QStringLiteral("Unknown type of algorithm") + QStringLiteral(" (") + FCurrent->GuiName() +
                          QStringLiteral(") "),
                      QMessageBox::Ok, QMessageBox::Ok);
        kind = makPatternMatching;
    }
    if (kind == makPatternMatching) {
        gbAlgorithmProperties->hide();
        // The minimum left by another method would keep the window tall, so it is dropped first.
        // Activating the layout then makes sizeHint count without the group just hidden.
        setMinimumSize(380, 0);
        layout()->activate();
        const int h = sizeHint().height();
        setFixedHeight(h);
    } else {
        // setFixedHeight set both the minimum and the maximum. The maximum is lifted here and the
        // minimum is set anew below.
        setMaximumHeight(QWIDGETSIZE_MAX);
        gbAlgorithmProperties->show();
        gbKeywords->setVisible(kind == makKeyword);
        // The window grows to what its layout asks for, never below 470 pixels: after the fixed height
        // of pattern matching the settings would be squashed into the old minimum.
        // Within the screen: the settings' lists are what gives way.
        layout()->activate();
        const int room = RoomOnScreen(this).height();
        // With room for 900 pixels, a minimum hint of 520 and a size hint of 600, the minimum
        // becomes 520 and the wanted height 600. With room for only 450, both become 450, under
        // the usual 470.
        setMinimumHeight(std::min(room, std::max(470, minimumSizeHint().height())));
        const int wanted = std::min(room, std::max(minimumHeight(), sizeHint().height()));
        // The window only grows here; one that is already taller keeps its height.
        if (height() < wanted)
            resize(width(), wanted);
    }
    LoadCategories();
    LoadParams();
}

// Fills the category list and the keyword combo box from the same names, so both hold the same
// categories. When the read fails, both stay empty.
void TEmailAlgorithmForm::LoadCategories()
{
    FFilling = true;
    clbCategories->clear();
    cbCategoryForKeyword->clear();
    QStringList names, active;
    if (FCurrent && EmailGetAlgorithmCats(FCurrent->DBName(), names, active) == 0) {
        // Only the keyword method writes activation: for the others the marks are shown, not changed.
        const Qt::ItemFlags flags = MethodWritable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                                                     : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        for (int i = 0; i < names.size(); ++i) {
            auto *item = new QListWidgetItem(names.at(i), clbCategories);
            item->setFlags(flags);
            // The marks run parallel to the names. value(i) gives an empty string past the end of
            // the list, so a category without a mark is shown unchecked.
            item->setCheckState(active.value(i) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
        }
        cbCategoryForKeyword->addItems(names);
        // Adding items to an empty combo box selects the first one. The selection is taken back so
        // that the box agrees with FKeywordCategory, which ShowMethod has cleared.
        cbCategoryForKeyword->setCurrentIndex(-1);
        btnDelCategory->setEnabled(!names.isEmpty());
        clbCategories->setCurrentRow(clbCategories->count() - 1);
    }
    // FFilling is a plain flag, not a counter, and LoadKeywords lowers it when it ends. The
    // filling here must therefore be finished before that call.
    FFilling = false;
    LoadKeywords();
}

void TEmailAlgorithmForm::LoadParams()
{
    // The editor and the rows go before the objects are freed, since the rows refer to them.
    sgCategoryParams->HideEditor();
    sgCategoryParams->Clear();
    FParams->FreeObjects();
    QStringList names, values, types;
    if (FCurrent && EmailGetAlgorithmParams(FCurrent->DBName(), names, values, types) == 0)
        for (int i = 0; i < names.size(); ++i)
            FParams->Add(new TRQObject(values.value(i), names.at(i), nullptr, names.at(i), false));
    // Also runs when the read failed, so the grid does not keep the parameters of the method shown
    // before.
    FParamBinding->Fill(true);
    sgCategoryParams->FitColumn(0, true, false);
}

// Keys without text, Backspace and control characters pass, so moving the caret, deleting and
// pasting still work. Of the printable characters only the dot and the digits 0 to 9 pass; the
// test below 128 shuts out the digits of other scripts, which isDigit accepts. A minus sign or a
// comma is swallowed.
bool TEmailAlgorithmForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edtParamValue && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        const QString text = key->text();
        if (!text.isEmpty() && key->key() != Qt::Key_Backspace && text.at(0).isPrint() &&
            !(text.at(0).isDigit() && text.at(0).unicode() < 128) && text.at(0) != QLatin1Char('.'))
            return true; // swallowed
    }
    return QDialog::eventFilter(Watched, Event);
}

// When this runs the combo box already shows the new method while FCurrent is still the old one,
// so both saves go to the method being left. Choosing B and then C makes B active on the way, and
// C at the next save.
void TEmailAlgorithmForm::MethodChosen()
{
    SaveKeywords();
    if (!SaveMethod()) {
        // Not made active: the method stays shown with its unsaved edits.
        FFilling = true;
        // The combo box already stands on the new method, so the index to go back to is looked up
        // from FCurrent. FFilling keeps this step from calling MethodChosen again.
        cbAlgorithms->setCurrentIndex(FMethods->IndexOfObject(FCurrent));
        FFilling = false;
        return;
    }
    const int index = cbAlgorithms->currentIndex();
    FCurrent = index >= 0 && index < FMethods->Count() ? FMethods->Algorithm(index) : nullptr;
    ShowMethod();
    FMethodSaved = false; // the method chosen becomes the active one at the next save
}

// The category combo box is not switched: it stays usable, since choosing a category there is what
// enables the rest.
void TEmailAlgorithmForm::SetKeywordPanelEnabled(bool Enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{memKeywords, btnSaveKeywords, btnOpen, btnSaveAs})
        w->setEnabled(Enabled);
}

void TEmailAlgorithmForm::SetKeywordsSaved(bool Saved)
{
    FKeywordsSaved = Saved;
    QPalette p = memKeywords->palette();
    // Unsaved keywords are shown in blue. The normal colour comes from the dialog's palette,
    // because the box's own palette may still hold the blue.
    p.setColor(QPalette::Text, Saved ? palette().color(QPalette::Text) : QColor(Qt::blue));
    memKeywords->setPalette(p);
}

// Shows the stored keywords of FKeywordCategory, one on each line, as the new saved state. Without
// a category it empties and disables the box.
void TEmailAlgorithmForm::LoadKeywords()
{
    FFilling = true;
    memKeywords->clear();
    QString text;
    if (!FKeywordCategory.isEmpty()) {
        QStringList keywords;
        if (EmailGetCatKeywords(FKeywordCategory, keywords) == 0)
            text = keywords.join(QLatin1Char('\n'));
        memKeywords->setPlainText(text);
    }
    FFilling = false;
    SetKeywordPanelEnabled(!FKeywordCategory.isEmpty());
    // Read back from the box rather than taken from the text put in, because KeywordsChanged
    // compares with what toPlainText returns.
    FSavedKeywordText = memKeywords->toPlainText();
    SetKeywordsSaved(true);
}

// The combo box already shows the new category, while FKeywordCategory still names the one whose
// keywords are in the box. Yes saves to that old category, and No lets LoadKeywords overwrite the
// edits. Cancel, or closing the question, keeps the old category.
void TEmailAlgorithmForm::KeywordCategoryChosen()
{
    if (!FKeywordsSaved && !FKeywordCategory.isEmpty()) {
        switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save the keywords?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            SaveKeywords();
            break;
        case QMessageBox::No:
            break;
        default: {
            // The list goes back to the category whose keywords the box shows.
            FFilling = true;
            cbCategoryForKeyword->setCurrentIndex(cbCategoryForKeyword->findText(FKeywordCategory, Qt::MatchExactly));
            FFilling = false;
            return;
        }
        }
    }
    // Changed only after the save above, since SaveKeywords writes to the category named here.
    FKeywordCategory = cbCategoryForKeyword->currentText();
    LoadKeywords();
}

// Runs on each change, typed, pasted or read from a file, and puts the filtered text back when a
// character was refused.
void TEmailAlgorithmForm::KeywordsChanged()
{
    if (FFilling)
        return;
    const QString text = memKeywords->toPlainText();
    const QString filtered = FilterKeywordText(text);
    if (filtered != text) {
        Beep();
        QTextCursor cursor = memKeywords->textCursor();
        // The new caret position is the length of the filtered text to its left. With the caret
        // after "ab?" and the "?" removed, position 3 becomes 2, so the caret stays behind the
        // same letter.
        const int pos = int(FilterKeywordText(text.left(cursor.position())).size());
        // setPlainText emits textChanged again; the flag ends that nested call at once.
        FFilling = true;
        memKeywords->setPlainText(filtered);
        FFilling = false;
        // Setting the text moves the box's cursor to the start, so it is fetched anew and put back
        // in place.
        cursor = memKeywords->textCursor();
        cursor.setPosition(std::min(pos, int(filtered.size())));
        memKeywords->setTextCursor(cursor);
    }
    // Compared with the saved text rather than simply marked as changed, so taking an edit back by
    // hand makes the keywords count as saved again.
    SetKeywordsSaved(memKeywords->toPlainText() == FSavedKeywordText);
}

// Replaces the stored keywords as a whole: all of the category's keywords are deleted, then the
// lines of the box are added one by one. Without a category or without changes it does nothing.
void TEmailAlgorithmForm::SaveKeywords()
{
    if (FKeywordCategory.isEmpty() || FKeywordsSaved)
        return;
    if (EmailDelAllCatKeywords(FKeywordCategory) != 0)
        return; // nothing added, the keywords stay unsaved
    bool refused = false;
    QSet<QString> seen;
    const QStringList lines = memKeywords->toPlainText().split(QLatin1Char('\n'));
    // One call a keyword: a long list takes a while, shown by the busy cursor (put back however the
    // calls end) and, once it lasts, by its progress over the window, which keeps the window's controls
    // from being used while the window and anything closed over it are painted as the calls go on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto busy = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The empty button text leaves out the cancel button. The old keywords are already deleted at
    // this point, so stopping halfway would leave only part of the list stored.
    QProgressDialog progress(btnSaveKeywords->text(), QString(), 0, int(lines.size()), this);
    progress.setObjectName(QStringLiteral("pdKeywords"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // A progress dialog by default resets and hides itself on reaching its maximum. A list of one
    // line reaches it at the first setValue, before the keyword is even sent.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QElapsedTimer sinceShown;
    sinceShown.start();
    int walked = 0;
    for (QString line : lines) {
        // For a modal progress dialog setValue also handles waiting events, which costs time. It
        // is therefore called for the first line and then at most once in 40 milliseconds.
        if (++walked == 1 || sinceShown.elapsed() >= 40) {
            progress.setValue(walked);
            sinceShown.restart();
        }
        line.remove(QLatin1Char('\r'));
        if (line.isEmpty() || seen.contains(line.toLower()))
            continue;
        // Compared in lower case, so of "Computer" and "computer" only the first is sent. The line
        // is noted before its length is tested, so a repeated line that is too long is reported
        // once.
        seen.insert(line.toLower());
        if (line.size() > MaxKeywordLength) {
            // The normal cursor is shown while the message waits for an answer. The busy cursor
            // must be set again afterwards, as the guard above takes one off at the end.
            QApplication::restoreOverrideCursor();
            RunMessageBox(QMessageBox::Information,
                          QStringLiteral("The keyword was too long (max %1) and will not be saved").arg(MaxKeywordLength),
                          QMessageBox::Ok, QMessageBox::Ok);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            continue;
        }
        // Codes 0 and 3 both count as done. Any other code marks the whole save as refused, but
        // the remaining lines are still sent. A line skipped for its length does not count as
        // refused.
        const int code = EmailAddCatKeyword(FKeywordCategory, line);
        if (code != 0 && code != 3)
            refused = true;
    }
    // A refused addition leaves the keywords unsaved: the next category choice or the closing sends them again.
    if (!refused)
        FSavedKeywordText = memKeywords->toPlainText();
    SetKeywordsSaved(!refused);
}

// Makes the current method the active one and, for the keyword method, also writes the category
// marks and parameter values. It returns false only when SetActive throws; nothing else is written
// then, and FMethodSaved stays down.
bool TEmailAlgorithmForm::SaveMethod()
{
    if (!FCurrent || FMethodSaved)
        return true;
    try {
        FCurrent->SetActive();
    } catch (const std::exception &e) {
        AdminEventsException(e, TStackTraceHlp::ExceptionStackTrace(e),
                             QStringLiteral("TEmailAlgorithmForm"));
        return false;
    }
    if (FCurrent->Kind() == makKeyword) {
        for (int i = 0; i < clbCategories->count(); ++i) {
            // The mark is sent for each category, checked or not, so that one switched off is also
            // recorded.
            const QListWidgetItem *item = clbCategories->item(i);
            EmailSetAlgorithmCat(FCurrent->DBName(), item->text(), item->checkState() == Qt::Checked);
        }
        for (const TRQObject *param : *FParams)
            if (!param->DBName().isEmpty())
                EmailChangeAlgorithmParam(FCurrent->DBName(), param->DBName(), param->GetValue());
    }
    FMethodSaved = true;
    return true;
}

// The category is stored on the server at once, without waiting for OK. The lists are changed only
// after that call succeeds, so a refused name leaves them as they were.
void TEmailAlgorithmForm::AddCategory()
{
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("NewCategoryInput"));
    input.setWindowTitle(QStringLiteral("New category"));
    input.setLabelText(QStringLiteral("Name"));
    input.setInputMode(QInputDialog::TextInput);
    if (input.exec() != QDialog::Accepted)
        return;
    const QString name = input.textValue().trimmed();
    QString message;
    if (!ValidCategoryName(name, message)) {
        RunMessageBox(QMessageBox::Warning, message, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (EmailAddCat(name) != 0)
        return;
    // Creating the item and setting its check state emit itemChanged. The flag keeps a new,
    // unchecked category from marking the method as unsaved.
    FFilling = true;
    auto *item = new QListWidgetItem(name, clbCategories);
    item->setFlags(MethodWritable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                                    : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    clbCategories->setCurrentItem(item);
    cbCategoryForKeyword->addItem(name);
    FFilling = false;
    btnDelCategory->setEnabled(true);
}

// Like adding, deleting takes effect on the server at once, after the question, and the lists
// follow only when the call succeeds.
void TEmailAlgorithmForm::DeleteCategory()
{
    const int row = clbCategories->currentRow();
    if (row < 0)
        return;
    // Kept as a copy, because the item is deleted below and its name is still needed after that.
    const QString name = clbCategories->item(row)->text();
    if (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to delete %1?").arg(name),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    if (EmailDelCat(name) != 0)
        return;
    FFilling = true;
    cbCategoryForKeyword->removeItem(cbCategoryForKeyword->findText(name, Qt::MatchExactly));
    // takeItem removes the item from the list and hands it to the caller, who has to delete it.
    delete clbCategories->takeItem(row);
    clbCategories->setCurrentRow(row - 1);
    FFilling = false;
    if (name == FKeywordCategory) { // its keywords went with it
        // Cleared before the combo box changes: KeywordCategoryChosen then finds no category and
        // does not ask about saving keywords for the one just deleted. LoadKeywords empties and
        // disables the box.
        FKeywordCategory.clear();
        cbCategoryForKeyword->setCurrentIndex(-1);
        LoadKeywords();
    }
    btnDelCategory->setEnabled(clbCategories->count() > 0);
}

// The file's text replaces what is in the box; nothing goes to the server until the keywords are
// saved. The category's name is offered as the file name.
void TEmailAlgorithmForm::OpenFile()
{
    dlgOpen->selectFile(FKeywordCategory);
    const int answer = ExecFileDialog(dlgOpen);
    if (answer != QDialog::Accepted || dlgOpen->selectedFiles().isEmpty())
        return;
    QFile file(dlgOpen->selectedFiles().first());
    if (!file.open(QIODevice::ReadOnly)) {
        ShowInfo(file.errorString());
        return;
    }
    QString text = DecodeTextBytes(file.readAll());
    // The pairs are replaced first, as otherwise each would turn into two line breaks.
    // "a\r\nb\r\n" becomes "a\nb\n", and without its last break "a\nb", so the box gets no empty
    // line at the end.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    memKeywords->setPlainText(text); // filtered as typing is; unsaved when it differs
}

// Writes what the box shows, unsaved edits included, and leaves the saved state alone.
void TEmailAlgorithmForm::SaveFile()
{
    dlgSave->selectFile(FKeywordCategory);
    const int answer = ExecFileDialog(dlgSave);
    if (answer != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    QFile file(dlgSave->selectedFiles().first());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowInfo(file.errorString());
        return;
    }
    QString text = memKeywords->toPlainText();
    // Ends the last line with a break, which OpenFile takes off again. An empty box gives an empty
    // file.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    file.write(TextToCodePage(text, CodePageDefault));
}

// OK, Escape and the title bar's close button all end here, so pending edits are saved whichever
// way the window is closed. FClosing keeps a second call, arriving while the saves show messages
// or progress, from starting them again.
void TEmailAlgorithmForm::done(int Result)
{
    if (!FClosing) {
        FClosing = true;
        // Puts a value still being typed into its parameter before SaveMethod sends it. An editor
        // that is still open afterwards means the value was not accepted: the window stays, and
        // FClosing is lowered so that the next attempt goes through these steps again.
        sgCategoryParams->CommitEditor();
        if (sgCategoryParams->CurrentEditor()) {
            FClosing = false;
            return; // the value is being corrected
        }
        // The window closes however the saves went: a call that raises (the connection gone, the program
        // ending) is reported, and what it did not write stays unwritten.
        try {
            SaveKeywords();
            SaveMethod();
        } catch (const std::exception &e) {
            AdminEventsException(e, TStackTraceHlp::ExceptionStackTrace(e), QStringLiteral("TEmailAlgorithmForm"));
        }
    }
    QDialog::done(Result);
}
