// A combo box that completes the typed text from its items. In the drop-down list style it stays
// editable but accepts only the texts of its items (list-only mode).
#pragma once

#include <QComboBox>

#include <functional>

class QKeyEvent;

class TFastComboBox : public QComboBox
{
    Q_OBJECT
public:
    enum TStyle { fcsDropDown, fcsDropDownList };
    explicit TFastComboBox(QWidget *Parent = nullptr, TStyle Style = fcsDropDown);

    TStyle Style() const { return FStyle; }
    bool ListOnly() const { return FStyle == fcsDropDownList; }
    // The user's key handler: the key after the box's own rule (0 when the box swallowed it).
    std::function<void(int Key)> OnKeyDown;
    // The user's change handler: after the completion of a typed change.
    std::function<void()> OnChange;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void KeyDown(QKeyEvent *Event);
    void TextEdited(const QString &Text);

    TStyle FStyle;
    int FLastKey = 0;
    int FLastIndex = -1;
    bool FCompleting = false;
};
