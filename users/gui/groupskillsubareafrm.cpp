/*
 * Creates a group or skill together with its sub areas, or changes the sub areas of a stored one.
 * The public runs go through Run, which fills the controls with Prepare, shows the dialog modally
 * and then decides from FAccepted and FIsNew what to hand back. OK leads to Accept, which checks
 * the input, writes a new object first and its sub areas second. FAvailable and FSelected are the
 * dialog's working lists behind the selection frame; the object's own relation is not touched
 * before Accept, so cancelling without an OK leaves it as it was.
 */
#include "groupskillsubareafrm.h"

#include "gridlayout.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/spinedit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGroupSkillSubAreaFrm::TGroupSkillSubAreaFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("GroupSkillSubAreaFrm"));
    auto *layout = new QVBoxLayout(pnlMain);
    auto *form = new QFormLayout;
    auto *key = new QHBoxLayout;
    edtOrgArea = new QLineEdit(pnlMain);
    edtOrgArea->setObjectName(QStringLiteral("edtOrgArea"));
    // Read-only: the area's key as stored (not cut to the three characters a new key has).
    edtOrgArea->setReadOnly(true);
    edtOrgArea->setAlignment(Qt::AlignRight);
    edtOrgArea->setFixedWidth(ScaleByDPI(40));
    edtDBName = new QLineEdit(pnlMain);
    edtDBName->setObjectName(QStringLiteral("edtDBName"));
    edtDBName->setMaxLength(13);
    key->addWidget(edtOrgArea);
    key->addWidget(edtDBName, 1);
    form->addRow(QStringLiteral("Short name"), key);
    edtGuiName = new QLineEdit(pnlMain);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setMaxLength(30);
    lblGuiName = new QLabel(QStringLiteral("Group"), pnlMain);
    form->addRow(lblGuiName, edtGuiName);
    layout->addLayout(form);
    SelectionList = new TSelectionListFrame(pnlMain);
    SelectionList->setObjectName(QStringLiteral("SelectionList"));
    SelectionList->lblAvailable->setText(QStringLiteral("Available subareas"));
    SelectionList->lblSelected->setText(QStringLiteral("Selected subareas"));
    SelectionList->lblValue->hide();
    SelectionList->sedtValue->hide();
    // The chosen set goes to the object's sub-area relation; the shared sub areas keep their state.
    SelectionList->SetNoTracking(true);
    layout->addWidget(SelectionList, 1);

    connect(edtDBName, &QLineEdit::textEdited, this,
            [this] { FilterEditText(KeyNameChars(), edtDBName, 0, 0, true, CodePageDefault); });
    connect(edtGuiName, &QLineEdit::textEdited, this,
            [this] { FilterEditText(DisplayNameChars(), edtGuiName, 0, 0, true, CodePageDefault); });
    // A refused Accept sets the modal result back to 0, which is what keeps the dialog open for
    // another try.
    SetClickHandler(btnOK, [this] {
        if (!Accept())
            SetModalResult(0);
    });
    FAvailable.SetSorted(true);
    FSelected.SetSorted(true);
    resize(ScaleByDPI(460), ScaleByDPI(360));
}

TGroupSkillSubAreaFrm::~TGroupSkillSubAreaFrm() = default;

void TGroupSkillSubAreaFrm::Prepare(TOrgArea *OrgArea, TGroupSkill *Object, bool IsNew, bool IsGroup)
{
    FOrgArea = OrgArea;
    FObject = Object;
    FIsNew = IsNew;
    FAccepted = false;
    lblGuiName->setText(IsGroup ? QStringLiteral("Group") : QStringLiteral("Skill"));
    if (IsNew)
        setWindowTitle(IsGroup ? QStringLiteral("New group") : QStringLiteral("New skill"));
    else
        setWindowTitle(IsGroup ? QStringLiteral("Change the group's subareas")
                               : QStringLiteral("Change the skill's subareas"));
    const QString areaKey = OrgArea ? OrgArea->DBName() : QString();
    edtOrgArea->setText(areaKey);
    if (IsNew) {
        edtDBName->clear();
        edtGuiName->clear();
    } else {
        // A stored short name contains the area's key, which already stands in edtOrgArea, so its
        // first occurrence is cut out here: with the key "ABC" the name "ABCSALES" is shown as
        // "SALES". An empty key leaves the name whole.
        QString rest = Object->DBName();
        const qsizetype at = rest.indexOf(areaKey);
        if (!areaKey.isEmpty() && at >= 0)
            rest.remove(at, areaKey.size());
        edtDBName->setText(rest);
        edtGuiName->setText(Object->GuiName());
    }
    // Names are given only at creation. For a stored object both fields are locked, and Accept
    // neither checks nor writes them.
    edtDBName->setEnabled(IsNew);
    edtGuiName->setEnabled(IsNew);
    FAvailable.Clear();
    FSelected.Clear();
    // Each sub area of the area lands in exactly one of the two lists, depending on whether the
    // object has it already. Without an area both lists stay empty.
    if (OrgArea)
        for (TRQObject *s : OrgArea->SubAreas()) {
            if (Object->SubAreas().Contains(s))
                FSelected.Add(s);
            else
                FAvailable.Add(s);
        }
    // The frame works on pointers to the dialog's own lists, so they are filled first and shown by
    // UpdateLists last.
    SelectionList->SetAvailableList(&FAvailable);
    SelectionList->SetSelectedList(&FSelected);
    SelectionList->UpdateLists();
}

bool TGroupSkillSubAreaFrm::Accept()
{
    if (FIsNew) {
        // The name is checked in the form in which it is stored, area key included: "ABC" and
        // "SALES" are checked as "ABCSALES".
        const QString key = edtOrgArea->text() + edtDBName->text();
        QString err;
        if (!FObject->CheckDBName(key, err) || !FObject->CheckGuiName(edtGuiName->text(), err)) {
            ShowInfo(err);
            edtDBName->setFocus();
            return false;
        }
        // Two of one area never share a display name, as the import already refuses.
        if (FSiblings)
            for (const TRQObject *o : *FSiblings)
                if (o != FObject && o->GuiName() == edtGuiName->text()) {
                    ShowInfo(QStringLiteral("The name already exists. (\"%1\")").arg(edtGuiName->text()));
                    edtGuiName->setFocus();
                    return false;
                }
    }
    // The user's own entry for the area decides here: unless it covers all sub areas, at least one
    // must be chosen. When no entry is found, an empty choice passes.
    const TOrgArea *own = FOrgArea ? CurrentUser()->FindArea(FOrgArea->DBName()) : nullptr;
    if (own && !own->AllSubAreas() && FSelected.IsEmpty()) {
        ShowInfo(QStringLiteral("Choose subarea membership"));
        return false;
    }
    // The sub areas as they were, to go back to when the save fails.
    const QList<TRQObject *> before = FObject->SubAreas().Objects();
    QList<TRQObject *> chosen;
    for (TRQObject *s : FSelected)
        chosen << s;
    try {
        if (FIsNew) {
            FObject->SetDBName(edtOrgArea->text() + edtDBName->text());
            FObject->SetGuiName(edtGuiName->text());
            FObject->SaveToDB(true); // AGroupAdd, ASkillAdd
            // Cleared as soon as the server has taken the object. If the sub areas then fail, a
            // second OK does not create it again, and Run still hands it to the caller.
            FIsNew = false;
        }
        FObject->SubAreas().SetObjects(chosen);
        if (!FObject->SubAreas().IsSaved()) {
            // A returned text names the operations that failed. It is shown, but the dialog still
            // closes as accepted; an exception is what keeps it open.
            const QString failed = FObject->SaveSubAreas();
            if (!failed.isEmpty())
                ShowInfo(QStringLiteral("The following operations could not be performed: %1").arg(failed));
        }
    } catch (const ERQException &e) {
        // What was not written goes back to the sub areas as they were.
        FObject->SubAreas().SetObjects(before);
        // Marked as saved one by one, so that going back does not itself look like a pending
        // change.
        for (TRQObject *s : before)
            FObject->SubAreas().SetSaved(s);
        ShowInfo(e.Message());
        return false;
    }
    FAccepted = true;
    return true;
}

TGroupSkill *TGroupSkillSubAreaFrm::Run(TOrgArea *OrgArea, TGroupSkill *Object, bool IsNew, bool IsGroup)
{
    Prepare(OrgArea, Object, IsNew, IsGroup);
    // The result of exec is not needed, because done clears FAccepted when the dialog closes with
    // something other than OK.
    exec();
    // A new object the server took is the caller's even when its sub areas then failed.
    return FAccepted || (IsNew && !FIsNew) ? Object : nullptr;
}

TGroup *TGroupSkillSubAreaFrm::NewGroup(TOrgArea *OrgArea)
{
    // The new object belongs to this method until Run returns it. On null it is deleted here,
    // otherwise it passes to the caller.
    auto *group = new TGroup(QString(), OrgArea, QString(), true);
    if (!Run(OrgArea, group, true, true)) {
        delete group;
        return nullptr;
    }
    return group;
}

TSkill *TGroupSkillSubAreaFrm::NewSkill(TOrgArea *OrgArea)
{
    auto *skill = new TSkill(QString(), OrgArea, QString(), true);
    if (!Run(OrgArea, skill, true, false)) {
        delete skill;
        return nullptr;
    }
    return skill;
}

bool TGroupSkillSubAreaFrm::ChangeGroupSubAreas(TOrgArea *OrgArea, TGroupSkill *Group)
{
    return Run(OrgArea, Group, false, true) != nullptr;
}

bool TGroupSkillSubAreaFrm::ChangeSkillSubAreas(TOrgArea *OrgArea, TGroupSkill *Skill)
{
    return Run(OrgArea, Skill, false, false) != nullptr;
}

void TGroupSkillSubAreaFrm::done(int Result)
{
    // Cleared before the base class closes the dialog, so that Run sees a cancelled dialog as not
    // accepted.
    if (!IsOkResult(Result))
        FAccepted = false;
    TStandardForm::done(Result);
}
