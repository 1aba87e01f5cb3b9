// The grid of the routing rows of one organisation area and contact source
// type: per row the contact-data key conditions (key and value pairs), the
// place-in-queue mark (IVR calls only) and the destinations (type,
// destination, constraint triples), with the checks a row passes before it
// is saved.
#pragma once

#include "shell/kit/gridframe.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class TAgentList;
class TContactSourceType;
class TDomainList;
class TEscPointList;
class TOrgArea;
class TRoutDest;
class TRouting;
class TRoutingList;
class TUdataList;

// Cell kinds of the routing grid.
enum TRoutCellKind { rckOrder = 0, rckKey = 1, rckValue = 2, rckQueueable = 3, rckType = 5, rckDest = 6,
                     rckConstraint = 7, rckHeader = 8, rckNothing = 9 };

class TRoutingGridFrame : public TRQGridFrame
{
    Q_OBJECT
public:
    // Reads the contact-data keys and the escalation points.
    explicit TRoutingGridFrame(QWidget *Owner = nullptr);
    ~TRoutingGridFrame() override;

    void Load(TOrgArea *OrgArea, TContactSourceType *SourceType);
    void UpdateRow(int Row);
    int AddRoutingRow(TRouting *Routing);
    void EnsureKeyColumns(int N);
    void EnsureDestColumns(int N);
    void DeleteRoutingRow(int Row);
    void DeleteCurrentRow();
    void CopyRow();
    bool HasUnsaved() const;
    // False with Msg when a call failed (its row selected).
    bool Save(QString &Msg);
    // The check of one row; empty when it passes or has no routing row.
    QString GetRowError(int Row) const;
    // The check of the routing row itself.
    static QString GetRoutingError(const TRouting *Routing);
    // Every row of the list, the ones the find filter hides too; the first failing row is selected.
    bool CheckRows(QString &Msg);

    int GetCellKind(int ACol, int ARow) const;
    bool CanEditCell(int ACol, int ARow) override;
    bool GetCellControl(int ACol, int ARow, QWidget *&Editor) override;
    void ToggleCheckState(int ACol, int ARow, QWidget *Ctrl = nullptr) override;
    void SelectionChanged() override;
    bool GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo) override;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;

    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override;
    void DoMeasureCell(int ACol, int ARow, QSize &Size) override;
    void DoPopup(QMenu *Menu) override;
    // The hint icon of a cell, -1 for none.
    int GetCellHintIcon(int ACol, int ARow) const;
    // Pos (grid viewport) is over the cell's hint icon, which it has.
    bool OverHintIcon(int ACol, int ARow, const QPoint &Pos) const;
    void SetCellHintIcon(int ACol, int ARow, int Icon);
    // The picture of a destination's type; null for none.
    static QPixmap DestPicture(const TRoutDest *Dest);
    // Inserts a destination without type before the current one (the destination columns grow when full).
    void pmiInsDestClick();
    // Deletes the current destination.
    void pmiDelDestClick();

    // The background of a warning cell: (128 x background + 127 x light red) div 255 per channel.
    static QColor WarningColour(const QColor &Background);

    TRouting *RoutingAt(int Row) const;
    TRoutingList *RoutingList() const { return FList.get(); }
    TUdataList *Keys() const { return FKeys; }
    TDomainList *Queues() const { return FQueues; }
    TContactSourceType *SourceType() const { return FSourceType; }
    int KeyPairs() const { return FK; }
    int DestTriples() const { return FD; }
    bool HasQueueable() const { return FQ == 1; }
    // The first Type column.
    int FirstDestCol() const { return 1 + 2 * FK + FQ; }
    int QueueableCol() const { return FQ ? 1 + 2 * FK : -1; }

    // The question the grid asks (OK and Cancel); the default shows a box. Tests answer it.
    std::function<bool(const QString &Text)> Confirm;

    std::function<void()> OnChange;
    std::function<void()> OnRowChange;

    QComboBox *cbUdataKey;
    QComboBox *cbUdataValue;
    QLineEdit *edtUdataValue;
    QComboBox *cbType;
    QComboBox *cbDomainPull;
    QComboBox *cbDomainPush;
    QComboBox *cbAgent;
    QLineEdit *edtExternal;
    QLineEdit *edtExtMail;
    QComboBox *cbEscPoint;
    QComboBox *cbEndRoute;
    QComboBox *cbConstraint;

private:
    void FreeList();
    void SetLayout();
    void Changed();
    void EditDone(int ACol, int ARow, const QString &OldVal, const QString &NewVal);
    TRoutDest *DestAt(int ACol, int ARow) const;
    int DestIndexOf(int ACol) const { return (ACol - FirstDestCol()) / 3; }
    QString KeyValueText(int Index, const TRouting *Routing) const;
    void RefreshQueueable();

    TUdataList *FKeys = nullptr;
    TEscPointList *FEscPoints = nullptr;
    TAgentList *FAgents = nullptr;
    TDomainList *FQueues = nullptr;
    std::unique_ptr<TRoutingList> FList;
    TOrgArea *FOrgArea = nullptr;
    TContactSourceType *FSourceType = nullptr;
    int FK = 1;
    int FD = 1;
    int FQ = 0;
    int FLastRow = -1;
    // Per row object the hint icons of its cells (icon + 1, 0 for none).
    QHash<const TRQObject *, QList<int>> FHintIcons;
};
