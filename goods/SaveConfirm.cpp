/*
 * Lets the user choose whether new bills start as paid or unpaid, for sales or for stock-in. The
 * flag from setBuyOrPay picks the wording and the stored default; showState loads that default
 * into the two radio buttons and BB_OKClick writes it back. Both derive the kind from the same
 * flag, so what is shown and what is saved belong together.
 */
#include "SaveConfirm.h"

#include "AppPaths.h"
#include "GoodsBuyRules.h"
#include "MsgBox.h"
#include "Report.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFSaveConfirm::Controls {
    QRadioButton* RB_paid = nullptr;
    QRadioButton* RB_unpaid = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Cancel = nullptr;
};

TFSaveConfirm::TFSaveConfirm(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSaveConfirm"_s);
    setWindowTitle(u"收款设置"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->RB_paid = make<QRadioButton>(this, "RB_paid", u"默认已收款"_s);
    d->RB_unpaid = make<QRadioButton>(this, "RB_unpaid", u"默认未收款"_s);
    d->BB_OK = make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_Cancel = make<QPushButton>(this, "BB_Cancel", u"取消(&C)"_s);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(d->RB_paid);
    lay->addWidget(d->RB_unpaid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_Cancel);
    lay->addLayout(buttons);
    connect(d->BB_OK, &QPushButton::clicked, this, &TFSaveConfirm::BB_OKClick);
    connect(d->BB_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(300, 140);
    // The flag is still 0 here, so the dialog is usable for sales without a call of setBuyOrPay.
    showState();
}

// Defined here because the unique_ptr needs the complete Controls type to delete it. The widgets
// themselves belong to the dialog.
TFSaveConfirm::~TFSaveConfirm() = default;

// Reloads the stored default as its last step, so call it before the user chooses: a choice not
// yet saved is lost.
void TFSaveConfirm::setBuyOrPay(int flag)
{
    m_flag = flag;
    if (flag != 0) {
        setWindowTitle(u"入库登记默认是否已经付款"_s);
        d->RB_paid->setText(u"默认已付款"_s);
        d->RB_unpaid->setText(u"默认未付款"_s);
    } else {
        setWindowTitle(u"收款设置"_s);
        d->RB_paid->setText(u"默认已收款"_s);
        d->RB_unpaid->setText(u"默认未收款"_s);
    }
    showState();
}

void TFSaveConfirm::showState()
{
    const auto kind = m_flag != 0 ? qv::goods::PaidDefault::Buy : qv::goods::PaidDefault::Sale;
    const bool unpaid = qv::goods::startsUnpaid(qv::programFolder(), kind);
    // The buttons exclude each other, and unchecking the checked one has no effect in Qt.
    // Switching from unpaid to paid therefore works through the second call, which checks RB_paid
    // and so clears RB_unpaid.
    d->RB_unpaid->setChecked(unpaid);
    d->RB_paid->setChecked(!unpaid);
}

void TFSaveConfirm::BB_OKClick()
{
    const auto kind = m_flag != 0 ? qv::goods::PaidDefault::Buy : qv::goods::PaidDefault::Sale;
    QString error;
    if (!qv::goods::setStartsUnpaid(qv::programFolder(), kind, d->RB_unpaid->isChecked(), &error)) {
        // A failed save leaves the dialog open with the choice intact, so the user can try again
        // or cancel.
        qv::reportError(lcGoods, this, u"无法保存。"_s, error);
        return;
    }
    qv::hintInfo(u"设置完成！"_s, this);
    accept();
}
