// The dialog in which an administrator chooses, at the start of Kelvane, between the machine-wide and
// the personal settings. It shows the connections of the chosen side.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QRadioButton;
class TRQGridFrame;

// Modal results of the mode dialog.
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6; // machine-wide settings
inline constexpr int mrNo = 7;  // personal settings

class TFormChooseMode : public QDialog
{
    Q_OBJECT

public:
    explicit TFormChooseMode(QWidget *parent = nullptr);

    // Keeps the counts and lists (prepared by the caller: the personal default written as "* " + name,
    // the machine-wide connection of the same name as "[" + name + "]"), fills the grid for the
    // checked button and shows the dialog modally. Returns mrYes, mrNo or mrCancel.
    int SelectMode(int noOfLocalConnections, int noOfGlobalConnections, const QStringList &localConnections,
                   const QStringList &globalConnections, const QString &defaultConnection);

    // Refills the grid with the list of the checked button.
    void rbClick();
    void btnOKClick();

    QLabel *lblMode;
    QRadioButton *rbLocalMachine;
    QRadioButton *rbCurrentUser;
    TRQGridFrame *cggConfConn;
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    void done(int result) override;

private:
    int FNoOfLocalConnections = 0;
    int FNoOfGlobalConnections = 0;
    QStringList FLocalConnections;
    QStringList FGlobalConnections;
};
