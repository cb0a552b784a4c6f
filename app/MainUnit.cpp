#include "MainUnit.h"

#include "ModalGuard.h"
#include "FinanceOpenings.h"
#include "SalesOpenings.h"
#include "SmsOpenings.h"
#include "ProgramDb.h"

#include "CardReader.h"
#include "HotKeys.h"
#include "NavHub.h"
#include "QuickSearch.h"

#include "Clock.h"
#include "Db.h"
#include "IniFile.h"
#include "MainFrameHooks.h"
#include "MainFrmOps.h"
#include "MsgBox.h"
#include "MySch.h"
#include "Report.h"
#include "SmsState.h"
#include "QuickChat.h"
#include "Tray.h"
#include "IdleTime.h"
#include "LockMain.h"
#include "Login.h"
#include "NoticeWin.h"
#include "UnitDM.h"
#include "SelectDB.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "Openings.h"
#include "WindowOpeners.h"
#include "TopWindows.h"
#include "WindowSeats.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include "Browser.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

TFMainFrm* FMainFrm = nullptr;

namespace {


// ---- pictures of the window: the reward icons, the exit picture, the tray icons ----

QPixmap diamondPicture()
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(11, 2);
    path.lineTo(20, 9);
    path.lineTo(11, 20);
    path.lineTo(2, 9);
    path.closeSubpath();
    p.fillPath(path, QColor(80, 170, 250));
    p.setPen(QPen(QColor(20, 90, 190), 1.2));
    p.drawPath(path);
    p.drawLine(QPointF(2, 9), QPointF(20, 9));
    return pm;
}

QPixmap coinPicture()
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(250, 200, 40));
    p.setPen(QPen(QColor(190, 130, 0), 1.5));
    p.drawEllipse(QRectF(2.5, 2.5, 17, 17));
    p.setPen(QPen(QColor(160, 100, 0), 1.5));
    p.drawText(QRectF(2.5, 2.5, 17, 17), Qt::AlignCenter, QStringLiteral("¥"));
    return pm;
}

QPixmap exitPicture()
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(3, 4, 14, 14), 120 * 16, 300 * 16);
    p.drawLine(QPointF(10, 2), QPointF(10, 10));
    return pm;
}

// Icon 0 of the tray (normal) and icon 1 (locked).
QIcon trayPicture(bool locked)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(2, 85, 198));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(QRectF(1, 1, 30, 30), Qt::AlignCenter, QStringLiteral("B"));
    if (locked) {
        p.setBrush(QColor(230, 60, 40));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(17, 19, 13, 11));
        p.setPen(QPen(QColor(230, 60, 40), 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(19.5, 13, 8, 10), 0, 180 * 16);
    }
    return QIcon(pm);
}

QString count(qint64 n) { return QString::number(n); }

// The period counters: labels (today, week, month) and their texts.
struct PeriodRow {
    const char* labels[3];
    QString prefixes[3];
};
const PeriodRow kCustomRow{{"lblTodayCustom", "lblWeekCustom", "lblMonthCustom"},
                           {QStringLiteral("今天新增客户（"), QStringLiteral("本周新增客户（"), QStringLiteral("本月新增客户（")}};
const PeriodRow kHisRow{{"lblTodayHis", "lblWeekHis", "lblMonthHis"},
                        {QStringLiteral("今天交流记录（"), QStringLiteral("本周交流记录（"), QStringLiteral("本月交流记录（")}};
const PeriodRow kSaleRow{{"lblTodaySale", "lblWeekSale", "lblMonthSale"},
                         {QStringLiteral("今天销售记录（"), QStringLiteral("本周销售记录（"), QStringLiteral("本月销售记录（")}};
const PeriodRow kSmsRow{{"lblTodaySms", "lblWeekSms", "lblMonthSms"},
                        {QStringLiteral("今天已发短信（"), QStringLiteral("本周已发短信（"), QStringLiteral("本月已发短信（")}};

// What a click on a counter or a top-strip label opens. The lists take the period
// (today, week, month) with its first and last day; the call list its direction.
struct Shown {
    QString period; // empty: none
    QDate first, last;
};
struct CounterClick {
    const char* label;
    const char* period; // nullptr: no period
    bool ownerMain;     // owner the main window, else the application
    void (*open)(QWidget* owner, const Shown& s);
};
void openCustomers(QWidget* o, const Shown& s)
{
    qv::openWindow(qv::OpenCustomerList{.period = s.period, .first = s.first, .last = s.last}, o);
}
void openContacts(QWidget* o, const Shown& s) { qv::openWindow(qv::OpenHistorySearch{.first = s.first, .last = s.last}, o); }
void openSales(QWidget* o, const Shown& s) { qv::openWindow(qv::OpenSaleList{.first = s.first, .last = s.last}, o); }
void openSentSms(QWidget* o, const Shown& s) { qv::openWindow(qv::OpenSentSms{.first = s.first, .last = s.last}, o); }
void openIncoming(QWidget* o, const Shown& s)
{
    qv::openWindow(qv::OpenCallList{.direction = 1, .period = s.period, .first = s.first, .last = s.last}, o);
}
void openOutgoing(QWidget* o, const Shown& s)
{
    qv::openWindow(qv::OpenCallList{.direction = 2, .period = s.period, .first = s.first, .last = s.last}, o);
}
void openDevices(QWidget* o, const Shown&) { qv::openWindow(qv::OpenDeviceWindow{}, o); }
void openNewSale(QWidget* o, const Shown&)
{
    qv::openWindow(qv::OpenSaleEntry{.caption = QStringLiteral("商品销售登记")}, o);
}
void openSchedule(QWidget* o, const Shown&) { qv::openWindow(qv::OpenSchedule{}, o); }
const CounterClick kClicks[] = {
    {"lblTodayCustom", "today", false, openCustomers},
    {"lblWeekCustom", "week", false, openCustomers},
    {"lblMonthCustom", "month", false, openCustomers},
    {"lblTodayHis", "today", false, openContacts},
    {"lblWeekHis", "week", false, openContacts},
    {"lblMonthHis", "month", false, openContacts},
    {"lblTodaySale", "today", true, openSales},
    {"lblWeekSale", "week", true, openSales},
    {"lblMonthSale", "month", true, openSales},
    {"lblTodaySms", "today", false, openSentSms},
    {"lblWeekSms", "week", false, openSentSms},
    {"lblMonthSms", "month", false, openSentSms},
    {"lblTodayTel", "today", true, openIncoming},
    {"lblTodayCall", "today", true, openOutgoing},
    {"lblWaitSms", nullptr, false, openDevices},
    {"lblWaitEmail", nullptr, false, openNewSale},
    {"lblShedule", nullptr, false, openSchedule},
};

} // namespace

// ---- TClickLabel ----

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent) {}

QColor TClickLabel::hoverColor() { return QColor(2, 85, 198); }

void TClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLabel::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
}

void TClickLabel::enterEvent(QEnterEvent* e)
{
    QLabel::enterEvent(e);
    setHover(true);
}

void TClickLabel::leaveEvent(QEvent* e)
{
    QLabel::leaveEvent(e);
    setHover(false);
}

void TClickLabel::setHover(bool on)
{
    emit hovered(on);
    if (!isEnabled())
        return;
    const QColor c = property("hoverColor").isValid() ? property("hoverColor").value<QColor>() : hoverColor();
    QPalette pal = palette();
    if (on) {
        if (!property("normalColor").isValid())
            setProperty("normalColor", pal.color(QPalette::WindowText));
        pal.setColor(QPalette::WindowText, c);
    } else if (property("normalColor").isValid()) {
        pal.setColor(QPalette::WindowText, property("normalColor").value<QColor>());
    }
    setPalette(pal);
}

// ---- TFMainFrm ----

TFMainFrm::TFMainFrm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FMainFrm"));
    qv::seats::mainWindow().take(this);
    if (!FMainFrm)
        FMainFrm = this;
    resize(1024, 768);
    m_diamond = diamondPicture();
    m_money = coinPicture();

    buildMenus();
    buildCentre();
    buildStatusBar();
    buildTray();
    tmrAutoBackup = new QTimer(this);
    tmrAutoBackup->setObjectName(QStringLiteral("tmrAutoBackup"));
    tmrAutoBackup->setInterval(600000);
    installAutoBackup();
    m_manualBackup = [this] { N_backDBClick(); };
    tmrIdle = new QTimer(this);
    tmrIdle->setObjectName(QStringLiteral("tmrIdle"));
    tmrIdle->setInterval(70000);
    connect(tmrIdle, &QTimer::timeout, this, &TFMainFrm::tmrIdleTimer);
    connect(findChild<QAction*>(QStringLiteral("N_LockSetup")), &QAction::triggered, this,
            &TFMainFrm::N_LockSetupClick);
    connect(findChild<QAction*>(QStringLiteral("N_LockMain")), &QAction::triggered, this,
            [this] { lockInterface(false); });

    // the navigation hub's and the side links' events are wired by the hub (Pleft);
    // the card reader watches the keys of the window
    m_card = new TCardReader(this);
    // 2.
    FRemoteTimercount = 0;
    // the user
    // rights: L12 forbids backup and restore, L11 the user administration
    applyUserRights();
    // larger fonts are handled by the layouts
    // 6.
    const QString folder = DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString();
    FNoF3 = !folder.isEmpty() && QFile::exists(folder + QStringLiteral("f3no.txt"));
    // hidden until the start shows it
    FBackSrcFileName.clear();
    m_needSave = false;
    m_titleSuffix.clear();
    // the database switch at every start while its marker file exists, before
    // anything else reads the database (what it shows is shown by the steps below)
    if (!folder.isEmpty() && QFile::exists(folder + QStringLiteral("ChangDBFlag.ini")))
        N_ChangeDBClick();
    // the shop's name
    showShopName();
    // the application's message filter belongs to the hot keys
    // the program folder
    m_appPath = folder;
    // caption and the tray's hint
    updateCaption();
    CoolTrayIcon1->setToolTip(TDM_ADOConn::getSOFTNAME());
    // the hot keys
    m_hotKeys = new TMainHotKeys(this, qv::hotkeys::makeGrabber(), FNoF3);
    // the version reminder, once the message loop runs
    qv::postMessage(this, qv::WM_CHECKVER_REMIND);
    // timed backup and lock settings
    readBackIni();
    FIdleThreshold = 360000;
    readLockIni();
    // the counters, recounted after every save that touches them
    recountAll();
    new qv::ChangeWatch(this, {qv::Entity::Customer, qv::Entity::ContactRecord, qv::Entity::SentSms, qv::Entity::Call,
                               qv::Entity::Sale, qv::Entity::Outbox},
                        [this](const qv::ChangeBatch& b) { recountChanged(b); });
    // the help pane's setting
    m_hub->readTipIni();
    // the quick search reads the customers now, off the UI thread; the re-filing rules
    if (DM_ADOConn)
        DM_ADOConn->SetDirAutoOrNot();
    m_quick->refresh();
    // a sale entry that ended while issuing a number left its busy flag set
    if (DM_ADOConn) {
        try {
            qv::mainfrm::clearSaleNumberLock(DM_ADOConn->ADOConn());
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcApp, nullptr, QString(), e);
        }
    }
    // the Ctrl+F1 number grab
    if (!folder.isEmpty() && qv::IniFile(folder + QStringLiteral("gettelsetup.ini")).readBool(QStringLiteral("telsec"), QStringLiteral("telid"), false))
        m_hotKeys->RegCTRF1(true);

    if (qApp)
        connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { WMQueryEndSession(); });
    m_building = false;
}

TFMainFrm::~TFMainFrm()
{
    if (m_trayPresses)
        qApp->removeNativeEventFilter(m_trayPresses.get());
    // the hot keys are released before the window goes
    delete m_hotKeys;
    m_hotKeys = nullptr;
    if (CoolTrayIcon1)
        CoolTrayIcon1->hide();
    if (FMainFrm == this)
        FMainFrm = nullptr;
}

void TFMainFrm::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu_Sms"));
    auto item = [&]<class Open>(QMenu* m, const char* name, const QString& text, const Open& o) {
        return qv::ui::action(m, name, text, this, [o] { qv::openWindow(o, nullptr); });
    };
    // a menu item whose slot is connected where its work is set up (the lock)
    auto place = [&](QMenu* m, const char* name, const QString& text) {
        QAction* a = qv::ui::named(new QAction(text, m), name);
        m->addAction(a);
        return a;
    };
    auto separator = [](QMenu* m, const char* name = nullptr) {
        QAction* s = m->addSeparator();
        if (name)
            s->setObjectName(QLatin1StringView(name));
    };

    QMenu* file = qv::ui::named(bar->addMenu(QStringLiteral("文件管理(&F)")), "N_File");
    file->setToolTipsVisible(true);
    qv::ui::action(file, "N_Import", QStringLiteral("导入客户资料(&I)"), this,
                   [] { qv::openWindow(qv::OpenCustomerImport{}); });
    qv::ui::action(file, "N_ChangeDB", QStringLiteral("切换数据库(&G)"), this, &TFMainFrm::N_ChangeDBClick);
    separator(file, "N_FirstLine");
    qv::ui::action(file, "N_Backup", QStringLiteral("备份数据库(&B)"), this, &TFMainFrm::N_backDBClick);
    qv::ui::action(file, "N_Restore", QStringLiteral("恢复数据库(&R)"), this, &TFMainFrm::N_restoreDBClick);
    separator(file);
    item(file, "N_UserRight", QStringLiteral("管理用户权限(&U)"), qv::OpenUserRights{});
    item(file, "N_ChangePass", QStringLiteral("修改密码(&C)"), qv::OpenChangePassword{});
    separator(file);
    qv::ui::action(file, "N_CardNo", QStringLiteral("查询会员卡号"), this, [this] { m_card->InputCardNo(); });
    separator(file);
    item(file, "N_ImportBuyer", QStringLiteral("导入淘宝买家资料"), qv::OpenBuyerImport{});
    separator(file);
    qv::ui::action(file, "N_MobilePB", QStringLiteral("手机号码薄"), this, [this] {
        // reminders wait while the download window is open
        setDealing(true);
        qv::openWindow(qv::OpenPhoneBookDownload{}, nullptr);
        setDealing(false);
    });
    separator(file);
    qv::ui::action(file, "N_exit", QStringLiteral("退出系统(&X)"), this, &TFMainFrm::N_exitClick);

    QMenu* setup = qv::ui::named(bar->addMenu(QStringLiteral("系统设置(&S)")), "N_Setup");
    setup->setToolTipsVisible(true);
    qv::ui::action(setup, "N_ComSetup", QStringLiteral("通讯设置(&C)"), this, [] {
        qv::openWindow(qv::OpenComSetup{.caption = QStringLiteral("通讯设置")});
    });
    qv::ui::action(setup, "N_CompanyName", QStringLiteral("公司名称设置"), this, &TFMainFrm::editCompany);

    QMenu* help = qv::ui::named(bar->addMenu(QStringLiteral("帮助(&H)")), "N_Help");
    help->setToolTipsVisible(true);
    qv::ui::action(help, "N_HelpTopic", QStringLiteral("帮助主题(&T)"), this, &TFMainFrm::openHelp);
    item(help, "N_CheckVer", QStringLiteral("检测新版本(&C)"), qv::OpenCheckVersion{});
    separator(help);
    item(help, "N_About", QStringLiteral("关于(&A)"), qv::OpenAbout{});

    // the tray menu
    PopupMenu1 = qv::ui::named(new QMenu(this), "PopupMenu1");
    PopupMenu1->setToolTipsVisible(true);
    qv::ui::action(PopupMenu1, "N_Open", QStringLiteral("打开(&O)"), this, &TFMainFrm::showFromTray);
    separator(PopupMenu1);
    place(PopupMenu1, "N_LockSetup", QStringLiteral("锁定界面设置(&S)"));
    place(PopupMenu1, "N_LockMain", QStringLiteral("立即锁定界面(&L)"));
    separator(PopupMenu1);
    item(PopupMenu1, "N_TrayAbout", QStringLiteral("关于(&A)"), qv::OpenAbout{});
    qv::ui::action(PopupMenu1, "N_TrayExit", QStringLiteral("退出(&X)"), this, &TFMainFrm::N_exitClick);
    // The tray menu is the way back from the lock, which disables the main window and
    // everything it owns: the menu is a window of its own (freed with the main window),
    // its items stay the main window's.
    for (QAction* a : PopupMenu1->actions())
        a->setParent(this);
    PopupMenu1->setParent(nullptr, PopupMenu1->windowFlags());
    m_trayMenu.reset(PopupMenu1);
}

TClickLabel* TFMainFrm::counterLabel(const char* name)
{
    auto* l = qv::ui::make<TClickLabel>(nullptr, name);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

void TFMainFrm::buildCentre()
{
    auto* central = qv::ui::make<QWidget>(this, "pnlMain");
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // the title band: the shop's name and the exit
    auto* band = qv::ui::make<QFrame>(central, "imgbar");
    band->setAutoFillBackground(true);
    band->setStyleSheet(QStringLiteral("#imgbar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                       "stop:0 #0255c6, stop:1 #3b8ae6); }"));
    band->setMinimumHeight(56);
    auto* bh = new QHBoxLayout(band);
    bh->setContentsMargins(16, 6, 16, 6);
    auto* title = qv::ui::make<TClickLabel>(band, "AALTitle", QStringLiteral("您的公司名称(请在系统设置里面填写)"));
    AALTitle = title;
    QFont tf = title->font();
    tf.setPointSize(18);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setProperty("hoverColor", QColor(Qt::white));
    connect(title, &TClickLabel::doubleClicked, this, &TFMainFrm::editCompany);
    auto* imgexit = qv::ui::make<TClickLabel>(band, "imgexit");
    imgexit->setPixmap(exitPicture());
    imgexit->setCursor(Qt::PointingHandCursor);
    auto* shutdown = qv::ui::make<TClickLabel>(band, "lblshutdown", QStringLiteral("退出系统"));
    shutdown->setCursor(Qt::PointingHandCursor);
    QPalette sp = shutdown->palette();
    sp.setColor(QPalette::WindowText, Qt::white);
    shutdown->setPalette(sp);
    shutdown->setProperty("hoverColor", QColor(Qt::red));
    // the pointer over the picture colours the label too
    connect(imgexit, &TClickLabel::clicked, this, &TFMainFrm::N_exitClick);
    connect(shutdown, &TClickLabel::clicked, this, &TFMainFrm::N_exitClick);
    connect(imgexit, &TClickLabel::hovered, shutdown, &TClickLabel::setHover);
    bh->addWidget(title, 1);
    bh->addWidget(imgexit);
    bh->addSpacing(8);
    bh->addWidget(shutdown);
    v->addWidget(band);

    // the top strip: today's calls, the outbox, the sale entry, the schedule
    auto* top = qv::ui::make<QFrame>(central, "pnlTop");
    top->setFrameShape(QFrame::StyledPanel);
    auto* th = new QHBoxLayout(top);
    th->setContentsMargins(16, 6, 16, 6);
    th->setSpacing(28);
    auto* tel = counterLabel("lblTodayTel");
    tel->setText(QStringLiteral("今日来电(0)"));
    auto* call = counterLabel("lblTodayCall");
    call->setText(QStringLiteral("今日去电(0)"));
    auto* wait = counterLabel("lblWaitSms");
    wait->setText(QStringLiteral("待发短信(0条)"));
    lblWaitSms = wait;
    auto* sale = counterLabel("lblWaitEmail");
    sale->setText(QStringLiteral("销售登记"));
    auto* sch = counterLabel("lblShedule");
    sch->setText(QStringLiteral("日程"));
    for (QLabel* l : {static_cast<QLabel*>(tel), static_cast<QLabel*>(call), static_cast<QLabel*>(wait),
                      static_cast<QLabel*>(sale), static_cast<QLabel*>(sch)}) {
        l->setParent(top);
        th->addWidget(l);
    }
    th->addStretch();
    v->addWidget(top);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    // the left column: the navigation hub's group buttons go here
    auto* left = qv::ui::make<QFrame>(central, "Pleft");
    left->setFrameShape(QFrame::StyledPanel);
    left->setFixedWidth(150);
    new QVBoxLayout(left);
    body->addWidget(left);

    // the counter panel
    auto* panel = qv::ui::make<QFrame>(central, "pnlStat");
    auto* g = new QGridLayout(panel);
    g->setContentsMargins(24, 16, 24, 16);
    g->setHorizontalSpacing(36);
    g->setVerticalSpacing(14);
    int row = 0;
    for (const PeriodRow* pr : {&kCustomRow, &kHisRow, &kSaleRow, &kSmsRow}) {
        for (int i = 0; i < 3; ++i) {
            auto* l = counterLabel(pr->labels[i]);
            l->setParent(panel);
            l->setText(pr->prefixes[i] + QStringLiteral("0）"));
            g->addWidget(l, row, i);
        }
        ++row;
    }
    auto* totals = new QHBoxLayout;
    totals->setSpacing(24);
    const std::pair<const char*, QString> totalLabels[] = {
        {"lblTotal", QStringLiteral("到目前总共：")},     {"lblTotalCustom", QStringLiteral("客户：0 人")},
        {"lblTotalHis", QStringLiteral("交流：0 次")},     {"lblTotalSale", QStringLiteral("销售：0 笔")},
        {"lblTotalSms", QStringLiteral("发送短信：0 条")},
    };
    for (const auto& [name, text] : totalLabels) {
        auto* l = qv::ui::make<QLabel>(panel, name, text);
        totals->addWidget(l);
    }
    totals->addStretch();
    g->addLayout(totals, row++, 0, 1, 3);

    // the reward strip
    auto* reward = new QHBoxLayout;
    reward->setSpacing(2);
    lblGuerdon = qv::ui::make<QLabel>(panel, "lblGuerdon", QStringLiteral("奖励："));
    lblGuerdon->setVisible(false);
    reward->addWidget(lblGuerdon);
    for (int i = 0; i < qv::dashboard::kRewardPlaces; ++i) {
        const QByteArray name = "Image" + QByteArray::number(i + 1);
        auto* img = qv::ui::make<QLabel>(panel, name.constData());
        img->setFixedSize(22, 22);
        m_rewardImages[size_t(i)] = img;
        reward->addWidget(img);
    }
    reward->addStretch();
    auto* imgDiamond = qv::ui::make<QLabel>(panel, "imgDiamond");
    imgDiamond->setPixmap(m_diamond);
    imgDiamond->setVisible(false);
    auto* imgMoney = qv::ui::make<QLabel>(panel, "imgMoney");
    imgMoney->setPixmap(m_money);
    imgMoney->setVisible(false);
    g->addLayout(reward, row++, 0, 1, 3);
    g->setColumnStretch(3, 1);
    // the navigation hub: its centre panel and help pane under the counters, the
    // side links on the right
    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(panel);
    body->addLayout(middle, 1);
    auto* sidePanel = qv::ui::make<QFrame>(central, "pnlSetup");
    sidePanel->setFrameShape(QFrame::StyledPanel);
    sidePanel->setFixedWidth(170);
    auto* side = new QVBoxLayout(sidePanel);
    body->addWidget(sidePanel);
    v->addLayout(body, 1);
    setCentralWidget(central);
    m_hub = new TNavHub(this, left, middle, side);
    m_quick = new TQuickSearch(this, band);

    // clicks on the counters and the top strip
    for (const CounterClick& c : kClicks) {
        auto* l = findChild<TClickLabel*>(QLatin1StringView(c.label));
        const QString period = c.period ? QString::fromLatin1(c.period) : QString();
        const bool ownerMain = c.ownerMain;
        const auto opening = c.open;
        connect(l, &TClickLabel::clicked, this, [this, period, ownerMain, opening] {
            // the sale list follows the user's L15 from the login on, even where the
            // counter was not disabled yet
            if (opening == openSales && saleListForbidden())
                return;
            Shown s;
            if (!period.isEmpty()) {
                const QDate today = qv::Clock::today();
                const qv::dashboard::Period p = period == QLatin1String("today") ? qv::dashboard::todayPeriod(today)
                                                : period == QLatin1String("week") ? qv::dashboard::weekPeriod(today)
                                                                                  : qv::dashboard::monthPeriod(today);
                s = {period, p.first, p.last};
            }
            opening(ownerMain ? this : nullptr, s);
        });
    }
}

void TFMainFrm::showStatusNotice(const QString& text, int ms)
{
    if (SB_Main)
        SB_Main->showMessage(text, ms);
}

void TFMainFrm::buildStatusBar()
{
    SB_Main = statusBar();
    SB_Main->setObjectName(QStringLiteral("SB_Main"));
    m_panel0 = qv::ui::make<QLabel>(SB_Main, "SB_Main0", QStringLiteral("正在初始化相关端口......"));
    m_panel0->setMinimumWidth(600);
    m_panelUser = qv::ui::make<QLabel>(SB_Main, "SB_Main1");
    m_panelUser->setAlignment(Qt::AlignCenter);
    SB_Main->addWidget(m_panel0, 1);
    SB_Main->addPermanentWidget(m_panelUser);
}

namespace {
// The presses on the tray icon's X window, read from the X events before Qt drops them
// for a window a modal dialog blocks (core events, or XInput 2 events where Qt reads
// the pointer through that extension).
class LockedTrayPresses : public QAbstractNativeEventFilter {
public:
    explicit LockedTrayPresses(TFMainFrm* main) : m_main(main)
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c)
            return;
        static const char kXi[] = "XInputExtension";
        const std::unique_ptr<xcb_query_extension_reply_t, decltype(&free)> r(
            xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kXi - 1, kXi), nullptr), &free);
        if (r && r->present)
            m_xiOpcode = r->major_opcode;
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (!m_main || type != "xcb_generic_event_t")
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        quint32 window = 0;
        quint32 button = 0;
        quint32 time = 0;
        const uint8_t kind = ev->response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS) {
            const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(ev);
            window = b->event;
            button = b->detail;
            time = b->time;
        } else if (kind == XCB_GE_GENERIC && m_xiOpcode >= 0) {
            const auto* g = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
            constexpr uint16_t kXiButtonPress = 4;
            if (g->extension != m_xiOpcode || g->event_type != kXiButtonPress)
                return false;
            // the device event: time at byte 12, button at 16, event window at 24
            const auto* bytes = reinterpret_cast<const char*>(ev);
            std::memcpy(&time, bytes + 12, 4);
            std::memcpy(&button, bytes + 16, 4);
            std::memcpy(&window, bytes + 24, 4);
        } else {
            return false;
        }
        // one press reported for the pointer and for its device is taken once
        if (time == m_lastTime && button == m_lastButton && window == m_lastWindow)
            return true;
        if (!m_main->trayPressWhileModal(window, int(button)))
            return false;
        m_lastTime = time;
        m_lastButton = button;
        m_lastWindow = window;
        return true;
    }

private:
    QPointer<TFMainFrm> m_main;
    int m_xiOpcode = -1;
    quint32 m_lastTime = 0;
    quint32 m_lastButton = 0;
    quint32 m_lastWindow = 0;
};
} // namespace

void TFMainFrm::buildTray()
{
    CoolTrayIcon1 = qv::ui::named(new QSystemTrayIcon(trayPicture(false), this), "CoolTrayIcon1");
    CoolTrayIcon1->setContextMenu(PopupMenu1);
    setWindowIcon(trayPicture(false));
    connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            showFromTray();
    });
    if (qv::tray::available())
        CoolTrayIcon1->show();
    if (QGuiApplication::platformName() == QLatin1StringView("xcb")) {
        m_trayPresses = std::make_unique<LockedTrayPresses>(this);
        qApp->installNativeEventFilter(m_trayPresses.get());
    }
}

bool TFMainFrm::trayPressWhileModal(quint32 xWindow, int button)
{
    if (button != 1 && button != 3)
        return false;
    QWidget* icon = qv::ui::topLevelOfXWindow(xWindow, isTrayIconWindow);
    if (!icon)
        return false;
    // Qt delivers the press itself unless an application-modal window is shown
    if (!qv::ui::applicationModalShownBesides(icon))
        return false;
    // after the event has been handled: the login runs its own modal loop
    if (button == 1) {
        QMetaObject::invokeMethod(this, &TFMainFrm::showFromTray, Qt::QueuedConnection);
    } else {
        const QPoint at = QCursor::pos();
        QMetaObject::invokeMethod(this, [this, at] {
            if (PopupMenu1)
                PopupMenu1->popup(at);
        }, Qt::QueuedConnection);
    }
    return true;
}

QString TFMainFrm::getUserName() const { return DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString(); }

bool TFMainFrm::getDefaultClass(int& iClassID, QString& sNodeName)
{
    if (!DM_ADOConn)
        return false;
    qv::mainfrm::DefaultClass c;
    try {
        c = qv::mainfrm::defaultClass(DM_ADOConn->ADOConn(), DM_ADOConn->getApplicationPath());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcApp, this, QString(), e);
        return false;
    }
    if (c.kind == qv::mainfrm::DefaultClass::Unreadable)
        qv::showMessage(QStringLiteral("error code:006"), this);
    if (c.kind != qv::mainfrm::DefaultClass::Found)
        return false;
    iClassID = c.classId;
    sNodeName = c.nodeName;
    return true;
}

void TFMainFrm::NowPrintCover() { qv::openWindow(qv::OpenPrintCover{}, nullptr); }

void TFMainFrm::setStatusPanel0(const QString& text) { m_panel0->setText(text); }

void TFMainFrm::updateCaption()
{
    setWindowTitle(TDM_ADOConn::getSOFTNAME() + QStringLiteral("单机版") + TDM_ADOConn::getVer() + m_titleSuffix);
}

void TFMainFrm::setTitleSuffix(const QString& suffix)
{
    m_titleSuffix = suffix;
    updateCaption();
}

void TFMainFrm::showShopName()
{
    if (!DM_ADOConn)
        return;
    try {
        if (const auto name = qv::mainfrm::shopName(DM_ADOConn->ADOConn()))
            AALTitle->setText(*name);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcApp, nullptr, QString(), e);
    }
}

// The help of the program folder: Help.chm where a user put it there, else the help
// pages shipped with the program (the customers' page first, as the start page shows
// them); none there, or nothing to open it with, is said.
void TFMainFrm::openHelp()
{
    QString file;
    for (const QString& name : {QStringLiteral("Help.chm"), QStringLiteral("helpcustom.html")})
        if (QFileInfo(m_appPath + name).isFile()) {
            file = m_appPath + name;
            break;
        }
    if (file.isEmpty()) {
        qv::hintWarning(QStringLiteral("帮助文件不存在：") + QDir::toNativeSeparators(m_appPath + QStringLiteral("Help.chm")),
                        this);
        return;
    }
    if (!qv::openInBrowser(QUrl::fromLocalFile(file), this, qv::OpenTold::ExitOnly))
        qv::hintWarning(QStringLiteral("无法打开帮助文件：") + QDir::toNativeSeparators(file), this);
}

void TFMainFrm::editCompany()
{
    qv::openWindow(qv::OpenCompanyName{}, nullptr);
    // a saved name stands in the title at once; closed edits leave it as it was
    showShopName();
}

void TFMainFrm::readBackIni()
{
    const auto settings = qv::autobackup::readSettings(DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString());
    m_autoCheck.settings = settings;
    FIsNeedBackHD = settings.on;
    FAutoDay = settings.day;
    FAutoTime = settings.hour;
    FLastTime = settings.last;
    if (settings.on)
        tmrAutoBackup->start();
    else
        tmrAutoBackup->stop();
}


// ---- the counters ----

template <class F>
void TFMainFrm::recount(F&& f)
{
    if (!DM_ADOConn)
        return;
    try {
        f(DM_ADOConn->ADOConn(), qv::Clock::today());
    } catch (const qv::db::DbError& e) {
        // the application's own error display; the labels keep their last figures
        qv::reportError(lcApp, nullptr, QString(), e);
    }
}

void TFMainFrm::setPeriodTexts(const char* const names[3], const QString prefixes[3], const qv::dashboard::PeriodCounts& c)
{
    const qint64 n[3] = {c.today, c.week, c.month};
    for (int i = 0; i < 3; ++i)
        findChild<QLabel*>(QLatin1StringView(names[i]))->setText(prefixes[i] + count(n[i]) + QStringLiteral("）"));
}

void TFMainFrm::statCustom()
{
    recount([this](const QSqlDatabase& db, const QDate& today) {
        setPeriodTexts(kCustomRow.labels, kCustomRow.prefixes, qv::dashboard::countNewCustomers(db, today));
    });
}

void TFMainFrm::statHis()
{
    recount([this](const QSqlDatabase& db, const QDate& today) {
        setPeriodTexts(kHisRow.labels, kHisRow.prefixes, qv::dashboard::countContacts(db, today));
    });
}

void TFMainFrm::statSell()
{
    recount([this](const QSqlDatabase& db, const QDate& today) {
        const auto c = qv::dashboard::countSales(db, today);
        setPeriodTexts(kSaleRow.labels, kSaleRow.prefixes, c);
        ShowReward(c.month);
    });
}

void TFMainFrm::StatAlreadySms()
{
    recount([this](const QSqlDatabase& db, const QDate& today) {
        setPeriodTexts(kSmsRow.labels, kSmsRow.prefixes, qv::dashboard::countSentSms(db, today));
    });
}

void TFMainFrm::StatTotal()
{
    recount([this](const QSqlDatabase& db, const QDate&) {
        findChild<QLabel*>(QStringLiteral("lblTotal"))->setText(QStringLiteral("到目前总共："));
        const auto t = qv::dashboard::countTotals(db);
        findChild<QLabel*>(QStringLiteral("lblTotalCustom"))->setText(QStringLiteral("客户：") + count(t.customers) + QStringLiteral(" 人"));
        findChild<QLabel*>(QStringLiteral("lblTotalHis"))->setText(QStringLiteral("交流：") + count(t.contacts) + QStringLiteral(" 次"));
        findChild<QLabel*>(QStringLiteral("lblTotalSale"))->setText(QStringLiteral("销售：") + count(t.sales) + QStringLiteral(" 笔"));
        findChild<QLabel*>(QStringLiteral("lblTotalSms"))->setText(QStringLiteral("发送短信：") + count(t.sms) + QStringLiteral(" 条"));
        FTotalSaleNum = t.sales;
    });
}

void TFMainFrm::statTodayTel()
{
    recount([this](const QSqlDatabase& db, const QDate& today) {
        const auto c = qv::dashboard::countTodayCalls(db, today);
        FTodayInCall = c.incoming;
        FTodayOutCall = c.outgoing;
        findChild<QLabel*>(QStringLiteral("lblTodayTel"))->setText(QStringLiteral("今日来电(") + count(c.incoming) + QStringLiteral(")"));
        findChild<QLabel*>(QStringLiteral("lblTodayCall"))->setText(QStringLiteral("今日去电(") + count(c.outgoing) + QStringLiteral(")"));
    });
}

void TFMainFrm::statWaitSms()
{
    recount([this](const QSqlDatabase& db, const QDate&) {
        lblWaitSms->setText(QStringLiteral("待发短信(") + count(qv::dashboard::countOutbox(db)) + QStringLiteral(")"));
    });
}

void TFMainFrm::DoIncOutCall()
{
    ++FTodayOutCall;
    findChild<QLabel*>(QStringLiteral("lblTodayCall"))->setText(QStringLiteral("今日去电(") + count(FTodayOutCall) + QStringLiteral(")"));
}

void TFMainFrm::ShowReward(qint64 monthSales)
{
    lblGuerdon->setVisible(monthSales > 0);
    const auto icons = qv::dashboard::rewardIcons(monthSales);
    for (size_t i = 0; i < icons.size(); ++i) {
        switch (icons[i]) {
        case qv::dashboard::RewardIcon::Diamond: m_rewardImages[i]->setPixmap(m_diamond); break;
        case qv::dashboard::RewardIcon::Coin: m_rewardImages[i]->setPixmap(m_money); break;
        case qv::dashboard::RewardIcon::None: m_rewardImages[i]->clear(); break;
        }
    }
}

void TFMainFrm::recountChanged(const qv::ChangeBatch& b)
{
    // each counter at most once, whatever number of saves came in this turn
    const bool customers = b.has(qv::Entity::Customer);
    const bool contacts = b.has(qv::Entity::ContactRecord);
    const bool sms = b.has(qv::Entity::SentSms);
    if (customers)
        statCustom();
    if (contacts)
        statHis();
    if (sms)
        StatAlreadySms();
    const bool sales = b.has(qv::Entity::Sale);
    if (sales)
        statSell();
    if (customers || contacts || sms || sales)
        StatTotal();
    if (b.has(qv::Entity::Call))
        statTodayTel();
    if (b.has(qv::Entity::Outbox))
        statWaitSms();
}

void TFMainFrm::recountAll()
{
    statCustom();
    statHis();
    statSell();
    StatAlreadySms();
    StatTotal();
    statTodayTel();
    statWaitSms();
}

// ---- messages ----

bool TFMainFrm::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_QV_SHOW_MAIN)) {
        if (static_cast<qv::WinMessageEvent*>(e)->wParam == 1)
            showUnderPop();
        else
            showFromTray();
        return true;
    }
    if (qv::isMessage(e, qv::WM_QV_NEED_SAVE)) {
        setIsNeedSave(static_cast<qv::WinMessageEvent*>(e)->wParam != 0);
        return true;
    }
    if (qv::isMessage(e, qv::WM_QV_RECOUNT_CUSTOM)) {
        statCustom();
        StatTotal();
        return true;
    }
    if (qv::isMessage(e, qv::WM_QV_REG_CTRLF1)) {
        if (m_hotKeys)
            m_hotKeys->RegCTRF1(static_cast<qv::WinMessageEvent*>(e)->wParam != 0);
        return true;
    }
    if (qv::isMessage(e, qv::WM_CHECKVER_REMIND)) {
        CheckVersionRemind();
        return true;
    }
    if (qv::isMessage(e, qv::WM_QV_STATUS_NOTICE)) {
        const auto* m = static_cast<qv::WinMessageEvent*>(e);
        showStatusNotice(m->payload.toString(), static_cast<int>(m->wParam));
        return true;
    }
    if (qv::isMessage(e, qv::WM_QV_DEVICE_STATUS)) {
        const auto* m = static_cast<qv::WinMessageEvent*>(e);
        const QString text = m->payload.toString();
        setStatusPanel0(text);
        if (m->wParam == 1)
            SB_Main->setToolTip(text);
        return true;
    }
    return QMainWindow::event(e);
}

void TFMainFrm::CheckVersionRemind()
{
    if (!DM_ADOConn)
        return;
    qv::mainfrm::VersionReminder r;
    try {
        r = qv::mainfrm::checkVersionReminder(DM_ADOConn->ADOConn(), qv::Clock::today());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcApp, nullptr, QString(), e);
        return;
    }
    if (r.kind == qv::mainfrm::VersionReminder::NoRow) {
        qv::showMessage(QStringLiteral("版本信息错误"), isVisible() ? this : nullptr);
        return;
    }
    if (r.kind != qv::mainfrm::VersionReminder::Ask)
        return;
    const QString text = QStringLiteral("您上次检查新版本的时间为：") + r.stored + QStringLiteral("\r\n") +
                         QStringLiteral("距今天已有 ") + QString::number(r.days) + QStringLiteral(" 天") +
                         QStringLiteral("\r\n") + QStringLiteral("现在检查新版本？");
    if (qv::messageBox(isVisible() ? this : nullptr, text, QStringLiteral("检查新版本提示"), qv::MbIcon::Question,
                       qv::MbButtons::YesNo) == qv::MbResult::Yes)
        qv::openWindow(qv::OpenCheckVersion{}, nullptr);
}

// ---- tray, close and exit ----

void TFMainFrm::setDealing(bool on)
{
    if (FMySch)
        FMySch->setDealing(on);
}

void TFMainFrm::toTray()
{
    if (qv::tray::available()) {
        CoolTrayIcon1->show();
        hide();
    } else {
        // without a tray a hidden window could not be reached again
        showMinimized();
    }
}

void TFMainFrm::showFromTray()
{
    // a login is open (the lock's, or the database switch's): it decides, in front
    if (QWidget* login = TFLogin::findOpenLogin()) {
        login->raise();
        login->activateWindow();
        return;
    }
    if (m_locked) {
        unlockInterface();
        return;
    }
    showNormal();
    raise();
    activateWindow();
    // a modal window open keeps the keys: it stays in front of the main window
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void TFMainFrm::showUnderPop()
{
    if (TFLogin::findOpenLogin() || m_locked || (isVisible() && !isMinimized()))
        return;
    // shown without being activated: the pop's window keeps the keys
    const bool was = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    showNormal();
    setAttribute(Qt::WA_ShowWithoutActivating, was);
}

bool TFMainFrm::closeQuery()
{
    bool canClose = true;
    if (qv::tray::available()) {
        try {
            if (!qv::tray::showBalloon(CoolTrayIcon1, QStringLiteral("Brelvo提示您"), QStringLiteral("祝您工作愉快，财源广进！"),
                                       10000))
                qv::showMessage(QStringLiteral("code:404"));
        } catch (const std::exception& e) {
            qv::showMessage(qv::errorText(e));
        }
    }
    toTray();
    // the busy question is an exit question: a close to the tray leaves the sending alone
    if (m_exitRequest && FSmsState && FSmsState->sendRunActive()) {
        setDealing(true);
        if (qv::askYesNo(QStringLiteral("系统正在处理数据，确定要退出吗？")))
            FSmsState->stopSendRun();
        else
            canClose = false;
        setDealing(false);
    }
    if (canClose && m_exitRequest)
        return true;
    // a refused exit is over: the next close goes to the tray again
    m_exitRequest = false;
    return false;
}

void TFMainFrm::closeEvent(QCloseEvent* e)
{
    if (!closeQuery()) {
        e->ignore();
        return;
    }
    e->accept();
    if (CoolTrayIcon1)
        CoolTrayIcon1->hide();
    // the chat phrases keep what was typed last and their place
    if (FQuickChat)
        FQuickChat->close();
    // ends the message loop; the start-up destroys the windows in order
    emit programEnding();
    QCoreApplication::exit(0);
}

void TFMainFrm::N_exitClick()
{
    // a locked program ends only for a user who logs in: the exit may run a backup
    // and ends the edits of the windows hidden at the lock
    if (m_locked) {
        if (m_unlocking || TFLogin::findOpenLogin())
            return; // the lock's login is open: it decides
        m_unlocking = true;
        const bool loggedIn = lockLogin();
        m_unlocking = false;
        if (!loggedIn)
            return;
    }
    setDealing(true);
    if (!qv::askYesNo(QStringLiteral("确定要退出吗？"), isVisible() ? this : nullptr)) {
        setDealing(false);
        return;
    }
    const bool backupForbidden = DM_ADOConn && DM_ADOConn->getRightByL(QStringLiteral("L12"));
    if (m_needSave && !backupForbidden && m_manualBackup &&
        qv::askYesNo(QStringLiteral("客户资料已变更，现在进行备份吗？\r\n(强烈建议养成定期备份到安全地方的习惯！)"),
                     isVisible() ? this : nullptr))
        m_manualBackup();
    m_exitRequest = true;
    close();
    setDealing(false);
}

bool TFMainFrm::WMQueryEndSession()
{
    m_exitRequest = true;
    close();
    return true;
}

// ---- the interface lock ----

void TFMainFrm::readLockIni()
{
    const auto s = qv::lock::read();
    if (!s.fileExists) {
        tmrIdle->stop();
        return;
    }
    if (s.on) {
        FIdleThreshold = qint64(s.minutes) * 60;
        tmrIdle->start();
    } else {
        FIdleThreshold = 360000;
        tmrIdle->stop();
    }
}

quint32 TFMainFrm::GetIdleSeconds() const { return qv::idle::idleSeconds(); }

void TFMainFrm::tmrIdleTimer()
{
    if (!m_locked && qint64(GetIdleSeconds()) > FIdleThreshold)
        lockInterface(true);
}

void TFMainFrm::N_LockSetupClick()
{
    auto* dlg = new TFLockMain(nullptr); // frees itself
    if (dlg->exec() == QDialog::Accepted)
        readLockIni();
}

void TFMainFrm::lockInterface(bool byIdle)
{
    if (m_locked)
        return;
    // the reminder pop-up goes; the schedule raises it anew later
    if (FNoticeWin) {
        TFNoticeWin* pop = FNoticeWin;
        FNoticeWin = nullptr;
        pop->close();
        qv::ui::deleteWindow(pop); // once a box of its own has returned
    }
    // 2.
    m_locked = true;
    qv::mainframe::setLocked(true);
    m_lockUserId = DM_ADOConn ? DM_ADOConn->GetLogUserId() : -1;
    CoolTrayIcon1->setIcon(trayPicture(true));
    // 3.
    m_idleOnAtUnlock = byIdle || tmrIdle->isActive();
    tmrIdle->stop();
    // 4.
    if (qv::tray::available())
        qv::tray::showBalloon(CoolTrayIcon1, QStringLiteral("提示"), QStringLiteral("界面已锁定"), 10000);
    // every window of the program leaves the screen and takes no input, the
    // hidden ones too (another program may map them); none ends, a dialog keeps its
    // modal loop and what was typed. The tray icon's own window stays: it is the
    // only way back to the login.
    m_hold.take([](const QWidget* w) { return isTrayIconWindow(w); });
    if (qv::tray::available())
        CoolTrayIcon1->show();
    // 6.
    findChild<QAction*>(QStringLiteral("N_LockSetup"))->setEnabled(false);
    findChild<QAction*>(QStringLiteral("N_LockMain"))->setEnabled(false);
}

bool TFMainFrm::isTrayIconWindow(const QWidget* w)
{
    // the window Qt embeds into an XEmbed tray for a QSystemTrayIcon
    return w && (w->inherits("QSystemTrayIconSys") || w->objectName() == QLatin1StringView("QSystemTrayIconSys"));
}

bool TFMainFrm::lockLogin()
{
    return m_unlockLogin ? m_unlockLogin() : TFLogin::execLogin(nullptr) == QDialog::Accepted;
}

void TFMainFrm::unlockInterface()
{
    if (!m_locked || m_unlocking)
        return;
    m_unlocking = true;
    const auto login = [this] { return lockLogin(); };
    while (m_locked) {
        if (m_exitRequest || QCoreApplication::closingDown()) {
            m_unlocking = false;
            return;
        }
        if (!login())
            continue; // cancelled: the login again
        const int userId = DM_ADOConn ? DM_ADOConn->GetLogUserId() : -1;
        if (userId != m_lockUserId) {
            // the first user's windows end through their own close path
            bool refused = false;
            QList<QPointer<QWidget>> shown;
            for (QWidget* w : m_hold.shownWindows())
                if (w != this)
                    shown << w;
            // their questions need an enabled main window (it stays off the screen)
            setEnabled(true);
            for (const QPointer<QWidget>& w : std::as_const(shown)) {
                if (!w)
                    continue;
                m_hold.giveBackOne(w);
                if (!w->close() && w) {
                    refused = true;
                    m_hold.holdAgain(w.data()); // held again until the next login
                }
            }
            if (refused) {
                setEnabled(false);
                m_unlocking = false;
                return; // still locked: the tray starts the login again
            }
            m_lockUserId = userId;
            applyUserRights();
        }
        CoolTrayIcon1->setIcon(trayPicture(false));
        if (m_idleOnAtUnlock)
            tmrIdle->start();
        m_locked = false;
        qv::mainframe::setLocked(false);
        findChild<QAction*>(QStringLiteral("N_LockSetup"))->setEnabled(true);
        findChild<QAction*>(QStringLiteral("N_LockMain"))->setEnabled(true);
    }
    // every window back as it was, each dialog over the window it was opened from
    // (the main window under them), and the front one active
    if (!m_hold.holds(this)) {
        showNormal();
        raise();
    }
    m_hold.giveBack();
    if (isMinimized() || !isVisible())
        showNormal();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    } else {
        raise();
        activateWindow();
    }
    m_unlocking = false;
}

bool TFMainFrm::saleListForbidden() const { return DM_ADOConn && DM_ADOConn->getRightByL(QStringLiteral("L15")); }

void TFMainFrm::enableSaleCounters(bool on)
{
    for (const char* n : {"lblTodaySale", "lblWeekSale", "lblMonthSale"})
        if (auto* l = findChild<QLabel*>(QLatin1StringView(n)))
            l->setEnabled(on);
}

void TFMainFrm::applyUserRights()
{
    m_userName = getUserName();
    m_panelUser->setText(QStringLiteral("登录用户：") + m_userName);
    const bool noBackup = DM_ADOConn && DM_ADOConn->getRightByL(QStringLiteral("L12"));
    for (const char* n : {"N_Backup", "N_Restore", "N_FirstLine"})
        if (auto* a = findChild<QAction*>(QLatin1StringView(n)))
            a->setVisible(!noBackup);
    findChild<QAction*>(QStringLiteral("N_UserRight"))
        ->setVisible(!(DM_ADOConn && DM_ADOConn->getRightByL(QStringLiteral("L11"))));
    // the sale counters follow this user's L15 from the login on, whichever group
    // the hub shows; the hub's group shown is built again with his rights
    enableSaleCounters(!saleListForbidden());
    if (m_hub) {
        if (m_hub->selectedGroup() > 0)
            m_hub->groupClick(m_hub->selectedGroup());
    }
}
