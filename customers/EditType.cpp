/*
 * Edits one customer type in a small dialog and keeps it open after a save. m_id says which row
 * the boxes stand for, -1 meaning a type not stored yet, and m_loaded holds the row as last read
 * or saved. EditState fills both from the database, startNew puts m_id back to -1, and a
 * successful save renews both, so a second save goes to the row of the first.
 */
#include "EditType.h"

#include "BoxColumns.h"
#include "LoadedNumber.h"
#include "CustomerSettings.h"
#include "DialogButtons.h"
#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "MoneyBox.h"
#include "WindowKit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

struct TFEditType::Controls {
    QLineEdit* DBE_CustomType = nullptr;
    QLineEdit* DBE_fee = nullptr;
    QLineEdit* DBE_remark = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFEditType::TFEditType(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditType"_s);
    setWindowTitle(u"客户类型编辑"_s);
    // Qt deletes the dialog once it closes, so typeId() must be read before then.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout;
    d->DBE_CustomType = make<QLineEdit>(this, "DBE_CustomType");
    qv::ui::bindColumn(d->DBE_CustomType, u"s_CustomType"_s, u"CustomType"_s, u"客户类型"_s);
    d->DBE_fee = make<QLineEdit>(this, "DBE_fee");
    qv::ui::setMoneyDecimals(d->DBE_fee, 2);
    d->DBE_remark = make<QLineEdit>(this, "DBE_remark");
    qv::ui::bindColumn(d->DBE_remark, u"s_CustomType"_s, u"remark"_s, u"备注"_s);
    form->addRow(u"客户类型"_s, d->DBE_CustomType);
    form->addRow(u"费用"_s, d->DBE_fee);
    form->addRow(u"备注"_s, d->DBE_remark);
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* buttons = rightButtonRow({d->BB_add, d->BB_save, d->BB_close});
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    resize(360, 160);
    connect(d->BB_add, &QPushButton::clicked, this, &TFEditType::startNew);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditType::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because unique_ptr needs the complete Controls type to delete it.
TFEditType::~TFEditType() = default;

void TFEditType::startNew()
{
    // m_loaded may still hold the former type; BB_saveClick ignores it while the id is below 0.
    m_id = -1;
    for (QLineEdit* e : {d->DBE_CustomType, d->DBE_fee, d->DBE_remark})
        e->clear();
    qv::ui::clearLoadedNumber(d->DBE_fee);
    d->DBE_CustomType->setFocus();
}

bool TFEditType::EditState(const QString& typeId)
{
    d->BB_add->hide();
    bool ok = false;
    // Text that is no number leaves ok false and ends in the same warning as a row that is gone.
    const int id = typeId.trimmed().toInt(&ok);
    try {
        const auto t = ok ? loadCustomerType(qv::programDb(), id) : std::nullopt;
        if (!t) {
            qv::hintWarning(u"该客户类型已不存在！"_s, this);
            return false;
        }
        m_id = t->id;
        m_loaded = t;
        d->DBE_CustomType->setText(t->name);
        d->DBE_fee->setText(QString::number(t->fee, 'f', 2));
        // The box shows two decimals only, so a fee of 12.3456 reads "12.35"; the mark keeps the
        // exact value for numberToSave.
        qv::ui::markLoadedNumber(d->DBE_fee, t->fee);
        d->DBE_remark->setText(t->remark);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法打开客户类型。"_s, e);
        return false;
    }
    return true;
}

// Closing by button or Esc arrives here as Rejected, which an earlier save turns into Accepted.
void TFEditType::done(int r) { QDialog::done(m_saved ? Accepted : r); }

void TFEditType::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFEditType::BB_saveClick()
{
    // a text that is no number yet ("-", ".") is refused, never stored as 0
    const std::optional<QVariant> typed = qv::ui::moneyBoxValue(d->DBE_fee);
    if (!typed) {
        qv::hintWarning(u"费用不是有效的数字！"_s, this);
        d->DBE_fee->setFocus();
        return;
    }
    // the fee as stored while its box is untouched
    CustomerType t{m_id, d->DBE_CustomType->text().trimmed(),
                   qv::ui::numberToSave(d->DBE_fee, typed->isNull() ? 0.0 : typed->toDouble()),
                   d->DBE_remark->text().trimmed()};
    try {
        // A new type has no earlier row to pass along, a stored one passes m_loaded. On failure
        // the return below leaves m_id and m_loaded alone, so the user can press save again.
        saveCustomerType(qv::programDb(), t, t.id < 0 ? std::nullopt : m_loaded);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法保存。"_s, e);
        return;
    }
    // The id is taken from t after the call, so m_id no longer has to be -1 for a type just added.
    m_id = t.id;
    m_loaded = t;
    qv::ui::markLoadedNumber(d->DBE_fee, t.fee);
    m_saved = true;
    qv::hintInfo(u"保存完成！"_s, this);
}
