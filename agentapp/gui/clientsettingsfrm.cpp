/*
 * Builds and runs a settings window with two pages for one organisation area at a time; edits
 * collect in FSettings until OK or a change of area saves them. Controls are registered as
 * bindings that tie a control to its setting keys and a load function, and LoadSettings reads the
 * area and walks the bindings in order to fill and enable them. Handlers carry user changes back
 * into FSettings, while edited memos are stored on losing focus or before an action needs them.
 * FLoading stops handlers from writing during a fill, and FPagesEnabled tells whether a loaded
 * area stands behind the pages.
 */
#include "clientsettingsfrm.h"
#include "clientsettingsfrmparts.h"

#include "agentapp/clientsettings.h"
#include "agentapp/faqportal.h"
#include "agentapp/gui/settingframes.h"
#include "agentapp/guide.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "channels/emailaccount.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/groupbox.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace ClientSettingsParts;

namespace {

// The property that keeps a control's own hint while a missing key's hint stands in its place.
const char *const CsOwnHint = "quorOwnHint";

} // namespace

// The order of the steps matters. The pages must be built before the first load, because the load
// fills lists and controls created by them, and the area filter gets its handlers after that load,
// so setting up the initial area asks no questions and triggers no second fill.
TClientSettingsFrm::TClientSettingsFrm(QWidget *Owner)
    : TStandardForm(Owner), FSettings(std::make_unique<TSettingsList>())
{
    // 1. Texts (with the controls).
    setObjectName(QStringLiteral("ClientSettingsFrm"));
    setWindowTitle(QStringLiteral("Default settings in agent application"));
    setMinimumSize(270, 410);
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setSpacing(0);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    layout->addWidget(AreaFilter);
    layout->addSpacing(4);
    tcClients = new QTabBar(pnlMain);
    tcClients->setObjectName(QStringLiteral("tcClients"));
    tcClients->setDrawBase(false);
    // Each tab half the bar's width.
    tcClients->setExpanding(true);
    tcClients->setUsesScrollButtons(false);
    tcClients->addTab(QStringLiteral("Quor Agent"));
    // The position counts: SwitchTab takes index 1 for this page and shows the other page for any
    // other index.
    tcClients->addTab(QStringLiteral("Quor Mistrow"));
    layout->addWidget(tcClients);
    auto *line = new QFrame(pnlMain);
    line->setObjectName(QStringLiteral("bvlTabLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    // 2./3. Panels with their Propagate buttons, frames and value lists.
    sbAgent = new QScrollArea(pnlMain);
    sbAgent->setObjectName(QStringLiteral("sbAgent"));
    sbAgent->setWidgetResizable(true);
    sbAgent->setFrameShape(QFrame::NoFrame);
    sbMistrow = new QScrollArea(pnlMain);
    sbMistrow->setObjectName(QStringLiteral("sbMistrow"));
    sbMistrow->setWidgetResizable(true);
    sbMistrow->setFrameShape(QFrame::NoFrame);
    // 4. Each tab's page.
    sbAgent->setWidget(BuildAgentPage());
    sbMistrow->setWidget(BuildMistrowPage());
    // Both pages at least as wide as the wider one needs: a narrow window scrolls them alike, and the
    // controls the second page places as the first does stay in line with them.
    const int pageWidth = std::max(sbAgent->widget()->minimumSizeHint().width(),
                                   sbMistrow->widget()->minimumSizeHint().width());
    for (QScrollArea *page : {sbAgent, sbMistrow})
        page->widget()->setMinimumWidth(pageWidth);
    layout->addWidget(sbAgent, 1);
    layout->addWidget(sbMistrow, 1);
    sbMistrow->hide();
    // Connected after the tabs are added, because a tab bar already emits currentChanged when its
    // first tab becomes current, and SwitchTab needs both scroll areas to exist.
    connect(tcClients, &QTabBar::currentChanged, this, &TClientSettingsFrm::SwitchTab);
    tcClients->installEventFilter(this);
    // Key events go to the focused control, so the filter sits on each descendant of both pages;
    // otherwise Ctrl+Tab would switch pages just from the tab bar. Controls added to a page later
    // need the filter installed separately.
    for (QScrollArea *page : {sbAgent, sbMistrow}) {
        page->installEventFilter(this);
        for (QWidget *w : page->findChildren<QWidget *>())
            w->installEventFilter(this);
    }

    // Text being edited may not have reached FSettings yet, since memos are stored on focus loss,
    // so it is stored before saving. A failed save sets the modal result back to 0, which keeps
    // the window from closing with the changes still pending.
    SetClickHandler(btnOK, [this] {
        StoreMemo(memSignature);
        StoreMemo(memPSignature);
        StoreSubject();
        if (!SaveSettings())
            SetModalResult(0);
    });

    // 6. The user's area, then the filter's mode and events.
    auto load = [this] {
        // A failed load is logged and not passed on, so the window still opens; LoadSettings has
        // by then left the pages disabled.
        try {
            LoadSettings();
        } catch (const std::exception &e) {
            AdminEventsException(e, QStringLiteral("n/a"), CsModule);
        }
    };
    load();
    TRQObject *loaded = FSettings->Area();
    AreaFilter->SetOnlyOrg(true);
    // Restricting the filter to organisations can move it to another area than the one just
    // loaded. No change handler is attached yet, so the difference is checked here and the load
    // repeated if needed.
    if (AreaFilter->OrgArea() && AreaFilter->OrgArea() != loaded)
        load();
    // Decides whether the filter may leave the current area. Anything but an organisation is
    // refused; with nothing unsaved the change goes through. Otherwise answering No allows it and
    // the following load replaces the pending values, while answering Yes allows it only if
    // SaveSettings succeeds.
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        if (!IsOrg) {
            Allow = false;
            return;
        }
        // A memo that still has the focus has not been stored by the event filter, so its edit
        // would be missing from the unsaved count below.
        if (memSignature->hasFocus())
            StoreMemo(memSignature);
        if (memPSignature->hasFocus())
            StoreMemo(memPSignature);
        if (FSettings->UnsavedCount() == 0) {
            Allow = true;
            return;
        }
        Allow = !AskYesNo(QStringLiteral("Do you want to save changes?")) || SaveSettings();
    };
    AreaFilter->OnAreaChange = [load](QObject *, bool IsOrg) {
        if (IsOrg)
            load();
    };
    FitStartingSize();
}

void TClientSettingsFrm::FitStartingSize()
{
    // As wide as the wider page needs and as tall as its panels, within the screen's free area; a taller
    // page scrolls.
    QSize page = sbAgent->widget()->sizeHint().expandedTo(sbMistrow->widget()->sizeHint());
    // Room for the vertical scroll bar is added up front; without it, a page that scrolls
    // vertically would lose that width and need a horizontal bar too.
    page.rwidth() += sbAgent->verticalScrollBar()->sizeHint().width();
    // The layout is activated first so that the size hints read below reflect the controls as they
    // are now.
    if (QLayout *l = layout())
        l->activate();
    // What the window needs beyond the page, such as the filter, tabs and buttons, is its own hint
    // less that of the visible scroll area. Negative differences count as 0, so they cannot shrink
    // the page.
    const QSize around = sizeHint() - sbAgent->sizeHint();
    QSize wanted = page + QSize(std::max(0, around.width()), std::max(0, around.height()));
    // Nine tenths of the free area leave room for the window's frame, unknown before it is first shown.
    if (const QScreen *s = screen())
        wanted = wanted.boundedTo(s->availableGeometry().size() * 9 / 10);
    // The minimum size is applied last and therefore wins over the screen limit. With a free area
    // of 1920 x 1040 the limit is 1728 x 936; on a screen whose nine tenths fall below 270 x 410,
    // the window still gets 270 x 410.
    resize(wanted.expandedTo(minimumSize()));
}

TClientSettingsFrm::~TClientSettingsFrm() = default;

// ---- Building ---------------------------------------------------------------------------------------

void TClientSettingsFrm::SetupPropagateButton(QToolButton *Button, int Group)
{
    Button->setProperty("group", Group);
    // This hint is also the question PushClick asks, with a question mark added, so it has to read
    // as an action.
    Button->setToolTip(QStringLiteral("Propagate settings of %1 to every one in organisation area")
                           .arg(SettingGroup(Group).Name));
}

// Creates a button that remembers its target in dynamic properties. A positive group is set here;
// a button made with group 0 gets a plain hint, and PushClick looks for a "key" property before it
// falls back to the group.
QToolButton *TClientSettingsFrm::NewPropagate(QWidget *Parent, int Group)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QStringLiteral("btnPropagate%1").arg(Group));
    const TImageList &images = IconList()->ilMisc16x16;
    // An index below zero is raised to 0, so the first image of the list stands in when the name
    // is not found.
    const QPixmap image = images.Image(std::max(0, images.IndexOf(QStringLiteral("propagate"))));
    b->setIcon(QIcon(image));
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    if (Group > 0)
        SetupPropagateButton(b, Group);
    else
        b->setToolTip(QStringLiteral("Propagate"));
    connect(b, &QToolButton::clicked, this, [this, b] { PushClick(b); });
    FPropagateButtons << b;
    return b;
}

QToolButton *TClientSettingsFrm::PropagateButton(int Group) const
{
    // A button without a group property reads as 0, so asking for group 0 returns the first such
    // button and not null. Null means that no button carries the number.
    for (QToolButton *b : FPropagateButtons)
        if (b->property("group").toInt() == Group)
            return b;
    return nullptr;
}

// Wraps a control and its propagate button in one line. The control is moved to the new row
// widget, which owns it from then on, and the button stays at the top beside tall controls.
QWidget *TClientSettingsFrm::Row(QWidget *Control, int Group, QWidget *Parent)
{
    auto *row = new QWidget(Parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    Control->setParent(row);
    h->addWidget(Control, 1);
    h->addWidget(NewPropagate(row, Group), 0, Qt::AlignTop);
    return row;
}

// Registers a control for FillControls, which runs the bindings in the order they were added. Load
// shows the stored value and may be empty when something else fills the control; Available can
// disable the control even though its keys exist.
void TClientSettingsFrm::Bind(QWidget *Control, const QStringList &Keys, std::function<void()> Load,
                              std::function<bool()> Available)
{
    FBindings << TBinding{Control, Keys, std::move(Load), std::move(Available)};
    // The first control bound to a key keeps the entry; later bindings of the same key are still
    // loaded but are not found through FByKey.
    for (const QString &k : Keys)
        if (!FByKey.contains(k))
            FByKey.insert(k, Control);
}

// Collects the keys from the bindings of controls already inside the box, so it must be called
// after those controls are bound. Being appended last also makes the group's Load run after
// theirs, which it relies on when it derives its own tick from them.
void TClientSettingsFrm::BindGroup(QGroupBox *Box, std::function<void()> Load,
                                   std::function<bool()> Available)
{
    QStringList keys;
    for (const TBinding &b : FBindings)
        if (Box->isAncestorOf(b.Control))
            keys << b.Keys;
    FBindings << TBinding{Box, keys, std::move(Load), std::move(Available), true};
}

void TClientSettingsFrm::BindKeyControls(QWidget *Control,
                                         const QList<QPair<QString, QList<QWidget *>>> &KeyControls)
{
    // Looks for bindings that already exist, so Control must be bound first; otherwise the call
    // has no effect. Afterwards one present key is enough to enable Control, and the widgets
    // listed for a key are enabled according to that key alone within it.
    for (TBinding &b : FBindings)
        if (b.Control == Control) {
            b.KeyControls = KeyControls;
            b.AnyKey = true;
        }
}

QCheckBox *TClientSettingsFrm::CheckFor(const QString &Key, const QString &Caption, QWidget *Parent)
{
    auto *box = new QCheckBox(Caption, Parent);
    box->setObjectName(CsName("ch_", Key));
    // The clicked signal comes from user action and not from setting the state in code, so
    // UpdateGroupChecks does not write settings through it. A box greyed by that method has become
    // tristate; a click takes it from partial to checked, and dropping tristate makes later clicks
    // alternate between on and off.
    connect(box, &QCheckBox::clicked, this, [this, box, Key] {
        box->setTristate(false);
        if (!FLoading)
            FSettings->SetOn(Key, CsOn(box));
    });
    Bind(box, {Key}, [this, box, Key] { CsSetChecked(box, FSettings->IsOn(Key)); });
    return box;
}

QComboBox *TClientSettingsFrm::TerminalBox(const QString &Key, QWidget *Parent)
{
    auto *box = new QComboBox(Parent);
    const TSettingValueTable &table = PreferredTerminals();
    // The item data is the table position plus one, so table row 0 has data 1. The handler and the
    // load function below both convert by that offset.
    for (int i = 0; i < table.size(); ++i)
        box->addItem(table[i].Shown, i + 1);
    connect(box, &QComboBox::activated, this, [this, box, Key] {
        const int n = box->currentData().toInt();
        if (!FLoading && n >= 1 && n <= PreferredTerminals().size())
            FSettings->SetValue(Key, PreferredTerminals()[n - 1].Stored);
    });
    Bind(box, {Key}, [this, box, Key] {
        // A stored value that the table does not hold gives a position below zero and falls back
        // to position 1, which selects the item with data 2. This changes just the display; the
        // setting is written when the user picks an entry.
        int pos = CsIndexOfStored(PreferredTerminals(), FSettings->Value(Key));
        if (pos < 0)
            pos = 1; // "Mobile"
        CsSelectData(box, pos + 1);
    });
    return box;
}

QPlainTextEdit *TClientSettingsFrm::SignatureMemo(const QString &Key, QWidget *Parent)
{
    auto *memo = new QPlainTextEdit(Parent);
    memo->setTabChangesFocus(true);
    memo->setFixedHeight(64);
    // StoreMemo finds the setting through this map, and the event filter uses it to recognise the
    // memos it must store.
    FMemoKeys.insert(memo, Key);
    // Removes refused characters after each change, which covers pasted text as well as typing.
    // The caret goes behind the kept characters that preceded it: if x is refused in "axb" with
    // the caret at 2, the text becomes "ab" and the caret moves to 1.
    connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
        const QString text = memo->toPlainText();
        QString kept;
        kept.reserve(text.size());
        const int caret = memo->textCursor().position();
        int keptBefore = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (CsSignatureChar(text[i])) {
                kept += text[i];
                if (i < caret)
                    ++keptBefore;
            }
        }
        if (kept == text)
            return;
        Beep();
        // Without the block, replacing the text would emit textChanged and run this handler again
        // from within itself.
        const QSignalBlocker block(memo);
        memo->setPlainText(kept);
        // Setting plain text clears the modified flag, and StoreMemo skips unmodified memos, so
        // the user's edit would be lost if the flag were not raised again.
        memo->document()->setModified(true);
        QTextCursor c = memo->textCursor();
        c.setPosition(keptBefore);
        memo->setTextCursor(c);
    });
    memo->installEventFilter(this);
    Bind(memo, {Key}, [this, memo, Key] {
        // Stored text is shown as it is: with signals blocked the character filter does not run on
        // it, and the cleared flag marks it as not edited.
        const QSignalBlocker block(memo);
        memo->setPlainText(FSettings->Value(Key));
        memo->document()->setModified(false);
    });
    return memo;
}

void TClientSettingsFrm::StoreMemo(QPlainTextEdit *Memo)
{
    // Only what was edited: the memo may show a stored text otherwise (line breaks) than it was stored.
    if (!Memo || FLoading || !FPagesEnabled || !Memo->isEnabled() || !Memo->document()->isModified())
        return;
    FSettings->SetValue(FMemoKeys.value(Memo), Memo->toPlainText());
    // What is stored is the memo's unmodified state: an undo back past it is a change again.
    Memo->document()->setModified(false);
}

// Works like StoreMemo for the subject line. Nothing is stored during a load, while no area is
// loaded, when the field is disabled for lack of its key, or when the user has not edited it.
void TClientSettingsFrm::StoreSubject()
{
    if (FLoading || !FPagesEnabled || !edSubject->isEnabled() || !edSubject->isModified())
        return;
    FSettings->SetValue(QStringLiteral("wj_email_subj"), edSubject->text());
    // As for the memos: an undo back past what was stored is a change again.
    edSubject->setModified(false);
}

QListWidget *TClientSettingsFrm::PhonebookList(const QString &Key, QWidget *Parent)
{
    auto *list = new QListWidget(Parent);
    list->setFixedHeight(72);
    connect(list, &QListWidget::itemChanged, this, [this, list, Key] {
        if (FLoading)
            return;
        QStringList ids;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                ids << list->item(i)->data(Qt::UserRole).toString();
        // Sorting gives the same selection the same text whatever the row order. The sort is by
        // text, so ticked ids 7 and 12 are stored as "12,7". The value is rebuilt from the rows
        // shown, not merged with the earlier one.
        ids.sort();
        FSettings->SetValue(Key, ids.join(QLatin1Char(',')));
    });
    // There is no load function because LoadSettings fills the list through FillPhonebooks; the
    // binding serves to enable the list and to name a missing key in its hint.
    Bind(list, {Key}, {});
    return list;
}

void TClientSettingsFrm::CheckRows(QVBoxLayout *Layout, QWidget *Parent,
                                   std::initializer_list<TCheckRow> Rows)
{
    for (const TCheckRow &c : Rows)
        Layout->addWidget(Row(CheckFor(QString::fromLatin1(c.Key), QString::fromLatin1(c.Caption), Parent),
                              c.Group, Parent));
}

TSpinEdit *TClientSettingsFrm::CountRow(QVBoxLayout *Layout, QWidget *Parent, const QString &Caption,
                                        const char *Name, const QString &Key, int Group)
{
    auto *w = new QWidget(Parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(new QLabel(Caption, w));
    auto *spin = new TSpinEdit(w);
    spin->setObjectName(QString::fromLatin1(Name));
    // The permitted range is 2 to 4, and the load function below uses the same lower limit.
    spin->SetMinValue(2);
    spin->SetMaxValue(4);
    spin->setFixedWidth(48);
    h->addWidget(spin);
    h->addStretch();
    connect(spin, &TSpinEdit::OnChange, this, [this, spin, Key] {
        if (!FLoading)
            FSettings->SetValue(Key, spin->text());
    });
    Bind(spin, {Key}, [this, spin, Key] {
        // An empty field or a number under 2 is shown as 2. Signals are blocked, so this
        // correction stays on screen and is not written to the setting.
        const QSignalBlocker block(spin);
        spin->SetValue(CsWhole(*FSettings, Key));
        if (spin->text().isEmpty() || spin->Value() < 2)
            spin->setText(QStringLiteral("2"));
    });
    Layout->addWidget(Row(w, Group, Parent));
    return spin;
}

// Builds a group of two timed options, each held in a single setting whose minus sign means
// switched off while the number may be kept. Both frames and the group's own tick report to the
// same Changed method, which rewrites both settings. Setup is used only during this call and may
// refer to the caller's locals.
template <class TFrame>
TDynGroupBox *TClientSettingsFrm::PauseGroup(QVBoxLayout *Layout, QWidget *Page, const char *Name,
                                             const QString &Prefix, int Group, TFrame *&NoAnsw,
                                             TFrame *&DelFai, const std::function<void(TFrame *)> &Setup,
                                             void (TClientSettingsFrm::*Changed)())
{
    QWidget *inner = nullptr;
    TDynGroupBox *box = CsDynBox(QStringLiteral("Activate after automatic pause"), Page, &inner);
    box->setObjectName(QString::fromLatin1(Name));
    auto *iv = new QVBoxLayout(inner);
    iv->setContentsMargins(0, 0, 0, 0);
    const auto frame = [&](const QString &Caption, const QString &Key) {
        auto *f = new TFrame(inner);
        f->setObjectName(CsName("fme_", Key));
        f->SetCaption(Caption);
        Setup(f);
        // One setting holds both the switch and the number here, so the same key fills both places
        // of the pair; in AnswerGroup they differ.
        f->Keys = {Key, Key};
        f->OnChange = [this, Changed](TFrame *) { (this->*Changed)(); };
        iv->addWidget(f);
        Bind(f, {Key}, [this, f, Key] {
            // The number is shown without its sign, and the tick depends on the minus character in
            // the text and not on the numeric value: "-30" shows 30 unticked, and "-0" is also off
            // although it equals 0. A missing setting is unticked too.
            f->SetValue(std::abs(CsWhole(*FSettings, Key)));
            f->SetChecked(FSettings->FindSetting(Key) && !FSettings->Value(Key).contains(QLatin1Char('-')));
        });
        return f;
    };
    NoAnsw =
        frame(QStringLiteral("On non-answered contact after"), Prefix + QStringLiteral("paus_time_noansw"));
    DelFai = frame(QStringLiteral("On other errors after"), Prefix + QStringLiteral("paus_time_delfai"));
    connect(box, &TDynGroupBox::OnClick, this, [this, Changed] { (this->*Changed)(); });
    Layout->addWidget(Row(box, Group, Page));
    // The group has no setting of its own. Its tick follows from the two frames, which their
    // earlier bindings have already loaded.
    BindGroup(box, [this, box, a = NoAnsw, b = DelFai] {
        box->SetChecked(a->IsChecked() || b->IsChecked());
        UpdateGroupChecks(box);
    });
    return box;
}

// Builds a group of options that each have one setting for on or off and another for the delay.
// LoadDelay is copied into each load function, since the frame types show a delay differently.
// Frames is filled here and later read by reference, so the caller must pass a list that lives as
// long as the form.
template <class TFrame>
TDynGroupBox *TClientSettingsFrm::AnswerGroup(QVBoxLayout *Layout, QWidget *Page, const char *Name, int Group,
                                              QList<TFrame *> &Frames, QLabel **DelayLabel,
                                              std::initializer_list<TAnswerRow> Rows,
                                              const std::function<void(TFrame *)> &Setup,
                                              std::function<void(TFrame *, const QString &)> LoadDelay)
{
    QWidget *inner = nullptr;
    TDynGroupBox *box = CsDynBox(QStringLiteral("Answer/accept contacts automatically"), Page, &inner);
    box->setObjectName(QString::fromLatin1(Name));
    auto *iv = new QVBoxLayout(inner);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(1);
    auto *label = new QLabel(QStringLiteral("Delay (seconds)"), inner);
    label->setAlignment(Qt::AlignRight);
    iv->addWidget(label);
    if (DelayLabel)
        *DelayLabel = label;
    for (const TAnswerRow &r : Rows) {
        auto *f = new TFrame(inner);
        const QString on = QString::fromLatin1(r.OnKey);
        const QString delay = QString::fromLatin1(r.DelayKey);
        f->setObjectName(CsName("fme_", on));
        f->SetCaption(QString::fromLatin1(r.Caption));
        Setup(f);
        f->Keys = {on, delay};
        f->OnChange = [this](TFrame *Frame) { FrameValueChanged(Frame); };
        iv->addWidget(f);
        Frames << f;
        Bind(f, {on, delay}, [this, f, on, delay, LoadDelay] {
            LoadDelay(f, FSettings->Value(delay));
            f->SetChecked(FSettings->IsOn(on));
        });
    }
    connect(box, &TDynGroupBox::OnClick, this, [this, box] { AnswerGroupClick(box); });
    Layout->addWidget(Row(box, Group, Page));
    // Holds Frames by reference, so the group's tick is worked out from the list as it stands at
    // load time, after the frames' own bindings have set their ticks.
    BindGroup(box, [this, box, &Frames] {
        box->SetChecked(std::any_of(Frames.begin(), Frames.end(), [](TFrame *f) { return f->IsChecked(); }));
        UpdateGroupChecks(box);
    });
    return box;
}

// The pages (files of their own) build their groups of both kinds of frames.
template TDynGroupBox *TClientSettingsFrm::PauseGroup<TfmeCheckSpinEdit>(
    QVBoxLayout *, QWidget *, const char *, const QString &, int, TfmeCheckSpinEdit *&, TfmeCheckSpinEdit *&,
    const std::function<void(TfmeCheckSpinEdit *)> &, void (TClientSettingsFrm::*)());
template TDynGroupBox *TClientSettingsFrm::PauseGroup<TfmeCheckComboBox>(
    QVBoxLayout *, QWidget *, const char *, const QString &, int, TfmeCheckComboBox *&, TfmeCheckComboBox *&,
    const std::function<void(TfmeCheckComboBox *)> &, void (TClientSettingsFrm::*)());
template TDynGroupBox *TClientSettingsFrm::AnswerGroup<TfmeCheckSpinEdit>(
    QVBoxLayout *, QWidget *, const char *, int, QList<TfmeCheckSpinEdit *> &, QLabel **,
    std::initializer_list<TAnswerRow>, const std::function<void(TfmeCheckSpinEdit *)> &,
    std::function<void(TfmeCheckSpinEdit *, const QString &)>);
template TDynGroupBox *TClientSettingsFrm::AnswerGroup<TfmeCheckComboBox>(
    QVBoxLayout *, QWidget *, const char *, int, QList<TfmeCheckComboBox *> &, QLabel **,
    std::initializer_list<TAnswerRow>, const std::function<void(TfmeCheckComboBox *)> &,
    std::function<void(TfmeCheckComboBox *, const QString &)>);

// Builds the group from independent tick boxes whose keys are Prefix followed by a fixed name;
// with the prefix "p:", the first would be "p:pop_manual". No group binding is made, so these
// boxes are enabled one by one and do not grey each other.
void TClientSettingsFrm::ScreenPopBox(QVBoxLayout *Layout, QWidget *Page, const char *Name,
                                      const QString &Prefix, const QString &Before, const QString &After,
                                      int Group)
{
    QGroupBox *box = CsBox(QStringLiteral("Screen Pop"), Page);
    box->setObjectName(QString::fromLatin1(Name));
    auto *h = new QHBoxLayout(box);
    auto *inner = new QWidget(box);
    auto *bv = new QVBoxLayout(inner);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(2);
    bv->addWidget(CheckFor(Prefix + QStringLiteral("pop_manual"),
                           QStringLiteral("Manual screen pop available"), inner));
    bv->addWidget(new QLabel(QStringLiteral("Automatic screen pop"), inner));
    const std::pair<const char *, QString> pops[] = {
        {"pop_before_answ", Before},
        {"pop_after_answ", After},
        {"pop_contact_act", QStringLiteral("At contact activation")},
        {"pop_contact_drop", QStringLiteral("Before wrap-up")},
        {"pop_end_contact", QStringLiteral("After wrap-up")}};
    auto *under = new QVBoxLayout;
    under->setContentsMargins(16, 0, 0, 0);
    under->setSpacing(2);
    bv->addLayout(under);
    for (const auto &p : pops)
        under->addWidget(CheckFor(Prefix + QString::fromLatin1(p.first), p.second, inner));
    h->addWidget(inner, 1);
    h->addWidget(NewPropagate(box, Group), 0, Qt::AlignTop);
    Layout->addWidget(box);
}

// ---- Loading and saving -----------------------------------------------------------------------------

bool TClientSettingsFrm::PagesEnabled() const
{
    return FPagesEnabled;
}

void TClientSettingsFrm::SetPagesEnabled(bool Enabled)
{
    // The flag is set before the widgets change, because disabling a focused memo makes it lose
    // the focus and StoreMemo checks the flag at that moment.
    FPagesEnabled = Enabled;
    // The pages inside the scroll areas are disabled and not the scroll areas themselves, so a
    // disabled page can still be scrolled.
    sbAgent->widget()->setEnabled(Enabled);
    sbMistrow->widget()->setEnabled(Enabled);
}

// Replaces the settings and the display with those of the filter's area, and does nothing if there
// is none. The pages stay disabled until all steps have succeeded; on failure the settings are
// emptied, the pages remain disabled and the exception goes on to the caller.
void TClientSettingsFrm::LoadSettings()
{
    TOrgArea *area = AreaFilter->OrgArea();
    if (!area)
        return;
    // Raised before the pages are disabled: that can take the focus from an edited memo, and the
    // resulting store must not happen while the settings are being replaced.
    FLoading = true;
    SetPagesEnabled(false);
    try {
        // This must come first, because the sender and phonebook lists read the area and their
        // stored selections from FSettings.
        FSettings->FillFromDB(area);
        FillSenders();
        FillPhonebooks(clbPhonebooks, QStringLiteral("wj_phonebooks"));
        FillPhonebooks(clbPPhonebooks, QStringLiteral("p:wj_phonebooks"));
    } catch (...) {
        // No control may write what it still shows into another area's settings.
        FSettings->FreeObjects();
        FLoading = false;
        throw;
    }
    FillControls();
    // The values have just come from the database, so whatever was set during the fill must not
    // count as a change that the user is asked to save.
    FSettings->SetAllSaved();
    SetPagesEnabled(true);
    FLoading = false;
}

void TClientSettingsFrm::FillSenders()
{
    TAccountList accounts;
    QStringList addresses;
    try {
        accounts.UpdateFromDB(0, FSettings->Area(), nullptr);
        for (int i = 0; i < accounts.Count(); ++i) {
            auto *mail = dynamic_cast<TAccountEmail *>(accounts.Account(i));
            if (!mail)
                continue;
            mail->FillFromDB();
            if (!mail->ReturnAddress().isEmpty())
                addresses << mail->ReturnAddress();
            addresses << mail->PublicAddresses();
        }
    } catch (...) {
        // The accounts are released on both ways out, here and after the loop; the addresses are
        // copied as strings, so they remain usable afterwards.
        accounts.FreeObjects();
        throw;
    }
    accounts.FreeObjects();
    addresses.removeAll(QString());
    // Sorts without regard to case and breaks ties by exact comparison, so identical entries
    // become neighbours, as std::unique requires. Only exact duplicates go: "Info" and "info" both
    // stay.
    std::sort(addresses.begin(), addresses.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    const QSignalBlocker block(cbSender);
    cbSender->clear();
    cbSender->addItem(QString());
    cbSender->addItems(addresses);
    const QString stored = FSettings->Value(QStringLiteral("wj_email_adr"));
    // Row 0 is the blank entry, selected when the stored address is blank or not among those
    // found. Signals are blocked, so the stored value is not touched by this.
    int index = 0;
    for (int i = 1; i < cbSender->count(); ++i)
        if (cbSender->itemText(i).compare(stored, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    cbSender->setCurrentIndex(index);
    // The drop-down fits its entries.
    int widest = 0;
    for (int i = 0; i < cbSender->count(); ++i)
        widest = std::max(widest, cbSender->fontMetrics().horizontalAdvance(cbSender->itemText(i)));
    cbSender->view()->setMinimumWidth(widest + 32);
}

void TClientSettingsFrm::FillPhonebooks(QListWidget *List, const QString &Key)
{
    TRQObjectList &books = FSettings->GetPhonebooks();
    QStringList ids = FSettings->Value(Key).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Trimming lets a value such as "3, 7" match the names 3 and 7 although it has a space after
    // the comma.
    for (QString &id : ids)
        id = id.trimmed();
    // Setting the flags and ticks would otherwise emit itemChanged, whose handler writes the
    // setting from a half-filled list.
    const QSignalBlocker block(List);
    List->clear();
    for (int i = 0; i < books.Count(); ++i) {
        TRQObject *book = books.GetRQObject(i);
        auto *item = new QListWidgetItem(book->GuiName(), List);
        item->setData(Qt::UserRole, book->DBName());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ids.contains(book->DBName()) ? Qt::Checked : Qt::Unchecked);
    }
}

void TClientSettingsFrm::FillControls()
{
    for (const TBinding &b : FBindings) {
        if (b.Load)
            b.Load();
        const auto present = [this](const QString &k) { return FSettings->FindSetting(k) != nullptr; };
        // With no keys at all, the two tests differ: any_of gives false and disables the control,
        // while all_of gives true and leaves the decision to Available.
        const bool stored = b.AnyKey ? std::any_of(b.Keys.begin(), b.Keys.end(), present)
                                     : std::all_of(b.Keys.begin(), b.Keys.end(), present);
        bool on = stored;
        if (b.Available)
            on = on && b.Available();
        if (auto *dyn = qobject_cast<TDynGroupBox *>(b.Control))
            dyn->SetEnabled(on);
        else
            b.Control->setEnabled(on);
        // Runs after the control itself is enabled, so that widgets whose own key is missing are
        // disabled again even though another key keeps the control usable.
        for (const auto &[key, controls] : b.KeyControls)
            for (QWidget *c : controls)
                c->setEnabled(on && present(key));
        // A control left without its keys names them in its hint (a group usable with any of its keys
        // names them when it has none).
        {
            // For example, a pause group with one of its two keys stays enabled and keeps its own
            // hint, while the frame lacking its key is disabled and names it. With neither key,
            // the group names both.
            const bool names = !b.AnyKey || !b.KeyControls.isEmpty() || !stored;
            QStringList missing;
            for (const QString &k : b.Keys)
                if (names && !present(k))
                    missing << k;
            // The hint is remembered once, at the first fill. Reading it again on a later load
            // could take a "Missing value" text for the control's own hint; a hint changed after
            // the first fill is replaced by the remembered one.
            if (!b.Control->property(CsOwnHint).isValid())
                b.Control->setProperty(CsOwnHint, b.Control->toolTip());
            const QString own = b.Control->property(CsOwnHint).toString();
            b.Control->setToolTip(
                missing.isEmpty()
                    ? own
                    : QStringLiteral("Missing value for %1").arg(missing.join(QStringLiteral(", "))));
        }
    }
}

// Returns true if nothing was pending or the save succeeded. An ERQException is shown to the user
// and gives false, which keeps the window open or the area unchanged; other exceptions pass to the
// caller.
bool TClientSettingsFrm::SaveSettings()
{
    if (FSettings->UnsavedCount() == 0)
        return true;
    try {
        FSettings->SaveAll();
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Information,
                      QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    return true;
}

// ---- Events -----------------------------------------------------------------------------------------

void TClientSettingsFrm::PushClick(QToolButton *Button)
{
    // A tool button does not take the focus when clicked, so the memo being edited has had no
    // focus loss to store it.
    if (memSignature->hasFocus())
        StoreMemo(memSignature);
    if (memPSignature->hasFocus())
        StoreMemo(memPSignature);
    if (!AskOkCancel(Button->toolTip() + QStringLiteral("?")))
        return;
    try {
        // A button with a key propagates that one setting, any other its whole group. The subject
        // line is stored first when it is the one concerned, so that the text on screen is what
        // gets propagated.
        const QString key = Button->property("key").toString();
        if (!key.isEmpty()) {
            if (key == QLatin1String("wj_email_subj"))
                StoreSubject();
            FSettings->Propagate(key);
        } else {
            PropagateGroup(Button->property("group").toInt());
        }
    } catch (const std::exception &e) {
        AdminEventsException(e, QStringLiteral("n/a"), CsModule);
    }
}

// Two groups need more than their number: they also pass the kinds shown in their frame, so the
// set of settings depends on what the page offers.
void TClientSettingsFrm::PropagateGroup(int Group)
{
    switch (Group) {
    case 33:
        FSettings->PropagateGroup(33, fmePPortal->ShownKinds().values());
        return;
    case 45: {
        QList<int> kinds = fmePIv->ShownKinds().values();
        // The kinds come from a hash set, whose order is not defined; sorting makes the sequence
        // repeatable.
        std::sort(kinds.begin(), kinds.end());
        // With the group switched off, each shown kind is first set to "never", on screen and in
        // the settings, so that the propagated values agree with the unticked box.
        if (!gbPIv->Checked()) {
            for (int k : kinds) {
                fmePIv->SetType(k, pmNone);
                FSettings->SetValue(PopKindKeys(k).ViewMode, QStringLiteral("never"));
            }
        }
        FSettings->PropagateGroup(45, kinds);
        return;
    }
    default:
        FSettings->PropagateGroup(Group);
    }
}

void TClientSettingsFrm::FrameValueChanged(QWidget *Frame)
{
    if (FLoading)
        return;
    QString on, delay;
    bool checked = false;
    QString value;
    if (auto *f = qobject_cast<TfmeCheckSpinEdit *>(Frame)) {
        on = f->Keys.first;
        delay = f->Keys.second;
        checked = f->IsChecked();
        value = QString::number(f->GetValue());
    } else if (auto *f = qobject_cast<TfmeCheckComboBox *>(Frame)) {
        on = f->Keys.first;
        delay = f->Keys.second;
        checked = f->IsChecked();
        value = QString::number(f->cbValue->currentData().toInt());
    } else {
        return;
    }
    // The delay is written only while the option is on, so switching it off leaves the stored
    // delay in place for the next time.
    FSettings->SetOn(on, checked);
    if (checked)
        FSettings->SetValue(delay, value);
    // The nearest group box above the frame is the one whose grey state may have changed; the
    // search ends there and leaves outer boxes alone.
    for (QWidget *p = Frame->parentWidget(); p; p = p->parentWidget())
        if (auto *box = qobject_cast<QGroupBox *>(p)) {
            UpdateGroupChecks(box);
            break;
        }
}

// Shows whether a group has any option on. With none on, its boxes are all set to the partial
// state; once one is on, the partial ones become plainly unchecked again. Just the display
// changes, not the settings.
void TClientSettingsFrm::UpdateGroupChecks(QGroupBox *Box)
{
    const auto *dyn = qobject_cast<TDynGroupBox *>(Box);
    QList<QCheckBox *> boxes;
    // The search goes through all levels, so boxes inside frames count. The group's own title box
    // is left out, as it is the switch and not an option, and so are options hidden within the
    // group.
    for (QCheckBox *c : Box->findChildren<QCheckBox *>())
        if ((!dyn || c != dyn->CheckBox()) && c->isVisibleTo(Box))
            boxes << c;
    Box->setUpdatesEnabled(false);
    const bool any = std::any_of(boxes.begin(), boxes.end(), CsOn);
    for (QCheckBox *c : boxes) {
        const QSignalBlocker block(c);
        if (!any) {
            c->setCheckState(Qt::PartiallyChecked);
        } else if (c->checkState() == Qt::PartiallyChecked) {
            // Setting the partial state also turns tristate on, so it has to be turned off again
            // here or the next clicks would pass through the partial state.
            c->setCheckState(Qt::Unchecked);
            c->setTristate(false);
        }
    }
    Box->setUpdatesEnabled(true);
}

void TClientSettingsFrm::MinimiseClick()
{
    if (FLoading)
        return;
    // One tick and two radio buttons are spread over two settings, both written each time. With
    // the box ticked and the second button chosen, the first setting goes off and the second on;
    // with the box unticked, both go off.
    const bool on = gbMinimise->Checked();
    FSettings->SetOn(QStringLiteral("deact_on_accept"), on && rbMinAccept->isChecked());
    FSettings->SetOn(QStringLiteral("deact_on_end"), on && rbMinEnd->isChecked());
}

void TClientSettingsFrm::IvClick()
{
    if (FLoading)
        return;
    const bool on = gbIv->Checked();
    FSettings->SetOn(QStringLiteral("iv_act_bef_ans"), on && rbIvBefore->isChecked());
    FSettings->SetOn(QStringLiteral("iv_act_aft_ans"), on && rbIvAfter->isChecked());
}

void TClientSettingsFrm::QueueMemoryClick()
{
    if (FLoading)
        return;
    // Three states share one setting: an unticked box gives "never" whatever the radio buttons
    // show, otherwise the session button chooses between "temporarily" and "always".
    FSettings->SetValue(QStringLiteral("q_logout_memory"), !gbQueueMemory->Checked() ? QStringLiteral("never")
                                                           : rbQmSession->isChecked()
                                                               ? QStringLiteral("temporarily")
                                                               : QStringLiteral("always"));
}

void TClientSettingsFrm::GuideClick()
{
    if (FLoading)
        return;
    FSettings->SetValue(QStringLiteral("guide"),
                        gbGuide->Checked() ? cbGuide->currentData().toString() : QString());
}

void TClientSettingsFrm::PauseChanged()
{
    if (FLoading)
        return;
    for (TfmeCheckSpinEdit *f : {fmePauseNoAnsw, fmePauseDelFai}) {
        // A negative reading becomes 0, so a minus sign in the stored text can only come from the
        // off mark. With 30 entered, on gives "30" and off gives "-30", which PauseGroup loads as
        // 30 unticked.
        const int v = std::max(0, f->GetValue());
        const bool on = f->IsChecked() && gbPause->Checked();
        FSettings->SetValue(f->Keys.first, (on ? QString() : QStringLiteral("-")) + QString::number(v));
    }
    UpdateGroupChecks(gbPause);
}

void TClientSettingsFrm::PPauseChanged()
{
    if (FLoading)
        return;
    // Unlike the spin fields in PauseChanged, an option that is off is stored as "-1" and the
    // entry chosen in the list is not kept in the setting.
    for (TfmeCheckComboBox *f : {fmePPauseNoAnsw, fmePPauseDelFai}) {
        const bool on = f->IsChecked() && gbPPause->Checked();
        FSettings->SetValue(f->Keys.first,
                            on ? QString::number(f->cbValue->currentData().toInt()) : QStringLiteral("-1"));
    }
    UpdateGroupChecks(gbPPause);
}

void TClientSettingsFrm::AnswerGroupClick(TDynGroupBox *Box)
{
    if (FLoading)
        return;
    // Switching the group off turns each option's setting off but leaves the frames' ticks alone,
    // so switching it on again writes back those still ticked. The delays are not touched.
    const bool on = Box->Checked();
    if (Box == gbAnswer) {
        for (TfmeCheckSpinEdit *f : AnswerFrames)
            FSettings->SetOn(f->Keys.first, on && f->IsChecked());
    } else {
        for (TfmeCheckComboBox *f : PAnswerFrames)
            FSettings->SetOn(f->Keys.first, on && f->IsChecked());
    }
    if (on)
        UpdateGroupChecks(Box);
}

void TClientSettingsFrm::ContactDataClick()
{
    const bool on = gbPContactData->Checked();
    // The caption is updated before the loading check, because it must match the tick during a
    // fill as well.
    gbPContactData->SetCaption(on ? QStringLiteral("Show contact data automatically for:")
                                  : QStringLiteral("Show contact data automatically"));
    if (FLoading)
        return;
    for (QCheckBox *c : PContactData) {
        // Looks the key up backwards from the control, which works as long as each of these boxes
        // was the first one bound to its key.
        const QString key = FByKey.key(c);
        FSettings->SetOn(key, on && CsOn(c));
    }
    if (on)
        UpdateGroupChecks(gbPContactData);
}

void TClientSettingsFrm::PIvGroupClick()
{
    // Ticking the group writes nothing, as the kinds carry their own modes. Unticking it sets each
    // shown kind to "never", and the earlier modes are not restored by ticking it again.
    if (FLoading || gbPIv->Checked())
        return;
    for (int k : fmePIv->ShownKinds()) {
        fmePIv->SetType(k, pmNone);
        FSettings->SetValue(PopKindKeys(k).ViewMode, QStringLiteral("never"));
    }
}

void TClientSettingsFrm::SwitchTab(int Index)
{
    QScrollArea *shown = Index == 1 ? sbMistrow : sbAgent;
    QScrollArea *hidden = Index == 1 ? sbAgent : sbMistrow;
    // The control being edited on the page that goes is left while it is still shown, as a click on the
    // tab leaves it: a number past its limits is refused there, not kept hidden as typed.
    if (QWidget *focus = QApplication::focusWidget(); focus && hidden->isAncestorOf(focus))
        focus->clearFocus();
    hidden->hide();
    shown->show();
    // The layout of a page that was hidden may be out of date, so it is brought up to date before
    // a control on it gets the focus.
    if (shown->widget()->layout())
        shown->widget()->layout()->activate();
    // If the tab bar has the focus it keeps it, so the arrow keys can go on moving between the
    // tabs.
    if (!tcClients->hasFocus()) {
        // The first control of the page that takes the focus.
        for (QWidget *w : shown->widget()->findChildren<QWidget *>())
            if (w->isVisibleTo(shown) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus();
                break;
            }
    }
}

bool TClientSettingsFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::FocusOut) {
        // The event is only observed and still reaches the memo through the base class, so its
        // normal handling of the focus loss is kept.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(Watched); memo && FMemoKeys.contains(memo))
            StoreMemo(memo);
    } else if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if ((key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            // With two tabs, 1 minus the index swaps 0 and 1, so both directions of the shortcut
            // do the same; a third tab would need different arithmetic. Returning true keeps the
            // key from the focused control, which might otherwise act on Tab itself.
            tcClients->setCurrentIndex(1 - tcClients->currentIndex());
            return true;
        }
    }
    return TStandardForm::eventFilter(Watched, Event);
}
