#include "clientsettingsfrm.h"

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

namespace {

const QString CsModule = QStringLiteral("TClientSettingsFrm");
// The property that keeps a control's own hint while a missing key's hint stands in its place.
const char *const CsOwnHint = "quorOwnHint";

// A grayed box reads as unchecked.
bool CsOn(const QCheckBox *Box)
{
    return Box->checkState() == Qt::Checked;
}

// Checked or unchecked without a click event, and no third state left behind.
void CsSetChecked(QCheckBox *Box, bool On)
{
    const QSignalBlocker block(Box);
    Box->setTristate(false);
    Box->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

// Typing in a signature keeps tab, line feed, carriage return, 32..126 and 160..255.
bool CsSignatureChar(QChar C)
{
    const ushort u = C.unicode();
    return u == 9 || u == 10 || u == 13 || (u >= 32 && u <= 126) || (u >= 160 && u <= 255);
}

// The area's own value as a whole number; otherwise 0 and a log line with the key and the text.
int CsWhole(const TSettingsList &List, const QString &Key)
{
    const QString text = List.Value(Key);
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        return v;
    if (List.FindSetting(Key))
        LogError(CsModule, QStringLiteral("LoadSettings"), QStringLiteral("Setting is not a whole number"),
                 {Key, text});
    return 0;
}

int CsIndexOfStored(const TSettingValueTable &Table, const QString &Value)
{
    for (int i = 0; i < Table.size(); ++i)
        if (Table[i].Stored.compare(Value, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void CsSelectData(QComboBox *Box, const QVariant &Data)
{
    const QSignalBlocker block(Box);
    const int i = Box->findData(Data);
    Box->setCurrentIndex(i < 0 ? 0 : i);
}

// A dynamic group box whose contents stand in one inner widget (hidden with them when unchecked).
TDynGroupBox *CsDynBox(const QString &Caption, QWidget *Parent, QWidget **Inner)
{
    auto *box = new TDynGroupBox(Parent);
    box->SetCaption(Caption);
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(8, box->CaptionOffset() + 2, 8, 6);
    *Inner = new QWidget(box);
    outer->addWidget(*Inner);
    return box;
}

QGroupBox *CsBox(const QString &Caption, QWidget *Parent)
{
    auto *box = new QGroupBox(Caption, Parent);
    return box;
}

// A widget holding a grid of labels, controls and Propagate buttons.
QGridLayout *CsGrid(QWidget *Parent, QWidget **Grid)
{
    *Grid = new QWidget(Parent);
    auto *g = new QGridLayout(*Grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(2);
    return g;
}

// A setting's object name: "fme_", "ch_" ... and its key with ':' read as '_'.
QString CsName(const char *Prefix, const QString &Key)
{
    return QString::fromLatin1(Prefix) + QString(Key).replace(QLatin1Char(':'), QLatin1Char('_'));
}

} // namespace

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
    layout->addWidget(sbAgent, 1);
    layout->addWidget(sbMistrow, 1);
    sbMistrow->hide();
    connect(tcClients, &QTabBar::currentChanged, this, &TClientSettingsFrm::SwitchTab);
    tcClients->installEventFilter(this);
    for (QScrollArea *page : {sbAgent, sbMistrow}) {
        page->installEventFilter(this);
        for (QWidget *w : page->findChildren<QWidget *>())
            w->installEventFilter(this);
    }

    SetClickHandler(btnOK, [this] {
        StoreMemo(memSignature);
        StoreMemo(memPSignature);
        if (edSubject->isEnabled() && edSubject->isModified() && !FLoading && FPagesEnabled)
            FSettings->SetValue(QStringLiteral("wj_email_subj"), edSubject->text());
        if (!SaveSettings())
            SetModalResult(0);
    });

    // 6. The user's area, then the filter's mode and events.
    auto load = [this] {
        try {
            LoadSettings();
        } catch (const std::exception &e) {
            AdminEventsException(e, QStringLiteral("n/a"), CsModule);
        }
    };
    load();
    TRQObject *loaded = FSettings->Area();
    AreaFilter->SetOnlyOrg(true);
    if (AreaFilter->OrgArea() && AreaFilter->OrgArea() != loaded)
        load();
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        if (!IsOrg) {
            Allow = false;
            return;
        }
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
    page.rwidth() += sbAgent->verticalScrollBar()->sizeHint().width();
    if (QLayout *l = layout())
        l->activate();
    const QSize around = sizeHint() - sbAgent->sizeHint();
    QSize wanted = page + QSize(std::max(0, around.width()), std::max(0, around.height()));
    // Nine tenths of the free area leave room for the window's frame, unknown before it is first shown.
    if (const QScreen *s = screen())
        wanted = wanted.boundedTo(s->availableGeometry().size() * 9 / 10);
    resize(wanted.expandedTo(minimumSize()));
}

TClientSettingsFrm::~TClientSettingsFrm() = default;

// ---- Building ---------------------------------------------------------------------------------------

void TClientSettingsFrm::SetupPropagateButton(QToolButton *Button, int Group)
{
    Button->setProperty("group", Group);
    Button->setToolTip(QStringLiteral("Propagate settings of %1 to every one in organisation area")
                           .arg(SettingGroup(Group).Name));
}

QToolButton *TClientSettingsFrm::NewPropagate(QWidget *Parent, int Group)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QStringLiteral("btnPropagate%1").arg(Group));
    const TImageList &images = IconList()->ilMisc16x16;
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
    for (QToolButton *b : FPropagateButtons)
        if (b->property("group").toInt() == Group)
            return b;
    return nullptr;
}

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

void TClientSettingsFrm::Bind(QWidget *Control, const QStringList &Keys, std::function<void()> Load,
                              std::function<bool()> Available)
{
    FBindings << TBinding{Control, Keys, std::move(Load), std::move(Available)};
    for (const QString &k : Keys)
        if (!FByKey.contains(k))
            FByKey.insert(k, Control);
}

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
    for (int i = 0; i < table.size(); ++i)
        box->addItem(table[i].Shown, i + 1);
    connect(box, &QComboBox::activated, this, [this, box, Key] {
        const int n = box->currentData().toInt();
        if (!FLoading && n >= 1 && n <= PreferredTerminals().size())
            FSettings->SetValue(Key, PreferredTerminals()[n - 1].Stored);
    });
    Bind(box, {Key}, [this, box, Key] {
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
    FMemoKeys.insert(memo, Key);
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
        const QSignalBlocker block(memo);
        memo->setPlainText(kept);
        memo->document()->setModified(true);
        QTextCursor c = memo->textCursor();
        c.setPosition(keptBefore);
        memo->setTextCursor(c);
    });
    memo->installEventFilter(this);
    Bind(memo, {Key}, [this, memo, Key] {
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
        ids.sort();
        FSettings->SetValue(Key, ids.join(QLatin1Char(',')));
    });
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
        const QSignalBlocker block(spin);
        spin->SetValue(CsWhole(*FSettings, Key));
        if (spin->text().isEmpty() || spin->Value() < 2)
            spin->setText(QStringLiteral("2"));
    });
    Layout->addWidget(Row(w, Group, Parent));
    return spin;
}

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
        f->Keys = {Key, Key};
        f->OnChange = [this, Changed](TFrame *) { (this->*Changed)(); };
        iv->addWidget(f);
        Bind(f, {Key}, [this, f, Key] {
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
    BindGroup(box, [this, box, a = NoAnsw, b = DelFai] {
        box->SetChecked(a->IsChecked() || b->IsChecked());
        UpdateGroupChecks(box);
    });
    return box;
}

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
    BindGroup(box, [this, box, &Frames] {
        box->SetChecked(std::any_of(Frames.begin(), Frames.end(), [](TFrame *f) { return f->IsChecked(); }));
        UpdateGroupChecks(box);
    });
    return box;
}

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

QWidget *TClientSettingsFrm::BuildAgentPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pgAgent"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);

    // 1. General panel.
    {
        auto *panel = new QWidget(page);
        panel->setObjectName(QStringLiteral("pnlGeneral"));
        auto *pv = new QVBoxLayout(panel);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->setSpacing(2);
        CheckRows(pv, panel,
                  {{"auto_contactdata", "Show contact data automatically", 1},
                   {"flash_tl", "Flashing button", 3},
                   {"sound_tl", "Sound signal", 4},
                   {"auto_activate_tl", "Activate Quor Agent on incoming contact", 6},
                   {"always_on_top", "Always on top", 7},
                   {"inq_await_ready", "Continue enquiry until ready agent is found", 8},
                   {"phb_collapsed", "Open address book expanded", 9},
                   {"auto_ok_dialer", "Auto-verify dialer connection", 42}});
        // The number of chats, 2 pixels right of its label.
        sedChats = CountRow(pv, panel, QStringLiteral("Number of chats to display"), "sedChats",
                            QStringLiteral("max_vis_chat_pan"), 16);
        // The two preference boxes after their labels.
        QWidget *grid = nullptr;
        QGridLayout *g = CsGrid(panel, &grid);
        cbTerminal = TerminalBox(QStringLiteral("pref_terminal"), grid);
        cbTerminal->setObjectName(QStringLiteral("cbTerminal"));
        cbBrowser = new QComboBox(grid);
        cbBrowser->setObjectName(QStringLiteral("cbBrowser"));
        {
            TSettingValueTable browsers = CoBrowsers().mid(1);
            std::sort(browsers.begin(), browsers.end(),
                      [](const TSettingValue &a, const TSettingValue &b) { return a.Shown < b.Shown; });
            browsers.prepend(CoBrowsers().first());
            for (const TSettingValue &b : browsers)
                cbBrowser->addItem(b.Shown, b.Number);
        }
        connect(cbBrowser, &QComboBox::activated, this, [this] {
            const int n = cbBrowser->currentData().toInt();
            if (!FLoading && n >= 0 && n < CoBrowsers().size())
                FSettings->SetValue(QStringLiteral("pref_ext_browser"), CoBrowsers()[n].Stored);
        });
        Bind(cbBrowser, {QStringLiteral("pref_ext_browser")}, [this] {
            const int pos =
                CsIndexOfStored(CoBrowsers(), FSettings->Value(QStringLiteral("pref_ext_browser")));
            CsSelectData(cbBrowser, pos < 0 ? 0 : pos);
        });
        g->addWidget(new QLabel(QStringLiteral("Handle Quor calls in"), grid), 0, 0);
        g->addWidget(cbTerminal, 0, 1);
        g->addWidget(NewPropagate(grid, 39), 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Web browser for co-browsing"), grid), 1, 0);
        g->addWidget(cbBrowser, 1, 1);
        g->addWidget(NewPropagate(grid, 41), 1, 2);
        g->setColumnStretch(1, 1);
        pv->addWidget(grid);
        v->addWidget(panel);
    }

    // Radio groups: 2. "Minimise Quor Agent", 4. "Auto-search in Interaction View".
    const auto radioGroup = [this, page, v](const QString &Caption, const char *Name, const QString &First,
                                            const QString &Second, int Group, TDynGroupBox *&Box,
                                            QRadioButton *&R1, QRadioButton *&R2,
                                            void (TClientSettingsFrm::*Click)()) {
        QWidget *inner = nullptr;
        Box = CsDynBox(Caption, page, &inner);
        Box->setObjectName(QString::fromLatin1(Name));
        auto *iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        R1 = new QRadioButton(First, inner);
        R2 = new QRadioButton(Second, inner);
        iv->addWidget(R1);
        iv->addWidget(R2);
        connect(Box, &TDynGroupBox::OnClick, this, Click);
        connect(R1, &QRadioButton::clicked, this, Click);
        connect(R2, &QRadioButton::clicked, this, Click);
        v->addWidget(Row(Box, Group, page));
    };
    radioGroup(QStringLiteral("Minimise Quor Agent"), "gbMinimise", QStringLiteral("on accepting a contact"),
               QStringLiteral("on ending a contact"), 30, gbMinimise, rbMinAccept, rbMinEnd,
               &TClientSettingsFrm::MinimiseClick);
    Bind(gbMinimise, {QStringLiteral("deact_on_accept"), QStringLiteral("deact_on_end")}, [this] {
        const bool accept = FSettings->IsOn(QStringLiteral("deact_on_accept"));
        gbMinimise->SetChecked(accept || FSettings->IsOn(QStringLiteral("deact_on_end")));
        SetRadioCheckedSilently(accept ? rbMinAccept : rbMinEnd, true);
    });
    BindKeyControls(gbMinimise, {{QStringLiteral("deact_on_accept"), {rbMinAccept}},
                                 {QStringLiteral("deact_on_end"), {rbMinEnd}}});

    // 3. "Auto-search in guide".
    {
        QWidget *inner = nullptr;
        gbGuide = CsDynBox(QStringLiteral("Auto-search in guide"), page, &inner);
        gbGuide->setObjectName(QStringLiteral("gbGuide"));
        auto *iv = new QGridLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->addWidget(new QLabel(QStringLiteral("Default guide"), inner), 0, 0);
        cbGuide = new QComboBox(inner);
        cbGuide->setObjectName(QStringLiteral("cbGuide"));
        iv->addWidget(cbGuide, 0, 1);
        rbGuideBefore = new QRadioButton(QStringLiteral("Show before answer"), inner);
        rbGuideAfter = new QRadioButton(QStringLiteral("Show after answer"), inner);
        iv->addWidget(rbGuideBefore, 1, 0, 1, 2);
        iv->addWidget(rbGuideAfter, 2, 0, 1, 2);
        iv->setColumnStretch(1, 1);
        connect(gbGuide, &TDynGroupBox::OnClick, this, &TClientSettingsFrm::GuideClick);
        connect(cbGuide, &QComboBox::activated, this, [this] {
            if (!FLoading)
                FSettings->SetValue(QStringLiteral("guide"), cbGuide->currentData().toString());
        });
        for (QRadioButton *r : {rbGuideBefore, rbGuideAfter})
            connect(r, &QRadioButton::clicked, this, [this] {
                if (!FLoading)
                    FSettings->SetOn(QStringLiteral("guide_before_ans"), rbGuideBefore->isChecked());
            });
        v->addWidget(Row(gbGuide, 31, page));
        Bind(
            gbGuide, {QStringLiteral("guide"), QStringLiteral("guide_before_ans")},
            [this] {
                const QSignalBlocker block(cbGuide);
                cbGuide->clear();
                TGuideList &guides = FSettings->Guides();
                for (int i = 0; i < guides.Count(); ++i)
                    cbGuide->addItem(guides.GetRQObject(i)->GuiName(), guides.GetRQObject(i)->DBName());
                TGuide *guide = FSettings->GetDefaultGuide();
                CsSelectData(cbGuide, guide ? guide->DBName() : QString());
                SetRadioCheckedSilently(
                    FSettings->IsOn(QStringLiteral("guide_before_ans")) ? rbGuideBefore : rbGuideAfter, true);
                gbGuide->SetChecked(guide != nullptr);
            },
            [this] { return FSettings->Guides().Count() > 0; });
        BindKeyControls(gbGuide, {{QStringLiteral("guide"), {gbGuide->CheckBox(), cbGuide}},
                                  {QStringLiteral("guide_before_ans"), {rbGuideBefore, rbGuideAfter}}});
    }

    radioGroup(QStringLiteral("Auto-search in Interaction View"), "gbIv",
               QStringLiteral("Show before answer"), QStringLiteral("Show after answer"), 34, gbIv,
               rbIvBefore, rbIvAfter, &TClientSettingsFrm::IvClick);
    Bind(gbIv, {QStringLiteral("iv_act_bef_ans"), QStringLiteral("iv_act_aft_ans")}, [this] {
        const bool before = FSettings->IsOn(QStringLiteral("iv_act_bef_ans"));
        gbIv->SetChecked(before || FSettings->IsOn(QStringLiteral("iv_act_aft_ans")));
        SetRadioCheckedSilently(before ? rbIvBefore : rbIvAfter, true);
    });
    BindKeyControls(gbIv, {{QStringLiteral("iv_act_bef_ans"), {rbIvBefore}},
                           {QStringLiteral("iv_act_aft_ans"), {rbIvAfter}}});

    // 5. "Support functions".
    {
        QGroupBox *box = CsBox(QStringLiteral("Support functions"), page);
        box->setObjectName(QStringLiteral("gbSupport"));
        auto *bv = new QVBoxLayout(box);
        bv->setSpacing(2);
        CheckRows(bv, box,
                  {{"auto_max_supfun", "Maximise support functions automatically", 13},
                   {"auto_min_supfunc", "Fit height to displayed support functions", 14}});
        sedSupFunc = CountRow(bv, box, QStringLiteral("Number of support functions to display"), "sedSupFunc",
                              QStringLiteral("max_vis_sup_func"), 15);
        v->addWidget(box);
    }

    // 6. "Activate after automatic pause".
    gbPause = PauseGroup<TfmeCheckSpinEdit>(
        v, page, "gbPause", QString(), 35, fmePauseNoAnsw, fmePauseDelFai,
        [](TfmeCheckSpinEdit *f) {
            f->SetMinimum(0);
            f->OffMeansMinusOne = false;
        },
        &TClientSettingsFrm::PauseChanged);

    // 7. "Remember Login specific queues".
    radioGroup(QStringLiteral("Remember Login specific queues"), "gbQueueMemory", QStringLiteral("Always"),
               QStringLiteral("During current session"), 37, gbQueueMemory, rbQmAlways, rbQmSession,
               &TClientSettingsFrm::QueueMemoryClick);
    Bind(gbQueueMemory, {QStringLiteral("q_logout_memory")}, [this] {
        const QString value = FSettings->Value(QStringLiteral("q_logout_memory"));
        gbQueueMemory->SetChecked(value != QLatin1String("never"));
        SetRadioCheckedSilently(value == QLatin1String("temporarily") ? rbQmSession : rbQmAlways, true);
    });

    // 8. "Show queue status info".
    {
        QWidget *inner = nullptr;
        gbTrayInfo = CsDynBox(QStringLiteral("Show queue status info"), page, &inner);
        gbTrayInfo->setObjectName(QStringLiteral("gbTrayInfo"));
        auto *iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        iv->addWidget(CheckFor(QStringLiteral("tray_q_info_flsh"),
                               QStringLiteral("Flash tray icon when queue situation"), inner));
        connect(gbTrayInfo, &TDynGroupBox::OnClick, this, [this] {
            if (!FLoading)
                FSettings->SetOn(QStringLiteral("tray_q_info"), gbTrayInfo->Checked());
        });
        v->addWidget(Row(gbTrayInfo, 38, page));
        Bind(gbTrayInfo, {QStringLiteral("tray_q_info")},
             [this] { gbTrayInfo->SetChecked(FSettings->IsOn(QStringLiteral("tray_q_info"))); });
    }

    // 9. "Email".
    {
        QGroupBox *box = CsBox(QStringLiteral("Email"), page);
        box->setObjectName(QStringLiteral("gbEmail"));
        auto *bv = new QVBoxLayout(box);
        bv->setSpacing(2);
        CheckRows(bv, box,
                  {{"email_read_plain", "Show received mail as plain text", 19},
                   {"email_open_reply", "Open reply when accepting mail", 20},
                   {"email_auto_end", "Close contact when reply is sent", 21}});
        QWidget *grid = nullptr;
        QGridLayout *g = CsGrid(box, &grid);
        const auto tableBox = [this, grid](const QString &Key, const TSettingValueTable &Table,
                                           int Fallback) {
            auto *cb = new QComboBox(grid);
            for (const TSettingValue &e : Table)
                cb->addItem(e.Shown, e.Stored);
            connect(cb, &QComboBox::activated, this, [this, cb, Key] {
                if (!FLoading)
                    FSettings->SetValue(Key, cb->currentData().toString());
            });
            Bind(cb, {Key}, [this, cb, Key, &Table, Fallback] {
                const int i = CsIndexOfStored(Table, FSettings->Value(Key));
                const QSignalBlocker block(cb);
                cb->setCurrentIndex(i < 0 ? Fallback : i);
            });
            return cb;
        };
        cbMailFormat = tableBox(QStringLiteral("email_comp_fmt"), MailFormats(), 1);
        cbMailFormat->setObjectName(QStringLiteral("cbMailFormat"));
        cbQuote = tableBox(QStringLiteral("email_incl_orig"), QuoteOnReply(), 0);
        cbQuote->setObjectName(QStringLiteral("cbQuote"));
        g->addWidget(new QLabel(QStringLiteral("Compose new mail in"), grid), 0, 0);
        g->addWidget(cbMailFormat, 0, 1);
        g->addWidget(NewPropagate(grid, 22), 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Quote original text on reply"), grid), 1, 0);
        g->addWidget(cbQuote, 1, 1);
        g->addWidget(NewPropagate(grid, 23), 1, 2);
        g->setColumnStretch(1, 1);
        bv->addWidget(grid);
        bv->addWidget(new QLabel(QStringLiteral("Signature"), box));
        memSignature = SignatureMemo(QStringLiteral("email_signature"), box);
        memSignature->setObjectName(QStringLiteral("memSignature"));
        bv->addWidget(Row(memSignature, 24, box));
        v->addWidget(box);
    }

    // 10. "Ravelto".
    {
        QGroupBox *box = CsBox(QStringLiteral("Ravelto"), page);
        box->setObjectName(QStringLiteral("gbRavelto"));
        auto *bv = new QVBoxLayout(box);
        bv->setSpacing(2);
        bv->addWidget(new QLabel(QStringLiteral("Address books to search in"), box));
        clbPhonebooks = PhonebookList(QStringLiteral("wj_phonebooks"), box);
        clbPhonebooks->setObjectName(QStringLiteral("clbPhonebooks"));
        bv->addWidget(Row(clbPhonebooks, 17, box));
        CheckRows(bv, box, {{"use_wj_to_call", "Use Ravelto to call and send message", 12}});
        QWidget *grid = nullptr;
        QGridLayout *g = CsGrid(box, &grid);
        const QString senderHint = QStringLiteral("From address for operator mails sent from Ravelto");
        auto *lblSender = new QLabel(QStringLiteral("Email from address"), grid);
        lblSender->setToolTip(senderHint);
        cbSender = new QComboBox(grid);
        cbSender->setObjectName(QStringLiteral("cbSender"));
        cbSender->setToolTip(senderHint);
        cbSender->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        connect(cbSender, &QComboBox::activated, this, [this] {
            if (!FLoading)
                FSettings->SetValue(QStringLiteral("wj_email_adr"), cbSender->currentText());
        });
        Bind(cbSender, {QStringLiteral("wj_email_adr")}, {});
        const QString subjectHint = QStringLiteral("Subject for operator mails sent from Ravelto");
        auto *lblSubject = new QLabel(QStringLiteral("Email subject"), grid);
        lblSubject->setToolTip(subjectHint);
        edSubject = new QLineEdit(grid);
        edSubject->setObjectName(QStringLiteral("edSubject"));
        edSubject->setToolTip(subjectHint);
        edSubject->setPlaceholderText(subjectHint);
        connect(edSubject, &QLineEdit::editingFinished, this, [this] {
            if (!FLoading && FPagesEnabled && edSubject->isModified())
                FSettings->SetValue(QStringLiteral("wj_email_subj"), edSubject->text());
        });
        Bind(edSubject, {QStringLiteral("wj_email_subj")}, [this] {
            const QSignalBlocker block(edSubject);
            edSubject->setText(FSettings->Value(QStringLiteral("wj_email_subj")));
        });
        btnPropagateAdr = NewPropagate(grid, 0);
        btnPropagateAdr->setObjectName(QStringLiteral("btnPropagateAdr"));
        btnPropagateAdr->setProperty("key", QStringLiteral("wj_email_adr"));
        btnPropagateSubj = NewPropagate(grid, 0);
        btnPropagateSubj->setObjectName(QStringLiteral("btnPropagateSubj"));
        btnPropagateSubj->setProperty("key", QStringLiteral("wj_email_subj"));
        g->addWidget(lblSender, 0, 0);
        g->addWidget(cbSender, 0, 1);
        g->addWidget(btnPropagateAdr, 0, 2);
        g->addWidget(lblSubject, 1, 0);
        g->addWidget(edSubject, 1, 1);
        g->addWidget(btnPropagateSubj, 1, 2);
        g->setColumnStretch(1, 1);
        bv->addWidget(grid);
        v->addWidget(box);
    }

    // 11. "Answer/accept contacts automatically".
    gbAnswer = AnswerGroup<TfmeCheckSpinEdit>(
        v, page, "gbAnswer", 28, AnswerFrames, &lblDelay,
        {{"Incoming call, queue etc.", "acc_call_inc_q", "acc_delay_ciq"},
         {"Incoming call, waiting list", "acc_call_inc_wl", "acc_delay_ciwl"},
         {"Incoming email, queue", "acc_email_inc_q", "acc_delay_eiq"},
         {"Incoming email, waiting list", "acc_email_inc_wl", "acc_delay_eiwl"},
         {"Callback, queue", "acc_call_out_q", "acc_delay_coq"},
         {"Callback, waiting list", "acc_call_out_wl", "acc_delay_cowl"},
         {"Campaign, queue", "acc_call_camp_q", "acc_delay_ccq"},
         {"Campaign, waiting list", "acc_call_camp_wl", "acc_delay_ccwl"},
         {"Chat, queue", "acc_chat_inc_q", "acc_delay_chiq"},
         {"Chat, waiting list", "acc_chat_inc_wl", "acc_delay_chiwl"}},
        [](TfmeCheckSpinEdit *f) {
            f->SetMinimum(0);
            f->SetMaximum(99);
        },
        [](TfmeCheckSpinEdit *f, const QString &Delay) { f->SetValueText(Delay); });

    // 12. "Auto-search in Quor Knowledge".
    {
        QWidget *inner = nullptr;
        gbPortal = CsDynBox(QStringLiteral("Auto-search in Quor Knowledge"), page, &inner);
        gbPortal->setObjectName(QStringLiteral("gbPortal"));
        auto *g = new QGridLayout(inner);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(2);
        g->addWidget(new QLabel(QStringLiteral("Default portal"), inner), 0, 0);
        cbPortal = new QComboBox(inner);
        cbPortal->setObjectName(QStringLiteral("cbPortal"));
        g->addWidget(cbPortal, 0, 1);
        const char *modes[][2] = {{"IVR calls", "rqans_call_inc"},
                                  {"Callback", "rqans_call_out"},
                                  {"Chat", "rqans_chat_inc"},
                                  {"Email", "rqans_email_inc"}};
        int r = 1;
        for (const auto &m : modes) {
            const QString key = QString::fromLatin1(m[1]);
            auto *cb = new QComboBox(inner);
            cb->setObjectName(QStringLiteral("cb_") + key);
            for (const TSettingValue &e : PortalSearchModes())
                cb->addItem(e.Shown, e.Stored);
            connect(cb, &QComboBox::activated, this, [this, cb, key] {
                if (!FLoading)
                    FSettings->SetValue(key, cb->currentData().toString());
            });
            Bind(cb, {key}, [this, cb, key] {
                const int i = CsIndexOfStored(PortalSearchModes(), FSettings->Value(key));
                const QSignalBlocker block(cb);
                cb->setCurrentIndex(i < 0 ? 0 : i);
            });
            g->addWidget(new QLabel(QString::fromLatin1(m[0]), inner), r, 0);
            g->addWidget(cb, r, 1);
            PortalModes << cb;
            ++r;
        }
        g->setColumnStretch(1, 1);
        connect(gbPortal, &TDynGroupBox::OnClick, this, [this] {
            if (FLoading)
                return;
            FSettings->SetFAQPortal(stAgent, gbPortal->Checked() ? ComboSelectedObject<TFAQPortal>(cbPortal)
                                                                 : nullptr);
        });
        connect(cbPortal, &QComboBox::activated, this, [this] {
            if (!FLoading)
                FSettings->SetFAQPortal(stAgent, ComboSelectedObject<TFAQPortal>(cbPortal));
        });
        v->addWidget(Row(gbPortal, 32, page));
        Bind(
            gbPortal, {QStringLiteral("rqans_portal")},
            [this] {
                const QSignalBlocker block(cbPortal);
                cbPortal->clear();
                TFAQPortalList &portals = FSettings->FAQPortals();
                TFAQPortal *portal = FSettings->FAQPortal(stAgent);
                // The stored portal by its item, not by its name (names may repeat).
                int chosen = 0;
                for (int i = 0; i < portals.Count(); ++i) {
                    if (portals.GetRQObject(i) == portal)
                        chosen = cbPortal->count();
                    AddComboItem(cbPortal, portals.GetRQObject(i)->GuiName(), portals.GetRQObject(i));
                }
                cbPortal->setCurrentIndex(portals.Count() > 0 ? chosen : -1);
                cbPortal->setEnabled(portals.Count() > 1);
                gbPortal->SetChecked(portal != nullptr);
            },
            [this] { return FSettings->FAQPortals().Count() > 0; });
    }

    // 13. "Screen Pop".
    ScreenPopBox(v, page, "gbScreenPop", QString(), QStringLiteral("Before answer"),
                 QStringLiteral("After answer"), 26);
    v->addStretch();
    return page;
}

QWidget *TClientSettingsFrm::BuildMistrowPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("pgMistrow"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);

    // 1. General panel.
    {
        auto *panel = new QWidget(page);
        panel->setObjectName(QStringLiteral("pnlPGeneral"));
        auto *pv = new QVBoxLayout(panel);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->setSpacing(2);
        QWidget *grid = nullptr;
        QGridLayout *g = CsGrid(panel, &grid);
        cbPTerminal = TerminalBox(QStringLiteral("p:pref_terminal"), grid);
        cbPTerminal->setObjectName(QStringLiteral("cbPTerminal"));
        g->addWidget(new QLabel(QStringLiteral("Handle Quor calls in"), grid), 0, 0);
        g->addWidget(cbPTerminal, 0, 1);
        g->addWidget(NewPropagate(grid, 40), 0, 2);
        g->setColumnStretch(1, 1);
        pv->addWidget(grid);
        pv->addWidget(new QLabel(QStringLiteral("Address books to search in"), panel));
        clbPPhonebooks = PhonebookList(QStringLiteral("p:wj_phonebooks"), panel);
        clbPPhonebooks->setObjectName(QStringLiteral("clbPPhonebooks"));
        pv->addWidget(Row(clbPPhonebooks, 18, panel));
        CheckRows(pv, panel,
                  {{"p:sound_tl", "Sound signal", 5},
                   {"p:mute_at_inquiry", "Mute at enquiry", 11},
                   {"p:alert_wl_cb_appt", "Notify on callback appointment", 44},
                   {"p:auto_ok_dialer", "Auto-verify dialer connection", 43}});
        v->addWidget(panel);
    }

    // 2. "Answer/accept contacts automatically".
    gbPAnswer = AnswerGroup<TfmeCheckComboBox>(
        v, page, "gbPAnswer", 29, PAnswerFrames, nullptr,
        {{"Incoming call, queue etc.", "p:acc_call_inc_q", "p:acc_delay_ciq"},
         {"Incoming email, queue", "p:acc_email_inc_q", "p:acc_delay_eiq"},
         {"Callback, queue", "p:acc_call_out_q", "p:acc_delay_coq"},
         {"Callback, waiting list", "p:acc_call_out_wl", "p:acc_delay_cowl"},
         {"Campaign, queue", "p:acc_call_camp_q", "p:acc_delay_ccq"},
         {"Campaign, waiting list", "p:acc_call_camp_wl", "p:acc_delay_ccwl"},
         {"Chat, queue", "p:acc_chat_inc_q", "p:acc_delay_chiq"}},
        [](TfmeCheckComboBox *f) { f->SetItems(AnswerDelays()); },
        [](TfmeCheckComboBox *f, const QString &Delay) { f->SetValue(Delay.trimmed().toInt()); });

    // 3. "Activate after automatic pause".
    gbPPause = PauseGroup<TfmeCheckComboBox>(
        v, page, "gbPPause", QStringLiteral("p:"), 36, fmePPauseNoAnsw, fmePPauseDelFai,
        [](TfmeCheckComboBox *f) { f->SetItems(PauseTimes()); }, &TClientSettingsFrm::PPauseChanged);

    // 4. "Show contact data automatically".
    {
        QWidget *inner = nullptr;
        gbPContactData = CsDynBox(QStringLiteral("Show contact data automatically"), page, &inner);
        gbPContactData->setObjectName(QStringLiteral("gbPContactData"));
        auto *g = new QGridLayout(inner);
        g->setContentsMargins(0, 0, 0, 0);
        g->setVerticalSpacing(1);
        const char *boxes[][2] = {{"p:auto_cd_callback", "Callback"},
                                  {"p:auto_cd_cons_in", "Inbound enquiry"},
                                  {"p:auto_cd_cons_out", "Outbound enquiry"},
                                  {"p:auto_cd_in", "External inbound calls"},
                                  {"p:auto_cd_ivr", "IVR calls"},
                                  {"p:auto_cd_out", "External outbound calls"},
                                  {"p:auto_cd_chat", "Chat"},
                                  {"p:auto_cd_email", "Email"},
                                  {"p:auto_cd_camp", "Campaign"}};
        int i = 0;
        for (const auto &b : boxes) {
            const QString key = QString::fromLatin1(b[0]);
            auto *c = new QCheckBox(QString::fromLatin1(b[1]), inner);
            c->setObjectName(CsName("ch_", key));
            connect(c, &QCheckBox::clicked, this, [this, c, key] {
                c->setTristate(false);
                if (FLoading)
                    return;
                FSettings->SetOn(key, CsOn(c) && gbPContactData->Checked());
                UpdateGroupChecks(gbPContactData);
            });
            Bind(c, {key}, [this, c, key] { CsSetChecked(c, FSettings->IsOn(key)); });
            g->addWidget(c, i / 2, i % 2);
            PContactData << c;
            ++i;
        }
        connect(gbPContactData, &TDynGroupBox::OnClick, this, &TClientSettingsFrm::ContactDataClick);
        v->addWidget(Row(gbPContactData, 2, page));
        BindGroup(gbPContactData, [this] {
            gbPContactData->SetChecked(std::any_of(PContactData.begin(), PContactData.end(), CsOn));
            gbPContactData->SetCaption(gbPContactData->Checked()
                                           ? QStringLiteral("Show contact data automatically for:")
                                           : QStringLiteral("Show contact data automatically"));
            UpdateGroupChecks(gbPContactData);
        });
    }

    // 5. "Automatic search for interactions".
    {
        QWidget *inner = nullptr;
        gbPIv = CsDynBox(QStringLiteral("Automatic search for interactions"), page, &inner);
        gbPIv->setObjectName(QStringLiteral("gbPIv"));
        auto *iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        fmePIv = new TPopModeSTFrame(inner);
        fmePIv->setObjectName(QStringLiteral("fmePIv"));
        iv->addWidget(fmePIv);
        fmePIv->OnChange = [this](TPopModeSTFrame *, int Kind, TPopMode Mode) {
            if (FLoading)
                return;
            const auto values = PopModeValues(Mode);
            FSettings->SetValue(PopKindKeys(Kind).ViewMode, values.first);
            FSettings->SetOn(PopKindKeys(Kind).ViewExpand, Mode == pmExp);
        };
        connect(gbPIv, &TDynGroupBox::OnClick, this, &TClientSettingsFrm::PIvGroupClick);
        v->addWidget(Row(gbPIv, 45, page));
        QStringList keys;
        for (int k = 0; k < PopKindCount; ++k)
            keys << PopKindKeys(k).ViewMode << PopKindKeys(k).ViewExpand;
        for (int k = 0; k < PopKindCount; ++k) {
            const QStringList pair{PopKindKeys(k).ViewMode, PopKindKeys(k).ViewExpand};
            Bind(fmePIv->Row(k), pair, {});
        }
        BindGroup(gbPIv, [this] {
            for (int k = 0; k < PopKindCount; ++k)
                fmePIv->SetType(k, PopModeFromValues(FSettings->Value(PopKindKeys(k).ViewMode),
                                                     FSettings->Value(PopKindKeys(k).ViewExpand)));
            gbPIv->SetChecked(!fmePIv->AllNone());
        });
    }

    // 6. "Email".
    {
        QGroupBox *box = CsBox(QStringLiteral("Email"), page);
        box->setObjectName(QStringLiteral("gbPEmail"));
        auto *bv = new QVBoxLayout(box);
        bv->addWidget(new QLabel(QStringLiteral("Signature"), box));
        memPSignature = SignatureMemo(QStringLiteral("p:email_signature"), box);
        memPSignature->setObjectName(QStringLiteral("memPSignature"));
        bv->addWidget(Row(memPSignature, 25, box));
        v->addWidget(box);
    }

    // 7. "Screen Pop".
    ScreenPopBox(v, page, "gbPScreenPop", QStringLiteral("p:"), QStringLiteral("Before accept"),
                 QStringLiteral("After accept"), 27);

    // 8. "Quor Knowledge".
    {
        gbPKnowledge = CsBox(QStringLiteral("Quor Knowledge"), page);
        gbPKnowledge->setObjectName(QStringLiteral("gbPKnowledge"));
        auto *h = new QHBoxLayout(gbPKnowledge);
        auto *inner = new QWidget(gbPKnowledge);
        auto *bv = new QGridLayout(inner);
        bv->setContentsMargins(0, 0, 0, 0);
        bv->setHorizontalSpacing(2);
        bv->addWidget(new QLabel(QStringLiteral("Default portal"), inner), 0, 0);
        cbPPortal = new QComboBox(inner);
        cbPPortal->setObjectName(QStringLiteral("cbPPortal"));
        bv->addWidget(cbPPortal, 0, 1);
        bv->addWidget(new QLabel(QStringLiteral("Auto-search in Quor Knowledge"), inner), 1, 0, 1, 2);
        fmePPortal = new TPopModeSTFrame(inner);
        fmePPortal->setObjectName(QStringLiteral("fmePPortal"));
        bv->addWidget(fmePPortal, 2, 0, 1, 2);
        bv->setColumnStretch(1, 1);
        h->addWidget(inner, 1);
        h->addWidget(NewPropagate(gbPKnowledge, 33), 0, Qt::AlignTop);
        v->addWidget(gbPKnowledge);
        connect(cbPPortal, &QComboBox::activated, this, [this] {
            if (!FLoading)
                FSettings->SetFAQPortal(stPellorAgent, ComboSelectedObject<TFAQPortal>(cbPPortal));
        });
        fmePPortal->OnChange = [this](TPopModeSTFrame *, int Kind, TPopMode Mode) {
            if (FLoading)
                return;
            FSettings->SetValue(PopKindKeys(Kind).PortalMode, PopModeValues(Mode).first);
            FSettings->SetOn(PopKindKeys(Kind).PortalExpand, Mode == pmExp);
        };
        Bind(cbPPortal, {QStringLiteral("p:rqans_portal")}, {});
        for (int k = 0; k < PopKindCount; ++k)
            Bind(fmePPortal->Row(k), {PopKindKeys(k).PortalMode, PopKindKeys(k).PortalExpand}, [this, k] {
                fmePPortal->SetType(k, PopModeFromValues(FSettings->Value(PopKindKeys(k).PortalMode),
                                                         FSettings->Value(PopKindKeys(k).PortalExpand)));
            });
        BindGroup(
            gbPKnowledge,
            [this] {
                const QSignalBlocker block(cbPPortal);
                cbPPortal->clear();
                TFAQPortalList &portals = FSettings->FAQPortals();
                TFAQPortal *portal = FSettings->FAQPortal(stPellorAgent);
                // With no portal set, the entry standing for none comes first.
                if (!portal && portals.Count() > 0)
                    AddComboItem(cbPPortal, QStringLiteral("-NONE-"), nullptr);
                int chosen = 0;
                for (int i = 0; i < portals.Count(); ++i) {
                    if (portals.GetRQObject(i) == portal)
                        chosen = cbPPortal->count();
                    AddComboItem(cbPPortal, portals.GetRQObject(i)->GuiName(), portals.GetRQObject(i));
                }
                cbPPortal->setCurrentIndex(cbPPortal->count() > 0 ? chosen : -1);
            },
            [this] { return FSettings->FAQPortals().Count() > 0; });
    }
    v->addStretch();
    return page;
}

// ---- Loading and saving -----------------------------------------------------------------------------

bool TClientSettingsFrm::PagesEnabled() const
{
    return FPagesEnabled;
}

void TClientSettingsFrm::SetPagesEnabled(bool Enabled)
{
    FPagesEnabled = Enabled;
    sbAgent->widget()->setEnabled(Enabled);
    sbMistrow->widget()->setEnabled(Enabled);
}

void TClientSettingsFrm::LoadSettings()
{
    TOrgArea *area = AreaFilter->OrgArea();
    if (!area)
        return;
    FLoading = true;
    SetPagesEnabled(false);
    try {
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
        accounts.FreeObjects();
        throw;
    }
    accounts.FreeObjects();
    addresses.removeAll(QString());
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
    for (QString &id : ids)
        id = id.trimmed();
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
        bool on = b.AnyKey ? std::any_of(b.Keys.begin(), b.Keys.end(), present)
                           : std::all_of(b.Keys.begin(), b.Keys.end(), present);
        if (b.Available)
            on = on && b.Available();
        if (auto *dyn = qobject_cast<TDynGroupBox *>(b.Control))
            dyn->SetEnabled(on);
        else
            b.Control->setEnabled(on);
        for (const auto &[key, controls] : b.KeyControls)
            for (QWidget *c : controls)
                c->setEnabled(on && present(key));
        // A control left without its keys names them in its hint.
        if (!b.AnyKey || !b.KeyControls.isEmpty()) {
            QStringList missing;
            for (const QString &k : b.Keys)
                if (!present(k))
                    missing << k;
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
    if (memSignature->hasFocus())
        StoreMemo(memSignature);
    if (memPSignature->hasFocus())
        StoreMemo(memPSignature);
    if (!AskOkCancel(Button->toolTip() + QStringLiteral("?")))
        return;
    try {
        const QString key = Button->property("key").toString();
        if (!key.isEmpty()) {
            if (key == QLatin1String("wj_email_subj") && edSubject->isModified() && !FLoading &&
                FPagesEnabled)
                FSettings->SetValue(key, edSubject->text());
            FSettings->Propagate(key);
        } else {
            PropagateGroup(Button->property("group").toInt());
        }
    } catch (const std::exception &e) {
        AdminEventsException(e, QStringLiteral("n/a"), CsModule);
    }
}

void TClientSettingsFrm::PropagateGroup(int Group)
{
    switch (Group) {
    case 33:
        FSettings->PropagateGroup(33, fmePPortal->ShownKinds().values());
        return;
    case 45: {
        QList<int> kinds = fmePIv->ShownKinds().values();
        std::sort(kinds.begin(), kinds.end());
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
    FSettings->SetOn(on, checked);
    if (checked)
        FSettings->SetValue(delay, value);
    for (QWidget *p = Frame->parentWidget(); p; p = p->parentWidget())
        if (auto *box = qobject_cast<QGroupBox *>(p)) {
            UpdateGroupChecks(box);
            break;
        }
}

void TClientSettingsFrm::UpdateGroupChecks(QGroupBox *Box)
{
    const auto *dyn = qobject_cast<TDynGroupBox *>(Box);
    QList<QCheckBox *> boxes;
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
    gbPContactData->SetCaption(on ? QStringLiteral("Show contact data automatically for:")
                                  : QStringLiteral("Show contact data automatically"));
    if (FLoading)
        return;
    for (QCheckBox *c : PContactData) {
        const QString key = FByKey.key(c);
        FSettings->SetOn(key, on && CsOn(c));
    }
    if (on)
        UpdateGroupChecks(gbPContactData);
}

void TClientSettingsFrm::PIvGroupClick()
{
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
    hidden->hide();
    shown->show();
    if (shown->widget()->layout())
        shown->widget()->layout()->activate();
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
        if (auto *memo = qobject_cast<QPlainTextEdit *>(Watched); memo && FMemoKeys.contains(memo))
            StoreMemo(memo);
    } else if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if ((key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            tcClients->setCurrentIndex(1 - tcClients->currentIndex());
            return true;
        }
    }
    return TStandardForm::eventFilter(Watched, Event);
}
