/*
 * Shows the system parameters in one grid that moves from tab page to tab page, and stores each
 * value as soon as it is entered. The constructor loads the parameters and sets up the filter, the
 * editors and the tabs; a change of tab or area then runs FillGrid, which chooses the rows. The
 * grid asks the form through callbacks for texts, rights and editors, and an entered value goes to
 * SaveValue, which restores the old one if the save fails. FilterArea steers all this: null stands
 * for all areas, where an area parameter appears as a single row that cannot be edited. Closing
 * runs through done, which hands the parameters on if something was saved.
 */
#include "paramfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/sysparams.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kModule = QStringLiteral("TParamFrm");
const QString kAllTabText = QStringLiteral("[%1]").arg(QStringLiteral("All"));
const QString kOrgAreaParamText = QStringLiteral("Org. area parameter");
const QString kOrgAreaHint = QStringLiteral(
    "This is an organisation area parameter.\r\nSelect the organisation area to see and edit the value.");
const QString kTicketHint = QStringLiteral("Requires elevated user privileges to edit.");
const QString kInfoHeaderHint =
    QStringLiteral("Info about when and how the\r\nparameter change takes effect.");
const QString kHelpKeyword = QStringLiteral("SysPar");
constexpr int kInfoIconWidth = 16;
// Also the highest picture index: the constructor builds pictures 0 to 6, and the colour and
// letter tables in HintImage need an entry for each.
constexpr int kOrgAreaImage = 6;

// Pairs the key of a parameter tab with the ending of its help page name.
struct THelpPage
{
    const char *Tab;
    const char *Page;
};
constexpr THelpPage kHelpPages[] = {
    {"outgoing", "CB"}, {"chat", "Chat"}, {"interfaces", "Interf"}, {"email", "Mail"}, {"optional", "Opt"},
    {"ovr", "Other"},   {"sec", "Sec"},   {"stat", "Stat"},         {"class", "Tel"},
};

// An exact comparison, case included. A tab without an entry gives an empty text, and HelpTopic
// then falls back to the general page.
QString HelpPage(const QString &Tab)
{
    for (const THelpPage &h : kHelpPages) {
        if (Tab == QLatin1String(h.Tab))
            return QString::fromLatin1(h.Page);
    }
    return QString();
}

// The small pictures of the info column: one per deployment method (index method + 1) and the
// organisation-area mark.
QPixmap HintImage(int Index)
{
    QPixmap pm(kInfoIconWidth, kInfoIconWidth);
    pm.fill(Qt::transparent);
    // Index 0 and anything out of range give an empty, transparent picture, so the first entry of
    // both tables below is just a filler.
    if (Index <= 0 || Index > kOrgAreaImage)
        return pm;
    static const QColor colours[] = {QColor(),
                                     QColor(0x2e, 0x9d, 0x45),
                                     QColor(0xe0, 0x8a, 0x1e),
                                     QColor(0x2f, 0x6f, 0xd0),
                                     QColor(0x80, 0x80, 0x80),
                                     QColor(0xc8, 0x32, 0x32),
                                     QColor(0x7a, 0x4c, 0xb0)};
    static const char *letters[] = {"", "A", "R", "L", "?", "I", "O"};
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(colours[Index]);
    // The organisation-area mark is a rounded square, which sets it apart from the round
    // deployment marks.
    if (Index == kOrgAreaImage)
        g.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    else
        g.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRect(0, 0, kInfoIconWidth, kInfoIconWidth), Qt::AlignCenter,
               QString::fromLatin1(letters[Index]));
    return pm;
}

// The grid of the window: the info column as a picture, the organisation-area mark in italics.
class TParamGridFrame : public TRQGridFrame
{
public:
    TParamGridFrame(TParamFrm *Form, QWidget *Parent) : TRQGridFrame(Parent), FForm(Form) {}

    // Cells painted by GridDrawCell give the base class an empty text; otherwise the text would
    // show beneath the picture.
    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override
    {
        if (OwnDrawn(ACol, ARow))
            Text.clear();
        else
            TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
    }

    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        // The base class paints first, and the picture and text go on top of what it drew.
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        if (!OwnDrawn(ACol, ARow))
            return;
        // Not null here: OwnDrawn has already refused rows without a parameter.
        const TSysParamBase *p = FForm->RowParam(ARow);
        const QRect r = Option.rect;
        Painter->save();
        Painter->setClipRect(r);
        if (ACol == pcInfo) {
            // The pictures start at 1, so the method is shifted by one: method 0 uses picture 1.
            // For an index outside the list value() gives an empty pixmap, and nothing is drawn.
            const QPixmap pm = FForm->ilParamHints.value(int(p->GetDeploymentMethod()) + 1);
            Painter->drawPixmap(r.left() + (r.width() - pm.width()) / 2,
                                r.top() + (r.height() - pm.height()) / 2, pm);
        } else {
            const QPixmap pm = FForm->ilParamHints.value(kOrgAreaImage);
            Painter->drawPixmap(r.left() + 2, r.top() + (r.height() - pm.height()) / 2, pm);
            QFont f = Option.font;
            f.setItalic(true);
            Painter->setFont(f);
            TColor bg = 0, fg = 0;
            // Takes the grid's own colours for this cell, so that the text fits the background the
            // base class has drawn.
            CalcCellColors(ACol, ARow, bg, fg);
            Painter->setPen(ColorToQColor(fg));
            // Starts to the right of the picture: 16 pixels wide plus 5 gives 21 from the left
            // edge. The text comes from Cells, because the displayed text was cleared.
            Painter->drawText(r.adjusted(pm.width() + 5, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              Cells(ACol, ARow));
        }
        Painter->restore();
    }

private:
    // True for the info column, and for the value of an area parameter while no area is chosen.
    // The heading row has no parameter and is left to the base class.
    bool OwnDrawn(int ACol, int ARow) const
    {
        const TSysParamBase *p = FForm->RowParam(ARow);
        if (!p)
            return false;
        return ACol == pcInfo || (ACol == pcValue && !p->OrgName().isEmpty() && !FForm->FilterArea());
    }

    TParamFrm *FForm;
};

} // namespace

// Adds the column widths to the form data that the base form keeps.
class TParamFrm::TMyFormData : public TFormData
{
public:
    QList<int> ColWidths;
};

// The order matters here: the grid and its columns come before the parameters, the filter's start
// area is set before its handler, and the tabs are built before the first fill.
TParamFrm::TParamFrm(QWidget *owner, TAreaFilterSession *AreaSession)
    : TStandardForm(owner), FAreaSession(AreaSession ? AreaSession : AreaFilterSession())
{
    setObjectName(QStringLiteral("ParamFrm"));
    setWindowTitle(QStringLiteral("System parameters"));
    SetHelpKeyword(this, kHelpKeyword);
    btnCancel->hide();
    // Keeps the rows in the order in which FillGrid adds them.
    FShown.SetSorted(false);
    for (int i = 0; i <= kOrgAreaImage; ++i)
        ilParamHints << HintImage(i);

    // The user's current area as it is now: the filter's own start may make another area current.
    FRememberedArea = FAreaSession->FilterCurrentArea();

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, FAreaSession, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    layout->addWidget(AreaFilter);
    tcParam = new QTabWidget(pnlMain);
    tcParam->setObjectName(QStringLiteral("tcParam"));
    layout->addWidget(tcParam, 1);

    // Starts without a parent; TabChanged places it on the page of the current tab.
    rqgParam = new TParamGridFrame(this, nullptr);
    rqgParam->setObjectName(QStringLiteral("rqgParam"));
    // The three editors are children of the grid, so they move with it between pages and are
    // deleted with it. They are shared by the rows, and EditorFor prepares the right one each
    // time.
    sedValue = new TSpinEdit(rqgParam);
    sedValue->setObjectName(QStringLiteral("sedValue"));
    edtValue = new QLineEdit(rqgParam);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    cbValue = new QComboBox(rqgParam);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    for (QWidget *w : std::initializer_list<QWidget *>{sedValue, edtValue, cbValue})
        w->hide();

    // The value column: typed in the control the parameter's type asks for (a check box for a yes/no
    // parameter), checked by the parameter's own rule and saved at once.
    TEditorColumn value;
    value.Caption = QStringLiteral("Parameter value");
    // The column is a check box by kind, but ShowsCheckBox below decides for each row whether one
    // is really shown.
    value.Kind = eckCheckBox;
    value.Elastic = 1;
    // The casts in these callbacks rely on FShown holding nothing but parameters, which FillGrid
    // ensures.
    value.Text = [this](const TRQObject &Obj) { return ValueText(static_cast<const TSysParamBase *>(&Obj)); };
    value.Write = [this](TRQObject &Obj, const QString &Value) {
        SaveValue(static_cast<TSysParamBase *>(&Obj), Value);
    };
    // A value-list entry chosen is stored by its key: entries of one text stay apart.
    value.WriteItem = [this](TRQObject &Obj, const QVariant &Item) {
        SaveValue(static_cast<TSysParamBase *>(&Obj), QString(), Item.toString());
    };
    value.Rule = [](const TRQObject &Obj, const QString &Value, QString &Err) {
        return Obj.CheckValue(Value, Err);
    };
    value.CanEdit = [this](const TRQObject &Obj) {
        return CanEditValue(static_cast<const TSysParamBase *>(&Obj));
    };
    value.ShowsCheckBox = [this](const TRQObject &Obj) {
        const auto *p = static_cast<const TSysParamBase *>(&Obj);
        // A representative row shows a fixed text in place of its value, so it must not get a
        // check box.
        return p->ParamType() == ptBoolean && !IsRepresentative(p);
    };
    FBinding = new TListEditor(rqgParam);
    // The parameters are the system's own: their values are set here, none is ever deleted.
    FBinding->CanDelete = [](const TRQObject &) { return false; };
    FBinding->EditorFor = [this](const TRQObject &Obj, int) {
        return EditorFor(static_cast<const TSysParamBase *>(&Obj));
    };
    // The order of the columns has to agree with the pc constants used for painting and hints.
    FBinding->SetColumns(
        {ReadOnlyColumn(QStringLiteral("Short name"), [](const TRQObject &Obj) { return Obj.DBName(); }),
         ReadOnlyColumn(QStringLiteral("Description"), [](const TRQObject &Obj) { return Obj.GuiName(); }),
         value, ReadOnlyColumn(QString(), [](const TRQObject &Obj) {
             return DeploymentMethodText(static_cast<const TSysParamBase &>(Obj).GetDeploymentMethod());
         })});
    // Every value is saved as it is typed: no change marks to show.
    rqgParam->SetShowObjectState(false);
    FBinding->SetList(&FShown);
    rqgParam->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(ACol, ARow);
        if (hint.isEmpty())
            return;
        // A value's notes follow its own (cut-off) text; the area parameter's note stands alone.
        if (ACol == pcValue && ARow > 0 && !Info.HintStr.isEmpty() && !IsRepresentative(RowParam(ARow)))
            Info.HintStr += QStringLiteral("\r\n") + hint;
        else
            Info.HintStr = hint;
    };
    rqgParam->OnCellMeasure = [](TRQGridFrame *, int ACol, int, QSize &Size) {
        if (ACol == pcInfo)
            Size.setWidth(kInfoIconWidth);
    };
    // The help topic follows the selected row, so that help opens at that parameter.
    rqgParam->OnSelChanged = [this](TRQGridFrame *) { SetHelpKeyword(this, HelpTopic()); };

    // Rights and the parameters.
    TModelSession &session = ModelSession();
    FSystemRight = session.HasAccess(alModify, QStringLiteral("systemParam"));
    const bool areaRight = session.HasAccess(alModify, QStringLiteral("orgAreaParam"));
    // The form owns this list and frees it in the destructor; the rows in FShown point into it.
    FList = TSystemParamList::CreateFromDB(true);

    // The area filter: the organisation areas alone, side by side with their label; the system right
    // adds the all-areas entry and starts on it.
    AreaFilter->SetOnlyOrg(true);
    AreaFilter->SetLayout(aflHorisontal);
    // The filter needs both the right to area parameters and at least one accessible area. If it
    // is hidden, FilterArea gives null and the window shows the all-areas view.
    FShowFilter = areaRight && FAreaSession->FilterAccessibleAreas().Count() > 0;
    if (FSystemRight) {
        AreaFilter->SetShowAllOrg(true);
        AreaFilter->SetOrgArea(FAreaSession->FilterAllArea());
    }
    AreaFilter->setVisible(FShowFilter);
    // Set after the start area has been chosen, so that this choice does not fill the grid before
    // the tabs exist.
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            AreaChanged();
    };

    // Tabs that are not editable get no page, but they stay in FList.
    for (TRQObject *t : *FList) {
        auto *tab = static_cast<TSysParamTab *>(t);
        if (tab->Editable())
            FTabs << tab;
    }
    FTabs << nullptr; // "[All]"
    // One page for each entry of FTabs in the same order: the index of a page is the index of its
    // tab, and the null entry is the page with all parameters.
    for (TSysParamTab *tab : FTabs) {
        auto *page = new QWidget(tcParam);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        tcParam->addTab(page, tab ? tab->GuiName() : kAllTabText);
    }
    // Another tab drops an open choice (the grid moves to that tab's page).
    rqgParam->SetKeepEditWhenPutAway(false);
    // Connected only now, because QTabWidget already signals a change when the first page is
    // added. Page 0 is then current, so setting it gives no signal and TabChanged is called
    // directly.
    connect(tcParam, &QTabWidget::currentChanged, this, &TParamFrm::TabChanged);
    tcParam->setCurrentIndex(0);
    TabChanged(0);
    resize(760, 480);
}

TParamFrm::~TParamFrm()
{
    // The grid (with its editors) goes first: its rows point into the list and its events into this form.
    rqgParam->HideEditor();
    rqgParam->Clear();
    delete rqgParam;
    rqgParam = nullptr;
    TRQObjectList::FreeAll(FList);
    FList = nullptr;
}

// Clearing FClosed lets done carry out its closing steps again if the same form is shown more than
// once. The result is the code passed to done.
int TParamFrm::ShowModalWithArgs(const QString &TabName)
{
    FClosed = false;
    SelectTabByName(TabName);
    return exec();
}

void TParamFrm::SelectTabByName(const QString &TabName)
{
    int index = -1;
    for (int i = 0; i < FTabs.size(); ++i) {
        if (FTabs[i] && FTabs[i]->DBName() == TabName) {
            index = i;
            break;
        }
    }
    // An unknown name is logged, and the window opens on its first page instead.
    if (index < 0) {
        LogError(kModule, QStringLiteral("ShowModalWithArgs"),
                 QStringLiteral("Cannot show system param form."));
        index = 0;
    }
    // Setting the page that is already current sends no signal, so the grid is refilled by a
    // direct call.
    if (tcParam->currentIndex() == index)
        TabChanged(index);
    else
        tcParam->setCurrentIndex(index);
}

// Null stands for the page with all parameters, and also for having no current page.
TSysParamTab *TParamFrm::CurrentTab() const
{
    const int i = tcParam->currentIndex();
    return i >= 0 && i < FTabs.size() ? FTabs[i] : nullptr;
}

// Gives the chosen area, or null for all areas. Which rows are shown, what can be edited and how
// values appear all depend on this answer, so they agree with each other.
TOrgArea *TParamFrm::FilterArea() const
{
    if (!FShowFilter)
        return nullptr;
    TOrgArea *area = AreaFilter->OrgArea();
    // The all-areas entry (and the key it stands for, the system's empty one).
    if (!area || area == FAreaSession->FilterAllArea() || area->DBName().isEmpty())
        return nullptr;
    return area;
}

// Null selects the all-areas entry. An area that is not among the entries leaves the filter
// unchanged.
void TParamFrm::SetFilterArea(TOrgArea *Area)
{
    TOrgArea *wanted = Area ? Area : FAreaSession->FilterAllArea();
    QComboBox *cb = AreaFilter->cbOrgArea;
    for (int i = 0; i < cb->count(); ++i) {
        // The entries carry the area's address as a number, so the very same object is looked for,
        // not one of the same name.
        if (reinterpret_cast<TOrgArea *>(cb->itemData(i).value<quintptr>()) == wanted) {
            cb->setCurrentIndex(i);
            AreaFilter->ChooseOrgIndex(i);
            return;
        }
    }
}

void TParamFrm::AreaChanged()
{
    // The editor is closed before the rows are replaced, so it is not left open on a row that is
    // gone.
    rqgParam->HideEditor();
    FillGrid();
}

// Moves the one grid to the page now shown and fills it for that tab. With no page at that index
// the grid stays where it is.
void TParamFrm::TabChanged(int Index)
{
    rqgParam->HideEditor();
    QWidget *page = tcParam->widget(Index);
    if (page && rqgParam->parentWidget() != page) {
        rqgParam->setParent(page);
        page->layout()->addWidget(rqgParam);
        // Qt hides a widget when it gets a new parent, so it has to be shown again.
        rqgParam->show();
    }
    FillGrid();
}

// Chooses the rows from the current tab, or from every tab that has a page, and hands them to the
// grid. FShown only borrows the parameters; they stay in FList.
void TParamFrm::FillGrid()
{
    QList<TSysParamTab *> tabs;
    if (TSysParamTab *tab = CurrentTab())
        tabs << tab;
    else
        for (TSysParamTab *t : FTabs)
            if (t)
                tabs << t;
    const TOrgArea *area = FilterArea();
    FShown.Clear();
    for (TSysParamTab *tab : tabs) {
        // Chosen anew for each tab: the first area met there stands for all. With Timeout of the
        // system and Limit of areas A and B, the all-areas view shows Timeout and the Limit of A;
        // with B chosen, it shows only the Limit of B.
        QString representative;
        bool found = false;
        for (TRQObject *o : tab->Params()) {
            const QString areaName = o->OrgName();
            bool show;
            if (!area) {
                // All areas: the system parameters, and one area's copies standing for all areas.
                if (!areaName.isEmpty() && !found) {
                    representative = areaName;
                    found = true;
                }
                show = areaName.isEmpty() || areaName == representative;
            } else {
                show = !areaName.isEmpty() && areaName == area->DBName();
            }
            if (show)
                FShown.Add(o);
        }
    }
    FBinding->Fill(true);
    // The selected row may be another parameter now, or there may be none.
    SetHelpKeyword(this, HelpTopic());
}

// Row 0 is the heading. It and rows outside the grid give null, so callers need no range check of
// their own.
TSysParamBase *TParamFrm::RowParam(int Row) const
{
    if (Row < 1 || Row >= rqgParam->RowCount())
        return nullptr;
    return static_cast<TSysParamBase *>(rqgParam->RQObjects(Row));
}

// The short name alone is not enough, as each area can have its own copy of a parameter; an empty
// AreaName finds the system's. Gives -1 if no row matches.
int TParamFrm::RowOfParam(const QString &Name, const QString &AreaName) const
{
    for (int r = 1; r < rqgParam->RowCount(); ++r) {
        const TSysParamBase *p = RowParam(r);
        if (p && p->DBName() == Name && p->OrgName() == AreaName)
            return r;
    }
    return -1;
}

// An area parameter seen without a chosen area. Its row stands for the copies of all areas, so it
// has no single value to show or change.
bool TParamFrm::IsRepresentative(const TSysParamBase *Param) const
{
    return Param && !Param->OrgName().isEmpty() && !FilterArea();
}

// Each condition can refuse: a read-only or install-time parameter, missing elevated access, or an
// area other than the one in the filter. What passes these is decided by the list's own CanEdit.
bool TParamFrm::CanEditValue(const TSysParamBase *Param) const
{
    if (!Param || Param->IsReadOnly() || Param->GetDeploymentMethod() == dmInstallation)
        return false;
    if (Param->RequiresTicket() && !ModelSession().HasElevatedAccess())
        return false;
    // The parameter belongs to the area chosen in the filter.
    const TOrgArea *area = FilterArea();
    // With an area chosen only its own parameters can be edited, without one only those of the
    // system. This also locks the representative rows.
    if (area ? Param->OrgName() != area->DBName() : !Param->OrgName().isEmpty())
        return false;
    return FList->CanEdit(Param);
}

QString TParamFrm::ValueText(const TSysParamBase *Param) const
{
    if (IsRepresentative(Param))
        return kOrgAreaParamText;
    // A yes/no value of "1" appears as "x" and anything else as empty; SaveValue turns the "x"
    // back.
    if (Param->ParamType() == ptBoolean)
        return Param->Value() == QLatin1String("1") ? QStringLiteral("x") : QString();
    return Param->Value();
}

// The line breaks are part of the text, since hints are shown as they stand. A method not listed
// here gives an empty text.
QString TParamFrm::DeploymentHint(int Method)
{
    switch (Method) {
    case dmAutomatic:
        return QStringLiteral("Change takes effect\r\n\"immediately\".");
    case dmServerRestart:
        return QStringLiteral("Change takes effect\r\nafter a server restart.");
    case dmLogin:
        return QStringLiteral("Change takes effect\r\nper Agent at next Agent logon.");
    case dmSpecial:
        return QStringLiteral(
            "For info about the change of this parameter,\r\nplease consult the user manual.");
    case dmInstallation:
        return QStringLiteral("Parameter is set at install time,\r\nand cannot be changed here.");
    default:
        return QString();
    }
}

QString TParamFrm::CellHint(int Col, int Row) const
{
    // The info column has an empty heading, so its hint is what explains it; the other headings
    // have none.
    if (Row == 0)
        return Col == pcInfo ? kInfoHeaderHint : QString();
    const TSysParamBase *p = RowParam(Row);
    if (!p)
        return QString();
    switch (Col) {
    case pcDescription:
        // Only a TXkqSysParam has a long description. If that is empty, its tab caption is shown
        // instead.
        if (const auto *x = dynamic_cast<const TXkqSysParam *>(p))
            return x->LongDescription().isEmpty() ? x->TabCaption() : x->LongDescription();
        return QString();
    case pcValue: {
        if (IsRepresentative(p))
            return kOrgAreaHint;
        // Both notes can apply at once and then stand on separate lines. With neither the text is
        // empty, and the grid's own hint remains.
        QStringList parts;
        if (p->RequiresTicket() && !ModelSession().HasElevatedAccess())
            parts << kTicketHint;
        if (p->GetDeploymentMethod() == dmInstallation)
            parts << DeploymentHint(dmInstallation);
        return parts.join(QStringLiteral("\r\n"));
    }
    case pcInfo:
        // The cell shows a picture, so the hint is where the name of the method can be read,
        // followed by its explanation.
        return QStringLiteral("%1: %2").arg(rqgParam->Cells(Col, Row),
                                            DeploymentHint(p->GetDeploymentMethod()));
    default:
        return QString();
    }
}

// Builds the page name from the parameter's tab: a parameter P on the tab "email" gives
// "SysParMail?Highlight=P". Without a selected parameter, or for a tab without a help page, the
// general topic is used.
QString TParamFrm::HelpTopic() const
{
    const TSysParamBase *p = RowParam(rqgParam->Row());
    if (!p)
        return kHelpKeyword;
    QString tabName;
    // The tab is searched for by its content, because on the page with all parameters the current
    // page does not tell where a parameter belongs.
    for (TRQObject *t : *FList) {
        if (static_cast<TSysParamTab *>(t)->Params().Contains(p)) {
            tabName = t->DBName();
            break;
        }
    }
    const QString page = HelpPage(tabName);
    if (page.isEmpty())
        return kHelpKeyword;
    return QStringLiteral("%1%2?Highlight=%3").arg(kHelpKeyword, page, p->DBName());
}

// Returns one of the shared editors, set up for this parameter. A value list takes precedence over
// the type, so even a number with a list is chosen and not typed.
QWidget *TParamFrm::EditorFor(const TSysParamBase *p)
{
    if (const TRQObjectList *values = p->GetValueList()) {
        // Removes the entries of the parameter edited before.
        cbValue->clear();
        const auto *sp = dynamic_cast<const TSystemParam *>(p);
        const QString key = sp ? sp->GetValueKey() : QString();
        for (TRQObject *v : *values) {
            cbValue->addItem(v->GuiName(), v->DBName());
            // Key and text must both match, so that of two entries with the same text the stored
            // one is selected. Without a match the first entry stays current, as Qt selects it
            // when it is added.
            if (v->DBName() == key && v->GuiName() == p->Value())
                cbValue->setCurrentIndex(cbValue->count() - 1);
        }
        return cbValue;
    }
    switch (p->ParamType()) {
    case ptInteger:
        sedValue->SetMinValue(p->GetMin());
        sedValue->SetMaxValue(p->GetMax());
        return sedValue;
    case ptBoolean:
        sedValue->SetMinValue(0);
        sedValue->SetMaxValue(1);
        return sedValue;
    default:
        // Set on each use, because the same field may have served a password before.
        edtValue->setEchoMode(p->ParamType() == ptPassword ? QLineEdit::Password : QLineEdit::Normal);
        // A limit from 1 to 1023 is taken as it is, anything else becomes 1024: 50 stays 50, while
        // 0 and 5000 both give 1024.
        edtValue->setMaxLength(p->GetMax() >= 1 && p->GetMax() <= 1023 ? p->GetMax() : 1024);
        return edtValue;
    }
}

void TParamFrm::ShowError(const QString &Text)
{
    RunMessageBox(QMessageBox::Critical, Text, QMessageBox::Ok, QMessageBox::Ok);
}

// Sets the value and stores it at once. An entry found by its key comes first, then yes/no values,
// then plain text. If the save fails, the parameter returns to its old value and to the saved
// state.
void TParamFrm::SaveValue(TSysParamBase *p, const QString &Value, const QString &EntryKey)
{
    auto *sp = dynamic_cast<TSystemParam *>(p);
    // Noted before anything is changed, because setBack needs them after a failed save.
    const QString oldValue = p->Value();
    const QString oldKey = sp && p->GetValueList() ? sp->GetValueKey() : QString();
    const TRQObject *entry = nullptr;
    // Tests for null and not for empty: null means that no entry was chosen, while an empty key
    // may still belong to an entry.
    if (sp && p->GetValueList() && !EntryKey.isNull())
        for (const TRQObject *v : *p->GetValueList())
            if (v->DBName() == EntryKey)
                entry = v;
    if (entry)
        sp->SetValueEntry(*entry);
    else if (p->ParamType() == ptBoolean && !p->GetValueList())
        p->SetBool(Value == QLatin1String("x") || Value == QLatin1String("1"));
    else
        p->SetValue(Value);
    // A refused save: the old value (and entry) back, and the parameter as stored again.
    const auto setBack = [&] {
        p->SetValue(oldValue);
        if (sp)
            sp->SetValueKey(oldKey);
        // Comes last, because putting the old value back must not leave the parameter marked as
        // changed.
        p->SetSaved();
    };
    try {
        p->SaveToDB();
        // Reached only if the save succeeded; done uses it to decide whether the parameters are
        // handed on.
        FSaved = true;
    } catch (const ERQException &e) {
        setBack();
        ShowError(e.Message());
    } catch (const std::exception &e) {
        setBack();
        ShowError(QString::fromLocal8Bit(e.what()));
        done(ParamFrmResultAbort);
    }
}

bool TParamFrm::FormKeyDown(QKeyEvent *Event)
{
    if (HandleCtrlTab(this, Event->key(), Event->modifiers())) {
        Event->accept();
        return true;
    }
    // The Cancel button is hidden, so Escape closes the window itself unless a value is being typed
    // (there Escape gives the typed value up) or a find bar's criterion (there it closes the bar).
    if (Event->key() == Qt::Key_Escape && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        const auto typing = [focus](QWidget *Editor) {
            // The focus may be in a child of the editor, such as the text field inside a spin box,
            // so the parents count too.
            return focus && (focus == Editor || Editor->isAncestorOf(focus));
        };
        if (typing(edtValue) || typing(sedValue))
            return false;
        // Goes up from the focused widget to the window, as the focus is usually in a field within
        // the find bar.
        for (QWidget *w = focus; w && w != this; w = w->parentWidget())
            if (qobject_cast<TFindBar *>(w))
                return false;
        Event->accept();
        // Ends in done like any other way of closing, so the closing steps are carried out here
        // too.
        reject();
        return true;
    }
    return TStandardForm::FormKeyDown(Event);
}

// Creates this form's own data type before calling the base class, so that the base class fills
// that object and the column widths fit into it.
TFormData *TParamFrm::GetFormData()
{
    if (!FormData())
        NewFormData(new TMyFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TMyFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < 4; ++c)
            my->ColWidths << rqgParam->ColWidth(c);
    }
    return d;
}

void TParamFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TMyFormData *>(Data)) {
        // Stops at the shorter of the stored widths and the four columns, so data with fewer
        // widths leaves the remaining columns alone.
        for (int c = 0; c < my->ColWidths.size() && c < 4; ++c)
            rqgParam->SetColWidth(c, my->ColWidths[c]);
    }
}

// Carries out the closing steps once for each showing, whichever way the window is closed.
void TParamFrm::done(int Result)
{
    if (!FClosed) {
        // Set before the editor is hidden: if that leads to a save which fails and calls done
        // again, the steps are not repeated.
        FClosed = true;
        rqgParam->HideEditor();
        // Only with the system right did the constructor move the filter to all areas, so only
        // then is the remembered area put back.
        if (FSystemRight)
            FAreaSession->SetFilterCurrentArea(FRememberedArea);
        // Called once for all saved changes together. The list still belongs to the form and is
        // freed with it, so the receiver must not keep the pointer.
        if (FSaved && OnApplySystemParams)
            OnApplySystemParams(FList);
    }
    TStandardForm::done(Result);
}

// Shows the window modally and returns its result code. The constructor reads from the database;
// if it fails with an ERQException, the message is shown and the result is 0.
int ShowParamForm(QWidget *Owner, const QString &TabName,
                  std::function<void(TSystemParamList *List)> ApplySystemParams)
{
    std::unique_ptr<TParamFrm> form;
    try {
        form = std::make_unique<TParamFrm>(Owner);
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
        return 0;
    }
    form->OnApplySystemParams = std::move(ApplySystemParams);
    return form->ShowModalWithArgs(TabName);
}
