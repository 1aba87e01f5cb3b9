#include "dialogobjectform.h"

#include "dlgstartform.h"
#include "exitsframe.h"
#include "flowimages.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "flows/flowobject.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A drawing symbol of 128 by 128: the type's tile on a shape of its own.
QPixmap DialogObjectSymbol(const QString &Name, int TypeId)
{
    const QPixmap tile = FlowTypeImages().Image(FlowTypeIconIndex(TypeId));
    const QColor colour = tile.isNull() ? QColor(0x90a4ae) : tile.toImage().pixelColor(3, 3);
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(130), 3));
    p.setBrush(colour.lighter(160));
    if (Name == QLatin1String("Drop")) {
        p.drawEllipse(QRectF(10, 10, 108, 108));
    } else if (Name == QLatin1String("Goto")) {
        const QPolygonF arrow{QPointF(8, 40), QPointF(78, 40), QPointF(78, 14), QPointF(120, 64),
                              QPointF(78, 114), QPointF(78, 88), QPointF(8, 88)};
        p.drawPolygon(arrow);
    } else {
        const QPolygonF diamond{QPointF(64, 6), QPointF(122, 64), QPointF(64, 122), QPointF(6, 64)};
        p.drawPolygon(diamond);
    }
    if (!tile.isNull())
        p.drawPixmap(QRect(44, 30, 40, 40), tile);
    QFont f = QApplication::font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour.darker(170));
    p.drawText(QRect(10, 72, 108, 28), Qt::AlignCenter, Name);
    return pm;
}

} // namespace

TfrmDialogObject::TfrmDialogObject(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDialogObject"));
    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    fmeExits = new TDlgExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(150);
    layout->addWidget(fmeExits);
    resize(460, 480);
}

QPixmap TfrmDialogObject::SymbolPicture() const
{
    switch (Object() ? Object()->TypeId() : 0) {
    case fotDrop:
        return DialogObjectSymbol(QStringLiteral("Drop"), fotDrop);
    case fotRouting:
        return DialogObjectSymbol(QStringLiteral("Routing"), fotRouting);
    case fotReturn:
        return DialogObjectSymbol(QStringLiteral("Goto"), fotReturn);
    default:
        return TDlgObjBaseForm::SymbolPicture();
    }
}

void TfrmDialogObject::showEvent(QShowEvent *Event)
{
    TDlgObjBaseForm::showEvent(Event);
    setWindowTitle(QStringLiteral("Dialogue object"));
}

int TfrmDialogObject::SetObject(TBrowseList *List)
{
    TFlowObject *o = List ? List->Current() : nullptr;
    if (!o)
        return DlgResultCancel;
    try {
        o->ReloadDetails(nullptr);
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    TOutletList *outlets = o->GetOutlets();
    if (outlets && outlets->Count() > 0) {
        fmeExits->SetObject(o);
        fmeExits->show();
    } else {
        fmeExits->hide();
    }
    return TDlgObjBaseForm::SetObject(List);
}

void RegisterStandardObjectEditors()
{
    if (!FlowObjectEditor(0))
        RegisterFlowObjectEditor(0, [](QWidget *Owner) { return new TfrmDialogObject(Owner); });
    if (!FlowObjectEditor(fotStart))
        RegisterFlowObjectEditor(fotStart, [](QWidget *Owner) { return new TfrmDlgStart(Owner); });
}
