/*
 * Asks in a modal dialog which of two connection lists to work on, and previews the list of the
 * checked radio button in a one-column grid. SelectMode keeps both lists, fills the grid through
 * rbClick, centres the dialog and runs it; a later change of the radio buttons calls rbClick
 * again. The choice lives in the radio buttons alone, and btnOKClick turns it into a result. OK,
 * Cancel and closing the window all pass through done, whose result exec hands back to the caller
 * of SelectMode.
 */
#include "choosemodefrm.h"

#include "systemnames.h"

#include "shell/kit/gridframe.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

TFormChooseMode::TFormChooseMode(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormChooseMode"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Quor Configuration Utility"));

    lblMode = new QLabel(tr("Choose configuration mode"), this);
    lblMode->setObjectName(QStringLiteral("lblMode"));
    rbLocalMachine = new QRadioButton(tr("Global settings for '%1'").arg(ComputerName()), this);
    rbLocalMachine->setObjectName(QStringLiteral("rbLocalMachine"));
    rbCurrentUser = new QRadioButton(tr("Personal settings for '%1'").arg(UserName()), this);
    rbCurrentUser->setObjectName(QStringLiteral("rbCurrentUser"));
    // Set before the toggled signals are connected below, so rbClick does not run on lists that
    // are still empty; SelectMode makes the first fill.
    rbCurrentUser->setChecked(true);

    cggConfConn = new TRQGridFrame(this);
    cggConfConn->setObjectName(QStringLiteral("cggConfConn"));
    cggConfConn->SetColCount(1);
    cggConfConn->SetCaptions(0, tr("Connections"));
    cggConfConn->SetElastic(0, 1);
    cggConfConn->SetReadOnly(true);
    cggConfConn->SetColumnClick(false);
    cggConfConn->setMinimumSize(300, 160);

    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblMode);
    layout->addWidget(rbLocalMachine);
    layout->addWidget(rbCurrentUser);
    layout->addWidget(cggConfConn, 1);
    layout->addLayout(buttons);

    // One change of choice emits toggled twice, off for the button left and on for the button
    // taken. Testing on keeps it to one refill.
    connect(rbLocalMachine, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbClick();
    });
    connect(rbCurrentUser, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbClick();
    });
    connect(btnOK, &QPushButton::clicked, this, &TFormChooseMode::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

int TFormChooseMode::SelectMode(int noOfLocalConnections, int noOfGlobalConnections,
                                const QStringList &localConnections, const QStringList &globalConnections,
                                const QString &)
{
    FNoOfLocalConnections = noOfLocalConnections;
    FNoOfGlobalConnections = noOfGlobalConnections;
    FLocalConnections = localConnections;
    FGlobalConnections = globalConnections;
    rbClick();
    adjustSize();
    // Centred on the screen, as the main window is.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The left and top of the area count too, since a panel can move the usable area away from
        // 0. With an area from x = 0, 1920 wide, and a dialog 400 wide, x becomes 760.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    return exec();
}

void TFormChooseMode::rbClick()
{
    const QStringList &list = rbLocalMachine->isChecked() ? FGlobalConnections : FLocalConnections;
    cggConfConn->BeginUpdate();
    cggConfConn->Clear();
    for (const QString &entry : list) {
        const int row = cggConfConn->AddRow(nullptr);
        cggConfConn->SetCells(0, row, entry);
    }
    cggConfConn->EndUpdate(true);
}

void TFormChooseMode::btnOKClick()
{
    done(rbLocalMachine->isChecked() ? mrYes : mrNo);
}

// Rejected is 0 and mrCancel is 2: Escape comes in as 0 and leaves as 2, so a caller has one value
// to test for a cancelled choice. 2, 6 and 7 pass unchanged.
void TFormChooseMode::done(int result)
{
    // Closing the window or Escape (QDialog::Rejected) answers Cancel.
    QDialog::done(result == QDialog::Rejected ? mrCancel : result);
}
