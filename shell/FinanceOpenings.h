#pragma once
// The typed openings of the finance windows: payouts, incomes, the member card, the
// printed forms (see Openings.h and WindowOpeners.h); the finance folder registers
// them (registerFinanceOpeners).
#include <QDate>
#include <QString>

#include <optional>

namespace qv::finance {

// Which payouts the payout list shows; an empty part adds no condition.
struct PayoutFilter {
    QDate from{}, to{};
    QString name{};          // "支出项目": the item name contains it
    // the item name is exactly it (the drill-down of a statistic row); an empty one is
    // the blank item: no name or an empty one
    std::optional<QString> exactName{};
    QString memo{};          // "备注": the memo contains it
    bool onlyUnpaid = false; // "只显示未支付记录": userDefField1 is "未支付"
    bool operator==(const PayoutFilter&) const = default;
};

} // namespace qv::finance

namespace qv {

// The receiver a waybill is printed for.
struct WaybillReceiver {
    QString customName{};
    QString destination{}; // the city
    QString customProvince{}, customCity{}, companyAddress{}, customCompany{}, contactTel{}, mobileNo{};
};

// The envelope printing, modal.
struct OpenPrintCover {
    static constexpr const char* window = "TFPrintCover";
    using Result = void;
};

// The waybill printing "打印快递单", modal: a receiver preset, the customer chooser
// shown (the hub's 603).
struct OpenPrintExpress {
    static constexpr const char* window = "TFPrintExpress";
    std::optional<WaybillReceiver> receiver{};
    bool selectCustom = false;
    using Result = void;
};

// The cheque printing, modal.
struct OpenPrintCheck {
    static constexpr const char* window = "TFPrintCheck";
    using Result = void;
};

// The payout editor, modal: an existing payout (payoutListId), else a new one of
// saleNo (empty: of no sale). The result: the payout's id when one was saved.
struct OpenPayoutEditor {
    static constexpr const char* window = "TFEditPayoutList";
    int payoutListId = -1;
    QString saleNo{};
    QString caption{}; // else its own
    using Result = std::optional<int>;
};

// The payout items (hub 501, the payout editor's "支出项目"), modal. The result: an
// item was added, changed or deleted.
struct OpenPayoutItems {
    static constexpr const char* window = "TFManPayoutName";
    using Result = bool;
};

// The payout list (hub 502, the payout statistics' drill-down), modal, its filter
// preset. The result: a payout was added, changed or deleted.
struct OpenPayoutList {
    static constexpr const char* window = "TFManPayoutList";
    std::optional<finance::PayoutFilter> filter{};
    QString caption{}; // else its own
    using Result = bool;
};

// The payout statistics per item and per month (hub 503 and 504), modal.
struct OpenPayoutStat {
    static constexpr const char* window = "TFStatPayout";
    using Result = void;
};
struct OpenPayoutMonthStat {
    static constexpr const char* window = "TFStatPayoutMonth";
    using Result = void;
};

// The profit analysis (hub 407), modal.
struct OpenGainStat {
    static constexpr const char* window = "TFGainStat";
    using Result = void;
};

// The other incomes (hub 505), modal. The result: an income was added, changed or deleted.
struct OpenIncomeList {
    static constexpr const char* window = "TFManIncomeList";
    using Result = bool;
};

// The member-card top-up (the customer editor's "充值"), modal: the member and the
// balance the editor shows.
struct OpenCardTopUp {
    static constexpr const char* window = "TFChangeMoney";
    int customId = -1;
    double remainMoney = 0;
    QString caption{}; // else its own
    using Result = void;
};

// The money log, modal: of one member, or of every member (the box ticked and hidden).
struct OpenCardLog {
    static constexpr const char* window = "TFCardLogQuery";
    int customId = -1;
    bool allMembers = false;
    using Result = void;
};

} // namespace qv
