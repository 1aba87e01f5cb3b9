// A date or time editor that can also hold "no value": a check box at its
// left side tells whether a date is set. Ticked means set; editing the date
// ticks it; Space toggles it from the keyboard. Without the check box shown it
// is an ordinary date-time edit.
#pragma once

#include <QDateTimeEdit>

class QCheckBox;

// Digits typed after a single click into a date or time edit replace the
// section clicked, as in a section reached by the keyboard; without this the
// edit refuses them while the section under the cursor is full. Every
// TCheckedDateTimeEdit has it; plain date and time edits get it here.
void TypeDigitsAfterClick(QDateTimeEdit *Edit);

class TCheckedDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    explicit TCheckedDateTimeEdit(QWidget *Parent = nullptr);
    // Shows the date part only (like QDateEdit) or the time part only (like QTimeEdit).
    static TCheckedDateTimeEdit *DateEdit(QWidget *Parent = nullptr);
    static TCheckedDateTimeEdit *TimeEdit(QWidget *Parent = nullptr);

    bool ShowCheckbox() const { return FShowCheckbox; }
    void SetShowCheckbox(bool Value);
    // Always true without the check box.
    bool Checked() const;
    void SetChecked(bool Value);
    QCheckBox *CheckBox() const { return FBox; }

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void PlaceBox();
    void ShowState();

    QCheckBox *FBox;
    bool FShowCheckbox = true;
};
