/*
 * Lets a user edit the escalation constraints of an organisation area on one tab and the base
 * constraints they are built on, with description and parameters, on the other. FList owns the
 * objects of both pages; the grids only point to them, and FConstr and FBase are the ones in the
 * detail panels. There is no general save: whenever an object is left, by row, area, tab, Add or
 * closing, open editors are committed first and LeaveObject then saves it. FSelecting silences the
 * selection handlers while code moves the selection itself.
 */
#include "escconstrfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "routing/escconstr.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/tableaving.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One prompt shared by all forms of the program, kept in a function static so that it exists from
// its first use. While it is empty, AskName opens its own input dialog.
TEscConstrForm::TNamePrompt &EscNamePrompt()
{
    static TEscConstrForm::TNamePrompt prompt;
    return prompt;
}

QLabel *EscTitleLabel(QWidget *Parent, const char *Name)
{
    auto *label = new QLabel(Parent);
    label->setObjectName(QString::fromLatin1(Name));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QPushButton *EscButton(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

// Row 0 holds the captions, so objects start at row 1. Null also comes back for a row without an
// object, such as the blank one at the end of the parameter grid, and for an object of another
// class, so callers need only test the result.
template <class T> T *EscRowObject(TRQGridFrame *Grid, int Row)
{
    if (Row < 1 || Row >= Grid->RowCount())
        return nullptr;
    return dynamic_cast<T *>(Grid->RQObjects(Row));
}

} // namespace

void TEscConstrForm::SetNamePrompt(TNamePrompt Prompt)
{
    EscNamePrompt() = std::move(Prompt);
}

TEscConstrForm::TEscConstrForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("EscConstrForm"));
    setWindowTitle(QStringLiteral("Escalation constraints"));
    setMinimumHeight(240);
    resize(760, 420);
    btnCancel->hide();

    TAreaFilterSession *areas = AreaFilterSession();
    const bool anyArea = areas && areas->FilterAccessibleAreas().Count() > 0;
    // Settled once for the life of the form. Without an accessible area nothing can be modified,
    // even with the right to do so.
    FCanModify = ModelSession().HasAccess(alModify, QStringLiteral("routing")) && anyArea;

    auto *layout = new QVBoxLayout(pnlMain);
    pcTabs = new QTabWidget(pnlMain);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    layout->addWidget(pcTabs);

    // --- The constraints of an area ---
    tsEscConstr = new QWidget;
    tsEscConstr->setObjectName(QStringLiteral("tsEscConstr"));
    pcTabs->addTab(tsEscConstr, QStringLiteral("Escalation constraints"));
    auto *constrLayout = new QVBoxLayout(tsEscConstr);
    sptConstr = new QSplitter(Qt::Horizontal, tsEscConstr);
    sptConstr->setObjectName(QStringLiteral("sptConstr"));
    constrLayout->addWidget(sptConstr);
    auto *left = new QWidget(sptConstr);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    AreaFilter = new TAreaFilterFrame(left, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    leftLayout->addWidget(AreaFilter);
    rqgConstr = new TRQGridFrame(left);
    rqgConstr->setObjectName(QStringLiteral("rqgConstr"));
    leftLayout->addWidget(rqgConstr, 1);
    cbConstrType = new QComboBox(rqgConstr);
    cbConstrType->setObjectName(QStringLiteral("cbConstrType"));
    cbConstrType->hide();
    auto *constrButtons = new QHBoxLayout;
    btnAddConstr = EscButton(left, "btnAddConstr", QStringLiteral("Add"));
    btnDelConstr = EscButton(left, "btnDelConstr", QStringLiteral("Delete"));
    constrButtons->addWidget(btnAddConstr);
    constrButtons->addWidget(btnDelConstr);
    constrButtons->addStretch(1);
    leftLayout->addLayout(constrButtons);
    pnlDetails = new QWidget(sptConstr);
    pnlDetails->setObjectName(QStringLiteral("pnlDetails"));
    auto *details = new QVBoxLayout(pnlDetails);
    lblConstrName = EscTitleLabel(pnlDetails, "lblConstrName");
    details->addWidget(lblConstrName);
    memConstrTypeDesc = new QPlainTextEdit(pnlDetails);
    memConstrTypeDesc->setObjectName(QStringLiteral("memConstrTypeDesc"));
    memConstrTypeDesc->setReadOnly(true);
    memConstrTypeDesc->setMaximumHeight(90);
    details->addWidget(memConstrTypeDesc);
    rqgValues = new TRQGridFrame(pnlDetails);
    rqgValues->setObjectName(QStringLiteral("rqgValues"));
    details->addWidget(rqgValues, 1);
    sedValue = new TSpinEdit(rqgValues);
    sedValue->setObjectName(QStringLiteral("sedValue"));
    sedValue->SetMinValue(0);
    sedValue->SetMaxValue(32767);
    sedValue->hide();
    edtValue = new QLineEdit(rqgValues);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->hide();
    sptConstr->setStretchFactor(0, 1);
    sptConstr->setStretchFactor(1, 1);
    rqgConstr->AssociateSplitter(sptConstr, QStringLiteral("Details"));

    // --- The base constraints ---
    tsBaseConstr = new QWidget;
    tsBaseConstr->setObjectName(QStringLiteral("tsBaseConstr"));
    pcTabs->addTab(tsBaseConstr, QStringLiteral("Base constraints"));
    auto *baseLayout = new QVBoxLayout(tsBaseConstr);
    sptBase = new QSplitter(Qt::Horizontal, tsBaseConstr);
    sptBase->setObjectName(QStringLiteral("sptBase"));
    baseLayout->addWidget(sptBase);
    auto *baseLeft = new QWidget(sptBase);
    auto *baseLeftLayout = new QVBoxLayout(baseLeft);
    baseLeftLayout->setContentsMargins(0, 0, 0, 0);
    rqgBase = new TRQGridFrame(baseLeft);
    rqgBase->setObjectName(QStringLiteral("rqgBase"));
    baseLeftLayout->addWidget(rqgBase, 1);
    auto *baseButtons = new QHBoxLayout;
    btnAddBase = EscButton(baseLeft, "btnAddBase", QStringLiteral("Add"));
    btnDelBase = EscButton(baseLeft, "btnDelBase", QStringLiteral("Delete"));
    baseButtons->addWidget(btnAddBase);
    baseButtons->addWidget(btnDelBase);
    baseButtons->addStretch(1);
    baseLeftLayout->addLayout(baseButtons);
    pnlBaseDetail = new QWidget(sptBase);
    pnlBaseDetail->setObjectName(QStringLiteral("pnlBaseDetail"));
    auto *baseDetails = new QVBoxLayout(pnlBaseDetail);
    lblBaseName = EscTitleLabel(pnlBaseDetail, "lblBaseName");
    baseDetails->addWidget(lblBaseName);
    memBaseTypeDesc = new QPlainTextEdit(pnlBaseDetail);
    memBaseTypeDesc->setObjectName(QStringLiteral("memBaseTypeDesc"));
    memBaseTypeDesc->setMaximumHeight(90);
    // The memo has no signal for losing the focus, so eventFilter watches for it and takes over
    // the text.
    memBaseTypeDesc->installEventFilter(this);
    baseDetails->addWidget(memBaseTypeDesc);
    rqgParams = new TRQGridFrame(pnlBaseDetail);
    rqgParams->setObjectName(QStringLiteral("rqgParams"));
    baseDetails->addWidget(rqgParams, 1);
    edtParamName = new QLineEdit(rqgParams);
    edtParamName->setObjectName(QStringLiteral("edtParamName"));
    edtParamName->hide();
    cbParamType = new QComboBox(rqgParams);
    cbParamType->setObjectName(QStringLiteral("cbParamType"));
    cbParamType->addItems({QStringLiteral("string"), QStringLiteral("integer")});
    cbParamType->hide();
    auto *paramButtons = new QHBoxLayout;
    btnAddParam = EscButton(pnlBaseDetail, "btnAddParam", QStringLiteral("Add"));
    btnDelParam = EscButton(pnlBaseDetail, "btnDelParam", QStringLiteral("Delete"));
    paramButtons->addWidget(btnAddParam);
    paramButtons->addWidget(btnDelParam);
    paramButtons->addStretch(1);
    baseDetails->addLayout(paramButtons);
    sptBase->setStretchFactor(0, 1);
    sptBase->setStretchFactor(1, 1);
    rqgBase->AssociateSplitter(sptBase, QStringLiteral("Details"));

    // --- Grids ---
    rqgConstr->SetColCount(2);
    rqgConstr->SetCaptions({QStringLiteral("Escalation constraint"), QStringLiteral("Base constraint")});
    rqgConstr->SetNoEdit(0, true);
    rqgConstr->SetElastic(1, 1);
    if (FCanModify)
        rqgConstr->SetControl(1, cbConstrType);
    else
        rqgConstr->SetNoEdit(1, true);
    // The end constraint keeps its base: here, in cbConstrTypeExit and in the delete paths it is
    // excluded from changes.
    rqgConstr->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        auto *c = EscRowObject<TEscConstr>(rqgConstr, ARow);
        CanEdit = FCanModify && ACol == 1 && c && !c->IsEndConstraint();
    });
    rqgConstr->OnEditDone = [this](TRQGridFrame *, int, int, const QString &, const QString &) {
        cbConstrTypeExit();
    };
    // The grid calls this twice over: with Query it only asks whether adding is possible, without
    // it the user wants it done. The answer is then aaNone, because btnAddConstrClick adds the row
    // itself and the grid must not add a second one. The other add and delete handlers follow the
    // same pattern.
    rqgConstr->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        if (Query || !FCanModify) {
            Action = FCanModify ? aaAdd : aaNone;
            return;
        }
        Action = aaNone;
        btnAddConstrClick();
    });
    rqgConstr->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        auto *c = EscRowObject<TEscConstr>(rqgConstr, ARow);
        const bool allowed = FCanModify && c && !c->IsEndConstraint();
        if (Query) {
            Action = allowed ? daDelete : daNone;
            return;
        }
        Action = daNone;
        if (allowed)
            btnDelConstrClick();
    });
    rqgConstr->OnSelChanged = [this](TRQGridFrame *) { ConstrSelChanged(); };

    rqgValues->SetColCount(2);
    rqgValues->SetCaptions({QStringLiteral("Parameter"), QStringLiteral("Value")});
    rqgValues->SetNoEdit(0, true);
    rqgValues->SetElastic(1, 1);
    if (!FCanModify)
        rqgValues->SetNoEdit(1, true);
    rqgValues->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        CanEdit = FCanModify && ACol == 1 && EscRowObject<TEscConstrParam>(rqgValues, ARow);
    });
    rqgValues->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        auto *p = EscRowObject<TEscConstrParam>(rqgValues, ARow);
        Editor = nullptr;
        if (!FCanModify || ACol != 1 || !p)
            return;
        // An integer parameter gets the spin edit with its range of 0 to 32767, any other the
        // plain line edit.
        Editor = p->Type() == eptInteger ? static_cast<QWidget *>(sedValue) : edtValue;
    });
    rqgValues->OnEditDone = [this](TRQGridFrame *, int, int ARow, const QString &OldVal, const QString &NewVal) {
        edtValueExit(ARow, OldVal, NewVal);
    };
    // A value the parameter's own check refuses empty (an integer's) is missing, with that check's text.
    rqgValues->SetColRequired(1, [this](int ARow) {
        QString err;
        const auto *p = EscRowObject<TEscConstrParam>(rqgValues, ARow);
        return p && !p->IsValidForType(QString(), err) ? err : QString();
    });

    rqgBase->SetColCount(2);
    rqgBase->SetCaptions({QStringLiteral("Base constraint"), QStringLiteral("Parameters")});
    rqgBase->SetNoEdit(0, true);
    rqgBase->SetNoEdit(1, true);
    rqgBase->SetElastic(1, 1);
    rqgBase->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        if (Query) {
            Action = aaAdd;
            return;
        }
        Action = aaNone;
        btnAddBaseClick();
    });
    // Predefined base constraints can't be deleted; btnDelBaseClick and UpdateButtons hold to the
    // same rule.
    rqgBase->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        auto *b = EscRowObject<TEscConstrType>(rqgBase, ARow);
        const bool allowed = b && !b->Predefined();
        if (Query) {
            Action = allowed ? daDelete : daNone;
            return;
        }
        Action = daNone;
        if (allowed)
            btnDelBaseClick();
    });
    rqgBase->OnSelChanged = [this](TRQGridFrame *) { BaseSelChanged(); };

    rqgParams->SetColCount(2);
    rqgParams->SetCaptions({QStringLiteral("Parameter"), QStringLiteral("Values")});
    rqgParams->SetControl(0, edtParamName);
    rqgParams->SetControl(1, cbParamType);
    rqgParams->SetElastic(1, 1);
    // Parameters can be edited only while their base constraint is new. In the blank last row just
    // the name column opens, since it is the name that brings the parameter into being.
    rqgParams->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        const bool blank = !ParamAt(ARow);
        CanEdit = FBase && FBase->IsNew() && (!blank || ACol == 0);
    });
    rqgParams->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        const bool allowed = FBase && FBase->IsNew();
        if (Query || !allowed) {
            Action = allowed ? aaAdd : aaNone;
            return;
        }
        Action = aaNone;
        btnAddParamClick();
    });
    rqgParams->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TEscConstrParam *p = ParamAt(ARow);
        const bool allowed = p && p->IsNew() && FBase && FBase->IsNew();
        if (Query) {
            Action = allowed ? daDelete : daNone;
            return;
        }
        Action = daNone;
        if (allowed)
            btnDelParamClick();
    });
    // Both columns report here, and the column number decides whether the text is a name or a
    // type.
    rqgParams->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal) {
        if (ACol == 0)
            edtParamNameExit(ARow, NewVal);
        else
            cbParamTypeExit(ARow, NewVal);
    };
    rqgParams->OnSelChanged = [this](TRQGridFrame *) { UpdateButtons(); };

    connect(btnAddConstr, &QPushButton::clicked, this, &TEscConstrForm::btnAddConstrClick);
    connect(btnDelConstr, &QPushButton::clicked, this, &TEscConstrForm::btnDelConstrClick);
    connect(btnAddBase, &QPushButton::clicked, this, &TEscConstrForm::btnAddBaseClick);
    connect(btnDelBase, &QPushButton::clicked, this, &TEscConstrForm::btnDelBaseClick);
    connect(btnAddParam, &QPushButton::clicked, this, &TEscConstrForm::btnAddParamClick);
    connect(btnDelParam, &QPushButton::clicked, this, &TEscConstrForm::btnDelParamClick);

    // A moved splitter keeps the details panel whole: the form is at least as wide as both sides.
    auto keepDetails = [this](QSplitter *Splitter, QWidget *Left, QWidget *Details, QWidget *Page) {
        connect(Splitter, &QSplitter::splitterMoved, this, [this, Splitter, Left, Details, Page] {
            // The frame is what the form needs around the page. With a form 760 wide, a page of
            // 730, details needing at least 200, a handle of 5 and a left side of 400, the minimum
            // width becomes 200 + 5 + 400 + 30 = 635.
            const int frame = width() - Page->width();
            setMinimumWidth(Details->minimumSizeHint().width() + Splitter->handleWidth() + Left->width() + frame);
        });
    };
    keepDetails(sptConstr, left, pnlDetails, tsEscConstr);
    keepDetails(sptBase, baseLeft, pnlBaseDetail, tsBaseConstr);

    // The open value is committed before LeaveObject, so that it has passed through edtValueExit
    // when the save begins. The area stays as it is if the user prefers to remain on an unsaved
    // constraint.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        rqgConstr->HideEditor();
        rqgValues->CommitEditor();
        Allow = LeaveObject(FConstr);
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) {
        LoadArea();
        FillConstrPage();
    };

    // LoadArea works on FList, so the list must exist before the first call; the pages are filled
    // after it.
    FList = new TEscConstrList;
    LoadArea();

    const bool showConstr = ModelSession().HasAccess(alView, QStringLiteral("routing")) && anyArea;
    const bool showBase = ModelSession().HasAccess(alOwn, QStringLiteral("escConstraint"));
    pcTabs->setTabVisible(0, showConstr);
    pcTabs->setTabVisible(1, showBase);
    btnAddConstr->setEnabled(FCanModify);
    if (showConstr) {
        pcTabs->setCurrentIndex(0);
        FillConstrPage();
    } else {
        pcTabs->setCurrentIndex(1);
        FillBasePage();
    }
    // FPage is set and the signal connected only now, so that hiding tabs and choosing the first
    // page above don't run pcTabsChange, which would try to leave a page not yet in use.
    FPage = pcTabs->currentIndex();
    connect(pcTabs, &QTabWidget::currentChanged, this, &TEscConstrForm::pcTabsChange);
}

// The grids are child widgets and outlive this body. They drop their editors and rows before the
// list frees the objects those rows point to.
TEscConstrForm::~TEscConstrForm()
{
    for (TRQGridFrame *g : {rqgConstr, rqgValues, rqgBase, rqgParams}) {
        g->HideEditor();
        g->Clear();
    }
    delete FList;
}

void TEscConstrForm::LoadArea()
{
    // The current objects are forgotten before the grids are cleared: a selection change raised by
    // the clearing then finds nothing to save. The rows must be gone before Load, as they point to
    // objects of the old content. This saves nothing, so callers have to leave the current object
    // first.
    FConstr = nullptr;
    FBase = nullptr;
    rqgConstr->Clear();
    rqgValues->Clear();
    rqgBase->Clear();
    rqgParams->Clear();
    try {
        FList->Load(AreaFilter->OrgArea());
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
    }
}

// True means that the object may be left, not that it was saved: after a failed save, OK goes on
// with the change still unsaved and Cancel stays. A caller that needs the save to have worked, as
// the delete methods do, must test IsSaved as well. Null and unchanged objects pass at once.
bool TEscConstrForm::LeaveObject(TRQObject *Obj)
{
    if (!Obj || Obj->IsSaved())
        return true;
    try {
        Obj->SaveToDB(true);
        return true;
    } catch (const ERQException &e) {
        return RunMessageBox(QMessageBox::Warning,
                             QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
    }
}

// ---- The constraint page ---------------------------------------------------------------------------

void TEscConstrForm::FillConstrPage()
{
    // Clearing and refilling moves the selection. Without the flag ConstrSelChanged would take
    // each move for the user's and save or swap FConstr in the middle of the rebuild.
    FSelecting = true;
    TEscConstr *keep = FConstr;
    rqgConstr->BeginUpdate();
    rqgConstr->Clear();
    for (int i = 0; i < FList->Count(); ++i) {
        TEscConstr *c = FList->GetItem(i);
        const int row = rqgConstr->AddRow(c);
        rqgConstr->SetCells(0, row, c->GuiName());
        rqgConstr->SetCells(1, row, c->Base()->GuiName());
    }
    rqgConstr->EndUpdate(true);
    // The entries must stand in the order of Bases, because cbConstrTypeExit uses the chosen index
    // directly as an index into that list.
    cbConstrType->clear();
    for (int i = 0; i < FList->Bases().Count(); ++i)
        cbConstrType->addItem(FList->Bases().GetItem(i)->GuiName());
    // The constraint shown before stays selected if it still has a row; otherwise the first is
    // taken, or none in an empty list.
    if (!keep || rqgConstr->RowOf(keep) < 0)
        keep = FList->Count() > 0 ? FList->GetItem(0) : nullptr;
    if (keep)
        rqgConstr->GoToObject(keep);
    rqgConstr->FitColumns(true, true);
    FSelecting = false;
    ShowConstr(keep);
}

// Makes Constr the current constraint and rebuilds the detail panel for it; null empties the
// panel. It doesn't save the one shown before, so callers do that first through LeaveObject.
void TEscConstrForm::ShowConstr(TEscConstr *Constr)
{
    FConstr = Constr;
    rqgValues->HideEditor();
    rqgValues->BeginUpdate();
    rqgValues->Clear();
    if (Constr) {
        for (int i = 0; i < Constr->Params().Count(); ++i) {
            TEscConstrParam *p = Constr->Base()->Param(i);
            const int row = rqgValues->AddRow(p);
            rqgValues->SetCells(0, row, p->GuiName());
            rqgValues->SetCells(1, row, p->Value());
        }
    }
    rqgValues->EndUpdate(true);
    rqgValues->FitColumns(true, true);
    memConstrTypeDesc->setPlainText(Constr ? Constr->Base()->Description().join(u'\n') : QString());
    lblConstrName->setText(Constr ? Constr->GuiName() : QString());
    lblConstrName->setEnabled(Constr != nullptr);
    UpdateButtons();
}

void TEscConstrForm::ConstrSelChanged()
{
    if (FSelecting)
        return;
    auto *next = dynamic_cast<TEscConstr *>(rqgConstr->RQObject());
    // The selection came back to the constraint already shown, so there is nothing to leave or
    // reload.
    if (next == FConstr) {
        UpdateButtons();
        return;
    }
    rqgValues->CommitEditor();
    if (!LeaveObject(FConstr)) {
        // The grid has already moved on when this runs, so it is sent back to the constraint that
        // was not left. The flag keeps that step from starting another round of saving and asking.
        FSelecting = true;
        rqgConstr->GoToObject(FConstr);
        FSelecting = false;
        return;
    }
    ShowConstr(next);
}

void TEscConstrForm::SelectConstr(TEscConstr *Constr)
{
    rqgConstr->GoToObject(Constr);
}

// A combo box without a choice has index -1 and leaves the base as it was. The cell is written
// from the object in either case, so it shows the base really in force. The detail panel is
// rebuilt because its description and parameters come from the base.
void TEscConstrForm::cbConstrTypeExit()
{
    if (!FConstr || FConstr->IsEndConstraint())
        return;
    const int index = cbConstrType->currentIndex();
    TEscConstrType *base = index >= 0 && index < FList->Bases().Count() ? FList->Bases().GetItem(index) : nullptr;
    if (base)
        FConstr->SetBase(*base);
    const int row = rqgConstr->RowOf(FConstr);
    if (row > 0)
        rqgConstr->SetCells(1, row, FConstr->Base()->GuiName());
    ShowConstr(FConstr);
}

// A text that is accepted goes to the parameter. One that is refused is replaced in the cell by
// the old text; OK in the warning then opens the cell for another try, and Cancel leaves it at
// that.
void TEscConstrForm::edtValueExit(int Row, const QString &OldVal, const QString &NewVal)
{
    auto *p = EscRowObject<TEscConstrParam>(rqgValues, Row);
    if (!p || NewVal == p->Value())
        return;
    QString err;
    if (TRQObject::ValidValue(NewVal, err)) {
        p->SetValue(NewVal);
        return;
    }
    rqgValues->SetCells(1, Row, OldVal);
    if (RunMessageBox(QMessageBox::Warning, QStringLiteral("Value for %1 is not valid: %2").arg(p->GuiName(), err),
                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok) {
        // The call comes while the grid is still finishing the edit, so the cell is opened again
        // only on the next turn of the event loop.
        QTimer::singleShot(0, rqgValues, [this, Row] {
            rqgValues->GoToCell(1, Row);
            rqgValues->Edit(1, Row);
        });
    }
}

// Returns true only with a name that ValidDBName accepts; Cancel in the prompt or in the warning
// gives false, and Name is then not to be used. The loop ends in no other way.
bool TEscConstrForm::AskName(const QString &Caption, QString &Name)
{
    // Empty at first; after Retry the box opens again on the name refused, to be mended.
    Name.clear();
    for (;;) {
        const bool given = EscNamePrompt() ? EscNamePrompt()(Caption, QStringLiteral("Name"), Name) : [&] {
            bool ok = false;
            Name = QInputDialog::getText(this, Caption, QStringLiteral("Name"), QLineEdit::Normal, Name, &ok);
            return ok;
        }();
        if (!given)
            return false;
        if (TRQObject::ValidDBName(Name))
            return true;
        // The allowed characters are put in last, so that a percent sign among them can't be taken
        // for a place marker by a later arg.
        const QString warning = QStringLiteral("Invalid name.\r\nValid format is %1 to %2 characters\r\n(use %3).")
                                    .arg(1)
                                    .arg(KeyNameMaxLength)
                                    .arg(TRQObject::DBNameChars()) +
                                QStringLiteral("\r\nPlease try again.");
        if (RunMessageBox(QMessageBox::Warning, warning, QMessageBox::Cancel | QMessageBox::Retry,
                          QMessageBox::Retry) != QMessageBox::Retry)
            return false;
    }
}

void TEscConstrForm::btnAddConstrClick()
{
    // A new constraint starts on the first base, so at least one must exist.
    if (!FCanModify || FList->Bases().Count() == 0)
        return;
    rqgValues->CommitEditor();
    // The current constraint is dealt with before the name is asked, so breaking off in the name
    // box leaves the page on it with its save already tried.
    if (!LeaveObject(FConstr))
        return;
    QString name;
    if (!AskName(QStringLiteral("Add constraint"), name))
        return;
    auto *c = new TEscConstr(name, *FList->Bases().GetItem(0), AreaFilter->OrgArea());
    // From here the list owns the constraint. It is not saved yet: that happens when it is left.
    FList->Add(c);
    FSelecting = true;
    const int row = rqgConstr->AddRow(c);
    rqgConstr->SetCells(0, row, c->GuiName());
    rqgConstr->SetCells(1, row, c->Base()->GuiName());
    rqgConstr->GoToObject(c);
    FSelecting = false;
    ShowConstr(c);
}

void TEscConstrForm::btnDelConstrClick()
{
    TEscConstr *c = FConstr;
    if (!FCanModify || !c || c->IsEndConstraint())
        return;
    // Hidden, not committed: a value still being typed has no use in a constraint about to go.
    rqgValues->HideEditor();
    c->SetDeleted();
    // LeaveObject alone is no proof, since it also returns true when the save failed and the user
    // pressed OK. Only a constraint whose deletion was really saved may leave the grid and the
    // list.
    if (LeaveObject(c) && c->IsSaved()) {
        FSelecting = true;
        rqgConstr->DelObject(c);
        FSelecting = false;
        // The row and this pointer must go before Remove frees the object. The constraint the grid
        // has selected in its place is shown next.
        FConstr = nullptr;
        FList->Remove(c); // the list owns its constraints: this frees it
        ShowConstr(dynamic_cast<TEscConstr *>(rqgConstr->RQObject()));
        return;
    }
    c->SetNew();
    UpdateButtons();
}

// ---- The base page ---------------------------------------------------------------------------------

void TEscConstrForm::FillBasePage()
{
    FSelecting = true;
    TEscConstrType *keep = FBase;
    rqgBase->BeginUpdate();
    rqgBase->Clear();
    for (int i = 0; i < FList->Bases().Count(); ++i) {
        TEscConstrType *b = FList->Bases().GetItem(i);
        rqgBase->AddRow(b);
        UpdateBaseRow(b);
    }
    rqgBase->EndUpdate(true);
    // As on the constraint page, the old choice is kept if it is still listed. RowOf only looks
    // the pointer up in the grid.
    if (!keep || rqgBase->RowOf(keep) < 0)
        keep = FList->Bases().Count() > 0 ? FList->Bases().GetItem(0) : nullptr;
    if (keep)
        rqgBase->GoToObject(keep);
    rqgBase->FitColumns(true, true);
    FSelecting = false;
    ShowBase(keep);
}

// The second column holds the number of parameters, not their names, so this has to run after each
// parameter added or removed; a base with three parameters shows "3". A base without a row is
// passed over.
void TEscConstrForm::UpdateBaseRow(TEscConstrType *Base)
{
    const int row = rqgBase->RowOf(Base);
    if (row < 1)
        return;
    rqgBase->SetCells(0, row, Base->GuiName());
    rqgBase->SetCells(1, row, QString::number(Base->Params().Count()));
    rqgBase->InvalidateRow(row);
}

// Makes Base the current base constraint and rebuilds its panel; null empties it. Like ShowConstr
// it saves nothing of the one before.
void TEscConstrForm::ShowBase(TEscConstrType *Base)
{
    FBase = Base;
    rqgParams->HideEditor();
    rqgParams->BeginUpdate();
    rqgParams->Clear();
    const bool isNew = Base && Base->IsNew();
    // The blank row for a further parameter is offered only for a new base. btnAddParamClick
    // counts on it being the last row.
    rqgParams->SetEmptyEnding(isNew);
    if (Base) {
        for (int i = 0; i < Base->Params().Count(); ++i) {
            TEscConstrParam *p = Base->Param(i);
            const int row = rqgParams->AddRow(p);
            rqgParams->SetCells(0, row, p->GuiName());
            rqgParams->SetCells(1, row, p->GetTypeGuiText());
        }
    }
    rqgParams->EndUpdate(true);
    rqgParams->FitColumns(true, true);
    {
        const QSignalBlocker block(memBaseTypeDesc);
        memBaseTypeDesc->setPlainText(Base ? Base->Description().join(u'\n') : QString());
    }
    // The description follows a wider rule than the parameters: it can be changed for any base
    // that is not predefined, even when the base is no longer new.
    const bool readOnly = !Base || Base->Predefined();
    memBaseTypeDesc->setReadOnly(readOnly);
    QPalette pal = memBaseTypeDesc->palette();
    // The colour is taken from the form's palette and not the memo's own, which may still hold the
    // grey of a read-only base shown before.
    pal.setColor(QPalette::Base, palette().color(readOnly ? QPalette::Button : QPalette::Base));
    memBaseTypeDesc->setPalette(pal);
    // Text set by code is not an edit: with the flag left on, memBaseTypeDescExit would write it
    // back to the base.
    memBaseTypeDesc->document()->setModified(false);
    lblBaseName->setText(Base ? Base->GuiName() : QString());
    lblBaseName->setEnabled(Base != nullptr);
    UpdateButtons();
}

void TEscConstrForm::BaseSelChanged()
{
    if (FSelecting)
        return;
    auto *next = dynamic_cast<TEscConstrType *>(rqgBase->RQObject());
    if (next == FBase) {
        UpdateButtons();
        return;
    }
    // Both the description and an open parameter cell are taken over while FBase is still the base
    // being left; after ShowBase they would belong to the wrong one.
    memBaseTypeDescExit();
    rqgParams->CommitEditor();
    if (!LeaveObject(FBase)) {
        FSelecting = true;
        rqgBase->GoToObject(FBase);
        FSelecting = false;
        return;
    }
    UpdateBaseRow(FBase);
    ShowBase(next);
}

void TEscConstrForm::SelectBase(TEscConstrType *Base)
{
    rqgBase->GoToObject(Base);
}

// Takes the memo's text into the base, one list entry per line, as ShowBase joined them: "a", line
// break, "b" gives two entries. It is also called directly before saves, because a save can come
// without the memo losing the focus. Clearing the modified flag makes a second call do nothing.
void TEscConstrForm::memBaseTypeDescExit()
{
    if (!FBase || FBase->Predefined() || !memBaseTypeDesc->document()->isModified())
        return;
    FBase->SetInfo(memBaseTypeDesc->toPlainText().split(u'\n'));
    memBaseTypeDesc->document()->setModified(false);
}

bool TEscConstrForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == memBaseTypeDesc && Event->type() == QEvent::FocusOut)
        memBaseTypeDescExit();
    // The event is only watched; the base class decides about it, so the memo still gets its
    // FocusOut.
    return TStandardForm::eventFilter(Watched, Event);
}

void TEscConstrForm::btnAddBaseClick()
{
    memBaseTypeDescExit();
    rqgParams->CommitEditor();
    if (!LeaveObject(FBase))
        return;
    QString name;
    if (!AskName(QStringLiteral("Add base constraint"), name))
        return;
    auto *b = new TEscConstrType(name);
    // The description starts as a prompt to the user, which is selected at the end of this method
    // so that the first key typed replaces it.
    b->SetInfo({QStringLiteral("[Enter a description of base constraint '%1' here...]").arg(name)});
    FList->Bases().Add(b);
    FSelecting = true;
    rqgBase->AddRow(b);
    UpdateBaseRow(b);
    rqgBase->GoToObject(b);
    FSelecting = false;
    ShowBase(b);
    memBaseTypeDesc->setFocus();
    memBaseTypeDesc->selectAll();
}

void TEscConstrForm::btnDelBaseClick()
{
    TEscConstrType *b = FBase;
    if (!b || b->Predefined())
        return;
    rqgParams->HideEditor();
    // This also clears the memo's modified flag. If a message box then takes the focus from the
    // memo, the FocusOut finds nothing to write into a base already marked as deleted.
    memBaseTypeDescExit();
    b->SetDeleted();
    // As with constraints, IsSaved has to confirm the deletion, because LeaveObject also allows
    // leaving after a failed save.
    if (LeaveObject(b) && b->IsSaved()) {
        FSelecting = true;
        rqgBase->DelObject(b);
        FSelecting = false;
        FBase = nullptr;
        FList->Bases().Remove(b); // owned by the list: this frees it
        ShowBase(dynamic_cast<TEscConstrType *>(rqgBase->RQObject()));
        return;
    }
    b->SetNew();
    UpdateButtons();
}

TEscConstrParam *TEscConstrForm::ParamAt(int Row) const
{
    return EscRowObject<TEscConstrParam>(rqgParams, Row);
}

// Creates nothing yet: it opens the name cell of the blank row, and edtParamNameExit makes the
// parameter once a name is entered. With the captions and two parameters RowCount is 4, so the
// blank row is 3.
void TEscConstrForm::btnAddParamClick()
{
    if (!FBase || !FBase->IsNew())
        return;
    const int blank = rqgParams->RowCount() - 1;
    rqgParams->GoToCell(0, blank);
    rqgParams->Edit(0, blank);
}

// Row must be the blank last row, which the new parameter takes over. The parameter has no name at
// this point; the caller sets it or sends the user to the name cell. FBase must not be null.
TEscConstrParam *TEscConstrForm::NewParamInBlankRow(int Row, const QString &TypeText)
{
    // Created with the type its cell shows, so what is shown is what is stored.
    TEscConstrParam *p = FBase->AddParam(QString(), QString());
    p->SetTypeByGuiText(TypeText);
    rqgParams->AddRow(p);
    rqgParams->SetCells(1, Row, TypeText);
    UpdateBaseRow(FBase);
    return p;
}

void TEscConstrForm::edtParamNameExit(int Row, const QString &NewVal)
{
    if (!FBase || !FBase->IsNew())
        return;
    TEscConstrParam *p = ParamAt(Row);
    if (NewVal.isEmpty()) {
        if (p) {
            // btnDelParamClick deletes the grid's current row, so this row is made current first.
            // An empty name in the blank row has no parameter to delete and simply ends here.
            rqgParams->GoToCell(0, Row);
            btnDelParamClick();
        }
        return;
    }
    if (p && NewVal == p->GuiName())
        return;
    bool typeJustSet = false;
    if (!p) {
        // The type is the one chosen in the combo box or, without a choice, its first entry,
        // "string".
        const QString type = cbParamType->currentIndex() >= 0 ? cbParamType->currentText() : cbParamType->itemText(0);
        p = NewParamInBlankRow(Row, type);
        typeJustSet = true;
    }
    QString err;
    if (TRQObject::ValidDBName(NewVal, err)) {
        p->SetDBName(NewVal);
        rqgParams->SetCells(0, Row, NewVal);
        // For a parameter just created the user is led on to the type cell, after the present edit
        // is finished; a mere change of name stays where it is.
        if (typeJustSet)
            QTimer::singleShot(0, rqgParams, [this, Row] {
                rqgParams->GoToCell(1, Row);
                rqgParams->Edit(1, Row);
            });
        return;
    }
    // The cell goes back to the name the parameter has, which is empty for one just created. OK in
    // the warning opens the name cell again.
    rqgParams->SetCells(0, Row, p->GuiName());
    if (RunMessageBox(QMessageBox::Warning, err, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
        QMessageBox::Ok)
        QTimer::singleShot(0, rqgParams, [this, Row] {
            rqgParams->GoToCell(0, Row);
            rqgParams->Edit(0, Row);
        });
}

void TEscConstrForm::cbParamTypeExit(int Row, const QString &NewVal)
{
    if (!FBase || !FBase->IsNew())
        return;
    TEscConstrParam *p = ParamAt(Row);
    // A type given in a row without a parameter creates one there, and the user is then taken to
    // the name it still lacks.
    if (!p) {
        p = NewParamInBlankRow(Row, NewVal);
        QTimer::singleShot(0, rqgParams, [this, Row] {
            rqgParams->GoToCell(0, Row);
            rqgParams->Edit(0, Row);
        });
    }
    p->SetTypeByGuiText(NewVal);
}

// Works on the current row and doesn't ask whether the base is new: the button state, the grid's
// delete handler and edtParamNameExit check that beforehand.
void TEscConstrForm::btnDelParamClick()
{
    TEscConstrParam *p = ParamAt(rqgParams->Row());
    if (!p || !FBase)
        return;
    rqgParams->HideEditor();
    // The row goes before RemoveParam, so that the grid holds no pointer to a parameter its base
    // has given up.
    rqgParams->DelRow(rqgParams->Row());
    FBase->RemoveParam(p);
    UpdateBaseRow(FBase);
    UpdateButtons();
}

// Sets the buttons by the same conditions the click and grid handlers test. The states depend on
// the selected rows and on whether the base is new, so it has to run after each change of either.
void TEscConstrForm::UpdateButtons()
{
    auto *c = dynamic_cast<TEscConstr *>(rqgConstr->RQObject());
    btnDelConstr->setEnabled(FCanModify && c && !c->IsEndConstraint());
    btnAddConstr->setEnabled(FCanModify);
    btnDelBase->setEnabled(FBase && !FBase->Predefined());
    btnAddParam->setEnabled(FBase && FBase->IsNew());
    TEscConstrParam *p = ParamAt(rqgParams->Row());
    btnDelParam->setEnabled(p && p->IsNew() && FBase && FBase->IsNew());
}

// ---- Pages and closing -----------------------------------------------------------------------------

void TEscConstrForm::pcTabsChange(int Index)
{
    // FPage is the page last accepted, while the tab widget has already switched. If the switch is
    // taken back, the signal that causes brings FPage's own index and ends here.
    if (Index == FPage)
        return;
    // The page being left is saved like a row being left: editors first, then its current object.
    // If it may not be left, FPage stays unchanged.
    const bool left = AskLeavingTab(pcTabs, FPage, [this] {
        if (FPage == 0) {
            rqgValues->CommitEditor();
            return LeaveObject(FConstr);
        }
        memBaseTypeDescExit();
        rqgParams->CommitEditor();
        return LeaveObject(FBase);
    });
    if (!left)
        return;
    FPage = Index;
    if (Index == 1) {
        FillBasePage();
    } else {
        // Bases changed on the other page are offered now.
        const QString keep = FConstr ? FConstr->DBName() : QString();
        // LoadArea replaces the objects and clears FConstr, so the constraint is remembered by its
        // name and looked up again. If it is not found, FillConstrPage takes the first one.
        LoadArea();
        FConstr = FList->FindConstr(keep);
        FillConstrPage();
    }
}

// Runs for any result the form is closed with. Both pages are committed before either object is
// saved. If the user chooses to stay after a failed save, the base class is not called and the
// form remains open; with OK in that message it closes with the change unsaved.
void TEscConstrForm::done(int Result)
{
    rqgValues->CommitEditor();
    rqgParams->CommitEditor();
    memBaseTypeDescExit();
    if (!LeaveObject(FConstr) || !LeaveObject(FBase))
        return;
    TStandardForm::done(Result);
}
