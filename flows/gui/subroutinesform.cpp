/*
 * Edits a list of subroutines, each with a name, start object, description, areas and parameters.
 * The left grid chooses the routine and RoutineChanged loads its details on the right. Edits are
 * written to the TFlowRoutine and TRoutineParam objects, from which ShowRoutineRow and
 * ShowParamRow refill the cells. When the window closes, done asks HasChanges whether a routine is
 * unsaved and lets SaveRoutines check and store them. The description is stored only when its
 * field loses the focus or before saving, so memDescriptionExit has to run while its routine is
 * still the current one.
 */
#include "subroutinesform.h"

#include "assignmentframe.h"
#include "startobjectsform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/startobject.h"
#include "flows/subroutine.h"
#include "model/modelsession.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Names may use printable ASCII and the upper Latin-1 characters except 173, the soft hyphen,
// which descriptions do allow. Control characters lie outside both sets, line breaks included.
const TCharSet &SubroutineNameChars()
{
    static const TCharSet set({{32, 126}, {161, 172}, {174, 255}});
    return set;
}

const TCharSet &SubroutineDescriptionChars()
{
    static const TCharSet set({{32, 126}, {161, 255}});
    return set;
}

QString SubroutineCategoryNames(TStartObject *Object, const QString &Separator)
{
    QStringList names;
    if (TStartCategoryList *categories = Object ? Object->GetCategories() : nullptr)
        for (int i = 0; i < categories->Count(); ++i)
            if (!categories->GetItem(i)->IsDeleted())
                names << categories->GetItem(i)->GuiName();
    return names.join(Separator);
}

// The range is symmetric: the limit and its negative both fit a 32-bit int, while -2147483648 lies
// outside it.
constexpr int SubroutineIntLimit = 2147483647;

// The window's state for the session: both grids' widths and button bars, the detail panel's width and the
// parameter grid's height.
class TSubroutinesFormData : public TFormData
{
public:
    // An empty list means that no state was stored yet; SetFormData then leaves the window's
    // defaults alone.
    QList<int> RoutineWidths;
    QList<int> ParamWidths;
    int RoutineButtons = gbmOpen;
    int ParamButtons = gbmClosed;
    int DetailWidth = 0;
    int ParamHeight = 0;
};

QList<int> SubroutineGridWidths(const TRQGridFrame *Grid)
{
    QList<int> widths;
    for (int c = 0; c < Grid->ColCount(); ++c)
        widths << Grid->ColWidth(c);
    return widths;
}

// Stops at the shorter of the two, so a list stored for another number of columns sets only those
// that both have.
void SetSubroutineGridWidths(TRQGridFrame *Grid, const QList<int> &Widths)
{
    for (int c = 0; c < Widths.size() && c < Grid->ColCount(); ++c)
        Grid->SetColWidth(c, Widths.at(c));
}

} // namespace

TSubroutinesForm::TSubroutinesForm(TDialogFlowList *FlowList, QWidget *Owner)
    : TStandardForm(Owner), FFlowList(FlowList), FStartObjects(new TStartObjectList), FRoutines(new TFlowRoutines(FlowList)),
      FOffered(new TCallParamList)
{
    setObjectName(QStringLiteral("SubroutinesForm"));
    setWindowTitle(QStringLiteral("Functions and external services for Quor Harnel"));
    // The parameters come from the flow list; FOffered only points at them and must not free them
    // when it is deleted.
    FOffered->SetOwnsObjects(false);

    // The start objects of categories 14 and 15, and the parameters offered.
    if (FFlowList) {
        TStartObjectList &index = FFlowList->GetStartObjects();
        for (int i = 0; i < index.Count(); ++i) {
            TStartObject *so = index.Get(i);
            if (so->HasCategory(sciAgentToolFunction) || so->HasCategory(sciAgentToolService))
                FStartObjects->Add(so);
        }
        if (TCallParamList *all = FFlowList->CallParams().GetAll())
            for (int i = 0; i < all->Count(); ++i) {
                TCallParameter *p = all->GetItem(i);
                const QString code = TDlgAssignmentFrame::DataTypeCode(p);
                if (!p->ReadOnly() && !p->Hidden() && !p->CallFlowOnly() && (code == QLatin1String("I") || code == QLatin1String("S")))
                    FOffered->Add(p);
            }
    }

    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    sptDetails = new QSplitter(Qt::Horizontal, pnlMain);
    sptDetails->setObjectName(QStringLiteral("sptDetails"));
    layout->addWidget(sptDetails);
    rqgRoutines = new TRQGridFrame(sptDetails);
    rqgRoutines->setObjectName(QStringLiteral("rqgRoutines"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->hide();
    pnlDetail = new QWidget(sptDetails);
    pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
    auto *detail = new QVBoxLayout(pnlDetail);
    lblDescription = new QLabel(QStringLiteral("Description"), pnlDetail);
    memDescription = new QPlainTextEdit(pnlDetail);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->setMaximumHeight(70);
    lblAreas = new QLabel(QStringLiteral("Organisation areas"), pnlDetail);
    slfAreas = new TSelListFrame(pnlDetail);
    slfAreas->setObjectName(QStringLiteral("slfAreas"));
    slfAreas->SetAutoHide(false);
    slfAreas->SetNoTracking(false);
    slfAreas->SetOrdered(false);
    slfAreas->SetShowValues(false);
    slfAreas->OnCanUnselect = [this](QObject *, TRQObject *Area, bool &Allow, int) { Allow = CanDeselectArea(Area); };
    // There is no separate confirmation: a change of the selection is carried to the routine at
    // once.
    slfAreas->OnChange = [this](QObject *) { slfAreasExit(); };
    rqgParams = new TRQGridFrame(pnlDetail);
    rqgParams->setObjectName(QStringLiteral("rqgParams"));
    cbParam = new QComboBox(this);
    cbParam->setObjectName(QStringLiteral("cbParam"));
    cbParam->hide();
    sedMin = new QLineEdit(this);
    sedMin->setObjectName(QStringLiteral("sedMin"));
    sedMin->hide();
    sedMax = new QLineEdit(this);
    sedMax->setObjectName(QStringLiteral("sedMax"));
    sedMax->hide();
    for (QLineEdit *e : {sedMin, sedMax})
        e->setValidator(new QIntValidator(-SubroutineIntLimit, SubroutineIntLimit, e));
    edtParamLabel = new QLineEdit(this);
    edtParamLabel->setObjectName(QStringLiteral("edtParamLabel"));
    edtParamLabel->hide();
    detail->addWidget(lblDescription);
    detail->addWidget(memDescription);
    detail->addWidget(lblAreas);
    detail->addWidget(slfAreas, 1);
    detail->addWidget(rqgParams, 1);
    sptDetails->setStretchFactor(0, 3);
    sptDetails->setStretchFactor(1, 2);
    memDescription->installEventFilter(this);

    TRQGridFrame *g = rqgRoutines;
    g->SetColCount(6);
    g->SetCaptions({QStringLiteral("ID"), QStringLiteral("In use"), QStringLiteral("Name"), QStringLiteral("Flow name"),
                    QStringLiteral("Object name"), QStringLiteral("Categories")});
    g->AddSuperCaption(QStringLiteral("Start"), rcFlowName, 2);
    g->AddCheckBox(rcInUse, QStringLiteral("x"), QString());
    g->SetElastic(rcName, 1);
    g->SetControl(rcName, edtName);
    g->SetEmptyEnding(true);
    g->SetButtonsMode(gbmOpen);
    // The name can be edited in a row without a routine, as that is how a new one is entered; the
    // start columns need a routine to hold the choice.
    g->SetOnEditQuery([](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        auto *r = dynamic_cast<TFlowRoutine *>(Sender->RQObjects(ARow));
        CanEdit = ACol == rcName ? (!r || !r->IsDeleted()) : (r && !r->IsDeleted() && (ACol == rcFlowName || ACol == rcObjectName));
    });
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        if (ACol == rcFlowName || ACol == rcObjectName) {
            // No editor opens in the cell for these columns: the choice is made in the modal
            // chooser, and ChooseStart refreshes the row itself.
            Editor = nullptr;
            ChooseStart(ACol, ARow);
        } else if (ACol == rcName) {
            Editor = edtName;
        }
    });
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal, TValueState) {
        RoutineEditLeft(ACol, ARow, OldVal, NewVal);
    };
    // Marking and hint both come from RoutineCellError, which judges the routine and not the cell
    // text, so the two agree.
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = RoutineCellError(ACol, ARow).isEmpty() ? vsNormal : vsInvalid;
    };
    g->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Info) {
        const QString error = RoutineCellError(ACol, ARow);
        auto *r = dynamic_cast<TFlowRoutine *>(Sender->RQObjects(ARow));
        Info.HintStr = !error.isEmpty() ? error
                       : ACol == rcCategories && r ? SubroutineCategoryNames(r->StartObject(), QStringLiteral("\n"))
                                                   : QString();
    };
    // With Query set the grid only asks whether adding is possible. The real call answers aaNone
    // and opens the name in the last row instead; the routine is created in RoutineEditLeft once a
    // valid name is entered.
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = aaNone;
        if (Query) {
            Action = aaAdd;
            return;
        }
        Sender->Edit(rcName, Sender->RowCount() - 1);
    });
    // A routine in use cannot be deleted. A new one is taken out of FRoutines and freed, one
    // already marked as deleted is revived, and any other is marked, so that its row stays until
    // the next successful save.
    g->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        auto *r = dynamic_cast<TFlowRoutine *>(Sender->RQObjects(ARow));
        Action = daNone;
        if (!r || r->InUse())
            return;
        if (r->IsNew()) {
            Action = daFree;
            if (!Query)
                FRoutines->ExtractByIndex(FRoutines->IndexOfObject(r));
            return;
        }
        if (r->IsDeleted()) {
            // Undelete.
            if (!Query) {
                r->SetNew();
                ShowRoutineRow(ARow);
                Sender->InvalidateRow(ARow);
                RoutineChanged();
            }
            return;
        }
        Action = daMark;
    });
    g->SetOnDup([this](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
        auto *r = dynamic_cast<TFlowRoutine *>(Sender->RQObjects(ARow));
        Action = r && !r->IsDeleted() ? aaAdd : aaNone;
        if (!Query && Action == aaAdd) {
            // DuplicateRoutine adds the row itself, so the grid must not add a second one.
            Action = aaNone;
            DuplicateRoutine();
        }
    });
    g->OnSelChanged = [this](TRQGridFrame *) { RoutineChanged(); };

    TRQGridFrame *p = rqgParams;
    p->SetColCount(5);
    p->SetCaptions({QStringLiteral("Parameter"), QStringLiteral("Mandatory"), QStringLiteral("Min"), QStringLiteral("Max"),
                    QStringLiteral("Label")});
    p->AddCheckBox(pcMandatory, QStringLiteral("x"), QString());
    p->SetElastic(pcLabel, 1);
    p->SetControl(pcParameter, cbParam);
    p->SetControl(pcMin, sedMin);
    p->SetControl(pcMax, sedMax);
    p->SetControl(pcLabel, edtParamLabel);
    p->SetEmptyEnding(true);
    p->SetButtonsMode(gbmClosed);
    // Parameters are locked while the routine is in use or deleted. A row without a parameter
    // accepts only the parameter column, because the other values need a TRoutineParam to be
    // stored in.
    p->SetOnEditQuery([this](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        TFlowRoutine *r = CurrentRoutine();
        auto *param = dynamic_cast<TRoutineParam *>(Sender->RQObjects(ARow));
        CanEdit = r && !r->InUse() && !r->IsDeleted() && (param ? !param->IsDeleted() : ACol == pcParameter);
    });
    p->SetOnEditCell([this](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        if (ACol == pcParameter)
            FillParamChoices(ARow);
        else if (ACol == pcMin || ACol == pcMax)
            SetLimitRanges(dynamic_cast<TRoutineParam *>(Sender->RQObjects(ARow)));
    });
    p->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal, TValueState) {
        ParamEditLeft(ACol, ARow, OldVal, NewVal);
    };
    p->OnCheckToggle = [](TRQGridFrame *Sender, int ACol, int ARow, bool &Checked) {
        auto *param = dynamic_cast<TRoutineParam *>(Sender->RQObjects(ARow));
        if (param && ACol == pcMandatory)
            param->SetMandatory(Checked);
    };
    p->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = ParamCellError(ACol, ARow).isEmpty() ? vsNormal : vsInvalid;
    };
    p->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Info) {
        if (ARow < TRQGridFrame::FixedRows()) {
            static const char *const headers[] = {"Optional parameters to assign in Quor Harnel",
                                                  "The parameter must be assigned in Quor Harnel", nullptr, nullptr,
                                                  "Explanatory label to show, per parameter, in Quor Harnel"};
            Info.HintStr = ACol >= 0 && ACol < 5 && headers[ACol] ? QString::fromLatin1(headers[ACol]) : QString();
            return;
        }
        QString text = ParamCellError(ACol, ARow);
        if (ACol == pcParameter) {
            const QString hint = ParamHint(dynamic_cast<TRoutineParam *>(Sender->RQObjects(ARow)));
            text = text.isEmpty() ? hint : hint.isEmpty() ? text : text + QLatin1Char('\n') + hint;
        }
        Info.HintStr = text;
    };
    p->SetOnAdd([this](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = aaNone;
        TFlowRoutine *r = CurrentRoutine();
        if (!r || r->InUse() || r->IsDeleted())
            return;
        if (Query) {
            Action = aaAdd;
            return;
        }
        // As in the routine grid, the object is created only when the edit ends, here in
        // ParamEditLeft.
        Sender->Edit(pcParameter, Sender->RowCount() - 1);
    });
    p->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        TFlowRoutine *r = CurrentRoutine();
        auto *param = dynamic_cast<TRoutineParam *>(Sender->RQObjects(ARow));
        Action = daNone;
        if (!r || !param || r->InUse())
            return;
        // A parameter is removed at once, unlike a saved routine, which is only marked. SetChanged
        // on the routine records the loss, since the removed parameter can no longer show it.
        Action = daFree;
        if (!Query) {
            r->Params().ExtractByIndex(r->Params().IndexOfObject(param));
            r->SetChanged();
        }
    });

    connect(edtName, &QLineEdit::textChanged, this, [this] {
        if (FilterEditText(SubroutineNameChars(), edtName, 0, 0, false, CodePageLatin1))
            Beep();
    });
    connect(memDescription, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = memDescription->toPlainText();
        const QString kept = FilterChars(SubroutineDescriptionChars(), text, 0, 0, CodePageLatin1);
        // Writing the filtered text back would raise textChanged again, hence the blocker.
        // Replacing the whole text puts the cursor at the start, so it is moved to the end.
        if (kept != text) {
            Beep();
            const QSignalBlocker block(memDescription);
            memDescription->setPlainText(kept);
            memDescription->moveCursor(QTextCursor::End);
        }
    });
    resize(900, 520);

    // A failed load is reported and the window still opens, with the routines that FRoutines holds
    // by then.
    try {
        FRoutines->Load();
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    FillRoutines();
}

void TSubroutinesForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    if (FFitted)
        return;
    // Without stored widths the columns start fitted to captions and texts.
    FFitted = true;
    // The split is 3 to 2: a width of 900 gives 540 for the routines and 360 for the details.
    sptDetails->setSizes({width() * 3 / 5, width() * 2 / 5});
    rqgRoutines->FitColumns(true, true);
    rqgParams->FitColumns(true, true);
}

TSubroutinesForm::~TSubroutinesForm()
{
    // The grids are emptied while the objects their rows refer to still exist; the lists go
    // afterwards.
    rqgParams->Clear();
    rqgRoutines->Clear();
    delete FRoutines;
    delete FStartObjects;
    delete FOffered;
}

TFlowRoutine *TSubroutinesForm::CurrentRoutine() const
{
    return dynamic_cast<TFlowRoutine *>(rqgRoutines->RQObjects(rqgRoutines->Row()));
}

TRoutineParam *TSubroutinesForm::CurrentParam() const
{
    return dynamic_cast<TRoutineParam *>(rqgParams->RQObjects(rqgParams->Row()));
}

void TSubroutinesForm::FillRoutines()
{
    rqgRoutines->BeginUpdate();
    rqgRoutines->Clear();
    for (int i = 0; i < FRoutines->Count(); ++i)
        ShowRoutineRow(rqgRoutines->AddRow(FRoutines->GetItem(i)));
    rqgRoutines->EndUpdate(true);
    RoutineChanged();
}

// Copies the routine's values into the cells, not the other way round. Code that changes a routine
// calls this afterwards, or the row would keep showing the old values.
void TSubroutinesForm::ShowRoutineRow(int Row)
{
    auto *r = dynamic_cast<TFlowRoutine *>(rqgRoutines->RQObjects(Row));
    if (!r)
        return;
    TStartObject *so = r->StartObject();
    TDialogFlow *flow = so ? so->Flow() : nullptr;
    rqgRoutines->SetCells(rcId, Row, r->DBName());
    rqgRoutines->SetCells(rcInUse, Row, r->InUse() ? QStringLiteral("x") : QString());
    rqgRoutines->SetCells(rcName, Row, r->GuiName());
    rqgRoutines->SetCells(rcFlowName, Row, flow ? flow->GuiName() : QString());
    rqgRoutines->SetCells(rcObjectName, Row, so ? so->GuiName() : QString());
    rqgRoutines->SetCells(rcCategories, Row, SubroutineCategoryNames(so, QStringLiteral(", ")));
}

void TSubroutinesForm::ShowParamRow(int Row)
{
    auto *param = dynamic_cast<TRoutineParam *>(rqgParams->RQObjects(Row));
    if (!param)
        return;
    TCallParameter *cp = param->CallParameter();
    rqgParams->SetCells(pcParameter, Row, cp ? cp->GetDisplayText() : QString());
    rqgParams->SetCells(pcMandatory, Row, param->Mandatory() ? QStringLiteral("x") : QString());
    rqgParams->SetCells(pcMin, Row, QString::number(param->MinLimit()));
    rqgParams->SetCells(pcMax, Row, QString::number(param->MaxLimit()));
    rqgParams->SetCells(pcLabel, Row, param->GuiName());
}

// Rebuilds the whole detail panel from the current routine. Text typed into the description but
// not yet stored is overwritten, so memDescriptionExit must come before the row changes. A deleted
// routine is still shown, with its fields disabled.
void TSubroutinesForm::RoutineChanged()
{
    TFlowRoutine *r = CurrentRoutine();
    const bool live = r && !r->IsDeleted();
    memDescription->setEnabled(live);
    slfAreas->setEnabled(live);
    rqgParams->BeginUpdate();
    rqgParams->Clear();
    // Without the blocker the loaded text would pass through the character filter of textChanged,
    // which could beep and alter the display of a routine nobody edited.
    const QSignalBlocker block(memDescription);
    if (r) {
        memDescription->setPlainText(r->Description());
        slfAreas->Load(&ModelSession().GetAccessibleAreas(), &r->Areas());
        for (int i = 0; i < r->Params().Count(); ++i)
            ShowParamRow(rqgParams->AddRow(r->Params().GetItem(i)));
        rqgParams->setEnabled(true);
        // Among the details, being in use locks the parameters only; description and areas stay
        // open to editing.
        rqgParams->SetReadOnly(r->InUse() || r->IsDeleted());
    } else {
        memDescription->clear();
        slfAreas->Clear();
        rqgParams->setEnabled(false);
    }
    rqgParams->EndUpdate(true);
}

// Compares without regard to case, so Route and ROUTE collide; routines marked as deleted free
// their names. A null Routine leaves none out of the comparison, as needed for a name that has no
// routine yet.
bool TSubroutinesForm::NameTaken(const TFlowRoutine *Routine, const QString &Name) const
{
    for (int i = 0; i < FRoutines->Count(); ++i) {
        const TFlowRoutine *other = FRoutines->GetItem(i);
        if (other != Routine && !other->IsDeleted() && other->GuiName().compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// An empty text means that no error was found, and the first failing test decides the message. The
// grid's marking, its hints and SaveRoutines all rest on this method, so a rule added here for the
// name or the flow column also blocks saving.
QString TSubroutinesForm::RoutineCellError(int Col, int Row) const
{
    auto *r = dynamic_cast<TFlowRoutine *>(rqgRoutines->RQObjects(Row));
    if (!r || r->IsDeleted())
        return QString();
    const QString caption = rqgRoutines->Captions(Col);
    if (Col == rcName) {
        QString err;
        if (r->GuiName().isEmpty())
            return QStringLiteral("Missing value for %1").arg(caption);
        if (!r->CheckGuiName(r->GuiName(), err))
            return QStringLiteral("Invalid value for %1").arg(caption);
        if (NameTaken(r, r->GuiName()))
            return QStringLiteral("\"%1\" already exists for %2").arg(r->GuiName(), QStringLiteral("Name"));
    } else if (Col == rcFlowName || Col == rcObjectName) {
        if (!r->StartObject())
            return QStringLiteral("Missing value for %1").arg(caption);
        if (!FRoutines->StartObjectUnique(r, r->StartObject()))
            return QStringLiteral("\"%1\" already exists for %2").arg(rqgRoutines->Cells(Col, Row), QStringLiteral("Start object"));
    }
    return QString();
}

bool TSubroutinesForm::TextParam(const TRoutineParam *Param) const
{
    return Param && Param->CallParameter() && TDlgAssignmentFrame::DataTypeCode(Param->CallParameter()) == QLatin1String("S");
}

QString TSubroutinesForm::ParamCellError(int Col, int Row) const
{
    auto *param = dynamic_cast<TRoutineParam *>(rqgParams->RQObjects(Row));
    TFlowRoutine *r = CurrentRoutine();
    if (!param || !r)
        return QString();
    const QString caption = rqgParams->Captions(Col);
    const bool text = TextParam(param);
    switch (Col) {
    case pcParameter: {
        TCallParameter *cp = param->CallParameter();
        if (!cp)
            return QStringLiteral("Missing value for %1").arg(caption);
        // Catches a parameter that was assigned earlier but does not meet the constructor's
        // conditions now, for example because it has become hidden.
        if (!FOffered->Contains(cp))
            return QStringLiteral("Invalid value for %1").arg(caption);
        for (int i = 0; i < r->Params().Count(); ++i) {
            const TRoutineParam *other = r->Params().GetItem(i);
            if (other != param && !other->IsDeleted() && other->CallParameter() == cp)
                return QStringLiteral("Duplicate %1").arg(caption);
        }
        break;
    }
    case pcMin:
        // A mandatory text parameter needs a minimum of at least 1, so 0 is wrong there but
        // accepted for an optional one. With a minimum of 5 and a maximum of 3 both cells are
        // marked, since pcMax makes the reverse comparison.
        if (param->MinLimit() > param->MaxLimit() || (text && param->Mandatory() && param->MinLimit() < 1))
            return QStringLiteral("Invalid value for %1").arg(caption);
        break;
    case pcMax:
        if (param->MaxLimit() < param->MinLimit() || (text && param->MaxLimit() > 255))
            return QStringLiteral("Invalid value for %1").arg(caption);
        break;
    case pcLabel: {
        QString err;
        if (param->GuiName().isEmpty())
            return QStringLiteral("Missing value for %1").arg(caption);
        if (!TRoutineParam::ValidGuiName(param->GuiName(), err))
            return QStringLiteral("Invalid value for %1").arg(caption);
        break;
    }
    default:
        break;
    }
    return QString();
}

QString TSubroutinesForm::ParamHint(const TRoutineParam *Param) const
{
    TCallParameter *cp = Param ? Param->CallParameter() : nullptr;
    if (!cp)
        return QString();
    QStringList lines;
    lines << QStringLiteral("Data type: %1").arg(TDlgAssignmentFrame::DataTypeText(TDlgAssignmentFrame::DataTypeCode(cp)));
    lines << QStringLiteral("Description: %1").arg(cp->Description());
    if (cp->ValueSetSource() != stNone) {
        static const char *const kinds[] = {"QDM constants", "QDM objects", "Custom", "Contact data key"};
        const int source = cp->ValueSetSource();
        // The sources are numbered from 1 and the array from 0: source 3 gives kinds[2], "Custom".
        // A number outside 1 to 4 leaves the type blank instead of reading past the array.
        QString line = QStringLiteral("Value set type: %1").arg(source >= 1 && source <= 4 ? QString::fromLatin1(kinds[source - 1]) : QString());
        if (const TRQObjectList *values = cp->ValueList())
            line += QStringLiteral(" (%1 values)").arg(values->Count());
        lines << line;
    }
    if (cp->Readable())
        lines << QStringLiteral("Readable");
    return lines.join(QLatin1Char('\n'));
}

void TSubroutinesForm::ChooseStart(int Col, int Row)
{
    auto *r = dynamic_cast<TFlowRoutine *>(rqgRoutines->RQObjects(Row));
    if (!r)
        return;
    // Select changes this copy only on OK with a row selected, so after Cancel the routine is not
    // touched.
    TStartObject *chosen = r->StartObject();
    TStartObjectsForm chooser(this);
    PlaceAtGridCell(&chooser, rqgRoutines, Col, Row);
    if (chooser.Select(FStartObjects, chosen) == QDialog::Accepted && chosen != r->StartObject()) {
        r->SetStartObject(chosen);
        ShowRoutineRow(Row);
        rqgRoutines->InvalidateRow(Row);
    }
    rqgRoutines->SetFocus();
}

void TSubroutinesForm::RoutineEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    if (Col != rcName)
        return;
    auto *r = dynamic_cast<TFlowRoutine *>(rqgRoutines->RQObjects(Row));
    const QString name = NewVal.trimmed();
    QString err;
    // A temporary routine lends its name check, because a new row has no routine to ask yet.
    TFlowRoutine probe;
    // Leaving the empty last row without a name is not an error: no routine is created and no
    // question asked.
    if (name.isEmpty() && !r) {
        rqgRoutines->SetCells(Col, Row, OldVal);
        return;
    }
    if (!probe.CheckGuiName(name, err) || NameTaken(r, name)) {
        // CheckGuiName explains a refusal through err; an err still empty is therefore read as a
        // name already taken.
        if (err.isEmpty())
            err = QStringLiteral("ID %1 already exists!").arg(name);
        rqgRoutines->SetCells(Col, Row, OldVal);
        rqgRoutines->InvalidateRow(Row);
        // The grid is still ending its edit while this runs, so reopening the cell is queued until
        // control is back in the event loop. Cancel leaves the old value in place.
        if (AskOkCancel(err))
            QMetaObject::invokeMethod(this, [this, Col, Row] { rqgRoutines->Edit(Col, Row); }, Qt::QueuedConnection);
        return;
    }
    if (r) {
        r->SetGuiName(name);
        ShowRoutineRow(Row);
        return;
    }
    auto *added = new TFlowRoutine(0, nullptr, QString(), name);
    added->SetNew();
    // Both bindings are needed: FRoutines is what gets checked and saved, while the row's object
    // is what CurrentRoutine finds.
    FRoutines->Add(added);
    rqgRoutines->SetRQObjects(Row, added);
    ShowRoutineRow(Row);
    if (rqgRoutines->RowCount() - 1 == Row)
        rqgRoutines->SetRowCount(rqgRoutines->RowCount());
    RoutineChanged();
    // Moves on to the start object, the next value a new routine lacks. The row is looked up by
    // object when the queued call runs, as rows may have moved meanwhile; without a row nothing
    // happens.
    QMetaObject::invokeMethod(
        this, [this, added] { if (const int row = rqgRoutines->RowOf(added); row > 0) rqgRoutines->GoToCell(rcFlowName, row); },
        Qt::QueuedConnection);
}

TFlowRoutine *TSubroutinesForm::DuplicateRoutine()
{
    TFlowRoutine *source = CurrentRoutine();
    if (!source)
        return nullptr;
    const QString base = source->GuiName() + QStringLiteral("_Copy");
    QString name = base;
    // For a routine named Route the tries are Route_Copy, Route_Copy(1), Route_Copy(2) and so on
    // until a name is free.
    for (int n = 1; NameTaken(nullptr, name); ++n)
        name = base + QStringLiteral("(%1)").arg(n);
    auto *copy = new TFlowRoutine(0, nullptr, QString(), name);
    copy->Assign(*source);
    // Name and DB name are set after Assign, so that the copy ends with its own name and the id 0
    // whatever Assign brought along.
    copy->SetGuiName(name);
    copy->SetDBName(QStringLiteral("0"));
    copy->SetNew();
    FRoutines->Add(copy);
    const int row = rqgRoutines->AddRow(copy, true);
    ShowRoutineRow(row);
    RoutineChanged();
    QMetaObject::invokeMethod(this, [this, copy] { if (const int r = rqgRoutines->RowOf(copy); r > 0) rqgRoutines->Edit(rcName, r); },
                              Qt::QueuedConnection);
    return copy;
}

bool TSubroutinesForm::CanDeselectArea(TRQObject *Area) const
{
    TFlowRoutine *r = CurrentRoutine();
    // Entrance areas and placeholders cannot be deselected, and without a current routine nothing
    // can.
    return r && Area && !r->IsPlaceholder(Area) && !r->EntranceAreas().Contains(Area);
}

void TSubroutinesForm::slfAreasExit()
{
    TFlowRoutine *r = CurrentRoutine();
    if (!r || r->IsDeleted())
        return;
    TRQObjectList &selected = slfAreas->SelectedObjects();
    for (int i = 0; i < selected.Count(); ++i)
        if (!r->Areas().Contains(selected.GetRQObject(i)))
            r->AddArea(selected.GetRQObject(i));
    // Runs backwards, because removing an area shifts those behind it: after removing index 2, a
    // rising loop would skip the old index 3. Placeholders stay even when they are not among the
    // selected areas.
    for (int i = r->Areas().Count() - 1; i >= 0; --i) {
        TRQObject *area = r->Areas().GetRQObject(i);
        if (!selected.Contains(area) && !r->IsPlaceholder(area))
            r->RemoveArea(area);
    }
    rqgRoutines->InvalidateRow(rqgRoutines->Row());
}

// Compares before storing, so that merely passing through the field does not touch the routine. It
// writes to whatever routine is current at the time of the call.
void TSubroutinesForm::memDescriptionExit()
{
    TFlowRoutine *r = CurrentRoutine();
    if (r && !r->IsDeleted() && memDescription->toPlainText() != r->Description())
        r->SetDescription(memDescription->toPlainText());
}

void TSubroutinesForm::FillParamChoices(int Row)
{
    TFlowRoutine *r = CurrentRoutine();
    auto *own = dynamic_cast<TRoutineParam *>(rqgParams->RQObjects(Row));
    cbParam->clear();
    for (int i = 0; r && i < FOffered->Count(); ++i) {
        TCallParameter *cp = FOffered->GetItem(i);
        bool used = false;
        for (int k = 0; k < r->Params().Count() && !used; ++k) {
            const TRoutineParam *other = r->Params().GetItem(k);
            // The row's own parameter stays among the choices, otherwise reopening its cell would
            // lose it. Parameters used by other rows are left out, and those of deleted entries
            // are free again.
            used = other != own && !other->IsDeleted() && other->CallParameter() == cp;
        }
        // The pointer travels as item data, and ParamEditLeft reads it back as void *, so both
        // places have to use the same type.
        if (!used)
            cbParam->addItem(cp->GetDisplayText(), QVariant::fromValue<void *>(cp));
    }
}

void TSubroutinesForm::SetLimitRanges(const TRoutineParam *Param)
{
    const bool text = TextParam(Param);
    // Param is read only when text is true, which TextParam does not answer for null. Text limits
    // run from 0, or from 1 if mandatory, up to 255.
    const int low = text ? (Param->Mandatory() ? 1 : 0) : -SubroutineIntLimit;
    const int high = text ? 255 : SubroutineIntLimit;
    for (QLineEdit *e : {sedMin, sedMax})
        static_cast<QIntValidator *>(const_cast<QValidator *>(e->validator()))->setRange(low, high);
}

void TSubroutinesForm::ParamEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    TFlowRoutine *r = CurrentRoutine();
    auto *param = dynamic_cast<TRoutineParam *>(rqgParams->RQObjects(Row));
    if (!r)
        return;
    const auto reopen = [this](int C, int R) {
        QMetaObject::invokeMethod(this, [this, C, R] { rqgParams->Edit(C, R); }, Qt::QueuedConnection);
    };
    switch (Col) {
    case pcParameter: {
        // The choice is taken from the combo box and not from NewVal, since the cell text does not
        // carry the pointer to the parameter.
        const int index = cbParam->currentIndex();
        auto *cp = index >= 0 ? static_cast<TCallParameter *>(cbParam->itemData(index).value<void *>()) : nullptr;
        if (!cp) {
            rqgParams->SetCells(Col, Row, OldVal);
            return;
        }
        if (param) {
            param->SetCallParameter(cp);
            r->SetChanged();
            ShowParamRow(Row);
            return;
        }
        auto *added = new TRoutineParam(cp);
        // The display text serves as a first label; the label cell is opened at the end so that it
        // can be replaced.
        added->SetLabel(cp->GetDisplayText());
        FRoutines->SuggestParam(cp, added);
        r->AddParam(added);
        r->SetChanged();
        rqgParams->SetRQObjects(Row, added);
        ShowParamRow(Row);
        if (rqgParams->RowCount() - 1 == Row)
            rqgParams->SetRowCount(rqgParams->RowCount());
        reopen(pcLabel, Row);
        return;
    }
    case pcMin:
    case pcMax: {
        bool ok = false;
        // An empty text or a number outside the int range fails here, and the cell goes back to
        // its old value.
        const int value = NewVal.toInt(&ok);
        if (!param || !ok) {
            rqgParams->SetCells(Col, Row, OldVal);
            return;
        }
        const bool max = Col == pcMax;
        // A limit that crosses the other one is not stored alone. With a minimum of 5 and a
        // maximum of 10, entering 3 as maximum asks first: OK sets both to 3 and opens the
        // minimum, Cancel restores 10 and reopens the maximum.
        if (max ? value < param->MinLimit() : value > param->MaxLimit()) {
            const QString question = max ? QStringLiteral("The min value exceeds configured max value! Lower the min automatically?")
                                         : QStringLiteral("The min value exceeds configured max value! Raise the max to the same value?");
            if (AskOkCancel(question)) {
                param->SetMinLimit(value);
                param->SetMaxLimit(value);
                r->SetChanged();
                ShowParamRow(Row);
                reopen(max ? pcMin : pcMax, Row);
            } else {
                rqgParams->SetCells(Col, Row, OldVal);
                reopen(Col, Row);
            }
            return;
        }
        if (max)
            param->SetMaxLimit(value);
        else
            param->SetMinLimit(value);
        r->SetChanged();
        ShowParamRow(Row);
        return;
    }
    case pcLabel: {
        QString err;
        if (param && TRoutineParam::ValidGuiName(NewVal, err)) {
            param->SetLabel(NewVal);
            r->SetChanged();
            ShowParamRow(Row);
            return;
        }
        rqgParams->SetCells(Col, Row, OldVal);
        if (param && AskOkCancel(err))
            reopen(Col, Row);
        return;
    }
    default:
        return;
    }
}

// Looks at the routines alone, which is why the parameter changes stored in ParamEditLeft are
// followed by SetChanged on the routine.
bool TSubroutinesForm::HasChanges() const
{
    for (int i = 0; i < FRoutines->Count(); ++i)
        if (!FRoutines->GetItem(i)->IsSaved())
            return true;
    return false;
}

bool TSubroutinesForm::SaveRoutines()
{
    // The description may still have the focus, with its last text not stored yet.
    memDescriptionExit();
    // A subroutine the grid marks invalid (no name or start object, or one another subroutine has) is not
    // sent: the first such cell is named and selected.
    for (int row = TRQGridFrame::FixedRows(); row < rqgRoutines->RowCount(); ++row) {
        auto *r = dynamic_cast<TFlowRoutine *>(rqgRoutines->RQObjects(row));
        // Routines marked as deleted may hold faulty values; they are about to go and need no
        // check.
        if (!r || r->IsSaved() || r->IsDeleted())
            continue;
        // The object column needs no pass of its own: RoutineCellError applies the same tests to
        // both start columns.
        for (int col : {int(rcName), int(rcFlowName)}) {
            const QString error = RoutineCellError(col, row);
            if (error.isEmpty())
                continue;
            rqgRoutines->GoToCell(col, row);
            ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(error));
            return false;
        }
    }
    try {
        FRoutines->Save();
        // The deleted subroutines are gone: their rows with them.
        FillRoutines();
        return true;
    } catch (const ERQException &e) {
        ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(e.Message()));
    } catch (const std::exception &e) {
        ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(QString::fromUtf8(e.what())));
    }
    return false;
}

void TSubroutinesForm::done(int Result)
{
    // Must precede HasChanges, or an edit in the description alone would go unnoticed.
    memDescriptionExit();
    if (HasChanges()) {
        // OK saves without asking. Otherwise Yes saves, No closes without saving and Cancel stays.
        // A return before the base call keeps the window open, which is also what a failed save
        // leads to.
        if (Result == QDialog::Accepted) {
            if (!SaveRoutines())
                return;
        } else {
            const QMessageBox::StandardButton answer =
                RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
            if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !SaveRoutines()))
                return;
        }
    }
    TStandardForm::done(Result);
}

TFormData *TSubroutinesForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TSubroutinesFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TSubroutinesFormData *>(d)) {
        my->RoutineWidths = SubroutineGridWidths(rqgRoutines);
        my->ParamWidths = SubroutineGridWidths(rqgParams);
        my->RoutineButtons = rqgRoutines->ButtonsMode();
        my->ParamButtons = rqgParams->ButtonsMode();
        my->DetailWidth = pnlDetail->width();
        my->ParamHeight = rqgParams->height();
    }
    return d;
}

void TSubroutinesForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TSubroutinesFormData *>(Data);
    if (!my || my->RoutineWidths.isEmpty())
        return;
    // Keeps showEvent from fitting the columns and splitting the window anew, which would undo the
    // stored state.
    FFitted = true;
    SetSubroutineGridWidths(rqgRoutines, my->RoutineWidths);
    SetSubroutineGridWidths(rqgParams, my->ParamWidths);
    rqgRoutines->SetButtonsMode(TGridButtonsMode(my->RoutineButtons));
    rqgParams->SetButtonsMode(TGridButtonsMode(my->ParamButtons));
    // At a window width of 900 a stored detail width of 360 leaves 540 for the routines; the left
    // side is not given less than 100 in this request.
    if (my->DetailWidth > 0)
        sptDetails->setSizes({std::max(100, width() - my->DetailWidth), my->DetailWidth});
    // The stored height comes back as a minimum and is cut at 400, so a stored 600 asks for 400.
    if (my->ParamHeight > 0)
        rqgParams->setMinimumHeight(std::min(my->ParamHeight, 400));
}

bool TSubroutinesForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // The base filter still runs afterwards, so storing the text does not swallow the focus event.
    if (Watched == memDescription && Event->type() == QEvent::FocusOut)
        memDescriptionExit();
    return TStandardForm::eventFilter(Watched, Event);
}
