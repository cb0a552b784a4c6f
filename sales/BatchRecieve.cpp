/*
 * Lets the user tick sales in a grid and receives the ticked ones after a question. setRows fills
 * the grid; a changed tick comes back through lineEdited, which repaints the row and calls
 * refreshSum. The tick column of the grid's model is the one record of the choice, read afresh by
 * tickedSum for the label and by BB_recieveClick for the payment. The click handler then passes
 * sale numbers and open amounts to batchReceive and closes the dialog.
 */
#include "BatchRecieve.h"

#include "Clock.h"
#include "Db.h"
#include "LineGrid.h"
#include "Money.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SaleListRules.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The example numbers belong together: 7 sales of 300 make 2100; of 1000 paid, 3 sales take 900
// and the other 100 is entered by hand at one sale. That step is needed because a tick receives a
// sale's whole open amount.
const QString kBatchHelp =
    u"使用说明：\n"
    u"1. 全部结清：例如该客户有7笔销售单，每笔300元，共2100元未收。客户付清2100元时，保持全部勾选，"
    u"点击“批量收款”，7笔销售单都设为已收款。\n"
    u"2. 部分结清：客户只付了1000元时，勾选其中3笔（900元）在此批量收款，余下的100元到其中一笔销售单的"
    u"“收款明细”中登记一笔收款。\n"
    u"3. 客户多付的金额不会被记录。\n"
    u"4. 给客户的优惠（折让）：请先为该客户登记一笔金额为负数的销售单，再进行批量收款。"_s;

} // namespace

// Plain pointers to widgets that have the dialog as their parent; destroying Controls deletes none
// of them.
struct TFBatchRecieve::Controls {
    qv::grid::LineGrid* DBGE_list = nullptr;
    QLabel* lblPayMoney = nullptr;
    QLineEdit* edtHowPay = nullptr;
    QLabel* lblHelp = nullptr;
    QPushButton* BB_recieve = nullptr;
    QPushButton* BB_exit = nullptr;
};

TFBatchRecieve::TFBatchRecieve(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FBatchRecieve"_s);
    setWindowTitle(u"批量收款"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(960, 560);

    d->DBGE_list = new qv::grid::LineGrid(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    const auto money = Qt::AlignRight | Qt::AlignVCenter;
    qv::grid::LineColumn no{{u"THENO"_s, u"序号"_s, 45}};
    no.readOnly = true;
    no.rowNumberText = true;
    QList<qv::grid::LineColumn> columns{no};
    const auto readOnly = [](qv::grid::Column c) {
        qv::grid::LineColumn l{c};
        l.readOnly = true;
        return l;
    };
    columns << readOnly({u"SALENO"_s, u"销售单号"_s, 100}) << readOnly({u"SALEDATE"_s, u"销售日期"_s, 115})
            << readOnly({u"CUSTOMSHOW"_s, u"客户名称"_s, 150})
            << readOnly({u"SALEMONEY"_s, u"销售金额"_s, 80, money, 2})
            << readOnly({u"RECIEVEMONEY"_s, u"已收金额"_s, 80, money, 2})
            << readOnly({u"NOTRECIEVEMONEY"_s, u"未收金额"_s, 80, money, 2});
    qv::grid::LineColumn tick{{u"ISCHECKED"_s, u"选择"_s, 45, Qt::AlignCenter}};
    tick.check = true;
    columns << tick << readOnly({u"HOWPAY"_s, u"付款方式"_s, 110}) << readOnly({u"SENDDATE"_s, u"完成收款日期"_s, 100});
    m->setColumns(columns);
    m->setRowTextColor([m](int row) { return m->value(row, u"ISCHECKED"_s).toBool() ? QColor(Qt::red) : QColor(); });
    d->DBGE_list->applyColumns();
    // The edit changes one cell, but the text colour of the whole row follows the tick, so the
    // change is announced from the first column to the last. An edit of another field leaves the
    // sum alone.
    connect(m, &qv::grid::LineModel::lineEdited, this, [this](int row, const QString& field) {
        if (field.compare(u"ISCHECKED"_s, Qt::CaseInsensitive) != 0)
            return;
        auto* model = d->DBGE_list->model();
        emit model->dataChanged(model->index(row, 0), model->index(row, model->columnCount() - 1));
        refreshSum();
    });

    d->lblPayMoney = make<QLabel>(this, "lblPayMoney", u"付款金额：0.00"_s);
    QFont bold = d->lblPayMoney->font();
    bold.setBold(true);
    d->lblPayMoney->setFont(bold);
    d->edtHowPay = make<QLineEdit>(this, "edtHowPay");
    d->edtHowPay->setMaxLength(30);
    d->lblHelp = make<QLabel>(this, "lblHelp", kBatchHelp);
    d->lblHelp->setWordWrap(true);
    d->lblHelp->setStyleSheet(u"color: maroon;"_s);
    d->BB_recieve = make<QPushButton>(this, "BB_recieve", u"批量收款"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    // In a QDialog an auto-default button answers the Enter key, so without this Enter in the
    // payment field could start the receipt.
    for (QPushButton* b : {d->BB_recieve, d->BB_exit})
        b->setAutoDefault(false);

    auto* pay = new QHBoxLayout;
    pay->addWidget(d->lblPayMoney);
    pay->addSpacing(30);
    pay->addWidget(new QLabel(u"付款方式："_s, this));
    pay->addWidget(d->edtHowPay);
    pay->addStretch(1);
    pay->addWidget(d->BB_recieve);
    pay->addWidget(d->BB_exit);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(pay);
    v->addWidget(d->lblHelp);

    connect(d->BB_recieve, &QPushButton::clicked, this, &TFBatchRecieve::BB_recieveClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Controls is a complete type, as unique_ptr needs for deleting it.
TFBatchRecieve::~TFBatchRecieve() = default;

// Replaces the rows of an earlier call. The amounts go through saleOpenAmount into the grid, and
// the payment later takes NOTRECIEVEMONEY from there, not from the BatchRow.
void TFBatchRecieve::setRows(const QList<qv::sales::BatchRow>& rows)
{
    auto* m = d->DBGE_list->model();
    m->clearLines();
    for (const qv::sales::BatchRow& r : rows) {
        const int i = m->appendLine();
        m->setValue(i, u"SALENO"_s, r.saleNo);
        m->setValue(i, u"SALEDATE"_s, r.saleDate);
        m->setValue(i, u"CUSTOMSHOW"_s, r.customShow);
        m->setValue(i, u"SALEMONEY"_s, qv::sales::saleOpenAmount(r.saleMoney));
        m->setValue(i, u"RECIEVEMONEY"_s, qv::sales::saleOpenAmount(r.recieveMoney));
        m->setValue(i, u"NOTRECIEVEMONEY"_s, qv::sales::saleOpenAmount(r.notRecieveMoney));
        m->setValue(i, u"ISCHECKED"_s, true);
        m->setValue(i, u"HOWPAY"_s, r.howPay);
        m->setValue(i, u"SENDDATE"_s, r.sendDate);
    }
    refreshSum();
}

// With open amounts of 300, 300 and 150 and the last one unticked this gives 600. A cell that
// cannot be read as a number counts as 0.
double TFBatchRecieve::tickedSum() const
{
    const auto* m = d->DBGE_list->model();
    QList<qv::sales::BatchPay> ticked;
    for (int i = 0; i < m->lineCount(); ++i)
        if (m->value(i, u"ISCHECKED"_s).toBool())
            ticked.append({m->value(i, u"SALENO"_s).toString(), m->value(i, u"NOTRECIEVEMONEY"_s).toDouble()});
    return qv::sales::batchSum(ticked);
}

void TFBatchRecieve::refreshSum()
{
    d->lblPayMoney->setText(u"付款金额："_s + QString::number(tickedSum(), 'f', 2));
}

// Collects the ticked rows once, before the question, so the sum the user agrees to and the
// amounts received come from the same list. Having no tick, or answering no, leaves the dialog
// open with its rows unchanged.
void TFBatchRecieve::BB_recieveClick()
{
    const auto* m = d->DBGE_list->model();
    QList<qv::sales::BatchPay> ticked;
    for (int i = 0; i < m->lineCount(); ++i)
        if (m->value(i, u"ISCHECKED"_s).toBool())
            ticked.append({m->value(i, u"SALENO"_s).toString(), m->value(i, u"NOTRECIEVEMONEY"_s).toDouble()});
    if (ticked.isEmpty()) {
        qv::hintWarning(u"您没有勾选要批量付款的记录！"_s, this);
        return;
    }
    const double sum = qv::sales::batchSum(ticked);
    if (!qv::askYesNo(qv::sales::batchQuestion(int(ticked.size()), sum), this))
        return;
    // A success, a changed sale and a DbError all go on to the accept below. When nothing was
    // paid, the outcome carries the number of the changed sale for the message. Without DM_ADOConn
    // the user name is empty.
    try {
        const qv::sales::BatchOutcome out =
            qv::sales::batchReceive(qv::programDb(), ticked, d->edtHowPay->text(),
                                    DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString(), qv::Clock::now());
        if (!out.paid)
            qv::hintError(qv::sales::saleChangedText(out.staleSaleNo), this);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法保存。"_s, e);
    }
    accept(); // the list reads the stored state again
}
