/*
 * Both windows are thin set-ups of shared base classes: the editor hands its base texts and
 * database calls, the list hands over column and label names and overrides the hooks for reading,
 * adding, editing and deleting. The list opens the editor modally for one receipt, and the editor
 * converts between the base's general row and a Receipt before it reads or writes. EditState tells
 * the list which sale to show and must come before rows are added.
 */
#include "RecieveList.h"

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

namespace {

qv::ui::BillMoneyRow fromReceipt(const qv::sales::Receipt& r)
{
    // The sale number travels as the row's bill number. The last field has no counterpart in a
    // receipt, so it stays empty here and toReceipt leaves it out.
    return {r.id, r.saleNo, r.date, r.money, r.memo, {}};
}

qv::sales::Receipt toReceipt(const qv::ui::BillMoneyRow& r)
{
    return {r.id, r.billNo, r.date, r.money, r.memo};
}

} // namespace

// The base is constructed before this class's own part, so the functions given to it capture
// nothing and ask for the database at each call.
TFEditRecieveList::TFEditRecieveList(QWidget* parent)
    : qv::ui::BillMoneyEditor(
          parent,
          {.objectName = u"FEditRecieveList"_s,
           .caption = u"收款"_s,
           .dateName = "DTP_RecieveDate",
           .dateText = u"收款日期"_s,
           .moneyName = "DBE_RecieveMoney",
           .moneyText = u"收款金额"_s,
           .memoName = "DBE_RecieveMemo",
           .operatorName = nullptr,
           .log = lcSales,
           .readFailure = u"无法读取收款记录。"_s,
           .goneText = u"该收款记录已不存在！"_s,
           .roundMoney = true,
           .size = QSize(340, 170),
           .load = [](int id) -> std::optional<qv::ui::BillMoneyRow> {
               if (auto r = qv::sales::loadReceipt(qv::programDb(), id))
                   return fromReceipt(*r);
               // No value means that no receipt has this id, which is different from a failed
               // read.
               return std::nullopt;
           },
           .add = [](const qv::ui::BillMoneyRow& r) { return qv::sales::addReceipt(qv::programDb(), toReceipt(r)); },
           .change =
               [](const qv::ui::BillMoneyRow& loaded, const qv::ui::BillMoneyRow& r) {
                   // The order turns round here: the base passes the loaded row first, while
                   // changeReceipt takes the new receipt first and the loaded one last. Both have
                   // the same type, so a swap would compile unnoticed.
                   qv::sales::changeReceipt(qv::programDb(), toReceipt(r), toReceipt(loaded));
               }})
{
}

TFEditRecieveList::~TFEditRecieveList() = default;

void TFEditRecieveList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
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
    // a receipt of the sale written on another window or counter, or the sale deleted,
    // shows at once; the current receipt stays current while it is listed
    new qv::ChangeWatch(this, {qv::Entity::Sale}, [this](const qv::ChangeBatch&) {
        // Until EditState has run there is no sale number and a change is ignored. The reload uses
        // the sale amount from the last EditState call; it is not read again here.
        if (!billNo().isEmpty())
            qv::reloadKeepingRow(*grid(), [this] { showBill(billNo(), m_saleMoney); });
    });
}

TFRecieveList::~TFRecieveList() = default;

void TFRecieveList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFRecieveList::EditState(const QString& saleNo, double SaleMoney)
{
    m_saleMoney = SaleMoney;
    showBill(saleNo, SaleMoney);
}

QString TFRecieveList::listSql() const { return qv::sales::receiptListSql(); }

std::optional<int> TFRecieveList::addRow()
{
    qv::ui::Modal<TFEditRecieveList> w(this);
    w->AppendRecieve(billNo());
    if (!w.exec())
        return std::nullopt;
    // The window can be gone once exec returns, so w is tested before it is asked for the id. The
    // -1 still reports an accepted receipt, whereas an empty result means the user cancelled.
    return w ? w->receiptId() : -1;
}

bool TFRecieveList::editRow(int id)
{
    qv::ui::Modal<TFEditRecieveList> w(this);
    // When the receipt cannot be shown, EditState gives false and the window is never run;
    // cancelling gives false as well.
    return w->EditState(id) && w.exec();
}

void TFRecieveList::deleteRow(int id) { qv::sales::deleteReceipt(qv::programDb(), id); }
