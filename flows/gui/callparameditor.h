// The editor of one call-parameter value: a list of the allowed values, a spin edit for integers, a
// phone-number edit, a date-time picker or a plain edit, picked by the parameter. It is the in-place
// editor of one column of a grid of assignments, or stands alone on a form bound to a parameter. The
// parameter hint of those grids and the date-time picker with its check box live here too.
#pragma once

#include "shell/kit/griddatetimeedit.h"

#include <QFrame>

#include <functional>

class QComboBox;
class QLineEdit;
class TCallParameter;
class TRQGridFrame;
class TRQObject;
class TSpinEdit;

// A date-time edit with a check box: unchecked is "no value". Delete unchecks it. While its calendar is
// open, switching the month shows the same day of that month (clamped to its length); closing the
// calendar without picking a date brings the value back it had when the calendar opened.
class TDateTimePickerEx : public TCheckedDateTimeEdit
{
    Q_OBJECT
public:
    explicit TDateTimePickerEx(QWidget *Parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CalendarPageChanged(int Year, int Month);

    QDateTime FKept;
    bool FCalendarOpen = false;
    bool FPaging = false;
};

// The day of Date in the given month, clamped to the month's length.
QDate ClampDayToMonth(const QDate &Date, int Year, int Month);

// Empty without a parameter or description; else the display text, ":", CR LF and the wrapped description.
QString CallParamHint(TCallParameter *Param);
// Every line longer than one and a half times Width is broken once near Width (see the .cpp).
QString WrapHintText(const QString &Text, int Width = 80);

class TfmeCallParamEditor : public QFrame
{
    Q_OBJECT
public:
    explicit TfmeCallParamEditor(QWidget *Parent = nullptr);

    QLineEdit *edtStr = nullptr;
    QComboBox *cbValSet = nullptr;
    TSpinEdit *sedInt = nullptr;
    QLineEdit *edtPhone = nullptr;
    TDateTimePickerEx *dtpValue = nullptr;

    // After every value written into the bound object (or the parameter, alone).
    std::function<void(TfmeCallParamEditor *Sender)> OnChange;

    TRQObject *BoundObject() const { return FObject; }
    TCallParameter *Parameter() const { return FParam; }

    // The control that suits the bound parameter.
    QWidget *ChooseControl() const;
    // The editor of the grid's column: its controls are the column's editors, the frame stays hidden.
    void AttachToGrid(TRQGridFrame *Grid, int Col);
    // Binds an assignment or a call parameter (null: nothing bound) and returns the control for it.
    QWidget *BindObject(TRQGridFrame *Grid, TRQObject *Object, int Row, int Col);
    QWidget *Bind(TRQObject *Object) { return BindObject(nullptr, Object, -1, -1); }
    // Allow stays true only with an object whose parameter may be written (or read-only ones are allowed).
    bool CanEdit(TRQObject *Object, bool Allow) const;
    void SetAllowReadOnly(bool Value) { FAllowReadOnly = Value; }
    void SetValue(const QString &Text);
    QString GetText() const;
    void ShowOnly(QWidget *Control);
    // 0 good, 1 invalid, 2 missing; Message says why.
    static int ValidateText(TCallParameter *Param, const QString &Text, QString &Message);
    // Leaving the control shown alone: a new value goes into the parameter.
    void EditExit();

    // The parameter the object refers to (the object itself when it is one); null.
    static TCallParameter *ParameterOf(TRQObject *Object);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QList<QWidget *> Controls() const;
    QString NewValue() const;
    void CheckTyped(QWidget *Control, const QString &Text);
    void cbValSetChange();
    void edtPhoneChange();
    void GridEditChecked(int Row, const QString &NewVal);

    TRQObject *FObject = nullptr;
    TCallParameter *FParam = nullptr;
    TRQGridFrame *FGrid = nullptr;
    int FRow = -1;
    int FCol = -1;
    bool FAllowReadOnly = false;
};
