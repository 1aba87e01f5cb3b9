/*
 * Shows a guide record in two tabs, an editable copy and a read-only original, and writes the copy
 * back on closing. The window needs SetOrgArea and SetRecord, then Prepare, which loads the
 * versions and hands them to ShowVersion. The button used is noted in FClosedBy, and closing ends
 * in done, where a result other than cancel must pass CloseQuery. That reads the copy tab into the
 * record and saves it; the caller learns from ClosedBy how the window ended.
 */
#include "agentapp/gui/igrecordform.h"

#include "agentapp/gui/igrecordframe.h"
#include "agentapp/gui/savechanges.h"
#include "agentapp/guide.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "shell/kit/gridframe.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Searches the form's layouts, nested ones too, for the one holding the button; on null the
// constructor leaves the extra buttons out of any row.
QHBoxLayout *IgButtonRow(QWidget *Form, QPushButton *Button)
{
    for (QHBoxLayout *row : Form->findChildren<QHBoxLayout *>())
        if (row->indexOf(Button) >= 0)
            return row;
    return nullptr;
}

} // namespace

TInformationGuideRecordFrm::TInformationGuideRecordFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("InformationGuideRecordFrm"));
    setWindowTitle(QStringLiteral("Record in Information Guide"));
    setMinimumSize(MinWidth, MinHeight);
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    pcRecord = new QTabWidget(pnlMain);
    pcRecord->setObjectName(QStringLiteral("pcRecord"));
    layout->addWidget(pcRecord);
    CopyFrame = new TIGRecordFrame;
    CopyFrame->setObjectName(QStringLiteral("CopyFrame"));
    OrigFrame = new TIGRecordFrame;
    OrigFrame->setObjectName(QStringLiteral("OrigFrame"));
    OrigFrame->SetEditable(false);
    tsCopy = CopyFrame;
    tsOriginal = OrigFrame;
    pcRecord->addTab(tsCopy, QStringLiteral("New record"));
    pcRecord->addTab(tsOriginal, QStringLiteral("Original record"));

    btnRollback = new QPushButton(QStringLiteral("Rollback..."), this);
    btnRollback->setObjectName(QStringLiteral("btnRollback"));
    btnCommit = new QPushButton(QStringLiteral("Confirm..."), this);
    btnCommit->setObjectName(QStringLiteral("btnCommit"));
    if (QHBoxLayout *row = IgButtonRow(this, btnOK)) {
        // Each insert pushes the button found there to the right, giving the order Rollback,
        // Confirm, OK.
        row->insertWidget(row->indexOf(btnOK), btnCommit);
        row->insertWidget(row->indexOf(btnCommit), btnRollback);
    }
    for (QPushButton *b : {btnRollback, btnCommit}) {
        b->setMinimumSize(75, 25);
        b->setAutoDefault(false);
        b->hide();
    }
    connect(btnRollback, &QPushButton::clicked, this, [this] {
        FClosedBy = cbRollback;
        done(ModalResultOk);
    });
    // Marking the copy modified takes CloseQuery past its exit for unchanged records, so Confirm
    // saves even when nothing was typed. A deleted record is not marked.
    connect(btnCommit, &QPushButton::clicked, this, [this] {
        FClosedBy = cbConfirm;
        // A pending edit is saved before it is confirmed.
        if (FRecord && FRecord->State() != grsDeleted)
            CopyFrame->MarkModified();
        done(ModalResultOk);
    });
    SetClickHandler(btnOK, [this] { FClosedBy = cbOK; });
    SetClickHandler(btnCancel, [this] { FClosedBy = cbCancel; });
    resize(620, 480);
}

void TInformationGuideRecordFrm::SetMaxTextLength(int Value)
{
    CopyFrame->SetMaxTextLength(Value);
    OrigFrame->SetMaxTextLength(Value);
}

void TInformationGuideRecordFrm::ShowRollback(bool Enabled)
{
    btnRollback->show();
    btnRollback->setEnabled(Enabled);
}

void TInformationGuideRecordFrm::ShowCommit()
{
    btnCommit->show();
}

// Fills one tab. The order matters: ClearKeys drops the old keys, AddKey gives each key the next
// grid, and SetValues then fills the grid with that index. ClearModified comes last so that only
// later edits count as changes.
void TInformationGuideRecordFrm::ShowVersion(TIGRecordFrame *Frame, const TGuideRecord &Version, bool Editable,
                                             const TRQObjectList &Keys)
{
    Frame->SetTitle(Version.Title());
    Frame->SetText(Version.Text());
    Frame->SetEditable(Editable);
    Frame->ClearKeys();
    const int count = std::min(Keys.Count(), TIGRecordFrame::MaxGrids);
    Frame->SetKeyCount(count);
    for (int i = 0; i < count; ++i) {
        const auto *key = static_cast<const TUdata *>(Keys.GetRQObject(i));
        Frame->AddKey(*key);
        QStringList values;
        // The record's Keys list can hold values of several versions, so only those with this
        // key's name and this version's state are taken.
        for (TRQObject *o : FRecord->Keys()) {
            const auto *value = static_cast<const TGuideRecordKey *>(o);
            if (value->Key() != key->DBName() || value->State() != Version.State())
                continue;
            // Values from a set are stored by DBName but shown by GuiName; one not found in the
            // set is shown as stored.
            QString shown = value->KeyValue();
            if (key->HasValueSet())
                for (const TRQObject *v : *key->ValueList())
                    if (v->DBName() == value->KeyValue())
                        shown = v->GuiName();
            values << shown;
        }
        Frame->SetValues(i, values);
    }
    Frame->ClearModified();
}

bool TInformationGuideRecordFrm::Prepare(const TRQObjectList &Keys)
{
    pcRecord->setCurrentWidget(tsCopy);
    pcRecord->setTabVisible(pcRecord->indexOf(tsOriginal), false);
    if (!FRecord)
        return false;
    const auto caption = [this](QWidget *Tab, const QString &Text) { pcRecord->setTabText(pcRecord->indexOf(Tab), Text); };
    // A record without an id has no versions to load, so an empty one in state grsNew is shown.
    if (FRecord->Id() <= 0) {
        TGuideRecord blank(0, FRecord->GuideId(), QString(), QString(), grsNew, FOrgArea);
        ShowVersion(CopyFrame, blank, true, Keys);
        caption(tsCopy, QStringLiteral("New record"));
        return true;
    }
    TGuideRecordList versions(FRecord->GuideId(), FRecord->Id());
    versions.FillFromDB(FOrgArea);
    if (versions.Count() > 0)
        FRecord->Keys().FillFromDB(FOrgArea, FRecord->Id());
    if (versions.Count() == 0) {
        FRecord->SetState(grsDestroyed);
        return false;
    }
    // A single version in state grsNew or grsDeleted fills just the copy tab; in another state it
    // fills both, so the user edits beside the unchanged text.
    if (versions.Count() == 1) {
        const TGuideRecord &only = *versions.GetItem(0);
        FRecord->SetState(only.State());
        ShowVersion(CopyFrame, only, true, Keys);
        if (only.State() == grsNew || only.State() == grsDeleted) {
            caption(tsCopy, only.State() == grsNew ? QStringLiteral("New record") : QStringLiteral("Deleted record"));
        } else {
            caption(tsCopy, QStringLiteral("Updated record"));
            caption(tsOriginal, QStringLiteral("Original record"));
            pcRecord->setTabVisible(pcRecord->indexOf(tsOriginal), true);
            ShowVersion(OrigFrame, only, false, Keys);
        }
    } else {
        caption(tsCopy, QStringLiteral("Updated record"));
        caption(tsOriginal, QStringLiteral("Original record"));
        pcRecord->setTabVisible(pcRecord->indexOf(tsOriginal), true);
        // With several versions the grsUpdated one becomes the editable copy and gives FRecord its
        // state; the others go to the original tab.
        for (int i = 0; i < versions.Count(); ++i) {
            const TGuideRecord &version = *versions.GetItem(i);
            if (version.State() == grsUpdated) {
                FRecord->SetState(version.State());
                ShowVersion(CopyFrame, version, true, Keys);
            } else {
                ShowVersion(OrigFrame, version, false, Keys);
            }
        }
    }
    // Freed only now, because the references above point into the list.
    versions.FreeObjects();
    pcRecord->setCurrentWidget(tsCopy);
    return true;
}

bool TInformationGuideRecordFrm::Fail(const QString &Reason)
{
    ShowSaveFailed(Reason);
    return false;
}

// Returns true without saving when the copy is unmodified and has a title; an empty title goes on
// to the check below and is refused.
bool TInformationGuideRecordFrm::CloseQuery()
{
    if (!FRecord || (!CopyFrame->Modified() && !CopyFrame->Title().isEmpty()))
        return true;
    // Open cell editors are committed so that Values returns what was typed last.
    for (int i = 0; i < TIGRecordFrame::MaxGrids; ++i)
        CopyFrame->GridFrames(i)->CommitEditor();
    if (CopyFrame->Title().isEmpty())
        return Fail(QStringLiteral("Title missing"));
    // The list is rebuilt from the grids, so values from an earlier load or try are not added
    // twice.
    FRecord->Keys().FreeObjects();
    for (int i = 0; i < CopyFrame->KeyCount(); ++i) {
        const TCategory *key = CopyFrame->Key(i);
        if (!key)
            continue;
        // Turns the shown text back into the stored DBName: with a set entry of DBName 1 and
        // GuiName North, a shown North is stored as 1. Free text, or text outside the set, is
        // stored as it is.
        for (const QString &shown : CopyFrame->Values(i)) {
            QString value = shown;
            if (key->HasValueSet())
                for (const TRQObject *v : *key->ValueList())
                    if (v->GuiName() == shown)
                        value = v->DBName();
            FRecord->Keys().Add(new TGuideRecordKey(key->DBName(), key->GuiName(), value, shown, FRecord->State()));
        }
    }
    if (FRecord->Keys().Count() == 0)
        return Fail(QStringLiteral("Search values missing"));
    FRecord->SetGuiName(CopyFrame->Title());
    FRecord->SetText(CopyFrame->Text());
    try {
        if (FRecord->IsNew())
            FRecord->AddToDB();
        else
            FRecord->ChangeInDB();
    } catch (const ERQException &e) {
        return Fail(e.Message());
    }
    return true;
}

void TInformationGuideRecordFrm::done(int Result)
{
    if (IsCancelResult(Result)) {
        if (FClosedBy == cbNone)
            FClosedBy = cbCancel;
    } else {
        if (FClosedBy == cbNone)
            FClosedBy = cbOK;
        // A refused close forgets its button; otherwise a later close that notes none would still
        // report, say, cbConfirm.
        if (!CloseQuery()) {
            FClosedBy = cbNone;
            return;
        }
    }
    TStandardForm::done(Result);
}
