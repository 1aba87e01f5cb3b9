#include "domainfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "domainaddfrm.h"
#include "domainicongrid.h"
#include "model/displaynumber.h"
#include "model/domain.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/sysparams.h"
#include "model/task.h"
#include "shell/core/delimited.h"
#include "shell/core/importlogic.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "users/gui/areasubareas.h"
#include "users/gui/gridlayout.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace DomainForm;

namespace {

// The event that refreshes the buttons; later ones of a burst are dropped.
const QEvent::Type DmfUpdateButtonsEvent = QEvent::Type(QEvent::User + 1);

const QStringList &DmfAnnounceTexts()
{
    static const QStringList texts{QStringLiteral("None"), QStringLiteral("Flash"), QStringLiteral("Dialogue")};
    return texts;
}

const QString DmfCreateNew = QStringLiteral("[Create new]");
const QString DmfUnlimited = QStringLiteral("Unlimited");

const char *const DmfCaptions[diCount] = {"Service",
                                          "Queue or waiting list",
                                          "Sorting order",
                                          "Agent order",
                                          "Announce",
                                          "Prio",
                                          "Weight",
                                          "Subareas",
                                          "Short name",
                                          "Skills constraint",
                                          "Max callbacks",
                                          "Collaborating queue or waiting list",
                                          "Available for call and place in queue",
                                          "Description",
                                          "Task type for place in queue",
                                          "Agent count",
                                          "Caller ID"};

QString DmfCaption(TDataItemType Item)
{
    return QString::fromLatin1(DmfCaptions[Item]);
}

TDomain &DmfDomain(TRQObject &Obj)
{
    return static_cast<TDomain &>(Obj);
}

const TDomain &DmfDomain(const TRQObject &Obj)
{
    return static_cast<const TDomain &>(Obj);
}

// A whole number of the text; Fallback when it is none.
int DmfNumber(const QString &Text, int Fallback)
{
    bool ok = false;
    const int n = Text.trimmed().toInt(&ok);
    return ok ? n : Fallback;
}

// The characters typing keeps in an edit: the others are removed (with a beep).
void DmfFilterTyping(QLineEdit *Edit, const std::function<bool(QChar)> &Keep)
{
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, Keep](const QString &Text) {
        QString kept;
        for (QChar c : Text)
            if (Keep(c))
                kept += c;
        if (kept != Text) {
            QApplication::beep();
            const int pos = Edit->cursorPosition() - int(Text.size() - kept.size());
            Edit->setText(kept);
            Edit->setCursorPosition(qMax(0, pos));
        }
    });
}

// The list of a drop-down opens as wide as its widest item.
// The editor's item that a written text names: the chosen one when it shows that text (display names
// need not be unique), else the first that does; -1 for none.
int DmfChosenIndex(const QComboBox *Combo, const QString &Text)
{
    if (Combo->currentIndex() >= 0 && Combo->currentText() == Text)
        return Combo->currentIndex();
    return Combo->findText(Text);
}

void DmfWidenDropDown(QComboBox *Combo)
{
    QAbstractItemView *view = Combo->view();
    view->setMinimumWidth(view->sizeHintForColumn(0) + view->verticalScrollBar()->sizeHint().width());
}

// The queue grid with the collaboration curves blended into one column.
class TDomainLinksGrid : public TDomainIconGrid
{
public:
    TDomainLinksGrid(QWidget *Owner, const TDomainFrm *Form) : TDomainIconGrid(Owner, diService), FForm(Form) {}
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        TDomainIconGrid::GridDrawCell(Painter, Option, ACol, ARow);
        const QImage &links = FForm->LinksImage();
        if (links.isNull() || ACol != FForm->ColumnOf(diCoDomain) || ARow < FixedRows())
            return;
        // The image is laid out in the cell rectangles' coordinates, from the top of the client area.
        const QRect r = Option.rect;
        const int top = Grid()->CellRect(ACol, ARow).top() - FForm->LinksTop();
        Painter->drawImage(QRect(r.left(), r.top(), qMin(links.width(), r.width()), r.height()), links,
                           QRect(0, top, qMin(links.width(), r.width()), r.height()));
    }

private:
    const TDomainFrm *FForm;
};

// An imported line naming a queue the list holds already.
class EDmfExists : public ERQException
{
public:
    EDmfExists(const QString &Value, const QString &Field)
        : ERQException(NoLog{}, QStringLiteral("TDomainFrm"), QStringLiteral("ImportRow"),
                       QStringLiteral("\"%1\" already exists for %2").arg(Value, Field), nullptr)
    {
    }
};

class TDomainFormData : public TGridsFormData
{
public:
    bool ShowLinks = true;
};

} // namespace

TDomainFrm::TDomainFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("DomainFrm"));
    setWindowTitle(QStringLiteral("Queues and waiting lists"));
    FColumnOf.fill(-1);
    FFieldOf.fill(-1);
    TAdminUser *user = CurrentUser();
    FCanAdd = user && user->HasAccess(3, QStringLiteral("domain"));
    // Before the area filter lists them.
    if (user)
        LoadAreaSubAreas(user->GetAccessibleAreas());

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    layout->addWidget(AreaFilter);
    RQGrid = new TDomainLinksGrid(pnlMain, this);
    RQGrid->setObjectName(QStringLiteral("RQGrid"));
    layout->addWidget(RQGrid, 1);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, pnlMain);
        b->setObjectName(QString::fromLatin1(Name));
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("Add..."));
    btnDel = button("btnDel", QStringLiteral("Delete"));
    btnSubArea = button("btnSubArea", QStringLiteral("Subareas"));
    btnSkillComb = button("btnSkillComb", QStringLiteral("Skills constraint"));
    btnAgents = button("btnAgents", QStringLiteral("Agents"));
    btnExport = button("btnExport", QStringLiteral("Export..."));
    btnExport->setToolTip(QStringLiteral("Export"));
    btnImport = button("btnImport", QStringLiteral("Import..."));
    btnImport->setToolTip(QStringLiteral("Import"));
    chShowLinks = new QCheckBox(QStringLiteral("Show collaborations"), pnlMain);
    chShowLinks->setObjectName(QStringLiteral("chShowLinks"));
    chShowLinks->setToolTip(
        QStringLiteral("Visualise the connections between collaborating\r\nqueues/waiting lists as curved lines"));
    chShowLinks->setChecked(true);
    buttons->addWidget(chShowLinks);
    buttons->addStretch(1);
    imgWarning = NewHiddenChangesWarning(pnlMain);
    buttons->addWidget(imgWarning);
    btnApply = new QPushButton(QStringLiteral("&Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    buttons->addWidget(btnApply);
    layout->addLayout(buttons);
    btnApply->setEnabled(false);
    btnAdd->setEnabled(FCanAdd);

    miGoTo = new QAction(this);
    miGoTo->setObjectName(QStringLiteral("miGoTo"));
    miGoTo->setVisible(false);

    // The in-place editors.
    edtGuiDesc = new QLineEdit(RQGrid);
    edtGuiDesc->setObjectName(QStringLiteral("edtGuiDesc"));
    edtGuiDesc->setMaxLength(30);
    DmfFilterTyping(edtGuiDesc, [](QChar c) {
        const ushort u = c.unicode();
        return (u >= 32 && u <= 126) || (u >= 161 && u <= 172) || (u >= 174 && u <= 255);
    });
    cbSortAlg = new QComboBox(RQGrid);
    cbSortAlg->setObjectName(QStringLiteral("cbSortAlg"));
    cbSortAlg->setEditable(true);
    cbAgentAlg = new QComboBox(RQGrid);
    cbAgentAlg->setObjectName(QStringLiteral("cbAgentAlg"));
    cbAgentAlg->setEditable(true);
    cbAnnounce = new QComboBox(RQGrid);
    cbAnnounce->setObjectName(QStringLiteral("cbAnnounce"));
    for (int i = 0; i < DmfAnnounceTexts().size(); ++i)
        cbAnnounce->addItem(DmfAnnounceTexts().at(i), i);
    sedPrio = NewDomainSpinEdit(RQGrid, "sedPrio", 1, 9);
    sedWeight = NewDomainSpinEdit(RQGrid, "sedWeight", 1, 10000);
    edtDBName = new QLineEdit(RQGrid);
    edtDBName->setObjectName(QStringLiteral("edtDBName"));
    edtDBName->setMaxLength(16);
    DmfFilterTyping(edtDBName, [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
    });
    edtDBName->installEventFilter(this);
    sedMaxCB = NewDomainSpinEdit(RQGrid, "sedMaxCB", -1, 10000);
    connect(sedMaxCB, &QLineEdit::textChanged, this, [this](const QString &Text) {
        if (Text.trimmed() == QLatin1String("-1"))
            sedMaxCB->setText(DmfUnlimited);
    });
    cbCoDomain = new QComboBox(RQGrid);
    cbCoDomain->setObjectName(QStringLiteral("cbCoDomain"));
    edtAltText = new QLineEdit(RQGrid);
    edtAltText->setObjectName(QStringLiteral("edtAltText"));
    edtAltText->setMaxLength(80);
    DmfFilterTyping(edtAltText, [](QChar c) {
        const ushort u = c.unicode();
        return u == 9 || u == 10 || u == 13 || (u >= 32 && u <= 126) || (u >= 160 && u <= 255);
    });
    cbTask = new QComboBox(RQGrid);
    cbTask->setObjectName(QStringLiteral("cbTask"));
    cbANum = new QComboBox(RQGrid);
    cbANum->setObjectName(QStringLiteral("cbANum"));
    for (QWidget *w : std::initializer_list<QWidget *>{edtGuiDesc, cbSortAlg, cbAgentAlg, cbAnnounce, sedPrio,
                                                       sedWeight, edtDBName, sedMaxCB, cbCoDomain, edtAltText,
                                                       cbTask, cbANum})
        w->hide();

    FSortAlgs = TDomainSortAlgList::CreateFromDB();
    FAgentAlgs = TDomainAgentAlgList::CreateFromDB();
    cbSortAlg->addItems(FSortAlgs);
    cbAgentAlg->addItems(FAgentAlgs);
    DmfWidenDropDown(cbSortAlg);
    DmfWidenDropDown(cbAgentAlg);
    FTasks = std::make_unique<TTaskList>();

    Binding = new TListEditor(RQGrid);
    Binding->Shows = [this](const TRQObject &Obj) {
        const TSubArea *sub = AreaFilter->SubArea();
        const TOrgArea *area = OrgArea();
        const TDomain &d = DmfDomain(Obj);
        if (!sub || !area || sub == area->AllSubArea())
            return true;
        if (sub == area->NoSubArea())
            return d.SubAreas().ObjectCount() == 0;
        return d.SubAreas().Contains(sub);
    };
    Binding->CanDelete = [](const TRQObject &Obj) {
        return !Obj.IsDeleted() && !DmfDomain(Obj).CollaboratingDomain();
    };
    Binding->FreeObject = [this](TRQObject *Obj) { FreeDomain(static_cast<TDomain *>(Obj)); };
    Binding->EditorFor = [this](const TRQObject &Obj, int ACol) -> QWidget * {
        if (ItemOf(ACol) == diCoDomain)
            FillCoDomainItems(const_cast<TDomain *>(&DmfDomain(Obj)));
        return nullptr;
    };
    Binding->OnChanged = [this] { Changed(); };
    SetUpColumns(false);

    RQGrid->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(ACol, ARow);
        if (hint.isEmpty())
            return;
        if (ItemOf(ACol) == diSubs && !Info.HintStr.isEmpty())
            Info.HintStr += QStringLiteral("\n") + hint;
        else
            Info.HintStr = hint;
    };
    RQGrid->OnSelChanged = [this](TRQGridFrame *) { RequestUpdateButtons(); };
    RQGrid->OnTopLeftChanged = [this](TRQGridFrame *) { DrawLinks(); };
    RQGrid->OnReorder = [this](TRQGridFrame *) { DrawLinks(); };
    RQGrid->OnColResized = [this](TRQGridFrame *, int ACol) {
        if (ACol <= ColumnOf(diCoDomain))
            DrawLinks();
    };
    RQGrid->OnFilter = [this](TRQGridFrame *) {
        UpdateApply();
        imgWarning->setVisible(!btnApply->isEnabled() && RQGrid->Filter() && Binding->Modified());
    };
    RQGrid->OnMenuPopup = [this](QMenu *Menu) {
        TDomain *d = CurrentDomain();
        const bool show = d && RQGrid->Col() == ColumnOf(diCoDomain) && d->CollaboratingDomain();
        miGoTo->setVisible(show);
        if (show) {
            miGoTo->setText(QStringLiteral("Go to \"%1\"").arg(d->CollaboratingDomain()->GuiName()));
            Menu->addAction(miGoTo);
        }
    };
    connect(miGoTo, &QAction::triggered, this, [this] {
        if (TDomain *d = CurrentDomain(); d && d->CollaboratingDomain())
            RQGrid->GoToObject(d->CollaboratingDomain());
    });
    RQGrid->SetOnExportRow([this](TRQGridFrame *, int ARow, QStringList &Items) { ExportRow(ARow, Items); });
    RQGrid->SetOnImportInit([this](TRQGridFrame *, TImportMapperForm *Mapper) { ImportInit(Mapper); });
    RQGrid->OnImportRow = [this](QObject *, TImportMapperForm *, const QStringList &Values, QString &Err,
                                 bool &Reject) { ImportRow(Values, Err, Reject); };

    connect(btnAdd, &QPushButton::clicked, this, [this] { AddDomain(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { RQGrid->StdDel(); });
    connect(btnSubArea, &QPushButton::clicked, this, [this] { EditSubAreas(); });
    connect(btnSkillComb, &QPushButton::clicked, this, [this] { EditSkillComb(); });
    connect(btnAgents, &QPushButton::clicked, this, [this] { ShowAgents(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { RQGrid->StdExport(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { RQGrid->StdImport(); });
    connect(chShowLinks, &QCheckBox::toggled, this, [this] { DrawLinks(); });
    connect(btnApply, &QPushButton::clicked, this, [this] {
        btnApply->setEnabled(false);
        SaveChanges(false);
        UpdateApply();
    });
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges(false))
            SetModalResult(0);
    });
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        Allow = !IsOrg || SaveChanges(true);
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            LoadLists();
        FillGrid();
    };
    resize(ScaleByDPI(980), ScaleByDPI(520));
}

TDomainFrm::~TDomainFrm()
{
    RQGrid->HideEditor();
    RQGrid->Clear();
    Binding->SetList(nullptr);
    FAddFrm.reset();
    FSubAreaFrm.reset();
    FSkillFrm.reset();
    if (FList) {
        if (TOrgArea *area = FList->OrgArea())
            area->ClearSubAreaObjects(true);
        FList->FreeObjects();
    }
    FList.reset();
    FANums.reset();
    FTasks.reset();
}

void TDomainFrm::SetUpColumns(bool WithCallerId)
{
    std::vector<TEditorColumn> cols;
    auto plain = [](TDataItemType Item) {
        TEditorColumn c;
        c.Caption = DmfCaption(Item);
        return c;
    };
    TEditorColumn service = ReadOnlyColumn(DmfCaption(diService), [](const TRQObject &o) {
        return TRQObject::SafeGuiName(DmfDomain(o).Service());
    });
    service.Align = Qt::AlignCenter;
    cols.push_back(service);

    TEditorColumn name = GuiNameColumn(DmfCaption(diGuiName));
    name.Editor = edtGuiDesc;
    // Fitted to its texts: with this many columns there is rarely spare width, and the frame would give
    // an elastic column only what is left.
    cols.push_back(name);

    TEditorColumn sortAlg = plain(diSortAlg);
    sortAlg.Editor = cbSortAlg;
    sortAlg.Text = [](const TRQObject &o) { return DmfDomain(o).SortAlg(); };
    sortAlg.Write = [](TRQObject &o, const QString &v) { DmfDomain(o).SetSortAlg(v); };
    cols.push_back(sortAlg);

    TEditorColumn agentAlg = plain(diAgentAlg);
    agentAlg.Editor = cbAgentAlg;
    agentAlg.Text = [](const TRQObject &o) { return DmfDomain(o).GetAgentAlg(); };
    agentAlg.CanEdit = [this](const TRQObject &o) { return CanEditCell(diAgentAlg, &DmfDomain(o)); };
    agentAlg.Write = [](TRQObject &o, const QString &v) { DmfDomain(o).SetAgentAlg(v); };
    cols.push_back(agentAlg);

    TEditorColumn announce = plain(diAnnounce);
    announce.Editor = cbAnnounce;
    announce.Text = [](const TRQObject &o) {
        const int type = DmfDomain(o).AnnounceType();
        return type >= 0 && type < DmfAnnounceTexts().size() ? DmfAnnounceTexts().at(type)
                                                             : DmfDomain(o).AnnounceTypeText();
    };
    announce.CanEdit = [this](const TRQObject &o) { return CanEditCell(diAnnounce, &DmfDomain(o)); };
    announce.Write = [](TRQObject &o, const QString &v) {
        const int type = int(DmfAnnounceTexts().indexOf(v));
        if (type >= 0)
            DmfDomain(o).SetAnnounceType(type);
    };
    cols.push_back(announce);

    TEditorColumn prio = plain(diPrio);
    prio.Editor = sedPrio;
    prio.Align = Qt::AlignRight;
    prio.Text = [](const TRQObject &o) {
        const int p = DmfDomain(o).GetPrio();
        return p > 0 ? QString::number(p) : QString();
    };
    prio.CanEdit = [this](const TRQObject &o) { return CanEditCell(diPrio, &DmfDomain(o)); };
    prio.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        if (TDomainBase::ValidPrio(v.trimmed()))
            return true;
        Err = QStringLiteral("The value must be a number between one and nine.");
        return false;
    };
    prio.Write = [](TRQObject &o, const QString &v) { DmfDomain(o).SetPrio(DmfNumber(v, 0)); };
    cols.push_back(prio);

    TEditorColumn weight = plain(diWeight);
    weight.Editor = sedWeight;
    weight.Align = Qt::AlignRight;
    weight.Text = [](const TRQObject &o) {
        return DmfDomain(o).IsPull() ? QString() : QString::number(DmfDomain(o).GetWeightFactor());
    };
    weight.CanEdit = [this](const TRQObject &o) { return CanEditCell(diWeight, &DmfDomain(o)); };
    weight.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        if (DmfNumber(v, 0) > 0)
            return true;
        Err = QStringLiteral("The value must be a number larger than zero.");
        return false;
    };
    weight.Write = [](TRQObject &o, const QString &v) { DmfDomain(o).SetWeightFactor(DmfNumber(v, 1)); };
    cols.push_back(weight);

    TEditorColumn subs = ReadOnlyColumn(DmfCaption(diSubs), [](const TRQObject &o) {
        return QString::number(DmfDomain(o).SubAreas().ObjectCount());
    });
    subs.Align = Qt::AlignRight;
    cols.push_back(subs);

    TEditorColumn key = plain(diDBName);
    key.Editor = edtDBName;
    key.Text = [](const TRQObject &o) { return o.DBName(); };
    key.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
    key.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        Err = CheckShortName(v, &DmfDomain(o));
        return Err.isEmpty();
    };
    key.Write = [](TRQObject &o, const QString &v) { o.SetDBName(v); };
    cols.push_back(key);

    cols.push_back(ReadOnlyColumn(DmfCaption(diSkill), [](const TRQObject &o) {
        return DmfDomain(o).GetSkillCombText();
    }));

    TEditorColumn maxCB = plain(diMaxCB);
    maxCB.Editor = sedMaxCB;
    maxCB.Align = Qt::AlignRight;
    maxCB.Text = [](const TRQObject &o) {
        const TDomain &d = DmfDomain(o);
        if (!d.IsOutgoingCall())
            return QString();
        return d.MaxQueued() == -1 ? DmfUnlimited : QString::number(d.MaxQueued());
    };
    maxCB.CanEdit = [this](const TRQObject &o) { return CanEditCell(diMaxCB, &DmfDomain(o)); };
    maxCB.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        if (v.trimmed() == DmfUnlimited || DmfNumber(v, -2) >= -1)
            return true;
        Err = QStringLiteral("Invalid value for %1").arg(DmfCaption(diMaxCB));
        return false;
    };
    maxCB.Write = [](TRQObject &o, const QString &v) {
        DmfDomain(o).SetMaxQueued(v.trimmed() == DmfUnlimited ? -1 : DmfNumber(v, -1));
    };
    cols.push_back(maxCB);

    TEditorColumn coDomain = plain(diCoDomain);
    coDomain.Editor = cbCoDomain;
    coDomain.Text = [](const TRQObject &o) {
        const TDomain *p = DmfDomain(o).CollaboratingDomain();
        return p ? p->GuiName() : QString();
    };
    coDomain.CanEdit = [this](const TRQObject &o) { return CanEditCell(diCoDomain, &DmfDomain(o)); };
    coDomain.Write = [this](TRQObject &o, const QString &v) { ChooseCollaborating(&DmfDomain(o), v); };
    cols.push_back(coDomain);

    cols.push_back(CheckBoxColumn(
        DmfCaption(diShowInAgent), [](const TRQObject &o) { return DmfDomain(o).InquiryShow(); },
        [](TRQObject &o, bool Checked) { DmfDomain(o).SetInquiryShow(Checked); }));

    TEditorColumn altText = plain(diAltText);
    altText.Editor = edtAltText;
    altText.Text = [](const TRQObject &o) { return DmfDomain(o).InquiryInfoText(); };
    altText.CanEdit = [this](const TRQObject &o) { return CanEditCell(diAltText, &DmfDomain(o)); };
    altText.Write = [](TRQObject &o, const QString &v) { DmfDomain(o).SetInquiryInfoText(v); };
    cols.push_back(altText);

    TEditorColumn task = plain(diTask);
    task.Editor = cbTask;
    task.Text = [this](const TRQObject &o) {
        const QString id = DmfDomain(o).ErrandId();
        if (id.isEmpty())
            return QString();
        const TRQObject *t = FTasks ? FTasks->GetByDBName(id) : nullptr;
        return t ? t->GuiName() : id;
    };
    task.CanEdit = [this](const TRQObject &o) { return CanEditCell(diTask, &DmfDomain(o)); };
    task.Write = [this](TRQObject &o, const QString &v) {
        QString id;
        const int index = DmfChosenIndex(cbTask, v);
        auto *chosen = index >= 0 ? static_cast<TTask *>(cbTask->itemData(index).value<void *>()) : nullptr;
        for (int i = 0; FTasks && i < FTasks->Count(); ++i)
            if (chosen ? FTasks->GetItem(i) == chosen : FTasks->GetRQObject(i)->GuiName() == v) {
                id = FTasks->GetRQObject(i)->DBName();
                break;
            }
        DmfDomain(o).SetErrandId(id);
    };
    cols.push_back(task);

    TEditorColumn count = ReadOnlyColumn(DmfCaption(diAgentCount), [this](const TRQObject &o) {
        return FAgentCounts.contains(&o) ? QString::number(FAgentCounts.value(&o)) : QString();
    });
    count.Align = Qt::AlignRight;
    cols.push_back(count);

    if (WithCallerId) {
        TEditorColumn anum = plain(diANumber);
        anum.Editor = cbANum;
        anum.Text = [this](const TRQObject &o) { return ANumberText(DmfDomain(o).GetDisplayNumber()); };
        anum.CanEdit = [this](const TRQObject &o) { return CanEditCell(diANumber, &DmfDomain(o)); };
        anum.Write = [this](TRQObject &o, const QString &v) {
            const int index = DmfChosenIndex(cbANum, v);
            if (index < 0)
                return;
            const QVariant data = cbANum->itemData(index);
            DmfDomain(o).SetDisplayNumber(data.toInt());
        };
        cols.push_back(anum);
    }
    Binding->SetColumns(std::move(cols));
    for (int i = 0; i < diCount; ++i)
        FColumnOf[i] = i < Binding->ColumnCount() ? i : -1;
    HookGrid();
}

void TDomainFrm::HookGrid()
{
    RQGrid->SetBlankRow(false);
    RQGrid->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        const int v = CheckValue(ACol, ARow);
        State = v == 1 ? vsInvalid : v == 2 ? vsMissing : vsNormal;
    };
    // The sub areas and the skills constraint are edited in their dialogs.
    const TEditQueryEvent bindingQuery = RQGrid->OnEditQuery();
    RQGrid->SetOnEditQuery([this, bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &Can) {
        TDomain *d = DomainAt(ARow);
        if (!d) {
            Can = false;
            return;
        }
        const TDataItemType item = ItemOf(ACol);
        if (item == diSubs || item == diSkill) {
            Can = !d->IsDeleted();
            return;
        }
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, Can);
    });
    const TCellEditEvent bindingControl = RQGrid->OnEditCell();
    RQGrid->SetOnEditCell([this, bindingControl](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        const TDataItemType item = ItemOf(ACol);
        if (item == diSubs || item == diSkill) {
            Editor = nullptr;
            QTimer::singleShot(0, this, [this, item] { item == diSubs ? EditSubAreas() : EditSkillComb(); });
            return;
        }
        if (bindingControl)
            bindingControl(Sender, ACol, ARow, Editor);
    });
    RQGrid->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        if (Query) {
            Action = FCanAdd && OrgArea() ? aaAdd : aaNone;
            return;
        }
        Action = aaNone;
        QTimer::singleShot(0, this, [this] { AddDomain(); });
    });
}

TOrgArea *TDomainFrm::OrgArea() const
{
    return AreaFilter->OrgArea();
}

TDomain *TDomainFrm::DomainAt(int ARow) const
{
    if (ARow < TRQGridFrame::FixedRows() || ARow >= RQGrid->RowCount())
        return nullptr;
    return dynamic_cast<TDomain *>(RQGrid->RQObjects(ARow));
}

TDomain *TDomainFrm::CurrentDomain() const
{
    return DomainAt(RQGrid->Row());
}

TDataItemType TDomainFrm::ItemOf(int ACol) const
{
    for (int i = 0; i < diCount; ++i)
        if (FColumnOf[i] == ACol && ACol >= 0)
            return TDataItemType(i);
    return diCount;
}

bool TDomainFrm::IsCollaborating(const TDomain *D) const
{
    return D && D->IsOutgoingCall() && D->CollaboratingDomain();
}

QString TDomainFrm::KindWord(const TDomain *D) const
{
    return D && D->IsPull() ? QStringLiteral("waiting list") : QStringLiteral("queue");
}

bool TDomainFrm::OutgoingServiceExists() const
{
    if (!FList)
        return false;
    TServicesList &services = FList->GetServices();
    return services.Find(1, 2, 1) || services.Find(1, 2, 2);
}

bool TDomainFrm::CanEditCell(TDataItemType Item, const TDomain *D) const
{
    if (!D)
        return false;
    const bool collaborating = IsCollaborating(D);
    const TDomain *partner = D->CollaboratingDomain();
    switch (Item) {
    case diAgentAlg:
        return !D->IsPull();
    case diAnnounce:
        return !collaborating || partner->GetPrio() == 1;
    case diPrio:
        return !collaborating && D->AnnounceType() == 0 && !(partner && partner->AnnounceType() != 0);
    case diWeight:
        return !collaborating && !D->IsPull();
    case diDBName:
        return D->IsNew();
    case diMaxCB:
        return D->IsOutgoingCall();
    case diCoDomain: {
        if (!D->IsIncomingCall())
            return false;
        if (OutgoingServiceExists())
            return true;
        for (int i = 0; FList && i < FList->Count(); ++i) {
            const TDomain *o = FList->GetItem(i);
            if (!o->IsDeleted() && o->IsOutgoingCall() && o->Service() && D->Service() &&
                o->Service()->Distribution() == D->Service()->Distribution() &&
                (!o->CollaboratingDomain() || o->CollaboratingDomain() == D))
                return true;
        }
        return false;
    }
    case diAltText:
        return D->InquiryShow();
    case diTask:
        return D->InquiryShow() && D->IsIncomingCall();
    case diANumber:
        return !collaborating;
    default:
        return true;
    }
}

void TDomainFrm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    LoadLists();
    FillGrid();
    if (!FSavedWidths.isEmpty() && FSavedWidths.size() == RQGrid->ColCount())
        for (int c = 0; c < FSavedWidths.size(); ++c)
            RQGrid->SetColWidth(c, FSavedWidths.at(c));
    DrawLinks();
}

void TDomainFrm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    if (FShown)
        DrawLinks();
}

void TDomainFrm::LoadLists()
{
    RQGrid->HideEditor();
    RQGrid->Clear();
    Binding->SetList(nullptr);
    FAgentCounts.clear();
    if (FList) {
        if (TOrgArea *old = FList->OrgArea())
            old->ClearSubAreaObjects(true);
        FList->FreeObjects();
    }
    FList = std::make_unique<TDomainList>();
    FANums.reset();
    FTasks = std::make_unique<TTaskList>();
    TOrgArea *area = OrgArea();
    if (area) {
        area->ClearSubAreaObjects(true);
        FList->LoadForOrgArea(area);
        for (int i = FList->Count() - 1; i >= 0; --i) {
            TDomain *d = FList->GetItem(i);
            if (d->Service() && d->Service()->IsCampaign()) {
                FList->Remove(d);
                delete d;
            }
        }
        // A pair is read from one side: the other side learns its partner too.
        for (int i = 0; i < FList->Count(); ++i) {
            TDomain *d = FList->GetItem(i);
            if (TDomain *p = d->CollaboratingDomain(); p && !p->CollaboratingDomain())
                p->LinkPartner(d);
        }
        bool callerIds = false;
        try {
            TSystemParam param(QString(), QStringLiteral("callerIdEnabled"), area);
            std::unique_ptr<IBatchCallList> own = NewBatchCallList();
            param.AddGetByName(own.get());
            own->Execute(bmBundle, false);
            callerIds = param.Value() == QLatin1String("1");
        } catch (const std::exception &) {
            callerIds = false;
        }
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        FTasks->LoadFromDB(area, batch.get());
        if (callerIds) {
            FANums = std::make_unique<TANumList>();
            FANums->LoadFromDB(area, batch.get());
        }
        batch->Execute(bmBatch, true);
    }
    if (FANums) {
        cbANum->clear();
        const QStringList &names = DisplayNumberTypeNames();
        for (int t = 0; t < 4 && t < names.size(); ++t)
            cbANum->addItem(names.at(t), DisplayNumberSetting(t, 0));
        for (int i = 0; i < FANums->Count(); ++i) {
            TANum *n = FANums->GetItem(i);
            cbANum->addItem(n->GetDisplayText(), DisplayNumberSetting(4, n->GetId()));
        }
        DmfWidenDropDown(cbANum);
    }
}

void TDomainFrm::FillGrid()
{
    TOrgArea *area = OrgArea();
    const TSubArea *sub = AreaFilter->SubArea();
    cbTask->clear();
    cbTask->addItem(QString());
    for (int i = 0; FTasks && i < FTasks->Count(); ++i) {
        TTask *t = FTasks->GetItem(i);
        bool take = !sub || !area || sub == area->AllSubArea();
        if (!take && sub == area->NoSubArea())
            take = t->SubAreas().isEmpty();
        else if (!take)
            take = t->SubAreas().contains(const_cast<TSubArea *>(sub));
        if (take)
            cbTask->addItem(t->GuiName(), QVariant::fromValue<void *>(t));
    }
    RQGrid->BeginUpdate();
    RQGrid->Clear();
    const bool withCallerId = FANums != nullptr;
    if (withCallerId != (ColumnOf(diANumber) >= 0)) {
        QList<int> widths;
        for (int c = 0; c < RQGrid->ColCount(); ++c)
            widths << RQGrid->ColWidth(c);
        SetUpColumns(withCallerId);
        for (int c = 0; c < widths.size() && c < RQGrid->ColCount(); ++c)
            RQGrid->SetColWidth(c, widths.at(c));
        if (withCallerId)
            RQGrid->FitColumn(ColumnOf(diANumber), true, true);
    }
    Binding->SetList(FList.get());
    Binding->Fill(true);
    RQGrid->EndUpdate(true);
    if (FSavedWidths.isEmpty())
        RQGrid->FitColumns(true, true);
    DrawLinks();
    btnApply->setEnabled(false);
    RequestUpdateButtons();
}

void TDomainFrm::RefreshRow(const TDomain *Domain)
{
    if (Domain)
        Binding->RefreshObject(Domain);
}

void TDomainFrm::Changed()
{
    Binding->Refresh();
    DrawLinks();
    UpdateApply();
    RequestUpdateButtons();
}

void TDomainFrm::UpdateApply()
{
    bool unsaved = false;
    for (int r = TRQGridFrame::FixedRows(); r < RQGrid->RowCount() && !unsaved; ++r)
        if (TDomain *d = DomainAt(r); d && (!d->IsSaved() || d->CollaborationChanged()))
            unsaved = true;
    btnApply->setEnabled(unsaved);
}

QString TDomainFrm::ANumberText(int Setting) const
{
    int type = 0, id = 0;
    SplitDisplayNumberSetting(Setting, type, id);
    if (type == 4) {
        if (const TANum *n = FANums ? FANums->FindById(id) : nullptr)
            return n->GetDisplayText();
        return QStringLiteral("!%1!").arg(id);
    }
    return DisplayNumberTypeNames().value(type);
}

QString TDomainFrm::CheckShortName(const QString &Name, const TDomain *Domain) const
{
    if (!Domain || !Domain->IsNew())
        return QString();
    QString err;
    if (!TDomain::ValidDBName(Name, err))
        return err;
    const QString prefix = OrgArea() ? OrgArea()->DBName() : QString();
    if (!Name.startsWith(prefix, Qt::CaseSensitive))
        return QStringLiteral("The short name must start with \"%1\".").arg(prefix);
    for (int i = 0; FList && i < FList->Count(); ++i) {
        const TDomain *o = FList->GetItem(i);
        if (o != Domain && o->DBName().compare(Name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("The short name already exists.");
    }
    return QString();
}

int TDomainFrm::CheckValue(int ACol, int ARow) const
{
    const TDomain *d = DomainAt(ARow);
    if (!d || d->IsDeleted())
        return 0;
    const QString cell = RQGrid->Cells(ACol, ARow).trimmed();
    switch (ItemOf(ACol)) {
    case diGuiName:
        if (d->GuiName().isEmpty())
            return 2;
        return TDomain::ValidGuiName(d->GuiName()) ? 0 : 1;
    case diSortAlg:
        if (!d->IsNew())
            return 0;
        if (d->SortAlg().isEmpty())
            return 2;
        return FSortAlgs.contains(d->SortAlg()) ? 0 : 1;
    case diAgentAlg:
        if (!d->IsNew() || d->IsPull())
            return 0;
        if (d->GetAgentAlg().isEmpty())
            return 2;
        return FAgentAlgs.contains(d->GetAgentAlg()) ? 0 : 1;
    case diPrio:
        if (!CanEditCell(diPrio, d))
            return 0;
        if (cell.isEmpty())
            return 2;
        return d->GetPrio() >= 1 && d->GetPrio() <= 9 ? 0 : 1;
    case diWeight:
        if (!CanEditCell(diWeight, d))
            return 0;
        if (cell.isEmpty())
            return 2;
        return d->GetWeightFactor() >= 1 && d->GetWeightFactor() <= 10000 ? 0 : 1;
    case diDBName:
        return CheckShortName(d->DBName(), d).isEmpty() ? 0 : 1;
    case diSkill:
        return d->SkillCombError().isEmpty() ? 0 : 1;
    case diMaxCB:
        if (!d->IsOutgoingCall())
            return 0;
        if (cell.isEmpty())
            return 2;
        return d->MaxQueued() >= -1 && d->MaxQueued() <= 10000 ? 0 : 1;
    case diAltText:
        return d->InquiryShow() && !d->InquiryInfoText().isEmpty() && !TRQObject::ValidValue(d->InquiryInfoText())
                   ? 1
                   : 0;
    case diTask:
        return d->InquiryShow() && d->IsIncomingCall() && !d->ErrandId().isEmpty() &&
                       !(FTasks && FTasks->GetByDBName(d->ErrandId()))
                   ? 1
                   : 0;
    case diANumber: {
        int type = 0, id = 0;
        SplitDisplayNumberSetting(d->GetDisplayNumber(), type, id);
        return type == 4 && FANums && !FANums->FindById(id) ? 1 : 0;
    }
    default:
        return 0;
    }
}

QString TDomainFrm::CellHint(int ACol, int ARow) const
{
    const TDataItemType item = ItemOf(ACol);
    if (ARow < TRQGridFrame::FixedRows())
        return item == diTask ? DmfCaption(diTask) : QString();
    const TDomain *d = DomainAt(ARow);
    if (!d)
        return QString();
    const QString caption = DmfCaption(item == diCount ? diService : item);
    const int state = CheckValue(ACol, ARow);
    const QString checkHint = state == 2   ? QStringLiteral("Missing value for %1").arg(caption)
                              : state == 1 ? QStringLiteral("Invalid value for %1").arg(caption)
                                           : QString();
    const QString kind = KindWord(d);
    const TDomain *partner = d->CollaboratingDomain();
    switch (item) {
    case diGuiName:
    case diSortAlg:
    case diAgentAlg:
    case diMaxCB:
        return checkHint;
    case diSkill:
        return d->SkillCombError().isEmpty()
                   ? QString()
                   : QStringLiteral("The stored skills constraint cannot be read: %1").arg(d->SkillCombError());
    case diAnnounce:
        if (IsCollaborating(d) && partner->GetPrio() != 1)
            return QStringLiteral("The priority must be set to 1 for a %1 to be announced.\r\nEither remove "
                                  "collaboration, or set master %1 prio to 1\r\nto change announce type.")
                .arg(kind);
        return QString();
    case diPrio:
    case diWeight:
        if (IsCollaborating(d))
            return QStringLiteral("This %1 is a collaborating %1, so %2 is locked to the master %1 %3.")
                .arg(kind, caption, partner->GuiName());
        if (item == diPrio && d->AnnounceType() != 0)
            return QStringLiteral("An announced %1 must have %2 set to 1.\r\nTo change %2, set %3 to %4 first.")
                .arg(kind, DmfCaption(diPrio), QStringLiteral("Announce type"), QStringLiteral("None"));
        if (item == diPrio && partner && partner->AnnounceType() != 0)
            return QStringLiteral("Collaborating %1 %2 is announced, so %3 is locked to 1.")
                .arg(kind, partner->GuiName(), DmfCaption(diPrio));
        return checkHint;
    case diSubs: {
        QStringList names;
        for (TRQObject *s : d->SubAreas().Objects())
            names << s->GuiName();
        if (names.size() > 7) {
            const int more = int(names.size()) - 6;
            names = names.mid(0, 6);
            names << QStringLiteral("...plus %1 more.").arg(more);
        }
        return names.join(u'\n');
    }
    case diDBName:
        return CheckShortName(d->DBName(), d);
    case diTask:
        if (d->InquiryShow() && d->IsIncomingCall())
            return d->ErrandId().isEmpty() ? QStringLiteral("[Unchanged]") : checkHint;
        return QString();
    case diAgentCount:
        if (!RQGrid->Cells(ACol, ARow).isEmpty())
            return QString();
        return QStringLiteral("The number of agents that can serve this %1 has not been queried yet.\r\nSelect %1 "
                              "\"%2\" and click \"%3\" to show the agents - the total will be noted here "
                              "afterwards.")
            .arg(kind, d->GuiName(), btnAgents->text());
    case diANumber:
        return checkHint;
    default:
        return QString();
    }
}

void TDomainFrm::FillCoDomainItems(TDomain *D)
{
    cbCoDomain->clear();
    cbCoDomain->addItem(QString());
    if (OutgoingServiceExists())
        cbCoDomain->addItem(DmfCreateNew);
    for (int i = 0; FList && D && i < FList->Count(); ++i) {
        TDomain *o = FList->GetItem(i);
        if (!o->IsDeleted() && o->IsOutgoingCall() && o->Service() && D->Service() &&
            o->Service()->Distribution() == D->Service()->Distribution() &&
            (!o->CollaboratingDomain() || o->CollaboratingDomain() == D))
            cbCoDomain->addItem(o->GuiName(), QVariant::fromValue<void *>(o));
    }
    DmfWidenDropDown(cbCoDomain);
}

void TDomainFrm::ChooseCollaborating(TDomain *Domain, const QString &Choice)
{
    if (!Domain)
        return;
    if (Choice == DmfCreateNew) {
        const int row = RQGrid->RowOf(Domain);
        Q_UNUSED(row);
        TDomain *made = AddForm()->ExecuteForPartner(OrgArea(), AreaFilter->SubArea(), Domain, cbTask,
                                                     &FList->GetServices());
        if (!made)
            return;
        AddNewDomain(made);
        Domain->SetCollaboratingDomain(made);
        return;
    }
    // The queue itself, as the editor offers it: of the same distribution and paired with no other.
    const auto eligible = [Domain](const TDomain *o) {
        return o != Domain && !o->IsDeleted() && o->IsOutgoingCall() && o->Service() && Domain->Service() &&
               o->Service()->Distribution() == Domain->Service()->Distribution() &&
               (!o->CollaboratingDomain() || o->CollaboratingDomain() == Domain);
    };
    TDomain *chosen = nullptr;
    const int index = DmfChosenIndex(cbCoDomain, Choice);
    auto *offered = index >= 0 ? static_cast<TDomain *>(cbCoDomain->itemData(index).value<void *>()) : nullptr;
    for (int i = 0; FList && i < FList->Count() && !chosen; ++i) {
        TDomain *o = FList->GetItem(i);
        if (offered ? o == offered : o->GuiName() == Choice)
            chosen = eligible(o) ? o : nullptr;
    }
    if (!chosen) {
        Domain->SetCollaboratingDomain(nullptr);
        return;
    }
    if (Domain->GetPrio() != 1 && chosen->AnnounceType() != 0) {
        const QString text =
            QStringLiteral("%1 is announced, which requires %2 to be 1, but %3 has %2 %4.\r\nWould you like to make "
                           "%1 not announced?\r\n[No] will instead force %2 of %3 to 1.")
                .arg(chosen->GuiName(), DmfCaption(diPrio), Domain->GuiName())
                .arg(Domain->GetPrio());
        switch (RQGrid->ShowMsg(text, QMessageBox::Question,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            chosen->SetAnnounceType(0);
            break;
        case QMessageBox::No:
            Domain->SetPrio(1);
            break;
        default:
            return;
        }
    }
    Domain->SetCollaboratingDomain(chosen);
}

TDomain *TDomainFrm::AddNewDomain(TDomain *Domain)
{
    // A queue of the same short name leaves first: unpaired and out of its sub areas.
    if (TDomain *old = FList->FindDomain(Domain->DBName()); old && old != Domain) {
        if (TDomain *partner = old->CollaboratingDomain())
            partner->SetCollaboratingDomain(nullptr);
        RQGrid->DelObject(old);
        FList->Remove(old);
        FreeDomain(old);
    }
    FList->Add(Domain);
    Binding->AddObject(Domain);
    Changed();
    return Domain;
}

void TDomainFrm::FreeDomain(TDomain *Domain)
{
    if (!Domain)
        return;
    if (FList && FList->Contains(Domain))
        FList->Remove(Domain);
    FAgentCounts.remove(Domain);
    for (TRQObject *s : Domain->SubAreas().Objects())
        static_cast<TSubArea *>(s)->Objects(otDomain).Remove(Domain);
    delete Domain;
}

void TDomainFrm::AddDomain()
{
    if (!FCanAdd || !OrgArea() || !FList)
        return;
    TDomain *made = AddForm()->Execute(OrgArea(), AreaFilter->SubArea(), cbTask, &FList->GetServices());
    if (made)
        AddNewDomain(made);
    RequestUpdateButtons();
}

void TDomainFrm::EditSubAreas()
{
    TDomain *d = CurrentDomain();
    if (!d || d->IsDeleted())
        return;
    SubAreaForm()->Execute(d);
    RefreshRow(d);
    UpdateApply();
}

void TDomainFrm::EditSkillComb()
{
    TDomain *d = CurrentDomain();
    if (!d || d->IsDeleted())
        return;
    if (SkillCombForm()->Execute(d) == 1) {
        RefreshRow(d);
        UpdateApply();
    }
}

void TDomainFrm::ShowAgents()
{
    TDomain *d = CurrentDomain();
    if (!d || d->IsDeleted())
        return;
    TDomainAgentsForm agents(this);
    agents.move(btnAgents->mapToGlobal(QPoint(0, 0)));
    FAgentCounts.insert(d, agents.Execute(d));
    RefreshRow(d);
}

TDomainAddFrm *TDomainFrm::AddForm()
{
    if (!FAddFrm)
        FAddFrm = std::make_unique<TDomainAddFrm>(this);
    return FAddFrm.get();
}

TDomainSubAreaFrm *TDomainFrm::SubAreaForm()
{
    if (!FSubAreaFrm)
        FSubAreaFrm = std::make_unique<TDomainSubAreaFrm>(this);
    return FSubAreaFrm.get();
}

TDomainSkillCombFrm *TDomainFrm::SkillCombForm()
{
    if (!FSkillFrm)
        FSkillFrm = std::make_unique<TDomainSkillCombFrm>(this, false);
    return FSkillFrm.get();
}

void TDomainFrm::RequestUpdateButtons()
{
    if (FButtonsPending)
        return;
    FButtonsPending = true;
    QCoreApplication::postEvent(this, new QEvent(DmfUpdateButtonsEvent));
}

bool TDomainFrm::event(QEvent *Event)
{
    if (Event->type() == DmfUpdateButtonsEvent) {
        FButtonsPending = false;
        UpdateButtons();
        return true;
    }
    return TStandardForm::event(Event);
}

void TDomainFrm::UpdateButtons()
{
    const TDomain *d = CurrentDomain();
    const bool live = d && !d->IsDeleted();
    btnDel->setEnabled(live && !d->CollaboratingDomain());
    btnSkillComb->setEnabled(live);
    btnSubArea->setEnabled(live);
    btnAgents->setEnabled(live);
    btnAdd->setEnabled(FCanAdd && OrgArea());
}

bool TDomainFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edtDBName && (Event->type() == QEvent::Show || Event->type() == QEvent::FocusIn)) {
        const QString prefix = OrgArea() ? OrgArea()->DBName() : QString();
        if (!edtDBName->text().startsWith(prefix))
            edtDBName->setText(prefix + edtDBName->text());
    }
    return TStandardForm::eventFilter(Watched, Event);
}

void TDomainFrm::DrawLinks()
{
    const int col = ColumnOf(diCoDomain);
    if (!chShowLinks->isChecked()) {
        FLinks = QImage();
        RQGrid->InvalidateCol(col, false);
        return;
    }
    TAccessibleGrid *view = RQGrid->Grid();
    const QRect header = view->CellRect(col, 0);
    if (header.isEmpty() || header.right() <= 0) {
        FLinks = QImage();
        return;
    }
    const int width = RQGrid->ColWidth(col);
    FLinksTop = view->ClientRect().top();
    const int height = view->ClientRect().height();
    FLinks = QImage(qMax(1, width), qMax(1, height), QImage::Format_ARGB32);
    FLinks.fill(0);
    const int rowStep = RQGrid->DefaultRowHeight() + (RQGrid->Gridlines() ? 1 : 0);
    const int top = qMax(view->TopRow(), TRQGridFrame::FixedRows());
    const int viewportTop = FLinksTop;
    auto centre = [&](int ARow) {
        const QRect r = view->CellRect(col, ARow);
        if (!r.isEmpty() && ARow >= top && ARow < top + view->VisibleRowCount())
            return r.center().y() - viewportTop;
        const QRect first = view->CellRect(col, top);
        const int firstCentre = first.isEmpty() ? rowStep / 2 : first.center().y() - viewportTop;
        return firstCentre + (ARow - top) * rowStep;
    };
    for (int r = TRQGridFrame::FixedRows(); r < RQGrid->RowCount(); ++r) {
        TDomain *d = DomainAt(r);
        if (!IsCollaborating(d))
            continue;
        const int masterRow = RQGrid->RowOf(d->CollaboratingDomain());
        if (masterRow < TRQGridFrame::FixedRows())
            continue;
        const int y1 = centre(r);
        const int y2 = centre(masterRow);
        const int upper = qMin(y1, y2);
        const int lower = qMax(y1, y2);
        if (lower == upper)
            continue;
        const double xc = width / 2.0;
        double amplitude = qMin(std::abs(y1 - y2), width) / 2.0;
        if (y2 < y1)
            amplitude = -amplitude;
        const QColor colour = QColor::fromRgb(GetObjectTextColour(d, false));
        const double step = M_PI / double(lower - upper);
        for (int y = qMax(upper, 0); y <= lower && y < height; ++y) {
            const double angle = -M_PI / 2 + step * (y - upper);
            const double x = xc + amplitude * std::cos(angle);
            const int px = int(std::floor(x));
            const double frac = x - px;
            auto blend = [&](int X, double Alpha) {
                if (X < 0 || X >= width)
                    return;
                const int a = int(std::lround(128 * Alpha));
                const QRgb old = FLinks.pixel(X, y);
                const int oa = qAlpha(old);
                const int na = a + oa * (255 - a) / 255;
                if (na == 0)
                    return;
                auto mix = [&](int c, int o) { return (c * a + o * oa * (255 - a) / 255) / na; };
                FLinks.setPixel(X, y, qRgba(mix(colour.red(), qRed(old)), mix(colour.green(), qGreen(old)),
                                            mix(colour.blue(), qBlue(old)), na));
            };
            blend(px, 1 - frac);
            blend(px + 1, frac);
        }
    }
    // Premultiplied for blending over the cells.
    FLinks = FLinks.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    RQGrid->InvalidateCol(col, false);
}

bool TDomainFrm::SaveChanges(bool Ask)
{
    RQGrid->CommitEditor();
    if (!FList || !Binding->Modified()) {
        bool pairing = false;
        for (int i = 0; FList && i < FList->Count(); ++i)
            pairing = pairing || FList->GetItem(i)->CollaborationChanged();
        if (!pairing)
            return true;
    }
    if (Ask) {
        switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            break;
        case QMessageBox::No:
            return true;
        default:
            return false;
        }
    }
    QSet<TRQObject *> appended;
    for (int i = 0; i < FList->Count(); ++i)
        FList->GetItem(i)->SetAppendedSet(&appended);
    TSaveResult result;
    try {
        result = RQGrid->SaveAllRows(1, true);
    } catch (...) {
        for (int i = 0; i < FList->Count(); ++i)
            FList->GetItem(i)->SetAppendedSet(nullptr);
        throw;
    }
    for (int i = 0; i < FList->Count(); ++i)
        FList->GetItem(i)->SetAppendedSet(nullptr);
    Binding->DropRemoved();
    Binding->Refresh();
    DrawLinks();
    RequestUpdateButtons();
    QStringList connectLines;
    for (int i = 0; i < FList->Count(); ++i)
        if (!FList->GetItem(i)->ConnectMessages().isEmpty())
            connectLines << FList->GetItem(i)->ConnectMessages();
    if (!connectLines.isEmpty())
        ShowInfoFmt(QStringLiteral("The following operations could not be performed: %1"),
                    connectLines.join(QStringLiteral("\r\n")));
    if (result.Kind == TSaveResult::srCancelled)
        return false;
    if (result.Kind == TSaveResult::srFailed) {
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), result.Error);
        return false;
    }
    return true;
}

void TDomainFrm::done(int Result)
{
    RQGrid->HideEditor();
    TStandardForm::done(Result);
}

TFormData *TDomainFrm::GetFormData()
{
    if (!FormData())
        NewFormData(new TDomainFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TDomainFormData *>(d)) {
        ReadGridsLayout(*my, {RQGrid});
        my->ShowLinks = chShowLinks->isChecked();
    }
    return d;
}

void TDomainFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TDomainFormData *>(Data)) {
        FSavedWidths = my->Grids.isEmpty() ? QList<int>() : my->Grids.first().Widths;
        chShowLinks->setChecked(my->ShowLinks);
    }
}

// ---- Export and import ------------------------------------------------------------------------------

void TDomainFrm::ExportRow(int ARow, QStringList &Items) const
{
    const TDomain *d = DomainAt(ARow);
    const int col = ColumnOf(diSubs);
    if (!d || col < 0 || col >= Items.size())
        return;
    QStringList names;
    for (TRQObject *s : d->SubAreas().Objects())
        names << s->GuiName();
    Items[col] = JoinExportRecord(names, QStringLiteral(","));
}

void TDomainFrm::ImportInit(TImportMapperForm *Mapper)
{
    QStringList fields;
    FFieldOf.fill(-1);
    for (int c = 0; c < RQGrid->ColCount(); ++c) {
        const TDataItemType item = ItemOf(c);
        if (item == diAgentCount || item == diCount)
            continue;
        FFieldOf[item] = int(fields.size());
        fields << RQGrid->Cells(c, 0);
    }
    Mapper->SetFields(fields);
    Mapper->SetReject(true);
}

void TDomainFrm::ImportRow(const QStringList &Values, QString &ErrorText, bool &Reject)
{
    const bool strict = Reject;
    Reject = false;
    TOrgArea *area = OrgArea();
    auto given = [&](TDataItemType Item) {
        const int f = FFieldOf[Item];
        return f >= 0 && f < Values.size() && !Values.at(f).trimmed().isEmpty();
    };
    auto value = [&](TDataItemType Item) {
        const int f = FFieldOf[Item];
        return f >= 0 && f < Values.size() ? Values.at(f).trimmed() : QString();
    };
    auto field = [&](TDataItemType Item) { return DmfCaption(Item); };
    std::unique_ptr<TDomain> d;
    try {
        if (!area || !FList)
            throw EMissingValue(QStringLiteral("Organisation area"));
        // 1. Short name.
        if (!given(diDBName))
            throw EMissingValue(field(diDBName));
        const QString read = value(diDBName);
        QString key = read;
        if (!key.startsWith(area->DBName(), Qt::CaseSensitive))
            key = area->DBName() + key;
        if (!TDomain::ValidDBName(key))
            throw EInvalidValue(field(diDBName), read);
        if (FList->FindDomain(key))
            throw EDmfExists(read, field(diDBName));
        // 2. Display name.
        const QString guiName = value(diGuiName);
        if (strict) {
            if (guiName.isEmpty())
                throw EMissingValue(field(diGuiName));
            if (!TDomain::ValidGuiName(guiName))
                throw EInvalidValue(field(diGuiName), guiName);
            for (int i = 0; i < FList->Count(); ++i)
                if (FList->GetItem(i)->GuiName() == guiName)
                    throw EDmfExists(guiName, field(diGuiName));
        }
        // 3. The queue.
        d = std::make_unique<TDomain>(key, area, guiName, true);
        // 4. Service.
        if (!given(diService))
            throw EMissingValue(field(diService));
        TService *service = nullptr;
        TServicesList &services = FList->GetServices();
        for (int i = 0; i < services.Count(); ++i)
            if (services.GetItem(i)->GuiName() == value(diService))
                service = services.GetItem(i);
        if (!service)
            throw EInvalidValue(field(diService), value(diService));
        d->SetService(service);
        // 5. Sorting order.
        if (given(diSortAlg)) {
            d->SetSortAlg(value(diSortAlg));
            if (strict && !FSortAlgs.contains(value(diSortAlg)))
                throw EInvalidValue(field(diSortAlg), value(diSortAlg));
        }
        // 6. Agent order.
        if (given(diAgentAlg) && !d->IsPull()) {
            d->SetAgentAlg(value(diAgentAlg));
            if (strict && !FAgentAlgs.contains(value(diAgentAlg)))
                throw EInvalidValue(field(diAgentAlg), value(diAgentAlg));
        }
        // 7. Prio.
        if (given(diPrio) && CanEditCell(diPrio, d.get())) {
            const int prio = DmfNumber(value(diPrio), -1);
            d->SetPrio(prio);
            if (strict && (prio < 1 || prio > 9))
                throw EInvalidValue(field(diPrio), value(diPrio));
        }
        // 8. Announce.
        if (given(diAnnounce) && CanEditCell(diAnnounce, d.get())) {
            int type = -1;
            for (int i = 0; i < DmfAnnounceTexts().size(); ++i)
                if (DmfAnnounceTexts().at(i).compare(value(diAnnounce), Qt::CaseInsensitive) == 0)
                    type = i;
            if (type < 0)
                throw EInvalidValue(field(diAnnounce), value(diAnnounce));
            d->SetAnnounceType(type);
        }
        // 9. Weight.
        if (given(diWeight) && CanEditCell(diWeight, d.get())) {
            const int weight = DmfNumber(value(diWeight), -1);
            d->SetWeightFactor(weight);
            if (strict && (weight < 1 || weight > 10000))
                throw EInvalidValue(field(diWeight), value(diWeight));
        }
        // 10. Sub areas (connected to the queue only when the line is taken).
        QList<TSubArea *> subs;
        if (given(diSubs)) {
            const QStringList names = SplitDelimitedLine(value(diSubs), u',', u'"');
            for (const QString &n : names)
                for (int i = 0; i < area->SubAreas().Count(); ++i) {
                    auto *s = static_cast<TSubArea *>(area->SubAreas().GetRQObject(i));
                    if (s->GuiName() == n.trimmed() && !subs.contains(s))
                        subs << s;
                }
        }
        // 11. Skills constraint.
        if (given(diSkill)) {
            std::unique_ptr<TGroupSkillList> comb;
            bool known = false;
            try {
                comb.reset(TGroupSkillList::CreateFromText(area, value(diSkill)));
                known = comb != nullptr;
            } catch (const std::exception &) {
                known = false;
            }
            const TGroupSkillList *all = FList->SkillComb();
            for (TRQObject *g : known ? comb->CurrentGroups() : QList<TRQObject *>())
                known = known && all && all->Groups().GetByDBName(g->DBName());
            for (TRQObject *k : known ? comb->CurrentSkills() : QList<TRQObject *>())
                known = known && all && all->Skills().GetByDBName(k->DBName());
            if (!known)
                throw EInvalidValue(field(diSkill), value(diSkill));
            d->SetSkillComb(comb.release());
        }
        // 12. Max callbacks.
        if (given(diMaxCB) && d->IsOutgoingCall()) {
            const int max = value(diMaxCB) == DmfUnlimited ? -1 : DmfNumber(value(diMaxCB), -1);
            d->SetMaxQueued(max);
            if (strict && (max < -1 || max > 10000))
                throw EInvalidValue(field(diMaxCB), value(diMaxCB));
        }
        // 13. Collaborating queue: checked now, paired after every later step passed.
        TDomain *partner = nullptr;
        int takeAnnounce = -1, takePrio = -1, takeWeight = -1;
        if (given(diCoDomain) && (d->IsIncomingCall() || d->IsOutgoingCall())) {
            for (int i = 0; i < FList->Count(); ++i)
                if (FList->GetItem(i)->GuiName() == value(diCoDomain))
                    partner = FList->GetItem(i);
            if (partner) {
                const bool bothIn = partner->IsIncomingCall() && d->IsIncomingCall();
                const bool bothOut = partner->IsOutgoingCall() && d->IsOutgoingCall();
                if ((partner->CollaboratingDomain() && partner->CollaboratingDomain() != d.get()) ||
                    !(partner->IsIncomingCall() || partner->IsOutgoingCall()) || bothIn || bothOut)
                    throw EInvalidValue(field(diCoDomain), value(diCoDomain));
                if (partner->AnnounceType() != d->AnnounceType()) {
                    if (given(diAnnounce))
                        throw EInvalidValue(field(diAnnounce), value(diAnnounce));
                    takeAnnounce = partner->AnnounceType();
                }
                if (partner->TDomainBase::GetPrio() != d->TDomainBase::GetPrio()) {
                    if (given(diPrio) && d->IsIncomingCall() == false)
                        throw EInvalidValue(field(diPrio), value(diPrio));
                    takePrio = partner->TDomainBase::GetPrio();
                }
                if (partner->TDomainBase::GetWeightFactor() != d->TDomainBase::GetWeightFactor()) {
                    if (given(diWeight) && d->IsIncomingCall() == false)
                        throw EInvalidValue(field(diWeight), value(diWeight));
                    takeWeight = partner->TDomainBase::GetWeightFactor();
                }
            }
        }
        // 14. Available for call and place in queue.
        d->SetInquiryShow(given(diShowInAgent));
        // 15. Description.
        if (given(diAltText)) {
            d->SetInquiryInfoText(value(diAltText));
            if (!TRQObject::ValidValue(value(diAltText)))
                throw EInvalidValue(field(diAltText), value(diAltText));
        }
        // 16. Task type.
        if (given(diTask)) {
            QString id;
            for (int i = 0; FTasks && i < FTasks->Count(); ++i)
                if (FTasks->GetItem(i)->GuiName() == value(diTask))
                    id = FTasks->GetItem(i)->DBName();
            if (id.isEmpty() && strict)
                throw EInvalidValue(field(diTask), value(diTask));
            d->SetErrandId(id);
        }
        // 17. Caller ID.
        if (given(diANumber) && FANums) {
            const QString v = value(diANumber);
            const QStringList &names = DisplayNumberTypeNames();
            int setting = 0;
            if (names.contains(v)) {
                const int type = int(names.indexOf(v));
                setting = type == 4 ? 0 : DisplayNumberSetting(type, 0);
            } else {
                bool digits = !v.isEmpty();
                for (QChar c : v)
                    digits = digits && c.isDigit();
                const QString sought = digits               ? NormalizePhoneNumber(v)
                                       : v.contains(u'(') ? v.mid(v.indexOf(u'(') + 1).section(u')', 0, 0)
                                                          : v;
                bool found = false;
                for (int i = FANums->Count() - 1; i >= 0 && !found; --i) {
                    TANum *n = FANums->GetItem(i);
                    found = digits ? NormalizePhoneNumber(n->GuiName()) == sought : n->Comment() == sought;
                    if (found)
                        setting = DisplayNumberSetting(4, n->GetId());
                }
                if (!found)
                    throw EInvalidValue(field(diANumber), v);
            }
            d->SetDisplayNumber(setting);
        }
        // The line is taken: the pairing and the sub areas take effect, then the row.
        if (partner) {
            if (takeAnnounce >= 0)
                d->SetAnnounceType(takeAnnounce);
            if (d->IsOutgoingCall()) {
                if (takePrio >= 0)
                    d->SetPrio(takePrio);
                if (takeWeight >= 0)
                    d->SetWeightFactor(takeWeight);
            }
            d->SetCollaboratingDomain(partner);
            partner->SetChanged();
        }
        for (TSubArea *s : subs)
            d->AddSubArea(s);
        // 18. New with nothing else pending.
        d->SetNew();
        TDomain *taken = d.release();
        FList->Add(taken);
        Binding->AddObject(taken);
        Changed();
    } catch (const ERQException &e) {
        ErrorText = e.Message();
        Reject = true;
    } catch (const std::exception &e) {
        ErrorText = QString::fromLocal8Bit(e.what());
        Reject = true;
    }
}
