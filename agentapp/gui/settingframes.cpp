/*
 * Pairs a check box or a label with one editor and turns what the user does into a single OnChange
 * call for the owner. In the two check frames the box decides on or off, and UpdateState brings
 * the editor into line after a click, an edit or a set value. Values put in by SetValue,
 * SetChecked or SetMode raise no event: FFilling mutes the editors, and setting a state by code
 * emits neither clicked nor activated. The pop-mode block passes its rows' events on with the
 * row's Kind.
 */
#include "settingframes.h"

#include "base/gui/controlhelpers.h"
#include "model/services.h"
#include "shell/core/colour.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

void SfSetBase(QWidget *W, TColor Colour)
{
    QPalette p = W->palette();
    p.setColor(QPalette::Base, ColorToQColor(Colour));
    W->setPalette(p);
}

} // namespace

// ---- TfmeCheckSpinEdit ------------------------------------------------------------------------------

TfmeCheckSpinEdit::TfmeCheckSpinEdit(QWidget *Parent) : QWidget(Parent)
{
    setFixedHeight(22);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chEnable = new QCheckBox(this);
    chEnable->setObjectName(QStringLiteral("chEnable"));
    layout->addWidget(chEnable, 1);
    sedValue = new TSpinEdit(this);
    sedValue->setObjectName(QStringLiteral("sedValue"));
    sedValue->SetMinValue(-1);
    sedValue->SetMaxValue(32767);
    sedValue->setText(QStringLiteral("0"));
    sedValue->setFixedWidth(60);
    layout->addWidget(sedValue);
    connect(chEnable, &QCheckBox::clicked, this, [this] {
        // A grayed box checks on a click and has no third state afterwards.
        chEnable->setTristate(false);
        UpdateState();
        if (OnChange)
            OnChange(this);
    });
    connect(sedValue, &TSpinEdit::OnChange, this, [this] {
        // UpdateState writes the text itself. With the minimum at -1, its "0" for an off box would
        // pass the test below (0 > -1) and check the box again.
        if (FFilling)
            return;
        // The box follows the number: after SetMinimum(1) the spin edit's minimum is 0, so typing
        // 5 checks the box, and typing 0 or emptying the edit clears it.
        SetCheckedSilently(chEnable, !sedValue->text().isEmpty() && sedValue->Value() > sedValue->MinValue());
        UpdateState();
        if (OnChange)
            OnChange(this);
    });
    SetMaximum(32767);
    UpdateState();
}

void TfmeCheckSpinEdit::SetCaption(const QString &Text)
{
    chEnable->setText(Text);
}

void TfmeCheckSpinEdit::SetMinimum(int N)
{
    sedValue->SetMinValue(N - 1);
}

void TfmeCheckSpinEdit::SetMaximum(int N)
{
    sedValue->SetMaxValue(N);
    sedValue->setMaxLength(N < 1 ? 1 : int(QString::number(N).size()));
}

void TfmeCheckSpinEdit::SetValue(int V)
{
    chEnable->setTristate(false);
    SetCheckedSilently(chEnable, V > sedValue->MinValue());
    FRemembered = V;
    UpdateState();
}

void TfmeCheckSpinEdit::SetValueText(const QString &Text)
{
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    SetValue(ok ? v : sedValue->MinValue());
}

void TfmeCheckSpinEdit::SetChecked(bool Checked)
{
    chEnable->setTristate(false);
    SetCheckedSilently(chEnable, Checked);
    UpdateState();
}

bool TfmeCheckSpinEdit::IsChecked() const
{
    return chEnable->checkState() == Qt::Checked;
}

int TfmeCheckSpinEdit::GetValue() const
{
    if (OffMeansMinusOne)
        return chEnable->checkState() == Qt::Checked ? sedValue->Value() : -1;
    if (!sedValue->text().isEmpty())
        return sedValue->Value();
    // Reached when the edit is empty, which UpdateState leaves as it is. An edit emptied while on
    // has nothing remembered, so the minimum is the answer.
    return FRemembered.value_or(sedValue->MinValue());
}

void TfmeCheckSpinEdit::UpdateState()
{
    // The edit's own change report runs (the frame ignores it while filling): an edit that does not
    // learn of the text put in reports no change when the next step reaches the value it reported last.
    FFilling = true;
    if (chEnable->checkState() == Qt::Checked) {
        if (FRemembered) {
            // Turning on does not bring back an off value: with minimum 0 a remembered 0 shows as
            // 1, a remembered 30 as 30.
            sedValue->setText(QString::number(std::max(*FRemembered, sedValue->MinValue() + 1)));
            // Used once: typing also ends up here with the box on, and a kept value would
            // overwrite the typed one.
            FRemembered.reset();
        }
        SfSetBase(sedValue, clWindow);
    } else {
        // Unchecking at 30 remembers 30 and shows 0; an empty edit adds nothing to remember.
        if (!sedValue->text().isEmpty()) {
            FRemembered = sedValue->Value();
            sedValue->setText(QStringLiteral("0"));
        }
        SfSetBase(sedValue, clBtnFace);
    }
    FFilling = false;
}

// ---- TfmeCheckComboBox ------------------------------------------------------------------------------

TfmeCheckComboBox::TfmeCheckComboBox(QWidget *Parent) : QWidget(Parent)
{
    setFixedHeight(21);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chEnable = new QCheckBox(this);
    chEnable->setObjectName(QStringLiteral("chEnable"));
    layout->addWidget(chEnable, 1);
    cbValue = new QComboBox(this);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    layout->addWidget(cbValue);
    connect(chEnable, &QCheckBox::clicked, this, [this] {
        // A grayed box checks on a click and has no third state afterwards.
        chEnable->setTristate(false);
        UpdateState();
        if (OnChange)
            OnChange(this);
    });
    connect(cbValue, &QComboBox::currentIndexChanged, this, [this] {
        // Filling the list and setting an entry by code move the current index too; while SetItems
        // or SetValue runs, that is no change by the user.
        if (FFilling)
            return;
        UpdateState();
        if (OnChange)
            OnChange(this);
    });
    UpdateState();
}

void TfmeCheckComboBox::SetItems(const TSettingValueTable &Items)
{
    FFilling = true;
    cbValue->clear();
    for (const TSettingValue &v : Items)
        cbValue->addItem(v.Shown, v.Number);
    FFilling = false;
}

void TfmeCheckComboBox::SetCaption(const QString &Text)
{
    chEnable->setText(Text);
}

void TfmeCheckComboBox::SetValue(int V)
{
    FFilling = true;
    const int i = cbValue->findData(V);
    // The check box stays as it is: for an off frame GetValue gives -1 whatever entry is set,
    // until SetChecked(true) or a click.
    cbValue->setCurrentIndex(i < 0 ? 0 : i);
    FFilling = false;
    UpdateState();
}

void TfmeCheckComboBox::SetChecked(bool Checked)
{
    chEnable->setTristate(false);
    SetCheckedSilently(chEnable, Checked);
    UpdateState();
}

bool TfmeCheckComboBox::IsChecked() const
{
    return chEnable->checkState() == Qt::Checked;
}

int TfmeCheckComboBox::GetValue() const
{
    return chEnable->checkState() == Qt::Checked ? cbValue->currentData().toInt() : -1;
}

void TfmeCheckComboBox::UpdateState()
{
    cbValue->setEnabled(chEnable->checkState() == Qt::Checked);
}

// ---- TLabeledComboFrame, TPopModeComboFrame ---------------------------------------------------------

TLabeledComboFrame::TLabeledComboFrame(QWidget *Parent) : QWidget(Parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lblLabel = new QLabel(this);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    lblLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(lblLabel);
    cbCombo = new QComboBox(this);
    cbCombo->setObjectName(QStringLiteral("cbCombo"));
    layout->addWidget(cbCombo, 1);
}

TPopModeComboFrame::TPopModeComboFrame(QWidget *Parent) : TLabeledComboFrame(Parent)
{
    lblLabel->setContentsMargins(0, 0, 8, 0);
    cbCombo->setMinimumWidth(120);
    for (TPopMode m : {pmNone, pmMin, pmExp})
        cbCombo->addItem(PopModeText(m), int(m));
    cbCombo->setCurrentIndex(0);
    // activated comes from the user's choice, also when the same entry is picked again, so the
    // owner may get the mode it already has.
    connect(cbCombo, &QComboBox::activated, this, [this] {
        if (OnChange)
            OnChange(this, Mode());
    });
}

TPopMode TPopModeComboFrame::Mode() const
{
    return TPopMode(cbCombo->currentData().toInt());
}

void TPopModeComboFrame::SetMode(int Mode)
{
    const int i = cbCombo->findData(Mode);
    cbCombo->setCurrentIndex(i < 0 ? 0 : i);
}

// ---- TPopModeSTFrame --------------------------------------------------------------------------------

TPopModeSTFrame::TPopModeSTFrame(QWidget *Parent) : QWidget(Parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A row reports to the block, which adds the row's kind. The block's OnChange is looked up at
    // the time of the event, so the owner can set it after construction.
    const auto make = [this, layout](const char *Name, int Kind) {
        auto *row = new TPopModeComboFrame(this);
        row->setObjectName(QString::fromLatin1(Name));
        row->Kind = Kind;
        row->lblLabel->setText(ContactTypeNames().value(Kind));
        row->OnChange = [this](TPopModeComboFrame *Row, TPopMode Mode) {
            if (OnChange)
                OnChange(this, Row->Kind, Mode);
        };
        layout->addWidget(row);
        return row;
    };
    pmCallInc = make("pmCallInc", 0);
    pmCB = make("pmCB", 1);
    pmCamp = make("pmCamp", 2);
    // The rows stand in the order they are made, not by number: chat (4) comes above e-mail (3).
    pmChat = make("pmChat", 4);
    pmMail = make("pmMail", 3);
    layout->addStretch();
    int widest = 0;
    // The labels get the widest one's width, e.g. 120 for 80, 95 and 120, so that the lists line
    // up. Row's result is used unchecked, so each number below PopKindCount needs a case there.
    for (int k = 0; k < PopKindCount; ++k)
        widest = std::max(widest, Row(k)->lblLabel->sizeHint().width());
    for (int k = 0; k < PopKindCount; ++k)
        Row(k)->lblLabel->setFixedWidth(widest);
}

TPopModeComboFrame *TPopModeSTFrame::Row(int Kind) const
{
    switch (Kind) {
    case 0:
        return pmCallInc;
    case 1:
        return pmCB;
    case 2:
        return pmCamp;
    case 3:
        return pmMail;
    case 4:
        return pmChat;
    default:
        return nullptr;
    }
}

void TPopModeSTFrame::SetType(int Kind, int Mode)
{
    // isHidden is true for a row hidden by itself, not for one whose window is just not shown yet,
    // so modes can be set before the window opens. An unknown kind is ignored.
    if (TPopModeComboFrame *row = Row(Kind); row && !row->isHidden())
        row->SetMode(Mode);
}

bool TPopModeSTFrame::AllNone() const
{
    for (int k = 0; k < PopKindCount; ++k)
        if (!Row(k)->isHidden() && Row(k)->Mode() != pmNone)
            return false;
    return true;
}

QSet<int> TPopModeSTFrame::ShownKinds() const
{
    QSet<int> kinds;
    for (int k = 0; k < PopKindCount; ++k)
        if (!Row(k)->isHidden())
            kinds << k;
    return kinds;
}
