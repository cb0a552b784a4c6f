#pragma once
// The order-page capture's reading of a copied page (Ctrl+F2): which web shop or
// seller tool the text comes from, the buyer's values in it, and what the capture
// then does: which message or question, which customer, what the editor gets.
// No window and no box here; the capture (TaobaoCapture) shows them.
#include "MsgBox.h"
#include "TaobaoBuyers.h"

#include <QSqlDatabase>
#include <QString>

namespace qv::customers {

enum class PageKind {
    None,       // no known marker: nothing happens
    TaobaoSource, // the order page's source text
    TaobaoShown,  // the order page as displayed text
    Jinhe,        // "今合网"
    Aiyong,       // the seller tool "爱用交易"
    Pinduoduo,    // "拼多多"
};
PageKind pageKindOf(const QString& text);

// Whose data a Taobao page shows.
enum class PageParty {
    Buyer,
    Seller,
    NoPage, // source text without either block: the user is told where to press
};

struct PageValues {
    PageKind kind = PageKind::None;
    PageParty party = PageParty::Buyer;
    QString receiver, mobile, tel;
    QString province, city, county, street, postCode, address;
    QString wangwang, trueName, email, alipay;
    // "今合网" and "爱用交易": whether the one phone of the page is a mobile number
    bool phoneIsMobile = false;
};
// Reads the values of a page of the given kind (pageKindOf).
PageValues readPage(const QString& text, PageKind kind);

// The lines naming what differs between the stored customer and the page:
// address, telephone (withTel) and receiver, each only when it differs.
QString differenceLines(const KnownBuyer& stored, const PageValues& v, bool withTel);

// What the capture does with a page read.
struct CapturePlan {
    enum class Flow {
        Nothing,  // no known page
        Message,  // a box, nothing else (no receiver data, the wrong page)
        Existing, // the box, then the editor on that customer
        AskNew,   // the question; yes: the editor on a new customer
    };
    Flow flow = Flow::Nothing;
    bool restoreMain = true; // the main window back from the tray first
    QString message;         // Message and Existing
    MbIcon icon = MbIcon::Warning;
    int customId = -1;       // Existing
    // the buyer flow: "收货人姓名与支付宝姓名不同，要导入Email和淘宝旺旺账户吗？" asked first;
    // no empties the Wangwang account and the e-mail
    bool askTrueName = false;
    PageValues values;
};
// The decision, with the duplicate look-up (checkRepeatTaobao) on db.
CapturePlan planCapture(const QSqlDatabase& db, const PageValues& v);
// The question of AskNew for the values (after the true-name answer).
QString captureQuestion(const CapturePlan& plan);
QString trueNameQuestion();

} // namespace qv::customers
