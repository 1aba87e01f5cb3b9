// The callback appointment window's report: a schedule's settings, weekly pattern and exceptions as
// formatted text.
#include "cbapptform.h"

#include "appttimeline.h"
#include "cbapptformparts.h"
#include "cbapptframe.h"
#include "cbapptsettimeform.h"
#include "holidayfetchsettingsform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/callrecord.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "schedules/cbappt.h"
#include "schedules/holidays.h"
#include "shell/core/adminrights.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/richedit.h"
#include "shell/kit/sellistframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- Report ------------------------------------------------------------------------------------------

namespace {

// Writes the report's runs: labels in the default colour followed by ":" and a tab, values bold.
class TCBApptReportWriter
{
public:
    // The widths are measured with the document's default font on the given device, so that font
    // must be set before the writer is made. FillReport sets it to 8 points first, the size FBase
    // gets here.
    TCBApptReportWriter(QTextDocument *Document, QPaintDevice *Device)
        : FCursor(Document), FMetrics(Document->defaultFont(), Device)
    {
        FBase.setFontPointSize(8);
    }
    void Text(const QString &Value, bool Bold = false, bool Underline = false,
              const QColor &Colour = QColor())
    {
        // The run starts from a copy of FBase, so weight, underline and colour end with it and
        // don't leak into the next run. An invalid colour, the default argument, sets no
        // foreground and the text keeps the default colour.
        QTextCharFormat f = FBase;
        f.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
        f.setFontUnderline(Underline);
        if (Colour.isValid())
            f.setForeground(Colour);
        FCursor.insertText(Value, f);
    }
    // A label that starts its line sets the width of the label column.
    void Label(const QString &Name)
    {
        // At the start of a block the cursor has no text before it on the line. Labels further
        // along a line start wherever the text before them ends, so they say nothing about the
        // column and aren't measured.
        if (FCursor.atBlockStart())
            FWidest = std::max(FWidest, FMetrics.horizontalAdvance(Name + QStringLiteral(":")));
        Text(Name + QStringLiteral(":\t"));
    }
    void Labelled(const QString &Name, const QString &Value, const QColor &Colour = QColor())
    {
        Label(Name);
        Text(Value, true, false, Colour);
    }
    // The new paragraph takes the format last given to SetBlockFormat, not that of the paragraph
    // it follows.
    void Line() { FCursor.insertBlock(FBlock); }
    void Heading(const QString &Name)
    {
        // The callers have already ended their own line, so this break leaves an empty paragraph
        // above the heading.
        Line();
        Text(Name, false, true);
        Line();
    }
    void SetBlockFormat(const QTextBlockFormat &Format)
    {
        // The format is applied to the paragraph the cursor stands in and kept for those that Line
        // opens later.
        FBlock = Format;
        FCursor.setBlockFormat(Format);
    }
    void SetBase(const QTextCharFormat &Format) { FBase = Format; }
    QTextCharFormat Base() const { return FBase; }
    int Widest() const { return FWidest; }

private:
    QTextCursor FCursor;
    QTextCharFormat FBase;
    QTextBlockFormat FBlock;
    QFontMetrics FMetrics;
    int FWidest = 0;
};

// Turns a minute of the day into hours and minutes of two digits: 485 gives 08:05, and 1440, the
// end of the day, gives 24:00.
QString CBApptReportMinute(int Minute)
{
    return QString::asprintf("%.2d:%.2d", Minute / 60, Minute % 60);
}

// Serves weekdays and exception dates alike, as a TCBApptXDay is passed here as its day. The name
// and capacity share the first line and each span gets a line of its own, so a day without spans
// shows just its name and capacity.
void CBApptReportDay(TCBApptReportWriter &W, const QString &Name, const TCBApptDay &Day)
{
    W.Text(Name, true);
    W.Text(QStringLiteral(", "));
    // This label follows the day's name on the line, so it leaves the width of the label column
    // alone.
    W.Labelled(QStringLiteral("Possible bookings"), QString::number(Day.Capacity()));
    W.Line();
    for (int i = 0; i < Day.Spans().Count(); ++i) {
        const TCBApptSpan *span = Day.Spans().GetSpan(i);
        W.Text(QStringLiteral("  "), false, false, QColor(Qt::gray));
        W.Text(CBApptReportMinute(span->Start()) + QString(QChar(0x2013)) + CBApptReportMinute(span->End()),
               true);
        W.Text(QStringLiteral("  "));
        W.Labelled(QStringLiteral("Concurrent appointments"), QString::number(span->SlotsInParallel()));
        W.Text(QStringLiteral("  "));
        W.Labelled(QStringLiteral("Slot length"),
                   QString::number(span->SlotLength()) + QStringLiteral(" minutes"));
        W.Text(QStringLiteral("  "));
        W.Labelled(QStringLiteral("Booking horizon"),
                   QString::number(span->BookingHorizon()) + QStringLiteral(" days"));
        // A span that yields no slot gets no slot count, while its trailing minutes below are
        // tested on their own.
        if (span->SlotCount() > 0) {
            W.Text(QStringLiteral("  "));
            W.Labelled(QStringLiteral("Slots"), QString::number(span->SlotCount()));
        }
        if (span->TrailingMinutes() > 0)
            W.Text(QStringLiteral(" (") + QStringLiteral("%1 trailing minutes").arg(span->TrailingMinutes()) +
                   QStringLiteral(")"));
        W.Line();
    }
}

} // namespace

// Rebuilds the whole text: a centred title, then a section for each schedule in the grid, and last
// the tab stops, which need the widest label and so can't be set until the text is written.
void TCBApptForm::FillReport(TExRichEdit *Edit)
{
    Edit->BeginUpdate();
    Edit->clear();
    QTextDocument *doc = Edit->document();
    // The default font has to change before the writer is constructed, because the writer takes
    // its font metrics from it.
    QFont font = doc->defaultFont();
    font.setPointSize(8);
    doc->setDefaultFont(font);
    TCBApptReportWriter w(doc, Edit->viewport());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    w.SetBlockFormat(centred);
    // Only the title is set at 12 points. The base format is saved before the switch and put back
    // after the area's name, so the rest of the report is written at 8.
    QTextCharFormat big = w.Base();
    big.setFontPointSize(12);
    const QTextCharFormat normal = w.Base();
    w.SetBase(big);
    w.Text(QStringLiteral("Organisation area") + QStringLiteral(": "), false, true);
    w.Text(FSchedules->Area() ? FSchedules->Area()->GuiName() : QString(), true, true);
    w.SetBase(normal);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    // This break still opens a centred paragraph, since the writer holds the centred format until
    // the next line. SetBlockFormat then turns that same paragraph, and those after it, to the
    // left.
    w.Line();
    w.SetBlockFormat(left);
    w.Line();
    const QColor yes(0, 100, 0), no(128, 0, 0);
    const auto yesNo = [&](const QString &Name, bool Value) {
        w.Labelled(Name, Value ? QStringLiteral("Yes") : QStringLiteral("No"), Value ? yes : no);
        w.Line();
    };
    static const char *const dayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
    // Row 0 is passed over, and so is a row whose object is missing or isn't a schedule.
    for (int r = 1; r < rqgItems->RowCount(); ++r) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(r));
        if (!s)
            continue;
        w.Text(QStringLiteral("Schedule") + QStringLiteral(": "));
        w.Text(s->GuiName(), true, true);
        w.Line();
        // A negative stop value means there is no stop line to print.
        if (s->StopValue() >= 0) {
            w.Text(StopText(s));
            w.Line();
        }
        if (s->Task()) {
            w.Labelled(QStringLiteral("Task type"), s->Task()->GuiName());
            w.Line();
        }
        if (!s->Comment().isEmpty()) {
            w.Labelled(QStringLiteral("Comment"), s->Comment());
            w.Line();
        }
        w.Heading(QStringLiteral("IVR settings"));
        // A negative index has no entry in the caption table, so the schedule's own text is
        // printed instead. The identification below works the same way.
        const int change = s->ChangeOption();
        w.Labelled(QStringLiteral("Time change"),
                   change >= 0 ? QString::fromUtf8(CBAppt::ChangeOption(change).Caption)
                               : s->ChangeOptionText());
        w.Line();
        const int cid = s->CidOption();
        w.Labelled(QStringLiteral("Identification"),
                   cid >= 0 ? QString::fromUtf8(CBAppt::CidOption(cid).Caption) : s->CidOptionText());
        w.Line();
        yesNo(QStringLiteral("Release bookings handled in advance"), s->FreePrehandledSlots());
        yesNo(QStringLiteral("Allow cancel appointment"), s->CancellingEnabled());
        yesNo(QStringLiteral("Allow reschedule appointment"), s->RebookingEnabled());
        if (s->SubAreas().Count() > 0) {
            QStringList names;
            for (int i = 0; i < s->SubAreas().Count(); ++i)
                names << s->SubAreas().GetRQObject(i)->GuiName();
            w.Labelled(QStringLiteral("Subareas"), names.join(QStringLiteral(", ")));
            w.Line();
        }
        w.Heading(QStringLiteral("General weekly schedule"));
        // Day 0 is Monday, in GetDay as in dayNames.
        for (int d = 0; d < 7; ++d)
            CBApptReportDay(w, QString::fromLatin1(dayNames[d]), *s->GetDay(d));
        if (s->ExceptionDays().Count() > 0) {
            // The sort works on the schedule's own list, so the loop below meets the exceptions in
            // date order and the list stays in that order afterwards.
            s->ExceptionDays().SortByDate();
            w.Heading(QStringLiteral("Exceptions"));
            for (int i = 0; i < s->ExceptionDays().Count(); ++i) {
                const TCBApptXDay *x = s->ExceptionDays().GetItem(i);
                CBApptReportDay(w, FormatDateTime(QStringLiteral("ddddd"), x->Date()), *x);
            }
        }
        w.Line();
        w.Line();
    }
    // The label column just past the widest label that starts a line; the labels inside a line move
    // on by small steps.
    const int first = w.Widest() > 0 ? w.Widest() + 8 : 193;
    // Tabs beyond the two explicit stops set below advance in steps of 8, which keeps the labels
    // inside a line close to their values.
    QTextOption option = doc->defaultTextOption();
    option.setTabStopDistance(8);
    doc->setDefaultTextOption(option);
    // With a widest label of 150 the stops stand at 158 and 211. When no schedule was printed no
    // label started a line, so the fallback of 193 applies and the stops stand at 193 and 246.
    QTextBlockFormat tabs;
    tabs.setTabPositions(
        {QTextOption::Tab(first, QTextOption::LeftTab), QTextOption::Tab(first + 53, QTextOption::LeftTab)});
    // Merging adds the tab stops to every paragraph and keeps what each already has, such as the
    // title's centring. Setting the format instead would lose the alignment.
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(tabs);
    Edit->EndUpdate();
    // A fresh cursor stands at the start of the document, so the report opens at its top and not
    // where the writing ended.
    QTextCursor start(doc);
    Edit->setTextCursor(start);
}

void TCBApptForm::btnReportClick()
{
    TRichTextForm report(this);
    report.setWindowTitle(StripHotKey(QStringLiteral("Callback &appointment schedule")));
    report.resize(820, 640);
    // The text is written once, before the window is shown modally, so it's a snapshot of the
    // schedules at that moment.
    FillReport(report.RichEdit());
    report.exec();
}
