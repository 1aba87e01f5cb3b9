// The window "Organisation areas": the session's areas in a grid, one area a row, with their short
// names, names and the optional settings of each area (the directory-import name, the company name of
// the web client's addresses, the video service's key and secret); new areas, copies, changes and
// deletions are saved with OK or Apply.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TADSyncList;
class TListEditor;
class TOrgArea;
class TOrgAreaList;
class TOTokOverrideList;
class TRQGridFrame;
class TRQObject;
class TURLOverrideList;

// The six kinds of column, in the order they are shown (a kind not shown has no column).
enum TOrgAreaCol { oacShortName = 0, oacName, oacADSync, oacURL, oacApiKey, oacSecret, oacCount };

class TOrgAreaFrm : public TStandardForm
{
    Q_OBJECT
public:
    // Reloads the session's areas and the settings of the areas. Multitenant: the system serves
    // several tenants (the URL company names apply).
    explicit TOrgAreaFrm(QWidget *Owner = nullptr, bool Multitenant = false);
    ~TOrgAreaFrm() override;

    // The grid column of a kind, -1 when it is not shown.
    int ColumnOf(TOrgAreaCol Kind) const { return FColumns.at(std::size_t(Kind)); }
    // The kind of a grid column (oacCount for none).
    TOrgAreaCol KindOf(int ACol) const;

    // A new area ("Organisation area", made unique with "(%d)"), or with Template a copy of it
    // ("<name>_Copy", an empty short name, created on the server from the template's settings). Every
    // new area grants its whole area.
    TOrgArea *CreateArea(const TOrgArea *Template = nullptr);
    // Copies the area of the current row and selects the copy's short name; null for no stored area.
    TOrgArea *GridDuplicate();
    // Saves the unsaved areas: from Apply those of the shown rows, from OK (the find bar closed first)
    // all. True when all went (a deletion left out by No counts as gone well).
    bool SaveChanges(bool FromOK);
    // The name a new area gets: Base, else Base(1), Base(2)... whichever no area of the list has.
    QString UniqueGuiName(const QString &Base) const;
    // 0 valid, 1 invalid, 3 duplicate: only the settings columns of an area not marked deleted can fail.
    int ValidateCell(int ACol, int ARow) const;
    // OK enabled when every row passes; Apply when moreover some area is unsaved.
    void UpdateButtons();
    // Whether the form's list was saved successfully at least once while nothing is left pending.
    bool Saved() const { return FSaved; }

    TRQGridFrame *Grid;
    QPushButton *btnApply;
    QPushButton *btnDuplicate;
    QLabel *imgWarning;
    QLineEdit *edtURLOverride = nullptr;
    QLineEdit *edtOTSecret = nullptr;
    TListEditor *Binding;

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

private:
    TOrgArea *AreaOfRow(int ARow) const;
    void FilterChanged();
    QString CellHint(int ACol, int ARow) const;
    bool AnyUnsaved() const;
    bool SaveDeletions(bool FromOK);
    void ShowSaveError(const QString &Text, TOrgArea *Area);
    void FreeProperties();

    TOrgAreaList *FAreas;
    bool FElevated;
    bool FSaved = false;
    std::array<int, oacCount> FColumns{};
    std::unique_ptr<TADSyncList> FADSyncList;
    std::unique_ptr<TURLOverrideList> FURLList;
    std::unique_ptr<TOTokOverrideList> FVideoList;
};
