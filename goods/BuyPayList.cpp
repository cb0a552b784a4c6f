/*
 * Supplies the stock-in side of two general payment windows: the editor of one payment and the
 * list of a bill's payments. The base classes are given captions, column names and callbacks, and
 * the callbacks convert between the general row and BuyPayment before calling the payment rules.
 * The list opens the editor for adding and changing, and it also reloads itself when a stock-in
 * bill change is announced. EditState has to be called first, because it sets the bill and the
 * amount that every later reload uses.
 */
#include "BuyPayList.h"

#include "BuyBillRules.h"
#include "Changes.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "Money.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "MoneyBox.h"
#include "WindowKit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- one payment ----

namespace {

// Both conversions fill the fields by position, so a field added to or moved in either struct must
// be followed here and in toPayment.
qv::ui::BillMoneyRow fromPayment(const qv::goods::BuyPayment& p)
{
    return {p.id, p.buyNo, p.date, p.money, p.memo, p.operatorName};
}

qv::goods::BuyPayment toPayment(const qv::ui::BillMoneyRow& r)
{
    return {r.id, r.billNo, r.date, r.money, r.memo, r.operatorName};
}

} // namespace

TFEditBuyPayList::TFEditBuyPayList(QWidget* parent)
    : qv::ui::BillMoneyEditor(
          parent,
          {.objectName = u"FEditBuyPayList"_s,
           .caption = u"付款"_s,
           .dateName = "DTP_PayDate",
           .dateText = u"付款日期"_s,
           .moneyName = "DBE_PayMoney",
           .moneyText = u"付款金额"_s,
           .memoName = "DBE_PayMemo",
           .operatorName = "DBE_Operator",
           .log = lcGoods,
           .readFailure = u"无法读取付款记录。"_s,
           .goneText = u"该付款记录已不存在！"_s,
           .roundMoney = false,
           .size = QSize(340, 200),
           .load = [](int id) -> std::optional<qv::ui::BillMoneyRow> {
               if (auto p = qv::goods::loadBuyPayment(qv::programDb(), id))
                   return fromPayment(*p);
               return std::nullopt;
           },
           .add = [](const qv::ui::BillMoneyRow& r) { return qv::goods::addBuyPayment(qv::programDb(), toPayment(r)); },
           .change =
               [](const qv::ui::BillMoneyRow& loaded, const qv::ui::BillMoneyRow& r) {
                   // The argument order turns round here: the callback gets the loaded row first,
                   // while changeBuyPayment takes the new values first and the loaded ones second.
                   qv::goods::changeBuyPayment(qv::programDb(), toPayment(r), toPayment(loaded));
               }})
{
}

TFEditBuyPayList::~TFEditBuyPayList() = default;

void TFEditBuyPayList::AppendRecieve(const QString& ABuyNo)
{
    // Without a connection object the payment gets an empty operator name.
    appendRow(ABuyNo, DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString());
}

// ---- the list ----

TFBuyPayList::TFBuyPayList(QWidget* parent)
    : qv::ui::BillMoneyList(parent, {u"FBuyPayList"_s,
                                     u"付款明细"_s,
                                     "DBG_list",
                                     {{u"BUYPAYDATE"_s, u"付款日期"_s, 150},
                                      {u"BUYPAYMONEY"_s, u"付款金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                                      {u"BUYPAYDEF1"_s, u"录入员"_s, 80},
                                      {u"BUYPAYMEMO"_s, u"备注"_s, 200}},
                                     u"BUYPAYLISTID"_s,
                                     u"BUYPAYDATE"_s,
                                     u"BUYPAYMONEY"_s,
                                     "lblShould",
                                     u"应付金额："_s,
                                     "lblNotPay",
                                     u"未付金额："_s,
                                     lcGoods,
                                     u"无法读取付款明细。"_s,
                                     QSize(560, 360)})
{
    // a payment of the bill written on another window or counter, or the bill deleted,
    // shows at once; the current payment stays current while it is listed
    new qv::ChangeWatch(this, {qv::Entity::BuyBill}, [this](const qv::ChangeBatch&) {
        // Before EditState there is no bill to list, so a change is ignored. The reload uses the
        // amount EditState was given.
        if (!billNo().isEmpty())
            qv::reloadKeepingRow(*grid(), [this] { showBill(billNo(), m_buyMoney); });
    });
}

TFBuyPayList::~TFBuyPayList() = default;

void TFBuyPayList::EditState(const QString& ABuyNo, double ABuyMoney)
{
    // Kept for the reloads started by the change watch, which have no caller to pass the amount.
    m_buyMoney = ABuyMoney;
    showBill(ABuyNo, ABuyMoney);
}

QString TFBuyPayList::listSql() const { return qv::goods::buyPaymentListSql(); }

std::optional<int> TFBuyPayList::addRow()
{
    qv::ui::Modal<TFEditBuyPayList> w(this);
    w->AppendRecieve(billNo());
    if (!w.exec())
        return std::nullopt;
    // The window pointer can be empty after exec, so it is tested before the new id is read; -1
    // then stands for an unknown id.
    return w ? w->paymentId() : -1;
}

bool TFBuyPayList::editRow(int id)
{
    qv::ui::Modal<TFEditBuyPayList> w(this);
    // When the payment cannot be loaded, exec is not reached and the editor is never shown.
    return w->EditState(id) && w.exec();
}

void TFBuyPayList::deleteRow(int id) { qv::goods::deleteBuyPayment(qv::programDb(), id); }
