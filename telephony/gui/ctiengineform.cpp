/*
 * Edits the engines, links and switches of one TCTISystem in three grids and draws the same
 * objects as boxes joined by lines. A TListEditor per grid creates, checks and writes the objects,
 * and the links grid follows the selected engine. Changes stay in the system's objects until Save
 * hands them to SaveToDB. Redraws, link refills and changes of the link columns mostly run from
 * zero timers, after the handler that asked for them has returned. Deleting an engine or a switch
 * can free links, so the links grid is emptied before and filled again after it.
 */
#include "ctiengineform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "model/emailcheck.h"
#include "shell/core/colour.h"
#include "shell/core/graphicstools.h"
#include "shell/core/stringtools.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "telephony/ctisystem.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Height in pixels of one row of the picture. EngineTop, SwitchTop and DrawPicture all calculate
// with it, so boxes, lines and image height stay in step.
constexpr int CtiRowHeight = 25;
constexpr int CtiMaxPort = 65535;

const QString CtiSaveFailed = QStringLiteral("The change could not be saved because: %1");

// The casts here are unchecked. They rely on each grid and list holding one kind of object, so a
// row of rqgEngines may go through AsEngine but not through AsLink.
TCTIEngine &AsEngine(TRQObject &Obj)
{
    return static_cast<TCTIEngine &>(Obj);
}
const TCTIEngine &AsEngine(const TRQObject &Obj)
{
    return static_cast<const TCTIEngine &>(Obj);
}
TCTLink &AsLink(TRQObject &Obj)
{
    return static_cast<TCTLink &>(Obj);
}
const TCTLink &AsLink(const TRQObject &Obj)
{
    return static_cast<const TCTLink &>(Obj);
}
TCTSwitch &AsSwitch(TRQObject &Obj)
{
    return static_cast<TCTSwitch &>(Obj);
}
const TCTSwitch &AsSwitch(const TRQObject &Obj)
{
    return static_cast<const TCTSwitch &>(Obj);
}

bool CtiNameChar(char16_t c)
{
    // Printable Latin-1 characters: the gaps leave out the control characters from 127 on, the
    // no-break space (160) and the soft hyphen (173), which could not be told apart or seen in a
    // name.
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 172) || (c >= 174 && c <= 255);
}

bool CtiKeyChar(char16_t c)
{
    // ASCII letters, digits and the underscore. Link names take just these; node names and
    // addresses add a few punctuation marks of their own.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
}

QString LinkNames(const TCTIEngine &Engine)
{
    // Joins the names in the order of the engine's list. With links A, B (deleted) and C, a live
    // engine gives "A, C" and a deleted one "A, B, C".
    QStringList names;
    // A link deleted on its own is no longer the engine's: its name goes at once, as it does once saved (a
    // deleted engine shows the links it takes with it).
    for (TRQObject *l : Engine.Links())
        if (!l->IsDeleted() || Engine.IsDeleted())
            names << l->GuiName();
    return names.join(QStringLiteral(", "));
}

// The display-name rule of an object.
bool NameRule(const QString &Name, QString &Err)
{
    return TRQObject::ValidGuiName(Name, Err);
}

// A link's object is valid: its name and, by its switch's type, its addresses.
bool LinkValid(const TCTLink &Link)
{
    // A link without a switch fails at once, since the switch's type decides about the addresses.
    if (!TCTLink::ValidGuiName(Link.GuiName()) || !Link.Switch())
        return false;
    // A switch without a type passes here: the missing type is counted against the switch itself
    // in CheckValidity.
    const TSwitchType *type = Link.Switch()->SwitchType();
    if (!type || !type->HasLinkAddresses())
        return true;
    // When the type needs addresses, both hosts and both ports must be there; one of the two pairs
    // is not enough.
    if (type->NeedsAddresses())
        return IsValidDomain(Link.GetHost(1)) && IsValidDomain(Link.GetHost(2)) && Link.GetPort(1) > 0 &&
               Link.GetPort(2) > 0;
    // Optional addresses: an empty host is fine, but one that was filled in must be well formed.
    for (int i : {1, 2}) {
        if (!Link.GetHost(i).isEmpty() && !IsValidDomain(Link.GetHost(i)))
            return false;
    }
    return true;
}

// Some object of the list passes Pred.
bool AnyOf(const TRQObjectList &List, const std::function<bool(const TRQObject *)> &Pred)
{
    // Stops at the first hit; an empty list gives false.
    for (TRQObject *o : List)
        if (Pred(o))
            return true;
    return false;
}

QString PortText(int Port)
{
    // A port of 0 stands for "not set" and shows as an empty cell, which the port column's rule
    // and MoveToFirstEmptyCell both rely on.
    return Port > 0 ? QString::number(Port) : QString();
}

// The warnings that offer to type again.
QMessageBox::StandardButtons RetryCancel(const TRQObject &, const QString &)
{
    return QMessageBox::Retry | QMessageBox::Cancel;
}

// The splitter beside the picture: its handle shows an arrow in its middle, the second of the form's
// arrows while the picture is collapsed to no width, else the first.
class TCtiSplitterHandle : public QSplitterHandle
{
public:
    // The arrow list is borrowed, not owned, and is read at every paint, so it has to outlive the
    // handle.
    TCtiSplitterHandle(Qt::Orientation Orientation, QSplitter *Parent, const TImageList *Arrows)
        : QSplitterHandle(Orientation, Parent), FArrows(Arrows)
    {
    }

protected:
    void paintEvent(QPaintEvent *Event) override
    {
        QSplitterHandle::paintEvent(Event);
        // Size 0 belongs to the picture, the splitter's first widget. value(0) also yields 0 while
        // the splitter has no widgets yet.
        const bool collapsed = splitter()->sizes().value(0) == 0;
        const QPixmap arrow = FArrows->Image(collapsed ? 1 : 0);
        if (arrow.isNull())
            return;
        QPainter p(this);
        p.drawPixmap((width() - arrow.width()) / 2, (height() - arrow.height()) / 2, arrow);
    }

private:
    const TImageList *FArrows;
};

class TCtiSplitter : public QSplitter
{
public:
    TCtiSplitter(QWidget *Parent, const TImageList *Arrows) : QSplitter(Qt::Horizontal, Parent), FArrows(Arrows)
    {
        // Widens the handle where the style's own is too narrow for the arrow: an image 4 pixels
        // wide asks for at least 8.
        setHandleWidth(std::max(handleWidth(), Arrows->ImageSize().width() + 4));
    }

protected:
    // QSplitter calls this when a widget is added, thus after the constructor has set FArrows.
    QSplitterHandle *createHandle() override { return new TCtiSplitterHandle(orientation(), this, FArrows); }

private:
    const TImageList *FArrows;
};

// Three small triangles pointing left (towards the picture: closing it) or right (opening it again).
QPixmap SplitterArrow(bool Right)
{
    QPixmap pixmap(4, 30);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 80, 80));
    // Runs for y = 6, 12 and 18. Each triangle is 6 pixels high, so the three fill 6 to 24 and
    // leave 6 pixels free above and below in the 30 pixel image.
    for (int y = 6; y < 24; y += 6) {
        if (Right)
            p.drawPolygon(QPolygon({QPoint(0, y), QPoint(0, y + 6), QPoint(3, y + 3)}));
        else
            p.drawPolygon(QPolygon({QPoint(3, y), QPoint(3, y + 6), QPoint(0, y + 3)}));
    }
    return pixmap;
}

} // namespace

// ---- TCtiPicture ----------------------------------------------------------------------------------------

void TCtiPicture::SetImage(const QImage &Image)
{
    FImage = Image;
    update();
}

void TCtiPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The image may be smaller than the widget or missing, so the background is painted first. The
    // image goes to the top left corner unscaled; DrawPicture has already shrunk it to fit.
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!FImage.isNull())
        p.drawImage(QPoint(0, 0), FImage);
}

void TCtiPicture::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // The shrink factor depends on the widget's size, so the form draws the picture anew on this
    // signal.
    emit Resized();
}

// ---- TCTIEngineForm -------------------------------------------------------------------------------------

TCTIEngineForm::TCTIEngineForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CTIEngineForm"));
    setWindowTitle(QStringLiteral("Switches for server based CTI"));
    resize(900, 640);
    // These lists hold what the grids show, apart from the system's own lists. Sorting is switched
    // off so that rows come in the order in which the fill methods add them.
    FEngineRows = std::make_unique<TRQObjectList>();
    FLinkRows = std::make_unique<TRQObjectList>();
    FSwitchRows = std::make_unique<TRQObjectList>();
    for (TRQObjectList *l : {FEngineRows.get(), FLinkRows.get(), FSwitchRows.get()})
        l->SetSorted(false);

    auto *layout = new QVBoxLayout(pnlMain);
    splMain = new QSplitter(Qt::Vertical, pnlMain);
    splMain->setObjectName(QStringLiteral("splMain"));
    layout->addWidget(splMain);

    auto *top = new QWidget(splMain);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    lblEngines = new QLabel(QStringLiteral("CTI Engines and links"), top);
    topLayout->addWidget(lblEngines);
    splTop = new QSplitter(Qt::Horizontal, top);
    splTop->setObjectName(QStringLiteral("splTop"));
    topLayout->addWidget(splTop, 1);
    rqgEngines = new TRQGridFrame(splTop);
    rqgEngines->setObjectName(QStringLiteral("rqgEngines"));
    rqgLinks = new TRQGridFrame(splTop);
    rqgLinks->setObjectName(QStringLiteral("rqgLinks"));

    // The arrows go in before the splitter is made, because its constructor takes the handle width
    // from the image size of this list.
    ilArrows.Add(QStringLiteral("close"), SplitterArrow(false));
    ilArrows.Add(QStringLiteral("open"), SplitterArrow(true));
    splBottom = new TCtiSplitter(splMain, &ilArrows);
    splBottom->setObjectName(QStringLiteral("splBottom"));
    imgLinks = new TCtiPicture(splBottom);
    imgLinks->setObjectName(QStringLiteral("imgLinks"));
    auto *switches = new QWidget(splBottom);
    auto *swLayout = new QVBoxLayout(switches);
    swLayout->setContentsMargins(0, 0, 0, 0);
    lblSwitches = new QLabel(QStringLiteral("Switches"), switches);
    swLayout->addWidget(lblSwitches);
    rqgSwitches = new TRQGridFrame(switches);
    rqgSwitches->setObjectName(QStringLiteral("rqgSwitches"));
    swLayout->addWidget(rqgSwitches, 1);
    splTop->setSizes({450, 450});
    splBottom->setSizes({350, 550});
    connect(imgLinks, &TCtiPicture::Resized, this, [this] { ScheduleDraw(); });
    connect(splMain, &QSplitter::splitterMoved, this, [this] { ScheduleDraw(); });
    // Repaints the handle too, since its arrow changes when the picture is collapsed or opened.
    // Handle 1 is the one between the first and second widget; Qt keeps handle 0 hidden.
    connect(splBottom, &QSplitter::splitterMoved, this, [this] {
        splBottom->handle(1)->update();
        ScheduleDraw();
    });

    // DrawPicture measures and paints with the font of imgLinks, so setting it here sizes the
    // boxes as well as the text.
    QFont small = font();
    small.setPointSize(7);
    imgLinks->setFont(small);
    FTextHeight = QFontMetrics(small).height();

    for (TRQGridFrame *g : {rqgEngines, rqgLinks, rqgSwitches}) {
        g->SetShowObjectState(true);
        g->SetButtonsMode(gbmOpen);
    }
    // The links come before the switches: BuildSwitches wraps the edit query of the links grid and
    // must find the handler that is in place once the links' binding exists.
    BuildEngines();
    BuildLinks();
    BuildSwitches();

    // Save has put the edited rows back when it returns false; the modal result is then reset to 0
    // so that OK does not count as done.
    SetClickHandler(btnOK, [this] {
        if (!Save())
            SetModalResult(0);
    });
}

// Detaches the grids and bindings from the row lists by hand. The lists are members and are
// destroyed right after this body, while the grids are child widgets that live on until the base
// class destructor; without this they would point to lists already gone.
TCTIEngineForm::~TCTIEngineForm()
{
    for (TRQGridFrame *g : {rqgEngines, rqgLinks, rqgSwitches}) {
        g->HideEditor();
        g->Clear();
    }
    FEngineBinding->SetList(nullptr);
    FLinkBinding->SetList(nullptr);
    FSwitchBinding->SetList(nullptr);
}

void TCTIEngineForm::BuildEngines()
{
    edtEngineName = new QLineEdit(rqgEngines);
    edtEngineName->setObjectName(QStringLiteral("edtEngineName"));
    KeepTypedChars(edtEngineName, CtiNameChar, true);
    edtNodeName = new QLineEdit(rqgEngines);
    edtNodeName->setObjectName(QStringLiteral("edtNodeName"));
    SetHint(edtNodeName, QStringLiteral("Enter the name of the CTI Engine node\ne.g. \"node@engine\""));
    // This filter limits the characters only. Whether the whole text is a node name is decided by
    // IsValidEmailAddress, here for the colour while typing and again in the column's rule.
    KeepTypedChars(edtNodeName, [](char16_t c) {
        return c == u'-' || c == u'.' || c == u'/' || c == u'@' || CtiKeyChar(c);
    }, true);
    connect(edtNodeName, &QLineEdit::textChanged, this,
            [this](const QString &Text) { SetErrorColor(edtNodeName, !IsValidEmailAddress(Text)); });
    for (QWidget *w : {static_cast<QWidget *>(edtEngineName), static_cast<QWidget *>(edtNodeName)})
        w->hide();

    FEngineBinding = new TListEditor(rqgEngines);
    // A null result means that no row can be created, which is the case without a system and in
    // read-only mode.
    FEngineBinding->CreateObject = [this]() -> TRQObject * {
        return FSystem && !FReadOnly ? new TCTIEngine(0, QString(), QString(), FSystem) : nullptr;
    };
    FEngineBinding->CanDelete = [this](const TRQObject &o) { return !FReadOnly && !o.IsDeleted(); };
    // An engine marked deleted frees its new links: the links grid lets go of them first.
    FEngineBinding->BeforeDelete = [this](TRQObject &) {
        // The rows are dropped now, while the links still exist; the refill waits in the event
        // loop and reads the engine's list after the delete is through.
        FLinkRows->Clear();
        FLinkBinding->Fill(true);
        ScheduleLinkRefill();
    };
    FEngineBinding->FreeObject = [this](TRQObject *o) { FreeLinkedObject(o); };

    TEditorColumn name = GuiNameColumn(QStringLiteral("CTI Engine name"));
    name.Editor = edtEngineName;
    name.Required = true;
    name.CanEdit = [this](const TRQObject &) { return !FReadOnly; };
    // Two checks with texts of their own: first the form of the name, then its uniqueness among
    // all engines of the system.
    name.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        QString err;
        if (!NameRule(v, err)) {
            Err = QStringLiteral("%1 contains invalid text.").arg(QStringLiteral("CTI Engine name")) +
                  QLatin1Char(' ') + err;
            return false;
        }
        if (!FSystem->Engines().UniqueGuiName(&o, v)) {
            Err = QStringLiteral("The name already exists.");
            return false;
        }
        return true;
    };
    // Name and node name send the cursor to each other while the partner is empty. A new engine
    // named first goes on to column 1; when the node name is written, the name is already there
    // and nothing more opens.
    name.Write = [this](TRQObject &o, const QString &v) {
        o.SetGuiName(v);
        if (o.IsNew() && o.Value().isEmpty())
            rqgEngines->EditLater(&o, 1);
    };

    TEditorColumn node = ValueColumn(QStringLiteral("Node name"));
    node.Editor = edtNodeName;
    node.Required = true;
    node.CheckEmptyLeave = true;
    // The node name can be typed only while the engine is new; once it is stored the cell is
    // fixed, unlike the name and the check box.
    node.CanEdit = [this](const TRQObject &o) { return !FReadOnly && o.IsNew(); };
    node.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        if (!v.isEmpty() && IsValidEmailAddress(v))
            return true;
        Err = QStringLiteral("Please enter a valid node name.");
        return false;
    };
    node.RefuseButtons = RetryCancel;
    node.Write = [this](TRQObject &o, const QString &v) {
        o.SetValue(v);
        if (o.GuiName().isEmpty())
            rqgEngines->EditLater(&o, 0);
    };

    TEditorColumn active = CheckBoxColumn(
        QStringLiteral("Activated"), [](const TRQObject &o) { return AsEngine(o).IsActive(); },
        [](TRQObject &o, bool Checked) { AsEngine(o).SetIsActive(Checked); });
    active.CanEdit = [this](const TRQObject &) { return !FReadOnly; };
    active.Align = Qt::AlignCenter;

    TEditorColumn links = ReadOnlyColumn(QStringLiteral("Links"), [](const TRQObject &o) { return LinkNames(AsEngine(o)); });
    links.Elastic = 1;
    // The order matters: EditLater addresses the name as column 0 and the node name as column 1.
    FEngineBinding->SetColumns({name, node, active, links});
    FEngineBinding->SetList(FEngineRows.get());
    // Runs after a change in the grid: the OK button depends on validity, and the picture shows
    // name, state and activation of the engines.
    FEngineBinding->OnChanged = [this] {
        CheckValidity();
        ScheduleDraw();
    };
    // The links grid shows the links of the selected engine, so a new selection refills it, and
    // the picture moves its highlight.
    rqgEngines->OnSelChanged = [this](TRQGridFrame *) {
        FillLinks();
        ScheduleDraw();
    };
    // A stored engine deleted: its links show as deleted; a deleted one is never brought back.
    TDelEvent bindingDel = rqgEngines->OnDel();
    // The binding's own handler is kept and called first. A call with Query set merely asks, so
    // the links are refilled only for the deletion itself.
    rqgEngines->SetOnDel([this, bindingDel](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        bindingDel(Sender, ARow, Query, Action);
        if (!Query)
            ScheduleLinkRefill();
    });
}

void TCTIEngineForm::BuildLinks()
{
    // The name column has two editors, this list and the plain edit below; LinkNameEditor picks
    // one of them per cell.
    cbLink = new QComboBox(rqgLinks);
    cbLink->setObjectName(QStringLiteral("cbLink"));
    SetHint(cbLink, QStringLiteral("Enter the name of the link"));
    edtLinkName = new QLineEdit(rqgLinks);
    edtLinkName->setObjectName(QStringLiteral("edtLinkName"));
    edtLinkName->setMaxLength(15);
    SetHint(edtLinkName, QStringLiteral("Enter the name of the link"));
    KeepTypedChars(edtLinkName, CtiKeyChar, true);
    cbSwitch = new QComboBox(rqgLinks);
    cbSwitch->setObjectName(QStringLiteral("cbSwitch"));
    edtLinkIP = new QLineEdit(rqgLinks);
    edtLinkIP->setObjectName(QStringLiteral("edtLinkIP"));
    KeepTypedChars(edtLinkIP, [](char16_t c) { return c == u'.' || CtiKeyChar(c); }, true);
    sedLinkPort = new TSpinEdit(rqgLinks);
    sedLinkPort->setObjectName(QStringLiteral("sedLinkPort"));
    sedLinkPort->SetMinValue(1);
    sedLinkPort->SetMaxValue(CtiMaxPort);
    for (QWidget *w : std::initializer_list<QWidget *>{cbLink, edtLinkName, cbSwitch, edtLinkIP, sedLinkPort})
        w->hide();

    FLinkBinding = new TListEditor(rqgLinks);
    // No link is made without a live engine to belong to or a switch to point at. The engine is
    // set before the link is handed over, because the name rule looks for duplicates among that
    // engine's links.
    FLinkBinding->CreateObject = [this]() -> TRQObject * {
        TCTIEngine *engine = SelectedEngine();
        if (!FSystem || FReadOnly || !engine || engine->IsDeleted() || cbSwitch->count() == 0)
            return nullptr;
        auto *link = new TCTLink(0, FSystem, QString());
        link->SetEngine(engine);
        return link;
    };
    FLinkBinding->CanDelete = [this](const TRQObject &o) { return !FReadOnly && !o.IsDeleted(); };
    FLinkBinding->FreeObject = [this](TRQObject *o) {
        // The engine is read before the delete, as the link cannot be asked afterwards; its row
        // lists the link names and has to lose this one.
        const TCTIEngine *engine = AsLink(*o).Engine();
        delete o;
        RefreshEngineRow(engine);
        // The layout is decided from the rows in the grid, so the check waits until the current
        // handler has finished with this row.
        QTimer::singleShot(0, this, [this] { UpdateLinkLayout(); });
    };
    FLinkBinding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        if (ACol == 0)
            return LinkNameEditor(&o);
        if (ACol == 1) {
            // The list is rebuilt just before it opens, so switches renamed or deleted meanwhile
            // are right. A link whose switch is no longer offered starts on the first entry. The
            // null returned below leaves the column's own editor in use.
            RebuildSwitchChoice();
            const int index = cbSwitch->findText(AsLink(o).Switch() ? AsLink(o).Switch()->GuiName() : QString());
            cbSwitch->setCurrentIndex(index < 0 ? 0 : index);
        }
        return nullptr;
    };
    // Starts with name and switch alone; FillLinks changes to six columns once the system turns
    // out to have links with addresses.
    SetLinkColumns(false);
    FLinkBinding->SetList(FLinkRows.get());
    FLinkBinding->OnChanged = [this] {
        // The engine's row names its links: a link deleted (or put back) changes it.
        RefreshEngineRow(SelectedEngine());
        CheckValidity();
        ScheduleDraw();
    };
    rqgLinks->OnSelChanged = [this](TRQGridFrame *) { ScheduleDraw(); };
}

// Defines the columns anew: name and switch, and with Six also host and port for primary and
// standby, as columns 2 to 5. FillLinks and UpdateLinkLayout fill the grid again after calling
// this.
void TCTIEngineForm::SetLinkColumns(bool Six)
{
    FSixColumns = Six;
    TEditorColumn name = GuiNameColumn(QStringLiteral("Link name"));
    name.Editor = edtLinkName;
    name.Required = true;
    name.CanEdit = [this](const TRQObject &o) { return LinkEditable(o); };
    // A name taken by another link of the engine only informs: the old name stays.
    name.RefuseButtons = [](const TRQObject &o, const QString &v) {
        return TCTLink::ValidGuiName(v) ? QMessageBox::StandardButtons(QMessageBox::Ok) : RetryCancel(o, v);
    };
    name.Rule = [](const TRQObject &o, const QString &v, QString &Err) {
        QString err;
        if (!TCTLink::ValidGuiName(v, err)) {
            Err = err + QLatin1Char('\n') + QStringLiteral("Please enter a valid link name.");
            return false;
        }
        const TCTIEngine *engine = AsLink(o).Engine();
        if (engine) {
            // The edited link is skipped, so confirming an unchanged name passes. The comparison
            // is case-sensitive: "main" is allowed beside "Main". Links of other engines may bear
            // the same name.
            for (TRQObject *l : engine->Links()) {
                if (l != &o && l->GuiName() == v) {
                    Err = QStringLiteral("Link \"%1\" is already in use by CTI Engine \"%2\".").arg(v, engine->GuiName());
                    return false;
                }
            }
        }
        return true;
    };
    name.Write = [this](TRQObject &o, const QString &v) {
        TCTLink &link = AsLink(o);
        // A link without a switch is one just created by typing in the name cell; this must be
        // read before the switch is set below.
        const bool made = link.Switch() == nullptr;
        link.SetGuiName(v);
        if (made) {
            // A new link on the blank row: the switch of the first link of that name, else the first switch.
            TCTSwitch *pbx = nullptr;
            for (TRQObject *l : FSystem->Links()) {
                if (l != &o && l->GuiName() == v && AsLink(*l).Switch()) {
                    pbx = AsLink(*l).Switch();
                    break;
                }
            }
            if (!pbx && cbSwitch->count() > 0)
                pbx = static_cast<TCTSwitch *>(cbSwitch->itemData(0).value<void *>());
            link.SetSwitch(pbx);
            // The switch was only preselected, so its cell opens for a choice; with a single
            // switch there is nothing to choose.
            if (cbSwitch->count() > 1)
                rqgLinks->EditLater(&o, 1);
            // A switch with addresses needs the host and port columns. They are added later,
            // because rebuilding the columns here would pull the grid away from under the running
            // edit.
            if (link.HasAddresses() && !FSixColumns)
                QTimer::singleShot(0, this, [this] { UpdateLinkLayout(); });
        } else {
            MoveToFirstEmptyCell(&o);
        }
        RefreshEngineRow(link.Engine());
    };

    TEditorColumn pbx;
    pbx.Caption = QStringLiteral("Switch");
    pbx.Editor = cbSwitch;
    pbx.Required = true;
    // With six columns the stretching passes to the standby port, the last one.
    pbx.Elastic = Six ? 0 : 1;
    pbx.Text = [](const TRQObject &o) { return TRQObject::SafeGuiName(AsLink(o).Switch()); };
    pbx.CanEdit = [this](const TRQObject &o) { return LinkEditable(o); };
    pbx.Write = [this](TRQObject &o, const QString &v) {
        TCTLink &link = AsLink(o);
        TCTSwitch *chosen = nullptr;
        // The cell hands over text, so the switch is found again through the combo box entry. A
        // text that matches no entry leaves the link as it was.
        for (int i = 0; i < cbSwitch->count(); ++i) {
            if (cbSwitch->itemText(i) == v)
                chosen = static_cast<TCTSwitch *>(cbSwitch->itemData(i).value<void *>());
        }
        if (!chosen)
            return;
        link.SetSwitch(chosen);
        // The switch was chosen first on the blank row, so the link needs a name. It borrows one
        // from another engine's link to the same switch, if this engine does not use it yet: with
        // "L1" leading from engine A to PBX1, a new link from B to PBX1 becomes "L1".
        if (link.GuiName().isEmpty()) {
            TCTIEngine *engine = link.Engine();
            const QStringList unused = UnusedLinkNames(engine);
            QString name;
            for (TRQObject *l : FSystem->Links()) {
                const TCTLink &other = AsLink(*l);
                if (&other != &link && other.Switch() == chosen && other.Engine() != engine &&
                    unused.contains(other.GuiName())) {
                    name = other.GuiName();
                    break;
                }
            }
            if (name.isEmpty()) {
                // Nothing to borrow: a numbered name is made, with the test passing over numbers
                // the engine already uses. The name cell opens afterwards so that it can be
                // replaced.
                name = NextFreeNumberedName(
                    QStringLiteral("_NewLink_"),
                    [engine](const QString &n) {
                        return engine &&
                               AnyOf(engine->Links(), [&n](const TRQObject *l) { return l->GuiName() == n; });
                    },
                    1);
            }
            link.SetGuiName(name);
            rqgLinks->EditLater(&o, 0);
        }
        RefreshEngineRow(link.Engine());
        // Queued before the jump below, so the address columns are there by the time
        // MoveToFirstEmptyCell looks for an empty cell.
        QTimer::singleShot(0, this, [this] { UpdateLinkLayout(); });
        if (link.NeedsAddresses())
            MoveToFirstEmptyCell(&o);
    };
    std::vector<TEditorColumn> columns{name, pbx};
    if (Six) {
        // Index 1 is the primary and 2 the standby address. The handlers capture the index by
        // value, since they run long after this loop.
        for (int index : {1, 2}) {
            const QString which = index == 1 ? QStringLiteral("Primary") : QStringLiteral("Standby");
            TEditorColumn host;
            host.Caption = QStringLiteral("IP address") + QStringLiteral(" (") + which + QLatin1Char(')');
            host.Editor = edtLinkIP;
            host.Text = [index](const TRQObject &o) {
                return AsLink(o).HasAddresses() ? AsLink(o).GetHost(index) : QString();
            };
            // The cells exist for every row once there are six columns, but they are editable only
            // where the switch's type has addresses; elsewhere they stay empty.
            host.CanEdit = [this](const TRQObject &o) { return LinkEditable(o) && AsLink(o).HasAddresses(); };
            host.RequiredFor = [](const TRQObject &o) { return AsLink(o).NeedsAddresses(); };
            host.RefuseButtons = RetryCancel;
            host.Rule = [](const TRQObject &o, const QString &v, QString &Err) {
                // An empty address is refused only where the type needs one; a filled one must be
                // well formed in either case.
                const bool ok = AsLink(o).NeedsAddresses() ? IsValidDomain(v) : (v.isEmpty() || IsValidDomain(v));
                if (!ok)
                    Err = QStringLiteral("Please enter a valid IP address.");
                return ok;
            };
            host.Write = [this, index](TRQObject &o, const QString &v) {
                AsLink(o).SetHost(index, v);
                if (AsLink(o).NeedsAddresses())
                    MoveToFirstEmptyCell(&o);
            };
            TEditorColumn port;
            port.Caption = QStringLiteral("Port number") + QStringLiteral(" (") + which + QLatin1Char(')');
            port.Editor = sedLinkPort;
            port.Align = Qt::AlignRight;
            port.Text = [index](const TRQObject &o) {
                return AsLink(o).HasAddresses() ? PortText(AsLink(o).GetPort(index)) : QString();
            };
            port.CanEdit = host.CanEdit;
            port.RequiredFor = host.RequiredFor;
            // An empty port is 0: allowed unless the switch's type needs the addresses.
            port.Rule = [caption = port.Caption](const TRQObject &o, const QString &v, QString &Err) {
                if (v.trimmed().isEmpty()) {
                    if (!AsLink(o).NeedsAddresses())
                        return true;
                    Err = QStringLiteral("Missing value for %1").arg(caption);
                    return false;
                }
                // A number past the edit's limits is refused without a text of its own: the binding names
                // the limit.
                bool ok = false;
                // Text that is no number fails as well as one out of range: "abc" and "70000" are
                // both refused, "5060" passes.
                const int n = v.trimmed().toInt(&ok);
                return ok && n >= 1 && n <= CtiMaxPort;
            };
            // An empty other port takes the same number.
            port.Write = [this, index](TRQObject &o, const QString &v) {
                TCTLink &link = AsLink(o);
                const int value = v.trimmed().toInt();
                link.SetPort(index, value);
                // 3 - index is the other port: 1 gives 2 and 2 gives 1. Typing 5060 as primary
                // with no standby port sets both to 5060, while a standby port of 5070 stays.
                if (link.GetPort(3 - index) <= 0)
                    link.SetPort(3 - index, value);
                MoveToFirstEmptyCell(&o);
            };
            if (index == 2)
                port.Elastic = 1;
            columns.push_back(host);
            columns.push_back(port);
        }
    }
    // An open editor belongs to a cell of the old layout, so it is closed before the columns
    // change.
    rqgLinks->HideEditor();
    FLinkBinding->SetColumns(columns);
    // The blank row has no link yet: its name editor is chosen for the selected engine.
    TCellEditEvent bindingEdit = rqgLinks->OnEditCell();
    rqgLinks->SetOnEditCell([this, bindingEdit](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        if (bindingEdit)
            bindingEdit(Sender, ACol, ARow, Editor);
        if (ACol == 0 && Editor && !Sender->RQObjects(ARow))
            Editor = LinkNameEditor(nullptr);
    });
    // Before the first fill no widths are set here, as FillAll does it then. Later the new columns
    // are fitted, or get the stored shares if there are any.
    if (FFitted && !FStoredWidths)
        rqgLinks->FitColumns(true, true);
    else if (FFitted)
        ApplyLinkWidths();
}

void TCTIEngineForm::ApplyLinkWidths()
{
    // Turns stored shares into pixels: 0.25 of a grid 800 wide gives 200. The lower bound of 100
    // keeps the columns usable while the grid is not laid out yet.
    const int client = std::max(100, rqgLinks->Grid()->viewport()->width());
    if (FSixColumns) {
        // Five widths for six columns: the last is elastic and takes what is left. With no stored
        // shares for this layout the loop does nothing.
        for (int c = 0; c < 5 && c < FLinkFractions.size(); ++c)
            rqgLinks->SetColWidth(c, int(FLinkFractions.at(c) * client));
    } else {
        rqgLinks->SetColWidth(0, int(FLinkFirstFraction * client));
    }
}

void TCTIEngineForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // Runs the pending layout now, so that the splitters have their real size when the stored one
    // is applied.
    if (QLayout *l = layout())
        l->activate();
    ApplyStoredSplits();
    // The links' kept widths are shares of the grid's width, known only now.
    if (FStoredWidths && FFitted)
        ApplyLinkWidths();
}

void TCTIEngineForm::ApplyStoredSplits()
{
    // Gives the first panel its stored size and the second the rest, which keeps at least 50
    // pixels. Of 900 pixels, a stored 350 gives 350 and 550, a stored 880 gives 850 and 50. A
    // First of 0 leaves the sizes alone.
    const auto split = [](QSplitter *Splitter, int First, int Extent) {
        const QList<int> sizes = Splitter->sizes();
        const int total = sizes.size() >= 2 ? sizes.at(0) + sizes.at(1) : Extent;
        if (First > 0 && total > 0)
            Splitter->setSizes({std::min(First, std::max(0, total - 50)), std::max(50, total - First)});
    };
    split(splTop, FSplits[0], splTop->width());
    split(splMain, FSplits[1], splMain->height());
    split(splBottom, FSplits[2], splBottom->width());
    // The sizes are used up: showing the window again must not undo what the user has since
    // dragged.
    FSplits[0] = FSplits[1] = FSplits[2] = 0;
}

TFormData *TCTIEngineForm::GetFormData()
{
    // The data object is created on the first call and reused afterwards, so values not written
    // below keep their last state.
    if (!FormData())
        NewFormData(new TMyFormData);
    if (auto *my = dynamic_cast<TMyFormData *>(FormData())) {
        const auto widths = [](TRQGridFrame *Grid) {
            QList<int> list;
            for (int c = 0; c < Grid->ColCount(); ++c)
                list << Grid->ColWidth(c);
            return list;
        };
        my->EnginesWidth = splTop->sizes().value(0);
        my->TopHeight = splMain->sizes().value(0);
        my->PictureWidth = splBottom->sizes().value(0);
        my->EngineWidths = widths(rqgEngines);
        my->EnginesBar = rqgEngines->ButtonsMode();
        // At least 1, as the widths are divided by it.
        const double client = std::max(1, rqgLinks->Grid()->viewport()->width());
        // Only the layout on screen can be measured; the value for the other one stays as last
        // stored. A column of 200 in a grid of 800 is kept as 0.25, so it scales with the window.
        if (FSixColumns) {
            my->LinkFractions.clear();
            for (int c = 0; c < 5; ++c)
                my->LinkFractions << rqgLinks->ColWidth(c) / client;
        } else {
            my->LinkFirstFraction = rqgLinks->ColWidth(0) / client;
        }
        my->LinksBar = rqgLinks->ButtonsMode();
        my->SwitchWidths = widths(rqgSwitches);
        my->SwitchesBar = rqgSwitches->ButtonsMode();
    }
    return TStandardForm::GetFormData();
}

void TCTIEngineForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // Also null for data of another type; the form then keeps its built-in sizes.
    auto *my = dynamic_cast<TMyFormData *>(Data);
    if (!my)
        return;
    // Before the window is shown the splitters do not have their extent yet: sizes given then would be
    // stretched with the window later, the first panel taking most of the growth.
    FSplits[0] = my->EnginesWidth;
    FSplits[1] = my->TopHeight;
    FSplits[2] = my->PictureWidth;
    // A visible window has its extent and takes the sizes now; otherwise showEvent applies them.
    if (isVisible())
        ApplyStoredSplits();
    const auto apply = [](TRQGridFrame *Grid, const QList<int> &Widths) {
        // Stops at the shorter of the two, so a stored list with more or fewer columns than the
        // grid does no harm.
        for (int c = 0; c < Widths.size() && c < Grid->ColCount(); ++c)
            Grid->SetColWidth(c, Widths.at(c));
    };
    apply(rqgEngines, my->EngineWidths);
    apply(rqgSwitches, my->SwitchWidths);
    FLinkFractions = my->LinkFractions;
    FLinkFirstFraction = my->LinkFirstFraction;
    // The engines' widths serve as the mark for all three grids: if there are any, FillAll does
    // not fit the columns to their contents.
    FStoredWidths = !my->EngineWidths.isEmpty();
    if (FStoredWidths && FFitted)
        ApplyLinkWidths();
    rqgEngines->SetButtonsMode(TGridButtonsMode(my->EnginesBar));
    rqgLinks->SetButtonsMode(TGridButtonsMode(my->LinksBar));
    rqgSwitches->SetButtonsMode(TGridButtonsMode(my->SwitchesBar));
}

void TCTIEngineForm::BuildSwitches()
{
    edtSwitchName = new QLineEdit(rqgSwitches);
    edtSwitchName->setObjectName(QStringLiteral("edtSwitchName"));
    SetHint(edtSwitchName, QStringLiteral("Enter the name of the switch"));
    KeepTypedChars(edtSwitchName, CtiNameChar, true);
    cbSwitchType = new QComboBox(rqgSwitches);
    cbSwitchType->setObjectName(QStringLiteral("cbSwitchType"));
    SetHint(cbSwitchType, QStringLiteral("Select the appropriate type for this switch"));
    cbSwitchGroup = new QComboBox(rqgSwitches);
    cbSwitchGroup->setObjectName(QStringLiteral("cbSwitchGroup"));
    // Editable, so that a new network name can be typed. This has to come before the next line,
    // because a combo box that is not editable has no line edit.
    cbSwitchGroup->setEditable(true);
    cbSwitchGroup->lineEdit()->setMaxLength(16);
    for (QWidget *w : std::initializer_list<QWidget *>{edtSwitchName, cbSwitchType, cbSwitchGroup})
        w->hide();

    FSwitchBinding = new TListEditor(rqgSwitches);
    FSwitchBinding->CreateObject = [this]() -> TRQObject * {
        // A new switch starts without a type; the name column's Write gives it the first one.
        return FSystem && !FReadOnly ? new TCTSwitch(0, FSystem, static_cast<TSwitchType *>(nullptr), QString())
                                     : nullptr;
    };
    // A switch that a location uses cannot be deleted here; the picture shows such switches with a
    // solid border and the others with a dotted one.
    FSwitchBinding->CanDelete = [this](const TRQObject &o) {
        return !FReadOnly && !o.IsDeleted() && !AsSwitch(o).UsedByLocation();
    };
    // A switch marked deleted frees its new links: the links grid lets go of them first.
    FSwitchBinding->BeforeDelete = [this](TRQObject &) {
        FLinkRows->Clear();
        FLinkBinding->Fill(true);
        ScheduleLinkRefill();
    };
    FSwitchBinding->FreeObject = [this](TRQObject *o) { FreeLinkedObject(o); };
    FSwitchBinding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        if (ACol != 1)
            return nullptr;
        const TCTSwitch &pbx = AsSwitch(o);
        cbSwitchType->clear();
        QStringList descriptions;
        for (TRQObject *t : FSystem->GetSwitchTypes()) {
            // A switch that already has links may only change to a type that allows links, so
            // other types are left out of its list.
            if (!pbx.Links().IsEmpty() && !static_cast<TSwitchType *>(t)->Linkable())
                continue;
            cbSwitchType->addItem(t->GuiName(), QVariant::fromValue(static_cast<void *>(t)));
            descriptions << t->GuiName();
        }
        int index = pbx.SwitchType()
                        ? cbSwitchType->findData(QVariant::fromValue(static_cast<void *>(pbx.SwitchType())))
                        : -1;
        // No type yet, or one that was filtered out above: the preselection is the type name
        // closest to the switch's name, or the first entry while the switch has no name.
        if (index < 0)
            index = pbx.GuiName().isEmpty() ? 0 : ClosestMatch(pbx.GuiName(), descriptions, true);
        cbSwitchType->setCurrentIndex(index);
        return nullptr;
    };

    TEditorColumn name = GuiNameColumn(QStringLiteral("Name"));
    name.Editor = edtSwitchName;
    name.Required = true;
    name.CanEdit = [this](const TRQObject &) { return !FReadOnly; };
    name.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        QString err;
        if (NameRule(v, err))
            return true;
        Err = err + QLatin1Char('\n') + QStringLiteral("Please enter a valid switch name.");
        return false;
    };
    name.RefuseButtons = RetryCancel;
    name.Write = [this](TRQObject &o, const QString &v) {
        TCTSwitch &pbx = AsSwitch(o);
        pbx.SetGuiName(v);
        // A new switch gets the first type at once, so it does not stay without one if the user
        // goes no further, and the type cell opens for the real choice.
        if (pbx.IsNew() && !pbx.SwitchType() && FSystem->GetSwitchTypes().Count() > 0) {
            pbx.SetSwitchType(FSystem->GetSwitchTypes().GetItem(0));
            rqgSwitches->EditLater(&o, 1);
        }
        // The links show the switch's name and cbSwitch offers it, so a new name has to reach
        // both.
        FLinkBinding->Refresh();
        RebuildSwitchChoice();
    };

    TEditorColumn type;
    type.Caption = QStringLiteral("Type");
    type.Editor = cbSwitchType;
    type.Required = true;
    type.Text = [](const TRQObject &o) { return TRQObject::SafeGuiName(AsSwitch(o).SwitchType()); };
    type.CanEdit = [this](const TRQObject &) { return !FReadOnly; };
    // Shared by the two ways of writing a type. Without a match the old type stays. A new type can
    // bring or remove addresses and change whether the switch may be linked, hence the work on the
    // links grid.
    const auto typeChosen = [this](TRQObject &o, TSwitchType *t) {
        if (t)
            AsSwitch(o).SetSwitchType(t);
        RebuildSwitchChoice();
        FLinkBinding->Refresh();
        QTimer::singleShot(0, this, [this] { UpdateLinkLayout(); });
    };
    type.Write = [this, typeChosen](TRQObject &o, const QString &v) {
        TSwitchType *chosen = nullptr;
        for (TRQObject *t : FSystem->GetSwitchTypes())
            if (t->GuiName() == v) {
                chosen = static_cast<TSwitchType *>(t);
                break;
            }
        typeChosen(o, chosen);
    };
    // The chosen item's type itself: types of equal names stay apart.
    type.WriteItem = [typeChosen](TRQObject &o, const QVariant &Item) {
        // The entry was stored as a TRQObject pointer in the type list, so the void pointer goes
        // back to that type first and then down to TSwitchType.
        typeChosen(o, static_cast<TSwitchType *>(static_cast<TRQObject *>(Item.value<void *>())));
    };

    TEditorColumn group;
    group.Caption = QStringLiteral("PBX network name");
    group.Editor = cbSwitchGroup;
    group.Elastic = 1;
    group.Text = [](const TRQObject &o) { return AsSwitch(o).PbxNetworkName(); };
    group.CanEdit = [this](const TRQObject &) { return !FReadOnly; };
    group.Rule = [](const TRQObject &, const QString &v, QString &Err) { return v.isEmpty() || NameRule(v, Err); };
    group.Write = [this](TRQObject &o, const QString &v) {
        QString name = v;
        bool listed = false;
        // Upper and lower case do not make a new network: typing "north" where "North" is listed
        // stores "North". This keeps one spelling, which matters because DrawPicture groups the
        // switches by exact comparison.
        for (int i = 0; i < cbSwitchGroup->count(); ++i) {
            if (cbSwitchGroup->itemText(i).compare(v, Qt::CaseInsensitive) == 0) {
                name = cbSwitchGroup->itemText(i);
                listed = true;
                break;
            }
        }
        AsSwitch(o).SetPbxNetworkName(name);
        // A new name joins the list, so the next switch can pick it without a reload.
        if (!listed && !name.isEmpty())
            cbSwitchGroup->addItem(name);
    };
    FSwitchBinding->SetColumns({name, type, group});
    FSwitchBinding->SetList(FSwitchRows.get());
    FSwitchBinding->OnChanged = [this] {
        CheckValidity();
        ScheduleDraw();
    };
    rqgSwitches->OnSelChanged = [this](TRQGridFrame *) { ScheduleDraw(); };
    // "Type" and "PBX network name" only on a row with a switch.
    TEditQueryEvent bindingQuery = rqgSwitches->OnEditQuery();
    // The blank row accepts input in the name column only; the switch comes into being there and
    // the other cells have nothing to write to before.
    rqgSwitches->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (ACol > 0 && !Sender->RQObjects(ARow))
            CanEdit = false;
    });
    TEditQueryEvent linkQuery = rqgLinks->OnEditQuery();
    // On the blank row a link can start with its name or its switch, columns 0 and 1. The
    // remaining conditions match those under which CreateObject would return null.
    rqgLinks->SetOnEditQuery([this, linkQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (linkQuery)
            linkQuery(Sender, ACol, ARow, CanEdit);
        if (!Sender->RQObjects(ARow) && (ACol > 1 || !SelectedEngine() || cbSwitch->count() == 0 || FReadOnly))
            CanEdit = false;
    });
    // The picture follows the order of the switches' rows.
    rqgSwitches->OnReorder = [this](TRQGridFrame *) { ScheduleDraw(); };
    rqgEngines->OnReorder = [this](TRQGridFrame *) { ScheduleDraw(); };
}

int TCTIEngineForm::Execute(TCTISystem *System)
{
    // The system is used in place, not copied, so it must outlive the dialog. The result is that
    // of exec.
    SetSystem(System);
    return exec();
}

void TCTIEngineForm::SetSystem(TCTISystem *System)
{
    FSystem = System;
    FillAll();
}

void TCTIEngineForm::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    for (TRQGridFrame *g : {rqgEngines, rqgLinks, rqgSwitches}) {
        g->SetReadOnly(Value);
        g->SetBlankRow(!Value);
    }
    // The fill methods and RebuildSwitchChoice set the blank rows by FReadOnly, so everything is
    // filled again with the new value.
    if (FSystem)
        FillAll();
}

TCTIEngine *TCTIEngineForm::SelectedEngine() const
{
    // Null while the cursor is on the blank row or the grid is empty; callers have to expect that.
    TRQObject *o = rqgEngines->RQObject();
    return o ? &AsEngine(*o) : nullptr;
}

void TCTIEngineForm::FillAll()
{
    if (!FSystem)
        return;
    cbSwitchGroup->clear();
    // The empty entry comes first so that a switch can be taken out of its network again.
    cbSwitchGroup->addItem(QString());
    cbSwitchGroup->addItems(FSystem->GetPbxNetworkNames());
    // Engines come before links, because FillLinks asks for the selected engine.
    FillEngines();
    FillSwitches();
    FillLinks();
    // Happens on the first fill only, so later fills, such as the one after saving, leave the
    // widths as the user set them.
    if (!FFitted) {
        // Without stored widths the columns start fitted.
        FFitted = true;
        if (!FStoredWidths) {
            for (TRQGridFrame *g : {rqgEngines, rqgLinks, rqgSwitches})
                g->FitColumns(true, true);
        } else {
            ApplyLinkWidths();
        }
    }
    CheckValidity();
    ScheduleDraw();
}

void TCTIEngineForm::FillEngines()
{
    // The list takes the system's own objects, not copies: what the grid edits is what
    // CheckValidity tests and Save stores.
    FEngineRows->Clear();
    for (TRQObject *e : FSystem->Engines())
        FEngineRows->Add(e);
    FEngineBinding->Fill(true);
    rqgEngines->SetBlankRow(!FReadOnly);
}

void TCTIEngineForm::FillSwitches()
{
    FSwitchRows->Clear();
    for (TRQObject *s : FSystem->GetSwitches())
        FSwitchRows->Add(s);
    FSwitchBinding->Fill(true);
    rqgSwitches->SetBlankRow(!FReadOnly);
}

void TCTIEngineForm::FillLinks()
{
    if (!FSystem)
        return;
    // The editor may still stand on a link that is about to leave the list.
    rqgLinks->HideEditor();
    FLinkRows->Clear();
    if (TCTIEngine *engine = SelectedEngine()) {
        for (TRQObject *l : engine->Links())
            FLinkRows->Add(l);
    }
    // Looks at the whole system, not just this engine, and only ever widens the layout. Going back
    // to two columns is left to UpdateLinkLayout, which looks at the rows shown.
    if (!FSixColumns && FSystem->HasAddressLinks())
        SetLinkColumns(true);
    FLinkBinding->Fill(true);
    RebuildSwitchChoice();
}

void TCTIEngineForm::RebuildSwitchChoice()
{
    if (!FSystem)
        return;
    cbSwitch->clear();
    QList<TCTSwitch *> offered;
    for (TRQObject *o : FSystem->GetSwitches()) {
        auto *s = static_cast<TCTSwitch *>(o);
        // Deleted and unnamed switches are not offered. One without a type is, as its type may
        // still turn out to allow links.
        if (!s->IsDeleted() && !s->GuiName().isEmpty() && (!s->SwitchType() || s->SwitchType()->Linkable()))
            offered << s;
    }
    // Sorted without regard to case; switches of equal names keep the system's order.
    std::stable_sort(offered.begin(), offered.end(), [](const TCTSwitch *a, const TCTSwitch *b) {
        return a->GuiName().compare(b->GuiName(), Qt::CaseInsensitive) < 0;
    });
    for (TCTSwitch *s : offered)
        cbSwitch->addItem(s->GuiName(), QVariant::fromValue(static_cast<void *>(s)));
    TCTIEngine *engine = SelectedEngine();
    // A new link needs a live engine and at least one switch, so without them the blank row
    // disappears.
    rqgLinks->SetBlankRow(!FReadOnly && cbSwitch->count() > 0 && engine && !engine->IsDeleted());
}

void TCTIEngineForm::UpdateLinkLayout()
{
    bool six = false;
    // Starts after the header rows. A row without a link, such as the blank one, has no object and
    // is passed over. One link with addresses is enough for six columns.
    for (int r = TRQGridFrame::FixedRows(); r < rqgLinks->RowCount(); ++r) {
        if (TRQObject *o = rqgLinks->RQObjects(r); o && AsLink(*o).HasAddresses())
            six = true;
    }
    // Nothing to change in most calls; returning here spares the user a rebuilt grid and a lost
    // cursor.
    if (six == FSixColumns)
        return;
    // Changing the columns refills the grid, so the current link is noted and selected again
    // afterwards.
    TRQObject *current = rqgLinks->RQObject();
    SetLinkColumns(six);
    FLinkBinding->Fill(true);
    RebuildSwitchChoice();
    if (current)
        rqgLinks->GoToObject(current);
}

QWidget *TCTIEngineForm::LinkNameEditor(const TRQObject *Link)
{
    // The names of the system the engine does not use yet: a list of them when there are several, else an
    // empty edit gets the one name, selected.
    const TCTIEngine *engine = Link && AsLink(*Link).Engine() ? AsLink(*Link).Engine() : SelectedEngine();
    const QString name = Link ? Link->GuiName() : QString();
    QStringList unused = UnusedLinkNames(engine);
    unused.sort(Qt::CaseInsensitive);
    QWidget *editor = edtLinkName;
    if (unused.size() > 1) {
        cbLink->clear();
        cbLink->addItems(unused);
        // Editable, since a name outside the list is allowed too.
        cbLink->setEditable(true);
        editor = cbLink;
    }
    // Once the grid has given the editor the cell's text.
    if (name.isEmpty() && !unused.isEmpty()) {
        // The text is tested again when the timer fires, so anything typed or set meanwhile is not
        // overwritten. The editor is the timer's context: if it is destroyed first, the call is
        // dropped.
        QTimer::singleShot(0, editor, [this, editor, first = unused.first()] {
            if (editor == cbLink && cbLink->currentText().isEmpty()) {
                cbLink->setCurrentText(first);
                if (QLineEdit *typed = cbLink->lineEdit())
                    typed->selectAll();
            } else if (editor == edtLinkName && edtLinkName->text().isEmpty()) {
                edtLinkName->setText(first);
                edtLinkName->selectAll();
            }
        });
    }
    return editor;
}

void TCTIEngineForm::MoveToFirstEmptyCell(const TRQObject *Link)
{
    // After the cell's value is in and the layout follows it; an editor opened meanwhile keeps the cursor.
    QTimer::singleShot(0, this, [this, Link] {
        // The row is looked up only now, as rows may have moved since the request; a link that is
        // no longer shown ends it here.
        const int row = rqgLinks->RowOf(Link);
        if (row < TRQGridFrame::FixedRows() || rqgLinks->CurrentEditor())
            return;
        // Goes from left to right, skipping cells that cannot be edited. After the primary address
        // of a new link is entered, this lands on its empty port in column 3.
        for (int c = 0; c < rqgLinks->ColCount(); ++c) {
            if (rqgLinks->Cells(c, row).isEmpty() && rqgLinks->CanEditCell(c, row)) {
                rqgLinks->GoToCell(c, row);
                return;
            }
        }
    });
}

void TCTIEngineForm::RefreshEngineRow(const TRQObject *Engine)
{
    // Null is allowed: the callers pass the selected engine or a link's engine, and either may be
    // missing.
    if (Engine)
        FEngineBinding->RefreshObject(Engine);
}

bool TCTIEngineForm::LinkEditable(const TRQObject &Obj) const
{
    const TCTLink &link = AsLink(Obj);
    // Only a link not yet stored can be edited. To change a stored one, the user deletes it and
    // makes a new one.
    if (FReadOnly || !link.IsNew() || !SelectedEngine() || cbSwitch->count() == 0)
        return false;
    return !(link.Engine() && link.Engine()->IsDeleted()) && !(link.Switch() && link.Switch()->IsDeleted());
}

QStringList TCTIEngineForm::UnusedLinkNames(const TCTIEngine *Engine) const
{
    QStringList names;
    if (!FSystem)
        return names;
    // Collects each name of the system's links once and leaves out those the engine has. If A has
    // L1 and L2 and B has L1, the result for B is L2. Links marked deleted still count while they
    // are in the engine's list, and without an engine all names are unused.
    for (TRQObject *l : FSystem->Links()) {
        const QString name = l->GuiName();
        if (name.isEmpty() || names.contains(name))
            continue;
        const bool used =
            Engine && AnyOf(Engine->Links(), [&name](const TRQObject *o) { return o->GuiName() == name; });
        if (!used)
            names << name;
    }
    return names;
}

// Finds out whether OK may be pressed. The bits tell where something is wrong: 1 for engines, 2
// for links, 4 for switches, so 5 means an engine and a switch. It goes through the system's
// lists, not the grids, so links of engines not selected count as well.
void TCTIEngineForm::CheckValidity()
{
    quint8 bits = 0;
    if (FSystem) {
        // Stored objects left untouched are not tested, so old data that breaks a rule does not
        // block saving other changes; neither do objects on their way out.
        const auto pending = [](const TRQObject *o) { return (o->IsNew() || o->IsChanged()) && !o->IsDeleted(); };
        for (int i = FSystem->Engines().Count() - 1; i >= 0; --i) {
            const TRQObject *e = FSystem->Engines().GetRQObject(i);
            if (pending(e) && (!TRQObject::ValidGuiName(e->GuiName()) || !IsValidEmailAddress(e->Value())))
                bits |= 1;
        }
        for (int i = FSystem->Links().Count() - 1; i >= 0; --i) {
            const TCTLink *l = FSystem->Links().GetItem(i);
            if (pending(l) && !LinkValid(*l))
                bits |= 2;
        }
        for (int i = FSystem->GetSwitches().Count() - 1; i >= 0; --i) {
            const TCTSwitch *s = FSystem->GetSwitches().GetItem(i);
            if (pending(s) && (!TRQObject::ValidGuiName(s->GuiName()) || !s->SwitchType()))
                bits |= 4;
        }
    }
    FValidity = bits;
    btnOK->setEnabled(bits == 0);
}

void TCTIEngineForm::ScheduleDraw()
{
    // Many changes in one event lead to one drawing: while a call is waiting, further requests are
    // dropped. DrawPicture resets the flag as its first step.
    if (FDrawPending)
        return;
    FDrawPending = true;
    QTimer::singleShot(0, this, [this] { DrawPicture(); });
}

void TCTIEngineForm::FreeLinkedObject(TRQObject *Obj)
{
    // An engine or a switch takes its links with it: the links grid lets go of them first.
    FLinkRows->Clear();
    FLinkBinding->Fill(true);
    delete Obj;
    ScheduleLinkRefill();
}

void TCTIEngineForm::ScheduleLinkRefill()
{
    if (FRefillPending)
        return;
    FRefillPending = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the work, so that a request made during the refill gets a run of its own.
        FRefillPending = false;
        FillLinks();
        // The engines' rows list their link names, which the deletion may have changed.
        FEngineBinding->Refresh();
        CheckValidity();
        ScheduleDraw();
    });
}

int TCTIEngineForm::EngineTop(const TCTIEngine *Engine) const
{
    // Works on the order DrawPicture has just collected from the grid; -1 means that the engine
    // has no row there.
    const int i = int(FEngineOrder.indexOf(Engine));
    if (i < 0)
        return -1;
    // Centres the shorter column against the longer one. With 2 engines and 5 switches the shift
    // is 3 * 25 / 2 = 37, so the second engine starts at 2 + 37 + 25 = 64.
    const int shift = FSwitchOrder.size() > FEngineOrder.size()
                          ? int(FSwitchOrder.size() - FEngineOrder.size()) * CtiRowHeight / 2
                          : 0;
    return 2 + shift + i * CtiRowHeight;
}

int TCTIEngineForm::SwitchTop(const TCTSwitch *Switch) const
{
    const int i = int(FSwitchOrder.indexOf(Switch));
    if (i < 0)
        return -1;
    // The mirror image of EngineTop: at most one of the two columns is shifted. With 4 engines and
    // 1 switch, the switch starts at 2 + 37 = 39.
    const int shift = FEngineOrder.size() > FSwitchOrder.size()
                          ? int(FEngineOrder.size() - FSwitchOrder.size()) * CtiRowHeight / 2
                          : 0;
    return 2 + shift + i * CtiRowHeight;
}

void TCTIEngineForm::DrawPicture()
{
    FDrawPending = false;
    ++FDrawCount;
    FEngineOrder.clear();
    FSwitchOrder.clear();
    if (!FSystem) {
        imgLinks->SetImage(QImage());
        return;
    }
    // The boxes follow the rows as sorted in the grids, not the system's order; rows without an
    // object are left out.
    for (int r = TRQGridFrame::FixedRows(); r < rqgEngines->RowCount(); ++r)
        if (TRQObject *o = rqgEngines->RQObjects(r))
            FEngineOrder << o;
    for (int r = TRQGridFrame::FixedRows(); r < rqgSwitches->RowCount(); ++r)
        if (TRQObject *o = rqgSwitches->RQObjects(r))
            FSwitchOrder << o;

    const QFont font = imgLinks->font();
    const QFontMetrics fm(font);
    const int h = fm.height();
    FTextHeight = h;
    int engineW = 0, switchW = 0;
    for (const TRQObject *e : FEngineOrder)
        engineW = std::max(engineW, fm.horizontalAdvance(e->GuiName()));
    for (const TRQObject *s : FSwitchOrder)
        switchW = std::max(switchW, fm.horizontalAdvance(s->GuiName()));
    const int rows = int(std::max(FEngineOrder.size(), FSwitchOrder.size()));
    const int height = rows * CtiRowHeight + 4;
    const int engineCol = engineW + 6;
    const int switchCol = switchW + 6;
    // The gap between the columns is half the height, so the slanting lines do not get too steep
    // as rows are added. Four rows give a height of 104 and a gap of 52; with names 80 and 60
    // pixels wide the total is 86 + 52 + 66 + 4 = 208.
    const int width = engineCol + height / 2 + switchCol + 4;
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB888);
    const QColor window = ColorToQColor(clWindow);
    const QColor highlight = ColorToQColor(clHighlight);
    const QColor highlightText = ColorToQColor(clHighlightText);
    image.fill(window);
    // At most 23 pixels, so that boxes of neighbouring rows do not touch even with a large font.
    const int boxH = std::min(h + 6, CtiRowHeight - 2);
    const int engineRight = 2 + engineCol;
    const int switchLeft = width - 2 - switchCol;

    QPainter p(&image);
    p.setFont(font);
    // The PBX networks, while the switches are sorted by their network name.
    if (rqgSwitches->Sorted() && rqgSwitches->SortColumn() == 2) {
        int i = 0;
        while (i < FSwitchOrder.size()) {
            const QString net = AsSwitch(*const_cast<TRQObject *>(FSwitchOrder[i])).PbxNetworkName();
            // Extends j to the last switch of the same network: North, North, South gives the runs
            // 0 to 1 and 2 to 2. Switches without a network get no frame.
            int j = i;
            while (j + 1 < FSwitchOrder.size() &&
                   AsSwitch(*const_cast<TRQObject *>(FSwitchOrder[j + 1])).PbxNetworkName() == net)
                ++j;
            if (!net.isEmpty()) {
                const int top = SwitchTop(&AsSwitch(*const_cast<TRQObject *>(FSwitchOrder[i]))) - 1;
                const int bottom = SwitchTop(&AsSwitch(*const_cast<TRQObject *>(FSwitchOrder[j]))) + boxH + 1;
                const QRect frame(switchLeft - 3, top, switchCol + 4, bottom - top);
                p.setPen(ColorToQColor(BlendColors(clWindow, clWindowText, 200)));
                p.setBrush(ColorToQColor(BlendColors(clWindow, clWindowText, 240)));
                p.drawRoundedRect(frame, 6, 6);
                // The network's name needs room between the boxes. With a text height of 12 the
                // limit is 37: one switch makes a frame of 20 and stays without a name, two make
                // 45 and get it.
                if (frame.height() > h + CtiRowHeight) {
                    QFont big = font;
                    big.setPixelSize(std::max(6, 22 - h));
                    p.setFont(big);
                    p.setPen(ColorToQColor(BlendColors(clWindow, clWindowText, 160)));
                    p.drawText(frame, Qt::AlignCenter, net);
                    p.setFont(font);
                }
            }
            i = j + 1;
        }
    }
    const TRQObject *selEngine = rqgEngines->RQObject();
    const TRQObject *selSwitch = rqgSwitches->RQObject();
    const TRQObject *selLink = rqgLinks->RQObject();
    // Links: the deleted ones first, the selected one underlaid.
    QList<const TCTLink *> links;
    for (TRQObject *o : FSystem->Links()) {
        const TCTLink *l = &AsLink(*o);
        // Both ends must be set and have a box, as EngineTop and SwitchTop would give -1
        // otherwise.
        if (l->Engine() && l->Switch() && FEngineOrder.contains(l->Engine()) && FSwitchOrder.contains(l->Switch()))
            links << l;
    }
    // Live links are drawn last and so stay on top where lines cross.
    std::stable_partition(links.begin(), links.end(), [](const TCTLink *l) { return l->IsDeleted(); });
    // Qt allows one active painter per image, and the code below opens another and hands the image
    // itself to DrawSmoothLine. The painter begins again after the loop.
    p.end();
    for (const TCTLink *l : links) {
        const int y1 = EngineTop(l->Engine()) + boxH / 2;
        const int y2 = SwitchTop(l->Switch()) + boxH / 2;
        // The line runs from the engine's box level to the edge of its column, slants over the
        // gap, then runs level to the switch's box. Boxes are as wide as their names, so both ends
        // are worked out per link.
        const int x0 = 2 + fm.horizontalAdvance(l->Engine()->GuiName()) + 6;
        const int x3 = width - 2 - (fm.horizontalAdvance(l->Switch()->GuiName()) + 6);
        if (l == selLink) {
            QPainter hp(&image);
            hp.setRenderHint(QPainter::Antialiasing);
            QPen pen(l->IsDeleted() ? ColorToQColor(BlendColors(GetObjectTextColour(l, false), clHighlight, 200))
                                    : highlight,
                     5);
            hp.setPen(pen);
            hp.drawPolyline(QPolygon({QPoint(x0, y1), QPoint(engineRight, y1), QPoint(switchLeft, y2),
                                      QPoint(x3, y2)}));
        }
        const TColor colour = GetObjectTextColour(l, false);
        DrawSmoothLine(x0, y1, engineRight, y1, colour, image);
        DrawSmoothLine(engineRight, y1, switchLeft, y2, colour, image);
        DrawSmoothLine(switchLeft, y2, x3 + 1, y2, colour, image);
    }
    p.begin(&image);
    // begin resets the painter, so the font has to be set again.
    p.setFont(font);
    const QColor anchorFill(255, 213, 215);
    const QColor anchorBorder(125, 0, 195);
    // A link marked deleted does not count, so the anchor takes the colours of an unlinked object
    // as soon as its last link is deleted.
    const auto hasLiveLink = [](const TLinkedObj &o) {
        return AnyOf(o.Links(), [](const TRQObject *l) { return !l->IsDeleted(); });
    };
    for (const TRQObject *o : FEngineOrder) {
        const TCTIEngine &e = AsEngine(*o);
        const int w = fm.horizontalAdvance(e.GuiName()) + 6;
        const QRect box(2, EngineTop(&e), w, boxH);
        QColor fill = o == selEngine ? highlight : window;
        if (!e.IsActive())
            fill = ColorToQColor(BlendColors(o == selEngine ? clHighlight : clWindow, clBtnFace, 127));
        const QColor text = o == selEngine ? highlightText : ColorToQColor(GetObjectTextColour(o, false));
        p.setPen(ColorToQColor(GetObjectTextColour(o, false)));
        p.setBrush(fill);
        p.drawRoundedRect(box, 4, 4);
        p.setPen(text);
        // The name keeps clear of the anchor on the box's right side.
        p.drawText(box.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, e.GuiName());
        // A square of 7 pixels centred on the box's right edge, where the lines arrive.
        const QRect anchor(box.right() - 3, box.center().y() - 3, 7, 7);
        if (hasLiveLink(e)) {
            p.setPen(ColorToQColor(GetObjectTextColour(o, false)));
            p.setBrush(window);
        } else {
            p.setPen(anchorBorder);
            p.setBrush(anchorFill);
        }
        // Qt draws the outline of a rectangle one pixel beyond its width and height, hence the
        // reduction by one.
        p.drawRect(anchor.adjusted(0, 0, -1, -1));
    }
    for (const TRQObject *o : FSwitchOrder) {
        const TCTSwitch &s = AsSwitch(*o);
        const int w = fm.horizontalAdvance(s.GuiName()) + 6;
        const QRect box(width - 2 - w, SwitchTop(&s), w, boxH);
        bool linkedToSelected = false;
        for (TRQObject *l : s.Links())
            if (!l->IsDeleted() && AsLink(*l).Engine() == selEngine && selEngine)
                linkedToSelected = true;
        QColor fill = window;
        // The selected switch wins over the paler mark for switches linked to the selected engine.
        if (o == selSwitch)
            fill = highlight;
        else if (linkedToSelected)
            fill = ColorToQColor(BlendColors(clHighlight, clWindow, 64));
        QPen border(ColorToQColor(GetObjectTextColour(o, false)));
        if (!s.UsedByLocation())
            border.setStyle(Qt::DotLine);
        p.setPen(border);
        p.setBrush(fill);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(o == selSwitch ? highlightText : ColorToQColor(GetObjectTextColour(o, false)));
        // The name keeps clear of the anchor on the box's left side.
        p.drawText(box.adjusted(0, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter, s.GuiName());
        // A type that cannot be linked gets no anchor. A missing type counts as linkable, as in
        // RebuildSwitchChoice.
        if (!s.SwitchType() || s.SwitchType()->Linkable()) {
            const QRect anchor(box.left() - 3, box.center().y() - 3, 7, 7);
            if (hasLiveLink(s)) {
                p.setPen(ColorToQColor(GetObjectTextColour(o, false)));
                p.setBrush(window);
            } else {
                p.setPen(anchorBorder);
                p.setBrush(anchorFill);
            }
            p.drawRect(anchor.adjusted(0, 0, -1, -1));
        }
    }
    p.end();
    FFullPicture = image;

    // Too large for the control: shrunk by the smallest whole factor that fits.
    FShrinkFactor = 1;
    const QSize room = imgLinks->size();
    // Skipped while the control has no area, for instance when the picture is collapsed; opening
    // it resizes the control and draws again.
    if (room.width() > 0 && room.height() > 0 && (image.width() > room.width() || image.height() > room.height())) {
        int k = 2;
        // An image of 500 by 300 in a room of 200 by 200 fails with 2 (250 wide) and fits with 3
        // (166 by 100).
        while (image.width() / k > room.width() || image.height() / k > room.height())
            ++k;
        FShrinkFactor = k;
        QImage small(std::max(1, image.width() / k), std::max(1, image.height() / k), QImage::Format_RGB888);
        small.fill(window);
        ShrinkBitmap(image, small, k);
        imgLinks->SetImage(small);
        return;
    }
    imgLinks->SetImage(image);
}

bool TCTIEngineForm::Save()
{
    // Text still in an open editor is taken over first; otherwise the last entry would be missing
    // from the save.
    for (TRQGridFrame *g : {rqgEngines, rqgLinks, rqgSwitches})
        g->CommitEditor();
    if (!FSystem)
        return true;
    // The save frees what the server removed: no row may hold it by then.
    TRQObject *engine = rqgEngines->RQObject();
    for (TRQGridFrame *g : {rqgEngines, rqgLinks, rqgSwitches}) {
        g->HideEditor();
        g->Clear();
    }
    // The row lists hold the same objects as the grids, so they are emptied along with them before
    // the save can free any.
    FEngineRows->Clear();
    FLinkRows->Clear();
    FSwitchRows->Clear();
    try {
        FSystem->SaveToDB();
    } catch (const std::exception &e) {
        // A refused save frees nothing: everything shows again as edited.
        FillAll();
        if (engine) {
            rqgEngines->GoToObject(engine);
            // FillAll filled the links for whichever engine was current then; after going back to
            // the noted one they are read again.
            FillLinks();
        }
        ShowInfo(CtiSaveFailed.arg(GetExceptionMessage(e)));
        DrawPicture();
        return false;
    }
    // The grids are still empty at this point and now show what the save has left in the system.
    FillAll();
    return true;
}
