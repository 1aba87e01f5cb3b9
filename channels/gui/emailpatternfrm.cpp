/*
 * Builds a window for editing email patterns and the specifications they refer to, and saves both
 * through one store. The two tabs hold three grids, each driven by a list editor whose columns
 * carry the callbacks that show, check and write a value. Fill must come after the set-up methods:
 * it creates the store and lists its objects in view lists that do not own them. Selecting a
 * specification makes ShowParts load its parts and remember it in FShownSpec, on which the part
 * callbacks, the radio buttons and the move buttons all work. Edits go straight into the objects,
 * and OK commits open editors, checks the unsaved patterns and then saves.
 */
#include "emailpatternfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "channels/emailpattern.h"
#include "model/udata.h"
#include "model/udatasubset.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <limits>

namespace {

const QString EpPrefixCaption = QStringLiteral("Prefix");
const QString EpStartCaption = QStringLiteral("Start");
const QString EpSpecCaption = QStringLiteral("Specification");
const QString EpEndCaption = QStringLiteral("End");
const QString EpKeyCaption = QStringLiteral("Contact data key");
const QString EpNameCaption = QStringLiteral("Name");
const QString EpSubCaption = QStringLiteral("Subspecification");
const QString EpMissingValue = QStringLiteral("Missing value for %1");
const QString EpInvalidValue = QStringLiteral("Invalid value for %1");
const QString EpAlreadyExists = QStringLiteral("\"%1\" already exists for %2");
const QString EpSaveFailed = QStringLiteral("The change could not be saved because: %1");

// Both lists hold the same eleven delimiters and differ only in order: opening brackets lead here,
// closing ones lead in the list for the end. A pattern may therefore start with a closing bracket
// or end with an opening one.
const QStringList EpStartDelimiters = {QStringLiteral("["), QStringLiteral("("), QStringLiteral("{"),
                                     QStringLiteral(";"), QStringLiteral(":"), QStringLiteral("#"),
                                     QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("]"),
                                     QStringLiteral(")"), QStringLiteral("}")};
const QStringList EpEndDelimiters = {QStringLiteral("]"), QStringLiteral(")"), QStringLiteral("}"),
                                   QStringLiteral(";"), QStringLiteral(":"), QStringLiteral("#"),
                                   QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("["),
                                   QStringLiteral("("), QStringLiteral("{")};

// The cast is unchecked, as in EpSpec and EpPart below. Each helper may be given only objects of
// its own kind, which holds as long as each list editor's callbacks see only the objects of their
// own grid.
TMailPattern &EpPat(TRQObject &Obj)
{
    return static_cast<TMailPattern &>(Obj);
}
const TMailPattern &EpPat(const TRQObject &Obj)
{
    return static_cast<const TMailPattern &>(Obj);
}
TMailSpec &EpSpec(TRQObject &Obj)
{
    return static_cast<TMailSpec &>(Obj);
}
TSpecPart &EpPart(TRQObject &Obj)
{
    return static_cast<TSpecPart &>(Obj);
}
const TSpecPart &EpPart(const TRQObject &Obj)
{
    return static_cast<const TSpecPart &>(Obj);
}

// A null object gives an empty text, so a pattern without a specification or key shows a blank
// cell, which PatternCellHint then reports as missing.
QString EpNameOf(const TRQObject *Obj)
{
    return Obj ? Obj->GuiName() : QString();
}

QStringList EpSelectableNames(const TRQObjectList &List)
{
    QStringList names;
    for (TRQObject *o : List)
        names << o->GuiName();
    return names;
}

// The view lists only point at objects that belong elsewhere, so clearing one frees nothing. They
// are unsorted to keep the order of adding, which for parts is the order the user arranges with
// the move buttons.
std::unique_ptr<TRQObjectList> EpViewList()
{
    auto list = std::make_unique<TRQObjectList>();
    list->SetOwnsObjects(false);
    list->SetSorted(false);
    return list;
}

// Fills a drop-down list with the names, a current name missing among them put first, and selects it.
void EpFillCombo(QComboBox *Box, QStringList Names, const QString &Current)
{
    if (!Current.isEmpty() && !Names.contains(Current))
        Names.prepend(Current);
    Box->clear();
    Box->addItems(Names);
    // When Current is empty and no name is, findText gives -1 and the box ends up with nothing
    // selected, not with its first item.
    Box->setCurrentIndex(Box->findText(Current));
}

// Fills the contact-data key list: each key's name with the key itself as the item's data, a current
// key missing among them put first, and selects the current key.
void EpFillKeyCombo(QComboBox *Box, const TRQObjectList &Keys, const TUdata *Current)
{
    Box->clear();
    // The pointer is turned into a TUdata pointer before it becomes void, because the readers of
    // the item data cast it straight back to TUdata. Storing the base pointer instead could give a
    // different address.
    for (TRQObject *k : Keys)
        Box->addItem(EpNameOf(k), QVariant::fromValue<void *>(static_cast<TUdata *>(k)));
    if (!Current) {
        Box->setCurrentIndex(-1);
        return;
    }
    const QVariant current = QVariant::fromValue<void *>(const_cast<TUdata *>(Current));
    // The search compares pointers, not names, so a current key missing from Keys is added even if
    // another key has the same name.
    if (Box->findData(current) < 0)
        Box->insertItem(0, EpNameOf(Current), current);
    Box->setCurrentIndex(Box->findData(current));
}

QComboBox *EpListCombo(QWidget *Parent, const QString &Name, const QStringList &Items)
{
    auto *box = new QComboBox(Parent);
    box->setObjectName(Name);
    box->addItems(Items);
    // Adding items to an empty box selects the first one. Index -1 undoes that, so a new pattern
    // does not pick up a delimiter nobody chose.
    box->setCurrentIndex(-1);
    box->hide();
    return box;
}

// The column widths kept for the run of the program.
class EpTPatternFormData : public TFormData
{
public:
    QList<int> PatternWidths;
    QList<int> SpecWidths;
    QList<int> PartWidths;
};

QList<int> EpWidths(const TRQGridFrame *Grid)
{
    QList<int> widths;
    for (int c = 0; c < Grid->ColCount(); ++c)
        widths << Grid->ColWidth(c);
    return widths;
}

void EpSetWidths(TRQGridFrame *Grid, const QList<int> &EpWidths)
{
    // Stops at the shorter of the two: an empty list changes nothing, and five kept widths on a
    // grid of four columns set four.
    for (int c = 0; c < EpWidths.size() && c < Grid->ColCount(); ++c)
        Grid->SetColWidth(c, EpWidths.at(c));
}

} // namespace

const QString TEmailPatternMatchingForm::TabSignalHint = QStringLiteral("There are unsaved changes on this hidden page.");

TEmailPatternMatchingForm::TEmailPatternMatchingForm(QWidget *Owner)
    : TStandardForm(Owner), FPatterns(EpViewList()), FSpecs(EpViewList()), FParts(EpViewList()), FSelectable(EpViewList())
{
    setObjectName(QStringLiteral("EmailPatternMatchingForm"));
    // Gives "Email pattern matching": the ampersand marks a shortcut letter, which has no use in a
    // window title.
    setWindowTitle(QStringLiteral("Email pa&ttern matching").remove(QLatin1Char('&')));

    auto *layout = new QVBoxLayout(pnlMain);
    pcTabs = new QTabWidget(pnlMain);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    layout->addWidget(pcTabs);
    tsPatterns = new QWidget(pcTabs);
    tsPatterns->setObjectName(QStringLiteral("tsPatterns"));
    tsSpecs = new QWidget(pcTabs);
    tsSpecs->setObjectName(QStringLiteral("tsSpecs"));
    pcTabs->addTab(tsPatterns, QStringLiteral("Patterns"));
    pcTabs->addTab(tsSpecs, QStringLiteral("Specifications"));

    auto *patternLayout = new QVBoxLayout(tsPatterns);
    rqgPatterns = new TRQGridFrame(tsPatterns);
    rqgPatterns->setObjectName(QStringLiteral("rqgPatterns"));
    patternLayout->addWidget(rqgPatterns);

    auto *specLayout = new QHBoxLayout(tsSpecs);
    sptSpec = new QSplitter(Qt::Horizontal, tsSpecs);
    sptSpec->setObjectName(QStringLiteral("sptSpec"));
    specLayout->addWidget(sptSpec);
    rqgSpecs = new TRQGridFrame(sptSpec);
    rqgSpecs->setObjectName(QStringLiteral("rqgSpecs"));
    pnlParts = new QWidget(sptSpec);
    pnlParts->setObjectName(QStringLiteral("pnlParts"));
    sptSpec->addWidget(rqgSpecs);
    sptSpec->addWidget(pnlParts);
    sptSpec->setStretchFactor(1, 2);
    rqgSpecs->AssociateSplitter(sptSpec, QString());
    auto *partsLayout = new QVBoxLayout(pnlParts);
    auto *gridRow = new QHBoxLayout;
    rqgPart = new TRQGridFrame(pnlParts);
    rqgPart->setObjectName(QStringLiteral("rqgPart"));
    gridRow->addWidget(rqgPart, 1);
    auto *moveColumn = new QVBoxLayout;
    btnUp = new QPushButton(QStringLiteral("\u25B2"), pnlParts);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnUp->setToolTip(QStringLiteral("Up"));
    btnDown = new QPushButton(QStringLiteral("\u25BC"), pnlParts);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnDown->setToolTip(QStringLiteral("Down"));
    moveColumn->addWidget(btnUp);
    moveColumn->addWidget(btnDown);
    moveColumn->addStretch();
    gridRow->addLayout(moveColumn);
    partsLayout->addLayout(gridRow, 1);
    rbAnd = new QRadioButton(QStringLiteral("All subspecifications must be matched"), pnlParts);
    rbAnd->setObjectName(QStringLiteral("rbAnd"));
    rbOr = new QRadioButton(QStringLiteral("At least one subspecification must be matched"), pnlParts);
    rbOr->setObjectName(QStringLiteral("rbOr"));
    partsLayout->addWidget(rbAnd);
    partsLayout->addWidget(rbOr);

    // These calls only create editors and callbacks. FStore is created later, in Fill, so
    // callbacks that use it must not run before then.
    SetUpPatterns();
    SetUpSpecs();
    SetUpParts();

    // Serves both radio buttons and reads only rbAnd, as the two exclude each other. It hangs on
    // clicked, which setChecked does not raise, so ShowParts can set the buttons without writing
    // to the specification.
    const auto matchMode = [this] {
        if (FShownSpec && !FShownSpec->IsDeleted())
            FShownSpec->SetAnd(rbAnd->isChecked());
        rqgSpecs->InvalidateRow(rqgSpecs->RowOf(FShownSpec));
        UpdateTabSignals();
    };
    connect(rbAnd, &QRadioButton::clicked, this, matchMode);
    connect(rbOr, &QRadioButton::clicked, this, matchMode);
    connect(btnUp, &QPushButton::clicked, this, [this] { MovePart(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MovePart(1); });
    // Only the hidden tab carries the signal, so switching tabs has to work out both icons again.
    connect(pcTabs, &QTabWidget::currentChanged, this, [this](int) { UpdateTabSignals(); });
    FTabBar = pcTabs->tabBar();
    FTabBar->installEventFilter(this);
    // When CloseWithOK refuses, the modal result goes back to 0 so that the window stays open with
    // the user's changes.
    SetClickHandler(btnOK, [this] {
        if (!CloseWithOK())
            SetModalResult(0);
    });

    Fill();
    resize(760, 440);
}

TEmailPatternMatchingForm::~TEmailPatternMatchingForm()
{
    // The grids are child widgets and outlive this body, while the store is freed at its end.
    // Editors, rows and bindings therefore let go of their objects first; otherwise they would be
    // left with pointers to freed ones.
    for (TRQGridFrame *grid : {rqgPart, rqgSpecs, rqgPatterns}) {
        grid->HideEditor();
        grid->Clear();
    }
    FPartBinding->SetList(nullptr);
    FSpecBinding->SetList(nullptr);
    FPatternBinding->SetList(nullptr);
    FShownSpec = nullptr;
    FStore.reset();
}

// ---- Patterns ---------------------------------------------------------------------------------------------

void TEmailPatternMatchingForm::SetUpPatterns()
{
    edtPrefix = new QLineEdit(rqgPatterns);
    edtPrefix->setObjectName(QStringLiteral("edtPrefix"));
    edtPrefix->hide();
    // Blanks at either end are the display-name rule's to refuse: the grid frame leaves them in.
    edtPrefix->setProperty("quorGridKeepBlanks", true);
    cbLSep = EpListCombo(rqgPatterns, QStringLiteral("cbLSep"), EpStartDelimiters);
    cbKeySpec = EpListCombo(rqgPatterns, QStringLiteral("cbKeySpec"), {});
    cbRSep = EpListCombo(rqgPatterns, QStringLiteral("cbRSep"), EpEndDelimiters);
    cbUdataKey = EpListCombo(rqgPatterns, QStringLiteral("cbUdataKey"), {});

    FPatternBinding = new TListEditor(rqgPatterns);
    FPatternBinding->UseBatch = false;
    // A new pattern takes what the drop-down lists show (nothing before their first use).
    FPatternBinding->CreateObject = [this]() -> TRQObject * {
        // With nothing chosen, the texts are empty and the item data yields a null pointer, so the
        // pattern starts without specification and key. Its prefix is empty too, until the prefix
        // column's Write sets it.
        return new TMailPattern(FStore.get(), QString(), cbLSep->currentText(), cbRSep->currentText(),
                                SelectableSpec(cbKeySpec->currentText()),
                                static_cast<TUdata *>(cbUdataKey->currentData().value<void *>()), true);
    };
    FPatternBinding->OnChanged = [this] { UpdateTabSignals(); };

    TEditorColumn prefix;
    prefix.Caption = EpPrefixCaption;
    prefix.Editor = edtPrefix;
    prefix.Required = true;
    prefix.Text = [](const TRQObject &o) { return o.GuiName(); };
    // CheckGuiName supplies its own message. The duplicate search then covers the store's patterns
    // except the edited one, so entering a pattern's own prefix again passes.
    prefix.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!o.CheckGuiName(v, Err))
            return false;
        Err = DuplicateMessage(FStore->GetPatterns(), o, v, EpPrefixCaption);
        return Err.isEmpty();
    };
    // The qualified call in here runs TRQObject's own SetDBName, even if a derived class overrides
    // it.
    prefix.Write = [](TRQObject &o, const QString &v) {
        // A new pattern is stored under its prefix; a saved one is renamed when saved.
        if (o.IsNew())
            o.TRQObject::SetDBName(v);
        o.SetGuiName(v);
    };

    // Makes the column for either delimiter. Start is captured by value because the callbacks live
    // on after this method returns. There is no Rule, so PatternCellHint can find fault only with
    // an empty cell.
    const auto delimiter = [](const QString &Caption, QComboBox *Box, bool Start) {
        TEditorColumn c;
        c.Caption = Caption;
        c.Editor = Box;
        c.Required = true;
        c.Align = Qt::AlignCenter;
        c.Text = [Start](const TRQObject &o) { return Start ? EpPat(o).StartDelimiter() : EpPat(o).EndDelimiter(); };
        c.Write = [Start](TRQObject &o, const QString &v) {
            if (Start)
                EpPat(o).SetStartDelimiter(v);
            else
                EpPat(o).SetEndDelimiter(v);
        };
        return c;
    };

    TEditorColumn spec;
    spec.Caption = EpSpecCaption;
    spec.Editor = cbKeySpec;
    spec.Required = true;
    spec.Text = [](const TRQObject &o) { return EpNameOf(EpPat(o).Spec()); };
    // Err stays empty, so the hint is just "Invalid value for Specification". A name that
    // EpFillCombo put first only because the pattern already has it is refused here if it is not
    // selectable.
    spec.Rule = [this](const TRQObject &, const QString &v, QString &) { return SelectableSpec(v) != nullptr; };
    spec.Write = [this](TRQObject &o, const QString &v) {
        if (TMailSpec *s = SelectableSpec(v))
            EpPat(o).SetSpec(s);
    };

    TEditorColumn key;
    key.Caption = EpKeyCaption;
    key.Editor = cbUdataKey;
    key.Required = true;
    key.Elastic = 1;
    key.Text = [](const TRQObject &o) { return EpNameOf(EpPat(o).UdataKey()); };
    key.Rule = [this](const TRQObject &, const QString &v, QString &) { return SubsetKey(v) != nullptr; };
    // Going by text alone, the first of several equally named keys is taken, which is why
    // WriteItem is supplied as well.
    key.Write = [this](TRQObject &o, const QString &v) {
        if (TUdata *k = SubsetKey(v))
            EpPat(o).SetUdataKey(k);
    };
    // The chosen item's key itself: keys of equal names stay apart.
    key.WriteItem = [](TRQObject &o, const QVariant &Item) {
        if (auto *k = static_cast<TUdata *>(Item.value<void *>()))
            EpPat(o).SetUdataKey(k);
    };

    // Both lists are filled again for each row, since a row's own value may have to be put first.
    // The selection left in them is also what CreateObject reads: after a cell with specification
    // "Ticket" has been opened, the next new pattern starts with "Ticket" unless the choice has
    // changed.
    FPatternBinding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        if (ACol == pacSpec) {
            EpFillCombo(cbKeySpec, EpSelectableNames(*FSelectable), EpNameOf(EpPat(o).Spec()));
            return cbKeySpec;
        }
        if (ACol == pacKey) {
            EpFillKeyCombo(cbUdataKey, FStore->Keys(), EpPat(o).UdataKey());
            return cbUdataKey;
        }
        return nullptr;
    };
    // The order must agree with the pac constants tested in EditorFor and in the edit query, and
    // with the list of header hints below.
    FPatternBinding->SetColumns({prefix, delimiter(EpStartCaption, cbLSep, true), spec,
                                 delimiter(EpEndCaption, cbRSep, false), key});

    // The blank row takes a prefix only; after an edit the next failing cell of the row is opened.
    const TEditQueryEvent bindingQuery = rqgPatterns->OnEditQuery();
    rqgPatterns->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        // The list editor's own handler runs first and its answer stands; the test after it can
        // only turn editing off. Setting a new handler without calling the old one would lose the
        // list editor's checks.
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (!Sender->RQObjects(ARow) && ACol != pacPrefix)
            CanEdit = false;
    });
    const auto bindingChecked = rqgPatterns->OnEditChecked;
    rqgPatterns->OnEditChecked = [this, bindingChecked](TRQGridFrame *Sender, int ACol, int ARow,
                                                        const QString &OldVal, const QString &NewVal,
                                                        TValueState State) {
        if (bindingChecked)
            bindingChecked(Sender, ACol, ARow, OldVal, NewVal, State);
        if (TRQObject *obj = Sender->RQObjects(ARow)) {
            QPointer<TRQGridFrame> grid = Sender;
            // The zero timer lets the grid finish the current edit before another cell is opened.
            // By then rows may have shifted, so the row is looked up again from the object. Having
            // this form as context cancels the call if the form is gone, and the QPointer does the
            // same for the grid.
            QTimer::singleShot(0, this, [this, grid, obj, ACol] {
                // An open editor means the user has already gone on to another cell, which must
                // not be taken away.
                if (!grid || !grid->isVisible() || grid->CurrentEditor())
                    return;
                const int row = grid->RowOf(obj);
                if (row >= TRQGridFrame::FixedRows())
                    WalkToFailingCell(ACol, row);
            });
        }
    };
    rqgPatterns->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Hint) {
        if (ARow < TRQGridFrame::FixedRows()) {
            static const QStringList headers = {
                QStringLiteral("The pattern must be preceded by this text."),
                QStringLiteral("The pattern must start with this delimiter."),
                QStringLiteral("The text between the delimiters must match this specification."),
                QStringLiteral("The pattern must end with this delimiter."),
                QStringLiteral("This is where the specification result of a match is stored.")};
            if (ACol >= 0 && ACol < headers.size())
                Hint.HintStr = headers.at(ACol);
            return;
        }
        // An empty message leaves the hint as the grid prepared it.
        if (const QString msg = PatternCellHint(ACol, ARow); !msg.isEmpty())
            Hint.HintStr = msg;
    };
}

QString TEmailPatternMatchingForm::PatternCellHint(int ACol, int ARow)
{
    // An empty result means that nothing is wrong, and saved or deleted rows and the blank row
    // give that at once. The tooltip, WalkToFailingCell and CloseWithOK all rely on this one test,
    // so they agree on what a failing cell is.
    const TRQObject *obj = ARow >= TRQGridFrame::FixedRows() ? rqgPatterns->RQObjects(ARow) : nullptr;
    if (!obj || obj->IsSaved() || obj->IsDeleted() || ACol < 0 || ACol >= FPatternBinding->ColumnCount())
        return QString();
    const QString caption = FPatternBinding->Column(ACol).Caption;
    const QString text = rqgPatterns->Cells(ACol, ARow);
    // A cell of blanks only counts as missing, although the prefix editor keeps blanks. Required
    // is not consulted, which fits because all five pattern columns are required.
    if (text.trimmed().isEmpty())
        return EpMissingValue.arg(caption);
    const TEditorColumn &c = FPatternBinding->Column(ACol);
    QString err;
    // The caption message comes first and the rule's reason on a second line, a layout CloseWithOK
    // depends on. If another pattern has the prefix "Order", the result is "Invalid value for
    // Prefix" and below it "Order" already exists for Prefix.
    if (c.Rule && !c.Rule(*obj, text, err))
        return err.isEmpty() ? EpInvalidValue.arg(caption) : EpInvalidValue.arg(caption) + QLatin1Char('\n') + err;
    return QString();
}

void TEmailPatternMatchingForm::WalkToFailingCell(int ACol, int ARow)
{
    const int count = FPatternBinding->ColumnCount();
    // Starts at the column after the edited one, wraps round and leaves out the edited one itself:
    // with five columns and ACol 3 it looks at 4, 0, 1 and 2. Only the first failing cell is
    // opened; ending that edit starts the next walk.
    for (int i = 1; i < count; ++i) {
        const int col = (ACol + i) % count;
        if (!PatternCellHint(col, ARow).isEmpty()) {
            rqgPatterns->GoToCell(col, ARow);
            rqgPatterns->Edit(col, ARow);
            return;
        }
    }
}

TMailSpec *TEmailPatternMatchingForm::SelectableSpec(const QString &Name) const
{
    // A new object can have an empty name, so blank text is turned away before the search instead
    // of matching it.
    if (Name.isEmpty())
        return nullptr;
    // Names are compared exactly, case included, and the first match wins. Predefined
    // specifications are passed over even if the list holds them.
    for (TRQObject *o : *FSelectable)
        if (o->GuiName() == Name && !EpSpec(*o).Predefined())
            return &EpSpec(*o);
    return nullptr;
}

TUdata *TEmailPatternMatchingForm::SubsetKey(const QString &Text) const
{
    if (Text.isEmpty())
        return nullptr;
    for (TRQObject *k : FStore->Keys())
        if (EpNameOf(k) == Text)
            return static_cast<TUdata *>(k);
    return nullptr;
}

QString TEmailPatternMatchingForm::DuplicateMessage(const TRQObjectList &List, const TRQObject &Obj,
                                                    const QString &Name, const QString &Caption) const
{
    // Case is ignored, so "order" clashes with "Order". The edited object and removed ones do not
    // count, which frees a removed object's name for use again.
    for (TRQObject *other : List)
        if (other != &Obj && !other->IsRemoved() && other->GuiName().compare(Name, Qt::CaseInsensitive) == 0)
            return EpAlreadyExists.arg(Name, Caption);
    return QString();
}

// ---- Specifications ---------------------------------------------------------------------------------------

void TEmailPatternMatchingForm::SetUpSpecs()
{
    edtSpec = new QLineEdit(rqgSpecs);
    edtSpec->setObjectName(QStringLiteral("edtSpec"));
    edtSpec->hide();
    edtSpec->setProperty("quorGridKeepBlanks", true);
    FSpecBinding = new TListEditor(rqgSpecs);
    FSpecBinding->UseBatch = false;
    FSpecBinding->CreateObject = [this]() -> TRQObject * {
        return new TMailSpec(FStore.get(), QString(), false, false, true);
    };
    // Relies on Fill having read the parts of every specification, since use by another
    // specification is known only from those.
    FSpecBinding->CanDelete = [](const TRQObject &o) { return !static_cast<const TMailSpec &>(o).IsInUse(); };
    FSpecBinding->FreeObject = [this](TRQObject *Obj) {
        // The pointer is dropped before the delete, so that ShowParts and the part callbacks do
        // not reach a freed specification through it.
        if (Obj == FShownSpec)
            FShownSpec = nullptr;
        delete Obj;
        ShowParts();
    };
    FSpecBinding->OnChanged = [this] {
        // A specification made in the blank row becomes current before it exists: its parts follow now.
        ShowParts();
        UpdateTabSignals();
    };
    TEditorColumn name;
    name.Caption = EpNameCaption;
    name.Editor = edtSpec;
    name.Required = true;
    name.Elastic = 1;
    name.Text = [](const TRQObject &o) { return o.GuiName(); };
    // A specification can be named only while it is new, unlike a pattern, whose prefix may be
    // changed later.
    name.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
    name.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!o.CheckGuiName(v, Err))
            return false;
        // This name is reserved whether or not a specification in the list bears it, and is
        // refused with the same message as a real duplicate.
        if (v.compare(TEmailPatternComm::ChosenCharacter, Qt::CaseInsensitive) == 0) {
            Err = EpAlreadyExists.arg(v, EpNameCaption);
            return false;
        }
        Err = DuplicateMessage(FStore->GetSpecifications(), o, v, EpNameCaption);
        return Err.isEmpty();
    };
    name.Write = [](TRQObject &o, const QString &v) { o.SetGuiName(v); };
    FSpecBinding->SetColumns({name});
    rqgSpecs->OnSelChanged = [this](TRQGridFrame *) { ShowParts(); };
}

void TEmailPatternMatchingForm::ShowParts()
{
    TRQObject *obj = rqgSpecs->Row() >= TRQGridFrame::FixedRows() ? rqgSpecs->RQObjects(rqgSpecs->Row()) : nullptr;
    TMailSpec *spec = obj ? &EpSpec(*obj) : nullptr;
    // If the same specification is still shown, only the controls are updated, because refilling
    // would close an open part editor. A part grid with nothing but its fixed rows has not been
    // filled yet, so the first call goes on even when there is no specification.
    if (spec == FShownSpec && rqgPart->RowCount() > TRQGridFrame::FixedRows()) {
        UpdatePartControls();
        return;
    }
    FShownSpec = spec;
    // The names on offer depend on the shown specification. An empty list tells the part grid's
    // edit handler to collect them again.
    cbSpec->clear();
    rqgPart->HideEditor();
    rqgPart->Clear();
    // The binding is detached while FParts is rebuilt, so it does not work on a half-filled list.
    // Clearing FParts drops only pointers; the parts stay with their specification.
    FPartBinding->SetList(nullptr);
    FParts->Clear();
    if (spec)
        for (TRQObject *p : spec->GetParts())
            FParts->Add(p);
    FPartBinding->SetList(FParts.get());
    FPartBinding->Fill(true);
    // Without a specification the radio buttons keep their last state, and UpdatePartControls
    // disables them.
    if (spec) {
        rbAnd->setChecked(spec->IsAnd());
        rbOr->setChecked(!spec->IsAnd());
    }
    UpdatePartControls();
}

void TEmailPatternMatchingForm::UpdatePartControls()
{
    const bool usable = FShownSpec && !FShownSpec->IsDeleted();
    rqgPart->setEnabled(usable);
    rbAnd->setEnabled(usable);
    rbOr->setEnabled(usable);
    const int row = rqgPart->Row();
    const TRQObject *part = usable && row >= TRQGridFrame::FixedRows() ? rqgPart->RQObjects(row) : nullptr;
    // A neighbouring row counts only if it holds a part. With three parts and the blank row below
    // them, Down is off on the third part, because the row after it has no object.
    const auto holdsPart = [this](int r) {
        return r >= TRQGridFrame::FixedRows() && r < rqgPart->RowCount() && rqgPart->RQObjects(r);
    };
    btnUp->setEnabled(part && !part->IsDeleted() && holdsPart(row - 1));
    btnDown->setEnabled(part && !part->IsDeleted() && holdsPart(row + 1));
}

// ---- Parts ------------------------------------------------------------------------------------------------

QString TEmailPatternMatchingForm::StripQuotes(const QString &Text)
{
    // Takes off one pair of equal quotes, undoing what the column's Text puts round a literal
    // value. At least one character must remain: "abc" in quotes gives abc, while two quotes alone
    // stay as they are, as does text whose first and last quotes differ.
    if (Text.size() >= 3 && (Text.front() == QLatin1Char('\'') || Text.front() == QLatin1Char('"')) &&
        Text.back() == Text.front())
        return Text.mid(1, Text.size() - 2);
    return Text;
}

// Finds the specification that a part of the shown one may refer to. The shown one and its users
// are left out to prevent circles: if B holds A, then B is not accepted while A is shown.
// Predefined ones are accepted. The edit handler in SetUpParts offers names by the same
// conditions, so a change must be made in both.
TMailSpec *TEmailPatternMatchingForm::OfferedSubSpec(const QString &Name) const
{
    if (Name.isEmpty() || !FShownSpec)
        return nullptr;
    QList<TMailSpec *> users;
    FShownSpec->CollectUsers(users);
    for (TRQObject *o : FStore->GetSpecifications())
        if (o != FShownSpec && !users.contains(&EpSpec(*o)) && !o->IsDeleted() && o->GuiName() == Name)
            return &EpSpec(*o);
    return nullptr;
}

void TEmailPatternMatchingForm::SetUpParts()
{
    cbSpec = new QComboBox(rqgPart);
    cbSpec->setObjectName(QStringLiteral("cbSpec"));
    // Editable because a part may hold a literal value that the user types instead of a listed
    // specification.
    cbSpec->setEditable(true);
    cbSpec->hide();
    sedMin = new TSpinEdit(rqgPart);
    sedMin->setObjectName(QStringLiteral("sedMin"));
    // A part may be optional, so the minimum starts at 0, whereas a maximum below 1 would leave
    // nothing to match. EditorFor narrows both limits for the row being edited.
    sedMin->SetMinValue(0);
    sedMin->SetMaxValue(std::numeric_limits<int>::max());
    sedMin->hide();
    sedMax = new TSpinEdit(rqgPart);
    sedMax->setObjectName(QStringLiteral("sedMax"));
    sedMax->SetMinValue(1);
    sedMax->SetMaxValue(std::numeric_limits<int>::max());
    sedMax->hide();

    FPartBinding = new TListEditor(rqgPart);
    FPartBinding->UseBatch = false;
    FPartBinding->CreateObject = [this]() -> TRQObject * {
        // A part cannot exist without its specification, so null is returned when none is shown or
        // the shown one is deleted.
        if (!FShownSpec || FShownSpec->IsDeleted())
            return nullptr;
        return new TSpecPart(FShownSpec, true);
    };
    FPartBinding->FreeObject = [this](TRQObject *Obj) { FreePart(Obj); };
    FPartBinding->OnChanged = [this] {
        UpdatePartControls();
        UpdateTabSignals();
    };

    TEditorColumn sub;
    sub.Caption = EpSubCaption;
    sub.Editor = cbSpec;
    sub.Required = true;
    sub.Elastic = 1;
    // The quotes tell a literal value from a specification's name in the same column.
    sub.Text = [](const TRQObject &o) {
        const TSpecPart &p = EpPart(o);
        return p.SubSpec() ? p.SubSpec()->GuiName() : QLatin1Char('"') + p.Value() + QLatin1Char('"');
    };
    // A specification's name goes before a literal. If Number is on offer, typing Number refers to
    // that specification, while "Number" in quotes finds no such name and is checked as the
    // literal Number. Write must decide in the same order, or it would store something other than
    // what was checked.
    sub.Rule = [this](const TRQObject &, const QString &v, QString &Err) {
        return OfferedSubSpec(v) || TMailSpec::ValidValue(StripQuotes(v), Err);
    };
    sub.Write = [this](TRQObject &o, const QString &v) {
        if (TMailSpec *s = OfferedSubSpec(v))
            EpPart(o).SetSubSpec(s);
        else
            EpPart(o).SetValue(StripQuotes(v));
    };

    const auto number = [](const QString &Caption, TSpinEdit *Edit, bool Minimum) {
        TEditorColumn c;
        c.Caption = Caption;
        c.Editor = Edit;
        c.Align = Qt::AlignRight;
        c.Text = [Minimum](const TRQObject &o) {
            return QString::number(Minimum ? EpPart(o).Minimum() : EpPart(o).Maximum());
        };
        // Text that is empty, not a number or too large for an int fails the conversion and is
        // refused. Whether the minimum exceeds the maximum is not tested here; the spin box limits
        // set in EditorFor see to that.
        c.Rule = [Minimum](const TRQObject &, const QString &v, QString &) {
            bool ok = false;
            const int n = v.toInt(&ok);
            return ok && n >= (Minimum ? 0 : 1);
        };
        c.Write = [Minimum](TRQObject &o, const QString &v) {
            if (Minimum)
                EpPart(o).SetMinimum(v.toInt());
            else
                EpPart(o).SetMaximum(v.toInt());
        };
        return c;
    };
    TEditorColumn store = CheckBoxColumn(
        QStringLiteral("Store"), [](const TRQObject &o) { return EpPart(o).Stored(); },
        [](TRQObject &o, bool Checked) { EpPart(o).SetStored(Checked); });
    store.Align = Qt::AlignCenter;

    // Used here only to set limits, so it returns null for every column. For a part repeated 2 to
    // 5 times, Min can go up to 5 and Max down to 2. With a minimum of 0, Max still stops at 1.
    FPartBinding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        if (ACol == ptcMin) {
            sedMin->SetMaxValue(std::max(0, EpPart(o).Maximum()));
        } else if (ACol == ptcMax) {
            sedMax->SetMinValue(std::max(1, EpPart(o).Minimum()));
        }
        return nullptr;
    };
    FPartBinding->SetColumns({sub, number(QStringLiteral("Min"), sedMin, true),
                              number(QStringLiteral("Max"), sedMax, false), store});
    // One heading spans two columns from ptcMin, so Max has to stay directly after Min.
    rqgPart->AddColumnGroup(QStringLiteral("Repetition"), ptcMin, 2);

    // The blank row has no object for EditorFor: the list is filled here, for every row.
    const TCellEditEvent bindingEdit = rqgPart->OnEditCell();
    rqgPart->SetOnEditCell([this, bindingEdit](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        // A count of 0 means ShowParts has emptied the list for another specification. Testing it
        // keeps the names from being added a second time when the next cell is opened.
        if (ACol == ptcSub && cbSpec->count() == 0 && FShownSpec) {
            QList<TMailSpec *> users;
            FShownSpec->CollectUsers(users);
            QStringList names;
            for (TRQObject *s : FStore->GetSpecifications())
                if (s != FShownSpec && !users.contains(&EpSpec(*s)) && !s->IsDeleted())
                    names << s->GuiName();
            cbSpec->addItems(names);
        }
        // Runs after the filling, so the names are already in the list when the binding deals with
        // the editor.
        if (bindingEdit)
            bindingEdit(Sender, ACol, ARow, Editor);
    });
    const TEditQueryEvent bindingQuery = rqgPart->OnEditQuery();
    rqgPart->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        // A new part starts with its subspecification; the other cells have no object to write to
        // until then.
        if (!Sender->RQObjects(ARow) && ACol != ptcSub)
            CanEdit = false;
    });
    rqgPart->OnSelChanged = [this](TRQGridFrame *) { UpdatePartControls(); };
    rqgPart->OnCellHint = [](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Hint) {
        if (ARow >= TRQGridFrame::FixedRows())
            return;
        if (ACol == ptcMin)
            Hint.HintStr = QStringLiteral("Minimum number of occurrences required for a match");
        else if (ACol == ptcMax)
            Hint.HintStr = QStringLiteral("Maximum number of occurrences allowed for a match");
        else if (ACol == ptcStore)
            Hint.HintStr = QStringLiteral("Whether the subspecification is included/stored in the contact data.");
    };
}

void TEmailPatternMatchingForm::FreePart(TRQObject *Obj)
{
    // The part leads to its own specification's list, so this does not depend on which
    // specification is shown. A part that is not in that list is simply deleted.
    TSpecPart &part = EpPart(*Obj);
    TPartList &parts = part.Spec()->GetParts();
    // The part list owns its parts: taken out, then freed here.
    if (const int index = parts.IndexOfObject(Obj); index >= 0)
        parts.ExtractByIndex(index);
    // The others keep the positions they were read at: the save compares those with their places.
    delete Obj;
}

void TEmailPatternMatchingForm::MovePart(int Delta)
{
    // An open editor is committed first because this can change the rows, even turning the blank
    // row into a part. The current row is therefore read afterwards.
    rqgPart->CommitEditor();
    const int row = rqgPart->Row();
    TRQObject *obj = row >= TRQGridFrame::FixedRows() ? rqgPart->RQObjects(row) : nullptr;
    const int target = row + Delta;
    if (!obj || !FShownSpec || obj->IsDeleted() || target < TRQGridFrame::FixedRows() ||
        target >= rqgPart->RowCount() || !rqgPart->RQObjects(target))
        return;
    TPartList &parts = FShownSpec->GetParts();
    // Positions are looked up by object in each list, not worked out from grid rows. With parts A,
    // B, C and C current, Up gives from 2 and to 1, and the order becomes A, C, B.
    const int from = parts.IndexOfObject(obj);
    const int to = parts.IndexOfObject(rqgPart->RQObjects(target));
    if (from < 0 || to < 0)
        return;
    parts.Move(from, to);
    // The view list makes the same move, since the grid is refilled from it and would otherwise
    // show the old order.
    FParts->Move(FParts->IndexOfObject(obj), FParts->IndexOfObject(rqgPart->RQObjects(target)));
    // A move alters the order within the specification and no value of a part, so the
    // specification itself is marked as changed.
    FShownSpec->SetChanged();
    FPartBinding->Fill();
    // The cursor follows the moved part, so pressing the same button again carries it further.
    rqgPart->GoToCell(rqgPart->Col(), rqgPart->RowOf(obj));
    rqgSpecs->InvalidateRow(rqgSpecs->RowOf(FShownSpec));
    UpdatePartControls();
    UpdateTabSignals();
}

// ---- The window -------------------------------------------------------------------------------------------

void TEmailPatternMatchingForm::Fill()
{
    FStore = std::make_unique<TEmailPatternComm>();
    FStore->GetSelectableSpecs(*FSelectable);
    // A specification knows the specifications holding it only from their parts: every list of parts is
    // read, else one whose parts were never shown could be offered a specification containing it, or
    // lose a specification it holds.
    for (TRQObject *s : FStore->GetSpecifications())
        EpSpec(*s).GetParts();
    // Predefined specifications do not appear in the grid but stay in the store, where parts can
    // still refer to them.
    for (TRQObject *s : FStore->GetSpecifications())
        if (!EpSpec(*s).Predefined())
            FSpecs->Add(s);
    for (TRQObject *p : FStore->GetPatterns())
        FPatterns->Add(p);
    FSpecBinding->SetList(FSpecs.get());
    FSpecBinding->Fill(true);
    FPatternBinding->SetList(FPatterns.get());
    FPatternBinding->Fill(true);
    // Both lists get their items now but no selection, so a pattern created before they are used
    // starts without specification and key.
    EpFillKeyCombo(cbUdataKey, FStore->Keys(), nullptr);
    cbKeySpec->addItems(EpSelectableNames(*FSelectable));
    cbKeySpec->setCurrentIndex(-1);
    // Called directly so that the part grid matches the current row even if filling the
    // specification grid raised no selection event.
    ShowParts();
    // The first opening fits the columns to what they hold; later ones keep the widths (SetFormData).
    rqgPatterns->FitColumns(true, true);
    rqgSpecs->FitColumns(true, true);
    rqgPart->FitColumns(true, false);
    UpdateTabSignals();
}

bool TEmailPatternMatchingForm::Unsaved(const TRQObjectList &List) const
{
    for (TRQObject *o : List)
        if (!o->IsSaved())
            return true;
    return false;
}

// The icon itself is the record of the signal, so there is no separate flag to keep in step with
// it.
bool TEmailPatternMatchingForm::TabSignalShown(int Index) const
{
    return !pcTabs->tabIcon(Index).isNull();
}

void TEmailPatternMatchingForm::UpdateTabSignals()
{
    // The positions must match the order in which the constructor adds the tabs: patterns 0,
    // specifications 1.
    const bool unsaved[2] = {Unsaved(*FPatterns), Unsaved(*FSpecs)};
    for (int i = 0; i < 2; ++i) {
        const bool signal = i != pcTabs->currentIndex() && unsaved[i];
        // Without an image list the tab gets an empty icon, and TabSignalShown then reports no
        // signal, so the hint does not appear either.
        pcTabs->setTabIcon(i, signal && IconList() ? QIcon(IconList()->ilTabSignal.Image(0)) : QIcon());
    }
}

QRect TEmailPatternMatchingForm::TabSignalRect(int Index) const
{
    // A tab without a signal gives an empty rectangle, which contains no point. TabHintAt thus
    // needs no test of its own for it.
    return TabSignalShown(Index) ? TabIconRect(pcTabs->tabBar(), Index) : QRect();
}

QString TEmailPatternMatchingForm::TabHintAt(const QPoint &Pos) const
{
    // Beside the tabs tabAt gives -1, which is caught before the index is used.
    const int index = pcTabs->tabBar()->tabAt(Pos);
    return index >= 0 && TabSignalRect(index).contains(Pos) ? TabSignalHint : QString();
}

bool TEmailPatternMatchingForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only tooltip requests for the tab bar are handled here. The rectangle passed with the hint
    // makes Qt hide it once the mouse leaves the icon.
    if (Event->type() == QEvent::ToolTip && FTabBar && Watched == FTabBar) {
        const auto *help = static_cast<QHelpEvent *>(Event);
        const QString hint = TabHintAt(help->pos());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, pcTabs->tabBar(),
                               TabSignalRect(pcTabs->tabBar()->tabAt(help->pos())));
        // Marks the event as handled, which keeps the tab bar from answering the request itself.
        return true;
    }
    return TStandardForm::eventFilter(Watched, Event);
}

bool TEmailPatternMatchingForm::CloseWithOK()
{
    // A value still in an open editor has not reached its object yet, so committing must come
    // before the test for unsaved objects.
    for (TRQGridFrame *grid : {rqgPatterns, rqgSpecs, rqgPart})
        grid->CommitEditor();
    // Asks the store's own lists, which unlike the grid's view list also hold the predefined
    // specifications.
    if (!Unsaved(FStore->GetSpecifications()) && !Unsaved(FStore->GetPatterns()))
        return true;
    // Only unsaved, undeleted patterns are checked here, cell by cell, and the first failing one
    // stops the closing. Specifications and parts have no such check; a failure there shows up as
    // an exception from SaveAll.
    for (int r = TRQGridFrame::FixedRows(); r < rqgPatterns->RowCount(); ++r) {
        const TRQObject *obj = rqgPatterns->RQObjects(r);
        if (!obj || obj->IsSaved() || obj->IsDeleted())
            continue;
        for (int c = 0; c < FPatternBinding->ColumnCount(); ++c) {
            const QString hint = PatternCellHint(c, r);
            if (hint.isEmpty())
                continue;
            // Only the first line is shown, for example "Invalid value for Prefix". The rule's
            // reason on the second line remains available as the cell's hint.
            RunMessageBox(QMessageBox::Critical, hint.section(QLatin1Char('\n'), 0, 0), QMessageBox::Ok,
                          QMessageBox::Ok);
            // The pattern tab is brought to the front first, since a grid on a hidden page cannot
            // take the focus.
            pcTabs->setCurrentWidget(tsPatterns);
            rqgPatterns->GoToCell(c, r);
            rqgPatterns->SetFocus();
            return false;
        }
    }
    try {
        FStore->SaveAll();
    } catch (const ERQException &e) {
        // Some objects may have changed their state before the save failed, so all three grids are
        // refreshed to show how things stand. Only ERQException is caught; other exceptions pass
        // on to the caller.
        for (TListEditor *b : {FPatternBinding, FSpecBinding, FPartBinding})
            b->Refresh();
        UpdateTabSignals();
        RunMessageBox(QMessageBox::Information, EpSaveFailed.arg(e.Message()), QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    return true;
}

TFormData *TEmailPatternMatchingForm::GetFormData()
{
    // The data object is created before the base method is called, so that the base fills this
    // class's type with its own fields for the widths.
    if (!FormData())
        NewFormData(new EpTPatternFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<EpTPatternFormData *>(d)) {
        my->PatternWidths = EpWidths(rqgPatterns);
        my->SpecWidths = EpWidths(rqgSpecs);
        my->PartWidths = EpWidths(rqgPart);
    }
    return d;
}

void TEmailPatternMatchingForm::SetFormData(TFormData *Data)
{
    // The base class takes its share first. The cast then skips data of another kind, and empty
    // width lists leave the columns as Fill fitted them.
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<EpTPatternFormData *>(Data)) {
        EpSetWidths(rqgPatterns, my->PatternWidths);
        EpSetWidths(rqgSpecs, my->SpecWidths);
        EpSetWidths(rqgPart, my->PartWidths);
    }
}
