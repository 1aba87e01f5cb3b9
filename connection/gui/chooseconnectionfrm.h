// The connection chooser: a grid with a fixed header row and one row per named connection.
#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTableWidget;

class TChooseConnectionFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TChooseConnectionFrm(QWidget *parent = nullptr);

    // Header row "Connection", then one row per name in the list's order; the first name is current.
    void SetConnections(const QStringList &names);
    // The name chosen with OK; empty before.
    QString GetConnection() const;

    // Row 0 is the header row; it can be neither selected nor made current.
    QTableWidget *sgConnections;
    QPushButton *btnOk;

private:
    void OkClicked();

    QString FConnection;
};
