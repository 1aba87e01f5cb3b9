#include "loginmessagefrm.h"

#include "agentapp/loginmsg.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "users/gui/areasubareas.h"
#include "shell/kit/areafilterframe.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int LmMaxText = 256;
const QString LmShowCaption = QStringLiteral("Show message in Quor Agent at login");

// At most 256 characters, as an edit's maximum length: what typing or pasting would add beyond is left
// out, the text around it kept.
void LmLimit(QPlainTextEdit *Memo)
{
    auto last = std::make_shared<QPair<int, int>>(0, 0); // the last change: position, characters added
    QObject::connect(Memo->document(), &QTextDocument::contentsChange, Memo,
                     [last](int Pos, int, int Added) { *last = {Pos, Added}; });
    QObject::connect(Memo, &QPlainTextEdit::textChanged, Memo, [Memo, last] {
        const int over = int(Memo->toPlainText().size()) - LmMaxText;
        if (over <= 0)
            return;
        const int end = std::min(last->first + last->second, int(Memo->toPlainText().size()));
        const int cut = std::min(over, std::max(0, last->second));
        const QSignalBlocker block(Memo);
        QTextCursor c(Memo->document());
        if (cut > 0) {
            c.setPosition(end - cut);
            c.setPosition(end, QTextCursor::KeepAnchor);
        } else {
            // Nothing known to have been added: the end goes.
            c.setPosition(LmMaxText);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        c.removeSelectedText();
        if (int(Memo->toPlainText().size()) > LmMaxText) {
            c.setPosition(LmMaxText);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        Memo->setTextCursor(c);
    });
}

} // namespace

TLoginMessageFrm::TLoginMessageFrm(QWidget *Owner)
    : TStandardForm(Owner), FAreaList(std::make_unique<TLoginMsgList>()), FGlobalList(std::make_unique<TLoginMsgList>())
{
    setObjectName(QStringLiteral("LoginMessageFrm"));
    setWindowTitle(QStringLiteral("Login message"));
    setMinimumSize(370, 220);
    setProperty("helpKeyword", QStringLiteral("LoginMsg"));
    auto *layout = new QVBoxLayout(pnlMain);
    pcTabs = new QTabWidget(pnlMain);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    layout->addWidget(pcTabs);

    tsOrgArea = new QWidget;
    tsOrgArea->setObjectName(QStringLiteral("tsOrgArea"));
    auto *org = new QVBoxLayout(tsOrgArea);
    // Every sub area of an area held whole is offered from the first opening, not only those the
    // session happened to read.
    LoadAreaSubAreas(ModelSession().GetAccessibleAreas());
    AreaFilter = new TAreaFilterFrame(tsOrgArea, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    AreaFilter->SetShowFoundSubs(true);
    org->addWidget(AreaFilter);
    memOrg = new QPlainTextEdit(tsOrgArea);
    memOrg->setObjectName(QStringLiteral("memOrg"));
    org->addWidget(memOrg, 1);
    chOrg = new QCheckBox(LmShowCaption, tsOrgArea);
    chOrg->setObjectName(QStringLiteral("chOrg"));
    org->addWidget(chOrg);

    tsGlobal = new QWidget;
    tsGlobal->setObjectName(QStringLiteral("tsGlobal"));
    auto *glob = new QVBoxLayout(tsGlobal);
    memGlobal = new QPlainTextEdit(tsGlobal);
    memGlobal->setObjectName(QStringLiteral("memGlobal"));
    glob->addWidget(memGlobal, 1);
    chGlobal = new QCheckBox(LmShowCaption, tsGlobal);
    chGlobal->setObjectName(QStringLiteral("chGlobal"));
    glob->addWidget(chGlobal);

    LmLimit(memOrg);
    LmLimit(memGlobal);
    memOrg->installEventFilter(this);
    memGlobal->installEventFilter(this);
    FTabBar = pcTabs->tabBar();
    FTabBar->installEventFilter(this);
    chOrg->installEventFilter(this);
    connect(chGlobal, &QCheckBox::clicked, this, [this] { CheckExit(true); });

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        // The control being left first (its focus-out comes after the choice).
        if (MemoToLeave(false) && !MemoExit(false)) {
            Allow = false;
            return;
        }
        // A click that came while a question held the focus elsewhere never leaves the box: it counts
        // as left with the choice.
        CheckExit(false);
        if (!Modified()) {
            Allow = true;
            return;
        }
        const auto answer =
            RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        Allow = answer == QMessageBox::No || (answer == QMessageBox::Yes && SaveMessages());
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            LoadArea();
        else
            ShowSelected();
    };

    const bool global = ModelSession().HasAccess(alModify, QStringLiteral("loginMsgGlobal"));
    const bool area = ModelSession().HasAccess(alModify, QStringLiteral("loginMsg"));
    if (area)
        pcTabs->addTab(tsOrgArea, QStringLiteral("Organisation area"));
    if (global)
        pcTabs->addTab(tsGlobal, QStringLiteral("Global"));
    if (global)
        LoadGlobal();
    if (area) {
        LoadArea();
        pcTabs->setCurrentWidget(tsOrgArea);
    }
    SetClickHandler(btnOK, [this] {
        // A refused memo text keeps the window open on it.
        if ((MemoToLeave(false) && !MemoExit(false)) || (MemoToLeave(true) && !MemoExit(true))) {
            SetModalResult(0);
            return;
        }
        CheckExit(false);
        if (!SaveMessages())
            SetModalResult(0);
    });
    resize(520, 300);
}

TLoginMessageFrm::~TLoginMessageFrm()
{
    if (pcTabs->indexOf(tsOrgArea) < 0)
        delete tsOrgArea;
    if (pcTabs->indexOf(tsGlobal) < 0)
        delete tsGlobal;
}

QString TLoginMessageFrm::SelectedKey() const
{
    TOrgArea *area = AreaFilter->OrgArea();
    TSubArea *sub = AreaFilter->SubArea();
    if (!area)
        return QString();
    if (!sub || sub->DBName() == AllSubAreaName || sub->DBName() == NoSubAreaName)
        return area->DBName();
    return sub->DBName();
}

bool TLoginMessageFrm::Modified() const
{
    return FAreaList->UnsavedCount() > 0 || FGlobalList->UnsavedCount() > 0;
}

void TLoginMessageFrm::LoadGlobal()
{
    FShowing = true;
    memGlobal->clear();
    FGlobalList->FreeObjects();
    FGlobalList->LoadFromDB(nullptr);
    if (TLoginMsg *m = FGlobalList->FindKey(TLoginMsg::GlobalKey())) {
        memGlobal->setPlainText(m->Message());
        SetCheckedSilently(chGlobal, m->Enabled());
    }
    FShowing = false;
}

void TLoginMessageFrm::LoadArea()
{
    memOrg->clear();
    if (!AreaFilter->OrgArea())
        return;
    FAreaList->FreeObjects();
    FAreaList->LoadFromDB(AreaFilter->OrgArea());
    // With the whole area the sub areas of the area's messages are offered too.
    TOrgArea *area = AreaFilter->OrgArea();
    if (area->AllSubAreas()) {
        for (int i = 0; i < FAreaList->Count(); ++i)
            if (const TLoginMsg *m = FAreaList->GetItem(i); !m->SubAreaName().isEmpty())
                area->FindOrAddSubArea(m->SubAreaName(), m->GuiName());
        AreaFilter->FillSubAreas();
    }
    ShowSelected();
}

void TLoginMessageFrm::ShowSelected()
{
    FShowing = true;
    const TLoginMsg *m = FAreaList->FindKey(SelectedKey());
    memOrg->setPlainText(m ? m->Message() : QString());
    SetCheckedSilently(chOrg, m && m->Enabled());
    FShowing = false;
}

bool TLoginMessageFrm::MemoToLeave(bool Global) const
{
    QPlainTextEdit *memo = Global ? memGlobal : memOrg;
    if (memo->hasFocus())
        return true;
    const TLoginMsgList *list = Global ? FGlobalList.get() : FAreaList.get();
    const TLoginMsg *m = list->FindKey(Global ? TLoginMsg::GlobalKey() : SelectedKey());
    // The memo shows a stored line break as a paragraph of its own.
    const QString stored = m ? QString(m->Message()).replace(QLatin1String("\r\n"), QLatin1String("\n")) : QString();
    return memo->toPlainText() != stored;
}

bool TLoginMessageFrm::MemoExit(bool Global)
{
    if (FShowing || FAsking)
        return true;
    QPlainTextEdit *memo = Global ? memGlobal : memOrg;
    QWidget *page = Global ? tsGlobal : tsOrgArea;
    TLoginMsgList *list = Global ? FGlobalList.get() : FAreaList.get();
    const QString key = Global ? TLoginMsg::GlobalKey() : SelectedKey();
    if (key.isEmpty() || pcTabs->indexOf(page) < 0)
        return true;
    TLoginMsg *m = list->FindKey(key);
    const QString text = memo->toPlainText();
    QString err;
    if (!ValidateTextMsg(text, err, 0, CodePageDefault, TCharSet(), false, 0)) {
        // One question at a time: the focus moving while it is up leaves no second one behind.
        FAsking = true;
        const bool keep = AskOkCancel(err);
        FAsking = false;
        if (keep) {
            // Back on the memo's page, the caret in its text.
            pcTabs->setCurrentWidget(page);
            memo->setFocus();
            return false;
        }
        const QSignalBlocker block(memo);
        memo->setPlainText(m ? m->Message() : QString());
        return true;
    }
    if (m && m->IsNew()) {
        // A message not stored yet takes the text as it stands.
        m->SetMessage(text);
        return true;
    }
    if (m) {
        const QString trimmed = text.trimmed();
        if (trimmed != m->Message()) {
            // A message emptied before (marked deleted) is kept again once it has a text.
            if (m->IsDeleted() && !trimmed.isEmpty())
                m->SetNew();
            m->SetMessage(trimmed);
            // An emptied message goes, unless its box still shows it at login: then it stays, empty, as
            // the window shows it (the save drops it once the box is cleared).
            if (trimmed.isEmpty() && !m->Enabled())
                m->SetDeleted();
        }
        return true;
    }
    if (Global) {
        list->Add(new TLoginMsg(key, key, nullptr, text, false, QString(), true));
        return true;
    }
    TOrgArea *area = AreaFilter->OrgArea();
    const bool isArea = key == area->DBName();
    list->Add(new TLoginMsg(key, isArea ? area->GuiName() : AreaFilter->SubArea()->GuiName(), area, text, false,
                            isArea ? QString() : key, true));
    return true;
}

void TLoginMessageFrm::CheckExit(bool Global)
{
    QCheckBox *box = Global ? chGlobal : chOrg;
    if (FShowing || !box->isEnabled() || pcTabs->indexOf(Global ? tsGlobal : tsOrgArea) < 0)
        return;
    TLoginMsgList *list = Global ? FGlobalList.get() : FAreaList.get();
    const QString key = Global ? TLoginMsg::GlobalKey() : SelectedKey();
    if (key.isEmpty())
        return;
    if (TLoginMsg *m = list->FindKey(key)) {
        // An emptied message checked again is kept: empty and shown at login.
        if (m->IsDeleted() && box->isChecked()) {
            m->SetNew();
            m->SetChanged();
        }
        m->SetEnabled(box->isChecked());
        return;
    }
    if (!box->isChecked() && !Global)
        return;
    TOrgArea *area = Global ? nullptr : AreaFilter->OrgArea();
    const bool isArea = area && key == area->DBName();
    auto *m = new TLoginMsg(key, Global ? key : isArea ? area->GuiName() : AreaFilter->SubArea()->GuiName(), area,
                            QString(), box->isChecked(), Global || isArea ? QString() : key, true);
    list->Add(m);
}

bool TLoginMessageFrm::SaveMessages()
{
    bool ok = true;
    for (TLoginMsgList *list : {FAreaList.get(), FGlobalList.get()}) {
        try {
            list->SaveMessages();
        } catch (const ERQException &e) {
            ok = false;
            RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                          QMessageBox::Ok, QMessageBox::Ok);
        }
        list->Remove(ssRemoved, true);
    }
    return ok;
}

bool TLoginMessageFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // A click on the other tab first leaves the memo being edited; a refused text keeps its page.
    if (FTabBar && Watched == FTabBar && Event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(Event);
        const int tab = FTabBar->tabAt(press->position().toPoint());
        if (tab >= 0 && tab != pcTabs->currentIndex()) {
            if (memOrg->hasFocus() && !MemoExit(false))
                return true;
            if (memGlobal->hasFocus() && !MemoExit(true))
                return true;
        }
    }
    if (Event->type() == QEvent::FocusOut) {
        // A menu or another window over the memo, or its window closing, does not leave it: no question
        // may come between a menu and its opening, or hold a window that is closing.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(Event)->reason();
        const bool left = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
        if (Watched == memOrg && left)
            MemoExit(false);
        else if (Watched == memGlobal && left)
            MemoExit(true);
        else if (Watched == chOrg)
            CheckExit(false);
    }
    return TStandardForm::eventFilter(Watched, Event);
}
