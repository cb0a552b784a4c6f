/*
 * Asks for a date range and a new unit cost, then rewrites that cost on the sales of one goods
 * item in the range. setGoodsLibId has to run before the button is clicked, because both the count
 * and the correction use the id it stores. The click handler checks the input, asks for
 * confirmation, counts the matching sales and only then runs the correction. Each early exit
 * leaves the dialog open with its input, so the user can adjust it and try again.
 */
#include "ModiCost.h"

#include "DateBox.h"
#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SaleQueryRules.h"
#include "WindowKit.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

struct TFModiCost::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    QLineEdit* CE_cost = nullptr;
    QPushButton* BB_ok = nullptr;
};

TFModiCost::TFModiCost(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FModiCost"_s);
    setWindowTitle(u"修改成本单价"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"销售日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"销售日期"_s);
    d->CE_cost = make<QLineEdit>(this, "CE_cost");
    d->CE_cost->setAlignment(Qt::AlignRight);
    d->CE_cost->setPlaceholderText(u"0.000"_s);
    auto* v = new QDoubleValidator(-1e9, 1e9, 3, d->CE_cost);
    v->setNotation(QDoubleValidator::StandardNotation);
    d->CE_cost->setValidator(v);
    d->BB_ok = make<QPushButton>(this, "BB_ok", u"开始修改"_s);
    // Keeps Enter in the cost box from pressing this button and starting the change.
    d->BB_ok->setAutoDefault(false);
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(u"销售日期自"_s, this), 0, 0);
    g->addWidget(d->DTP_begin, 0, 1);
    g->addWidget(new QLabel(u"至"_s, this), 0, 2);
    g->addWidget(d->DTP_end, 0, 3);
    g->addWidget(new QLabel(u"成本单价"_s, this), 1, 0);
    g->addWidget(d->CE_cost, 1, 1);
    g->addWidget(d->BB_ok, 1, 3);
    connect(d->BB_ok, &QPushButton::clicked, this, &TFModiCost::BB_okClick);
    // Shows the cost with the three decimals the validator permits: 12.5 becomes 12.500. Text that
    // doesn't parse stays as typed.
    connect(d->CE_cost, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double c = d->CE_cost->text().toDouble(&ok);
        if (ok)
            d->CE_cost->setText(QString::number(c, 'f', 3));
    });
}

TFModiCost::~TFModiCost() = default;

// Text that is not an integer gives id 0, as toInt reports no error here.
void TFModiCost::setGoodsLibId(const QString& sGoodsLibId) { m_goodsLibId = sGoodsLibId.toInt(); }

void TFModiCost::BB_okClick()
{
    if (d->CE_cost->text().trimmed().isEmpty()) {
        qv::showMessage(u"请填写成本单价！"_s, this);
        d->CE_cost->setFocus();
        return;
    }
    if (!qv::ui::DateBox::checkAll(this))
        return;
    // A lone "-" passes the empty check above but is no number, so it is stopped here.
    bool number = false;
    const double cost = d->CE_cost->text().trimmed().toDouble(&number);
    if (!number) {
        qv::showMessage(u"请填写成本单价！"_s, this);
        d->CE_cost->setFocus();
        return;
    }
    if (!qv::askYesNo(u"确定要将该时间段的该商品的成本单价修改为新值吗？"_s, this))
        return;
    const QDate from = d->DTP_begin->date(), to = d->DTP_end->date();
    try {
        if (qv::sales::countSalesOfGoods(qv::programDb(), m_goodsLibId, from, to) == 0) {
            qv::showMessage(u"没有记录！"_s, this);
            return;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
        return;
    }
    // no box while the transaction runs: its message comes after its end
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const qv::sales::CostCorrection r =
        qv::sales::correctSaleCost(qv::programDb(), m_goodsLibId, from, to, cost);
    // Must precede both outcomes below, or their message boxes would appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        qv::showMessage(r.message, this);
        return;
    }
    qv::showMessage(u"操作完成，更新的销售单数："_s + QString::number(r.sales), this);
    // Reached only after a successful correction, so an Accepted result means costs were
    // processed.
    accept();
}
