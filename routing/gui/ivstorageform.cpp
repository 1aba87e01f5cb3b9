/*
 * Edits how long interaction data and media are kept for an organisation area, with exceptions per
 * task type and per storage class. On an area change the user is first asked about unsaved edits,
 * then AreaChanged loads FRules and FClasses in one batch and FillGrids shows them. Grid edits go
 * straight into the task and class objects, but check boxes and the area's spin edits reach FRules
 * only through StoreControls, which must therefore run before Unsaved or a save. Media should not
 * be kept longer than data, and UpdateWarning compares current days with the stored ones.
 */
#include "ivstorageform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "editorsave.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "routing/ivstorage.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Bounds the area's own spin edits and those of the task grid; storage classes use the limit
// below.
constexpr int IvfMaxAreaDays = 7300;
// The largest signed 32-bit value, so a number accepted by the column's rule still fits the toInt
// calls in the Write handlers.
constexpr int IvfMaxClassDays = 2147483647;

const QString IvfDataHint = QStringLiteral("The number of days to keep the basic interaction data in the database.");
const QString IvfMediaHint =
    QStringLiteral("The number of days to keep any interaction related media in the database.");
const QString IvfMediaTooLong =
    QStringLiteral("The storage time for interaction media cannot be longer than the storage time for the "
                   "interaction itself (interaction data).");

// Used both as the caption over the day columns and in FillGrids to measure the width they need,
// so the two cannot differ.
QString IvfGroupCaption()
{
    return QStringLiteral("Storage time") + QStringLiteral(" (") + QStringLiteral("days") + QStringLiteral(")");
}

// The cast is unchecked: pass only objects from the task grid, whose rows come from FTaskRows.
TTask &IvfTask(TRQObject &Obj)
{
    return static_cast<TTask &>(Obj);
}

const TTask &IvfTask(const TRQObject &Obj)
{
    return static_cast<const TTask &>(Obj);
}

// Unchecked as well, for objects from FClasses or made by the class grid's CreateObject.
TIVStorageClass &IvfClass(TRQObject &Obj)
{
    return static_cast<TIVStorageClass &>(Obj);
}

const TIVStorageClass &IvfClass(const TRQObject &Obj)
{
    return static_cast<const TIVStorageClass &>(Obj);
}

// A negative number means that no time is set and shows as an empty cell, while 0 is a real value
// and shows as "0".
QString IvfDaysText(int Days)
{
    return Days < 0 ? QString() : QString::number(Days);
}

// The limits set here only bind the edit; IvfDaysColumn checks the text against its own Max again,
// so give both the same limit.
TSpinEdit *IvfSpin(QWidget *Parent, const QString &Name, int Max)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(Name);
    s->SetMinValue(0);
    s->SetMaxValue(Max);
    return s;
}

// A typed number of days within 0..Max.
TEditorColumn IvfDaysColumn(const QString &Caption, TSpinEdit *Editor, int Max,
                            std::function<int(const TRQObject &)> Days)
{
    TEditorColumn c;
    c.Caption = Caption;
    c.Editor = Editor;
    c.Align = Qt::AlignRight;
    // Days is captured by value because the column goes on calling it after this function has
    // returned.
    c.Text = [Days](const TRQObject &o) { return IvfDaysText(Days(o)); };
    // A refusal without a message: the binding names the edit's limit, or the column's invalid value.
    c.Rule = [Max](const TRQObject &, const QString &v, QString &) {
        // Text that is not a number converts to 0 with ok false, so without the test of ok an
        // empty cell would pass as zero days. The 64-bit conversion lets a number just above the
        // int range be read and then refused by Max.
        bool ok = false;
        const qint64 n = v.trimmed().toLongLong(&ok);
        return ok && n >= 0 && n <= Max;
    };
    return c;
}

// The greatest reduction of a stored value, as an opacity of 0 to 255.
int IvfOpacity(int Stored, int Now)
{
    // Going from 100 days to 25 gives 255 * 75 / 100 = 191; an increase or a stored value of 0
    // gives 0. The division rounds down, so a tiny cut such as 1000 to 999 also gives 0 and shows
    // no warning. The long long factor keeps the product from overflowing with the large day
    // counts a class may have.
    return Now < Stored && Stored > 0 ? int(255LL * (Stored - Now) / Stored) : 0;
}

} // namespace

TIVStorageForm::TIVStorageForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("IVStorageForm"));
    setWindowTitle(QStringLiteral("Interaction View - Storage rules"));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflNormal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    // Every area of the user, those seen only through sub areas too (shown read-only), without sub areas.
    AreaFilter->lblSubArea->hide();
    AreaFilter->cbSubArea->hide();
    layout->addWidget(AreaFilter);
    BuildAreaPanel();
    layout->addWidget(pnlAreaData);

    pcExceptions = new QTabWidget(pnlMain);
    pcExceptions->setObjectName(QStringLiteral("pcExceptions"));
    layout->addWidget(pcExceptions, 1);
    rqgTasks = new TRQGridFrame(pcExceptions);
    rqgTasks->setObjectName(QStringLiteral("rqgTasks"));
    pcExceptions->addTab(rqgTasks, QStringLiteral("Exceptions per task type"));
    pcExceptions->setTabToolTip(0, QStringLiteral("Exceptions from the org. area rules above, per task type"));
    rqgClasses = new TRQGridFrame(pcExceptions);
    rqgClasses->setObjectName(QStringLiteral("rqgClasses"));
    pcExceptions->addTab(rqgClasses, QStringLiteral("Exceptions per storage class"));
    pcExceptions->setTabToolTip(
        1, QStringLiteral("Exceptions from the org. area rules above and any task type exceptions, per storage class"));

    // The lists have to exist before BuildTaskGrid and BuildClassGrid, which hand them to the
    // bindings.
    FTaskRows = std::make_unique<TRQObjectList>();
    // The task objects belong to the list in FRules; this list only selects the ones shown as
    // rows, so clearing it must not delete them.
    FTaskRows->SetOwnsObjects(false);
    FTaskRows->SetSorted(false);
    FRules = std::make_unique<TIVStorageRules>(AreaFilter->OrgArea());
    FClasses = std::make_unique<TIVStorageClassList>();
    BuildTaskGrid();
    BuildClassGrid();

    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        if (!IsOrg)
            return;
        // A value still in an open cell editor counts as a change too, so both grids are committed
        // and the controls stored before Unsaved is asked.
        rqgTasks->CommitEditor();
        rqgClasses->CommitEditor();
        StoreControls();
        if (!Unsaved())
            return;
        switch (RunMessageBox(QMessageBox::Question,
                              QStringLiteral("There are unsaved changes,\r\nwould you like to save them now?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            // A failed save, or an invalid cell, refuses the change of area and keeps the edits on
            // screen.
            Allow = SaveAll();
            break;
        // Nothing has to be undone here: the change goes ahead and AreaChanged loads the new area
        // over the edits.
        case QMessageBox::No:
            break;
        default:
            Allow = false;
        }
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            AreaChanged();
    };
    // SaveAll has already told the user what went wrong, so the handler only withdraws the result
    // to keep the window open.
    SetClickHandler(btnOK, [this] {
        if (!SaveAll())
            SetModalResult(0);
    });
    // The first load is made by hand, once the grids and handlers are in place.
    AreaChanged();
}

// The rule and class lists are destroyed before the QWidget base deletes the grids, so open
// editors, rows and bindings must drop their objects first.
TIVStorageForm::~TIVStorageForm()
{
    for (TRQGridFrame *g : {rqgTasks, rqgClasses}) {
        g->HideEditor();
        g->Clear();
    }
    TaskBinding->SetList(nullptr);
    ClassBinding->SetList(nullptr);
}

void TIVStorageForm::BuildAreaPanel()
{
    pnlAreaData = new QWidget(pnlMain);
    pnlAreaData->setObjectName(QStringLiteral("pnlAreaData"));
    auto *grid = new QGridLayout(pnlAreaData);
    auto *boxes = new QHBoxLayout;
    const QStringList captions{QStringLiteral("IVR calls"), QStringLiteral("Callback"),
                               QStringLiteral("Campaign"),  QStringLiteral("External calls"),
                               QStringLiteral("Chat"),      QStringLiteral("Email"),
                               QStringLiteral("Outbound SMS")};
    // Captions and names run in the order of the index that Store and SetStore take. A new kind
    // needs an entry at the same place in both lists, because the loop reads StoreCount entries
    // from each.
    const QStringList names{QStringLiteral("chCall"),    QStringLiteral("chCallback"), QStringLiteral("chCampaign"),
                            QStringLiteral("chExtCall"), QStringLiteral("chChat"),     QStringLiteral("chMail"),
                            QStringLiteral("chSMS")};
    for (int i = 0; i < TIVStorageRules::StoreCount; ++i) {
        auto *box = new QCheckBox(captions.at(i), pnlAreaData);
        box->setObjectName(names.at(i));
        boxes->addWidget(box);
        chStore[std::size_t(i)] = box;
    }
    boxes->addStretch(1);
    grid->addLayout(boxes, 0, 0, 1, 4);

    auto *lblDays = new QLabel(QStringLiteral("Days to store data"), pnlAreaData);
    lblDays->setObjectName(QStringLiteral("lblDays"));
    SetHint(lblDays, IvfDataHint);
    sedStdDays = IvfSpin(pnlAreaData, QStringLiteral("sedStdDays"), IvfMaxAreaDays);
    SetHint(sedStdDays, IvfDataHint);
    txtAltTime = new QLabel(pnlAreaData);
    txtAltTime->setObjectName(QStringLiteral("txtAltTime"));
    auto *lblMediaDays = new QLabel(QStringLiteral("Days to store media"), pnlAreaData);
    lblMediaDays->setObjectName(QStringLiteral("lblMediaDays"));
    SetHint(lblMediaDays, IvfMediaHint);
    sedStdMediaDays = IvfSpin(pnlAreaData, QStringLiteral("sedStdMediaDays"), IvfMaxAreaDays);
    SetHint(sedStdMediaDays, IvfMediaHint);
    txtAltMediaTime = new QLabel(pnlAreaData);
    txtAltMediaTime->setObjectName(QStringLiteral("txtAltMediaTime"));
    // Set before OnChange is connected below. Its handler ends in UpdateWarning, which uses FRules
    // and FClasses, and the constructor creates those only after this panel.
    for (TSpinEdit *s : {sedStdDays, sedStdMediaDays})
        s->SetValue(30);
    grid->addWidget(lblDays, 1, 0);
    grid->addWidget(sedStdDays, 1, 1);
    grid->addWidget(txtAltTime, 1, 2);
    grid->addWidget(lblMediaDays, 2, 0);
    grid->addWidget(sedStdMediaDays, 2, 1);
    grid->addWidget(txtAltMediaTime, 2, 2);
    grid->setColumnStretch(2, 1);

    imgWarning = new QLabel(pnlAreaData);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    SetHint(imgWarning, QStringLiteral("Drastically reducing storage times can lead to heavy clean-up jobs in the "
                                       "database.\r\nMake sure you really intend to do this, and are aware of the "
                                       "potential effects.")
                            .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    imgWarning->hide();
    grid->addWidget(imgWarning, 1, 3, 2, 1, Qt::AlignCenter);

    // While typing, a media time that is too long is only marked; the other value is adjusted when
    // the edit is left. With 30 and 30, typing 10 as data days and leaving lowers media to 10,
    // while typing 60 as media days raises data to 60. Adjusting on each keystroke would be wrong,
    // as the "6" of "60" is not yet the value meant.
    for (TSpinEdit *s : {sedStdDays, sedStdMediaDays}) {
        connect(s, &TSpinEdit::OnChange, this, [this, s] { AreaValueChanged(s); });
        connect(s, &QLineEdit::editingFinished, this, [this, s] {
            // Leaving one value: the other follows so that media never outlast the data.
            if (s == sedStdDays && sedStdDays->Value() < sedStdMediaDays->Value())
                sedStdMediaDays->SetValue(sedStdDays->Value());
            else if (s == sedStdMediaDays && sedStdMediaDays->Value() > sedStdDays->Value())
                sedStdDays->SetValue(sedStdMediaDays->Value());
        });
    }
}

// Rows here are existing TTask objects that move between the choice in cbTask and FTaskRows. None
// is created or deleted by the grid: CreateObject fetches the picked one and FreeObject gives it
// back through ReturnTask.
void TIVStorageForm::BuildTaskGrid()
{
    cbTask = new QComboBox(rqgTasks);
    cbTask->setObjectName(QStringLiteral("cbTask"));
    cbTask->hide();
    sedTData = IvfSpin(rqgTasks, QStringLiteral("sedTData"), IvfMaxAreaDays);
    sedTMedia = IvfSpin(rqgTasks, QStringLiteral("sedTMedia"), IvfMaxAreaDays);
    sedTData->hide();
    sedTMedia->hide();

    TaskBinding = new TListEditor(rqgTasks);
    // The blank row's object is the task type picked in the list.
    TaskBinding->CreateObject = [this]() -> TRQObject * {
        // Without a pick the data is empty and the result is null. The items store the pointer as
        // void *, so it must be cast back to TTask *, the type it was stored from.
        return static_cast<TTask *>(cbTask->currentData().value<void *>());
    };
    TaskBinding->FreeObject = [this](TRQObject *Obj) { ReturnTask(static_cast<TTask *>(Obj)); };
    TEditorColumn task = ReadOnlyColumn(QStringLiteral("Task type"), [](const TRQObject &o) { return o.GuiName(); });
    task.Kind = eckText;
    task.Editor = cbTask;
    task.Elastic = 1;
    // The task type of an existing row is fixed; another type means a row of its own.
    task.CanEdit = [](const TRQObject &) { return false; };
    task.Write = [this](TRQObject &o, const QString &) { ChooseTask(IvfTask(o)); };
    TEditorColumn data = IvfDaysColumn(QStringLiteral("Data"), sedTData, IvfMaxAreaDays,
                                       [](const TRQObject &o) { return IvfTask(o).DataStorageDays(); });
    // SetDays works on copies, so a refused adjustment leaves the task untouched. Both values are
    // written back because accepting the adjustment changes both.
    data.Write = [this](TRQObject &o, const QString &v) {
        TTask &t = IvfTask(o);
        int d = t.DataStorageDays(), m = t.MediaStorageDays();
        if (SetDays(rqgTasks, o, 1, true, v.trimmed().toInt(), d, m)) {
            t.SetDataStorageDays(d);
            t.SetMediaStorageDays(m);
        }
    };
    TEditorColumn media = IvfDaysColumn(QStringLiteral("Media"), sedTMedia, IvfMaxAreaDays,
                                        [](const TRQObject &o) { return IvfTask(o).MediaStorageDays(); });
    media.Write = [this](TRQObject &o, const QString &v) {
        TTask &t = IvfTask(o);
        int d = t.DataStorageDays(), m = t.MediaStorageDays();
        if (SetDays(rqgTasks, o, 2, false, v.trimmed().toInt(), d, m)) {
            t.SetDataStorageDays(d);
            t.SetMediaStorageDays(m);
        }
    };
    TaskBinding->SetColumns({task, data, media});
    TaskBinding->SetList(FTaskRows.get());
    TaskBinding->OnChanged = [this] { UpdateWarning(); };
    rqgTasks->AddSuperCaption(IvfGroupCaption(), 1, 2);
    OnlyColumnOnBlankRow(*rqgTasks, 0);

    // Add opens the list of task types on the blank row; a pick there makes the row.
    TAddEvent bindingAdd = rqgTasks->OnAdd();
    // Wraps the binding's own handler, which must be fetched before it is replaced here. With no
    // task types left nothing can be added. A query, or a type already picked, goes to the
    // binding; otherwise the action is cancelled and the list is opened in the last row, the blank
    // one.
    rqgTasks->SetOnAdd([this, bindingAdd](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
        if (cbTask->count() == 0) {
            Action = aaNone;
            return;
        }
        if (Query || cbTask->currentIndex() >= 0) {
            bindingAdd(Sender, ARow, Query, Action);
            return;
        }
        Action = aaNone;
        const int blank = Sender->RowCount() - 1;
        Sender->GoToCell(0, blank);
        if (Sender->isVisible())
            Sender->Edit(0, blank);
    });
    TValueCheckEvent bindingCheck = rqgTasks->OnValueCheck;
    // Each number may be valid alone while the pair is not: data 10 with media 20 marks the media
    // cell. The binding's check runs first and its verdict stays unless it is vsNormal.
    rqgTasks->OnValueCheck = [this, bindingCheck](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (bindingCheck)
            bindingCheck(Sender, ACol, ARow, State);
        const TRQObject *obj = TaskBinding->Object(ARow);
        if (State == vsNormal && obj && ACol == 2 && IvfTask(*obj).DataStorageDays() < IvfTask(*obj).MediaStorageDays())
            State = vsInvalid;
    };
    rqgTasks->OnInfoTip = [this](TRQGridFrame *, int ACol, int ARow, QString &Tip) {
        const TRQObject *obj = TaskBinding->Object(ARow);
        if (!obj || (ACol != 1 && ACol != 2) || IvfTask(*obj).DataStorageDays() <= 7)
            return;
        const TTask &t = IvfTask(*obj);
        Tip = ApproxText(ACol == 1 ? t.DataStorageDays() : t.MediaStorageDays());
        if (ACol == 2 && t.DataStorageDays() < t.MediaStorageDays())
            Tip += QLatin1Char('\n') + IvfMediaTooLong;
    };
}

// Unlike the task grid, this one creates its objects: a blank row becomes a new TIVStorageClass
// for the current area, with both times at 0. Names must be unique within FClasses.
void TIVStorageForm::BuildClassGrid()
{
    edtDBName = new QLineEdit(rqgClasses);
    edtDBName->setObjectName(QStringLiteral("edtDBName"));
    edtDBName->setMaxLength(30);
    // Only ASCII letters, digits and the underscore can be typed into the short name; Rule still
    // checks the finished value.
    KeepTypedChars(edtDBName, [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
    });
    edtGUIName = new QLineEdit(rqgClasses);
    edtGUIName->setObjectName(QStringLiteral("edtGUIName"));
    edtGUIName->setMaxLength(80);
    // Allows printable Latin-1 and leaves out the control ranges, the no-break space (160) and the
    // soft hyphen (173), which cannot be told apart from other text by eye.
    KeepTypedChars(edtGUIName, [](char16_t c) { return (c >= 32 && c <= 126) || (c >= 161 && c <= 255 && c != 173); });
    sedCData = IvfSpin(rqgClasses, QStringLiteral("sedCData"), IvfMaxClassDays);
    sedCMedia = IvfSpin(rqgClasses, QStringLiteral("sedCMedia"), IvfMaxClassDays);
    for (QWidget *w : std::initializer_list<QWidget *>{edtDBName, edtGUIName, sedCData, sedCMedia})
        w->hide();

    ClassBinding = new TListEditor(rqgClasses);
    ClassBinding->CreateObject = [this] {
        return new TIVStorageClass(QString(), AreaFilter->OrgArea(), QString(), 0, 0, true);
    };
    TEditorColumn name = DBNameColumn(QStringLiteral("Short name"));
    name.Editor = edtDBName;
    name.Required = true;
    name.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!TIVStorageClass::ValidDBName(v, Err))
            return false;
        // The row's own object is passed along so that an unchanged name is not reported as its
        // own duplicate.
        if (FClasses->FindName(v, &o)) {
            Err = QStringLiteral("The short name already exists.");
            return false;
        }
        return true;
    };
    name.Write = [this](TRQObject &o, const QString &v) {
        // Must be read before SetDBName, which fills the name. Only the first entry moves on to
        // the Name column; later corrections do not.
        const bool first = o.DBName().isEmpty();
        o.SetDBName(v);
        if (first)
            rqgClasses->EditLater(&o, 1);
    };
    TEditorColumn gui = GuiNameColumn(QStringLiteral("Name"));
    gui.Editor = edtGUIName;
    gui.Required = true;
    gui.Elastic = 1;
    gui.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!o.CheckGuiName(v, Err))
            return false;
        if (FClasses->FindGuiName(v, &o)) {
            Err = QStringLiteral("The name already exists.");
            return false;
        }
        return true;
    };
    TEditorColumn data = IvfDaysColumn(QStringLiteral("Data"), sedCData, IvfMaxClassDays,
                                       [](const TRQObject &o) { return IvfClass(o).DataDays(); });
    // Same scheme as in the task grid: the object is written only when SetDays accepts, and then
    // with both values.
    data.Write = [this](TRQObject &o, const QString &v) {
        TIVStorageClass &c = IvfClass(o);
        int d = c.DataDays(), m = c.MediaDays();
        if (SetDays(rqgClasses, o, 2, true, v.trimmed().toInt(), d, m)) {
            c.SetDataDays(d);
            c.SetMediaDays(m);
        }
    };
    TEditorColumn media = IvfDaysColumn(QStringLiteral("Media"), sedCMedia, IvfMaxClassDays,
                                        [](const TRQObject &o) { return IvfClass(o).MediaDays(); });
    media.Write = [this](TRQObject &o, const QString &v) {
        TIVStorageClass &c = IvfClass(o);
        int d = c.DataDays(), m = c.MediaDays();
        if (SetDays(rqgClasses, o, 3, false, v.trimmed().toInt(), d, m)) {
            c.SetDataDays(d);
            c.SetMediaDays(m);
        }
    };
    ClassBinding->SetColumns({name, gui, data, media});
    ClassBinding->SetList(FClasses.get());
    ClassBinding->OnChanged = [this] { UpdateWarning(); };
    rqgClasses->AddSuperCaption(IvfGroupCaption(), 2, 2);
    OnlyColumnOnBlankRow(*rqgClasses, 0);

    TValueCheckEvent bindingCheck = rqgClasses->OnValueCheck;
    // Adds the rule that media may not exceed data to the binding's check, here on column 3.
    // SaveAll finds such a cell through FindInvalidCell.
    rqgClasses->OnValueCheck = [this, bindingCheck](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (bindingCheck)
            bindingCheck(Sender, ACol, ARow, State);
        const TRQObject *obj = ClassBinding->Object(ARow);
        if (State == vsNormal && obj && ACol == 3 && IvfClass(*obj).DataDays() < IvfClass(*obj).MediaDays())
            State = vsInvalid;
    };
    rqgClasses->OnInfoTip = [this](TRQGridFrame *Sender, int ACol, int ARow, QString &Tip) {
        // Row 0 holds the captions and has no object, so its tips are handled first.
        if (ARow == 0) {
            if (ACol == 2)
                Tip = QStringLiteral("Storage time for the interaction itself");
            else if (ACol == 3)
                Tip = QStringLiteral("Storage time for any media related to the interaction, e.g. recordings, chat "
                                     "history, e-mail contens etc.");
            return;
        }
        const TRQObject *obj = ClassBinding->Object(ARow);
        if (!obj || ACol < 0 || ACol > 3)
            return;
        const QString caption = ClassBinding->Column(ACol).Caption;
        const QString cell = Sender->Cells(ACol, ARow);
        // Only the two name columns produce a line. The tests go from the specific cause to the
        // general one: missing, duplicate, then any other message of the binding. The result is
        // appended, so a tip already present is kept.
        QString line;
        if (cell.trimmed().isEmpty() && ACol < 2)
            line = QStringLiteral("Missing value for %1").arg(caption);
        else if (ACol == 0 && FClasses->FindName(cell, obj))
            line = QStringLiteral("\"%1\" already exists for %2").arg(cell, caption);
        else if (ACol == 1 && FClasses->FindGuiName(cell, obj))
            line = QStringLiteral("\"%1\" already exists for %2").arg(cell, caption);
        else if (ACol < 2 && !ClassBinding->CellMessage(ACol, ARow).isEmpty())
            line = QStringLiteral("Invalid value for %1").arg(caption);
        if (!line.isEmpty())
            Tip = Tip.isEmpty() ? line : Tip + QLatin1Char('\n') + line;
    };
}

// The unit depends on the length of the month and year that Today falls in. With 30 and 365 days,
// 10 gives "≈1.4 weeks", 45 gives "≈1.5 months" and 730 gives "≈2.0 years". In a February of 28
// days, 30 days are already "≈1.1 months". Up to 6 days the text is empty. Today is a parameter,
// so the result is the same for the same arguments.
QString IVStorageApproxText(int Days, const QDate &Today)
{
    if (Days <= 6)
        return QString();
    const QDate &today = Today;
    const int month = today.daysInMonth();
    const int year = today.daysInYear();
    double value = 0;
    QString unit;
    if (Days < month) {
        value = Days / 7.0;
        unit = QStringLiteral("weeks");
    } else if (Days < year) {
        value = double(Days) / month;
        unit = QStringLiteral("months");
    } else {
        value = double(Days) / year;
        unit = QStringLiteral("years");
    }
    return QStringLiteral("≈%1 %2").arg(QString::number(value, 'f', 1), unit);
}

// Runs on each change of an area value. It refreshes only the text beside that edit, but the check
// of both values, since either one can break or restore the rule.
void TIVStorageForm::AreaValueChanged(TSpinEdit *Edit)
{
    (Edit == sedStdDays ? txtAltTime : txtAltMediaTime)->setText(ApproxText(Edit->Value()));
    CheckMediaDays();
}

// Only marks the media edit and swaps its hint; no value is changed here. Equal times are allowed.
void TIVStorageForm::CheckMediaDays()
{
    const bool tooLong = sedStdDays->Value() < sedStdMediaDays->Value();
    if (SetErrorColor(sedStdMediaDays, tooLong))
        SetHint(sedStdMediaDays, tooLong ? IvfMediaTooLong : IvfMediaHint);
    UpdateWarning();
}

// Takes the strongest reduction among the area's two values, the changed task types and the
// changed classes, not their sum. One class cut from 100 to 50 days gives 127, and a smaller cut
// elsewhere does not add to it.
void TIVStorageForm::UpdateWarning()
{
    // While FillGrids runs, controls and lists are only partly filled, and comparing them would
    // show a false warning.
    if (FLoading)
        return;
    int opacity = std::max(IvfOpacity(FRules->StoredDataDays(), sedStdDays->Value()),
                           IvfOpacity(FRules->StoredMediaDays(), sedStdMediaDays->Value()));
    TTaskList &tasks = FRules->Tasks();
    for (int i = 0; i < tasks.Count(); ++i) {
        const TTask *t = tasks.GetItem(i);
        // Unchanged objects have no reduction, and new ones have no stored time to be reduced
        // from.
        if (t->IsSaved() || t->IsNew())
            continue;
        opacity = std::max({opacity, IvfOpacity(t->LoadedDataStorageDays(), t->DataStorageDays()),
                            IvfOpacity(t->LoadedMediaStorageDays(), t->MediaStorageDays())});
    }
    for (int i = 0; i < FClasses->Count(); ++i) {
        const TIVStorageClass *c = FClasses->GetItem(i);
        if (c->IsSaved() || c->IsNew())
            continue;
        opacity = std::max({opacity, IvfOpacity(c->StoredDataDays(), c->DataDays()),
                            IvfOpacity(c->StoredMediaDays(), c->MediaDays())});
    }
    FWarningOpacity = opacity;
    if (opacity == 0) {
        imgWarning->hide();
        return;
    }
    // The warning picture over the form's colour, as opaque as the reduction is large.
    const QPixmap picture = style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32);
    // Drawn on a background in the window colour, so that a partly opaque picture looks faded.
    QPixmap shown(picture.size());
    shown.fill(palette().color(QPalette::Window));
    QPainter painter(&shown);
    painter.setOpacity(opacity / 255.0);
    painter.drawPixmap(0, 0, picture);
    // Painting has to be finished before the label takes the pixmap.
    painter.end();
    imgWarning->setPixmap(shown);
    imgWarning->show();
}

// Puts Value into Data or Media and keeps media no longer than data. With data 30 and media 20,
// typing 10 as data asks the user: OK sets both to 10, Cancel returns false, changes neither and
// reopens the cell. Typing 25 as data asks nothing and leaves media at 20. Callers must store both
// values, and only after true.
bool TIVStorageForm::SetDays(TRQGridFrame *Grid, TRQObject &Obj, int Col, bool IsData, int Value, int &Data,
                             int &Media)
{
    const bool isData = IsData;
    if (isData ? Value < Media : Value > Data) {
        const QString question =
            isData ? QStringLiteral("The value is smaller than the media storage time, which is not allowed. "
                                    "Adjust the media time accordingly?")
                   : QStringLiteral("The value is larger than the data storage time, which is not allowed. "
                                    "Adjust the data time accordingly?");
        if (RunMessageBox(QMessageBox::Question, question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) !=
            QMessageBox::Ok) {
            Grid->EditLater(&Obj, Col);
            return false;
        }
        Data = Media = Value;
        return true;
    }
    (isData ? Data : Media) = Value;
    return true;
}

// Turns a picked task type into a new exception. Missing times start from the area's current spin
// edits, even if those are not saved yet: with -1 stored and 30 in the edit, the row starts at 30.
void TIVStorageForm::ChooseTask(TTask &Task)
{
    if (Task.DataStorageDays() <= 0)
        Task.SetDataStorageDays(sedStdDays->Value());
    if (Task.MediaStorageDays() <= 0)
        Task.SetMediaStorageDays(sedStdMediaDays->Value());
    // Marked as new, the task stays a row in FillTaskChoice and is left out of UpdateWarning.
    Task.SetNew();
    const int index = cbTask->findData(QVariant::fromValue<void *>(&Task));
    // Each type can have one exception, so it leaves the choice.
    if (index >= 0)
        cbTask->removeItem(index);
    cbTask->setCurrentIndex(-1);
    // The blank row is offered only while there is something left to pick.
    rqgTasks->SetBlankRow(cbTask->count() > 0);
}

void TIVStorageForm::ReturnTask(TTask *Task)
{
    // A new exception taken away again: the task type is as it was stored and offered again.
    Task->SetDataStorageDays(Task->LoadedDataStorageDays());
    Task->SetMediaStorageDays(Task->LoadedMediaStorageDays());
    // Comes after the setters, so that putting the loaded days back does not leave the task
    // counted as changed.
    Task->SetSaved();
    cbTask->addItem(Task->GuiName(), QVariant::fromValue<void *>(Task));
    cbTask->model()->sort(0);
    // A combo box selects its first item when one is added while it is empty. The Add handler
    // would take that for a pick, so the selection is cleared.
    cbTask->setCurrentIndex(-1);
    rqgTasks->SetBlankRow(true);
}

// Splits the tasks of FRules between the choice and the rows. A task without a data time goes into
// cbTask, unless it is new; the others become exceptions in FTaskRows. Both targets are emptied
// first, as the old pointers may belong to an earlier load.
void TIVStorageForm::FillTaskChoice()
{
    cbTask->clear();
    FTaskRows->Clear();
    TTaskList &tasks = FRules->Tasks();
    for (int i = 0; i < tasks.Count(); ++i) {
        TTask *t = tasks.GetItem(i);
        if (t->DataStorageDays() < 0 && !t->IsNew()) {
            cbTask->addItem(t->GuiName(), QVariant::fromValue<void *>(t));
        } else {
            FTaskRows->Add(t);
        }
    }
    cbTask->model()->sort(0);
    // Filling the empty box selected an item; without this reset, Add would create a row nobody
    // picked.
    cbTask->setCurrentIndex(-1);
    rqgTasks->SetBlankRow(cbTask->count() > 0);
}

// Copies the loaded or just saved state into all controls. It runs after AreaChanged has loaded
// and after a successful SaveAll, so the rows and the warning start again from the stored values.
void TIVStorageForm::FillGrids()
{
    // Setting the values can trigger AreaValueChanged, so the warning is held back until the end,
    // where CheckMediaDays updates it once.
    FLoading = true;
    for (int i = 0; i < TIVStorageRules::StoreCount; ++i)
        chStore[std::size_t(i)]->setChecked(FRules->Store(i));
    sedStdDays->SetValue(FRules->DataDays());
    sedStdMediaDays->SetValue(FRules->MediaDays());
    // Set directly, so that the texts are right even when a value stays the same and no change is
    // reported.
    txtAltTime->setText(ApproxText(sedStdDays->Value()));
    txtAltMediaTime->setText(ApproxText(sedStdMediaDays->Value()));
    FillTaskChoice();
    // Classes the server deleted leave the list.
    for (int i = FClasses->Count() - 1; i >= 0; --i)
        if (TIVStorageClass *c = FClasses->GetItem(i); c->IsRemoved()) {
            FClasses->Remove(c);
            delete c;
        }
    for (auto [grid, binding] : {std::pair{rqgTasks, TaskBinding}, std::pair{rqgClasses, ClassBinding}}) {
        grid->BeginUpdate();
        // Has to follow FillTaskChoice, which decides the tasks in FTaskRows, and the clean-up of
        // FClasses, so that no row shows a deleted class.
        binding->Fill(true);
        grid->EndUpdate(true);
        grid->FitColumns(true, true);
        // The two day columns as wide as the caption above them.
        const int first = grid == rqgTasks ? 1 : 2;
        // The missing width is split in halves, rounded up: with 151 needed and 100 there, each
        // column grows by (51 + 1) / 2 = 26, to 152 in total.
        const int need = grid->fontMetrics().horizontalAdvance(IvfGroupCaption()) + 24;
        const int have = grid->ColWidth(first) + grid->ColWidth(first + 1);
        if (have < need)
            for (int c = first; c <= first + 1; ++c)
                grid->SetColWidth(c, grid->ColWidth(c) + (need - have + 1) / 2);
    }
    FLoading = false;
    // Only now, with FLoading false again, does this reach the warning.
    CheckMediaDays();
}

// Loads the rules and classes of the area now chosen. Area values and task exceptions can be
// edited only when the user has the area with all its sub areas. Without an area nothing is read,
// but the controls are still filled from FRules and FClasses.
void TIVStorageForm::AreaChanged()
{
    TOrgArea *area = AreaFilter->OrgArea();
    const bool whole = area && area->AllSubAreas();
    pnlAreaData->setEnabled(whole);
    rqgTasks->setEnabled(whole);
    // Grids and choice hold plain pointers to the objects about to be reloaded, so they are
    // emptied first.
    for (TRQGridFrame *g : {rqgTasks, rqgClasses}) {
        g->HideEditor();
        g->Clear();
    }
    cbTask->clear();
    FTaskRows->Clear();
    if (area)
        area->ClearSubAreaObjects(false);
    FRules->SetOrgArea(area);
    if (area) {
        try {
            std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
            if (!batch)
                throw ERQException(QStringLiteral("TIVStorageForm"), QStringLiteral("AreaChanged"),
                                   QStringLiteral("No server connection for batch calls!"));
            // Both loads only add their calls to the batch; the results are there after Execute.
            FRules->LoadInto(batch.get());
            FClasses->LoadFromDB(area, batch.get());
            batch->Execute(bmBundle, true);
            // A parameter the server does not have keeps its empty value; any other failed read is shown.
            for (int i = 0; i < batch->Count(); ++i) {
                const IBatchCall *call = batch->GetItem(i);
                if (call->Succeeded() || call->Name() == QLatin1String("ParamGetByName"))
                    continue;
                RunMessageBox(QMessageBox::Critical,
                              call->ErrorText().isEmpty() ? QStringLiteral("%1: %2").arg(call->Name()).arg(call->ResultCode())
                                                          : call->ErrorText(),
                              QMessageBox::Ok, QMessageBox::Ok);
                // One message is enough: the first failed read ends the loop.
                break;
            }
        } catch (const std::exception &e) {
            RunMessageBox(QMessageBox::Critical, GetExceptionMessage(e), QMessageBox::Ok, QMessageBox::Ok);
        }
    }
    // Also runs after an error or without an area, before FillGrids reads the rules.
    FRules->LoadDone();
    FillGrids();
}

// Counterpart of the first part of FillGrids. Until it has run, FRules does not know of edits in
// the check boxes and the two area edits, and HasChanges would miss them.
void TIVStorageForm::StoreControls()
{
    for (int i = 0; i < TIVStorageRules::StoreCount; ++i)
        FRules->SetStore(i, chStore[std::size_t(i)]->isChecked());
    FRules->SetDataDays(sedStdDays->Value());
    FRules->SetMediaDays(sedStdMediaDays->Value());
}

bool TIVStorageForm::Unsaved() const
{
    if (FRules->HasChanges())
        return true;
    // New, changed and deleted classes count alike. Those already removed on the server are left
    // out, as they only wait for FillGrids to drop them.
    for (int i = 0; i < FClasses->Count(); ++i)
        if (!FClasses->GetItem(i)->IsSaved() && !FClasses->GetItem(i)->IsRemoved())
            return true;
    return false;
}

// Returns true when everything is stored or there was nothing to store, and false with the window
// unchanged after telling the user why. Callers use the result to keep the area or the window.
bool TIVStorageForm::SaveAll()
{
    rqgTasks->CommitEditor();
    rqgClasses->CommitEditor();
    StoreControls();
    if (!Unsaved())
        return true;
    for (auto [grid, binding] : {std::pair{rqgTasks, TaskBinding}, std::pair{rqgClasses, ClassBinding}}) {
        bool found = false;
        int col = -1, row = -1;
        // Task types are checked before classes, and only the first invalid cell is reported; its
        // tab is then brought to the front.
        grid->FindInvalidCell(found, col, row);
        if (!found)
            continue;
        // The binding has no message for a pair that breaks only the media rule, so that text is
        // used when it returns an empty one.
        const QString msg = binding->CellMessage(col, row);
        RunMessageBox(QMessageBox::Warning, msg.isEmpty() ? IvfMediaTooLong : msg, QMessageBox::Ok, QMessageBox::Ok);
        pcExceptions->setCurrentWidget(grid);
        grid->GoToCell(col, row);
        return false;
    }
    try {
        FRules->SaveAllToDB(FClasses.get());
    } catch (const std::exception &e) {
        // The lists are not reloaded, so the user's edits stay for another try; the rows are only
        // shown afresh.
        TaskBinding->Refresh();
        ClassBinding->Refresh();
        RunMessageBox(QMessageBox::NoIcon,
                      QStringLiteral("The change could not be saved because: %1").arg(GetExceptionMessage(e)),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // Drops classes deleted by the save and measures the warning against the new stored times.
    FillGrids();
    return true;
}
