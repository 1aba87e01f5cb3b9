// The access roles: their names, the access functions each grants, and the roles a holder of each may
// give to the users he creates or modifies. With the own level of "role" the roles the administrator
// manages are edited and written in two transactions on OK; below it every role is shown read-only.
#pragma once

#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAccessFuncList;
class TListEditor;
class TRQObject;
class TRole;
class TRoleFrm;
class TRoleList;
class TSelListFrame;

// The roles' grid: the highlighted role in bold, the system-role image at the right end of a
// predefined role's cell.
class TRoleGridFrame : public TRQGridFrame
{
public:
    TRoleGridFrame(TRoleFrm *Form, QWidget *Parent);
    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;

private:
    TRoleFrm *FForm;
};

class TRoleFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TRoleFrm(QWidget *Owner = nullptr);
    ~TRoleFrm() override;

    // Marks the role whose key is RoleKey (nothing for an empty or unknown key), selects its row and
    // draws it in bold.
    void ShowRole(const QString &RoleKey);

    bool CanEdit() const { return FCanEdit; }
    TRoleList *Roles() const { return FRoles; }
    TRole *Highlighted() const { return FHighlighted; }
    TRole *CurrentRole() const;
    // The rows' roles (test and drawing helpers).
    TRole *RowRole(int ARow) const;
    int RowOfRole(const TRole *Role) const;

    void UpdateDetails();
    // The client-type choice changed: the available functions filtered again.
    void cbClientsChange();
    // Whether the function is kept out of the available list by the client-type choice.
    bool ClientFilter(const TRQObject *Function) const;
    // Copies the current role ("<name>_Copy", then "(1)", "(2)" ...); refused for the sa role.
    TRole *GridDuplicate();
    void FunctionsChanged();
    void ManagedRolesChanged();
    // The hint of a role's row (without the mouse position rule).
    QString RoleHint(TRole *Role) const;
    // The width of the system-role image at the right end of a cell.
    static int SystemImageWidth();
    // Saves every change in two transactions; false (with the message shown) when the save failed.
    bool SaveChanges();

    TRoleGridFrame *rqgRoles;
    QLineEdit *edtGuiDesc;
    QPushButton *btnDup;
    QPushButton *btnDel;
    QWidget *pnlLists;
    QGroupBox *gbFunctions;
    TSelListFrame *slfFunc;
    QWidget *pnlClients;
    QLabel *lblClients;
    QComboBox *cbClients;
    QGroupBox *gbManaged;
    TSelListFrame *slfRoles;

    void done(int Result) override;

private:
    bool NameRule(const TRQObject &Role, const QString &Name, QString &Err) const;
    void GridHint(int ACol, int ARow, TGridHintInfo &Info);
    void FillClients();
    void ReloadSessionRoles();

    bool FCanEdit = false;
    TRoleList *FRoles = nullptr;
    bool FOwnsRoles = false;
    std::unique_ptr<TRQObject> FOthersClient;
    TRole *FHighlighted = nullptr;
    TListEditor *FBinding = nullptr;
    bool FSaved = false;
};
