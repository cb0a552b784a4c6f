#include "BuyPayList.h"

#include "BuyBillRules.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "GridKit.h"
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

struct TFEditBuyPayList::Controls {
    qv::ui::DateBox* DTP_PayDate = nullptr;
    QLineEdit* DBE_PayMoney = nullptr;
    QLineEdit* DBE_PayMemo = nullptr;
    QLineEdit* DBE_Operator = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFEditBuyPayList::TFEditBuyPayList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditBuyPayList"_s);
    setWindowTitle(u"付款"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DTP_PayDate = qv::ui::makeDateBox(this, "DTP_PayDate", u"付款日期"_s, qv::ui::DateBox::Kind::DateTime);
    d->DBE_PayMoney = qv::ui::makeMoneyBox(this, "DBE_PayMoney");
    d->DBE_PayMemo = make<QLineEdit>(this, "DBE_PayMemo");
    d->DBE_PayMemo->setMaxLength(255);
    d->DBE_Operator = make<QLineEdit>(this, "DBE_Operator");
    d->DBE_Operator->setEnabled(false);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* form = new QFormLayout;
    form->addRow(u"付款日期"_s, d->DTP_PayDate);
    form->addRow(u"付款金额"_s, d->DBE_PayMoney);
    form->addRow(u"备注"_s, d->DBE_PayMemo);
    form->addRow(u"操作员"_s, d->DBE_Operator);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditBuyPayList::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    resize(340, 200);
}

TFEditBuyPayList::~TFEditBuyPayList() = default;

void TFEditBuyPayList::AppendRecieve(const QString& ABuyNo)
{
    m_id = -1;
    m_buyNo = ABuyNo;
    d->DTP_PayDate->setDateTime(qv::Clock::now());
    d->DBE_Operator->setText(DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString());
}

void TFEditBuyPayList::EditState(int ABUYPAYLISTID)
{
    std::optional<qv::goods::BuyPayment> p;
    try {
        p = qv::goods::loadBuyPayment(qv::programDb(), ABUYPAYLISTID);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取付款记录。"_s, e);
    }
    if (!p)
        return;
    m_id = p->id;
    m_buyNo = p->buyNo;
    d->DTP_PayDate->setDateTime(p->date);
    d->DBE_PayMoney->setText(p->money.isNull() ? QString() : QString::number(p->money.toDouble(), 'f', 2));
    d->DBE_PayMemo->setText(p->memo);
    d->DBE_Operator->setText(p->operatorName);
}

void TFEditBuyPayList::BB_saveClick()
{
    // an unreadable date is refused with its field named, and nothing is saved
    if (!d->DTP_PayDate->check())
        return;
    qv::goods::BuyPayment p;
    p.id = m_id;
    p.buyNo = m_buyNo;
    p.date = d->DTP_PayDate->dateTime();
    const QString t = d->DBE_PayMoney->text().trimmed();
    if (!t.isEmpty())
        p.money = t.toDouble(); // no number counts as 0
    p.memo = d->DBE_PayMemo->text();
    p.operatorName = d->DBE_Operator->text();
    try {
        if (m_id < 0)
            m_id = qv::goods::addBuyPayment(qv::programDb(), p);
        else
            qv::goods::changeBuyPayment(qv::programDb(), p);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e); // the editor stays open
        return;
    }
    qv::hintInfo(u"保存完成！"_s, this);
    accept();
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
}

TFBuyPayList::~TFBuyPayList() = default;

void TFBuyPayList::EditState(const QString& ABuyNo, double ABuyMoney) { showBill(ABuyNo, ABuyMoney); }

QString TFBuyPayList::listSql() const { return qv::goods::buyPaymentListSql(); }

std::optional<int> TFBuyPayList::addRow()
{
    qv::ui::Modal<TFEditBuyPayList> w(this);
    w->AppendRecieve(billNo());
    if (!w.exec())
        return std::nullopt;
    return w ? w->paymentId() : -1;
}

bool TFBuyPayList::editRow(int id)
{
    qv::ui::Modal<TFEditBuyPayList> w(this);
    w->EditState(id);
    return w.exec();
}

void TFBuyPayList::deleteRow(int id) { qv::goods::deleteBuyPayment(qv::programDb(), id); }
