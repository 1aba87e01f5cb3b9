// The offers panel of the proactive web rules editor: the offer forms of the current rule, their routing
// and the connector between them.

#include "proactivefrm.h"
#include "proactivefrmparts.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "shell/core/colour.h"
#include "channels/proactiveweb.h"
#include "model/entrance.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "shell/kit/screenguard.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/prefixedit.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace ProactiveParts;

namespace {

// The pictures of the rule types: 0 callback, 1 e-mail, 2 chat.
QIcon RuleTypeIcon(int Index)
{
    // The service pictures of the program: the callback clock, the envelope and the speech bubble.
    const QString name = Index == 2 ? QStringLiteral("75") : Index == 1 ? QStringLiteral("61") : QStringLiteral("68");
    // The program's own icon list comes first. When there is no list, or the list has no entry of
    // that name, a standard icon of the Qt style is returned, so the caller gets an icon either
    // way.
    if (const TIconList *icons = IconList(); icons && icons->ilIcons.IndexOf(name) >= 0)
        return QIcon(icons->ilIcons.Image(icons->ilIcons.IndexOf(name)));
    return QApplication::style()->standardIcon(Index == 2   ? QStyle::SP_MessageBoxInformation
                                               : Index == 1 ? QStyle::SP_DirIcon
                                                            : QStyle::SP_DialogYesButton);
}

// The destination grid: the type's picture over its name, dimmed unless the rule offers that type.
class TDestinationGridFrame : public TRQGridFrame
{
public:
    using TRQGridFrame::TRQGridFrame;
    // Set by SetUpOffers and asked at each painting of the type cell, so the picture follows the
    // current rule without being told of changes. While it is unset the picture is dimmed.
    std::function<bool(const TOfferDestination &)> Offered;

    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        // The inherited drawing comes first, because the picture is painted over the finished
        // cell.
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        // Header rows stand for no destination, so they are left with what the base class drew.
        const auto *dst = ARow >= FixedRows() ? static_cast<const TOfferDestination *>(RQObjects(ARow)) : nullptr;
        if (ACol != 0 || !dst)
            return;
        // The picture is at most 16 pixels high and leaves a pixel free above and below in a low
        // row: a cell 14 high gets a picture of 12, a cell 22 high one of 16 with 3 pixels above
        // it.
        const int side = std::min(16, Option.rect.height() - 2);
        const QRect box(Option.rect.right() - side - 2, Option.rect.top() + (Option.rect.height() - side) / 2, side, side);
        const bool on = Offered && Offered(*dst);
        RuleTypeIcon(dst->DestinationType() == otChat ? 2 : 0)
            .paint(Painter, box, Qt::AlignCenter, on ? QIcon::Normal : QIcon::Disabled);
    }
};

// The splitter between the offer forms and their routing draws the connector on its handle.
class TOfferSplitterHandle : public QSplitterHandle
{
public:
    // The form pointer is only kept for painting; the handle belongs to its splitter and does not
    // own the form.
    TOfferSplitterHandle(Qt::Orientation Orientation, QSplitter *Parent, TProactiveForm *Form)
        : QSplitterHandle(Orientation, Parent), FForm(Form)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The base class is not called, so the usual grip is not drawn. The strip is filled with
        // the window colour first, and that is what remains when PaintConnector finds nothing to
        // connect.
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        if (FForm)
            FForm->PaintConnector(painter, rect());
    }

private:
    TProactiveForm *FForm;
};

// Exists so that its handle is a TOfferSplitterHandle. Qt asks for a handle when a widget is
// added, not while the splitter is being constructed, so FForm is set by the time createHandle
// passes it on.
class TOfferSplitter : public QSplitter
{
public:
    TOfferSplitter(QWidget *Parent, TProactiveForm *Form) : QSplitter(Qt::Horizontal, Parent), FForm(Form)
    {
        // Wider than a usual handle, as the connector's curve has to fit between the two panes.
        setHandleWidth(28);
    }

protected:
    QSplitterHandle *createHandle() override { return new TOfferSplitterHandle(orientation(), this, FForm); }

private:
    TProactiveForm *FForm;
};

} // namespace

// ---- The offers panel ----------------------------------------------------------------------------------

QList<int> TProactiveForm::FormRowCombos() const
{
    // The order given here becomes the row order of the forms grid when ShowChatFirst fills it.
    // Only the two single offers change places; the combined one stays on top and the two entrance
    // kinds at the bottom.
    return FChatFirst ? QList<int>{ocChatCb, ocChat, ocCb, ocEntr, ocNoEntr}
                      : QList<int>{ocChatCb, ocCb, ocChat, ocEntr, ocNoEntr};
}

// An index in this list is also the row of that type below the header of the destination grid. The
// selection handler and ConnectorTarget find their rows through it, so the grid must be filled in
// exactly this order.
QList<int> TProactiveForm::DestinationRowTypes() const
{
    return FChatFirst ? QList<int>{otChat, otCallback} : QList<int>{otCallback, otChat};
}

// Builds the controls first, then the row lists, then the two grid bindings that use both. FRules
// must exist already, since the constraint choices are read from it here. The grids get their rows
// later, from ShowChatFirst.
void TProactiveForm::SetUpOffers()
{
    auto *offers = new QHBoxLayout(pnlOffers);
    offers->setContentsMargins(0, 0, 0, 0);
    sptOffer = new TOfferSplitter(pnlOffers, this);
    sptOffer->setObjectName(QStringLiteral("sptOffer"));
    // Neither side can be dragged shut, so both ends of the connector keep a place on the screen.
    sptOffer->setChildrenCollapsible(false);
    offers->addWidget(sptOffer);

    // Created before pnlOfferDetail and so the first pane of the splitter. The handle between the
    // two is therefore handle(1), the number used wherever the connector is repainted or measured.
    pnlForms = new QWidget(sptOffer);
    pnlForms->setObjectName(QStringLiteral("pnlForms"));
    auto *forms = new QVBoxLayout(pnlForms);
    forms->setContentsMargins(2, 2, 2, 2);
    auto *lblOffers = new QLabel(QStringLiteral("Offers"), pnlForms);
    lblOffers->setObjectName(QStringLiteral("lblOffers"));
    forms->addWidget(lblOffers);
    rqgForms = new TRQGridFrame(pnlForms);
    rqgForms->setObjectName(QStringLiteral("rqgForms"));
    forms->addWidget(rqgForms, 1);
    // The cell editors are children of their grid and start hidden; the column definitions below
    // name them as editors.
    edtOfferID = NewEdit(rqgForms, "edtOfferID", 16);
    sedLifetime = NewSpin(rqgForms, "sedLifetime", 1, 65000);
    // Only the offer-id characters, with a beep.
    connect(edtOfferID, &QLineEdit::textEdited, edtOfferID, [this](const QString &Text) {
        // Each character is tested by itself and the rejected ones are dropped, which also covers
        // pasted text. The signal is sent for the user's edits but not for setText, so the
        // correction below does not call this handler again.
        QString kept;
        for (QChar c : Text)
            if (TOfferForm::ValidValue(QString(c)))
                kept += c;
        if (kept != Text) {
            QApplication::beep();
            // The caret is read before setText, which moves it to the end. It goes back by the
            // number of dropped characters: at 4 in a text that loses one character it becomes 3.
            // A result below 0 is raised to 0.
            const int caret = edtOfferID->cursorPosition() - int(Text.size() - kept.size());
            edtOfferID->setText(kept);
            edtOfferID->setCursorPosition(std::max(0, caret));
        }
    });

    pnlOfferDetail = new QWidget(sptOffer);
    pnlOfferDetail->setObjectName(QStringLiteral("pnlOfferDetail"));
    auto *detail = new QVBoxLayout(pnlOfferDetail);
    detail->setContentsMargins(2, 2, 2, 2);
    auto *lblRouting = new QLabel(QStringLiteral("Offer routing and constraints"), pnlOfferDetail);
    lblRouting->setObjectName(QStringLiteral("lblRouting"));
    detail->addWidget(lblRouting);
    auto *destination = new TDestinationGridFrame(pnlOfferDetail);
    // The rule is looked up at each call instead of being captured, so a change of the current
    // rule needs nothing but a repaint.
    destination->Offered = [this](const TOfferDestination &Dst) {
        const TProactiveRule *rule = CurrentRule();
        return rule && !rule->IsDeleted() && rule->HasOffer(Dst.DestinationType());
    };
    rqgDestination = destination;
    rqgDestination->setObjectName(QStringLiteral("rqgDestination"));
    detail->addWidget(rqgDestination);
    // The combo boxes belong to the destination grid and stay hidden until one is needed as a cell
    // editor.
    auto newCombo = [this](const char *Name) {
        auto *combo = new QComboBox(rqgDestination);
        combo->setObjectName(QString::fromLatin1(Name));
        combo->hide();
        return combo;
    };
    cbEntrance = newCombo("cbEntrance");
    cbErrand = newCombo("cbErrand");
    cbDomain = newCombo("cbDomain");
    cbEvalConstr = newCombo("cbEvalConstr");
    sedEvalVal1 = NewSpin(rqgDestination, "sedEvalVal1", 0, 2147483647);
    sedEvalVal1->setProperty("tag", 1);
    sedEvalVal2 = NewSpin(rqgDestination, "sedEvalVal2", 0, 2147483647);
    sedEvalVal2->setProperty("tag", 2);
    // The constraints are the same for both destination types, so this list is filled once. The
    // entrance and queue lists depend on the row and are filled when their editor is asked for.
    // WidenRoutingPane measures the texts added here.
    for (int i = 0; i < FRules->Constraints().Count(); ++i)
        cbEvalConstr->addItem(FRules->Constraints().GetItem(i)->GuiName());
    auto *custom = new QHBoxLayout;
    custom->setSpacing(0);
    auto *lblCustomEntr = new QLabel(QStringLiteral("Custom offer entrance"), pnlOfferDetail);
    lblCustomEntr->setObjectName(QStringLiteral("lblCustomEntr"));
    custom->addWidget(lblCustomEntr);
    custom->addSpacing(4);
    cbCustomEntr = new QComboBox(pnlOfferDetail);
    cbCustomEntr->setObjectName(QStringLiteral("cbCustomEntr"));
    cbCustomEntr->setMinimumContentsLength(20);
    lblCustomEntr->setBuddy(cbCustomEntr);
    custom->addWidget(cbCustomEntr);
    custom->addSpacing(16);
    chChatFirst = new QCheckBox(QStringLiteral("Offer chat before callback"), pnlOfferDetail);
    chChatFirst->setObjectName(QStringLiteral("chChatFirst"));
    custom->addWidget(chChatFirst);
    custom->addStretch(1);
    detail->addLayout(custom);
    detail->addStretch(1);
    // Extra width is shared one to three: of 40 more pixels about 10 go to the forms and 30 to the
    // routing.
    sptOffer->setStretchFactor(0, 1);
    sptOffer->setStretchFactor(1, 3);

    // An empty rule that supplies the rows when there is no current rule or it is deleted, so the
    // grids keep their fixed rows. The edit checks below look at the current rule, which keeps
    // these rows read-only.
    FNoRule = std::make_unique<TProactiveRule>();
    FFormRows = std::make_unique<TRQObjectList>();
    // Sorting is off so that the rows stay in the order in which ShowChatFirst adds them.
    FFormRows->SetSorted(false);
    FDestRows = std::make_unique<TRQObjectList>();
    FDestRows->SetSorted(false);

    // The forms grid: five fixed rows.
    FFormsBinding = new TListEditor(rqgForms);
    // An id typed or removed can change which other controls make sense, so each edit in this grid
    // has the states worked out again.
    FFormsBinding->OnChanged = [this] { UpdateOfferStates(); };
    TEditorColumn kind = ReadOnlyColumn(QStringLiteral("Offer type"), [](const TRQObject &o) { return o.GuiName(); });
    TEditorColumn id;
    id.Caption = QStringLiteral("Offer");
    id.Editor = edtOfferID;
    id.Elastic = 1;
    id.Text = [](const TRQObject &o) { return static_cast<const TOfferForm &>(o).OfferId(); };
    // Without a live current rule the rows belong to the empty rule, and an edit would be written
    // there and lost to the user.
    id.CanEdit = [this](const TRQObject &) { return CurrentRule() && !CurrentRule()->IsDeleted(); };
    // The finished value is checked as a whole, in addition to the filter on single characters
    // while typing.
    id.Rule = [](const TRQObject &, const QString &v, QString &Err) { return TOfferForm::ValidValue(v, Err); };
    id.Write = [](TRQObject &o, const QString &v) { static_cast<TOfferForm &>(o).SetOfferId(v); };
    TEditorColumn life;
    life.Caption = QStringLiteral("Display") + QStringLiteral(" (s)");
    life.Editor = sedLifetime;
    life.Align = Qt::AlignRight;
    // A form without an id is not offered, so its display time is left blank although the form
    // still holds a number.
    life.Text = [](const TRQObject &o) {
        const auto &f = static_cast<const TOfferForm &>(o);
        return f.OfferId().isEmpty() ? QString() : QString::number(f.Lifetime());
    };
    life.CanEdit = [this](const TRQObject &o) {
        return CurrentRule() && !CurrentRule()->IsDeleted() &&
               !static_cast<const TOfferForm &>(o).OfferId().trimmed().isEmpty();
    };
    life.Write = [](TRQObject &o, const QString &v) { static_cast<TOfferForm &>(o).SetLifetime(v.toInt()); };
    // The positions matter elsewhere: column 0 is the kind, 1 the id and 2 the display time, and
    // the header hints, the column fitting and the return to a selected row use these numbers.
    FFormsBinding->SetColumns({kind, id, life});
    FFormsBinding->SetList(FFormRows.get());
    // Deleting clears the id; the row stays.
    rqgForms->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        auto *form = static_cast<TOfferForm *>(Sender->RQObjects(ARow));
        const bool can = form && !form->OfferId().isEmpty() && CurrentRule() && !CurrentRule()->IsDeleted();
        // The handler is called in two ways. With Query set it only says whether deleting is
        // possible and must change nothing; otherwise it carries the deletion out.
        if (Query) {
            Action = can ? daMark : daNone;
            return;
        }
        // The answer is daNone even when the id is cleared below, because the work is done here
        // and the grid must not remove one of its fixed rows.
        Action = daNone;
        if (!can)
            return;
        // The editor is closed first, as it may still show the id that is about to be cleared.
        Sender->HideEditor();
        form->SetOfferId(QString());
        UpdateOfferStates();
    });
    // Header clicks are refused because the row order is given by FormRowCombos and has a meaning
    // of its own.
    rqgForms->OnHeaderClick = [](TRQGridFrame *, int, Qt::KeyboardModifiers, bool, bool &Allow) { Allow = false; };
    rqgForms->OnCellHint = [](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Hint) {
        if (ARow >= TRQGridFrame::FixedRows())
            return;
        const QString text = ACol == 1   ? QStringLiteral("The ID of the offer form")
                             : ACol == 2 ? QStringLiteral("Time until the offer expires (seconds)")
                                         : QString();
        // The text is added on a new line below a hint that is already there, so that neither
        // hides the other.
        if (!text.isEmpty())
            Hint.HintStr = Hint.HintStr.isEmpty() ? text : Hint.HintStr + QLatin1Char('\n') + text;
    };
    // A "Callback" or "Chat" row selects the destination of that type.
    rqgForms->OnSelChanged = [this](TRQGridFrame *Sender) {
        // The connector starts at the selected row, so its handle has to be repainted whenever the
        // selection moves.
        if (sptOffer->count() > 1)
            sptOffer->handle(1)->update();
        // This comes before the return below, because the selection must also fade for rows that
        // lead to no single destination.
        DimDestinationSelection();
        const auto *form = static_cast<const TOfferForm *>(Sender->RQObjects(Sender->Row()));
        if (!form || (form->Combination() != ocCb && form->Combination() != ocChat))
            return;
        const int type = form->Combination() == ocChat ? otChat : otCallback;
        // The list index counts from the first data row, so the header rows are added. With chat
        // first, callback has index 1 and is the second row below the header.
        const int row = int(DestinationRowTypes().indexOf(type)) + TRQGridFrame::FixedRows();
        // ShowChatFirst fills the forms grid before the destination grid, so the row may not exist
        // yet when the selection changes. The column is kept at 1 or more, off the read-only type
        // column.
        if (row < rqgDestination->RowCount())
            rqgDestination->GoToCell(std::max(1, rqgDestination->Col()), row);
    };

    // The destination grid: two fixed rows.
    FDestBinding = new TListEditor(rqgDestination);
    // The rule's own row in the rules list may show something of its destinations, so it is
    // redrawn in whichever of the two grids holds the rule.
    FDestBinding->OnChanged = [this] {
        if (TProactiveRule *rule = CurrentRule())
            (GridOf(rule) == rqgAuto ? FAutoBinding : FDirectBinding)->RefreshObject(rule);
    };
    auto dst = [](const TRQObject &o) -> const TOfferDestination & { return static_cast<const TOfferDestination &>(o); };
    // A destination can be edited only while the current rule is live and has an offer of that
    // type. All editable columns of this grid share the test.
    auto offered = [this, dst](const TRQObject &o) {
        const TProactiveRule *rule = CurrentRule();
        return rule && !rule->IsDeleted() && rule->HasOffer(dst(o).DestinationType());
    };
    TEditorColumn type = ReadOnlyColumn(QStringLiteral("Type"), [](const TRQObject &o) { return o.GuiName(); });
    // Makes a column whose cell shows the name of an object the destination refers to. The helper
    // itself works with references to local variables, but the functions stored in the column hold
    // copies, as they are called long after SetUpOffers has returned.
    auto refColumn = [&](const QString &Caption, QComboBox *Combo, std::function<QString(const TOfferDestination &)> Get,
                         std::function<void(TOfferDestination &, const QString &)> Set) {
        TEditorColumn c;
        c.Caption = Caption;
        c.Editor = Combo;
        c.Text = [dst, Get](const TRQObject &o) { return Get(dst(o)); };
        c.CanEdit = offered;
        c.Write = [Set](TRQObject &o, const QString &v) { Set(static_cast<TOfferDestination &>(o), v); };
        return c;
    };
    // Turns the chosen text back into its object by comparing displayed names without regard to
    // case. The first match wins, so equal names in a list lead to the earlier object. No match
    // gives null, and the setters below then receive null as the new reference.
    auto findIn = [](const TRQObjectList &List, const QString &Text) -> TRQObject * {
        for (TRQObject *obj : List)
            if (obj->GuiName().compare(Text, Qt::CaseInsensitive) == 0)
                return obj;
        return nullptr;
    };
    TEditorColumn entrance = refColumn(
        QStringLiteral("Entrance"), cbEntrance, [](const TOfferDestination &d) { return TRQObject::SafeGuiName(d.Entrance()); },
        [this, findIn](TOfferDestination &d, const QString &v) {
            // The name is searched in the list for this destination type, the same one that
            // EditorFor offers, so an entrance of the other type is not found.
            d.SetEntrance(static_cast<TEntrance *>(findIn(FRules->EntrancesFor(d.DestinationType()), v)));
        });
    TEditorColumn errand = refColumn(
        QStringLiteral("Task type"), cbErrand, [](const TOfferDestination &d) { return TRQObject::SafeGuiName(d.TaskType()); },
        [this, findIn](TOfferDestination &d, const QString &v) {
            d.SetTaskType(static_cast<TTask *>(findIn(FRules->TaskTypes(), v)));
        });
    TEditorColumn domain = refColumn(
        QStringLiteral("Queue or waiting list"), cbDomain,
        [](const TOfferDestination &d) { return TRQObject::SafeGuiName(d.Queue()); },
        [this, findIn](TOfferDestination &d, const QString &v) {
            d.SetQueue(findIn(FRules->DomainsFor(d.DestinationType()), v));
        });
    TEditorColumn constraint = refColumn(
        QStringLiteral("Evaluation constraint"), cbEvalConstr,
        [](const TOfferDestination &d) { return TRQObject::SafeGuiName(d.Constraint()); },
        [this, findIn](TOfferDestination &d, const QString &v) {
            d.SetConstraint(static_cast<TEvalConstraint *>(findIn(FRules->Constraints(), v)));
        });
    // This column takes the width that the others leave, which is why WidenRoutingPane measures it
    // to decide whether the window must grow.
    constraint.Elastic = 1;
    // The loop goes over addresses, because a list of the columns themselves would hold copies and
    // the setting would be lost.
    for (TEditorColumn *c : {&entrance, &errand, &domain, &constraint})
        c->Required = true;
    // Parameter names come from the chosen constraint and are read-only. The index counts from 1,
    // and without a constraint the cell is empty.
    auto param = [dst](int Index) {
        return ReadOnlyColumn(QStringLiteral("Parameter"), [dst, Index](const TRQObject &o) {
            const TEvalConstraint *c = dst(o).Constraint();
            return c ? c->GetParam(Index) : QString();
        });
    };
    // Makes the number that goes with a parameter. It is shown and can be edited only if the
    // constraint names a parameter at that index; a constraint with one parameter leaves the
    // second value blank and locked.
    auto value = [dst, offered](int Index, TSpinEdit *Editor) {
        TEditorColumn c;
        c.Caption = QStringLiteral("Value");
        c.Editor = Editor;
        c.Align = Qt::AlignRight;
        c.Text = [dst, Index](const TRQObject &o) {
            const TEvalConstraint *k = dst(o).Constraint();
            return k && !k->GetParam(Index).isEmpty() ? QString::number(dst(o).ConstrVal(Index)) : QString();
        };
        c.CanEdit = [dst, offered, Index](const TRQObject &o) {
            const TEvalConstraint *k = dst(o).Constraint();
            return offered(o) && k && !k->GetParam(Index).isEmpty();
        };
        c.Write = [Index](TRQObject &o, const QString &v) {
            static_cast<TOfferDestination &>(o).SetConstrVal(Index, v.toInt());
        };
        return c;
    };
    // Other code refers to these columns by number: 1 is the entrance, 3 the queue, 4 the
    // constraint, and 5 to 8 the parameters with their values. A column added or moved here means
    // changing those places too.
    FDestBinding->SetColumns({type, entrance, errand, domain, constraint, param(1), value(1, sedEvalVal1), param(2),
                              value(2, sedEvalVal2)});
    FDestBinding->SetList(FDestRows.get());
    // The two rows are the rule's own destinations: none is deleted.
    FDestBinding->CanDelete = [](const TRQObject &) { return false; };
    // The heading spans four columns from column 5: both parameter names and both values.
    rqgDestination->AddColumnGroup(QStringLiteral("Constraint parameters"), 5, 4);
    // The panel follows a grid's lines switched on or off; neither grid of fixed rows has a find bar (typing
    // would hide its rows).
    for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
        grid->OnGridlineToggle = [this](TRQGridFrame *) { SizeOffersPanel(); };
        grid->SetFindEnabled(false);
    }
    rqgDestination->OnHeaderClick = [](TRQGridFrame *, int, Qt::KeyboardModifiers, bool, bool &Allow) { Allow = false; };
    // The entrance and queue choices of the row's destination type.
    FDestBinding->EditorFor = [this](const TRQObject &Obj, int ACol) -> QWidget * {
        // Only the entrance and the queue need an editor that depends on the row. For other
        // columns null is returned, and they keep the editor named in their definition.
        const auto type = static_cast<const TOfferDestination &>(Obj).DestinationType();
        QComboBox *combo = ACol == 1 ? cbEntrance : ACol == 3 ? cbDomain : nullptr;
        if (!combo)
            return nullptr;
        const TRQObjectList &items = ACol == 1 ? FRules->EntrancesFor(type) : FRules->DomainsFor(type);
        // Filled anew each time, as the callback and the chat row share one combo box but offer
        // different lists.
        combo->clear();
        for (TRQObject *obj : items)
            combo->addItem(obj->GuiName());
        return combo;
    };
    // The type's name and its picture.
    rqgDestination->OnCellMeasure = [](TRQGridFrame *Sender, int ACol, int ARow, QSize &Size) {
        // The 22 pixels hold the picture of up to 16, its 2 pixels of distance from the right edge
        // and 4 more beside the text. A name 60 pixels wide asks for a column of 82.
        if (ACol == 0 && ARow >= TRQGridFrame::FixedRows())
            Size.setWidth(Sender->fontMetrics().horizontalAdvance(Sender->Cells(ACol, ARow)) + 22);
    };
    rqgDestination->OnCellHint = [](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        const auto *d = ARow >= TRQGridFrame::FixedRows() ? static_cast<const TOfferDestination *>(Sender->RQObjects(ARow))
                                                            : nullptr;
        // The constraint column shows only the name, so its value, if there is one, is given in
        // the hint.
        if (ACol == 4 && d && d->Constraint() && !d->Constraint()->Value().isEmpty())
            Hint.HintStr = Hint.HintStr.isEmpty() ? d->Constraint()->Value()
                                                  : Hint.HintStr + QLatin1Char('\n') + d->Constraint()->Value();
    };

    // This signal is sent when the user chooses an entry, not when code sets the index, so showing
    // a rule does not write to it.
    connect(cbCustomEntr, &QComboBox::activated, this, [this](int Index) {
        TProactiveRule *rule = CurrentRule();
        if (!rule || rule->IsDeleted())
            return;
        const QString key = cbCustomEntr->itemData(Index).toString();
        // The item data is the database name stored by FillCustomEntrances, and it is looked up in
        // the same list that filled the combo box.
        rule->SetCustomEntrance(static_cast<TEntrance *>(FRules->Entrances().GetByDBName(key)));
        (GridOf(rule) == rqgAuto ? FAutoBinding : FDirectBinding)->RefreshObject(rule);
        // Takes away the red that marks a missing choice.
        UpdateOfferStates();
    });
    // Uses clicked and not toggled, because setChecked in ShowChatFirst does not send clicked;
    // only the user's action reaches the rule.
    connect(chChatFirst, &QCheckBox::clicked, this, [this](bool Checked) {
        TProactiveRule *rule = CurrentRule();
        if (!rule)
            return;
        rule->SetChatFirst(Checked);
        (GridOf(rule) == rqgAuto ? FAutoBinding : FDirectBinding)->RefreshObject(rule);
        // The rule has its new value by now, and this call puts the rows of both grids into the
        // new order.
        ShowChatFirst(Checked);
    });
}

void TProactiveForm::FillCustomEntrances()
{
    // Clearing and filling move the current index, and no handler should take that for a choice.
    const QSignalBlocker block(cbCustomEntr);
    cbCustomEntr->clear();
    for (TRQObject *obj : FRules->Entrances()) {
        const auto *e = static_cast<const TEntrance *>(obj);
        // An entrance that counts as both chat and e-mail gets the chat picture, and one that is
        // neither gets the callback picture.
        const QIcon icon = RuleTypeIcon(e->ChatEntrance() ? 2 : e->EmailEntrance() ? 1 : 0);
        cbCustomEntr->addItem(icon, e->GuiName(), e->DBName());
    }
    // Adding the first item has made it current. It is deselected so that no entrance seems chosen
    // until OffersRefresh shows the rule's own.
    cbCustomEntr->setCurrentIndex(-1);
}

// Sets the check box and rebuilds both grids in the order it stands for. The rows are the rule's
// own form and destination objects, so an edit in a cell goes straight to the rule.
void TProactiveForm::ShowChatFirst(bool Value)
{
    {
        const QSignalBlocker block(chChatFirst);
        chChatFirst->setChecked(Value);
    }
    // With the same order and rows present there is nothing to rebuild. A caller that needs new
    // rows for another rule has to empty FFormRows first, as OffersRefresh does.
    if (Value == FChatFirst && FFormRows->Count())
        return;
    FChatFirst = Value;
    TProactiveRule *rule = CurrentRule();
    const int formRow = rqgForms->Row();
    // The selection is remembered as the form and not as a row number, because the rows may change
    // places. It must be read before the grids are cleared, and afterwards it serves only to find
    // the row again.
    const auto *selected = static_cast<const TOfferForm *>(rqgForms->RQObjects(formRow));
    for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
        grid->HideEditor();
        grid->Clear();
    }
    FFormRows->Clear();
    FDestRows->Clear();
    if (!rule || rule->IsDeleted())
        rule = FNoRule.get();
    // The two lists decide the row order, so selection and connector stay right only while the
    // same functions are used here.
    for (int combo : FormRowCombos())
        FFormRows->Add(rule->Form(TOfferComboType(combo)));
    for (int type : DestinationRowTypes())
        FDestRows->Add(rule->Destination(TDestinationType(type)));
    FFormsBinding->Fill(true);
    FDestBinding->Fill(true);
    // The form is found again after a mere change of order: a selected callback offer moves from
    // the second row to the third and stays selected. Another rule has other form objects, so
    // nothing is restored then.
    if (selected && rqgForms->RowOf(selected) >= TRQGridFrame::FixedRows())
        rqgForms->GoToCell(1, rqgForms->RowOf(selected));
}

// Shows the current rule in the whole panel. The steps build on one another: the rows first, then
// the custom entrance, then the column widths, and last the states, which read the results of the
// earlier steps.
void TProactiveForm::OffersRefresh()
{
    TProactiveRule *rule = CurrentRule();
    if (rule && rule->IsDeleted())
        rule = nullptr;
    // 1. The order; the rows are given the rule's forms and destinations.
    FFormRows->Clear();
    // The emptied list forces a rebuild even when the new rule has the same order as the one
    // before; otherwise the grids would keep showing the old rule's forms.
    ShowChatFirst(rule ? rule->ChatFirst() : false);
    // 2. The custom entrance.
    {
        const QSignalBlocker block(cbCustomEntr);
        // An entrance that is not in the list gives -1 as well, so it appears as not chosen.
        cbCustomEntr->setCurrentIndex(rule && rule->CustomEntrance() ? cbCustomEntr->findData(rule->CustomEntrance()->DBName())
                                                                      : -1);
    }
    // Fitted to their texts; widths kept from an earlier opening only widen for a longer text.
    auto fit = [this](TRQGridFrame *Grid, const QList<int> &Cols) {
        for (int c : Cols) {
            // Without stored widths a column is fitted outright. With a stored width of 120, a
            // text that needs 150 widens the column to 150, while one that needs 90 leaves it at
            // 120.
            if (!FWidthsStored)
                Grid->FitColumn(c, true, true);
            else if (const int need = Grid->NeededColWidth(c, 0, Grid->RowCount() - 1); need > Grid->ColWidth(c))
                Grid->SetColWidth(c, need);
        }
        // The elastic column comes last, since its width is what the fitted ones leave over.
        Grid->ResizeElasticColumns(-1);
    };
    fit(rqgForms, {0});
    // Column 4, the constraint, is missing here because it is the elastic one.
    fit(rqgDestination, {0, 1, 2, 3, 5, 6, 7, 8});
    // Without a kept size the window grows while the fitted columns leave the constraints too little room.
    if (isVisible() && !HadStoredLayout())
        WidenRoutingPane();
    // Comes last because the red mark depends on the entrance index set above.
    UpdateOfferStates();
}

// Works out what is enabled, marked or dimmed without refilling any rows, so it may run after each
// edit of a cell.
void TProactiveForm::UpdateOfferStates()
{
    const TProactiveRule *rule = CurrentRule();
    const bool live = rule && !rule->IsDeleted();
    // 3. The custom entrance: only with a custom offer with entrance; red while nothing is chosen.
    const bool custom = live && rule->HasCustomEntranceOffer();
    cbCustomEntr->setEnabled(custom);
    if (QWidget *label = pnlOfferDetail->findChild<QLabel *>(QStringLiteral("lblCustomEntr")))
        label->setEnabled(custom);
    // The mark is tied to the same condition as the enabling, so a combo box that is not needed is
    // not shown in red.
    SetErrorColor(cbCustomEntr, custom && cbCustomEntr->currentIndex() < 0);
    // 4. Chat first: only when both are offered.
    const bool both = live && (!rule->Form(ocChatCb)->OfferId().isEmpty() ||
                               (!rule->Form(ocCb)->OfferId().isEmpty() && !rule->Form(ocChat)->OfferId().isEmpty()));
    // The combined offer alone is enough, and so are a callback and a chat offer together. With
    // only a callback id set there is no order to choose and the box is disabled.
    chChatFirst->setEnabled(both);
    // Whether a cell can be edited or shows a value depends on the ids, so both grids are
    // refreshed after any change.
    FFormsBinding->Refresh();
    FDestBinding->Refresh();
    DimDestinationSelection();
    if (sptOffer->count() > 1)
        sptOffer->handle(1)->update();
    if (live)
        (GridOf(rule) == rqgAuto ? FAutoBinding : FDirectBinding)->RefreshObject(rule);
}

void TProactiveForm::DimDestinationSelection()
{
    // The destination selection at full strength only for a routed offer (callback, chat or both) with an
    // id; faded completely otherwise. The destination grid shows its own selection while it has the focus.
    if (const QWidget *focus = QApplication::focusWidget(); focus && rqgDestination->isAncestorOf(focus))
        return;
    const auto *form = static_cast<const TOfferForm *>(rqgForms->RQObjects(rqgForms->Row()));
    const bool routed = form && !form->OfferId().isEmpty() &&
                        (form->Combination() == ocCb || form->Combination() == ocChat || form->Combination() == ocChatCb);
    // 0 shows the selection in full and 255 fades it out. The two offers with and without
    // entrance, and a form with no id, point at no destination row and so get 255.
    rqgDestination->SetDimSelection(routed ? 0 : 255);
}

// ---- The connector --------------------------------------------------------------------------------------

QColor TProactiveForm::ConnectorOutline(const QPalette &Palette)
{
    const TColor highlight = QColorToColor(Palette.color(QPalette::Highlight));
    const TColor splitter = QColorToColor(Palette.color(QPalette::Window));
    // When the highlight colour is too close to the window colour behind the band, the outline
    // would hardly show. It is then mixed with the button text colour; otherwise the plain
    // highlight colour is used.
    if (ColorDistance(highlight, splitter) <= 0.4)
        return ColorToQColor(BlendColors(highlight, QColorToColor(Palette.color(QPalette::ButtonText)), 200));
    return Palette.color(QPalette::Highlight);
}

// Gives the selected form row as a rectangle in the coordinates of the splitter handle, over its
// whole width. A null rectangle means that there is no connector to draw.
QRect TProactiveForm::ConnectorSource() const
{
    // The handle between the panes exists only once both have been added.
    if (!sptOffer || sptOffer->count() < 2)
        return QRect();
    const auto *form = static_cast<const TOfferForm *>(rqgForms->RQObjects(rqgForms->Row()));
    // An offer without an id is not made, and one of kind ocNoEntr leads to no routing, so neither
    // has a connector.
    if (!form || form->OfferId().isEmpty() || form->Combination() == ocNoEntr)
        return QRect();
    // The view's model has no header row, so the grid's row number is reduced by one to get the
    // model row.
    const QRect cell = rqgForms->Grid()->visualRect(rqgForms->Grid()->model()->index(rqgForms->Row() - 1, 0));
    QWidget *handle = sptOffer->handle(1);
    // Cell and handle lie in different widgets, so both are converted to the panel that contains
    // them. A cell at 60 and a handle starting at 10 give a top of 50 inside the handle.
    const QPoint top = rqgForms->Grid()->viewport()->mapTo(pnlOffers, cell.topLeft());
    const QPoint handleTop = handle->mapTo(pnlOffers, QPoint(0, 0));
    return QRect(0, top.y() - handleTop.y(), handle->width(), cell.height());
}

QRect TProactiveForm::ConnectorTarget() const
{
    const auto *form = static_cast<const TOfferForm *>(rqgForms->RQObjects(rqgForms->Row()));
    // The conditions for a connector are tested in ConnectorSource alone, so that both ends are
    // present or missing together.
    if (ConnectorSource().isNull() || !form)
        return QRect();
    QWidget *handle = sptOffer->handle(1);
    const int handleTop = handle->mapTo(pnlOffers, QPoint(0, 0)).y();
    // This kind of offer is routed through the custom entrance, so the band ends at the combo box
    // below the grid.
    if (form->Combination() == ocEntr) {
        const QRect box(cbCustomEntr->mapTo(pnlOffers, QPoint(0, 0)), cbCustomEntr->size());
        return QRect(0, box.top() - handleTop, handle->width(), box.height());
    }
    auto rowRect = [&](int Type) {
        // The list index is used as the model row directly; no header is added, unlike for the
        // grid's own row numbers.
        const int row = int(DestinationRowTypes().indexOf(Type));
        const QRect cell = rqgDestination->Grid()->visualRect(rqgDestination->Grid()->model()->index(row, 0));
        const QPoint top = rqgDestination->Grid()->viewport()->mapTo(pnlOffers, cell.topLeft());
        return QRect(0, top.y() - handleTop, handle->width(), cell.height());
    };
    if (form->Combination() == ocCb)
        return rowRect(otCallback);
    if (form->Combination() == ocChat)
        return rowRect(otChat);
    // Only the combined offer is left here. Its end spans both rows whatever their order: rows at
    // 40 and 60, each 20 high, give one rectangle from 40 with a height of 40.
    return rowRect(otCallback).united(rowRect(otChat));
}

bool TProactiveForm::PaintConnector(QPainter &Painter, const QRect &Rect)
{
    // Both ends are computed at each painting and nothing is stored, so after a change it is
    // enough to repaint the handle.
    const QRect from = ConnectorSource();
    const QRect to = ConnectorTarget();
    if (from.isNull() || to.isNull())
        return false;
    const QPalette pal = palette();
    // QRect::right() is the last pixel inside the rectangle, so one is added to reach the edge.
    // For a width of 28 that gives 0, 28 and a middle of 14. The same holds for the bottom edges
    // below.
    const qreal left = Rect.left(), right = Rect.right() + 1, middle = (left + right) / 2;
    QPainterPath band;
    band.moveTo(left, from.top());
    // Both control points lie on the middle line at the height of the nearer end, so the curve
    // leaves and arrives horizontally. The band ends 2 pixels before the edge, which keeps its
    // outline visible there.
    band.cubicTo(middle, from.top(), middle, to.top(), right - 2, to.top());
    band.lineTo(right - 2, to.bottom() + 1);
    band.cubicTo(middle, to.bottom() + 1, middle, from.bottom() + 1, left, from.bottom() + 1);
    band.closeSubpath();
    // The band fades in from the window colour, so it seems to grow out of the form row and is
    // strongest at its target.
    QLinearGradient fill(left, 0, right, 0);
    fill.setColorAt(0, pal.color(QPalette::Window));
    fill.setColorAt(1, pal.color(QPalette::Highlight));
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setPen(QPen(ConnectorOutline(pal), 1));
    Painter.setBrush(fill);
    Painter.drawPath(band);
    Painter.restore();
    return true;
}

void TProactiveForm::WidenRoutingPane()
{
    // The evaluation constraint column as wide as the longest constraint's name needs; the window grows by
    // what it lacks (within the screen) and the offer forms keep their width.
    const QFontMetrics metrics(rqgDestination->Grid()->font());
    int need = 0;
    for (int i = 0; i < cbEvalConstr->count(); ++i)
        need = std::max(need, metrics.horizontalAdvance(cbEvalConstr->itemText(i)));
    // Adds 3 pixels on each side of the text and one more for grid lines: 8 in all with lines, 6
    // without.
    need += ((rqgDestination->Gridlines() ? 1 : 0) + 3) * 2;
    const int lack = need - rqgDestination->ColWidth(4);
    // Taken before the window grows, because the splitter spreads the new width over both panes.
    const QList<int> before = sptOffer->sizes();
    if (lack <= 0 || before.size() < 2)
        return;
    int w = width() + lack;
    w = std::min(w, RoomOnScreen(this).width());
    // On a screen with no room left the window stays as it is, and so do the panes.
    if (w <= width())
        return;
    GrowToWidth(w);
    const QList<int> after = sptOffer->sizes();
    // The forms get their former width back and the routing takes the rest. If 200 and 600 have
    // grown to 225 and 675, they are set to 200 and 700.
    sptOffer->setSizes({before.at(0), std::max(1, after.at(0) + after.at(1) - before.at(0))});
}

void TProactiveForm::SizeOffersPanel()
{
    // The offers panel as high as the five forms rows or the routing side need, whichever is more.
    // A grid's header and rows, with one line each when the grid draws its lines.
    auto gridHeight = [](TRQGridFrame *Grid, int Rows) {
        auto *view = Grid->Grid();
        const int row = view->verticalHeader()->defaultSectionSize();
        // One line for each row and one for the header.
        const int lines = Grid->Gridlines() ? Rows + 1 : 0;
        // With a header of 22, five rows of 20, lines and a frame of 1, this gives 22 + 100 + 6 +
        // 2 + 2 = 132.
        return view->horizontalHeader()->sizeHint().height() + Rows * row + lines + 2 * view->frameWidth() + 2;
    };
    const int forms = gridHeight(rqgForms, 5) + pnlForms->findChild<QLabel *>()->sizeHint().height() + 8;
    // The gap grows with the screen's resolution: 4 pixels at 96 dots per inch, 8 at 192.
    const int routing = gridHeight(rqgDestination, 2) + cbCustomEntr->sizeHint().height() + 4 * logicalDpiY() / 96 +
                        pnlOfferDetail->findChild<QLabel *>()->sizeHint().height() + 8;
    // The forms grid gets only a minimum, as it may fill its side of the panel. The destination
    // grid is fixed, so spare height goes below the custom entrance.
    rqgForms->setMinimumHeight(gridHeight(rqgForms, 5));
    // The difference between the frame and the table inside it is added, so whatever else the
    // frame holds keeps its height.
    rqgDestination->setFixedHeight(gridHeight(rqgDestination, 2) + rqgDestination->height() -
                                   rqgDestination->Grid()->height());
    pnlOffers->setFixedHeight(std::max(forms, routing));
}
