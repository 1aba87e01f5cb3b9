// The input object editor opened from the flow editor in Admin against the test servers on the order line's
// fixture: the page by input type, the parameters offered to voice input, the warning for a parameter that is
// not a string, confirming on the DTMF page, and the settings the common part writes for an input object.
#include "flows/dialogflow.h"
#include "orderline_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/gui/callparameditor.h"
#include "flows/gui/inputform.h"
#include "flows/gui/ivritemeditorframe.h"
#include "flows/inputobject.h"
#include "flows/phrase.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

class TInputFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    QString Row(int Object, const char *Columns)
    {
        return Bed.Value(QStringLiteral("SELECT %1 FROM input_object WHERE dialog_flow_id = 48 AND dialog_object_id = %2")
                             .arg(QString::fromLatin1(Columns))
                             .arg(Object));
    }
    static QStringList Items(const QComboBox &Box)
    {
        QStringList items;
        for (int i = 0; i < Box.count(); ++i)
            items << Box.itemText(i);
        return items;
    }
    static bool VoiceWarned(TfrmDialogInput &Editor)
    {
        return !Editor.pcMode->tabIcon(Editor.pcMode->indexOf(Editor.tsVoice)).isNull();
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // Each input type opens on its page: voice with the recording time and the distribution, DTMF with its
    // timings; voice offers the string parameters without value set, DTMF all that input objects may fill.
    void pageByInputType()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Order note", [&](TfrmDialogInput &Editor) {
                QCOMPARE(Editor.pcMode->currentWidget(), Editor.tsVoice);
                QCOMPARE(Editor.sedRecTime->Value(), 30);
                QVERIFY(Editor.rbOrdered->isChecked());
                QCOMPARE(Editor.cbCallParam->currentText(), QStringLiteral("Order note"));
                const QStringList voice = Items(*Editor.cbCallParam);
                QVERIFY(voice.contains(QStringLiteral("Order number")));
                QVERIFY(!voice.contains(QStringLiteral("Order quantity")));
                QVERIFY(!voice.contains(QStringLiteral("Customer segment")));
                QVERIFY(!VoiceWarned(Editor));
                Editor.pcMode->setCurrentWidget(Editor.tsDTMF);
                QVERIFY(Items(*Editor.cbCallParam).contains(QStringLiteral("Order quantity")));
                QCOMPARE(Editor.cbCallParam->currentText(), QStringLiteral("Order note"));
            }));
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Order number", [&](TfrmDialogInput &Editor) {
                QCOMPARE(Editor.pcMode->currentWidget(), Editor.tsDTMF);
                QCOMPARE(Editor.sedMaxFirst->Value(), 8);
                QCOMPARE(Editor.sedMaxChars->Value(), 6);
                QCOMPARE(Editor.edtCondition->text(), QStringLiteral("Six digits"));
                QCOMPARE(Editor.cpeDefInvalid->GetText(), QStringLiteral("X-0"));
                QCOMPARE(Editor.cpeDefTimeout->GetText(), QStringLiteral("X-1"));
            }));
        }));
    }

    // A parameter that is not a string, on the voice page: the page's warning and the hint about string
    // parameters; a voice object whose parameter has a value set still shows it, first and selected.
    void voiceParameterChecks()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Spoken quantity", [&](TfrmDialogInput &Editor) {
                QCOMPARE(Editor.cbCallParam->currentIndex(), 0);
                QCOMPARE(Editor.cbCallParam->currentText(), QStringLiteral("Order quantity"));
                QVERIFY(VoiceWarned(Editor));
                QCOMPARE(Editor.pcMode->toolTip(), QStringLiteral("For voice mode, a string type parameter must be selected"));
                Editor.cbCallParam->setCurrentIndex(Editor.cbCallParam->findText(QStringLiteral("Order note")));
                QVERIFY(!VoiceWarned(Editor));
                QCOMPARE(Editor.pcMode->toolTip(), QStringLiteral("Select DTMF or Voice input mode by selecting desired tab."));
            }));
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Spoken segment", [&](TfrmDialogInput &Editor) {
                QCOMPARE(Editor.cbCallParam->currentIndex(), 0);
                QCOMPARE(Editor.cbCallParam->currentText(), QStringLiteral("Customer segment"));
                QVERIFY(!VoiceWarned(Editor));
                // The value editors follow the parameter: its value set.
                QVERIFY(!Editor.cpeDefTimeout->cbValSet->isHidden());
                QCOMPARE(Editor.cpeDefTimeout->GetText(), QStringLiteral("silver"));
            }));
        }));
    }

    // Confirming on the DTMF page writes input type 1 with the DTMF timings and leaves the distribution;
    // the voice page writes type 2 and the recording time as the time to the first key.
    void confirmByPage()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Order note", [&](TfrmDialogInput &Editor) {
                Editor.pcMode->setCurrentWidget(Editor.tsDTMF);
                Editor.sedMaxFirst->SetValue(7);
                Editor.rbDirect->setChecked(true);
                Editor.btnOK->click();
            }));
        }));
        QCOMPARE(Row(4, "input_type || '/' || max_time_first_char || '/' || phrase_distribution"), QStringLiteral("1/7/2"));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Order note", [&](TfrmDialogInput &Editor) {
                QCOMPARE(Editor.pcMode->currentWidget(), Editor.tsDTMF);
                Editor.pcMode->setCurrentWidget(Editor.tsVoice);
                Editor.sedRecTime->SetValue(45);
                Editor.rbDirect->setChecked(true);
                Editor.btnOK->click();
            }));
        }));
        QCOMPARE(Row(4, "input_type || '/' || max_time_first_char || '/' || phrase_distribution"), QStringLiteral("2/45/1"));
    }

    // An input object's parameter, stop and repetition keys and error settings are written and read back.
    void commonSettingsComeBack()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        TIvrItem *closed = nullptr;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Keyed extra", [&](TfrmDialogInput &Editor) {
                closed = Form.FlowList()->GetPhraseDirectory().FindItem(3);
                QVERIFY(closed);
                Editor.cbCallParam->setCurrentIndex(Editor.cbCallParam->findText(QStringLiteral("Order number")));
                Editor.edtStop->setText(QStringLiteral("*"));
                Editor.edtRepeat->setText(QStringLiteral("0"));
                Editor.fmeInvalidInput->SetMaxErr(3);
                Editor.fmeInvalidInput->SetRetryPhrase(closed);
                Editor.fmeInputTimeout->SetMaxErr(2);
                Editor.fmeInputTimeout->SetExitPhrase(closed);
                Editor.btnOK->click();
            }));
            QCOMPARE(Row(7, "call_parameter_id || '/' || stop_char || '/' || repetition_char"), QStringLiteral("4801/*/0"));
            QCOMPARE(Row(7, "invalid_max_error || '/' || invalid_retry_phrase_id || '/' || timeout_max_error || '/' || "
                            "timeout_max_phrase_id"),
                     QStringLiteral("3/3/2/3"));
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Keyed extra", [&](TfrmDialogInput &Editor) {
                QCOMPARE(Editor.cbCallParam->currentText(), QStringLiteral("Order number"));
                QCOMPARE(Editor.edtStop->text(), QStringLiteral("*"));
                QCOMPARE(Editor.edtRepeat->text(), QStringLiteral("0"));
                QCOMPARE(Editor.fmeInvalidInput->GetMaxErr(), 3);
                QCOMPARE(Editor.fmeInvalidInput->GetRetryPhrase(), closed);
                QCOMPARE(Editor.fmeInputTimeout->GetMaxErr(), 2);
                QCOMPARE(Editor.fmeInputTimeout->GetExitPhrase(), closed);
            }));
        }));
    }
};

QTEST_MAIN(TInputFormAdminTest)
#include "inputform_admin_qtest.moc"
