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
#include "WindowKit.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The amounts beside the list, as plain numbers.
QString receiptAmountText(double v) { return QString::number(qv::money::SSWR(v), 'g', 15); }

} // namespace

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
    d->DBE_RecieveMoney = make<QLineEdit>(this, "DBE_RecieveMoney");
    d->DBE_RecieveMoney->setAlignment(Qt::AlignRight);
    auto* v = new QDoubleValidator(-1e12, 1e12, 2, d->DBE_RecieveMoney);
    v->setNotation(QDoubleValidator::StandardNotation);
    d->DBE_RecieveMoney->setValidator(v);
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

struct TFRecieveList::Controls {
    qv::grid::GridView* DBGE_LIst = nullptr;
    QLabel* lblShould = nullptr;
    QLabel* lblNotRcv = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_close = nullptr;
};

TFRecieveList::TFRecieveList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FRecieveList"_s);
    setWindowTitle(u"收款明细"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DBGE_LIst = new qv::grid::GridView(this, "DBGE_LIst");
    auto* m = d->DBGE_LIst->model();
    m->setColumns({{u"RECIEVEDATE"_s, u"收款日期"_s, 150},
                   {u"RECIEVEMONEY"_s, u"收款金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"RECIEVEMEMO"_s, u"备注"_s, 220}});
    m->setKeyField(u"RECIEVELISTID"_s);
    m->presetSortKeys({{u"RECIEVEDATE"_s, true}});
    m->setDisplayHook([](const qv::grid::Row& r, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field != u"RECIEVEDATE"_s)
            return std::nullopt;
        const QVariant v = r.value(c.field);
        if (v.isNull() || v.toString().isEmpty())
            return QString();
        return qv::db::parseDateTime(v).toString(u"yyyy-M-d h:mm:ss"_s);
    });
    d->DBGE_LIst->applyColumns();
    d->DBGE_LIst->setFooterFields({u"RECIEVEMONEY"_s});
    d->lblShould = make<QLabel>(this, "lblShould", u"应收金额："_s);
    d->lblNotRcv = make<QLabel>(this, "lblNotRcv", u"未收金额："_s);
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭"_s);
    auto* amounts = new QHBoxLayout;
    amounts->addWidget(d->lblShould);
    amounts->addSpacing(24);
    amounts->addWidget(d->lblNotRcv);
    amounts->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(amounts);
    lay->addWidget(d->DBGE_LIst, 1);
    lay->addLayout(buttons);
    // a user refused L21 sees the receipts but changes none
    m_mayChange = !qv::rightRefused(u"L21"_s);
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete})
        b->setEnabled(m_mayChange);
    connect(d->BB_add, &QPushButton::clicked, this, &TFRecieveList::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFRecieveList::BB_editClick);
    connect(d->DBGE_LIst, &qv::grid::GridView::rowDoubleClicked, this, [this] {
        if (m_mayChange)
            BB_editClick();
    });
    connect(d->BB_delete, &QPushButton::clicked, this, &TFRecieveList::BB_deleteClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::close);
    resize(520, 340);
}

TFRecieveList::~TFRecieveList() = default;

qv::grid::GridView* TFRecieveList::grid() const { return d->DBGE_LIst; }

void TFRecieveList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFRecieveList::EditState(const QString& saleNo, double SaleMoney)
{
    m_saleNo = saleNo;
    m_saleMoney = SaleMoney;
    reload(-1);
}

void TFRecieveList::reload(int currentId)
{
    try {
        d->DBGE_LIst->model()->setQuery(qv::programDb(), qv::sales::receiptListSql(), {m_saleNo});
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取收款明细。"_s, e);
    }
    const int row = currentId >= 0 ? d->DBGE_LIst->model()->findRow(currentId) : 0;
    if (row >= 0 && row < d->DBGE_LIst->model()->rowCount())
        d->DBGE_LIst->setCurrentRow(row);
    showAmounts();
}

void TFRecieveList::showAmounts()
{
    const QVariantList sums = d->DBGE_LIst->model()->sums({u"RECIEVEMONEY"_s});
    const double received = qv::money::SSWR(sums.isEmpty() ? 0.0 : sums.first().toDouble());
    d->lblShould->setText(u"应收金额："_s + receiptAmountText(m_saleMoney));
    d->lblNotRcv->setText(u"未收金额："_s + receiptAmountText(m_saleMoney - received));
}

void TFRecieveList::BB_addClick()
{
    if (!m_mayChange)
        return;
    qv::ui::Modal<TFEditRecieveList> w(this);
    w->AppendRecieve(m_saleNo);
    if (!w.exec())
        return;
    m_changed = true;
    reload(w ? w->receiptId() : -1);
}

void TFRecieveList::BB_editClick()
{
    const int row = d->DBGE_LIst->currentRow();
    if (!m_mayChange || row < 0 || row >= d->DBGE_LIst->model()->rowCount())
        return;
    const int id = d->DBGE_LIst->model()->value(row, u"RECIEVELISTID"_s).toInt();
    qv::ui::Modal<TFEditRecieveList> w(this);
    w->EditState(id);
    if (!w.exec())
        return;
    m_changed = true;
    reload(id);
}

void TFRecieveList::BB_deleteClick()
{
    const int row = d->DBGE_LIst->currentRow();
    if (!m_mayChange || row < 0 || row >= d->DBGE_LIst->model()->rowCount())
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    m_changed = true;
    try {
        qv::sales::deleteReceipt(qv::programDb(), d->DBGE_LIst->model()->value(row, u"RECIEVELISTID"_s).toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
    }
    reload(-1);
}

void TFRecieveList::done(int r)
{
    Q_UNUSED(r);
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}
