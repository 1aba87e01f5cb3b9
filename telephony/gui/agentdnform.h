// "Extensions": the extensions of the extension locations of one organisation
// area in one grid. New rows take a single number, a run ("1147-1167",
// "1147+19") or a list; stored extensions are edited one number at a time;
// consecutive numbers of one location and state can be shown as one row.
#pragma once

#include "shell/kit/standardform.h"

#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TCTISystem;
class TDn;
class TDnList;
class TLocation;
class TLocationList;
class TOrgArea;
class TRQGridFrame;
class TRQObject;

class TAgentDnForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TAgentDnForm(QWidget *Owner = nullptr);
    ~TAgentDnForm() override;

    class TMyFormData : public TFormData
    {
    public:
        QList<int> Widths;
        int ButtonBar = 2;
        bool Grouping = false;
    };
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TOrgArea *OrgArea() const { return FArea; }
    TLocationList *Locations() const { return FLocations.get(); }
    TDnList *Dns() const { return FDns.get(); }
    // Selects the area as cbOrgArea does; false when the pending changes kept the old one.
    bool ChangeArea(TOrgArea *Area);
    // Writes the rows again (ungrouped, or grouped while cbGrouping is checked), keeping the current row.
    void RebuildGrid();
    void Group();
    void Ungroup();
    // Saves the list (asking first when Ask); false when the caller must stay.
    bool SaveChanges(bool Ask);
    // The numbers of Text that other extensions of the location (Except left out) already have, as
    // "1147-1149,1160"; empty when none.
    QString InUse(const QString &Text, const TLocation *Location, const TRQObject *Except) const;
    // Two extension texts share a number (ranges split at the first "-").
    static bool Overlap(const QString &A, const QString &B);

    QLabel *lblOrgArea;
    QComboBox *cbOrgArea;
    QCheckBox *cbGrouping;
    TRQGridFrame *sgDn;
    QComboBox *cbLocation;
    QLineEdit *edtDn;
    QLabel *pnlNote;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void BuildGrid();
    void LoadArea(TOrgArea *Area);
    TLocation *LocationNamed(const QString &Name) const;
    TDn *Entry(int Row) const;
    bool CanEdit(int Col, int Row) const;
    void LocationLeft(int Row, const QString &Old, const QString &New);
    void NumberLeft(int Row, const QString &Old, const QString &New);
    void EditLater(int Col, int Row);
    void DeleteRow(int Row);
    void PlaceNote();
    void ExportGrid();
    int RowOfObject(const TRQObject *Obj) const;

    std::unique_ptr<TCTISystem> FSystem;
    TOrgArea *FArea = nullptr;
    std::unique_ptr<TLocationList> FLocations;
    std::unique_ptr<TDnList> FDns;
    bool FChangingArea = false;
    bool FEditingGroup = false;
    bool FWidthsRestored = false;
};
