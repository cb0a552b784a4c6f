/*
 * A dialog over the payouts of one sale. EditState has to succeed before the window is shown: it
 * checks the sale and sets m_saleNo, which reload binds to the list statement and the payout
 * editor receives. Adding and editing happen in that editor, deleting goes through deletePayout,
 * and the ChangeWatch reloads the grid after writes made here or elsewhere. m_changed collects
 * whether this window wrote something, and done turns it into the dialog's result for the opener.
 */
#include "SalePay.h"
#include "FinanceOpenings.h"

#include "Changes.h"
#include "Db.h"
#include "GridDelete.h"
#include "GridHooks.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SaleMoney.h"
#include "SaleRecord.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFSalePay::Controls {
    qv::grid::GridView* DBGE_list = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_close = nullptr;
    qv::ChangeWatch* watch = nullptr;
};

TFSalePay::TFSalePay(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSalePay"_s);
    setWindowTitle(u"费用"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns({{u"PayoutDate"_s, u"支付日期"_s, 100},
                   {u"PayoutName"_s, u"支付项目"_s, 120},
                   {u"PayoutMoney"_s, u"支付金额"_s, 90, Qt::AlignRight | Qt::AlignVCenter, 2},
                   {u"payIsDone"_s, u"支付情况"_s, 70},
                   {u"PayoutListMemo"_s, u"备注"_s, 200}});
    // findRow looks payouts up by this key, so reload and BB_addClick can pass a PayoutListID.
    m->setKeyField(u"PayoutListID"_s);
    // The list statement has no ORDER BY; this descending preset is what puts the newest payout
    // first.
    m->presetSortKeys({{u"PayoutDate"_s, true}});
    m->setDisplayHook(qv::grid::shortDateHook(u"PayoutDate"_s));
    // Compares with the text the list statement's case expression produces; the two have to stay
    // the same or unpaid rows lose their red.
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        if (r.value(u"payIsDone"_s).toString() == u"未支付"_s)
            s.text = QColor(Qt::red);
        return s;
    });
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterFields({u"PayoutMoney"_s});
    d->DBGE_list->setFooterLabel(u"PayoutName"_s, u"合计"_s);
    d->BB_add = make<QPushButton>(this, "BB_add", u"添加(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改(&V)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_close}) {
        // In a QDialog push buttons are auto-default, so Enter pressed in the grid could otherwise
        // trigger one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(d->DBGE_list, 1);
    lay->addLayout(buttons);
    connect(d->BB_add, &QPushButton::clicked, this, &TFSalePay::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFSalePay::BB_editClick);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFSalePay::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFSalePay::BB_deleteClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::close);
    resize(620, 340);
    // a fee of the sale written on another window or counter, or the sale deleted,
    // shows at once; the current fee stays current while it is listed
    d->watch = new qv::ChangeWatch(this, {qv::Entity::Payout, qv::Entity::Sale}, [this](const qv::ChangeBatch&) {
        // The watch exists from the constructor on, so a notice can arrive before EditState has
        // set the sale; there is nothing to list then.
        if (!m_saleNo.isEmpty())
            qv::reloadKeepingRow(*d->DBGE_list, [this] { reload(-1); });
    });
}

// Defined here, where Controls is complete; unique_ptr cannot delete the type that the header
// merely declares.
TFSalePay::~TFSalePay() = default;

qv::grid::GridView* TFSalePay::grid() const { return d->DBGE_list; }

void TFSalePay::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

bool TFSalePay::EditState(const QString& userTableId)
{
    std::optional<qv::sales::SaleHeader> sale;
    try {
        sale = qv::sales::loadSaleHeader(qv::programDb(), userTableId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取费用。"_s, e);
        return false;
    }
    // Without this check a deleted sale would look like a sale without fees, as its payout list
    // would simply be empty.
    if (!sale) {
        qv::hintWarning(u"该销售单不存在！"_s, this);
        return false;
    }
    m_saleNo = userTableId;
    return reload(-1);
}

bool TFSalePay::reload(int currentId)
{
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), qv::sales::salePayoutListSql(), {m_saleNo});
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取费用。"_s, e);
        return false;
    }
    // A negative id selects the first row. An id that is not listed, or an empty list, leaves the
    // current row alone.
    const int row = currentId >= 0 ? d->DBGE_list->model()->findRow(currentId) : 0;
    if (row >= 0 && row < d->DBGE_list->model()->rowCount())
        d->DBGE_list->setCurrentRow(row);
    return true;
}

void TFSalePay::BB_addClick()
{
    const std::optional<int> saved =
        qv::openWindow(qv::OpenPayoutEditor{.saleNo = m_saleNo, .caption = u"支出登记"_s}, this);
    // No id means that nothing was saved, so m_changed and the current row stay as they are.
    if (!saved)
        return;
    m_changed = true;
    // the save's notice reloads the list; the new fee becomes the current row
    d->watch->flush();
    const int row = d->DBGE_list->model()->findRow(*saved);
    if (row >= 0)
        d->DBGE_list->setCurrentRow(row);
    d->DBGE_list->setFocus();
}

void TFSalePay::BB_editClick()
{
    // A double click on the grid lands here as well as the button; without a current row there is
    // no payout to open.
    const int row = d->DBGE_list->currentRow();
    if (row < 0 || row >= d->DBGE_list->model()->rowCount())
        return;
    const int id = d->DBGE_list->model()->value(row, u"PayoutListID"_s).toInt();
    // a save there reloads the list through its notice
    if (qv::openWindow(qv::OpenPayoutEditor{.payoutListId = id, .saleNo = m_saleNo, .caption = u"查看支出登记"_s}, this))
        m_changed = true;
}

void TFSalePay::BB_deleteClick()
{
    // deletePayout removes the row and renews the sale's fee sum in one transaction, so the
    // header's mrefDef2 needs no further write here.
    if (qv::grid::deleteCurrentRow(
            *d->DBGE_list, this, u"PayoutListID"_s, lcSales,
            [](const QVariant& id) { qv::sales::deletePayout(qv::programDb(), id.toInt()); }, [this] { reload(-1); }))
        m_changed = true;
}

// Close button, Escape and the title bar all end here with a rejected result. The passed value is
// replaced, so the opener sees Accepted exactly when a fee was added, changed or deleted, however
// the window was closed.
void TFSalePay::done(int r)
{
    Q_UNUSED(r);
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}
