#include "orgareafrm.h"

#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNewAreaName = QStringLiteral("Organisation area");

TOrgArea *AsArea(TRQObject *Obj)
{
    return static_cast<TOrgArea *>(Obj);
}

} // namespace

TOrgAreaFrm::TOrgAreaFrm(QWidget *Owner, TRQObjectList *Areas)
    : TStandardForm(Owner), FAreas(Areas), FSessionList(Areas == nullptr)
{
    if (!FAreas)
        FAreas = &CurrentUser()->Areas();
    setObjectName(QStringLiteral("OrgAreaFrm"));
    setWindowTitle(QStringLiteral("Organisation areas"));

    auto *layout = new QVBoxLayout(pnlMain);
    Grid = new TRQGridFrame(pnlMain);
    Grid->setObjectName(QStringLiteral("rqgOrgArea"));
    layout->addWidget(Grid, 1);
    auto *buttons = new QHBoxLayout;
    btnDuplicate = new QPushButton(QStringLiteral("Copy"), pnlMain);
    btnDuplicate->setObjectName(QStringLiteral("btnDuplicate"));
    btnApply = new QPushButton(QStringLiteral("Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    buttons->addWidget(btnDuplicate);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    layout->addLayout(buttons);

    Binding = new TListEditor(Grid);
    Binding->CreateObject = [this] { return CreateArea(); };
    Binding->FreeObject = [this](TRQObject *Obj) {
        if (FSessionList)
            CurrentUser()->RemoveArea(AsArea(Obj));
        delete Obj;
    };
    TEditorColumn shortName = DBNameColumn(QStringLiteral("Short name"));
    shortName.Required = true;
    shortName.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) {
        if (!Obj.CheckDBName(Value, Err))
            return false;
        for (TRQObject *o : *FAreas)
            if (o != &Obj && !o->IsDeleted() && o->DBName().compare(Value, Qt::CaseInsensitive) == 0) {
                Err = QStringLiteral("The short name \"%1\" is already in use.").arg(Value);
                return false;
            }
        return true;
    };
    TEditorColumn name = GuiNameColumn(QStringLiteral("Name"));
    name.Elastic = 1;
    Binding->SetColumns({shortName, name});
    Binding->SetList(FAreas);
    Binding->OnChanged = [this] { btnApply->setEnabled(Binding->Modified()); };
    Binding->Fill(true);
    btnApply->setEnabled(false);

    SetClickHandler(btnDuplicate, [this] { GridDuplicate(); });
    SetClickHandler(btnApply, [this] { SaveChanges(); });
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges())
            SetModalResult(0);
    });
}

TOrgAreaFrm::~TOrgAreaFrm()
{
    Grid->HideEditor();
    Grid->Clear();
}

QString TOrgAreaFrm::UniqueGuiName(const QString &Base) const
{
    auto used = [this](const QString &Name) {
        for (TRQObject *o : *FAreas)
            if (!o->IsDeleted() && o->GuiName().compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString name = Base;
    for (int i = 1; used(name); ++i)
        name = Base + QStringLiteral("(%1)").arg(i);
    return name;
}

TOrgArea *TOrgAreaFrm::CreateArea(const TOrgArea *Template)
{
    const QString base = Template ? Template->GuiName() + QStringLiteral("_Copy") : kNewAreaName;
    auto *area = new TOrgArea(QString(), UniqueGuiName(base), true);
    if (Template) {
        area->SetAllSubAreas(Template->AllSubAreas());
        area->SetValue(Template->DBName()); // the area's settings are copied from the template
    }
    return area;
}

TOrgArea *TOrgAreaFrm::GridDuplicate()
{
    auto *current = AsArea(Grid->RQObjects(Grid->Row()));
    if (!current || current->IsNew())
        return nullptr;
    TOrgArea *copy = CreateArea(current);
    FAreas->Add(copy);
    const int row = Binding->AddObject(copy);
    Grid->SelectCell(oacShortName, row);
    btnApply->setEnabled(true);
    return copy;
}

bool TOrgAreaFrm::SaveChanges()
{
    const bool ok = Binding->Apply();
    if (ok)
        FSaved = true;
    btnApply->setEnabled(Binding->Modified());
    return ok;
}

void TOrgAreaFrm::done(int Result)
{
    if (IsCancelResult(Result) && !Binding->CanClose())
        return;
    Grid->HideEditor();
    Grid->Clear();
    // Whatever was left unsaved (a new area, a delete mark) must not stay in the session's areas.
    if (FSessionList && Binding->Modified())
        CurrentUser()->ReloadAreas();
    TStandardForm::done(Result);
}
