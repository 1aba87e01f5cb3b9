/*
 * Edits one call-parameter value with whichever of five controls suits the parameter, and supplies
 * the date-time picker and the hint text that go with it. BindObject finds the parameter behind an
 * object, ChooseControl picks the control and SetValue fills it. A new value travels back by one
 * of two routes: in a grid through the chained OnEditChecked handler, standing alone through
 * EditExit when a control loses the focus; both then call OnChange. ValidateText judges a text
 * without changing it, and the editor's own use of it just colours the control and sets its tool
 * tip. FGrid decides between the two routes, so it must be null for an editor that stands alone.
 */
#include "callparameditor.h"

#include "base/gui/controlhelpers.h"
#include "flows/assignment.h"
#include "flows/callparam.h"
#include "flows/queryobject.h"
#include "model/udata.h"
#include "shell/core/phonesyntax.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const char *const CpeInvalidValue = "Invalid value";

// The break characters of a hint line, lowest rank first.
const QString CpeBreakChars = QStringLiteral("\t\n\r ;,?!.");

// The rank of a break after the 1-based position Pos: 0 when none is possible there.
int CpeBreakRank(const QString &Line, int Pos)
{
    // A break needs a character on both sides, so neither end of the line qualifies.
    if (Pos < 1 || Pos >= Line.size())
        return 0;
    const qsizetype rank = CpeBreakChars.indexOf(Line.at(Pos - 1));
    // The break character must be followed by white space. In "end. Next" position 4 ranks 9, as
    // the full stop is the last of the nine characters; position 5 ranks 0, because the blank is
    // followed by a letter.
    return rank >= 0 && Line.at(Pos).isSpace() ? int(rank) + 1 : 0;
}

// Where a long line is broken: the characters up to it stay on the line.
int CpeBreakPosition(const QString &Line, int Width)
{
    // Searches outwards from Width, so the nearest break wins; at equal distance the higher rank
    // wins, and a tie goes to the left. With Width 80 the pairs are 80/80, 79/81 and so on up to
    // 40/120. If none is found, the line is cut at Width, even inside a word.
    for (int step = 0; step <= Width / 2; ++step) {
        const int left = CpeBreakRank(Line, Width - step);
        const int right = CpeBreakRank(Line, Width + step);
        if (left != right)
            return left > right ? Width - step : Width + step;
        if (left > 0)
            return Width - step;
    }
    return Width;
}

// Only the characters of a phone number as it is dialled stay.
void CpeFilterPhone(QLineEdit *Edit)
{
    const QString text = Edit->text();
    QString kept;
    // The cursor moves back by one for each dropped character that stood before it: "12a3" with
    // the cursor at 3 becomes "123" with the cursor at 2.
    int cursor = Edit->cursorPosition();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() || c == u' ' || c == u'(' || c == u')' || c == u'+' || c == u'-')
            kept += c;
        else if (i < Edit->cursorPosition())
            --cursor;
    }
    if (kept == text)
        return;
    // Without the block, setText would fire textChanged and enter edtPhoneChange again.
    const QSignalBlocker block(Edit);
    Edit->setText(kept);
    Edit->setCursorPosition(cursor);
}

// Gives an invalid QDateTime when ServerDateTimeText returns nothing for the text; callers test
// isValid().
QDateTime CpeReadDateTime(const QString &Text)
{
    const QString stored = ServerDateTimeText(Text);
    return stored.isEmpty() ? QDateTime() : QDateTime::fromString(stored, QStringLiteral("yyyy.MM.dd HH:mm:ss"));
}

} // namespace

// --- TDateTimePickerEx --------------------------------------------------------------------------------

TDateTimePickerEx::TDateTimePickerEx(QWidget *Parent) : TCheckedDateTimeEdit(Parent)
{
    // Has to come first: calendarWidget() returns null while the calendar popup is off.
    setCalendarPopup(true);
    setDisplayFormat(CallParamDateTimeFormat());
    FKept = dateTime();
    connect(calendarWidget(), &QCalendarWidget::currentPageChanged, this,
            [this](int Year, int Month) { CalendarPageChanged(Year, Month); });
    // The filter sits on the popup window around the calendar, whose Show and Hide events mark the
    // opening and closing.
    calendarWidget()->window()->installEventFilter(this);
    // A date picked in the open calendar is the one kept.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (FCalendarOpen && !FPaging)
            FKept = dateTime();
    });
}

bool TDateTimePickerEx::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == calendarWidget()->window()) {
        // FKept takes the value at opening and is put back at closing unless a pick has replaced
        // it. With 31 January kept, paging to February shows its last day, and closing without a
        // pick returns to 31 January.
        if (Event->type() == QEvent::Show) {
            FCalendarOpen = true;
            FKept = dateTime();
        } else if (Event->type() == QEvent::Hide && FCalendarOpen) {
            FCalendarOpen = false;
            if (dateTime() != FKept)
                setDateTime(FKept);
        }
    }
    return TCheckedDateTimeEdit::eventFilter(Watched, Event);
}

void TDateTimePickerEx::keyPressEvent(QKeyEvent *Event)
{
    // Without the check box there is no "no value" state, so Delete keeps its normal editing role.
    if (Event->key() == Qt::Key_Delete && ShowCheckbox()) {
        SetChecked(false);
        Event->accept();
        return;
    }
    TCheckedDateTimeEdit::keyPressEvent(Event);
}

void TDateTimePickerEx::CalendarPageChanged(int Year, int Month)
{
    // The page also changes when a date is set while the popup is closed; that must not alter the
    // value.
    if (!FCalendarOpen)
        return;
    const QDate date = ClampDayToMonth(this->date(), Year, Month);
    if (!date.isValid() || date == this->date())
        return;
    // Tells the dateTimeChanged handler that this change comes from paging and is not a pick, so
    // FKept stays as it was.
    FPaging = true;
    setDate(date);
    FPaging = false;
    SetChecked(true);
}

// The 31st taken to February 2023 becomes the 28th, while the 15th stays the 15th. An invalid
// date, or a year and month that form no date, gives a null QDate, which CalendarPageChanged
// ignores.
QDate ClampDayToMonth(const QDate &Date, int Year, int Month)
{
    const QDate first(Year, Month, 1);
    if (!Date.isValid() || !first.isValid())
        return QDate();
    return QDate(Year, Month, qMin(Date.day(), first.daysInMonth()));
}

// --- Hints --------------------------------------------------------------------------------------------

QString WrapHintText(const QString &Text, int Width)
{
    QStringList out;
    for (const QString &line : Text.split(QStringLiteral("\r\n"))) {
        // With Width 80 a line of 120 characters stays whole and one of 121 is broken. The second
        // part is not broken again, however long it is.
        if (line.size() <= Width * 3 / 2) {
            out << line;
            continue;
        }
        const int pos = CpeBreakPosition(line, Width);
        out << line.left(pos);
        QString rest = line.mid(pos);
        // The white space that followed the break would otherwise indent the second line.
        qsizetype lead = 0;
        while (lead < rest.size() && rest.at(lead).isSpace())
            ++lead;
        out << rest.mid(lead);
    }
    return out.join(QStringLiteral("\r\n")).trimmed();
}

QString CallParamHint(TCallParameter *Param)
{
    if (!Param || Param->Description().isEmpty())
        return QString();
    return Param->GetDisplayText() + QStringLiteral(":\r\n") + WrapHintText(Param->Description(), 80);
}

// --- TfmeCallParamEditor ------------------------------------------------------------------------------

TfmeCallParamEditor::TfmeCallParamEditor(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("fmeCallParamEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edtStr = new QLineEdit(this);
    edtStr->setObjectName(QStringLiteral("edtStr"));
    cbValSet = new QComboBox(this);
    cbValSet->setObjectName(QStringLiteral("cbValSet"));
    sedInt = new TSpinEdit(this);
    sedInt->setObjectName(QStringLiteral("sedInt"));
    sedInt->SetMinValue(-2147483647);
    sedInt->SetMaxValue(2147483647);
    edtPhone = new QLineEdit(this);
    edtPhone->setObjectName(QStringLiteral("edtPhone"));
    dtpValue = new TDateTimePickerEx(this);
    dtpValue->setObjectName(QStringLiteral("dtpValue"));
    // The filter on each control is what lets eventFilter notice the loss of focus and store the
    // value.
    for (QWidget *c : Controls()) {
        layout->addWidget(c);
        c->installEventFilter(this);
    }
    layout->addStretch(1);
    ShowOnly(edtStr);

    connect(cbValSet, &QComboBox::currentIndexChanged, this, [this] { cbValSetChange(); });
    connect(sedInt, &TSpinEdit::OnChange, this, [this] { CheckTyped(sedInt, sedInt->text()); });
    connect(edtPhone, &QLineEdit::textChanged, this, [this] { edtPhoneChange(); });
}

QList<QWidget *> TfmeCallParamEditor::Controls() const
{
    return {edtStr, cbValSet, sedInt, edtPhone, dtpValue};
}

// Returns null for a null object or one of another type, since dynamic_cast yields null in both
// cases; callers must expect that.
TCallParameter *TfmeCallParamEditor::ParameterOf(TRQObject *Object)
{
    if (auto *a = dynamic_cast<TParamAssignment *>(Object))
        return a->CallParameter();
    if (auto *q = dynamic_cast<TQueryParameter *>(Object))
        return q->CallParameter();
    return dynamic_cast<TCallParameter *>(Object);
}

// A set of allowed values takes precedence over the data type, so an integer parameter with a
// filled set gets the list. A set without values falls back to the plain edit. A read-only edtStr
// locks the whole editor, so it is shown whatever the type.
QWidget *TfmeCallParamEditor::ChooseControl() const
{
    if (edtStr->isReadOnly() || !FParam)
        return edtStr;
    if (FParam->ValueSetSource() != stNone) {
        TRQObjectList *values = FParam->GetValSet();
        return values && values->Count() > 0 ? static_cast<QWidget *>(cbValSet) : edtStr;
    }
    switch (FParam->DataType()) {
    case cpdDateTime:
        return dtpValue;
    case cpdInteger:
        return sedInt;
    case cpdPhone:
        return edtPhone;
    default:
        return edtStr;
    }
}

void TfmeCallParamEditor::AttachToGrid(TRQGridFrame *Grid, int Col)
{
    FGrid = Grid;
    FCol = Col;
    hide();
    // The controls lie over the grid: they belong to its parent, not to this hidden frame.
    for (QWidget *c : Controls()) {
        // From here on the controls are destroyed with the grid's parent and not with this frame.
        layout()->removeWidget(c);
        c->setParent(Grid->parentWidget());
        c->hide();
        Grid->SetControl(Col, c);
    }
    Grid->SetNoEdit(Col, false);
    // A changed value goes into the bound object whatever its check said; other columns go on as before.
    TEditCheckedEvent previous = Grid->OnEditChecked;
    Grid->OnEditChecked = [this, previous, Col](TRQGridFrame *Sender, int ACol, int ARow, const QString &OldVal,
                                                const QString &NewVal, TValueState State) {
        if (ACol == Col)
            GridEditChecked(ARow, NewVal);
        if (previous)
            previous(Sender, ACol, ARow, OldVal, NewVal, State);
    };
}

QWidget *TfmeCallParamEditor::BindObject(TRQGridFrame *Grid, TRQObject *Object, int Row, int Col)
{
    FParam = ParameterOf(Object);
    FObject = Object;
    FGrid = Grid;
    FRow = Row;
    FCol = Col;
    // Read before ShowOnly switches controls, because GetText goes by which control is not hidden.
    const QString shownText = GetText();
    QWidget *control = ChooseControl();
    // With nothing bound there is no parameter either, so ChooseControl has returned edtStr. It
    // stays disabled until a later binding that chooses it enables it again.
    if (!Object) {
        control->setEnabled(false);
        ShowOnly(control);
        return control;
    }
    control->setEnabled(true);
    if (Grid) {
        // The column's editor is replaced at each binding, as the rows of one column may hold
        // parameters of different types. The grid's cell text is the value to edit.
        Grid->SetControl(Col, control);
        SetValue(Grid->Cells(Col, Row));
    } else {
        SetValue(shownText);
        ShowOnly(control);
    }
    return control;
}

// An object without a parameter may be edited. A read-only parameter needs FAllowReadOnly, and a
// read-only edtStr refuses in all cases.
bool TfmeCallParamEditor::CanEdit(TRQObject *Object, bool Allow) const
{
    TCallParameter *param = ParameterOf(Object);
    return Allow && Object && (!param || !param->ReadOnly() || FAllowReadOnly) && !edtStr->isReadOnly();
}

void TfmeCallParamEditor::SetValue(const QString &Text)
{
    TRQObjectList *values = FParam && FParam->ValueSetSource() != stNone ? FParam->GetValSet() : nullptr;
    if (values && values->Count() > 0) {
        // Refilling the list would otherwise fire cbValSetChange for half-built states; it is
        // called once at the end instead.
        const QSignalBlocker block(cbValSet);
        cbValSet->clear();
        cbValSet->addItems(values->Texts());
        int index = cbValSet->findText(Text, Qt::MatchExactly);
        // A value outside the set is put on top, so the stored text stays visible instead of
        // turning into another entry. With A and B allowed, C gives the list C, A, B with C
        // selected.
        if (index < 0) {
            cbValSet->insertItem(0, Text);
            index = 0;
        }
        cbValSet->setCurrentIndex(index);
        SetComboDropWidth(cbValSet, 0);
    } else if (FParam) {
        switch (FParam->DataType()) {
        case cpdInteger:
            sedInt->setText(Text);
            break;
        case cpdPhone:
            edtPhone->setText(Text);
            break;
        case cpdDateTime: {
            const QDateTime dt = CpeReadDateTime(Text);
            // Text that is no date leaves the picker's former date in place, but unchecked, which
            // counts as no value.
            if (dt.isValid())
                dtpValue->setDateTime(dt);
            dtpValue->SetChecked(dt.isValid());
            break;
        }
        default:
            break;
        }
    }
    // The plain edit gets the text for every type, so it is right wherever ChooseControl falls
    // back to it.
    edtStr->setText(Text);
    cbValSetChange();
}

QString TfmeCallParamEditor::GetText() const
{
    // isHidden() reports the control's own state, whereas isVisible() would be false as long as
    // the form around it is not shown. When all are hidden, as just after AttachToGrid, the plain
    // edit's text is returned.
    if (!cbValSet->isHidden())
        return cbValSet->currentText();
    if (!dtpValue->isHidden())
        return dtpValue->Checked() ? dtpValue->dateTime().toString(dtpValue->displayFormat()) : QString();
    if (!sedInt->isHidden())
        return sedInt->text();
    if (!edtPhone->isHidden())
        return edtPhone->text();
    return edtStr->text();
}

void TfmeCallParamEditor::ShowOnly(QWidget *Control)
{
    for (QWidget *c : Controls())
        c->setVisible(c == Control);
}

int TfmeCallParamEditor::ValidateText(TCallParameter *Param, const QString &Text, QString &Message)
{
    Message.clear();
    if (!Param)
        return 0;
    const int source = Param->ValueSetSource();
    // With a value set the data type is not checked: the text must match an entry exactly. A
    // source above stCustom, or a set without values, lets every text pass.
    if (source != stNone) {
        TRQObjectList *values = source <= stCustom ? Param->GetValSet() : nullptr;
        if (values && values->Count() > 0 && !values->Texts().contains(Text)) {
            Message = QString::fromLatin1(CpeInvalidValue);
            return 1;
        }
        return 0;
    }
    switch (Param->DataType()) {
    case cpdInteger:
        if (Text.isEmpty() || !IsInteger(Text)) {
            Message = QStringLiteral("Invalid integer.");
            // An empty integer or date-time is reported as missing (2), a malformed one as invalid
            // (1). An empty phone number is accepted.
            return Text.isEmpty() ? 2 : 1;
        }
        return 0;
    case cpdPhone:
        if (!Text.isEmpty() && !IsPhoneNumberSyntaxValid(Text)) {
            Message = QStringLiteral("Invalid phone number");
            return 1;
        }
        return 0;
    case cpdDateTime:
        if (Text.isEmpty() || !CpeReadDateTime(Text).isValid()) {
            Message = QStringLiteral("Invalid date time");
            return Text.isEmpty() ? 2 : 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Decides by the parameter and not by visibility as GetText does. A list without a selection and
// an unchecked picker both give an empty text.
QString TfmeCallParamEditor::NewValue() const
{
    TRQObjectList *values = FParam && FParam->ValueSetSource() != stNone ? FParam->GetValSet() : nullptr;
    if (values && values->Count() > 0)
        return cbValSet->currentIndex() >= 0 ? cbValSet->currentText() : QString();
    switch (FParam ? FParam->DataType() : int(cpdString)) {
    case cpdDateTime:
        return dtpValue->Checked() ? dtpValue->dateTime().toString(dtpValue->displayFormat()) : QString();
    case cpdInteger:
        return sedInt->text();
    case cpdPhone:
        return edtPhone->text();
    default:
        return edtStr->text();
    }
}

void TfmeCallParamEditor::EditExit()
{
    // In a grid the value is stored by GridEditChecked instead. The comparison below keeps
    // OnChange silent when the focus leaves an unchanged value; a changed one is stored without
    // being validated.
    if (FGrid || !FParam)
        return;
    const QString value = NewValue();
    if (value == FParam->Value())
        return;
    FParam->SetValue(value);
    if (OnChange)
        OnChange(this);
}

void TfmeCallParamEditor::GridEditChecked(int Row, const QString &NewVal)
{
    TRQObject *object = FGrid ? FGrid->RQObjects(Row) : nullptr;
    // The row must still hold the object bound last; otherwise the value belongs to another object
    // and is dropped here.
    if (!object || object != FObject)
        return;
    object->SetValue(NewVal);
    if (OnChange)
        OnChange(this);
}

// Marks the control and does not hold back the value. Without a parameter nothing can fail, so an
// earlier mark is removed.
void TfmeCallParamEditor::CheckTyped(QWidget *Control, const QString &Text)
{
    QString message;
    const bool failed = FParam && ValidateText(FParam, Text, message) != 0;
    SetErrorColor(Control, failed);
    Control->setToolTip(failed ? message : QString());
}

void TfmeCallParamEditor::edtPhoneChange()
{
    // Filters while the user types. A number set by SetValue without the focus keeps its
    // characters and is merely checked.
    if (edtPhone->hasFocus())
        CpeFilterPhone(edtPhone);
    CheckTyped(edtPhone, edtPhone->text());
}

void TfmeCallParamEditor::cbValSetChange()
{
    QString message;
    // A list without a selection counts as an error even when no parameter is bound.
    const bool selected = cbValSet->currentIndex() >= 0 &&
                          (!FParam || ValidateText(FParam, cbValSet->currentText(), message) == 0);
    SetErrorColor(cbValSet, !selected);
    cbValSet->setToolTip(selected ? QString() : QString::fromLatin1(CpeInvalidValue));
}

bool TfmeCallParamEditor::eventFilter(QObject *Watched, QEvent *Event)
{
    // The event is passed on afterwards, so the control still handles its own loss of focus.
    if (Event->type() == QEvent::FocusOut && !FGrid && Controls().contains(static_cast<QWidget *>(Watched)))
        EditExit();
    return QFrame::eventFilter(Watched, Event);
}
