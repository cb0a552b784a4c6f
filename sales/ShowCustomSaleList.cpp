/*
 * Lists what one customer has bought and lets the user narrow it by goods name and number.
 * setCustomSaleList must come first: it stores the customer, fills the name box and runs an
 * unfiltered search. The button, the drop-down and change notices then all go through runQuery,
 * which remembers its two texts so that a notice can repeat the same search. Until a customer is
 * set, FCustomId is -1 and notices are ignored.
 */
#include "ShowCustomSaleList.h"
#include "ComboKit.h"

#include "Changes.h"
#include "CustomSaleLines.h"
#include "Db.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFShowCustomSaleList::TFShowCustomSaleList(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    using qv::ui::make;
    qv::ui::modeless(this);
    setWindowTitle(u"显示销售明细"_s);
    resize(860, 480);
    DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    qv::grid::SqlPageModel* m = DBGE_list->model();
    m->setColumns({{u"SaleDate"_s, u"销售日期"_s, 150},
                   {u"GoodsNo"_s, u"货号"_s, 80},
                   {u"GoodsName"_s, u"产品名称"_s, 150},
                   {u"GoodsSize"_s, u"规格型号"_s, 80},
                   {u"SaleSlaveAmount"_s, u"销售数量"_s, 70, right, 2},
                   {u"SaleSlavePrice"_s, u"销售价格"_s, 70, right, 2},
                   {u"SaleSlaveDisCount"_s, u"折扣"_s, 50, right},
                   {u"SaleSlaveMoney"_s, u"销售金额"_s, 80, right, 2},
                   {u"SendDate"_s, u"付款日期"_s, 150}});
    m->setKeyField(u"SaleSlaveID"_s);
    DBGE_list->applyColumns();
    DBGE_list->setFooterLabel(u"GoodsName"_s, u"合计"_s);
    DBGE_list->setFooterFields({u"SaleSlaveAmount"_s, u"SaleSlaveMoney"_s});

    cbbE_name = make<QComboBox>(this, "cbbE_name");
    cbbE_name->setEditable(true);
    cbbE_name->setMinimumWidth(160);
    E_No = make<QLineEdit>(this, "E_No");
    BB_find = make<QPushButton>(this, "BB_find", u"快速查找(&F)"_s);
    auto* close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    lblCount = make<QLabel>(this, "lblCount", u"记录数：0"_s);
    connect(BB_find, &QPushButton::clicked, this, &TFShowCustomSaleList::BB_findClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // choosing a name in the drop-down runs the list with that name
    qv::ui::onValueChanged(cbbE_name, this, [this] { runQuery(cbbE_name->currentText(), E_No->text()); });
    cbbE_name->lineEdit()->installEventFilter(this);
    E_No->installEventFilter(this);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(u"产品名称"_s, this));
    filters->addWidget(cbbE_name);
    filters->addWidget(new QLabel(u"货号"_s, this));
    filters->addWidget(E_No);
    filters->addWidget(BB_find);
    filters->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(filters);
    v->addWidget(DBGE_list, 1);
    v->addLayout(bottom);
    // a sale of the customer saved or deleted while the list is open shows at once, the
    // current line kept while it is listed; the boxes' texts as last searched
    new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Goods}, [this](const qv::ChangeBatch&) {
        // The remembered texts are used, not the boxes, so a half-typed name does not change the
        // list when a notice arrives.
        if (FCustomId >= 0)
            qv::reloadKeepingRow(*DBGE_list, [this] { runQuery(m_name, m_number); });
    });
}

void TFShowCustomSaleList::setCustomSaleList(int ACustomId, const QString& ACustomName)
{
    FCustomId = ACustomId;
    setWindowTitle(ACustomName + u"销售明细列表"_s);
    // The names only feed the drop-down. If reading them fails, the error is reported and the
    // customer's lines are still loaded below.
    try {
        const QStringList names = qv::sales::customGoodsNames(qv::programDb(), ACustomId);
        if (!names.isEmpty()) {
            cbbE_name->clear();
            cbbE_name->addItems(names);
            // Filling an empty combo box can select its first item. Index and text are reset so
            // that the box is blank, matching the unfiltered search that follows.
            cbbE_name->setCurrentIndex(-1);
            cbbE_name->setEditText(QString());
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
    }
    runQuery({}, {});
}

// Trims both texts, so a box holding only spaces searches like an empty one. Choosing from the
// drop-down passes the texts untrimmed.
void TFShowCustomSaleList::BB_findClick() { runQuery(cbbE_name->currentText().trimmed(), E_No->text().trimmed()); }

void TFShowCustomSaleList::runQuery(const QString& name, const QString& number)
{
    // Stored before the query runs, so after a failed query the next notice tries this search
    // again and not the previous one.
    m_name = name;
    m_number = number;
    const auto q = qv::sales::customSaleLinesQuery({FCustomId, name, number});
    qv::grid::SqlPageModel* m = DBGE_list->model();
    // Set before setQuery on each run, so the rows are loaded with the newest sale first.
    m->presetSortKeys({{u"SaleDate"_s, true}});
    try {
        m->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
    }
    // Also reached after a reported error; the count is then whatever the model holds at that
    // moment.
    lblCount->setText(u"记录数：%1"_s.arg(m->rowCount()));
}

// Return and the keypad's Enter, when delivered to either edit, become a click on BB_find and so
// take the same trimmed path as the mouse. Returning true consumes the key; other events go on to
// QWidget.
bool TFShowCustomSaleList::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (watched == E_No || watched == cbbE_name->lineEdit())) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            BB_find->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
