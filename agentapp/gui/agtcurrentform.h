// The current-contacts list of the agent client, per organisation area: a row per contact type, a column
// per position with the contact-data key shown there (chosen in cbKey), the column widths dragged in the
// header. OK saves the whole area in one transaction; changing the area asks first.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class TAreaFilterFrame;
class TFieldList;
class TListEditor;
class TRQGridFrame;

class TAgtCurrentFrm : public TStandardForm
{
    Q_OBJECT
public:
    static constexpr int MaxPositions = 99;
    static constexpr int MinShownWidth = 5;

    explicit TAgtCurrentFrm(QWidget *Owner = nullptr);
    ~TAgtCurrentFrm() override;

    TFieldList *List() const { return FList.get(); }
    // Frees the configuration and builds the chosen area's; the grid follows, unmodified.
    void LoadArea();
    // One more position column.
    void AddColumn();
    // Marked, or a stored width differs from the grid's.
    bool Modified() const;
    // The grid's widths into the list, then the list saved; false with the message in Error.
    bool Save(QString &Error);
    void setVisible(bool Visible) override;

    QLabel *lblWidthHelp = nullptr;
    QPushButton *btnAdd = nullptr;
    TAreaFilterFrame *AreaFilter = nullptr;
    TRQGridFrame *cggCurrent = nullptr;
    QComboBox *cbKey = nullptr;

private:
    void SetUpColumns();
    // The position columns as wide as the configuration says (at least MinShownWidth).
    void ApplyWidths();
    void FillKeyBox(int ACol, int ARow);
    bool AskSave();

    std::unique_ptr<TFieldList> FList;
    TListEditor *FBinding = nullptr;
    bool FMarked = false;
    bool FShown = false;
};
