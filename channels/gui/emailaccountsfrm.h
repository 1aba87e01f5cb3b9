// The editor "Email and work item accounts": three tabs, the accounts of an
// organisation area with the server nodes that handle them, the SMTP
// servers, and the server nodes with the account server node name. Each tab
// is read from the server when it is shown; leaving a tab or area with
// pending changes saves or drops them; OK saves everything, step by step.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TAccount;
class TAccountAddForm;
class TAccountList;
class TAccountServer;
class TAccountWorkItem;
class TAreaFilterFrame;
class TEmailServer;
class TEmailServerList;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;
class TSmtpFrame;
class TSmtpServer;
class TSmtpServerList;
class TSmtpSrvAddForm;
class TfrmFrame;

class TEmailAccountConfigForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TEmailAccountConfigForm(QWidget *Owner = nullptr);
    ~TEmailAccountConfigForm() override;

    // Every pending change, in four steps that all run; true when all four went.
    bool SaveAll();
    // Nothing pending, or pending changes saved or dropped as the administrator chose.
    bool CanLeave();

    TSmtpServerList *SmtpServers() const { return FSmtpServers; }
    TEmailServerList *Nodes() const { return FNodes; }
    TAccountList *Accounts() const { return FAccounts; }
    TAccountServer *NodeNamePair() const { return FPair; }
    bool MailAccountsShown() const;
    TAccount *CurrentAccount() const;
    int TypeColumn() const { return FTypeCol; }

    QTabWidget *pcTabs;
    QWidget *tsAccountInfo;
    QWidget *tsSmtpServer;
    QWidget *tsNodeInfo;
    // Accounts.
    TAreaFilterFrame *AreaFilter;
    QRadioButton *rbMailAccounts;
    QRadioButton *rbWIAccounts;
    QLabel *lblDiagramDesc;
    TRQGridFrame *rqgSrvAccounts;
    QPushButton *btnAdd;
    QPushButton *btnRemove;
    QWidget *pnlMailAccountInfo;
    TfrmFrame *frmInfo;
    QWidget *pnlWIAccountInfo;
    QGroupBox *gbFacebook;
    QLabel *lblFBRef;
    QLineEdit *edtFBRef;
    QLabel *lblFBToken;
    QLineEdit *edtFBToken;
    QLabel *lblFBSubject;
    QLineEdit *edtFBSubject;
    QLabel *lblFBNote;
    QLineEdit *edtFBNote;
    QLineEdit *edtWIAccountName;
    QComboBox *cbType;
    // SMTP servers.
    TRQGridFrame *rqgSmtpServers;
    QPushButton *btnAddSmtp;
    QPushButton *btnRemSmtp;
    TSmtpFrame *fmeSmtp;
    // Nodes.
    QLabel *lblEmailAccountServer;
    QLineEdit *edtEmailAccountServer;
    TRQGridFrame *rqgEmailServers;
    TRQGridFrame *rqgWorkItemServers;
    QPushButton *btnAddEmailServer;
    QPushButton *btnAddWorkItemserver;
    QPushButton *btnRemEmailserver;
    QPushButton *btnRemWorkItemserver;
    QLineEdit *edtEmailServerName;
    QLineEdit *edtWorkItemServerName;
    QLabel *lblNodeHelpText;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetUpAccountsTab();
    void SetUpSmtpTab();
    void SetUpNodesTab();
    void TabChanged();
    bool TabChanging(int Old);
    bool TakeTypedCell();
    void LoadTab();
    void DropAll();
    void ClearGrids();

    // Accounts.
    void ShowMailAccounts();
    void ShowWorkItemAccounts();
    void AccountKindClicked();
    void AccountRowChanged();
    void AddAccount();
    void RemoveAccount();
    void WIAccountNameEdited(int ARow, const QString &OldVal, const QString &NewVal);
    void TypeChosen(int ARow, const QString &NewVal);
    void ShowWorkItemDetails();
    void FacebookFieldLeft(QLineEdit *Edit);
    void FacebookFieldChanged(QLineEdit *Edit);
    void UpdateOk();
    void RefreshAccountRow(int ARow);
    TAccountWorkItem *CurrentWorkItem() const;
    TRQObject *FilterArea() const;

    // SMTP servers.
    void LoadSmtpServers();
    void SmtpRowChanged();
    void AddSmtpServer();
    void RemoveSmtpServer();

    // Nodes.
    void LoadNodes();
    void ReadPair();
    void NodeNameEdited(TRQGridFrame *Grid, int ARow, const QString &OldVal, const QString &NewVal);
    void RemoveNode(TRQGridFrame *Grid);
    void AccountServerLeft();

    // Removes the object from its grid and list and frees it, or marks a stored one deleted.
    void DeleteRowObject(TRQGridFrame *Grid, TRQObjectList *List);
    // After a list step: rows of the objects it deleted leave the grid, the objects are freed.
    void DropRemoved(TRQObjectList *List, const QList<TRQGridFrame *> &Grids);

    TAccountAddForm *FAccountAdd = nullptr;
    TSmtpSrvAddForm *FSmtpAdd = nullptr;
    TSmtpServerList *FSmtpServers = nullptr;
    TEmailServerList *FNodes = nullptr;
    TAccountServer *FPair = nullptr;
    TAccountList *FAccounts = nullptr;
    TEmailServerList *FAccountNodes = nullptr; // the nodes of the accounts grid's kind
    int FTypeCol = -1;
    int FCurrentTab = -1;
    bool FSwitching = false;
    bool FMailShown = true;
    bool FShown = false;
    bool FLoading = false;
    TSmtpServer *FBoundServer = nullptr;
};
