#include "proactivefrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "shell/core/colour.h"
#include "channels/proactiveweb.h"
#include "model/entrance.h"
#include "model/orgarea.h"
#include "model/task.h"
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
#include <QLayout>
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

namespace {

const QString SaveFailed = QStringLiteral("The change could not be saved because: %1");
const QString DuplicateName = QStringLiteral("The short name already exists.");
const QString UniqueUrlText = QStringLiteral("Unique web page URL\r\n(click to open web page)");
const QString PatternText = QStringLiteral("Wildcard URL expression");

TProactiveRule &Rl(TRQObject &Obj)
{
    return static_cast<TProactiveRule &>(Obj);
}

const TProactiveRule &Rl(const TRQObject &Obj)
{
    return static_cast<const TProactiveRule &>(Obj);
}

bool IsBehaviouralRule(const TRQObject &Obj)
{
    const TQualificationType *type = Rl(Obj).QualificationType();
    return type && type->IsBehavioural();
}

bool NotDeleted(const TRQObject &Obj)
{
    return !Obj.IsDeleted();
}

TSpinEdit *NewSpin(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *spin = new TSpinEdit(Parent);
    spin->setObjectName(QString::fromLatin1(Name));
    spin->SetMinValue(Min);
    spin->SetMaxValue(Max);
    spin->hide();
    return spin;
}

QLineEdit *NewEdit(QWidget *Parent, const char *Name, int MaxLength)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    if (MaxLength > 0)
        edit->setMaxLength(MaxLength);
    edit->hide();
    return edit;
}

// A number column written through a spin edit.
TEditorColumn NumberColumn(const QString &Caption, TSpinEdit *Editor, std::function<int(const TProactiveRule &)> Get,
                           std::function<void(TProactiveRule &, int)> Set)
{
    TEditorColumn c;
    c.Caption = Caption;
    c.Editor = Editor;
    c.Align = Qt::AlignRight;
    c.Text = [Get](const TRQObject &o) { return QString::number(Get(Rl(o))); };
    c.Write = [Set](TRQObject &o, const QString &v) { Set(Rl(o), v.toInt()); };
    c.CanEdit = NotDeleted;
    return c;
}

// The short-name editor holds only the typed part after the area's key name.
class TShortNameEdit : public TPrefixEdit
{
public:
    using TPrefixEdit::TPrefixEdit;

protected:
    void showEvent(QShowEvent *Event) override
    {
        if (!Prefix().isEmpty() && text().startsWith(Prefix()))
            setText(text().mid(Prefix().size()));
        TPrefixEdit::showEvent(Event);
    }
};

// The URL grid: the kind of each URL as its picture (dimmed for a deleted URL), and the hand cursor over
// the picture of a page that may be opened.
class TUrlGridFrame : public TRQGridFrame
{
public:
    explicit TUrlGridFrame(QWidget *Parent) : TRQGridFrame(Parent)
    {
        Grid()->viewport()->setMouseTracking(true);
        Grid()->viewport()->setAcceptDrops(true);
        Grid()->viewport()->installEventFilter(this);
    }

    // Text dropped from another program: what a drop at a point of the viewport would do, and the drop.
    std::function<Qt::DropAction(const QPoint &Pos)> DropAction;
    std::function<void(const QPoint &Pos, const QString &Text)> Drop;
    // The data row under a point of the viewport; -1 below the rows.
    int RowAt(const QPoint &Pos) const
    {
        int col = -1, row = -1;
        if (!Grid()->MouseCoord(Grid()->viewport()->mapTo(Grid(), Pos), col, row) || row < FixedRows())
            return -1;
        return row;
    }

    static QIcon KindIcon(bool Pattern)
    {
        return QApplication::style()->standardIcon(Pattern ? QStyle::SP_FileDialogContentsView
                                                           : QStyle::SP_DialogOpenButton);
    }

    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        const auto *url = ARow >= FixedRows() ? static_cast<const TWebID *>(RQObjects(ARow)) : nullptr;
        if (ACol != pucType || !url)
            return;
        const int side = std::min(16, Option.rect.height() - 2);
        const QRect box(Option.rect.left() + (Option.rect.width() - side) / 2,
                        Option.rect.top() + (Option.rect.height() - side) / 2, side, side);
        KindIcon(url->IsPattern()).paint(Painter, box, Qt::AlignCenter, url->IsDeleted() ? QIcon::Disabled : QIcon::Normal);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == Grid()->viewport() &&
            (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove || Event->type() == QEvent::Drop)) {
            auto *drop = static_cast<QDropEvent *>(Event);
            const QPoint pos = drop->position().toPoint();
            const Qt::DropAction action =
                drop->mimeData() && drop->mimeData()->hasText() && DropAction ? DropAction(pos) : Qt::IgnoreAction;
            if (action == Qt::IgnoreAction) {
                drop->setDropAction(Qt::IgnoreAction);
                drop->ignore();
                return true;
            }
            drop->setDropAction(action);
            drop->accept();
            if (Event->type() == QEvent::Drop && Drop)
                Drop(pos, drop->mimeData()->text());
            return true;
        }
        if (Watched == Grid()->viewport() && Event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent *>(Event)->position().toPoint();
            int col = -1, row = -1;
            const bool inCell = Grid()->MouseCoord(Grid()->viewport()->mapTo(Grid(), pos), col, row);
            const auto *url = inCell && row >= FixedRows() ? static_cast<const TWebID *>(RQObjects(row)) : nullptr;
            if (url && col == pucType && !url->IsDeleted() && TWebID::IsOpenableUrl(url->Value()))
                Grid()->viewport()->setCursor(Qt::PointingHandCursor);
            else
                Grid()->viewport()->unsetCursor();
        }
        return TRQGridFrame::eventFilter(Watched, Event);
    }
};

// The pictures of the rule types: 0 callback, 1 e-mail, 2 chat.
QIcon RuleTypeIcon(int Index)
{
    // The service pictures of the program: the callback clock, the envelope and the speech bubble.
    const QString name = Index == 2 ? QStringLiteral("75") : Index == 1 ? QStringLiteral("61") : QStringLiteral("68");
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
    std::function<bool(const TOfferDestination &)> Offered;

    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        const auto *dst = ARow >= FixedRows() ? static_cast<const TOfferDestination *>(RQObjects(ARow)) : nullptr;
        if (ACol != 0 || !dst)
            return;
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
    TOfferSplitterHandle(Qt::Orientation Orientation, QSplitter *Parent, TProactiveForm *Form)
        : QSplitterHandle(Orientation, Parent), FForm(Form)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        if (FForm)
            FForm->PaintConnector(painter, rect());
    }

private:
    TProactiveForm *FForm;
};

class TOfferSplitter : public QSplitter
{
public:
    TOfferSplitter(QWidget *Parent, TProactiveForm *Form) : QSplitter(Qt::Horizontal, Parent), FForm(Form)
    {
        setHandleWidth(28);
    }

protected:
    QSplitterHandle *createHandle() override { return new TOfferSplitterHandle(orientation(), this, FForm); }

private:
    TProactiveForm *FForm;
};

// The layout kept for the session.
class TMyFormData : public TFormData
{
public:
    int PageControlWidth = -1;
    int TopPanelHeight = -1;
    int FormsGridWidth = -1;
    QList<int> AutoWidths, DirectWidths, UrlWidths, FormsWidths, DestinationWidths;
};

QList<int> Widths(const TRQGridFrame *Grid)
{
    QList<int> widths;
    for (int c = 0; c < Grid->ColCount(); ++c)
        widths << Grid->ColWidth(c);
    return widths;
}

void SetWidths(TRQGridFrame *Grid, const QList<int> &Widths)
{
    for (int c = 0; c < Widths.size() && c < Grid->ColCount(); ++c)
        Grid->SetColWidth(c, Widths.at(c));
}

} // namespace

TProactiveForm::TProactiveForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ProactiveForm"));
    setWindowTitle(QStringLiteral("Proactive Web"));

    auto *layout = new QVBoxLayout(pnlMain);
    affArea = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    affArea->setObjectName(QStringLiteral("affArea"));
    affArea->SetOnlyOrg(true);
    layout->addWidget(affArea);

    sptURL = new QSplitter(Qt::Horizontal, pnlMain);
    sptURL->setObjectName(QStringLiteral("sptURL"));
    sptURL->setChildrenCollapsible(false);
    layout->addWidget(sptURL, 1);
    pcRules = new QTabWidget(sptURL);
    pcRules->setObjectName(QStringLiteral("pcRules"));
    auto makeTab = [this](const char *Name, const QString &Caption, TRQGridFrame *&Grid, TGridRowMoveFrame *&Mover,
                          const char *GridName, const char *MoverName) {
        auto *tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(Name));
        auto *row = new QHBoxLayout(tab);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(0);
        Grid = new TRQGridFrame(tab);
        Grid->setObjectName(QString::fromLatin1(GridName));
        row->addWidget(Grid, 1);
        Mover = new TGridRowMoveFrame(tab);
        Mover->setObjectName(QString::fromLatin1(MoverName));
        row->addWidget(Mover);
        pcRules->addTab(tab, Caption);
        return tab;
    };
    tsAuto = makeTab("tsAuto", QStringLiteral("Rules for behavioural qualification"), rqgAuto, gmfAuto, "rqgAuto", "gmfAuto");
    tsDirect = makeTab("tsDirect", QStringLiteral("Rules for direct qualification"), rqgDirect, gmfDirect, "rqgDirect",
                       "gmfDirect");
    {
        const QRect second = pcRules->tabBar()->tabRect(1);
        pcRules->setMinimumWidth(second.right() + 1 + 4 * logicalDpiX() / 96);
    }

    pnlURL = new QWidget(sptURL);
    pnlURL->setObjectName(QStringLiteral("pnlURL"));
    auto *urlRow = new QHBoxLayout(pnlURL);
    urlRow->setContentsMargins(2, 2, 2, 2);
    urlRow->setSpacing(0);
    rqgURLs = new TUrlGridFrame(pnlURL);
    rqgURLs->setObjectName(QStringLiteral("rqgURLs"));
    urlRow->addWidget(rqgURLs, 1);
    gmfURL = new TGridRowMoveFrame(pnlURL);
    gmfURL->setObjectName(QStringLiteral("gmfURL"));
    urlRow->addWidget(gmfURL);

    sptURL->setStretchFactor(0, 3);
    sptURL->setStretchFactor(1, 2);

    pnlOffers = new QWidget(pnlMain);
    pnlOffers->setObjectName(QStringLiteral("pnlOffers"));
    layout->addWidget(pnlOffers);

    edtAShortName = new TShortNameEdit(rqgAuto);
    edtAShortName->setObjectName(QStringLiteral("edtAShortName"));
    edtDShortName = new TShortNameEdit(rqgDirect);
    edtDShortName->setObjectName(QStringLiteral("edtDShortName"));
    for (TPrefixEdit *edit : {edtAShortName, edtDShortName}) {
        edit->hide();
        // Only the key-name characters; a removed one beeps, the caret stays.
        connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString &Text) {
            QString kept;
            int caret = edit->cursorPosition();
            const int oldCaret = caret;
            for (int i = 0; i < Text.size(); ++i) {
                if (KeyNameChars().Contains(Text.at(i)))
                    kept += Text.at(i);
                else if (i < oldCaret)
                    --caret;
            }
            if (kept != Text) {
                QApplication::beep();
                edit->setText(kept);
                edit->setCursorPosition(caret);
            }
            TRQGridFrame *grid = edit == edtAShortName ? rqgAuto : rqgDirect;
            const TRQObject *obj = grid->RQObjects(grid->Row());
            const QString full = edit->Prefix() + kept;
            bool duplicate = false;
            for (int i = 0; i < FRules->Count() && !duplicate; ++i)
                duplicate = FRules->GetRQObject(i) != obj && FRules->GetRQObject(i)->DBName() == full;
            QPalette pal = edit->palette();
            pal.setColor(QPalette::Base, duplicate ? QColor(255, 200, 200) : palette().color(QPalette::Base));
            edit->setPalette(pal);
            edit->setToolTip(duplicate ? DuplicateName : QString());
        });
    }
    edtARuleName = NewEdit(rqgAuto, "edtARuleName", 30);
    edtDRuleName = NewEdit(rqgDirect, "edtDRuleName", 30);
    sedPercent = NewSpin(rqgAuto, "sedPercent", 0, 100);
    sedPercent->setMaxLength(3);
    cbQType = new QComboBox(rqgAuto);
    cbQType->setObjectName(QStringLiteral("cbQType"));
    cbQType->hide();
    sedX = NewSpin(rqgAuto, "sedX", 1, 65000);
    sedY = NewSpin(rqgAuto, "sedY", 0, 65000);
    sedAPredelay = NewSpin(rqgAuto, "sedAPredelay", 0, 32000);
    sedDPredelay = NewSpin(rqgDirect, "sedDPredelay", 0, 32000);
    edtAComment = NewEdit(rqgAuto, "edtAComment", 256);
    edtDComment = NewEdit(rqgDirect, "edtDComment", 256);
    edtURL = NewEdit(rqgURLs, "edtURL", 0);

    // The rule list reads the two catalogues.
    FRules = std::make_unique<TProactiveRuleList>();
    FUrlRows = std::make_unique<TRQObjectList>();
    FUrlRows->SetSorted(false);
    for (int i = 0; i < FRules->QualificationTypes().Count(); ++i) {
        const TQualificationType *type = FRules->QualificationTypes().GetItem(i);
        if (type->IsBehavioural())
            cbQType->addItem(type->GuiName());
    }
    SetUpRuleGrid(rqgAuto, true);
    SetUpRuleGrid(rqgDirect, false);
    SetUpUrlGrid();
    SetUpOffers();
    gmfAuto->SetGrid(rqgAuto);
    gmfDirect->SetGrid(rqgDirect);
    gmfURL->SetGrid(rqgURLs);
    gmfAuto->OnMove = [this](QObject *, int, int) { Renumber(rqgAuto); };
    gmfDirect->OnMove = [this](QObject *, int, int) { Renumber(rqgDirect); };
    gmfURL->OnMove = [this](QObject *, int, int) { RenumberUrls(); };

    for (TRQGridFrame *grid : {rqgAuto, rqgDirect}) {
        grid->Grid()->viewport()->setAcceptDrops(true);
        grid->Grid()->viewport()->installEventFilter(this);
    }
    FFiltering = true;
    connect(pcRules, &QTabWidget::currentChanged, this, [this] {
        AttachSplitter();
        RuleSelected();
        WidenUrlPane();
    });
    AttachSplitter();
    affArea->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        Allow = IsOrg && SaveChanges();
    };
    affArea->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges())
            SetModalResult(0);
    });
    LoadArea();
    resize(980, 520);
    sptURL->setSizes({640, 320});
}

TProactiveForm::~TProactiveForm()
{
    FFiltering = false;
    for (TRQGridFrame *grid : {rqgAuto, rqgDirect})
        grid->Grid()->viewport()->removeEventFilter(this);
    for (TRQGridFrame *grid : {rqgForms, rqgDestination, rqgURLs, rqgAuto, rqgDirect}) {
        grid->HideEditor();
        grid->Clear();
    }
    FFormsBinding->SetList(nullptr);
    FDestBinding->SetList(nullptr);
    FFormRows->Clear();
    FDestRows->Clear();
    FUrlBinding->SetList(nullptr);
    FAutoBinding->SetList(nullptr);
    FDirectBinding->SetList(nullptr);
    FUrlRows->Clear();
    FRules->FreeObjects();
}

void TProactiveForm::SetUpRuleGrid(TRQGridFrame *Grid, bool Behavioural)
{
    auto *binding = new TListEditor(Grid);
    (Behavioural ? FAutoBinding : FDirectBinding) = binding;
    binding->Shows = [Behavioural](const TRQObject &o) { return !o.IsRemoved() && IsBehaviouralRule(o) == Behavioural; };
    binding->CreateObject = [this, Behavioural] { return NewRule(Behavioural); };
    binding->FreeObject = [this](TRQObject *Obj) { FreeRule(Obj); };
    binding->OnChanged = [this] {
        if (!FLoading)
            RuleSelected();
    };

    TEditorColumn order = ReadOnlyColumn(QStringLiteral("Order (original)"),
                                         [](const TRQObject &o) { return QString::number(Rl(o).LoadedPosition()); });
    order.Align = Qt::AlignRight;
    TEditorColumn shortName;
    shortName.Caption = QStringLiteral("Short name");
    shortName.Editor = Behavioural ? edtAShortName : edtDShortName;
    shortName.Text = [](const TRQObject &o) { return o.DBName(); };
    shortName.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
    shortName.Required = true;
    shortName.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        Err = ShortNameMessage(o, v);
        return Err.isEmpty();
    };
    shortName.Write = [this, Grid, Behavioural](TRQObject &o, const QString &v) {
        const QString prefix = (Behavioural ? edtAShortName : edtDShortName)->Prefix();
        const QString full = v.startsWith(prefix) && FRules->ByName(v) == &o ? v : prefix + v;
        o.SetDBName(full);
        TSyntaxErrorInfo err;
        if (ValidateDisplayName(o.GuiName(), err))
            return;
        // The name is typed next.
        Grid->EditLater(&o, pacGuiName);
    };
    TEditorColumn name;
    name.Caption = QStringLiteral("Name");
    name.Editor = Behavioural ? edtARuleName : edtDRuleName;
    name.Text = [](const TRQObject &o) { return o.GuiName(); };
    name.CanEdit = NotDeleted;
    name.Required = true;
    name.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        TSyntaxErrorInfo info;
        const bool ok = ValidateDisplayName(v, info);
        Err = info.Msg;
        return ok;
    };
    name.Write = [](TRQObject &o, const QString &v) { o.SetGuiName(v); };
    TEditorColumn active = CheckBoxColumn(
        QStringLiteral("Active"), [](const TRQObject &o) { return Rl(o).Active(); },
        [](TRQObject &o, bool Checked) { Rl(o).SetActive(Checked); });
    active.CanEdit = NotDeleted;
    active.Align = Qt::AlignCenter;
    TEditorColumn comment;
    comment.Caption = QStringLiteral("Comment");
    comment.Editor = Behavioural ? edtAComment : edtDComment;
    comment.Elastic = 1;
    comment.Text = [](const TRQObject &o) { return Rl(o).Comment(); };
    comment.CanEdit = NotDeleted;
    comment.Rule = [](const TRQObject &, const QString &v, QString &Err) { return TProactiveRule::ValidValue(v, Err); };
    comment.Write = [](TRQObject &o, const QString &v) { Rl(o).SetComment(v); };
    TEditorColumn delay = NumberColumn(
        QStringLiteral("Delay") + QStringLiteral(" (s)"), Behavioural ? sedAPredelay : sedDPredelay,
        [](const TProactiveRule &r) { return r.Pause(); }, [](TProactiveRule &r, int v) { r.SetPause(v); });

    if (!Behavioural) {
        binding->SetColumns({order, shortName, name, active, delay, comment});
    } else {
        TEditorColumn percent = NumberColumn(
            QStringLiteral("Throughput") + QStringLiteral(" (%)"), sedPercent,
            [](const TProactiveRule &r) { return int(r.ThrottleRate()); },
            [](TProactiveRule &r, int v) { r.SetThrottleRate(v); });
        TEditorColumn type;
        type.Caption = QStringLiteral("Qualification type");
        type.Editor = cbQType;
        type.Required = true;
        type.CanEdit = NotDeleted;
        type.Text = [](const TRQObject &o) { return TRQObject::SafeGuiName(Rl(o).QualificationType()); };
        type.Write = [this](TRQObject &o, const QString &v) {
            for (int i = 0; i < FRules->QualificationTypes().Count(); ++i) {
                TQualificationType *t = FRules->QualificationTypes().GetItem(i);
                if (t->IsBehavioural() && t->GuiName() == v) {
                    Rl(o).SetQualificationType(t);
                    break;
                }
            }
        };
        TEditorColumn pages = NumberColumn(
            QStringLiteral("X pages"), sedX, [](const TProactiveRule &r) { return r.PageViews(); },
            [](TProactiveRule &r, int v) { r.SetPageViews(v); });
        pages.Text = [](const TRQObject &o) {
            const TQualificationType *t = Rl(o).QualificationType();
            return t && t->UsesPageViews() ? QString::number(Rl(o).PageViews()) : QString();
        };
        pages.CanEdit = [](const TRQObject &o) {
            const TQualificationType *t = Rl(o).QualificationType();
            return !o.IsDeleted() && t && t->UsesPageViews();
        };
        TEditorColumn seconds = NumberColumn(
            QStringLiteral("Y seconds"), sedY, [](const TProactiveRule &r) { return r.Time(); },
            [](TProactiveRule &r, int v) { r.SetTime(v); });
        seconds.Text = [](const TRQObject &o) {
            const TQualificationType *t = Rl(o).QualificationType();
            return t && t->UsesTime() ? QString::number(Rl(o).Time()) : QString();
        };
        seconds.CanEdit = [](const TRQObject &o) {
            const TQualificationType *t = Rl(o).QualificationType();
            return !o.IsDeleted() && t && t->UsesTime();
        };
        binding->SetColumns({order, shortName, name, active, percent, type, pages, seconds, delay, comment});
    }
    binding->SetList(FRules.get());
    Grid->OnHeaderClick = [](TRQGridFrame *, int, Qt::KeyboardModifiers, bool, bool &Allow) { Allow = false; };
    Grid->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            RuleSelected();
    };
    Grid->OnCellHint = [this, Behavioural](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        auto add = [&Hint](const QString &Text) {
            if (!Text.isEmpty())
                Hint.HintStr = Hint.HintStr.isEmpty() ? Text : Hint.HintStr + QLatin1Char('\n') + Text;
        };
        if (ARow < TRQGridFrame::FixedRows()) {
            if (ACol == pacOrder)
                add(QStringLiteral("The rules are evaluated in this order."));
            if (Behavioural && ACol == pacDelay)
                add(QStringLiteral("Time before an evaluated form is actually offered (seconds)"));
            return;
        }
        const TRQObject *obj = Sender->RQObjects(ARow);
        if (!obj)
            return;
        if (!obj->IsSaved() && !obj->IsDeleted())
            add((Behavioural ? FAutoBinding : FDirectBinding)->CellMessage(ACol, ARow));
        if (Behavioural && ACol == pacType)
            add(TRQObject::SafeValue(Rl(*obj).QualificationType()));
    };
}

void TProactiveForm::SetUpUrlGrid()
{
    FUrlBinding = new TListEditor(rqgURLs);
    FUrlBinding->CreateObject = [this]() -> TRQObject * {
        TProactiveRule *rule = CurrentRule();
        if (!rule || rule->IsDeleted())
            return nullptr;
        return rule->Urls().AddUrl(QString(), rule->Urls().MaxPosition() + 1);
    };
    FUrlBinding->FreeObject = [](TRQObject *Obj) {
        if (auto *rule = dynamic_cast<TProactiveRule *>(Obj->Owner()))
            rule->Urls().Extract(Obj);
        delete Obj;
    };
    FUrlBinding->OnChanged = [this] { FAutoBinding->Refresh(), FDirectBinding->Refresh(); };
    TEditorColumn order = ReadOnlyColumn(QStringLiteral("Order (original)"), [](const TRQObject &o) {
        return QString::number(static_cast<const TWebID &>(o).FirstPosition());
    });
    order.Align = Qt::AlignRight;
    TEditorColumn type = ReadOnlyColumn(QStringLiteral("Type"), [](const TRQObject &o) {
        return static_cast<const TWebID &>(o).IsPattern() ? PatternText : UniqueUrlText;
    });
    TEditorColumn url;
    url.Caption = QStringLiteral("Page pattern / URL");
    url.Editor = edtURL;
    url.Elastic = 1;
    url.Required = true;
    url.Text = [](const TRQObject &o) { return o.Value(); };
    url.CanEdit = NotDeleted;
    url.Rule = [](const TRQObject &, const QString &v, QString &Err) { return TWebID::ValidValue(v, Err); };
    url.Write = [](TRQObject &o, const QString &v) { o.SetValue(v); };
    FUrlBinding->SetColumns({order, type, url});
    // The URL panel is never narrower than the grid's captions with the move buttons beside them.
    {
        int captions = 2 * rqgURLs->Grid()->frameWidth() + 4 + gmfURL->sizeHint().width() +
                       rqgURLs->Grid()->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < rqgURLs->ColCount(); ++c)
            captions += rqgURLs->NeededColWidth(c, 0, 0);
        pnlURL->setMinimumWidth(captions);
    }
    FUrlBinding->SetList(FUrlRows.get());
    rqgURLs->OnHeaderClick = [](TRQGridFrame *, int, Qt::KeyboardModifiers, bool, bool &Allow) { Allow = false; };
    // The kind as its picture; a page URL opens by a click on it.
    rqgURLs->OnDrawCell = [](TRQGridFrame *Sender, int ACol, int ARow, const QRect &, TGridDrawState, QString &Text) {
        if (ACol != pucType || ARow < TRQGridFrame::FixedRows())
            return;
        if (const auto *url = static_cast<const TWebID *>(Sender->RQObjects(ARow)))
            Text = url ? QString() : Text;
    };
    // The kind's cell is as wide as its picture.
    rqgURLs->OnCellMeasure = [](TRQGridFrame *, int ACol, int ARow, QSize &Size) {
        if (ACol == pucType && ARow >= TRQGridFrame::FixedRows())
            Size.setWidth(24);
    };
    rqgURLs->OnCellClick = [this](TRQGridFrame *, int ACol, int ARow) {
        if (ACol == pucType && ARow == rqgURLs->Row())
            GoToUrl();
    };
    auto *urls = static_cast<TUrlGridFrame *>(rqgURLs);
    urls->DropAction = [this, urls](const QPoint &Pos) {
        const int row = urls->RowAt(Pos);
        const auto *url = row >= 0 ? static_cast<const TWebID *>(rqgURLs->RQObjects(row)) : nullptr;
        if (url)
            return url->IsDeleted() ? Qt::IgnoreAction : Qt::MoveAction;
        const TProactiveRule *rule = CurrentRule();
        return rule && !rule->IsDeleted() ? Qt::CopyAction : Qt::IgnoreAction;
    };
    urls->Drop = [this, urls](const QPoint &Pos, const QString &Text) {
        // Outside input: the URL rule as for typed text.
        QString err;
        if (!TWebID::ValidValue(Text, err)) {
            RunMessageBox(QMessageBox::Critical, err, QMessageBox::Ok, QMessageBox::Ok);
            return;
        }
        const int row = urls->RowAt(Pos);
        auto *url = row >= 0 ? static_cast<TWebID *>(rqgURLs->RQObjects(row)) : nullptr;
        rqgURLs->HideEditor();
        if (url) {
            url->SetValue(Text);
            FUrlBinding->RefreshObject(url);
        } else if (TProactiveRule *rule = CurrentRule()) {
            url = rule->Urls().AddUrl(Text, rule->Urls().MaxPosition() + 1);
            FUrlRows->Add(url);
            FUrlBinding->AddObject(url);
        }
        if (TProactiveRule *rule = CurrentRule())
            (GridOf(rule) == rqgAuto ? FAutoBinding : FDirectBinding)->RefreshObject(rule);
    };
    rqgURLs->Grid()->viewport()->setAcceptDrops(true);
    pmiGo = new QAction(QStringLiteral("Go to / open URL"), this);
    pmiGo->setObjectName(QStringLiteral("pmiGo"));
    connect(pmiGo, &QAction::triggered, this, [this] { GoToUrl(); });
    rqgURLs->OnMenuPopup = [this](QMenu *Menu) {
        pmiGo->setText(GoCaption());
        pmiGo->setEnabled(CanGo());
        if (!Menu->actions().contains(pmiGo)) {
            Menu->addSeparator();
            Menu->addAction(pmiGo);
        }
    };
    rqgURLs->OnSelChanged = [this](TRQGridFrame *) {
        pmiGo->setText(GoCaption());
        pmiGo->setEnabled(CanGo());
    };
}

TRQObject *TProactiveForm::NewRule(bool Behavioural)
{
    TQualificationType *type = nullptr;
    if (Behavioural) {
        for (int i = 0; i < FRules->QualificationTypes().Count() && !type; ++i) {
            if (FRules->QualificationTypes().GetItem(i)->GuiName() == cbQType->itemText(0))
                type = FRules->QualificationTypes().GetItem(i);
        }
    } else {
        type = FRules->QualificationTypes().DirectType();
    }
    auto *rule = new TProactiveRule(QString(), affArea->OrgArea(), QString());
    rule->SetQualificationType(type);
    rule->SetPosition(FNextPosition);
    rule->SetLoadedPosition(FNextPosition);
    ++FNextPosition;
    return rule;
}

void TProactiveForm::FreeRule(TRQObject *Obj)
{
    if (CurrentRule() == Obj || FUrlRows->Count()) {
        rqgURLs->HideEditor();
        rqgURLs->Clear();
        FUrlRows->Clear();
    }
    for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
        grid->HideEditor();
        grid->Clear();
    }
    FFormRows->Clear();
    FDestRows->Clear();
    // A rule refused on the blank row gives its position back.
    if (Rl(*Obj).Position() == FNextPosition - 1)
        --FNextPosition;
    FRules->Remove(Obj);
    delete Obj;
    QTimer::singleShot(0, this, [this] { RuleSelected(); });
}

QString TProactiveForm::ShortNameMessage(const TRQObject &Obj, const QString &Typed) const
{
    const QString prefix = edtAShortName->Prefix();
    const QString full = Typed.startsWith(prefix) && FRules->ByName(Typed) == &Obj ? Typed : prefix + Typed;
    TSyntaxErrorInfo info;
    if (!ValidateKeyName(full, info))
        return info.Msg;
    for (int i = 0; i < FRules->Count(); ++i) {
        const TRQObject *other = FRules->GetRQObject(i);
        if (other != &Obj && other->DBName() == full)
            return DuplicateName;
    }
    return QString();
}

TProactiveRule *TProactiveForm::CurrentRule() const
{
    const TRQGridFrame *grid = pcRules->currentIndex() == 0 ? rqgAuto : rqgDirect;
    return static_cast<TProactiveRule *>(grid->RQObjects(grid->Row()));
}

TRQGridFrame *TProactiveForm::GridOf(const TProactiveRule *Rule) const
{
    return Rule && IsBehaviouralRule(*Rule) ? rqgAuto : rqgDirect;
}

void TProactiveForm::LoadArea()
{
    FLoading = true;
    // 1. No row or editor may point at a rule the load frees.
    for (TRQGridFrame *grid : {rqgURLs, rqgAuto, rqgDirect}) {
        grid->HideEditor();
        grid->Clear();
    }
    FUrlRows->Clear();
    for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
        grid->HideEditor();
        grid->Clear();
    }
    FFormRows->Clear();
    FDestRows->Clear();
    // 2.
    FRules->LoadFromDB(affArea->OrgArea());
    // 3.
    const QString prefix = TRQObject::SafeDBName(affArea->OrgArea());
    edtAShortName->SetPrefix(prefix);
    edtDShortName->SetPrefix(prefix);
    // 5.
    FillCustomEntrances();
    cbErrand->clear();
    for (int i = 0; i < FRules->TaskTypes().Count(); ++i)
        cbErrand->addItem(FRules->TaskTypes().GetRQObject(i)->GuiName());
    // 4.
    FNextPosition = 0;
    for (int i = 0; i < FRules->Count(); ++i)
        FNextPosition = std::max(FNextPosition, FRules->GetItem(i)->Position() + 1);
    // 6. In the order of column 0.
    FRules->CustomSort([](const TRQObject *A, const TRQObject *B) {
        return static_cast<const TProactiveRule *>(A)->LoadedPosition() <
               static_cast<const TProactiveRule *>(B)->LoadedPosition();
    });
    FAutoBinding->Fill(true);
    FDirectBinding->Fill(true);
    FLoading = false;
    if (isVisible())
        FitRuleColumns();
    RuleSelected();
    WidenUrlPane();
}

void TProactiveForm::AttachSplitter()
{
    TRQGridFrame *visible = pcRules->currentIndex() == 0 ? rqgAuto : rqgDirect;
    TRQGridFrame *hidden = visible == rqgAuto ? rqgDirect : rqgAuto;
    hidden->AssociateSplitter(nullptr, QString());
    visible->AssociateSplitter(sptURL, QString());
}

void TProactiveForm::RuleSelected()
{
    TProactiveRule *rule = CurrentRule();
    const bool enabled = rule && !rule->IsDeleted();
    pnlURL->setEnabled(enabled);
    pnlOffers->setEnabled(enabled);
    FillUrls();
    OffersRefresh();
}

void TProactiveForm::FillUrls()
{
    TProactiveRule *rule = CurrentRule();
    rqgURLs->HideEditor();
    rqgURLs->Clear();
    FUrlRows->Clear();
    if (rule && !rule->IsDeleted()) {
        for (int i = 0; i < rule->Urls().Count(); ++i)
            FUrlRows->Add(rule->Urls().Item(i));
    }
    FUrlBinding->Fill(true);
    rqgURLs->FitColumn(pucOrder, true, false);
    rqgURLs->FitColumn(pucType, true, false); // as wide as the picture
    pmiGo->setText(GoCaption());
    pmiGo->setEnabled(CanGo());
}

void TProactiveForm::Renumber(TRQGridFrame *Grid)
{
    int position = 0;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r) {
        auto *rule = static_cast<TProactiveRule *>(Grid->RQObjects(r));
        if (rule && !rule->IsDeleted())
            rule->SetPosition(position++);
    }
}

void TProactiveForm::RenumberUrls()
{
    int position = 0;
    for (int r = TRQGridFrame::FixedRows(); r < rqgURLs->RowCount(); ++r) {
        auto *url = static_cast<TWebID *>(rqgURLs->RQObjects(r));
        if (url && !url->IsDeleted())
            url->SetPosition(position++);
    }
}

QString TProactiveForm::GoCaption() const
{
    const auto *url = static_cast<const TWebID *>(rqgURLs->RQObjects(rqgURLs->Row()));
    return url ? QStringLiteral("Go to \"%1\"").arg(url->Value()) : QStringLiteral("Go to / open URL");
}

bool TProactiveForm::CanGo() const
{
    const auto *url = static_cast<const TWebID *>(rqgURLs->RQObjects(rqgURLs->Row()));
    return url && TWebID::IsOpenableUrl(url->Value());
}

bool TProactiveForm::GoToUrl()
{
    if (!CanGo())
        return false;
    const auto *url = static_cast<const TWebID *>(rqgURLs->RQObjects(rqgURLs->Row()));
    return OpenDocument(url->Value());
}

QString TProactiveForm::CheckRule(const TProactiveRule &Rule) const
{
    if (Rule.IsDeleted())
        return QString();
    const QString lacks = QStringLiteral("Rule %1 lacks %2 for %3");
    TSyntaxErrorInfo info;
    if (!ValidateDisplayName(Rule.GuiName(), info))
        return QStringLiteral("Invalid name of rule %1: \"%2\"").arg(Rule.DBName(), info.Msg);
    for (TDestinationType type : {otCallback, otChat}) {
        if (!Rule.HasOffer(type))
            continue;
        const TOfferDestination *dst = Rule.Destination(type);
        QString missing;
        if (!dst->Entrance())
            missing = QStringLiteral("Entrance");
        else if (!dst->TaskType())
            missing = QStringLiteral("Task type");
        else if (!dst->Queue())
            missing = QStringLiteral("Queue or waiting list");
        else if (!dst->Constraint())
            missing = QStringLiteral("Constraint");
        if (!missing.isEmpty())
            return lacks.arg(Rule.GuiName(), missing.toLower(), DestinationName(type).toLower());
    }
    if (Rule.HasCustomEntranceOffer() && !Rule.CustomEntrance())
        return lacks.arg(Rule.GuiName(), QStringLiteral("Entrance").toLower(), QStringLiteral("Custom offer").toLower());
    return QString();
}

bool TProactiveForm::SelectRule(TProactiveRule *Rule)
{
    TRQGridFrame *grid = GridOf(Rule);
    pcRules->setCurrentIndex(grid == rqgAuto ? 0 : 1);
    const int row = grid->RowOf(Rule);
    if (row < TRQGridFrame::FixedRows())
        return false;
    grid->GoToCell(pacName, row);
    return true;
}

bool TProactiveForm::SaveChanges()
{
    for (TRQGridFrame *grid : {rqgForms, rqgDestination, rqgURLs, rqgAuto, rqgDirect})
        grid->CommitEditor();
    // 1.
    RenumberUrls();
    Renumber(rqgAuto);
    Renumber(rqgDirect);
    // 2.
    if (FRules->IsSaved())
        return true;
    // 3.
    for (int i = 0; i < FRules->Count(); ++i) {
        TProactiveRule *rule = FRules->GetItem(i);
        const QString msg = CheckRule(*rule);
        if (msg.isEmpty())
            continue;
        SelectRule(rule);
        RunMessageBox(QMessageBox::Critical, msg, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    try {
        // 4.
        FRules->SaveAllDeleted(false);
        // 5. The URL rows of a deleted rule go with it.
        if (CurrentRule() && CurrentRule()->IsDeleted()) {
            rqgURLs->Clear();
            FUrlRows->Clear();
        }
        for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
            grid->HideEditor();
            grid->Clear();
        }
        FFormRows->Clear();
        FDestRows->Clear();
        for (int i = FRules->Count() - 1; i >= 0; --i) {
            TProactiveRule *rule = FRules->GetItem(i);
            if (rule->IsDeleted()) {
                rqgAuto->DelObject(rule);
                rqgDirect->DelObject(rule);
            }
        }
        FRules->RemoveDeleted(true);
        // 6. Each new rule is saved at once, so a later failure never sends it as new again.
        for (TRQGridFrame *grid : {rqgAuto, rqgDirect}) {
            for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r) {
                TRQObject *rule = grid->RQObjects(r);
                if (rule && rule->IsNew())
                    rule->SaveToDB(true);
            }
        }
        // 7.
        FRules->SaveAll2DB(true);
    } catch (const ERQException &e) {
        FAutoBinding->Refresh();
        FDirectBinding->Refresh();
        RunMessageBox(QMessageBox::Information, SaveFailed.arg(e.Message()), QMessageBox::Ok, QMessageBox::Ok);
        RuleSelected();
        return false;
    }
    FAutoBinding->Refresh();
    FDirectBinding->Refresh();
    RuleSelected();
    return true;
}

// ---- The offers panel ----------------------------------------------------------------------------------

QList<int> TProactiveForm::FormRowCombos() const
{
    return FChatFirst ? QList<int>{ocChatCb, ocChat, ocCb, ocEntr, ocNoEntr}
                      : QList<int>{ocChatCb, ocCb, ocChat, ocEntr, ocNoEntr};
}

QList<int> TProactiveForm::DestinationRowTypes() const
{
    return FChatFirst ? QList<int>{otChat, otCallback} : QList<int>{otCallback, otChat};
}

void TProactiveForm::SetUpOffers()
{
    auto *offers = new QHBoxLayout(pnlOffers);
    offers->setContentsMargins(0, 0, 0, 0);
    sptOffer = new TOfferSplitter(pnlOffers, this);
    sptOffer->setObjectName(QStringLiteral("sptOffer"));
    sptOffer->setChildrenCollapsible(false);
    offers->addWidget(sptOffer);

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
    edtOfferID = NewEdit(rqgForms, "edtOfferID", 16);
    sedLifetime = NewSpin(rqgForms, "sedLifetime", 1, 65000);
    // Only the offer-id characters, with a beep.
    connect(edtOfferID, &QLineEdit::textEdited, edtOfferID, [this](const QString &Text) {
        QString kept;
        for (QChar c : Text)
            if (TOfferForm::ValidValue(QString(c)))
                kept += c;
        if (kept != Text) {
            QApplication::beep();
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
    destination->Offered = [this](const TOfferDestination &Dst) {
        const TProactiveRule *rule = CurrentRule();
        return rule && !rule->IsDeleted() && rule->HasOffer(Dst.DestinationType());
    };
    rqgDestination = destination;
    rqgDestination->setObjectName(QStringLiteral("rqgDestination"));
    detail->addWidget(rqgDestination);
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
    sptOffer->setStretchFactor(0, 1);
    sptOffer->setStretchFactor(1, 3);

    FFormRows = std::make_unique<TRQObjectList>();
    FFormRows->SetSorted(false);
    FDestRows = std::make_unique<TRQObjectList>();
    FDestRows->SetSorted(false);

    // The forms grid: five fixed rows.
    FFormsBinding = new TListEditor(rqgForms);
    FFormsBinding->OnChanged = [this] { UpdateOfferStates(); };
    TEditorColumn kind = ReadOnlyColumn(QStringLiteral("Offer type"), [](const TRQObject &o) { return o.GuiName(); });
    TEditorColumn id;
    id.Caption = QStringLiteral("Offer");
    id.Editor = edtOfferID;
    id.Elastic = 1;
    id.Text = [](const TRQObject &o) { return static_cast<const TOfferForm &>(o).OfferId(); };
    id.CanEdit = [this](const TRQObject &) { return CurrentRule() && !CurrentRule()->IsDeleted(); };
    id.Rule = [](const TRQObject &, const QString &v, QString &Err) { return TOfferForm::ValidValue(v, Err); };
    id.Write = [](TRQObject &o, const QString &v) { static_cast<TOfferForm &>(o).SetOfferId(v); };
    TEditorColumn life;
    life.Caption = QStringLiteral("Display") + QStringLiteral(" (s)");
    life.Editor = sedLifetime;
    life.Align = Qt::AlignRight;
    life.Text = [](const TRQObject &o) {
        const auto &f = static_cast<const TOfferForm &>(o);
        return f.OfferId().isEmpty() ? QString() : QString::number(f.Lifetime());
    };
    life.CanEdit = [this](const TRQObject &o) {
        return CurrentRule() && !CurrentRule()->IsDeleted() &&
               !static_cast<const TOfferForm &>(o).OfferId().trimmed().isEmpty();
    };
    life.Write = [](TRQObject &o, const QString &v) { static_cast<TOfferForm &>(o).SetLifetime(v.toInt()); };
    FFormsBinding->SetColumns({kind, id, life});
    FFormsBinding->SetList(FFormRows.get());
    // Deleting clears the id; the row stays.
    rqgForms->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        auto *form = static_cast<TOfferForm *>(Sender->RQObjects(ARow));
        const bool can = form && !form->OfferId().isEmpty() && CurrentRule() && !CurrentRule()->IsDeleted();
        if (Query) {
            Action = can ? daMark : daNone;
            return;
        }
        Action = daNone;
        if (!can)
            return;
        Sender->HideEditor();
        form->SetOfferId(QString());
        UpdateOfferStates();
    });
    rqgForms->OnHeaderClick = [](TRQGridFrame *, int, Qt::KeyboardModifiers, bool, bool &Allow) { Allow = false; };
    rqgForms->OnCellHint = [](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Hint) {
        if (ARow >= TRQGridFrame::FixedRows())
            return;
        const QString text = ACol == 1   ? QStringLiteral("The ID of the offer form")
                             : ACol == 2 ? QStringLiteral("Time until the offer expires (seconds)")
                                         : QString();
        if (!text.isEmpty())
            Hint.HintStr = Hint.HintStr.isEmpty() ? text : Hint.HintStr + QLatin1Char('\n') + text;
    };
    // A "Callback" or "Chat" row selects the destination of that type.
    rqgForms->OnSelChanged = [this](TRQGridFrame *Sender) {
        if (sptOffer->count() > 1)
            sptOffer->handle(1)->update();
        DimDestinationSelection();
        const auto *form = static_cast<const TOfferForm *>(Sender->RQObjects(Sender->Row()));
        if (!form || (form->Combination() != ocCb && form->Combination() != ocChat))
            return;
        const int type = form->Combination() == ocChat ? otChat : otCallback;
        const int row = int(DestinationRowTypes().indexOf(type)) + TRQGridFrame::FixedRows();
        if (row < rqgDestination->RowCount())
            rqgDestination->GoToCell(std::max(1, rqgDestination->Col()), row);
    };

    // The destination grid: two fixed rows.
    FDestBinding = new TListEditor(rqgDestination);
    FDestBinding->OnChanged = [this] {
        if (TProactiveRule *rule = CurrentRule())
            (GridOf(rule) == rqgAuto ? FAutoBinding : FDirectBinding)->RefreshObject(rule);
    };
    auto dst = [](const TRQObject &o) -> const TOfferDestination & { return static_cast<const TOfferDestination &>(o); };
    auto offered = [this, dst](const TRQObject &o) {
        const TProactiveRule *rule = CurrentRule();
        return rule && !rule->IsDeleted() && rule->HasOffer(dst(o).DestinationType());
    };
    TEditorColumn type = ReadOnlyColumn(QStringLiteral("Type"), [](const TRQObject &o) { return o.GuiName(); });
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
    auto findIn = [](const TRQObjectList &List, const QString &Text) -> TRQObject * {
        for (TRQObject *obj : List)
            if (obj->GuiName().compare(Text, Qt::CaseInsensitive) == 0)
                return obj;
        return nullptr;
    };
    TEditorColumn entrance = refColumn(
        QStringLiteral("Entrance"), cbEntrance, [](const TOfferDestination &d) { return TRQObject::SafeGuiName(d.Entrance()); },
        [this, findIn](TOfferDestination &d, const QString &v) {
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
    constraint.Elastic = 1;
    for (TEditorColumn *c : {&entrance, &errand, &domain, &constraint})
        c->Required = true;
    auto param = [dst](int Index) {
        return ReadOnlyColumn(QStringLiteral("Parameter"), [dst, Index](const TRQObject &o) {
            const TEvalConstraint *c = dst(o).Constraint();
            return c ? c->GetParam(Index) : QString();
        });
    };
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
    FDestBinding->SetColumns({type, entrance, errand, domain, constraint, param(1), value(1, sedEvalVal1), param(2),
                              value(2, sedEvalVal2)});
    FDestBinding->SetList(FDestRows.get());
    rqgDestination->AddColumnGroup(QStringLiteral("Constraint parameters"), 5, 4);
    // The panel follows a grid's lines switched on or off.
    for (TRQGridFrame *grid : {rqgForms, rqgDestination})
        grid->OnGridlineToggle = [this](TRQGridFrame *) { SizeOffersPanel(); };
    rqgDestination->OnHeaderClick = [](TRQGridFrame *, int, Qt::KeyboardModifiers, bool, bool &Allow) { Allow = false; };
    // The entrance and queue choices of the row's destination type.
    FDestBinding->EditorFor = [this](const TRQObject &Obj, int ACol) -> QWidget * {
        const auto type = static_cast<const TOfferDestination &>(Obj).DestinationType();
        QComboBox *combo = ACol == 1 ? cbEntrance : ACol == 3 ? cbDomain : nullptr;
        if (!combo)
            return nullptr;
        const TRQObjectList &items = ACol == 1 ? FRules->EntrancesFor(type) : FRules->DomainsFor(type);
        combo->clear();
        for (TRQObject *obj : items)
            combo->addItem(obj->GuiName());
        return combo;
    };
    // The type's name and its picture.
    rqgDestination->OnCellMeasure = [](TRQGridFrame *Sender, int ACol, int ARow, QSize &Size) {
        if (ACol == 0 && ARow >= TRQGridFrame::FixedRows())
            Size.setWidth(Sender->fontMetrics().horizontalAdvance(Sender->Cells(ACol, ARow)) + 22);
    };
    rqgDestination->OnCellHint = [](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        const auto *d = ARow >= TRQGridFrame::FixedRows() ? static_cast<const TOfferDestination *>(Sender->RQObjects(ARow))
                                                            : nullptr;
        if (ACol == 4 && d && d->Constraint() && !d->Constraint()->Value().isEmpty())
            Hint.HintStr = Hint.HintStr.isEmpty() ? d->Constraint()->Value()
                                                  : Hint.HintStr + QLatin1Char('\n') + d->Constraint()->Value();
    };

    connect(cbCustomEntr, &QComboBox::activated, this, [this](int Index) {
        TProactiveRule *rule = CurrentRule();
        if (!rule || rule->IsDeleted())
            return;
        const QString key = cbCustomEntr->itemData(Index).toString();
        rule->SetCustomEntrance(static_cast<TEntrance *>(FRules->Entrances().GetByDBName(key)));
        (GridOf(rule) == rqgAuto ? FAutoBinding : FDirectBinding)->RefreshObject(rule);
        UpdateOfferStates();
    });
    connect(chChatFirst, &QCheckBox::clicked, this, [this](bool Checked) {
        TProactiveRule *rule = CurrentRule();
        if (!rule)
            return;
        rule->SetChatFirst(Checked);
        (GridOf(rule) == rqgAuto ? FAutoBinding : FDirectBinding)->RefreshObject(rule);
        ShowChatFirst(Checked);
    });
}

void TProactiveForm::FillCustomEntrances()
{
    const QSignalBlocker block(cbCustomEntr);
    cbCustomEntr->clear();
    for (TRQObject *obj : FRules->Entrances()) {
        const auto *e = static_cast<const TEntrance *>(obj);
        const QIcon icon = RuleTypeIcon(e->ChatEntrance() ? 2 : e->EmailEntrance() ? 1 : 0);
        cbCustomEntr->addItem(icon, e->GuiName(), e->DBName());
    }
    cbCustomEntr->setCurrentIndex(-1);
}

void TProactiveForm::ShowChatFirst(bool Value)
{
    {
        const QSignalBlocker block(chChatFirst);
        chChatFirst->setChecked(Value);
    }
    if (Value == FChatFirst && FFormRows->Count())
        return;
    FChatFirst = Value;
    TProactiveRule *rule = CurrentRule();
    const int formRow = rqgForms->Row();
    const auto *selected = static_cast<const TOfferForm *>(rqgForms->RQObjects(formRow));
    for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
        grid->HideEditor();
        grid->Clear();
    }
    FFormRows->Clear();
    FDestRows->Clear();
    if (rule) {
        for (int combo : FormRowCombos())
            FFormRows->Add(rule->Form(TOfferComboType(combo)));
        for (int type : DestinationRowTypes())
            FDestRows->Add(rule->Destination(TDestinationType(type)));
    }
    FFormsBinding->Fill(true);
    FDestBinding->Fill(true);
    if (selected && rqgForms->RowOf(selected) >= TRQGridFrame::FixedRows())
        rqgForms->GoToCell(1, rqgForms->RowOf(selected));
}

void TProactiveForm::OffersRefresh()
{
    TProactiveRule *rule = CurrentRule();
    if (rule && rule->IsDeleted())
        rule = nullptr;
    // 1. The order; the rows are given the rule's forms and destinations.
    FFormRows->Clear();
    ShowChatFirst(rule ? rule->ChatFirst() : false);
    if (!rule) {
        for (TRQGridFrame *grid : {rqgForms, rqgDestination}) {
            grid->HideEditor();
            grid->Clear();
        }
        FFormRows->Clear();
        FDestRows->Clear();
        FFormsBinding->Fill(true);
        FDestBinding->Fill(true);
    }
    // 2. The custom entrance.
    {
        const QSignalBlocker block(cbCustomEntr);
        cbCustomEntr->setCurrentIndex(rule && rule->CustomEntrance() ? cbCustomEntr->findData(rule->CustomEntrance()->DBName())
                                                                      : -1);
    }
    rqgForms->FitColumn(0, true, true);
    for (int c : {0, 1, 2, 3, 5, 6, 7, 8})
        rqgDestination->FitColumn(c, true, true);
    // Without a kept size the window grows while the fitted columns leave the constraints too little room.
    if (isVisible() && !HadStoredLayout())
        WidenRoutingPane();
    UpdateOfferStates();
}

void TProactiveForm::UpdateOfferStates()
{
    const TProactiveRule *rule = CurrentRule();
    const bool live = rule && !rule->IsDeleted();
    // 3. The custom entrance: only with a custom offer with entrance; red while nothing is chosen.
    const bool custom = live && rule->HasCustomEntranceOffer();
    cbCustomEntr->setEnabled(custom);
    if (QWidget *label = pnlOfferDetail->findChild<QLabel *>(QStringLiteral("lblCustomEntr")))
        label->setEnabled(custom);
    SetErrorColor(cbCustomEntr, custom && cbCustomEntr->currentIndex() < 0);
    // 4. Chat first: only when both are offered.
    const bool both = live && (!rule->Form(ocChatCb)->OfferId().isEmpty() ||
                               (!rule->Form(ocCb)->OfferId().isEmpty() && !rule->Form(ocChat)->OfferId().isEmpty()));
    chChatFirst->setEnabled(both);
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
    rqgDestination->SetDimSelection(routed ? 0 : 255);
}

// ---- The connector --------------------------------------------------------------------------------------

QColor TProactiveForm::ConnectorOutline(const QPalette &Palette)
{
    const TColor highlight = QColorToColor(Palette.color(QPalette::Highlight));
    const TColor splitter = QColorToColor(Palette.color(QPalette::Window));
    if (ColorDistance(highlight, splitter) <= 0.4)
        return ColorToQColor(BlendColors(highlight, QColorToColor(Palette.color(QPalette::ButtonText)), 200));
    return Palette.color(QPalette::Highlight);
}

QRect TProactiveForm::ConnectorSource() const
{
    if (!sptOffer || sptOffer->count() < 2)
        return QRect();
    const auto *form = static_cast<const TOfferForm *>(rqgForms->RQObjects(rqgForms->Row()));
    if (!form || form->OfferId().isEmpty() || form->Combination() == ocNoEntr)
        return QRect();
    const QRect cell = rqgForms->Grid()->visualRect(rqgForms->Grid()->model()->index(rqgForms->Row() - 1, 0));
    QWidget *handle = sptOffer->handle(1);
    const QPoint top = rqgForms->Grid()->viewport()->mapTo(pnlOffers, cell.topLeft());
    const QPoint handleTop = handle->mapTo(pnlOffers, QPoint(0, 0));
    return QRect(0, top.y() - handleTop.y(), handle->width(), cell.height());
}

QRect TProactiveForm::ConnectorTarget() const
{
    const auto *form = static_cast<const TOfferForm *>(rqgForms->RQObjects(rqgForms->Row()));
    if (ConnectorSource().isNull() || !form)
        return QRect();
    QWidget *handle = sptOffer->handle(1);
    const int handleTop = handle->mapTo(pnlOffers, QPoint(0, 0)).y();
    if (form->Combination() == ocEntr) {
        const QRect box(cbCustomEntr->mapTo(pnlOffers, QPoint(0, 0)), cbCustomEntr->size());
        return QRect(0, box.top() - handleTop, handle->width(), box.height());
    }
    auto rowRect = [&](int Type) {
        const int row = int(DestinationRowTypes().indexOf(Type));
        const QRect cell = rqgDestination->Grid()->visualRect(rqgDestination->Grid()->model()->index(row, 0));
        const QPoint top = rqgDestination->Grid()->viewport()->mapTo(pnlOffers, cell.topLeft());
        return QRect(0, top.y() - handleTop, handle->width(), cell.height());
    };
    if (form->Combination() == ocCb)
        return rowRect(otCallback);
    if (form->Combination() == ocChat)
        return rowRect(otChat);
    return rowRect(otCallback).united(rowRect(otChat));
}

bool TProactiveForm::PaintConnector(QPainter &Painter, const QRect &Rect)
{
    const QRect from = ConnectorSource();
    const QRect to = ConnectorTarget();
    if (from.isNull() || to.isNull())
        return false;
    const QPalette pal = palette();
    const qreal left = Rect.left(), right = Rect.right() + 1, middle = (left + right) / 2;
    QPainterPath band;
    band.moveTo(left, from.top());
    band.cubicTo(middle, from.top(), middle, to.top(), right - 2, to.top());
    band.lineTo(right - 2, to.bottom() + 1);
    band.cubicTo(middle, to.bottom() + 1, middle, from.bottom() + 1, left, from.bottom() + 1);
    band.closeSubpath();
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

// ---- Ordering by dragging -------------------------------------------------------------------------------

namespace {

// The data row under a point of a grid's viewport; -1 below the rows or on the blank row.
int RuleRowAt(TRQGridFrame *Grid, const QPoint &Pos)
{
    int col = -1, row = -1;
    if (!Grid->Grid()->MouseCoord(Grid->Grid()->viewport()->mapTo(Grid->Grid(), Pos), col, row) ||
        row < TRQGridFrame::FixedRows() || !Grid->RQObjects(row))
        return -1;
    return row;
}

} // namespace

bool TProactiveForm::CanDropRule(TRQGridFrame *Target, int Row) const
{
    if (!FDragRule || (Target != rqgAuto && Target != rqgDirect))
        return false;
    if (Target != GridOf(FDragRule))
        return true; // anywhere on the other grid
    return Row >= TRQGridFrame::FixedRows() && Target->RQObjects(Row) && Target->RQObjects(Row) != FDragRule;
}

void TProactiveForm::DropRule(TRQGridFrame *Target, int Row)
{
    if (!CanDropRule(Target, Row))
        return;
    TProactiveRule *rule = FDragRule;
    TRQGridFrame *source = GridOf(rule);
    Target->HideEditor();
    source->HideEditor();
    if (source == Target) {
        Target->MoveRow(Target->RowOf(rule), Row);
    } else {
        // Into the other grid: the first type of that kind in catalogue order.
        source->DelObject(rule);
        TQualificationType *type = nullptr;
        const bool behavioural = Target == rqgAuto;
        for (int i = 0; i < FRules->QualificationTypes().Count() && !type; ++i) {
            if (FRules->QualificationTypes().GetItem(i)->IsBehavioural() == behavioural)
                type = FRules->QualificationTypes().GetItem(i);
        }
        rule->SetQualificationType(type);
        TListEditor *binding = behavioural ? FAutoBinding : FDirectBinding;
        const int added = binding->AddObject(rule);
        if (Row >= TRQGridFrame::FixedRows() && Row < added)
            Target->MoveRow(added, Row);
        Renumber(source);
        pcRules->setCurrentIndex(behavioural ? 0 : 1);
    }
    Renumber(Target);
    const int row = Target->RowOf(rule);
    if (row >= TRQGridFrame::FixedRows())
        Target->GoToCell(pacName, row);
    RuleSelected();
}

bool TProactiveForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Called for the standard form's own controls before the grids exist.
    TRQGridFrame *grid = !FFiltering                                  ? nullptr
                         : Watched == rqgAuto->Grid()->viewport()     ? rqgAuto
                         : Watched == rqgDirect->Grid()->viewport() ? rqgDirect
                                                                     : nullptr;
    if (!grid)
        return TStandardForm::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        const int row = mouse->button() == Qt::LeftButton ? RuleRowAt(grid, mouse->position().toPoint()) : -1;
        FPressRule = row >= 0 ? static_cast<TProactiveRule *>(grid->RQObjects(row)) : nullptr;
        FPressPos = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseButtonRelease:
        FPressRule = nullptr;
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        if (!FPressRule || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance())
            break;
        TProactiveRule *rule = FPressRule;
        FPressRule = nullptr;
        BeginRuleDrag(rule);
        auto *drag = new QDrag(grid);
        auto *data = new QMimeData;
        data->setData(RuleMimeType(), rule->DBName().toUtf8());
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
        FDragRule = nullptr;
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(Event);
        if (!drop->mimeData() || !drop->mimeData()->hasFormat(RuleMimeType()))
            break;
        const int row = RuleRowAt(grid, drop->position().toPoint());
        const bool ok = CanDropRule(grid, row) || (Event->type() == QEvent::DragEnter && FDragRule);
        drop->setDropAction(ok ? Qt::MoveAction : Qt::IgnoreAction);
        if (!ok) {
            drop->ignore();
            return true;
        }
        drop->accept();
        if (Event->type() == QEvent::Drop)
            DropRule(grid, row);
        return true;
    }
    default:
        break;
    }
    return TStandardForm::eventFilter(Watched, Event);
}

void TProactiveForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    SizeOffersPanel();
    // The columns fitted by the standard form at the first showing; later area loads refit the rules.
    FWidthsStored = FWidthsStored || HadStoredLayout();
    if (!HadStoredLayout()) {
        WidenUrlPane();
        QTimer::singleShot(0, this, [this] { WidenUrlPane(); });
    }
    if (!FOffersSized) {
        FOffersSized = true;
        int formsWidth = 2 * rqgForms->Grid()->frameWidth() + 24;
        for (int c = 0; c < rqgForms->ColCount(); ++c)
            formsWidth += rqgForms->ColWidth(c);
        sptOffer->setSizes({std::max(formsWidth, 260), std::max(1, sptOffer->width() - std::max(formsWidth, 260))});
    }
    if (!HadStoredLayout()) {
        WidenRoutingPane();
        QTimer::singleShot(0, this, [this] { WidenRoutingPane(); });
    }
}

void TProactiveForm::WidenRoutingPane()
{
    // The evaluation constraint column as wide as the longest constraint's name needs; the window grows by
    // what it lacks (within the screen) and the offer forms keep their width.
    const QFontMetrics metrics(rqgDestination->Grid()->font());
    int need = 0;
    for (int i = 0; i < cbEvalConstr->count(); ++i)
        need = std::max(need, metrics.horizontalAdvance(cbEvalConstr->itemText(i)));
    need += ((rqgDestination->Gridlines() ? 1 : 0) + 3) * 2;
    const int lack = need - rqgDestination->ColWidth(4);
    const QList<int> before = sptOffer->sizes();
    if (lack <= 0 || before.size() < 2)
        return;
    int w = width() + lack;
    if (const QScreen *s = screen())
        w = std::min(w, s->availableGeometry().width());
    if (w <= width())
        return;
    resize(w, height());
    if (QLayout *l = layout())
        l->activate();
    const QList<int> after = sptOffer->sizes();
    sptOffer->setSizes({before.at(0), std::max(1, after.at(0) + after.at(1) - before.at(0))});
}

void TProactiveForm::SizeOffersPanel()
{
    // The offers panel as high as the five forms rows or the routing side need, whichever is more.
    // A grid's header and rows, with one line each when the grid draws its lines.
    auto gridHeight = [](TRQGridFrame *Grid, int Rows) {
        auto *view = Grid->Grid();
        const int row = view->verticalHeader()->defaultSectionSize();
        const int lines = Grid->Gridlines() ? Rows + 1 : 0;
        return view->horizontalHeader()->sizeHint().height() + Rows * row + lines + 2 * view->frameWidth() + 2;
    };
    const int forms = gridHeight(rqgForms, 5) + pnlForms->findChild<QLabel *>()->sizeHint().height() + 8;
    const int routing = gridHeight(rqgDestination, 2) + cbCustomEntr->sizeHint().height() + 4 * logicalDpiY() / 96 +
                        pnlOfferDetail->findChild<QLabel *>()->sizeHint().height() + 8;
    rqgForms->setMinimumHeight(gridHeight(rqgForms, 5));
    rqgDestination->setFixedHeight(gridHeight(rqgDestination, 2) + rqgDestination->height() -
                                   rqgDestination->Grid()->height());
    pnlOffers->setFixedHeight(std::max(forms, routing));
}

int TProactiveForm::NeededGridWidth(TRQGridFrame *Grid)
{
    // The side's width beside the grid's view, and every shown column at what its caption and rows need.
    int width = 0;
    for (int c = 0; c < Grid->ColCount(); ++c)
        if (!Grid->Grid()->isColumnHidden(c))
            width += std::max(Grid->NeededColWidth(c, 0, Grid->RowCount() - 1),
                              Grid->Elastic(c) > 0 ? 0 : Grid->ColWidth(c));
    return width;
}

void TProactiveForm::WidenUrlPane()
{
    // The rules of the tab shown and the URLs each get what their columns need: from the other side's
    // spare width first, then by the window growing within the screen.
    if (FLoading || !isVisible())
        return;
    const QList<int> before = sptURL->sizes();
    if (before.size() < 2)
        return;
    TRQGridFrame *rules = pcRules->currentIndex() == 0 ? rqgAuto : rqgDirect;
    const int needRules = std::max(
        pcRules->minimumWidth(), before.at(0) - rules->Grid()->viewport()->width() + NeededGridWidth(rules));
    const int needUrls =
        std::max(pnlURL->minimumWidth(),
                 before.at(1) - rqgURLs->Grid()->viewport()->width() + NeededGridWidth(rqgURLs));
    int total = before.at(0) + before.at(1);
    if (before.at(0) >= needRules && before.at(1) >= needUrls)
        return;
    if (total < needRules + needUrls) {
        int w = width() + needRules + needUrls - total;
        if (const QScreen *s = screen())
            w = std::min(w, s->availableGeometry().width());
        resize(w, height());
        if (QLayout *l = layout())
            l->activate();
        const QList<int> after = sptURL->sizes();
        total = after.at(0) + after.at(1);
    }
    // The rules keep what they had as far as the URLs can do without it.
    const int left = std::clamp(before.at(0), std::min(needRules, total),
                                std::max(std::min(needRules, total), total - needUrls));
    sptURL->setSizes({left, std::max(1, total - left)});
}

void TProactiveForm::FitRuleColumns()
{
    // Without widths kept from an earlier opening the columns fit what the area shows.
    if (FWidthsStored)
        return;
    for (TRQGridFrame *grid : {rqgAuto, rqgDirect}) {
        for (int c = 0; c + 1 < grid->ColCount(); ++c)
            grid->FitColumn(c, true, true);
    }
}

void TProactiveForm::done(int Result)
{
    TStandardForm::done(Result);
}

TFormData *TProactiveForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TMyFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TMyFormData *>(d)) {
        my->PageControlWidth = pcRules->width();
        my->TopPanelHeight = sptURL->height();
        my->AutoWidths = Widths(rqgAuto);
        my->DirectWidths = Widths(rqgDirect);
        my->UrlWidths = Widths(rqgURLs);
    }
    return d;
}

void TProactiveForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TMyFormData *>(Data);
    if (!my)
        return;
    FWidthsStored = FWidthsStored || !my->AutoWidths.isEmpty();
    SetWidths(rqgAuto, my->AutoWidths);
    SetWidths(rqgDirect, my->DirectWidths);
    SetWidths(rqgURLs, my->UrlWidths);
    if (my->PageControlWidth > 0) {
        const int total = sptURL->width();
        sptURL->setSizes({my->PageControlWidth, std::max(1, total - my->PageControlWidth)});
    }
}
