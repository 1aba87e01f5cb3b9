// The priority changes of campaign records (-8 .. -1 raise, +1 .. +8 lower): their texts, the 16 arrows
// that picture them (drawn by the program) and the owner-drawn box that picks one.
#pragma once

#include <QComboBox>
#include <QPixmap>
#include <QString>

namespace PrioDelta {
// "-3" as it stands, "+3" for positive values, "+0" for 0.
QString SignedText(int Delta);
// "Raise by %d" below 1, "Lower by %d" otherwise, with the absolute value.
QString ChangeText(int Delta);
// The picture of a change: index Delta + 8 for negative values, Delta + 7 for positive ones; -1 for 0
// or a value outside -8 .. 8.
int ImageIndex(int Delta);
// The change of a box item and back (items 0..7 are -8..-1, 8..15 are +1..+8; -1 for none).
int DeltaOfItem(int Item);
int ItemOfDelta(int Delta);
// The 16 arrows, 16 x 16: up arrows for raises, down arrows for lowerings, longer and darker with the
// amount.
QPixmap Image(int Index);
constexpr int ImageSize = 16;
} // namespace PrioDelta

// The box of the 16 changes: the arrow and the absolute value in the closed box, the arrow and
// "Raise by %d" / "Lower by %d" in the list, which is as wide as its widest text with the arrow. WithNone
// adds an empty item between -1 and +1 (no picture, "Unchanged" in the list and "0" in the box).
class TPrioDeltaBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TPrioDeltaBox(QWidget *Parent = nullptr, bool WithNone = false);
    bool WithNone() const { return FWithNone; }
    // The change of an item (0 for none) and the item of a change (-1 for none when there is no empty item).
    int DeltaOf(int Item) const;
    int ItemOf(int Delta) const;
    // The change of the current item; 0 without one.
    int Delta() const { return DeltaOf(currentIndex()); }
    void SetDelta(int Delta) { setCurrentIndex(ItemOf(Delta)); }
    // The width the open list takes.
    int DropDownWidth() const;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    bool FWithNone = false;
};
