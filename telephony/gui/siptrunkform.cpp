/*
 * Edits SIP trunks in a main grid, with the description, options and billing numbers of the
 * current trunk in a panel beside it. FTrunks holds the objects, grid rows and combo boxes carry
 * pointers into it, and FCurrent is the trunk the panel belongs to. Accepted edits pass through
 * the handlers ending in Left, which check the text, change or create the object and rewrite the
 * row; changes to options and billing numbers also mark their trunk as changed. ShowDetails must
 * run whenever the current trunk changes. OK commits the editors and saves the trunks in one
 * bundle, while the window's layout is kept and restored separately.
 */
#include "siptrunkform.h"
#include "telephony/gui/servicenodeedits.h"

#include "base/batchcall.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/callparam.h"
#include "flows/ivrpool.h"
#include "shell/core/phonesyntax.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/screenguard.h"
#include "telephony/siptrunk.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Printable Latin-1 without the no-break space (160) and the soft hyphen (173), which cannot be
// told from an ordinary space or seen at all in a name. The set is built at the first call and
// shared afterwards.
const TCharSet &TrunkNameChars()
{
    static const TCharSet chars({{32, 126}, {161, 172}, {174, 255}});
    return chars;
}

// As for names, except that descriptions may contain character 173.
const TCharSet &TrunkTextChars()
{
    static const TCharSet chars({{32, 126}, {161, 255}});
    return chars;
}

// The position of a text is the value stored in the trunk: it is used as the index for TrunkType()
// and as the index of cbType. Reordering the texts would change the meaning of existing trunks;
// the same holds for OptionKindTexts and Kind().
const QStringList TrunkTypeTexts = {QStringLiteral("PBX"), QStringLiteral("Operator")};
const QStringList OptionKindTexts = {QStringLiteral("Value"), QStringLiteral("Call parameter")};
const QString UriPfxExample = QStringLiteral("Enter a 6-digit number starting with \"89\", e.g. 890402");

// Gives null both when nothing is selected and when the empty entry is, since that entry carries a
// null pointer.
void *Ptr(const QComboBox *Combo)
{
    return Combo->currentIndex() >= 0 ? Combo->currentData().value<void *>() : nullptr;
}

// An object missing from the list makes findData return -1, which is raised to 0 and so selects
// the first entry; in lists that begin with the empty entry this reads as "none".
void SelectPtr(QComboBox *Combo, const void *Object)
{
    Combo->setCurrentIndex(std::max(0, Combo->findData(QVariant::fromValue(const_cast<void *>(Object)))));
}

// The layout kept between openings. Index 0 stands for the trunks, 1 for the options and 2 for the
// billing numbers, and GetFormData and SetFormData must use the same order.
class TSipTrunkFormData : public TFormData
{
public:
    QList<int> Widths[3];
    int ButtonBar[3] = {gbmClosed, gbmClosed, gbmClosed};
    bool GridLines[3] = {true, true, true};
    // Stands in for the width of the detail panel, which the label fills from side to side. 0
    // means that none was kept.
    int LabelWidth = 0;
};

} // namespace

// Builds the widgets and editors, then the three grids with their handlers, and calls FormCreate
// last, because loading fills those grids and combo boxes.
TSipTrunkForm::TSipTrunkForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("SipTrunkForm"));
    setWindowTitle(QStringLiteral("SIP trunks"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    sptDetails = new QSplitter(Qt::Horizontal, pnlMain);
    sptDetails->setObjectName(QStringLiteral("sptDetails"));
    layout->addWidget(sptDetails);
    rqgSip = new TRQGridFrame(sptDetails);
    rqgSip->SetShowObjectState(true);
    rqgSip->setObjectName(QStringLiteral("rqgSip"));
    pnlDetail = new QWidget(sptDetails);
    pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
    auto *detail = new QVBoxLayout(pnlDetail);
    detail->setContentsMargins(0, 0, 0, 0);
    lblDescr = new QLabel(QStringLiteral("Description"), pnlDetail);
    lblDescr->setObjectName(QStringLiteral("lblDescr"));
    memDescr = new QPlainTextEdit(pnlDetail);
    memDescr->setObjectName(QStringLiteral("memDescr"));
    memDescr->setMaximumHeight(70);
    lblDescr->setBuddy(memDescr);
    rqgOpt = new TRQGridFrame(pnlDetail);
    rqgOpt->SetShowObjectState(true);
    rqgOpt->setObjectName(QStringLiteral("rqgOpt"));
    rqgBilling = new TRQGridFrame(pnlDetail);
    rqgBilling->SetShowObjectState(true);
    rqgBilling->setObjectName(QStringLiteral("rqgBilling"));
    detail->addWidget(lblDescr);
    detail->addWidget(memDescr);
    detail->addWidget(rqgOpt, 3);
    detail->addWidget(rqgBilling, 2);
    sptDetails->setStretchFactor(0, 3);
    sptDetails->setStretchFactor(1, 2);

    // The combo boxes are hidden children of the form until a grid shows one over a cell.
    const auto combo = [this](const char *Name, bool Editable = false) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(Name));
        c->setEditable(Editable);
        c->hide();
        return c;
    };
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->hide();
    edtUriPfx = new QLineEdit(this);
    edtUriPfx->setObjectName(QStringLiteral("edtUriPfx"));
    edtUriPfx->hide();
    edtBilling = new QLineEdit(this);
    edtBilling->setObjectName(QStringLiteral("edtBilling"));
    edtBilling->hide();
    cbType = combo("cbType");
    cbFrom = combo("cbFrom");
    cbPai = combo("cbPai");
    cbDiversion = combo("cbDiversion");
    cbRemote = combo("cbRemote");
    cbIvrPool = combo("cbIvrPool");
    cbKey = combo("cbKey");
    cbOptType = combo("cbOptType");
    cbxOptValue = combo("cbxOptValue", true);
    // Enter in the editable list must not add the typed value to the suggestions, which are
    // offered for other options too.
    cbxOptValue->setInsertPolicy(QComboBox::NoInsert);
    cbxOptValue->completer()->setCaseSensitivity(Qt::CaseSensitive);
    cbxOptValue->completer()->setCompletionMode(QCompleter::InlineCompletion);
    cbOptCP = combo("cbOptCP");

    // Listens to textChanged and so also filters text set by the program, such as a refused name
    // put back by NameLeft. The prefix editor uses textEdited instead, so its refused text returns
    // untouched.
    connect(edtName, &QLineEdit::textChanged, this,
            [this] { FilterEditText(TrunkNameChars(), edtName, 0, 0, true, CodePageLatin1); });
    connect(edtUriPfx, &QLineEdit::textEdited, this, [this] { UriPfxChanged(); });
    connect(edtBilling, &QLineEdit::textChanged, this,
            [this] { FilterEditText(TCharSet({{'0', '9'}}), edtBilling, 0, 0, true, CodePageLatin1); });
    connect(cbxOptValue, &QComboBox::editTextChanged, this, [this] { OptValueChanged(); });
    // Drops characters outside the set as they are typed or pasted, keeping line breaks, and
    // writes the result to the trunk at once. A tab, for example, is removed, with a beep.
    connect(memDescr, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = memDescr->toPlainText();
        QString kept;
        for (QChar c : t)
            if (c == u'\n' || TrunkTextChars().Contains(c.unicode()))
                kept += c;
        if (kept != t) {
            // Without the blocker, setPlainText would start this same handler again. It also
            // resets the cursor, which is therefore moved to the end.
            const QSignalBlocker block(memDescr);
            memDescr->setPlainText(kept);
            memDescr->moveCursor(QTextCursor::End);
            Beep();
        }
        if (FCurrent)
            FCurrent->SetDescription(kept);
    });

    BuildTrunkGrid();
    BuildOptionGrid();
    BuildBillingGrid();
    AssignAccelerators(pnlDetail, {rqgOpt, rqgBilling});
    FormCreate();
    resize(1240, 460);
    sptDetails->setSizes({860, 380});
}

// Rows point to trunks, options and billing numbers owned through FTrunks, so all three grids are
// emptied before the list is freed, the details ahead of the trunks.
TSipTrunkForm::~TSipTrunkForm()
{
    for (TRQGridFrame *g : {rqgOpt, rqgBilling, rqgSip}) {
        g->HideEditor();
        g->Clear();
    }
    TRQObjectList::FreeAll(FTrunks);
}

// Loads the data and fills the combo boxes before the grids. The entries carry pointers to objects
// reached through FTrunks, so they are valid for as long as the list is.
void TSipTrunkForm::FormCreate()
{
    // Everything in one read. (No pass of the event loop here: it would run the caller's queued calls
    // while the window is not yet shown.)
    FTrunks = new TSipTrunkList;
    for (QComboBox *c : {cbFrom, cbPai, cbDiversion, cbRemote}) {
        // The leading entry without text or object lets a header go without a call parameter;
        // choosing it stores null.
        c->addItem(QString(), QVariant::fromValue<void *>(nullptr));
        for (TCallParameter *p : FTrunks->HeaderParams())
            c->addItem(p->GuiName(), QVariant::fromValue<void *>(p));
    }
    cbType->addItems(TrunkTypeTexts);
    cbOptType->addItems(OptionKindTexts);
    // The list of all call parameters may be absent, which leaves this box empty. It has no empty
    // entry, unlike the header boxes.
    if (TCallParamList *all = FTrunks->AllCallParams())
        for (int i = 0; i < all->Count(); ++i)
            cbOptCP->addItem(all->GetItem(i)->GuiName(), QVariant::fromValue<void *>(all->GetItem(i)));
    cbIvrPool->addItem(QString(), QVariant::fromValue<void *>(nullptr));
    for (int i = 0; i < FTrunks->IvrPools()->Count(); ++i)
        cbIvrPool->addItem(FTrunks->IvrPools()->GetItem(i)->GuiName(),
                           QVariant::fromValue<void *>(FTrunks->IvrPools()->GetItem(i)));
    cbxOptValue->addItems(SipHeaderValueSuggestions());
    // The trunks are filled before the options are fitted, since FitOptionsToAllTrunks ends by
    // showing FCurrent, which Fill has set.
    Fill();
    rqgSip->FitColumns(false, true);
    FitOptionsToAllTrunks();
}

void TSipTrunkForm::FitOptionsToAllTrunks()
{
    // Every trunk's options at once: the columns fitted to the widest of them, so that choosing another
    // trunk cuts none.
    rqgOpt->BeginUpdate();
    // The rows added here carry no objects and serve for measuring alone; the call of ShowDetails
    // at the end replaces them with those of the current trunk.
    rqgOpt->Clear();
    for (int t = 0; t < FTrunks->Count(); ++t)
        for (int i = 0; i < FTrunks->GetItem(t)->Options()->Count(); ++i) {
            const TSipTrunkOption *o = FTrunks->GetItem(t)->Options()->GetItem(i);
            rqgOpt->AddRow(nullptr, {o->KeyText(), OptionKindTexts.value(o->Kind()), o->Value()});
        }
    rqgOpt->EndUpdate(true);
    // Collects the width all option columns need together. WidenForOptions later compares it with
    // the visible width.
    FOptionsWidth = 0;
    for (int c = 0; c < rqgOpt->ColCount(); ++c) {
        const int needed = rqgOpt->NeededColWidth(c, 0, rqgOpt->RowCount() - 1);
        // The last column is elastic and takes what is left, so its need counts in the total but
        // no width is set for it.
        if (c + 1 < rqgOpt->ColCount())
            rqgOpt->SetColWidth(c, needed);
        FOptionsWidth += needed;
    }
    ShowDetails(FCurrent);
}

// Sets up the trunk grid. A trunk starts as a name typed in the blank last row; its other cells
// open once NameLeft has made the object.
void TSipTrunkForm::BuildTrunkGrid()
{
    TRQGridFrame *g = rqgSip;
    g->SetColCount(tcCount);
    g->SetCaptions({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Default"),
                    QStringLiteral("Verify billing number"), QStringLiteral("URI prefix"), QStringLiteral("From"),
                    QStringLiteral("PAI"), QStringLiteral("Diversion"), QStringLiteral("Remote party"),
                    QStringLiteral("IVR pool")});
    // The texts for checked and unchecked must match those that RowTexts writes for the two flags,
    // "x" and empty.
    g->AddCheckBox(tcDefault, QStringLiteral("x"), QString());
    g->AddCheckBox(tcVerify, QStringLiteral("x"), QString());
    g->SetElastic(tcIvrPool, 1);
    g->SetControl(tcName, edtName);
    g->SetControl(tcType, cbType);
    g->SetControl(tcUriPfx, edtUriPfx);
    g->SetControl(tcFrom, cbFrom);
    g->SetControl(tcPai, cbPai);
    g->SetControl(tcDiversion, cbDiversion);
    g->SetControl(tcRemote, cbRemote);
    g->SetControl(tcIvrPool, cbIvrPool);
    g->SetEmptyEnding(true);
    g->SetButtons(gbAdd | gbDel | gbExport);
    g->SetButtonsMode(gbmClosed);
    g->SetExportFileName(windowTitle());

    // Nothing is created here: adding opens the name cell of the blank last row, and aaNone tells
    // the grid so.
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = Query ? aaAdd : aaNone;
        if (!Query)
            Sender->Edit(tcName, Sender->RowCount() - 1);
    });
    // With Query set the handler only reports the action. A new trunk is freed and a stored one
    // marked for deletion, which is carried out when the trunks are saved.
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TSipTrunk *t = TrunkOfRow(ARow);
        Action = !t || t->IsDeleted() ? daNone : t->IsNew() ? daFree : daMark;
        if (!Query && t && t->IsNew()) {
            // The panel has to let go of the trunk first: ShowDetails still writes the description
            // to FCurrent, and the detail rows point to objects of that trunk.
            if (t == FCurrent)
                ShowDetails(nullptr);
            FTrunks->ExtractByIndex(FTrunks->IndexOfObject(t));
        }
    });
    // The ID is not for the user to set. In the blank row only the name opens, as the other cells
    // need a trunk to write to.
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        TSipTrunk *t = TrunkOfRow(ARow);
        if (ACol == tcId)
            CanEdit = false;
        else if (!t)
            CanEdit = ACol == tcName;
        else
            CanEdit = !t->IsDeleted();
    });
    // Presets a combo box from the trunk when its cell opens. References are found by pointer and
    // not by the cell's text, so two objects with the same name are not mixed up.
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        TSipTrunk *t = TrunkOfRow(ARow);
        if (!t)
            return;
        switch (ACol) {
        case tcType: cbType->setCurrentIndex(t->TrunkType()); break;
        case tcFrom: SelectPtr(cbFrom, t->FromCp()); break;
        case tcPai: SelectPtr(cbPai, t->PaiCp()); break;
        case tcDiversion: SelectPtr(cbDiversion, t->DiversionCp()); break;
        case tcRemote: SelectPtr(cbRemote, t->RemotePartyCp()); break;
        case tcIvrPool: SelectPtr(cbIvrPool, t->IvrPool()); break;
        default: break;
        }
    });
    // Checked arrives already flipped. Flipping it back refuses the change for a blank row or a
    // trunk marked for deletion; otherwise the new state goes straight to the trunk, without
    // passing TrunkEditLeft.
    g->OnCheckToggle = [this](TRQGridFrame *Sender, int ACol, int ARow, bool &Checked) {
        TSipTrunk *t = TrunkOfRow(ARow);
        if (!t || t->IsDeleted()) {
            Checked = !Checked;
            return;
        }
        if (ACol == tcDefault)
            t->SetUseAsDefault(Checked);
        else if (ACol == tcVerify)
            t->SetVerifyBillingNo(Checked);
        Sender->InvalidateRow(ARow);
    };
    WireServiceNodeCells(
        g, [this](int Col, int Row) { return ValidateCell(Col, Row); },
        [this](int Col, int Row) { return CellHint(Col, Row); },
        [this](int Col, int Row, const QString &OldVal, const QString &NewVal) {
            TrunkEditLeft(Col, Row, OldVal, NewVal);
        });
    // A new trunk needs its IVR pool before it is stored; the reason is the cell's own hint.
    g->SetColRequired(tcIvrPool, [this](int Row) { return CellHint(tcIvrPool, Row); });
    // The panel follows the current row however it moves: a click, the keys, a find or the program.
    g->OnSelChanged = [this](TRQGridFrame *Sender) {
        // A move within the same trunk's row leaves the panel and its open editors alone. While no
        // trunk is shown the call goes through even for a blank row, which clears and disables the
        // panel.
        if (TrunkOfRow(Sender->Row()) != FCurrent || !FCurrent)
            ShowDetails(TrunkOfRow(Sender->Row()));
    };
    // The description has no column, so the export gets it as an extra item: its caption for the
    // heading row, the trunk's text for the others and an empty text for a row without a trunk,
    // which keeps the columns aligned.
    g->SetOnExportRow([this](TRQGridFrame *, int ARow, QStringList &Items) {
        if (ARow < TRQGridFrame::FixedRows())
            Items << QStringLiteral("Description");
        else
            Items << (TrunkOfRow(ARow) ? TrunkOfRow(ARow)->Description() : QString());
    });
}

// Sets up the option grid, whose handlers work on FCurrent. An option starts with its key; type
// and value open once OptEditLeft has made the object.
void TSipTrunkForm::BuildOptionGrid()
{
    TRQGridFrame *g = rqgOpt;
    g->SetColCount(ocCount);
    g->SetCaptions({QStringLiteral("Key"), QStringLiteral("Type"), QStringLiteral("Value")});
    g->AddColumnGroup(QStringLiteral("Options"), ocKey, ocCount);
    g->SetElastic(ocValue, 1);
    g->SetControl(ocKey, cbKey);
    g->SetControl(ocType, cbOptType);
    g->SetControl(ocValue, cbxOptValue);
    g->SetEmptyEnding(true);
    g->SetButtons(gbAdd | gbDel);
    g->SetButtonsMode(gbmClosed);
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = Query ? aaAdd : aaNone;
        if (!Query)
            Sender->Edit(ocKey, Sender->RowCount() - 1);
    });
    // Deleting an option is a change to its trunk, so the trunk is marked whether the option was
    // removed outright or merely marked.
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TSipTrunkOption *o = OptionOfRow(ARow);
        Action = !o || o->IsDeleted() ? daNone : o->IsNew() ? daFree : daMark;
        if (Query || !o || !FCurrent)
            return;
        if (o->IsNew()) {
            // Taken out of the list and parted from its owner, the option no longer has ties to
            // the trunk when the grid frees it under daFree.
            FCurrent->Options()->ExtractByIndex(FCurrent->Options()->IndexOfObject(o));
            o->SetOwner(nullptr);
        }
        MarkCurrentChanged();
    });
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        TSipTrunkOption *o = OptionOfRow(ARow);
        CanEdit = FCurrent && (o ? !o->IsDeleted() : ACol == ocKey);
    });
    // Chooses and prepares the editor as the cell opens, because the free keys and the kind of
    // value differ from row to row.
    g->SetOnEditCell([this](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        TSipTrunkOption *o = OptionOfRow(ARow);
        if (ACol == ocKey) {
            FillKeyList(ARow);
        } else if (ACol == ocType && o) {
            cbOptType->setCurrentIndex(o->Kind());
        } else if (ACol == ocValue && o) {
            // A value column serves two kinds: a reference is picked from the call parameters, a
            // plain value is typed. Setting Editor replaces the control given for the column.
            if (o->Kind() == sokCpReference) {
                Editor = cbOptCP;
                SelectPtr(cbOptCP, o->CallParameter());
            } else {
                Editor = cbxOptValue;
                FillValueList(ARow);
                // Opening the cell must not alter the value: unblocked, OptValueChanged would
                // lower its case and strip its start although the user had typed nothing.
                const QSignalBlocker block(cbxOptValue);
                cbxOptValue->setEditText(Sender->Cells(ocValue, ARow));
            }
        }
    });
    WireServiceNodeCells(
        g, [this](int Col, int Row) { return ValidateOptCell(Col, Row); },
        [this](int Col, int Row) { return OptCellHint(Col, Row); },
        [this](int Col, int Row, const QString &OldVal, const QString &NewVal) {
            OptEditLeft(Col, Row, OldVal, NewVal);
        });
}

// Sets up the one-column grid of billing numbers. Its rows are plain TRQObject instances, so no
// typed lookup like OptionOfRow is needed.
void TSipTrunkForm::BuildBillingGrid()
{
    TRQGridFrame *g = rqgBilling;
    g->SetColCount(1);
    g->SetCaptions({QStringLiteral("Billing numbers")});
    g->SetElastic(0, 1);
    g->SetControl(0, edtBilling);
    g->SetEmptyEnding(true);
    g->SetButtons(gbAdd | gbDel);
    g->SetButtonsMode(gbmClosed);
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = Query ? aaAdd : aaNone;
        if (!Query)
            Sender->Edit(0, Sender->RowCount() - 1);
    });
    g->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        TRQObject *n = Sender->RQObjects(ARow);
        Action = !n || n->IsDeleted() ? daNone : n->IsNew() ? daFree : daMark;
        if (Query || !n || !FCurrent)
            return;
        // A number not yet stored leaves the trunk's list and loses its owner before the grid
        // frees it; a stored one stays in the list, marked for deletion.
        if (n->IsNew()) {
            FCurrent->BillingNumbers()->ExtractByIndex(FCurrent->BillingNumbers()->IndexOfObject(n));
            n->SetOwner(nullptr);
        }
        MarkCurrentChanged();
    });
    g->SetOnEditQuery([this](TRQGridFrame *Sender, int, int ARow, bool &CanEdit) {
        TRQObject *n = Sender->RQObjects(ARow);
        CanEdit = FCurrent && (!n || !n->IsDeleted());
    });
    g->OnValueCheck = [this](TRQGridFrame *, int, int ARow, TValueState &State) {
        State = TValueState(ValidateBillingCell(ARow));
    };
    g->OnEditChecked = [this](TRQGridFrame *, int, int ARow, const QString &OldVal, const QString &NewVal,
                              TValueState) { BillingLeft(ARow, OldVal, NewVal); };
}

// Null stands for a row without a trunk, such as the blank last one; the handlers take it as "not
// created yet" and must check it.
TSipTrunk *TSipTrunkForm::TrunkOfRow(int Row) const
{
    return dynamic_cast<TSipTrunk *>(rqgSip->RQObjects(Row));
}

TSipTrunkOption *TSipTrunkForm::OptionOfRow(int Row) const
{
    return dynamic_cast<TSipTrunkOption *>(rqgOpt->RQObjects(Row));
}

// The texts follow the order of the trunk columns and have to be extended together with them.
// Header parameters and the pool may be null, hence SafeGuiName.
QStringList TSipTrunkForm::RowTexts(const TSipTrunk *T) const
{
    const auto flag = [](bool On) { return On ? QStringLiteral("x") : QString(); };
    return {QString::number(T->Id()),
            T->GuiName(),
            TrunkTypeTexts.value(T->TrunkType()),
            flag(T->UseAsDefault()),
            flag(T->VerifyBillingNo()),
            T->SipUriPrefix(),
            TRQObject::SafeGuiName(T->FromCp()),
            TRQObject::SafeGuiName(T->PaiCp()),
            TRQObject::SafeGuiName(T->DiversionCp()),
            TRQObject::SafeGuiName(T->RemotePartyCp()),
            TRQObject::SafeGuiName(T->IvrPool())};
}

// Rebuilds all trunk rows and goes to the first. With no trunks that row carries no object, so
// ShowDetails gets null and disables the panel.
void TSipTrunkForm::Fill()
{
    rqgSip->BeginUpdate();
    rqgSip->Clear();
    for (int i = 0; i < FTrunks->Count(); ++i)
        rqgSip->AddRow(FTrunks->GetItem(i), RowTexts(FTrunks->GetItem(i)));
    rqgSip->EndUpdate(true);
    rqgSip->GoToCell(tcName, TRQGridFrame::FixedRows());
    ShowDetails(TrunkOfRow(TRQGridFrame::FixedRows()));
}

// Rewrites the cells from the trunk, so they show what was stored and not what was typed. The
// repaint also renews the state of cells whose text did not change.
void TSipTrunkForm::RefreshRow(int Row)
{
    if (TSipTrunk *t = TrunkOfRow(Row))
        rqgSip->SetRowCells(Row, RowTexts(t));
    rqgSip->InvalidateRow(Row);
}

// To be called after a change to an option or billing number: it reports the change to the trunk,
// which would otherwise not count as unsaved in done(). The row is looked up by its object, as its
// place in the grid is not recorded.
void TSipTrunkForm::MarkCurrentChanged()
{
    if (!FCurrent)
        return;
    FCurrent->SetChildChanged(nullptr);
    for (int r = TRQGridFrame::FixedRows(); r < rqgSip->RowCount(); ++r)
        if (TrunkOfRow(r) == FCurrent)
            rqgSip->InvalidateRow(r);
}

void TSipTrunkForm::ShowDetails(TSipTrunk *Trunk)
{
    // The description typed for the trunk shown so far goes to it first.
    if (FCurrent && FCurrent->Options() && memDescr->isEnabled())
        FCurrent->SetDescription(memDescr->toPlainText());
    // Editors are closed before FCurrent changes, so that a pending option or number cannot be
    // taken for one of the next trunk.
    rqgOpt->HideEditor();
    rqgBilling->HideEditor();
    FCurrent = Trunk;
    rqgOpt->BeginUpdate();
    rqgOpt->Clear();
    rqgBilling->BeginUpdate();
    rqgBilling->Clear();
    {
        // FCurrent is already the new trunk here. Unblocked, setting the text would run the typing
        // filter, which could beep and write a shortened description to a trunk merely looked at.
        const QSignalBlocker block(memDescr);
        memDescr->setPlainText(Trunk ? Trunk->Description() : QString());
    }
    if (Trunk) {
        for (int i = 0; i < Trunk->Options()->Count(); ++i) {
            TSipTrunkOption *o = Trunk->Options()->GetItem(i);
            rqgOpt->AddRow(o, {o->KeyText(), OptionKindTexts.value(o->Kind()), o->Value()});
        }
        for (int i = 0; i < Trunk->BillingNumbers()->Count(); ++i) {
            TRQObject *n = Trunk->BillingNumbers()->GetRQObject(i);
            rqgBilling->AddRow(n, {n->GuiName()});
        }
    }
    rqgOpt->EndUpdate(true);
    rqgBilling->EndUpdate(true);
    // Widths kept or fitted for another trunk never cut this one's texts.
    rqgOpt->WidenColumnsToFit();
    rqgBilling->WidenColumnsToFit();
    // The enabled state has a second use: this method and done() take the description from the
    // memo only while it is enabled.
    for (QWidget *w : std::initializer_list<QWidget *>{lblDescr, memDescr, rqgOpt, rqgBilling})
        w->setEnabled(Trunk != nullptr);
}

// Judges the values stored in the trunk. Name and pool are required, the prefix is optional, and
// the remaining columns have no wrong values. The grid's colouring and EditFirstInvalid both go by
// this result.
int TSipTrunkForm::ValidateCell(int Col, int Row) const
{
    const TSipTrunk *t = TrunkOfRow(Row);
    if (!t || t->IsDeleted())
        return vsNormal;
    switch (Col) {
    case tcName: {
        const QString name = t->GuiName();
        QString err;
        if (name.isEmpty())
            return vsMissing;
        if (!TXKQObject::ValidGuiName(name, err))
            return vsInvalid;
        // Trunks marked for deletion are compared as well, so their names stay taken until the
        // deletion is saved. NameLeft applies the same rule on entry.
        for (int i = 0; i < FTrunks->Count(); ++i)
            if (FTrunks->GetItem(i) != t && FTrunks->GetItem(i)->GuiName() == name)
                return vsDuplicate;
        return vsNormal;
    }
    case tcUriPfx:
        // Checks the length alone; the characters were examined by UriPfxLeft before the prefix
        // was stored.
        return t->SipUriPrefix().isEmpty() || t->SipUriPrefix().size() == 6 ? vsNormal : vsInvalid;
    case tcIvrPool:
        return t->IvrPool() ? vsNormal : vsMissing;
    default:
        return vsNormal;
    }
}

// Above the first data row the hint explains which SIP header the column feeds; below it, the hint
// gives the reason why a name or pool is not accepted.
QString TSipTrunkForm::CellHint(int Col, int Row) const
{
    if (Row < TRQGridFrame::FixedRows()) {
        switch (Col) {
        case tcFrom: return QStringLiteral("Call parameter to get From SIP header value from");
        case tcPai: return QStringLiteral("Call parameter to get P-Asserted-Identity SIP header value from");
        case tcDiversion: return QStringLiteral("Call parameter to get Diversion SIP header value from");
        case tcRemote: return QStringLiteral("Call parameter to get Remote-Party-Id SIP header value from");
        default: return QString();
        }
    }
    const TSipTrunk *t = TrunkOfRow(Row);
    if (!t || t->IsDeleted())
        return QString();
    QString err;
    if (Col == tcName && !TXKQObject::ValidGuiName(t->GuiName(), err))
        return err;
    if (Col == tcIvrPool && !t->IvrPool())
        return QStringLiteral("Missing value");
    return QString();
}

// Name and prefix go to handlers of their own, which can refuse the text. The name must be passed
// on before the test for a trunk, because in the blank row there is none yet and NameLeft creates
// it.
void TSipTrunkForm::TrunkEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    if (Col == tcName) {
        NameLeft(Row, OldVal, NewVal);
        return;
    }
    if (Col == tcUriPfx) {
        UriPfxLeft(Row, OldVal, NewVal);
        return;
    }
    TSipTrunk *t = TrunkOfRow(Row);
    if (!t || NewVal == OldVal)
        return;
    // The new value comes from the combo box's selection, not from NewVal, since a name does not
    // identify an object for certain.
    switch (Col) {
    case tcType: t->SetTrunkType(std::max(0, cbType->currentIndex())); break;
    case tcFrom: t->SetFromCp(static_cast<TCallParameter *>(Ptr(cbFrom))); break;
    case tcPai: t->SetPaiCp(static_cast<TCallParameter *>(Ptr(cbPai))); break;
    case tcDiversion: t->SetDiversionCp(static_cast<TCallParameter *>(Ptr(cbDiversion))); break;
    case tcRemote: t->SetRemotePartyCp(static_cast<TCallParameter *>(Ptr(cbRemote))); break;
    case tcIvrPool: t->SetIvrPool(static_cast<TIvrPool *>(Ptr(cbIvrPool))); break;
    default: break;
    }
    RefreshRow(Row);
}

// Accepts, refuses or creates. The name must be valid and different from that of all other trunks;
// a refusal leaves the object alone.
void TSipTrunkForm::NameLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    TSipTrunk *t = TrunkOfRow(Row);
    QString err;
    bool ok = TXKQObject::ValidGuiName(NewVal, err);
    for (int i = 0; ok && i < FTrunks->Count(); ++i)
        if (FTrunks->GetItem(i) != t && FTrunks->GetItem(i)->GuiName() == NewVal) {
            err = QStringLiteral("The name already exists.");
            ok = false;
        }
    if (!ok) {
        // The cell gets its old text back before the question is asked. On OK the refused text is
        // set after Edit, so that it and not the old name stands in the editor.
        rqgSip->SetCells(tcName, Row, OldVal);
        if (AskOkCancel(err)) {
            rqgSip->Edit(tcName, Row);
            edtName->setText(NewVal);
        }
        return;
    }
    if (!t) {
        // A new trunk has the id 0 until it is stored. It joins FTrunks before its row is made,
        // and becomes the current trunk at once so that its details can be entered.
        t = new TSipTrunk(0, NewVal);
        FTrunks->Add(t);
        Row = rqgSip->AddRow(t);
        RefreshRow(Row);
        ShowDetails(t);
    } else {
        t->SetGuiName(NewVal);
        RefreshRow(Row);
    }
    // Leads the user on to what is missing: after the name of a new trunk without a pool, the
    // empty prefix is valid and the pool cell opens.
    EditFirstInvalid(Row);
}

// Goes through the columns from left to right and stops at the first faulty one. The ID is left
// out, as it cannot be edited.
void TSipTrunkForm::EditFirstInvalid(int Row)
{
    for (int c = tcName; c < tcCount; ++c)
        if (ValidateCell(c, Row) != vsNormal) {
            rqgSip->GoToCell(c, Row);
            rqgSip->Edit(c, Row);
            return;
        }
}

// Keeps the text in the form of a prefix: from the first "8", then "9", at most six characters.
void TSipTrunkForm::UriPfxChanged()
{
    // "x8-90-40212" loses the "x", then the dash between 8 and 9, then the dash further on;
    // "89040212" is left and is cut to "890402".
    const QString typed = edtUriPfx->text();
    QString t = typed;
    const int eight = t.indexOf(u'8');
    t = eight < 0 ? QString() : t.mid(eight);
    bool selectNine = false;
    // A lone 8 is completed to "89" with the 9 selected, so a user who types the 9 anyway
    // overwrites the added one and does not double it.
    if (t == QLatin1String("8")) {
        t = QStringLiteral("89");
        selectNine = true;
    }
    // Whatever stands between the 8 and the next 9 is removed; without a 9 only the 8 remains.
    while (t.size() > 1 && t[1] != u'9')
        t.remove(1, 1);
    QString digits = t.left(2);
    for (int i = 2; i < t.size(); ++i)
        if (t[i].isDigit())
            digits += t[i];
    t = digits.left(6);
    // Text already in the right form is not set again, which would move the caret, and gives no
    // beep.
    if (t == typed)
        return;
    const QSignalBlocker block(edtUriPfx);
    edtUriPfx->setText(t);
    if (selectNine)
        edtUriPfx->setSelection(1, 1);
    Beep();
}

// Makes the final check of the prefix. The typing filter can leave it too short, for example at
// "8904", and does not see text set by the program. An empty prefix is accepted and clears the old
// one.
void TSipTrunkForm::UriPfxLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    TSipTrunk *t = TrunkOfRow(Row);
    if (!t || NewVal == OldVal)
        return;
    QString err;
    if (!NewVal.isEmpty()) {
        if (NewVal.size() != 6)
            err = QStringLiteral("Invalid value");
        else
            for (int i = 0; i < 6 && err.isEmpty(); ++i) {
                const QChar c = NewVal[i];
                const bool ok = i == 0 ? c == u'8' : i == 1 ? c == u'9' : c.isDigit();
                if (!ok)
                    err = QStringLiteral("Character \"%1\" at position %2 is not allowed.").arg(c).arg(i + 1);
            }
    }
    if (!err.isEmpty()) {
        rqgSip->SetCells(tcUriPfx, Row, OldVal);
        if (AskOkCancel(err + u'\n' + UriPfxExample)) {
            rqgSip->Edit(tcUriPfx, Row);
            edtUriPfx->setText(NewVal);
        }
        return;
    }
    t->SetSipUriPrefix(NewVal);
    RefreshRow(Row);
}

// The empty entry and the predefined keys no other option of the trunk has; the option's own key kept.
void TSipTrunkForm::FillKeyList(int Row)
{
    TSipTrunkOption *own = OptionOfRow(Row);
    // Options marked for deletion are skipped, which makes their keys available again. The row's
    // own key is not counted as taken, or it would vanish from its own list.
    QList<int> taken;
    bool freeTaken = false;
    for (int i = 0; FCurrent && i < FCurrent->Options()->Count(); ++i) {
        TSipTrunkOption *o = FCurrent->Options()->GetItem(i);
        if (o->IsDeleted())
            continue;
        if (o->Key() == sokFree)
            freeTaken = true;
        else if (o != own)
            taken << o->Key();
    }
    const QSignalBlocker block(cbKey);
    cbKey->clear();
    // An own key outside the predefined ones is listed under its name with the data -1, which
    // OptEditLeft reads as "leave the key as it is".
    if (own && own->Key() == sokFree)
        cbKey->addItem(own->FreeKeyName(), -1);
    if (!freeTaken)
        cbKey->addItem(QString(), int(sokFree));
    // Relies on the predefined keys being consecutive from sokFrom to sokRpid; a key added outside
    // this range would not be offered.
    for (int k = sokFrom; k <= sokRpid; ++k)
        if (!taken.contains(k))
            cbKey->addItem(SipOptionKeyText(k), k);
    // Selects the present key, again with -1 for an own free one. For a new option nothing is
    // selected, so a key has to be chosen deliberately.
    cbKey->setCurrentIndex(own ? std::max(0, cbKey->findData(own->Key() == sokFree ? -1 : own->Key())) : -1);
}

// Offers "anonymous" for the key sokFrom only, in step with OptValueChanged, which lets a value
// begin with "a" just for that key. clear() also empties the edit field, so its text is saved and
// put back.
void TSipTrunkForm::FillValueList(int Row)
{
    TSipTrunkOption *o = OptionOfRow(Row);
    const bool from = o && o->Key() == sokFrom;
    const QSignalBlocker block(cbxOptValue);
    const QString text = cbxOptValue->currentText();
    cbxOptValue->clear();
    for (const QString &s : SipHeaderValueSuggestions())
        if (from || s != QLatin1String("anonymous"))
            cbxOptValue->addItem(s);
    cbxOptValue->setEditText(text);
}

// Characters before the first that can start a value go (with a beep); the rest in lower case.
void TSipTrunkForm::OptValueChanged()
{
    // A value may begin with "$", a digit from 1 to 9 or, for sokFrom, "a". "0AB$Num" thus becomes
    // "$num" for other keys and "ab$num" for sokFrom. If no such character occurs, the field ends
    // up empty.
    TSipTrunkOption *o = OptionOfRow(rqgOpt->Row());
    const bool from = o && o->Key() == sokFrom;
    const QString typed = cbxOptValue->currentText();
    int start = 0;
    while (start < typed.size()) {
        const QChar c = typed[start].toLower();
        if (c == u'$' || (c >= u'1' && c <= u'9') || (from && c == u'a'))
            break;
        ++start;
    }
    const QString t = typed.mid(start).toLower();
    if (t == typed)
        return;
    const QSignalBlocker block(cbxOptValue);
    cbxOptValue->setEditText(t);
    // Only dropped characters are worth a beep; a mere change to lower case happens silently.
    if (start > 0)
        Beep();
}

// Takes over the key, type or value of an option. A key in the blank row creates the option; the
// other two need an existing one.
void TSipTrunkForm::OptEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    if (!FCurrent)
        return;
    TSipTrunkOption *o = OptionOfRow(Row);
    if (Col == ocKey) {
        // Turns the text back into the key number through the list that FillKeyList made for this
        // row. Unchanged text ends the call only for an existing option, since in the blank row
        // the empty entry is itself a choice.
        const int index = cbKey->findText(NewVal);
        if (index < 0 || (o && NewVal == OldVal))
            return;
        const int key = cbKey->itemData(index).toInt();
        if (!o) {
            // -1 means "keep the present key", which makes no sense for an option that does not
            // exist yet.
            if (key < 0)
                return;
            o = new TSipTrunkOption(FCurrent, QString(), key);
            FCurrent->Options()->Add(o);
            Row = rqgOpt->AddRow(o);
        } else if (key >= 0) {
            o->SetKey(key);
        }
        rqgOpt->SetRowCells(Row, {o->KeyText(), OptionKindTexts.value(o->Kind()), o->Value()});
        rqgOpt->InvalidateRow(Row);
        MarkCurrentChanged();
        // A fresh option is of no use without a value, so its value cell is opened straight after
        // the key was chosen.
        if (o->IsNew() && o->Value().isEmpty()) {
            rqgOpt->GoToCell(ocValue, Row);
            rqgOpt->Edit(ocValue, Row);
        }
        return;
    }
    if (!o || NewVal == OldVal)
        return;
    if (Col == ocType) {
        o->SetKind(std::max(0, int(OptionKindTexts.indexOf(NewVal))));
    } else if (o->Kind() == sokCpReference) {
        o->SetCallParameter(static_cast<TCallParameter *>(Ptr(cbOptCP)));
    } else {
        QString err;
        TSyntaxErrorInfo info;
        // The tilde is refused in addition to the general check, with its position counted from 1:
        // in "$a~b" it is 3.
        if (!TRQObject::ValidValue(NewVal, info))
            err = info.Msg;
        else if (const int tilde = NewVal.indexOf(u'~'); tilde >= 0)
            err = QStringLiteral("Character \"~\" at position %1 is not allowed.").arg(tilde + 1);
        if (!err.isEmpty()) {
            rqgOpt->SetCells(ocValue, Row, OldVal);
            if (AskOkCancel(err)) {
                rqgOpt->Edit(ocValue, Row);
                cbxOptValue->setEditText(NewVal);
            }
            return;
        }
        // The qualified call reads the value held by the base class and bypasses any override in
        // TSipTrunkOption, so the comparison is made with the plain stored text.
        if (NewVal != o->TRQObject::GetValue()) {
            o->SetValue(NewVal);
            o->SetChanged();
        }
    }
    rqgOpt->SetRowCells(Row, {o->KeyText(), OptionKindTexts.value(o->Kind()), o->Value()});
    rqgOpt->InvalidateRow(Row);
    MarkCurrentChanged();
}

// Judges key and value of an option; the type cannot be wrong. Keys are compared without regard to
// case, so "From" and "FROM" collide, and options marked for deletion do not count.
int TSipTrunkForm::ValidateOptCell(int Col, int Row) const
{
    const TSipTrunkOption *o = OptionOfRow(Row);
    if (!o || o->IsDeleted())
        return vsNormal;
    if (Col == ocKey) {
        const QString key = o->KeyText();
        if (key.isEmpty())
            return vsMissing;
        QString err;
        if (!TRQObject::ValidGuiName(key, err))
            return vsInvalid;
        for (int i = 0; FCurrent && i < FCurrent->Options()->Count(); ++i) {
            const TSipTrunkOption *other = FCurrent->Options()->GetItem(i);
            if (other != o && !other->IsDeleted() && other->KeyText().compare(key, Qt::CaseInsensitive) == 0)
                return vsDuplicate;
        }
        return vsNormal;
    }
    if (Col == ocValue) {
        // What counts as missing depends on the kind: a reference needs a call parameter, a plain
        // value needs text, which must then also pass as a header value.
        if (o->Kind() == sokCpReference)
            return o->CallParameter() ? vsNormal : vsMissing;
        const QString value = o->Value();
        if (value.isEmpty())
            return vsMissing;
        TSyntaxErrorInfo err;
        return CheckHeaderValue(value, err) ? vsNormal : vsInvalid;
    }
    return vsNormal;
}

// Explains a duplicate key or a faulty plain value. The message comes from the same
// CheckHeaderValue call that ValidateOptCell uses, so hint and colouring agree.
QString TSipTrunkForm::OptCellHint(int Col, int Row) const
{
    const TSipTrunkOption *o = OptionOfRow(Row);
    if (!o || o->IsDeleted())
        return QString();
    if (Col == ocKey && ValidateOptCell(Col, Row) == vsDuplicate)
        return QStringLiteral("\"%1\" already exists for %2").arg(o->KeyText(), QStringLiteral("Key"));
    if (Col == ocValue && o->Kind() == sokString) {
        TSyntaxErrorInfo err;
        CheckHeaderValue(o->Value(), err);
        return err.Msg;
    }
    return QString();
}

// Compares DBName(), the text BillingLeft sets together with the other two. Numbers are unique
// within the current trunk, and those marked for deletion are not counted.
int TSipTrunkForm::ValidateBillingCell(int Row) const
{
    const TRQObject *n = rqgBilling->RQObjects(Row);
    if (!n || n->IsDeleted())
        return vsNormal;
    if (n->DBName().isEmpty())
        return vsMissing;
    if (!IsInternationalNumber(n->DBName()))
        return vsInvalid;
    for (int i = 0; FCurrent && i < FCurrent->BillingNumbers()->Count(); ++i) {
        const TRQObject *other = FCurrent->BillingNumbers()->GetRQObject(i);
        if (other != n && !other->IsDeleted() && other->DBName() == n->DBName())
            return vsDuplicate;
    }
    return vsNormal;
}

// Checks the form of the number and then looks for a duplicate, before anything is stored. As with
// names, OK reopens the cell with the refused text and Cancel keeps the old one.
void TSipTrunkForm::BillingLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    if (!FCurrent || NewVal == OldVal)
        return;
    TRQObject *n = rqgBilling->RQObjects(Row);
    TSyntaxErrorInfo info;
    QString err;
    if (!CheckInternationalNumber(NewVal, info))
        err = info.Msg;
    for (int i = 0; err.isEmpty() && i < FCurrent->BillingNumbers()->Count(); ++i) {
        const TRQObject *other = FCurrent->BillingNumbers()->GetRQObject(i);
        if (other != n && !other->IsDeleted() && other->DBName() == NewVal)
            err = QStringLiteral("Duplicate %1").arg(QStringLiteral("Billing number").toLower());
    }
    if (!err.isEmpty()) {
        rqgBilling->SetCells(0, Row, OldVal);
        if (AskOkCancel(err)) {
            rqgBilling->Edit(0, Row);
            edtBilling->setText(NewVal);
        }
        return;
    }
    // All three texts must stay equal: the checks read DBName(), while ShowDetails fills the cell
    // from GuiName().
    if (n) {
        n->SetDBName(NewVal);
        n->SetGuiName(NewVal);
        n->SetValue(NewVal);
        n->SetChanged();
    } else {
        n = FCurrent->AddBillingNumber(NewVal);
        Row = rqgBilling->AddRow(n);
    }
    rqgBilling->SetCells(0, Row, NewVal);
    MarkCurrentChanged();
}

// Only OK saves; any other result closes the window without a question. Returning before the base
// call keeps the window open.
void TSipTrunkForm::done(int Result)
{
    if (Result == QDialog::Accepted && FTrunks) {
        // Texts still in an editor or in the memo go to their objects first, otherwise they would
        // be missing both from the test for unsaved trunks and from what is saved.
        for (TRQGridFrame *g : {rqgOpt, rqgBilling, rqgSip})
            g->CommitEditor();
        if (FCurrent && memDescr->isEnabled())
            FCurrent->SetDescription(memDescr->toPlainText());
        bool pending = false;
        for (int i = 0; i < FTrunks->Count(); ++i)
            pending = pending || !FTrunks->GetItem(i)->IsSaved();
        if (pending) {
            // The filter is lifted so that trunks it hides have their rows for saving and for the
            // search after a failure.
            rqgSip->SetFilter(false);
            const TSaveResult saved = rqgSip->SaveObjects(bmBundle, true);
            if (saved.Kind == TSaveResult::srCancelled)
                return;
            if (!saved.Ok()) {
                // After a failure the first trunk still unsaved becomes the current row, so the
                // user sees where to look if the question about discarding is answered with no.
                for (int r = TRQGridFrame::FixedRows(); r < rqgSip->RowCount(); ++r)
                    if (TrunkOfRow(r) && !TrunkOfRow(r)->IsSaved()) {
                        rqgSip->GoToCell(tcName, r);
                        break;
                    }
                if (!AskDiscardChanges(saved.Error))
                    return;
            }
        }
    }
    TStandardForm::done(Result);
}

// Creates the data object once and refreshes it from the three grids at each call, before the base
// class adds its part.
TFormData *TSipTrunkForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TSipTrunkFormData);
    if (auto *my = dynamic_cast<TSipTrunkFormData *>(FormData())) {
        const TRQGridFrame *grids[3] = {rqgSip, rqgOpt, rqgBilling};
        for (int g = 0; g < 3; ++g) {
            my->Widths[g].clear();
            // The last column is left out, as it is elastic and its width follows from the window.
            // The billing grid, with one column, therefore keeps no widths.
            for (int c = 0; c + 1 < grids[g]->ColCount(); ++c)
                my->Widths[g] << grids[g]->ColWidth(c);
            my->ButtonBar[g] = grids[g]->ButtonsMode();
            my->GridLines[g] = grids[g]->Gridlines();
        }
        my->LabelWidth = lblDescr->width();
    }
    return TStandardForm::GetFormData();
}

void TSipTrunkForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // Brings the layout up to date at once, so that the widths measured below are those of the
    // shown window.
    if (QLayout *l = layout())
        l->activate();
    // Kept widths are given while the grids are still small, where the current cell scrolls them sideways:
    // shown, they start at their first column, the last column taking what is left.
    // Without a layout of the administrator's, the details get the width every trunk's options need, the
    // window growing by what they lack (within the screen).
    if (!FLayoutKept && FOptionsWidth > 0)
        QTimer::singleShot(0, this, [this] { WidenForOptions(); });
    // A kept layout: the details as wide as they were (their label's width), the trunks the rest, whatever
    // share of the window the splitter first gave them.
    if (const QList<int> sizes = sptDetails->sizes(); FLayoutKept && FKeptLabelWidth > 0 && sizes.size() == 2) {
        // The label's gap to its kept width is added to the panel. With sizes 800 and 400, a kept
        // width of 350 and a present one of 300, the panel gets 450 and the trunks 750.
        const int total = sizes.at(0) + sizes.at(1);
        const int panel = std::clamp(sizes.at(1) + FKeptLabelWidth - lblDescr->width(), 0, total);
        sptDetails->setSizes({total - panel, panel});
    }
    for (TRQGridFrame *g : {rqgSip, rqgOpt, rqgBilling}) {
        g->Grid()->horizontalScrollBar()->setValue(0);
        g->ResizeElasticColumns(-1);
    }
}

// Called through a timer after showing, when the option grid has its real width. It widens the
// window and then moves the splitter, so that all options fit as far as screen and trunk columns
// allow.
void TSipTrunkForm::WidenForOptions()
{
    const int lack = FOptionsWidth - rqgOpt->Grid()->viewport()->width();
    const QList<int> sizes = sptDetails->sizes();
    if (lack > 0 && sizes.size() == 2) {
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
        // The window grows by the missing width but not beyond the room on its screen; where no
        // screen is known, by all of it.
        const int grow = screen.isValid() ? std::max(0, std::min(lack, RoomOnScreen(this).width() - width())) : lack;
        // Half of the growth goes to the left so that the window stays centred, though not past
        // the left edge of the screen.
        const int left = std::max(screen.isValid() ? screen.left() : x(), x() - grow / 2);
        setGeometry(left, y(), width() + grow, height());
        if (QLayout *l = layout())
            l->activate();
        // The trunks give only what their columns can spare.
        int trunksNeed = 0;
        for (int c = 0; c < rqgSip->ColCount(); ++c)
            trunksNeed += rqgSip->NeededColWidth(c, 0, rqgSip->RowCount() - 1);
        // Measured after the window has grown: what the trunk grid has beyond the needs of its
        // columns, less two pixels.
        const int spare = std::max(0, rqgSip->Grid()->viewport()->width() - trunksNeed - 2);
        const int total = sptDetails->sizes().value(0) + sptDetails->sizes().value(1);
        // sizes dates from before the growth, total from after it. With 860 and 380, 100 missing,
        // 60 grown and 10 to spare, total is 1300 and the limits are 1200, 480 and 450: the panel
        // gets 450 and the trunks keep 850. The first limit leaves the trunks at least 100.
        const int panel = std::min({total - 100, sizes.at(1) + lack, total - sizes.at(0) + spare});
        // The splitter moves only in favour of the options; a smaller result leaves the sizes as
        // they are.
        if (panel > sizes.at(1))
            sptDetails->setSizes({total - panel, panel});
    }
    for (TRQGridFrame *g : {rqgSip, rqgOpt, rqgBilling}) {
        g->Grid()->horizontalScrollBar()->setValue(0);
        g->ResizeElasticColumns(-1);
    }
}

// Restores a kept layout. The base class gets the data first; data of another type ends the call
// there, and the window then counts as having no kept layout.
void TSipTrunkForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TSipTrunkFormData *>(Data);
    if (!my)
        return;
    TRQGridFrame *grids[3] = {rqgSip, rqgOpt, rqgBilling};
    for (int g = 0; g < 3; ++g) {
        // The smaller of the two counts is used, so data kept for another number of columns does
        // no harm, and the elastic last column is left alone. Widths of 0 or less are ignored.
        for (int c = 0; c < std::min<int>(int(my->Widths[g].size()), grids[g]->ColCount() - 1); ++c)
            if (my->Widths[g].at(c) > 0)
                grids[g]->SetColWidth(c, my->Widths[g].at(c));
        grids[g]->SetButtonsMode(TGridButtonsMode(my->ButtonBar[g]));
        grids[g]->SetGridlines(my->GridLines[g]);
    }
    // The minimum keeps the panel from being narrower than it was; showEvent makes the exact
    // adjustment once real sizes are known.
    if (my->LabelWidth > 0)
        lblDescr->setMinimumWidth(my->LabelWidth);
    FKeptLabelWidth = my->LabelWidth;
    // Tells showEvent to follow the kept widths and not to widen the window for the options.
    FLayoutKept = true;
}
