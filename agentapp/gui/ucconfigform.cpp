/*
 * Runs the dialog that sets up the UC system: its type, the main directory, the additional
 * directories, their links to entrances, and the directory fields to search and display. Edits go
 * straight into the objects of FConfig, and Save writes them to the database or leaves them for
 * another try. FillForType is the hub: after a change of system, JQW or area, and after a save
 * attempt, it empties the controls and fills them again from FConfig. Grid rows, FDirChoices and
 * the entries of cbDir point to or mirror the same TDirectory objects, so they have to be changed
 * together. FFilling is set during a refill to keep change handlers from taking program-set text
 * for typing.
 */
#include "ucconfigform.h"

#include "base/constants.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/sysparams.h"
#include "model/ucconfig.h"
#include "shell/core/adminrights.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/editleft.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString UcCaption = QStringLiteral("UC system settings");
// Stands in an edit or cell for a password that is set. The asterisk is in neither set of
// PasswordChars, so typed text that passed the filter cannot equal this mark.
const QString UcPasswordShown = QStringLiteral("*******");
// %1 takes the captions of the main directory fields shown at the time, which differ with and
// without JQW.
const QString UcAllOrNone =
    QStringLiteral("This field cannot be empty unless all the fields (%1) are empty.");
const QString UcSaveFailed = QStringLiteral("The change could not be saved because: %1");
constexpr int UcMainIdLength = 81;
constexpr int UcNameLength = 80;
constexpr int UcPasswordLength = 60;
// Serves as the length limit of passwords under JQW and as the limit passed when typed password
// text is checked for its characters.
constexpr int UcNoLimit = 32767;

// The display names of the directory fields, by catalogue index; the custom fields (39 to 48) are named
// per area.
const char *const UcFieldNames[DirAttributeCount] = {
    "Activity", "First name", "Surname", "Status", "Activity comment", "Activity expiry time",
    "Phone number", "Mobile", "Home", "Exchange", "Pager", "Email", "Department", "Display name", "User ID",
    "Title", "Company", "Office", "Secretary", "Fax", "Street", "PO Box", "Postal code", "Country", "Region",
    "Town", "Manager", "Notes", "Work level", "Custom work level", "SIP URI", "Source", "Message address",
    "Extension", "Keyword", "Secondary source", "Room", "Alternative extension 1", "Alternative extension 2",
    "", "", "", "", "", "", "", "", "", "", "Directory", "Role", "Primary line", "Field 1", "Field 2",
    "Field 3", "Field 4", "Field 5", "Field 6", "Voice mail"};
// The ten custom fields: index 39 is custom field 1 and index 48 is custom field 10. NameFields
// takes their names from system parameters instead of the table above.
constexpr int UcFirstCustom = 39;
constexpr int UcLastCustom = 48;

// Printable ASCII and the upper Latin-1 range. The gap from 127 to 160 keeps out DEL, the C1
// control characters and the no-break space.
bool IdChar(char16_t c)
{
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 255);
}

// As IdChar, but without 173, the soft hyphen, which is normally invisible in a displayed name.
bool NameChar(char16_t c)
{
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 172) || (c >= 174 && c <= 255);
}

// The characters of the directory's key rule, "." among them (stored names hold one).
bool ShortNameChar(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.';
}

// JQW additionally allows "-": "a-b" passes with it, while without it the password filter reduces
// the same text to "ab". Both sets are built once, on first use.
const TCharSet &PasswordChars(bool JQW)
{
    static const TCharSet plain = TCharSet({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}).AddChars(u"._=");
    static const TCharSet jqw = TCharSet({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}).AddChars(u"-._=");
    return JQW ? jqw : plain;
}

QLineEdit *UcEdit(QWidget *Parent, const QString &Name, int MaxLength)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(Name);
    e->setMaxLength(MaxLength);
    return e;
}

QLabel *UcLabel(QWidget *Parent, const QString &Name, const QString &Caption)
{
    auto *l = new QLabel(Caption, Parent);
    l->setObjectName(Name);
    return l;
}

// Column widths of the two grids, carried between GetFormData and SetFormData. Both find it by
// dynamic_cast, so form data of another type is passed over.
class TUcConfigFormData : public TFormData
{
public:
    QList<int> DirWidths;
    QList<int> EntranceWidths;
};

} // namespace

// The order matters: the config is loaded before any control reads it, BuildControls creates the
// grids that the two grid set-up methods work on, and the first FillForType comes last because it
// needs the controls, the editors and FFieldWork.
TUcConfigForm::TUcConfigForm(QWidget *Owner, bool Multitenant) : TStandardForm(Owner), FMultitenant(Multitenant)
{
    setObjectName(QStringLiteral("UcConfigForm"));
    setWindowTitle(UcCaption);
    FParams.reset(TSystemParamList::CreateFromDB());
    FConfig = std::make_unique<TUcConfig>(FMultitenant);
    FConfig->LoadFromDB();
    FFieldWork = std::make_unique<TRQObjectList>();
    // FillSearch adds the fields in natural name order, and this list has to keep that order.
    FFieldWork->SetSorted(false);

    BuildControls();
    SetUpDirGrid();
    SetUpEntranceGrid();

    const TSysParamBase *attendant = FParams->GetByName(QStringLiteral("enableAttendantMsgInterface"), QString());
    // The warning shows when the parameter is absent as well as when its value differs from "1".
    // Surrounding blanks are ignored, so " 1 " counts as set.
    pnlSysParamWarning->setVisible(!attendant || attendant->Value().trimmed() != QLatin1String("1"));

    FillSystems();
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // selecting the current system in FillSystems does not run this. The editors are closed first
    // because the refill removes the rows they stand on.
    connect(cbSystem, &QComboBox::activated, this, [this](int) {
        cggDir->HideEditor();
        cggEntrMap->HideEditor();
        FConfig->SetSystemType(ChosenType());
        FillForType();
    });
    // FillForType sets this box by program, which does not emit clicked; the FFilling test guards
    // the handler as well. A full refill is needed because JQW changes the columns, the main
    // fields shown and the password limit.
    connect(chJQW, &QCheckBox::clicked, this, [this](bool Checked) {
        if (FFilling)
            return;
        cggDir->HideEditor();
        FConfig->SetUseJQW(Checked);
        FillForType();
    });
    // Pending changes belong to the area being left, so they are saved before the switch. If the
    // save fails, the change of area is refused and the user stays with the data that caused it.
    affArea->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = Save(); };
    // The flags are cleared after the refill, so a change reported while the lists load for the
    // new area is not later written as the user's selection.
    affArea->OnAreaChange = [this](QObject *, bool) {
        ClearGrids();
        FillForType();
        FFieldsChanged = false;
        FShowFieldsChanged = false;
    };
    slfFields->OnChange = [this](QObject *) { FFieldsChanged = true; };
    slfShowFields->OnChange = [this](QObject *) { FShowFieldsChanged = true; };

    // A cell still being edited has not reached its object yet, so both editors are committed
    // before Save looks for changes. A failed save puts the modal result back to 0, so that the
    // click does not count as a finished OK.
    SetClickHandler(btnOK, [this] {
        cggDir->CommitEditor();
        cggEntrMap->CommitEditor();
        if (!Save())
            SetModalResult(0);
    });
    AssignAccelerators(this);
    resize(880, 600);
    FillForType();
}

// Child widgets are destroyed by the base class, after the members of this class, so the rows and
// lists would outlive the FConfig objects they point to. They are emptied here while those objects
// still exist.
TUcConfigForm::~TUcConfigForm()
{
    ClearGrids();
    slfFields->Clear();
    slfShowFields->Clear();
    FFieldWork->Clear();
}

// --- Controls -----------------------------------------------------------------------------------------

void TUcConfigForm::BuildControls()
{
    // Builds the controls from top to bottom: warning, system choice, area filter, main directory
    // panel, tabs. The cell editors are made later by the grid set-up methods, and what is visible
    // for a given system is settled in FillForType.
    auto *layout = new QVBoxLayout(pnlMain);
    pnlSysParamWarning = new QFrame(pnlMain);
    pnlSysParamWarning->setObjectName(QStringLiteral("pnlSysParamWarning"));
    pnlSysParamWarning->setFrameShape(QFrame::StyledPanel);
    auto *warn = new QHBoxLayout(pnlSysParamWarning);
    auto *icon = new QLabel(pnlSysParamWarning);
    icon->setObjectName(QStringLiteral("imgSysParamWarning"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    lblSysParamWarning = UcLabel(pnlSysParamWarning, QStringLiteral("lblSysParamWarning"),
                                 QStringLiteral("System parameter \"enableAttendantMsgInterface\" is not set."));
    const QString warnHint = QStringLiteral(
        "Until \"enableAttendantMsgInterface\" is set to \"1\", the settings below will have no effect.");
    lblSysParamWarning->setToolTip(warnHint);
    pnlSysParamWarning->setToolTip(warnHint);
    warn->addWidget(icon);
    warn->addWidget(lblSysParamWarning, 1);
    layout->addWidget(pnlSysParamWarning);

    auto *system = new QHBoxLayout;
    lblSystem = UcLabel(pnlMain, QStringLiteral("lblSystem"), QStringLiteral("UC &system"));
    cbSystem = new QComboBox(pnlMain);
    cbSystem->setObjectName(QStringLiteral("cbSystem"));
    cbSystem->setMinimumWidth(200);
    lblSystem->setBuddy(cbSystem);
    chJQW = new QCheckBox(QStringLiteral("Use &JQW"), pnlMain);
    chJQW->setObjectName(QStringLiteral("chJQW"));
    chJQW->setToolTip(QStringLiteral("This UC system uses JQW"));
    system->addWidget(lblSystem);
    system->addWidget(cbSystem);
    system->addWidget(chJQW);
    system->addStretch(1);
    layout->addLayout(system);

    pnlConfig = new QWidget(pnlMain);
    pnlConfig->setObjectName(QStringLiteral("pnlConfig"));
    layout->addWidget(pnlConfig, 1);
    auto *config = new QVBoxLayout(pnlConfig);
    config->setContentsMargins(0, 0, 0, 0);
    affArea = new TAreaFilterFrame(pnlConfig, nullptr, aflHorisontal);
    affArea->setObjectName(QStringLiteral("affArea"));
    affArea->SetOnlyOrg(true);
    // With multitenancy the directory grid lists the organisation areas in a column of its own, so
    // no area is picked here.
    affArea->setVisible(!FMultitenant);
    config->addWidget(affArea);

    pnlMainDir = new QWidget(pnlConfig);
    pnlMainDir->setObjectName(QStringLiteral("pnlMainDir"));
    lblMainDir = UcLabel(pnlMainDir, QStringLiteral("lblMainDir"), QStringLiteral("Main directory &name"));
    edtMainDir = UcEdit(pnlMainDir, QStringLiteral("edtMainDir"), UcNameLength);
    lblMainId = UcLabel(pnlMainDir, QStringLiteral("lblMainId"), QStringLiteral("Main directory &ID"));
    edtMainId = UcEdit(pnlMainDir, QStringLiteral("edtMainId"), UcMainIdLength);
    lblMainAccessId =
        UcLabel(pnlMainDir, QStringLiteral("lblMainAccessId"), QStringLiteral("Main directory &access ID"));
    edtMainAccessId = UcEdit(pnlMainDir, QStringLiteral("edtMainAccessId"), UcNameLength);
    lblMainAccessPwd = UcLabel(pnlMainDir, QStringLiteral("lblMainAccessPwd"),
                               QStringLiteral("Main directory access &password"));
    edtMainAccessPwd = UcEdit(pnlMainDir, QStringLiteral("edtMainAccessPwd"), UcPasswordLength);
    edtMainAccessPwd->setEchoMode(QLineEdit::Password);
    lblMainDir->setBuddy(edtMainDir);
    lblMainId->setBuddy(edtMainId);
    lblMainAccessId->setBuddy(edtMainAccessId);
    lblMainAccessPwd->setBuddy(edtMainAccessPwd);
    KeepTypedChars(edtMainDir, NameChar, true);
    KeepTypedChars(edtMainId, IdChar, true);
    KeepTypedChars(edtMainAccessId, IdChar, true);
    SetUpPasswordEdit(edtMainAccessPwd);
    // The panel is watched because its children are placed by hand in LayoutMainDir, and the
    // password edit because the start and end of typing decide whether its text is taken.
    pnlMainDir->installEventFilter(this);
    edtMainAccessPwd->installEventFilter(this);
    config->addWidget(pnlMainDir);

    // The main directory's texts reach its object when the edit is left, not with each key. There
    // may be no sub-configuration or no main directory, so both are tested before use.
    OnEditLeft(edtMainDir, [this] {
        if (TUcSubConfig *sub = SubConfig(); sub && sub->GetMainDirectory())
            if (sub->GetMainDirectory()->GuiName() != edtMainDir->text())
                sub->GetMainDirectory()->SetGuiName(edtMainDir->text());
    });
    OnEditLeft(edtMainId, [this] {
        if (TUcSubConfig *sub = SubConfig(); sub && sub->GetMainDirectory())
            sub->GetMainDirectory()->SetDirectoryId(edtMainId->text());
    });
    // The access ID is kept as the object's value: SetValue writes what AccessId reads. DirEdited
    // does the same for the directories in the grid.
    OnEditLeft(edtMainAccessId, [this] {
        if (TUcSubConfig *sub = SubConfig(); sub && sub->GetMainDirectory())
            if (sub->GetMainDirectory()->AccessId() != edtMainAccessId->text())
                sub->GetMainDirectory()->SetValue(edtMainAccessId->text());
    });
    // The fields depend on each other, so a change in one rechecks all that are shown. During a
    // refill the edits hold a mix of old and new text; FillForType runs the check itself once they
    // are complete.
    for (QLineEdit *e : {edtMainId, edtMainAccessId, edtMainAccessPwd})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!FFilling)
                CheckMainDirectory();
        });

    pcTabs = new QTabWidget(pnlConfig);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    tsBasic = new QWidget;
    tsBasic->setObjectName(QStringLiteral("tsBasic"));
    tsSearch = new QWidget;
    tsSearch->setObjectName(QStringLiteral("tsSearch"));
    pcTabs->addTab(tsBasic, QStringLiteral("&Basic configuration"));
    pcTabs->addTab(tsSearch, QStringLiteral("Search settings for &Quor Mistrow"));
    config->addWidget(pcTabs, 1);

    auto *basic = new QVBoxLayout(tsBasic);
    splBasic = new QSplitter(Qt::Vertical, tsBasic);
    splBasic->setObjectName(QStringLiteral("splBasic"));
    basic->addWidget(splBasic);
    auto *dirPane = new QWidget(splBasic);
    auto *dirLayout = new QVBoxLayout(dirPane);
    dirLayout->setContentsMargins(0, 0, 0, 0);
    lblDirectories = UcLabel(dirPane, QStringLiteral("lblDirectories"),
                             FMultitenant ? QStringLiteral("&Directories (per organisation area)")
                                          : QStringLiteral("Additional &directories"));
    cggDir = new TRQGridFrame(dirPane);
    cggDir->setObjectName(QStringLiteral("cggDir"));
    lblDirectories->setBuddy(cggDir);
    dirLayout->addWidget(lblDirectories);
    dirLayout->addWidget(cggDir, 1);
    pnlEntrances = new QWidget(splBasic);
    pnlEntrances->setObjectName(QStringLiteral("pnlEntrances"));
    auto *entrLayout = new QVBoxLayout(pnlEntrances);
    entrLayout->setContentsMargins(0, 0, 0, 0);
    lblEntrances = UcLabel(pnlEntrances, QStringLiteral("lblEntrances"), QStringLiteral("Connections to &entrances"));
    cggEntrMap = new TRQGridFrame(pnlEntrances);
    cggEntrMap->setObjectName(QStringLiteral("cggEntrMap"));
    lblEntrances->setBuddy(cggEntrMap);
    entrLayout->addWidget(lblEntrances);
    entrLayout->addWidget(cggEntrMap, 1);
    splBasic->addWidget(dirPane);
    splBasic->addWidget(pnlEntrances);
    // With multitenancy FillBasic returns before it loads entrances, so this pane would stay
    // empty.
    pnlEntrances->setVisible(!FMultitenant);

    auto *search = new QHBoxLayout(tsSearch);
    pnlZQFSearchFields = new QWidget(tsSearch);
    pnlZQFSearchFields->setObjectName(QStringLiteral("pnlZQFSearchFields"));
    auto *zqf = new QVBoxLayout(pnlZQFSearchFields);
    zqf->setContentsMargins(0, 0, 0, 0);
    lblSearchFields = UcLabel(pnlZQFSearchFields, QStringLiteral("lblSearchFields"),
                              QStringLiteral("Directory fields to search in"));
    slfFields = new TSelListFrame(pnlZQFSearchFields);
    slfFields->setObjectName(QStringLiteral("slfFields"));
    slfFields->setToolTip(QStringLiteral("Select the fields where a compund (\"or\") search will be performed"));
    slfFields->SetOrdered(false);
    slfFields->SetNaturalSort(true);
    zqf->addWidget(lblSearchFields);
    zqf->addWidget(slfFields, 1);
    auto *showPane = new QWidget(tsSearch);
    auto *show = new QVBoxLayout(showPane);
    show->setContentsMargins(0, 0, 0, 0);
    lblShowFields = UcLabel(showPane, QStringLiteral("lblShowFields"), QStringLiteral("Directory fields to display"));
    slfShowFields = new TSelListFrame(showPane);
    slfShowFields->setObjectName(QStringLiteral("slfShowFields"));
    slfShowFields->setToolTip(QStringLiteral(
        "Select the fields to display, arranging them in the order you want them to appear in Quor Mistrow"));
    // The order of the selection counts here: Save replaces the visible fields with the selected
    // objects in the order this list returns them.
    slfShowFields->SetOrdered(true);
    slfShowFields->SetNaturalSort(true);
    show->addWidget(lblShowFields);
    show->addWidget(slfShowFields, 1);
    search->addWidget(pnlZQFSearchFields, 1);
    search->addWidget(showPane, 1);
}

// Shared by the main password edit and the grid's password editor, so both follow the same rules
// on length and characters.
void TUcConfigForm::SetUpPasswordEdit(QLineEdit *Edit)
{
    // A password past the field's most characters is refused key by key, never cut.
    RefuseBeyondMaxLength(Edit);
    // The allowed characters only; anything else is named in a message and dropped.
    connect(Edit, &QLineEdit::textEdited, this, [this, Edit](const QString &Text) {
        // The set is looked up on each edit, so switching JQW takes effect at once without setting
        // the edit up again.
        const TCharSet &set = PasswordChars(UsesJQW());
        QString kept;
        for (QChar c : Text)
            if (set.Contains(c))
                kept += c;
        if (kept == Text)
            return;
        QString msg;
        ValidateTextMsg(Text, msg, 0, CodePageNone, set, false, UcNoLimit);
        // The cursor moves back by the number of characters dropped. Typing a blank after the "a"
        // of "ab" gives "a b" with the cursor at 2; one character goes, so it returns to 1. The
        // clamp covers dropped characters that stood behind the cursor, where the difference could
        // fall below 0.
        const int pos = Edit->cursorPosition() - int(Text.size() - kept.size());
        // setText emits textChanged but not textEdited, so this handler does not call itself.
        Edit->setText(kept);
        Edit->setCursorPosition(std::clamp(pos, 0, int(kept.size())));
        // setText clears the modified flag. Without setting it again, the focus-out branch of
        // eventFilter would treat the password as untouched and not store it.
        Edit->setModified(true);
        // The message comes last, since opening the box moves the focus and runs eventFilter; by
        // then the edit already holds its final text and flag.
        RunMessageBox(QMessageBox::Information, msg, QMessageBox::Ok, QMessageBox::Ok);
    });
}

// Does three jobs: places the main directory fields, selects the password mark on entry, and
// stores the main password when its edit is really left. Events are passed on to the base class in
// each case.
bool TUcConfigForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // LayoutMainDir sets the panel's height, which can bring another resize event. That height
    // depends on the size hints and the number of fields shown, not on the panel's width, so the
    // next pass sets the same value and the sequence ends.
    if (Watched == pnlMainDir && (Event->type() == QEvent::Resize || Event->type() == QEvent::Show ||
                                  Event->type() == QEvent::LayoutRequest))
        LayoutMainDir();
    // In either password edit typing replaces the placeholder rather than adding to it.
    if ((Watched == edtMainAccessPwd || Watched == edtDirAccessPwd) && Event->type() == QEvent::FocusIn) {
        auto *edit = static_cast<QLineEdit *>(Watched);
        // The selection waits for the event loop: with a mouse click the focus arrives before the
        // press is handled, and the press would place the cursor and undo it. Focus and text are
        // tested again because either may have changed by then.
        if (edit->text() == UcPasswordShown)
            QTimer::singleShot(0, edit, [edit] {
                if (edit->hasFocus() && edit->text() == UcPasswordShown)
                    edit->selectAll();
            });
    }
    if (Watched == edtMainAccessPwd) {
        if (Event->type() == QEvent::FocusIn) {
            // Back from a menu or another window: the typing goes on.
            if (!FPwdFocused)
                edtMainAccessPwd->setModified(false);
            FPwdFocused = true;

        } else if (Event->type() == QEvent::FocusOut && FPwdFocused) {
            // A menu opening over the edit, or another window to the front, takes the keys for a while only:
            // the password is still being typed.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(Event)->reason();
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                return TStandardForm::eventFilter(Watched, Event);
            FPwdFocused = false;
            // Only a typed password is taken; it is kept in its protected form only.
            if (edtMainAccessPwd->isModified()) {
                edtMainAccessPwd->setModified(false);
                if (TUcSubConfig *sub = SubConfig(); sub && sub->GetMainDirectory()) {
                    const QString typed = edtMainAccessPwd->text();
                    // An empty text is stored as well, which is how the user removes the password.
                    sub->GetMainDirectory()->SetAccessPassword(typed);
                    // The mark replaces the typed text without a new check. CheckMainDirectory
                    // looks only at whether the password is empty, and that does not change here,
                    // so its last result still holds.
                    FFilling = true;
                    edtMainAccessPwd->setText(typed.isEmpty() ? QString() : UcPasswordShown);
                    FFilling = false;
                }
            }
        }
    }
    return TStandardForm::eventFilter(Watched, Event);
}

// Places the label and edit pairs by hand, because their number changes with configuration type
// and JQW: a single pair goes side by side, several become equal columns with the label above the
// edit.
void TUcConfigForm::LayoutMainDir()
{
    const QList<QPair<QLabel *, QLineEdit *>> pairs{{lblMainDir, edtMainDir},
                                                     {lblMainId, edtMainId},
                                                     {lblMainAccessId, edtMainAccessId},
                                                     {lblMainAccessPwd, edtMainAccessPwd}};
    QList<QPair<QLabel *, QLineEdit *>> shown;
    // isHidden tells whether the label itself was hidden, so the choice is right even while the
    // panel or the form is not yet on screen; isVisible would be false for all of them then.
    for (const auto &p : pairs)
        if (!p.first->isHidden())
            shown << p;
    if (shown.isEmpty())
        return;
    const int gap = 6;
    const int editH = edtMainDir->sizeHint().height();
    const int labelH = lblMainDir->sizeHint().height();
    const int width = pnlMainDir->width();
    if (shown.size() == 1) {
        QLabel *l = shown.first().first;
        const int lw = l->sizeHint().width();
        l->setGeometry(gap, (editH - labelH) / 2 + gap / 2, lw, labelH);
        // The edit takes what is left after the label and three gaps, and never less than 0 on a
        // very narrow panel.
        shown.first().second->setGeometry(gap + lw + gap, gap / 2, std::max(0, width - lw - 3 * gap), editH);
        pnlMainDir->setFixedHeight(editH + gap);
        return;
    }
    const int n = int(shown.size());
    // There is a gap before, between and after the columns. With a width of 630 and four fields:
    // (630 - 6 * 5) / 4 = 150, so the columns start at 6, 162, 318 and 474, and the last ends at
    // 624, one gap before the edge.
    const int col = std::max(0, (width - gap * (n + 1)) / n);
    for (int i = 0; i < n; ++i) {
        const int x = gap + i * (col + gap);
        shown.at(i).first->setGeometry(x, 0, col, labelH);
        shown.at(i).second->setGeometry(x, labelH + 2, col, editH);
    }
    pnlMainDir->setFixedHeight(labelH + 2 + editH + gap / 2);
}

// Creates the cell editors once, hidden, and installs the grid's handlers. The columns are left to
// SetUpDirColumns, so the handlers look up a column's kind in FDirCols and do not rely on fixed
// column numbers.
void TUcConfigForm::SetUpDirGrid()
{
    TRQGridFrame *g = cggDir;
    edtDir = UcEdit(g, QStringLiteral("edtDir"), 16);
    KeepTypedChars(edtDir, ShortNameChar, true);
    edtDirName = UcEdit(g, QStringLiteral("edtDirName"), UcNameLength);
    KeepTypedChars(edtDirName, NameChar, true);
    edtDirId = UcEdit(g, QStringLiteral("edtDirId"), UcMainIdLength);
    KeepTypedChars(edtDirId, IdChar, true);
    edtDirAccessId = UcEdit(g, QStringLiteral("edtDirAccessId"), UcNameLength);
    KeepTypedChars(edtDirAccessId, IdChar, true);
    edtDirAccessPwd = UcEdit(g, QStringLiteral("edtDirAccessPwd"), UcPasswordLength);
    edtDirAccessPwd->setEchoMode(QLineEdit::Password);
    SetUpPasswordEdit(edtDirAccessPwd);
    edtDirAccessPwd->installEventFilter(this);
    for (QLineEdit *e : {edtDir, edtDirName, edtDirId, edtDirAccessId, edtDirAccessPwd})
        e->hide();

    g->SetOnEditQuery([this](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        // A column index outside FDirCols falls back to dcArea, the kind that cannot be edited.
        const TDirColumn kind = FDirCols.value(ACol, dcArea);
        auto *d = static_cast<TDirectory *>(Sender->RQObjects(ARow));
        if (kind == dcArea)
            CanEdit = false;
        else if (!d)
            CanEdit = !FMultitenant && kind == dcShortName;
        else if (d->IsDeleted())
            CanEdit = false;
        else if (kind == dcShortName)
            CanEdit = !FMultitenant && d->IsNew();
        else
            CanEdit = true;
    });
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal,
                              TValueState) { DirEdited(ACol, ARow, OldVal, NewVal); };
    // Directories marked as deleted are not checked: their missing or invalid values no longer
    // need the user's attention.
    g->OnValueCheck = [this](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (auto *d = static_cast<TDirectory *>(Sender->RQObjects(ARow)); d && !d->IsDeleted())
            State = TValueState(DirCellState(*d, FDirCols.value(ACol, dcArea)));
    };
    g->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        auto *d = static_cast<TDirectory *>(Sender->RQObjects(ARow));
        if (!d || d->IsDeleted())
            return;
        QString err;
        switch (DirCellState(*d, FDirCols.value(ACol, dcArea), &err)) {
        case vsInvalid:
            Hint.HintStr += QStringLiteral("\n") + (err.isEmpty() ? QStringLiteral("Invalid value") : err);
            break;
        case vsMissing:
            Hint.HintStr += QStringLiteral("\n") + QStringLiteral("Missing value");
            break;
        default:
            break;
        }
    };
    g->OnCheckToggle = [this](TRQGridFrame *Sender, int ACol, int ARow, bool &Checked) {
        auto *d = static_cast<TDirectory *>(Sender->RQObjects(ARow));
        if (FDirCols.value(ACol, dcArea) != dcLocalPlan || !d || d->IsDeleted()) {
            // Checked arrives with the new state, so turning it round again refuses the click and
            // leaves the box as it was.
            Checked = !Checked;
            return;
        }
        d->SetLocalNumberPlan(Checked);
    };
    // A query only asks whether adding is possible, and with multitenancy it is not. On a real
    // request the action is aaNone because no row is inserted: the handler opens the short name
    // cell of the blank last row, and DirEdited adds the directory once a valid name is entered.
    g->SetOnAdd([this](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        if (FMultitenant) {
            Action = aaNone;
            return;
        }
        if (Query)
            return;
        Action = aaNone;
        const int col = DirColumnIndex(dcShortName);
        Sender->GoToCell(col, Sender->RowCount() - 1);
        Sender->Edit(col, Sender->RowCount() - 1);
    });
    // A directory not yet saved goes at once together with its row. A saved one is only marked, so
    // it stays in the grid and its entrances keep their link, struck out, until Save.
    g->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        auto *d = static_cast<TDirectory *>(Sender->RQObjects(ARow));
        if (FMultitenant || !d || d->IsDeleted()) {
            Action = daNone;
            return;
        }
        if (Query) {
            Action = d->IsNew() ? daDelete : daMark;
            return;
        }
        TUcSubConfig *sub = SubConfig();
        if (d->IsNew()) {
            // Its name leaves the choices and every entrance that used it.
            if (sub)
                for (TRQObject *o : *sub->GetEntranceDirs()) {
                    // These links have to go first: the grid frees the directory, and an entrance
                    // still pointing to it would be read by the later refresh.
                    auto *e = static_cast<TEntranceDir *>(o);
                    if (e->Directory() == d)
                        e->SetDirectory(nullptr);
                }
            RemoveChoice(d);
            // Out of the owning list without freeing it: the grid frees it with its row.
            if (sub)
                for (int i = 0; i < sub->GetDirectories()->Count(); ++i)
                    if (sub->GetDirectories()->GetItem(i) == d) {
                        sub->GetDirectories()->ExtractByIndex(i);
                        break;
                    }
            Action = daFree;
        } else {
            Action = daMark;
        }
        // The grid carries out the action after this handler returns, so the entrance rows are
        // redrawn from the event loop, when the deleted state is in place.
        QTimer::singleShot(0, this, [this] { RefreshEntranceRows(); });
    });
}

// The entrances themselves are given: the first column is read-only and there is no blank row.
// Only the directory linked to each one can be chosen, through cbDir.
void TUcConfigForm::SetUpEntranceGrid()
{
    TRQGridFrame *g = cggEntrMap;
    cbDir = new QComboBox(g);
    cbDir->setObjectName(QStringLiteral("cbDir"));
    cbDir->hide();
    g->SetColCount(2);
    g->SetCaptions(0, QStringLiteral("Entrance"));
    g->SetCaptions(1, QStringLiteral("Directory name"));
    g->SetNoEdit(0, true);
    g->SetControl(1, cbDir);
    g->SetElastic(1, 1);
    g->SetBlankRow(false);
    g->SetOnEditQuery([](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        CanEdit = ACol == 1 && Sender->RQObjects(ARow);
    });
    g->OnEditChecked = [this](TRQGridFrame *, int, int ARow, const QString &OldVal, const QString &NewVal,
                              TValueState) { EntranceEdited(ARow, OldVal, NewVal); };
    // A link to a directory marked as deleted stays visible but struck out in grey, so the user
    // sees which entrances lose their directory.
    g->OnCellFont = [](TRQGridFrame *Sender, int ACol, int ARow, QFont &Font, TColor &Text) {
        auto *e = static_cast<TEntranceDir *>(Sender->RQObjects(ARow));
        if (ACol == 1 && e && e->Directory() && e->Directory()->IsDeleted()) {
            Font.setStrikeOut(true);
            Text = clGray;
        }
    };
    g->SetOnDel([](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        auto *e = static_cast<TEntranceDir *>(Sender->RQObjects(ARow));
        Action = daNone;
        if (!e || !e->Directory() || e->Directory()->IsDeleted() || Query)
            return;
        // Only the link to the directory goes; the entrance and its row remain, which is why the
        // action is daNone.
        e->SetDirectory(nullptr);
        Sender->SetCells(1, ARow, QString());
        Sender->InvalidateRow(ARow);
    });
}

// --- Filling ------------------------------------------------------------------------------------------

void TUcConfigForm::FillSystems()
{
    cbSystem->clear();
    // "None" carries an empty key, which ChosenType turns into a null type. The list's own "none"
    // entry is skipped below so that the choice does not appear twice.
    cbSystem->addItem(QStringLiteral("None"), QString());
    QList<TCASType *> types;
    TCASList *list = FConfig->GetCASList();
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetItem(i)->DBName() != QLatin1String("none"))
            types << list->GetItem(i);
    std::sort(types.begin(), types.end(),
              [](const TCASType *a, const TCASType *b) { return CompareNatural(a->GuiName(), b->GuiName()) < 0; });
    for (TCASType *t : types)
        cbSystem->addItem(t->GuiName(), t->DBName());
    TCASType *current = FConfig->SystemType();
    // findData returns -1 for a type that is not offered, such as "none"; the lower bound of 0
    // then selects the "None" entry.
    const int index = current ? cbSystem->findData(current->DBName()) : 0;
    cbSystem->setCurrentIndex(std::max(0, index));
}

TCASType *TUcConfigForm::ChosenType() const
{
    const QString key = cbSystem->currentData().toString();
    return key.isEmpty() ? nullptr : FConfig->GetCASList()->FindType(key);
}

// Fetched from the config on each call and not kept, so no caller works with the sub-configuration
// of a system type chosen earlier. Handlers that may run without one test the result for null.
TUcSubConfig *TUcConfigForm::SubConfig() const
{
    return FConfig->GetSubConfig();
}

TRQObject *TUcConfigForm::FilterArea() const
{
    return affArea->OrgArea();
}

bool TUcConfigForm::UsesJQW() const
{
    return FConfig->UseJQW();
}

// 60 characters, or 32767 with JQW. The limit given when the edits are created is only a start
// value; the refill sets this one on both password edits.
int TUcConfigForm::PasswordLimit() const
{
    return UsesJQW() ? UcNoLimit : UcPasswordLength;
}

// The editors are hidden before the rows under them go. FDirChoices and cbDir are emptied together
// because entries are matched by position.
void TUcConfigForm::ClearGrids()
{
    cggDir->HideEditor();
    cggDir->Clear();
    cggEntrMap->HideEditor();
    cggEntrMap->Clear();
    FDirChoices.clear();
    cbDir->clear();
}

// Shows what the system type needs and fills it from FConfig. Known index 3 has the basic tab, 4
// the search tab, and 5 both tabs and the JQW box; with other types the whole panel is hidden. It
// may be called at any time, since it starts by emptying the grids.
void TUcConfigForm::FillForType()
{
    FFilling = true;
    TCASType *type = FConfig->SystemType();
    const int known = type ? type->KnownIndex() : 0;
    // "none", "ad", "ocs" and "Lync" have nothing to configure here.
    const bool panel = known == 3 || known == 4 || known == 5;
    pnlConfig->setVisible(panel);
    chJQW->setVisible(known == 5);
    if (known == 5)
        chJQW->setChecked(FConfig->UseJQW());
    ClearGrids();
    if (!panel) {
        FFilling = false;
        // An earlier check of the main directory may have disabled OK, and with its fields out of
        // sight the user could not get it back.
        btnOK->setEnabled(true);
        return;
    }
    TUcSubConfig *sub = SubConfig();
    // The area is set before anything is read, so the directories, entrances and fields below are
    // those of the chosen area.
    sub->SetOrgArea(FilterArea());
    const int configType = type->MultiDirectoryConfigType();
    if (configType > 0) {
        TDirectory *main = sub->GetMainDirectory();
        edtMainDir->setText(main ? main->GuiName() : QString());
        // The blank first entry means "no directory". It shifts the others by one: entry 1 of the
        // combo box is FDirChoices item 0.
        cbDir->addItem(QString());
        SetUpDirColumns(configType);
        SetUpMainPanel(configType);
    } else {
        pnlMainDir->hide();
    }
    const bool basic = known == 3 || known == 5;
    const bool search = known == 4 || known == 5;
    // Remembered before the tabs change. The basic tab comes to the front only when it newly
    // appears, so a refill after a save leaves the user on the tab being worked in.
    const bool basicWasShown = pcTabs->isTabVisible(0);
    pcTabs->setTabVisible(0, basic);
    pcTabs->setTabVisible(1, search);
    pcTabs->setVisible(basic || search);
    if (basic && !basicWasShown)
        pcTabs->setCurrentIndex(0);
    else if (!basic)
        pcTabs->setCurrentIndex(1);
    pnlZQFSearchFields->setVisible(known == 4);
    if (basic && configType > 0)
        FillBasic();
    if (search)
        FillSearch();
    FFilling = false;
    // Only configuration type 2 without multitenancy shows the ID and password fields that the
    // check covers. Otherwise OK is enabled again, in case a check for the previous type had
    // disabled it.
    if (configType == 2 && !FMultitenant)
        CheckMainDirectory();
    else
        btnOK->setEnabled(true);
}

// Works out the columns for multitenancy, configuration type and JQW, and rebuilds the grid's
// columns only if they differ from FDirCols. JQW has no access ID, so that column drops out in
// every layout.
void TUcConfigForm::SetUpDirColumns(int ConfigType)
{
    const bool jqw = UsesJQW();
    QList<TDirColumn> cols;
    QStringList captions;
    if (FMultitenant) {
        cols << dcArea << dcShortName << dcDirId;
        captions << QStringLiteral("Organisation area") << QStringLiteral("Short name")
                 << QStringLiteral("Directory ID");
        if (!jqw) {
            cols << dcAccessId;
            captions << QStringLiteral("Directory access ID");
        }
        cols << dcPassword;
        captions << QStringLiteral("Directory access password");
    } else if (ConfigType == 1) {
        cols << dcShortName << dcName << dcLocalPlan;
        captions << QStringLiteral("Short name") << QStringLiteral("Directory name")
                 << QStringLiteral("Local number plan");
        if (!jqw) {
            cols << dcAccessId;
            captions << QStringLiteral("Directory access ID");
        }
    } else {
        cols << dcShortName << dcName << dcDirId;
        captions << QStringLiteral("Short name") << QStringLiteral("Directory name") << QStringLiteral("Directory ID");
        if (!jqw) {
            cols << dcAccessId;
            captions << QStringLiteral("Directory access ID");
        }
        cols << dcPassword;
        captions << QStringLiteral("Directory access password");
    }
    // Both comparisons have to be made before FDirCols is overwritten below.
    const bool countChanged = cols.size() != FDirCols.size();
    const bool changed = cols != FDirCols;
    TRQGridFrame *g = cggDir;
    if (changed) {
        // The old columns give up their editors first, because the same edits are reused
        // elsewhere. With type 2, switching JQW on removes the access ID, and the password editor
        // moves from column 4 to column 3.
        for (int c = 0; c < g->ColCount(); ++c) {
            g->SetControl(c, nullptr);
            if (g->IsCheckBox(c))
                g->DelCheckBox(c);
            g->SetElastic(c, 0);
        }
        FDirCols = cols;
        g->SetColCount(int(cols.size()));
        for (int c = 0; c < cols.size(); ++c) {
            g->SetCaptions(c, captions.at(c));
            switch (cols.at(c)) {
            case dcShortName:
                g->SetControl(c, edtDir);
                break;
            case dcName:
                g->SetControl(c, edtDirName);
                break;
            case dcDirId:
                g->SetControl(c, edtDirId);
                break;
            case dcAccessId:
                g->SetControl(c, edtDirAccessId);
                break;
            case dcPassword:
                g->SetControl(c, edtDirAccessPwd);
                break;
            case dcLocalPlan:
                g->AddCheckBox(c, QStringLiteral("x"), QString());
                break;
            default:
                break;
            }
        }
        g->SetElastic(int(cols.size()) - 1, 1);
    }
    g->SetBlankRow(!FMultitenant);
    g->SetButtonsMode(FMultitenant ? gbmNone : gbmOpen);
    edtDirAccessPwd->setMaxLength(PasswordLimit());
    // New widths are needed only when the number of columns changes; otherwise widths set by the
    // user survive a refill. The fitting waits for FillBasic, when the rows are there to measure.
    if (countChanged)
        FDirColsFitPending = true;
}

// Type 1 shows only the name of the main directory. Type 2 adds the ID, the password and, without
// JQW, the access ID. With multitenancy there is no main directory panel at all.
void TUcConfigForm::SetUpMainPanel(int ConfigType)
{
    if (FMultitenant) {
        pnlMainDir->hide();
        return;
    }
    pnlMainDir->show();
    const bool two = ConfigType == 2;
    const bool jqw = UsesJQW();
    lblMainId->setVisible(two);
    edtMainId->setVisible(two);
    lblMainAccessId->setVisible(two && !jqw);
    edtMainAccessId->setVisible(two && !jqw);
    lblMainAccessPwd->setVisible(two);
    edtMainAccessPwd->setVisible(two);
    edtMainAccessPwd->setMaxLength(PasswordLimit());
    // Without a main directory there is no object to take the text, so the edits are emptied and
    // disabled.
    TDirectory *main = SubConfig()->GetMainDirectory();
    for (QLineEdit *e : {edtMainDir, edtMainId, edtMainAccessId, edtMainAccessPwd})
        e->setEnabled(main != nullptr);
    edtMainId->setText(main ? main->DirectoryId() : QString());
    edtMainAccessId->setText(main ? main->AccessId() : QString());
    edtMainAccessPwd->setText(main && !main->AccessPassword().isEmpty() ? UcPasswordShown : QString());
    // The mark was set by program; the flag must be clear so that it is not stored as a typed
    // password.
    edtMainAccessPwd->setModified(false);
    LayoutMainDir();
}

QString TUcConfigForm::DirName(const TDirectory *Dir) const
{
    return Dir ? Dir->GuiName() : QString();
}

// Returns one text for each entry of FDirCols, in the same order, so the texts line up with the
// grid's columns. A new column kind needs a case here, or the cells after it would move to the
// left.
QStringList TUcConfigForm::DirRowTexts(TDirectory &Dir) const
{
    QStringList texts;
    for (TDirColumn kind : FDirCols) {
        switch (kind) {
        case dcArea:
            texts << (Dir.OrgArea() ? Dir.OrgArea()->GuiName() : QString());
            break;
        case dcShortName:
            texts << Dir.DBName();
            break;
        case dcName:
            texts << Dir.GuiName();
            break;
        case dcLocalPlan:
            texts << (Dir.LocalNumberPlan() ? QStringLiteral("x") : QString());
            break;
        case dcDirId:
            texts << Dir.DirectoryId();
            break;
        case dcAccessId:
            texts << Dir.AccessId();
            break;
        case dcPassword:
            // The password itself is never shown.
            texts << (Dir.AccessPassword().isEmpty() ? QString() : UcPasswordShown);
            break;
        }
    }
    return texts;
}

// Loads the directories into the grid and the choices, then the entrances. A directory enters
// FDirChoices and cbDir in the same step, which keeps their positions in line.
void TUcConfigForm::FillBasic()
{
    TUcSubConfig *sub = SubConfig();
    TDirectoryList *dirs = sub->GetDirectories();
    TDirectory *main = sub->GetMainDirectory();
    cggDir->BeginUpdate();
    for (int i = 0; i < dirs->Count(); ++i) {
        TDirectory *d = dirs->GetItem(i);
        // The main directory is edited in its own panel and so does not appear among the
        // additional ones.
        if (d == main || d->IsMain())
            continue;
        cggDir->AddRow(d, DirRowTexts(*d));
        FDirChoices << d;
        cbDir->addItem(DirName(d));
    }
    cggDir->EndUpdate(true, false);
    if (FDirColsFitPending) {
        FDirColsFitPending = false;
        cggDir->FitColumns(true, true);
    }
    if (FMultitenant)
        return;
    TEntranceDirList *entrances = sub->GetEntranceDirs();
    cggEntrMap->BeginUpdate();
    for (int i = 0; i < entrances->Count(); ++i) {
        TEntranceDir *e = entrances->GetItem(i);
        cggEntrMap->AddRow(e, QStringList{e->DBName(), DirName(e->Directory())});
    }
    cggEntrMap->EndUpdate(true, false);
    // The entrance columns do not change with the system type, so they are fitted once and later
    // refills keep the user's widths.
    if (!FEntrFitted) {
        FEntrFitted = true;
        cggEntrMap->FitColumns(true, true);
    }
}

// Gives the catalogue fields their display names for the chosen area. Without the "ovr" tab
// nothing is named, and FillSearch then offers no fields.
void TUcConfigForm::NameFields()
{
    TDirFields *catalogue = FConfig->GetDirFields();
    const TSysParamTab *ovr = FParams->FindTab(QStringLiteral("ovr"));
    FFieldsNamed = ovr != nullptr;
    if (!ovr)
        return;
    const QString area = FilterArea() ? FilterArea()->DBName() : QString();
    for (TRQObject *o : *catalogue) {
        auto *f = static_cast<TDirField *>(o);
        // The clamp keeps an index outside the catalogue from reading past the table; it gets the
        // first or last name instead.
        QString name = QString::fromUtf8(UcFieldNames[std::clamp(f->Index(), 0, DirAttributeCount - 1)]);
        if (f->Index() >= UcFirstCustom && f->Index() <= UcLastCustom) {
            name.clear();
            // Index 39 gives "wjCustomField1GuiDesc" and index 48 gives "wjCustomField10GuiDesc".
            // The parameter must belong to exactly the chosen area; if none does, the name stays
            // empty.
            const QString key = QStringLiteral("wjCustomField%1GuiDesc").arg(f->Index() - UcFirstCustom + 1);
            for (TRQObject *p : ovr->Params())
                if (p->DBName() == key && p->OrgName() == area)
                    name = p->Value();
        }
        f->SetGuiName(name);
    }
}

// Names the fields, sorts them, and loads each list with the fields its purpose allows together
// with the current selection. The names depend on the area, so they are set anew on each call.
void TUcConfigForm::FillSearch()
{
    TCASType *type = FConfig->SystemType();
    const int known = type ? type->KnownIndex() : 0;
    NameFields();
    QList<TRQObject *> named;
    if (FFieldsNamed)
        for (TRQObject *o : *FConfig->GetDirFields())
            if (!o->GuiName().isEmpty())
                named << o;
    // The stable sort keeps fields with equal names in catalogue order, so the lists do not change
    // between refills.
    std::stable_sort(named.begin(), named.end(), [](const TRQObject *a, const TRQObject *b) {
        return CompareNatural(a->GuiName(), b->GuiName()) < 0;
    });
    TUcSubConfig *sub = SubConfig();
    // Refills the shared work list with the named fields whose index passes the test. Because it
    // empties the list first, each list has to be loaded before the next call.
    auto offered = [&](const std::function<bool(int)> &Take) {
        FFieldWork->Clear();
        for (TRQObject *o : named)
            if (Take(static_cast<TDirField *>(o)->Index()))
                FFieldWork->Add(o);
    };
    // The display list leaves out indexes 0 to 5, 28 to 32 and 35. Indexes from 50 on are for
    // known index 5 only, so known index 4 is offered "Directory" (49) but not "Role" (50).
    offered([known](int i) {
        if (i <= 5 || (i >= 28 && i <= 32) || i == 35)
            return false;
        return known == 5 || i < 50;
    });
    slfShowFields->Load(FFieldWork.get(), sub->GetVisibleFields());
    if (known == 4) {
        // Searching has its own choice: "First name" (1) and "Surname" (2) can be searched though
        // not picked for display, while "Keyword" (34) can be displayed but not searched.
        offered([](int i) {
            return i == 1 || i == 2 || (i >= 6 && i <= 27) || i == 33 || (i >= 36 && i <= 48);
        });
        slfFields->Load(FFieldWork.get(), sub->GetSearchableFields());
    } else {
        slfFields->Clear();
    }
    FFieldWork->Clear();
}

// Rewrites all cells of the row from the object, so a typed password is replaced by the mark. A
// directory without a row gives an index below the fixed rows and is passed over.
void TUcConfigForm::RefreshDirRow(TDirectory *Dir)
{
    const int row = cggDir->RowOf(Dir);
    if (row >= TRQGridFrame::FixedRows())
        cggDir->SetRowCells(row, DirRowTexts(*Dir));
    cggDir->Invalidate();
}

void TUcConfigForm::RefreshEntranceRows()
{
    for (int r = TRQGridFrame::FixedRows(); r < cggEntrMap->RowCount(); ++r)
        if (auto *e = static_cast<TEntranceDir *>(cggEntrMap->RQObjects(r)))
            cggEntrMap->SetCells(1, r, DirName(e->Directory()));
    cggEntrMap->Invalidate();
}

void TUcConfigForm::RemoveChoice(TDirectory *Dir)
{
    const qsizetype i = FDirChoices.indexOf(Dir);
    if (i < 0)
        return;
    FDirChoices.removeAt(i);
    // One more than the position in FDirChoices, because of the blank first entry of the combo
    // box.
    cbDir->removeItem(int(i) + 1);
}

// --- Rules --------------------------------------------------------------------------------------------

int TUcConfigForm::DirCellState(TDirectory &Dir, TDirColumn Kind, QString *Err) const
{
    // Judges one cell from the object and not from the grid's text. The grid's marking, its hints
    // and MoveToNextCell share this result, so they agree on what still needs attention. The area
    // and the number plan count as normal in any case.
    QString err;
    int state = vsNormal;
    auto value = [&](const QString &Text, bool Rule) {
        if (Text.isEmpty())
            state = vsMissing;
        else if (Rule && !TRQObject::ValidValue(Text, err))
            state = vsInvalid;
    };
    switch (Kind) {
    case dcShortName:
        if (Dir.DBName().isEmpty())
            state = vsMissing;
        else if (!TDirectory::ValidDBName(Dir.DBName(), err))
            state = vsInvalid;
        break;
    case dcName:
        if (Dir.GuiName().isEmpty())
            state = vsMissing;
        else if (!TRQObject::ValidGuiName(Dir.GuiName(), err))
            state = vsInvalid;
        break;
    case dcDirId:
        value(Dir.DirectoryId(), true);
        break;
    case dcAccessId:
        value(Dir.AccessId(), true);
        break;
    case dcPassword:
        // The password is kept in protected form, so only its presence can be tested here; its
        // characters were filtered while typing.
        value(Dir.AccessPassword(), false);
        break;
    default:
        break;
    }
    if (Err)
        *Err = err;
    return state;
}

// The fields shown must be all filled or all empty. With only the ID filled, one of three, the two
// empty fields get the message and OK is disabled. With JQW the access ID is hidden and does not
// count, so two fields make the full set.
bool TUcConfigForm::CheckMainDirectory()
{
    struct TField
    {
        QLabel *Label;
        QLineEdit *Edit;
        bool Rule;
    };
    QList<TField> fields;
    for (const TField &f : {TField{lblMainId, edtMainId, true}, TField{lblMainAccessId, edtMainAccessId, true},
                            TField{lblMainAccessPwd, edtMainAccessPwd, false}})
        if (!f.Edit->isHidden())
            fields << f;
    QStringList captions;
    int filled = 0;
    for (const TField &f : fields) {
        captions << StripHotKey(f.Label->text());
        if (!f.Edit->text().isEmpty())
            ++filled;
    }
    const bool allOrNone = filled == 0 || filled == fields.size();
    bool ok = true;
    for (const TField &f : fields) {
        QString err;
        if (!allOrNone && f.Edit->text().isEmpty())
            err = UcAllOrNone.arg(captions.join(QStringLiteral(", ")));
        else if (f.Rule && !f.Edit->text().isEmpty())
            TRQObject::ValidValue(f.Edit->text(), err);
        // The loop goes on after an error, so every field gets its own message, and a field that
        // is now valid is passed an empty one in place of an earlier error.
        ok = ok && err.isEmpty();
        ShowFieldError(f.Edit, err);
    }
    btnOK->setEnabled(ok);
    return ok;
}

// --- Editing ------------------------------------------------------------------------------------------

void TUcConfigForm::RefuseCell(const QString &Message, int ACol, TRQObject *Obj, int ARow, const QString &Typed,
                               int BadPos, int BadLen)
{
    // OK takes the user back to the cell with the refused text for correction; Cancel leaves the
    // old value, which the caller has already restored.
    if (RunMessageBox(QMessageBox::Warning, Message, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) !=
        QMessageBox::Ok)
        return;
    // The cell is opened again from the event loop, once the grid has finished the edit that was
    // refused. The grid may be gone by then, which the QPointer shows.
    QPointer<TRQGridFrame> grid = cggDir;
    QTimer::singleShot(0, this, [grid, Obj, ACol, ARow, Typed, BadPos, BadLen] {
        if (!grid)
            return;
        // The row is looked up by its object because rows may have moved in the meantime. The
        // blank row has no object, so its row number is used.
        const int row = Obj ? grid->RowOf(Obj) : ARow;
        if (row < TRQGridFrame::FixedRows() || row >= grid->RowCount())
            return;
        grid->GoToCell(ACol, row);
        grid->Edit(ACol, row);
        if (auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor())) {
            edit->setText(Typed);
            if (BadPos >= 0)
                edit->setSelection(BadPos, std::max(1, BadLen));
        }
    });
}

// Takes a finished cell into its directory. Each value is checked before it is stored; a refused
// one leaves the object as it was, and the old text returns to the cell. An untouched password
// cell still equals its old mark and leaves at the first test.
void TUcConfigForm::DirEdited(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    const TDirColumn kind = FDirCols.value(ACol, dcArea);
    auto *d = static_cast<TDirectory *>(cggDir->RQObjects(ARow));
    TUcSubConfig *sub = SubConfig();
    if (!sub)
        return;
    TSyntaxErrorInfo info;
    auto refuse = [&](const QString &Message) {
        cggDir->SetCells(ACol, ARow, OldVal);
        // The error position counts from 1: index 3 with count 2 selects the characters at
        // positions 2 and 3. An index of 0 gives -1, and then nothing is selected.
        RefuseCell(Message, ACol, d, ARow, NewVal, info.Index - 1, info.Count);
    };
    switch (kind) {
    case dcShortName: {
        // Leaving the blank row's cell empty is not an error; no directory is created.
        if (!d && NewVal.isEmpty()) {
            cggDir->SetCells(ACol, ARow, OldVal);
            return;
        }
        if (!TDirectory::ValidDBName(NewVal, info)) {
            refuse(info.Msg);
            return;
        }
        if (d) {
            d->SetDBName(NewVal);
        } else {
            // A valid short name in the blank row creates the directory for the chosen area. It
            // joins the sub-configuration's list, the grid and the choices together, since
            // deleting it later expects it in all three.
            d = new TDirectory(NewVal, QString(), QString(), false, FilterArea(), nullptr);
            sub->GetDirectories()->Add(d);
            d->SetOwner(sub);
            // The new directory gets a row of its own, so the blank row is put back as it was for
            // the next one.
            cggDir->SetCells(ACol, ARow, OldVal);
            cggDir->AddRow(d, DirRowTexts(*d), true);
            FDirChoices << d;
            cbDir->addItem(DirName(d));
        }
        break;
    }
    case dcName: {
        if (!d)
            return;
        if (!TRQObject::ValidGuiName(NewVal, info)) {
            refuse(info.Msg);
            return;
        }
        d->SetGuiName(NewVal);
        // The choice is renamed in place, which keeps its position, and the entrances that show
        // this name follow.
        if (const qsizetype i = FDirChoices.indexOf(d); i >= 0)
            cbDir->setItemText(int(i) + 1, DirName(d));
        RefreshEntranceRows();
        break;
    }
    case dcDirId:
    case dcAccessId:
        if (!d)
            return;
        // An empty ID is accepted so that a value can be taken out; DirCellState then reports the
        // cell as missing.
        if (!NewVal.isEmpty() && !TRQObject::ValidValue(NewVal, info)) {
            refuse(info.Msg);
            return;
        }
        if (kind == dcDirId)
            d->SetDirectoryId(NewVal);
        else
            d->SetValue(NewVal);
        break;
    case dcPassword:
        // Only a typed password is taken, in its protected form; the cell shows the mark only.
        if (d)
            d->SetAccessPassword(NewVal);
        break;
    default:
        return;
    }
    if (d) {
        // The row is rewritten before the move, so a password just typed shows as the mark before
        // another cell opens.
        RefreshDirRow(d);
        MoveToNextCell(d);
    }
}

void TUcConfigForm::MoveToNextCell(TDirectory *Dir)
{
    // The short name, the name, then the later columns the configuration type shows (the check box of the
    // local number plan takes no typed value).
    for (TDirColumn kind : FDirCols) {
        if (kind == dcArea || kind == dcLocalPlan || (kind == dcShortName && !Dir->IsNew()))
            continue;
        // The search starts at the first column each time, so it also leads back to an earlier
        // gap. After a new short name the still empty directory name opens next; when nothing is
        // missing or invalid, the editor stays closed.
        if (DirCellState(*Dir, kind) != vsNormal) {
            cggDir->EditLater(Dir, DirColumnIndex(kind));
            return;
        }
    }
}

void TUcConfigForm::EntranceEdited(int ARow, const QString &OldVal, const QString &NewVal)
{
    auto *e = static_cast<TEntranceDir *>(cggEntrMap->RQObjects(ARow));
    if (!e)
        return;
    // The choice is read by position and not by text, because two directories may have the same
    // name. Position 0 is the blank entry and clears the link; position 2 is FDirChoices item 1.
    const int index = cbDir->currentIndex();
    TDirectory *chosen = index > 0 ? FDirChoices.value(index - 1) : nullptr;
    if (chosen == e->Directory() && NewVal == OldVal)
        return;
    e->SetDirectory(chosen);
    cggEntrMap->SetCells(1, ARow, DirName(chosen));
    cggEntrMap->InvalidateRow(ARow);
}

// --- Saving -------------------------------------------------------------------------------------------

bool TUcConfigForm::Save()
{
    // Writes changed field selections into the sub-configuration, then stores the whole config. A
    // result of false tells the OK handler not to finish and the area filter not to switch.
    TUcSubConfig *sub = FConfig->SystemType() ? SubConfig() : nullptr;
    if (sub && FFieldsChanged && !slfFields->isHidden()) {
        if (TDirFields *fields = sub->GetSearchableFields())
            fields->Replace(slfFields->SelectedObjects());
    }
    if (sub && FShowFieldsChanged) {
        if (TDirFields *fields = sub->GetVisibleFields())
            fields->Replace(slfShowFields->SelectedObjects());
    }
    FFieldsChanged = false;
    FShowFieldsChanged = false;
    // With nothing to store, the grids are left alone and the user keeps the current row.
    if (FConfig->IsSaved())
        return true;
    // The deleted directories are freed by the save: no row may keep them.
    cggDir->HideEditor();
    cggEntrMap->HideEditor();
    try {
        cggDir->Clear();
        cggEntrMap->Clear();
        FConfig->SaveToDB(true);
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Information, UcSaveFailed.arg(e.Message()), QMessageBox::Ok, QMessageBox::Ok);
        // The rows were removed before the attempt, so they are filled again after a failure too;
        // the edits are still held in FConfig and can be corrected.
        FillForType();
        return false;
    }
    FillForType();
    return true;
}

// --- Form data ----------------------------------------------------------------------------------------

TFormData *TUcConfigForm::GetFormData()
{
    // The form's own data type is created before the base class is asked for the data, so that
    // there is a place for the grid widths.
    if (!FormData())
        NewFormData(new TUcConfigFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TUcConfigFormData *>(d)) {
        my->DirWidths.clear();
        for (int c = 0; c < cggDir->ColCount(); ++c)
            my->DirWidths << cggDir->ColWidth(c);
        my->EntranceWidths.clear();
        for (int c = 0; c < cggEntrMap->ColCount(); ++c)
            my->EntranceWidths << cggEntrMap->ColWidth(c);
    }
    return d;
}

void TUcConfigForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TUcConfigFormData *>(Data);
    if (!my)
        return;
    // Widths apply only to the same number of columns. Five widths kept for type 2 without JQW are
    // ignored when the grid now has four, since they would land on other columns.
    if (my->DirWidths.size() == cggDir->ColCount())
        for (int c = 0; c < my->DirWidths.size(); ++c)
            cggDir->SetColWidth(c, my->DirWidths.at(c));
    if (my->EntranceWidths.size() == cggEntrMap->ColCount())
        for (int c = 0; c < my->EntranceWidths.size(); ++c)
            cggEntrMap->SetColWidth(c, my->EntranceWidths.at(c));
}
