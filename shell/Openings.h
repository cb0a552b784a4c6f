#pragma once
// The typed openings of the built windows that other subsystems open (see
// WindowOpeners.h). Each names its window's class (`window`), its arguments and
// its `Result`; the subsystem owning the window registers its opener
// (registerCustomerOpeners, registerHistoryOpeners, registerTelephonyOpeners,
// registerDeviceLinkOpeners). Modal windows return what was saved or chosen;
// modeless ones return the window. Every member has a default initializer, so
// a caller names only what it sets: openWindow(OpenCustomerEditor{.customId = 7}).
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace qv {

// ---- customers ----

// The recording pane docked into the customer editor (telephony's TFRecordCall):
// appendRecord's values.
struct OpenRecordingPane {
    static constexpr const char* window = "TFRecordCall";
    QString customId{};  // empty: no customer yet
    QString incall{};    // the number
    QString fromTo{};    // "手机来电", "座机来电", "手机去电" ...
    QString postCode{};  // area code
    QString telNo{};
    QString mobileNo{};
    using Result = QPointer<QWidget>; // the pane
};

// The customer editor. Modal (the program's rule): the call returns once the editor
// has closed, with what it saved. An incoming call (the screen pop, or the customer
// list in its incoming-call mode) shows it modeless and on top instead, and returns
// the editor.
struct OpenCustomerEditor {
    static constexpr const char* window = "TFEditPerson";
    int customId = -1;   // an existing customer; -1: a new one
    int nodeId = -1;     // a new one: its directory (-1: the editor's own choice)
    QString customNo{};    // a new one: its member-card number
    QString caption{};     // else the editor's own
    int page = -1;       // the upper tab shown (-1: the first)
    int otherPage = -1;  // the side lists' tab shown (-1: the last one used)
    bool lookOnly = false; // opened from a contact record: no adding, no contact-record changes

    struct IncomingCall {
        QString number{};         // the number that rang (getIncallNum)
        bool mobile = false;    // the mobile number stands out, else the desk phone
        QString search{};         // a known caller: the number looked up (focus, caption)
        bool newCaller = false; // a new record: the default directory unless nodeId
        // a new caller's preset columns
        QString mobileNo{}, mobileType{}, contactTel{}, areaCode{};
        bool telChanged = false, mobileChanged = false;
        QString mobile2City{};    // the mobile number whose place is filled in
        bool popOffset = false; // 40 px right and 20 px down of where it opened
        std::optional<OpenRecordingPane> recording{}; // the pane docked in
    };
    std::optional<IncomingCall> incall{};

    // A new one: the columns a further customer of a known company takes over
    // (setCompany), after the directory.
    struct CompanyPresets {
        QString areaCode{}, province{}, city{}, postCode{}, company{}, address{}, web{};
    };
    std::optional<CompanyPresets> company{};

    bool dialDefault = false; // the focus on its dial button (SetDialDefault)
    // A new customer from a dialed number (the single-number dialing window), modal:
    // the number's columns preset as for a new caller, its last contact and reminder now.
    struct DialedNumber {
        QString mobileNo{};    // with mobileChanged: its place filled in
        QString contactTel{};
        QString areaCode{};    // a landline's: userDefField3 and its area filled in
        bool telChanged = false, mobileChanged = false;
        QString mobile2City{};
        QDateTime lastContact{}; // LastTraceDate and AlarmDate
        QString mobileType{};    // the carrier, when known
    };
    std::optional<DialedNumber> dialed{};
    // A new customer copied from an SMS of the received or sent lists: the columns
    // preset, the mobile number locked (the directory left to choose).
    struct NewFields {
        QString customName{}, mobileNo{}, mobileType{};
    };
    std::optional<NewFields> newFields{};

    struct Result {
        bool saved = false;            // at least one save succeeded (modal)
        int customId = -1;             // the customer as last saved or shown
        bool directoryChanged = false; // a save moved it to another directory
        QPointer<QWidget> editor{};      // the modeless editor of an incoming call
    };
};

// A customer the list hands back in a picker mode.
struct PickedCustomer {
    int customId = -1;
    QString name{}, province{}, city{}, address{}, company{}, tel{}, mobile{};
};

// The customer list, modal in every use but the screen pop's; it frees itself when it
// closes.
struct OpenCustomerList {
    static constexpr const char* window = "TFSearchPerson";
    enum class Picker {
        None,     // a double click edits the customer
        Customer, // a double click hands the customer back and closes (Result.picked)
        Cover,    // a double click queues the envelope
    };
    Picker picker = Picker::None;
    std::optional<bool> bookFlag{};   // the single-SMS picker flag (module-wide)
    std::optional<bool> printCover{}; // the envelope picker flag (module-wide)
    QString phone{};                  // a number into the phone box, then the query runs
    QString customNo{};               // a card number into its box, then the query runs
    int locate = -1;                // a customer located at the start
    // the screen pop's call: the number, the direction text, the recording switch
    QString recIncall{}, recFromto{}, recAutoLoad{};
    bool stayOnTop = false;         // above the dialing window
    // the dashboard's counters: customers registered in a period
    QString period{};                 // "today", "week", "month"; empty: none
    QDate first{}, last{};
    QString mobileExact{};            // the customers whose whole mobile number is this one
    QList<int> customIds{};           // exactly these customers (the holders of a caller's number)
    // The screen pop's list of a caller's customers: modeless and on top, as the call's
    // editors are, so that it blocks no window, several close in any order and the window
    // in front takes the typing. Told as the list closes whether the call was logged for a
    // customer picked; the result then holds the window (raised again by a repeat call).
    std::function<void(bool callLogged)> closed{};

    struct Result {
        std::optional<PickedCustomer> picked{};
        bool envelopesQueued = false; // "打印信封" outside the envelope picker: print them now
        bool callLogged = false;      // the screen pop's call was logged for a customer picked
        QPointer<QWidget> window{};   // the screen pop's modeless list
    };
};

// The directory window "管理目录", modal.
struct OpenDirectoryManager {
    static constexpr const char* window = "TFManContact";
    QString caption{};     // else its own
    using Result = bool; // the tree changed
};

// The move dialog "请选择要移入的目录", modal.
struct OpenMoveToDirectory {
    static constexpr const char* window = "TFSaveAsNode";
    using Result = std::optional<int>; // the chosen ClassId, confirmed
};

// The customer import "导入客户资料", modal: true after an import (the caller reloads).
struct OpenCustomerImport {
    static constexpr const char* window = "TFNewImport";
    using Result = bool;
};

// The customers by company "按企业管理客户", modal; it frees itself when it closes.
struct OpenCompanyCustomers {
    static constexpr const char* window = "TFCompanyUser";
    using Result = void;
};

// The customer statistics "客户类型统计", modal; it frees itself when it closes.
struct OpenCustomerStatistics {
    static constexpr const char* window = "TFStateCustomType";
    bool stat = false; // the statistic runs before the window shows
    using Result = void;
};

// The company picker of the customer editor, modal: the names like the editor's
// company text (company), or the names on file like a typed one (sameCompany).
// The result: the company chosen.
struct OpenCompanyPicker {
    static constexpr const char* window = "TFSearchCompany";
    QString company{};
    QString sameCompany{};
    using Result = std::optional<QString>;
};

// The customer types "客户分类设置", modal.
struct OpenCustomerTypes {
    static constexpr const char* window = "TFManType";
    using Result = void;
};

// The own field names of the customer editor, modal.
struct OpenOwnFields {
    static constexpr const char* window = "TFMyDefSetup";
    using Result = void;
};

// The default area of new customers, modal.
struct OpenDefaultArea {
    static constexpr const char* window = "TFDefaultArea";
    using Result = void;
};

// The import of Taobao buyers "导入淘宝买家资料", modal.
struct OpenBuyerImport {
    static constexpr const char* window = "TFImportBuyer";
    using Result = void;
};

// The buyer grab of Ctrl+F2, with the main window as parent.
struct OpenBuyerGrab {
    static constexpr const char* window = "GrabBuyerData";
    using Result = void;
};

// ---- history ----

// The schedule window (lives for the whole run): shown and raised.
struct OpenSchedule {
    static constexpr const char* window = "TFMySch";
    using Result = QPointer<QWidget>;
};

// The contact-record editor, modal.
struct OpenContactRecord {
    static constexpr const char* window = "TFEditHis";
    std::optional<qint64> historyId{}; // an existing record
    int customId = -1;               // else a new record of that customer
    QString caption{};                 // else "添加客户跟踪记录" / "修改客户跟踪记录"
    bool notes = false;              // the notes on the customer's name shown
    using Result = bool;             // a record was saved
};

// A customer's contact list, modal.
struct OpenContactList {
    static constexpr const char* window = "TFCommList";
    int customId = -1;
    QString customName{};
    using Result = void;
};

// The reminder pop-up.
struct OpenReminderPopup {
    static constexpr const char* window = "TFNoticeWin";
    QList<QStringList> rows{}; // id, subject, due text, kind, key, start
    bool rebuild = false;    // a new pop-up replaces the open one, minimised
    using Result = QPointer<QWidget>;
};

// The perpetual calendar "万年历": free-standing and modeless, or a modal picker
// of a date owned by the parent ("返回日期").
struct OpenPerpetualCalendar {
    static constexpr const char* window = "TFCnCal";
    QDate date{};          // the day shown, else today
    bool picker = false;
    struct Result {
        std::optional<QDate> picked{}; // the picker's "返回日期"
        QPointer<QWidget> window{};    // the free-standing calendar
    };
};

// A customer's special reminder "特别提醒", modal.
struct OpenSpecialReminder {
    static constexpr const char* window = "TFEditSNotice";
    std::optional<qint64> historyId{}; // an existing reminder
    int customId = -1;                 // else a new reminder of that customer
    QString caption{};                 // else "添加特别提醒" / "修改特别提醒"
    using Result = bool;               // a reminder was saved
};

// A customer's memo "备忘记事", modal.
struct OpenMemo {
    static constexpr const char* window = "TFEditSRemark";
    std::optional<qint64> historyId{}; // an existing memo
    int customId = -1;                 // else a new memo of that customer
    QString caption{};                 // else "添加备忘记事" / "修改备忘记事"
    using Result = bool;               // a memo was saved
};

// The notebook "记事本", modal.
struct OpenNotebook {
    static constexpr const char* window = "TFManNotes";
    using Result = void;
};

// The contact-history query, modal: the caption replaced, a period (a dashboard
// counter's) ticked in the date bounds; the query runs before it shows.
struct OpenHistorySearch {
    static constexpr const char* window = "TFSearchHistory";
    QString caption{};
    QDate first{}, last{};
    using Result = void;
};

// ---- telephony ----

// The player of a recording: started at once, modal.
struct OpenPlayer {
    static constexpr const char* window = "TFPlayOgg";
    QString fileName{};
    using Result = void;
};

// The dialing window "自动拨号", modal (setTelNo's values).
struct OpenDialer {
    static constexpr const char* window = "TFDialUp";
    QString customName{}, customPosition{}, customCompany{}, customSex{}, customId{};
    QString contactTel{}, mobileNo{}, areaCode{}, nodeId{};
    bool nodeChangeable = false; // the customer list's: "更改" on
    struct Result {
        bool changed = false;          // a dial wrote its customer update or the directory changed
        bool directoryChanged = false; // the customer was moved to another directory
    };
};

// The batch dialer "批量连续自动拨号", shown without modality and owned by the
// application; it frees itself when closed. The customers' numbers to dial, in order.
struct OpenAutoDial {
    static constexpr const char* window = "TFAutoDial";
    struct Row {
        QString mobileNo{}, customName{}, customSex{}, customPosition{}, customCompany{}, companyAddress{};
        int customId = 0;
    };
    QList<Row> rows{};
    // Called when the window goes after its run logged a call (the list reloads).
    std::function<void()> callsLogged{};
    using Result = QPointer<QWidget>;
};

// The communication settings "通讯设置", modal; frees itself when closed.
struct OpenComSetup {
    static constexpr const char* window = "TFComSetup";
    QString caption{};
    using Result = void;
};

// The phone chooser "请选择手机", modal: one of the online phones' addresses.
struct OpenSelectOneMobile {
    static constexpr const char* window = "TFSelectOneMobile";
    QStringList addresses{};
    using Result = QString; // the chosen address; empty when closed without a choice
};

// The number grab of Ctrl+F1: it opens what it finds itself.
struct OpenNumberGrab {
    static constexpr const char* window = "GrabNumbersToDial";
    using Result = void;
};

// The call records "来去电查询", modal: one customer's calls (showSomeone, the
// customer's id), or a direction (1 incoming, 2 outgoing, 0 both) with "今天"
// pressed (period "today") or the dates first and last filled in.
struct OpenCallList {
    static constexpr const char* window = "TFSearchTel";
    QString showSomeone{};
    int direction = 0;
    QString period{};
    QDate first{}, last{};
    using Result = void;
};

// The number-origin search "电话手机来路查询", modal.
struct OpenNumberOrigin {
    static constexpr const char* window = "TFTELFrom";
    using Result = void;
};

// The SMS download "下载短信息", modal. The result: the phone kind chosen, -1 for none.
struct OpenSmsDownload {
    static constexpr const char* window = "TFDownFlexSms";
    using Result = int;
};

// The phone-book download "手机号码薄", modal. The result as for the SMS download.
struct OpenPhoneBookDownload {
    static constexpr const char* window = "TFDownFlexPB";
    using Result = int;
};

// The phone-book upload of the customer list, modal, after the list wrote its packet:
// the packet's file (upnookpbxml.xml of the program folder unless given), the phone
// kind and the caption.
struct OpenPhoneBookUpload {
    static constexpr const char* window = "TFuploadNokiaPB";
    QString fileName{};
    QString caption = QStringLiteral("将客户资料上传到手机---安卓手机(Wifi连接)");
    int winPB = 3;
    using Result = void;
};

// ---- devicelink ----

// The device and outbox window (lives for the whole run): shown without modality.
struct OpenDeviceWindow {
    static constexpr const char* window = "TFSmsState";
    using Result = QPointer<QWidget>;
};

// The phone chooser of a WLAN send run "请选择发送短信的手机", modal: the phones with
// their ticks given in, the ticked ones handed back on OK.
struct OpenSelectMobile {
    static constexpr const char* window = "TFSelectMobile";
    QStringList names{};
    QList<bool> selected{}; // per name; missing: not ticked
    using Result = std::optional<QStringList>;
};

// ---- goods ----

// The provider list "供应商信息维护", modal. As the picker of the stock-in entry a
// double click closes it with the provider; otherwise it opens the provider's editor.
struct OpenProviderList {
    static constexpr const char* window = "TFManProvider";
    int locate = -1;     // a provider (GProviderID) made current at the start
    bool picker = false;
    struct Result {
        bool changed = false;             // a provider was added, changed, deleted, imported or picked
        std::optional<int> providerId{};  // the picked provider
    };
};

// The quick provider picker "快速选择供应商", modal: the chosen GProviderID, -1 for none.
struct OpenQuickProviderPicker {
    static constexpr const char* window = "TFQuickSBuyer";
    using Result = int;
};

// The customer maintenance window "客户资料维护", modal; it frees itself on close.
struct OpenCustomerMaintenance {
    static constexpr const char* window = "TFManPerson";
    QString caption{}; // else its own
    using Result = void;
};

// ---- the program ----

// The company name "公司名称设置", modal.
struct OpenCompanyName {
    static constexpr const char* window = "TFEditComapny";
    using Result = void;
};

// "关于", modal.
struct OpenAbout {
    static constexpr const char* window = "TFabout";
    using Result = void;
};

// The version check "检测新版本", modal.
struct OpenCheckVersion {
    static constexpr const char* window = "TFCheckVer";
    using Result = void;
};

// The user rights "管理用户权限", modal.
struct OpenUserRights {
    static constexpr const char* window = "TFManUserRight";
    using Result = void;
};

// The password change "修改密码", modal.
struct OpenChangePassword {
    static constexpr const char* window = "TFChangePass";
    using Result = void;
};

} // namespace qv
