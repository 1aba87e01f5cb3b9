#include "mainfrm.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "base/masterlogger.h"
#include "connection/gui/splashscreenfrm.h"
#include "connection/session/rquser.h"
#include "connection/vqconnection.h"
#include "model/sysparams.h"
#include "model/udata.h"
#include "settings/localeoverride.h"
#include "settings/registry.h"
#include "shell/kit/accessiblenames.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/stacktrace.h"
#include "shell/kit/standardform.h"
#include "shell/kit/screenguard.h"
#include "shell/kit/wheelguard.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSessionManager>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <typeinfo>

namespace {

bool gShowUdataDBNames = false;

const QString kTitle = QStringLiteral("Quor Admin");
const QString kModule = QStringLiteral("TMainFrm");

QString ClassName(const std::exception &e)
{
    return QString::fromLatin1(typeid(e).name());
}

// A small picture for a tool button: a rounded square with the caption's first letter.
QIcon ToolIcon(int index, const QString &caption)
{
    static const QColor colours[] = {QColor(0x2d, 0x65, 0x86), QColor(0x86, 0x2d, 0x65),
                                     QColor(0x3c, 0x7d, 0x3c), QColor(0x7d, 0x5a, 0x1e)};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colours[index % 4]);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, StripHotKey(caption).left(1));
    return QIcon(pm);
}

// The menus' look with the hot-key underlines always drawn.
class TKeyboardCueStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_UnderlineShortcut) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QPixmap OfflinePicture()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc3, 0x00, 0x7d), 2));
    p.drawEllipse(QRectF(2, 2, 12, 12));
    p.drawLine(QPointF(4, 12), QPointF(12, 4));
    return pm;
}

} // namespace

bool ShowUdataDBNames()
{
    return gShowUdataDBNames;
}

int HintDisplayTime(int length, int hideTimeout)
{
    if (length > 150) {
        return -1;
    }
    return std::max(1, length / 30) * hideTimeout;
}

QString MainCaption(const QString &companyName, const QString &userId)
{
    QString joined;
    if (companyName.isEmpty()) {
        joined = userId;
    } else if (userId.isEmpty()) {
        joined = companyName;
    } else {
        joined = companyName + QStringLiteral(": ") + userId;
    }
    return kTitle + QStringLiteral(" [") + joined + QStringLiteral("]");
}

int MultitenantFromSystemType(const QString &systemType)
{
    return systemType == QLatin1String("multitenant") ? 1 : 0;
}

TMainFrm::TMainFrm(TAdminSessionFactory sessionFactory, QWidget *parent)
    : QMainWindow(parent), FSessionFactory(std::move(sessionFactory)), FRegistry(&EditorRegistry())
{
    setObjectName(QStringLiteral("TMainFrm"));
    InstallWheelGuard();
    InstallScreenGuard();
    setWindowTitle(QStringLiteral("Tallyra Admin"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    FTerminate = [] { QCoreApplication::exit(0); };
    FOpenDocument = [](const QString &name) { return OpenDocument(name); };
    FKeyboardCues = [] { return QApplication::style()->styleHint(QStyle::SH_UnderlineShortcut) != 0; };

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    pnlElevatedAccess = new QWidget(central);
    pnlElevatedAccess->setObjectName(QStringLiteral("pnlElevatedAccess"));
    pnlElevatedAccess->setFixedHeight(5);
    pnlElevatedAccess->setAutoFillBackground(true);
    QPalette pal = pnlElevatedAccess->palette();
    pal.setColor(QPalette::Window, QColor(0x65, 0x2d, 0x86)); // $00862D65 is BGR
    pnlElevatedAccess->setPalette(pal);
    pnlElevatedAccess->hide();
    v->addWidget(pnlElevatedAccess);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    tlbButtons = new QToolBar(central);
    tlbButtons->setObjectName(QStringLiteral("tlbButtons"));
    tlbButtons->setIconSize(QSize(16, 16));
    tlbButtons->setMovable(false);
    row->addWidget(tlbButtons);
    pnlOffline = new QLabel(central);
    pnlOffline->setObjectName(QStringLiteral("pnlOffline"));
    pnlOffline->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    pnlOffline->setFont(f);
    QPalette opal = pnlOffline->palette();
    opal.setColor(QPalette::WindowText, QColor(0x7d, 0x00, 0xc3)); // $00C3007D is BGR
    pnlOffline->setPalette(opal);
    row->addWidget(pnlOffline, 1);
    imgOffline = new QLabel(central);
    imgOffline->setObjectName(QStringLiteral("imgOffline"));
    imgOffline->setFixedWidth(16);
    imgOffline->setPixmap(OfflinePicture());
    row->addWidget(imgOffline);
    v->addLayout(row);
    setCentralWidget(central);

    BuildMenus();
}

TMainFrm::~TMainFrm()
{
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    if (FSession) {
        if (FSession->AreaFilter() && AreaFilterSession() == FSession->AreaFilter()) {
            SetAreaFilterSession(nullptr);
        }
        if (CurrentUser() == FSession->User()) {
            SetCurrentUser(nullptr);
        }
    }
    ReleaseSplash();
    if (FUnattended) {
        SetBoxesUnattended(false);
    }
}

void TMainFrm::BuildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mmAdmin"));
    for (const QString &m : AdminMenus()) {
        QMenu *menu = bar->addMenu(m);
        FMenus.insert(m, menu);
    }
    QHash<QString, QMenu *> subMenus;
    for (const TAdminActionDef &d : AdminActions()) {
        QMenu *menu = FMenus.value(QString::fromLatin1(d.Menu));
        const QString sub = QString::fromLatin1(d.SubMenu);
        QMenu *target = menu;
        if (!sub.isEmpty()) {
            const QString key = QString::fromLatin1(d.Menu) + QLatin1Char('/') + sub;
            target = subMenus.value(key);
            if (!target) {
                target = menu->addMenu(sub);
                subMenus.insert(key, target);
                if (sub == QLatin1String("Service &node configuration")) {
                    FServiceNodeMenu = target;
                    target->menuAction()->setVisible(false);
                    target->menuAction()->setEnabled(false);
                }
            }
        }
        if (d.SeparatorBefore) {
            target->addSeparator();
        }
        auto *a = new QAction(QString::fromLatin1(d.Caption), this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setEnabled(d.Design.Enabled);
        a->setVisible(d.Design.Visible);
        if (d.ImageIndex >= 0) {
            a->setIcon(ToolIcon(d.ImageIndex, QString::fromLatin1(d.Caption)));
        }
        connect(a, &QAction::triggered, this, [this, &d] { ExecuteAction(d); });
        target->addAction(a);
        FActions.insert(QString::fromLatin1(d.Name), a);
        if (QLatin1String(d.Name) == QLatin1String("actAbout")) {
            QMenu *help = target;
            FHelpItem = help->addAction(QStringLiteral("Help"));
            FHelpItem->setObjectName(QStringLiteral("mnuHelp"));
            FHelpItem->setShortcut(QKeySequence(Qt::Key_F1));
            FHelpItem->setShortcutContext(Qt::ApplicationShortcut);
            FHelpItem->setEnabled(false);
            connect(FHelpItem, &QAction::triggered, this, &TMainFrm::FormHelp);
            FShortNamesItem = help->addAction(QStringLiteral("Show short names for all contact data"));
            FShortNamesItem->setObjectName(QStringLiteral("mnuShowShortNames"));
            FShortNamesItem->setCheckable(true);
            connect(FShortNamesItem, &QAction::toggled, this, [](bool on) {
                gShowUdataDBNames = on;
                SetShowUdataKeyNames(on);
            });
        }
    }
    for (const QString &t : AdminToolBar()) {
        if (t == QLatin1String("-")) {
            tlbButtons->addSeparator();
        } else {
            tlbButtons->addAction(FActions.value(t));
        }
    }
}

void TMainFrm::LoadCaptions()
{
    for (const TAdminActionDef &d : AdminActions()) {
        QAction *a = FActions.value(QString::fromLatin1(d.Name));
        a->setText(QString::fromLatin1(d.Caption));
        const QString hint = AdminActionHint(d);
        if (!hint.isEmpty()) {
            a->setToolTip(hint);
            a->setStatusTip(hint);
        }
    }
}

bool TMainFrm::FormCreate()
{
    // Buttons without a text of their own are read by their action's text or hint.
    InstallAccessibleButtonNames();
    MasterLogger().CreateLog(QStringLiteral("Admin"));
    FClosing = false;
    FLostConnectionShown = false;
    FMultitenantState = 255;

    FSplash = new TSplashScreenFrm(nullptr);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        FSplash->move(g.left() + (g.width() - FSplash->width()) / 2,
                      g.top() + (g.height() - FSplash->height()) / 3);
    }
    FSplash->show();

    pnlOffline->setText(QStringLiteral("Not connected "));
    imgOffline->setToolTip(QStringLiteral("Not connected "));
    pnlElevatedAccess->setToolTip(QStringLiteral("You are logged in with elevated access. Be careful!"));

    LoadCaptions();
    adjustSize();
    PlaceFormAt(this, LoadWindowPosition(), false, false);

    qApp->installEventFilter(this);
    FHelpAddress.clear();
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { FClosing = true; });

    if (!CopyLocaleOverride()) {
        ShowInfo(QStringLiteral("Current language is reset. Please restart ") + kTitle);
        ReleaseSplash();
        RequestTerminate();
        return false;
    }
    return true;
}

QPoint TMainFrm::LoadWindowPosition()
{
    try {
        TRegistry reg(KEY_READ);
        QPoint p(0, 0);
        if (reg.OpenKeyReadOnly(QString::fromLatin1(PositionKey))) {
            qint32 x = 0;
            qint32 y = 0;
            if (reg.TryReadInteger(QStringLiteral("AdminXPosition"), x)) {
                p.setX(x);
            }
            if (reg.TryReadInteger(QStringLiteral("AdminYPosition"), y)) {
                p.setY(y);
            }
        }
        return p;
    } catch (const std::exception &) {
        LogError(kModule, QStringLiteral("LoadWindowPosition"),
                 QStringLiteral("Failed to retreive window position from Registry."));
        return {0, 0};
    }
}

void TMainFrm::SaveWindowPosition()
{
    try {
        TRegistry reg;
        if (!reg.OpenKey(QString::fromLatin1(PositionKey), true)) {
            throw ERQException(kModule, QStringLiteral("SaveWindowPosition"),
                               QStringLiteral("cannot open the key"));
        }
        reg.WriteInteger(QStringLiteral("AdminXPosition"), x());
        reg.WriteInteger(QStringLiteral("AdminYPosition"), y());
    } catch (const std::exception &) {
        LogError(kModule, QStringLiteral("SaveWindowPosition"),
                 QStringLiteral("Failed to store window position to Registry."));
    }
}

void TMainFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!FShowStarted) {
        FShowStarted = true;
        QTimer::singleShot(0, this, &TMainFrm::FormShow);
    }
}

void TMainFrm::FormShow()
{
    QCoreApplication::processEvents();
    if (FClosing) {
        emit StartFinished(false);
        return;
    }
    FStarting = true;
    struct TStartingScope
    {
        bool &Flag;
        ~TStartingScope() { Flag = false; }
    } starting{FStarting};
    try {
        TAdminSessionHooks hooks;
        hooks.Splash = FSplash;
        hooks.ConnectionLost = [this] { PostLostConnection(); };
        // The session may ask to end before it raises its abort: the program ends once.
        hooks.Terminate = [this] { RequestTerminate(); };
        // Only the start's dialogs end the start on a request; the session's dialogs shown later (the
        // change of password) are closed, and their boxes answered, as every window's are.
        hooks.EndRequested = [this] { return FStarting && FCloseRequested; };
        FSession = FSessionFactory(hooks);
        FSession->Create();
        SetCurrentUser(FSession->User());
        FSession->LoadAccess();
        // Every area filter of the editors lists this session's areas from now on.
        if (TAreaFilterSession *areas = FSession->AreaFilter()) {
            SetAreaFilterSession(areas);
        }
        pnlElevatedAccess->setVisible(FSession->ElevatedAccess());
    } catch (const ESessionAbort &) {
        EndFailedStart();
        emit StartFinished(false);
        return;
    } catch (const std::exception &e) {
        LogDebug(kModule, QStringLiteral("FormShow"), QStringLiteral("Exception while creating CurrentUser"),
                 {QString::fromUtf8(e.what()), ClassName(e)});
        if (FCloseRequested) {
            // Asked to end: no box waits for anybody.
            EndFailedStart();
            emit StartFinished(false);
            return;
        }
        QString text = QStringLiteral("%1 could not be started. Please check the logfile or try again later.")
                           .arg(kTitle);
        // A refused gateway certificate is told with its reason: the user can act on it.
        if (const auto *refused = dynamic_cast<const ERestCertificateRefused *>(&e)) {
            text += QStringLiteral("\r\n\r\n") + refused->UserText();
        }
        ShowInfo(text);
        EndFailedStart();
        emit StartFinished(false);
        return;
    }
    if (!FCloseRequested && FSession->XKQIsNotSQLServer()) {
        ShowInfoFmt(QStringLiteral("The system does not support this version of %1. You need to run %1 G1."),
                    kTitle);
        EndFailedStart();
        emit StartFinished(false);
        return;
    }
    setWindowTitle(MainCaption(FSession->CompanyName(), FSession->UserId()));
    const bool offline = !FSession->Connected();
    pnlOffline->setVisible(offline);
    imgOffline->setVisible(offline);
    FHelpAddress = FSession->OnlineHelpBaseUrl() + QStringLiteral("c202-quor-admin");
    EnableActionsByRights();
    if (FClosing) {
        EndFailedStart();
        emit StartFinished(false);
        return;
    }
    if (FKeyboardCues && FKeyboardCues()) {
        ShowMenuKeyboardCues();
    }
    adjustSize();
    FitMenuWidth();
    // The client area is one row of tool buttons (and the elevated-access bar when shown).
    int buttonHeight = tlbButtons->sizeHint().height();
    for (QAction *a : tlbButtons->actions()) {
        if (QWidget *button = a->isSeparator() ? nullptr : tlbButtons->widgetForAction(a)) {
            buttonHeight = std::max(buttonHeight, button->height());
            break;
        }
    }
    const int clientHeight =
        buttonHeight + (pnlElevatedAccess->isVisibleTo(this) ? pnlElevatedAccess->height() : 0);
    centralWidget()->setFixedHeight(clientHeight);
    // A fixed single border: the window keeps this size (FitMenuWidth may still widen it).
    setFixedSize(width(), menuBar()->height() + clientHeight);
    QCoreApplication::processEvents();
    ReleaseSplash();
    FStarted = true;
    emit StartFinished(true);
    if (FCloseRequested) {
        // Asked to end while the last steps of the start ran.
        FormClose();
        close();
        RequestTerminate();
    }
}

void TMainFrm::ShowMenuKeyboardCues()
{
    if (!FMenuStyle) {
        QStyle *base = QStyleFactory::create(QApplication::style()->name());
        FMenuStyle = new TKeyboardCueStyle(base);
        // A child of the window, made after the menus: it outlives them when the window goes.
        FMenuStyle->setParent(this);
    }
    menuBar()->setStyle(FMenuStyle);
    for (QMenu *menu : menuBar()->findChildren<QMenu *>()) {
        menu->setStyle(FMenuStyle);
    }
}

bool TMainFrm::FitMenuWidth()
{
    QMenuBar *bar = menuBar();
    QList<QAction *> visible;
    for (QAction *a : bar->actions()) {
        if (a->isVisible()) {
            visible << a;
        }
    }
    auto unable = [] {
        LogError(kModule, QStringLiteral("FitMenuWidth"),
                 QStringLiteral("Unable to retrieve main menu width. Using default."));
        return false;
    };
    if (visible.size() < 2) {
        return unable();
    }
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int widest = s ? s->availableGeometry().width() : 4096;
    // Whether the menus lie on one line at the window's width; nothing when the first has no place.
    auto fits = [&]() -> std::optional<bool> {
        const QRect first = bar->actionGeometry(visible.first());
        const QRect last = bar->actionGeometry(visible.last());
        if (!first.isValid()) {
            return std::nullopt;
        }
        // The last menu lies lower than the first (a second line), or is left out for want of room.
        return last.isValid() && last.top() <= first.top() && last.right() < bar->width();
    };
    auto widen = [this](int w) {
        if (minimumWidth() == maximumWidth()) {
            setFixedWidth(w);
        } else {
            setMaximumWidth(std::max(maximumWidth(), w));
            resize(w, height());
        }
    };
    std::optional<bool> now = fits();
    if (!now) {
        return unable();
    }
    if (*now) {
        return true;
    }
    // The narrowest width on which they fit, found as widening a pixel at a time finds it: steps that
    // double up to a width that fits (at most the screen's), then halved between the last two. A window
    // that is not fixed keeps the maximum width it had, or the new width when that is wider.
    const bool fixed = minimumWidth() == maximumWidth();
    const int maximum = maximumWidth();
    int tooNarrow = width();
    int step = 1;
    for (;;) {
        if (width() >= widest) {
            return unable();
        }
        const int w = std::min(widest, tooNarrow + step);
        widen(w);
        now = fits();
        if (!now) {
            return unable();
        }
        if (*now) {
            break;
        }
        tooNarrow = width();
        step *= 2;
    }
    int wide = width();
    while (wide - tooNarrow > 1) {
        const int w = tooNarrow + (wide - tooNarrow) / 2;
        widen(w);
        now = fits();
        if (!now) {
            return unable();
        }
        if (*now) {
            wide = w;
        } else {
            tooNarrow = w;
        }
    }
    if (width() != wide) {
        widen(wide);
    }
    if (!fixed) {
        setMaximumWidth(std::max(maximum, wide));
    }
    return true;
}

void TMainFrm::ReleaseSplash()
{
    if (FSplash) {
        delete FSplash.get();
    }
}

void TMainFrm::RequestTerminate()
{
    if (FTerminateRequested) {
        return;
    }
    FTerminateRequested = true;
    FTerminate();
}

void TMainFrm::EndFailedStart()
{
    if (FCloseRequested) {
        // Asked to end during the start: closed as a user's close does (position, registration).
        FormClose();
        EndProgram();
        return;
    }
    // A registration the start made (registerClient succeeded before the failure) is ended first.
    if (FSession) {
        try {
            FSession->UnregisterClient();
        } catch (const std::exception &e) {
            LogError(kModule, QStringLiteral("EndFailedStart"), QStringLiteral("unregisterClient failed"),
                     {ClassName(e), QString::fromUtf8(e.what())});
        }
    }
    EndProgram();
}

void TMainFrm::EndProgram()
{
    FClosing = true;
    ReleaseSplash();
    RequestTerminate();
}

void TMainFrm::ReadSysParams(TSystemParamList *list)
{
    if (list) {
        TSysParamBase *p = list->GetByName(QStringLiteral("systemType"));
        FMultitenantState = p ? MultitenantFromSystemType(p->AsString()) : 0;
        return;
    }
    if (!FSession) {
        return;
    }
    try {
        FMultitenantState = MultitenantFromSystemType(FSession->ReadSystemType());
        return;
    } catch (const std::exception &e) {
        LogDebug(kModule, QStringLiteral("ReadSysParams"),
                 QStringLiteral("Exception while fetching system parameters."),
                 {QString::fromUtf8(e.what()), ClassName(e)});
        LogDebug(kModule, QStringLiteral("ReadSysParams"),
                 QStringLiteral("Stack trace:\r\n") + TStackTraceHlp::ExceptionStackTrace(e) +
                     QStringLiteral("\r\n"));
    }
    // Only while starting may the user choose to end; later (from inside an editor) the state stays
    // unknown, the rules fail closed and the next call tries again.
    if (!FStarted) {
        const QMessageBox::StandardButton b = RunMessageBox(
            QMessageBox::Critical,
            messagedialogs_detail::Format(
                QStringLiteral(
                    "Unexpected critical error when reading system parameters. %1 will not work "
                    "properly. Would you like to try to continue with limited functionality anyway?"),
                kTitle),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (b != QMessageBox::Yes) {
            EndProgram();
        }
    }
}

bool TMainFrm::IsMultitenant()
{
    if (FMultitenantState == 255) {
        ReadSysParams(nullptr);
    }
    return FMultitenantState == 1;
}

void TMainFrm::ReloadSysParamsAndRights(TSystemParamList *list)
{
    ReadSysParams(list);
    EnableActionsByRights();
}

void TMainFrm::EnableActionsByRights()
{
    TAdminRightsInput in;
    if (FSession) {
        FSession->FillRights(in);
    }
    IsMultitenant();
    in.Multitenant = FMultitenantState == 255 ? -1 : FMultitenantState;
    in.HelpAddress = !FHelpAddress.isEmpty();
    const QHash<QString, TActionState> states = AdminActionStates(in);
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        if (QAction *a = FActions.value(it.key())) {
            a->setEnabled(it.value().Enabled);
            a->setVisible(it.value().Visible);
        }
    }
    const TActionState sn = states.value(QString::fromLatin1(ServiceNodeMenuKey));
    FServiceNodeMenu->menuAction()->setEnabled(sn.Enabled);
    FServiceNodeMenu->menuAction()->setVisible(sn.Visible);
    FHelpItem->setEnabled(states.value(QString::fromLatin1(HelpItemKey)).Enabled);
}

void TMainFrm::ExecuteAction(const TAdminActionDef &def)
{
    // While an editor runs, the session's catalogues it points into stay: an end asked for meanwhile
    // waits until the editor has gone (EndAfterEditors).
    ++FEditorDepth;
    struct TEditorScope
    {
        TMainFrm *Frm;
        ~TEditorScope()
        {
            if (--Frm->FEditorDepth == 0 && Frm->FEndPending) {
                QMetaObject::invokeMethod(Frm, &TMainFrm::EndAfterEditors, Qt::QueuedConnection);
            }
        }
    } editorScope{this};
    const QString name = QString::fromLatin1(def.Name);
    if (name == QLatin1String("actExit")) {
        close();
        return;
    }
    if (name == QLatin1String("actChangePasswd")) {
        if (FSession) {
            FSession->ChangePasswordDialog();
        }
        return;
    }
    const QString editor = QString::fromLatin1(def.Editor);
    const QString formClass = editor.section(QLatin1Char(':'), 0, 0);
    QString arg = editor.section(QLatin1Char(':'), 1);
    if (name == QLatin1String("actEntranceMenuChoice")) {
        // On the entrances' tab for whoever owns entrances, else on the menu choices'.
        TAdminRightsInput in;
        if (FSession) {
            FSession->FillRights(in);
        }
        arg = in.Has(QStringLiteral("entrance"), rlOwn) ? QStringLiteral("entrance") : QStringLiteral("menu");
    }
    if (TAreaEditorOpener withArea = FRegistry ? FRegistry->FindWithArea(formClass) : TAreaEditorOpener()) {
        // The area chosen in the form becomes the session's current one.
        TOrgArea *chosen = nullptr;
        withArea(*this, chosen);
        if (FSession) {
            FSession->SetCurrentArea(chosen);
        }
        return;
    }
    TEditorOpener opener = FRegistry ? FRegistry->Find(formClass) : TEditorOpener();
    if (!opener) {
        QString what = StripHotKey(QString::fromLatin1(def.Caption));
        if (what.endsWith(QLatin1String("..."))) {
            what.chop(3);
        }
        LogDebug(kModule, QStringLiteral("ExecuteAction"), QStringLiteral("No editor registered."),
                 {name, formClass});
        ShowInfoFmt(QStringLiteral("%1 is not available in this version."), what);
        return;
    }
    opener(*this, arg);
}

int TMainFrm::ShowEditorForm(const std::function<QDialog *()> &create, bool onlyWhenReady)
{
    std::unique_ptr<QDialog> form(create());
    if (!form) {
        return 0;
    }
    if (onlyWhenReady && form->property("Tag").toInt() != 0) {
        return 0;
    }
    return form->exec();
}

int TMainFrm::ShowRoleForm(const QString &roleName)
{
    TEditorOpener opener = FRegistry ? FRegistry->Find(QStringLiteral("TRoleFrm")) : TEditorOpener();
    if (!opener) {
        ShowInfoFmt(QStringLiteral("%1 is not available in this version."), QStringLiteral("Access roles"));
        return 0;
    }
    return opener(*this, roleName);
}

void TMainFrm::ShowOnlineHelp()
{
    if (FHelpAddress.isEmpty()) {
        return;
    }
    // Only a web address is opened, never a file or a program named by the server.
    const QUrl url(FHelpAddress);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        LogError(kModule, QStringLiteral("ShowOnlineHelp"), QStringLiteral("Help address refused."),
                 {FHelpAddress});
        return;
    }
    FOpenDocument(url.toString());
}

void TMainFrm::PostLostConnection()
{
    QMetaObject::invokeMethod(this, &TMainFrm::LostConnection, Qt::QueuedConnection);
}

void TMainFrm::LostConnection()
{
    if (FLostConnectionShown || FClosing) {
        return;
    }
    FLostConnectionShown = true;
    FClosing = true;
    QCoreApplication::processEvents();
    ShowInfoFmt(QStringLiteral("Connection to Quor Server has been lost. %1 is terminated."), kTitle);
    // Editors open on top of the window close with it, asking nothing.
    FUnattended = true;
    SetBoxesUnattended(true);
    CloseModalWindows();
    EndAfterEditors();
}

void TMainFrm::EndAfterEditors()
{
    // No one answers the questions of the windows that close now.
    FUnattended = true;
    SetBoxesUnattended(true);
    if (FEditorDepth > 0) {
        // An editor's loop is still below on the stack: it returns once its window is closed, frees the
        // window, and the end goes on from the editor's scope. A window that opens another one while it
        // closes sees that one closed too.
        FEndPending = true;
        CloseModalWindows();
        QTimer::singleShot(50, this, [this] {
            if (FEndPending && FEditorDepth > 0) {
                EndAfterEditors();
            }
        });
        return;
    }
    FEndPending = false;
    FormClose();
    close();
    RequestTerminate();
}

void TMainFrm::CloseModalWindows()
{
    // An open menu runs a loop of its own over the windows below it.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup) {
            popup->hide();
        }
    }
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (modal == this) {
            break;
        }
        if (auto *dlg = qobject_cast<QDialog *>(modal)) {
            dlg->reject();
        }
        modal->close();
        if (QApplication::activeModalWidget() == modal) {
            modal->hide();
        }
    }
}

void TMainFrm::CloseOnRequest()
{
    LogDebug(kModule, QStringLiteral("CloseOnRequest"), QStringLiteral("The program is asked to end"));
    if (FCloseRequested) {
        // A second request while the first one is under way: that one ends the program.
        return;
    }
    FClosing = true;
    FCloseRequested = true;
    // No one answers the questions of the windows that close now.
    FUnattended = true;
    SetBoxesUnattended(true);
    CloseModalWindows();
    if (FStarting) {
        // FormShow is below on the stack: it sees the request and ends the start, or closes the
        // window once it has started.
        return;
    }
    EndAfterEditors();
}

void TMainFrm::HandleGuiQueue()
{
    if (FSession) {
        FSession->HandleMessages();
    }
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainFrm::FormClose()
{
    FClosing = true;
    if (FClosed) {
        return;
    }
    FClosed = true;
    try {
        SaveWindowPosition();
        if (FSession) {
            FSession->UnregisterClient();
            if (FSession->AreaFilter() && AreaFilterSession() == FSession->AreaFilter()) {
                SetAreaFilterSession(nullptr);
            }
            if (CurrentUser() == FSession->User()) {
                SetCurrentUser(nullptr);
            }
            if (FSession->InUse()) {
                // An end asked for while the session's own call shows a box (the forced log-out's):
                // it is freed with the window, once that call has returned.
                FEndedSession = std::move(FSession);
            }
            FSession.reset();
        }
    } catch (const std::exception &e) {
        LogError(kModule, QStringLiteral("FormClose"), QStringLiteral("Exception while closing main form"),
                 {ClassName(e), QString::fromUtf8(e.what())});
    }
}

void TMainFrm::FormHelp()
{
    // Every help request of every window opens the one online-help page.
    ShowOnlineHelp();
}

bool TMainFrm::AdjustHintTimeout(QWidget *control, QHelpEvent *event)
{
    QString text = control->toolTip();
    if (auto *tb = qobject_cast<QToolBar *>(control)) {
        if (QAction *a = tb->actionAt(event->pos())) {
            text = a->toolTip();
        }
    }
    if (text.isEmpty()) {
        return false;
    }
    const int t = HintDisplayTime(int(text.size()), TStandardForm::HintHidePause());
    QToolTip::showText(event->globalPos(), text, control, {}, t < 0 ? 24 * 3600 * 1000 : t);
    return true;
}

bool TMainFrm::eventFilter(QObject *watched, QEvent *event)
{
    // F1 in the program's other windows (the editors, the about box) is a help request too. The
    // main window's own F1 is its Help item; a base dialog's control with a hint and no help topic
    // of its own shows that hint instead.
    if (event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        if (k->key() == Qt::Key_F1 && !k->isAutoRepeat() &&
            (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && w && w->window() != this &&
            (w == focus || (!focus && w->isWindow()))) {
            const bool hintPopup = qobject_cast<TStandardForm *>(w->window()) && !w->toolTip().isEmpty() &&
                                   HelpContext(w) == 0 && HelpKeyword(w).isEmpty();
            if (!hintPopup) {
                FormHelp();
                return true;
            }
        }
    }
    if (event->type() == QEvent::ToolTip) {
        if (auto *w = qobject_cast<QWidget *>(watched)) {
            if (AdjustHintTimeout(w, static_cast<QHelpEvent *>(event))) {
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
