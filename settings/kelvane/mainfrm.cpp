/*
 * Edits client connections and log settings in one window: reads the store into a model, shows the
 * selected connection and writes back what changed. FormCreate chooses the personal or
 * machine-wide side and loads; widget handlers then change the model and call SetTouched.
 * SaveSettings checks the model, compares it with the snapshot from loading and with the store as
 * it is now, and writes only if nothing conflicts. FShowing is set while code fills widgets, so
 * that handlers testing it stay quiet. Grid rows point at model objects, so the grids must be
 * cleared before those objects are freed.
 */
#include "mainfrm.h"

#include "choosemodefrm.h"
#include "connectionaddressfrm.h"
#include "folderlists.h"
#include "systemnames.h"

#include "base/datetime.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "base/rqobject.h"
#include "connection/gui/splashbasefrm.h"
#include "settings/connections.h"
#include "settings/localeoverride.h"
#include "shell/core/spinvalue.h"
#include "shell/kit/about.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/screenguard.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/wheelguard.h"
#include "storeitems.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

// Kelvane's own picture of its about window lives in this library's resources.
static void InitKelvaneResources()
{
    // The macro declares a function of its own and must not be expanded inside a namespace, so
    // this function stands outside the unnamed one below. The explicit call is what makes
    // resources linked in from a static library available.
    Q_INIT_RESOURCE(kelvane);
}

namespace {

const QString Module = QStringLiteral("TMainFrm");

// A static inside a function is built at its first use, so the value can be set before any window
// exists. It is empty until SetTerminator fills it.
std::function<void()> &Terminator()
{
    static std::function<void()> terminate;
    return terminate;
}

// The quit is queued because callers run inside the window's constructor, before main has entered
// the event loop; a direct quit would have no loop to end. For the same reason main tests
// Terminated() as well.
void Terminate()
{
    if (Terminator())
        Terminator()();
    else
        QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
}

// Reads one value of a connection; a value that cannot be read is logged and taken as the fallback,
// so that one damaged value never drops its connection from the model (and from the next save).
template <typename T, typename F>
T ReadValue(const QString &connection, const QString &what, F read, T fallback)
{
    // Only ERQException leads to the fallback; any other exception goes on to the caller. Callers
    // name T outright, since a fallback written as {} gives nothing to deduce it from.
    try {
        return read();
    } catch (const ERQException &e) {
        LogError(Module, QStringLiteral("LoadConnections"),
                 QStringLiteral("%1 of connection %2 cannot be read: %3").arg(what, connection, e.Message()));
        return fallback;
    }
}

// The value of the checked storage button.
QString CheckedStorage(const QRadioButton *localMachine, const QRadioButton *noSave)
{
    // The third button need not be passed: current_user is the answer whenever neither of these
    // two is checked, also when no button is.
    if (localMachine->isChecked())
        return TRQRegistry::DNStorageToString(TDNStorage::local_machine);
    if (noSave->isChecked())
        return TRQRegistry::DNStorageToString(TDNStorage::none);
    return TRQRegistry::DNStorageToString(TDNStorage::current_user);
}

// The store's connections as a model. A connection that cannot be read whole is logged and kept with
// what could be read.
std::unique_ptr<TRQConnections> ReadConnections(TRQRegistry &reg)
{
    auto connections = std::make_unique<TRQConnections>();
    const QStringList names = reg.ConnectionNames();
    for (const QString &name : names) {
        auto conn = std::make_unique<TRQConnection>(name);
        const QStringList endPoints = ReadValue<QStringList>(
            name, QStringLiteral("The endpoints"), [&] { return reg.GetConnectionEndPoints(name); }, {});
        // Each endpoint has its own try, so a port that cannot be read costs that endpoint alone
        // and not the rest of the connection.
        for (const QString &ep : endPoints) {
            try {
                conn->AddDetails(ep, reg.GetConnectionEndPointPort(name, ep));
            } catch (const ERQException &e) {
                LogError(Module, QStringLiteral("LoadConnections"), e.Message(), {name, ep});
            }
        }
        conn->SetLocationName(
            ReadValue<QString>(name, RQRegValLocationName, [&] { return reg.GetLocationName(name); }, {}));
        conn->SetTAPIDriver(
            ReadValue<QString>(name, RQRegValTAPIDriver, [&] { return reg.GetTAPIDriver(name); }, {}));
        conn->SetTAPIProvider(
            ReadValue<QString>(name, RQRegValTAPIProvider, [&] { return reg.GetTAPIProvider(name); }, {}));
        // The fallbacks for this value and the next, current_user and true, are the values
        // btnNewConnectionClick gives a new connection.
        conn->SetDnStorage(ReadValue<QString>(
            name, RQRegValDnStorage, [&] { return reg.GetDnStorage(name); }, QStringLiteral("current_user")));
        conn->SetUpdateConnectionEndpoints(ReadValue<bool>(
            name, RQRegValAutoUpdateEndpoints, [&] { return reg.GetUpdateConnectionEndpoints(name); }, true));
        conn->SetScreenPopConfigFile(ReadValue<QString>(
            name, RQRegValScreenPopConfigFile, [&] { return reg.GetScreenPopConfigFile(name); }, {}));
        conn->SetCompanyName(
            ReadValue<QString>(name, RQRegValCompanyName, [&] { return reg.GetCompanyName(name); }, {}));
        conn->SetBypassProxy(ReadValue<bool>(
            name, RQRegValBypassProxy, [&] { return reg.GetBypassProxy(name); }, false));
        conn->SetCWBaseURL(
            ReadValue<QString>(name, RQRegValCWBaseURL, [&] { return reg.GetCWBaseURL(name); }, {}));
        try {
            // release() follows Add on purpose: if Add throws, conn still owns the object and
            // frees it at the end of this pass. Released first, a refused connection would leak.
            connections->Add(conn.get());
            conn.release();
        } catch (const ERQException &e) {
            LogError(Module, QStringLiteral("LoadConnections"), e.Message(), {name});
        }
    }
    if (connections->Count() > 0) {
        // The store compares the default's name without regard to case; so does the model.
        const QString def = reg.DefaultConnection();
        // An empty name means that the store has no default; it becomes a null default without a
        // search.
        connections->SetDefaultConnection(def.isEmpty() ? nullptr : connections->FindByName(def));
    }
    return connections;
}

// Room a title bar needs beside the title for its icon and buttons.
constexpr int TitleBarButtonsRoom = 120;

const char FullTextProperty[] = "quorFullText";

// Shows text in the label, cut with an ellipsis where it is wider than the label; the whole text is
// its tool tip then.
void ShowElided(QLabel *label, const QString &text)
{
    // The label's own text is cut below, so the whole text is kept as a property; TElideOnResize
    // reads it back when there is more room. The width is taken as at least 1, because a label not
    // laid out yet may have none.
    label->setProperty(FullTextProperty, text);
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(1, label->width()));
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

// Cuts the label's text afresh whenever the label's width changes.
class TElideOnResize : public QObject
{
public:
    using QObject::QObject;
    // Setting the text from within a resize starts no endless round: the label that uses this
    // filter has the size policy Ignored across, so its text does not ask for another width. The
    // event is passed on in any case.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            if (auto *label = qobject_cast<QLabel *>(watched))
                ShowElided(label, label->property(FullTextProperty).toString());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// One function serves the whole process. It has to be set before the window is constructed to take
// effect on the early exits of FormCreate, which the constructor calls.
void TMainFrm::SetTerminator(std::function<void()> terminate)
{
    Terminator() = std::move(terminate);
}

// The pages are built first because FormCreate fills their widgets. FormCreate may stop early with
// FTerminated set; RQConnections is then still null, so the caller has to test Terminated() before
// showing the window.
TMainFrm::TMainFrm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFrm"));
    // The wheel over a drop-down without the focus scrolls the page, as in every window of the programs.
    InstallWheelGuard();
    InstallScreenGuard();
    setMinimumSize(517, 602);
    BuildConnectionsPage();
    BuildLogPage();
    FormCreate();
}

TMainFrm::~TMainFrm()
{
    // The grids point at the model's objects: empty them before the model goes.
    cggConnections->Clear();
    cggDetails->Clear();
    RQConnections.reset();
    RQRegistry.reset();
    // Endpoint rows of cggDetails were added with this object, so it too may go only after that
    // grid was cleared.
    FDummy.reset();
}

// ---- Construction ---------------------------------------------------------------------------------

void TMainFrm::BuildConnectionsPage()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    pcMain = new QTabWidget(central);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    btnSave = new QPushButton(central);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    auto *mainLayout = new QVBoxLayout(central);
    mainLayout->addWidget(pcMain, 1);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(btnSave);
    mainLayout->addLayout(saveRow);

    // Menu and actions.
    actSave = new QAction(tr("&Save"), this);
    actSave->setObjectName(QStringLiteral("actSave"));
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actRevert = new QAction(tr("&Revert"), this);
    actRevert->setObjectName(QStringLiteral("actRevert"));
    actRevert->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    actRevert->setToolTip(tr("Revert to saved changes"));
    actRevert->setStatusTip(tr("Revert to saved changes"));
    mitmAbout = new QAction(tr("&About..."), this);
    mitmAbout->setObjectName(QStringLiteral("mitmAbout"));
    mitmQuit = new QAction(tr("&Quit"), this);
    mitmQuit->setObjectName(QStringLiteral("mitmQuit"));
    mitmQuit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    mitmFile = menuBar()->addMenu(tr("&File"));
    mitmFile->setObjectName(QStringLiteral("mitmFile"));
    mitmFile->addAction(actSave);
    mitmFile->addAction(actRevert);
    mitmFile->addSeparator();
    mitmFile->addAction(mitmAbout);
    mitmFile->addSeparator();
    mitmFile->addAction(mitmQuit);
    btnSave->setText(tr("&Save"));
    connect(actSave, &QAction::triggered, this, [this] { SaveSettings(); });
    // The button follows the action's enabled state and its click triggers the action, so menu,
    // shortcut and button share one path into SaveSettings.
    connect(actSave, &QAction::changed, this, [this] { btnSave->setEnabled(actSave->isEnabled()); });
    connect(btnSave, &QPushButton::clicked, actSave, &QAction::trigger);
    connect(actRevert, &QAction::triggered, this, &TMainFrm::Revert);
    connect(mitmAbout, &QAction::triggered, this, &TMainFrm::mitmAboutClick);
    connect(mitmQuit, &QAction::triggered, this, &QWidget::close);

    // Connections page: the grid above, the details of the selected connection below.
    tsConnections = new QWidget;
    tsConnections->setObjectName(QStringLiteral("tsConnections"));
    pcMain->addTab(tsConnections, tr("Connections"));
    pnlConnections = new QWidget(tsConnections);
    pnlConnections->setObjectName(QStringLiteral("pnlConnections"));
    cggConnections = new TRQGridFrame(pnlConnections);
    cggConnections->setObjectName(QStringLiteral("cggConnections"));
    btnSetDefaultConnection = new QPushButton(tr("Set as default connection"), pnlConnections);
    btnSetDefaultConnection->setObjectName(QStringLiteral("btnSetDefaultConnection"));
    btnNewConnection = new QPushButton(tr("New connection..."), pnlConnections);
    btnNewConnection->setObjectName(QStringLiteral("btnNewConnection"));
    btnRemoveConnection = new QPushButton(tr("Remove connection"), pnlConnections);
    btnRemoveConnection->setObjectName(QStringLiteral("btnRemoveConnection"));
    auto *connButtons = new QVBoxLayout;
    connButtons->addWidget(btnSetDefaultConnection);
    connButtons->addWidget(btnNewConnection);
    connButtons->addWidget(btnRemoveConnection);
    connButtons->addStretch(1);
    auto *connLayout = new QHBoxLayout(pnlConnections);
    connLayout->setContentsMargins(0, 0, 0, 0);
    connLayout->addWidget(cggConnections, 1);
    connLayout->addLayout(connButtons);

    pnlConnectionDetails = new QWidget(tsConnections);
    pnlConnectionDetails->setObjectName(QStringLiteral("pnlConnectionDetails"));
    lblConnectionDetails = new QLabel(tr("Connection details"), pnlConnectionDetails);
    lblConnectionDetails->setObjectName(QStringLiteral("lblConnectionDetails"));
    // A long connection name is cut in the caption, never widening the window.
    lblConnectionDetails->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The filter is a child of the label it watches and is freed with it.
    lblConnectionDetails->installEventFilter(new TElideOnResize(lblConnectionDetails));
    pcConnectionDetails = new QTabWidget(pnlConnectionDetails);
    pcConnectionDetails->setObjectName(QStringLiteral("pcConnectionDetails"));
    auto *detailsLayout = new QVBoxLayout(pnlConnectionDetails);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->addWidget(lblConnectionDetails);
    detailsLayout->addWidget(pcConnectionDetails, 1);

    // The upper panel takes 0.327 of the page's height, the details the rest.
    auto *pageLayout = new QVBoxLayout(tsConnections);
    pageLayout->addWidget(pnlConnections, 327);
    pageLayout->addWidget(pnlConnectionDetails, 673);

    // Endpoints.
    tsConnectionEndPoints = new QWidget;
    tsConnectionEndPoints->setObjectName(QStringLiteral("tsConnectionEndPoints"));
    pcConnectionDetails->addTab(tsConnectionEndPoints, tr("Connection endpoints"));
    cggDetails = new TRQGridFrame(tsConnectionEndPoints);
    cggDetails->setObjectName(QStringLiteral("cggDetails"));
    btnNewConnAddress = new QPushButton(tr("New connection endpoint ..."), tsConnectionEndPoints);
    btnNewConnAddress->setObjectName(QStringLiteral("btnNewConnAddress"));
    btnRemoveConnAddress = new QPushButton(tr("Remove connection endpoint"), tsConnectionEndPoints);
    btnRemoveConnAddress->setObjectName(QStringLiteral("btnRemoveConnAddress"));
    btnChangeConnAddress = new QPushButton(tr("Modify connection endpoint..."), tsConnectionEndPoints);
    btnChangeConnAddress->setObjectName(QStringLiteral("btnChangeConnAddress"));
    chUpdateEndpointList =
        new QCheckBox(tr("Update connection endpoint list on client startup"), tsConnectionEndPoints);
    chUpdateEndpointList->setObjectName(QStringLiteral("chUpdateEndpointList"));
    // The replacement is made on what tr() returns. The text handed to tr() keeps its "\r", since
    // that exact text is the key under which a translation is found.
    chUpdateEndpointList->setToolTip(
        tr("When a Quor client is started the list of available \rconnection endpoints returned by the "
           "current "
           "connection \rendpoint should/should not be stored and used on next \rclient startup.")
            .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    auto *epButtons = new QVBoxLayout;
    epButtons->addWidget(btnNewConnAddress);
    epButtons->addWidget(btnRemoveConnAddress);
    epButtons->addWidget(btnChangeConnAddress);
    epButtons->addStretch(1);
    auto *epGrid = new QHBoxLayout;
    epGrid->addWidget(cggDetails, 1);
    epGrid->addLayout(epButtons);
    auto *epLayout = new QVBoxLayout(tsConnectionEndPoints);
    epLayout->addLayout(epGrid, 1);
    epLayout->addWidget(chUpdateEndpointList);

    // Agent.
    tsAgent = new QWidget;
    tsAgent->setObjectName(QStringLiteral("tsAgent"));
    pcConnectionDetails->addTab(tsAgent, tr("Agent"));
    lblTallyraAgentLocation = new QLabel(tr("Quor Agent Location:"), tsAgent);
    edtLocationName = new QLineEdit(tsAgent);
    edtLocationName->setObjectName(QStringLiteral("edtLocationName"));
    lblTallyraAgentLocation->setBuddy(edtLocationName);
    gbTallyraAgentTAPI = new QGroupBox(tr("Quor Agent Telephony Connection"), tsAgent);
    rbServerbasedCTI = new QRadioButton(tr("Server based CTI"), gbTallyraAgentTAPI);
    rbServerbasedCTI->setObjectName(QStringLiteral("rbServerbasedCTI"));
    rbLightMode = new QRadioButton(tr("Light Mode"), gbTallyraAgentTAPI);
    rbLightMode->setObjectName(QStringLiteral("rbLightMode"));
    rbClientbasedCTI = new QRadioButton(tr("Client based CTI"), gbTallyraAgentTAPI);
    rbClientbasedCTI->setObjectName(QStringLiteral("rbClientbasedCTI"));
    gbClientbasedCTI = new QGroupBox(gbTallyraAgentTAPI);
    lblTAPIProvider = new QLabel(tr("Connection Type:"), gbClientbasedCTI);
    cbTAPIProvider = new QComboBox(gbClientbasedCTI);
    cbTAPIProvider->setObjectName(QStringLiteral("cbTAPIProvider"));
    cbTAPIProvider->setAutoFillBackground(true);
    lblTAPIProvider->setBuddy(cbTAPIProvider);
    lblTAPIDriver = new QLabel(tr("Service Provider:"), gbClientbasedCTI);
    cbTAPIDriver = new QComboBox(gbClientbasedCTI);
    cbTAPIDriver->setObjectName(QStringLiteral("cbTAPIDriver"));
    lblTAPIDriver->setBuddy(cbTAPIDriver);
    // Off until a connection with client based CTI is shown or that button is clicked;
    // ShowConnectionDetails and TelephonyConnectionChanged switch both boxes together.
    cbTAPIProvider->setEnabled(false);
    cbTAPIDriver->setEnabled(false);
    auto *ctiLayout = new QGridLayout(gbClientbasedCTI);
    ctiLayout->addWidget(lblTAPIProvider, 0, 0);
    ctiLayout->addWidget(cbTAPIProvider, 0, 1);
    ctiLayout->addWidget(lblTAPIDriver, 1, 0);
    ctiLayout->addWidget(cbTAPIDriver, 1, 1);
    ctiLayout->setColumnStretch(1, 1);
    auto *tapiLayout = new QVBoxLayout(gbTallyraAgentTAPI);
    tapiLayout->addWidget(rbServerbasedCTI);
    tapiLayout->addWidget(rbLightMode);
    tapiLayout->addWidget(rbClientbasedCTI);
    tapiLayout->addWidget(gbClientbasedCTI);
    lblTallyraAgentDnStorage = new QLabel(tr("Latest extension used in Quor Agent"), tsAgent);
    // Radio buttons exclude each other among children of one parent. This box of their own keeps
    // the three storage buttons apart from the three telephony buttons, so that one of each group
    // can be checked.
    auto *storageBox = new QWidget(tsAgent);
    rbLocalMachine = new QRadioButton(tr("is stored in registry machine configurations"), storageBox);
    rbLocalMachine->setObjectName(QStringLiteral("rbLocalMachine"));
    rbCurrentUser = new QRadioButton(tr("is stored in registry user profile"), storageBox);
    rbCurrentUser->setObjectName(QStringLiteral("rbCurrentUser"));
    rbNoSave = new QRadioButton(tr("is not stored"), storageBox);
    rbNoSave->setObjectName(QStringLiteral("rbNoSave"));
    auto *storageLayout = new QVBoxLayout(storageBox);
    storageLayout->setContentsMargins(12, 0, 0, 0);
    storageLayout->addWidget(rbLocalMachine);
    storageLayout->addWidget(rbCurrentUser);
    storageLayout->addWidget(rbNoSave);
    auto *agentLayout = new QVBoxLayout(tsAgent);
    agentLayout->addWidget(lblTallyraAgentLocation);
    agentLayout->addWidget(edtLocationName);
    agentLayout->addWidget(gbTallyraAgentTAPI);
    agentLayout->addWidget(lblTallyraAgentDnStorage);
    agentLayout->addWidget(storageBox);
    agentLayout->addStretch(1);

    // Screen pop.
    tsScreenPop = new QWidget;
    tsScreenPop->setObjectName(QStringLiteral("tsScreenPop"));
    pcConnectionDetails->addTab(tsScreenPop, tr("Screen Pop"));
    lblScreenPop = new QLabel(tr("Screen Pop configuration file:"), tsScreenPop);
    edtScreenPop = new QLineEdit(tsScreenPop);
    edtScreenPop->setObjectName(QStringLiteral("edtScreenPop"));
    lblScreenPop->setBuddy(edtScreenPop);
    dcbScreenPop = new TDriveComboBox(tsScreenPop);
    dcbScreenPop->setObjectName(QStringLiteral("dcbScreenPop"));
    dlbScreenPop = new TDirectoryListBox(tsScreenPop);
    dlbScreenPop->setObjectName(QStringLiteral("dlbScreenPop"));
    flbScreenPop = new TFileListBox(tsScreenPop);
    flbScreenPop->setObjectName(QStringLiteral("flbScreenPop"));
    auto *lists = new QHBoxLayout;
    auto *driveColumn = new QVBoxLayout;
    driveColumn->addWidget(dcbScreenPop);
    driveColumn->addStretch(1);
    lists->addLayout(driveColumn, 1);
    lists->addWidget(dlbScreenPop, 1);
    lists->addWidget(flbScreenPop, 1);
    auto *popLayout = new QVBoxLayout(tsScreenPop);
    popLayout->addWidget(lblScreenPop);
    popLayout->addWidget(edtScreenPop);
    popLayout->addLayout(lists, 1);
    // A choice runs one way: the volume moves the folder list, whose DirectoryChanged then fills
    // the file list. The way back, from folder to volume, is taken by ShowScreenPopFile through
    // SetDriveOf, which emits nothing, so the two cannot set each other off.
    connect(dcbScreenPop, &TDriveComboBox::DriveChanged, this,
            [this](const QString &drive) { dlbScreenPop->SetDrive(drive); });
    connect(dlbScreenPop, &TDirectoryListBox::DirectoryChanged, this,
            [this](const QString &folder) { flbScreenPop->SetDirectory(folder); });
    // The file list shows the folder list's folder from the start, not only after a change.
    flbScreenPop->SetDirectory(dlbScreenPop->Directory());
    // Connected to two signals because neither covers all cases: moving with the keys emits no
    // itemClicked, and a click on the row that is already current emits no currentRowChanged. When
    // both come for one click, the second finds the text equal and does nothing.
    auto fileChosen = [this] {
        const QString file = flbScreenPop->FileName();
        if (!file.isEmpty() && file != edtScreenPop->text())
            edtScreenPop->setText(file);
    };
    connect(flbScreenPop, &QListWidget::itemClicked, this, fileChosen);
    connect(flbScreenPop, &QListWidget::currentRowChanged, this, fileChosen);

    // Web client.
    tsPellorNode = new QWidget;
    tsPellorNode->setObjectName(QStringLiteral("tsPellorNode"));
    pcConnectionDetails->addTab(tsPellorNode, tr("Quor Pellor Node"));
    lblCompanyName = new QLabel(tr("Company name:"), tsPellorNode);
    edtCompanyName = new QLineEdit(tsPellorNode);
    edtCompanyName->setObjectName(QStringLiteral("edtCompanyName"));
    lblCompanyName->setBuddy(edtCompanyName);
    lblCWURL = new QLabel(tr("Base URL") + QStringLiteral(":"), tsPellorNode);
    edtCWURL = new QLineEdit(tsPellorNode);
    edtCWURL->setObjectName(QStringLiteral("edtCWURL"));
    lblCWURL->setBuddy(edtCWURL);
    auto *webLayout = new QVBoxLayout(tsPellorNode);
    webLayout->addWidget(lblCompanyName);
    webLayout->addWidget(edtCompanyName);
    webLayout->addWidget(lblCWURL);
    webLayout->addWidget(edtCWURL);
    webLayout->addStretch(1);

    // Miscellaneous.
    tsMisc = new QWidget;
    tsMisc->setObjectName(QStringLiteral("tsMisc"));
    pcConnectionDetails->addTab(tsMisc, tr("Misc"));
    chBypassProxy = new QCheckBox(tr("Bypass proxy"), tsMisc);
    chBypassProxy->setObjectName(QStringLiteral("chBypassProxy"));
    chBypassProxy->setToolTip(tr("Do not use proxy for HTTPS connections to the server."));
    auto *miscLayout = new QVBoxLayout(tsMisc);
    miscLayout->addWidget(chBypassProxy);
    miscLayout->addStretch(1);

    // Grids.
    cggConnections->SetColCount(2);
    cggConnections->SetCaptions({tr("Connection"), tr("Default")});
    cggConnections->SetColWidth(1, 50);
    cggConnections->SetElastic(0, 1);
    cggConnections->SetColumnClick(false);
    // A cell of this column holding "x" is a checked box, an empty one is unchecked;
    // ShowConnections and the handler below write these same two texts.
    cggConnections->AddCheckBox(1, QStringLiteral("x"), QString());
    cggConnections->Grid()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cggConnections->Grid()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // While a grid is being refilled the selection moves with each step. FShowing holds those
    // calls back, and the code that refills shows the details once at the end.
    cggConnections->OnSelChanged = [this](TRQGridFrame *) {
        if (!FShowing)
            ShowConnectionDetails();
    };
    cggConnections->OnCheckToggle = [this](TRQGridFrame *, int col, int row, bool &checked) {
        if (col != 1)
            return;
        // Comes first because SetDefaultToSelected and the comparison below go by the selected
        // row, not by the row that was clicked.
        cggConnections->SelectRow(row);
        SetDefaultToSelected();
        ShowConnectionDetails();
        // The box shows whether its row is the default, whatever the toggle asked; every other row's
        // box follows once the frame's own handling of the click is over.
        checked = SelectedConnection() && SelectedConnection() == RQConnections->DefaultConnection();
        // The window is the timer's context, so the call is dropped if the window has been
        // destroyed by then. The connections and the default are looked up afresh when it runs,
        // not captured now, as the model may have been replaced in between. Row 0 is the header,
        // so the loop starts at 1.
        QTimer::singleShot(0, this, [this] {
            const TRQConnection *def = RQConnections ? RQConnections->DefaultConnection() : nullptr;
            for (int r = 1; r < cggConnections->RowCount(); ++r)
                if (const auto *c = static_cast<const TRQConnection *>(cggConnections->RQObjects(r)))
                    cggConnections->SetCells(1, r, c == def ? QStringLiteral("x") : QString());
        });
    };
    // A click on the Default column toggles its check box (also where the frame does not toggle check
    // boxes itself; making the default is the same however often it is asked).
    connect(cggConnections->Grid(), &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() != 1)
            return;
        bool checked = true;
        // The view counts data rows from 0, the frame counts its fixed rows too: with one header
        // row, view row 0 is frame row 1. The answer left in checked is not needed here, since the
        // handler above sets the cells itself.
        cggConnections->DoCheckChanging(1, index.row() + TRQGridFrame::FixedRows(), checked);
    });
    cggDetails->SetColCount(2);
    cggDetails->SetCaptions({tr("Server name"), tr("Port")});
    cggDetails->SetColWidth(1, 50);
    cggDetails->SetElastic(0, 1);
    cggDetails->SetColumnClick(false);
    cggDetails->SetReadOnly(true);
    cggDetails->Grid()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cggDetails->OnSelChanged = [this](TRQGridFrame *) { UpdateButtons(); };

    // Connection buttons and detail edits.
    connect(btnNewConnection, &QPushButton::clicked, this, &TMainFrm::btnNewConnectionClick);
    connect(btnSetDefaultConnection, &QPushButton::clicked, this, &TMainFrm::btnSetDefaultConnectionClick);
    connect(btnRemoveConnection, &QPushButton::clicked, this, &TMainFrm::RemoveSelectedConnection);
    connect(btnNewConnAddress, &QPushButton::clicked, this, &TMainFrm::btnNewConnAddressClick);
    connect(btnChangeConnAddress, &QPushButton::clicked, this, &TMainFrm::btnChangeConnAddressClick);
    connect(btnRemoveConnAddress, &QPushButton::clicked, this, &TMainFrm::RemoveSelectedEndpoint);
    // clicked comes only from the user. setChecked, with which ShowConnectionDetails shows a
    // connection, emits toggled but not clicked, so showing a connection does not write to the
    // model.
    for (QRadioButton *rb : {rbServerbasedCTI, rbLightMode, rbClientbasedCTI})
        connect(rb, &QRadioButton::clicked, this, &TMainFrm::TelephonyConnectionChanged);
    for (QRadioButton *rb : {rbLocalMachine, rbCurrentUser, rbNoSave})
        connect(rb, &QRadioButton::clicked, this, &TMainFrm::DnStorageChanged);
    // activated, unlike currentIndexChanged, is not emitted when code sets the index; the fills in
    // ShowConnectionDetails therefore do not come back here as changes.
    connect(cbTAPIProvider, &QComboBox::activated, this, &TMainFrm::cbTAPIProviderChange);
    connect(cbTAPIDriver, &QComboBox::activated, this, &TMainFrm::cbTAPIDriverChange);
    // Ties an edit to one setter of whichever connection is selected when the user types.
    // textEdited is not emitted by setText, so no FShowing test is needed. The inner lambda copies
    // the member pointer, because it goes on living after this function has returned.
    auto simpleEdit = [this](QLineEdit *edit, void (TRQConnection::*set)(const QString &)) {
        connect(edit, &QLineEdit::textEdited, this, [this, set](const QString &text) {
            if (TRQConnection *c = SelectedConnection()) {
                (c->*set)(text);
                SetTouched(true);
            }
        });
    };
    simpleEdit(edtLocationName, &TRQConnection::SetLocationName);
    simpleEdit(edtCompanyName, &TRQConnection::SetCompanyName);
    simpleEdit(edtCWURL, &TRQConnection::SetCWBaseURL);
    // The screen-pop file also changes by the file list.
    connect(edtScreenPop, &QLineEdit::textChanged, this, [this](const QString &text) {
        TRQConnection *c = SelectedConnection();
        // textChanged also comes from setText. The FShowing test covers text set while a
        // connection is being shown, and the comparison covers text the model already has; without
        // them merely selecting a connection would mark the window as changed.
        if (FShowing || !c || c->ScreenPopConfigFile() == text)
            return;
        c->SetScreenPopConfigFile(text);
        SetTouched(true);
    });
    connect(chBypassProxy, &QCheckBox::clicked, this, [this](bool on) {
        if (TRQConnection *c = SelectedConnection()) {
            c->SetBypassProxy(on);
            SetTouched(true);
        }
    });
    connect(chUpdateEndpointList, &QCheckBox::clicked, this, [this](bool on) {
        TRQConnection *c = SelectedConnection();
        if (c && c->UpdateConnectionEndpoints() != on) {
            c->SetUpdateConnectionEndpoints(on);
            SetTouched(true);
        }
    });
}

// Runs the steps of the start in order. Three of them can end it: the language was reset, the
// store could not be opened because of a conversion error, or the choice of the side was
// cancelled. Each sets FTerminated, calls Terminate and returns before anything is loaded, so code
// that runs after this must not count on a model.
void TMainFrm::FormCreate()
{
    // 1. The user-interface language.
    if (!CopyLocaleOverride()) {
        ShowInfo(tr("Current language is reset. Please restart Quor ConfigurationUtility"));
        FTerminated = true;
        Terminate();
        return;
    }
    // 2. Captions, and the program's own picture for its about window.
    setWindowTitle(tr("Quor Configuration Utility"));
    InitKelvaneResources();
    TSplashBaseFrm::SetBuiltInPicture(QStringLiteral(":/quor/kelvane/splash.png"));
    // 4. Connection types.
    cbTAPIProvider->addItems(RQConnectionTypeNames());
    // Adding items to an empty box selects the first of them; -1 undoes this, so that no type
    // looks chosen.
    cbTAPIProvider->setCurrentIndex(-1);
    // 5. The store, personal to begin with.
    try {
        RQRegistry = std::make_unique<TRQRegistry>();
    } catch (const EConvertError &e) {
        ShowInfo(e.Message());
        FTerminated = true;
        Terminate();
        return;
    }
    // The personal side is set for reading and writing before anything else is read. A user who is
    // not an administrator stays on it and goes straight to loading.
    RQRegistry->SetRootKeyRead(HKEY_CURRENT_USER);
    RQRegistry->SetRootKeyWrite(HKEY_CURRENT_USER);
    boolGlobalMode = false;
    SetModeCaption();
    // 6. Administrators choose the side.
    if (IsUserAdmin()) {
        // Read while the root is still the personal one. The machine-wide list is marked by the
        // personal default as well, so the name has to be kept before the root changes. With the
        // default "Main" the dialog shows "* Main" on the personal side and "[Main]" on the
        // machine-wide side; other names stay plain.
        const QString userDefault = RQRegistry->DefaultConnection();
        QStringList localList;
        const QStringList localNames = RQRegistry->ConnectionNames();
        for (const QString &name : localNames)
            localList.append(name == userDefault ? QStringLiteral("* ") + name : name);
        RQRegistry->SetRootKeyRead(HKEY_LOCAL_MACHINE);
        RQRegistry->SetRootKeyWrite(HKEY_LOCAL_MACHINE);
        QStringList globalList;
        const QStringList globalNames = RQRegistry->ConnectionNames();
        for (const QString &name : globalNames)
            globalList.append(name == userDefault ? QStringLiteral("[") + name + QStringLiteral("]") : name);
        // Starts as a cancelled choice, so only a definite answer of the dialog leads on to
        // loading.
        int result = mrCancel;
        {
            TFormChooseMode mode(this);
            result = mode.SelectMode(int(localNames.size()), int(globalNames.size()), localList, globalList,
                                     userDefault);
        }
        // Both roots already point at the machine-wide side from the listing above, so this answer
        // needs only the flag and the caption. The other two answers have to set the roots back.
        if (result == mrYes) {
            boolGlobalMode = true;
            SetModeCaption();
        } else if (result == mrNo) {
            RQRegistry->SetRootKeyRead(HKEY_CURRENT_USER);
            RQRegistry->SetRootKeyWrite(HKEY_CURRENT_USER);
        } else {
            // Nothing more is read from or written to the machine-wide settings.
            RQRegistry->SetRootKeyRead(HKEY_CURRENT_USER);
            RQRegistry->SetRootKeyWrite(HKEY_CURRENT_USER);
            FTerminated = true;
            Terminate();
            return;
        }
    }
    // 7. Load.
    pcMain->setCurrentWidget(tsConnections);
    // Has to exist before LoadConnections, which by way of ShowConnections reaches
    // ShowConnectionDetails, where endpoint rows are added with this object.
    FDummy =
        std::make_unique<TRQObject>(QString(), QStringLiteral("detail"), nullptr, QStringLiteral("detail"));
    LoadConnections();
    if (TRQConnection *def = RQConnections->DefaultConnection())
        SelectConnectionRow(cggConnections->RowOf(def));
    LoadLogSettings();
    // Stands after both loads, so that nothing done to the fields while loading leaves the window
    // marked as changed. It also switches Save off and takes the star out of the title.
    SetTouched(false);
    pcConnectionDetails->setCurrentWidget(tsConnectionEndPoints);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Resized before the position is worked out, since that depends on the size. A window of
        // 560 by 640 on an area of 1920 by 1080 that begins at 0, 0 goes to 680, 220.
        resize(std::max(width(), 560), std::max(height(), 640));
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

// ---- Mode caption and changed mark ----------------------------------------------------------------

QString TMainFrm::ModeCaption() const
{
    // With unsaved changes the title reads, for example, "Personal settings for 'user' *". The
    // names are asked for at each call, so nothing has to be kept in step.
    QString caption = boolGlobalMode ? tr("Global settings for '%1'").arg(ComputerName())
                                     : tr("Personal settings for '%1'").arg(UserName());
    if (FTouched)
        caption += QStringLiteral(" *");
    return caption;
}

void TMainFrm::SetModeCaption()
{
    setWindowTitle(ModeCaption());
}

// Changes of the state go through here and not through FTouched alone, because the Save action,
// the button and the star in the title follow only from this call. ShowConnectionDetails writes
// the field directly, but merely to put back the value it found.
void TMainFrm::SetTouched(bool value)
{
    FTouched = value;
    actSave->setEnabled(value);
    btnSave->setEnabled(value);
    SetModeCaption();
}

// ---- Loading and showing --------------------------------------------------------------------------

TRQConnection *TMainFrm::SelectedConnection() const
{
    // The cast holds because ShowConnections fills this grid with TRQConnection objects only; any
    // new code that adds rows has to keep to that. Callers must expect null, and must not keep the
    // pointer over a reload, which frees the object.
    return static_cast<TRQConnection *>(cggConnections->RQObject());
}

// Replaces the model by what the store holds, so unsaved changes to connections are lost. The
// snapshot is taken from the fresh model in the same step: SaveSettings finds out against
// FStoredConnections what this window changed, and a snapshot older than the model would show
// changes nobody made.
bool TMainFrm::LoadConnections()
{
    // The grid lets go of the old objects before they are freed.
    FShowing = true;
    cggConnections->Clear();
    cggDetails->Clear();
    FShowing = false;
    RQConnections = ReadConnections(*RQRegistry);
    FStoredConnections = ConnectionItems(*RQConnections);
    ShowConnections();
    return true;
}

void TMainFrm::ShowConnections()
{
    // Noted before Clear, and used only to compare addresses while the rows are added again. If
    // that object is not in the model, selRow stays 0 and EndUpdate gets -1 in place of a row.
    TRQConnection *selected = SelectedConnection();
    TRQConnection *def = RQConnections->DefaultConnection();
    FShowing = true;
    cggConnections->BeginUpdate();
    cggConnections->Clear();
    int selRow = 0;
    for (int i = 0; i < RQConnections->Count(); ++i) {
        TRQConnection *c = RQConnections->GetItem(i);
        const int row = cggConnections->AddRow(c);
        cggConnections->SetCells(0, row, c->Name());
        cggConnections->SetCells(1, row, c == def ? QStringLiteral("x") : QString());
        if (c == selected)
            selRow = row;
    }
    cggConnections->EndUpdate(selRow > 0 ? selRow : -1, false);
    FShowing = false;
    // Called once here, because FShowing kept OnSelChanged from doing it during the refill.
    ShowConnectionDetails();
}

void TMainFrm::ShowConnectionDetails()
{
    // Showing a connection is not a change by the user, so both flags are put back as they were
    // found. FShowing is restored, not simply cleared, because this also runs on behalf of code
    // that has set it already and still relies on it.
    const bool touched = FTouched;
    const bool showing = FShowing;
    FShowing = true;
    TRQConnection *c = SelectedConnection();

    // 1. Endpoints, the selected row kept.
    const int oldRow = cggDetails->Row();
    cggDetails->BeginUpdate();
    cggDetails->Clear();
    if (c) {
        for (int i = 0; i < c->Details().Count(); ++i) {
            const TRQConnectionDetail *d = c->Details()[i];
            const int row = cggDetails->AddRow(FDummy.get());
            cggDetails->SetCells(0, row, d->ServerName());
            cggDetails->SetCells(1, row, QString::number(d->Port()));
        }
    }
    // Keeps the row where it was, or moves it to the last one: with RowCount 3, a header and two
    // endpoints, an old row 3 becomes 2. The inner max keeps the upper bound at 1 or more, as
    // std::clamp needs a lower bound that is not above the upper one.
    cggDetails->EndUpdate(std::clamp(oldRow, 1, std::max(1, cggDetails->RowCount() - 1)), false);

    // 2. Nothing selected.
    if (!c) {
        for (QLineEdit *e : {edtLocationName, edtScreenPop, edtCompanyName, edtCWURL})
            e->clear();
        cbTAPIProvider->setCurrentIndex(-1);
        cbTAPIDriver->clear();
        chBypassProxy->setChecked(false);
        UpdateButtons();
        FShowing = showing;
        FTouched = touched;
        return;
    }

    // 3. Location.
    edtLocationName->setText(c->LocationName());

    // 4. Telephony.
    if (c->TAPIProvider().isEmpty() && !c->ClientBasedCTI()) {
        // The model has no single field for the mode; it follows from two. No type and no client
        // flag means server based. The client flag, or any type other than RQLightMode, means
        // client based. What is left, RQLightMode without the flag, is light mode.
        // TelephonyConnectionChanged writes the values so that they read back this way.
        rbServerbasedCTI->setChecked(true);
        cbTAPIProvider->setCurrentIndex(-1);
        cbTAPIDriver->clear();
        cbTAPIProvider->setEnabled(false);
        cbTAPIDriver->setEnabled(false);
    } else if (c->ClientBasedCTI() || c->TAPIProvider() != RQLightMode) {
        rbClientbasedCTI->setChecked(true);
        cbTAPIProvider->setEnabled(true);
        cbTAPIDriver->setEnabled(true);
        // MatchFixedString ignores case, so a type stored in another spelling is found, and the
        // model then takes the spelling of the list. For a type that is not in the list the index
        // is -1 and the shown name empty, the state that MarkMissingProvider colours.
        const int typeIndex = cbTAPIProvider->findText(c->TAPIProvider(), Qt::MatchFixedString);
        cbTAPIProvider->setCurrentIndex(typeIndex);
        const QString shownType = typeIndex >= 0 ? cbTAPIProvider->itemText(typeIndex) : QString();
        c->SetTAPIProvider(shownType);
        c->SetClientBasedCTI(true);
        cbTAPIDriver->clear();
        const QStringList drivers = TRQConnection::GetTAPIDrivers(shownType);
        cbTAPIDriver->addItems(drivers);
        SetComboDropWidth(cbTAPIDriver, 0);
        const int driverIndex = drivers.indexOf(c->TAPIDriver());
        if (driverIndex >= 0) {
            cbTAPIDriver->setCurrentIndex(driverIndex);
        } else if (!drivers.isEmpty()) {
            // A stored driver that the type does not offer is replaced by the type's first, in the store
            // too. A connection without a known type keeps its stored values.
            cbTAPIDriver->setCurrentIndex(0);
            c->SetTAPIDriver(drivers.first());
            // A connection just made in this window is not in the store yet, and looking at it
            // must not put it there; only one the store already knows is written. A failed write
            // is logged without a message, as the user merely selected a row.
            if (RQRegistry->ConnectionNames().contains(c->Name(), Qt::CaseInsensitive)) {
                try {
                    RQRegistry->SetTAPIDriver(c->Name(), c->TAPIDriver());
                } catch (const ERQException &e) {
                    LogError(Module, QStringLiteral("ShowConnectionDetails"), e.Message(), {c->Name()});
                }
            }
        } else {
            cbTAPIDriver->setCurrentIndex(-1);
        }
        MarkMissingProvider();
    } else {
        rbLightMode->setChecked(true);
        cbTAPIProvider->setCurrentIndex(-1);
        cbTAPIDriver->clear();
        cbTAPIProvider->setEnabled(false);
        cbTAPIDriver->setEnabled(false);
    }
    if (!rbClientbasedCTI->isChecked())
        MarkMissingProvider();

    // 5. Where the agent keeps its latest extension.
    switch (TRQRegistry::StringToDNStorage(c->DnStorage())) {
    case TDNStorage::local_machine:
        rbLocalMachine->setChecked(true);
        break;
    case TDNStorage::none:
        rbNoSave->setChecked(true);
        break;
    case TDNStorage::current_user:
        rbCurrentUser->setChecked(true);
        break;
    }

    // 6. The rest.
    chUpdateEndpointList->setChecked(c->UpdateConnectionEndpoints());
    chBypassProxy->setChecked(c->BypassProxy());
    edtCWURL->setText(c->CWBaseURL());
    edtScreenPop->setText(c->ScreenPopConfigFile());
    edtCompanyName->setText(c->CompanyName());
    // Called while FShowing is still set, since it goes on to ShowScreenPopFile, which moves the
    // file lists and could otherwise be taken for a choice.
    UpdateButtons();
    FShowing = showing;
    FTouched = touched;
}

void TMainFrm::UpdateButtons()
{
    TRQConnection *c = SelectedConnection();
    // An endpoint counts as selected only with a connection, a row below the header at 0 and a
    // server name in that row. The handlers of the two buttons read their endpoint from this row,
    // so they depend on this test.
    const int epRow = cggDetails->Row();
    const bool endpointSelected =
        c && !cggDetails->IsEmpty() && epRow >= 1 && !cggDetails->Cells(0, epRow).isEmpty();
    btnRemoveConnAddress->setEnabled(endpointSelected);
    btnChangeConnAddress->setEnabled(endpointSelected);
    for (QWidget *w :
         std::initializer_list<QWidget *>{btnNewConnAddress, btnSetDefaultConnection, edtLocationName,
                                          edtScreenPop, edtCompanyName, chBypassProxy, edtCWURL})
        w->setEnabled(c != nullptr);
    // The default connection cannot be removed; another one has to be made the default first.
    // RemoveSelectedConnection relies on this and has no test of its own.
    btnRemoveConnection->setEnabled(c && c != RQConnections->DefaultConnection());
    pnlConnectionDetails->setVisible(c != nullptr);
    ShowElided(lblConnectionDetails,
               c ? tr("Connection details") + QStringLiteral(" (") + c->Name() + QStringLiteral(")")
                 : tr("Connection details"));
    ShowScreenPopFile();
    if (c) {
        // Asked afresh at each update. A place that cannot be written to is not offered, though it
        // stays checked if the connection already names it.
        rbLocalMachine->setEnabled(CanWriteLastSession(TDNStorage::local_machine));
        rbCurrentUser->setEnabled(CanWriteLastSession(TDNStorage::current_user));
        rbNoSave->setEnabled(true);
    } else {
        for (QRadioButton *rb : {rbLocalMachine, rbCurrentUser, rbNoSave})
            rb->setEnabled(false);
    }
}

// Finds out by trying: the agent's key for its last session is opened for writing under the root
// that belongs to the storage. A storage without a root gives false at once. UpdateButtons does
// not ask for "not stored", which needs no key.
bool TMainFrm::CanWriteLastSession(TDNStorage storage)
{
    const TRootKey root = TRQRegistry::DnStorageToRootKey(storage);
    if (root == 0)
        return false;
    TRegistry reg(KEY_WRITE);
    reg.SetRootKey(root);
    const bool opened = reg.OpenKey(RQRegKeyLastSession.arg(QStringLiteral("Agent")), true);
    reg.CloseKey();
    return opened;
}

void TMainFrm::ShowScreenPopFile()
{
    const bool enabled = edtScreenPop->isEnabled();
    if (enabled) {
        if (TRQConnection *c = SelectedConnection()) {
            if (edtScreenPop->text() != c->ScreenPopConfigFile()) {
                // The model's text wins over the field's here. FShowing is saved and put back
                // around setText, so the textChanged handler stays quiet even when the caller had
                // not set the flag.
                const bool showing = FShowing;
                FShowing = true;
                edtScreenPop->setText(c->ScreenPopConfigFile());
                FShowing = showing;
            }
        }
        const QFileInfo file(edtScreenPop->text());
        if (!edtScreenPop->text().isEmpty() && file.isFile()) {
            const bool showing = FShowing;
            FShowing = true;
            // The order matters: the folder list first, whose DirectoryChanged fills the file
            // list, then the file in that list, then the volume from the folder actually reached.
            // SetDriveOf emits nothing, so the box does not send the folder list back to the root
            // of the volume.
            dlbScreenPop->SetDirectory(file.absolutePath());
            flbScreenPop->SetFileName(file.absoluteFilePath());
            dcbScreenPop->SetDriveOf(dlbScreenPop->Directory());
            FShowing = showing;
        } else {
            // Without a file to show, no row may stay marked, or the file of the connection shown
            // before would look chosen. Row -1 leaves FileName empty, so the handler does not
            // touch the text.
            flbScreenPop->setCurrentRow(-1);
        }
    }
    dcbScreenPop->setEnabled(enabled);
    dlbScreenPop->setEnabled(enabled);
    flbScreenPop->setEnabled(enabled);
}

void TMainFrm::MarkMissingProvider()
{
    TRQConnection *c = SelectedConnection();
    QPalette p = cbTAPIProvider->palette();
    // Goes by the model, not by the boxes, so callers have to update the connection first. Missing
    // means client based CTI with an empty type, the same state ConfirmLightModeFallback asks
    // about before a save.
    const bool missing = c && c->ClientBasedCTI() && c->TAPIProvider().isEmpty();
    const QColor colour = missing ? QColor(MissingProviderColor) : palette().color(QPalette::Base);
    // Otherwise the colours are taken from the window's palette, which undoes an earlier mark.
    // Both roles are set because it depends on the style which of them a combo box is painted
    // with.
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Button, missing ? colour : palette().color(QPalette::Button));
    cbTAPIProvider->setPalette(p);
}

// Rows below 1 are the header or no row at all and are ignored, so the result of RowOf can be
// passed in untested. The details are shown explicitly, so they are up to date even if the row was
// selected before.
void TMainFrm::SelectConnectionRow(int row)
{
    if (row < 1)
        return;
    cggConnections->SelectRow(row);
    cggConnections->ShowCell(0, row);
    ShowConnectionDetails();
}

// ---- Telephony and storage ------------------------------------------------------------------------

void TMainFrm::TelephonyConnectionChanged()
{
    TRQConnection *c = SelectedConnection();
    if (!c)
        return;
    // Light mode writes RQLightMode as both type and driver, server based CTI empties both, and
    // client based CTI takes what the boxes show. ShowConnectionDetails tells the modes apart by
    // these values and the client flag, so the two places have to change together.
    if (rbLightMode->isChecked()) {
        cbTAPIProvider->setEnabled(false);
        cbTAPIDriver->setEnabled(false);
        c->SetTAPIProvider(RQLightMode);
        c->SetTAPIDriver(RQLightMode);
        c->SetClientBasedCTI(false);
    } else if (rbServerbasedCTI->isChecked()) {
        cbTAPIProvider->setEnabled(false);
        cbTAPIDriver->setEnabled(false);
        c->SetTAPIProvider(QString());
        c->SetTAPIDriver(QString());
        c->SetClientBasedCTI(false);
    } else {
        c->SetClientBasedCTI(true);
        cbTAPIProvider->setEnabled(true);
        cbTAPIDriver->setEnabled(true);
        // With nothing chosen the type becomes empty. That is allowed while editing;
        // MarkMissingProvider colours the box, and a save asks about it.
        c->SetTAPIProvider(cbTAPIProvider->currentIndex() >= 0 ? cbTAPIProvider->currentText() : QString());
        c->SetTAPIDriver(cbTAPIDriver->currentIndex() >= 0 ? cbTAPIDriver->currentText() : QString());
    }
    SetTouched(true);
    MarkMissingProvider();
}

void TMainFrm::cbTAPIProviderChange()
{
    const QString type = cbTAPIProvider->currentText();
    const QStringList drivers = TRQConnection::GetTAPIDrivers(type);
    cbTAPIDriver->clear();
    cbTAPIDriver->addItems(drivers);
    SetComboDropWidth(cbTAPIDriver, 0);
    // addItems has selected the first driver by itself. The box is set back to no choice, and the
    // first driver is then chosen on purpose together with the model, so box and connection agree.
    cbTAPIDriver->setCurrentIndex(-1);
    if (TRQConnection *c = SelectedConnection()) {
        c->SetTAPIProvider(type);
        if (!drivers.isEmpty()) {
            cbTAPIDriver->setCurrentIndex(0);
            c->SetTAPIDriver(drivers.first());
        }
        c->SetClientBasedCTI(true);
    }
    MarkMissingProvider();
    // setChecked emits no clicked, so TelephonyConnectionChanged does not run; that is why the
    // client flag is set by hand above.
    rbClientbasedCTI->setChecked(true);
    SetTouched(true);
}

void TMainFrm::cbTAPIDriverChange()
{
    if (TRQConnection *c = SelectedConnection())
        c->SetTAPIDriver(cbTAPIDriver->currentText());
    SetTouched(true);
}

void TMainFrm::DnStorageChanged()
{
    TRQConnection *c = SelectedConnection();
    if (!c)
        return;
    const QString value = CheckedStorage(rbLocalMachine, rbNoSave);
    if (value != c->DnStorage())
        c->SetDnStorage(value);
    SetTouched(true);
}

// ---- Connections and endpoints --------------------------------------------------------------------

void TMainFrm::btnNewConnectionClick()
{
    // A name refused is offered again as typed, to be mended.
    QString typed;
    // Each pass builds a new box and ends in one of three ways: Cancel or an empty name leaves
    // without a change, a refused name goes round again with the typing restored, and an accepted
    // one is added and selected.
    for (;;) {
        QInputDialog box(this);
        box.setWindowTitle(tr("New connection"));
        box.setLabelText(tr("Name of connection:"));
        box.setTextValue(typed);
        // A name is a key of the store: at most as long as a key name may be.
        if (auto *edit = box.findChild<QLineEdit *>())
            edit->setMaxLength(MaxKeyNameLength);
        // Wide enough for its title beside the title bar's buttons, in a window manager's title font, which
        // may be larger and bolder than the box's own.
        // The box's layout sets its size from its contents, so the edit is made that wide.
        const int wide = 2 * box.fontMetrics().horizontalAdvance(box.windowTitle()) + TitleBarButtonsRoom;
        if (auto *edit = box.findChild<QLineEdit *>()) {
            // The margins are taken off because the edit lies inside them. A title 100 pixels wide
            // gives 2 * 100 + 120 = 320 for the box; with margins of 9 on either side the edit
            // gets at least 302.
            const QMargins m = box.layout() ? box.layout()->contentsMargins() : QMargins();
            edit->setMinimumWidth(std::max(edit->minimumSizeHint().width(), wide - m.left() - m.right()));
        }
        box.setMinimumWidth(std::max(box.minimumSizeHint().width(), wide));
        if (box.exec() != QDialog::Accepted)
            return;
        const QString name = box.textValue();
        if (name.isEmpty())
            return;
        typed = name;
        auto conn = std::make_unique<TRQConnection>(name);
        conn->SetScreenPopConfigFile(QString());
        conn->SetCompanyName(QString());
        conn->SetUpdateConnectionEndpoints(true);
        conn->SetDnStorage(TRQRegistry::DNStorageToString(TDNStorage::current_user));
        try {
            // Add is the judge of the name. When it throws, conn still owns the new connection and
            // frees it before the next pass.
            RQConnections->Add(conn.get());
        } catch (const TRQConnectionException &e) {
            ShowInfo(e.Message());
            continue;
        }
        // Released only now that the list holds the object. The plain pointer is kept to find its
        // row, which exists once ShowConnections has filled the grid again.
        TRQConnection *added = conn.release();
        SetTouched(true);
        ShowConnections();
        SelectConnectionRow(cggConnections->RowOf(added));
        return;
    }
}

void TMainFrm::btnSetDefaultConnectionClick()
{
    TRQConnection *c = SelectedConnection();
    if (!c) {
        ShowInfo(tr("Please select a connection"));
        return;
    }
    if (c != RQConnections->DefaultConnection())
        SetDefaultToSelected();
}

void TMainFrm::SetDefaultToSelected()
{
    TRQConnection *c = SelectedConnection();
    if (!c) {
        ShowInfo(tr("Please select a connection"));
        return;
    }
    // Asking for the default that is already set changes nothing, so the window is not marked.
    // This matters because one click in the Default column can reach this method more than once.
    if (c == RQConnections->DefaultConnection())
        return;
    RQConnections->SetDefaultConnection(c);
    SetTouched(true);
    ShowConnections();
}

void TMainFrm::RemoveSelectedConnection()
{
    TRQConnection *c = SelectedConnection();
    if (!c) {
        ShowInfo(tr("Please select a connection"));
        return;
    }
    // The grid lets go of the object before the list frees it.
    FShowing = true;
    // FShowing is set around this, because deleting a row moves the selection, and the details
    // would be rebuilt in the middle of the removal. ShowConnections does that once the object is
    // gone from the model.
    cggConnections->DelRow(cggConnections->RowOf(c));
    cggDetails->Clear();
    FShowing = false;
    RQConnections->Delete(c);
    SetTouched(true);
    ShowConnections();
}

void TMainFrm::AskEndpoint(bool modify)
{
    TRQConnection *c = SelectedConnection();
    if (!c)
        return;
    const int row = cggDetails->Row();
    // The old name and port tell UpdateDetails which endpoint is meant, so they are read before
    // the dialog can change anything. The row was filled from the model by ShowConnectionDetails,
    // so toInt gets digits.
    const QString oldName = modify ? cggDetails->Cells(0, row) : QString();
    const int oldPort = modify ? cggDetails->Cells(1, row).toInt() : 0;
    for (;;) {
        // A new dialog for each pass. If the connection refuses the entry, the message is shown
        // and the dialog starts again from the old values, or empty for a new endpoint.
        TConnectionAddressFrm dialog(this);
        const int result =
            modify ? dialog.ModifyConnectionAddress(oldName, oldPort) : dialog.CreateNewConnectionAddress();
        if (result != QDialog::Accepted)
            return;
        try {
            if (modify)
                c->UpdateDetails(oldName, oldPort, dialog.ServerName(), dialog.Port());
            else
                c->AddDetails(dialog.ServerName(), dialog.Port());
        } catch (const TRQConnectionException &e) {
            ShowInfo(e.Message());
            continue;
        }
        SetTouched(true);
        // ShowConnections ends with ShowConnectionDetails, so the endpoint list is refreshed in
        // both cases.
        if (modify)
            ShowConnectionDetails();
        else
            ShowConnections();
        return;
    }
}

void TMainFrm::btnNewConnAddressClick()
{
    AskEndpoint(false);
}

void TMainFrm::btnChangeConnAddressClick()
{
    AskEndpoint(true);
}

void TMainFrm::RemoveSelectedEndpoint()
{
    TRQConnection *c = SelectedConnection();
    if (!c)
        return;
    // The endpoint is found by its name alone, taken from the current row. UpdateButtons enables
    // the button only while that row has a name.
    c->Details().DeleteByName(cggDetails->Cells(0, cggDetails->Row()));
    SetTouched(true);
    ShowConnectionDetails();
}

// ---- Save, revert, close --------------------------------------------------------------------------

bool TMainFrm::ConfirmLightModeFallback()
{
    for (int i = 0; i < RQConnections->Count(); ++i) {
        TRQConnection *c = RQConnections->GetItem(i);
        if (!c->TAPIProvider().isEmpty() || !c->ClientBasedCTI())
            continue;
        // Brings up the connection and puts the focus in the empty box before asking, so that
        // after a No the user is already where the type is to be chosen. Connections agreed to
        // earlier in the loop keep their light mode values in the model even when a later one is
        // refused.
        SelectConnectionRow(cggConnections->RowOf(c));
        pcMain->setCurrentWidget(tsConnections);
        pcConnectionDetails->setCurrentWidget(tsAgent);
        cbTAPIProvider->setFocus();
        if (!AskYesNoFmt(
                tr("The connection %1 is configured to use Client based CTI\nbut no connection type is "
                   "configured.\nConfiguration will automatically be changed to Light Mode.\nDo you "
                   "want to save anyway?"),
                c->Name()))
            return false;
        c->SetTAPIProvider(RQLightMode);
        c->SetTAPIDriver(RQLightMode);
    }
    return true;
}

bool TMainFrm::CheckNamesAndPorts()
{
    // Always gives false, so a check can show its message and leave in one statement. The caller
    // selects the connection first, so the message comes up with the connection in view.
    auto refuse = [](const QString &name) {
        ShowInfoFmt(
            tr("'%1' cannot be saved: a name has 1 to 255 characters, without \"\\\" and without control "
               "characters."),
            name);
        return false;
    };
    for (int i = 0; i < RQConnections->Count(); ++i) {
        TRQConnection *c = RQConnections->GetItem(i);
        if (!IsValidKeyName(c->Name())) {
            SelectConnectionRow(cggConnections->RowOf(c));
            return refuse(c->Name());
        }
        for (int j = 0; j < c->Details().Count(); ++j) {
            const TRQConnectionDetail *d = c->Details()[j];
            if (!IsValidKeyName(d->ServerName())) {
                SelectConnectionRow(cggConnections->RowOf(c));
                return refuse(d->ServerName());
            }
            // The endpoint dialog lets no such port through, but a port read from the store has
            // never passed that dialog. 1 and 65535 are accepted, 0 and 65536 are refused.
            if (d->Port() < MinEndpointPort || d->Port() > MaxEndpointPort) {
                SelectConnectionRow(cggConnections->RowOf(c));
                ShowInfo(SpinRangeRefusal(QString::number(d->Port()), MinEndpointPort, MaxEndpointPort));
                return false;
            }
        }
    }
    return true;
}

// Works in four stages: checks, comparison with the store, writes, reload. True means that
// everything was written and read back. False covers a refused check, a failed write and a
// conflict, even one the user has just settled, because nothing was written in that pass;
// closeEvent then keeps the window open.
bool TMainFrm::SaveSettings()
{
    // Every check comes before the first write, so a refused save leaves the store as it was.
    if (!CheckLogFolder())
        return false;
    if (!ConfirmLightModeFallback())
        return false;
    if (!CheckNamesAndPorts())
        return false;
    {
        TRegistry probe(KEY_WRITE);
        probe.SetRootKey(RQRegistry->RootKeyWrite());
        if (!probe.HiveWritable()) {
            ShowInfoFmt(tr("The settings cannot be saved: %1 cannot be written."),
                        HiveFilePath(RQRegistry->RootKeyWrite()));
            return false;
        }
        // A writer that holds the lock and does not go on (stopped, in a debugger) is waited for a bounded
        // time; then the save is refused and the window keeps its changes for another try.
        QString locked;
        if (!probe.HiveLockFree(locked)) {
            LogError(Module, QStringLiteral("SaveSettings"), locked);
            ShowInfo(tr("The settings cannot be saved: %1.").arg(locked));
            return false;
        }
    }

    // Only what this window changed is written, onto what the store holds now: another program's
    // changes stay. An item that the store holds changed since it was read is not written over.
    RQRegistry->SetRootKeyRead(RQRegistry->RootKeyWrite());
    const TStoreItems logMine = LogItemsToSave();
    // Three states are compared: as read, as in this window and as stored now. A value read as 1
    // and changed here to 2 is written if the store still has 1; if the store now has 3, it is a
    // conflict.
    const TStoreChanges logChanges = CompareItems(FStoredLog, logMine, StoredLogItems());
    const TStoreItems connectionsMine = ConnectionItems(*RQConnections);
    // Read as a whole second model, not just as items, because TakeStoredValues moves connections
    // out of it into the window's model.
    std::unique_ptr<TRQConnections> connectionsNow = ReadConnections(*RQRegistry);
    const TStoreItems connectionsNowItems = ConnectionItems(*connectionsNow);
    const TStoreChanges connectionChanges =
        CompareItems(FStoredConnections, connectionsMine, connectionsNowItems);
    if (!logChanges.Conflicts.isEmpty() || !connectionChanges.Conflicts.isEmpty()) {
        // What another program changed, and where: its values are named, with the settings file, above the
        // revert action's text. OK takes the store's values of those alone; Cancel keeps the window's, which
        // the next save writes over the store's. Either way the window's other changes stay, to be saved
        // next.
        QStringList paths;
        for (const QString &item : logChanges.Conflicts)
            paths << RQRegKeyLogging + item;
        for (const QString &item : connectionChanges.Conflicts)
            paths << ConflictPath(item, connectionsNowItems);
        paths.removeDuplicates();
        // A whole connection names its values too.
        const QStringList all = paths;
        // If both "Main" and "Main\X" are listed, the second goes, as the first already covers it.
        // The backslash added before the comparison keeps "Main2" from being taken for a part of
        // "Main".
        paths.removeIf([&all](const QString &path) {
            return std::any_of(all.begin(), all.end(),
                               [&path](const QString &p) { return path.startsWith(p + QLatin1Char('\\')); });
        });
        LogError(Module, QStringLiteral("SaveSettings"),
                 QStringLiteral("Changed in the store since it was read: %1")
                     .arg(paths.join(QStringLiteral(", "))));
        if (AskOkCancel(paths.join(QStringLiteral(", ")) + QLatin1Char('\n') +
                        HiveFilePath(RQRegistry->RootKeyWrite()) + QLatin1Char('\n') +
                        tr("Another program has changed these settings since they were read here.") +
                        QLatin1Char('\n') + tr("OK: %1: these settings take the values the other program stored.")
                                                 .arg(tr("Revert to saved changes")) +
                        QLatin1Char('\n') +
                        tr("Cancel: the values shown here stay; the next save writes them over the other "
                           "program's."))) {
            TakeStoredValues(logChanges.Conflicts, connectionChanges.Conflicts, *connectionsNow);
        } else {
            // Here only the snapshots move to what the store holds now; the model keeps the
            // window's values. At the next save these items no longer look changed by another
            // program, only changed here, and so they are written.
            const TStoreItems logNow = StoredLogItems();
            for (const QString &item : logChanges.Conflicts)
                TakeStoredItems(FStoredLog, logNow, item);
            for (const QString &item : connectionChanges.Conflicts)
                TakeStoredItems(FStoredConnections, connectionsNowItems,
                                ConflictScope(item, connectionsNowItems));
        }
        // Nothing was written after either answer. The user sees the outcome first and saves
        // again.
        return false;
    }

    // The writes. A failure is shown and the changes stay unsaved, so Save can be repeated.
    QStringList failures;
    // Declared before the lambda, which captures it by reference; the call below both installs the
    // lambda and returns the reporter it replaces. Messages other than write failures go on to
    // that one.
    TRegistryReporter previous;
    previous = SetRegistryReporter([&failures, &previous](TRegistryReportKind kind, const QString &message) {
        if (kind == TRegistryReportKind::WriteFailure)
            failures.append(message);
        else if (previous)
            previous(kind, message);
    });
    try {
        WriteLogSettings(logChanges.Changed, logMine);
        WriteConnectionItems(*RQRegistry, connectionChanges.Changed, FStoredConnections, connectionsMine);
        // Marked after the settings themselves, so an exception from either write above skips it,
        // and no new time is set for settings that did not get through.
        if (RQRegistry->RootKeyWrite() == HKEY_LOCAL_MACHINE)
            RQRegistry->SetHkeyLocalMachineUpdated(DateTimeToDBStr(Now()));
    } catch (const ERQException &e) {
        failures.append(e.Message());
    } catch (const std::exception &e) {
        failures.append(QString::fromLocal8Bit(e.what()));
    }
    // Must happen before this function returns: the lambda refers to the local failures and
    // previous, which are gone afterwards.
    SetRegistryReporter(previous);
    if (!failures.isEmpty()) {
        LogError(Module, QStringLiteral("SaveSettings"), failures.join(QLatin1Char('\n')));
        ShowInfo(failures.join(QLatin1Char('\n')));
        SetTouched(true);
        return false;
    }

    TRQConnection *selected = SelectedConnection();
    // The name is copied because LoadConnections frees the objects, the selected one included; the
    // row is found again by name.
    const QString selectedName = selected ? selected->Name() : QString();
    // Read back, not just marked as saved, so that the fields and both snapshots show what the
    // store now holds, with changes made there by other programs.
    LoadLogSettings();
    LoadConnections();
    if (TRQConnection *again = RQConnections->FindByName(selectedName))
        SelectConnectionRow(cggConnections->RowOf(again));
    SetTouched(false);
    // The machine-wide settings are now newer than every user's own: at its next start each Quor program
    // replaces the user's connections and log settings by them.
    if (RQRegistry->RootKeyWrite() == HKEY_LOCAL_MACHINE)
        ShowInfo(tr("The machine-wide settings were saved. At the next start of a Quor program, every user's own "
                    "connections and log settings are replaced by them."));
    return true;
}

QString TMainFrm::ConflictPath(const QString &Item, const TStoreItems &Now) const
{
    // Items "C\<folded name>[\V\<value>|\E\<folded server>]" lie in a connection's key, "D" is the
    // connections' key's default; names as the store holds them now, else as the window or the last load did.
    if (Item == QLatin1String("D"))
        return RQRegKeyConnections + RQRegValDefaultConnection;
    const QStringList parts = Item.split(QLatin1Char('\\'));
    const QString connection = QStringLiteral("C\\") + parts.at(1);
    const TStoreItems mine = ConnectionItems(*RQConnections);
    // Looks a name up in three places, each the fallback of the one before. The item itself
    // carries only the folded name, which is not the spelling to show to the user.
    auto named = [&](const QString &item) {
        return Now.value(item, mine.value(item, FStoredConnections.value(item)));
    };
    QString path = RQRegKeyConnections + named(connection);
    // For "C\main\V\Abc" with the stored name "Main", the parts are C, main, V and Abc, and the
    // path ends in "Main\Abc". An item of two parts is the connection itself and keeps the path of
    // its key. For an endpoint the first line of the item's value is the name.
    if (parts.size() == 4 && parts.at(2) == QLatin1String("V"))
        path += QLatin1Char('\\') + parts.at(3);
    else if (parts.size() == 4)
        path += QLatin1Char('\\') + named(Item).section(QLatin1Char('\n'), 0, 0);
    return path;
}

// Brings the store's values into the window for the listed conflicts only. For each of them the
// snapshot moves along with the shown value, so the next save does not count it as a change made
// here. The window's other changes stay. Connections may be moved out of Now, so the caller must
// not use it as a full picture of the store afterwards.
void TMainFrm::TakeStoredValues(const QStringList &LogItems, const QStringList &Items, TRQConnections &Now)
{
    // Kept from before the fields are filled, so that the last line can decide from the state at
    // entry whether the window still counts as changed.
    const bool touched = FTouched;
    if (!LogItems.isEmpty()) {
        ShowStoredLogValues(LogItems);
        const TStoreItems logNow = StoredLogItems();
        // Read after ShowStoredLogValues, because FShownLog is to hold what the fields show now
        // for these items, not what they showed before.
        const TStoreItems shown = ShownLogItems();
        for (const QString &item : LogItems) {
            TakeStoredItems(FStoredLog, logNow, item);
            FShownLog.insert(item, shown.value(item));
        }
    }
    if (Items.isEmpty()) {
        SetTouched(touched && DiffersFromStored());
        return;
    }
    const TStoreItems nowItems = ConnectionItems(Now);
    const TStoreItems mineItems = ConnectionItems(*RQConnections);
    // Items carry names with their case folded, so the names in the list are folded for the
    // comparison too: "Main" is found by "main".
    auto folded = [](const TRQConnections &list, const QString &name) -> TRQConnection * {
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetItem(i)->Name().toCaseFolded() == name)
                return list.GetItem(i);
        return nullptr;
    };
    TRQConnection *selected = SelectedConnection();
    // Kept as a name, since the selected object may be one of those replaced below.
    const QString selectedName = selected ? selected->Name() : QString();
    // The grids let go of the objects before any is replaced.
    FShowing = true;
    cggConnections->Clear();
    cggDetails->Clear();
    FShowing = false;
    // A whole connection where the item is the connection itself or the store holds the connection no more;
    // a value or an endpoint alone where both hold the connection. The default last, with the connection it
    // names when the window does not hold that.
    QStringList items = Items;
    const QString def = nowItems.value(QStringLiteral("D"));
    // Takes the default out of the loop, as it is no connection. If the store's default is "Main2"
    // and the window does not hold it, "C\main2" is added, so that the loop brings that connection
    // in before the default is set.
    if (items.removeAll(QStringLiteral("D")) > 0 && !def.isEmpty() && !RQConnections->FindByName(def))
        items << QStringLiteral("C\\") + def.toCaseFolded();
    for (const QString &item : items) {
        const QString scope = ConflictScope(item, nowItems);
        const QStringList parts = scope.split(QLatin1Char('\\'));
        TRQConnection *mine = folded(*RQConnections, parts.at(1));
        TRQConnection *theirs = folded(Now, parts.at(1));
        // The window's entry stands in when the store has the endpoint no more, so one that was
        // deleted there can still be named.
        const QString endpoint = nowItems.value(scope, mineItems.value(scope));
        TakeStoredItems(FStoredConnections, nowItems, scope);
        if (parts.size() == 2) {
            // Place and default are noted before the removal, so the store's connection takes over
            // both. A connection the window did not hold goes to the end.
            const bool wasDefault = mine && RQConnections->DefaultConnection() == mine;
            const int at = mine ? RQConnections->IndexOfObject(mine) : RQConnections->Count();
            if (mine)
                RQConnections->Remove(mine);
            if (theirs) {
                // Moved, not copied: it leaves Now before it enters the window's list, so that one
                // list holds it at a time.
                Now.ExtractByIndex(Now.IndexOfObject(theirs));
                RQConnections->Insert(at, theirs);
                if (wasDefault)
                    RQConnections->SetDefaultConnection(theirs);
            }
        } else if (mine && theirs && parts.at(2) == QLatin1String("V")) {
            TakeConnectionValue(*theirs, *mine, parts.at(3));
        } else if (mine && theirs) {
            TakeConnectionEndpoint(*theirs, *mine, endpoint);
        }
    }
    if (Items.contains(QStringLiteral("D"))) {
        FStoredConnections.insert(QStringLiteral("D"), def);
        // Looked up after the loop, when a default that came in with it can be found.
        RQConnections->SetDefaultConnection(RQConnections->FindByName(def));
    }
    ShowConnections();
    if (TRQConnection *again = RQConnections->FindByName(selectedName))
        SelectConnectionRow(cggConnections->RowOf(again));
    // The window stays marked only if it was before and something still differs; if the conflicts
    // were its only changes, it is clean again.
    SetTouched(touched && DiffersFromStored());
}

// The snapshot serves both as the state read and as the state stored now, so no conflict can arise
// and Changed holds just what this window altered. The store is not read.
bool TMainFrm::DiffersFromStored() const
{
    return !CompareItems(FStoredLog, LogItemsToSave(), FStoredLog).Changed.isEmpty() ||
           !CompareItems(FStoredConnections, ConnectionItems(*RQConnections), FStoredConnections).Changed.isEmpty();
}

// Selects the default connection as the start does, not the one selected before, and clears the
// mark last, after both loads.
void TMainFrm::Reload()
{
    LoadConnections();
    if (TRQConnection *def = RQConnections->DefaultConnection())
        SelectConnectionRow(cggConnections->RowOf(def));
    LoadLogSettings();
    SetTouched(false);
}

void TMainFrm::Revert()
{
    // Without unsaved changes there is nothing to lose, so no question is asked; the store is
    // still read again, which shows what other programs have written since.
    if (FTouched && !AskOkCancel(tr("Do you want to revert to saved data and lose all your changes?")))
        return;
    Reload();
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    if (FTouched) {
        const QMessageBox::StandardButton answer =
            RunMessageBox(QMessageBox::Question, tr("Save changes before exiting?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // SaveSettings runs only for Yes, and the window closes only if it succeeds: after a
        // refused check, a conflict or a failed write it stays open with its changes. No closes
        // without saving, and Cancel leaves everything as it is.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !SaveSettings())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void TMainFrm::mitmAboutClick()
{
    TAboutFrm about(this);
    about.ShowModal();
}
