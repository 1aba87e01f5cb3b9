// The setting frames as tables of cases: the check-and-number frame's remembered value, its two value
// forms and its colours; the check-and-choice frame's fallback entry; the pop-mode block's rows.
#include "agentapp/gui/settingframes.h"

#include "shell/core/colour.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

// Drives the frames directly, without a window around them or a server: values go in through the
// frame's setters or a click on its box, then what the inner edit or combo shows is compared with
// what the getter returns. The two may differ, since an unchecked frame can read -1 while showing
// another number.
class TSettingFramesTest : public QObject
{
    Q_OBJECT

private slots:
    void checkSpinEdit_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // Steps: v<n> SetValue, t<text> SetValueText, u uncheck by click, c check by click, f flag off.
        QTest::newRow("5, unchecked shows 0") << "v5 u" << false << "0" << -1;
        // The 5 outlives the unchecking: "u" shows 0 and reads -1, then "c" brings 5 back.
        QTest::newRow("5, unchecked, checked again") << "v5 u c" << true << "5" << 5;
        QTest::newRow("-1 unchecks") << "v-1" << false << "0" << -1;
        // 0 is an ordinary value and checks the box; only the check state and the value read tell
        // it from the 0 an unchecked frame shows.
        QTest::newRow("0 checks") << "v0" << true << "0" << 0;
        QTest::newRow("not a number as -1") << "tabc" << false << "0" << -1;
        QTest::newRow("flag off gives the shown 0") << "v5 u f" << false << "0" << 0;
        QTest::newRow("checked after -1 shows min + 1") << "v-1 c" << true << "0" << 0;
    }
    void checkSpinEdit()
    {
        QFETCH(QString, steps);
        QFETCH(bool, checked);
        QFETCH(QString, text);
        QFETCH(int, value);
        TfmeCheckSpinEdit frame;
        frame.SetMinimum(0);
        int changes = 0;
        frame.OnChange = [&](TfmeCheckSpinEdit *Sender) {
            QCOMPARE(Sender, &frame);
            ++changes;
        };
        int clicks = 0;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step.startsWith(QLatin1Char('v')))
                frame.SetValue(step.mid(1).toInt());
            else if (step.startsWith(QLatin1Char('t')))
                frame.SetValueText(step.mid(1));
            else if (step == QLatin1String("u") || step == QLatin1String("c")) {
                // A click only toggles, so "u" needs a checked box and "c" an unchecked one; a row
                // whose steps break this fails here.
                QCOMPARE(frame.IsChecked(), step == QLatin1String("u"));
                frame.chEnable->click();
                ++clicks;
            } else if (step == QLatin1String("f"))
                frame.OffMeansMinusOne = false;
        }
        QCOMPARE(frame.IsChecked(), checked);
        QCOMPARE(frame.sedValue->text(), text);
        QCOMPARE(frame.GetValue(), value);
        // Only clicks may raise OnChange: "v5 u c" must give two changes, none of them from
        // SetValue.
        QCOMPARE(changes, clicks);
        QCOMPARE(frame.sedValue->palette().color(QPalette::Base),
                 ColorToQColor(checked ? clWindow : clBtnFace));
    }

    void checkSpinEditMaximum()
    {
        TfmeCheckSpinEdit frame;
        frame.SetMaximum(99);
        // The maximum's digits limit what can be typed: 99 allows two characters, 0 still allows
        // one.
        QCOMPARE(frame.sedValue->maxLength(), 2);
        frame.SetMaximum(0);
        QCOMPARE(frame.sedValue->maxLength(), 1);
    }

    void checkComboBox()
    {
        TfmeCheckComboBox frame;
        frame.SetItems(AnswerDelays());
        struct TCase
        {
            int Value;
            bool Checked;
            QString Shown;
            int Read;
        };
        // While checked, 12 falls back to the entry 0 and reads as 0. Unchecked, 25 stays on show
        // but reads as -1.
        const TCase cases[] = {{7, true, QStringLiteral("7"), 7},
                               {12, true, QStringLiteral("0"), 0},
                               {25, false, QStringLiteral("25"), -1}};
        for (const TCase &c : cases) {
            frame.SetChecked(c.Checked);
            frame.SetValue(c.Value);
            QCOMPARE(frame.cbValue->currentText(), c.Shown);
            QCOMPARE(frame.GetValue(), c.Read);
            QCOMPARE(frame.cbValue->isEnabled(), c.Checked);
        }
    }

    void popModeBlock()
    {
        TPopModeSTFrame frame;
        QCOMPARE(frame.pmMail->lblLabel->text(), QStringLiteral("Email"));
        QCOMPARE(frame.pmChat->lblLabel->text(), QStringLiteral("Chat"));
        QCOMPARE(frame.pmCallInc->lblLabel->width(), frame.pmCamp->lblLabel->width());
        QVERIFY(frame.AllNone());
        QList<QPair<int, int>> changes;
        frame.OnChange = [&](TPopModeSTFrame *, int Kind, TPopMode Mode) { changes << qMakePair(Kind, int(Mode)); };
        frame.pmChat->hide();
        // Kind 4 belongs to the row just hidden, so the mode must not reach it, and ShownKinds()
        // below leaves 4 out.
        frame.SetType(4, pmExp);
        QCOMPARE(frame.pmChat->Mode(), pmNone);
        frame.SetType(3, pmMin);
        QCOMPARE(frame.pmMail->Mode(), pmMin);
        QVERIFY(!frame.AllNone());
        QCOMPARE(frame.ShownKinds(), (QSet<int>{0, 1, 2, 3}));
        frame.SetType(1, 7);
        QCOMPARE(frame.pmCB->Mode(), pmNone);
        // QComboBox emits activated() only for a user's choice, so the test emits it itself. The
        // single change expected below also shows that the SetType() calls reported nothing.
        frame.pmCamp->cbCombo->setCurrentIndex(2);
        emit frame.pmCamp->cbCombo->activated(2);
        QCOMPARE(changes, (QList<QPair<int, int>>{{2, int(pmExp)}}));
        QVERIFY(frame.pmCamp->cbCombo->minimumWidth() >= 120);
    }
};

QTEST_MAIN(TSettingFramesTest)
#include "settingframes_qtest.moc"
