// The window "Organisation areas": the session's areas in a grid, one area a row, with their short
// names and names; new areas, copies and deletions are saved with OK or Apply.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>

class QPushButton;
class TListEditor;
class TOrgArea;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;

// Grid columns.
enum TOrgAreaCol { oacShortName = 0, oacName = 1 };

class TOrgAreaFrm : public TStandardForm
{
    Q_OBJECT
public:
    // Edits the list of areas (the session's own when null).
    explicit TOrgAreaFrm(QWidget *Owner = nullptr, TRQObjectList *Areas = nullptr);
    ~TOrgAreaFrm() override;

    // A new area ("Organisation area", made unique with "(%d)"), or with Template a copy of it
    // ("<name>_Copy", an empty short name, the template's whole-area flag, created from its settings).
    TOrgArea *CreateArea(const TOrgArea *Template = nullptr);
    // Copies the area of the current row and selects the copy's short name; null for no stored area.
    TOrgArea *GridDuplicate();
    // Saves every unsaved area; true when all went.
    bool SaveChanges();
    // The name a new area gets: Base, else Base(1), Base(2)... whichever no area of the list has.
    QString UniqueGuiName(const QString &Base) const;
    // Whether the form's list was saved successfully at least once while nothing is left pending.
    bool Saved() const { return FSaved; }

    TRQGridFrame *Grid;
    QPushButton *btnApply;
    QPushButton *btnDuplicate;
    TListEditor *Binding;

    void done(int Result) override;

private:
    TRQObjectList *FAreas;
    bool FSessionList;
    bool FSaved = false;
};
