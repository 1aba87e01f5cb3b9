/*
 * Shows the access roles in a grid and, beside it, the access functions and the managed roles of
 * the current role, and saves the edits in one batch. The grid, its binding and the two selection
 * frames work on the role objects of one list, FRoles, which is the current user's own list when
 * roles may be edited and a private one otherwise. Selecting a row or changing an object runs
 * UpdateDetails, which loads the frames from the role; a move in a frame is written back to the
 * role at once. OK goes through SaveChanges. Closing without a save reloads the user's list,
 * because the edits were made in it directly.
 */
#include "rolefrm.h"

#include "stringcounters.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/accessfunc.h"
#include "model/modelsession.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace {

// GridHint shows this in place of the other hint text while the mouse is over the system image.
const QString RoleSystemHint = QStringLiteral("This is a system role, and it cannot be deleted or modified.");

// Without the icon list the result is a null pixmap: GridDrawCell then draws no image but still
// keeps its space free.
QPixmap RoleSystemImage()
{
    TIconList *icons = IconList();
    return icons ? icons->ilMisc16x16.Image(icons->ilMisc16x16.IndexOf(QStringLiteral("154"))) : QPixmap();
}

} // namespace

// ---- The grid ----------------------------------------------------------------------------------------

TRoleGridFrame::TRoleGridFrame(TRoleFrm *Form, QWidget *Parent) : TRQGridFrame(Parent), FForm(Form) {}

void TRoleGridFrame::DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text)
{
    // The base class fills Text first, so rows without a role, such as the header, keep what it
    // gives. GridDrawCell takes a role's name from Cells instead, which this clearing does not
    // touch.
    TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
    // The role rows draw their text themselves (bold, or left of the system image).
    if (FForm->RowRole(ARow))
        Text.clear();
}

void TRoleGridFrame::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    // The base class paints first and the name and image go on top; in the other order its
    // painting could cover them.
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    TRole *role = FForm->RowRole(ARow);
    if (!role)
        return;
    QRect textRect = Option.rect.adjusted(3, 0, -3, 0);
    Painter->save();
    Painter->setClipRect(Option.rect);
    if (role->IsPredefined()) {
        const QPixmap image = RoleSystemImage();
        // The image width plus a margin of 2. In a cell from x = 0 to 99, w is 18: the image
        // starts at 82 and leaves 2 pixels free at the right, and the text ends at 79. GridHint
        // uses the same width to tell whether the mouse is over the image.
        const int w = TRoleFrm::SystemImageWidth() + 2;
        Painter->drawPixmap(Option.rect.right() - w + 1, Option.rect.top() + (Option.rect.height() - image.height()) / 2,
                            image);
        textRect.setRight(Option.rect.right() - w - 2);
    }
    QFont font = Painter->font();
    // Bold marks the role that ShowRole was asked for, whichever row is selected. The metrics
    // below are made from this font, so the name is shortened by its bold width.
    font.setBold(role == FForm->Highlighted());
    Painter->setFont(font);
    TColor bg = 0, fg = 0;
    CalcCellColors(ACol, ARow, bg, fg);
    Painter->setPen(ColorToQColor(fg));
    const QFontMetrics fm(font);
    // A column narrower than the margins and the image gives a negative text width, hence the
    // lower limit of 0.
    Painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fm.elidedText(Cells(ACol, ARow), Qt::ElideRight, std::max(0, textRect.width())));
    Painter->restore();
}

// ---- The form ----------------------------------------------------------------------------------------

TRoleFrm::TRoleFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("RoleFrm"));
    setWindowTitle(QStringLiteral("Access roles"));
    // Read once, this right decides which list the form works on, whether roles can be created,
    // renamed, copied or deleted, and whether moves in the frames reach the role.
    FCanEdit = ModelSession().HasAccess(alOwn, QStringLiteral("role"));
    // A stand-alone object for the last entry of the client box. ClientFilter recognises it by its
    // address, so it has to live as long as the box entries that point to it.
    FOthersClient = std::make_unique<TRQObject>(QString(), QString(), nullptr, QStringLiteral("[Others]"));

    auto *layout = new QVBoxLayout(pnlMain);
    auto *splitter = new QSplitter(Qt::Horizontal, pnlMain);
    splitter->setObjectName(QStringLiteral("Splitter"));
    layout->addWidget(splitter, 1);

    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    rqgRoles = new TRoleGridFrame(this, left);
    rqgRoles->setObjectName(QStringLiteral("rqgRoles"));
    leftLayout->addWidget(rqgRoles, 1);
    auto *buttons = new QHBoxLayout;
    btnDup = new QPushButton(QStringLiteral("Duplicate"), left);
    btnDup->setObjectName(QStringLiteral("btnDup"));
    btnDup->setAutoDefault(false);
    btnDel = new QPushButton(QStringLiteral("Delete"), left);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnDel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btnDup);
    buttons->addWidget(btnDel);
    leftLayout->addLayout(buttons);

    pnlLists = new QWidget(splitter);
    pnlLists->setObjectName(QStringLiteral("pnlLists"));
    auto *lists = new QVBoxLayout(pnlLists);
    lists->setContentsMargins(0, 0, 0, 0);
    gbFunctions = new QGroupBox(QStringLiteral("Access functions"), pnlLists);
    gbFunctions->setObjectName(QStringLiteral("gbFunctions"));
    auto *functions = new QVBoxLayout(gbFunctions);
    pnlClients = new QWidget(gbFunctions);
    pnlClients->setObjectName(QStringLiteral("pnlClients"));
    pnlClients->setToolTip(
        QStringLiteral("Show only the access functions that are relevant for the selected client type."));
    auto *clients = new QHBoxLayout(pnlClients);
    clients->setContentsMargins(0, 0, 0, 0);
    lblClients = new QLabel(QStringLiteral("Client type"), pnlClients);
    cbClients = new QComboBox(pnlClients);
    cbClients->setObjectName(QStringLiteral("cbClients"));
    clients->addWidget(lblClients);
    clients->addWidget(cbClients, 1);
    functions->addWidget(pnlClients);
    slfFunc = new TSelListFrame(gbFunctions);
    slfFunc->setObjectName(QStringLiteral("slfFunc"));
    functions->addWidget(slfFunc, 1);
    lists->addWidget(gbFunctions, 3);
    gbManaged = new QGroupBox(QStringLiteral("Can modify/create user with access role"), pnlLists);
    gbManaged->setObjectName(QStringLiteral("gbManaged"));
    auto *managed = new QVBoxLayout(gbManaged);
    slfRoles = new TSelListFrame(gbManaged);
    slfRoles->setObjectName(QStringLiteral("slfRoles"));
    managed->addWidget(slfRoles, 1);
    lists->addWidget(gbManaged, 2);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    // Moves change only the frames' lists; the role takes the chosen set.
    slfFunc->SetNoTracking(true);
    slfRoles->SetNoTracking(true);
    // The frame asks for each function whether to hide it; the answer depends on the client type
    // chosen at that moment.
    slfFunc->OnHideObject = [this](QObject *, TRQObject *Obj, bool &Hide) { Hide = ClientFilter(Obj); };

    edtGuiDesc = new QLineEdit(this);
    edtGuiDesc->setObjectName(QStringLiteral("edtGuiDesc"));
    edtGuiDesc->setMaxLength(30);
    edtGuiDesc->hide();

    FBinding = new TListEditor(rqgRoles);
    if (FCanEdit)
        FBinding->CreateObject = [] { return TRole::CreateNew(QString()); };
    FBinding->CanDelete = [this](const TRQObject &Obj) {
        return FCanEdit && !static_cast<const TRole &>(Obj).IsPredefined();
    };
    FBinding->OnChanged = [this] { UpdateDetails(); };
    // A new role taken out again (deleted, or its first name refused) may already be managed by another
    // role: it leaves those lists before it is freed.
    FBinding->FreeObject = [this](TRQObject *Obj) {
        // The pointer is taken out of the current and the loaded managed roles of every role. One
        // left behind would point to freed memory after the delete below.
        for (TRQObject *o : *FRoles) {
            auto *role = static_cast<TRole *>(o);
            for (TRQObjectList *list : {&role->ManagedRoles(), &role->LoadedManagedRoles()}) {
                const int index = list->IndexOfObject(Obj);
                if (index >= 0)
                    list->ExtractByIndex(index);
            }
        }
        delete Obj;
    };
    TEditorColumn name = GuiNameColumn(QStringLiteral("Access role"));
    name.Elastic = 1;
    name.Editor = edtGuiDesc;
    name.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) { return NameRule(Obj, Value, Err); };
    // A system role keeps its name.
    name.CanEdit = [this](const TRQObject &Obj) {
        return FCanEdit && !static_cast<const TRole &>(Obj).IsPredefined() && !Obj.IsDeleted();
    };
    // Without the right to edit, the column has no way to write a name.
    if (!FCanEdit)
        name.Write = nullptr;
    FBinding->SetColumns({name});
    rqgRoles->SetOnDup([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        // The grid calls this twice over: with Query set it only asks whether a copy is possible,
        // and the button's state answers. Otherwise the copy is made here, and aaNone tells the
        // grid to add no row of its own, since GridDuplicate has added it.
        if (Query) {
            Action = btnDup->isEnabled() ? aaAdd : aaNone;
            return;
        }
        GridDuplicate();
        Action = aaNone;
    });
    rqgRoles->OnSelChanged = [this](TRQGridFrame *) { UpdateDetails(); };
    rqgRoles->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        GridHint(ACol, ARow, Info);
    };

    connect(btnDup, &QPushButton::clicked, this, [this] { GridDuplicate(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { rqgRoles->StdDel(); });
    connect(cbClients, &QComboBox::currentIndexChanged, this, [this] { cbClientsChange(); });
    // Without the right to edit, the frames have no handler, so nothing shown in them can change a
    // role.
    if (FCanEdit) {
        slfFunc->OnChange = [this](QObject *) { FunctionsChanged(); };
        slfRoles->OnChange = [this](QObject *) { ManagedRolesChanged(); };
    }
    SetClickHandler(btnOK, [this] {
        // After a failed save the modal result goes back to 0, so the form stays open with the
        // unsaved changes.
        if (!SaveChanges())
            SetModalResult(0);
    });

    // An editor works on the session's own roles, so a saved change is there for the rest of the
    // session. Without the right, or without a current user, the form loads a private list and
    // must free it itself.
    TAdminUser *user = FCanEdit ? CurrentUser() : nullptr;
    if (user) {
        user->LoadRoles();
        FRoles = &user->Roles();
    } else {
        FRoles = TRoleList::CreateFromDB(nullptr);
        FOwnsRoles = true;
    }
    // The rights come before UpdateDetails, which shows the functions and managed roles of the
    // current role.
    FRoles->LoadRights(nullptr);
    FillClients();
    FBinding->SetList(FRoles);
    FBinding->Fill(true);
    UpdateDetails();
    resize(820, 520);
}

TRoleFrm::~TRoleFrm()
{
    // The editor, the grid and both frames let go of the roles before the list is freed, as they
    // hold pointers to them. A list that belongs to the user is left alone.
    rqgRoles->HideEditor();
    rqgRoles->Clear();
    slfFunc->Clear();
    slfRoles->Clear();
    if (FOwnsRoles)
        TRQObjectList::FreeAll(FRoles);
}

int TRoleFrm::SystemImageWidth()
{
    return 16;
}

TRole *TRoleFrm::RowRole(int ARow) const
{
    // Header rows and rows outside the grid give null, and so does a row whose object is not a
    // role. Callers rely on this and test for null instead of checking the row.
    if (ARow < TRQGridFrame::FixedRows() || ARow >= rqgRoles->RowCount())
        return nullptr;
    return dynamic_cast<TRole *>(rqgRoles->RQObjects(ARow));
}

int TRoleFrm::RowOfRole(const TRole *Role) const
{
    return rqgRoles->RowOf(Role);
}

TRole *TRoleFrm::CurrentRole() const
{
    return RowRole(rqgRoles->Row());
}

void TRoleFrm::FillClients()
{
    // The change handler is already connected, and the first entry added to an empty box changes
    // its index. Blocked signals keep the filter from running while the box is half filled.
    cbClients->blockSignals(true);
    cbClients->clear();
    cbClients->addItem(QStringLiteral("[All]"));
    TAccessFuncList *catalogue = FRoles->GetAccessFunctions(nullptr);
    // The entries carry the clients as untyped pointers. They are stored from TRQObject pointers
    // and must be cast back to exactly that type, as ClientFilter does. "[All]" carries none and
    // is known by its index 0.
    for (TRQObject *client : catalogue->Clients())
        cbClients->addItem(client->GuiName(), QVariant::fromValue(static_cast<void *>(client)));
    cbClients->addItem(FOthersClient->GuiName(), QVariant::fromValue(static_cast<void *>(FOthersClient.get())));
    cbClients->setCurrentIndex(0);
    cbClients->blockSignals(false);
}

bool TRoleFrm::ClientFilter(const TRQObject *Function) const
{
    // True means hide. A function for clients A and B is shown under A and under B, and hidden
    // under "[Others]"; a function without clients is shown only there and under "[All]". An
    // object of another type is never hidden.
    auto *f = dynamic_cast<TClientAccessFunc *>(const_cast<TRQObject *>(Function));
    const int index = cbClients->currentIndex();
    if (!f || index <= 0)
        return false;
    auto *client = static_cast<TRQObject *>(cbClients->itemData(index).value<void *>());
    if (client == FOthersClient.get())
        return f->HasClients() && !f->GetClients().IsEmpty();
    return !(f->HasClients() && f->GetClients().Contains(client));
}

void TRoleFrm::cbClientsChange()
{
    // Only the visibility is worked out again; the role's functions are not loaded anew.
    slfFunc->ApplyHidden();
}

void TRoleFrm::UpdateDetails()
{
    TRole *role = CurrentRole();
    // A role marked deleted still shows its details, but greyed out.
    pnlLists->setEnabled(role && !role->IsDeleted());
    if (role) {
        slfFunc->Load(FRoles->GetAccessFunctions(nullptr), &role->AccessFunctions());
        // The filter has to follow the load, so that it applies to the functions just put in.
        slfFunc->ApplyHidden();
        slfRoles->Load(FRoles, &role->ManagedRoles());
    } else {
        slfFunc->Clear();
        slfRoles->Clear();
    }
    // A system role can be looked at but not changed, so its frames are read-only while the panel
    // stays enabled.
    const bool editable = FCanEdit && role && !role->IsDeleted() && !role->IsPredefined();
    slfFunc->SetReadOnly(!editable);
    slfRoles->SetReadOnly(!editable);
    btnDup->setEnabled(FCanEdit && role && !role->IsPredefined() && !role->IsSa());
    // An enabled Duplicate button implies a role, so the pointer is tested before it is used. A
    // role marked deleted can still be copied, but not deleted again.
    btnDel->setEnabled(btnDup->isEnabled() && !role->IsDeleted());
}

bool TRoleFrm::NameRule(const TRQObject &Role, const QString &Name, QString &Err) const
{
    if (!Role.CheckGuiName(Name, Err))
        return false;
    // Unique among the roles the administrator manages, whatever the case.
    const TRoleList *session = CurrentUser() ? &CurrentUser()->Roles() : FRoles;
    // When the form works on the user's list, both entries are the same list and the second pass
    // finds nothing new. The role itself is skipped, so it may keep its name or change only its
    // case; a role marked deleted no longer blocks its name.
    for (const TRoleList *list : {session, static_cast<const TRoleList *>(FRoles)}) {
        for (TRQObject *o : *list) {
            if (o != &Role && !o->IsDeleted() && o->GuiName().compare(Name, Qt::CaseInsensitive) == 0) {
                Err = QStringLiteral("The name of the role is not unique.");
                return false;
            }
        }
    }
    return true;
}

TRole *TRoleFrm::GridDuplicate()
{
    // The open editor's value first: a refused first name takes the blank row's new role out again, so
    // the role to copy is the current one after it.
    rqgRoles->CommitEditor();
    TRole *source = CurrentRole();
    // Null tells the caller that nothing was copied. The test repeats the button's conditions
    // because the grid and other callers can get here without the button.
    if (!FCanEdit || !source || source->IsSa() || source->IsPredefined())
        return nullptr;
    // "Clerk" becomes "Clerk_Copy", or if that is taken "Clerk_Copy(1)", then "Clerk_Copy(2)".
    // Unlike NameRule, this search also counts roles marked deleted. The number goes into the
    // suffix alone, so a "%1" in a role's name stays as it is.
    const QString base = source->GuiName() + QStringLiteral("_Copy");
    auto taken = [this](const QString &Name) {
        for (TRQObject *o : *FRoles)
            if (o->GuiName().compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString name = base;
    for (int n = 1; taken(name); ++n)
        name = base + QStringLiteral("(%1)").arg(n);
    TRole *copy = TRole::CreateCopy(*source);
    copy->SetGuiName(name);
    // An empty key and the new mark make the copy a role of its own, not a second object for the
    // stored source.
    copy->SetDBName(QString());
    copy->SetNew();
    // The list gets the copy before the grid does, since saving and the name checks go through
    // FRoles. The name is then opened for editing at once.
    FRoles->Add(copy);
    const int row = FBinding->AddObject(copy);
    UpdateDetails();
    rqgRoles->Edit(0, row);
    return copy;
}

namespace {

// The role's list takes the frame's chosen set; the role is marked for the save of its rights.
void RoleTakeChosen(TRole *Role, TRQObjectList &List, const TRQObjectList &Chosen)
{
    // The list is emptied before it is refilled, so Chosen must not be the same list: its entries
    // would be gone before the loop.
    List.Clear();
    for (TRQObject *o : Chosen)
        List.Add(o);
    Role->SetChildChanged();
}

} // namespace

void TRoleFrm::FunctionsChanged()
{
    if (TRole *role = CurrentRole()) {
        // The frame's whole choice replaces the role's functions, not just the entry moved.
        // Refreshing the object then brings its row up to date with the change.
        RoleTakeChosen(role, role->AccessFunctions(), slfFunc->SelectedObjects());
        FBinding->RefreshObject(role);
    }
}

void TRoleFrm::ManagedRolesChanged()
{
    if (TRole *role = CurrentRole()) {
        // The same exchange for the roles that the current role may manage; these are objects of
        // FRoles itself, which is why FreeObject has to clean up these lists.
        RoleTakeChosen(role, role->ManagedRoles(), slfRoles->SelectedObjects());
        FBinding->RefreshObject(role);
    }
}

QString TRoleFrm::RoleHint(TRole *Role) const
{
    if (!Role)
        return QString();
    TAccessFuncList *catalogue = FRoles->GetAccessFunctions(nullptr);
    TStringCounters counters;
    for (TRQObject *o : Role->AccessFunctions()) {
        auto *f = dynamic_cast<TClientAccessFunc *>(o);
        if (!f || !f->HasClients())
            continue;
        // A function counts in the total of each of its clients, and as dedicated only when it has
        // a single one. One function for A and one for A and B give A a total of 2 with 1
        // dedicated, and B a total of 1 with none.
        const bool dedicated = f->GetClients().Count() == 1;
        for (TRQObject *client : f->GetClients()) {
            TStringCounters::TCounters &c = counters.GetCounters(client->GuiName());
            ++c.Total;
            if (dedicated)
                ++c.Dedicated;
        }
    }
    if (counters.IsEmpty())
        return QString();
    QString hint = QStringLiteral("This role have functions that are relevant for:\r\n");
    // Once every client of the catalogue has been counted, one phrase replaces the list of names.
    if (counters.Count() >= catalogue->Clients().Count())
        hint += QStringLiteral("All clients");
    else
        hint += counters.AsText(2);
    return hint;
}

void TRoleFrm::GridHint(int ACol, int ARow, TGridHintInfo &Info)
{
    TRole *role = RowRole(ARow);
    if (!role)
        return;
    const QString text = RoleHint(role);
    if (!text.isEmpty()) {
        // An existing hint is kept, with a blank line before the role's text.
        if (!Info.HintStr.isEmpty())
            Info.HintStr += QStringLiteral("\r\n\r\n");
        Info.HintStr += text;
    }
    // Over the system image at the right end of the cell.
    if (role->IsPredefined()) {
        // HintPos is a screen position and is mapped to the viewport before it is compared with
        // the cell. With a right edge of 199 and an image of 16, the image hint starts at x = 182,
        // the left edge of the drawn image. It replaces the text gathered so far.
        const int x = rqgRoles->Grid()->viewport()->mapFromGlobal(Info.HintPos).x();
        if (x > Info.CursorRect.right() - (SystemImageWidth() + 2))
            Info.HintStr = RoleSystemHint;
    }
    Q_UNUSED(ACol);
}

void TRoleFrm::ShowRole(const QString &RoleKey)
{
    FHighlighted = nullptr;
    // A new role has an empty key as well, so searching for an empty one could highlight an
    // unsaved role. An empty or unknown key just removes the highlight.
    if (!RoleKey.isEmpty()) {
        for (TRQObject *o : *FRoles) {
            if (o->DBName() == RoleKey) {
                FHighlighted = static_cast<TRole *>(o);
                break;
            }
        }
    }
    if (FHighlighted) {
        const int row = RowOfRole(FHighlighted);
        if (row > 0)
            rqgRoles->SelectRow(row);
    }
    // The bold name is set while drawing, so the grid must be repainted for the old highlight to
    // go and the new one to appear, even if the selection did not move.
    rqgRoles->Invalidate();
    UpdateDetails();
}

bool TRoleFrm::SaveChanges()
{
    // A name still open in the editor is taken over first; otherwise the test below could find
    // everything saved and lose it.
    rqgRoles->CommitEditor();
    bool allSaved = true;
    for (TRQObject *o : *FRoles)
        allSaved = allSaved && o->IsSaved();
    // With nothing to write this still counts as saved, so closing the form does not reload the
    // roles.
    if (allSaved) {
        FSaved = true;
        return true;
    }
    try {
        FRoles->SaveAllInBatch();
    } catch (const std::exception &e) {
        // The roles keep their changes after a failure, so the user can correct them and press OK
        // again.
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), GetExceptionMessage(e));
        FBinding->Refresh();
        return false;
    }
    // The deleted roles leave the grid and the list.
    for (int i = FRoles->Count() - 1; i >= 0; --i) {
        TRQObject *o = FRoles->GetRQObject(i);
        if (o->IsRemoved() || o->IsDeleted()) {
            // The grid drops its row while the object still exists. A list that owns its objects
            // frees the role in DeleteIndex; otherwise it is deleted here, so that it is freed
            // exactly once.
            rqgRoles->DelObject(o);
            const bool owned = FRoles->OwnsObjects();
            FRoles->DeleteIndex(i);
            if (!owned)
                delete o;
        }
    }
    FSaved = true;
    return true;
}

void TRoleFrm::ReloadSessionRoles()
{
    // The session's list as the server holds it: no unsaved names, new roles or delete marks.
    if (FOwnsRoles || FSaved)
        return;
    // The views are emptied before LoadRoles, which may replace the role objects they point to.
    rqgRoles->HideEditor();
    rqgRoles->Clear();
    slfFunc->Clear();
    slfRoles->Clear();
    if (TAdminUser *user = CurrentUser()) {
        user->LoadRoles();
        user->Roles().LoadRights(nullptr);
    }
}

void TRoleFrm::done(int Result)
{
    // The base class decides first whether the form closes. While it is still visible the user is
    // working on these roles, and a reload would throw the edits away.
    TStandardForm::done(Result);
    if (!isVisible())
        ReloadSessionRoles();
}
