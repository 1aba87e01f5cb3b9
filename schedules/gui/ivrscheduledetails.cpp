/*
 * Edits the name, organisation area and sub areas of a schedule or template day, and shows in a
 * second window which flow objects use a schedule. NewSchedule, NewTemplateDay and Edit set the
 * manager and go through Run, which keeps a copy of the old values, fills the controls and shows
 * the dialog. While the user edits, name and sub area checks feed one list of errors that decides
 * whether OK is enabled. The done override then validates, writes the controls into the object and
 * saves it, and closes with OK only if the save worked. A failed save goes through RestoreKept for
 * an existing object, while a new one keeps what was entered.
 */
#include "ivrscheduledetails.h"

#include "ivrscheduleform.h"
#include "schedulepictures.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "schedules/schedule.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/sellistframe.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

#include <set>

namespace {

const QColor IvrDetailsErrorColour(255, 213, 215);

// Whether the template day and the schedule may go together under their sub areas (Subs: the
// schedule's or the template day's, as the dialog has them selected).
bool IvrDetailsCompatible(const TRQObject *ScheduleArea, const QStringList &ScheduleSubs, TScheduleBase *TemplateDay,
                          const QStringList &TemplateSubs)
{
    // A global template day fits a schedule of any area.
    if (TemplateDay->IsGlobal())
        return true;
    if (ScheduleArea != TemplateDay->OrgArea())
        return false;
    // No sub areas on either side means no restriction within the area, so the two fit.
    if (ScheduleSubs.isEmpty() || TemplateSubs.isEmpty())
        return true;
    // One shared sub area is enough: North and East go with East and South, but not with South
    // alone.
    for (const QString &s : ScheduleSubs)
        if (TemplateSubs.contains(s))
            return true;
    return false;
}

QStringList IvrDetailsKeys(TScheduleBase *Object)
{
    // These texts are compared with DBName values elsewhere in the dialog, so both must have the
    // same form.
    return Object->HasSubAreas() ? Object->GetSubAreas().Texts() : QStringList();
}

} // namespace

TScheduleDetailsFrm::TScheduleDetailsFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ScheduleDetailsFrm"));
    // A negative level counts as none. Above 1 the none area is offered in the list; above 2 the
    // area of a global schedule may be changed too.
    const int global = std::max(0, AccessLevel(1));
    FGlobalModify = global > 1;
    FGlobalOwn = global > 2;
    FMayChangeArea = FGlobalOwn || std::max(0, AccessLevel(0)) > 2;
    FRequiredSubAreas.SetShowMode(smGui);

    auto *grid = new QGridLayout(pnlMain);
    lblName = new QLabel(QStringLiteral("Schedule name"), pnlMain);
    edtName = new QLineEdit(pnlMain);
    edtName->setObjectName(QStringLiteral("edtName"));
    lblName->setBuddy(edtName);
    lblOrgArea = new QLabel(QStringLiteral("Organisation area"), pnlMain);
    cbOrgArea = new QComboBox(pnlMain);
    cbOrgArea->setObjectName(QStringLiteral("cbOrgArea"));
    lblOrgArea->setBuddy(cbOrgArea);
    lblSubArea = new QLabel(QStringLiteral("Subareas"), pnlMain);
    slfSubs = new TSelListFrame(pnlMain);
    slfSubs->setObjectName(QStringLiteral("slfSubs"));
    slfSubs->SetSortByName(smGui);
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(edtName, 0, 1);
    grid->addWidget(lblOrgArea, 1, 0);
    grid->addWidget(cbOrgArea, 1, 1);
    grid->addWidget(lblSubArea, 2, 0, 1, 2);
    grid->addWidget(slfSubs, 3, 0, 1, 2);
    grid->setRowStretch(3, 1);
    // The picture belongs to the form and not to the panel's layout, since UpdateErrors places it
    // by hand beside the OK button.
    imgError = new QLabel(this);
    imgError->setObjectName(QStringLiteral("imgError"));
    imgError->setPixmap(WarningPicture());
    imgError->hide();
    // The tool tip events of a list arrive at its viewport, not at the list widget, so the filter
    // goes there.
    FAvailableView = slfSubs->lbAvailable->viewport();
    FAvailableView->installEventFilter(this);
    resize(460, 380);

    // Reports typing only. The handler calls setText itself, and a signal for every change of text
    // would call it again.
    connect(edtName, &QLineEdit::textEdited, this, [this] { edtNameChange(); });
    // Sent only when the user chooses an item, so code that sets the index has to call
    // cbOrgAreaChange itself.
    connect(cbOrgArea, &QComboBox::activated, this, [this] { cbOrgAreaChange(); });
    slfSubs->OnChange = [this](QObject *) { CheckRequiredSubAreas(); };
}

TScheduleDetailsFrm::~TScheduleDetailsFrm()
{
    // The child widgets are deleted later, by the base class destructor. The filter is taken off
    // while the list still exists, so its last events do not come here.
    if (FAvailableView)
        FAvailableView->removeEventFilter(this);
    FAvailableView = nullptr;
}

bool TScheduleDetailsFrm::IsSchedule() const
{
    return dynamic_cast<TSchedule *>(FObject) != nullptr;
}

TRQObject *TScheduleDetailsFrm::SelectedArea() const
{
    const int i = cbOrgArea->currentIndex();
    // The items carry bare pointers as numbers; the combo box owns no area, and the areas must
    // outlive the dialog. Null means nothing is chosen.
    return i < 0 ? nullptr : reinterpret_cast<TRQObject *>(cbOrgArea->itemData(i).value<quintptr>());
}

bool TScheduleDetailsFrm::HasWholeArea(TRQObject *Area) const
{
    auto *area = dynamic_cast<TOrgArea *>(Area);
    // True when no sub area has to be picked: the none area has no use for them, and some areas
    // are held in full.
    return IsScheduleNoneArea(Area) || (area && area->AllSubAreas());
}

void TScheduleDetailsFrm::FillAreas(TRQObject *Area)
{
    cbOrgArea->clear();
    TRQObject *none = FManager ? FManager->NoneArea() : ModelSession().NoneArea();
    // The none area makes an object global, so it is offered only with the right to modify global
    // objects.
    if (FGlobalModify && none)
        cbOrgArea->addItem(none->GuiName(), QVariant::fromValue(quintptr(none)));
    // The user's areas, as the area filter lists them.
    TAreaFilterSession *session = AreaFilterSession();
    if (session)
        for (TRQObject *a : session->FilterAreas())
            if (a && !IsScheduleNoneArea(a) && a != session->FilterAllArea())
            cbOrgArea->addItem(a->GuiName(), QVariant::fromValue(quintptr(a)));
    // An area that is not in the list leaves the first entry selected.
    int index = 0;
    for (int i = 0; i < cbOrgArea->count(); ++i)
        if (reinterpret_cast<TRQObject *>(cbOrgArea->itemData(i).value<quintptr>()) == Area)
            index = i;
    cbOrgArea->setCurrentIndex(cbOrgArea->count() > 0 ? index : -1);
    // Setting the index does not send the activated signal, so the sub areas are loaded by this
    // call.
    cbOrgAreaChange();
}

void TScheduleDetailsFrm::ShowSubAreas(TRQObject *Area, bool ObjectsOwn)
{
    auto *area = dynamic_cast<TOrgArea *>(Area);
    TRQObjectList selected;
    // The object's sub areas need not be the same instances as those of the area shown, so each is
    // looked up by DBName, and the area's own member is what gets preselected. ObjectsOwn must be
    // true only when there is an object.
    if (ObjectsOwn && FObject->HasSubAreas())
        for (TRQObject *sub : FObject->GetSubAreas())
            if (area)
                if (TRQObject *member = area->FindSubArea(sub->DBName()))
                    selected.Add(member);
    slfSubs->Load(area ? &area->SubAreas() : nullptr, &selected);
}

void TScheduleDetailsFrm::cbOrgAreaChange()
{
    TRQObject *area = SelectedArea();
    const bool real = area && !IsScheduleNoneArea(area);
    // The label's enabled state stands for the user's right to change the area. Run sets it before
    // it fills the areas, because it is read here.
    const bool controls = lblOrgArea->isEnabled();
    lblSubArea->setEnabled(real && controls);
    slfSubs->setEnabled(real && controls);
    if (real) {
        // The object's sub areas are preselected only for the area it belongs to; another area
        // starts with none selected.
        ShowSubAreas(area, FObject && area == FObject->OrgArea());
        CheckRequiredSubAreas();
    } else {
        // Without a real area there is nothing to require, so the list, the required sub areas,
        // their error and the warning colour all go together.
        slfSubs->Load(nullptr, nullptr);
        FRequiredSubAreas.Clear();
        SetError(FRequiredError, false);
        slfSubs->lbSelected->setPalette(QPalette());
    }
}

QList<TRQObject *> TScheduleDetailsFrm::SelectedSubAreas() const
{
    QList<TRQObject *> out;
    for (TRQObject *o : slfSubs->SelectedObjects())
        out << o;
    return out;
}

void TScheduleDetailsFrm::CheckRequiredSubAreas()
{
    // Rebuilds the sub areas that have to be considered because of objects tied to this one by
    // exception dates. A schedule is checked against its template days and a template day against
    // its schedules; each partner that no longer fits adds its sub areas. With North selected and
    // a template day in South and East, both are listed, and selecting East alone clears them,
    // since one shared sub area is enough.
    FRequiredSubAreas.Clear();
    TRQObject *area = SelectedArea();
    QStringList selected;
    for (TRQObject *o : SelectedSubAreas())
        selected << o->DBName();
    if (FObject && area && !IsScheduleNoneArea(area)) {
        // Several partners may name the same sub area; this keeps it from being listed twice.
        std::set<TRQObject *> seen;
        const auto require = [&](TScheduleBase *Other) {
            // A partner without sub areas has none to suggest, and those unknown to the selected
            // area are passed over.
            if (!Other->HasSubAreas())
                return;
            for (TRQObject *sub : Other->GetSubAreas())
                if (auto *a = dynamic_cast<TOrgArea *>(area))
                    if (TRQObject *member = a->FindSubArea(sub->DBName()); member && !seen.count(member)) {
                        seen.insert(member);
                        FRequiredSubAreas.Add(member);
                    }
        };
        if (auto *s = dynamic_cast<TSchedule *>(FObject)) {
            // Deleted exception dates and those without a template day tie the schedule to
            // nothing.
            for (TRQObject *o : s->ExceptionDates())
                if (auto *x = dynamic_cast<TExceptionDay *>(o); x && !x->IsDeleted() && x->TemplateDay() &&
                                                                 !IvrDetailsCompatible(area, selected, x->TemplateDay(),
                                                                                       IvrDetailsKeys(x->TemplateDay())))
                    require(x->TemplateDay());
        } else if (auto *td = dynamic_cast<TTemplateDay *>(FObject); td && !td->IsGlobal()) {
            // FUsers holds the exception dates that use the template day, and the way to a
            // schedule leads through them.
            for (TRQObject *o : td->FUsers)
                if (auto *x = dynamic_cast<TExceptionDay *>(o); x && x->Schedule() && !x->IsDeleted()) {
                    TSchedule *s = x->Schedule();
                    // The template day as it would be: the selected area and sub areas.
                    const bool ok = IsScheduleNoneArea(area) ||
                                    (s->OrgArea() == area &&
                                     (selected.isEmpty() || !s->HasSubAreas() || [&] {
                                         // The first shared sub area settles it, as in
                                         // IvrDetailsCompatible.
                                         for (const QString &k : IvrDetailsKeys(s))
                                             if (selected.contains(k))
                                                 return true;
                                         return false;
                                     }()));
                    if (!ok)
                        require(s);
                }
        }
    }
    const bool on = FRequiredSubAreas.Count() > 0;
    QPalette pal;
    if (on)
        pal.setColor(QPalette::Base, IvrDetailsErrorColour);
    slfSubs->lbSelected->setPalette(pal);
    // Errors are found by their text, and this text contains the names. The old one has to be
    // removed before a new text replaces it, or it would stay in the list and keep OK disabled.
    SetError(FRequiredError, false);
    if (on) {
        QStringList names;
        for (TRQObject *o : FRequiredSubAreas)
            names << o->GuiName();
        FRequiredError = QStringLiteral("One or more of the following subareas must be selected: %1")
                             .arg(names.join(QLatin1Char(',')));
        SetError(FRequiredError, true);
    }
}

void TScheduleDetailsFrm::edtNameChange()
{
    QString text = edtName->text();
    QString kept;
    for (QChar c : text) {
        // Keeps the printable characters of ASCII and Latin-1. Control characters, the no-break
        // space (160), the soft hyphen (173) and everything above 255 are dropped as they are
        // typed or pasted.
        const ushort u = c.unicode();
        if ((u >= 32 && u <= 126) || (u >= 161 && u <= 255 && u != 173))
            kept += c;
    }
    if (kept != text) {
        // Read before setText, which moves the cursor to the end. If a dropped character is typed
        // after "ab", the cursor is at 3, the text shrinks from 3 to 2, and the cursor goes to 2.
        const int pos = edtName->cursorPosition() - int(text.size() - kept.size());
        edtName->setText(kept);
        edtName->setCursorPosition(std::max(0, pos));
    }
    // A name of blanks alone counts as missing, because done trims it.
    const bool empty = kept.trimmed().isEmpty();
    QPalette pal;
    if (empty)
        pal.setColor(QPalette::Base, IvrDetailsErrorColour);
    edtName->setPalette(pal);
    SetError(FMissingNameError, empty);
}

void TScheduleDetailsFrm::SetError(const QString &Text, bool On)
{
    // FRequiredError has no text until the first such error, so clearing it before then has
    // nothing to do.
    if (Text.isEmpty())
        return;
    // Removing first keeps an error that is reported again from appearing twice in the tool tip.
    FErrors.removeAll(Text);
    if (On)
        FErrors << Text;
    UpdateErrors();
}

void TScheduleDetailsFrm::UpdateErrors()
{
    btnOK->setEnabled(FErrors.isEmpty());
    imgError->setVisible(!FErrors.isEmpty());
    imgError->setToolTip(FErrors.join(QStringLiteral("\r\n")));
    // The button's corner is translated to the form's coordinates, in which the picture is placed.
    // With OK at 300, 340 and 24 high, a picture of 16 by 16 goes to 280, 344: four pixels to the
    // left and centred in height.
    const QPoint ok = btnOK->mapTo(this, QPoint(0, 0));
    imgError->adjustSize();
    imgError->move(ok.x() - 4 - imgError->width(), ok.y() + (btnOK->height() - imgError->height()) / 2);
    imgError->raise();
}

int TScheduleDetailsFrm::Run(TScheduleBase *Object, bool IsNew)
{
    // The object comes first, since IsSchedule and the handlers called below look at it. The saved
    // values are taken before any control is filled, so RestoreKept can bring back exactly what
    // the dialog started from.
    FObject = Object;
    FIsNew = IsNew;
    FCancelled = false;
    FErrors.clear();
    const bool schedule = IsSchedule();
    setWindowTitle(schedule ? QStringLiteral("Schedule details") : QStringLiteral("Template day details"));
    lblName->setText(schedule ? QStringLiteral("Schedule name") : QStringLiteral("Template day name"));
    // Built from the label, so the label text has to be set before this.
    FMissingNameError = QStringLiteral("Missing value for %1").arg(lblName->text());
    FSavedName = Object->GuiName();
    FSavedArea = Object->OrgArea();
    FSavedSubAreas.clear();
    if (Object->HasSubAreas())
        for (TRQObject *o : Object->GetSubAreas())
            FSavedSubAreas << o;
    bool areaControls = true;
    // A schedule's area can be changed only with the right to do so, and a global schedule needs
    // the global right. A template day's controls stay enabled.
    if (schedule)
        areaControls = FMayChangeArea && (FGlobalOwn || !Object->IsGlobal());
    for (QWidget *w : std::initializer_list<QWidget *>{lblOrgArea, cbOrgArea, lblSubArea, slfSubs})
        w->setEnabled(areaControls);
    edtName->setText(Object->GuiName());
    edtName->setPalette(QPalette());
    FillAreas(Object->OrgArea());
    if (!IsNew) {
        // The area restriction: what the exception dates that tie the object to an area allow.
        QList<TRQObject *> allowed;
        // A schedule that uses a template day tied to an area has to stay in its own area, so that
        // becomes the only choice.
        if (auto *s = dynamic_cast<TSchedule *>(Object); s && !s->IsGlobal()) {
            for (TRQObject *o : s->ExceptionDates())
                if (auto *x = dynamic_cast<TExceptionDay *>(o); x && x->TemplateDay() && !x->TemplateDay()->IsGlobal())
                    allowed = {s->OrgArea()};
        } else if (auto *td = dynamic_cast<TTemplateDay *>(Object)) {
            std::set<TRQObject *> areas;
            for (TRQObject *o : td->FUsers)
                if (auto *x = dynamic_cast<TExceptionDay *>(o); x && x->Schedule())
                    areas.insert(x->Schedule()->OrgArea());
            // When the schedules that use a template day are all in one area, it may be global or
            // belong to that area; the other choices are taken away.
            if (areas.size() == 1) {
                TRQObject *a = *areas.begin();
                TRQObject *none = FManager->NoneArea();
                allowed = {none, td->IsGlobal() ? a : td->OrgArea()};
            }
        }
        if (!allowed.isEmpty()) {
            const QSignalBlocker block(cbOrgArea);
            // Goes backwards, so that removing an item does not shift those still to be checked.
            for (int i = cbOrgArea->count() - 1; i >= 0; --i) {
                auto *a = reinterpret_cast<TRQObject *>(cbOrgArea->itemData(i).value<quintptr>());
                bool keep = false;
                // The list may hold another instance of the same area, so an equal DBName also
                // counts, though not for the none area.
                for (TRQObject *k : allowed)
                    keep = keep || a == k || (a && k && !IsScheduleNoneArea(k) && a->DBName() == k->DBName());
                if (!keep)
                    cbOrgArea->removeItem(i);
            }
        }
    }
    // Setting the text from code does not send textEdited, so the check for a missing name is run
    // here.
    edtNameChange();
    UpdateErrors();
    return exec();
}

TSchedule *TScheduleDetailsFrm::NewSchedule(TScheduleManager *Manager, TRQObject *Area)
{
    FManager = Manager;
    auto *s = new TSchedule(Manager, 0, QStringLiteral("New_schedule"), nullptr);
    // Calls the base class version by name instead of the one an ordinary call would choose. Other
    // places in the dialog do the same for new objects and use the ordinary call for existing
    // ones.
    s->TRQObject::SetOrgArea(Area);
    s->SetNew();
    // On OK the schedule has already been saved by done, and it is handed to the caller. Otherwise
    // it is deleted here and the caller gets null.
    if (!IsOkResult(Run(s, true)) || FCancelled) {
        delete s;
        return nullptr;
    }
    return s;
}

TTemplateDay *TScheduleDetailsFrm::NewTemplateDay(TScheduleManager *Manager, TRQObject *Area,
                                                  const TRQObjectList *SubAreas)
{
    FManager = Manager;
    auto *td = new TTemplateDay(Manager, 0, QStringLiteral("New_template_day"), nullptr);
    td->TRQObject::SetOrgArea(Area);
    // The sub areas go in before Run, which copies them and shows them as preselected. Null means
    // the template day starts without any.
    if (SubAreas)
        for (TRQObject *o : *SubAreas)
            td->GetSubAreas().Add(o);
    td->SetNew();
    if (!IsOkResult(Run(td, true)) || FCancelled) {
        delete td;
        return nullptr;
    }
    return td;
}

bool TScheduleDetailsFrm::Edit(TScheduleManager *Manager, TScheduleBase *Object)
{
    FManager = Manager;
    // True means that the object has been changed and saved already; the caller has nothing left
    // to store.
    return IsOkResult(Run(Object, false)) && !FCancelled;
}

void TScheduleDetailsFrm::RestoreKept()
{
    // Puts back the name, area and sub areas that Run copied. It does not set the saved state;
    // TrySave does that afterwards.
    FObject->SetGuiName(FSavedName);
    if (FIsNew)
        FObject->TRQObject::SetOrgArea(FSavedArea);
    else
        FObject->SetOrgArea(FSavedArea);
    FObject->GetSubAreas().Clear();
    for (TRQObject *o : FSavedSubAreas)
        FObject->GetSubAreas().Add(o);
}

bool TScheduleDetailsFrm::TrySave()
{
    try {
        FObject->BatchSaveToDB(nullptr);
        // A failure in the work that follows the save is kept by the object instead of being
        // thrown. Throwing it again here sends both kinds through the same message and the same
        // recovery.
        if (std::exception_ptr failure = FObject->TakeFollowUpFailure())
            std::rethrow_exception(failure);
        return true;
    } catch (const std::exception &e) {
        ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(GetExceptionMessage(e)));
        // An existing object goes back to its old values, so the rest of the program does not see
        // a change that was not stored. A new one keeps the entered values for another try.
        if (!FIsNew) {
            RestoreKept();
            FObject->SetSaved();
        }
        return false;
    }
}

void TScheduleDetailsFrm::done(int Result)
{
    // A plain return further down leaves the dialog open, because only the base class call closes
    // it. Anything other than OK closes without checks.
    if (!IsOkResult(Result) || !FObject) {
        TStandardForm::done(Result);
        return;
    }
    const QString name = edtName->text().trimmed();
    QString err;
    if (!FObject->CheckGuiName(name, err)) {
        ShowInfo(err);
        edtName->setFocus();
        return;
    }
    TRQObject *area = SelectedArea();
    // The name among the objects of the object's present area.
    if (FManager) {
        TRQObjectList &others = IsSchedule() ? static_cast<TRQObjectList &>(FManager->SchedulesOfArea(FObject->OrgArea()))
                                             : FManager->TemplateDaysOfArea(FObject->OrgArea());
        for (TRQObject *o : others)
            if (o != FObject && o->GuiName() == name) {
                // OK in the question returns to the dialog for another name. Cancel gives up the
                // whole edit, and FCancelled tells the calling method so.
                if (AskOkCancelFmt(QStringLiteral("The name \"%1\" is already in use."), name))
                    return;
                FCancelled = true;
                TStandardForm::done(ModalResultCancel);
                return;
            }
    }
    const QList<TRQObject *> subs = SelectedSubAreas();
    // An area that the user does not hold in full needs at least one sub area.
    if (area && !HasWholeArea(area) && subs.isEmpty()) {
        ShowInfo(QStringLiteral("Choose subarea membership"));
        return;
    }
    // Read before the SetChanged calls below, which would hide whether the object was in its saved
    // state when OK was pressed.
    const bool wasSaved = FObject->IsSaved();
    if (name != FObject->GuiName()) {
        FObject->SetGuiName(name);
        FObject->SetChanged();
    }
    if (area != FObject->OrgArea()) {
        if (FIsNew)
            FObject->TRQObject::SetOrgArea(area);
        else
            FObject->SetOrgArea(area);
        FObject->SetChanged();
    }
    // Sub areas of the object that the user's copy of its area does not hold are never offered, so
    // they are kept as they are.
    QList<TRQObject *> kept = subs;
    if (area == FObject->OrgArea() && FObject->HasSubAreas())
        if (auto *own = dynamic_cast<TOrgArea *>(area))
            for (TRQObject *o : FObject->GetSubAreas())
                if (!own->FindSubArea(o->DBName()))
                    kept << o;
    QStringList now, before;
    for (TRQObject *o : kept)
        now << o->DBName();
    before = IvrDetailsKeys(FObject);
    // Sorted so that a different order alone does not count as a change.
    now.sort();
    before.sort();
    if (now != before) {
        FObject->GetSubAreas().Clear();
        // An object of the none area is left without sub areas.
        if (!IsScheduleNoneArea(area))
            for (TRQObject *o : kept)
                FObject->GetSubAreas().Add(o);
        FObject->SetChanged();
    }
    // Marked as new again after the SetChanged calls, right before the save, so that the save
    // still treats it as not yet stored.
    if (FIsNew)
        FObject->SetNew();
    if (!TrySave()) {
        if (FIsNew) {
            // The dialog keeps what was typed; the object is stored only by a later OK.
            FObject->SetNew();
        } else if (wasSaved) {
            FObject->SetSaved();
        }
        // The dialog stays open after a failed save, and the user can correct the entry or cancel.
        return;
    }
    TStandardForm::done(Result);
}

bool TScheduleDetailsFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Answers the tool tip request of the list of available sub areas itself. Returning true stops
    // the event, so the list does not handle it as well.
    if (FAvailableView && Watched == FAvailableView && Event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(Event);
        QListWidgetItem *item = slfSubs->lbAvailable->itemAt(help->pos());
        if (!item || FRequiredSubAreas.Count() == 0 || !FObject || FObject->IsGlobal()) {
            QToolTip::hideText();
            return true;
        }
        bool required = false;
        // Compared by name, since the list item is read by its text here and not by an object.
        for (TRQObject *o : FRequiredSubAreas)
            required = required || o->GuiName() == item->text();
        if (required)
            QToolTip::showText(help->globalPos(),
                               IsSchedule() ? QStringLiteral("The schedule is using template days that belong to this "
                                                             "sub area, and therefore this subarea might have to "
                                                             "remain selected.")
                                            : QStringLiteral("The template day is used by schedules that may require "
                                                             "this sub area to remain selected."),
                               slfSubs->lbAvailable);
        else
            QToolTip::hideText();
        return true;
    }
    return TStandardForm::eventFilter(Watched, Event);
}

// ---- Usage window --------------------------------------------------------------------------------------

TScheduleUsageForm::TScheduleUsageForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ScheduleUsageForm"));
    // The window stays open beside its owner, and the user can go on working in both.
    setModal(false);
    auto *l = new QVBoxLayout(pnlMain);
    l->setContentsMargins(0, 0, 0, 0);
    rqgItems = new TRQGridFrame(pnlMain);
    rqgItems->setObjectName(QStringLiteral("rqgItems"));
    rqgItems->SetButtonsMode(gbmNone);
    rqgItems->SetColCount(3);
    rqgItems->SetCaptions({QStringLiteral("Flow ID"), QStringLiteral("Object ID"), QStringLiteral("Name")});
    rqgItems->SetElastic(2, 1);
    rqgItems->SetReadOnly(true);
    l->addWidget(rqgItems);
    btnCancel->hide();
    resize(420, 300);
    PlaceBesideOwner();
}

void TScheduleUsageForm::PlaceBesideOwner()
{
    // With form data on record for this window, the placement beside the owner is skipped.
    if (FindFormData(FormClassName()))
        return;
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    const QRect o = owner->frameGeometry();
    // The window goes to the left of its owner if it fits there, otherwise to the right. With an
    // owner from 300 to 1099 and a width of 420, it starts at 1100; on a screen that ends at 1279
    // it is pulled back to 859 and overlaps the owner.
    int left = o.left() - width();
    if (o.left() < width()) {
        left = o.right() + 1;
        if (QScreen *screen = owner->screen()) {
            const QRect m = screen->geometry();
            if (o.right() + width() > m.right())
                left = m.right() - width();
        }
    }
    setGeometry(left, o.top(), width(), o.height());
}

void TScheduleUsageForm::ShowFor(TSchedule *Schedule)
{
    setWindowTitle(QStringLiteral("Objects using schedule \"%1\"").arg(Schedule->GuiName()));
    TRQObjectList &refs = Schedule->GetReferences();
    // The grid is emptied and refilled between BeginUpdate and EndUpdate, so the window can be
    // used again for another schedule.
    rqgItems->BeginUpdate();
    rqgItems->Clear();
    for (TRQObject *o : refs) {
        auto *f = dynamic_cast<TSimpleFlowObject *>(o);
        // References that are not flow objects have no IDs to show and are left out.
        if (!f)
            continue;
        const int row = rqgItems->AddRow(f);
        rqgItems->SetCells(0, row, QString::number(f->FFlowId));
        rqgItems->SetCells(1, row, QString::number(f->FObjectId));
        rqgItems->SetCells(2, row, f->GuiName());
    }
    rqgItems->EndUpdate(true, true);
    // Columns are fitted to their contents only when there is no form data on record.
    if (!FindFormData(FormClassName()))
        rqgItems->FitColumns(true, true);
    show();
}

void TScheduleUsageForm::changeEvent(QEvent *Event)
{
    TStandardForm::changeEvent(Event);
    // The first time the window becomes active it hands the activation back to its owner, so
    // opening it does not take the user away from the schedule. Later activations are left alone,
    // and the user can click into the window.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && !FActivated) {
        // Set before the owner is activated, because that causes another activation change here.
        FActivated = true;
        if (QWidget *owner = parentWidget())
            owner->window()->activateWindow();
    }
}
