/*
 * Provides the editor forms for four kinds of flow object: jumps (gosub and goto), routing,
 * customer and drop. In each form SetObject takes the current object of the list, reloads it,
 * fills the controls and then hands over to the base form, while ControlsToObject writes the
 * choices back if the user's rights allow it. Apart from the customer list, which holds ids, the
 * choices carry plain pointers to the catalogue objects as item data or as a property, so these
 * must stay alive while the form is open. A registration function at the end ties the forms to
 * their object types.
 */
#include "jumpforms.h"

#include "branchforms.h"
#include "exitsframe.h"
#include "prmexitsframe.h"

#include "base/gui/controlhelpers.h"
#include "base/textutils.h"
#include "flows/dialogflow.h"
#include "flows/flowcatalogues.h"
#include "flows/callparam.h"
#include "flows/jumpobjects.h"
#include "flows/routingstrategy.h"
#include "flows/startobject.h"
#include "model/modelsession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// --- TfrmDialogJump ---

TfrmDialogJump::TfrmDialogJump(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDialogJump"));
    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    pnlCat = new QWidget(pnlClient);
    pnlCat->setObjectName(QStringLiteral("pnlCat"));
    auto *cat = new QHBoxLayout(pnlCat);
    cat->setContentsMargins(0, 0, 0, 0);
    lblCat = new QLabel(QStringLiteral("&Category"), pnlCat);
    lblCat->setObjectName(QStringLiteral("lblCat"));
    cbCat = new QComboBox(pnlCat);
    cbCat->setObjectName(QStringLiteral("cbCat"));
    lblCat->setBuddy(cbCat);
    cat->addWidget(lblCat);
    cat->addWidget(cbCat, 1);
    // The category asks for a higher right than the parameter panel below, which opens from
    // alModify on.
    const bool own = RightLevel() >= alOwn;
    lblCat->setEnabled(own);
    cbCat->setEnabled(own);
    pnlParam = new QWidget(pnlClient);
    pnlParam->setObjectName(QStringLiteral("pnlParam"));
    auto *param = new QHBoxLayout(pnlParam);
    param->setContentsMargins(0, 0, 0, 0);
    chByParam = new QCheckBox(QStringLiteral("&Parametric"), pnlParam);
    chByParam->setObjectName(QStringLiteral("chByParam"));
    chByParam->setToolTip(QStringLiteral("Use a call parameter to determine the actual jump destination."));
    cbParam = new QComboBox(pnlParam);
    cbParam->setObjectName(QStringLiteral("cbParam"));
    cbParam->setToolTip(QStringLiteral("The call parameter that determines the jump destination."));
    param->addWidget(chByParam);
    param->addWidget(cbParam, 1);
    pnlParam->setEnabled(RightLevel() >= alModify);
    fmeExits = new TDlgPrmExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(100);
    layout->addWidget(pnlCat);
    layout->addWidget(pnlParam);
    layout->addWidget(fmeExits, 1);
    connect(cbCat, &QComboBox::currentIndexChanged, this, &TfrmDialogJump::cbCatChange);
    connect(cbParam, &QComboBox::currentIndexChanged, this, &TfrmDialogJump::cbParamChange);
    // The clicked signal comes from the user only, not from setChecked, so filling the form does
    // not run this handler.
    connect(chByParam, &QCheckBox::clicked, this, &TfrmDialogJump::chByParamClick);
    resize(460, 400);
}

TJumpObjectBase *TfrmDialogJump::JumpObject() const
{
    return dynamic_cast<TJumpObjectBase *>(Object());
}

// Gives null in three cases: the box is not ticked, nothing is selected, or the whole panel is
// disabled for lack of the modify right. The last holds because isEnabled is also false for a
// child of a disabled widget.
TCallParameter *TfrmDialogJump::ChosenParameter() const
{
    return cbParam->isEnabled() ? static_cast<TCallParameter *>(cbParam->currentData().value<void *>()) : nullptr;
}

int TfrmDialogJump::SetObject(TBrowseList *List)
{
    auto *jump = List ? dynamic_cast<TJumpObjectBase *>(List->Current()) : nullptr;
    if (jump) {
        // The object is reloaded first, so that everything read from it below is current.
        ReloadObjectForEditor(jump);
        TDialogFlowList *flows = jump->FlowList();
        {
            // Without the blocker, clear and the first addItem would change the index and run
            // cbCatChange, which would write a half-filled choice into the object.
            const QSignalBlocker block(cbCat);
            cbCat->clear();
            TStartCategoryList *cats = flows ? &flows->GetStartCategories() : nullptr;
            for (int i = 0; cats && i < cats->Count(); ++i)
                cbCat->addItem(cats->GetItem(i)->GuiName(), QVariant::fromValue<void *>(cats->GetItem(i)));
            TStartCategory *current = jump->Category();
            // A gosub without a category gets the one with the database name "10" preselected.
            // This changes only the combo box; the object receives it in ControlsToObject.
            if (!current && jump->TypeId() == fotGosub && cats)
                for (int i = 0; i < cats->Count(); ++i)
                    if (cats->GetItem(i)->DBName() == QLatin1String("10"))
                        current = cats->GetItem(i);
            // With no category, or one that is not in the list, the index is -1 and ClearHint asks
            // for a choice.
            cbCat->setCurrentIndex(current ? cbCat->findData(QVariant::fromValue<void *>(current)) : -1);
        }
        fmeExits->SetObject(jump);
        // Reset first, so that an object without an outlet named "1" does not keep the outlet of
        // the object shown before.
        FControlled = nullptr;
        for (int i = 0; jump->GetOutlets() && i < jump->GetOutlets()->Count(); ++i)
            if (jump->GetOutlets()->GetItem(i)->DBName() == QLatin1String("1"))
                FControlled = jump->GetOutlets()->GetItem(i);
        {
            const QSignalBlocker blockCheck(chByParam);
            const QSignalBlocker blockParam(cbParam);
            chByParam->setChecked(jump->ByParameter());
            cbParam->clear();
            TCallParamList *offered = jump->GetCallParameters();
            for (int i = 0; offered && i < offered->Count(); ++i)
                cbParam->addItem(offered->GetItem(i)->GuiName(), QVariant::fromValue<void *>(offered->GetItem(i)));
            TCallParameter *own = jump->GetCallParameter();
            int index = cbParam->findData(QVariant::fromValue<void *>(own));
            // A parameter the object holds but no longer offers is put at the top, so the user
            // sees what is set. For example, findData gives -1, the item goes in at index 0 and is
            // selected, and CheckParameter then answers "Invalid value" because the offered list
            // does not contain it.
            if (index < 0 && own) {
                cbParam->insertItem(0, own->GuiName(), QVariant::fromValue<void *>(own));
                index = 0;
            }
            cbParam->setCurrentIndex(index);
            // Set by hand, because the blocked check box does not report its new state.
            cbParam->setEnabled(chByParam->isChecked());
        }
        // Once the form shows (its caption is the base form's, with the object's address): the checks that
        // tell the exits frame the parameter.
        QMetaObject::invokeMethod(this, [this] { ClearHint(); }, Qt::QueuedConnection);
    }
    return TDlgObjBaseForm::SetObject(List);
}

// Only the gosub has a drawing of its own; a goto uses the base form's picture. The box spans x
// from 6 to 122, and the two inner lines stand 14 units inside its edges, at x = 20 and x = 108.
QPixmap TfrmDialogJump::SymbolPicture() const
{
    const TFlowObject *o = Object();
    if (!o || o->TypeId() != fotGosub)
        return TDlgObjBaseForm::SymbolPicture();
    return DrawSymbol(fotGosub, QStringLiteral("Gosub"), [](QPainter &Painter) {
        const QRectF box(6, 22, 116, 84);
        Painter.drawRect(box);
        Painter.drawLine(QPointF(box.left() + 14, box.top()), QPointF(box.left() + 14, box.bottom()));
        Painter.drawLine(QPointF(box.right() - 14, box.top()), QPointF(box.right() - 14, box.bottom()));
    });
}

// Returns the error text, or an empty string when all is well, and also passes the parameter on to
// the exits frame. A disabled combo box is not checked, so a jump without a parameter passes.
QString TfrmDialogJump::CheckParameter()
{
    QString err;
    TJumpObjectBase *jump = JumpObject();
    if (cbParam->isEnabled()) {
        auto *chosen = static_cast<TCallParameter *>(cbParam->currentData().value<void *>());
        TCallParamList *offered = jump ? jump->GetCallParameters() : nullptr;
        if (!chosen)
            err = QStringLiteral("Please select a call parameter.");
        else if (!offered || offered->IndexOfObject(chosen) < 0)
            err = QStringLiteral("Invalid value");
    }
    // Done even when there is an error, so the frame follows each change; a null parameter tells
    // it that none is in use.
    fmeExits->SetParam(FControlled, ChosenParameter());
    return err;
}

// Runs the form's own checks before the base form may clear its hint. The first failure shows its
// hint and ends the method, so only one is shown at a time. While the category is missing,
// CheckParameter is not reached and the exits frame keeps the parameter it was last given.
void TfrmDialogJump::ClearHint()
{
    // The category is demanded only from users who are allowed to choose one.
    if (cbCat->isEnabled() && cbCat->currentIndex() < 0) {
        ShowValidationHint(QStringLiteral("Please select a start category."), cbCat, QPoint(cbCat->width() / 2, cbCat->height()));
        return;
    }
    const QString err = CheckParameter();
    if (!err.isEmpty()) {
        ShowValidationHint(err, cbParam, QPoint(cbParam->width() / 2, cbParam->height()));
        return;
    }
    TDlgObjBaseForm::ClearHint();
}

void TfrmDialogJump::cbCatChange()
{
    TJumpObjectBase *jump = JumpObject();
    // The category goes into the object at once, not only when the form is closed with OK.
    if (jump && RightLevel() >= alModify)
        jump->SetCategory(static_cast<TStartCategory *>(cbCat->currentData().value<void *>()));
    ClearHint();
}

void TfrmDialogJump::cbParamChange()
{
    ClearHint();
}

// The combo box must be switched first, since both the check and ChosenParameter go by its enabled
// state.
void TfrmDialogJump::chByParamClick()
{
    cbParam->setEnabled(chByParam->isChecked());
    ClearHint();
}

void TfrmDialogJump::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    TJumpObjectBase *jump = JumpObject();
    if (!jump || RightLevel() < alModify)
        return;
    // With nothing selected the object's category is left alone instead of being set to null.
    if (cbCat->currentIndex() >= 0)
        jump->SetCategory(static_cast<TStartCategory *>(cbCat->currentData().value<void *>()));
    jump->SetByParameter(chByParam->isChecked());
    // Read straight from the combo box and not through ChosenParameter, which would give null for
    // an unticked box. The object so keeps its parameter while the jump is not parametric, and it
    // is selected again when the form is next opened.
    jump->SetCallParameter(static_cast<TCallParameter *>(cbParam->currentData().value<void *>()));
}

// --- TfrmDlgRouting ---

TfrmDlgRouting::TfrmDlgRouting(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgRouting"));
    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    pnlParams = new QWidget(pnlClient);
    pnlParams->setObjectName(QStringLiteral("pnlParams"));
    auto *params = new QHBoxLayout(pnlParams);
    params->setContentsMargins(0, 0, 0, 0);
    lblStrategy = new QLabel(QStringLiteral("Strategy"), pnlParams);
    lblStrategy->setObjectName(QStringLiteral("lblStrategy"));
    cbStrategy = new QComboBox(pnlParams);
    cbStrategy->setObjectName(QStringLiteral("cbStrategy"));
    lblStrategy->setBuddy(cbStrategy);
    params->addWidget(lblStrategy);
    params->addWidget(cbStrategy, 1);
    cbStrategy->setEnabled(RightLevel() >= alModify);
    fmeExits = new TDlgExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(120);
    layout->addWidget(pnlParams);
    layout->addWidget(fmeExits, 1);
    connect(cbStrategy, &QComboBox::currentIndexChanged, this, &TfrmDlgRouting::cbStrategyChange);
    resize(440, 380);
}

TRoutingObject *TfrmDlgRouting::RoutingObject() const
{
    return dynamic_cast<TRoutingObject *>(Object());
}

// Null when nothing is selected, because the missing item data converts to a null pointer.
TRoutingStrategy *TfrmDlgRouting::ChosenStrategy() const
{
    return static_cast<TRoutingStrategy *>(cbStrategy->currentData().value<void *>());
}

int TfrmDlgRouting::SetObject(TBrowseList *List)
{
    auto *routing = List ? dynamic_cast<TRoutingObject *>(List->Current()) : nullptr;
    if (routing) {
        ReloadObjectForEditor(routing);
        // The blocker lasts to the end of this block, so the tool tip is not updated while the
        // list is filled; the direct call of cbStrategyChange below makes up for it.
        const QSignalBlocker block(cbStrategy);
        cbStrategy->clear();
        TDialogFlowList *flows = routing->FlowList();
        TRoutingStrategyList *strategies = flows ? &flows->GetRoutingStrategies() : nullptr;
        for (int i = 0; strategies && i < strategies->Count(); ++i) {
            TRoutingStrategy *s = strategies->GetItem(i);
            // Deleted strategies are not offered, so an object that still uses one opens with
            // nothing selected.
            if (!s->IsDeleted())
                cbStrategy->addItem(s->GuiName(), QVariant::fromValue<void *>(s));
        }
        // With no strategy to choose from, the whole panel is hidden and the exits take up the
        // space.
        pnlParams->setVisible(cbStrategy->count() > 0);
        cbStrategy->setCurrentIndex(cbStrategy->findData(QVariant::fromValue<void *>(routing->Strategy())));
        fmeExits->SetObject(routing);
    }
    cbStrategyChange();
    return TDlgObjBaseForm::SetObject(List);
}

// Shows the description of the chosen strategy as the tool tip, and an empty one when none is
// chosen. The object itself is changed only in ControlsToObject.
void TfrmDlgRouting::cbStrategyChange()
{
    const TRoutingStrategy *s = ChosenStrategy();
    cbStrategy->setToolTip(s ? s->Description() : QString());
}

void TfrmDlgRouting::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    if (TRoutingObject *routing = RoutingObject(); routing && RightLevel() >= alModify)
        routing->SetStrategy(ChosenStrategy());
}

// --- TfrmDlgCustomer ---

TfrmDlgCustomer::TfrmDlgCustomer(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgCustomer"));
    auto *grid = new QGridLayout(pnlClient);
    grid->setContentsMargins(6, 0, 6, 0);
    lblCustomer = new QLabel(QStringLiteral("Customer"), pnlClient);
    lblCustomer->setObjectName(QStringLiteral("lblCustomer"));
    cbCustomer = new QComboBox(pnlClient);
    cbCustomer->setObjectName(QStringLiteral("cbCustomer"));
    lblCustomer->setBuddy(cbCustomer);
    lblTarget = new QLabel(QStringLiteral("Object"), pnlClient);
    lblTarget->setObjectName(QStringLiteral("lblTarget"));
    edtTarget = new QLineEdit(pnlClient);
    edtTarget->setObjectName(QStringLiteral("edtTarget"));
    edtTarget->setPlaceholderText(QStringLiteral("Enter target as FlowID.ObjectID"));
    lblTarget->setBuddy(edtTarget);
    cbTarget = new QComboBox(pnlClient);
    cbTarget->setObjectName(QStringLiteral("cbTarget"));
    cbTarget->hide();
    grid->addWidget(lblCustomer, 0, 0);
    grid->addWidget(cbCustomer, 0, 1);
    grid->addWidget(lblTarget, 1, 0);
    grid->addWidget(edtTarget, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    // The fields depend on elevated access and not on the right level that the other forms use.
    // ControlsToObject tests the same condition again before it writes.
    const bool elevated = ModelSession().HasElevatedAccess();
    for (QWidget *w : {static_cast<QWidget *>(lblCustomer), static_cast<QWidget *>(cbCustomer),
                       static_cast<QWidget *>(lblTarget), static_cast<QWidget *>(edtTarget)})
        w->setEnabled(elevated);
    connect(cbCustomer, &QComboBox::currentIndexChanged, this, &TfrmDlgCustomer::cbCustomerChange);
    connect(edtTarget, &QLineEdit::textChanged, this, &TfrmDlgCustomer::edtTargetChange);
    resize(380, 260);
}

TCustomerObject *TfrmDlgCustomer::CustomerObject() const
{
    return dynamic_cast<TCustomerObject *>(Object());
}

int TfrmDlgCustomer::SetObject(TBrowseList *List)
{
    auto *customer = List ? dynamic_cast<TCustomerObject *>(List->Current()) : nullptr;
    if (customer) {
        ReloadObjectForEditor(customer);
        // Both fields are blocked, so that cbCustomerChange does not judge a customer list and a
        // target that do not belong together yet.
        const QSignalBlocker block(cbCustomer);
        const QSignalBlocker blockTarget(edtTarget);
        cbCustomer->clear();
        TDialogFlowList *flows = customer->FlowList();
        TCustomerList *list = flows ? &flows->GetCustomers() : nullptr;
        // The item data is the customer's id, which ControlsToObject reads back as a number.
        for (int i = 0; list && i < list->Count(); ++i)
            cbCustomer->addItem(list->GetItem(i)->Name(), list->GetItem(i)->Id());
        cbCustomer->setCurrentIndex(cbCustomer->findData(customer->CustomerId()));
        FTarget = customer->NextTarget();
        // Flow 12 and object 3 appear as "12.3", the form that ParseTarget has to read back.
        edtTarget->setText(QStringLiteral("%1.%2").arg(FTarget.FlowId).arg(FTarget.ObjectId));
    }
    // OK follows the fields once the form shows.
    QMetaObject::invokeMethod(this, &TfrmDlgCustomer::cbCustomerChange, Qt::QueuedConnection);
    return TDlgObjBaseForm::SetObject(List);
}

// Serves both fields: each change of customer or target comes here to decide about OK. FTarget
// follows the text only when it can be parsed, so during typing it holds the last valid address.
void TfrmDlgCustomer::cbCustomerChange()
{
    int flow = 0, object = 0;
    const bool parsed = TCustomerObject::ParseTarget(edtTarget->text(), flow, object);
    if (parsed)
        FTarget = MakeObjectAddress(flow, object);
    // Without the modify right, or when the form was opened read-only, the state of OK is left as
    // the base form set it.
    if (RightLevel() >= alModify && !ReadOnlyRequested())
        btnOK->setEnabled(cbCustomer->currentIndex() >= 0 && parsed);
}

// Limits the text to digits and the point before it is parsed. What remains may still be no valid
// target, and then cbCustomerChange switches OK off.
void TfrmDlgCustomer::edtTargetChange()
{
    static const TCharSet digitsAndPoint({{'.', '.'}, {'0', '9'}});
    FilterEditText(digitsAndPoint, edtTarget, 0, 0, false, CodePageLatin1);
    cbCustomerChange();
}

void TfrmDlgCustomer::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    TCustomerObject *customer = CustomerObject();
    // For a user with the modify right, an enabled OK button means that the text was parsed, so
    // FTarget matches what the field shows. Otherwise the object keeps both its customer and its
    // target.
    if (customer && cbCustomer->currentIndex() >= 0 && btnOK->isEnabled() && ModelSession().HasElevatedAccess()) {
        customer->SetCustomerId(cbCustomer->currentData().toInt());
        customer->SetNextTarget(FTarget);
    }
}

// --- TfrmDlgDrop ---

TfrmDlgDrop::TfrmDlgDrop(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgDrop"));
    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    rgMethod = new QGroupBox(QStringLiteral("Drop method"), pnlClient);
    rgMethod->setObjectName(QStringLiteral("rgMethod"));
    auto *methods = new QVBoxLayout(rgMethod);
    methods->setContentsMargins(5, 0, 0, 0);
    methods->setAlignment(Qt::AlignTop);
    rgMethod->setEnabled(RightLevel() >= alModify);
    layout->addWidget(rgMethod, 1);
    resize(360, 300);
}

TDropObject *TfrmDlgDrop::DropObject() const
{
    return dynamic_cast<TDropObject *>(Object());
}

// The buttons are not kept in a member but found again as direct children of the group box, so the
// list matches what is shown at that moment.
QList<QRadioButton *> TfrmDlgDrop::MethodButtons() const
{
    return rgMethod->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
}

int TfrmDlgDrop::SetObject(TBrowseList *List)
{
    auto *drop = List ? dynamic_cast<TDropObject *>(List->Current()) : nullptr;
    if (drop) {
        ReloadObjectForEditor(drop);
        // Buttons of an object shown before are deleted at once. Left in place, they would appear
        // twice and be found by MethodButtons when the choice is read.
        qDeleteAll(MethodButtons());
        TDialogFlowList *flows = drop->FlowList();
        TDropMethodList *list = flows ? &flows->GetDropMethods() : nullptr;
        TDropMethod *current = drop->DisconnectMethod();
        for (int i = 0; list && i < list->Count(); ++i) {
            TDropMethod *m = list->GetItem(i);
            auto *rb = new QRadioButton(m->Name(), rgMethod);
            rb->setObjectName(QStringLiteral("rbMethod%1").arg(i + 1));
            // The button carries its method as a pointer, and ControlsToObject reads it back under
            // the same property name.
            rb->setProperty("method", QVariant::fromValue<void *>(m));
            // Radio buttons with the same parent exclude each other, so at most one is checked. If
            // the object has no method, none is.
            rb->setChecked(m == current);
            rgMethod->layout()->addWidget(rb);
        }
        // An empty group box is hidden.
        rgMethod->setVisible(list && list->Count() > 0);
    }
    return TDlgObjBaseForm::SetObject(List);
}

void TfrmDlgDrop::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    TDropObject *drop = DropObject();
    if (!drop || RightLevel() < alModify)
        return;
    // Stays null when no button is checked, and the object's method is then set to null.
    TDropMethod *chosen = nullptr;
    for (QRadioButton *rb : MethodButtons())
        if (rb->isChecked())
            chosen = static_cast<TDropMethod *>(rb->property("method").value<void *>());
    drop->SetDisconnectMethod(chosen);
}

// Each type is registered only if it has no editor yet. A second call therefore changes nothing,
// and an editor registered earlier stays in force. Gosub and goto share one form, which tells them
// apart by the object's type. Each factory creates its form with the given owner as parent.
void RegisterJumpObjectEditors()
{
    for (int type : {int(fotGosub), int(fotGoto)})
        if (!FlowObjectEditor(type))
            RegisterFlowObjectEditor(type, [](QWidget *Owner) { return new TfrmDialogJump(Owner); });
    if (!FlowObjectEditor(fotRouting))
        RegisterFlowObjectEditor(fotRouting, [](QWidget *Owner) { return new TfrmDlgRouting(Owner); });
    if (!FlowObjectEditor(fotCustomer))
        RegisterFlowObjectEditor(fotCustomer, [](QWidget *Owner) { return new TfrmDlgCustomer(Owner); });
    if (!FlowObjectEditor(fotDrop))
        RegisterFlowObjectEditor(fotDrop, [](QWidget *Owner) { return new TfrmDlgDrop(Owner); });
}
