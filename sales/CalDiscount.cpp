/*
 * Converts between a new amount and a discount on a given old amount. setOldMoney sets the base
 * m_old; typing in one of the two fields recomputes the other through discountOf or newMoneyOf,
 * while a flag keeps that write from being taken for typing. OK hands the new amount, not the
 * discount, to FEditGoodsSale.
 */
#include "CalDiscount.h"

#include "EditGoodsSale.h"
#include "SaleLines.h"
#include "WindowKit.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::sales {

// An old amount of 0 has no ratio, so it counts as no discount instead of dividing by 0. 200
// lowered to 150 gives 0.75.
double discountOf(double oldMoney, double newMoney)
{
    if (oldMoney == 0)
        return 1;
    return currency(newMoney / oldMoney);
}

double newMoneyOf(double oldMoney, double discount) { return currency(oldMoney * discount); }

} // namespace qv::sales

namespace {
QString money(double v) { return QString::number(v, 'f', 2); }
// An empty field gives the caller's value. The C locale takes a point as the decimal sign on any
// system, as the validators do; text that is no number, such as a lone minus, gives 0.
double typed(const QLineEdit* e, double empty)
{
    const QString t = e->text().trimmed();
    if (t.isEmpty())
        return empty;
    return QLocale::c().toDouble(t);
}
} // namespace

TFCalDiscount::TFCalDiscount(QWidget* parent) : QDialog(parent)
{
    using qv::ui::make;
    setWindowTitle(u"折扣换算"_s);
    CE_OldMoney = make<QLineEdit>(this, "CE_OldMoney");
    CE_OldMoney->setEnabled(false);
    CE_OldMoney->setText(u"0.00"_s);
    CE_NewMoney = make<QLineEdit>(this, "CE_NewMoney");
    CE_NewMoney->setText(u"0.00"_s);
    auto* moneyCheck = new QDoubleValidator(-1e12, 1e12, 2, this);
    moneyCheck->setNotation(QDoubleValidator::StandardNotation);
    moneyCheck->setLocale(QLocale::c());
    CE_NewMoney->setValidator(moneyCheck);
    CE_DisCount = make<QLineEdit>(this, "CE_DisCount");
    auto* discountCheck = new QDoubleValidator(0, 1, 2, this);
    discountCheck->setNotation(QDoubleValidator::StandardNotation);
    discountCheck->setLocale(QLocale::c());
    CE_DisCount->setValidator(discountCheck);
    CE_DisCount->setText(u"1.00"_s);
    auto* ok = make<QPushButton>(this, "BB_ok", u"确定(&O)"_s);
    auto* close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TFCalDiscount::BB_okClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(CE_NewMoney, &QLineEdit::textEdited, this, &TFCalDiscount::newMoneyTyped);
    connect(CE_DisCount, &QLineEdit::textEdited, this, &TFCalDiscount::discountTyped);

    auto* form = new QFormLayout;
    form->addRow(u"原金额"_s, CE_OldMoney);
    form->addRow(u"现金额"_s, CE_NewMoney);
    form->addRow(u"折扣"_s, CE_DisCount);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
}

// Starts the new amount at the old one, which fits the 1.00 the constructor put in the discount.
// m_old keeps the amount as given while the fields show two decimals.
void TFCalDiscount::setOldMoney(double dMoney)
{
    m_old = dMoney;
    CE_OldMoney->setText(money(dMoney));
    CE_NewMoney->setText(money(dMoney));
}

double TFCalDiscount::newMoney() const { return typed(CE_NewMoney, 0); }

void TFCalDiscount::newMoneyTyped()
{
    if (m_settingNew)
        return;
    // The discount is rounded for display and the typed amount stays: 199 of 300 shows 0.66, which
    // would turn back into 198.
    QScopedValueRollback guard(m_settingDiscount, true);
    CE_DisCount->setText(QString::number(qv::sales::discountOf(m_old, newMoney()), 'f', 2));
}

void TFCalDiscount::discountTyped()
{
    if (m_settingDiscount)
        return;
    QScopedValueRollback guard(m_settingNew, true);
    // An empty discount counts as 1, so clearing the field brings the old amount back.
    CE_NewMoney->setText(money(qv::sales::newMoneyOf(m_old, typed(CE_DisCount, 1))));
}

void TFCalDiscount::BB_okClick()
{
    const double v = newMoney();
    // An amount of 0, or an empty field, closes like a cancel and leaves FEditGoodsSale as it was.
    if (v == 0) {
        reject();
        return;
    }
    if (FEditGoodsSale)
        FEditGoodsSale->setNewMoney(v);
    accept();
}
