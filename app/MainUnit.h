#pragma once
// The main window of the program: main menu, title band with the shop's name,
// dashboard counters, status bar, tray icon with its menu; closing sends it to the
// tray, the exit command ends the program.
#include "AutoBackupRules.h"
#include "Changes.h"
#include "Dashboard.h"
#include "WindowHold.h"

#include <QAbstractNativeEventFilter>
#include <QDateTime>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class TCardReader;
class TMainHotKeys;
class TNavHub;
class TQuickSearch;

// A label that reports clicks and double-clicks and takes the hover colour while the
// pointer is over it: the counters, the top strip, the exit label, the title.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit TClickLabel(QWidget* parent = nullptr);
    // The hover colour of the counter panel and the top strip.
    static QColor hoverColor();

    // Colours the text as while the pointer is over it (on) or back.
    void setHover(bool on);

signals:
    void clicked();
    void hovered(bool on);
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

class TFMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMainFrm(QWidget* parent = nullptr);
    ~TFMainFrm() override;

    // ---- what other windows call ----
    QString getUserName() const;
    // The default directory for new customers (nodeid.ini); false when there is none.
    bool getDefaultClass(int& iClassID, QString& sNodeName);
    void setIsNeedSave(bool aIsNeedSave) { m_needSave = aIsNeedSave; }
    bool getIsNeedSave() const { return m_needSave; }
    void NowPrintCover();
    QString getApplicationPath() const { return m_appPath; }
    // The status bar's first panel (the device status line of the outbox window).
    void setStatusPanel0(const QString& text);

    // ---- the dashboard counters ----
    void statCustom();
    void statHis();
    void statSell();
    void StatAlreadySms();
    void StatTotal();
    void statTodayTel();
    // 待发短信: the rows of the outbox, counted here on every outbox notice.
    void statWaitSms();
    void DoIncOutCall();
    void ShowReward(qint64 monthSales);
    // All of them in the start-up order.
    void recountAll();
    // The counters the saves of one turn of the event loop touched.
    void recountChanged(const qv::ChangeBatch& b);
    qint64 FTotalSaleNum = 0;
    qint64 FTodayInCall = 0;
    qint64 FTodayOutCall = 0;

    // The end of the desktop session: no exit questions, the busy question stays.
    bool WMQueryEndSession();

    // The timed-backup and lock settings (Autoback.ini, AutoLock.ini), read at
    // creation; the checks of the two timers belong to the backup and the lock.
    void readBackIni();
    void readLockIni();
    bool FIsNeedBackHD = false;
    int FAutoDay = -1;
    int FAutoTime = -1;
    QDateTime FLastTime;
    int FRemoteTimercount = 0;
    qint64 FIdleThreshold = 360000; // seconds without input before the automatic lock

    // ---- backup and restore, timed backup (BackupActions.cpp) ----
    void N_backDBClick();
    void N_restoreDBClick();
    // The timer's check; what it found.
    qv::autobackup::Due CheckAutoBackup();
    void setBackFlag(int aFlag, const QString& InitDir);
    static bool isZipFile(const QString& sFileName);
    // The database file a backup takes: the shared file after a switch, else the
    // program folder's MassNote.mdb.
    QString backupSourceFile() const;
    qv::autobackup::Check& autoBackupCheck() { return m_autoCheck; }
    // ---- the interface lock ----
    // Locks: the reminder pop-up closed, every window of the program held off the
    // screen and out of reach, none ended, a dialog's modal loop and what was typed
    // in it kept (qv::ui::WindowHold; the tray icon's own window stays, it leads to
    // the login), the tray's locked icon and balloon. byIdle: the idle timer runs again after the unlock,
    // else it keeps its state. While locked, the exit asks for the login first.
    void lockInterface(bool byIdle);
    bool isLocked() const { return m_locked; }
    // The unlock from the tray: the login until a user logs in (or the program
    // ends); then every held window comes back as it was. Another user than the one who locked: the first user's windows close
    // through their own close path first (a refused close keeps the program
    // locked), then his name and rights apply.
    void unlockInterface();
    // The idle check of tmrIdle.
    void tmrIdleTimer();
    // GetIdleSeconds: the desktop's seconds without input.
    quint32 GetIdleSeconds() const;
    // The lock settings dialog; on OK the settings are read again.
    void N_LockSetupClick();
    // The unlock's login (TFLogin "系统登录"); tests script it. True: a user logged in.
    void setUnlockLogin(std::function<bool()> login) { m_unlockLogin = std::move(login); }
    // True for the window Qt shows a tray icon in (an XEmbed tray): the lock leaves it.
    static bool isTrayIconWindow(const QWidget* w);
    // A press of that mouse button on the X window of the tray icon, which Qt does not
    // deliver while an application-modal window is open (a dialog in its loop, a box,
    // the lock's login, or a dialog the lock holds in its loop): the press is taken
    // here, so that the icon answers whenever the program runs. The left button does
    // what a click on the icon does (shows the program, or leads to the unlock's login),
    // the right one opens the tray menu. True when the press was taken.
    bool trayPressWhileModal(quint32 xWindow, int button);
    // Shows the logged-in user and applies his rights to everything of the window
    // that depends on them: the menu (L11, L12), the hub's group shown and the sale
    // counters. Run at creation and after every later login (unlock, switch).
    void applyUserRights();

    // ---- the database switch (MainDbSwitch.cpp) ----
    // The file the switch dialog tested and handed on.
    void setChangedDB(const QString& sFile) { m_changedDb = sFile; }
    QString changedDB() const { return m_changedDb; }
    // The switch's login against the new database (TFLogin "共享数据库用户登录");
    // tests script it. True: a user logged in.
    void setSwitchLogin(std::function<bool()> login) { m_switchLogin = std::move(login); }

    // The manual backup of the exit question; the backup code installs it.
    void setManualBackup(std::function<void()> run) { m_manualBackup = std::move(run); }
    // True once the exit command or the end of the session asked the program to end.
    bool exitRequested() const { return m_exitRequest; }
    // The caption's suffix after a switch to a shared database ("[共享数据库]").
    void setTitleSuffix(const QString& suffix);
    void showShopName();
    // The shop record's editor; its saved name becomes the title at once.
    void editCompany();
    // 帮助主题: the help file of the program folder, or the word that it is missing.
    void openHelp();

    // The areas of the window: hub, quick search, card look-up, hot keys.
    TNavHub* navHub() const { return m_hub; }
    TQuickSearch* quickSearch() const { return m_quick; }
    TCardReader* cardReader() const { return m_card; }
    TMainHotKeys* hotKeys() const { return m_hotKeys; }

    // A passing notice on the status bar, for that many milliseconds.
    void showStatusNotice(const QString& text, int ms);

public slots:
    void N_exitClick();
    // Shows the window from the tray (tray click and 打开(&O)).
    void showFromTray();
    // Shows the window from the tray or the task bar under a window that popped up
    // (an incoming call's), which keeps the keys: not raised, not activated.
    void showUnderPop();
    // The database switch; runs at creation when ChangDBFlag.ini exists.
    // (MainDbSwitch.cpp)
    void N_ChangeDBClick();
    void CheckVersionRemind();
    // Enables or greys the sale counters (today, week, month) of the centre.
    void enableSaleCounters(bool on);

signals:
    // The close went ahead: the message loop is asked to end.
    void programEnding();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // the controls, found by their object names from outside
    QTimer* tmrAutoBackup = nullptr;
    QTimer* tmrIdle = nullptr;
    QStatusBar* SB_Main = nullptr;
    QLabel* lblWaitSms = nullptr;
    QSystemTrayIcon* CoolTrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;

    void buildMenus();
    void buildCentre();
    void buildTray();
    void buildStatusBar();
    bool closeQuery();
    // True when the logged-in user may not open the sale list (L15).
    bool saleListForbidden() const;
    // The lock's login (the unlock and the exit while locked); true: a user logged in.
    bool lockLogin();
    void toTray();
    void setDealing(bool on);
    void updateCaption();
    template <class F>
    void recount(F&& f);

    TClickLabel* counterLabel(const char* name);
    void setPeriodTexts(const char* const names[3], const QString prefixes[3], const qv::dashboard::PeriodCounts& c);

    QString m_userName;
    bool m_locked = false;
    bool m_unlocking = false;
    bool m_idleOnAtUnlock = false;
    int m_lockUserId = -1;
    qv::ui::WindowHold m_hold;
    std::unique_ptr<QAbstractNativeEventFilter> m_trayPresses; // the icon's presses while locked
    std::unique_ptr<QMenu> m_trayMenu;                         // PopupMenu1, a window of its own
    std::function<bool()> m_unlockLogin;
    QString m_appPath;
    QString m_titleSuffix;
    QString FBackSrcFileName;
    QString m_changedDb;
    std::function<bool()> m_switchLogin;
    // Shows what the data module now holds after its database changed; nothing while
    // the window is being built, whose construction shows it afterwards.
    void refreshAfterSwitch();
    bool m_building = true;
    bool m_needSave = false;
    bool m_exitRequest = false;
    bool FNoF3 = false;
    std::function<void()> m_manualBackup;
    QString programFolder() const;
    void installAutoBackup();
    int FBackMode = 0;
    QString GDefaultBackPath;
    bool m_backupBusy = false;
    qv::autobackup::Check m_autoCheck;

    QLabel* m_panel0 = nullptr;
    QLabel* m_panelUser = nullptr;
    QLabel* AALTitle = nullptr;
    QLabel* lblGuerdon = nullptr;
    std::array<QLabel*, qv::dashboard::kRewardPlaces> m_rewardImages{};
    QPixmap m_diamond;
    QPixmap m_money;
    TNavHub* m_hub = nullptr;
    TQuickSearch* m_quick = nullptr;
    TCardReader* m_card = nullptr;
    TMainHotKeys* m_hotKeys = nullptr;
};

extern TFMainFrm* FMainFrm;
