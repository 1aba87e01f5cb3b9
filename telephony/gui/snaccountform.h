// The window "AppSrv/IVR accounts": the log-in accounts of the service node's application servers in
// the upper grid and the IVR accounts of persons in the lower one. A password is typed twice and shown
// only as a mask; saved on OK, the upper grid first.
#pragma once

#include "shell/kit/standardform.h"

class QAction;
class QLabel;
class QLineEdit;
class QSplitter;
class TRQGridFrame;
class TSnAccount;
class TSnAccountList;

class TSNAccountForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TSNAccountForm(QWidget *Owner = nullptr);
    ~TSNAccountForm() override;

    // Columns of both grids: the user name and the password first.
    enum TColumn { acUserName = 0, acPassword = 1 };
    // Upper grid: 2 server name, 3 last log-in, 4 last log-out, 5 work place. Lower grid: 2 first name,
    // 3 last name, 4 last log-in, 5 last log-out.

    QLabel *lblAppSrv = nullptr;
    TRQGridFrame *rqgAppSrv = nullptr;
    QSplitter *spt1 = nullptr;
    QLabel *lblIvr = nullptr;
    TRQGridFrame *rqgIVR = nullptr;
    QLineEdit *edtAppSrvUsername = nullptr;
    QLineEdit *edtAppSrvPwd = nullptr;
    QLineEdit *edtAppSrvServer = nullptr;
    QLineEdit *edtIvrUsername = nullptr;
    QLineEdit *edtIvrPwd = nullptr;
    QLineEdit *edtIvrFirstName = nullptr;
    QLineEdit *edtIvrLastName = nullptr;
    // The pop-up menus' check items: the grid's passwords shown on the screen.
    QAction *miShowAppSrvPwd = nullptr;
    QAction *miShowIvrPwd = nullptr;
    bool ShowsPasswords(const TRQGridFrame *Grid) const;

    TSnAccountList *Accounts() const { return FList; }
    TSnAccount *AccountOfRow(TRQGridFrame *Grid, int Row) const;
    int ValidateCell(TRQGridFrame *Grid, int Col, int Row) const;
    QString CellHint(TRQGridFrame *Grid, int Col, int Row) const;
    // The balloon last shown (empty when hidden) and whether a first entry waits for its repetition.
    QString BalloonTitle() const { return FBalloonTitle; }
    QString BalloonText() const { return FBalloonText; }
    bool AwaitsRepetition() const { return FFirstEntryKept; }

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void BuildGrid(TRQGridFrame *Grid, bool AppSrv);
    void ShowPasswordsClicked(TRQGridFrame *Grid, QAction *Item);
    bool IsAppSrvGrid(const TRQGridFrame *Grid) const { return Grid == rqgAppSrv; }
    QStringList RowTexts(TRQGridFrame *Grid, TSnAccount *Account) const;
    void RefreshRow(TRQGridFrame *Grid, int Row);
    void Fill();
    bool NameTaken(TRQGridFrame *Grid, const TSnAccount *Account, const QString &Name) const;
    bool CheckName(TRQGridFrame *Grid, const QString &Name, QString &Err) const;
    void EditLeft(TRQGridFrame *Grid, int Col, int Row, const QString &OldVal, const QString &NewVal);
    void UserNameLeft(TRQGridFrame *Grid, int Row, const QString &OldVal, const QString &NewVal);
    void PasswordEntered(TRQGridFrame *Grid);
    void PasswordLeft(TRQGridFrame *Grid, int Row, const QString &NewVal);
    void ReopenPassword(TRQGridFrame *Grid, int Row, const QString &Text);
    void DropFirstEntry();
    void EditFirstInvalid(TRQGridFrame *Grid, int Row);
    // Every new or changed account has a valid password; else the first such cell is opened.
    bool PasswordsReady();
    void ShowBalloon(QWidget *Control, const QString &Title, const QString &Text);
    void HideBalloon();

    TSnAccountList *FList = nullptr;
    QString FFirstEntry;
    bool FFirstEntryKept = false;
    bool FPasswordExitHandled = false;
    bool FReopening = false;
    QString FBalloonTitle;
    QString FBalloonText;
    // The stored height of the upper grid, given to the splitter once the window has its size.
    int FUpperHeight = 0;
};
