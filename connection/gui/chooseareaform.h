// The organisation-area chooser: a sorted drop-down of areas.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class TRQObjectList;

class TChooseAreaForm : public QDialog
{
    Q_OBJECT

public:
    explicit TChooseAreaForm(QWidget *parent = nullptr);

    // Shows the areas' texts (sorted), the one whose key name is orgArea selected, else the first. Closed
    // with OK and an area selected: orgArea becomes its key name and the result is true; otherwise false
    // and orgArea stays.
    bool Execute(QString &orgArea, const TRQObjectList &areas);
    // What Execute shows, without showing it.
    void Fill(const QString &orgArea, const TRQObjectList &areas);
    // The key name of the selected area; empty when none.
    QString SelectedArea() const;

    QLabel *lblArea;
    QComboBox *cbArea;
    QPushButton *btnOk;
    QPushButton *btnAbort;
};
