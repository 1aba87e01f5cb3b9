// The save dialog of the user export: Qt's file dialog (its own, not the platform's) with a panel
// beside it that asks, for each of the four blocks of extra data (sub areas, groups, skills, other
// data), whether it goes into the main file as columns or as one list column, into a separate file,
// or nowhere.
#pragma once

#include <QFileDialog>

#include <array>

class QGroupBox;
class QRadioButton;

class TSaveAgentsDialog : public QFileDialog
{
    Q_OBJECT
public:
    enum TBlock { sbSubAreas, sbGroups, sbSkills, sbOther };

    explicit TSaveAgentsDialog(QWidget *Owner = nullptr);

    // The tag of the checked button (0 "Don't", 1 columns, 2 one column, 3 separate file).
    int Mode(TBlock Block) const;
    void SetMode(TBlock Block, int Mode);
    int Count(TBlock Block) const { return FCounts[Block]; }
    // 0 checks "Don't" and disables the box; 1 disables the columns choice (falling back to one
    // column); more enables every choice.
    void SetCount(TBlock Block, int Count);
    QString Suffix(TBlock Block) const { return FSuffixes[Block]; }
    void SetSuffix(TBlock Block, const QString &Suffix);

    QWidget *DetailPanel;
    std::array<QGroupBox *, 4> Boxes{};
    // Per block: columns, one column, separate file, "Don't".
    std::array<std::array<QRadioButton *, 4>, 4> Buttons{};

private:
    std::array<int, 4> FCounts{-1, -1, -1, -1};
    std::array<QString, 4> FSuffixes;
};
