/*
 * Builds and runs a tabbed dialog in which extension locations, IVR locations, IVR groups and
 * their access codes are edited in grids. A page reads its list when it is entered, and a
 * TListEditor ties that list to the grid. Column lambdas store a typed value in the row's object
 * or refuse it through Mark, which keeps errors by object and column and a count per page. Leaving
 * a page, changing the area or pressing OK commits the open editor and ends in SaveList. Rows and
 * error maps hold plain object pointers, so both must be emptied before a list is replaced.
 */
#include "locationaccessform.h"
#include "locationaccess_p.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/textutils.h"
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/msgdlgex.h"
#include "telephony/accesscode.h"
#include "telephony/country.h"
#include "telephony/ctisystem.h"
#include "telephony/gui/ctiengineform.h"
#include "telephony/location.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <cmath>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString LacDomainError = QStringLiteral("Switch domain and switch must both be defined or both left blank");

// The set is built on the first call and shared from then on. It holds #, *, the ten digits and
// the letters A to D, together the sixteen DTMF keys; lower-case a to d are not in it.
const TCharSet &LacInitCodeChars()
{
    static const TCharSet set({{'#', '#'}, {'*', '*'}, {'0', '9'}, {'A', 'D'}});
    return set;
}

// Tab, line feed, carriage return, the printable ASCII characters from space to tilde, and the
// codes 160 to 255. Codes 127 to 159 stay out, as do the other control characters below space.
const TCharSet &LacCommentChars()
{
    static const TCharSet set({{'\t', '\t'}, {'\n', '\n'}, {'\r', '\r'}, {' ', '~'}, {char(160), char(255)}});
    return set;
}

// The cast is unchecked, so the caller must know that the object is a TLocation. This holds for
// the rows of the three location pages, whose new rows come from NewLocation.
TLocation &LacLoc(TRQObject &Obj)
{
    return static_cast<TLocation &>(Obj);
}

const TLocation &LacLoc(const TRQObject &Obj)
{
    return static_cast<const TLocation &>(Obj);
}

// Turns a stored limit into cell text: -1 becomes an empty cell and 0 becomes "0", so "no limit"
// and "none allowed" stay apart. The Write that TLocationPage::Limit sets up does the reverse.
QString LacLimit(int Value)
{
    return Value < 0 ? QString() : QString::number(Value);
}

} // namespace

using namespace LocationAccess;

// Stores one text per column and keeps FCount equal to the number of non-empty texts, which Mark
// relies on for its page totals. An empty text clears the entry, and a negative index is ignored.
void TStringArray::Put(int Index, const QString &Text)
{
    if (Index < 0)
        return;
    if (!Text.isEmpty()) {
        // The array grows with empty texts up to the index. Put(3, "x") on an empty array gives
        // four items and a count of 1; a later Put(3, "y") leaves the count at 1, and Put(3, "")
        // brings it back to 0 while the four items stay.
        while (FItems.size() <= Index)
            FItems.append(QString());
        if (FItems.at(Index).isEmpty())
            ++FCount;
        FItems[Index] = Text;
    } else if (Index < FItems.size() && !FItems.at(Index).isEmpty()) {
        // The slot is emptied rather than removed, because the position in the array is the column
        // number and later columns must not move.
        FItems[Index].clear();
        --FCount;
    }
}

// The order of the steps matters. The lists are created before the pages are built, since
// BuildLocationsPage reads Countries. Hints, rights and area filters follow the building, since
// the widgets they touch are created there. The first page is loaded last, when its grid, binding
// and handlers are all in place.
TLocationAccessCodesForm::TLocationAccessCodesForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("LocationAccessCodesForm"));
    setWindowTitle(QStringLiteral("Locations, switches and access codes"));
    resize(900, 480);

    auto *main = new QVBoxLayout(pnlMain);
    pcPages = new QTabWidget(pnlMain);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    main->addWidget(pcPages);
    // The arrays names, captions and tabs run in parallel, and their order gives the tab
    // positions. The pg constants are used as tab indexes further down, so moving an entry here
    // without its constant would hide or load the wrong page.
    const char *names[6] = {"tsLocations", "tsAccessCodes", "tsIvrLocations", "tsIvrAccessCodes", "tsIvrGroups",
                            "tsIvrGrAccessCodes"};
    const char *captions[6] = {"Extension locations", "Access codes, extension locations", "IVR locations",
                               "Access codes, IVR locations", "IVR groups", "Access codes, IVR groups"};
    QWidget **tabs[6] = {&tsLocations, &tsAccessCodes, &tsIvrLocations, &tsIvrAccessCodes, &tsIvrGroups,
                         &tsIvrGrAccessCodes};
    for (int i = 0; i < 6; ++i) {
        *tabs[i] = new QWidget(pcPages);
        (*tabs[i])->setObjectName(QString::fromLatin1(names[i]));
        pcPages->addTab(*tabs[i], QString::fromLatin1(captions[i]));
    }

    // The button starts as a child of the form and is then put into the layout row that holds OK.
    // That row is found by searching the form's outer layout for a box layout containing btnOK;
    // without such a row the button keeps the form as its parent but has no place in a layout.
    btnCTIEngines = new QPushButton(QStringLiteral("Switches..."), this);
    btnCTIEngines->setObjectName(QStringLiteral("btnCTIEngines"));
    // Beside OK and Cancel, in their row.
    if (QLayout *outer = layout())
        for (int i = 0; i < outer->count(); ++i)
            if (auto *row = qobject_cast<QBoxLayout *>(outer->itemAt(i)->layout()); row && row->indexOf(btnOK) >= 0)
                row->insertWidget(row->indexOf(btnOK), btnCTIEngines);
    btnCTIEngines->setVisible(LacHas(3, "switch"));

    IvrInfos = std::make_unique<TIvrInfoList>();
    ExtraOrgAreas = std::make_unique<TRQObjectList>();
    Countries = std::make_unique<TCountryList>();
    CtiSystem = std::make_unique<TCTISystem>();

    BuildLocationsPage();
    BuildIvrLocationsPage();
    BuildIvrGroupsPage();
    BuildAccessCodesPage();
    SetHint(edtMaxQueuedIvrCalls, QStringLiteral("Empty string means that no control is performed.\r\nZero means "
                                                 "that no ivr calls can be queued."));
    SetHint(edtMaxParkedIvrCalls, QStringLiteral("Empty string means that no control is performed.\r\nZero means "
                                                 "that no ivr calls can be parked/placed in queue."));
    SetHint(edtCID, QStringLiteral("Optional \"handle\"/ID for monitoring IP-based locations."));
    SetHint(edtInitCode,
            QStringLiteral("optional DTMF sequence for initialising a telephone when logging in via Quor Agent."));

    const bool ownIvr = LacHas(3, "locationIVR");
    // The extension pages need a user with at least one accessible area as well as the right,
    // because their rows are read for the user's current area. The IVR pages are read without an
    // area and depend on the right alone.
    const bool codes = LacUser() && LacUser()->GetAccessibleAreas().Count() > 0 && LacHas(3, "locationDns");
    pcPages->setTabVisible(pgAccessCodes, codes);
    // The locations page is also shown to someone who may only work with switches. isVisibleTo is
    // asked because the form itself is not on screen yet, so isVisible would answer false for the
    // button whatever its own setting.
    pcPages->setTabVisible(pgLocations, codes || btnCTIEngines->isVisibleTo(this));
    pcPages->setTabVisible(pgIvrLocations, ownIvr);
    pcPages->setTabVisible(pgIvrGroups, ownIvr);
    pcPages->setTabVisible(pgIvrAccessCodes, ownIvr);
    pcPages->setTabVisible(pgIvrGrAccessCodes, ownIvr);
    // Showing a page is decided with LacHas(3, ...) and writing in it with LacHas(2, ...), so a
    // page can be visible and still locked.
    sgLocations->SetReadOnly(!LacHas(2, "locationDns"));
    sgLocationsIvr->SetReadOnly(!LacHas(2, "locationIVR"));
    sgIvrGroups->SetReadOnly(!LacHas(2, "locationIVR"));
    sgAccessCodes->SetReadOnly(!LacHas(2, "locationDns"));
    sgIvrAccessCodes->SetReadOnly(!LacHas(2, "locationIVR"));
    sgIvrGroupAccessCodes->SetReadOnly(!LacHas(2, "locationIVR"));
    // The blank last row is where a new object is typed, so a read-only grid goes without it. This
    // reads ReadOnly() and therefore has to come after the SetReadOnly calls above.
    for (TRQGridFrame *grid :
         {sgLocations, sgLocationsIvr, sgIvrGroups, sgAccessCodes, sgIvrAccessCodes, sgIvrGroupAccessCodes})
        grid->SetEmptyEnding(!grid->ReadOnly());

    // The area filters of the locations page and of the access codes between extension locations: a change
    // of area is asked like leaving the page, then the page reads the new area's rows. A filter whose page
    // is not shown only keeps the area: its page reads it when shown, and the shown page's rows (of lists
    // the other page's load reads anew) stay with their objects.
    using TLoad = void (TLocationAccessCodesForm::*)();
    struct TFilterPage {
        TAreaFilterFrame *Filter;
        int Page;
        TLoad Load;
    };
    // The handlers below copy the loop's names with initialisers such as "filter = filter",
    // because they outlive the loop and a structured binding cannot be captured directly in C++17.
    for (auto [filter, filterPage, load] :
         {TFilterPage{AreaFilter1, pgLocations, &TLocationAccessCodesForm::LoadLocationsPage},
          TFilterPage{AreaFilter2, pgAccessCodes, &TLocationAccessCodesForm::LoadAccessCodesPage}}) {
        filter->SetOnlyOrg(true);
        // Asked before the area changes. On the filter's own page, faulty rows must first be
        // discarded and then unsaved changes saved or given up; a Cancel in either question sets
        // Allow to false and the old area stays.
        filter->OnAreaChanging = [this, filterPage = filterPage](QObject *, bool, bool &Allow, TRQObject *) {
            if (ActivePage() != filterPage) {
                Allow = true;
                return;
            }
            if (ErrorCounts[ActivePage()] > 0 && !DropFaultyRows(ActivePage())) {
                Allow = false;
                return;
            }
            Allow = ConfirmSave(sjOrgArea);
        };
        // Runs after the change was allowed. The user's current area is set first because the
        // page's load method and NewLocation both read the area from there and not from the
        // filter.
        filter->OnAreaChange = [this, filter = filter, filterPage = filterPage, load = load](QObject *, bool) {
            if (LacUser())
                LacUser()->SetCurrentArea(filter->OrgArea());
            if (ActivePage() != filterPage)
                return;
            // The old area's rows go with their errors.
            ClearAllErrors();
            (this->*load)();
            // The columns widened to the new area's rows (by the page's load) get their room: the window widens
            // by what the grid lacks, as far as the screen allows, as when it was first shown.
            if (TRQGridFrame *grid = PageGrid(filterPage))
                grid->GiveElasticColumnsRoom();
        };
    }

    // The change is judged once the tab has moved (a click, the keys): a refused change puts the page back.
    connect(pcPages, &QTabWidget::currentChanged, this, [this](int Index) {
        // The index test passes over a signal for the page already active. When ChangePage
        // refuses, the tab is moved back with signals blocked, as the move would otherwise raise
        // currentChanged again.
        if (Index >= 0 && Index != FActive && !ChangePage(Index)) {
            const QSignalBlocker block(pcPages);
            pcPages->setCurrentIndex(FActive);
        }
    });
    connect(btnCTIEngines, &QPushButton::clicked, this, [this] { SwitchesClick(); });
    SetClickHandler(btnOK, [this] { DoneOk(); });

    // The locations page comes first when its tab is visible, else the IVR locations page.
    const int first = pcPages->isTabVisible(pgLocations) ? pgLocations : pgIvrLocations;
    {
        // Signals are blocked so that choosing the first tab does not run ChangePage, which would
        // commit, ask and save for a page that has not been loaded.
        const QSignalBlocker block(pcPages);
        pcPages->setCurrentIndex(first);
    }
    // FActive is set before the load, so that code asking ActivePage() while the page is read gets
    // the new page.
    FActive = first;
    LoadPage(first);
}

// The grids are emptied before the lists go, because child widgets outlive this destructor and
// would be left with rows pointing at freed objects. The location lists are freed before CtiSystem
// and Countries, since they were built with pointers to those two.
TLocationAccessCodesForm::~TLocationAccessCodesForm()
{
    for (TRQGridFrame *grid : {sgLocations, sgLocationsIvr, sgIvrGroups}) {
        grid->HideEditor();
        grid->Clear();
    }
    for (TRQGridFrame *grid : {sgAccessCodes, sgIvrAccessCodes, sgIvrGroupAccessCodes}) {
        grid->HideEditor();
        grid->Clear();
    }
    AccessCodes.reset();
    FreeExtraOrgAreas();
    ExtLocations.reset();
    IvrLocations.reset();
    IvrGroups.reset();
    CtiSystem.reset();
    Countries.reset();
}

// Hands out the "ask again" flags with the form's stored data. A TMyFormData is put in place
// before the base class is asked, so that the data coming back has room for the flags; the cast
// skips them if the data is of another kind.
TFormData *TLocationAccessCodesForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TMyFormData);
    TFormData *data = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TMyFormData *>(data)) {
        // The stored order differs from the order in AskFlags: Flags[0] holds AskFlags[1],
        // Flags[2] holds AskFlags[0] and Flags[3] holds AskFlags[4]. SetFormData uses the same
        // table the other way round, so the two tables must be changed together or the answers
        // swap places after a reload.
        const int order[5] = {1, 2, 0, 4, 3};
        for (int i = 0; i < 5; ++i)
            my->Flags[i] = AskFlags[order[i]];
    }
    return data;
}

void TLocationAccessCodesForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TMyFormData *>(Data)) {
        const int order[5] = {1, 2, 0, 4, 3};
        for (int i = 0; i < 5; ++i)
            AskFlags[order[i]] = my->Flags[i];
    }
}

// ---------------------------------------------------------------------------------------------------
// Pages

// One page of locations of its kind (extension locations, IVR locations, IVR groups): the binding on its
// grid and the columns and steps the three kinds share.
class TLocationAccessCodesForm::TLocationPage
{
public:
    // Holds only a reference to the form and a page number, and is created as a short-lived local
    // wherever it is needed. The lambdas its methods return or install outlive it, which is why
    // they capture the form and the page as copies of F and P and never capture "this".
    TLocationPage(TLocationAccessCodesForm &Form, int Page) : F(Form), P(Page) {}

    // A page's grid alone on its tab.
    static TRQGridFrame *NewGrid(QWidget *Tab, const char *Name)
    {
        auto *layout = new QVBoxLayout(Tab);
        auto *grid = new TRQGridFrame(Tab);
        grid->setObjectName(QString::fromLatin1(Name));
        layout->addWidget(grid);
        return grid;
    }

    // The page's binding on its grid; its new rows are locations of the page's kind.
    TListEditor *Bind() const
    {
        // The binding is stored in FPages so that Mark, SaveList and the load methods reach it by
        // page number. Objects it gives up go through FreePageObject, which removes their errors
        // along with them.
        auto *binding = new TListEditor(F.PageGrid(P));
        F.FPages[P].Binding = binding;
        binding->CreateObject = [&Form = F, Page = P]() -> TRQObject * { return Form.NewLocation(Page); };
        binding->FreeObject = [&Form = F, Page = P](TRQObject *Obj) { Form.FreePageObject(Page, Obj); };
        return binding;
    }
    // Pairs captions with editors by position. There must be at least as many editors as captions,
    // because the editor iterator moves on once per caption without a check of its own end.
    std::vector<TEditorColumn> Columns(std::initializer_list<const char *> Captions,
                                       std::initializer_list<QWidget *> Editors) const
    {
        std::vector<TEditorColumn> cols(Captions.size());
        auto editor = Editors.begin();
        auto caption = Captions.begin();
        for (TEditorColumn &col : cols) {
            col.Caption = QString::fromLatin1(*caption++);
            col.Editor = *editor++;
        }
        return cols;
    }
    // A cell's text: the refused text while it has one, else what Get shows.
    std::function<QString(const TRQObject &)> Text(int Col,
                                                   std::function<QString(const TLocation &)> Get) const
    {
        return [&Form = F, Page = P, Col, Get](const TRQObject &o) {
            return Form.CellText(Page, o, Col, Get(LacLoc(o)));
        };
    }
    // The id: typed on new rows only, a valid id none of the page's rows has.
    void Id(TEditorColumn &Col) const
    {
        Col.Text = Text(0, [](const TLocation &l) { return l.DBName(); });
        Col.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
        Col.Write = [&Form = F, Page = P](TRQObject &o, const QString &v) {
            QString err;
            if (!TLocation::ValidDBName(v, err))
                Form.Mark(Page, o, 0, QStringLiteral("Invalid ID\r\n") + err, v);
            else if (Form.IdTaken(Page, o, v))
                Form.Mark(Page, o, 0, QStringLiteral("ID %1 already exists!").arg(v), v);
            else {
                o.SetDBName(v);
                Form.Mark(Page, o, 0, {});
            }
        };
    }
    void Name(TEditorColumn &Col) const
    {
        Col.Text = Text(1, [](const TLocation &l) { return l.GuiName(); });
        Col.Write = [&Form = F, Page = P](TRQObject &o, const QString &v) {
            QString err;
            if (!TRQObject::ValidGuiName(v, err))
                return Form.Mark(Page, o, 1, QStringLiteral("Invalid location name\r\n") + err, v);
            o.SetGuiName(v);
            Form.Mark(Page, o, 1, {});
        };
    }
    // The DTMF prefix for calls out.
    void Prefix(TEditorColumn &Col, int ACol) const
    {
        Col.Text = Text(ACol, [](const TLocation &l) { return l.NoPrefixOut(); });
        Col.Write = [&Form = F, Page = P, ACol](TRQObject &o, const QString &v) {
            if (!TLocation::ValidPrefix(v))
                return Form.Mark(Page, o, ACol, QStringLiteral("Invalid DTMF prefix"), v);
            LacLoc(o).SetNoPrefixOut(v);
            Form.Mark(Page, o, ACol, {});
        };
    }
    // A limit of calls: empty for none (stored as -1).
    void Limit(TEditorColumn &Col, int ACol, const QString &Error, std::function<int(const TLocation &)> Get,
               std::function<void(TLocation &, int)> Set) const
    {
        Col.Text = Text(ACol, [Get](const TLocation &l) { return LacLimit(Get(l)); });
        Col.Write = [&Form = F, Page = P, ACol, Error, Set](TRQObject &o, const QString &v) {
            if (!TLocation::ValidMaxCalls(v))
                return Form.Mark(Page, o, ACol, Error, v);
            Set(LacLoc(o), v.isEmpty() ? -1 : v.toInt());
            Form.Mark(Page, o, ACol, {});
        };
    }
    // The columns given to the binding and the page's rules set on its grid.
    void Finish(std::vector<TEditorColumn> Cols) const
    {
        F.FPages[P].Binding->SetColumns(std::move(Cols));
        F.SetUpGrid(P, F.PageGrid(P));
        // A new location needs its name before OK stores it: an empty one fails the name rule.
        F.PageGrid(P)->SetColRequired(1, [](int) {
            // The name rule is run on an empty string just for the reason it writes to err; its
            // result is not needed. The message for a missing name thus has the same wording as
            // the one the name column gives for a refused name.
            QString err;
            TRQObject::ValidGuiName(QString(), err);
            return QStringLiteral("Invalid location name\r\n") + err;
        });
    }
    // The grid emptied and let go of its list, before the list is read again.
    void Detach() const
    {
        F.FPages[P].Binding->SetList(nullptr);
        F.PageGrid(P)->Clear();
    }
    // The list read shown on the grid, its columns widened to their texts.
    void Show(TLocationList *List) const
    {
        F.FPages[P].Binding->SetList(List);
        F.FPages[P].Binding->Fill(true);
        F.PageGrid(P)->WidenColumnsToFit();
    }

private:
    TLocationAccessCodesForm &F;
    int P;
};

// Adds the page's rules to the grid by wrapping the handlers already set: the earlier handler is
// kept in a local, captured, and called from the new one. Calling this twice for a grid would
// stack the rules, so it runs once, from Finish.
void TLocationAccessCodesForm::SetUpGrid(int Page, TRQGridFrame *Grid)
{
    Grid->SetButtons(gbAdd | gbDel | gbExport);
    Grid->SetButtonsMode(gbmOpen);
    Grid->SetOnExport([this, Grid](TRQGridFrame *) { Export(Grid); });
    // Rules of the page on top of the binding's: no blank row while the page has errors, the id only
    // on new rows, the rest only with a valid id.
    auto inner = Grid->OnEditQuery();
    // The binding answers first, and the page's rules can only take a permission away. On the
    // blank row, which has no object, just the id cell opens and only while the page has no
    // errors; on a row with an object, columns above 0 need a valid stored id.
    Grid->SetOnEditQuery([this, Page, Grid, inner](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (inner)
            inner(Sender, ACol, ARow, CanEdit);
        if (!CanEdit)
            return;
        const TRQObject *obj = Grid->RQObjects(ARow);
        if (!obj)
            CanEdit = ErrorCounts[Page] == 0 && ACol == 0;
        else if (ACol > 0)
            CanEdit = TLocation::ValidDBName(obj->DBName());
    });
    MarkErrorCells(Grid);
    // A switch that needs a domain, chosen by a user who may not type one: the locked domain cell shows the
    // rule's error too.
    Grid->SetMarkLockedCells(Page == pgLocations);
    auto innerAdd = Grid->OnAdd();
    Grid->SetOnAdd([this, Page, innerAdd](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
        // No new row may start while an error stands, so the user deals with a faulty row before
        // adding another. The binding's handler is not called in that case.
        if (ErrorCounts[Page] > 0) {
            Action = aaNone;
            return;
        }
        if (innerAdd)
            innerAdd(Sender, ARow, Query, Action);
    });
    auto innerDel = Grid->OnDel();
    Grid->SetOnDel([this, Page, Grid, innerDel](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        // With Query set this is only the question, so the page's state is left alone. When the
        // row is really deleted, its errors are dropped before the binding's handler runs, because
        // afterwards the row number may stand for another object.
        if (!Query) {
            if (const TRQObject *obj = Grid->RQObjects(ARow))
                ForgetObject(Page, obj);
        }
        if (innerDel)
            innerDel(Sender, ARow, Query, Action);
        // Counted after the binding's handler, since the count is made from the rows that are
        // left.
        if (!Query && Page == pgLocations)
            CountNoLinkSwitches();
    });
    // Picks one hint by order of precedence: the warning picture, the country, the unused area
    // code, then the cell's error. BuildIvrGroupsPage replaces this handler with its own.
    Grid->OnCellHint = [this, Page, Grid](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        // Over the warning picture of a switch without links.
        if (auto *warning = dynamic_cast<TWarningGrid *>(Grid); warning && warning->OverPicture(ACol, ARow, Info)) {
            if (ARow < TRQGridFrame::FixedRows()) {
                Info.HintStr = QStringLiteral("Switches marked with this sign\r\nhas no links connected to it.");
                return;
            }
            if (const TRQObject *obj = Grid->RQObjects(ARow); obj && warning->Marked && warning->Marked(obj, ARow)) {
                Info.HintStr = QStringLiteral("This switch has no links yet.\r\nConnect links to it to make the\r\n"
                                              "location work with server based CTI.");
                return;
            }
        }
        const TRQObject *obj = Grid->RQObjects(ARow);
        if (!obj)
            return;
        // Returning here hides no error of the country rule, because choosing a country puts its
        // error on column 5, the external number format.
        if (Page == pgLocations && ACol == 4) {
            if (TCountry *c = LacLoc(*obj).Country()) {
                Info.HintStr = c->GetDisplayText();
                // Its special numbers, one per line with their descriptions.
                if (c->PhoneNumbers().Count() > 0)
                    Info.HintStr += QStringLiteral("\r\n") + c->PhoneNumbers().GetText(QStringLiteral("\r\n"), true);
            }
            return;
        }
        if (Page == pgLocations && ACol == 7 && LacLoc(*obj).Country() && !LacLoc(*obj).Country()->UsesAreaCode()) {
            Info.HintStr = QStringLiteral("This country does not use area codes");
            return;
        }
        const QString err = GetError(Grid, ACol, ARow);
        if (err.isEmpty())
            return;
        // Wrapped as wide as the hint's longest line, or alone at its length divided by 1.8. The grid gave
        // a marked cell its reason, this error, already: it is not said twice.
        const QString breaks = QStringLiteral("\t ,.");
        if (Info.HintStr.isEmpty() || Info.HintStr == err) {
            // LacDomainError, for example, has 64 characters: 64 / 1.8 is about 35.6, rounded up
            // to 36, so it is wrapped at 36 and comes out as a compact block instead of one long
            // line.
            Info.HintStr = WrapText(err, int(std::ceil(err.size() / 1.8)), breaks);
            return;
        }
        qsizetype widest = 0;
        // Line ends are reduced to a single \n first; otherwise a leftover \r would count as a
        // character and make the widest line one too long.
        for (const QString &line : QString(Info.HintStr).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n')))
            widest = std::max(widest, line.size());
        Info.HintStr += QStringLiteral("\r\n\r\n") + WrapText(err, int(widest), breaks);
    };
}

// Lets the grid show the errors kept by Mark. The earlier check runs first and just a state still
// normal is turned into vsInvalid, so a stronger state it has set is not overwritten. For the
// reason it is the other way round: the page's error wins, and the earlier reason is used when
// there is none.
void TLocationAccessCodesForm::MarkErrorCells(TRQGridFrame *Grid)
{
    auto innerCheck = Grid->OnValueCheck;
    Grid->OnValueCheck = [this, Grid, innerCheck](TRQGridFrame *Sender, int ACol, int ARow,
                                                  TValueState &State) {
        if (innerCheck)
            innerCheck(Sender, ACol, ARow, State);
        if (State == vsNormal && Grid->RQObjects(ARow) && !GetError(Grid, ACol, ARow).isEmpty())
            State = vsInvalid;
    };
    auto innerReason = Grid->OnMarkReason;
    Grid->OnMarkReason = [this, Grid, innerReason](int ACol, int ARow) {
        const QString err = Grid->RQObjects(ARow) ? GetError(Grid, ACol, ARow) : QString();
        return err.isEmpty() && innerReason ? innerReason(ACol, ARow) : err;
    };
}

// Creates the object for a new row and hands it to the binding, which gives it back through
// FreeObject if the row is abandoned. Only extension locations belong to an area; the two IVR
// kinds get a null one.
TLocation *TLocationAccessCodesForm::NewLocation(int Page)
{
    const TLocationType type = Page == pgLocations ? ltExtension : Page == pgIvrLocations ? ltIvr : ltIvrGroup;
    auto *location = new TLocation(type, type == ltExtension && LacUser() ? LacUser()->CurrentArea() : nullptr);
    TRQGridFrame *grid = PageGrid(Page);
    TCountry *country = nullptr;
    // Searches upwards from the last row and stops at the first row that has an object, even if
    // that object has no country. With objects in rows 1 to 3 and a blank row 4, row 3 decides; if
    // it has no country, the default "SE" is used and row 2 is not asked.
    for (int r = grid->RowCount() - 1; r >= 1 && !country; --r)
        if (const TRQObject *above = grid->RQObjects(r)) {
            country = LacLoc(*above).Country();
            break;
        }
    if (!country)
        country = Countries->GetCountry(QStringLiteral("SE"));
    if (country)
        location->SetCountry(country);
    return location;
}

// Refused texts are kept under the pair of object and column, so they follow an object when its
// row number changes.
QString TLocationAccessCodesForm::CellText(int Page, const TRQObject &Obj, int ACol, const QString &Shown) const
{
    const auto &refused = FPages[Page].Refused;
    auto it = refused.find({&Obj, ACol});
    return it == refused.end() ? Shown : it->second;
}

// The one place where a single cell's error is set or cleared. An empty Err removes the error and
// the refused text; any other Err stores both. Refused text, error and count are updated before
// the row is redrawn, because the redraw reads them through CellText and GetError.
void TLocationAccessCodesForm::Mark(int Page, const TRQObject &Obj, int ACol, const QString &Err, const QString &Typed)
{
    TPageState &state = FPages[Page];
    if (Err.isEmpty())
        state.Refused.erase({&Obj, ACol});
    else
        state.Refused[{&Obj, ACol}] = Typed;
    TStringArray &array = state.Errors[&Obj];
    // The total moves by the difference, so replacing one message with another on the same cell
    // adds 0, a new error adds 1 and clearing adds -1. A switch rule that fails on a clean row
    // marks columns 3 and 12 and thus adds 2.
    const int before = array.Count();
    array.Put(ACol, Err);
    ErrorCounts[Page] += array.Count() - before;
    // The lookup above creates an entry even when there is nothing to clear, so an empty one is
    // removed again. After this line the reference "array" may no longer be valid.
    if (array.Count() == 0)
        state.Errors.erase(&Obj);
    if (state.Binding)
        state.Binding->RefreshObject(&Obj);
    // OK follows the errors of the page in view; marking a cell on another page leaves the button
    // as it is.
    if (Page == ActivePage())
        btnOK->setEnabled(ErrorCounts[Page] == 0);
}

// Compares ids as text within the page's own list. The object itself is skipped, so retyping its
// own id is no clash, and removed objects are skipped too, so a deleted row's id can be used again
// at once. Without a list no id is taken.
bool TLocationAccessCodesForm::IdTaken(int Page, const TRQObject &Obj, const QString &Id) const
{
    TRQObjectList *list = PageList(Page);
    for (int i = 0; list && i < list->Count(); ++i) {
        const TRQObject *o = list->GetRQObject(i);
        if (o != &Obj && !o->IsRemoved() && o->DBName() == Id)
            return true;
    }
    return false;
}

// Fails when exactly one side is present: a switch that needs a domain with none given, or a
// domain without such a switch. Both cells get the error because changing either can cure it, and
// both are cleared together. The new switch is already stored in the location at this point; the
// error just disables OK.
void TLocationAccessCodesForm::SwitchRule(TLocation &Location, bool NeedsDomain)
{
    const bool hasDomain = !Location.SwitchCustomerId().isEmpty();
    const QString err = NeedsDomain != hasDomain ? LacDomainError : QString();
    Mark(pgLocations, Location, 3, err, err.isEmpty() ? QString() : sgLocations->Cells(3, sgLocations->Row()));
    Mark(pgLocations, Location, 12, err, err.isEmpty() ? QString() : Location.SwitchCustomerId());
}

// Run after a change of country as well as after a change of format, since either one can cause
// the conflict or end it. "Always national" makes no sense for a country without area codes; with
// no country there is nothing to refuse.
void TLocationAccessCodesForm::FormatRule(TLocation &Location)
{
    const bool bad = Location.Country() && !Location.Country()->UsesAreaCode() &&
                     Location.ExternalNumberFormat() == enAlwaysNational;
    Mark(pgLocations, Location, 5, bad ? QStringLiteral("Invalid external number format for this country") : QString(),
         ExternalNumberFormatGuiText(Location.ExternalNumberFormat()));
}

// Rebuilds the marks from the grid's rows instead of adjusting them, so it can be called after a
// load, a deletion or a change of switch without knowing what was there before. NeedsLink is keyed
// by object and holds just the marked ones.
void TLocationAccessCodesForm::CountNoLinkSwitches()
{
    NoLinkSwitchCount = 0;
    auto &marks = FPages[pgLocations].NeedsLink;
    marks.clear();
    for (int r = 1; r < sgLocations->RowCount(); ++r)
        if (const TRQObject *obj = sgLocations->RQObjects(r))
            if (TCTSwitch *s = LacLoc(*obj).Switch(); s && s->NeedsLink()) {
                marks[obj] = true;
                ++NoLinkSwitchCount;
            }
    // The rows' pictures and the header's triangle follow the count at once.
    sgLocations->Grid()->viewport()->update();
    sgLocations->Grid()->horizontalHeader()->viewport()->update();
}

void TLocationAccessCodesForm::BuildLocationsPage()
{
    auto *layout = new QVBoxLayout(tsLocations);
    AreaFilter1 = new TAreaFilterFrame(tsLocations, nullptr, aflHorisontal);
    AreaFilter1->setObjectName(QStringLiteral("AreaFilter1"));
    layout->addWidget(AreaFilter1);
    // The grid is given column 3, the switch column, and a function instead of a number, so it can
    // ask for the current count whenever it paints.
    auto *grid = new TWarningGrid(tsLocations, 3, [this] { return NoLinkSwitchCount; });
    grid->Marked = [this](const TRQObject *Obj, int) { return FPages[pgLocations].NeedsLink.count(Obj) > 0; };
    sgLocations = grid;
    sgLocations->setObjectName(QStringLiteral("sgLocations"));
    layout->addWidget(sgLocations, 1);
    edtId = LacEdit(sgLocations, "edtId");
    edtLocationName = LacEdit(sgLocations, "edtLocationName");
    edtLocationPrefix = LacEdit(sgLocations, "edtLocationPrefix");
    // A switch that needs a link shows the warning picture at the right of its name.
    cbSwitch = new TWarningComboBox(sgLocations);
    cbSwitch->setObjectName(QStringLiteral("cbSwitch"));
    cbSwitch->hide();
    cbCountry = LacCombo(sgLocations, "cbCountry");
    cbXDnFormat = LacCombo(sgLocations, "cbXDnFormat");
    cbXDnFormat->setItemDelegate(new TTintedItemDelegate(cbXDnFormat));
    cbDnFormat = LacCombo(sgLocations, "cbDnFormat");
    edtAreaCode = LacEdit(sgLocations, "edtAreaCode");
    edtLocDnPrefix = LacEdit(sgLocations, "edtLocDnPrefix");
    cbLocIvrGroup = LacCombo(sgLocations, "cbLocIvrGroup");
    edtInitCode = LacEdit(sgLocations, "edtInitCode");
    edtComment = LacEdit(sgLocations, "edtComment");
    edtCID = LacEdit(sgLocations, "edtCID");
    for (QLineEdit *e : {edtId, edtLocationPrefix, edtLocDnPrefix, edtAreaCode})
        LacFilter(e, LacDigits());
    LacFilter(edtInitCode, LacInitCodeChars());
    LacFilter(edtComment, LacCommentChars());
    // Each flag's name is "<own-language name> <key> <dialling code>"; picture 0 is the generic flag.
    if (IconList()) {
        const TImageList &flags = IconList()->pilCountry;
        const QStringList names = flags.Names();
        for (int i = 1; i < names.size(); ++i) {
            // The name is read from its end, because the country name itself may contain spaces:
            // "New Zealand NZ 64" splits into four parts, of which the last is the dialling code
            // and the one before it the key "NZ". Names with fewer than three parts or without a
            // positive code are passed over.
            const QStringList parts = names.at(i).split(QLatin1Char(' '));
            bool ok = false;
            if (parts.size() >= 3 && parts.last().toInt(&ok) > 0 && ok)
                if (TCountry *c = Countries->GetCountry(parts.at(parts.size() - 2)))
                    c->SetImageIndex(i);
        }
    }
    // Filled once, as Countries lives as long as the form; the switch and group boxes are refilled
    // whenever their page is loaded. There is no blank entry here, so item i is country i, which
    // the icon line relies on. The entry carries the country's pointer.
    for (int i = 0; i < Countries->Count(); ++i) {
        TCountry *c = Countries->GetItem(i);
        cbCountry->addItem(c->DBName(), QVariant::fromValue<void *>(c));
        if (IconList() && c->ImageIndex() > 0)
            cbCountry->setItemIcon(i, QIcon(IconList()->pilCountry.Image(c->ImageIndex())));
    }
    {
        // The open list as wide as its widest text beside a flag, and room for a scroll bar when it scrolls.
        int widest = 0;
        for (int i = 0; i < cbCountry->count(); ++i)
            widest = std::max(widest, cbCountry->fontMetrics().horizontalAdvance(cbCountry->itemText(i)));
        const bool scrolls = cbCountry->count() > cbCountry->maxVisibleItems();
        // With a widest text of 40 and icons 16 wide, a list that does not scroll gets 40 + 16 +
        // 16 = 72 pixels. A scrolling list gets the width of the scroll bar plus 12 in place of
        // the last 16.
        cbCountry->view()->setMinimumWidth(
            widest + cbCountry->iconSize().width() +
            (scrolls ? cbCountry->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12 : 16));
    }
    for (quint8 v = 0; v < 3; ++v)
        cbDnFormat->addItem(DnFormatGuiText(v), int(v));

    // The switch rule while another switch is picked and while the domain is typed. The cell under the open
    // list keeps the stored switch's name: the pick is a change the editor's end still stores.
    connect(cbSwitch, &QComboBox::activated, this, [this] {
        if (const TRQObject *obj = sgLocations->RQObjects(sgLocations->Row())) {
            auto *s = LacChosen<TCTSwitch>(cbSwitch);
            const bool needs = s && (s->SwitchType() && s->SwitchType()->NeedsAddresses());
            const bool has = !sgLocations->Cells(12, sgLocations->Row()).isEmpty();
            const QString err = needs != has ? LacDomainError : QString();
            const TCTSwitch *stored = LacLoc(*obj).Switch();
            Mark(pgLocations, *obj, 3, err, stored ? stored->GuiName() : QString());
            Mark(pgLocations, *obj, 12, err, sgLocations->Cells(12, sgLocations->Row()));
        }
    });

    // Being constexpr, P can be named inside the lambdas below without being captured.
    constexpr int P = pgLocations;
    const TLocationPage page(*this, P);
    TListEditor *binding = page.Bind();
    std::vector<TEditorColumn> cols =
        page.Columns({"ID", "Extension location", "Prefix for call out", "Switch", "Country",
                      "External number format", "Extension format", "Area code", "Prefix DN", "IVR group",
                      "Startup sequence", "Comment", "Switch domain"},
                     {edtId, edtLocationName, edtLocationPrefix, cbSwitch, cbCountry, cbXDnFormat, cbDnFormat,
                      edtAreaCode, edtLocDnPrefix, cbLocIvrGroup, edtInitCode, edtComment, edtCID});
    cols[11].Elastic = 1;
    page.Id(cols[0]);
    page.Name(cols[1]);
    page.Prefix(cols[2], 2);
    cols[3].Text =
        page.Text(3, [](const TLocation &l) { return l.Switch() ? l.Switch()->GuiName() : QString(); });
    // The text argument is ignored, since two switches could have the same name; the pointer
    // behind the chosen entry counts. The switch is stored before the count and the rule run,
    // because the count reads it from the location.
    cols[3].Write = [this](TRQObject &o, const QString &) {
        TLocation &l = LacLoc(o);
        TCTSwitch *s = LacChosen<TCTSwitch>(cbSwitch);
        l.SetSwitch(s);
        CountNoLinkSwitches();
        SwitchRule(l, s && (s->SwitchType() && s->SwitchType()->NeedsAddresses()));
    };
    cols[4].Text = page.Text(
        4, [](const TLocation &l) { return l.Country() ? l.Country()->DBName() : l.CountryName(); });
    cols[4].Write = [this](TRQObject &o, const QString &) {
        TLocation &l = LacLoc(o);
        // With no entry chosen the location keeps the country it had. The format rule runs in both
        // cases.
        if (TCountry *c = LacChosen<TCountry>(cbCountry))
            l.SetCountry(c);
        FormatRule(l);
    };
    cols[5].Text = page.Text(
        5, [](const TLocation &l) { return ExternalNumberFormatGuiText(l.ExternalNumberFormat()); });
    // The rule for this column depends on the country, so the cell stays locked until there is
    // one.
    cols[5].CanEdit = [](const TRQObject &o) { return LacLoc(o).Country() != nullptr; };
    cols[5].Write = [this](TRQObject &o, const QString &) {
        TLocation &l = LacLoc(o);
        l.SetExternalNumberFormat(quint8(cbXDnFormat->currentIndex() < 0 ? 0 : cbXDnFormat->currentData().toInt()));
        FormatRule(l);
    };
    cols[6].Text = page.Text(6, [](const TLocation &l) { return DnFormatGuiText(l.DnFormat()); });
    cols[6].Write = [this](TRQObject &o, const QString &) {
        if (cbDnFormat->currentIndex() >= 0)
            LacLoc(o).SetDnFormat(quint8(cbDnFormat->currentData().toInt()));
    };
    cols[7].Text = page.Text(7, [](const TLocation &l) { return l.AreaCode(); });
    cols[7].CanEdit = [](const TRQObject &o) { return LacLoc(o).Country() && LacLoc(o).Country()->UsesAreaCode(); };
    cols[7].Write = [](TRQObject &o, const QString &v) { LacLoc(o).SetAreaCode(v); };
    cols[8].Text = page.Text(8, [](const TLocation &l) { return l.PrefixDn(); });
    cols[8].Write = [](TRQObject &o, const QString &v) { LacLoc(o).SetPrefixDn(v); };
    cols[9].Text =
        page.Text(9, [](const TLocation &l) { return l.IvrGroup() ? l.IvrGroup()->GuiName() : QString(); });
    cols[9].CanEdit = [](const TRQObject &) { return LacHas(3, "locationIVR"); };
    cols[9].Write = [this](TRQObject &o, const QString &) { LacLoc(o).SetIvrGroup(LacChosen<TLocation>(cbLocIvrGroup)); };
    cols[10].Text = page.Text(10, [](const TLocation &l) { return l.StartupSequence(); });
    cols[10].Write = [this](TRQObject &o, const QString &v) {
        if (!TLocation::ValidStartupSequence(v))
            return Mark(P, o, 10, QStringLiteral("Invalid initialisation code"), v);
        LacLoc(o).SetStartupSequence(v);
        Mark(P, o, 10, {});
    };
    cols[11].Text = page.Text(11, [](const TLocation &l) { return l.Comment(); });
    cols[11].Write = [](TRQObject &o, const QString &v) { LacLoc(o).SetComment(v); };
    cols[12].Text = page.Text(12, [](const TLocation &l) { return l.SwitchCustomerId(); });
    cols[12].CanEdit = [](const TRQObject &) { return LacUser() && LacUser()->HasElevatedAccess(); };
    cols[12].Write = [this](TRQObject &o, const QString &v) {
        TLocation &l = LacLoc(o);
        l.SetSwitchCustomerId(v);
        // The plainer rule: both or neither.
        const bool bad = v.isEmpty() != (l.Switch() == nullptr);
        Mark(pgLocations, l, 3, bad ? LacDomainError : QString(), l.Switch() ? l.Switch()->GuiName() : QString());
        Mark(pgLocations, l, 12, bad ? LacDomainError : QString(), v);
    };
    // While the domain is typed: the switch rule with the stored switch.
    connect(edtCID, &QLineEdit::textEdited, this, [this](const QString &v) {
        if (const TRQObject *obj = sgLocations->RQObjects(sgLocations->Row())) {
            const TLocation &l = LacLoc(*obj);
            const bool needs = l.Switch() && (l.Switch()->SwitchType() && l.Switch()->SwitchType()->NeedsAddresses());
            const QString err = needs != !v.isEmpty() ? LacDomainError : QString();
            Mark(pgLocations, *obj, 3, err, l.Switch() ? l.Switch()->GuiName() : QString());
        }
    });
    // The choices of a cell filled as its editor opens.
    binding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        const TLocation &l = LacLoc(o);
        auto select = [](QComboBox *Box, const void *Obj) {
            // findData gives -1 when the object is not in the list, for instance a switch
            // FillSwitches left out, and max turns this into entry 0, the blank one. The country
            // box has no blank entry, so there -1 is kept and shows no choice.
            Box->setCurrentIndex(std::max(0, Box->findData(QVariant::fromValue<void *>(const_cast<void *>(Obj)))));
        };
        if (ACol == 3)
            select(cbSwitch, l.Switch());
        else if (ACol == 4)
            cbCountry->setCurrentIndex(cbCountry->findData(QVariant::fromValue<void *>(l.Country())));
        else if (ACol == 5) {
            // The entries depend on the location's country, so the box is refilled each time it
            // opens. A country without area codes offers two formats, or three if the location
            // already has "always national", so that the stored value can still be shown.
            cbXDnFormat->clear();
            const bool noAreaCodes = l.Country() && !l.Country()->UsesAreaCode();
            for (quint8 v = 0; v < 3; ++v)
                if (v != enAlwaysNational || !noAreaCodes || l.ExternalNumberFormat() == enAlwaysNational) {
                    cbXDnFormat->addItem(ExternalNumberFormatGuiText(v), int(v));
                    // Kept for a location that has it, in the error colour.
                    if (v == enAlwaysNational && noAreaCodes)
                        cbXDnFormat->setItemData(cbXDnFormat->count() - 1, QBrush(LacErrorColour()),
                                                 Qt::BackgroundRole);
                }
            // Searched by the stored value and not by position, since leaving out a format shifts
            // the entries after it. The Write of this column reads the entry's data for the same
            // reason.
            cbXDnFormat->setCurrentIndex(cbXDnFormat->findData(int(l.ExternalNumberFormat())));
        } else if (ACol == 6)
            cbDnFormat->setCurrentIndex(cbDnFormat->findData(int(l.DnFormat())));
        else if (ACol == 9)
            select(cbLocIvrGroup, l.IvrGroup());
        return nullptr;
    };
    page.Finish(std::move(cols));
}

// Builds the grid of IVR locations on the steps the three kinds share. It has no area filter, as
// these locations are read without an area, and adds its own columns for the queue limit, the
// group and the association number.
void TLocationAccessCodesForm::BuildIvrLocationsPage()
{
    sgLocationsIvr = TLocationPage::NewGrid(tsIvrLocations, "sgLocationsIvr");
    edtIdIvr = LacEdit(sgLocationsIvr, "edtIdIvr");
    edtLocationNameIvr = LacEdit(sgLocationsIvr, "edtLocationNameIvr");
    edtLocationPrefixIvr = LacEdit(sgLocationsIvr, "edtLocationPrefixIvr");
    edtMaxQueuedIvrCalls = LacEdit(sgLocationsIvr, "edtMaxQueuedIvrCalls");
    cbIvrGroup = LacCombo(sgLocationsIvr, "cbIvrGroup");
    edtIvrGroupNo = LacEdit(sgLocationsIvr, "edtIvrGroupNo");
    edtIvrComment = LacEdit(sgLocationsIvr, "edtIvrComment");
    for (QLineEdit *e : {edtIdIvr, edtMaxQueuedIvrCalls, edtIvrGroupNo})
        LacFilter(e, LacDigits());
    LacFilter(edtIvrComment, LacCommentChars());

    constexpr int P = pgIvrLocations;
    const TLocationPage page(*this, P);
    TListEditor *binding = page.Bind();
    std::vector<TEditorColumn> cols =
        page.Columns({"ID", "IVR location", "Prefix for call out", "Max calls queued", "IVR group",
                      "Association number", "Comment"},
                     {edtIdIvr, edtLocationNameIvr, edtLocationPrefixIvr, edtMaxQueuedIvrCalls, cbIvrGroup,
                      edtIvrGroupNo, edtIvrComment});
    cols[6].Elastic = 1;
    page.Id(cols[0]);
    page.Name(cols[1]);
    page.Prefix(cols[2], 2);
    page.Limit(
        cols[3], 3, QStringLiteral("Invalid value for max queued IVR calls"),
        [](const TLocation &l) { return l.MaxQueuedIvrCalls(); },
        [](TLocation &l, int v) { l.SetMaxQueuedIvrCalls(v); });
    cols[4].Text =
        page.Text(4, [](const TLocation &l) { return l.IvrGroup() ? l.IvrGroup()->GuiName() : QString(); });
    cols[4].Write = [this](TRQObject &o, const QString &) { LacLoc(o).SetIvrGroup(LacChosen<TLocation>(cbIvrGroup)); };
    cols[5].Text = page.Text(5, [](const TLocation &l) { return l.AssocDnNumber(); });
    cols[5].Write = [this](TRQObject &o, const QString &v) {
        if (!TLocation::ValidAssocNumber(v))
            return Mark(P, o, 5, QStringLiteral("Invalid group number"), v);
        LacLoc(o).SetAssocDnNumber(v);
        Mark(P, o, 5, {});
    };
    cols[6].Text = page.Text(6, [](const TLocation &l) { return l.Comment(); });
    cols[6].Write = [](TRQObject &o, const QString &v) { LacLoc(o).SetComment(v); };
    binding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        // A location without a group, or with one that is not listed, opens on the blank entry 0,
        // and choosing the blank entry takes the group away.
        if (ACol == 4)
            cbIvrGroup->setCurrentIndex(
                std::max(0, cbIvrGroup->findData(QVariant::fromValue<void *>(LacLoc(o).IvrGroup()))));
        return nullptr;
    };
    page.Finish(std::move(cols));
}

void TLocationAccessCodesForm::BuildIvrGroupsPage()
{
    sgIvrGroups = TLocationPage::NewGrid(tsIvrGroups, "sgIvrGroups");
    edtIdGr = LacEdit(sgIvrGroups, "edtIdGr");
    edtIvrGroupName = LacEdit(sgIvrGroups, "edtIvrGroupName");
    edtMaxParkedIvrCalls = LacEdit(sgIvrGroups, "edtMaxParkedIvrCalls");
    LacFilter(edtIdGr, LacDigits());

    constexpr int P = pgIvrGroups;
    const TLocationPage page(*this, P);
    page.Bind();
    std::vector<TEditorColumn> cols = page.Columns({"ID", "IVR group", "Max calls parked/placed in queue"},
                                                   {edtIdGr, edtIvrGroupName, edtMaxParkedIvrCalls});
    page.Id(cols[0]);
    page.Name(cols[1]);
    page.Limit(
        cols[2], 2, QStringLiteral("Invalid value for max parked IVR calls"),
        [](const TLocation &l) { return l.MaxParkedIvrCalls(); },
        [](TLocation &l, int v) { l.SetMaxParkedIvrCalls(v); });
    TEditorColumn always = CheckBoxColumn(
        QStringLiteral("Always allow park and place in queue"),
        [](const TRQObject &o) { return LacLoc(o).AlwaysAllowParkAndQueue(); },
        [](TRQObject &o, bool Checked) { LacLoc(o).SetAlwaysAllowParkAndQueue(Checked); });
    // The check box waits for a valid id, the same condition SetUpGrid sets for the other columns
    // after the first.
    always.CanEdit = [](const TRQObject &o) { return TLocation::ValidDBName(o.DBName()); };
    always.Elastic = 1;
    cols.push_back(always);
    page.Finish(std::move(cols));
    // Set after Finish, because SetUpGrid, called from there, assigns OnCellHint too and would
    // replace this handler.
    sgIvrGroups->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const TRQObject *obj = sgIvrGroups->RQObjects(ARow);
        QStringList lines;
        const QString err = obj ? GetError(sgIvrGroups, ACol, ARow) : QString();
        // The grid gave a marked cell its reason, this error, already: it comes once, last.
        if (!Info.HintStr.isEmpty() && Info.HintStr != err)
            lines << Info.HintStr;
        if (ACol == 2)
            lines << QStringLiteral("Empty string means that no control is performed.\r\nZero means that no ivr "
                                    "calls can be parked/placed in queue.");
        if (ACol == 3 && obj && LacLoc(*obj).AlwaysAllowParkAndQueue())
            lines << QStringLiteral("Numbers for park and place in queue within this IVR group are used regardless "
                                    "of the IVR locations connected to the IVR group.");
        // An empty line separates the error from anything said before it. For a refused limit in
        // column 2 the grid's own hint equals the error and was skipped, so the result is the help
        // text, a blank line and the error; in a cell without other text the error stands alone.
        if (!err.isEmpty())
            lines << (lines.isEmpty() ? QStringList{err} : QStringList{QString(), err});
        Info.HintStr = lines.join(QStringLiteral("\r\n"));
    };
}

void TLocationAccessCodesForm::FreeExtraOrgAreas()
{
    if (!ExtraOrgAreas)
        return;
    // Runs from the last to the first, so taking one out does not shift the areas still to come.
    for (int i = ExtraOrgAreas->Count() - 1; i >= 0; --i) {
        TRQObject *area = ExtraOrgAreas->GetRQObject(i);
        ExtraOrgAreas->Remove(area);
        delete area;
    }
}

// ---------------------------------------------------------------------------------------------------
// Loading

void TLocationAccessCodesForm::FillSwitches()
{
    cbSwitch->clear();
    cbSwitch->addItem(QString(), QVariant::fromValue<void *>(nullptr));
    const QPixmap warning = LacWarningPicture();
    TCTSwitchList &switches = CtiSystem->GetSwitches();
    for (int i = 0; i < switches.Count(); ++i) {
        auto *s = static_cast<TCTSwitch *>(switches.GetRQObject(i));
        // Only switches the server holds: one added and cancelled in the switches window has no id.
        bool ok = false;
        if (!s->IsDeleted() && !s->IsNew() && s->DBName().toInt(&ok) > 0 && ok)
        {
            cbSwitch->addItem(s->GuiName(), QVariant::fromValue<void *>(s));
            if (s->NeedsLink() && !warning.isNull())
                cbSwitch->setItemIcon(cbSwitch->count() - 1, QIcon(warning));
        }
    }
}

// The entries point into the group list that was passed in, so the box must be filled again when
// its location list is replaced. A null list leaves just the blank entry.
void TLocationAccessCodesForm::FillGroups(QComboBox *Box, TLocationList *Groups)
{
    Box->clear();
    Box->addItem(QString(), QVariant::fromValue<void *>(nullptr));
    for (int i = 0; Groups && i < Groups->Count(); ++i)
        Box->addItem(Groups->GetItem(i)->GuiName(), QVariant::fromValue<void *>(Groups->GetItem(i)));
}

// The switches are loaded first because the new location list is given them to refer to. The grid
// then lets go of the old list before it is freed, and the links are counted last, from the rows
// just shown. Without a current area there is no list and the page stays empty.
void TLocationAccessCodesForm::LoadLocationsPage()
{
    CtiSystem->LoadAll(false);
    FillSwitches();
    const TLocationPage page(*this, pgLocations);
    page.Detach();
    TOrgArea *area = LacUser() ? LacUser()->CurrentArea() : nullptr;
    ExtLocations.reset();
    if (area)
        ExtLocations = std::make_unique<TLocationList>(area, nullptr, Countries.get(), ltExtension,
                                                       &CtiSystem->GetSwitches());
    FillGroups(cbLocIvrGroup, ExtLocations ? ExtLocations->IvrGroups() : nullptr);
    AreaFilter1->SetOrgArea(area);
    page.Show(ExtLocations.get());
    CountNoLinkSwitches();
}

// Same order as for the extension locations: switches, letting go of the old list, reading, then
// the group box and the grid. The assignment to IvrLocations frees the old list, which is why
// Detach comes before it.
void TLocationAccessCodesForm::LoadIvrLocationsPage()
{
    CtiSystem->LoadAll(false);
    const TLocationPage page(*this, pgIvrLocations);
    page.Detach();
    IvrLocations = std::make_unique<TLocationList>(nullptr, nullptr, Countries.get(), ltIvr, &CtiSystem->GetSwitches());
    FillGroups(cbIvrGroup, IvrLocations->IvrGroups());
    page.Show(IvrLocations.get());
}

void TLocationAccessCodesForm::LoadIvrGroupsPage()
{
    const TLocationPage page(*this, pgIvrGroups);
    page.Detach();
    // Groups are read without switches, so the CTI configuration is not loaded for this page.
    IvrGroups = std::make_unique<TLocationList>(nullptr, nullptr, Countries.get(), ltIvrGroup, nullptr);
    page.Show(IvrGroups.get());
}

void TLocationAccessCodesForm::LoadPage(int Page)
{
    // Errors are kept by object address and the load frees those objects. If old entries stayed, a
    // new object given the same address would appear with another row's error.
    ClearAllErrors();
    DetachOtherPages(Page);
    if (Page == pgLocations)
        LoadLocationsPage();
    else if (Page == pgIvrLocations)
        LoadIvrLocationsPage();
    else if (Page == pgIvrGroups)
        LoadIvrGroupsPage();
    else if (Page == pgAccessCodes)
        LoadAccessCodesPage();
    else if (Page == pgIvrAccessCodes)
        LoadIvrAccessCodesPage();
    else if (Page == pgIvrGrAccessCodes)
        LoadIvrGroupAccessCodesPage();
}

// ---------------------------------------------------------------------------------------------------
// Errors

int TLocationAccessCodesForm::PageOf(const TRQGridFrame *Grid) const
{
    if (!Grid)
        return ActivePage();
    return Grid == sgLocations      ? pgLocations
           : Grid == sgLocationsIvr ? pgIvrLocations
           : Grid == sgIvrGroups    ? pgIvrGroups
           : Grid == sgAccessCodes  ? pgAccessCodes
           : Grid == sgIvrAccessCodes ? pgIvrAccessCodes
           : Grid == sgIvrGroupAccessCodes ? pgIvrGrAccessCodes
                                    : -1;
}

int TLocationAccessCodesForm::ActivePage() const
{
    return FActive;
}

TRQGridFrame *TLocationAccessCodesForm::PageGrid(int Page) const
{
    return Page == pgLocations      ? sgLocations
           : Page == pgIvrLocations ? sgLocationsIvr
           : Page == pgIvrGroups    ? sgIvrGroups
           : Page == pgAccessCodes  ? sgAccessCodes
           : Page == pgIvrAccessCodes ? sgIvrAccessCodes
           : Page == pgIvrGrAccessCodes ? sgIvrGroupAccessCodes
                                    : nullptr;
}

// The three access code pages share one list. Code that looks for the pages of a list, as SaveList
// does, may therefore find several. The result is null while the page's list has not been read.
TRQObjectList *TLocationAccessCodesForm::PageList(int Page) const
{
    return Page == pgLocations ? ExtLocations.get() : Page == pgIvrLocations ? IvrLocations.get()
                                                    : Page == pgIvrGroups    ? IvrGroups.get()
                                                    : Page == pgAccessCodes || Page == pgIvrAccessCodes ||
                                                              Page == pgIvrGrAccessCodes
                                                          ? static_cast<TRQObjectList *>(AccessCodes.get())
                                                          : nullptr;
}

// A negative column or row stands for the grid's current one. A row without an object has no
// errors, so the blank row gives an empty text.
QString TLocationAccessCodesForm::GetError(TRQGridFrame *Grid, int ACol, int ARow) const
{
    const int page = PageOf(Grid);
    TRQGridFrame *grid = PageGrid(page);
    if (!grid)
        return {};
    const TRQObject *obj = grid->RQObjects(ARow < 0 ? grid->Row() : ARow);
    auto it = FPages[page].Errors.find(obj);
    return it == FPages[page].Errors.end() ? QString() : it->second.Get(ACol < 0 ? grid->Col() : ACol);
}

void TLocationAccessCodesForm::SetError(TRQGridFrame *Grid, int ACol, const QString &Text, int ARow)
{
    const int page = PageOf(Grid);
    TRQGridFrame *grid = PageGrid(page);
    if (!grid)
        return;
    // The text now in the cell is passed on as the refused one, so marking a cell this way does
    // not change what it shows. A row without an object cannot carry an error and is ignored.
    if (const TRQObject *obj = grid->RQObjects(ARow < 0 ? grid->Row() : ARow))
        Mark(page, *obj, ACol < 0 ? grid->Col() : ACol, Text, grid->Cells(ACol < 0 ? grid->Col() : ACol, ARow < 0 ? grid->Row() : ARow));
}

// Forgets the errors without redrawing the grids, since its callers go on to load a page.
// ClearPageErrors, which leaves the rows in place, has to refresh them itself.
void TLocationAccessCodesForm::ClearAllErrors()
{
    for (int p = 0; p < 6; ++p) {
        FPages[p].Errors.clear();
        FPages[p].Refused.clear();
        ErrorCounts[p] = 0;
    }
    btnOK->setEnabled(true);
}

void TLocationAccessCodesForm::ClearPageErrors(TRQGridFrame *Grid)
{
    const int page = PageOf(Grid);
    if (page < 0)
        return;
    FPages[page].Errors.clear();
    FPages[page].Refused.clear();
    ErrorCounts[page] = 0;
    btnOK->setEnabled(true);
    if (FPages[page].Binding)
        FPages[page].Binding->Refresh();
}

void TLocationAccessCodesForm::ForgetObject(int Page, const TRQObject *Obj)
{
    // The page's errors, refused texts and missing links of an object that leaves the page.
    TPageState &state = FPages[Page];
    auto it = state.Errors.find(Obj);
    if (it != state.Errors.end()) {
        // The count goes down by the number of columns this object had marked, so it still matches
        // the errors that remain on the page.
        ErrorCounts[Page] -= it->second.Count();
        state.Errors.erase(it);
    }
    // One object can have refused texts in several columns, so the whole map is searched. The
    // iterator is taken from erase, as the erased one can no longer be advanced.
    for (auto r = state.Refused.begin(); r != state.Refused.end();)
        r = r->first.first == Obj ? state.Refused.erase(r) : std::next(r);
    state.NeedsLink.erase(Obj);
    btnOK->setEnabled(ErrorCounts[Page] == 0);
}

void TLocationAccessCodesForm::FreePageObject(int Page, TRQObject *Obj)
{
    // A new object its binding gives up (its first value refused) takes its page state with it.
    ForgetObject(Page, Obj);
    delete Obj;
}

// Returns true when the page has no errors left, either because there were none or because the
// user agreed to discard them; false means the caller must stay on the page. It deals just with
// faulty rows and leaves the other unsaved changes to SaveList.
bool TLocationAccessCodesForm::DropFaultyRows(int Page)
{
    if (ErrorCounts[Page] == 0)
        return true;
    if (RunMessageBox(QMessageBox::Warning,
                      QStringLiteral("There are errors on this page.\r\nClick OK to discard the errors (not saving the "
                                     "faulty item),\r\nor Cancel to go back and correct the errors before trying to "
                                     "save again."),
                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok)
        return false;
    TPageState &state = FPages[Page];
    TRQGridFrame *grid = PageGrid(Page);
    TRQObjectList *list = PageList(Page);
    // Only the page's own rows are dropped: an error of an object no row shows (a new row's first value
    // still being asked about) goes with the errors, its object stays with whoever holds it.
    std::vector<TRQObject *> faulty;
    // The objects are gathered first, since ClearPageErrors empties the map they are read from.
    for (auto &[obj, array] : state.Errors)
        if (list && list->IndexOfObject(obj) >= 0)
            faulty.push_back(const_cast<TRQObject *>(obj));
    ClearPageErrors(grid);
    for (TRQObject *obj : faulty) {
        if (obj->IsNew()) {
            // Its row, shown or hidden by the find bar.
            while (grid->DelObject(obj) > 0) {
            }
            // The page's list owns its locations: taking one out frees it.
            if (!list || !list->Remove(obj))
                delete obj;
        } else {
            // An object the server already has stays in the list but is marked as saved, so its
            // faulty values are not stored. The callers read the page anew afterwards, which
            // brings back the stored values.
            obj->SetSaved();
        }
    }
    state.Binding->Refresh();
    if (Page == pgLocations)
        CountNoLinkSwitches();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Saving

bool TLocationAccessCodesForm::SaveList(TRQObjectList *List, int Subject)
{
    if (!List)
        return true;
    bool ask = Subject != sjForm && AskFlags[Subject] && !List->IsSaved();
    if (ask) {
        bool dontAsk = false;
        const int answer = MessageDlgEx(
            QStringLiteral("%1 has unsaved changes,\r\nwould you like to save them now?")
                .arg(Subject == sjOrgArea ? QStringLiteral("The organisation area") : QStringLiteral("The page")),
            mtConfirmation, MsgDlgButtons({mbYes, mbNo, mbCancel}), mbYes, 0, dontAsk,
            QStringLiteral("In the future, always save without asking."), QStringLiteral("Don't ask me again"));
        AskFlags[Subject] = !dontAsk;
        if (answer == MsgDlgBtnModalResult(mbCancel) || answer == 2)
            return false;
        if (answer == MsgDlgBtnModalResult(mbNo))
            return true;
    }
    if (List->IsSaved())
        return true;
    try {
        List->SaveAllChecked(true);
    } catch (const std::exception &e) {
        // After a failed save the list is not marked as saved and the removed objects are kept, so
        // the changes are still pending and the user can try again.
        RunMessageBox(QMessageBox::Information,
                      QStringLiteral("The change could not be saved because: %1").arg(QString::fromUtf8(e.what())),
                      QMessageBox::Ok, QMessageBox::Ok);
        for (int p = 0; p < 6; ++p)
            if (FPages[p].Binding && PageList(p) == List)
                FPages[p].Binding->Refresh();
        return false;
    }
    for (int p = 0; p < 6; ++p)
        if (FPages[p].Binding && PageList(p) == List) {
            // Objects removed by the user are taken out of the bindings once the save has
            // succeeded. Several pages can show the same list, hence the loop over all six.
            FPages[p].Binding->DropRemoved();
            FPages[p].Binding->Refresh();
        }
    List->SetAllSaved();
    return true;
}

// Used by OK and by a change of area. The open editor is committed first, because text still being
// typed is not in the list yet and the list could look saved. ChangePage and SwitchesClick call
// SaveList directly and so do not give the reminder about undefined delays.
bool TLocationAccessCodesForm::ConfirmSave(int Subject)
{
    if (TRQGridFrame *grid = PageGrid(ActivePage()))
        grid->CommitEditor();
    // Codes whose delay is still undefined are not used by the server: said before saving.
    const int page = ActivePage();
    // Just the check for the page in view is run. Cancel stops the save so the delays can be
    // filled in; OK goes on and saves the codes as they are.
    if (AskFlags[4]) {
        const bool undefined = (page == pgAccessCodes && UndefinedAccessCode()) ||
                               (page == pgIvrAccessCodes && UndefinedIvrAccessCode()) ||
                               (page == pgIvrGrAccessCodes && UndefinedIvrGrAccessCode());
        if (undefined) {
            bool dontRemind = false;
            const int answer = MessageDlgEx(
                QStringLiteral("There are access codes with '-1 - undefined' as delay value!\r\nThese access codes "
                               "will not be used by Quor Server."),
                mtConfirmation, MsgDlgButtons({mbOK, mbCancel}), mbOK, 0, dontRemind,
                QStringLiteral("In the future, always save without asking."), QStringLiteral("Don't remind me again"));
            AskFlags[4] = !dontRemind;
            if (answer != MsgDlgBtnModalResult(mbOK))
                return false;
        }
    }
    return SaveList(PageList(ActivePage()), Subject);
}

void TLocationAccessCodesForm::DoneOk()
{
    if (!ConfirmSave(sjForm)) {
        // Setting the result to 0 keeps the form open when the save was refused or failed.
        SetModalResult(0);
        if (TRQGridFrame *grid = PageGrid(ActivePage()))
            grid->update();
    }
}

// Moves from FActive to Page and returns false if the user or a failed save keeps the old page.
// The tab widget has already moved when this is called, so signals are blocked while it is put
// back and forward again.
bool TLocationAccessCodesForm::ChangePage(int Page)
{
    if (FChanging || Page == FActive)
        return false;
    const QSignalBlocker block(pcPages);
    // The page left stays in view while its errors and changes are asked about: the new one is not read yet.
    pcPages->setCurrentIndex(FActive);
    // Committed before the errors are looked at, as the commit itself can add one.
    if (TRQGridFrame *grid = PageGrid(FActive))
        grid->CommitEditor();
    if (!DropFaultyRows(FActive) || !SaveList(PageList(FActive), sjPage)) {
        pcPages->setCurrentIndex(FActive);
        return false;
    }
    // Changed only after the questions are answered, because DropFaultyRows and SaveList still
    // work on the old page; and before LoadPage, so that the new page counts as the active one
    // while it is read.
    FActive = Page;
    pcPages->setCurrentIndex(Page);
    LoadPage(Page);
    return true;
}

// Unsaved location changes must be stored before the switches window opens, since the page is read
// again afterwards and they would be lost. Once the message has been turned off, the save happens
// without a word.
void TLocationAccessCodesForm::SwitchesClick()
{
    TRQGridFrame *grid = PageGrid(ActivePage());
    if (grid)
        grid->CommitEditor();
    TRQObjectList *list = PageList(ActivePage());
    if (list && !list->IsSaved()) {
        if (AskFlags[3]) {
            bool dontShow = false;
            const int answer =
                MessageDlgEx(QStringLiteral("Location changes must be saved first."), mtInformation,
                             MsgDlgButtons({mbOK, mbCancel}), mbOK, 0, dontShow, QString(),
                             QStringLiteral("Don't show this message again"));
            if (answer != MsgDlgBtnModalResult(mbOK))
                return;
            AskFlags[3] = !dontShow;
        }
        // The user has already agreed above, so the list is saved as sjForm, which asks no further
        // question. Faulty rows still need their own decision.
        if (!DropFaultyRows(ActivePage()) || !SaveList(list, sjForm))
            return;
    }
    {
        // The inner block closes the switches window and destroys it before the page is loaded
        // again.
        TCTIEngineForm form(this);
        form.SetReadOnly(!LacHas(3, "switch"));
        // Cancel saves nothing, and undoes nothing either: what was changed there stays in the CTI
        // configuration, is shown again the next time the dialog opens, and is saved by a later OK.
        form.Execute(CtiSystem.get());
    }
    // The switches may have changed: the page reads its rows again.
    LoadPage(ActivePage());
}

// The suggested file name is made of the window title, an underscore and the tab's caption, as in
// "Locations, switches and access codes_IVR groups.xlsx". The line about the organisation area is
// written for the IVR pages too, and its value is empty when no area is current.
void TLocationAccessCodesForm::Export(TRQGridFrame *Grid)
{
    TOrgArea *area = LacUser() ? LacUser()->CurrentArea() : nullptr;
    const int page = PageOf(Grid);
    Grid->FileExport(windowTitle() + QLatin1Char('_') + pcPages->tabText(page) + QStringLiteral(".xlsx"),
                     {QStringLiteral("%1: %2").arg(QStringLiteral("Organisation area"),
                                                    area ? area->GetDisplayText() : QString())});
}
