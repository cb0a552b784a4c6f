#pragma once
// The typed openings of the sale windows and the sale statistics (see Openings.h and
// WindowOpeners.h); the sales folder (registerSalesOpeners) and the finance folder
// (registerSaleStatOpeners) register them.
#include <QDate>
#include <QString>

#include <optional>

namespace qv::sales {

// Which sales the list shows; an empty part adds no condition. The detail query and
// the summary take the same structure (their openings carry it), never SQL.
struct SaleListFilter {
    QDate from{}, to{};        // SaleDate from the first second of from to the last of to
    QString remark{};          // "销售单备注" contains it
    QString howSend{};         // "送货方式"
    QString mobileOrTel{};     // "手机或电话": the mobile or the phone number contains it
    QString howPay{};          // "付款方式"
    QString salesman{};        // "归属业务员" (StrDef2)
    QString customName{};      // "客户名称": the name contains it (as LIKE, any case) or the
                               // company contains it exactly (case-sensitive)
    int customId = -1;         // one customer (setCustomId)
    bool onlyUnpaid = false;   // "只显示未收款记录": no completion date
    bool onlyNoCost = false;   // "只显示绿色标识的记录": sales with lines without cost;
                               // every other part is ignored then
    bool operator==(const SaleListFilter&) const = default;
};

} // namespace qv::sales

namespace qv {

// The sale entry "商品销售登记", modal: a new sale (of a customer, or a goods-return
// bill), or a saved one (saleNo, "查看销售登记单").
struct OpenSaleEntry {
    static constexpr const char* window = "TFEditGoodsSale";
    QString saleNo{};         // a saved sale; empty: a new one
    QString customId{};       // a new one: its customer (empty: none chosen yet)
    bool returnGoods = false; // a new one is a goods-return bill
    QString caption{};        // else its own (a return bill keeps its own)
    struct Result {
        bool saved = false; // closed after a save
        QString saleNo{};   // the sale as last saved or shown
    };
};

// The sales detail query "销售明细查询", modal, on one of: the lines of the sales the
// sale list shows (listFilter); a period's date button pressed (period "today",
// "week", "month"); one goods (goodsLibId) between begin and end (each optional); or
// the boxes goodsName, goodsNo, begin and end with a query (the month statistic).
// The result: a sale or a cost was changed through it.
struct OpenSaleDetail {
    static constexpr const char* window = "TFSearchGoodsSale";
    std::optional<sales::SaleListFilter> listFilter{};
    QString period{};
    int goodsLibId = -1;
    QDate begin{}, end{};
    QString goodsName{}, goodsNo{};
    using Result = bool;
};

// The sale list "商品销售管理", modal: on every sale, on a period (first and last day),
// or on one customer (customId with the name shown in the caption). The result: a
// sale was changed from it.
struct OpenSaleList {
    static constexpr const char* window = "TFManGoodsSale";
    QString customId{};
    QString customName{};
    QDate first{}, last{}; // a period (both given)
    using Result = bool;
};

// The sales summary of the sales the sale list shows, modal.
struct OpenSaleGroup {
    static constexpr const char* window = "TFShowSaleGroup";
    sales::SaleListFilter filter{};
    using Result = void;
};

// One customer's sale lines with the chart, modal; begin and end each optional.
struct OpenCustomerSales {
    static constexpr const char* window = "TFSearchCustomSale";
    int customId = -1;
    QDate begin{}, end{};
    using Result = void;
};

// ---- the sale statistics (finance) ----

// The statistics menu (hub 405), modal.
struct OpenSaleStatistics {
    static constexpr const char* window = "TFStatWin";
    using Result = void;
};

// The goods statistic, modal.
struct OpenGoodsSaleStat {
    static constexpr const char* window = "TFStatGoodsSale";
    using Result = void;
};

// The area statistic, modal; runAtOnce presses "统计(&S)" (empty boxes: all sales).
struct OpenAreaSaleStat {
    static constexpr const char* window = "TFSateAreaSale";
    bool runAtOnce = false;
    using Result = void;
};

// The month statistic, modal; the goods library presets the goods and presses "今年".
struct OpenMonthSaleStat {
    static constexpr const char* window = "TFStatSaleMonth";
    struct Goods {
        QString name{}, no{}, size{};
    };
    std::optional<Goods> goods{};
    bool thisYear = false;
    using Result = void;
};

// The customer statistic, modal. The result: a sale was entered from it.
struct OpenCustomerSaleStat {
    static constexpr const char* window = "TFStatCustomSale";
    using Result = bool;
};

} // namespace qv
