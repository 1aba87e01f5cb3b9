/*
 * Edits the canned responses of one organisation area: a grid of names, a body editor and a list
 * of sub areas, the last two belonging to the current grid row. FShown is the quick text whose
 * body is in the editor; CurrentRowChanged stores it before another takes its place, and StoreBody
 * writes back a modified document. Edits change the objects of FManager at once and go to the
 * database in Save, after which AfterSave clears away what was removed. FRight sets what is
 * offered: from 3 on also adding, duplicating and deleting, at 2 editing, below that viewing.
 */
#include "quicktextform.h"

#include "agentapp/gui/quicktexteditor.h"
#include "agentapp/quicktext.h"
#include "base/constants.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/language.h"
#include "connection/session/rquser.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "users/gui/areasubareas.h"
#include "model/sysparams.h"
#include "model/udata.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString QtfCaption = QStringLiteral("Canned &responses");
const QString QtfReadOnlyHint = QStringLiteral("You do not have modification access to this canned response");
// Width of the strip at the end of a name cell. LoadArea adds the same amount to the fitted
// column, so the mark does not cover the name.
constexpr int QtfImageWidth = 18;

// Gives null for null and for objects of another class, so callers test one result for a row
// without a quick text as well.
TQuicktext *AsQuicktext(TRQObject *Obj)
{
    return dynamic_cast<TQuicktext *>(Obj);
}

QString TypeName(TQTMacroType Type)
{
    // Without a default label a compiler can point out a type that was added to the enum but not
    // here. The return below also takes values outside the enum.
    switch (Type) {
    case mtSys:
        return QStringLiteral("Special macro");
    case mtUdata:
        return QStringLiteral("Contact data key");
    case mtInfo:
        return QStringLiteral("Catalogue field");
    case mtUnknown:
        break;
    }
    return QStringLiteral("?");
}

// An acronym: '!'..'~', 161..172 and 174..255.
bool AcronymChar(char16_t C)
{
    // Besides the space, 160 (no-break space) and 173 (soft hyphen) fall out, so an acronym has no
    // blank or invisible character. The name btnDupClick makes up has to keep to this as well.
    return (C >= u'!' && C <= u'~') || (C >= 161 && C <= 172) || (C >= 174 && C <= 255);
}

// The quick-text grid: a read-only quick text's name cell ends in the mark of missing access.
class TQTGrid : public TRQGridFrame
{
public:
    explicit TQTGrid(QWidget *Parent) : TRQGridFrame(Parent) {}
    // Tells whether a row gets the mark. SetUpGrid sets it; while it is empty no row is marked.
    std::function<bool(int ARow)> MarkedRow;

protected:
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        // The base class draws the whole cell first, then the strip is painted over its right end.
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        if (ACol != TQuickTextForm::colName || ARow < FixedRows() || !MarkedRow || !MarkedRow(ARow))
            return;
        // QRect::right() is the last pixel inside, hence the + 1. In a cell from 0 to 101 the
        // strip starts at 101 - 18 + 1 = 84 and covers 84 to 101.
        const QRect strip(Option.rect.right() - QtfImageWidth + 1, Option.rect.top(), QtfImageWidth,
                          Option.rect.height());
        const bool selected = Option.state & QStyle::State_Selected;
        // Clears the end of a long name under the image, in the background colour that suits the
        // row's state.
        Painter->fillRect(strip, Option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        const QPixmap image = IconList() ? IconList()->ilMisc16x16.Image(1) : QPixmap();
        if (!image.isNull())
            Painter->drawPixmap(strip.left() + 1, strip.top() + (strip.height() - image.height()) / 2, image);
    }
    bool GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo) override
    {
        const bool shown = TRQGridFrame::GridHintShow(ACol, ARow, Pos, HintInfo);
        // The name cell of a marked row says why.
        if (ACol == TQuickTextForm::colName && ARow >= FixedRows() && MarkedRow && MarkedRow(ARow)) {
            // Added on a new line to a hint the base class may have given, so neither replaces the
            // other. The result is true even when the base class had nothing to show.
            HintInfo.HintStr += (HintInfo.HintStr.isEmpty() ? QString() : QStringLiteral("\n")) + QtfReadOnlyHint;
            return true;
        }
        return shown;
    }
};

// The layout kept for the window: GetFormData fills it and SetFormData applies it. Column widths
// go by column index.
class TQuickTextFormData : public TFormData
{
public:
    QList<int> ColWidths;
    QList<int> MainSizes;
    QList<int> RightSizes;
};

} // namespace

// The order matters. The controls come first, then FManager for the area chosen in the filter,
// then the macro names and menus that read its store, then the grid. LoadArea comes last, as it
// uses the manager, FBinding and the sub-area list.
TQuickTextForm::TQuickTextForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("QuickTextForm"));
    setWindowTitle(QString(QtfCaption).remove(QLatin1Char('&')));
    setMinimumSize(300, 300);

    // Every sub area of an area held whole is offered from the first opening, not only those the
    // session happened to read.
    LoadAreaSubAreas(ModelSession().GetAccessibleAreas());
    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    AreaFilter->SetShowFoundSubs(true);
    layout->addWidget(AreaFilter);

    splMain = new QSplitter(Qt::Horizontal, pnlMain);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setChildrenCollapsible(false);
    layout->addWidget(splMain, 1);

    auto *left = new QWidget(splMain);
    left->setMinimumWidth(90);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new TQTGrid(left);
    cggQTexts = grid;
    cggQTexts->setObjectName(QStringLiteral("cggQTexts"));
    leftLayout->addWidget(cggQTexts, 1);
    pnlButtons = new QWidget(left);
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnDup = new QPushButton(QStringLiteral("Duplicate"), pnlButtons);
    btnDup->setObjectName(QStringLiteral("btnDup"));
    buttons->addWidget(btnDup);
    buttons->addStretch(1);
    leftLayout->addWidget(pnlButtons);

    auto *right = new QWidget(splMain);
    right->setMinimumWidth(90);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    splRight = new QSplitter(Qt::Vertical, right);
    splRight->setObjectName(QStringLiteral("splRight"));
    splRight->setChildrenCollapsible(false);
    rightLayout->addWidget(splRight);
    SetUpEditor(splRight);
    auto *subs = new QWidget(splRight);
    subs->setMinimumHeight(70);
    auto *subsLayout = new QVBoxLayout(subs);
    subsLayout->setContentsMargins(0, 0, 0, 0);
    lblSubAreas = new QLabel(QStringLiteral("Subareas"), subs);
    subsLayout->addWidget(lblSubAreas);
    slfSubAreas = new TSelListFrame(subs);
    slfSubAreas->setObjectName(QStringLiteral("slfSubAreas"));
    slfSubAreas->SetAutoHide(false);
    slfSubAreas->SetAutoHideButton(false);
    slfSubAreas->SetShowValues(false);
    slfSubAreas->SetOrdered(false);
    slfSubAreas->SetNoTracking(true);
    slfSubAreas->SetSortByName(smDisplay);
    lblSubAreas->setBuddy(slfSubAreas);
    subsLayout->addWidget(slfSubAreas, 1);
    splRight->addWidget(Editor);
    splRight->addWidget(subs);
    splRight->setStretchFactor(0, 1);
    splMain->setStretchFactor(1, 1);

    // The manager of the filter's area and the user its changes are stamped with.
    FManager = std::make_unique<TQTManager>(AreaFilter->OrgArea());
    if (TAdminUser *user = CurrentUser()) {
        // The user's names come with the user's data, read on first need.
        if (user->FirstName().isEmpty() && user->LastName().isEmpty()) {
            try {
                // Called to have the user's data read; its result is not needed. The names are
                // asked for again below.
                user->AgentFlag();
            } catch (const std::exception &) {
                // The user name stands for the full name then.
            }
        }
        FManager->SetUser({ModelSession().ActiveUser(), user->FirstName(), user->LastName()});
    }
    // No such access function: "own".
    const int level = ModelSession().AccessLevel(QStringLiteral("quicktext"));
    FRight = level < 0 ? 3 : level;
    pnlButtons->setVisible(FRight >= 3);
    GiveMacroNames();
    // Names come before menus, because FillSubMenu leaves out macros without a GuiName and writes
    // the name into the entry. The catalogue menu is filled once more by UpdateCatalogueNames,
    // when its names are known.
    if (FRight >= 2) {
        BuildInsertMenu();
        UpdateCatalogueNames();
    }
    SetUpGrid();

    slfSubAreas->OnChange = [this](QObject *) { SubAreasChanged(); };
    slfSubAreas->OnCanUnselect = [this](QObject *, TRQObject *Obj, bool &Allow, int) { Allow = CanUnselect(Obj); };
    slfSubAreas->OnUnselectList = [this](QObject *, const QList<TRQObject *> &List, bool &Allow, int) {
        Allow = std::all_of(List.begin(), List.end(), [this](TRQObject *o) { return CanUnselect(o); });
        // Every one of the list may go alone, but not all of the user's together.
        if (Allow && !(AreaFilter->OrgArea() && AreaFilter->OrgArea()->AllSubAreas())) {
            // With the user's sub areas A and B selected, CanUnselect lets A go because B stays,
            // and B because A stays. Taken off together, none is left, stays is 0 and the list is
            // refused.
            int stays = 0;
            for (TRQObject *o : slfSubAreas->SelectedObjects())
                if (!List.contains(o) && AreaFilter->OrgArea()->FindSubArea(o->DBName()) == o)
                    ++stays;
            Allow = stays > 0;
        }
    };

    // The body is stored for a change of sub area too, since that may filter the shown quick text
    // out of the grid. Saving is asked for only when the organisation changes; Cancel or a failed
    // save keeps the old area.
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        StoreBody();
        if (IsOrg)
            Allow = Save(true);
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg) {
            // Grid, binding, FShown and sub-area list let go of the old area's objects before the
            // manager is given the new area. With FShown at null, StoreBody cannot write the
            // editor's text into a quick text of the area that was left.
            cggQTexts->HideEditor();
            cggQTexts->Clear();
            FBinding->SetList(nullptr);
            FShown = nullptr;
            slfSubAreas->Load(nullptr, nullptr);
            FManager->SetOrgArea(AreaFilter->OrgArea());
            if (TOrgArea *area = AreaFilter->OrgArea())
                area->ClearSubAreaObjects(false);
            if (FRight >= 2)
                UpdateCatalogueNames();
        }
        LoadArea();
        if (IsOrg)
            OfferFoundSubAreas();
    };
    // OK saves here, which is why done() does not save again for that result. After a failure the
    // result is set back to 0.
    SetClickHandler(btnOK, [this] {
        if (!Save(false))
            SetModalResult(0);
    });
    connect(btnDup, &QPushButton::clicked, this, [this] { btnDupClick(); });
    resize(860, 560);
    splMain->setSizes({400, 460});
    splRight->setSizes({300, 160});
    LoadArea();
    OfferFoundSubAreas();
}

// Both callers run LoadArea first, so the area's quick texts have been fetched from the manager by
// then.
void TQuickTextForm::OfferFoundSubAreas()
{
    // With the whole area the sub-area choice also offers the sub areas the area's quick texts are in.
    if (TOrgArea *area = AreaFilter->OrgArea(); area && area->AllSubAreas())
        AreaFilter->FillSubAreas();
}

// Members are destroyed after this body and child widgets later still, in the base class. The
// widgets therefore have to drop their quick texts now, before FManager goes.
TQuickTextForm::~TQuickTextForm()
{
    cggQTexts->HideEditor();
    cggQTexts->Clear();
    FBinding->SetList(nullptr);
    slfSubAreas->Load(nullptr, nullptr);
    FShown = nullptr;
}

void TQuickTextForm::SetUpEditor(QWidget *Parent)
{
    Editor = new TQTEditor(Parent);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setMinimumHeight(70);
    Editor->resize(Editor->width(), 300);
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // SetUpEditor runs before FManager exists. That works because these functions look at it when
    // they are called, not when they are set.
    Editor->FindMacro = [this](const QString &Text) { return FManager->Store().FindByText(Text); };
    Editor->MacroHint = [this](const QString &Text) { return MacroHint(Text); };
    Editor->OnPasted = [this] { StoreBody(); };
    setTabOrder(Editor, Editor);
    Editor->setFocus();

    pumText = new QMenu(this);
    pumText->setObjectName(QStringLiteral("pumText"));
    QAction *label = pumText->addAction(QStringLiteral("Insert") + QLatin1Char(':'));
    label->setEnabled(false);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    miUdata = pumText->addMenu(QStringLiteral("...") + QStringLiteral("Contact data key"));
    miInfo = pumText->addMenu(QStringLiteral("...") + QStringLiteral("Catalogue field"));
    miSys = pumText->addMenu(QStringLiteral("...") + QStringLiteral("Special macro"));
    pumText->addSeparator();
    // Makes one action of the context menu. Its shortcut works in a widget that has the focus and
    // to which the action was added; in the menu it is shown beside the caption.
    const auto add = [this](const QString &Caption, const QKeySequence &Keys, std::function<void()> Run) {
        auto *a = new QAction(Caption, this);
        a->setShortcut(Keys);
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, std::move(Run));
        pumText->addAction(a);
        return a;
    };
    actCut = add(QStringLiteral("Cu&t"), QKeySequence::Cut, [this] { Editor->CutWhole(); });
    actCopy = add(QStringLiteral("&Copy"), QKeySequence::Copy, [this] { Editor->CopyWhole(); });
    actPaste = add(QStringLiteral("&Paste"), QKeySequence::Paste, [this] { Editor->PasteFiltered(); });
    actSelectAll = add(QStringLiteral("Select &all"), QKeySequence::SelectAll, [this] { Editor->selectAll(); });
    actUndo = add(QStringLiteral("&Undo"), QKeySequence::Undo, [this] { Editor->undo(); });
    actFind = add(QStringLiteral("&Find..."), QKeySequence::Find, [this] { Find(); });
    actReplace = add(QStringLiteral("R&eplace..."), QKeySequence::Replace, [this] { Replace(); });
    // These two are added to the editor, so their keys work there. The keys for Cut, Copy and
    // Paste are handled in the editor's keyPressEvent, and adding those actions too would give
    // each key two takers.
    for (QAction *a : {actFind, actReplace})
        Editor->addAction(a);
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        pumTextPopup();
        pumText->popup(Editor->viewport()->mapToGlobal(Pos));
    });
    // Leaving the editor stores the body.
    Editor->OnExit = [this] { StoreBody(); };
}

void TQuickTextForm::SetUpGrid()
{
    auto *grid = static_cast<TQTGrid *>(cggQTexts);
    // Below right 2 the whole grid is read-only, so a mark on single rows would tell nothing.
    grid->MarkedRow = [this](int ARow) {
        TQuicktext *q = AsQuicktext(cggQTexts->RQObjects(ARow));
        return FRight >= 2 && q && q->IsReadOnly();
    };
    edtAcronym = new QLineEdit(cggQTexts);
    edtAcronym->setObjectName(QStringLiteral("edtAcronym"));
    edtAcronym->hide();
    KeepTypedChars(edtAcronym, AcronymChar, false);

    FBinding = new TListEditor(cggQTexts);
    FBinding->UseBatch = false;
    FBinding->Shows = [this](const TRQObject &Obj) { return Shows(Obj); };
    if (FRight >= 3) {
        // The acronym starts empty; the name column is a required one, so the user has to supply
        // it.
        FBinding->CreateObject = [this] { return NewQuicktext(QString()); };
        FBinding->CanDelete = [](const TRQObject &Obj) {
            auto *q = const_cast<TQuicktext *>(dynamic_cast<const TQuicktext *>(&Obj));
            return q && !q->IsReadOnly();
        };
    } else {
        FBinding->CanDelete = [](const TRQObject &) { return false; };
    }
    TEditorColumn name = GuiNameColumn(QStringLiteral("Name"));
    name.Editor = edtAcronym;
    name.Required = true;
    // Stricter than the grid's own setting: even with right 2 or more, a quick text that is
    // read-only or deleted keeps its name.
    name.CanEdit = [this](const TRQObject &Obj) {
        auto *q = const_cast<TQuicktext *>(dynamic_cast<const TQuicktext *>(&Obj));
        return FRight >= 2 && q && !q->IsReadOnly() && !q->IsDeleted();
    };
    TEditorColumn user = ReadOnlyColumn(QStringLiteral("User"), [](const TRQObject &Obj) {
        const auto *q = dynamic_cast<const TQuicktext *>(&Obj);
        return q ? q->LastChangingAgentFullName() : QString();
    });
    TEditorColumn time = ReadOnlyColumn(QStringLiteral("Time"), [](const TRQObject &Obj) {
        const auto *q = dynamic_cast<const TQuicktext *>(&Obj);
        return q ? TimeText(q->LastChangedTime(), Now()) : QString();
    });
    time.Elastic = 1;
    // The order must match colName, colUser and colTime, which are used as column indexes for the
    // widths, the group heading and the hint.
    FBinding->SetColumns({name, user, time});
    cggQTexts->AddColumnGroup(QStringLiteral("Created / last modified"), colUser, 2);
    cggQTexts->SetColWidth(colName, 102);
    cggQTexts->SetColWidth(colUser, 140);
    cggQTexts->SetColWidth(colTime, 64);
    if (FRight < 2)
        cggQTexts->SetReadOnly(true);
    cggQTexts->SetButtonsMode(FRight >= 3 ? gbmClosed : gbmNone);

    // Both a change in the grid and a move to another row lead here, as either can put another
    // quick text, or none, on the current row.
    FBinding->OnChanged = [this] { CurrentRowChanged(); };
    cggQTexts->OnSelChanged = [this](TRQGridFrame *) { CurrentRowChanged(); };
    // The cell shows the shortened form from TimeText, so the hint gives date and time in full. A
    // time that was not set gets no hint.
    cggQTexts->OnCellHint = [](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        const auto *q = dynamic_cast<const TQuicktext *>(Sender->RQObjects(ARow));
        if (q && ACol == colTime && q->LastChangedTime() != DateTimeNotSet)
            Hint.HintStr = FormatDateTime(QStringLiteral("dddddd tt"), q->LastChangedTime());
    };
    if (FRight >= 3) {
        miDup = new QAction(QStringLiteral("Duplicate"), this);
        miDup->setObjectName(QStringLiteral("miDup"));
        connect(miDup, &QAction::triggered, this, [this] { btnDupClick(); });
        // The one action belongs to the form and is put into the menu at each opening, with its
        // state worked out at that moment.
        cggQTexts->OnMenuPopup = [this](QMenu *Menu) {
            miDup->setEnabled(Current() != nullptr);
            Menu->addSeparator();
            Menu->addAction(miDup);
        };
    } else {
        miDup = nullptr;
    }
}

TQuicktext *TQuickTextForm::NewQuicktext(const QString &Acronym)
{
    // The editor may still hold text of the quick text being left; it is stored before the new one
    // takes over the row.
    StoreBody();
    TOrgArea *area = AreaFilter->OrgArea();
    auto *q = new TQuicktext(QString(), Acronym, QString(), area, FManager.get(), true);
    // A user without the whole area limits it to the user's sub areas.
    if (area && !area->AllSubAreas()) {
        QList<TSubArea *> mine;
        for (TRQObject *s : area->SubAreas())
            if (!s->IsDeleted())
                mine.append(static_cast<TSubArea *>(s));
        q->SetSubAreas(mine);
    }
    return q;
}

// Puts a date before the time where the century, year or month differs from Present. Against May
// 2024, a time in 1998 gets eight digits, one in 2023 six, and 7 March 2024 gives "3/7 ". A time
// that was not set gives an empty text.
QString TQuickTextForm::TimeText(TDateTime Time, TDateTime Present)
{
    if (Time == DateTimeNotSet)
        return QString();
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    int py = 0, pm = 0, pd = 0, ph = 0, pn = 0, ps = 0, pms = 0;
    DecodeDateTime(Time, y, m, d, h, n, s, ms);
    DecodeDateTime(Present, py, pm, pd, ph, pn, ps, pms);
    QString date;
    if (y / 100 != py / 100)
        date = FormatDateTime(QStringLiteral("yyyymmdd "), Time);
    else if (y != py)
        date = FormatDateTime(QStringLiteral("yymmdd "), Time);
    else if (m != pm)
        date = FormatDateTime(QStringLiteral("m\"/\"d "), Time);
    // In this format nn stands for the minutes, as m is the month.
    return date + FormatDateTime(QStringLiteral("hh:nn:ss"), Time);
}

QString TQuickTextForm::MacroHint(const QString &Text) const
{
    // For a text the store does not know, the hint is empty, and the editor then hides its tool
    // tip.
    TQTMacro *macro = FManager->Store().FindByText(Text);
    if (!macro)
        return QString();
    return QStringLiteral("%1 (%2)").arg(macro->GuiName(), TypeName(macro->Type()));
}

void TQuickTextForm::GiveMacroNames()
{
    TQTMacroStore &store = FManager->Store();
    // The contact-data keys' names, read once.
    std::unique_ptr<TUdataList> keys(TUdataList::CreateFromDB());
    // The names are optional. Without the key list, or for a key that is missing from it or has no
    // name, the macro keeps the name it has.
    for (TRQObject *m : *store.GetByType(mtUdata))
        if (keys)
            if (TUdata *key = keys->FindKey(m->DBName()); key && !key->GuiName().isEmpty())
                m->SetGuiName(key->GuiName());
    // FreeAll takes over the list, so the unique_ptr has to let go of it first.
    if (keys)
        TRQObjectList::FreeAll(keys.release());
    const QString shortFormat = QStringLiteral("short format (e.g. \"%1\")");
    const QString longFormat = QStringLiteral("long format (e.g. \"%1\")");
    // Read once, so the sample dates and times in all the names show the same moment.
    const TDateTime now = Now();
    for (TRQObject *o : *store.GetByType(mtSys)) {
        auto *m = static_cast<TQTSysMacro *>(o);
        QString text;
        switch (m->Kind()) {
        case 1:
            text = QStringLiteral("First name");
            break;
        case 2:
            text = QStringLiteral("Surname");
            break;
        case 3:
            text = QStringLiteral("Date") + QStringLiteral(", ") + shortFormat.arg(FormatDateTime(QStringLiteral("ddddd"), now));
            break;
        case 4:
            text = QStringLiteral("Date") + QStringLiteral(", ") + longFormat.arg(FormatDateTime(QStringLiteral("dddddd"), now));
            break;
        case 5:
            text = QStringLiteral("Time") + QStringLiteral(", ") + shortFormat.arg(FormatDateTime(QStringLiteral("t"), now));
            break;
        case 6:
            text = QStringLiteral("Time") + QStringLiteral(", ") + longFormat.arg(FormatDateTime(QStringLiteral("tt"), now));
            break;
        case 7:
            text = QStringLiteral("Agent extension");
            break;
        default:
            // A kind without a caption shows its database name, so it still gets an entry in the
            // menu.
            text = m->DBName();
            break;
        }
        m->SetGuiName(text);
    }
    // The names just given are for display. Marking the macros as saved keeps them from counting
    // as changes.
    for (TRQObjectList *list : {static_cast<TRQObjectList *>(store.GetByType(mtUdata)),
                                static_cast<TRQObjectList *>(store.GetByType(mtSys))})
        list->SetAllSaved();
}

void TQuickTextForm::UpdateCatalogueNames()
{
    TQTMacroStore &store = FManager->Store();
    TNamedParamList params;
    TOrgArea *area = AreaFilter->OrgArea();
    QList<TSystemParam *> custom;
    // Filled in order, so custom.at(i - 1) is the parameter for wjCustomField number i; the loops
    // below rely on that.
    for (int i = 1; i <= 10; ++i)
        custom << params.Add(QStringLiteral("wjCustomField%1GuiDesc").arg(i), area);
    bool read = area != nullptr;
    if (read) {
        try {
            params.LoadFromDB(nullptr);
        } catch (const std::exception &) {
            // Silent: a parameter that could not be read leaves the directory's own name.
        }
    }
    for (TRQObject *m : *store.GetByType(mtInfo)) {
        const quint8 index = DirAttributeIndex(m->DBName());
        // 255 is tested as "no such attribute", in which case the database name stands in for a
        // caption.
        QString text = index == 255 ? m->DBName() : DirAttributeCaptionAt(index);
        for (int i = 1; read && i <= 10; ++i)
            if (m->DBName() == QStringLiteral("wjCustomField%1").arg(i)) {
                const QString desc = custom.at(i - 1)->Value();
                // A description replaces the caption if it has text and its parameter counts as
                // saved. After a failed read the captions of the directory thus remain, though
                // read is still true.
                if (!desc.isEmpty() && custom.at(i - 1)->IsSaved())
                    text = desc;
            }
        m->SetGuiName(text.isEmpty() ? m->DBName() : text);
        m->SetSaved();
    }
    // custom points to these objects, so they are freed after the last use of it.
    params.FreeObjects();
    // The entries contain the names as text, so the menu has to be built anew after a change of
    // area.
    if (pumText)
        FillSubMenu(miInfo, mtInfo);
}

void TQuickTextForm::BuildInsertMenu()
{
    FillSubMenu(miUdata, mtUdata);
    FillSubMenu(miInfo, mtInfo);
    FillSubMenu(miSys, mtSys);
}

// Can be called again for the same menu, as it starts from an empty one. Each entry keeps a
// pointer to its macro, so the macros must live as long as the entries do.
void TQuickTextForm::FillSubMenu(QMenu *Menu, int Type)
{
    Menu->clear();
    QList<TQTMacro *> macros;
    for (TRQObject *o : *FManager->Store().GetByType(TQTMacroType(Type)))
        if (!o->GuiName().isEmpty())
            macros.append(static_cast<TQTMacro *>(o));
    // Sorted by database name, which stands in brackets at the end of an entry, and not by the
    // caption in front.
    std::sort(macros.begin(), macros.end(),
              [](TQTMacro *a, TQTMacro *b) { return a->DBName().compare(b->DBName(), Qt::CaseInsensitive) < 0; });
    for (TQTMacro *m : macros) {
        QAction *a = Menu->addAction(QStringLiteral("%1 (%2)").arg(m->GuiName(), m->DBName()));
        a->setData(m->Value());
        connect(a, &QAction::triggered, this, [this, m] { InsertClick(m); });
    }
    // A kind without macros disappears from the context menu instead of opening an empty submenu.
    Menu->menuAction()->setVisible(!macros.isEmpty());
}

// The state is worked out at each opening. Copy, Select all and Find are left alone, since they
// also make sense in a text that cannot be edited.
void TQuickTextForm::pumTextPopup()
{
    const bool editable = Editable();
    for (QMenu *m : {miUdata, miInfo, miSys})
        m->setEnabled(editable);
    for (QAction *a : {actUndo, actCut, actPaste, actReplace})
        a->setEnabled(editable);
}

// Decides by the chosen sub area whether a quick text gets a row. The whole area shows everything,
// as does a missing area or sub area; the choice "no sub area" shows quick texts that are in none.
bool TQuickTextForm::Shows(const TRQObject &Obj) const
{
    auto *q = const_cast<TQuicktext *>(dynamic_cast<const TQuicktext *>(&Obj));
    TOrgArea *area = AreaFilter->OrgArea();
    TSubArea *sub = AreaFilter->SubArea();
    if (!q || !area || !sub || sub == area->AllSubArea())
        return true;
    if (sub == area->NoSubArea())
        return q->SubAreas().isEmpty();
    // Membership is read from the sub area's own list of objects, not from the quick text.
    return sub->Objects(otQuicktext).Contains(q);
}

void TQuickTextForm::LoadArea()
{
    // Filling moves the current row. The flag makes CurrentRowChanged ignore those steps, and one
    // call at the end then works on the finished grid.
    FFilling = true;
    cggQTexts->HideEditor();
    FBinding->SetList(AreaFilter->OrgArea() ? FManager->GetQuicktexts() : nullptr);
    FBinding->Fill();
    // Columns are fitted as long as the window has no stored layout, so widths the user has set
    // are not overwritten at the next change of area.
    if (!FormData()) {
        cggQTexts->FitColumns(true, true);
        // Room for the mark of a read-only quick text beside its name.
        cggQTexts->SetColWidth(colName, std::max(102, cggQTexts->ColWidth(colName) + QtfImageWidth));
    }
    FFilling = false;
    CurrentRowChanged();
}

void TQuickTextForm::FillGrid()
{
    LoadArea();
}

// A deleted quick text counts as none, so its body, sub areas and duplication are out of reach
// while its row is still current.
TQuicktext *TQuickTextForm::Current() const
{
    TQuicktext *q = AsQuicktext(cggQTexts->RQObjects(cggQTexts->Row()));
    return q && !q->IsDeleted() ? q : nullptr;
}

bool TQuickTextForm::Editable() const
{
    TQuicktext *q = Current();
    return q && FRight >= 2 && !q->IsReadOnly();
}

// Brings everything beside the grid in line with the current row. It may be called when the row
// has not changed; the editor's unsaved text is then kept.
void TQuickTextForm::CurrentRowChanged()
{
    if (FFilling)
        return;
    TQuicktext *q = Current();
    // StoreBody works on FShown, so it has to run before FShown is replaced below.
    if (q != FShown)
        StoreBody();
    const bool editable = Editable();
    slfSubAreas->setEnabled(editable);
    lblSubAreas->setEnabled(editable);
    btnDup->setEnabled(q && FRight >= 3);
    Editor->setReadOnly(!editable);
    // Set after setReadOnly, which changes these flags itself. Keyboard selection stays possible
    // in a read-only text, so it can be copied without the mouse.
    Editor->setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                             : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    for (QAction *a : {actUndo, actCut, actPaste, actReplace})
        a->setEnabled(editable);
    // The user's sub areas of the area, the quick text's selected.
    TOrgArea *area = AreaFilter->OrgArea();
    TRQObjectList available;
    TRQObjectList selected;
    if (area) {
        for (TRQObject *s : area->SubAreas())
            if (!s->IsDeleted())
                available.Add(s);
        // With the whole area also the sub areas the area's objects were found in.
        if (area->AllSubAreas())
            for (TRQObject *s : area->ExtraSubAreas())
                if (!s->IsDeleted() && !available.Contains(s))
                    available.Add(s);
    }
    // A sub area of the quick text that the user does not hold is offered too. SubAreasChanged
    // writes back the whole selection, so one missing from the list would be lost at the next
    // change.
    if (q && editable)
        for (TSubArea *s : q->SubAreas()) {
            selected.Add(s);
            if (!available.Contains(s))
                available.Add(s);
        }
    slfSubAreas->Load(&available, &selected);
    // With the same quick text and a modified document the editor is left alone, as a refill would
    // throw away what was just typed. For another quick text the old body was stored above.
    if (q != FShown || !Editor->document()->isModified()) {
        FShown = q;
        Editor->ShowParts(q ? SplitQuicktextBody(q->Body(), q->Macros()) : QList<TQTBodyPart>());
    }
}

void TQuickTextForm::SubAreasChanged()
{
    TQuicktext *q = Current();
    if (!q || !Editable())
        return;
    QList<TSubArea *> list;
    for (TRQObject *o : slfSubAreas->SelectedObjects())
        list.append(static_cast<TSubArea *>(o));
    // Replaces the whole set with what is selected now; nothing is merged with the earlier sub
    // areas.
    q->SetSubAreas(list);
    FBinding->RefreshObject(q);
}

// Without the whole area, users may take off just their own sub areas, and one of these has to
// stay. With A the user's and X not, a quick text in A and X can lose neither: X is not the user's
// and A is the last.
bool TQuickTextForm::CanUnselect(TRQObject *SubArea) const
{
    TOrgArea *area = AreaFilter->OrgArea();
    if (!area)
        return false;
    // Every sub area of the area is the user's with the whole area.
    if (area->AllSubAreas())
        return true;
    // The object itself is compared, so a sub area that merely has the same name does not pass as
    // the user's.
    if (area->FindSubArea(SubArea->DBName()) != SubArea)
        return false;
    for (TRQObject *o : const_cast<TSelListFrame *>(slfSubAreas)->SelectedObjects())
        if (o != SubArea && area->FindSubArea(o->DBName()) == o)
            return true;
    return false;
}

void TQuickTextForm::StoreBody()
{
    TQuicktext *q = FShown;
    // Cheap to call at any time: without a shown quick text or a modified document it does
    // nothing. The list is asked as well, so a quick text that has left it is not written to.
    if (!q || !Editor->document()->isModified() || !FManager->Quicktexts() || !FManager->Quicktexts()->Contains(q))
        return;
    QString body;
    QList<TQTMacro *> macros;
    Editor->TakeBody(body, macros);
    q->SetBodyAndMacros(body, macros);
    FBinding->RefreshObject(q);
}

void TQuickTextForm::InsertClick(TQTMacro *Macro)
{
    if (!Macro || !Editable())
        return;
    // The macro is only in the editor at first. StoreBody takes it over when the editor loses the
    // focus, the row changes or the form saves.
    Editor->InsertMacro(Macro->Value());
    Editor->setFocus();
}

void TQuickTextForm::btnDupClick()
{
    TQuicktext *source = Current();
    if (!source || FRight < 3)
        return;
    // Comes before the copy is made, so the copy has the text as it is in the editor now.
    StoreBody();
    TQuicktext *copy = TRQObject::CreateCopy(*source);
    // Acronyms hold no spaces, so "abc" is copied as "Copy_of_abc".
    copy->SetGuiName(QStringLiteral("Copy of %1").arg(source->GuiName()).replace(QLatin1Char(' '), QLatin1Char('_')));
    TOrgArea *area = AreaFilter->OrgArea();
    // The copy goes into the user's own sub areas and not those of the source, by the same rule as
    // a new quick text.
    if (area && !area->AllSubAreas()) {
        QList<TSubArea *> mine;
        for (TRQObject *s : area->SubAreas())
            if (!s->IsDeleted())
                mine.append(static_cast<TSubArea *>(s));
        copy->SetSubAreas(mine);
    }
    // Into the manager's list before the grid, because StoreBody skips a quick text that the list
    // does not contain.
    FManager->GetQuicktexts()->Add(copy);
    const int row = FBinding->AddObject(copy);
    cggQTexts->GoToCell(colName, row);
    CurrentRowChanged();
    // Opens the name at once, so the made-up one can be replaced.
    cggQTexts->Edit(colName, row);
}

// Returns whether the caller may go on, which is not the same as "saved": nothing to save and the
// answer No give true as well. Cancel or a database error gives false.
bool TQuickTextForm::Save(bool Ask)
{
    // An open name editor and the body are taken over first; otherwise their changes would be
    // missing from the test for pending changes below.
    cggQTexts->CommitEditor();
    StoreBody();
    TQuicktextList *list = FManager->Quicktexts();
    if (!list || !FManager->HasPendingChanges())
        return true;
    if (Ask) {
        const auto answer = RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::No)
            return true;
        if (answer != QMessageBox::Yes)
            return false;
    }
    bool ok = true;
    try {
        // The first error ends the loop. Quick texts saved before it stay saved, and those after
        // it remain pending for the next attempt. Removed ones are skipped and left to AfterSave.
        for (int i = 0; i < list->Count(); ++i) {
            TQuicktext *q = list->GetItem(i);
            if (!q->IsSaved() && !q->IsRemoved())
                q->SaveToDB(false);
        }
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
        ok = false;
    }
    // Runs after an error too, since part of the list may have been saved or removed by then.
    AfterSave();
    return ok;
}

void TQuickTextForm::AfterSave()
{
    // Quick texts deleted on the server leave the grid and the list.
    TQuicktextList *list = FManager->Quicktexts();
    // Backwards, so a quick text that leaves the list does not shift those still to be looked at.
    for (int i = list->Count() - 1; i >= 0; --i) {
        TQuicktext *q = list->GetItem(i);
        if (!q->IsRemoved())
            continue;
        // Cleared before the object is freed, because CurrentRowChanged below compares FShown and
        // may have it stored. The grid lets go of the object before that as well.
        if (q == FShown)
            FShown = nullptr;
        cggQTexts->DelObject(q);
        FManager->FreeQuicktext(q);
    }
    FBinding->Refresh();
    cggQTexts->RefreshButtons();
    CurrentRowChanged();
}

void TQuickTextForm::Find()
{
    QString find;
    QString replace;
    if (!FindPrompt || !FindPrompt(find, replace, false) || find.isEmpty())
        return;
    // Searches from the caret to the end and, without a match, once more from the start. If the
    // text occurs nowhere, the caret is left at the start.
    if (!Editor->find(find)) {
        QTextCursor c = Editor->textCursor();
        c.movePosition(QTextCursor::Start);
        Editor->setTextCursor(c);
        Editor->find(find);
    }
}

void TQuickTextForm::Replace()
{
    QString find;
    QString replace;
    if (!Editable() || !FindPrompt || !FindPrompt(find, replace, true) || find.isEmpty())
        return;
    // Stored at once, but only if something was replaced.
    if (Editor->ReplaceAll(find, replace) > 0)
        StoreBody();
}

void TQuickTextForm::done(int Result)
{
    // Cancel closes without saving; every other close saves, and a failure keeps the window.
    if (Result != ModalResultCancel && Result != ModalResultOk && !Save(false))
        return;
    cggQTexts->HideEditor();
    TStandardForm::done(Result);
}

TFormData *TQuickTextForm::GetFormData()
{
    // The window's own data object has to be in place before the base class is asked, so the cast
    // below finds it and the sizes can be added.
    if (!FormData())
        NewFormData(new TQuickTextFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TQuickTextFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < cggQTexts->ColCount(); ++c)
            my->ColWidths << cggQTexts->ColWidth(c);
        my->MainSizes = splMain->sizes();
        my->RightSizes = splRight->sizes();
    }
    return d;
}

void TQuickTextForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TQuickTextFormData *>(Data);
    if (!my)
        return;
    // Bounded on both sides, as the stored layout may have another number of columns: with 2
    // stored widths and 3 columns, the third keeps its width.
    for (int c = 0; c < my->ColWidths.size() && c < cggQTexts->ColCount(); ++c)
        cggQTexts->SetColWidth(c, my->ColWidths.at(c));
    // An empty list means nothing was stored, and the sizes from the constructor stay.
    if (!my->MainSizes.isEmpty())
        splMain->setSizes(my->MainSizes);
    if (!my->RightSizes.isEmpty())
        splRight->setSizes(my->RightSizes);
}
