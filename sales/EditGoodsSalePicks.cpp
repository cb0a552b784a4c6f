// The sale entry's multi-pick and its small dialogs: "多选" and "历销" (TFNewMTBatch),
// "批量折扣" (TFCalDiscount), "快选&K" (TFQuickSCustom), "录入新客户"
// (TFAppendSimpleUser) and the customer's sale lines on a double click on the
// window's background (TFShowCustomSaleList).
#include "AppendSimpleUser.h"
#include "CalDiscount.h"
#include "CustomerRecord.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "LineGrid.h"
#include "MsgBox.h"
#include "NewMTBatch.h"
#include "ProgramDb.h"
#include "QuickSCustom.h"
#include "Report.h"
#include "SaleLines.h"
#include "ShowCustomSaleList.h"
#include "WindowKit.h"

#include <QMouseEvent>
#include <QScopedValueRollback>

using namespace Qt::StringLiterals;
using namespace qv::sales;

void TFEditGoodsSale::N_multiClick()
{
    // Lines can be added through the picker only while the sale is new; on a saved sale the click
    // does nothing.
    if (m_new)
        multiPick();
}

void TFEditGoodsSale::BB_historyClick()
{
    if (!m_new)
        return;
    // -1 means no customer is loaded, and without one there are no earlier purchases to look up.
    if (m_customId < 0) {
        qv::hintWarning(u"请选择客户。"_s, this);
        return;
    }
    // This is only a message. The picker still opens afterwards, just without history marks.
    if (m_lines->lastPrices.isEmpty())
        qv::hintInfo(u"没有历销商品。"_s, this);
    multiPick();
}

void TFEditGoodsSale::multiPick()
{
    std::vector<std::pair<int, double>> picked;
    {
        qv::ui::Modal<TFNewMTBatch> pick(this);
        if (!pick->isLoaded())
            return;
        if (!m_lines->lastPrices.isEmpty())
            pick->setTheHis(m_lines->lastPrices, false);
        if (!pick.exec() || !pick)
            return;
        picked = pick->picked();
    }
    // Each goods is read before the grid is touched. One that cannot be read is skipped and the
    // others are still added.
    std::vector<std::pair<SaleGoods, double>> goods;
    for (const auto& [id, amount] : picked)
        if (auto g = readGoods(id)) // "该商品不存在！" for a goods deleted meanwhile
            goods.emplace_back(std::move(*g), amount);
    if (goods.empty())
        return;
    // Held until the function ends, so that the cells written by addPicked and the move to the
    // amount column do not start typed look-ups. The rollback restores the earlier value on every
    // way out.
    QScopedValueRollback filling(m_filling, true);
    qv::grid::LineGrid* grid = lineGrid();
    const int last = m_lines->addPicked(goods, grid->currentRow());
    if (last >= 0)
        grid->setCurrentCell(last, colAmount);
}

void TFEditGoodsSale::BB_batchClick()
{
    if (!m_new)
        return;
    const double total = m_lines->total();
    // The total is compared as it reads with two decimals, so 0.004 counts as nothing sold and the
    // dialog stays closed.
    if (QString::number(total, 'f', 2) == u"0.00"_s) {
        qv::hintWarning(u"您没有添加销售商品！"_s, this);
        return;
    }
    qv::ui::Modal<TFCalDiscount> cal(this);
    cal->setOldMoney(total);
    cal.exec(); // its OK hands the new total to setNewMoney
}

void TFEditGoodsSale::BB_quickClick()
{
    if (!m_new || m_return)
        return;
    // Stays -1 when the dialog is cancelled, which leaves the present customer alone. The inner
    // block destroys the dialog before SetCustomId changes the header.
    int id = -1;
    {
        qv::ui::Modal<TFQuickSCustom> quick;
        if (quick.exec() && quick)
            id = quick->GetSelectID();
    }
    if (id > 0)
        SetCustomId(QString::number(id));
}

void TFEditGoodsSale::BB_newCustomClick()
{
    if (!m_new)
        return;
    int id = -1;
    {
        qv::ui::Modal<TFAppendSimpleUser> add;
        add->AppendUser();
        if (add.exec() && add)
            id = add->customId();
    }
    if (id > 0)
        SetCustomId(QString::number(id));
}

void TFEditGoodsSale::mouseDoubleClickEvent(QMouseEvent* e)
{
    QDialog::mouseDoubleClickEvent(e);
    if (m_customId < 0)
        return;
    QString name;
    // Only the name is needed, for the list's heading. When the read fails the error is shown and
    // no list opens.
    try {
        name = qv::customers::loadCustomer(qv::programDb(), m_customId).customName;
    } catch (const qv::db::DbError& err) {
        qv::reportError(lcSales, this, u"无法读取客户。"_s, err);
        return;
    }
    // Not waited for: show() returns at once. This window is the parent, so the list is deleted
    // with it at the latest.
    auto* list = new TFShowCustomSaleList(this);
    list->setCustomSaleList(m_customId, name);
    list->show();
}
