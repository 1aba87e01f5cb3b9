// The value grids of the information guides' record frame, as the tests of the record frame and of the
// guide window use them: typing a value into a row, and the values shown.
#pragma once

#include "shell/kit/gridframe.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

// Types a value into a row of a value grid through the row's editor (a line edit, or the value set's
// list), and lets the grid take it.
inline void TypeGridValue(TRQGridFrame *Grid, int Row, const QString &Value)
{
    Grid->Edit(0, Row);
    QWidget *editor = Grid->CurrentEditor();
    QVERIFY(editor);
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        edit->setText(Value);
    else if (auto *box = qobject_cast<QComboBox *>(editor))
        box->setCurrentIndex(box->findText(Value));
    Grid->CommitEditor();
    QCoreApplication::processEvents();
}

// The first column of every row below the header, the empty last row too.
inline QStringList GridValues(TRQGridFrame *Grid)
{
    QStringList rows;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        rows << Grid->Cells(0, r);
    return rows;
}
