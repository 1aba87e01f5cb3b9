/*
 * Builds and runs a form with a grid of chat engines and, beside it, the allowed origins of the
 * engine in the current row. A TListEditor (FBinding) ties the engine rows to FList, while the
 * origins grid is filled and edited by the form itself through FOrigins. FShownEngine and FOrigins
 * record what the panel shows; RefreshOrigins sets both, and code that frees an engine must drop
 * them first. Loading waits for the first show, so that SelectEngine can hand over the caller's
 * list before exec. On OK, SaveEngines commits the open editors, sends the rows, takes out the
 * removed engines and refreshes the panel.
 */
#include "base/gui/controlhelpers.h"
#include "chatenginesfrm.h"

#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "originsgrid.h"
#include "channels/chatengine.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace {

const QString EngineCaption = QStringLiteral("Chat engine");
const QString OriginsCaption = QStringLiteral("Allowed origins");
const QString LoadFailedHint = QStringLiteral("The allowed origins could not be read.");

// The cast is unchecked, so it may be used only on objects of the engines grid or its list. A null
// row object has to be ruled out before it is turned into a reference.
TChatEngine &Eng(TRQObject &Obj)
{
    return static_cast<TChatEngine &>(Obj);
}

const TChatEngine &Eng(const TRQObject &Obj)
{
    return static_cast<const TChatEngine &>(Obj);
}

// Reads the text as 64 bits first, so that a number too large for int is refused and not wrapped:
// "2147483648" parses, fails the range test and gives 0 with Ok false. Empty text and text that is
// no number end the same way, so 0 means a typed zero only when Ok is true.
int CefNumber(const QString &Text, bool &Ok)
{
    const qint64 v = Text.trimmed().toLongLong(&Ok);
    Ok = Ok && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    return Ok ? int(v) : 0;
}

// The editor starts hidden because it belongs to a grid cell. Its range is more than a limit on
// typing: the column rule made by the number lambda reads MinValue and MaxValue back to judge the
// typed text.
TSpinEdit *CefSpin(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *spin = new TSpinEdit(Parent);
    spin->setObjectName(QString::fromLatin1(Name));
    spin->SetMinValue(Min);
    spin->SetMaxValue(Max);
    spin->hide();
    return spin;
}

// Counts in 64 bits because a loaded linger can lie above MaxReadLingerTime: 3 * 800000000 is
// 2400000000, which no longer fits an int.
qint64 ThreeTimes(int Linger)
{
    return 3 * qint64(Linger);
}

// The layout kept for the run of the program.
class TEnginesFormData : public TFormData
{
public:
    QList<int> ColWidths;
    int PanelWidth = 0;
    TGridButtonsMode EnginesButtons = gbmOpen;
    TGridButtonsMode OriginsButtons = gbmOpen;
};

} // namespace

// The Detector column converts both ways by position: its Text looks up the method's number here
// and its Write turns the index found back into a method. Reordering the entries would therefore
// store another method than the one shown.
const QStringList &ChatDetectorTexts()
{
    static const QStringList texts{QStringLiteral("Client"), QStringLiteral("Agent"), QStringLiteral("Both")};
    return texts;
}

TChatEnginesFrm::TChatEnginesFrm(QWidget *Owner, bool Multitenant) : TStandardForm(Owner), FMultitenant(Multitenant)
{
    setObjectName(QStringLiteral("ChatEnginesFrm"));
    // The ampersand marks a menu shortcut and would show up as a plain character in a window
    // title.
    setWindowTitle(QStringLiteral("&Chat engines").remove(QLatin1Char('&')));

    auto *layout = new QHBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    sptDetails = new QSplitter(Qt::Horizontal, pnlMain);
    sptDetails->setObjectName(QStringLiteral("sptDetails"));
    layout->addWidget(sptDetails);

    rqgEngines = new TRQGridFrame(sptDetails);
    rqgEngines->setObjectName(QStringLiteral("rqgEngines"));
    sptDetails->addWidget(rqgEngines);

    pnlDetails = new QWidget(sptDetails);
    pnlDetails->setObjectName(QStringLiteral("pnlDetails"));
    sptDetails->addWidget(pnlDetails);
    // Extra width goes to the engines grid; the details panel keeps its own when the form is
    // resized.
    sptDetails->setStretchFactor(0, 1);
    sptDetails->setStretchFactor(1, 0);
    auto *details = new QVBoxLayout(pnlDetails);
    details->setContentsMargins(4, 0, 0, 0);

    AreaFilter = new TAreaFilterFrame(pnlDetails, nullptr, aflNormal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    AreaFilter->SetFillClient(true);
    details->addWidget(AreaFilter);
    // The filter is created in either case, so the handlers below can be set on it without a test.
    // When it is hidden, FilterArea ignores it and gives null.
    AreaFilter->setVisible(FMultitenant);

    chNoOriginOK = new QCheckBox(QStringLiteral("Allow missing origin"), pnlDetails);
    chNoOriginOK->setObjectName(QStringLiteral("chNoOriginOK"));
    chNoOriginOK->setToolTip(QStringLiteral("Allows access from clients that do not send the \"origin\" header."));
    details->addWidget(chNoOriginOK);

    rqgOrigins = new TRQGridFrame(pnlDetails);
    rqgOrigins->setObjectName(QStringLiteral("rqgOrigins"));
    details->addWidget(rqgOrigins, 1);

    rqgEngines->AssociateSplitter(sptDetails, QString());

    SetUpEngines();
    SetUpOrigins();
    rqgEngines->SetButtonsMode(gbmOpen);
    rqgOrigins->SetButtonsMode(gbmOpen);

    // An area change is let through without a question. OnAreaChange then asks the current engine
    // for its origins in the new area.
    AreaFilter->OnAreaChanging = [](QObject *, bool, bool &Allow, TRQObject *) { Allow = true; };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { RefreshOrigins(); };
    // The clicked signal comes from the user and not from setChecked, so showing another engine
    // does not write the flag into it.
    connect(chNoOriginOK, &QCheckBox::clicked, this, [this](bool Checked) {
        if (!FOrigins)
            return;
        FOrigins->SetAcceptNoOriginHeader(Checked);
        EngineChanged(FOrigins->Engine());
    });
    // A save that did not go through takes the modal result back to 0, which keeps the form open
    // with the rows as they are.
    SetClickHandler(btnOK, [this] {
        if (!SaveEngines())
            SetModalResult(0);
    });
    resize(900, 420);
}

// Both grids hold plain pointers to the rows' objects, so they are emptied before the list is
// freed. The origins go first because they belong to the engines, and the binding lets go of the
// list last.
TChatEnginesFrm::~TChatEnginesFrm()
{
    rqgOrigins->HideEditor();
    rqgOrigins->Clear();
    FOrigins = nullptr;
    FShownEngine = nullptr;
    rqgEngines->HideEditor();
    rqgEngines->Clear();
    FBinding->SetList(nullptr);
    // Editor mode: the engines with their origins are the form's; the picker's belong to the caller.
    if (!FPicker)
        TRQObjectList::FreeAll(FList);
}

// Creates the cell editors, describes the columns to FBinding and then wraps the grid's handlers.
// Each wrapper keeps the handler it found and calls it first, so the wrapping has to come after
// SetColumns and must not simply replace what is there.
void TChatEnginesFrm::SetUpEngines()
{
    edtChatEngingeName = new QLineEdit(rqgEngines);
    edtChatEngingeName->setObjectName(QStringLiteral("edtChatEngingeName"));
    edtChatEngingeName->setMaxLength(DisplayNameMaxLength);
    edtChatEngingeName->hide();
    edtChatEngingeDesc = new QLineEdit(rqgEngines);
    edtChatEngingeDesc->setObjectName(QStringLiteral("edtChatEngingeDesc"));
    edtChatEngingeDesc->hide();
    sedMaxChats = CefSpin(rqgEngines, "sedMaxChats", 0, 32767);
    // The upper limit keeps the delay within int: 3 * 715827882 is 2147483646, one below the int
    // maximum.
    sedLinger = CefSpin(rqgEngines, "sedLinger", 1, MaxReadLingerTime);
    // The least delay is three times the least linger of 1. EditorFor raises this minimum to suit
    // the row each time the editor is asked for.
    sedDelay = CefSpin(rqgEngines, "sedDelay", 3, std::numeric_limits<int>::max());
    sedTimeout = CefSpin(rqgEngines, "sedTimeout", 0, std::numeric_limits<int>::max());
    cbMethod = new QComboBox(rqgEngines);
    cbMethod->setObjectName(QStringLiteral("cbMethod"));
    cbMethod->addItems(ChatDetectorTexts());
    cbMethod->hide();

    FBinding = new TListEditor(rqgEngines);
    FBinding->CreateObject = [] { return new TChatEngine(QString(), QString(), 1); };
    // Deletion goes through FreeEngine, so that the origins panel lets go of the engine before its
    // memory is gone.
    FBinding->FreeObject = [this](TRQObject *Obj) { FreeEngine(Obj); };
    // FPicker is read at the moment of the call, since SelectEngine sets it only after the
    // constructor has run. In the picker the list is the caller's, and nothing may be deleted from
    // it.
    FBinding->CanDelete = [this](const TRQObject &) { return !FPicker; };

    TEditorColumn name;
    name.Caption = EngineCaption;
    name.Editor = edtChatEngingeName;
    name.Text = [](const TRQObject &o) { return o.DBName(); };
    // The name can be typed only while the engine is new; on a stored engine the cell is closed.
    name.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
    name.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!TRQObject::ValidGuiName(v, Err))
            return false;
        // A second engine of one name would be saved over the first.
        for (int i = 0; FList && i < FList->Count(); ++i) {
            const TChatEngine *other = FList->GetItem(i);
            // The row itself is skipped, so confirming its own name is no clash. Case is ignored:
            // "Sales" is refused when "sales" exists.
            if (other != &o && other->Name().compare(v, Qt::CaseInsensitive) == 0) {
                Err = QStringLiteral("\"%1\" already exists for %2").arg(v, EngineCaption);
                return false;
            }
        }
        return true;
    };
    name.Write = [](TRQObject &o, const QString &v) { o.SetDBName(v); };
    name.Required = true;

    TEditorColumn desc;
    desc.Caption = QStringLiteral("Description");
    desc.Editor = edtChatEngingeDesc;
    desc.Elastic = 1;
    desc.Text = [](const TRQObject &o) { return o.GuiName(); };
    desc.Write = [](TRQObject &o, const QString &v) { o.SetGuiName(v); };

    // A number column; Low gives the row's least value (the editor's maximum is the highest).
    const auto number = [](const QString &Caption, TSpinEdit *Editor, std::function<int(const TChatEngine &)> Get,
                           std::function<void(TChatEngine &, int)> Set,
                           std::function<qint64(const TChatEngine &)> Low = nullptr) {
        // The lambdas below outlive this call, so they capture Get, Set, Low and the editor
        // pointer by value.
        TEditorColumn c;
        c.Caption = Caption;
        c.Editor = Editor;
        c.Align = Qt::AlignRight;
        c.Text = [Get](const TRQObject &o) { return QString::number(Get(Eng(o))); };
        c.Rule = [Editor, Low](const TRQObject &o, const QString &v, QString &) {
            bool ok = false;
            const int n = CefNumber(v, ok);
            // The delay passes Low because its editor is shared by the rows, and its minimum is
            // that of the row last opened. With a linger of 20, a delay of 59 is refused and 60
            // accepted. Columns without Low use the editor's own minimum.
            const qint64 low = Low ? Low(Eng(o)) : Editor->MinValue();
            // Refused: the kit's "Invalid value for" the column.
            return ok && n >= low && n <= Editor->MaxValue();
        };
        c.Write = [Set](TRQObject &o, const QString &v) {
            bool ok = false;
            Set(Eng(o), CefNumber(v, ok));
        };
        return c;
    };
    TEditorColumn maxChats = number(
        QStringLiteral("Max chats"), sedMaxChats, [](const TChatEngine &e) { return e.MaxConcurrentChat(); },
        [](TChatEngine &e, int v) { e.SetMaxConcurrentChat(v); });
    TEditorColumn linger = number(
        QStringLiteral("Read linger"), sedLinger, [](const TChatEngine &e) { return e.ReadLingerTime(); },
        [this](TChatEngine &e, int v) {
            e.SetReadLingerTime(v);
            // Raising the linger from 10 to 30 with a delay of 60 moves the delay to 90 and opens
            // its cell. Lowering the linger leaves the delay alone, since it is still long enough.
            if (e.ClientMaxReadDelay() < ThreeTimes(v)) {
                // The delay follows: at least three times the linger, and its editor opened on it.
                e.SetClientMaxReadDelay(int(ThreeTimes(v)));
                rqgEngines->EditLater(&e, cecDelay);
            }
        });
    TEditorColumn delay = number(
        QStringLiteral("Delay (max)"), sedDelay, [](const TChatEngine &e) { return e.ClientMaxReadDelay(); },
        [](TChatEngine &e, int v) { e.SetClientMaxReadDelay(v); },
        [](const TChatEngine &e) { return ThreeTimes(e.ReadLingerTime()); });
    TEditorColumn timeout = number(
        QStringLiteral("Timeout"), sedTimeout, [](const TChatEngine &e) { return e.InactiveTimeout2(); },
        [](TChatEngine &e, int v) { e.SetInactiveTimeout2(v); });

    TEditorColumn method;
    method.Caption = QStringLiteral("Detector");
    method.Editor = cbMethod;
    // The unknown method is tested first: it has no entry among the detector texts, so the text
    // kept by the engine is shown and no index is used.
    method.Text = [](const TRQObject &o) {
        const TChatEngine &e = Eng(o);
        return e.HasUnknownMethod() ? e.InactiveMethodText() : ChatDetectorTexts().at(int(e.InactiveMethod()));
    };
    // A text that is not in the list, such as that of an unknown method, gives index -1 and leaves
    // the stored method untouched.
    method.Write = [](TRQObject &o, const QString &v) {
        const int index = int(ChatDetectorTexts().indexOf(v));
        if (index >= 0)
            Eng(o).SetInactiveMethod(TChatInactiveMethod(index));
    };
    // Sets the minimum of the shared delay editor for the row about to be edited. The product is
    // cut to the int maximum before the cast, so a linger of 800000000 gives 2147483647 and not a
    // negative number. Other columns return null and keep the editor named in their column.
    FBinding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        if (ACol == cecDelay) {
            // Never below three times the row's linger.
            sedDelay->SetMinValue(int(std::min<qint64>(ThreeTimes(Eng(o).ReadLingerTime()),
                                                       std::numeric_limits<int>::max())));
            return sedDelay;
        }
        return nullptr;
    };
    FBinding->OnChanged = [this] {
        rqgEngines->InvalidateBtns();
        // A name typed on the blank row makes the row's engine: its origins open at once.
        if (CurrentEngine() != FShownEngine)
            RefreshOrigins();
    };
    // The order must match TChatEngineColumn, because the handlers below compare ACol with those
    // values.
    FBinding->SetColumns({name, desc, maxChats, linger, delay, timeout, method});
    // The heading spans two columns from cecTimeout, so Timeout and Detector must stay next to
    // each other.
    rqgEngines->AddColumnGroup(QStringLiteral("Inactivity"), cecTimeout, 2);

    // The blank row takes a name only.
    const TEditQueryEvent bindingQuery = rqgEngines->OnEditQuery();
    // The wrapper only narrows the binding's answer. A row without an object has nowhere to store
    // other values; typing the name is what makes its engine.
    rqgEngines->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (!Sender->RQObjects(ARow) && ACol != cecName)
            CanEdit = false;
    });
    // The flags of the engines grid warn; they never stop the save (the server's answer decides).
    const TValueCheckEvent bindingCheck = rqgEngines->OnValueCheck;
    // Judges the values held by the engine and not typed text, since a loaded engine can hold
    // numbers the column rules would refuse. A state already set by the binding is kept, and the
    // blank row is not checked.
    rqgEngines->OnValueCheck = [bindingCheck](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (bindingCheck)
            bindingCheck(Sender, ACol, ARow, State);
        const TRQObject *obj = Sender->RQObjects(ARow);
        if (State != vsNormal || !obj)
            return;
        const TChatEngine &e = Eng(*obj);
        TSyntaxErrorInfo info;
        bool bad = false;
        switch (ACol) {
        case cecName:
            bad = !ValidateKeyName(e.Name(), info);
            break;
        case cecMaxChats:
            bad = e.MaxConcurrentChat() < 0;
            break;
        case cecLinger:
            bad = e.ReadLingerTime() < 1 || e.ReadLingerTime() > MaxReadLingerTime;
            break;
        case cecDelay:
            // With a linger of 20 the cell is flagged from a delay of 59 downwards; 60 is the
            // first value that passes.
            bad = e.ClientMaxReadDelay() < ThreeTimes(e.ReadLingerTime());
            break;
        case cecTimeout:
            bad = e.InactiveTimeout2() < 0;
            break;
        default:
            break;
        }
        if (bad)
            State = vsInvalid;
    };
    rqgEngines->OnCellHint = [](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        QString line;
        // Heading rows hold no engine, so obj stays null there. The timing columns still give
        // their explanation, while the name column then has nothing to say.
        const TRQObject *obj = ARow >= TRQGridFrame::FixedRows() ? Sender->RQObjects(ARow) : nullptr;
        switch (ACol) {
        case cecName:
            if (obj) {
                TSyntaxErrorInfo info;
                if (!ValidateKeyName(obj->DBName(), info))
                    line = info.Msg;
            }
            break;
        case cecLinger:
            line = QStringLiteral("Number of seconds the chat client is allowed to wait for a read request response "
                                  "before an empty reply is sent.");
            break;
        case cecDelay:
            line = QStringLiteral("Number of seconds the engine waits for a new read request from WebSDK before the "
                                  "chat is considered terminated.\r\nMust be at least 3 times the read linger time.");
            break;
        case cecTimeout:
            line = QStringLiteral("Number of seconds before an inactive, ongoing chat is terminated.");
            break;
        case cecMethod:
            if (obj) {
                static const QStringList ends{QStringLiteral("the chat client only"),
                                              QStringLiteral("the agent side only"),
                                              QStringLiteral("both the chat client and the agent side")};
                line = QStringLiteral("Inactivity is detected by %1.").arg(ends.at(int(Eng(*obj).InactiveMethod())));
            } else {
                line = QStringLiteral("Which end of the chat session that is responsible for detecting inactivity.");
            }
            break;
        default:
            break;
        }
        if (line.isEmpty())
            return;
        // A hint that is already present keeps its place, and the column's text goes on a new line
        // below it.
        Hint.HintStr = Hint.HintStr.isEmpty() ? line : Hint.HintStr + QStringLiteral("\r\n") + line;
    };
    // A deleted engine's origins panel goes disabled.
    const TDelEvent bindingDel = rqgEngines->OnDel();
    // A call with Query set only asks what is possible and changes nothing. On the real call the
    // refresh is queued, because the grid acts on Action only after this handler has returned.
    rqgEngines->SetOnDel([this, bindingDel](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        if (bindingDel)
            bindingDel(Sender, ARow, Query, Action);
        if (!Query)
            QueueRefreshOrigins();
    });
    // Moving between cells of one row also arrives here; the comparison keeps the panel from being
    // rebuilt when the engine is the same.
    rqgEngines->OnSelChanged = [this](TRQGridFrame *) {
        if (CurrentEngine() != FShownEngine)
            RefreshOrigins();
    };
}

// Unlike the engines, the origins have no list binding. The grid's rows are TOrigin objects of
// FOrigins, and editing, adding, deleting and export are handled by the functions set here, which
// therefore test FOrigins for null.
void TChatEnginesFrm::SetUpOrigins()
{
    edtOrigin = new QLineEdit(rqgOrigins);
    edtOrigin->setObjectName(QStringLiteral("edtOrigin"));
    edtOrigin->hide();
    // Typing keeps the origin characters only, with a beep for the others.
    KeepTypedChars(edtOrigin, [](char16_t c) { return OriginChars().Contains(QChar(c)); }, true);

    rqgOrigins->SetColCount(1);
    rqgOrigins->SetCaptions(0, OriginsCaption);
    rqgOrigins->SetElastic(0, 1);
    rqgOrigins->SetControl(0, edtOrigin);
    rqgOrigins->SetBlankRow(true);
    // The answer is set outright. The blank row has no origin and so passes the last test, which
    // is what lets a new one be typed. A list that failed to load is closed to editing altogether.
    rqgOrigins->SetOnEditQuery([this](TRQGridFrame *Sender, int, int ARow, bool &CanEdit) {
        const TRQObject *origin = Sender->RQObjects(ARow);
        CanEdit = FOrigins && !FOrigins->OriginsLoadFailed() && !(origin && origin->IsDeleted());
    });
    rqgOrigins->OnEditChecked = [this](TRQGridFrame *, int, int ARow, const QString &OldVal, const QString &NewVal,
                                       TValueState) { OriginEdited(ARow, OldVal, NewVal); };
    CheckOriginsGridValues(*rqgOrigins);
    // Only one text is given, in this order: the failed load, the invalid value, the duplicate.
    // Origins marked as deleted get neither of the last two.
    rqgOrigins->OnCellHint = [this](TRQGridFrame *Sender, int, int ARow, TGridHintInfo &Hint) {
        if (FOrigins && FOrigins->OriginsLoadFailed()) {
            Hint.HintStr = LoadFailedHint;
            return;
        }
        const auto *origin = static_cast<const TOrigin *>(Sender->RQObjects(ARow));
        QString err;
        if (origin && !origin->IsDeleted() && !TOrigin::ValidValue(origin->Value(), err))
            Hint.HintStr = err;
        else if (origin && !origin->IsDeleted() && origin->IsDuplicate())
            Hint.HintStr = QStringLiteral("Duplicate %1").arg(QStringLiteral("Origin").toLower());
    };
    rqgOrigins->SetOnAdd([this](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        if (!FOrigins || FOrigins->OriginsLoadFailed() || Sender->ReadOnly()) {
            Action = aaNone;
            return;
        }
        if (Query)
            return;
        // A new origin is typed on the blank row.
        Action = aaNone;
        // The blank row is the last row. Action is already aaNone here, so the grid adds no row of
        // its own beside it.
        Sender->GoToCell(0, Sender->RowCount() - 1);
        Sender->Edit(0, Sender->RowCount() - 1);
    });
    rqgOrigins->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        auto *origin = static_cast<TOrigin *>(Sender->RQObjects(ARow));
        if (!FOrigins || !origin || origin->IsDeleted() || FOrigins->OriginsLoadFailed() || Sender->ReadOnly()) {
            Action = daNone;
            return;
        }
        if (Query) {
            // Where the grid proposes nothing, a new origin is offered for deletion and a stored
            // one for marking, as the server has to be told about the latter at the next save.
            if (Action == daNone)
                Action = origin->IsNew() ? daDelete : daMark;
            return;
        }
        if (origin->IsNew()) {
            // Never on the server: out of the list and freed.
            FOrigins->ExtractOrigin(FOrigins->IndexOfObject(origin));
            Action = daFree;
        } else {
            Action = daMark;
        }
        // Runs after the grid has carried out Action, so the engine's row is refreshed from the
        // final state. FShownEngine is read at that later moment and may be null by then, which
        // EngineChanged accepts.
        QTimer::singleShot(0, this, [this] { EngineChanged(FShownEngine); });
    });
    rqgOrigins->SetOnExport([this](TRQGridFrame *) { OriginsExport(); });
}

// Without organisation areas the result is null, and the origins are asked for without an area.
TRQObject *TChatEnginesFrm::FilterArea() const
{
    return FMultitenant ? AreaFilter->OrgArea() : nullptr;
}

TChatEngine *TChatEnginesFrm::CurrentEngine() const
{
    TRQObject *obj = rqgEngines->RQObject();
    return obj ? &Eng(*obj) : nullptr;
}

// The timer calls back only while the flag is still set. RefreshOrigins clears it, so a direct
// refresh made in the meantime makes the queued one do nothing. The timer is tied to the form and
// does not fire after its destruction.
void TChatEnginesFrm::QueueRefreshOrigins()
{
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (FRefreshPending)
            RefreshOrigins();
    });
}

// Rebuilds the whole panel and sets FShownEngine and FOrigins together, so the two must not be
// changed apart. The cell editor is hidden first, since the row under it is about to disappear.
void TChatEnginesFrm::RefreshOrigins()
{
    FRefreshPending = false;
    rqgOrigins->HideEditor();
    rqgOrigins->BeginUpdate();
    rqgOrigins->Clear();
    TChatEngine *engine = CurrentEngine();
    FShownEngine = engine;
    // On the blank row there is no engine, so FOrigins becomes null and the grid stays empty. The
    // list remains the engine's; the form only points to it.
    FOrigins = engine ? engine->GetOrigins(FilterArea()) : nullptr;
    if (FOrigins) {
        for (int i = 0; i < FOrigins->Count(); ++i)
            rqgOrigins->AddRow(FOrigins->GetItem(i), QStringList{FOrigins->GetItem(i)->Value()});
    }
    rqgOrigins->EndUpdate(true, false);
    {
        // Setting the box from the model must not look like a change made by the user.
        const QSignalBlocker block(chNoOriginOK);
        chNoOriginOK->setChecked(FOrigins && FOrigins->AcceptNoOriginHeader());
    }
    // An engine marked as deleted still shows its origins, but the grid and the box are disabled.
    const bool usable = engine && !engine->IsDeleted();
    const bool unread = FOrigins && FOrigins->OriginsLoadFailed();
    // A list that could not be read would look like an empty one, so it is made read-only and the
    // tooltip tells the reason.
    rqgOrigins->SetReadOnly(unread);
    rqgOrigins->setToolTip(unread ? LoadFailedHint : QString());
    rqgOrigins->setEnabled(usable);
    chNoOriginOK->setEnabled(usable);
    rqgOrigins->RefreshButtons();
}

void TChatEnginesFrm::OriginEdited(int ARow, const QString &OldVal, const QString &NewVal)
{
    if (!FOrigins)
        return;
    // The engine's row is refreshed only when OriginCellLeft returns true; a cell left without
    // effect does not touch the engines grid.
    if (OriginCellLeft(*rqgOrigins, *FOrigins, ARow, OldVal, NewVal))
        EngineChanged(FOrigins->Engine());
}

// Origins and the flag are not columns of the engines grid, so the engine's row and the save
// buttons have to be told of such changes. Null is accepted and updates the buttons only.
void TChatEnginesFrm::EngineChanged(TChatEngine *Engine)
{
    if (Engine)
        FBinding->RefreshObject(Engine);
    rqgEngines->InvalidateBtns();
}

// Gives three lines of the form "caption: value". Without an engine or area the value is empty,
// and the flag reads "Allow missing origin: x" when set.
QStringList TChatEnginesFrm::OriginsExportHeader() const
{
    const QString area = FilterArea() ? FilterArea()->GuiName() : QString();
    return {QStringLiteral("%1: %2").arg(EngineCaption, FShownEngine ? FShownEngine->Comment() : QString()),
            QStringLiteral("%1: %2").arg(QStringLiteral("Organisation area"), area),
            QStringLiteral("%1: %2").arg(QStringLiteral("Allow missing origin"),
                                         FOrigins && FOrigins->AcceptNoOriginHeader() ? QStringLiteral("x")
                                                                                      : QString())};
}

// For an engine named Support, MakeFileName is given "Support_Allowed origins"; without an engine
// the text starts with the underscore.
QString TChatEnginesFrm::OriginsExportFileName() const
{
    return MakeFileName((FShownEngine ? FShownEngine->Name() : QString()) + QLatin1Char('_') + OriginsCaption);
}

void TChatEnginesFrm::OriginsExport()
{
    rqgOrigins->SetExportFileName(OriginsExportFileName());
    rqgOrigins->FileExport(OriginsExportFileName(), OriginsExportHeader());
}

// The origins rows belong to the engine, so the panel must be emptied before the delete. Both the
// binding and DropRemovedEngines free engines through here. For an engine that is not shown the
// panel stays as it is.
void TChatEnginesFrm::FreeEngine(TRQObject *Obj)
{
    if (Obj == FShownEngine) {
        // The panel shows nothing of an engine about to be freed.
        rqgOrigins->HideEditor();
        rqgOrigins->Clear();
        FOrigins = nullptr;
        FShownEngine = nullptr;
    }
    delete Obj;
}

// Show events come again whenever the window is hidden and shown. FShown limits the loading to the
// first, as a second load would replace the list and the edits in it.
void TChatEnginesFrm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// The editor loads its own list, while the picker keeps the one SelectEngine has set. After a
// failed load an empty list takes its place, so the binding still has something to work on.
void TChatEnginesFrm::FormShow()
{
    if (!FPicker) {
        try {
            FList = TChatEngineList::CreateFromDB(nullptr);
        } catch (const ERQException &e) {
            FList = new TChatEngineList;
            RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
        }
    }
    FBinding->SetList(FList);
    FBinding->Fill(true);
    auto *data = dynamic_cast<TEnginesFormData *>(FormData());
    // Columns are fitted to their contents only if no widths were kept from an earlier use of the
    // form.
    if (!data || data->ColWidths.isEmpty())
        rqgEngines->FitColumns(true, true);
    if (FPicker) {
        // No Delete; the cursor in the name cell of the blank row.
        rqgEngines->SetOnDel(nullptr);
        const int blank = rqgEngines->RowCount() - 1;
        rqgEngines->GoToCell(cecName, blank);
        // Opening the cell editor waits until the show event is over. The blank row is looked up
        // again, since the row count may have changed by then.
        QTimer::singleShot(0, this, [this] {
            const int row = rqgEngines->RowCount() - 1;
            rqgEngines->GoToCell(cecName, row);
            rqgEngines->Edit(cecName, row);
        });
    }
    RefreshOrigins();
}

// FPicker and FList must be set before exec, because exec shows the form and FormShow reads both.
// The engine returned belongs to List and so outlives this form. After OK on the blank row the
// result is null as well.
TChatEngine *TChatEnginesFrm::SelectEngine(TChatEngineList *List)
{
    FPicker = true;
    FList = List;
    if (!IsOkResult(exec()))
        return nullptr;
    return CurrentEngine();
}

// Goes from the bottom up, because deleting a row moves those below it. Each engine leaves the
// grid and the list before it is freed, so neither is left with a dangling pointer.
void TChatEnginesFrm::DropRemovedEngines()
{
    for (int r = rqgEngines->RowCount() - 1; r >= TRQGridFrame::FixedRows(); --r) {
        TRQObject *obj = rqgEngines->RQObjects(r);
        if (!obj || !obj->IsRemoved())
            continue;
        rqgEngines->DelRow(r);
        if (FList)
            FList->Remove(obj);
        FreeEngine(obj);
    }
}

bool TChatEnginesFrm::SaveEngines()
{
    // Text still being typed in a cell reaches the objects here, before they are checked and sent.
    rqgOrigins->CommitEditor();
    rqgEngines->CommitEditor();
    // An engine added without a name cannot be sent.
    for (int r = TRQGridFrame::FixedRows(); r < rqgEngines->RowCount(); ++r) {
        const TRQObject *obj = rqgEngines->RQObjects(r);
        // A nameless engine that was already deleted again is passed over. For the others the name
        // cell is opened, so the user lands where the text is needed.
        if (obj && obj->IsNew() && !obj->IsDeleted() && obj->DBName().isEmpty()) {
            RunMessageBox(QMessageBox::Warning, FBinding->CellMessage(cecName, r), QMessageBox::Ok, QMessageBox::Ok);
            rqgEngines->GoToCell(cecName, r);
            rqgEngines->Edit(cecName, r);
            return false;
        }
    }
    const TSaveResult result = rqgEngines->SaveAllRows(1, true);
    if (result.Kind == TSaveResult::srCancelled)
        return false;
    // This clean-up also runs after a failed save; only a cancelled one returns before it. Removed
    // engines go first, so that the two refreshes do not meet them.
    DropRemovedEngines();
    FBinding->Refresh();
    // Saved origins are shown as the model now holds them (deleted ones freed).
    RefreshOrigins();
    rqgEngines->RefreshButtons();
    // After a failure the user's answer decides whether the form closes.
    if (result.Kind == TSaveResult::srFailed)
        return AskDiscardChanges(result.Error);
    return true;
}

// The form's own data type is put in place before the base method runs, so that the cast below
// finds it. Widths, panel size and button modes are then read anew on each call.
TFormData *TChatEnginesFrm::GetFormData()
{
    if (!FormData())
        NewFormData(new TEnginesFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TEnginesFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < rqgEngines->ColCount(); ++c)
            my->ColWidths << rqgEngines->ColWidth(c);
        my->PanelWidth = pnlDetails->width();
        my->EnginesButtons = rqgEngines->ButtonsMode();
        my->OriginsButtons = rqgOrigins->ButtonsMode();
    }
    return d;
}

// Data of another type, or none, leaves the layout as built. Widths are applied up to the shorter
// of the two column counts.
void TChatEnginesFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TEnginesFormData *>(Data);
    if (!my)
        return;
    for (int c = 0; c < my->ColWidths.size() && c < rqgEngines->ColCount(); ++c)
        rqgEngines->SetColWidth(c, my->ColWidths.at(c));
    if (my->PanelWidth > 0) {
        const int total = sptDetails->width();
        // The engines grid gets what the panel leaves, but at least 100: a splitter of 900 with a
        // panel of 300 gives 600 and 300. If the sum exceeds the splitter, Qt shares the space in
        // that proportion.
        sptDetails->setSizes({std::max(100, total - my->PanelWidth), my->PanelWidth});
    }
    rqgEngines->SetButtonsMode(my->EnginesButtons);
    rqgOrigins->SetButtonsMode(my->OriginsButtons);
}
