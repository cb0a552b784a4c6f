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
#include "WindowKit.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Amounts "in the shortest general decimal form".
QString generalNumber(double v) { return QString::number(qv::money::SSWR(v), 'g', 15); }

} // namespace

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
    d->DBE_PayMoney = make<QLineEdit>(this, "DBE_PayMoney");
    d->DBE_PayMoney->setAlignment(Qt::AlignRight);
    auto* v = new QDoubleValidator(-1e12, 1e12, 2, d->DBE_PayMoney);
    v->setNotation(QDoubleValidator::StandardNotation);
    d->DBE_PayMoney->setValidator(v);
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

struct TFBuyPayList::Controls {
    qv::grid::GridView* DBG_list = nullptr;
    QLabel* lblShould = nullptr;
    QLabel* lblNotPay = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_close = nullptr;
};

TFBuyPayList::TFBuyPayList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FBuyPayList"_s);
    setWindowTitle(u"付款明细"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DBG_list = new qv::grid::GridView(this, "DBG_list");
    auto* m = d->DBG_list->model();
    qv::grid::Column date{u"BUYPAYDATE"_s, u"付款日期"_s, 150};
    qv::grid::Column money{u"BUYPAYMONEY"_s, u"付款金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2};
    m->setColumns({date, money, {u"BUYPAYDEF1"_s, u"录入员"_s, 80}, {u"BUYPAYMEMO"_s, u"备注"_s, 200}});
    m->setKeyField(u"BUYPAYLISTID"_s);
    m->presetSortKeys({{u"BUYPAYDATE"_s, true}});
    m->setDisplayHook([](const qv::grid::Row& r, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field != u"BUYPAYDATE"_s)
            return std::nullopt;
        const QVariant v = r.value(c.field);
        if (v.isNull() || v.toString().isEmpty())
            return QString();
        return qv::db::parseDateTime(v).toString(u"yyyy-M-d h:mm:ss"_s);
    });
    d->DBG_list->applyColumns();
    d->DBG_list->setFooterFields({u"BUYPAYMONEY"_s});
    d->lblShould = make<QLabel>(this, "lblShould", u"应付金额："_s);
    d->lblNotPay = make<QLabel>(this, "lblNotPay", u"未付金额："_s);
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭"_s);
    auto* amounts = new QHBoxLayout;
    amounts->addWidget(d->lblShould);
    amounts->addSpacing(24);
    amounts->addWidget(d->lblNotPay);
    amounts->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(amounts);
    lay->addWidget(d->DBG_list, 1);
    lay->addLayout(buttons);
    connect(d->BB_add, &QPushButton::clicked, this, &TFBuyPayList::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFBuyPayList::BB_editClick);
    connect(d->DBG_list, &qv::grid::GridView::rowDoubleClicked, this, &TFBuyPayList::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFBuyPayList::BB_deleteClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::close);
    resize(560, 360);
}

TFBuyPayList::~TFBuyPayList() = default;

qv::grid::GridView* TFBuyPayList::grid() const { return d->DBG_list; }

void TFBuyPayList::EditState(const QString& ABuyNo, double ABuyMoney)
{
    m_buyNo = ABuyNo;
    m_buyMoney = ABuyMoney;
    reload(-1);
}

void TFBuyPayList::reload(int currentId)
{
    try {
        d->DBG_list->model()->setQuery(qv::programDb(), qv::goods::buyPaymentListSql(), {m_buyNo});
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取付款明细。"_s, e);
    }
    const int row = currentId >= 0 ? d->DBG_list->model()->findRow(currentId) : 0;
    if (row >= 0 && row < d->DBG_list->model()->rowCount())
        d->DBG_list->setCurrentRow(row);
    showAmounts();
}

void TFBuyPayList::showAmounts()
{
    const QVariantList sums = d->DBG_list->model()->sums({u"BUYPAYMONEY"_s});
    const double paid = qv::money::SSWR(sums.isEmpty() ? 0.0 : sums.first().toDouble());
    d->lblShould->setText(u"应付金额："_s + generalNumber(m_buyMoney));
    d->lblNotPay->setText(u"未付金额："_s + generalNumber(m_buyMoney - paid));
}

void TFBuyPayList::BB_addClick()
{
    qv::ui::Modal<TFEditBuyPayList> w(this);
    w->AppendRecieve(m_buyNo);
    if (!w.exec())
        return;
    m_changed = true;
    reload(w ? w->paymentId() : -1);
}

void TFBuyPayList::BB_editClick()
{
    const int row = d->DBG_list->currentRow();
    if (row < 0 || row >= d->DBG_list->model()->rowCount())
        return;
    const int id = d->DBG_list->model()->value(row, u"BUYPAYLISTID"_s).toInt();
    qv::ui::Modal<TFEditBuyPayList> w(this);
    w->EditState(id);
    if (!w.exec())
        return;
    m_changed = true;
    reload(id);
}

void TFBuyPayList::BB_deleteClick()
{
    const int row = d->DBG_list->currentRow();
    if (row < 0 || row >= d->DBG_list->model()->rowCount())
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    m_changed = true;
    try {
        qv::goods::deleteBuyPayment(qv::programDb(), d->DBG_list->model()->value(row, u"BUYPAYLISTID"_s).toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
    reload(-1);
}

void TFBuyPayList::done(int r)
{
    Q_UNUSED(r);
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}
