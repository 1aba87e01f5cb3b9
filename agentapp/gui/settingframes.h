// The small frames the default-settings window places in its group boxes: a check box with a number, a
// check box with a choice list, a labelled choice list, a pop-mode choice list and a block of five of those,
// one per contact kind. They hold no settings: the window reads their state. Each tells its owner of a
// change through one event whose first argument is the frame.
#pragma once

#include "agentapp/clientsettings.h"

#include <QPair>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class TSpinEdit;

// The setting keys of a frame's row: on/off key, value key.
using TSettingKeyPair = QPair<QString, QString>;

class TfmeCheckSpinEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TfmeCheckSpinEdit(QWidget *Parent = nullptr);
    QCheckBox *chEnable;
    TSpinEdit *sedValue;
    std::function<void(TfmeCheckSpinEdit *)> OnChange;
    TSettingKeyPair Keys;
    // Without it GetValue gives the shown value (or the remembered one) when off.
    bool OffMeansMinusOne = true;

    void SetCaption(const QString &Text);
    // The spin edit's minimum becomes N - 1: a value of N or more is on.
    void SetMinimum(int N);
    // The maximum and as many digits as it has.
    void SetMaximum(int N);
    void SetValue(int V);
    // Not a whole number: the spin edit's minimum.
    void SetValueText(const QString &Text);
    void SetChecked(bool Checked);
    bool IsChecked() const;
    int GetValue() const;

private:
    void UpdateState();
    std::optional<int> FRemembered;
    bool FFilling = false;
};

class TfmeCheckComboBox : public QWidget
{
    Q_OBJECT
public:
    explicit TfmeCheckComboBox(QWidget *Parent = nullptr);
    QCheckBox *chEnable;
    QComboBox *cbValue;
    std::function<void(TfmeCheckComboBox *)> OnChange;
    TSettingKeyPair Keys;

    // The entries: text and number.
    void SetItems(const TSettingValueTable &Items);
    void SetCaption(const QString &Text);
    // The entry of that number, the first when none has it.
    void SetValue(int V);
    void SetChecked(bool Checked);
    bool IsChecked() const;
    // -1 when off.
    int GetValue() const;

private:
    void UpdateState();
    bool FFilling = false;
};

class TLabeledComboFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TLabeledComboFrame(QWidget *Parent = nullptr);
    QLabel *lblLabel;
    QComboBox *cbCombo;
};

class TPopModeComboFrame : public TLabeledComboFrame
{
    Q_OBJECT
public:
    explicit TPopModeComboFrame(QWidget *Parent = nullptr);
    int Kind = 0;
    std::function<void(TPopModeComboFrame *, TPopMode)> OnChange;
    TPopMode Mode() const;
    // The entry of that mode, the first when none has it; no change event.
    void SetMode(int Mode);
};

class TPopModeSTFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TPopModeSTFrame(QWidget *Parent = nullptr);
    TPopModeComboFrame *pmCallInc;
    TPopModeComboFrame *pmCB;
    TPopModeComboFrame *pmCamp;
    TPopModeComboFrame *pmChat;
    TPopModeComboFrame *pmMail;
    std::function<void(TPopModeSTFrame *, int Kind, TPopMode)> OnChange;

    // The row of a contact kind (0 IVR calls, 1 callback, 2 campaign, 3 e-mail, 4 chat).
    TPopModeComboFrame *Row(int Kind) const;
    // Only on a visible row.
    void SetType(int Kind, int Mode);
    bool AllNone() const;
    QSet<int> ShownKinds() const;
};
