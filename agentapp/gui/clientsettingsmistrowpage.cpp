// The "Quor Mistrow" page of the client settings editor.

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

// Builds the page from top to bottom as eight blocks and ties their controls to the settings in
// two directions. A user's change runs through a handler into FSettings under the control's key. A
// load runs through the loaders handed to Bind and BindGroup, which read FSettings and set the
// controls, and the handlers written here store nothing while FLoading is set. A group is bound
// after the boxes or frames inside it, because BindGroup works from bindings already made. The
// first page should exist by then, since its label column sets the width of this page's first
// column.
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
        // The grid is the parent here, as it must be for the first page's box too: the width step
        // below reaches that page's layout through its terminal box's parent widget.
        cbPTerminal = TerminalBox(QStringLiteral("p:pref_terminal"), grid);
        cbPTerminal->setObjectName(QStringLiteral("cbPTerminal"));
        g->addWidget(new QLabel(QStringLiteral("Handle Quor calls in"), grid), 0, 0);
        g->addWidget(cbPTerminal, 0, 1);
        g->addWidget(NewPropagate(grid, 40), 0, 2);
        g->setColumnStretch(1, 1);
        // The box lies where the first page's does: its labels' column is as wide as that page's.
        if (auto *agent = cbTerminal ? qobject_cast<QGridLayout *>(cbTerminal->parentWidget()->layout()) : nullptr) {
            // Ends as the widest size hint in column 0 of the first page's grid: hints of 90, 140
            // and 120 give 140. Cells that are empty or hold no widget are passed over, and
            // without a first page the whole step is left out.
            int labels = 0;
            for (int r = 0; r < agent->rowCount(); ++r)
                if (QLayoutItem *item = agent->itemAtPosition(r, 0); item && item->widget())
                    labels = std::max(labels, item->widget()->sizeHint().width());
            // A minimum, not a fixed width: a longer label on this page still widens the column.
            g->setColumnMinimumWidth(0, labels);
        }
        pv->addWidget(grid);
        pv->addWidget(new QLabel(QStringLiteral("Address books to search in"), panel));
        clbPPhonebooks = PhonebookList(QStringLiteral("p:wj_phonebooks"), panel);
        clbPPhonebooks->setObjectName(QStringLiteral("clbPPhonebooks"));
        pv->addWidget(Row(clbPPhonebooks, 18, panel));
        // The number ending each entry is the group its Propagate button stands for, so the sound
        // signal is propagated as group 5 and the callback notice as group 44.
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
        // Key and caption of each box. The order here decides the place in the grid as well as the
        // order in PContactData.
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
            // The signal comes from a click and not from setCheckState, so graying or loading a
            // box does not get here. The key is captured by value because it ends with the loop
            // pass.
            connect(c, &QCheckBox::clicked, this, [this, c, key] {
                // A click on a grayed box moves it on to checked. Dropping the third state at once
                // makes the next click go to unchecked instead of through gray again.
                c->setTristate(false);
                if (FLoading)
                    return;
                // The group's own check counts too: a box is stored as on when both are checked,
                // and a grayed box counts as off.
                FSettings->SetOn(key, CsOn(c) && gbPContactData->Checked());
                // Runs after the store, as this click may have checked the first box or cleared
                // the last one, which changes the graying of the others.
                UpdateGroupChecks(gbPContactData);
            });
            // Sets the state with signals blocked and clears any gray left from before. The
            // group's loader below reads these states, so the boxes have to be loaded ahead of it.
            Bind(c, {key}, [this, c, key] { CsSetChecked(c, FSettings->IsOn(key)); });
            // Two columns, filled row by row: box 5 goes to row 2, column 1, and the ninth box,
            // with i at 8, stands alone in row 4, column 0.
            g->addWidget(c, i / 2, i % 2);
            PContactData << c;
            ++i;
        }
        connect(gbPContactData, &TDynGroupBox::OnClick, this, &TClientSettingsFrm::ContactDataClick);
        v->addWidget(Row(gbPContactData, 2, page));
        BindGroup(gbPContactData, [this] {
            // The group has no key of its own; its check is derived. One box that is on is enough,
            // and with all nine off the group shows as unchecked.
            gbPContactData->SetChecked(std::any_of(PContactData.begin(), PContactData.end(), CsOn));
            // The colon form leads into the list of boxes, which is visible just while the group
            // is checked.
            gbPContactData->SetCaption(gbPContactData->Checked()
                                           ? QStringLiteral("Show contact data automatically for:")
                                           : QStringLiteral("Show contact data automatically"));
            // Comes last because it grays visible boxes, and SetChecked decides whether they are
            // visible.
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
        // One mode is kept in two keys, so both are written on every change. For pmExp the view
        // mode gets the first of the pair's values and the expand key is turned on; for any other
        // mode the expand key is turned off, so no old value stays behind.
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
            // Binding a row to both keys disables that row alone when the area lacks one of them.
            // It has no loader, since the group's loader below fills all rows.
            Bind(fmePIv->Row(k), pair, {});
        }
        // Rebuilds each row's mode from its two keys, the reverse of the change handler above.
        BindGroup(gbPIv, [this] {
            for (int k = 0; k < PopKindCount; ++k)
                fmePIv->SetType(k, PopModeFromValues(FSettings->Value(PopKindKeys(k).ViewMode),
                                                     FSettings->Value(PopKindKeys(k).ViewExpand)));
            // Read after the loop, when all rows hold the loaded modes: a single row with a mode
            // other than none checks the group.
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
        // The contents get a widget of their own so that the Propagate button can stand to the
        // right of the whole block, inside the box and level with its top.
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
        // Sent for a choice made by the user, not for an index set by code, so refilling the list
        // does not store a portal.
        connect(cbPPortal, &QComboBox::activated, this, [this] {
            if (!FLoading)
                FSettings->SetFAQPortal(stPellorAgent, ComboSelectedObject<TFAQPortal>(cbPPortal));
        });
        // Same two-key scheme as in the interaction search, but with the portal keys of the kind,
        // so the two frames are stored independently.
        fmePPortal->OnChange = [this](TPopModeSTFrame *, int Kind, TPopMode Mode) {
            if (FLoading)
                return;
            FSettings->SetValue(PopKindKeys(Kind).PortalMode, PopModeValues(Mode).first);
            FSettings->SetOn(PopKindKeys(Kind).PortalExpand, Mode == pmExp);
        };
        // Bound for its key alone; the group's loader below fills the list and selects the entry.
        Bind(cbPPortal, {QStringLiteral("p:rqans_portal")}, {});
        for (int k = 0; k < PopKindCount; ++k)
            Bind(fmePPortal->Row(k), {PopKindKeys(k).PortalMode, PopKindKeys(k).PortalExpand}, [this, k] {
                // Here each row loads itself, unlike the interaction search rows: this group is a
                // plain box with no check to derive from them.
                fmePPortal->SetType(k, PopModeFromValues(FSettings->Value(PopKindKeys(k).PortalMode),
                                                         FSettings->Value(PopKindKeys(k).PortalExpand)));
            });
        BindGroup(
            gbPKnowledge,
            [this] {
                // Clearing, adding and selecting each can change the index; the blocker lasts
                // until the loader returns and keeps those signals in.
                const QSignalBlocker block(cbPPortal);
                // The loader runs again on later loads, so old entries have to go first or the
                // portals would be listed twice.
                cbPPortal->clear();
                TFAQPortalList &portals = FSettings->FAQPortals();
                TFAQPortal *portal = FSettings->FAQPortal(stPellorAgent);
                // With no portal set, the entry standing for none comes first.
                if (!portal && portals.Count() > 0)
                    AddComboItem(cbPPortal, QStringLiteral("-NONE-"), nullptr);
                int chosen = 0;
                for (int i = 0; i < portals.Count(); ++i) {
                    // The count before adding is the index the entry is about to get. With the
                    // second of three portals set, chosen becomes 1. With none set, the extra
                    // entry takes index 0, nothing matches and chosen stays 0.
                    if (portals.GetRQObject(i) == portal)
                        chosen = cbPPortal->count();
                    AddComboItem(cbPPortal, portals.GetRQObject(i)->GuiName(), portals.GetRQObject(i));
                }
                // An empty list has no index 0 to select, hence -1. The condition that follows
                // then also keeps the group disabled.
                cbPPortal->setCurrentIndex(cbPPortal->count() > 0 ? chosen : -1);
            },
            [this] { return FSettings->FAQPortals().Count() > 0; });
    }
    // Takes up spare height, so the panels keep together at the top of a tall window.
    v->addStretch();
    return page;
}
