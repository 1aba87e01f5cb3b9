/*
 * Lets the user pick one organisation area from a sorted combo box and hands back its key name.
 * Execute fills the form through Fill, shows it modally and writes to the caller's string only
 * after OK with an area selected. Each combo item is added with its TRQObject, and SelectedArea
 * takes the key name from that object rather than from the shown text, so the objects must stay
 * alive while the dialog is in use.
 */
#include "chooseareaform.h"

#include "base/gui/controlhelpers.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TChooseAreaForm::TChooseAreaForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("ChooseAreaForm");
    setWindowTitle(tr("Choose organisation area"));

    lblArea = new QLabel(tr("Organisation area"));
    cbArea = new QComboBox;
    cbArea->setObjectName("cbArea");
    cbArea->setEditable(false);
    cbArea->setMinimumWidth(220);
    lblArea->setBuddy(cbArea);

    btnOk = new QPushButton(tr("&OK"));
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnOk->setEnabled(false);
    btnAbort = new QPushButton(tr("&Abort"));
    btnAbort->setObjectName("btnAbort");
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(btnOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnAbort, QDialogButtonBox::RejectRole);

    auto *row = new QHBoxLayout;
    row->addWidget(lblArea);
    row->addWidget(cbArea, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);

    connect(cbArea, &QComboBox::currentIndexChanged, this,
            [this](int index) { btnOk->setEnabled(index >= 0); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (cbArea->currentIndex() >= 0)
            accept();
    });
    connect(btnAbort, &QPushButton::clicked, this, &QDialog::reject);
}

void TChooseAreaForm::Fill(const QString &orgArea, const TRQObjectList &areas)
{
    struct TEntry
    {
        QString Text;
        TRQObject *Area;
    };
    QList<TEntry> entries;
    for (int i = 0; i < areas.Count(); ++i) {
        // An entry without an object has no key name to give back, so it is left out of the list.
        if (areas.GetRQObject(i))
            entries.append({areas.Get(i), areas.GetRQObject(i)});
    }
    // A stable sort: areas whose texts differ only in case keep the order they have in the list.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry &a, const TEntry &b) {
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });

    cbArea->clear();
    int selected = -1;
    for (int i = 0; i < entries.size(); ++i) {
        AddComboItem(cbArea, entries.at(i).Text, entries.at(i).Area);
        // The first match wins. With the sorted texts Alpha and beta and orgArea naming beta,
        // selected becomes 1; an empty or unknown orgArea leaves it at -1, and the first entry is
        // taken below.
        if (selected < 0 && !orgArea.isEmpty() && entries.at(i).Area->DBName() == orgArea)
            selected = i;
    }
    if (selected < 0 && !entries.isEmpty())
        selected = 0;
    cbArea->setCurrentIndex(selected);
    // Set here too, because the combo box emits no signal when the index stays the same; without
    // areas selected is -1 and OK is disabled.
    btnOk->setEnabled(selected >= 0);
    SetComboDropWidth(cbArea, 0);
}

QString TChooseAreaForm::SelectedArea() const
{
    const TRQObject *area = ComboSelectedObject<TRQObject>(cbArea);
    return area ? area->DBName() : QString();
}

bool TChooseAreaForm::Execute(QString &orgArea, const TRQObjectList &areas)
{
    Fill(orgArea, areas);
    if (exec() != QDialog::Accepted || cbArea->currentIndex() < 0)
        return false;
    orgArea = SelectedArea();
    return true;
}
