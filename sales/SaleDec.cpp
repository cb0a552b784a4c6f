/*
 * Asks for an amount and deducts it from the customer's stored balance. The caller runs
 * setDecValue first, which stores the customer and the sale and presets the amount. BB_decClick
 * then checks the input, compares it with a freshly read balance, asks for confirmation and calls
 * deductFromBalance, whose result decides. The dialog is accepted only after a completed
 * deduction; the caller then reads remainMoney and decMoney.
 */
#include "SaleDec.h"

#include "Clock.h"
#include "Db.h"
#include "Money.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SaleMoney.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The 'g' format drops trailing zeros, so 12.50 shows as 12.5; 15 digits keep large amounts out of
// exponent notation.
QString deductionAmountText(double v) { return QString::number(qv::money::SSWR(v), 'g', 15); }
} // namespace

struct TFSaleDec::Controls {
    QDoubleSpinBox* CE_decMoney = nullptr;
    QLineEdit* E_memo = nullptr;
    QPushButton* BB_dec = nullptr;
    QPushButton* BB_close = nullptr;
};

TFSaleDec::TFSaleDec(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSaleDec"_s);
    setWindowTitle(u"销售扣款"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->CE_decMoney = make<QDoubleSpinBox>(this, "CE_decMoney");
    // Without this the spin box would clamp to its default range of 0 to 99.99.
    d->CE_decMoney->setRange(-999999999, 999999999);
    d->CE_decMoney->setDecimals(2);
    d->CE_decMoney->setButtonSymbols(QAbstractSpinBox::NoButtons);
    d->CE_decMoney->setAlignment(Qt::AlignRight);
    d->CE_decMoney->setLocale(QLocale::c()); // "0.00", no group separators
    d->E_memo = make<QLineEdit>(this, "E_memo");
    d->E_memo->setMaxLength(255);
    d->BB_dec = make<QPushButton>(this, "BB_dec", u"扣款"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    // In a dialog, Enter in an input field presses an auto-default button; switched off so that
    // Enter does not start the deduction.
    d->BB_dec->setAutoDefault(false);
    d->BB_close->setAutoDefault(false);
    auto* form = new QFormLayout;
    form->addRow(u"扣金额"_s, d->CE_decMoney);
    form->addRow(u"备注"_s, d->E_memo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_dec);
    buttons->addWidget(d->BB_close);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(d->BB_dec, &QPushButton::clicked, this, &TFSaleDec::BB_decClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 130);
}

// Defined here, where Controls is complete; the unique_ptr could not delete it from the header's
// forward declaration.
TFSaleDec::~TFSaleDec() = default;

void TFSaleDec::setDecValue(double dNeedMoney, double ARemainMoney, int customId, const QString& ASaleNo)
{
    // Rounded like the amount in BB_decClick, so that the two can be compared directly there.
    FNeedMoney = qv::money::SSWR(dNeedMoney);
    FRemainMoney = qv::money::SSWR(ARemainMoney);
    FCustomId = customId;
    FSaleNo = ASaleNo;
    d->CE_decMoney->setValue(FNeedMoney);
}

void TFSaleDec::BB_decClick()
{
    // Takes over text still being edited, so that value() below matches what is on the screen.
    d->CE_decMoney->interpretText();
    const double a = qv::money::SSWR(d->CE_decMoney->value());
    if (a == 0) {
        qv::showMessage(u"扣款金额为0？？？"_s, this);
        return;
    }
    // a first look at the balance as stored now (the transaction looks again)
    try {
        // Without a stored balance the figure from setDecValue stays in use.
        if (const auto b = qv::sales::storedBalance(qv::programDb(), FCustomId))
            FRemainMoney = *b;
    } catch (const qv::db::DbError& e) {
        qv::showMessage(e.text(), this);
        return;
    }
    // The difference is rounded before the test, so a tiny binary remainder does not count as a
    // shortage. Deducting exactly the whole balance leaves 0 and passes.
    if (qv::money::SSWR(FRemainMoney - a) < 0) {
        qv::showMessage(u"余额不够！"_s, this);
        return;
    }
    const QString question =
        a != FNeedMoney ? u"消费金额和扣款金额不相等，确定要扣款吗？"_s : u"确定要扣款吗？"_s;
    if (!qv::askYesNo(question, this))
        return;
    qv::sales::Deduction ded;
    ded.customId = FCustomId;
    ded.saleNo = FSaleNo;
    ded.amount = a;
    ded.needMoney = FNeedMoney;
    ded.userName = DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString();
    ded.remark = d->E_memo->text();
    ded.now = qv::Clock::now();
    qv::sales::DeductionResult r;
    try {
        r = qv::sales::deductFromBalance(qv::programDb(), ded);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcSales).noquote() << "deduction failed:" << e.statement() << e.sqliteCode();
        qv::showMessage(e.text(), this); // the window stays open
        return;
    }
    // Taken over before done() is tested, so after a refusal remainMoney() and the next attempt
    // start from the balance just found.
    FRemainMoney = r.remain;
    if (!r.done()) { // another window or counter took from the balance meanwhile
        qv::showMessage(u"余额不够！"_s, this);
        return;
    }
    // Set only on this path: an empty decMoney() tells the caller that nothing was deducted.
    m_decMoney = r.decMoney;
    qv::hintInfo(u"扣款完成！"_s + u"\r\n\r\n"_s + u"扣款金额："_s + deductionAmountText(a) + u"\r\n"_s +
                     u"剩余金额："_s + deductionAmountText(r.remain),
                 this);
    accept();
}
