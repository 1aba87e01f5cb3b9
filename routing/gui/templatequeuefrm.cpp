/*
 * Shows the template queues and waiting lists in an editable grid and writes each edit to the
 * database as soon as it is made. The constructor builds the editors and columns; the rows come
 * with the first show event through LoadTemplates. A column's Write changes the template object
 * and hands it to SaveTemplate, which saves it and redraws its row. FList owns the templates while
 * the grid and Binding work on them, so the rows have to be cleared before the list is replaced or
 * destroyed. Closing through done commits the open editor and tries unsaved rows again.
 */
#include "templatequeuefrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "domainicongrid.h"
#include "model/domain.h"
#include "model/services.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>

namespace {

// The template of this name keeps its priority and weight locked, whatever its other settings.
const QString TqCampaignDialTemplate = QStringLiteral("ag_callcampdial");

// The cast is unchecked and holds only for TDynamicDomain objects; the column functions rely on
// Binding being filled from a TDynamicDomainList.
TDynamicDomain &TqTemplate(TRQObject &Obj)
{
    return static_cast<TDynamicDomain &>(Obj);
}

const TDynamicDomain &TqTemplate(const TRQObject &Obj)
{
    return static_cast<const TDynamicDomain &>(Obj);
}

// The position in this list is the announce type that is stored: "Flash" is 1 and "Dialogue" is 2.
// Reordering the texts would change the meaning of saved values and of the priority column's lock.
const QStringList &TqAnnounceTexts()
{
    static const QStringList texts{QStringLiteral("None"), QStringLiteral("Flash"), QStringLiteral("Dialogue")};
    return texts;
}

// Decides both whether the weight is shown and whether it can be edited, so a locked weight
// appears as an empty cell.
bool TqWeightEditable(const TDynamicDomain &T)
{
    return !T.IsPull() && T.DBName() != TqCampaignDialTemplate;
}

// A typed whole number above 0 that differs from Current goes to Set; anything else is ignored.
bool TqTakeNumber(const QString &Text, int Current, const std::function<void(int)> &Set)
{
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    // With Current 5, " 7 " calls Set(7) and returns true, while "5", "0", "abc" and a number too
    // large for int return false, so the caller saves nothing.
    if (!ok || value <= 0 || value == Current)
        return false;
    Set(value);
    return true;
}

} // namespace

TDynDomainFrm::TDynDomainFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("DynDomainFrm"));
    setWindowTitle(QStringLiteral("Template queues and waiting lists"));
    auto *layout = new QVBoxLayout(pnlMain);
    rqgDn = new TDomainIconGrid(pnlMain, tqcService);
    rqgDn->setObjectName(QStringLiteral("rqgDn"));
    layout->addWidget(rqgDn, 1);

    edtGuiDesc = new QLineEdit(rqgDn);
    edtGuiDesc->setObjectName(QStringLiteral("edtGuiDesc"));
    edtGuiDesc->setMaxLength(30);
    cbSortAlg = new QComboBox(rqgDn);
    cbSortAlg->setObjectName(QStringLiteral("cbSortAlg"));
    // The sorting orders are read once per window; the combo box isn't refilled by LoadTemplates.
    FSortAlgs = TDomainSortAlgList::CreateFromDB();
    cbSortAlg->addItems(FSortAlgs);
    cbAnnounce = new QComboBox(rqgDn);
    cbAnnounce->setObjectName(QStringLiteral("cbAnnounce"));
    for (int i = 0; i < TqAnnounceTexts().size(); ++i)
        cbAnnounce->addItem(TqAnnounceTexts().at(i), i);
    sedPrio = new TSpinEdit(rqgDn);
    sedPrio->setObjectName(QStringLiteral("sedPrio"));
    sedPrio->SetMinValue(1);
    sedPrio->SetMaxValue(9);
    sedWeight = new TSpinEdit(rqgDn);
    sedWeight->setObjectName(QStringLiteral("sedWeight"));
    sedWeight->SetMinValue(1);
    sedWeight->SetMaxValue(10000);
    // As children of the grid, the editors would appear together with it unless hidden explicitly.
    for (QWidget *w : std::initializer_list<QWidget *>{edtGuiDesc, cbSortAlg, cbAnnounce, sedPrio, sedWeight})
        w->hide();

    Binding = new TListEditor(rqgDn);
    TEditorColumn service = ReadOnlyColumn(QStringLiteral("Service"), [](const TRQObject &o) {
        return TRQObject::SafeGuiName(TqTemplate(o).Service());
    });
    service.Align = Qt::AlignCenter;
    TEditorColumn kind = ReadOnlyColumn(QStringLiteral("Template"), [](const TRQObject &o) {
        return TemplateKindText(TqTemplate(o).DynamicDomain());
    });
    TEditorColumn name = GuiNameColumn(QStringLiteral("Queue or waiting list"));
    name.Editor = edtGuiDesc;
    name.Write = [this](TRQObject &o, const QString &v) {
        o.SetGuiName(v);
        SaveTemplate(&TqTemplate(o));
    };
    TEditorColumn sortAlg;
    sortAlg.Caption = QStringLiteral("Sorting order");
    sortAlg.Editor = cbSortAlg;
    // A pull template shows no sorting order, and CanEdit below locks the cell on the same
    // condition.
    sortAlg.Text = [](const TRQObject &o) { return TqTemplate(o).IsPull() ? QString() : TqTemplate(o).SortAlg(); };
    sortAlg.CanEdit = [](const TRQObject &o) { return !TqTemplate(o).IsPull(); };
    sortAlg.Write = [this](TRQObject &o, const QString &v) {
        TqTemplate(o).SetSortAlg(v);
        SaveTemplate(&TqTemplate(o));
    };
    TEditorColumn announce;
    announce.Caption = QStringLiteral("Announce");
    announce.Editor = cbAnnounce;
    announce.Text = [](const TRQObject &o) {
        const int type = TqTemplate(o).AnnounceType();
        // A type outside the list, such as 3, takes its text from the template itself instead of
        // indexing past the end.
        return type >= 0 && type < TqAnnounceTexts().size() ? TqAnnounceTexts().at(type)
                                                            : TqTemplate(o).AnnounceTypeText();
    };
    announce.Write = [this](TRQObject &o, const QString &v) {
        const int type = int(TqAnnounceTexts().indexOf(v));
        // An unknown text gives -1 and is dropped; choosing the current type again causes no save.
        if (type < 0 || type == TqTemplate(o).AnnounceType())
            return;
        TqTemplate(o).SetAnnounceType(type);
        SaveTemplate(&TqTemplate(o));
    };
    TEditorColumn prio;
    prio.Caption = QStringLiteral("Prio");
    prio.Editor = sedPrio;
    prio.Align = Qt::AlignRight;
    prio.Text = [](const TRQObject &o) { return QString::number(TqTemplate(o).GetPrio()); };
    prio.CanEdit = [](const TRQObject &o) {
        const TDynamicDomain &t = TqTemplate(o);
        // Announce types 1 and 2, Flash and Dialogue, lock the priority; the number stays visible,
        // unlike a locked weight.
        return t.DBName() != TqCampaignDialTemplate && t.AnnounceType() != 1 && t.AnnounceType() != 2;
    };
    prio.Write = [this](TRQObject &o, const QString &v) {
        if (TqTakeNumber(v, TqTemplate(o).GetPrio(), [&o](int n) { TqTemplate(o).SetPrio(n); }))
            SaveTemplate(&TqTemplate(o));
    };
    TEditorColumn weight;
    weight.Caption = QStringLiteral("Weight");
    weight.Editor = sedWeight;
    weight.Align = Qt::AlignRight;
    weight.Text = [](const TRQObject &o) {
        return TqWeightEditable(TqTemplate(o)) ? QString::number(TqTemplate(o).GetWeightFactor()) : QString();
    };
    weight.CanEdit = [](const TRQObject &o) { return TqWeightEditable(TqTemplate(o)); };
    weight.Write = [this](TRQObject &o, const QString &v) {
        if (TqTakeNumber(v, TqTemplate(o).GetWeightFactor(), [&o](int n) { TqTemplate(o).SetWeightFactor(n); }))
            SaveTemplate(&TqTemplate(o));
    };
    TEditorColumn shortName = ReadOnlyColumn(QStringLiteral("Short name"), [](const TRQObject &o) { return o.DBName(); });
    shortName.Elastic = 1;
    Binding->SetColumns({service, kind, name, sortAlg, announce, prio, weight, shortName});
    // The spin edits' own Enter and Escape, seen before the grid's keys of its editors.
    sedPrio->installEventFilter(this);
    sedWeight->installEventFilter(this);
    rqgDn->SetShowObjectState(false);
    // The state colours tell nothing here: every edit is written at once.
}

// The body runs before FList is destroyed, and the grid widget itself goes later still with its
// parent. Emptying it here keeps its rows from pointing at deleted templates.
TDynDomainFrm::~TDynDomainFrm()
{
    rqgDn->HideEditor();
    rqgDn->Clear();
}

// Only these two domain names have a text; for others the Template cell stays empty.
QString TDynDomainFrm::TemplateKindText(const QString &DynamicDomain)
{
    if (DynamicDomain == QLatin1String("agents"))
        return QStringLiteral("Personal");
    if (DynamicDomain == QLatin1String("default"))
        return QStringLiteral("Routing missing");
    return QString();
}

void TDynDomainFrm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // The flag limits loading to the first show event, so a later one, as after minimising,
    // doesn't replace the list.
    if (!FLoaded) {
        FLoaded = true;
        LoadTemplates();
    }
}

void TDynDomainFrm::LoadTemplates()
{
    rqgDn->BeginUpdate();
    // Assigning FList deletes the previous templates, so the rows that refer to them go first.
    rqgDn->Clear();
    FList = std::make_unique<TDynamicDomainList>();
    Binding->SetList(FList.get());
    Binding->Fill(true);
    rqgDn->EndUpdate(true);
    rqgDn->FitColumns(true, true);
}

// Does nothing for null or an unchanged template. SetSaved is reached only when the database call
// returns; after an exception the template isn't marked as saved here, which lets done try it
// again. The row is refreshed in both cases.
void TDynDomainFrm::SaveTemplate(TDynamicDomain *Template)
{
    if (!Template || !Template->IsChanged())
        return;
    try {
        Template->BatchSaveToDB(nullptr);
        Template->SetSaved();
    } catch (const std::exception &e) {
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), GetExceptionMessage(e));
    }
    Binding->RefreshObject(Template);
}

bool TDynDomainFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Qt calls the filter installed last first, so installing it again at each showing puts it
    // ahead of the grid's. Returning false lets the show event continue.
    if ((Watched == sedPrio || Watched == sedWeight) && Event->type() == QEvent::Show) {
        // The grid watches an editor from its first showing on: this filter moves in front again.
        auto *spin = static_cast<QObject *>(Watched);
        spin->removeEventFilter(this);
        spin->installEventFilter(this);
        return false;
    }
    if ((Watched == sedPrio || Watched == sedWeight) && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // The keypad modifier isn't tested, so Enter on the number pad counts as plain; with
        // Shift, Ctrl or Alt the key passes on.
        const bool plain = (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape)) {
            // All three keys commit the value, Escape included. Returning true ends the event
            // here, so neither the spin edit nor the filters behind this one see the key.
            rqgDn->CommitEditor();
            rqgDn->SetFocus();
            return true;
        }
    }
    return TStandardForm::eventFilter(Watched, Event);
}

void TDynDomainFrm::done(int Result)
{
    // The value still in an open editor must reach its template first, or the save below would
    // miss it.
    rqgDn->CommitEditor();
    // What an edit could not save is tried once more; a failure offers to discard it or to stay.
    const TSaveResult saved = rqgDn->SaveAllRows(1, false);
    // The window stays open, rows intact, when the save was cancelled or the user declines to
    // discard after an error. "Discard" carries on to the clearing below.
    if (!saved.Ok() && (saved.Kind == TSaveResult::srCancelled ||
                        (!saved.Error.isEmpty() && !AskDiscardChanges(saved.Error))))
        return;
    rqgDn->HideEditor();
    rqgDn->Clear();
    Binding->SetList(nullptr);
    TStandardForm::done(Result);
}
