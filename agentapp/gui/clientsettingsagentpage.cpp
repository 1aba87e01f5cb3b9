// The "Quor Agent" page of the client settings editor.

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
#include "shell/kit/editleft.h"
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

using namespace ClientSettingsParts;

// Builds the agent page from top to bottom as a column of groups and hands it back to the caller.
// In most groups, controls are created first, then user actions are connected to writes into
// FSettings under a string key, and a load function registered with Bind carries the stored value
// back into the controls. The click and selection handlers written inline do nothing while
// FLoading is set, so filling the controls cannot write values back. Box and radio pointers are
// members that must be assigned before Bind or BindKeyControls receives them, which fixes the
// order inside each group.
QWidget *TClientSettingsFrm::BuildAgentPage()
{
    // The page has no parent here, so the caller takes it over. The widgets below get the page or
    // one of its descendants as parent and are deleted with it.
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
            // Sorting works on a copy without the table's first entry, which goes back on top
            // afterwards. Shown texts X, C, A therefore appear as X, A, C. Row numbers in the box
            // no longer match table positions, so each item carries its Number as data.
            TSettingValueTable browsers = CoBrowsers().mid(1);
            std::sort(browsers.begin(), browsers.end(),
                      [](const TSettingValue &a, const TSettingValue &b) { return a.Shown < b.Shown; });
            browsers.prepend(CoBrowsers().first());
            for (const TSettingValue &b : browsers)
                cbBrowser->addItem(b.Shown, b.Number);
        }
        connect(cbBrowser, &QComboBox::activated, this, [this] {
            // Number is used as an index into the unsorted table, so the Number of an entry must
            // equal its position there. Picking the item with Number 2 stores the Stored text of
            // entry 2, whichever row it was sorted into. The range check keeps a Number outside
            // the table from being used as an index.
            const int n = cbBrowser->currentData().toInt();
            if (!FLoading && n >= 0 && n < CoBrowsers().size())
                FSettings->SetValue(QStringLiteral("pref_ext_browser"), CoBrowsers()[n].Stored);
        });
        Bind(cbBrowser, {QStringLiteral("pref_ext_browser")}, [this] {
            const int pos =
                CsIndexOfStored(CoBrowsers(), FSettings->Value(QStringLiteral("pref_ext_browser")));
            // The selection goes by item data, not by row, because sorting has moved the rows. A
            // stored text that is not in the table gives a negative position and falls back to
            // position 0.
            CsSelectData(cbBrowser, pos < 0 ? 0 : pos);
        });
        g->addWidget(new QLabel(QStringLiteral("Handle Quor calls in"), grid), 0, 0);
        g->addWidget(cbTerminal, 0, 1);
        g->addWidget(NewPropagate(grid, 39), 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Web browser for co-browsing"), grid), 1, 0);
        g->addWidget(cbBrowser, 1, 1);
        g->addWidget(NewPropagate(grid, 41), 1, 2);
        // Only the middle column stretches, so the boxes take the spare width while labels and
        // propagate buttons keep theirs.
        g->setColumnStretch(1, 1);
        pv->addWidget(grid);
        v->addWidget(panel);
    }

    // Radio groups: 2. "Minimise Quor Agent", 4. "Auto-search in Interaction View".
    const auto radioGroup = [this, page, v](const QString &Caption, const char *Name, const QString &First,
                                            const QString &Second, int Group, TDynGroupBox *&Box,
                                            QRadioButton *&R1, QRadioButton *&R2,
                                            void (TClientSettingsFrm::*Click)()) {
        // Box, R1 and R2 are references to the form's members, so the widgets made here are
        // available to the Bind call that follows each use. The two radio buttons share the parent
        // inner, which makes them exclude each other without a button group.
        QWidget *inner = nullptr;
        Box = CsDynBox(Caption, page, &inner);
        Box->setObjectName(QString::fromLatin1(Name));
        auto *iv = new QVBoxLayout(inner);
        iv->setContentsMargins(0, 0, 0, 0);
        R1 = new QRadioButton(First, inner);
        R2 = new QRadioButton(Second, inner);
        iv->addWidget(R1);
        iv->addWidget(R2);
        // The box and both radio buttons end in the same slot, which is given no argument saying
        // which of them was clicked. A slot passed as Click therefore has to cover switching the
        // group on or off as well as changing the choice.
        connect(Box, &TDynGroupBox::OnClick, this, Click);
        connect(R1, &QRadioButton::clicked, this, Click);
        connect(R2, &QRadioButton::clicked, this, Click);
        v->addWidget(Row(Box, Group, page));
    };
    radioGroup(QStringLiteral("Minimise Quor Agent"), "gbMinimise", QStringLiteral("on accepting a contact"),
               QStringLiteral("on ending a contact"), 30, gbMinimise, rbMinAccept, rbMinEnd,
               &TClientSettingsFrm::MinimiseClick);
    Bind(gbMinimise, {QStringLiteral("deact_on_accept"), QStringLiteral("deact_on_end")}, [this] {
        // Two on/off keys describe three states. With only deact_on_end on, the box is checked and
        // the second radio button is chosen; with both off, the box is unchecked and the second
        // button is still preselected. If both are on, accepting wins.
        const bool accept = FSettings->IsOn(QStringLiteral("deact_on_accept"));
        gbMinimise->SetChecked(accept || FSettings->IsOn(QStringLiteral("deact_on_end")));
        SetRadioCheckedSilently(accept ? rbMinAccept : rbMinEnd, true);
    });
    // Both keys are bound to the box as a whole above; here each key is also tied to the one radio
    // button that stands for it.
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
        // Items show the guide's GuiName but carry its DBName as data, and it is the DBName that
        // is stored.
        connect(cbGuide, &QComboBox::activated, this, [this] {
            if (!FLoading)
                FSettings->SetValue(QStringLiteral("guide"), cbGuide->currentData().toString());
        });
        // One flag serves both buttons, so both run the same handler and it looks at the first
        // button only. On a click on "Show after answer" the first button is already unchecked
        // when the signal arrives, and the flag is stored as off.
        for (QRadioButton *r : {rbGuideBefore, rbGuideAfter})
            connect(r, &QRadioButton::clicked, this, [this] {
                if (!FLoading)
                    FSettings->SetOn(QStringLiteral("guide_before_ans"), rbGuideBefore->isChecked());
            });
        v->addWidget(Row(gbGuide, 31, page));
        Bind(
            gbGuide, {QStringLiteral("guide"), QStringLiteral("guide_before_ans")},
            [this] {
                // The list is rebuilt on every load so that it follows the guides FSettings holds
                // at that moment. Clearing and adding items changes the current index, and the
                // blocker keeps the box from signalling that until the load function returns.
                const QSignalBlocker block(cbGuide);
                cbGuide->clear();
                TGuideList &guides = FSettings->Guides();
                for (int i = 0; i < guides.Count(); ++i)
                    cbGuide->addItem(guides.GetRQObject(i)->GuiName(), guides.GetRQObject(i)->DBName());
                // There is no separate on/off key for this group: having a default guide is what
                // makes the box checked. A null guide leaves it unchecked, and its null pointer is
                // tested before DBName is read.
                TGuide *guide = FSettings->GetDefaultGuide();
                CsSelectData(cbGuide, guide ? guide->DBName() : QString());
                SetRadioCheckedSilently(
                    FSettings->IsOn(QStringLiteral("guide_before_ans")) ? rbGuideBefore : rbGuideAfter, true);
                gbGuide->SetChecked(guide != nullptr);
            },
            [this] { return FSettings->Guides().Count() > 0; });
        // The guide key belongs to two controls, the box's own check box and the list, since the
        // load function derives both the checked state and the selected guide from it.
        BindKeyControls(gbGuide, {{QStringLiteral("guide"), {gbGuide->CheckBox(), cbGuide}},
                                  {QStringLiteral("guide_before_ans"), {rbGuideBefore, rbGuideAfter}}});
    }

    radioGroup(QStringLiteral("Auto-search in Interaction View"), "gbIv",
               QStringLiteral("Show before answer"), QStringLiteral("Show after answer"), 34, gbIv,
               rbIvBefore, rbIvAfter, &TClientSettingsFrm::IvClick);
    Bind(gbIv, {QStringLiteral("iv_act_bef_ans"), QStringLiteral("iv_act_aft_ans")}, [this] {
        // Same scheme as for minimising: two keys, with "before" winning if both are on. With both
        // off the box is unchecked and "Show after answer" is preselected.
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
        // One text key holds all three states. "never" unchecks the box, "temporarily" checks it
        // with the session button, and any other text, including an unknown one, counts as
        // "Always". For "never" the "Always" button is preselected inside the unchecked box.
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
        // The checked state of the box is itself the setting tray_q_info, so it is written
        // directly. The check box inside has its own key, tray_q_info_flsh, and this handler
        // leaves that one alone.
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
        // Makes a list box for a setting whose permitted values come from a table. Rows stay in
        // table order, so a table position can be used as a row number, unlike in the browser
        // list.
        const auto tableBox = [this, grid](const QString &Key, const TSettingValueTable &Table,
                                           int Fallback) {
            auto *cb = new QComboBox(grid);
            for (const TSettingValue &e : Table)
                cb->addItem(e.Shown, e.Stored);
            // Key is captured by value because the caller's string is gone once tableBox returns,
            // while the handler lives as long as the box.
            connect(cb, &QComboBox::activated, this, [this, cb, Key] {
                if (!FLoading)
                    FSettings->SetValue(Key, cb->currentData().toString());
            });
            // Table is captured by reference and used whenever the load function runs, long after
            // tableBox has returned. The functions that supply the tables must therefore return
            // references to lasting objects, not temporaries.
            Bind(cb, {Key}, [this, cb, Key, &Table, Fallback] {
                const int i = CsIndexOfStored(Table, FSettings->Value(Key));
                const QSignalBlocker block(cb);
                // A stored text missing from the table selects the Fallback row: row 1 for the
                // mail format, row 0 for quoting. Only the display falls back; nothing is written
                // to the settings here.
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
        // With this policy the width follows the minimum contents length instead of the longest
        // item, so a long address cannot widen the page.
        cbSender->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The address is stored as the text shown, so these items need no data of their own.
        connect(cbSender, &QComboBox::activated, this, [this] {
            if (!FLoading)
                FSettings->SetValue(QStringLiteral("wj_email_adr"), cbSender->currentText());
        });
        // The key is tied to the box with an empty load function, so this binding sets neither the
        // items nor the selection.
        Bind(cbSender, {QStringLiteral("wj_email_adr")}, {});
        const QString subjectHint = QStringLiteral("Subject for operator mails sent from Ravelto");
        auto *lblSubject = new QLabel(QStringLiteral("Email subject"), grid);
        lblSubject->setToolTip(subjectHint);
        edSubject = new QLineEdit(grid);
        edSubject->setObjectName(QStringLiteral("edSubject"));
        edSubject->setToolTip(subjectHint);
        edSubject->setPlaceholderText(subjectHint);
        // The subject is stored when the user leaves the edit, not on each keystroke.
        OnEditLeft(edSubject, [this] { StoreSubject(); });
        Bind(edSubject, {QStringLiteral("wj_email_subj")}, [this] {
            const QSignalBlocker block(edSubject);
            edSubject->setText(FSettings->Value(QStringLiteral("wj_email_subj")));
            // A subject longer than the edit shows from its start, not from its end.
            edSubject->setCursorPosition(0);
        });
        // The two propagate buttons of this grid get 0 instead of a number and name their setting
        // in the dynamic property "key". Code handling such a button has to read that property to
        // know which setting is meant.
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
            // Limits each delay to 0 through 99. The function after this one receives the stored
            // delay as text and passes it on as text.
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
        // Each pair is a label and its setting key. The order decides both the grid rows and the
        // positions in PortalModes, so a new entry in the middle shifts the later ones in both.
        const char *modes[][2] = {{"IVR calls", "rqans_call_inc"},
                                  {"Callback", "rqans_call_out"},
                                  {"Chat", "rqans_chat_inc"},
                                  {"Email", "rqans_email_inc"}};
        // Row 0 already holds the default portal, so the search modes start in row 1 and the last
        // of the four lands in row 4.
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
            // The loop's cb and key are captured by value, so each load function keeps its own box
            // and setting. An unknown stored mode shows as row 0.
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
            // Checking the box stores the portal selected in the list; unchecking it stores null,
            // which the load function reads back as unchecked. There is no separate on/off key.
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
                // The pointer is compared with the list's own objects below, so it has to refer to
                // an object of that same list. When no portal is stored it is null and matches no
                // list entry.
                TFAQPortal *portal = FSettings->FAQPortal(stAgent);
                // The stored portal by its item, not by its name (names may repeat).
                int chosen = 0;
                for (int i = 0; i < portals.Count(); ++i) {
                    // The count is read before the item is added, so it equals the row the item is
                    // about to get. With three portals and the third one stored, the count is 2
                    // and row 2 is chosen.
                    if (portals.GetRQObject(i) == portal)
                        chosen = cbPortal->count();
                    AddComboItem(cbPortal, portals.GetRQObject(i)->GuiName(), portals.GetRQObject(i));
                }
                // Without a stored portal the first row is still selected, so checking the box
                // afterwards has a portal to store. An empty list gets -1, meaning no selection.
                cbPortal->setCurrentIndex(portals.Count() > 0 ? chosen : -1);
                // With a single portal there is nothing to choose, so the list is disabled while
                // the box can still switch that portal on or off.
                cbPortal->setEnabled(portals.Count() > 1);
                gbPortal->SetChecked(portal != nullptr);
            },
            [this] { return FSettings->FAQPortals().Count() > 0; });
    }

    // 13. "Screen Pop".
    ScreenPopBox(v, page, "gbScreenPop", QString(), QStringLiteral("Before answer"),
                 QStringLiteral("After answer"), 26);
    // The stretch takes up spare height at the bottom, so the groups stay together at the top
    // instead of spreading out.
    v->addStretch();
    return page;
}
