// The columns of the queue editor: their editors, which cells may be edited, and the checks and hints of
// a cell.

#include "domainfrm.h"
#include "domainfrmparts.h"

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


// Builds one TEditorColumn per item, hands the list to Binding and then lets HookGrid wrap the
// grid's handlers. A column carries its shared editor widget plus lambdas: Text reads the queue,
// CanEdit mostly defers to CanEditCell, Rule judges typed text and fills Err, Write stores it. The
// lambdas that capture this read the form's lists when they are called, so the columns needn't be
// rebuilt when a list such as FTasks is replaced.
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

    // The cell shows the text at the position of the stored type in DmfAnnounceTexts, and Write
    // turns the text back into that position. A type outside the list falls back to the queue's
    // own AnnounceTypeText.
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
        // A text that isn't in the list gives -1, and the queue then keeps its announce type.
        if (type >= 0)
            DmfDomain(o).SetAnnounceType(type);
    };
    cols.push_back(announce);

    TEditorColumn prio = plain(diPrio);
    prio.Editor = sedPrio;
    prio.Align = Qt::AlignRight;
    prio.Text = [](const TRQObject &o) {
        const int p = DmfDomain(o).GetPrio();
        // A priority of zero or less is shown as an empty cell, which CheckValue relies on to tell
        // a missing priority from an invalid one.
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
        // A pull queue shows no weight at all, matching CanEditCell, which refuses the weight of
        // such a queue.
        return DmfDomain(o).IsPull() ? QString() : QString::number(DmfDomain(o).GetWeightFactor());
    };
    weight.CanEdit = [this](const TRQObject &o) { return CanEditCell(diWeight, &DmfDomain(o)); };
    weight.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        // The fallback 0 fails the test, so text that gives no number is refused together with
        // zero and negatives. The upper limit isn't tested here; CheckValue holds the stored
        // factor to 10000.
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
    // CheckShortName returns the complaint itself, so an empty string means that the name is
    // accepted. CheckValue and CellHint call the same method, which keeps the typing rule, the
    // cell's mark and its hint in agreement.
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
        // Stored as -1, shown as DmfUnlimited; Write below makes the same translation backwards.
        // Keep the two in step.
        return d.MaxQueued() == -1 ? DmfUnlimited : QString::number(d.MaxQueued());
    };
    maxCB.CanEdit = [this](const TRQObject &o) { return CanEditCell(diMaxCB, &DmfDomain(o)); };
    maxCB.Rule = [](const TRQObject &, const QString &v, QString &Err) {
        // The fallback -2 lies just below the lowest permitted value, so unreadable text fails
        // while a typed -1 passes and means the same as DmfUnlimited. For example 0 and 25 pass,
        // -2 doesn't.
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

    // This box also governs other cells: CanEditCell opens the alternative text and the task only
    // while InquiryShow is set, and CheckValue ignores both when it isn't.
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
        // An errand id that no task in FTasks carries is shown as the bare id, so the stored
        // reference stays visible; CheckValue marks the cell invalid.
        return t ? t->GuiName() : id;
    };
    task.CanEdit = [this](const TRQObject &o) { return CanEditCell(diTask, &DmfDomain(o)); };
    task.Write = [this](TRQObject &o, const QString &v) {
        QString id;
        const int index = DmfChosenIndex(cbTask, v);
        auto *chosen = index >= 0 ? static_cast<TTask *>(cbTask->itemData(index).value<void *>()) : nullptr;
        // A task held as the combo entry's data is matched by pointer, which keeps two tasks with
        // the same name apart. Without such data the first task with the typed name wins. If
        // nothing matches, id stays empty and the queue's errand is cleared.
        for (int i = 0; FTasks && i < FTasks->Count(); ++i)
            if (chosen ? FTasks->GetItem(i) == chosen : FTasks->GetRQObject(i)->GuiName() == v) {
                id = FTasks->GetRQObject(i)->DBName();
                break;
            }
        DmfDomain(o).SetErrandId(id);
    };
    cols.push_back(task);

    // The counts are keyed by the queue's address. A queue without an entry shows an empty cell,
    // not 0, and CellHint uses that emptiness to explain that the number hasn't been queried yet.
    TEditorColumn count = ReadOnlyColumn(DmfCaption(diAgentCount), [this](const TRQObject &o) {
        return FAgentCounts.contains(&o) ? QString::number(FAgentCounts.value(&o)) : QString();
    });
    count.Align = Qt::AlignRight;
    cols.push_back(count);

    // This column must stay the last one: leaving it out then shifts no other column, and its item
    // simply gets no position below.
    if (WithCallerId) {
        TEditorColumn anum = plain(diANumber);
        anum.Editor = cbANum;
        anum.Text = [this](const TRQObject &o) { return ANumberText(DmfDomain(o).GetDisplayNumber()); };
        anum.CanEdit = [this](const TRQObject &o) { return CanEditCell(diANumber, &DmfDomain(o)); };
        anum.Write = [this](TRQObject &o, const QString &v) {
            const int index = DmfChosenIndex(cbANum, v);
            // Text that matches no entry of the combo leaves the queue's display number as it was.
            if (index < 0)
                return;
            const QVariant data = cbANum->itemData(index);
            DmfDomain(o).SetDisplayNumber(data.toInt());
        };
        cols.push_back(anum);
    }
    Binding->SetColumns(std::move(cols));
    // Item and column number are taken to be the same, so the order of the push_back calls above
    // must follow the order of TDataItemType. Inserting or moving a column means changing both.
    // Without the caller id there are 16 columns, 0 to 15, and an item numbered 16 gets -1.
    for (int i = 0; i < diCount; ++i)
        FColumnOf[i] = i < Binding->ColumnCount() ? i : -1;
    // Must follow the binding's setup, because HookGrid picks up the handlers found in the grid
    // and passes calls on to them.
    HookGrid();
}

// Puts the form's own handlers in front of those already in the grid: value marks come from
// CheckValue, the two dialog columns are handled here, other cells go on to the previous handlers,
// and adding a row is diverted to AddDomain.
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
        // Both columns were built as ReadOnlyColumn, so the question is answered here without
        // asking the earlier handler. Otherwise their dialogs depend on that handler's answer for
        // a read-only cell.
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
            // No editor is placed in the cell. The dialog is opened from the event loop, after the
            // grid has finished this callback, so that a modal dialog doesn't run in the middle of
            // the grid's edit handling. With this as context, the call is dropped if the form is
            // destroyed first.
            Editor = nullptr;
            QTimer::singleShot(0, this, [this, item] { item == diSubs ? EditSubAreas() : EditSkillComb(); });
            return;
        }
        if (bindingControl)
            bindingControl(Sender, ACol, ARow, Editor);
    });
    RQGrid->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        // The grid calls this in two ways: with Query it merely asks whether adding is possible,
        // which needs both FCanAdd and a chosen area; without Query it wants the row added.
        if (Query) {
            Action = FCanAdd && OrgArea() ? aaAdd : aaNone;
            return;
        }
        // aaNone keeps the grid from adding a row of its own; AddDomain does the work once the
        // callback has returned.
        Action = aaNone;
        QTimer::singleShot(0, this, [this] { AddDomain(); });
    });
}

// The one place for the editing conditions that depend on a queue's kind, its partner and its
// announce type. The columns ask it before editing, and CheckValue uses it to skip a priority or
// weight that the user couldn't correct. Some refusals are explained in CellHint, so a changed
// condition needs its hint changed too. A null queue can't be edited.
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
        // Reads the partner without a null test, so IsCollaborating must be true only for a queue
        // that has one. A collaborating queue can be announced when its master's priority is 1.
        return !collaborating || partner->GetPrio() == 1;
    case diPrio:
        // An announced queue is tied to priority 1, and an announced partner ties this queue as
        // well. The priority is therefore free only when neither is announced and the queue isn't
        // the collaborating one.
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
        // Where an outgoing service exists the cell is open regardless of the queues present.
        // Otherwise the list must hold a usable partner: not deleted, outgoing, with the same
        // service distribution, and either unpaired or already paired with this queue. The last
        // case keeps the cell editable after pairing, so the choice can be changed.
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

// Turns the packed display number setting into its text. SplitDisplayNumberSetting yields a type
// and an id; type 4 refers to an entry of FANums, and the remaining types have fixed names. If the
// entry can't be found, or there is no list, the id is shown between exclamation marks, for
// example !17!.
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

// Returns the first complaint about a short name, or an empty string when it's acceptable. The
// name of a queue that isn't new can't be edited, so it's accepted untested. The order is form,
// area prefix, then duplicates.
QString TDomainFrm::CheckShortName(const QString &Name, const TDomain *Domain) const
{
    if (!Domain || !Domain->IsNew())
        return QString();
    QString err;
    if (!TDomain::ValidDBName(Name, err))
        return err;
    const QString prefix = OrgArea() ? OrgArea()->DBName() : QString();
    // The prefix is compared with case, the duplicates below without. In an area AB, a name
    // starting with ab is refused here, while ABsales passes this test and then collides with an
    // existing ABSALES. With no area chosen the prefix is empty and every name passes.
    if (!Name.startsWith(prefix, Qt::CaseSensitive))
        return QStringLiteral("The short name must start with \"%1\".").arg(prefix);
    for (int i = 0; FList && i < FList->Count(); ++i) {
        const TDomain *o = FList->GetItem(i);
        // The queue itself is skipped, since its own name would otherwise count as a duplicate.
        // Deleted queues still in the list do count, so their names stay taken.
        if (o != Domain && o->DBName().compare(Name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("The short name already exists.");
    }
    return QString();
}

// Judges a cell: 0 normal, 1 invalid, 2 missing. HookGrid turns the numbers into grid states and
// CellHint into texts. Rows without a queue and deleted queues are always normal.
int TDomainFrm::CheckValue(int ACol, int ARow) const
{
    const TDomain *d = DomainAt(ARow);
    if (!d || d->IsDeleted())
        return 0;
    // The shown text decides whether a number is missing, since the queue's getter returns a
    // number in any case; the range is then tested on the stored value. A priority of 0 shows an
    // empty cell and gives 2, a priority of 12 gives 1.
    const QString cell = RQGrid->Cells(ACol, ARow).trimmed();
    switch (ItemOf(ACol)) {
    case diGuiName:
        if (d->GuiName().isEmpty())
            return 2;
        return TDomain::ValidGuiName(d->GuiName()) ? 0 : 1;
    case diSortAlg:
        // Both algorithms are checked for new queues only, so an existing queue whose algorithm
        // isn't in the list offered isn't marked.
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
        // An empty short name isn't reported as missing: any complaint from CheckShortName gives
        // 1.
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
        // The text is optional: an empty one is normal, and nothing is checked while InquiryShow
        // is off.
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
        // Without FANums a reference can't be looked up and stays unmarked, although ANumberText
        // then shows the id between exclamation marks.
        return type == 4 && FANums && !FANums->FindById(id) ? 1 : 0;
    }
    default:
        return 0;
    }
}

// Gives a cell's hint: what is wrong with its value, why it's locked, or more detail than fits in
// the cell. An empty string means no hint.
QString TDomainFrm::CellHint(int ACol, int ARow) const
{
    const TDataItemType item = ItemOf(ACol);
    if (ARow < TRQGridFrame::FixedRows())
        return item == diTask ? DmfCaption(diTask) : QString();
    const TDomain *d = DomainAt(ARow);
    if (!d)
        return QString();
    // diCount is no real column, so it has no caption of its own; the service's caption stands in.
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
        // The counterpart of the diAnnounce condition in CanEditCell: the hint appears exactly
        // when that condition locks the cell.
        if (IsCollaborating(d) && partner->GetPrio() != 1)
            return QStringLiteral("The priority must be set to 1 for a %1 to be announced.\r\nEither remove "
                                  "collaboration, or set master %1 prio to 1\r\nto change announce type.")
                .arg(kind);
        return QString();
    case diPrio:
    case diWeight:
        // The reasons for a lock come before checkHint, and the collaboration comes first because
        // it locks both columns. Passing the texts to one arg call keeps a %1 inside a queue's
        // name from being replaced in turn.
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
        // The hint never exceeds seven lines. Seven names are listed in full; with eight, the
        // first six are kept and the last line reads "...plus 2 more.", so a line for a single
        // remaining name can't occur.
        if (names.size() > 7) {
            const int more = int(names.size()) - 6;
            names = names.mid(0, 6);
            names << QStringLiteral("...plus %1 more.").arg(more);
        }
        return names.join(u'\n');
    }
    case diDBName:
        // Shows the precise complaint, where checkHint would merely call the value invalid.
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
