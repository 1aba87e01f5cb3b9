/*
 * Runs a form with a grid of chat entrances and, below it, the details of the current one: names,
 * mail settings, phrases and messages. FBinding ties the grid to FList, which LoadArea refills for
 * the chosen organisation area on the first show and after each area change. ShowEntrance copies
 * the current entrance into the detail controls with FFilling set, and the controls' handlers
 * store the user's changes back when it is clear. Detail changes end in DetailsEdited, which
 * refreshes the entrance's row. SaveAll first takes in text still being edited, then saves the
 * list and frees the entrances that were removed.
 */
#include "base/gui/controlhelpers.h"
#include "chatentrancesfrm.h"

#include "chatentrancecopyfrm.h"
#include "chatenginesfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "channels/chatengine.h"
#include "channels/chatentrance.h"
#include "model/emailcheck.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udatasubset.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/editleft.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString EntranceCaption = QStringLiteral("Chat entrance");
const QString NoEngineHint = QStringLiteral("You must assign an engine before you can activate the entrance.");
const QColor WarningColour(255, 213, 215);
constexpr int MaxTextLength = 512;

// The cast is unchecked: it suits objects of the entrances grid and its list only, and a null
// object must be ruled out first.
TChatEntrance &Ent(TRQObject &Obj)
{
    return static_cast<TChatEntrance &>(Obj);
}

const TChatEntrance &Ent(const TRQObject &Obj)
{
    return static_cast<const TChatEntrance &>(Obj);
}

// Accepts printable ASCII and the upper part of Latin-1 from 161. Control characters and anything
// above 255 are left out.
bool DescChar(char16_t c)
{
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 255);
}

// The normal colour is passed in because the control's own palette may still hold the warning
// colour from an earlier call. Without a warning the tooltip is cleared too.
void SetWarning(QWidget *Control, bool Warn, const QString &Hint, const QColor &Normal)
{
    QPalette p = Control->palette();
    p.setColor(QPalette::Base, Warn ? WarningColour : Normal);
    Control->setPalette(p);
    Control->setToolTip(Warn ? Hint : QString());
}

// The buttons get the ids 0 to 3 in the order of the texts, and the click handlers cast these ids
// to TChatAgentAlg. The order of the items is therefore part of the stored meaning. Group and Edit
// are handed back through the reference parameters.
QGroupBox *NamingGroup(QWidget *Parent, const QString &Caption, const char *Name, QButtonGroup *&Group,
                       QLineEdit *&Edit, const char *EditName)
{
    auto *box = new QGroupBox(Caption, Parent);
    box->setObjectName(QString::fromLatin1(Name));
    auto *l = new QVBoxLayout(box);
    Group = new QButtonGroup(box);
    const QStringList items{QStringLiteral("First name + last name"),
                            QStringLiteral("First name + first letter in last name"), QStringLiteral("First name"),
                            QStringLiteral("Generic name")};
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items.at(i), box);
        Group->addButton(r, i);
        l->addWidget(r);
    }
    Edit = new QLineEdit(box);
    Edit->setObjectName(QString::fromLatin1(EditName));
    Edit->setMaxLength(80);
    KeepTypedChars(Edit, DescChar, false);
    l->addWidget(Edit);
    return box;
}

// An empty key, or one the box does not contain, selects Fallback; -1 there leaves the box without
// a selection.
void SelectKey(QComboBox *Box, const QString &Key, int Fallback)
{
    const int i = Key.isEmpty() ? -1 : Box->findData(Key);
    Box->setCurrentIndex(i >= 0 ? i : Fallback);
}

// Returns the key stored with the item, not the text on show; without a selection it is empty.
QString SelectedKey(const QComboBox *Box)
{
    return Box->currentIndex() >= 0 ? Box->currentData().toString() : QString();
}

// An empty ColWidths means that no layout has been kept yet, and LoadArea then fits the columns
// itself.
class TEntrancesFormData : public TFormData
{
public:
    QList<int> ColWidths;
    TGridButtonsMode Buttons = gbmOpen;
};

} // namespace

// EngineChosen recognises the create-new item by this text, so FillEngines and it must both take
// it from here.
QString ChatEngineCreateNewText()
{
    return QStringLiteral("[%1]").arg(QStringLiteral("Create new"));
}

TChatEntrancesForm::TChatEntrancesForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ChatEntrancesForm"));
    setWindowTitle(QStringLiteral("Chat &entrances").remove(QLatin1Char('&')));
    // Read before FillEngines runs, which adds the create-new item only with this right.
    FCanCreateEngines = ModelSession().HasAccess(3, QStringLiteral("chatEngine"));
    // The picker works directly on the engines of the given list. The engine it returns belongs to
    // that list and stays valid after the picker is destroyed.
    PickEngine = [this](TChatList &List) {
        TChatEnginesFrm picker(this);
        return picker.SelectEngine(&List.Engines());
    };

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    rqgEntrances = new TRQGridFrame(pnlMain);
    rqgEntrances->setObjectName(QStringLiteral("rqgEntrances"));
    layout->addWidget(rqgEntrances, 2);
    pnlAccountInfo = new QWidget(pnlMain);
    pnlAccountInfo->setObjectName(QStringLiteral("pnlAccountInfo"));
    layout->addWidget(pnlAccountInfo, 3);

    // The list has to exist before FillEngines, which reads the engines from it.
    FList = std::make_unique<TChatList>();
    SetUpEntrances();
    BuildDetails();
    FillEngines();
    rqgEntrances->SetButtonsMode(gbmOpen);

    // Guards the edits before the area changes. The open cell is committed first, so that a value
    // still being typed counts as unsaved. Yes lets the change through only if the save succeeds,
    // No lets the reload discard the edits, and Cancel keeps the area.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        rqgEntrances->CommitEditor();
        bool unsaved = false;
        for (int i = 0; i < FList->Count(); ++i)
            unsaved = unsaved || !FList->GetItem(i)->IsSaved();
        if (!unsaved) {
            Allow = true;
            return;
        }
        switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            Allow = SaveAll();
            break;
        case QMessageBox::No:
            Allow = true;
            break;
        default:
            Allow = false;
            break;
        }
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    // When the save fails, the modal result goes back to 0 and the form stays open.
    SetClickHandler(btnOK, [this] {
        if (!SaveAll())
            SetModalResult(0);
    });
    resize(900, 780);
}

// The grids drop their pointers here, before FList as a member is destroyed after this body and
// takes its entrances along.
TChatEntrancesForm::~TChatEntrancesForm()
{
    FShownEntrance = nullptr;
    rqgPhrases->Clear();
    rqgMessages->Clear();
    rqgEntrances->HideEditor();
    rqgEntrances->Clear();
    FBinding->SetList(nullptr);
}

void TChatEntrancesForm::SetUpEntrances()
{
    edtEntranceDesc = new QLineEdit(rqgEntrances);
    edtEntranceDesc->setObjectName(QStringLiteral("edtEntranceDesc"));
    edtEntranceDesc->setMaxLength(80);
    edtEntranceDesc->hide();
    // The entrance name refuses character 173 as well, which the other text fields using DescChar
    // accept.
    KeepTypedChars(edtEntranceDesc, [](char16_t c) { return DescChar(c) && c != 173; }, false);
    cbEngine = new QComboBox(rqgEntrances);
    cbEngine->setObjectName(QStringLiteral("cbEngine"));
    cbEngine->hide();
    // The last item (the create-new item, where there is one) is taken at once: its picker opens without
    // waiting for the cell to be left.
    connect(cbEngine, &QComboBox::activated, this, [this](int Index) {
        // With two engines and the right to create, the items are blank, A, B and create-new, so
        // index 3 commits at once. Without that right the last item is an ordinary one and is
        // merely taken a little earlier.
        if (Index == cbEngine->count() - 1 && rqgEntrances->CurrentEditor() == cbEngine)
            rqgEntrances->CommitEditor();
    });

    FBinding = new TListEditor(rqgEntrances);
    // FArea is read at the moment of the call, so a new entrance gets the area loaded at that
    // time.
    FBinding->CreateObject = [this] { return new TChatEntrance(FArea, FList.get(), QString()); };
    FBinding->FreeObject = [this](TRQObject *Obj) { FreeEntrance(Obj); };

    TEditorColumn name;
    name.Caption = EntranceCaption;
    name.Editor = edtEntranceDesc;
    name.Elastic = 1;
    name.Text = [](const TRQObject &o) { return o.DBName(); };
    name.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
    name.Rule = [](const TRQObject &, const QString &v, QString &Err) { return TChatEntrance::ValidGuiName(v, Err); };
    name.Write = [this](TRQObject &o, const QString &v) {
        o.SetDBName(v);
        // An entrance just made on the blank row is shown at once, as its name is taken: a question the
        // step that left the name asks (the area changing) then stands before a window already showing
        // it. The blank row had the details disabled, so none of them holds the focus being refilled.
        if (&o == CurrentEntrance() && FShownEntrance != &o)
            ShowEntrance();
        else
            QueueShowEntrance();
    };
    // The box counts as checked only when there is an engine too. An entrance that is active
    // without one gets its own sign from the Text function below.
    TEditorColumn active = CheckBoxColumn(
        QStringLiteral("Active"), [](const TRQObject &o) { return Ent(o).Active() && Ent(o).Engine(); },
        [](TRQObject &o, bool Checked) { Ent(o).SetActive(Checked); });
    // Gives an empty text for inactive, "x" for active with an engine and "?" for active without
    // one. These must stay the texts passed to AddCheckBox.
    active.Text = [](const TRQObject &o) {
        const TChatEntrance &e = Ent(o);
        return !e.Active() ? QString() : e.Engine() ? QStringLiteral("x") : QStringLiteral("?");
    };
    // Without an engine the box cannot be changed; the cell hint tells the user to assign one
    // first.
    active.CanEdit = [](const TRQObject &o) { return Ent(o).Engine() != nullptr; };
    active.Align = Qt::AlignCenter;
    TEditorColumn engine;
    engine.Caption = QStringLiteral("Chat engine");
    engine.Editor = cbEngine;
    engine.Text = [](const TRQObject &o) { return TRQObject::SafeDBName(Ent(o).Engine()); };
    // Works by text, which covers the items that carry no engine pointer: the blank one and
    // create-new.
    engine.Write = [this](TRQObject &o, const QString &v) { EngineChosen(Ent(o), v); };
    // The chosen item's engine itself: engines of equal names stay apart.
    engine.WriteItem = [](TRQObject &o, const QVariant &Item) {
        Ent(o).SetEngine(static_cast<TChatEngine *>(Item.value<void *>()));
    };
    // The handlers below test ACol against ecName, ecActive and ecEngine, so the columns must keep
    // this order.
    FBinding->SetColumns({name, active, engine});
    // Three states: checked, unchecked, grayed (active without engine).
    rqgEntrances->AddCheckBox(ecActive, QStringLiteral("x"), QString(), "?",
                              [this](TRQGridFrame *, int, int ARow, bool &Checkbox) {
                                  // The blank row has no entrance and shows no box.
                                  Checkbox = FBinding->Object(ARow) != nullptr;
                              });

    const TEditQueryEvent bindingQuery = rqgEntrances->OnEditQuery();
    rqgEntrances->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        // Only a name can start a new entrance, since the other cells of the blank row have no
        // object to store into.
        if (!Sender->RQObjects(ARow) && ACol != ecName)
            CanEdit = false;
    });
    // Flags warn; the save still goes and the server's answer decides.
    const TValueCheckEvent bindingCheck = rqgEntrances->OnValueCheck;
    // The details are not columns, so their problems are shown on the name cell: a mandatory
    // phrase left blank, or a bad sender or subject. A state already set by the binding is kept.
    rqgEntrances->OnValueCheck = [bindingCheck](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (bindingCheck)
            bindingCheck(Sender, ACol, ARow, State);
        TRQObject *obj = Sender->RQObjects(ARow);
        if (State != vsNormal || !obj)
            return;
        TChatEntrance &e = Ent(*obj);
        if (ACol == ecEngine && e.Active() && !e.Engine())
            State = vsInvalid;
        if (ACol != ecName)
            return;
        bool bad = !TChatEntrance::ValidGuiName(e.DBName());
        // HasPhrases is asked first, so the check looks only at phrases that are already there.
        // The loop ends at the first bad one.
        if (e.HasPhrases())
            for (int i = 0; !bad && i < e.GetPhrases()->Count(); ++i) {
                const TChatText *p = e.GetPhrases()->GetItem(i);
                bad = p->Mandatory() && p->Value().trimmed().isEmpty();
            }
        // Sender and subject matter only while the mail offer is enabled; otherwise they may stay
        // empty or wrong.
        if (!bad && e.EmailRequest()) {
            QString err;
            bad = !IsValidEmailAddress(e.EmailFrom()) || e.EmailSubject().trimmed().isEmpty() ||
                  !TRQObject::ValidValue(e.EmailSubject(), err);
        }
        if (bad)
            State = vsInvalid;
    };
    rqgEntrances->OnCellHint = [](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        const TRQObject *obj = ARow >= TRQGridFrame::FixedRows() ? Sender->RQObjects(ARow) : nullptr;
        if (!obj || (ACol != ecActive && ACol != ecEngine))
            return;
        const TChatEntrance &e = Ent(*obj);
        QString line;
        // A missing engine gives the same advice in both columns. With an engine, only the engine
        // column has something to add, namely the engine's comment.
        if (!e.Engine())
            line = NoEngineHint;
        else if (ACol == ecEngine)
            line = e.Engine()->Comment();
        if (!line.isEmpty())
            Hint.HintStr = Hint.HintStr.isEmpty() ? line : Hint.HintStr + QStringLiteral("\r\n") + line;
    };
    const TDelEvent bindingDel = rqgEntrances->OnDel();
    // The refresh is queued because the grid acts on Action after this handler returns; done at
    // once, the details would show the state before the deletion.
    rqgEntrances->SetOnDel([this, bindingDel](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        if (bindingDel)
            bindingDel(Sender, ARow, Query, Action);
        if (!Query)
            QueueShowEntrance();
    });
    // The query call only reports that a row with an entrance can be copied. On the real call
    // Action is aaNone, since CopyCurrent adds the row itself and the grid would otherwise add
    // another.
    rqgEntrances->SetOnDup([this](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
        if (!Sender->RQObjects(ARow) || FList == nullptr) {
            Action = aaNone;
            return;
        }
        if (Query) {
            if (Action == aaNone)
                Action = aaAdd;
            return;
        }
        Action = aaNone;
        CopyCurrent();
    });
    // Moving within the same row does not refill the details.
    rqgEntrances->OnSelChanged = [this](TRQGridFrame *) {
        if (CurrentEntrance() != FShownEntrance)
            ShowEntrance();
    };
}

// Lays out the detail groups and then connects them. Most fields store when they are left, while
// boxes and radio buttons store at once. The click handlers of the radio buttons also enable the
// field that goes with the choice.
void TChatEntrancesForm::BuildDetails()
{
    auto *grid = new QGridLayout(pnlAccountInfo);
    grid->setContentsMargins(0, 0, 0, 0);

    grbChatPanel = new QGroupBox(QStringLiteral("Chat view in Agent"), pnlAccountInfo);
    grbChatPanel->setObjectName(QStringLiteral("grbChatPanel"));
    auto *cp = new QGridLayout(grbChatPanel);
    cp->addWidget(new QLabel(QStringLiteral("Key for title field"), grbChatPanel), 0, 0);
    cbChatPanelTitleKey = new QComboBox(grbChatPanel);
    cbChatPanelTitleKey->setObjectName(QStringLiteral("cbChatPanelTitleKey"));
    cp->addWidget(cbChatPanelTitleKey, 0, 1);
    cp->addWidget(new QLabel(QStringLiteral("Key for subject field"), grbChatPanel), 1, 0);
    cbChatPanelSubjectKey = new QComboBox(grbChatPanel);
    cbChatPanelSubjectKey->setObjectName(QStringLiteral("cbChatPanelSubjectKey"));
    cp->addWidget(cbChatPanelSubjectKey, 1, 1);
    grid->addWidget(grbChatPanel, 0, 0);

    rgrAgentNameChat = NamingGroup(pnlAccountInfo, QStringLiteral("Agent name in chat"), "rgrAgentNameChat",
                                   AgentNameChatGroup, edtAgentNameChat, "edtAgentNameChat");
    grid->addWidget(rgrAgentNameChat, 0, 1, 2, 1);
    rgrAgentNameOther = NamingGroup(pnlAccountInfo, QStringLiteral("Agent name in messages"), "rgrAgentNameOther",
                                    AgentNameOtherGroup, edtAgentNameOther, "edtAgentNameOther");
    grid->addWidget(rgrAgentNameOther, 0, 2, 2, 1);

    rgrCustomerName = new QGroupBox(QStringLiteral("Name for the customer in chat"), pnlAccountInfo);
    rgrCustomerName->setObjectName(QStringLiteral("rgrCustomerName"));
    auto *cn = new QGridLayout(rgrCustomerName);
    CustomerNameGroup = new QButtonGroup(rgrCustomerName);
    // The ids 0 and 1 given to these two buttons are cast to TChatCustomerAlg when clicked, and
    // ShowEntrance uses them to enable the matching field.
    auto *fromKey = new QRadioButton(QStringLiteral("From contact data key"), rgrCustomerName);
    auto *generic = new QRadioButton(QStringLiteral("Generic name"), rgrCustomerName);
    CustomerNameGroup->addButton(fromKey, 0);
    CustomerNameGroup->addButton(generic, 1);
    cbCustNameUDataKey = new QComboBox(rgrCustomerName);
    cbCustNameUDataKey->setObjectName(QStringLiteral("cbCustNameUDataKey"));
    edtCustomerName = new QLineEdit(rgrCustomerName);
    edtCustomerName->setObjectName(QStringLiteral("edtCustomerName"));
    edtCustomerName->setMaxLength(80);
    KeepTypedChars(edtCustomerName, DescChar, false);
    cn->addWidget(fromKey, 0, 0);
    cn->addWidget(cbCustNameUDataKey, 0, 1);
    cn->addWidget(generic, 1, 0);
    cn->addWidget(edtCustomerName, 1, 1);
    grid->addWidget(rgrCustomerName, 1, 0);

    gbMailHistory = new QGroupBox(QStringLiteral("Offer chat history via email"), pnlAccountInfo);
    gbMailHistory->setObjectName(QStringLiteral("gbMailHistory"));
    auto *mh = new QHBoxLayout(gbMailHistory);
    chMailRequest = new QCheckBox(QStringLiteral("Enabled"), gbMailHistory);
    chMailRequest->setObjectName(QStringLiteral("chMailRequest"));
    mh->addWidget(chMailRequest);
    mh->addSpacing(12);
    mh->addWidget(new QLabel(QStringLiteral("Sender address"), gbMailHistory));
    mh->addSpacing(4);
    edtMailSender = new QLineEdit(gbMailHistory);
    edtMailSender->setObjectName(QStringLiteral("edtMailSender"));
    // Limits typing to characters expected in an address; whether the whole makes a valid one is
    // decided by CheckSender.
    KeepTypedChars(edtMailSender, [](char16_t c) {
        return c == u'-' || c == u'.' || c == u'/' || (c >= u'0' && c <= u'9') || c == u'@' || (c >= u'A' && c <= u'Z') ||
               c == u'_' || (c >= u'a' && c <= u'z');
    }, false);
    mh->addWidget(edtMailSender, 1);
    mh->addSpacing(12);
    mh->addWidget(new QLabel(QStringLiteral("Email subject"), gbMailHistory));
    mh->addSpacing(4);
    edtMailSubject = new QLineEdit(gbMailHistory);
    edtMailSubject->setObjectName(QStringLiteral("edtMailSubject"));
    KeepTypedChars(edtMailSubject, DescChar, false);
    mh->addWidget(edtMailSubject, 1);
    grid->addWidget(gbMailHistory, 2, 0, 1, 3);

    auto *texts = new QHBoxLayout;
    auto *phrases = new QVBoxLayout;
    phrases->addWidget(new QLabel(QStringLiteral("Standard phrases"), pnlAccountInfo));
    rqgPhrases = new TRQGridFrame(pnlAccountInfo);
    rqgPhrases->setObjectName(QStringLiteral("rqgPhrases"));
    phrases->addWidget(rqgPhrases, 1);
    phrases->addWidget(new QLabel(QStringLiteral("Phrase text"), pnlAccountInfo));
    memPhraseText = new QPlainTextEdit(pnlAccountInfo);
    memPhraseText->setObjectName(QStringLiteral("memPhraseText"));
    memPhraseText->setMaximumHeight(70);
    phrases->addWidget(memPhraseText);
    auto *messages = new QVBoxLayout;
    messages->addWidget(new QLabel(QStringLiteral("Information messages"), pnlAccountInfo));
    rqgMessages = new TRQGridFrame(pnlAccountInfo);
    rqgMessages->setObjectName(QStringLiteral("rqgMessages"));
    messages->addWidget(rqgMessages, 1);
    messages->addWidget(new QLabel(QStringLiteral("Message text"), pnlAccountInfo));
    memMessageText = new QPlainTextEdit(pnlAccountInfo);
    memMessageText->setObjectName(QStringLiteral("memMessageText"));
    memMessageText->setMaximumHeight(70);
    messages->addWidget(memMessageText);
    texts->addLayout(phrases, 1);
    texts->addSpacing(8);
    texts->addLayout(messages, 1);
    grid->addLayout(texts, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);

    SetUpTexts(rqgPhrases, true);
    SetUpTexts(rqgMessages, false);
    for (QPlainTextEdit *memo : {memPhraseText, memMessageText}) {
        // At most 512 characters.
        connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
            // Cuts after the change, so pasted text is covered as well: of 520 characters the last
            // 8 are dropped. Signals are blocked to keep setPlainText from calling this handler
            // again, and the cursor is moved because setPlainText puts it at the start.
            if (memo->toPlainText().size() > MaxTextLength) {
                const QSignalBlocker block(memo);
                memo->setPlainText(memo->toPlainText().left(MaxTextLength));
                memo->moveCursor(QTextCursor::End);
            }
        });
        OnEditLeft(memo, [this, memo] { TextLeft(memo == memPhraseText); });
    }

    // The detail handlers: each stores into the current entrance.
    const auto onEntrance = [this](const std::function<void(TChatEntrance &)> &Store) {
        // Without this test ShowEntrance and LoadArea would write back through the box signals
        // while they fill the controls, and mark entrances as changed.
        if (FFilling)
            return;
        if (TChatEntrance *e = CurrentEntrance()) {
            Store(*e);
            DetailsEdited();
        }
    };
    // The free text applies only to the generic name, so the field is open for that choice alone.
    // The text is stored with the choice, so that the entrance holds what the group shows.
    connect(AgentNameChatGroup, &QButtonGroup::idClicked, this, [this, onEntrance](int Id) {
        edtAgentNameChat->setEnabled(Id == caaGenericName);
        onEntrance([this, Id](TChatEntrance &e) {
            e.SetAgentAlgChat(TChatAgentAlg(Id));
            e.SetAgentNameChat(edtAgentNameChat->text());
        });
    });
    connect(AgentNameOtherGroup, &QButtonGroup::idClicked, this, [this, onEntrance](int Id) {
        edtAgentNameOther->setEnabled(Id == caaGenericName);
        onEntrance([this, Id](TChatEntrance &e) {
            e.SetAgentAlgInfo(TChatAgentAlg(Id));
            e.SetAgentNameInfo(edtAgentNameOther->text());
        });
    });
    // Either choice stores both the key and the typed name, so switching back and forth loses
    // neither.
    connect(CustomerNameGroup, &QButtonGroup::idClicked, this, [this, onEntrance](int Id) {
        cbCustNameUDataKey->setEnabled(Id == 0);
        edtCustomerName->setEnabled(Id == 1);
        onEntrance([this, Id](TChatEntrance &e) {
            e.SetCustomerAlg(TChatCustomerAlg(Id));
            e.SetCustomerKey(SelectedKey(cbCustNameUDataKey));
            e.SetCustomerName(edtCustomerName->text());
        });
    });
    OnEditLeft(edtAgentNameChat, [this, onEntrance] {
        onEntrance([this](TChatEntrance &e) { e.SetAgentNameChat(edtAgentNameChat->text()); });
    });
    OnEditLeft(edtAgentNameOther, [this, onEntrance] {
        onEntrance([this](TChatEntrance &e) { e.SetAgentNameInfo(edtAgentNameOther->text()); });
    });
    OnEditLeft(edtCustomerName, [this, onEntrance] {
        onEntrance([this](TChatEntrance &e) { e.SetCustomerName(edtCustomerName->text()); });
    });
    // This signal is sent for changes made by the program too, so it depends on the FFilling test
    // in onEntrance.
    connect(cbChatPanelTitleKey, &QComboBox::currentIndexChanged, this, [this, onEntrance] {
        onEntrance([this](TChatEntrance &e) { e.SetChatPanelTitleKey(SelectedKey(cbChatPanelTitleKey)); });
    });
    connect(cbChatPanelSubjectKey, &QComboBox::currentIndexChanged, this, [this, onEntrance] {
        onEntrance([this](TChatEntrance &e) { e.SetChatPanelSubjectKey(SelectedKey(cbChatPanelSubjectKey)); });
    });
    connect(cbCustNameUDataKey, &QComboBox::currentIndexChanged, this, [this, onEntrance] {
        onEntrance([this](TChatEntrance &e) { e.SetCustomerKey(SelectedKey(cbCustNameUDataKey)); });
    });
    // The two checks come first because ticking the box is what makes an empty sender or subject a
    // problem, and clearing it removes the warning colours.
    connect(chMailRequest, &QCheckBox::clicked, this, [this, onEntrance] {
        CheckSender();
        CheckSubject();
        onEntrance([this](TChatEntrance &e) { e.SetEmailRequest(chMailRequest->isChecked()); });
    });
    // The warnings follow each keystroke, while the entrance gets the text only when the field is
    // left.
    connect(edtMailSender, &QLineEdit::textChanged, this, [this] { CheckSender(); });
    connect(edtMailSubject, &QLineEdit::textChanged, this, [this] { CheckSubject(); });
    OnEditLeft(edtMailSender, [this, onEntrance] {
        onEntrance([this](TChatEntrance &e) { e.SetEmailFrom(edtMailSender->text()); });
    });
    OnEditLeft(edtMailSubject, [this, onEntrance] {
        onEntrance([this](TChatEntrance &e) { e.SetEmailSubject(edtMailSubject->text()); });
    });
}

// Sets up either text grid. Phrases have a sender column that messages lack, so the text sits in
// column 2 or column 1, and TextLeft relies on the same numbers. There is no blank row: texts are
// edited in the memo below and not added here.
void TChatEntrancesForm::SetUpTexts(TRQGridFrame *Grid, bool Phrases)
{
    Grid->SetColCount(Phrases ? 3 : 2);
    if (Phrases)
        Grid->SetCaptions({QStringLiteral("Phrase"), QStringLiteral("Sender"), QStringLiteral("Phrase text")});
    else
        Grid->SetCaptions({QStringLiteral("Message: "), QStringLiteral("Message text")});
    Grid->SetElastic(Phrases ? 2 : 1, 1);
    Grid->SetBlankRow(false);
    Grid->SetButtonsMode(gbmNone);
    Grid->setMinimumHeight(Grid->DefaultRowHeight() * 6 + 4);
    Grid->OnSelChanged = [this, Phrases](TRQGridFrame *) { ShowText(Phrases); };
    if (Phrases)
        Grid->OnValueCheck = [](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
            const auto *p = static_cast<const TChatText *>(Sender->RQObjects(ARow));
            if (p && ACol == 2 && p->Mandatory() && p->Value().trimmed().isEmpty())
                State = vsInvalid;
        };
}

TChatEntrance *TChatEntrancesForm::CurrentEntrance() const
{
    TRQObject *obj = rqgEntrances->RQObject();
    return obj ? &Ent(*obj) : nullptr;
}

// The cast holds because ShowEntrance puts only phrases and messages into these grids. The result
// is null when no row is current.
TChatText *TChatEntrancesForm::CurrentText(bool Phrases) const
{
    return static_cast<TChatText *>((Phrases ? rqgPhrases : rqgMessages)->RQObject());
}

// The order matters: the blank item first, then the engines, and create-new last, where the
// activated handler looks for it. Each engine item carries its pointer, so the box must be
// refilled whenever the engine list changes.
void TChatEntrancesForm::FillEngines()
{
    cbEngine->clear();
    cbEngine->addItem(QString());
    TChatEngineList &engines = FList->Engines();
    for (int i = 0; i < engines.Count(); ++i)
        cbEngine->addItem(engines.GetItem(i)->Name(), QVariant::fromValue<void *>(engines.GetItem(i)));
    if (FCanCreateEngines)
        cbEngine->addItem(ChatEngineCreateNewText());
}

// Stores the engine chosen by its text. Create-new opens the picker instead, and the entrance
// keeps its engine if nothing is picked.
void TChatEntrancesForm::EngineChosen(TChatEntrance &Entrance, const QString &Text)
{
    if (FCanCreateEngines && Text == ChatEngineCreateNewText()) {
        TChatEngine *picked = PickEngine ? PickEngine(*FList) : nullptr;
        // Refilled even when nothing was picked, because the picker works on the same engine list
        // and may have changed it.
        FillEngines();
        if (picked)
            Entrance.SetEngine(picked);
        return;
    }
    // An empty or unmatched text leaves this null and so clears the entrance's engine. Among equal
    // names the last one wins here.
    TChatEngine *engine = nullptr;
    TChatEngineList &engines = FList->Engines();
    for (int i = 0; i < engines.Count() && !Text.isEmpty(); ++i)
        if (engines.GetItem(i)->Name() == Text)
            engine = engines.GetItem(i);
    Entrance.SetEngine(engine);
}

// Loads on the first show only; later show events must not replace a list that may hold edits.
void TChatEntrancesForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    if (!FShown) {
        FShown = true;
        LoadArea();
    }
}

// Replaces the list for the area in the filter. The order matters: the rows and details let go of
// the old entrances, the list is loaded, the key boxes are refilled, and only then is the grid
// filled and the current entrance shown.
void TChatEntrancesForm::LoadArea()
{
    // No row or control refers to an entrance while the list is replaced.
    rqgEntrances->HideEditor();
    FShownEntrance = nullptr;
    rqgEntrances->Clear();
    ShowEntrance();
    // Set before loading, as entrances made on the blank row take their area from here.
    FArea = AreaFilter->OrgArea();
    try {
        FList->LoadFromDB(FArea, nullptr);
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
    }
    // Clearing and filling the boxes changes their index, and the handlers must not treat that as
    // a choice by the user.
    FFilling = true;
    for (QComboBox *box : {cbChatPanelTitleKey, cbChatPanelSubjectKey, cbCustNameUDataKey}) {
        box->clear();
        // The two panel boxes start with an empty item meaning no key. The customer box has none,
        // which is why ShowEntrance falls back to index 0 for the former and to -1 for the latter.
        if (box != cbCustNameUDataKey)
            box->addItem(QString(), QString());
        if (TUdataSubsetList *keys = FList->UdataKeys())
            for (int i = 0; i < keys->Count(); ++i)
                box->addItem(keys->GetRQObject(i)->GuiName(), keys->GetRQObject(i)->DBName());
    }
    FFilling = false;
    FBinding->SetList(FList.get());
    FBinding->Fill(true);
    auto *data = dynamic_cast<TEntrancesFormData *>(FormData());
    if (!data || data->ColWidths.isEmpty())
        rqgEntrances->FitColumns(true, true);
    ShowEntrance();
}

// Several requests within one event lead to a single refresh. ShowEntrance clears the flag, so if
// it has run directly in the meantime, the timer finds nothing to do.
void TChatEntrancesForm::QueueShowEntrance()
{
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (FRefreshPending)
            ShowEntrance();
    });
}

// Disabling a group box disables the controls inside it as well. CheckSender and CheckSubject use
// that to drop their warnings.
void TChatEntrancesForm::SetDetailsEnabled(bool Value)
{
    for (QWidget *w : std::initializer_list<QWidget *>{grbChatPanel, rgrAgentNameChat, rgrAgentNameOther,
                                                       rgrCustomerName, gbMailHistory, rqgPhrases, rqgMessages,
                                                       memPhraseText, memMessageText})
        w->setEnabled(Value);
}

// Copies the current entrance into the detail controls, or defaults when there is none. FFilling
// is set meanwhile so that nothing is stored back. The enabling, the two texts and the mail checks
// follow at the end, as each depends on what was set before it.
void TChatEntrancesForm::ShowEntrance()
{
    FRefreshPending = false;
    TChatEntrance *e = CurrentEntrance();
    FShownEntrance = e;
    FFilling = true;
    rqgPhrases->Clear();
    rqgMessages->Clear();
    if (e) {
        // Noted before the phrases and messages are asked for, so that the saved state can be put
        // back once everything is filled. An entrance with real edits stays unsaved.
        const bool saved = e->IsSaved();
        TChatPhraseList *phrases = e->GetPhrases();
        rqgPhrases->BeginUpdate();
        for (int i = 0; i < phrases->Count(); ++i) {
            TChatPhrase *p = phrases->GetItem(i);
            rqgPhrases->AddRow(p, QStringList{p->GuiName(), p->SenderText(), p->Value()});
        }
        rqgPhrases->EndUpdate(true, false);
        rqgPhrases->FitColumn(0, true, true);
        rqgPhrases->FitColumn(1, true, true);
        TChatMsgList *messages = e->GetMessages();
        rqgMessages->BeginUpdate();
        for (int i = 0; i < messages->Count(); ++i) {
            TChatMsg *m = messages->GetItem(i);
            rqgMessages->AddRow(m, QStringList{m->GuiName(), m->Value()});
        }
        rqgMessages->EndUpdate(true, false);
        rqgMessages->FitColumn(0, true, true);
        SelectKey(cbChatPanelTitleKey, e->ChatPanelTitleKey(), 0);
        SelectKey(cbChatPanelSubjectKey, e->ChatPanelSubjectKey(), 0);
        SelectKey(cbCustNameUDataKey, e->CustomerKey(), -1);
        edtAgentNameChat->setText(e->AgentNameChat());
        edtAgentNameOther->setText(e->AgentNameInfo());
        AgentNameChatGroup->button(int(e->AgentAlgChat()))->setChecked(true);
        AgentNameOtherGroup->button(int(e->AgentAlgInfo()))->setChecked(true);
        edtCustomerName->setText(e->CustomerName());
        CustomerNameGroup->button(int(e->CustomerAlg()))->setChecked(true);
        chMailRequest->setChecked(e->EmailRequest());
        edtMailSender->setText(e->EmailFrom());
        edtMailSubject->setText(e->EmailSubject());
        // Filling the controls is no change.
        if (saved)
            e->SetSaved();
    } else {
        memPhraseText->clear();
        memMessageText->clear();
        edtAgentNameChat->clear();
        edtAgentNameOther->clear();
        edtCustomerName->clear();
        AgentNameChatGroup->button(caaGivenName)->setChecked(true);
        AgentNameOtherGroup->button(caaFullName)->setChecked(true);
        CustomerNameGroup->button(ccaUdataKeyName)->setChecked(true);
        cbChatPanelTitleKey->setCurrentIndex(cbChatPanelTitleKey->count() > 0 ? 0 : -1);
        cbChatPanelSubjectKey->setCurrentIndex(cbChatPanelSubjectKey->count() > 0 ? 0 : -1);
        // With no entrance the box proposes the key customerName if there is one, otherwise the
        // first key, and no selection when the box is empty.
        const int key = cbCustNameUDataKey->findData(QStringLiteral("customerName"));
        cbCustNameUDataKey->setCurrentIndex(key >= 0 ? key : (cbCustNameUDataKey->count() > 0 ? 0 : -1));
        chMailRequest->setChecked(false);
        edtMailSender->clear();
        edtMailSubject->clear();
    }
    // Each field is open only when the radio button it belongs to is the one checked.
    edtAgentNameChat->setEnabled(AgentNameChatGroup->checkedId() == caaGenericName);
    edtAgentNameOther->setEnabled(AgentNameOtherGroup->checkedId() == caaGenericName);
    cbCustNameUDataKey->setEnabled(CustomerNameGroup->checkedId() == 0);
    edtCustomerName->setEnabled(CustomerNameGroup->checkedId() == 1);
    FFilling = false;
    SetDetailsEnabled(e && !e->IsDeleted());
    // Comes after SetDetailsEnabled, which opens both memos; ShowText closes one again when its
    // grid has no current text.
    ShowText(true);
    ShowText(false);
    if (!e) {
        memPhraseText->setEnabled(false);
        memMessageText->setEnabled(false);
    }
    CheckSender();
    CheckSubject();
}

// Puts the current phrase or message into its memo. The text is remembered in the shownText
// property, because by the time the memo is left the grid may already stand on another row.
void TChatEntrancesForm::ShowText(bool Phrases)
{
    QPlainTextEdit *memo = Phrases ? memPhraseText : memMessageText;
    TChatText *t = CurrentText(Phrases);
    {
        // Keeps the length limit from running, so a stored text longer than 512 characters is
        // shown whole and not cut by merely looking at it.
        const QSignalBlocker block(memo);
        memo->setPlainText(t ? t->Value() : QString());
    }
    memo->setProperty("shownText", QVariant::fromValue<void *>(t));
    memo->setEnabled(t && FShownEntrance && !FShownEntrance->IsDeleted());
    const bool warn = Phrases && t && t->Mandatory() && t->Value().trimmed().isEmpty();
    SetWarning(memo, warn, QString(), Qt::white);
}

// Stores the memo's text into the phrase or message it was filled from. False means that the user
// wants to correct an invalid text, and SaveAll then stops.
bool TChatEntrancesForm::TextLeft(bool Phrases)
{
    QPlainTextEdit *memo = Phrases ? memPhraseText : memMessageText;
    auto *t = static_cast<TChatText *>(memo->property("shownText").value<void *>());
    TRQGridFrame *grid = Phrases ? rqgPhrases : rqgMessages;
    // The remembered pointer is looked up in the grid before it is used, since the rows may have
    // been replaced after the memo was filled.
    if (!t || grid->RowOf(t) < 0)
        return true;
    const QString text = memo->toPlainText();
    // An unchanged text is not written, so leaving the memo alone does not make the entrance
    // unsaved.
    if (text == t->Value())
        return true;
    QString err;
    if (!TChatText::ValidValue(text, err)) {
        // OK returns the user to the text; the focus is set from a timer because it may still be
        // on its way to another control. Cancel brings back the stored text and lets the user go
        // on.
        if (RunMessageBox(QMessageBox::Warning, err, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
            QMessageBox::Ok) {
            QTimer::singleShot(0, memo, [memo] { memo->setFocus(); });
            return false;
        }
        const QSignalBlocker block(memo);
        memo->setPlainText(t->Value());
        return true;
    }
    t->SetValue(text);
    const int row = grid->RowOf(t);
    grid->SetCells(Phrases ? 2 : 1, row, t->Value());
    grid->InvalidateRow(row);
    if (Phrases)
        SetWarning(memo, t->Mandatory() && text.trimmed().isEmpty(), QString(), Qt::white);
    DetailsEdited();
    return true;
}

// The entrance's name cell is flagged for problems in the details, so its row has to be refreshed
// after each of them changes.
void TChatEntrancesForm::DetailsEdited()
{
    if (TChatEntrance *e = CurrentEntrance())
        FBinding->RefreshObject(e);
    rqgEntrances->InvalidateBtns();
}

// Warns only while the offer is ticked and the group enabled, so a deleted entrance or the blank
// row shows no warning.
void TChatEntrancesForm::CheckSender()
{
    const bool on = chMailRequest->isEnabled() && chMailRequest->isChecked();
    const bool bad = on && !IsValidEmailAddress(edtMailSender->text());
    SetWarning(edtMailSender, bad, QStringLiteral("Invalid email address syntax."),
               QApplication::palette().color(QPalette::Base));
}

// The hint also serves as the flag: as long as it is empty there is no warning. A blank subject is
// reported before the syntax is looked at.
void TChatEntrancesForm::CheckSubject()
{
    const bool on = chMailRequest->isEnabled() && chMailRequest->isChecked();
    QString hint;
    if (on) {
        QString err;
        if (edtMailSubject->text().trimmed().isEmpty())
            hint = QStringLiteral("Email subject cannot be left blank");
        else if (!TRQObject::ValidValue(edtMailSubject->text(), err))
            hint = QStringLiteral("Invalid email subject text");
    }
    SetWarning(edtMailSubject, !hint.isEmpty(), hint, QApplication::palette().color(QPalette::Base));
}

// Clears what the detail area remembers of the entrance before the delete, including the shownText
// pointers that TextLeft would read. The binding and SaveAll both free entrances through here.
void TChatEntrancesForm::FreeEntrance(TRQObject *Obj)
{
    if (Obj == FShownEntrance) {
        FShownEntrance = nullptr;
        rqgPhrases->Clear();
        rqgMessages->Clear();
        memPhraseText->setProperty("shownText", QVariant());
        memMessageText->setProperty("shownText", QVariant());
    }
    delete Obj;
}

// The model makes the copy under the name typed, and the grid then only receives the finished
// object. Cancel gives an empty name and ends here; an ERQException is shown and leaves the grid
// unchanged.
void TChatEntrancesForm::CopyCurrent()
{
    TChatEntrance *source = CurrentEntrance();
    if (!source)
        return;
    TChatEntranceCopy dialog(this);
    const QString name = dialog.AskName(source->DBName());
    if (name.isEmpty())
        return;
    try {
        TChatEntrance *copy = source->CopyEntrance(name);
        if (copy)
            FBinding->AddObject(copy);
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical,
                      QStringLiteral("Failed to create %1 \"%2\" (class %3). Error: \"%4\"")
                          .arg(EntranceCaption, name, source->ClassName(), e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
    }
}

// Saves the whole list, both for OK and before an area change. On failure it returns false with
// the grid untouched, so the edits stay available.
bool TChatEntrancesForm::SaveAll()
{
    rqgEntrances->CommitEditor();
    // A memo stores its text when it loses the focus, which has not happened if the save was
    // started from the keyboard. Its text is therefore taken here, and an invalid one can stop the
    // save.
    if (QWidget *f = QApplication::focusWidget(); f == memPhraseText || f == memMessageText)
        if (!TextLeft(f == memPhraseText))
            return false;
    try {
        FList->SaveAll(true);
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // Entrances deleted on the server leave the grid and the list.
    for (int r = rqgEntrances->RowCount() - 1; r >= TRQGridFrame::FixedRows(); --r) {
        TRQObject *obj = rqgEntrances->RQObjects(r);
        if (obj && obj->IsRemoved()) {
            rqgEntrances->DelRow(r);
            FList->Remove(obj);
            FreeEntrance(obj);
        }
    }
    FBinding->Refresh();
    QueueShowEntrance();
    return true;
}

// The data object must be of the form's own type before the base method runs, otherwise the cast
// finds nothing and the widths are not kept.
TFormData *TChatEntrancesForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TEntrancesFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TEntrancesFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < rqgEntrances->ColCount(); ++c)
            my->ColWidths << rqgEntrances->ColWidth(c);
        my->Buttons = rqgEntrances->ButtonsMode();
    }
    return d;
}

// Data of another type is ignored. Widths are applied only as far as both the kept list and the
// grid have columns.
void TChatEntrancesForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TEntrancesFormData *>(Data)) {
        for (int c = 0; c < my->ColWidths.size() && c < rqgEntrances->ColCount(); ++c)
            rqgEntrances->SetColWidth(c, my->ColWidths.at(c));
        rqgEntrances->SetButtonsMode(my->Buttons);
    }
}
