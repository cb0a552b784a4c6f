#include "RecieveList.h"

#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "GridKit.h"
#include "Money.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SaleMoney.h"
#include "UnitDM.h"
#include "MoneyBox.h"
#include "WindowKit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- one receipt ----

struct TFEditRecieveList::Controls {
    qv::ui::DateBox* DTP_RecieveDate = nullptr;
    QLineEdit* DBE_RecieveMoney = nullptr;
    QLineEdit* DBE_RecieveMemo = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFEditRecieveList::TFEditRecieveList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditRecieveList"_s);
    setWindowTitle(u"收款"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DTP_RecieveDate =
        qv::ui::makeDateBox(this, "DTP_RecieveDate", u"收款日期"_s, qv::ui::DateBox::Kind::DateTime);
    d->DBE_RecieveMoney = qv::ui::makeMoneyBox(this, "DBE_RecieveMoney");
    d->DBE_RecieveMemo = make<QLineEdit>(this, "DBE_RecieveMemo");
    d->DBE_RecieveMemo->setMaxLength(255);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* form = new QFormLayout;
    form->addRow(u"收款日期"_s, d->DTP_RecieveDate);
    form->addRow(u"收款金额"_s, d->DBE_RecieveMoney);
    form->addRow(u"备注"_s, d->DBE_RecieveMemo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditRecieveList::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    resize(340, 170);
}

TFEditRecieveList::~TFEditRecieveList() = default;

void TFEditRecieveList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFEditRecieveList::AppendRecieve(const QString& saleNo)
{
    m_id = -1;
    m_saleNo = saleNo;
    d->DTP_RecieveDate->setDateTime(qv::Clock::now());
}

void TFEditRecieveList::EditState(int RECIEVELISTID)
{
    std::optional<qv::sales::Receipt> r;
    try {
        r = qv::sales::loadReceipt(qv::programDb(), RECIEVELISTID);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取收款记录。"_s, e);
    }
    if (!r)
        return;
    m_id = r->id;
    m_saleNo = r->saleNo;
    d->DTP_RecieveDate->setDateTime(r->date);
    d->DBE_RecieveMoney->setText(r->money.isNull() ? QString() : QString::number(r->money.toDouble(), 'f', 2));
    d->DBE_RecieveMemo->setText(r->memo);
}

void TFEditRecieveList::BB_saveClick()
{
    // an unreadable date is refused with its field named, and nothing is saved
    if (!d->DTP_RecieveDate->check())
        return;
    qv::sales::Receipt r;
    r.id = m_id;
    r.saleNo = m_saleNo;
    r.date = d->DTP_RecieveDate->dateTime();
    const QString t = d->DBE_RecieveMoney->text().trimmed();
    if (!t.isEmpty())
        r.money = qv::money::SSWR(t.toDouble());
    r.memo = d->DBE_RecieveMemo->text();
    try {
        if (m_id < 0)
            m_id = qv::sales::addReceipt(qv::programDb(), r);
        else
            qv::sales::changeReceipt(qv::programDb(), r);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e); // the editor stays open
        return;
    }
    qv::hintInfo(u"保存完成！"_s, this);
    accept();
}

// ---- the list ----

TFRecieveList::TFRecieveList(QWidget* parent)
    : qv::ui::BillMoneyList(
          parent, {u"FRecieveList"_s,
                   u"收款明细"_s,
                   "DBGE_LIst",
                   {{u"RECIEVEDATE"_s, u"收款日期"_s, 150},
                    {u"RECIEVEMONEY"_s, u"收款金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                    {u"RECIEVEMEMO"_s, u"备注"_s, 220}},
                   u"RECIEVELISTID"_s,
                   u"RECIEVEDATE"_s,
                   u"RECIEVEMONEY"_s,
                   "lblShould",
                   u"应收金额："_s,
                   "lblNotRcv",
                   u"未收金额："_s,
                   lcSales,
                   u"无法读取收款明细。"_s,
                   QSize(520, 340)})
{
    // a user refused L21 sees the receipts but changes none
    setMayChange(!qv::rightRefused(u"L21"_s));
}

TFRecieveList::~TFRecieveList() = default;

void TFRecieveList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFRecieveList::EditState(const QString& saleNo, double SaleMoney) { showBill(saleNo, SaleMoney); }

QString TFRecieveList::listSql() const { return qv::sales::receiptListSql(); }

std::optional<int> TFRecieveList::addRow()
{
    qv::ui::Modal<TFEditRecieveList> w(this);
    w->AppendRecieve(billNo());
    if (!w.exec())
        return std::nullopt;
    return w ? w->receiptId() : -1;
}

bool TFRecieveList::editRow(int id)
{
    qv::ui::Modal<TFEditRecieveList> w(this);
    w->EditState(id);
    return w.exec();
}

void TFRecieveList::deleteRow(int id) { qv::sales::deleteReceipt(qv::programDb(), id); }
