// The user accounts' export: the save dialog with its four blocks, and the rows of the shown users
// handed to the export writer.
#include "agentfrm.h"
#include "saveagentsdlg.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "users/agentexport.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLocale>

using namespace AgentForm;

namespace {

// A time that is zero or below becomes an empty string, so a login that has not taken place gives
// an empty cell instead of a date.
QString AgentExportTime(TDateTime Value)
{
    return Value > 0 ? DateTimeToIsoStr(Value) : QString();
}

} // namespace

// Creates the dialog on first use and hands out the same one afterwards. The form is its parent,
// so Qt deletes it with the form. PrepareExport fills this instance and WriteExport reads the
// choices back from it.
TSaveAgentsDialog *TAgentFrm::ExportDialog()
{
    if (!FExportDialog)
        FExportDialog = new TSaveAgentsDialog(this);
    return FExportDialog;
}

// Takes the captions of the columns whose item lies between diMobID and diCAS, in column order,
// and adds four fixed ones for values read straight from the user. The range test depends on the
// order of the enumerators in TDataItemType. PrepareExport uses the length of the list,
// WriteExport the texts.
QStringList TAgentFrm::OtherDataHeaders() const
{
    QStringList headers;
    for (int c = 0; c < FColItem.size(); ++c)
        if (FColItem.at(c) >= diMobID && FColItem.at(c) <= diCAS)
            headers << Binding->Column(c).Caption;
    headers << QStringLiteral("Last login") << QStringLiteral("Last password change")
            << QStringLiteral("Last login attempt") << QStringLiteral("Attempted logins");
    return headers;
}

// Loads the area's groups and skills and sets the dialog up. It has to run before each
// WriteExport, which takes the groups and skills from FExportGroupSkills and leaves those two
// blocks without items when that is null.
void TAgentFrm::PrepareExport()
{
    // Dropping the old list first leaves the pointer null when there is no area, and the counts
    // below then become 0.
    FExportGroupSkills.reset();
    if (OrgArea())
        FExportGroupSkills.reset(TGroupSkillList::CreateFromDB(OrgArea(), nullptr, false));
    TSaveAgentsDialog *dlg = ExportDialog();
    dlg->setWindowTitle(QStringLiteral("Export"));
    dlg->setDefaultSuffix(QStringLiteral("txt"));
    dlg->setNameFilter(QStringLiteral("Tab separated text") + QStringLiteral(" (*.txt *.TXT)"));
    // The ampersand marks a shortcut letter in the title and has no place in a file name. A window
    // titled "&Users" with the area key "north" proposes "Users_north.txt".
    dlg->selectFile(windowTitle().remove(QLatin1Char('&')) + QLatin1Char('_') + (OrgArea() ? OrgArea()->DBName() : QString()) +
                    QStringLiteral(".txt"));
    // Restores the modes chosen at the last export, which WriteExport keeps in FExportModes.
    for (int b = 0; b < 4; ++b)
        dlg->SetMode(TSaveAgentsDialog::TBlock(b), FExportModes[std::size_t(b)]);
    dlg->SetCount(TSaveAgentsDialog::sbSubAreas, OrgArea() ? OrgArea()->SubAreas().Count() : 0);
    dlg->SetCount(TSaveAgentsDialog::sbGroups, FExportGroupSkills ? FExportGroupSkills->Groups().Count() : 0);
    dlg->SetCount(TSaveAgentsDialog::sbSkills, FExportGroupSkills ? FExportGroupSkills->Skills().Count() : 0);
    dlg->SetCount(TSaveAgentsDialog::sbOther, int(OtherDataHeaders().size()));
}

// Collects captions, blocks and rows as plain strings in a TAgentExport and passes it to
// WriteAgentExport, which supplies the result and the error text. It frees the group and skill
// list at the end, so a second call needs a new PrepareExport.
bool TAgentFrm::WriteExport(const QString &FileName, QString *Error)
{
    TSaveAgentsDialog *dlg = ExportDialog();
    // The modes are stored before anything is written, so they are kept even when the export
    // fails.
    for (int b = 0; b < 4; ++b)
        FExportModes[std::size_t(b)] = dlg->Mode(TSaveAgentsDialog::TBlock(b));
    TAgentExport e;
    e.ExportTime = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    e.AreaName = OrgArea() ? OrgArea()->GuiName() : QString();
    e.SubAreaName = AreaFilter->SubArea() ? AreaFilter->SubArea()->GuiName() : QString();
    e.RoleFilter = cbFilterRole->currentText();
    // The main part runs from the first column through the role. Captions and cells use this same
    // bound, which keeps them aligned; a negative column leaves both empty.
    const int lastMain = ColumnOf(diRole);
    for (int c = 0; c <= lastMain; ++c)
        e.MainCaptions << RQGrid->Captions(c);

    const TRQObjectList *subs = OrgArea() ? &OrgArea()->SubAreas() : nullptr;
    // These are borrowed pointers into FExportGroupSkills, which therefore has to stay alive until
    // the last row is built.
    QList<TRQObject *> groups, skills;
    if (FExportGroupSkills) {
        for (int i = 0; i < FExportGroupSkills->Groups().Count(); ++i)
            groups << FExportGroupSkills->Groups().GetRQObject(i);
        for (int i = 0; i < FExportGroupSkills->Skills().Count(); ++i)
            skills << FExportGroupSkills->Skills().GetRQObject(i);
    }
    auto names = [](const QList<TRQObject *> &Objects) {
        QStringList n;
        for (const TRQObject *o : Objects)
            n << o->GuiName();
        return n;
    };
    QList<TRQObject *> subList;
    for (int i = 0; subs && i < subs->Count(); ++i)
        subList << subs->GetRQObject(i);
    // The index b selects the name here, the entry in items, the mode and the dialog's TBlock
    // alike, so all four must keep the same order.
    const std::array<std::pair<const char *, const char *>, 4> blocks = {
        {{"Subareas", "_subareas"}, {"Groups", "_groups"}, {"Skills", "_skills"}, {"Other configurations", "_other"}}};
    const QList<QStringList> items = {names(subList), names(groups), names(skills), OtherDataHeaders()};
    for (int b = 0; b < 4; ++b) {
        TAgentExportBlock block;
        block.Name = QString::fromLatin1(blocks[std::size_t(b)].first);
        block.Suffix = dlg->Suffix(TSaveAgentsDialog::TBlock(b));
        block.Mode = FExportModes[std::size_t(b)];
        block.Items = items.at(b);
        // True for the blocks whose items are names of sub areas, groups or skills; the last block
        // holds column captions.
        block.QuoteItemsInFile = b < 3;
        e.Blocks << block;
    }
    // Users are taken from the grid's rows, starting after row 0; a row whose object is not a
    // TAgent is skipped.
    for (int r = 1; r < RQGrid->RowCount(); ++r) {
        auto *a = dynamic_cast<TAgent *>(RQGrid->RQObjects(r));
        if (!a)
            continue;
        TAgentExportRow row;
        for (int c = 0; c <= lastMain; ++c)
            row.Main << RQGrid->Cells(c, r);
        // Each block appends one entry to Fields and one to Lists, in the order of e.Blocks.
        // Fields gets a cell for each item, empty when the user lacks it, while Lists gets the
        // held ones. With sub areas A, B and C and a user in A and C, the cells are X, empty, X
        // and the list holds A and C.
        QStringList fields, list;
        // Sub areas.
        for (TRQObject *s : std::as_const(subList)) {
            const bool in = a->SubAreas().Contains(s);
            fields << (in ? QStringLiteral("X") : QString());
            if (in)
                list << AgentExportQuoted(s->GuiName());
        }
        row.Fields << fields;
        row.Lists << list;
        fields.clear();
        list.clear();
        TGroupSkillList &comb = a->SkillComb();
        for (TRQObject *g : std::as_const(groups)) {
            // The groups come from a separately loaded list, so they are matched with the user's
            // own by key and not by pointer.
            const bool in = comb.FindGroup(g->DBName()) != nullptr;
            fields << (in ? QStringLiteral("X") : QString());
            if (in)
                list << AgentExportQuoted(g->GuiName());
        }
        row.Fields << fields;
        row.Lists << list;
        fields.clear();
        list.clear();
        for (TRQObject *s : std::as_const(skills)) {
            // An empty cell means that the user lacks the skill. A held skill "Sales" of level 5
            // gives the cell 5 and the list entry "Sales (5)".
            TSkill *own = comb.FindSkill(s->DBName());
            const int level = own ? comb.LevelOf(own) : 0;
            fields << (own ? QString::number(level) : QString());
            if (own)
                list << AgentExportQuoted(s->GuiName() + QStringLiteral(" (%1)").arg(level));
        }
        row.Fields << fields;
        row.Lists << list;
        // Other data.
        QList<QPair<QString, QString>> pairs = {
            {QStringLiteral("Identity"), a->MobileIdentity()},
            {QStringLiteral("PIN code"), a->MobilePincode()},
            {QStringLiteral("DID code"), a->DidCode()},
            {QStringLiteral("DID number"), a->DidNumber()},
            {QStringLiteral("DID tag"), a->DidTag()},
            {QStringLiteral("Voice mail"), a->AapNumber()},
            {QStringLiteral("Phone number"), a->AapPollNumber()},
            {QStringLiteral("DTMF sequence"), a->AapLoginDTMF()},
            {QStringLiteral("Delay (ms)"), QString::number(a->AapLoginDTMFDelay())},
            {QStringLiteral("Notify"), a->AapNotifyOn() ? QStringLiteral("X") : QString()},
            {QStringLiteral("Chat capacity"), QString::number(a->ParallelChats())},
            {QStringLiteral("Primary queue"), a->PrimaryDomain()},
            {QStringLiteral("Wrapup factor"), QString::number(a->WrapupFactor())},
        };
        // The alias is added under its type name when such a type is set.
        if (!FCasType.isEmpty())
            pairs << QPair<QString, QString>{FCasType, a->ExtIds().GetID(FCasType)};
        pairs << QPair<QString, QString>{QStringLiteral("Last login"), AgentExportTime(a->LastLoginTime())}
              << QPair<QString, QString>{QStringLiteral("Last password change"), AgentExportTime(a->LastPwdChangeTime())}
              << QPair<QString, QString>{QStringLiteral("Last login attempt"), AgentExportTime(a->LastLoginAttempt())}
              << QPair<QString, QString>{QStringLiteral("Attempted logins"), QString::number(a->AttemptedLogins())};
        fields.clear();
        for (const auto &pair : std::as_const(pairs))
            fields << AgentExportQuoted(pair.second);
        row.Fields << fields;
        row.Lists << QStringList{AgentExportPairs(pairs)};
        e.Rows << row;
    }
    const bool ok = WriteAgentExport(e, FileName, Error);
    FExportGroupSkills.reset();
    return ok;
}

// Runs the whole export: prepare, ask for the file, write, and show the error text if writing
// fails. Without users it does nothing.
void TAgentFrm::ExportUsers()
{
    if (!FAgents || FAgents->Count() == 0)
        return;
    // A file dialog can change the working directory of the process, so it is noted here and put
    // back at the end.
    const QString folder = QDir::currentPath();
    PrepareExport();
    TSaveAgentsDialog *dlg = ExportDialog();
    // With this option off, the dialog asks before an existing file is chosen.
    dlg->setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dlg->exec() == QDialog::Accepted && !dlg->selectedFiles().isEmpty()) {
        QString error;
        if (!WriteExport(dlg->selectedFiles().first(), &error))
            RunMessageBox(QMessageBox::Critical, error, QMessageBox::Ok, QMessageBox::Ok);
    }
    // A cancelled dialog never reaches WriteExport, so the list loaded by PrepareExport is freed
    // here. After a write it is already null and this has no effect.
    FExportGroupSkills.reset();
    QDir::setCurrent(folder);
}
