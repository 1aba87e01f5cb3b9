/*
 * Shows the connection names in a one-column grid and keeps the one chosen with OK. SetConnections
 * has to run before the dialog is shown, since the constructor leaves the grid empty. OkClicked
 * then copies the text of the current row to FConnection, where GetConnection finds it after the
 * dialog has closed. The heading is an ordinary cell in row 0, so name i of the list sits in row i
 * + 1.
 */
#include "chooseconnectionfrm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TChooseConnectionFrm::TChooseConnectionFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName("ChooseConnectionFrm");
    setWindowTitle(tr("Choose connection"));
    // Fixed border without border icons: the choice is made with OK.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    sgConnections = new QTableWidget(0, 1);
    sgConnections->setObjectName("sgConnections");
    sgConnections->horizontalHeader()->hide();
    sgConnections->verticalHeader()->hide();
    sgConnections->horizontalHeader()->setStretchLastSection(true);
    sgConnections->setShowGrid(true);
    // Several rows can be marked together, but OkClicked goes by the current row and not by the
    // selection.
    sgConnections->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sgConnections->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgConnections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgConnections->setMinimumSize(260, 180);

    btnOk = new QPushButton(tr("OK"));
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sgConnections);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, &TChooseConnectionFrm::OkClicked);
}

void TChooseConnectionFrm::SetConnections(const QStringList &names)
{
    sgConnections->clear();
    sgConnections->setRowCount(int(names.size()) + 1);

    // The fixed header row looks like a header and takes no part in navigation.
    auto *header = new QTableWidgetItem(tr("Connection"));
    header->setFlags(Qt::NoItemFlags);
    header->setBackground(palette().button());
    header->setForeground(palette().buttonText());
    QFont bold = font();
    bold.setBold(true);
    header->setFont(bold);
    sgConnections->setItem(0, 0, header);

    for (int i = 0; i < names.size(); ++i) {
        auto *item = new QTableWidgetItem(names.at(i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        sgConnections->setItem(i + 1, 0, item);
    }
    // Row 1 holds the first name, so OK gives a result without a click first.
    if (!names.isEmpty())
        sgConnections->setCurrentCell(1, 0);
}

QString TChooseConnectionFrm::GetConnection() const
{
    return FConnection;
}

void TChooseConnectionFrm::OkClicked()
{
    const int row = sgConnections->currentRow();
    // Rules out the heading as well as -1, which means no current row. With the names A and B, row
    // 2 gives B.
    const QTableWidgetItem *item = row >= 1 ? sgConnections->item(row, 0) : nullptr;
    // Without a usable row the dialog still closes as accepted but with an empty name; callers
    // have to test for that, as TDialogLoginUI::ChooseConnection does.
    FConnection = item ? item->text() : QString();
    accept();
}
