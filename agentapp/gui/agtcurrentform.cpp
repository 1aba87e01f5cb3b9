/*
 * Edits which contact-data key each contact type shows at each position, and how wide each
 * position's column is, for one organisation area. FList holds the configuration, FBinding shows
 * it as grid rows, and the single combo box cbKey serves all position cells. A chosen key goes
 * into FList at once, while dragged widths stay in the grid until Save copies them, so Modified
 * looks at both a mark and the widths. The grid and the binding point into FList and must let go
 * of it before it is replaced or destroyed.
 */
#include "agtcurrentform.h"

#include "agentapp/currentcontacts.h"
#include "agentapp/gui/savechanges.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The cast is unchecked: Obj must be a row object that came from FList. It also drops const,
// because the column callbacks hand rows over as const references.
TCurrentContactType *AcEntry(const TRQObject &Obj)
{
    return static_cast<TCurrentContactType *>(const_cast<TRQObject *>(&Obj));
}

// A missing key and the empty-position marker both give empty text, which equals the first item of
// cbKey.
QString AcKeyText(const TRQObject *Key)
{
    return !Key || IsEmptyPosition(Key) ? QString() : UdataGuiText(Key);
}

} // namespace

TAgtCurrentFrm::TAgtCurrentFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("AgtCurrentFrm"));
    // The ampersand marks a menu shortcut and has no use in a window title, so it is removed.
    setWindowTitle(QStringLiteral("C&urrent contacts list in Quor Agent").remove(QLatin1Char('&')));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    cggCurrent = new TRQGridFrame(pnlMain);
    // Its column widths are the layout the agents' clients get: only the administrator sizes them.
    cggCurrent->SetWidenOnEdit(false);
    cggCurrent->setObjectName(QStringLiteral("cggCurrent"));
    layout->addWidget(cggCurrent, 1);
    auto *bottom = new QHBoxLayout;
    lblWidthHelp = new QLabel(QStringLiteral("To set width of columns, drag the column delimiter"), pnlMain);
    lblWidthHelp->setObjectName(QStringLiteral("lblWidthHelp"));
    btnAdd = new QPushButton(QStringLiteral("Add column"), pnlMain);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    bottom->addWidget(lblWidthHelp, 1);
    bottom->addWidget(btnAdd);
    layout->addLayout(bottom);

    cbKey = new QComboBox(cggCurrent);
    cbKey->setObjectName(QStringLiteral("cbKey"));
    cbKey->hide();
    FBinding = new TListEditor(cggCurrent);
    FBinding->FreeObject = [](TRQObject *) {}; // the list frees its entries
    // The rows are the configuration's contact types, so the user may change their keys but not
    // remove them.
    FBinding->CanDelete = [](const TRQObject &) { return false; };
    FBinding->OnChanged = [this] { FMarked = true; };

    // Asking happens before the area changes, while FList still belongs to the old one; LoadArea
    // then replaces it.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = AskSave(); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddColumn(); });
    SetClickHandler(btnOK, [this] {
        // An editor still open holds a value FList does not have yet; it must be written before
        // Modified is asked.
        cggCurrent->CommitEditor();
        if (!Modified())
            return;
        QString error;
        if (Save(error))
            return;
        ShowSaveFailed(error);
        // The result is set back to 0 so that a refused save does not end the window as accepted.
        SetModalResult(0);
    });
    LoadArea();
    resize(760, 400);
}

TAgtCurrentFrm::~TAgtCurrentFrm()
{
    // FList is destroyed right after this body, but the grid and the binding are child objects
    // that go later with the base class, so they drop their pointers here.
    cggCurrent->HideEditor();
    cggCurrent->Clear();
    FBinding->SetList(nullptr);
}

void TAgtCurrentFrm::SetUpColumns()
{
    std::vector<TEditorColumn> columns;
    columns.push_back(ReadOnlyColumn(QStringLiteral("Contact type"), [](const TRQObject &o) { return o.DisplayText(); }));
    // Column 0 is the contact type, so position p is always grid column p. The width methods and
    // FillKeyBox rely on this. The callbacks capture p by value because they outlive the loop.
    for (int p = 1; p <= FList->PositionCount(); ++p) {
        TEditorColumn c;
        c.Caption = QString();
        c.Text = [p](const TRQObject &o) { return AcKeyText(AcEntry(o)->KeyAt(p)); };
        c.Write = [p](TRQObject &o, const QString &Value) { AcEntry(o)->PutChosen(p, Value); };
        c.Editor = cbKey;
        columns.push_back(std::move(c));
    }
    FBinding->SetColumns(std::move(columns));
    // Opening cbKey: the entry's available keys by display text, the empty entry first, and the cell's key.
    const TCellEditEvent bindingEditor = cggCurrent->OnEditCell();
    // The binding's handler runs first because it picks the editor for the cell; only then is it
    // known whether cbKey is the one to fill.
    cggCurrent->SetOnEditCell([this, bindingEditor](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        if (bindingEditor)
            bindingEditor(Sender, ACol, ARow, Editor);
        if (Editor == cbKey)
            FillKeyBox(ACol, ARow);
    });
}

void TAgtCurrentFrm::FillKeyBox(int ACol, int ARow)
{
    // With keys A and C available and B in the cell, the box offers the empty entry, A, B and C. A
    // row without an object offers the empty entry alone.
    QStringList texts;
    if (TRQObject *obj = cggCurrent->RQObjects(ARow)) {
        TCurrentContactType *entry = AcEntry(*obj);
        for (const TRQObject *k : entry->Available())
            if (!IsEmptyPosition(k))
                texts << AcKeyText(k);
        // The key of the cell is free while the choice is open.
        if (!IsEmptyPosition(entry->KeyAt(ACol)))
            texts << AcKeyText(entry->KeyAt(ACol));
    }
    std::sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    // Signals are blocked so that refilling the box is not taken for a choice by the user.
    const QSignalBlocker block(cbKey);
    cbKey->clear();
    cbKey->addItem(QString());
    cbKey->addItems(texts);
}

void TAgtCurrentFrm::LoadArea()
{
    // The order matters: the grid and the binding release the old entries before the assignment to
    // FList frees them, and the columns are built afterwards because their number comes from the
    // new list.
    cggCurrent->HideEditor();
    cggCurrent->BeginUpdate();
    cggCurrent->Clear();
    FBinding->SetList(nullptr);
    FList = std::make_unique<TFieldList>(AreaFilter->OrgArea());
    SetUpColumns();
    FBinding->SetList(FList.get());
    FBinding->Fill(true);
    cggCurrent->EndUpdate(true);
    cggCurrent->FitColumn(0, true, true);
    ApplyWidths();
    btnAdd->setEnabled(FList->PositionCount() < MaxPositions);
    // Cleared last, so that nothing done while filling counts as a change by the user.
    FMarked = false;
}

void TAgtCurrentFrm::ApplyWidths()
{
    // The second condition stops at the columns the grid really has, should the list hold more
    // positions.
    for (int p = 1; p <= FList->PositionCount() && p < cggCurrent->ColCount(); ++p)
        cggCurrent->SetColWidth(p, std::max(MinShownWidth, FList->GetWidth(p)));
}

void TAgtCurrentFrm::setVisible(bool Visible)
{
    // The first show fits the grids to their contents; the widths here are the configuration's.
    const bool first = Visible && !isVisible() && !FShown;
    TStandardForm::setVisible(Visible);
    if (first) {
        // Set once, so hiding and showing the window again keeps widths the user has dragged. A
        // marked form is left alone on the first show too.
        FShown = true;
        if (!FMarked)
            ApplyWidths();
    }
}

void TAgtCurrentFrm::AddColumn()
{
    if (FList->PositionCount() >= MaxPositions)
        return;
    cggCurrent->CommitEditor();
    // Rebuilding the columns would lose widths dragged but not saved, so they are noted here and
    // put back below.
    QList<int> widths;
    for (int p = 0; p < cggCurrent->ColCount(); ++p)
        widths << cggCurrent->ColWidth(p);
    FList->AddPosition(0);
    cggCurrent->BeginUpdate();
    SetUpColumns();
    FBinding->Refresh();
    cggCurrent->EndUpdate(true);
    for (int p = 0; p < widths.size(); ++p)
        cggCurrent->SetColWidth(p, widths.at(p));
    // The position count is now also the new column's index. With widths 120, 80 and 60 before,
    // the new column 3 gets 60; the 90 applies only to a grid that had no columns.
    cggCurrent->SetColWidth(FList->PositionCount(), widths.isEmpty() ? 90 : widths.last());
    btnAdd->setEnabled(FList->PositionCount() < MaxPositions);
    // Adding a position is a change in itself, even if no key is ever chosen in it.
    FMarked = true;
}

bool TAgtCurrentFrm::Modified() const
{
    if (FMarked)
        return true;
    // Column 0 is left out because the configuration stores widths for positions only.
    for (int p = 1; p <= FList->PositionCount() && p < cggCurrent->ColCount(); ++p)
        if (FList->GetWidth(p) != cggCurrent->ColWidth(p))
            return true;
    return false;
}

bool TAgtCurrentFrm::Save(QString &Error)
{
    cggCurrent->CommitEditor();
    for (int p = 1; p <= FList->PositionCount() && p < cggCurrent->ColCount(); ++p)
        FList->SetWidth(p, cggCurrent->ColWidth(p));
    // Errors become text for the caller to show, and the mark stays set when the save fails. The
    // database handler adds the parameters on a second line when there are any.
    try {
        FList->SaveToDB();
    } catch (const ERQDatabaseException &e) {
        // The refused call's parameters tell which key or column it was.
        Error = e.ParamText().isEmpty() ? e.Message() : e.Message() + QLatin1Char('\n') + e.ParamText();
        return false;
    } catch (const ERQException &e) {
        Error = e.Message();
        return false;
    }
    FMarked = false;
    return true;
}

bool TAgtCurrentFrm::AskSave()
{
    cggCurrent->CommitEditor();
    if (!Modified())
        return true;
    // The area may change only if this returns true.
    return AskSaveChanges([this](QString &Error) { return Save(Error); });
}
