#include "originsgrid.h"

#include "base/gui/messagedialogs.h"
#include "channels/origins.h"
#include "shell/kit/gridframe.h"

#include <QMessageBox>
#include <QStringList>

namespace {

bool OriginRule(const TOrigins &Origins, const TOrigin *Origin, const QString &Text, QString &Err)
{
    if (!TOrigin::ValidValue(Text, Err))
        return false;
    if (Origins.IndexOfOrigin(Text, Origin) >= 0) {
        Err = QStringLiteral("Duplicate %1").arg(QStringLiteral("Origin").toLower());
        return false;
    }
    return true;
}

} // namespace

bool OriginCellLeft(TRQGridFrame &Grid, TOrigins &Origins, int ARow, const QString &OldVal, const QString &NewVal)
{
    auto *origin = static_cast<TOrigin *>(Grid.RQObjects(ARow));
    if (!origin && NewVal.isEmpty()) {
        Grid.SetCells(0, ARow, OldVal);
        return false;
    }
    QString err;
    if (!OriginRule(Origins, origin, NewVal, err)) {
        // The cell keeps its text; OK opens the editor again on the typed one.
        Grid.SetCells(0, ARow, OldVal);
        if (RunMessageBox(QMessageBox::Warning, err, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
            QMessageBox::Ok)
            Grid.EditLater(origin, 0, NewVal);
        return false;
    }
    if (origin) {
        origin->SetValue(NewVal);
        Grid.SetCells(0, ARow, origin->Value());
    } else {
        TOrigin *added = Origins.GetItem(Origins.AddOrigin(NewVal));
        Grid.SetCells(0, ARow, OldVal);
        Grid.AddRow(added, QStringList{added->Value()}, true);
    }
    Grid.Invalidate();
    return true;
}
