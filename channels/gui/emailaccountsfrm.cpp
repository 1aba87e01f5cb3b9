/*
 * Drives the dialog where an administrator keeps mail accounts, SMTP servers and server nodes, one
 * tab for each. Choosing a tab reads its lists from the database into grids; rows bind their
 * objects to detail fields, and edits change those objects in memory until SaveAll writes them.
 * Leaving a tab, the area or the account kind passes through CanLeave, which saves, drops or keeps
 * what is pending. The lists own the objects while grids and frames only point at them, so each
 * path that frees an object first takes it out of the frame and grid showing it. FLoading silences
 * row-change handlers during a fill, and FSwitching silences tab handling while the form itself
 * moves the tab.
 */
#include "emailaccountsfrm.h"

#include "emailaccountframes.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "channels/emailaccount.h"
#include "model/emailcheck.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/editleft.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/tableaving.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The look of the application with "*" as the character a password edit echoes.
class TAsteriskEchoStyle : public QProxyStyle
{
public:
    // Answers one hint itself, with the character code of "*", and passes the others to the
    // wrapped style. An edit using this style therefore looks like the rest of the application
    // apart from its echo.
    int styleHint(StyleHint Hint, const QStyleOption *Option, const QWidget *Widget,
                  QStyleHintReturn *ReturnData) const override
    {
        if (Hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(Hint, Option, Widget, ReturnData);
    }
};

const QString AccountCaption = QStringLiteral("Account (Entrance)");
const QString TypeCaption = QStringLiteral("Type");
// This text is both the item shown in cbType and the value TypeChosen compares with, and
// RefreshAccountRow writes it into the cell. The three agree only because they share the constant.
const QString FacebookText = QStringLiteral("Facebook");
const QString FacebookHint = QStringLiteral("The account is used for Facebook integration");
const QString EmptyFieldText = QStringLiteral("This field can not be empty");
const QString SaveFailedText = QStringLiteral("The change could not be saved because: %1");
const QString AccountExistsText = QStringLiteral("The account already exists.");

// The values are the page indexes in pcTabs, so their order must match the order of the addTab
// calls in the constructor.
enum TEafTab { etAccounts, etSmtp, etNodes };

QPushButton *EafButton(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

// A MaxLength of 0 leaves Qt's own limit in place. The edit starts hidden as a child of the grid,
// which shows it over a cell while that cell is edited.
QLineEdit *EafGridEdit(QWidget *Parent, const char *Name, int MaxLength)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    if (MaxLength > 0)
        e->setMaxLength(MaxLength);
    e->hide();
    return e;
}

// Takes a grid that already exists, so that the accounts grid, which is of a derived class, gets
// the same settings as the grids EafGrid creates.
TRQGridFrame *EafSetUpGrid(TRQGridFrame *grid, const char *Name, const QString &Caption)
{
    grid->setObjectName(QString::fromLatin1(Name));
    grid->SetColCount(1);
    grid->SetCaptions(0, Caption);
    grid->SetElastic(0, 1);
    grid->SetShowObjectState(true);
    grid->SetButtonsMode(gbmNone);
    return grid;
}

TRQGridFrame *EafGrid(QWidget *Parent, const char *Name, const QString &Caption)
{
    return EafSetUpGrid(new TRQGridFrame(Parent), Name, Caption);
}

// The accounts grid draws a cell's icon (CellIcon) in place of its text.
class TAccountsGridFrame : public TRQGridFrame
{
public:
    using TRQGridFrame::TRQGridFrame;
    // Asked for each cell below the header rows. An unset function or a null icon leaves the cell
    // as the base class drew it.
    std::function<QIcon(int ACol, int ARow)> CellIcon;

    // The base class paints the cell first and the icon goes on top, so the cell's text must be
    // emptied separately, which OnDrawCell does.
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        const QIcon icon = CellIcon && ARow >= FixedRows() ? CellIcon(ACol, ARow) : QIcon();
        if (icon.isNull())
            return;
        // The icon shrinks with the row and is centred in height. A cell 20 high gives min(16, 18)
        // = 16 with 2 pixels above; one 14 high gives 12 with 1 pixel above.
        const int side = std::min(16, Option.rect.height() - 2);
        icon.paint(
            Painter,
            QRect(Option.rect.left() + 2, Option.rect.top() + (Option.rect.height() - side) / 2, side, side),
            Qt::AlignCenter);
    }
};

// The type list over its icon-wide cell shows the chosen type's icon; dropped down, the list is as wide
// as its longest item with the icon.
class TTypeCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;

    // The width is set at each opening, from the widest item plus both frame edges and the scroll
    // bar. Without it the list would be no wider than the narrow type cell and would cut the item
    // texts.
    void showPopup() override
    {
        view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() +
                                view()->verticalScrollBar()->sizeHint().width());
        QComboBox::showPopup();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // Only the copy of the text in the style option is emptied. The combo's real current text
        // stays, so the grid can still read the chosen type from it.
        opt.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }
};

// The icon of the Facebook type: a blue square with a white "f".
QIcon FacebookIcon()
{
    // QPixmap needs a running GUI application, so the icon is built on call and must not become a
    // constant of the namespace.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(59, 89, 152));
    p.setPen(Qt::NoPen);
    // The half-pixel inset puts the square from 0.5 to 15.5, so its smoothed edges stay inside the
    // 16-pixel pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(QRect(2, 1, 14, 15), Qt::AlignCenter, QStringLiteral("f"));
    return QIcon(pm);
}

// Frees the objects but keeps the list in use: after DropAll the same lists are filled again by
// the next load.
void FreeListObjects(TRQObjectList *List)
{
    if (List)
        List->FreeObjects();
}

} // namespace

// Builds the pages and handlers but reads no accounts, servers or nodes; that waits for the first
// showEvent. The lists are created before the three SetUp methods, and the currentChanged handler
// is connected after the tabs are added and hidden, so none of that counts as a tab change.
TEmailAccountConfigForm::TEmailAccountConfigForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("EmailAccountConfigForm"));
    // A window title has no hot keys and would show the "&", so it is taken out.
    setWindowTitle(QStringLiteral("&Email and work item accounts").remove(QLatin1Char('&')));
    SetHelpKeyword(this, QStringLiteral("MailAccounts"));
    setMinimumSize(680, 500);

    auto *layout = new QVBoxLayout(pnlMain);
    pcTabs = new QTabWidget(pnlMain);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    layout->addWidget(pcTabs);
    tsAccountInfo = new QWidget;
    tsAccountInfo->setObjectName(QStringLiteral("tsAccountInfo"));
    tsSmtpServer = new QWidget;
    tsSmtpServer->setObjectName(QStringLiteral("tsSmtpServer"));
    SetHelpKeyword(tsSmtpServer, QStringLiteral("MailSMTP"));
    tsNodeInfo = new QWidget;
    tsNodeInfo->setObjectName(QStringLiteral("tsNodeInfo"));
    SetHelpKeyword(tsNodeInfo, QStringLiteral("MailNode"));
    pcTabs->addTab(tsAccountInfo, QStringLiteral("Accounts"));
    pcTabs->addTab(tsSmtpServer, QStringLiteral("SMTP Servers"));
    pcTabs->addTab(tsNodeInfo, QStringLiteral("Nodes"));

    // The type list: the empty type and Facebook, so the type column exists.
    FTypeCol = 1;
    // The accounts tab and the other two depend on different access rights, so a user may see any
    // mix of them. showEvent therefore looks for the first visible tab instead of taking the first
    // one.
    pcTabs->setTabVisible(etAccounts, ModelSession().HasAccess(alOwn, QStringLiteral("emailAccount")));
    const bool email = ModelSession().HasAccess(alOwn, QStringLiteral("email"));
    pcTabs->setTabVisible(etSmtp, email);
    pcTabs->setTabVisible(etNodes, email);

    // The form owns these four lists and the pair and frees them in its destructor. FSmtpServers
    // serves both the SMTP tab and the account frame's server choice; FNodes belongs to the nodes
    // tab, while FAccountNodes holds the nodes that become columns of the accounts grid.
    FSmtpServers = new TSmtpServerList;
    FNodes = new TEmailServerList;
    FAccounts = new TAccountList;
    FAccountNodes = new TEmailServerList;
    FPair = new TAccountServer;
    SetUpAccountsTab();
    SetUpSmtpTab();
    SetUpNodesTab();

    // The page of a tab is hidden before the tab widget tells of the change, and hiding a grid drops its
    // in-place edit: what is typed there is taken (or refused) while the old page is still shown.
    pcTabs->tabBar()->installEventFilter(this);
    pcTabs->installEventFilter(this);
    connect(pcTabs, &QTabWidget::currentChanged, this, [this](int Index) {
        // FSwitching is set while the form moves the tab itself, and before the first show there
        // is nothing to leave. In both cases the change must not ask or load.
        if (FSwitching || !FShown)
            return;
        // The tab widget has already switched when this runs, so FCurrentTab still names the old
        // tab. If leaving it is refused, the old index is put back under FSwitching; otherwise
        // that step would come in here again as a change of its own.
        if (FCurrentTab >= 0 && Index != FCurrentTab &&
            !AskLeavingTab(pcTabs, FCurrentTab, [this] { return TabChanging(FCurrentTab); })) {
            FSwitching = true;
            pcTabs->setCurrentIndex(FCurrentTab);
            FSwitching = false;
            return;
        }
        TabChanged();
    });
    // SaveAll has already told the user what failed. The modal result is set to 0, so a failed
    // save does not end as an OK.
    SetClickHandler(btnOK, [this] {
        if (!SaveAll())
            SetModalResult(0);
    });
    resize(760, 560);
}

TEmailAccountConfigForm::~TEmailAccountConfigForm()
{
    // Nothing shows or writes through an object once the lists are freed.
    frmInfo->SetAccount(nullptr);
    fmeSmtp->SetServer(nullptr);
    // The grids hold plain pointers to the rows' objects, so they are emptied before the lists
    // free them. The accounts are then freed ahead of the node list they were read with.
    ClearGrids();
    TRQObjectList::FreeAll(FAccounts);
    TRQObjectList::FreeAll(FAccountNodes);
    TRQObjectList::FreeAll(FNodes);
    TRQObjectList::FreeAll(FSmtpServers);
    delete FPair;
}

// Used before objects are freed. The in-place editor is closed first, so that no edit is left open
// on a row that is about to go.
void TEmailAccountConfigForm::ClearGrids()
{
    for (TRQGridFrame *g : {rqgSrvAccounts, rqgSmtpServers, rqgEmailServers, rqgWorkItemServers}) {
        g->HideEditor();
        g->Clear();
    }
}

// ---- Set-up -------------------------------------------------------------------------------------------------

void TEmailAccountConfigForm::SetUpAccountsTab()
{
    // One grid serves both e-mail and work item accounts. Its handlers are installed once here and
    // ask MailAccountsShown at each call, so a change of kind only needs new columns and rows, not
    // new handlers.
    auto *layout = new QVBoxLayout(tsAccountInfo);
    auto *top = new QHBoxLayout;
    AreaFilter = new TAreaFilterFrame(tsAccountInfo, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    top->addWidget(AreaFilter);
    // The two buttons share a parent and so exclude each other. They show what the user wants;
    // FMailShown holds the kind that is really loaded.
    rbMailAccounts = new QRadioButton(QStringLiteral("Email"), tsAccountInfo);
    rbMailAccounts->setObjectName(QStringLiteral("rbMailAccounts"));
    rbMailAccounts->setChecked(true);
    rbWIAccounts = new QRadioButton(QStringLiteral("Work Item"), tsAccountInfo);
    rbWIAccounts->setObjectName(QStringLiteral("rbWIAccounts"));
    top->addWidget(rbMailAccounts);
    top->addWidget(rbWIAccounts);
    top->addStretch(1);
    layout->addLayout(top);
    lblDiagramDesc = new QLabel(QStringLiteral("The check boxes show servers handling certain accounts"), tsAccountInfo);
    lblDiagramDesc->setObjectName(QStringLiteral("lblDiagramDesc"));
    layout->addWidget(lblDiagramDesc);
    auto *accounts = new TAccountsGridFrame(tsAccountInfo);
    // The derived pointer "accounts" is kept beside the member because CellIcon exists only in the
    // derived class.
    rqgSrvAccounts = EafSetUpGrid(accounts, "rqgSrvAccounts", AccountCaption);
    layout->addWidget(rqgSrvAccounts, 1);
    auto *buttons = new QHBoxLayout;
    btnAdd = EafButton(tsAccountInfo, "btnAdd", QStringLiteral("Add..."));
    btnRemove = EafButton(tsAccountInfo, "btnRemove", QStringLiteral("Delete"));
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnRemove);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    pnlMailAccountInfo = new QWidget(tsAccountInfo);
    pnlMailAccountInfo->setObjectName(QStringLiteral("pnlMailAccountInfo"));
    auto *mail = new QVBoxLayout(pnlMailAccountInfo);
    mail->setContentsMargins(0, 0, 0, 0);
    frmInfo = new TfrmFrame(pnlMailAccountInfo);
    // The user name and POP server can't be changed for an account in the list. They are entered
    // in the frame of the add dialog, which is a separate TfrmFrame.
    frmInfo->LockUserName(true);
    frmInfo->LockPopServer(true);
    mail->addWidget(frmInfo);
    layout->addWidget(pnlMailAccountInfo);

    pnlWIAccountInfo = new QWidget(tsAccountInfo);
    pnlWIAccountInfo->setObjectName(QStringLiteral("pnlWIAccountInfo"));
    auto *wi = new QVBoxLayout(pnlWIAccountInfo);
    wi->setContentsMargins(0, 0, 0, 0);
    gbFacebook = new QGroupBox(QStringLiteral("The account is used for Facebook integration"), pnlWIAccountInfo);
    gbFacebook->setObjectName(QStringLiteral("gbFacebook"));
    wi->addWidget(gbFacebook);
    auto *fb = new QGridLayout(gbFacebook);
    // Makes one labelled field and returns the edit, handing the label back through the last
    // parameter. Each logical row takes two grid rows, label above edit: Row 1 puts the label in
    // grid row 2 and the edit in 3.
    const auto field = [this, fb](const char *Name, const char *LabelName, const QString &Caption,
                                  const QString &Hint, int Row, int Col, QLabel *&Label) {
        auto *e = new QLineEdit(gbFacebook);
        e->setObjectName(QString::fromLatin1(Name));
        e->setToolTip(Hint);
        // The hint's first line as the placeholder: a one-line field cuts a line break.
        e->setPlaceholderText(Hint.section(QStringLiteral("\r\n"), 0, 0));
        Label = new QLabel(Caption, gbFacebook);
        Label->setObjectName(QString::fromLatin1(LabelName));
        Label->setBuddy(e);
        fb->addWidget(Label, Row * 2, Col);
        fb->addWidget(e, Row * 2 + 1, Col);
        return e;
    };
    edtFBRef = field("edtFBRef", "lblFBRef", QStringLiteral("Facebook page name"),
                     QStringLiteral("Enter the name of the corresponding Facebook page"), 0, 0, lblFBRef);
    edtFBSubject =
        field("edtFBSubject", "lblFBSubject", QStringLiteral("Subject"),
              QStringLiteral("Subject line of Facebook work item.\r\nSpecial strings: $NAME = user, $FBID = Facebook ID."),
              1, 0, lblFBSubject);
    edtFBToken = field("edtFBToken", "lblFBToken", QStringLiteral("Security token"),
                       QStringLiteral("Enter the token used for personal messages"), 0, 1, lblFBToken);
    edtFBToken->setEchoMode(QLineEdit::Password); // a secret, echoed "*"
    auto *echo = new TAsteriskEchoStyle;
    // QWidget::setStyle does not take ownership of the style. As a child of the edit the style is
    // freed with it, and it must live at least as long as the edit uses it.
    echo->setParent(edtFBToken);
    edtFBToken->setStyle(echo);
    edtFBNote = field("edtFBNote", "lblFBNote", QStringLiteral("Comment"),
                      QStringLiteral("Short description of the Facebook page."), 1, 1, lblFBNote);
    fb->setColumnStretch(0, 1);
    fb->setColumnStretch(1, 1);
    // Without elevated access only the page name is closed, and its label says why. Token, subject
    // and comment stay editable.
    if (!ModelSession().HasElevatedAccess()) {
        lblFBRef->setText(QStringLiteral("%1 (%2)").arg(QStringLiteral("Facebook page name"),
                                                        QStringLiteral("Requires elevated user privileges to edit.")));
        lblFBRef->setEnabled(false);
        edtFBRef->setEnabled(false);
    }
    // Typing only filters and marks the field; the value reaches the account's data when the edit
    // is left. Code that saves must therefore first let the focused edit report that it was left,
    // as TabChanging does.
    for (QLineEdit *e : {edtFBRef, edtFBToken, edtFBSubject, edtFBNote}) {
        connect(e, &QLineEdit::textChanged, this, [this, e] { FacebookFieldChanged(e); });
        OnEditLeft(e, [this, e] { FacebookFieldLeft(e); });
    }
    gbFacebook->hide();
    layout->addWidget(pnlWIAccountInfo);
    pnlWIAccountInfo->hide();

    // Names of work item accounts are typed straight into the grid, at most 16 characters. E-mail
    // accounts have no in-place name edit and come from the add dialog.
    edtWIAccountName = EafGridEdit(rqgSrvAccounts, "edtWIAccountName", 16);
    cbType = new TTypeCombo(rqgSrvAccounts);
    cbType->setObjectName(QStringLiteral("cbType"));
    // The empty item stands for wiNone. An in-place list hands the grid a text, not the item data,
    // so TypeChosen goes by the text.
    cbType->addItem(QString(), int(wiNone));
    cbType->addItem(FacebookIcon(), FacebookText, int(wiFacebook));
    cbType->hide();

    // Decides by row and view. In the e-mail view only the node check boxes of a real account can
    // be changed. In the work item view the blank last row has no object: its name can be typed,
    // while its type and check boxes wait until the name has created an account.
    rqgSrvAccounts->SetOnEditQuery([this](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        TRQObject *obj = Sender->RQObjects(ARow);
        if (obj && obj->IsDeleted()) {
            CanEdit = false;
            return;
        }
        if (MailAccountsShown())
            CanEdit = ACol > 0 && obj;
        else if (ACol == 0)
            CanEdit = !obj || obj->IsNew(); // a stored account keeps its name: the server would keep both
        else
            CanEdit = obj != nullptr;
    });
    // A null editor means no in-place control; this is the answer for the node columns, which are
    // ticked and not typed, and for the whole e-mail view.
    rqgSrvAccounts->SetOnEditCell([this](TRQGridFrame *, int ACol, int, QWidget *&Editor) {
        if (MailAccountsShown())
            Editor = nullptr;
        else if (ACol == 0)
            Editor = edtWIAccountName;
        else if (ACol == FTypeCol)
            Editor = cbType;
        else
            Editor = nullptr;
    });
    rqgSrvAccounts->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal,
                                           const QString &NewVal, TValueState) {
        if (MailAccountsShown())
            return;
        if (ACol == 0)
            WIAccountNameEdited(ARow, OldVal, NewVal);
        else if (ACol == FTypeCol && NewVal != OldVal)
            TypeChosen(ARow, NewVal);
    };
    // Checked arrives with the state the box is about to take. For a blank row or a deleted
    // account it is turned back, so a click changes nothing. Otherwise the relation is set for the
    // node named by the column's caption.
    rqgSrvAccounts->OnCheckToggle = [](TRQGridFrame *Sender, int ACol, int ARow, bool &Checked) {
        auto *account = static_cast<TAccount *>(Sender->RQObjects(ARow));
        if (!account || account->IsDeleted()) {
            Checked = !Checked;
            return;
        }
        account->SetRelation(Sender->Captions(ACol), Checked);
        // The box shows what the account really took and not what was clicked, because the
        // relation is read back after it was set.
        TAccountSrvRel *rel = account->RelationOf(Sender->Captions(ACol));
        Checked = rel && rel->RelationExists();
    };
    // While a grid is filled or moved by the code, the selection passes rows that are not ready.
    // The loading code calls AccountRowChanged itself once at the end.
    rqgSrvAccounts->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            AccountRowChanged();
    };
    // A Facebook account's type cell shows the type's icon, not its text.
    accounts->CellIcon = [this](int ACol, int ARow) {
        if (MailAccountsShown() || ACol != FTypeCol)
            return QIcon();
        // The cast gives null for the blank row, which has no object, and such a row then gets no
        // icon.
        const auto *wi = dynamic_cast<const TAccountWorkItem *>(rqgSrvAccounts->RQObjects(ARow));
        return wi && wi->WorkItemType() == wiFacebook ? FacebookIcon() : QIcon();
    };
    // Empties the drawn text only where CellIcon supplies a picture, so the two don't overlap. The
    // cell's stored text is still "Facebook", which the type list and TypeChosen rely on.
    rqgSrvAccounts->OnDrawCell = [accounts](TRQGridFrame *, int ACol, int ARow, const QRect &, TGridDrawState,
                                            QString &Text) {
        if (accounts->CellIcon && ARow >= TRQGridFrame::FixedRows() &&
            !accounts->CellIcon(ACol, ARow).isNull())
            Text.clear();
    };
    rqgSrvAccounts->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        if (MailAccountsShown() || ACol != FTypeCol || ARow < TRQGridFrame::FixedRows())
            return;
        if (auto *wi = dynamic_cast<TAccountWorkItem *>(Sender->RQObjects(ARow));
            wi && wi->WorkItemType() == wiFacebook)
            Hint.HintStr = FacebookHint;
    };
    // With Query set the grid only asks, and the action it proposes is left as it is. On the real
    // call aaNone stops the grid from adding a row itself, since AddAccount does the whole job.
    rqgSrvAccounts->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        if (Query)
            return;
        Action = aaNone;
        AddAccount();
    });
    // The query tells the grid what would happen: an account never stored disappears at once, a
    // stored one is only marked. On the real call the grid gets daNone, because RemoveAccount also
    // has to release the frame and the list entry.
    rqgSrvAccounts->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        TRQObject *obj = Sender->RQObjects(ARow);
        if (!obj || obj->IsDeleted()) {
            Action = daNone;
            return;
        }
        if (Query) {
            Action = obj->IsNew() ? daDelete : daMark;
            return;
        }
        Action = daNone;
        RemoveAccount();
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddAccount(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveAccount(); });
    connect(rbMailAccounts, &QRadioButton::clicked, this, [this] { AccountKindClicked(); });
    connect(rbWIAccounts, &QRadioButton::clicked, this, [this] { AccountKindClicked(); });
    frmInfo->OnValidChange = [this](QObject *) { UpdateOk(); };
    // The area filter asks before it changes and reports afterwards. CanLeave thus settles pending
    // changes while the old area's accounts are still loaded, and only then does LoadTab read
    // those of the new area.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = CanLeave(); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) {
        if (FShown)
            LoadTab();
    };
}

void TEmailAccountConfigForm::SetUpSmtpTab()
{
    auto *layout = new QVBoxLayout(tsSmtpServer);
    rqgSmtpServers = EafGrid(tsSmtpServer, "rqgSmtpServers", QStringLiteral("SMTP Servers"));
    // The grid only selects. Servers are added through the dialog and edited in the frame below,
    // where the name stays read-only.
    rqgSmtpServers->SetReadOnly(true);
    rqgSmtpServers->SetBlankRow(false);
    layout->addWidget(rqgSmtpServers, 1);
    auto *buttons = new QHBoxLayout;
    btnAddSmtp = EafButton(tsSmtpServer, "btnAddSmtp", QStringLiteral("Add..."));
    btnRemSmtp = EafButton(tsSmtpServer, "btnRemSmtp", QStringLiteral("Delete"));
    buttons->addWidget(btnAddSmtp);
    buttons->addWidget(btnRemSmtp);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    fmeSmtp = new TSmtpFrame(tsSmtpServer);
    fmeSmtp->SetNameReadOnly(true);
    layout->addWidget(fmeSmtp);
    rqgSmtpServers->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            SmtpRowChanged();
    };
    connect(btnAddSmtp, &QPushButton::clicked, this, [this] { AddSmtpServer(); });
    connect(btnRemSmtp, &QPushButton::clicked, this, [this] { RemoveSmtpServer(); });
}

void TEmailAccountConfigForm::SetUpNodesTab()
{
    auto *layout = new QVBoxLayout(tsNodeInfo);
    lblEmailAccountServer = new QLabel(QStringLiteral("Quor Email Account Server Node Name"), tsNodeInfo);
    lblEmailAccountServer->setObjectName(QStringLiteral("lblEmailAccountServer"));
    edtEmailAccountServer = new QLineEdit(tsNodeInfo);
    edtEmailAccountServer->setObjectName(QStringLiteral("edtEmailAccountServer"));
    edtEmailAccountServer->setMaxLength(80);
    lblEmailAccountServer->setBuddy(edtEmailAccountServer);
    auto *pair = new QHBoxLayout;
    pair->addWidget(lblEmailAccountServer);
    pair->addWidget(edtEmailAccountServer, 1);
    layout->addLayout(pair);
    auto *grids = new QHBoxLayout;
    // Builds one node column: grid, in-place edit and two buttons. The reference parameters are
    // the form's members, so the calls below both create the widgets and fill the members.
    const auto column = [this, grids](TRQGridFrame *&Grid, const char *Name, const QString &Caption,
                                      QLineEdit *&Edit, const char *EditName, QPushButton *&Add, const char *AddName,
                                      QPushButton *&Rem, const char *RemName) {
        auto *box = new QVBoxLayout;
        Grid = EafGrid(tsNodeInfo, Name, Caption);
        Grid->SetBlankRow(true);
        Edit = EafGridEdit(Grid, EditName, 0);
        Grid->SetControl(0, Edit);
        box->addWidget(Grid, 1);
        auto *buttons = new QHBoxLayout;
        Add = EafButton(tsNodeInfo, AddName, QStringLiteral("Add..."));
        Rem = EafButton(tsNodeInfo, RemName, QStringLiteral("Delete"));
        buttons->addWidget(Add);
        buttons->addWidget(Rem);
        buttons->addStretch(1);
        box->addLayout(buttons);
        grids->addLayout(box);
        // The handlers outlive this call, so they capture the pointers by value. That works only
        // because Grid and Rem were assigned above; captured earlier they would hold the old
        // member values.
        TRQGridFrame *grid = Grid;
        // A node's name can be typed in the blank row or in a node not yet stored. Stored and
        // deleted nodes are closed to editing.
        grid->SetOnEditQuery([](TRQGridFrame *Sender, int, int ARow, bool &CanEdit) {
            const TRQObject *obj = Sender->RQObjects(ARow);
            CanEdit = !obj || (!obj->IsSaved() && !obj->IsDeleted());
        });
        grid->OnEditChecked = [this, grid](TRQGridFrame *, int, int ARow, const QString &OldVal, const QString &NewVal,
                                           TValueState) { NodeNameEdited(grid, ARow, OldVal, NewVal); };
        grid->OnSelChanged = [Rem](TRQGridFrame *Sender) {
            const TRQObject *obj = Sender->RQObject();
            Rem->setEnabled(obj && !obj->IsDeleted());
        };
        // New nodes are typed into the blank last row, so adding means moving there and opening
        // the edit. aaNone keeps the grid from inserting a row of its own.
        grid->SetOnAdd([grid](TRQGridFrame *, int, bool Query, TAddAction &Action) {
            if (Query)
                return;
            Action = aaNone;
            grid->GoToCell(0, grid->RowCount() - 1);
            grid->Edit(0, grid->RowCount() - 1);
        });
        connect(Add, &QPushButton::clicked, this, [grid] {
            grid->GoToCell(0, grid->RowCount() - 1);
            grid->Edit(0, grid->RowCount() - 1);
        });
        connect(Rem, &QPushButton::clicked, this, [this, grid] { RemoveNode(grid); });
    };
    column(rqgEmailServers, "rqgEmailServers", QStringLiteral("Quor Email Server Nodes"), edtEmailServerName,
           "edtEmailServerName", btnAddEmailServer, "btnAddEmailServer", btnRemEmailserver, "btnRemEmailserver");
    column(rqgWorkItemServers, "rqgWorkItemServers", QStringLiteral("Quor Work Item Server Nodes"),
           edtWorkItemServerName, "edtWorkItemServerName", btnAddWorkItemserver, "btnAddWorkItemserver",
           btnRemWorkItemserver, "btnRemWorkItemserver");
    layout->addLayout(grids, 1);
    lblNodeHelpText = new QLabel(
        QStringLiteral("Note that a node configured here must also be\r\ninstalled in the system to start running."),
        tsNodeInfo);
    lblNodeHelpText->setObjectName(QStringLiteral("lblNodeHelpText"));
    layout->addWidget(lblNodeHelpText);
    // textEdited comes only from typing, not from setText, so filling the field in ReadPair does
    // not mark the pair as changed. Each key stroke reaches the pair at once, even while the name
    // is still incomplete; AccountServerLeft judges it later.
    connect(edtEmailAccountServer, &QLineEdit::textEdited, this, [this](const QString &Text) {
        FPair->SetDBName(Text);
        FPair->SetGuiName(Text);
    });
    OnEditLeft(edtEmailAccountServer, [this] { AccountServerLeft(); });
}

// ---- Tabs -----------------------------------------------------------------------------------------------------

void TEmailAccountConfigForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // Only the first real show loads. Later shows, and those that come from the window system such
    // as restoring a minimized window, must not read again and throw away pending edits.
    if (FShown || Event->spontaneous())
        return;
    FShown = true;
    // The first visible tab, loaded.
    for (int i : {etAccounts, etSmtp, etNodes}) {
        if (pcTabs->isTabVisible(i)) {
            // The signal is held back and TabChanged called directly below, because
            // setCurrentIndex sends no signal when the wanted tab is already current. This way the
            // first load happens exactly once.
            FSwitching = true;
            pcTabs->setCurrentIndex(i);
            FSwitching = false;
            break;
        }
    }
    TabChanged();
}

// Runs after the old tab was left with its changes saved or dropped. A remaining change mark on
// the pair is cleared, as LoadNodes reads the names again whenever the nodes tab is opened.
void TEmailAccountConfigForm::TabChanged()
{
    FCurrentTab = pcTabs->currentIndex();
    FPair->SetSaved();
    LoadTab();
}

// Reads the current tab's data from the database again, replacing what its grids show. Pending
// changes must have been settled through CanLeave before; an index of -1 loads nothing.
void TEmailAccountConfigForm::LoadTab()
{
    switch (FCurrentTab) {
    case etAccounts:
        if (MailAccountsShown())
            ShowMailAccounts();
        else
            ShowWorkItemAccounts();
        break;
    case etSmtp:
        LoadSmtpServers();
        break;
    case etNodes:
        LoadNodes();
        break;
    default:
        break;
    }
    UpdateOk();
}

// Catches the two ways a user changes tabs, a click and the keyboard, before the tab widget acts
// on them. At that moment the old page is still visible and an open cell edit can still be
// committed.
bool TEmailAccountConfigForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (FShown && !FSwitching) {
        bool leaving = false;
        // Only a left press on another tab counts. tabAt gives -1 beside the tabs, and a press on
        // the current tab leaves nothing.
        if (Watched == pcTabs->tabBar() && Event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(Event);
            const int index = pcTabs->tabBar()->tabAt(mouse->position().toPoint());
            leaving = mouse->button() == Qt::LeftButton && index >= 0 && index != pcTabs->currentIndex();
        } else if (Watched == pcTabs && Event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(Event);
            leaving = (key->modifiers() & Qt::ControlModifier) &&
                      (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_PageUp ||
                       key->key() == Qt::Key_PageDown);
        }
        if (leaving && !TakeTypedCell())
            return true; // the click or key is spent: the tab stays
    }
    return TStandardForm::eventFilter(Watched, Event);
}

// Commits an open cell edit and tells whether its text was acceptable. A refused text is committed
// as well, because the commit is what brings up the message and restores the old value; false then
// only keeps the user on the tab.
bool TEmailAccountConfigForm::TakeTypedCell()
{
    if (FCurrentTab == etNodes) {
        for (TRQGridFrame *g : {rqgEmailServers, rqgWorkItemServers}) {
            auto *edit = qobject_cast<QLineEdit *>(g->CurrentEditor());
            if (!edit)
                continue;
            // The rule of leaving the edit: a name it accepts never blocks the tab.
            const bool accepted = edit->text().isEmpty() || IsSimpleEmailAddress(edit->text());
            // The text has been judged beforehand, since the commit can close the edit or replace
            // its text.
            g->CommitEditor();
            if (!accepted)
                return false;
        }
    } else if (FCurrentTab == etAccounts && rqgSrvAccounts->CurrentEditor()) {
        QString err;
        // Only a typed account name can be refused. Any other editor here is the type list, whose
        // choices are all valid.
        const bool accepted = rqgSrvAccounts->CurrentEditor() != edtWIAccountName ||
                              edtWIAccountName->text().isEmpty() ||
                              TRQObject::ValidDBName(edtWIAccountName->text(), err);
        rqgSrvAccounts->CommitEditor();
        if (!accepted)
            return false;
    }
    return true;
}

// Decides whether the tab Old may be left. Typed values are checked and committed first, then a
// focused edit writes to its object, and CanLeave comes last, since it can only see changes that
// have reached the objects.
bool TEmailAccountConfigForm::TabChanging(int Old)
{
    if (Old == etNodes) {
        if (edtEmailAccountServer->hasFocus() && !edtEmailAccountServer->text().isEmpty() &&
            !IsSimpleEmailAddress(edtEmailAccountServer->text()))
            return false;
        // A node name being typed is committed or refused first, by the rule of leaving its edit.
        for (TRQGridFrame *g : {rqgEmailServers, rqgWorkItemServers}) {
            if (g->CurrentEditor()) {
                auto *edit = qobject_cast<QLineEdit *>(g->CurrentEditor());
                if (edit && !edit->text().isEmpty() && !IsSimpleEmailAddress(edit->text()))
                    return false;
                g->CommitEditor();
            }
        }
    }
    if (Old == etAccounts) {
        // An account in error blocks the tab even if nothing was changed, so the user has to
        // correct it or select none.
        if (MailAccountsShown() && CurrentAccount() && !frmInfo->Valid())
            return false;
        if (rqgSrvAccounts->CurrentEditor() == edtWIAccountName) {
            QString err;
            if (!TRQObject::ValidDBName(edtWIAccountName->text(), err))
                return false;
        }
        if (rqgSrvAccounts->CurrentEditor())
            rqgSrvAccounts->CommitEditor();
    }
    // A typed value reaches its object first.
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()); edit && edit->isModified())
        emit edit->editingFinished();
    // The focused edit has been made to report editingFinished above, so a value typed last
    // already counts as a change here.
    return CanLeave();
}

// Gives true when the loaded objects may be replaced. Nothing pending passes without a question,
// and an account in error is refused without one, since it could not be saved. Otherwise Yes
// passes only if SaveAll succeeds, No drops the changes, and Cancel stays.
bool TEmailAccountConfigForm::CanLeave()
{
    // All the lists are looked at, not only that of the current tab, because SaveAll and DropAll
    // also work on all of them.
    if (FSmtpServers->IsSaved() && FNodes->IsSaved() && FAccounts->IsSaved() && FPair->IsSaved())
        return true;
    if (FCurrentTab == etAccounts && MailAccountsShown() && frmInfo->Account() && !frmInfo->Valid())
        return false;
    switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return SaveAll();
    case QMessageBox::No:
        DropAll();
        return true;
    default:
        return false;
    }
}

// Leaves the lists and grids empty, so the caller has to load again before the user goes on. Each
// user of CanLeave does so after true: by tab, by area or by account kind.
void TEmailAccountConfigForm::DropAll()
{
    // The frames and grids let go of the objects before they are freed.
    frmInfo->SetAccount(nullptr);
    fmeSmtp->SetServer(nullptr);
    FBoundServer = nullptr;
    ClearGrids();
    FreeListObjects(FSmtpServers);
    FreeListObjects(FNodes);
    FreeListObjects(FAccounts);
    FreeListObjects(FAccountNodes);
    // The pair is kept for the form's whole life and is only marked unchanged. Its names are read
    // again when the nodes tab loads.
    FPair->SetSaved();
}

// Saves in four steps that fail on their own: after an error in the SMTP servers the nodes, the
// pair and the accounts are still tried. The result is true only if all four went through.
// Accounts come last, after the servers and nodes they can refer to.
bool TEmailAccountConfigForm::SaveAll()
{
    bool ok = true;
    // Runs one step and turns an exception into a message. The database exception is caught first,
    // because only it carries the object that failed, which Select uses to move the user to the
    // right row.
    const auto step = [&ok](const std::function<void()> &Save, const std::function<void(TRQObject *)> &Select) {
        try {
            Save();
        } catch (const ERQDatabaseException &e) {
            ok = false;
            ShowInfo(SaveFailedText.arg(e.Message()));
            if (Select)
                Select(e.ObjRef());
        } catch (const std::exception &e) {
            ok = false;
            ShowInfo(SaveFailedText.arg(GetExceptionMessage(e)));
        }
    };
    step(
        [this] {
            // If SaveAll throws, DropRemoved is skipped, and removed objects stay in the list
            // until a later save succeeds.
            FSmtpServers->SaveAll(true);
            DropRemoved(FSmtpServers, {rqgSmtpServers});
        },
        [this](TRQObject *Obj) { rqgSmtpServers->GoToObject(Obj); });
    step(
        [this] {
            // A node sits in one of two grids depending on its type, so both are cleared of it
            // here and both are asked to find it after a failure.
            FNodes->SaveAll(true);
            DropRemoved(FNodes, {rqgEmailServers, rqgWorkItemServers});
        },
        [this](TRQObject *Obj) {
            rqgEmailServers->GoToObject(Obj);
            rqgWorkItemServers->GoToObject(Obj);
        });
    step([this] { FPair->SaveToDB(); }, [this](TRQObject *) { edtEmailAccountServer->setFocus(); });
    step(
        [this] {
            FAccounts->SaveAll(true);
            DropRemoved(FAccounts, {rqgSrvAccounts});
        },
        [this](TRQObject *Obj) {
            // A relation's failure selects its account.
            while (Obj && rqgSrvAccounts->RowOf(Obj) < 0)
                Obj = Obj->Owner();
            if (Obj)
                rqgSrvAccounts->GoToObject(Obj);
        });
    // The grids also show each object's state, which a save changes, so they are drawn again even
    // when a step failed.
    for (TRQGridFrame *g : {rqgSrvAccounts, rqgSmtpServers, rqgEmailServers, rqgWorkItemServers})
        g->Invalidate();
    return ok;
}

// Frees the objects whose deletion has been stored. Each one leaves the frame, the grids and the
// list before it is deleted, so Grids must name every grid that can show an object of this list.
void TEmailAccountConfigForm::DropRemoved(TRQObjectList *List, const QList<TRQGridFrame *> &Grids)
{
    // Counting down keeps the indexes right while entries go. Of 3 entries, deleting number 1
    // moves number 2 to its place, and that one has already been looked at.
    for (int i = List->Count() - 1; i >= 0; --i) {
        TRQObject *obj = List->GetRQObject(i);
        if (!obj || !obj->IsRemoved())
            continue;
        if (obj == frmInfo->Account())
            frmInfo->SetAccount(nullptr);
        if (obj == FBoundServer) {
            fmeSmtp->SetServer(nullptr);
            FBoundServer = nullptr;
        }
        for (TRQGridFrame *g : Grids)
            g->DelObject(obj);
        List->DeleteIndex(i);
        delete obj;
    }
}

// Deletes the selected row's object in one of two ways. A new one was never stored and is freed at
// once, so the caller must first take it out of any frame that shows it. A stored one is only
// marked and stays in grid and list until SaveAll.
void TEmailAccountConfigForm::DeleteRowObject(TRQGridFrame *Grid, TRQObjectList *List)
{
    TRQObject *obj = Grid->RQObject();
    if (!obj || obj->IsDeleted())
        return;
    Grid->HideEditor();
    if (obj->IsNew()) {
        Grid->DelObject(obj);
        List->Remove(obj);
        delete obj;
    } else {
        obj->SetDeleted();
        Grid->InvalidateRow(Grid->RowOf(obj));
    }
    Grid->InvalidateBtns();
}

// OK is closed in one case only: the accounts tab shows e-mail accounts and the bound account has
// a field in error. With no account bound the empty frame does not count, and on other tabs OK
// stays open.
void TEmailAccountConfigForm::UpdateOk()
{
    btnOK->setEnabled(FCurrentTab != etAccounts || !MailAccountsShown() || frmInfo->Valid() || !frmInfo->Account());
}

// ---- Accounts -------------------------------------------------------------------------------------------------

bool TEmailAccountConfigForm::MailAccountsShown() const
{
    // Answers for the kind that is loaded, which differs from the radio buttons between a click
    // and the reload in AccountKindClicked.
    return FMailShown;
}

TAccount *TEmailAccountConfigForm::CurrentAccount() const
{
    // The rows of this grid hold accounts only, which the unchecked cast relies on. The blank row
    // gives null.
    return static_cast<TAccount *>(rqgSrvAccounts->RQObject());
}

TAccountWorkItem *TEmailAccountConfigForm::CurrentWorkItem() const
{
    // Gives null for the blank row and also for an e-mail account, so callers need only one test.
    return dynamic_cast<TAccountWorkItem *>(CurrentAccount());
}

TRQObject *TEmailAccountConfigForm::FilterArea() const
{
    return AreaFilter->OrgArea();
}

// Rebuilds all cell texts of a row from its account: name, then the type in the work item view,
// then "x" or nothing per node column. An e-mail account related to the second of two nodes gives
// name, "", "x". Captions and column count must be set before, as they decide which relations are
// looked up.
void TEmailAccountConfigForm::RefreshAccountRow(int ARow)
{
    auto *account = static_cast<TAccount *>(rqgSrvAccounts->RQObjects(ARow));
    if (!account)
        return;
    QStringList texts{account->DBName()};
    const int first = MailAccountsShown() ? 1 : FTypeCol + 1;
    if (!MailAccountsShown()) {
        auto *wi = static_cast<TAccountWorkItem *>(account);
        // A type other than Facebook is shown with the account's own text for it, so it is not
        // lost from view.
        texts << (wi->WorkItemType() == wiFacebook ? FacebookText : wi->UnknownWorkItemType());
    }
    for (int c = first; c < rqgSrvAccounts->ColCount(); ++c) {
        TAccountSrvRel *rel = account->RelationOf(rqgSrvAccounts->Captions(c));
        texts << (rel && rel->RelationExists() ? QStringLiteral("x") : QString());
    }
    rqgSrvAccounts->SetRowCells(ARow, texts);
}

// Reads in a fixed order: SMTP servers for the frame's choice, then the nodes, then the accounts,
// which are handed those nodes. The columns are laid out before any row is added, because
// RefreshAccountRow goes by them.
void TEmailAccountConfigForm::ShowMailAccounts()
{
    FLoading = true;
    frmInfo->SetAccount(nullptr);
    rqgSrvAccounts->HideEditor();
    rqgSrvAccounts->Clear();
    // The SMTP servers are read again: the SMTP tab's grid and frame let go of the ones they show
    // (the tab reads them again when chosen).
    rqgSmtpServers->HideEditor();
    rqgSmtpServers->Clear();
    fmeSmtp->SetServer(nullptr);
    FBoundServer = nullptr;
    FSmtpServers->UpdateFromDB();
    frmInfo->SetSmtpServers(FSmtpServers);
    FAccountNodes->UpdateFromDB(seEmail);
    FAccounts->UpdateFromDB(seEmail, FilterArea(), FAccountNodes);
    rqgSrvAccounts->BeginUpdate();
    rqgSrvAccounts->SetBlankRow(false);
    // One column per node after the name: 3 nodes give 4 columns, with node i in column 1 + i and
    // its name as the caption. Check boxes find their node by that caption.
    rqgSrvAccounts->SetColCount(1 + FAccountNodes->Count());
    rqgSrvAccounts->SetCaptions(0, AccountCaption);
    rqgSrvAccounts->SetElastic(0, 1);
    for (int i = 0; i < FAccountNodes->Count(); ++i) {
        rqgSrvAccounts->SetCaptions(1 + i, FAccountNodes->GetRQObject(i)->DBName());
        rqgSrvAccounts->AddCheckBox(1 + i);
        rqgSrvAccounts->SetAlignment(1 + i, Qt::AlignCenter);
    }
    for (int i = 0; i < FAccounts->Count(); ++i)
        RefreshAccountRow(rqgSrvAccounts->AddRow(FAccounts->GetRQObject(i)));
    rqgSrvAccounts->EndUpdate(true, false);
    rqgSrvAccounts->FitColumns(true, true);
    // Row changes were ignored during the fill, so the selected row is bound by one call at the
    // end.
    FLoading = false;
    AccountRowChanged();
}

// Works like ShowMailAccounts but with a type column, so node columns start at 2: with 3 nodes
// there are 5 columns and the nodes take 2 to 4. The e-mail frame is released first, since reading
// the accounts replaces the objects in the list.
void TEmailAccountConfigForm::ShowWorkItemAccounts()
{
    FLoading = true;
    frmInfo->SetAccount(nullptr);
    rqgSrvAccounts->HideEditor();
    rqgSrvAccounts->Clear();
    FAccountNodes->UpdateFromDB(seWorkItem);
    FAccounts->UpdateFromDB(seWorkItem, FilterArea(), FAccountNodes);
    rqgSrvAccounts->BeginUpdate();
    // In this view the blank last row is where a new account is typed; the e-mail view switches it
    // off.
    rqgSrvAccounts->SetBlankRow(true);
    const int first = FTypeCol + 1;
    rqgSrvAccounts->SetColCount(first + FAccountNodes->Count());
    rqgSrvAccounts->SetCaptions(0, AccountCaption);
    rqgSrvAccounts->SetElastic(0, 1);
    rqgSrvAccounts->SetCaptions(FTypeCol, TypeCaption);
    if (TColumnProp *prop = rqgSrvAccounts->ColumnProp(FTypeCol)) // a node's check box in the e-mail view
        prop->DelCheckBox();
    rqgSrvAccounts->SetAlignment(FTypeCol, Qt::AlignLeft | Qt::AlignVCenter);
    // As wide as the larger of the caption and the icon with 20 pixels, plus 4: the cell shows the icon.
    rqgSrvAccounts->SetColWidth(
        FTypeCol, std::max(rqgSrvAccounts->fontMetrics().horizontalAdvance(TypeCaption), 16 + 20) + 4);
    for (int i = 0; i < FAccountNodes->Count(); ++i) {
        rqgSrvAccounts->SetCaptions(first + i, FAccountNodes->GetRQObject(i)->DBName());
        rqgSrvAccounts->AddCheckBox(first + i);
        rqgSrvAccounts->SetAlignment(first + i, Qt::AlignCenter);
    }
    for (int i = 0; i < FAccounts->Count(); ++i)
        RefreshAccountRow(rqgSrvAccounts->AddRow(FAccounts->GetRQObject(i)));
    rqgSrvAccounts->EndUpdate(true, false);
    FLoading = false;
    AccountRowChanged();
}

void TEmailAccountConfigForm::AccountKindClicked()
{
    if (FSwitching)
        return;
    const bool wanted = rbMailAccounts->isChecked();
    // A click on the button that is already chosen would otherwise ask to save and read everything
    // again.
    if (wanted == FMailShown)
        return;
    // CanLeave judges the kind still shown.
    if (!CanLeave()) {
        FSwitching = true;
        // The click has already moved the radio buttons, so after a refusal they are set back to
        // the kind still loaded.
        rbMailAccounts->setChecked(FMailShown);
        rbWIAccounts->setChecked(!FMailShown);
        FSwitching = false;
        return;
    }
    // Changed only after CanLeave, whose check of the frame depends on the old kind, and before
    // the load, whose row texts depend on the new one.
    FMailShown = wanted;
    rqgSrvAccounts->HideEditor();
    // The two views have different columns. The name column exists in both, so the selection is
    // moved there before the columns are laid out again.
    rqgSrvAccounts->GoToCell(0, rqgSrvAccounts->Row());
    pnlMailAccountInfo->setVisible(wanted);
    pnlWIAccountInfo->setVisible(!wanted);
    if (wanted)
        ShowMailAccounts();
    else
        ShowWorkItemAccounts();
    UpdateOk();
}

// Binds the details to the newly selected row. In the e-mail view an account in error holds the
// selection: its faulty fields are listed and the grid goes back to its row. In the work item view
// the Facebook fields are simply filled again.
void TEmailAccountConfigForm::AccountRowChanged()
{
    TAccount *account = CurrentAccount();
    if (MailAccountsShown()) {
        TAccountEmail *bound = frmInfo->Account();
        QString captions;
        // The bound account must still be in the list; one that was removed is no longer checked.
        // Selecting the same row again is no reason to check either.
        if (bound && bound != account && FAccounts->Contains(bound) && !frmInfo->Validate(captions)) {
            ShowInfo(NotFilledInCorrectlyText(captions));
            // GoToObject changes the selection, which would call this method again; FLoading stops
            // that.
            FLoading = true;
            rqgSrvAccounts->GoToObject(bound);
            FLoading = false;
            return;
        }
        auto *mail = dynamic_cast<TAccountEmail *>(account);
        // An account already bound is left alone, so fields being edited are not overwritten.
        // Details are read from the database only when an account is first shown, which keeps the
        // loading of the list short.
        if (mail && mail != bound) {
            if (!mail->Loaded())
                mail->FillFromDB();
            frmInfo->SetAccount(mail);
        } else if (!mail) {
            frmInfo->SetAccount(nullptr);
        }
    } else {
        ShowWorkItemDetails();
    }
    btnRemove->setEnabled(account && !account->IsDeleted());
    UpdateOk();
}

// The two kinds are added in different ways. A work item account is typed into the blank row and
// created by WIAccountNameEdited; an e-mail account goes through a dialog and joins the list only
// after OK and a check for duplicates.
void TEmailAccountConfigForm::AddAccount()
{
    if (!MailAccountsShown()) {
        const int blank = rqgSrvAccounts->RowCount() - 1;
        rqgSrvAccounts->GoToCell(0, blank);
        rqgSrvAccounts->Edit(0, blank);
        return;
    }
    // The dialog is made at first use and kept, with the form as its owner. The server list is
    // handed over each time, since it may have been read again in between.
    if (!FAccountAdd)
        FAccountAdd = new TAccountAddForm(this);
    FAccountAdd->Frame()->SetSmtpServers(FSmtpServers);
    // The account belongs to this pointer until it is accepted, so it is freed on Cancel and when
    // its name exists already.
    std::unique_ptr<TAccountEmail> account(TAccountEmail::Create(FilterArea(), FAccountNodes, QString()));
    if (!FAccountAdd->Execute(account.get()))
        return;
    for (TRQObject *o : *FAccounts) {
        // Names that differ only in case count as the same: "Info" is refused beside "info". Only
        // the accounts now loaded are compared.
        if (o->DBName().compare(account->DBName(), Qt::CaseInsensitive) == 0) {
            ShowInfo(AccountExistsText);
            return;
        }
    }
    // From here on the list owns the account; the grid and the frame just refer to it.
    TAccountEmail *added = account.release();
    FAccounts->Add(added);
    const int row = rqgSrvAccounts->AddRow(added);
    RefreshAccountRow(row);
    rqgSrvAccounts->GoToObject(added);
    AccountRowChanged();
    rqgSrvAccounts->InvalidateRow(rqgSrvAccounts->Row());
}

// The frame lets go first, because DeleteRowObject frees an account that was never stored. The
// final row change then binds whatever row is selected, which can be the same account, now marked
// as deleted.
void TEmailAccountConfigForm::RemoveAccount()
{
    TAccount *account = CurrentAccount();
    if (!account || account->IsDeleted())
        return;
    if (account == frmInfo->Account())
        frmInfo->SetAccount(nullptr);
    DeleteRowObject(rqgSrvAccounts, FAccounts);
    AccountRowChanged();
}

// Handles a name typed in the work item view. The name is checked for form and for duplicates,
// then it either renames an account not yet stored or turns the blank row into a new one.
void TEmailAccountConfigForm::WIAccountNameEdited(int ARow, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    // Refuses a name: the old text goes back into the cell, and OK lets the user go on with the
    // refused text while Cancel leaves it at the old one. Everything is captured by value, as the
    // inner part runs after this method has returned.
    const auto again = [this, ARow, OldVal, NewVal](const QString &Message) {
        rqgSrvAccounts->SetCells(0, ARow, OldVal);
        if (RunMessageBox(QMessageBox::Warning, Message, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
            QMessageBox::Ok) {
            // The edit is opened again from the event loop, once the grid has finished ending the
            // present one. The row is checked then, since the grid may have fewer rows by that
            // time.
            QTimer::singleShot(0, this, [this, ARow, NewVal] {
                if (ARow >= rqgSrvAccounts->RowCount())
                    return;
                rqgSrvAccounts->GoToCell(0, ARow);
                rqgSrvAccounts->Edit(0, ARow);
                edtWIAccountName->setText(NewVal);
            });
        }
    };
    QString err;
    if (!TRQObject::ValidDBName(NewVal, err)) {
        again(err);
        return;
    }
    TAccount *account = static_cast<TAccount *>(rqgSrvAccounts->RQObjects(ARow));
    for (TRQObject *o : *FAccounts) {
        // The account itself is left out of the comparison, so changing only the case of its own
        // name, "abc" to "ABC", is accepted.
        if (o != account && o->DBName().compare(NewVal, Qt::CaseInsensitive) == 0) {
            again(AccountExistsText);
            return;
        }
    }
    if (account) {
        // Only an account not yet stored is renamed (the server would keep the old one beside it).
        if (account->IsNew())
            account->SetDBName(NewVal);
        RefreshAccountRow(ARow);
        return;
    }
    TAccountWorkItem *created = TAccountWorkItem::Create(FilterArea(), FAccountNodes, NewVal);
    FAccounts->Add(created);
    // Putting the object into the row and adding a blank row could report row changes while the
    // row is half filled. They are held back, and AccountRowChanged is called once when all is in
    // place.
    FLoading = true;
    rqgSrvAccounts->SetRQObjects(ARow, created);
    // The blank row has just become an account, so a new blank row is asked for below it.
    if (ARow == rqgSrvAccounts->RowCount() - 1)
        rqgSrvAccounts->SetBlankRow(true);
    RefreshAccountRow(ARow);
    FLoading = false;
    AccountRowChanged();
}

// Any text other than "Facebook" means no type. The details are shown again at once, so the
// Facebook box appears or disappears with the choice.
void TEmailAccountConfigForm::TypeChosen(int ARow, const QString &NewVal)
{
    auto *wi = dynamic_cast<TAccountWorkItem *>(rqgSrvAccounts->RQObjects(ARow));
    if (!wi)
        return;
    wi->SetWorkItemType(NewVal == FacebookText ? wiFacebook : wiNone);
    RefreshAccountRow(ARow);
    ShowWorkItemDetails();
}

// Fills the four Facebook fields from the selected account, or empties them and hides the box when
// there is no Facebook data: for the blank row, another type, or data of a different class.
void TEmailAccountConfigForm::ShowWorkItemDetails()
{
    TAccountWorkItem *wi = CurrentWorkItem();
    const bool facebook = wi && FTypeCol >= 0 && wi->WorkItemType() == wiFacebook;
    auto *data = facebook ? dynamic_cast<TFacebookWIData *>(wi->GetWIData()) : nullptr;
    const QList<QPair<QLineEdit *, QString>> values{{edtFBRef, data ? data->Page() : QString()},
                                                    {edtFBToken, data ? data->Token() : QString()},
                                                    {edtFBSubject, data ? data->Subject() : QString()},
                                                    {edtFBNote, data ? data->Note() : QString()}};
    for (const auto &[edit, text] : values) {
        // The signals are blocked while the text is set, so that FacebookFieldChanged runs just
        // once per field, by the direct call below.
        const QSignalBlocker block(edit);
        edit->setText(text);
        edit->setModified(false);
        FacebookFieldChanged(edit);
    }
    gbFacebook->setVisible(data != nullptr);
}

void TEmailAccountConfigForm::FacebookFieldChanged(QLineEdit *Edit)
{
    // The ranges are printable ASCII and the upper part of Latin-1, so "ü" (252) belongs to the
    // set, while tabs, line breaks and the codes 127 to 160 do not.
    TCharSet allowed({{32, 126}, {161, 255}});
    FilterEditText(allowed, Edit, 0, 0, true, 0);
    // Only the page name and the token are required; subject and comment may stay empty without a
    // mark.
    if (Edit == edtFBRef || Edit == edtFBToken)
        ShowFieldError(Edit, Edit->text().isEmpty() ? EmptyFieldText : QString());
}

// Writes into the account selected at the moment the field is left. If that row is no longer a
// Facebook account, the text is not stored anywhere.
void TEmailAccountConfigForm::FacebookFieldLeft(QLineEdit *Edit)
{
    TAccountWorkItem *wi = CurrentWorkItem();
    if (!wi || wi->WorkItemType() != wiFacebook)
        return;
    auto *data = dynamic_cast<TFacebookWIData *>(wi->GetWIData());
    if (!data)
        return;
    if (Edit == edtFBRef)
        data->SetPage(Edit->text());
    else if (Edit == edtFBToken)
        data->SetToken(Edit->text());
    else if (Edit == edtFBSubject)
        data->SetSubject(Edit->text());
    else
        data->SetNote(Edit->text());
}

// ---- SMTP servers -----------------------------------------------------------------------------------------------

void TEmailAccountConfigForm::LoadSmtpServers()
{
    // Reading replaces the server objects, so the SMTP frame lets go of them first. The account
    // frame offers servers from the same list and is released for the same reason.
    FLoading = true;
    rqgSmtpServers->Clear();
    fmeSmtp->SetServer(nullptr);
    FBoundServer = nullptr;
    frmInfo->SetAccount(nullptr);
    FSmtpServers->UpdateFromDB();
    rqgSmtpServers->BeginUpdate();
    for (TRQObject *s : *FSmtpServers)
        rqgSmtpServers->AddRow(s, QStringList{s->DBName()});
    rqgSmtpServers->EndUpdate(true, false);
    FLoading = false;
    SmtpRowChanged();
}

// Follows the same rule as AccountRowChanged: a server with faulty fields holds the selection
// until it is corrected. FBoundServer remembers which server the frame shows, as the grid already
// points at the new row.
void TEmailAccountConfigForm::SmtpRowChanged()
{
    auto *current = static_cast<TSmtpServer *>(rqgSmtpServers->RQObject());
    QString captions;
    // A server no longer in the list is not checked.
    if (FBoundServer && FBoundServer != current && FSmtpServers->Contains(FBoundServer) &&
        !fmeSmtp->Validate(captions)) {
        ShowInfo(NotFilledInCorrectlyText(captions));
        FLoading = true;
        rqgSmtpServers->GoToObject(FBoundServer);
        FLoading = false;
        return;
    }
    // Binding only on a real change keeps what is being typed when the same row is reported again.
    if (current != FBoundServer) {
        FBoundServer = current;
        fmeSmtp->SetServer(current);
    }
    btnRemSmtp->setEnabled(current && !current->IsDeleted());
    fmeSmtp->setVisible(current != nullptr);
}

void TEmailAccountConfigForm::AddSmtpServer()
{
    if (!FSmtpAdd)
        FSmtpAdd = new TSmtpSrvAddForm(this);
    // Freed by this pointer if the dialog is cancelled; after release below, the list owns the
    // server.
    std::unique_ptr<TSmtpServer> server(new TSmtpServer);
    if (!FSmtpAdd->Execute(server.get()))
        return;
    TSmtpServer *added = server.release();
    FSmtpServers->Add(added);
    rqgSmtpServers->AddRow(added, QStringList{added->DBName()});
    rqgSmtpServers->GoToObject(added);
    SmtpRowChanged();
}

void TEmailAccountConfigForm::RemoveSmtpServer()
{
    auto *current = static_cast<TSmtpServer *>(rqgSmtpServers->RQObject());
    if (!current || current->IsDeleted())
        return;
    // Only a new server has to leave the frame, since it is freed at once. A stored one is merely
    // marked as deleted and can stay bound until DropRemoved takes it away after a save.
    if (current->IsNew()) {
        fmeSmtp->SetServer(nullptr);
        FBoundServer = nullptr;
    }
    DeleteRowObject(rqgSmtpServers, FSmtpServers);
    SmtpRowChanged();
}

// ---- Nodes ---------------------------------------------------------------------------------------------------------

void TEmailAccountConfigForm::ReadPair()
{
    try {
        FPair->ReadNodeNames();
    } catch (const std::exception &e) {
        ShowInfo(GetExceptionMessage(e));
    }
    const QSignalBlocker block(edtEmailAccountServer);
    edtEmailAccountServer->setText(FPair->DBName());
    edtEmailAccountServer->setModified(false);
    SetErrorColor(edtEmailAccountServer, false);
}

// The nodes are read into one list and shown in two grids: those of the work item type in one, all
// others in the e-mail grid. Both grids are emptied before the read replaces the nodes they point
// at.
void TEmailAccountConfigForm::LoadNodes()
{
    ReadPair();
    FLoading = true;
    for (TRQGridFrame *g : {rqgEmailServers, rqgWorkItemServers}) {
        g->HideEditor();
        g->Clear();
    }
    FNodes->UpdateFromDB(seAll);
    for (TRQObject *o : *FNodes) {
        auto *node = static_cast<TEmailServer *>(o);
        (node->ServerType() == seWorkItem ? rqgWorkItemServers : rqgEmailServers)
            ->AddRow(node, QStringList{node->DBName()});
    }
    FLoading = false;
    btnRemEmailserver->setEnabled(rqgEmailServers->RQObject() != nullptr);
    btnRemWorkItemserver->setEnabled(rqgWorkItemServers->RQObject() != nullptr);
}

// Takes a typed node name. One that fails the address check is put back to the old text with a
// warning; an accepted one renames the row's node, or creates a node if the row is still blank.
void TEmailAccountConfigForm::NodeNameEdited(TRQGridFrame *Grid, int ARow, const QString &OldVal,
                                             const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    if (!IsSimpleEmailAddress(NewVal)) {
        Grid->SetCells(0, ARow, OldVal);
        if (RunMessageBox(QMessageBox::Warning, NotFilledInCorrectlyText(Grid->Captions(0)),
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok) {
            // Opened again only after the grid has ended the current edit, and only if the row
            // still exists. The edit then starts from the restored old text.
            QTimer::singleShot(0, this, [Grid, ARow] {
                if (ARow < Grid->RowCount()) {
                    Grid->GoToCell(0, ARow);
                    Grid->Edit(0, ARow);
                }
            });
        }
        return;
    }
    if (TRQObject *node = Grid->RQObjects(ARow)) {
        node->SetDBName(NewVal);
        Grid->SetCells(0, ARow, node->DBName());
        return;
    }
    // The grid decides the node's type; the user never chooses it. The list owns the node, and the
    // row that was blank needs a new blank row after it.
    auto *node = new TEmailServer(NewVal, Grid == rqgWorkItemServers ? seWorkItem : seEmail);
    FNodes->Add(node);
    Grid->SetRQObjects(ARow, node);
    Grid->SetCells(0, ARow, NewVal);
    Grid->SetBlankRow(true);
    (Grid == rqgWorkItemServers ? btnRemWorkItemserver : btnRemEmailserver)->setEnabled(true);
}

void TEmailAccountConfigForm::RemoveNode(TRQGridFrame *Grid)
{
    DeleteRowObject(Grid, FNodes);
    // Asked again after the deletion: the selected row may now be another node, the blank row, or
    // the same node marked as deleted, and the last two leave nothing to delete.
    const TRQObject *obj = Grid->RQObject();
    (Grid == rqgWorkItemServers ? btnRemWorkItemserver : btnRemEmailserver)->setEnabled(obj && !obj->IsDeleted());
}

// Judges the account server's name when the field is left. An empty name is accepted. After a
// faulty one, OK returns to the field with the text kept, while Cancel reads the stored names
// again, because typing has already put the faulty text into the pair.
void TEmailAccountConfigForm::AccountServerLeft()
{
    const QString text = edtEmailAccountServer->text();
    if (text.isEmpty() || IsSimpleEmailAddress(text)) {
        SetErrorColor(edtEmailAccountServer, false);
        return;
    }
    SetErrorColor(edtEmailAccountServer, true);
    if (RunMessageBox(QMessageBox::Warning, NotFilledInCorrectlyText(LabelCaption(lblEmailAccountServer)),
                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok) {
        // The focus is just moving to another control, so it is taken back only after that has
        // finished. With the edit as the timer's context the call is dropped if the edit is
        // destroyed first.
        QTimer::singleShot(0, edtEmailAccountServer, [this] { edtEmailAccountServer->setFocus(); });
        return;
    }
    ReadPair();
}
