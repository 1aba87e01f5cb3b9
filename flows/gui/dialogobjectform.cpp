/*
 * Supplies the fallback editor for flow objects, made of the base form and a frame with the
 * object's exits, and fills the table of editors by type. SetObject does its own preparation
 * first, reloading the object, locking the header where needed and binding the exits, and then
 * hands over to the base form, whose result it returns. The symbol follows the same pattern: a few
 * types get a shape drawn here, the others the base form's picture. Registration leaves existing
 * entries for the generic and start editors alone and calls the other modules to add theirs.
 */
#include "dialogobjectform.h"

#include "branchforms.h"
#include "dlgphraseform.h"
#include "dlgqueryform.h"
#include "dlgstartform.h"
#include "jumpforms.h"
#include "menuforms.h"
#include "percentform.h"
#include "switchform.h"
#include "exitsframe.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "flows/flowobject.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// The outlines of the generic editor's own symbols.
void DialogObjectOutline(QPainter &Painter, int TypeId)
{
    if (TypeId == fotDrop) {
        Painter.drawEllipse(QRectF(10, 10, 108, 108));
    } else if (TypeId == fotReturn) {
        const QPolygonF arrow{QPointF(8, 40), QPointF(78, 40), QPointF(78, 14), QPointF(120, 64),
                              QPointF(78, 114), QPointF(78, 88), QPointF(8, 88)};
        Painter.drawPolygon(arrow);
    } else {
        const QPolygonF diamond{QPointF(64, 6), QPointF(122, 64), QPointF(64, 122), QPointF(6, 64)};
        Painter.drawPolygon(diamond);
    }
}

} // namespace

TfrmDialogObject::TfrmDialogObject(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDialogObject"));
    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    fmeExits = new TDlgExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(150);
    layout->addWidget(fmeExits);
    resize(460, 480);
}

QPixmap TfrmDialogObject::SymbolPicture() const
{
    // Without an object the type is 0, which has no name below and so leads to the base form's
    // picture.
    const int type = Object() ? Object()->TypeId() : 0;
    const char *name = type == fotDrop ? "Drop" : type == fotRouting ? "Routing" : type == fotReturn ? "Goto" : nullptr;
    if (!name)
        return TDlgObjBaseForm::SymbolPicture();
    return DrawSymbol(type, QString::fromLatin1(name), [type](QPainter &Painter) { DialogObjectOutline(Painter, type); });
}

int TfrmDialogObject::SetObject(TBrowseList *List)
{
    TFlowObject *o = List ? List->Current() : nullptr;
    if (!o)
        return DlgResultCancel;
    // A failed reload is reported but does not end the call; editing goes on with the object as it
    // stands.
    try {
        o->ReloadDetails(nullptr);
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    // An object of a type the program has no update of its own for keeps its name and description: a
    // change to them could not be stored (its exits can).
    if (!FlowObjectTypeInfo(o->TypeId()))
        LockHeader();
    // The base names the window after the object's type and address.
    setWindowTitle(QStringLiteral("Dialogue object"));
    // Both a missing list and an empty one hide the frame, and SetObject is then not called on it.
    TOutletList *outlets = o->GetOutlets();
    if (outlets && outlets->Count() > 0) {
        fmeExits->SetObject(o);
        fmeExits->show();
    } else {
        fmeExits->hide();
    }
    return TDlgObjBaseForm::SetObject(List);
}

void RegisterStandardObjectEditors()
{
    // The test keeps a form that was registered earlier from being replaced.
    if (!FlowObjectEditor(0))
        RegisterFlowObjectEditor(0, [](QWidget *Owner) { return new TfrmDialogObject(Owner); });
    if (!FlowObjectEditor(fotStart))
        RegisterFlowObjectEditor(fotStart, [](QWidget *Owner) { return new TfrmDlgStart(Owner); });
    RegisterBranchObjectEditors();
    RegisterJumpObjectEditors();
    RegisterPhraseObjectEditor();
    RegisterQueryObjectEditor();
    RegisterSwitchObjectEditor();
    RegisterPercentObjectEditor();
    RegisterMenuInputObjectEditors();
}
