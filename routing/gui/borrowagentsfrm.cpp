/*
 * Edits when queues and waiting lists of an organisation area borrow agents from dialer campaigns
 * and when they return them. An area change loads the area's settings into FData and its queues
 * into FQueues; LoadSettings fills the controls, and FillQueues splits the queues of the chosen
 * sub area between grid rows and the pick list. Edits to queues go straight into the queue
 * objects, while the area settings stay in the controls until StoreSettings takes them. Validate
 * guards the OK button and each save. FQueues keeps the queues alive, so grid and FRows must be
 * emptied before they are freed.
 */
#include "borrowagentsfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "domainicongrid.h"
#include "editorsave.h"
#include "model/domain.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "shell/kit/comboitem.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridsformdata.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The largest value of a 32-bit int, so a number that passes this limit also fits the toInt()
// conversions of the grid.
constexpr int BafMaxSpin = 2147483647;
const QString BafOrderText = QStringLiteral("Return threshold must be lower than borrow threshold!");

TDomain &BafQueue(TRQObject &Obj)
{
    return static_cast<TDomain &>(Obj);
}

const TDomain &BafQueue(const TRQObject &Obj)
{
    return static_cast<const TDomain &>(Obj);
}

// The caption without its hot-key mark.
QString BafPlain(QString Caption)
{
    return Caption.remove(QLatin1Char('&'));
}

// A text wrapped at Width characters between words.
QString BafWrapped(const QString &Text, int Width)
{
    QStringList lines;
    QString line;
    for (const QString &word : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 counts the blank that would join the word. At width 10, "borrow agent now" breaks
        // after "borrow" (6 + 1 + 5 = 12), while "agent now" fits with 9. A single word longer
        // than the width gets a line of its own, uncut.
        if (!line.isEmpty() && line.size() + 1 + word.size() > Width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

TSpinEdit *BafSpin(QWidget *Parent, const QString &Name, int Min, int Max)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(Name);
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    return s;
}

} // namespace

TBorrowAgentsFrm::TBorrowAgentsFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("BorrowAgentsFrm"));
    setWindowTitle(BafPlain(QStringLiteral("Temporary &workforce from dialer campaigns")));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflNormal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    AreaFilter->SetFillClient(true);
    layout->addWidget(AreaFilter);
    BuildAreaPanel();
    layout->addWidget(pnlAreaThresholds);
    lblDomainsHint = new QLabel(QStringLiteral("Queues and waiting lists using the function"), pnlMain);
    lblDomainsHint->setObjectName(QStringLiteral("lblDomainsHint"));
    SetHint(lblDomainsHint,
            QStringLiteral("Queues and waiting lists added here can borrow agents from dialer campaigns.\r\nUnless other "
                           "thresholds are explicitly given here, the queue/waiting list\r\nwill use the default given "
                           "by the values for the corresponding service,\r\nper organisation area.")
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    layout->addWidget(lblDomainsHint);
    rqgDomains = new TDomainIconGrid(pnlMain, 0);
    rqgDomains->setObjectName(QStringLiteral("rqgDomains"));
    layout->addWidget(rqgDomains, 1);

    // FRows only borrows queues that FQueues holds, so it must not own them, or clearing the rows
    // would free queues still in use.
    FRows = std::make_unique<TRQObjectList>();
    FRows->SetOwnsObjects(false);
    FRows->SetSorted(false);
    FQueues = std::make_unique<TDomainList>();
    FData = std::make_unique<TBorrowAgentData>(AreaFilter->OrgArea());
    BuildGrid();
    // A failed load is reported and the form still opens.
    try {
        if (AreaFilter->OrgArea())
            FData->LoadFromDB(nullptr);
    } catch (const std::exception &e) {
        RunMessageBox(QMessageBox::Critical, GetExceptionMessage(e), QMessageBox::Ok, QMessageBox::Ok);
    }
    FData->SetSaved();

    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        // A value still open in a cell editor must reach its queue before the check for unsaved
        // changes.
        rqgDomains->CommitEditor();
        // The area settings belong to the organisation area, so they are taken from the controls
        // only when that area changes; a move between sub areas leaves them there. Unsaved queues
        // raise the question in both cases.
        const bool settings = IsOrg && StoreSettings();
        if (!settings && !QueuesUnsaved())
            return;
        switch (RunMessageBox(QMessageBox::Question,
                              QStringLiteral("There are unsaved changes,\r\nwould you like to save them now?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            Allow = SaveChanges();
            break;
        case QMessageBox::No:
            break;
        default:
            Allow = false;
        }
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) { AreaFilterChange(IsOrg); };
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges())
            SetModalResult(0);
    });
    // The first fill takes the same path as a later change of organisation area.
    AreaFilterChange(true);
}

TBorrowAgentsFrm::~TBorrowAgentsFrm()
{
    // The order matters: the editor, the grid, the binding and FRows all refer to queues, so they
    // let go before FreeObjects destroys them.
    rqgDomains->HideEditor();
    rqgDomains->Clear();
    Binding->SetList(nullptr);
    FRows->Clear();
    FQueues->FreeObjects();
}

void TBorrowAgentsFrm::BuildAreaPanel()
{
    pnlAreaThresholds = new QWidget(pnlMain);
    pnlAreaThresholds->setObjectName(QStringLiteral("pnlAreaThresholds"));
    SetHint(pnlAreaThresholds,
            BafWrapped(QStringLiteral("On queue situation, borrow agent(s) from Quor Dialer if there are more than "
                                      "\"Borrow\" percent contacts in the queue compared to the no. of agents serving "
                                      "the queue. Return an agent to Quor Dialer if there are less than (or equal to) "
                                      "\"Return\" percent contacts in the queue compared to the no. of agents serving "
                                      "the queue."),
                       80));
    auto *layout = new QHBoxLayout(pnlAreaThresholds);
    auto *general = new QGridLayout;
    chEnable = new QCheckBox(QStringLiteral("Enabled"), pnlAreaThresholds);
    chEnable->setObjectName(QStringLiteral("chEnable"));
    SetHint(chEnable, QStringLiteral("Enable the whole function for the selected org. area"));
    chInclPaused = new QCheckBox(QStringLiteral("Include paused agents"), pnlAreaThresholds);
    chInclPaused->setObjectName(QStringLiteral("chInclPaused"));
    SetHint(chInclPaused, QStringLiteral("Include paused agents in threshold level"));
    auto *lblCoolOff = new QLabel(QStringLiteral("Shortest time before return (s)"), pnlAreaThresholds);
    sedCoolOff = BafSpin(pnlAreaThresholds, QStringLiteral("sedCoolOff"), 0, BafMaxSpin);
    const QString coolOffHint =
        QStringLiteral("A recently borrowed agent cannot be returned again until this many seconds have passed.");
    SetHint(lblCoolOff, coolOffHint);
    SetHint(sedCoolOff, coolOffHint);
    general->addWidget(chEnable, 0, 0, 1, 2);
    general->addWidget(chInclPaused, 1, 0, 1, 2);
    general->addWidget(lblCoolOff, 2, 0);
    general->addWidget(sedCoolOff, 2, 1);
    general->setRowStretch(3, 1);
    layout->addLayout(general);

    gbDefault = new QGroupBox(QStringLiteral("Default thresholds for org. area"), pnlAreaThresholds);
    gbDefault->setObjectName(QStringLiteral("gbDefault"));
    SetHint(gbDefault, QStringLiteral("These thresholds are used for queues and waiting lists (in the org. area) with "
                                      "unset threshold values"));
    auto *grid = new QGridLayout(gbDefault);
    auto *borrowCaption = new QLabel(QStringLiteral("Borrow"), gbDefault);
    SetHint(borrowCaption, QStringLiteral("Queue length (in % of agents serving the queue) for when to start borrowing agents"));
    auto *returnCaption = new QLabel(QStringLiteral("Return"), gbDefault);
    SetHint(returnCaption, QStringLiteral("Queue length (in % of agents serving the queue) for when to return agents"));
    grid->addWidget(borrowCaption, 0, 1);
    grid->addWidget(returnCaption, 0, 2);
    int row = 1;
    for (int s = 0; s < BorrowServices::Count; ++s) {
        if (!BorrowServices::Used(s))
            continue;
        const int max = s == 3 ? 525600 : 86400;
        grid->addWidget(new QLabel(BorrowServices::Names().at(s), gbDefault), row, 0);
        const QString suffix = BorrowServices::Suffixes().at(s);
        // Borrow starts at 1 and return at 0, so even the lowest borrow value leaves room for a
        // return value below it.
        TSpinEdit *borrow = BafSpin(gbDefault, QStringLiteral("sedBorrow") + suffix, 1, max);
        TSpinEdit *ret = BafSpin(gbDefault, QStringLiteral("sedReturn") + suffix, 0, max);
        // An even tag marks a borrow edit and the odd one after it the return edit of the same
        // service: service 3 gets 6 and 7.
        borrow->setProperty("tag", s * 2);
        ret->setProperty("tag", s * 2 + 1);
        borrow->SetValue(200);
        ret->SetValue(0);
        SetHint(borrow, LongHint(borrowCaption));
        SetHint(ret, LongHint(returnCaption));
        grid->addWidget(borrow, row, 1);
        grid->addWidget(ret, row, 2);
        FDefaultEdits[std::size_t(s)] = {borrow, ret};
        // Connected after the starting values are set, so building the panel does not run
        // ThresholdChange. OnChange reports a changed value, while textEdited comes only from the
        // user's typing, which is why only that one may beep.
        for (TSpinEdit *e : {borrow, ret}) {
            connect(e, &TSpinEdit::OnChange, this, [this, s] { ThresholdChange(s, false); });
            connect(e, &QLineEdit::textEdited, this, [this, s] { ThresholdChange(s, true); });
        }
        // Advances only for services in use, so skipped ones leave no gap in the grid.
        ++row;
    }
    layout->addWidget(gbDefault, 1);
}

TSpinEdit *TBorrowAgentsFrm::DefaultEdit(int Service, bool Return) const
{
    // Null for a service not in use, whose slot BuildAreaPanel leaves unfilled; ThresholdChange
    // relies on that to return early.
    return BorrowServices::Used(Service) ? FDefaultEdits[std::size_t(Service)][Return ? 1 : 0] : nullptr;
}

void TBorrowAgentsFrm::BuildGrid()
{
    cbDomain = new QComboBox(rqgDomains);
    TellEqualItemsApart(cbDomain);
    cbDomain->setObjectName(QStringLiteral("cbDomain"));
    cbDomain->hide();
    sedBorrow = BafSpin(rqgDomains, QStringLiteral("sedBorrow"), 0, BafMaxSpin);
    sedReturn = BafSpin(rqgDomains, QStringLiteral("sedReturn"), 0, BafMaxSpin);
    sedBorrow->hide();
    sedReturn->hide();

    Binding = new TListEditor(rqgDomains);
    // The blank row's object is the queue picked in the list.
    Binding->CreateObject = [this]() -> TRQObject * {
        // Without a pick the current data is empty and this gives null, so no row object comes out
        // of it.
        return static_cast<TDomain *>(cbDomain->currentData().value<void *>());
    };
    // The rows borrow the area's queues, which the queue list owns: a row the binding takes out again (a
    // first value refused on the blank row) gives its queue back to the pick list, never frees it.
    Binding->FreeObject = [this](TRQObject *) {
        // Put off until control returns to the event loop, because FillQueues hides the editor and
        // refills the rows while the binding would still be busy removing one. With the form as
        // context, the call is dropped if the form is destroyed first.
        QTimer::singleShot(0, this, [this] { FillQueues(); });
    };
    TEditorColumn service = ReadOnlyColumn(QStringLiteral("Service"), [](const TRQObject &o) {
        return TRQObject::SafeGuiName(BafQueue(o).Service());
    });
    service.Align = Qt::AlignCenter;
    TEditorColumn queue = ReadOnlyColumn(QStringLiteral("Queue or waiting list"), [](const TRQObject &o) { return o.GuiName(); });
    queue.Kind = eckText;
    queue.Editor = cbDomain;
    // The queue of an existing row is fixed; the combo box serves the blank row, where Write
    // receives the queue just picked.
    queue.CanEdit = [](const TRQObject &) { return false; };
    queue.Write = [this](TRQObject &o, const QString &) { AddQueue(BafQueue(o)); };
    std::vector<TEditorColumn> columns{service, queue};
    // Borrow is added before Return, making them columns 2 and 3; the info tip and the jump to a
    // faulty row in Validate count on these positions.
    for (const bool isReturn : {false, true}) {
        TEditorColumn c;
        c.Caption = isReturn ? QStringLiteral("Return") : QStringLiteral("Borrow");
        c.Editor = isReturn ? sedReturn : sedBorrow;
        c.Align = Qt::AlignRight;
        c.Text = [isReturn](const TRQObject &o) {
            const TDomain &d = BafQueue(o);
            // Both cells go by the borrow threshold: at 0 the queue uses its service's defaults,
            // so the return cell stays empty too, even if a return value is stored.
            if (d.DialerBorrowThreshold() <= 0)
                return QString();
            return QString::number(isReturn ? d.DialerReturnThreshold() : d.DialerBorrowThreshold());
        };
        c.Rule = [caption = c.Caption](const TRQObject &o, const QString &v, QString &Err) {
            // The cells of a queue on the defaults of its service are empty.
            if (v.trimmed().isEmpty() && BafQueue(o).DialerBorrowThreshold() <= 0)
                return true;
            // Parsed as 64 bits so that a number just too large is still read and then refused by
            // the range: 2147483648 parses but exceeds BafMaxSpin. A blank text does not parse, so
            // a queue with its own borrow threshold cannot be blanked; entering 0 puts it back on
            // the defaults.
            bool ok = false;
            const qint64 n = v.trimmed().toLongLong(&ok);
            if (ok && n >= 0 && n <= BafMaxSpin)
                return true;
            Err = QStringLiteral("Invalid value for %1").arg(caption);
            return false;
        };
        // A blank text that the rule let through converts to 0, which keeps the queue on the
        // defaults.
        c.Write = [this, isReturn](TRQObject &o, const QString &v) {
            TDomain &d = BafQueue(o);
            if (isReturn)
                d.SetDialerReturnThreshold(v.trimmed().toInt());
            else
                d.SetDialerBorrowThreshold(v.trimmed().toInt());
            Validate(false);
        };
        if (isReturn) {
            // A return threshold has meaning only beside an explicit borrow threshold, so borrow
            // has to be entered first.
            c.CanEdit = [](const TRQObject &o) { return BafQueue(o).DialerBorrowThreshold() > 0; };
            c.Elastic = 1;
        }
        columns.push_back(c);
    }
    Binding->SetColumns(std::move(columns));
    Binding->SetList(FRows.get());
    Binding->OnChanged = [this] { Validate(false); };
    OnlyColumnOnBlankRow(*rqgDomains, 1);

    // Add opens the list of queues on the blank row; a pick there makes the row.
    TAddEvent bindingAdd = rqgDomains->OnAdd();
    // Wraps the binding's own add handler. With no queue left to pick, nothing can be added. A
    // query, or a queue already picked, goes on to the binding. Otherwise the action is cancelled
    // and the cursor moves to the blank row, where picking a queue makes the row.
    rqgDomains->SetOnAdd([this, bindingAdd](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
        if (cbDomain->count() == 0) {
            Action = aaNone;
            return;
        }
        if (Query || cbDomain->currentIndex() >= 0) {
            bindingAdd(Sender, ARow, Query, Action);
            return;
        }
        Action = aaNone;
        const int blank = Sender->RowCount() - 1;
        Sender->GoToCell(1, blank);
        if (Sender->isVisible())
            Sender->Edit(1, blank);
    });
    // A queue whose thresholds are out of order is invalid in every cell.
    TValueCheckEvent bindingCheck = rqgDomains->OnValueCheck;
    // The binding's check runs first, and only a cell it left normal is turned invalid, so its
    // other states are not overwritten.
    rqgDomains->OnValueCheck = [this, bindingCheck](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (bindingCheck)
            bindingCheck(Sender, ACol, ARow, State);
        const TRQObject *obj = Binding->Object(ARow);
        if (State == vsNormal && obj && !BafQueue(*obj).DialerThresholdsValid())
            State = vsInvalid;
    };
    rqgDomains->OnInfoTip = [this](TRQGridFrame *, int ACol, int ARow, QString &Tip) {
        const TRQObject *obj = Binding->Object(ARow);
        if (!obj || (ACol != 2 && ACol != 3))
            return;
        const TDomain &d = BafQueue(*obj);
        const int service = ServiceIndexOf(d);
        if (service < 0)
            return;
        // Above 0 the queue has its own thresholds and the tip appears only when they are out of
        // order; at 0 it names the default in force. Below 0 the tip is left alone.
        if (d.DialerBorrowThreshold() > 0) {
            if (d.DialerReturnThreshold() >= d.DialerBorrowThreshold())
                Tip += (Tip.isEmpty() ? QString() : QStringLiteral("\n")) + BafOrderText;
        } else if (d.DialerBorrowThreshold() == 0) {
            // Read from the default edit itself, so the tip follows a default that has been
            // changed but not yet saved. With 200 in the borrow edit it reads "Using default
            // threshold: 200 %".
            Tip = QStringLiteral("Using default threshold: %1 %2")
                      .arg(DefaultEdit(service, ACol == 3)->Value())
                      .arg(QStringLiteral("%"));
        }
    };
}

// Gives the position in the BorrowServices tables, or -1 for a queue that has no default edits.
// Media 1 and 2 share two positions by direction: direction 2 gives 1, any other gives 0. Media 3
// and 5 ignore the direction.
int TBorrowAgentsFrm::ServiceIndexOf(const TDomain &Queue)
{
    const TService *s = Queue.Service();
    if (!s)
        return -1;
    switch (s->Media()) {
    case 1:
    case 2:
        return s->Direction() == 2 ? 1 : 0;
    case 3:
        return 3;
    case 5:
        return 4;
    default:
        return -1;
    }
}

bool TBorrowAgentsFrm::Counted(const TDomain &Queue) const
{
    const TService *s = Queue.Service();
    // Direction 1 counts for all media, direction 2 only for media 1. A queue of media 2 and
    // direction 2 thus has a service index but is not offered or shown by FillQueues.
    return s && (s->Direction() == 1 || (s->Direction() == 2 && s->Media() == 1));
}

void TBorrowAgentsFrm::AreaFilterChange(bool IsOrg)
{
    // The queues of the whole organisation area are already loaded, so a new sub area only needs
    // the rows chosen again, and edits held in the queues are kept.
    if (!IsOrg) {
        FillQueues();
        return;
    }
    TOrgArea *area = AreaFilter->OrgArea();
    // The settings and queues can be edited only when AllSubAreas() holds for the area; otherwise
    // they are shown disabled.
    const bool whole = area && area->AllSubAreas();
    pnlAreaThresholds->setEnabled(whole);
    rqgDomains->setEnabled(whole);
    // Editor, grid and FRows drop their queue pointers before FreeObjects destroys the queues of
    // the previous area.
    rqgDomains->HideEditor();
    rqgDomains->Clear();
    FRows->Clear();
    FQueues->FreeObjects();
    if (area)
        area->ClearSubAreaObjects(false);
    // After a failure the message is shown and the form goes on with what was loaded, so the
    // controls and rows are still refreshed below.
    try {
        FData->SetOrgArea(area);
        if (area)
            FQueues->LoadForOrgArea(area);
    } catch (const std::exception &e) {
        RunMessageBox(QMessageBox::Critical, GetExceptionMessage(e), QMessageBox::Ok, QMessageBox::Ok);
    }
    FData->SetSaved();
    LoadSettings();
}

void TBorrowAgentsFrm::LoadSettings()
{
    // Each SetValue can raise OnChange, and ThresholdChange would then compare a half-loaded pair.
    // Going from 300/150 to 100/50, the new borrow value 100 meets the old return value 150 for a
    // moment and would be marked as an error.
    FLoading = true;
    chEnable->setChecked(FData->BorrowActivated());
    chInclPaused->setChecked(FData->CountPaused());
    sedCoolOff->SetValue(FData->ReturnMinSec());
    for (int s = 0; s < BorrowServices::Count; ++s)
        if (TBorrowThresholds *t = FData->GetThresholds(s)) {
            DefaultEdit(s, false)->SetValue(t->BorrowThreshold());
            DefaultEdit(s, true)->SetValue(t->ReturnThreshold());
        }
    FLoading = false;
    // What is remembered is what the controls show after loading, not the stored values. If a
    // control limits a value to its range, the limited one is recorded, and StoreSettings does not
    // mistake it for an edit.
    FShown.clear();
    FShown.insert(chEnable, chEnable->isChecked() ? 1 : 0);
    FShown.insert(chInclPaused, chInclPaused->isChecked() ? 1 : 0);
    FShown.insert(sedCoolOff, sedCoolOff->Value());
    for (int s = 0; s < BorrowServices::Count; ++s)
        if (BorrowServices::Used(s))
            for (const bool isReturn : {false, true})
                FShown.insert(DefaultEdit(s, isReturn), DefaultEdit(s, isReturn)->Value());
    // The checks held back by FLoading are made up for here, so error marks left from the previous
    // area are cleared or set anew.
    for (int s = 0; s < BorrowServices::Count; ++s)
        if (BorrowServices::Used(s))
            ThresholdChange(s, false);
    // Must come before Validate, which reads the rows of the grid.
    FillQueues();
    Validate(false);
}

void TBorrowAgentsFrm::FillQueues()
{
    // The combo box is itself a cell editor, so editing ends before its items and the rows are
    // emptied.
    rqgDomains->HideEditor();
    cbDomain->clear();
    FRows->Clear();
    TOrgArea *area = AreaFilter->OrgArea();
    const TSubArea *sub = AreaFilter->SubArea();
    // The two special sub areas are recognised either as the area's own object or by their
    // reserved name, which also works when there is no area.
    const bool all = sub && ((area && sub == area->AllSubArea()) || sub->DBName() == AllSubAreaName);
    const bool none = sub && ((area && sub == area->NoSubArea()) || sub->DBName() == NoSubAreaName);
    // Without a sub area the loop does not start, and both the grid and the pick list stay empty.
    for (int i = 0; sub && i < FQueues->Count(); ++i) {
        TDomain *d = FQueues->GetItem(i);
        if (d->IsRemoved() || !Counted(*d))
            continue;
        // For the "none" entry only queues without a sub area match; for an ordinary sub area the
        // queue must belong to it.
        const bool inSub = all || (none ? d->SubAreas().ObjectCount() == 0 : d->HasSubArea(sub));
        if (!inSub)
            continue;
        // A negative borrow threshold means the queue is not in the function: -1 goes to the pick
        // list, while 0 (defaults) and 150 (its own value) become rows. A queue marked deleted
        // stays among the rows whatever its threshold.
        if (d->DialerBorrowThreshold() < 0 && !d->IsDeleted()) {
            // Each entry with its service's icon, as the rows show it.
            const TService *s = d->Service();
            const QIcon *icon =
                s && IconList() ? IconList()->GetServiceIcon(s->Media(), s->Direction(), s->Distribution()) : nullptr;
            cbDomain->addItem(icon ? *icon : QIcon(), d->GuiName(), QVariant::fromValue<void *>(d));
        }
        else
            FRows->Add(d);
    }
    cbDomain->model()->sort(0);
    // A combo box selects the first item added to it when empty. The selection is cleared because
    // the add handler takes an index of 0 or more as a queue the user has picked.
    cbDomain->setCurrentIndex(-1);
    rqgDomains->SetBlankRow(cbDomain->count() > 0);
    rqgDomains->BeginUpdate();
    Binding->Fill(true);
    rqgDomains->EndUpdate(true);
    // Restored column widths win over automatic fitting, on later refills as well.
    if (!FWidthsRestored)
        rqgDomains->FitColumns(true, true);
}

TFormData *TBorrowAgentsFrm::GetFormData()
{
    // The data object is made here when there is none, so that it is of the kind that can hold
    // grid layouts; the base class then works with the same object.
    if (!FormData())
        NewFormData(new TGridsFormData);
    if (auto *my = dynamic_cast<TGridsFormData *>(FormData()))
        ReadGridsLayout(*my, {rqgDomains});
    return TStandardForm::GetFormData();
}

void TBorrowAgentsFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // The result is kept so that FillQueues knows whether it may fit the columns itself.
    if (auto *my = dynamic_cast<TGridsFormData *>(Data))
        FWidthsRestored = ApplyGridsLayout(*my, {rqgDomains});
}

void TBorrowAgentsFrm::AddQueue(TDomain &Queue)
{
    // Moves the queue from "not in the function" to "uses the defaults". A threshold of 0 or more
    // is left as it is.
    if (Queue.DialerBorrowThreshold() < 0)
        Queue.SetDialerBorrowThreshold(0);
    // Found by the queue pointer held as item data, so queues with equal names are not confused.
    const int index = cbDomain->findData(QVariant::fromValue<void *>(&Queue));
    if (index >= 0)
        cbDomain->removeItem(index);
    // Removing an item can leave another one selected, which the next add would take as a pick.
    cbDomain->setCurrentIndex(-1);
    rqgDomains->SetBlankRow(cbDomain->count() > 0);
    Validate(false);
}

void TBorrowAgentsFrm::ThresholdChange(int Service, bool Typed)
{
    TSpinEdit *borrow = DefaultEdit(Service, false);
    TSpinEdit *ret = DefaultEdit(Service, true);
    if (!borrow || FLoading)
        return;
    // Equal values are out of order too: 200 and 200 fail, 199 for return passes.
    const bool ordered = ret->Value() < borrow->Value();
    bool changed = SetErrorColor(borrow, !ordered);
    // SetErrorColor stands before the || so that it runs for this edit even when the first one
    // already changed.
    changed = SetErrorColor(ret, !ordered) || changed;
    ShowFieldError(borrow, ordered ? QString() : BafOrderText);
    ShowFieldError(ret, ordered ? QString() : BafOrderText);
    // Only a switch between ordered and unordered goes further. Further typing inside a faulty
    // pair does not beep again, and the result of Validate for this pair cannot have changed.
    if (!changed)
        return;
    if (Typed && !ordered)
        QApplication::beep();
    Validate(false);
}

// Looks for the first error in the default thresholds, then in the visible rows, then in the
// remaining unsaved queues, and enables OK only when there is none. Without Messages it stops
// there and reports bvRetry; with Messages it moves to the error and lets the user choose.
TBorrowAgentsFrm::TValidation TBorrowAgentsFrm::Validate(bool Messages)
{
    QString error;
    QWidget *focus = nullptr;
    int errorRow = -1;
    for (int s = 0; s < BorrowServices::Count && error.isEmpty(); ++s) {
        if (!BorrowServices::Used(s))
            continue;
        if (DefaultEdit(s, true)->Value() >= DefaultEdit(s, false)->Value()) {
            error = QStringLiteral("Thresholds for %1 are invalid.").arg(BorrowServices::Names().at(s));
            focus = DefaultEdit(s, false);
        }
    }
    for (int r = TRQGridFrame::FixedRows(); r < rqgDomains->RowCount() && error.isEmpty(); ++r)
        if (const TRQObject *obj = Binding->Object(r); obj && !BafQueue(*obj).DialerThresholdsValid()) {
            error = QStringLiteral("Thresholds for %1 are invalid.").arg(obj->GuiName());
            errorRow = r;
        }
    // The save writes every unsaved queue of the area, those of the sub areas not shown as well.
    for (int i = 0; i < FQueues->Count() && error.isEmpty(); ++i)
        if (const TDomain *d = FQueues->GetItem(i); !d->IsRemoved() && !d->IsSaved() && !d->DialerThresholdsValid())
            error = QStringLiteral("Thresholds for %1 are invalid.").arg(d->GuiName());
    btnOK->setEnabled(error.isEmpty());
    if (error.isEmpty())
        return bvValid;
    if (!Messages)
        return bvRetry;
    // An error in the defaults puts the focus on the borrow edit of that service. For a row, the
    // cursor stays in its column if that is a threshold column and otherwise goes to column 2. An
    // error in a queue that is not shown has no place to go to, only its name in the message.
    if (focus)
        focus->setFocus();
    else if (errorRow >= 0)
        rqgDomains->GoToCell(std::max(2, rqgDomains->Col()), errorRow);
    const QString text = error + QStringLiteral("\n") +
                         QStringLiteral("Click [%1] to correct the errors before trying again,\r\nclick [%2] to abort all "
                                        "changes.")
                             .arg(BafPlain(QStringLiteral("&Retry")), BafPlain(QStringLiteral("&Ignore")));
    return RunMessageBox(QMessageBox::Warning, text, QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry) ==
                   QMessageBox::Ignore
               ? bvIgnore
               : bvRetry;
}

bool TBorrowAgentsFrm::StoreSettings()
{
    // A control left as it was read keeps the stored text, even one the control could not show as it is. A value
    // taken is what the control is compared with from then on: changed back, it is taken again.
    auto changed = [this](const QObject *Control, int Value) {
        // A control not recorded yet counts as changed, so its value is taken.
        if (FShown.contains(Control) && FShown.value(Control) == Value)
            return false;
        FShown.insert(Control, Value);
        return true;
    };
    if (changed(chEnable, chEnable->isChecked() ? 1 : 0))
        FData->SetBorrowActivated(chEnable->isChecked());
    if (changed(chInclPaused, chInclPaused->isChecked() ? 1 : 0))
        FData->SetCountPaused(chInclPaused->isChecked());
    if (changed(sedCoolOff, sedCoolOff->Value()))
        FData->SetReturnMinSec(sedCoolOff->Value());
    for (int s = 0; s < BorrowServices::Count; ++s)
        if (TBorrowThresholds *t = FData->GetThresholds(s)) {
            if (changed(DefaultEdit(s, false), DefaultEdit(s, false)->Value()))
                t->SetBorrowThreshold(DefaultEdit(s, false)->Value());
            if (changed(DefaultEdit(s, true), DefaultEdit(s, true)->Value()))
                t->SetReturnThreshold(DefaultEdit(s, true)->Value());
        }
    // Answers for FData as a whole, not for this call alone. The area-change handler takes the
    // values first and SaveChanges calls this again; the second call finds no control changed but
    // must still report the changes waiting to be saved.
    return FData->HasChanges();
}

bool TBorrowAgentsFrm::QueuesUnsaved() const
{
    // Covers the queues of all sub areas, not just the rows shown, and skips removed ones.
    for (int i = 0; i < FQueues->Count(); ++i)
        if (!FQueues->GetItem(i)->IsSaved() && !FQueues->GetItem(i)->IsRemoved())
            return true;
    return false;
}

bool TBorrowAgentsFrm::SaveChanges()
{
    // Brings the open cell's value into its queue, so that it is both checked and saved.
    rqgDomains->CommitEditor();
    if (!StoreSettings() && !QueuesUnsaved())
        return true;
    switch (Validate(true)) {
    case bvRetry:
        return false;
    // Ignoring counts as success for the caller, which goes on to close the form or change the
    // area, but nothing is written.
    case bvIgnore:
        return true;
    case bvValid:
        break;
    }
    // A queue taken out of the function is written as a change with borrow threshold -1.
    for (int i = 0; i < FQueues->Count(); ++i) {
        TDomain *d = FQueues->GetItem(i);
        if (!d->IsDeleted() || d->IsRemoved())
            continue;
        // SetSaved clears the deleted mark before SetChanged marks the queue for a change; without
        // it the save would not treat the queue as merely changed. This happens after validation,
        // so a retry leaves the deleted rows as they were.
        d->SetDialerBorrowThreshold(-1);
        d->SetSaved();
        d->SetChanged();
    }
    try {
        // The area's settings are saved before the queues, and the queues only if one is unsaved.
        // An exception from either ends in the message below, and false keeps the form open.
        FData->BatchSaveToDB(nullptr);
        if (QueuesUnsaved())
            FQueues->SaveAllChecked(true);
    } catch (const std::exception &e) {
        Binding->Refresh();
        RunMessageBox(QMessageBox::NoIcon,
                      QStringLiteral("The change could not be saved because: %1").arg(GetExceptionMessage(e)),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // Queues just set to -1 leave the rows and return to the pick list.
    FillQueues();
    return true;
}
