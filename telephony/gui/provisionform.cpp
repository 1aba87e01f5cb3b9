/*
 * Makes new organisation areas from a template and tries failed ones again, with a details panel
 * for one record and a log grid that unfolds on the left. Both views work on the records in FList,
 * and FCurrent is the one the panel shows. Typed text passes through DetailLeft or GridEditLeft
 * into the record, after which RefreshRow, UpdateColours and UpdateButtons bring the views up to
 * date. Provision saves one record and reports the outcome, and OK reaches it through done and
 * ProvisionAll. FShowing is raised while code moves the grid's selection, so that the selection
 * handler does not call ShowRecord in between.
 */
#include "provisionform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/rqobject.h"
#include "base/textutils.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/core/phonesyntax.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/phoneedit.h"
#include "telephony/provision.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// What the window keeps between showings beyond the base data: written in GetFormData and taken
// back in SetFormData.
class TProvisionFormData : public TFormData
{
public:
    // One width per grid column, in column order; an empty list means none were kept, and FillGrid
    // then fits the columns itself.
    QList<int> Widths;
    int ButtonBar = gbmClosed;
    // Zero in either wide measure means the administrator never sized the wide window, so SetWide
    // works its width out from the columns.
    int WideWidth = 0;
    int WideHeight = 0;
};

bool NameChar(char16_t c)
{
    // The gaps leave out the control characters, the no-break space (160) and the soft hyphen
    // (173), which would be invisible in a name. SwitchChar differs from this set in admitting
    // 173.
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 172) || (c >= 174 && c <= 255);
}
bool UrlChar(char16_t c)
{
    // Capital letters are refused here, so a name that still holds one is invalid; the edits let
    // capitals through and lower them themselves.
    return (c >= u'0' && c <= u'9') || c == u'_' || (c >= u'a' && c <= u'z');
}
bool DomainChar(char16_t c)
{
    return c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool SwitchChar(char16_t c)
{
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 255);
}
bool AllOf(const QString &Text, bool (*Ok)(char16_t))
{
    // An empty text passes, which is why the callers test for emptiness first and report it as
    // missing.
    for (QChar c : Text)
        if (!Ok(c.unicode()))
            return false;
    return true;
}

} // namespace

// Missing and invalid are told apart for the grid, which marks them differently; the details panel
// paints both in the same colour. The name is judged untrimmed, unlike the URL name and the switch
// domain.
TProvisionForm::TFieldState TProvisionForm::NameState(const QString &Text)
{
    if (Text.isEmpty())
        return fsMissing;
    return Text.size() <= 30 && TRQObject::ValidGuiName(Text) ? fsValid : fsInvalid;
}

TProvisionForm::TFieldState TProvisionForm::UrlNameState(const QString &Text)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return fsMissing;
    // The length is that of the trimmed text, so 80 characters with a blank on either side still
    // pass.
    return t.size() <= 80 && AllOf(t, UrlChar) ? fsValid : fsInvalid;
}

TProvisionForm::TFieldState TProvisionForm::DomainState(const QString &Text)
{
    if (Text.isEmpty())
        return fsMissing;
    return TProvision::ValidDomain(Text) ? fsValid : fsInvalid;
}

TProvisionForm::TFieldState TProvisionForm::SwitchIdState(const QString &Text)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return fsMissing;
    return t.size() <= 80 && AllOf(t, SwitchChar) ? fsValid : fsInvalid;
}

TProvisionForm::TFieldState TProvisionForm::AccessNumState(const QString &Text, bool Required)
{
    // Only an empty second number is acceptable: with Required false it is valid, with Required
    // true it is missing. A number that is present must be canonical in either case.
    if (Text.isEmpty())
        return Required ? fsMissing : fsValid;
    return IsCanonicalPhoneNumber(Text) ? fsValid : fsInvalid;
}

// Judges what the record holds, not what the edits show, so text that has not been taken over yet
// does not count. The second access number may be empty; a null record is not valid.
bool TProvisionForm::RecordValid(const TProvision *R)
{
    return R && NameState(R->GuiName()) == fsValid && UrlNameState(R->CompanyUrlName()) == fsValid &&
           DomainState(R->CompanyDomain()) == fsValid && SwitchIdState(R->SwitchCustomerId()) == fsValid &&
           AccessNumState(R->GetAccessNum(0), true) == fsValid && AccessNumState(R->GetAccessNum(1), false) == fsValid;
}

QString TProvisionForm::ResultText(const TProvision *R)
{
    if (!R)
        return QString();
    // Completion is tested first because a complete record has a completed step too and would
    // otherwise be reported as failed.
    if (R->Complete())
        return QStringLiteral("Successful provisioning of \"%1\".").arg(R->GuiName());
    // The step that failed is the one after the last completed: with CompletedStep 2 the text says
    // step 3. Step 0 has its own text below, as nothing exists yet.
    if (R->CompletedStep() != 0)
        return QStringLiteral("Fail during step %1: \"%2\"").arg(R->CompletedStep() + 1).arg(R->LastErrorMessage());
    return QStringLiteral("Early fail - nothing has been created yet. Please revise your data and try again.\r\n"
                          "Error \"%1\".")
        .arg(R->LastErrorMessage());
}

// The texts stand in the order of the grid's columns, so a column added or moved in BuildGrid must
// be moved here as well.
QStringList TProvisionForm::RowTexts(const TProvision *R) const
{
    QString state;
    if (R->CompletedStep() > 0)
        state = QString::number(R->CompletedStep());
    // An exclamation mark flags an error or a record stopped part way. Completed step 3 without
    // completion gives "3!", an error before the first step gives "!" alone, and a complete record
    // without an error shows just its step.
    if (!R->LastErrorMessage().isEmpty() || (!R->Complete() && R->CompletedStep() > 0))
        state += QLatin1Char('!');
    QString when;
    // A record that was never attempted has no time, and its cell stays empty instead of showing
    // the zero date.
    if (R->LastAttempt() > 0)
        when = QLocale().toString(DateTimeToQDateTime(R->LastAttempt()), QLocale::ShortFormat);
    return {state,
            when,
            R->Template() ? R->Template()->GuiName() : QString(),
            R->GuiName(),
            R->DBName(),
            R->CompanyUrlName(),
            R->CompanyDomain(),
            R->SwitchCustomerId(),
            R->GetAccessNum(0),
            R->GetAccessNum(1)};
}

TProvisionForm::TProvisionForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ProvisionForm"));
    setWindowTitle(QStringLiteral("Provisioning"));
    auto *layout = new QHBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    FLogPanel = new QWidget(pnlMain);
    auto *logLayout = new QVBoxLayout(FLogPanel);
    logLayout->setContentsMargins(0, 0, 0, 0);
    rqgItems = new TRQGridFrame(FLogPanel);
    rqgItems->SetShowObjectState(true);
    rqgItems->setObjectName(QStringLiteral("rqgItems"));
    logLayout->addWidget(rqgItems);
    pnlShowItems = new QPushButton(pnlMain);
    pnlShowItems->setObjectName(QStringLiteral("pnlShowItems"));
    pnlShowItems->setFlat(true);
    pnlShowItems->setFixedWidth(12);
    pnlShowItems->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(pnlShowItems, &QPushButton::clicked, this, [this] { SetWide(!FWide); });
    pnlDetails = new QWidget(pnlMain);
    pnlDetails->setObjectName(QStringLiteral("pnlDetails"));
    pnlDetails->setMinimumWidth(328);
    layout->addWidget(FLogPanel, 1);
    layout->addWidget(pnlShowItems);
    layout->addWidget(pnlDetails);
    // The details come first: BuildGrid copies its template choices from cbTemplate, and FillGrid
    // ends in ShowRecord, which needs the edits and buttons of both.
    BuildDetails();
    BuildGrid();
    btnOK->setEnabled(false);
    FList = new TProvisionList;
    try {
        FList->LoadFromDB();
    } catch (const ERQException &) {
        // Shown by the reader's log; the window still makes new areas.
    }
    FillGrid();
    // The narrow width the details need, the log hidden (its least width is no part of it).
    SetWide(false);
    FNarrowWidth = std::max(FNarrowWidth, minimumSizeHint().width());
    resize(FNarrowWidth, 340);
}

TProvisionForm::~TProvisionForm()
{
    // The grid's rows refer to the records in FList, so the editor and the rows go before the list
    // is deleted.
    rqgItems->HideEditor();
    rqgItems->Clear();
    delete FList;
    // A new area is offered by the other windows from now on.
    ModelSession().ReloadAreas();
}

void TProvisionForm::BuildDetails()
{
    auto *form = new QFormLayout(pnlDetails);
    cbTemplate = new QComboBox(pnlDetails);
    cbTemplate->setObjectName(QStringLiteral("cbTemplate"));
    // Areas without a database name are left out as templates. The area's pointer is kept as the
    // item's data, and the box is later searched by that pointer and not by its text.
    for (TRQObject *o : ModelSession().GetAccessibleAreas())
        if (auto *area = dynamic_cast<TOrgArea *>(o); area && !area->DBName().isEmpty())
            cbTemplate->addItem(area->GuiName(), QVariant::fromValue<void *>(area));
    cbTemplate->setCurrentIndex(-1);
    lblTemplate = new QLabel(QStringLiteral("Template organisation area"), pnlDetails);
    form->addRow(lblTemplate, cbTemplate);
    // The activated signal comes from the user's choice alone, so ShowRecord can set the box's
    // index without making or changing a record.
    connect(cbTemplate, QOverload<int>::of(&QComboBox::activated), this,
            [this] { TemplateChosen(ChosenTemplate(cbTemplate), false); });
    // Makes one labelled edit, stores it in the member passed by reference and returns its label.
    // Leaving the edit or pressing Enter hands its text to DetailLeft.
    const auto edit = [&](QLineEdit *&e, const char *name, const QString &label, int max, const QString &hint = {}) {
        e = new QLineEdit(pnlDetails);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(max);
        auto *l = new QLabel(label, pnlDetails);
        if (!hint.isEmpty()) {
            SetHint(l, hint);
            SetHint(e, hint);
        }
        form->addRow(l, e);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { DetailLeft(e); });
        return l;
    };
    edit(edtGuiName, "edtGuiName", QStringLiteral("Organisation area"), 30);
    edit(edtURLName, "edtURLName", QStringLiteral("Company name in URL:s"), 80);
    edit(edtDomain, "edtDomain", QStringLiteral("Internet domain"), 80, QStringLiteral("The Internet domain name for the company"));
    edit(edtSwitchId, "edtSwitchId", QStringLiteral("Switch domain"), 80,
         QStringLiteral("The company name to use in the product family's services"));
    edit(edtAccessNum1, "edtAccessNum1", QStringLiteral("Access number 1"), 80);
    lblAccessNum2 = edit(edtAccessNum2, "edtAccessNum2", QStringLiteral("Access number 2"), 80);
    KeepTypedChars(edtGuiName, NameChar, true, [this](const QString &) { UpdateColours(); UpdateButtons(); });
    // Capitals are let through the filter and then lowered, so typing "Acme" gives "acme" instead
    // of dropping the A.
    KeepTypedChars(edtURLName, [](char16_t c) { return UrlChar(c) || (c >= u'A' && c <= u'Z'); }, true,
                   [this](const QString &Kept) {
                       const QString lower = Kept.toLower();
                       if (lower != Kept) {
                           // Replacing the text moves the cursor to the end, so its place is put
                           // back; lowering these letters does not change the length.
                           const int pos = edtURLName->cursorPosition();
                           edtURLName->setText(lower);
                           edtURLName->setCursorPosition(pos);
                       }
                       // Setting the text clears the edit's modified flag, by which DetailLeft
                       // decides whether there is anything to store, so the record takes the
                       // lowered name at once.
                       if (FCurrent)
                           FCurrent->SetCompanyUrlName(lower);
                       UpdateColours();
                       UpdateButtons();
                   });
    KeepTypedChars(edtDomain, DomainChar, true, [this](const QString &Kept) {
        if (Kept.contains(QLatin1String(".."))) {
            QString t = Kept;
            // One pass is not enough for longer runs: "a...b" becomes "a..b" first and "a.b" on
            // the second pass.
            while (t.contains(QLatin1String("..")))
                t.replace(QLatin1String(".."), QLatin1String("."));
            const int pos = edtDomain->cursorPosition();
            edtDomain->setText(t);
            // The text has become shorter, so the old cursor place is held to its new end.
            edtDomain->setCursorPosition(std::min<int>(pos, int(t.size())));
            Beep();
        }
        UpdateColours();
        UpdateButtons();
    });
    KeepTypedChars(edtSwitchId, SwitchChar, true, [this](const QString &) { UpdateColours(); UpdateButtons(); });
    for (QLineEdit *e : {edtAccessNum1, edtAccessNum2})
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            FilterPhoneEdit(e, true);
            UpdateColours();
            UpdateButtons();
        });
    auto *buttons = new QHBoxLayout;
    btnCreate = new QPushButton(QStringLiteral("Create"), pnlDetails);
    btnCreate->setObjectName(QStringLiteral("btnCreate"));
    SetHint(btnCreate, QStringLiteral("Create a new customer using the settings above"));
    btnRetry = new QPushButton(QStringLiteral("Retry"), pnlDetails);
    btnRetry->setObjectName(QStringLiteral("btnRetry"));
    SetHint(btnRetry, QStringLiteral("Try to provision this customer again"));
    imgErr = new QLabel(pnlDetails);
    imgErr->setObjectName(QStringLiteral("imgErr"));
    imgErr->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    buttons->addWidget(imgErr);
    buttons->addStretch(1);
    buttons->addWidget(btnCreate);
    buttons->addWidget(btnRetry);
    form->addRow(buttons);
    for (QPushButton *b : {btnCreate, btnRetry})
        connect(b, &QPushButton::clicked, this, [this, b] {
            // Moving the focus ends editing in the field the user was in. The calls below then
            // take over whatever is still marked as modified, so the record is up to date before
            // it is saved; a field already taken over is passed by.
            b->setFocus();
            DetailLeft(edtGuiName);
            for (QLineEdit *e : {edtURLName, edtDomain, edtSwitchId, edtAccessNum1, edtAccessNum2})
                DetailLeft(e);
            if (FCurrent)
                Provision(FCurrent, b == btnRetry);
        });
}

void TProvisionForm::BuildGrid()
{
    TRQGridFrame *g = rqgItems;
    g->SetColCount(pcCount);
    g->SetCaptions({QStringLiteral("State"), QStringLiteral("Time"), QStringLiteral("Template"), QStringLiteral("Name"),
                    QStringLiteral("Short name"), QStringLiteral("Company name in URL:s"),
                    QStringLiteral("Internet domain"), QStringLiteral("Switch"), QStringLiteral("1"),
                    QStringLiteral("2")});
    g->AddColumnGroup(QStringLiteral("Organisation area"), pcTemplate, 3);
    g->AddColumnGroup(QStringLiteral("Company names"), pcUrlName, 3);
    g->AddColumnGroup(QStringLiteral("Access numbers"), pcAccess1, 2);
    cbGridTemplate = new QComboBox(this);
    cbGridTemplate->setObjectName(QStringLiteral("cbGridTemplate"));
    // Both boxes hold the same pointers in the same order, so an area picked in the grid can be
    // found again in the details box.
    for (int i = 0; i < cbTemplate->count(); ++i)
        cbGridTemplate->addItem(cbTemplate->itemText(i), cbTemplate->itemData(i));
    const auto gridEdit = [this](QLineEdit *&e, const char *name) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(80);
        e->hide();
    };
    gridEdit(edtGridGuiName, "edtGridGuiName");
    gridEdit(edtGridURLName, "edtGridURLName");
    gridEdit(edtGridDomain, "edtGridDomain");
    gridEdit(edtGridSwitchId, "edtGridSwitchId");
    gridEdit(edtGridAccess1, "edtGridAccess1");
    gridEdit(edtGridAccess2, "edtGridAccess2");
    cbGridTemplate->hide();
    edtGridGuiName->setMaxLength(30);
    KeepTypedChars(edtGridGuiName, NameChar, true);
    KeepTypedChars(edtGridURLName, [](char16_t c) { return UrlChar(c) || (c >= u'A' && c <= u'Z'); }, true,
                   [this](const QString &Kept) {
                       // Setting the text does not raise textEdited, so lowering the name here
                       // does not start another round of edit handling.
                       if (Kept.toLower() != Kept)
                           edtGridURLName->setText(Kept.toLower());
                   });
    KeepTypedChars(edtGridDomain, DomainChar, true);
    KeepTypedChars(edtGridSwitchId, SwitchChar, true);
    for (QLineEdit *e : {edtGridAccess1, edtGridAccess2})
        connect(e, &QLineEdit::textEdited, this, [e] { FilterPhoneEdit(e, true); });
    g->SetControl(pcTemplate, cbGridTemplate);
    g->SetControl(pcName, edtGridGuiName);
    g->SetControl(pcUrlName, edtGridURLName);
    g->SetControl(pcDomain, edtGridDomain);
    g->SetControl(pcSwitch, edtGridSwitchId);
    g->SetControl(pcAccess1, edtGridAccess1);
    g->SetControl(pcAccess2, edtGridAccess2);
    g->SetElastic(pcAccess2, 1);
    g->SetEmptyEnding(true);
    g->SetButtons(gbAdd | gbDel);
    g->SetButtonsMode(gbmClosed);
    // The grid first asks with Query set and is told that adding is possible. On the real call the
    // handler only opens the template cell of the last row; the record itself is made in
    // TemplateChosen once a template is picked.
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = Query ? aaAdd : aaNone;
        if (!Query) {
            Sender->GoToCell(pcTemplate, Sender->RowCount() - 1);
            Sender->Edit(pcTemplate, Sender->RowCount() - 1);
        }
    });
    g->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        TProvision *r = RecordOfRow(ARow);
        // Only records that were never stored can be removed; the others are the log of what was
        // attempted.
        Action = r && r->IsNew() ? daFree : daNone;
        if (Query || Action == daNone)
            return;
        // FCurrent must let go of the record before it is freed, since the row handling below can
        // lead to code that reads it.
        if (r == FCurrent)
            FCurrent = nullptr;
        Sender->HideEditor();
        // The record is taken out of the list, then out of the grid, and only then deleted, so
        // neither is left holding a dead pointer.
        FList->ExtractByIndex(FList->IndexOfObject(r));
        Sender->DeleteRow(ARow);
        delete r;
        // The row and the record are gone already, so the grid is told to do nothing more.
        Action = daNone;
        ShowRecord(RecordOfRow(Sender->Row()));
    });
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &Can) { Can = CanEdit(ACol, ARow); });
    // Marks cells by the same rules as the details panel, reading the record. Rows without a
    // record and columns without a rule stay normal. EditNextInvalid calls this handler too, to
    // find the next cell to open.
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        const TProvision *r = RecordOfRow(ARow);
        State = vsNormal;
        if (!r)
            return;
        TFieldState s = fsValid;
        switch (ACol) {
        case pcName: s = NameState(r->GuiName()); break;
        case pcUrlName: s = UrlNameState(r->CompanyUrlName()); break;
        case pcDomain: s = DomainState(r->CompanyDomain()); break;
        case pcSwitch: s = SwitchIdState(r->SwitchCustomerId()); break;
        case pcAccess1: s = AccessNumState(r->GetAccessNum(0), true); break;
        case pcAccess2: s = AccessNumState(r->GetAccessNum(1), false); break;
        default: break;
        }
        State = s == fsMissing ? vsMissing : s == fsInvalid ? vsInvalid : vsNormal;
    };
    g->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        if (ACol == pcState)
            if (const TProvision *r = RecordOfRow(ARow))
                Info.HintStr = ResultText(r);
    };
    g->OnSelChanged = [this](TRQGridFrame *Sender) {
        // While FShowing is set the selection is being moved by code that shows the right record
        // itself.
        if (!FShowing)
            ShowRecord(RecordOfRow(Sender->Row()));
    };
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal,
                              TValueState) { GridEditLeft(ACol, ARow, OldVal, NewVal); };
}

void TProvisionForm::FillGrid()
{
    // Adding and clearing rows can change the selection, which must not load records into the
    // details halfway through.
    FShowing = true;
    rqgItems->BeginUpdate();
    rqgItems->Clear();
    for (int i = 0; FList && i < FList->Count(); ++i)
        rqgItems->AddRow(FList->GetItem(i), RowTexts(FList->GetItem(i)));
    rqgItems->EndUpdate(true);
    if (!FWidthsKept)
        rqgItems->FitColumns(true, true);
    else
        rqgItems->WidenColumnsToFit(); // kept widths grow to rows the log has since
    FShowing = false;
    // The newest row is brought into view, but the details are emptied right after, so the window
    // is ready for a new area with no record current.
    if (FList && FList->Count() > 0)
        rqgItems->SelectRow(rqgItems->RowCount() - 1);
    ShowRecord(nullptr);
}

void TProvisionForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and do
    // not read the log again. Nor is it read while a record is current, as the details still refer
    // to it.
    if (!Event->spontaneous() && FList && !FCurrent) {
        try {
            FList->LoadFromDB();
        } catch (const ERQException &) {
        }
        FillGrid();
    }
}

TProvision *TProvisionForm::RecordOfRow(int Row) const
{
    // Heading rows and rows outside the grid have no record, and a row without an object gives
    // null as well; callers must be ready for that.
    if (Row < TRQGridFrame::FixedRows() || Row >= rqgItems->RowCount())
        return nullptr;
    return dynamic_cast<TProvision *>(rqgItems->RQObjects(Row));
}

// R must not be null: a row without a record would compare equal to it and be returned.
int TProvisionForm::RowOf(const TProvision *R) const
{
    for (int r = TRQGridFrame::FixedRows(); r < rqgItems->RowCount(); ++r)
        if (RecordOfRow(r) == R)
            return r;
    return -1;
}

void TProvisionForm::RefreshRow(const TProvision *R)
{
    const int row = RowOf(R);
    if (row < 0)
        return;
    rqgItems->SetRowCells(row, RowTexts(R));
    rqgItems->InvalidateRow(row);
}

// A row without a record offers only its template, as choosing one is what makes the record.
// Stored records are read-only in the grid; their fields can still be changed in the details while
// the completed step allows it.
bool TProvisionForm::CanEdit(int Col, int Row) const
{
    const TProvision *r = RecordOfRow(Row);
    if (!r)
        return Col == pcTemplate;
    if (!r->IsNew())
        return false;
    return Col != pcState && Col != pcTime && Col != pcShortName;
}

void TProvisionForm::SetWide(bool Value)
{
    const QRect before = geometry();
    if (isVisible()) {
        // Asking for the state already shown must not overwrite the kept sizes.
        if (FWide == Value && FLogPanel->isVisible() == Value)
            return;
        // The size of the state being left is noted before the panel is shown or hidden, while
        // width() and size() still belong to it.
        if (!Value)
            KeepWideSizeIfSized();
        else
            FNarrowWidth = width();
    }
    FWide = Value;
    FLogPanel->setVisible(Value);
    // The window's least size follows the log at once, before the window is sized: the panel's layout
    // first (activated, it tells the window's layout of its new least size), then the window's. Left to
    // the layouts' own pass, the narrow window would be held at least as wide as the hidden log needs.
    if (QLayout *l = pnlMain->layout())
        l->activate();
    if (QLayout *l = layout())
        l->activate();
    pnlShowItems->setText(Value ? QStringLiteral("\u25B8") : QStringLiteral("\u25C2"));
    SetHint(pnlShowItems, Value ? QStringLiteral("Hide log of provisions") : QStringLiteral("Show log of provisions"));
    // The details keep their place: the form grows or shrinks on the left.
    const int width = Value ? FWideSize.width() : FNarrowWidth;
    const int height = Value ? FWideSize.height() : before.height();
    if (isVisible())
        setGeometry(before.right() - width + 1, before.top(), width, height);
    else
        resize(width, height);
    // Without a wide size of the administrator's, the log opens as wide as its columns need (within the
    // screen), again growing on the left.
    if (Value && isVisible()) {
        if (QLayout *l = layout())
            l->activate();
        // Rows made or changed while the log was hidden are whole in their columns.
        rqgItems->WidenColumnsToFit();
    }
    if (Value && !FWideKept && isVisible()) {
        if (const int missing = rqgItems->MissingWidth(); missing > 0) {
            const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
            const QRect now = geometry();
            // The missing width is added but held to the screen, less the window's frame. At 900
            // wide with 200 missing, on a screen of 1024 with 16 of frame, the result is 1008 and
            // not 1100.
            int wider = now.width() + missing;
            if (screen.isValid())
                wider = std::min(wider, screen.width() - (frameGeometry().width() - now.width()));
            setGeometry(now.right() - wider + 1, now.top(), wider, now.height());
            // Growing to the left can pass the screen's edge, so the whole window is moved right
            // by the part that sticks out.
            if (screen.isValid() && frameGeometry().left() < screen.left())
                move(pos().x() + screen.left() - frameGeometry().left(), pos().y());
        }
    }
    // Remembers the size the program arrived at; KeepWideSizeIfSized takes a different size later
    // as one chosen by the administrator.
    if (Value && isVisible())
        FWideGiven = size();
    UpdateButtons();
}

void TProvisionForm::KeepWideSizeIfSized()
{
    // A size the program gave the wide window (its columns' width, a grid widened for a text) is worked
    // out again at the next showing; one the administrator gave it stays.
    const bool grown = property(kGrownFromWidthProperty).isValid() && property(kGrownToSizeProperty).toSize() == size();
    if (size() != FWideGiven && !grown) {
        FWideSize = size();
        FWideKept = true;
    }
}

TOrgArea *TProvisionForm::ChosenTemplate(const QComboBox *Box) const
{
    const int i = Box->currentIndex();
    return i < 0 ? nullptr : static_cast<TOrgArea *>(Box->itemData(i).value<void *>());
}

// Changes the template of the current record or, when there is none, makes a new record from what
// the details hold. Called by both template boxes; from the grid it goes on to the next cell that
// needs a value.
void TProvisionForm::TemplateChosen(TOrgArea *Area, bool FromGrid)
{
    if (!Area)
        return;
    if (FCurrent) {
        try {
            FCurrent->SetTemplate(Area);
        } catch (const ERQException &) {
            // The template was refused, so the box goes back to the one the record still has.
            ShowRecord(FCurrent);
            return;
        }
    } else {
        auto *r = new TProvision(Area);
        // Fields typed before a template was chosen had no record to go to, as DetailLeft stores
        // nothing without one, so they are all collected here.
        r->SetDescription(edtGuiName->text());
        r->SetCompanyUrlName(edtURLName->text().trimmed());
        r->SetCompanyDomain(edtDomain->text().trimmed());
        r->SetSwitchCustomerId(edtSwitchId->text().trimmed());
        r->SetAccessNum(0, edtAccessNum1->text());
        r->SetAccessNum(1, edtAccessNum2->text());
        // The new state decides much else: CanEdit opens the row's cells, Create is offered
        // instead of Retry, and the row may be deleted.
        r->SetNew();
        FList->Add(r);
        FShowing = true;
        const int row = rqgItems->AddRow(r, false);
        rqgItems->SetRowCells(row, RowTexts(r));
        FShowing = false;
        FCurrent = r;
    }
    RefreshRow(FCurrent);
    FShowing = true;
    rqgItems->SelectRow(RowOf(FCurrent));
    FShowing = false;
    ShowRecord(FCurrent);
    if (FromGrid)
        EditNextInvalid(RowOf(FCurrent), pcTemplate);
}

void TProvisionForm::ShowRecord(TProvision *R)
{
    FCurrent = R;
    const auto setText = [](QLineEdit *e, const QString &t) {
        // An unchanged text is not set again, which keeps the cursor in place. The modified flag
        // is then cleared explicitly, so that DetailLeft does not store the shown value as if it
        // had been typed.
        if (e->text() != t)
            e->setText(t);
        e->setModified(false);
    };
    if (R) {
        cbTemplate->setCurrentIndex(cbTemplate->findData(QVariant::fromValue<void *>(R->Template())));
        setText(edtGuiName, R->GuiName());
        setText(edtURLName, R->CompanyUrlName());
        setText(edtDomain, R->CompanyDomain());
        setText(edtSwitchId, R->SwitchCustomerId());
        setText(edtAccessNum1, R->GetAccessNum(0));
        setText(edtAccessNum2, R->GetAccessNum(1));
        lblTemplate->setEnabled(R->IsNew());
        cbTemplate->setEnabled(R->IsNew());
        // From completed step 2 on, these fields are locked. The second access number is not in
        // the list because UpdateColours enables it, depending on the first number as well.
        const bool early = R->CompletedStep() < 2;
        for (QLineEdit *e : {edtGuiName, edtURLName, edtDomain, edtSwitchId, edtAccessNum1})
            SetFieldEnabled(e, early);
    } else {
        cbTemplate->setCurrentIndex(-1);
        for (QLineEdit *e : {edtGuiName, edtURLName, edtDomain, edtSwitchId, edtAccessNum1, edtAccessNum2})
            setText(e, QString());
        lblTemplate->setEnabled(true);
        cbTemplate->setEnabled(true);
        for (QLineEdit *e : {edtGuiName, edtURLName, edtDomain, edtSwitchId, edtAccessNum1})
            SetFieldEnabled(e, true);
    }
    // A record in the log that did not finish is retried, also after one of its fields was mended.
    const bool failed = R && !R->IsNew() && !R->Complete();
    btnRetry->setVisible(failed);
    imgErr->setVisible(failed);
    btnCreate->setVisible(!failed);
    SetHint(imgErr, failed ? ResultText(R) : QString());
    UpdateColours();
    UpdateButtons();
}

void TProvisionForm::SetFieldEnabled(QLineEdit *Edit, bool Enabled)
{
    Edit->setEnabled(Enabled);
    if (auto *form = qobject_cast<QFormLayout *>(pnlDetails->layout()))
        if (QWidget *label = form->labelForField(Edit))
            label->setEnabled(Enabled);
}

void TProvisionForm::UpdateColours()
{
    const bool number1Ok = AccessNumState(edtAccessNum1->text(), true) == fsValid;
    const bool step = !FCurrent || FCurrent->CompletedStep() <= 1;
    // The second number can be entered only once the first is valid, and only up to completed step
    // 1, the same limit ShowRecord applies to the other fields.
    SetFieldEnabled(edtAccessNum2, step && number1Ok);
    const QList<QPair<QLineEdit *, TFieldState>> states{
        {edtGuiName, NameState(edtGuiName->text())},
        {edtURLName, UrlNameState(edtURLName->text())},
        {edtDomain, DomainState(edtDomain->text())},
        {edtSwitchId, SwitchIdState(edtSwitchId->text())},
        {edtAccessNum1, AccessNumState(edtAccessNum1->text(), true)},
        {edtAccessNum2, AccessNumState(edtAccessNum2->text(), false)}};
    for (const auto &s : states) {
        QPalette pal = s.first->palette();
        // A disabled field is tested first and takes the button colour even when its text is
        // invalid, since the user cannot change it there.
        QColor colour = !s.first->isEnabled() ? palette().color(QPalette::Button)
                        : s.second != fsValid ? QColor(255, 213, 215)
                                              : palette().color(QPalette::Base);
        pal.setColor(QPalette::Base, colour);
        s.first->setPalette(pal);
    }
}

void TProvisionForm::UpdateButtons()
{
    TProvision *r = FCurrent;
    // The edits are read and not the record, so Create and Retry follow each keystroke although
    // the record usually takes the text over when the field is left.
    const bool fieldsValid = NameState(edtGuiName->text()) == fsValid && UrlNameState(edtURLName->text()) == fsValid &&
                             DomainState(edtDomain->text()) == fsValid && SwitchIdState(edtSwitchId->text()) == fsValid &&
                             AccessNumState(edtAccessNum1->text(), true) == fsValid &&
                             AccessNumState(edtAccessNum2->text(), false) == fsValid;
    const bool ready = r && !r->Complete() && r->Template() && fieldsValid;
    btnCreate->setEnabled(ready && r->IsNew());
    btnRetry->setEnabled(ready && !r->IsNew());
    bool ok = !r || RecordValid(r);
    // With the log open, OK covers the whole list, so each unsaved record must be valid; with it
    // hidden only the current one counts. ProvisionAll draws the same line.
    if (FWide && FList)
        for (int i = 0; ok && i < FList->Count(); ++i)
            ok = FList->GetItem(i)->IsSaved() || RecordValid(FList->GetItem(i));
    btnOK->setEnabled(ok);
}

void TProvisionForm::DetailLeft(QLineEdit *Edit)
{
    // The flag is set by typing and not by setText, so fields filled by ShowRecord are not written
    // back. Clearing it makes a second call for the same text do nothing.
    if (!Edit->isModified())
        return;
    Edit->setModified(false);
    TProvision *r = FCurrent;
    if (!r)
        return; // taken over when the template makes the record
    const QString text = Edit->text();
    if (Edit == edtGuiName)
        r->SetDescription(text);
    else if (Edit == edtURLName)
        r->SetCompanyUrlName(text.trimmed());
    else if (Edit == edtDomain) {
        r->SetCompanyDomain(text.trimmed());
        // The domain serves as a first value for the switch domain, but only while both the record
        // and the edit have none, so "acme.com" never replaces a switch domain already entered.
        if (r->SwitchCustomerId().isEmpty() && edtSwitchId->text().isEmpty()) {
            r->SetSwitchCustomerId(text.trimmed());
            edtSwitchId->setText(text.trimmed());
        }
    } else if (Edit == edtSwitchId)
        r->SetSwitchCustomerId(text.trimmed());
    else if (Edit == edtAccessNum1)
        r->SetAccessNum(0, text);
    else if (Edit == edtAccessNum2)
        r->SetAccessNum(1, text);
    RefreshRow(r);
    UpdateColours();
    UpdateButtons();
}

void TProvisionForm::GridEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    if (Col == pcTemplate) {
        const int i = cbGridTemplate->findText(NewVal);
        TOrgArea *area = i < 0 ? nullptr : static_cast<TOrgArea *>(cbGridTemplate->itemData(i).value<void *>());
        if (area) {
            cbTemplate->setCurrentIndex(cbTemplate->findData(QVariant::fromValue<void *>(area)));
            FShowing = true;
            rqgItems->SelectRow(Row);
            FShowing = false;
            // For a row without a record this sets FCurrent to null, which makes TemplateChosen
            // create a record instead of changing the one shown before.
            FCurrent = RecordOfRow(Row);
            TemplateChosen(area, true);
        } else {
            rqgItems->SetCells(Col, Row, OldVal);
        }
        return;
    }
    TProvision *r = RecordOfRow(Row);
    if (!r || NewVal == OldVal) {
        rqgItems->SetCells(Col, Row, OldVal);
        return;
    }
    const QString value = NewVal.trimmed();
    bool valid = false;
    QString message;
    switch (Col) {
    case pcName: valid = TRQObject::ValidGuiName(value, message) && value.size() <= 30; break;
    case pcUrlName: {
        static const TCharSet chars({{'0', '9'}, {'_', '_'}, {'a', 'z'}});
        valid = ValidateTextMsg(value, message, 1, CodePageNone, chars, true, 80);
        break;
    }
    case pcDomain: {
        // The range from '-' to '.' holds just those two characters, as their codes are adjacent.
        static const TCharSet chars({{'-', '.'}, {'0', '9'}, {'A', 'Z'}, {'a', 'z'}});
        valid = ValidateTextMsg(value, message, 1, CodePageNone, chars, true, 80);
        break;
    }
    case pcSwitch: valid = ValidateTextMsg(value, message, 1, CodePageDefault, ValueChars(), true, 80); break;
    case pcAccess1:
    case pcAccess2:
        // An empty value is refused for the first number and accepted for the second.
        valid = AccessNumState(value, Col == pcAccess1) == fsValid;
        message = QStringLiteral("Invalid phone number");
        break;
    default: break;
    }
    if (!valid) {
        // The old value is put back before the question, so the grid agrees with the record if the
        // user cancels; OK opens the cell again.
        rqgItems->SetCells(Col, Row, OldVal);
        if (AskOkCancel(message))
            rqgItems->Edit(Col, Row);
        return;
    }
    switch (Col) {
    // The value goes to the record and to the matching edit in the details, because UpdateButtons
    // judges the edits. Text set this way is not marked as modified, so DetailLeft will not store
    // it a second time.
    case pcName: r->SetDescription(value); edtGuiName->setText(value); break;
    case pcUrlName: r->SetCompanyUrlName(value); edtURLName->setText(value); break;
    case pcDomain:
        r->SetCompanyDomain(value);
        edtDomain->setText(value);
        if (r->SwitchCustomerId().isEmpty()) {
            r->SetSwitchCustomerId(value);
            edtSwitchId->setText(value);
        }
        break;
    case pcSwitch: r->SetSwitchCustomerId(value); edtSwitchId->setText(value); break;
    case pcAccess1: r->SetAccessNum(0, value); edtAccessNum1->setText(value); break;
    case pcAccess2: r->SetAccessNum(1, value); edtAccessNum2->setText(value); break;
    default: break;
    }
    RefreshRow(r);
    UpdateColours();
    UpdateButtons();
    EditNextInvalid(Row, Col);
}

void TProvisionForm::EditNextInvalid(int Row, int FromCol)
{
    TProvision *r = RecordOfRow(Row);
    if (!r)
        return;
    for (int i = 1; i <= pcCount; ++i) {
        // Starts right of the cell just left and wraps round. When i reaches pcCount the remainder
        // is FromCol again, so that cell is tried last.
        const int c = (FromCol + i) % pcCount;
        TValueState s = vsNormal;
        rqgItems->OnValueCheck(rqgItems, c, Row, s);
        // Cells that cannot be edited are skipped, so for a stored record nothing is opened.
        if (s != vsNormal && CanEdit(c, Row)) {
            rqgItems->GoToCell(c, Row);
            rqgItems->Edit(c, Row);
            return;
        }
    }
}

bool TProvisionForm::Provision(TProvision *R, bool Retry)
{
    // A stored record is marked as changed before the save even when no field was edited.
    if (Retry && !R->IsNew())
        R->SetChanged();
    QString failure;
    try {
        R->SaveToDB(true);
        // Failure can come in two ways: as an exception, or as an error message left in the record
        // after a normal return. Both end in the same text, and an empty one means success.
        failure = R->LastErrorMessage();
    } catch (const ERQException &e) {
        failure = e.Message();
    }
    // The row and the details are renewed before the message box opens, so the new step and the
    // Retry button are already in place behind it.
    RefreshRow(R);
    if (R == FCurrent)
        ShowRecord(R);
    if (failure.isEmpty()) {
        ShowInfo(QStringLiteral("Successfully provisioned org. area %1 (with short name %2)!").arg(R->GuiName(), R->DBName()));
        return true;
    }
    RunMessageBox(QMessageBox::Warning,
                  QStringLiteral("Failed to provision org. area %1. Error message: \"%2\"").arg(R->GuiName(), failure),
                  QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

bool TProvisionForm::ProvisionAll()
{
    // The current record goes first, and its failure keeps the window open before any other is
    // tried.
    if (FCurrent && !FCurrent->IsSaved() && !Provision(FCurrent, !FCurrent->IsNew()))
        return false;
    // With the log hidden the user has not seen the other unsaved records, so they are left alone.
    if (!FWide)
        return true;
    for (int i = 0; FList && i < FList->Count(); ++i) {
        TProvision *r = FList->GetItem(i);
        if (r->IsSaved() || r == FCurrent)
            continue;
        if (!Provision(r, !r->IsNew())) {
            // Stops at the first failure and brings that record up in both views; records
            // provisioned before it stay as they are.
            FShowing = true;
            rqgItems->SelectRow(RowOf(r));
            FShowing = false;
            ShowRecord(r);
            EditNextInvalid(RowOf(r), pcTemplate);
            return false;
        }
    }
    return true;
}

void TProvisionForm::done(int Result)
{
    if (Result == QDialog::Accepted) {
        // The open grid cell and then the details are taken over before looking for unsaved
        // records, as either can still change one. Closing without OK skips all of this.
        rqgItems->CommitEditor();
        for (QLineEdit *e : {edtGuiName, edtURLName, edtDomain, edtSwitchId, edtAccessNum1, edtAccessNum2})
            DetailLeft(e);
        bool pending = false;
        for (int i = 0; FList && i < FList->Count(); ++i)
            pending = pending || !FList->GetItem(i)->IsSaved();
        if (pending) {
            const QMessageBox::StandardButton answer =
                RunMessageBox(QMessageBox::Question, QStringLiteral("Apply all changes before closing?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
            // Cancel, or a failed provisioning after Yes, returns without calling the base class,
            // so the window stays open. No closes it without provisioning anything.
            if (answer == QMessageBox::Cancel)
                return;
            if (answer == QMessageBox::Yes && !ProvisionAll())
                return;
        }
    }
    TStandardForm::done(Result);
}

TFormData *TProvisionForm::GetFormData()
{
    // The data object must be of this window's own type before the base class fills it in, or the
    // cast below would find no place for the widths.
    if (!FormData())
        NewFormData(new TProvisionFormData);
    // A window closed while wide never passes through SetWide, so its size is noted here.
    if (FWide)
        KeepWideSizeIfSized();
    TFormData *d = TStandardForm::GetFormData();
    if (FWide && !d->Maximized) {
        // The form opens narrow: the geometry kept is the narrow one, the details where they were.
        d->ClientWidth = FNarrowWidth;
        // The left edge is moved to where the narrow window would stand. Wide at x 440 with a
        // width of 900 and a narrow width of 340, it is kept as 440 + 900 - 340 = 1000.
        d->Left = geometry().x() + width() - FNarrowWidth;
    }
    if (auto *my = dynamic_cast<TProvisionFormData *>(d)) {
        my->Widths.clear();
        for (int c = 0; c < rqgItems->ColCount(); ++c)
            my->Widths << rqgItems->ColWidth(c);
        my->ButtonBar = rqgItems->ButtonsMode();
        my->WideWidth = FWideKept ? FWideSize.width() : 0;
        my->WideHeight = FWideKept ? FWideSize.height() : 0;
    }
    return d;
}

void TProvisionForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TProvisionFormData *>(Data);
    if (!my)
        return;
    // Kept data may hold more or fewer widths than the grid has columns, so only those both have
    // are used, and a width of zero or less leaves the column as it is.
    for (int c = 0; c < std::min<int>(int(my->Widths.size()), rqgItems->ColCount()); ++c)
        if (my->Widths.at(c) > 0)
            rqgItems->SetColWidth(c, my->Widths.at(c));
    // From now on FillGrid widens columns where the rows need it instead of fitting them afresh,
    // which would lose the kept widths.
    FWidthsKept = !my->Widths.isEmpty();
    rqgItems->SetButtonsMode(TGridButtonsMode(my->ButtonBar));
    // Both measures must be present before they count as the administrator's size; otherwise
    // SetWide goes on working out the width from the columns.
    if (my->WideWidth > 0 && my->WideHeight > 0) {
        FWideSize = QSize(my->WideWidth, my->WideHeight);
        FWideKept = true;
    }
}
