/*
 * Shows the money rows of one bill in a list dialog and edits a single row in a second dialog;
 * subclasses give both their texts, columns and database work. showBill stores the bill's number
 * and amount due, then reload queries the rows, picks the current one and has showAmounts sum
 * them. The button slots call the subclass's addRow, editRow or deleteRow and reload afterwards,
 * while m_changed gathers what done turns into the result. In the editor, appendRow or editRow has
 * to fill m_row first, as BB_saveClick chooses between add and change by its id.
 */
#include "BillMoneyList.h"

#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "Money.h"
#include "LoadedNumber.h"
#include "MoneyBox.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "WindowKit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::ui {

namespace {

// The amounts beside the list, in the shortest general decimal form.
QString billAmountText(double v) { return QString::number(qv::money::SSWR(v), 'g', 15); }

} // namespace

// ---- one row ----

BillMoneyEditor::BillMoneyEditor(QWidget* parent, Setup setup) : QDialog(parent), m_setup(std::move(setup))
{
    setObjectName(m_setup.objectName);
    setWindowTitle(m_setup.caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_date = makeDateBox(this, m_setup.dateName, m_setup.dateText, DateBox::Kind::DateTime);
    m_money = makeMoneyBox(this, m_setup.moneyName);
    m_memo = make<QLineEdit>(this, m_setup.memoName);
    m_memo->setMaxLength(255);
    auto* save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    auto* close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* form = new QFormLayout;
    form->addRow(m_setup.dateText, m_date);
    form->addRow(m_setup.moneyText, m_money);
    form->addRow(u"备注"_s, m_memo);
    // Without an operator name m_operator stays null, so each later use tests it first.
    if (m_setup.operatorName) {
        m_operator = make<QLineEdit>(this, m_setup.operatorName);
        m_operator->setEnabled(false);
        form->addRow(u"操作员"_s, m_operator);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &BillMoneyEditor::BB_saveClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(m_setup.size);
}

BillMoneyEditor::~BillMoneyEditor() = default;

void BillMoneyEditor::appendRow(const QString& billNo, const QString& operatorName)
{
    // The default id of -1 makes BB_saveClick call add, even if the editor held a stored row
    // before.
    m_row = BillMoneyRow{};
    m_row.billNo = billNo;
    m_date->setDateTime(qv::Clock::now());
    clearLoadedNumber(m_money);
    if (m_operator)
        m_operator->setText(operatorName);
}

// The setup's load throws when the read fails and gives nullopt when the row is gone. m_row and
// the boxes change only after both cases are ruled out.
bool BillMoneyEditor::editRow(int id)
{
    std::optional<BillMoneyRow> r;
    try {
        r = m_setup.load(id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(m_setup.log, this, m_setup.readFailure, e);
        return false;
    }
    if (!r) {
        qv::hintWarning(m_setup.goneText, this);
        return false;
    }
    m_row = *r;
    m_date->setDateTime(r->date);
    // A null amount leaves the box empty, which keeps it apart from 0, shown as "0.00". The text
    // has two decimals only: a stored 12.3456 reads "12.35", so the mark below is needed to keep
    // the other digits.
    m_money->setText(r->money.isNull() ? QString() : QString::number(r->money.toDouble(), 'f', 2));
    markLoadedNumber(m_money, r->money); // saved as stored while untouched
    m_memo->setText(r->memo);
    if (m_operator)
        m_operator->setText(r->operatorName);
    return true;
}

void BillMoneyEditor::BB_saveClick()
{
    // an unreadable date is refused with its field named, and nothing is saved
    if (!m_date->check())
        return;
    // a text that is no number yet ("-", ".") is refused, never stored as 0
    const std::optional<QVariant> typed = moneyBoxValue(m_money);
    if (!typed) {
        qv::hintWarning(m_setup.moneyText + u"不是有效的数字！"_s, this);
        m_money->setFocus();
        return;
    }
    // Edits go into a copy, because change needs the row as loaded beside the edited one, and a
    // failed save must leave m_row as it was for the next try.
    BillMoneyRow r = m_row;
    r.date = m_date->dateTime();
    r.money = QVariant();
    // An empty box is saved as a null amount, not as 0.
    if (!typed->isNull())
        r.money = m_setup.roundMoney ? qv::money::SSWR(typed->toDouble()) : typed->toDouble();
    // Comes after the rounding, so that an untouched amount goes back as stored and not rounded.
    r.money = numberToSave(m_money, r.money);
    r.memo = m_memo->text();
    if (m_operator)
        r.operatorName = m_operator->text();
    try {
        if (r.id < 0)
            r.id = m_setup.add(r);
        else
            m_setup.change(m_row, r);
    } catch (const qv::db::DbError& e) {
        qv::reportError(m_setup.log, this, QString(), e); // the editor stays open
        return;
    }
    // Taken over only once the row is stored; from here rowId() gives a new row's id.
    m_row = r;
    qv::hintInfo(u"保存完成！"_s, this);
    accept();
}

// ---- the list ----

BillMoneyList::BillMoneyList(QWidget* parent, const Setup& setup) : QDialog(parent), m_setup(setup)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_grid = new qv::grid::GridView(this, setup.gridName);
    auto* m = m_grid->model();
    m->setColumns(setup.columns);
    m->setKeyField(setup.keyField);
    m->presetSortKeys({{setup.dateField, true}});
    // The hook outlives the constructor's setup argument, so it captures the field name by value.
    // Only the date column gets a text here: 2024-03-05 09:07:02 shows as "2024-3-5 9:07:02", and
    // a null or empty date as an empty cell.
    m->setDisplayHook(
        [date = setup.dateField](const qv::grid::Row& r, const qv::grid::Column& c) -> std::optional<QString> {
            if (c.field != date)
                return std::nullopt;
            const QVariant v = r.value(c.field);
            if (v.isNull() || v.toString().isEmpty())
                return QString();
            return qv::db::parseDateTime(v).toString(u"yyyy-M-d h:mm:ss"_s);
        });
    m_grid->applyColumns();
    m_grid->setFooterFields({setup.moneyField});
    m_due = make<QLabel>(this, setup.dueName, setup.dueText);
    m_open = make<QLabel>(this, setup.openName, setup.openText);
    auto* add = make<QPushButton>(this, "BB_add", u"新增"_s);
    auto* edit = make<QPushButton>(this, "BB_edit", u"修改"_s);
    auto* del = make<QPushButton>(this, "BB_delete", u"删除"_s);
    auto* close = make<QPushButton>(this, "BB_close", u"关闭"_s);
    m_changers = {add, edit, del};
    auto* amounts = new QHBoxLayout;
    amounts->addWidget(m_due);
    amounts->addSpacing(24);
    amounts->addWidget(m_open);
    amounts->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {add, edit, del, close}) {
        // In a QDialog, Enter presses an auto-default button; without this, Enter in the list
        // could start one of these actions.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(amounts);
    lay->addWidget(m_grid, 1);
    lay->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &BillMoneyList::BB_addClick);
    connect(edit, &QPushButton::clicked, this, &BillMoneyList::BB_editClick);
    // A double click reaches the slot even while the edit button is disabled, which is why
    // BB_editClick tests m_mayChange itself.
    connect(m_grid, &qv::grid::GridView::rowDoubleClicked, this, &BillMoneyList::BB_editClick);
    connect(del, &QPushButton::clicked, this, &BillMoneyList::BB_deleteClick);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    resize(setup.size);
}

BillMoneyList::~BillMoneyList() = default;

qv::grid::GridView* BillMoneyList::grid() const { return m_grid; }

void BillMoneyList::setMayChange(bool may)
{
    m_mayChange = may;
    for (QPushButton* b : m_changers)
        b->setEnabled(may);
}

void BillMoneyList::showBill(const QString& billNo, double due)
{
    m_billNo = billNo;
    m_dueAmount = due;
    reload(-1);
}

void BillMoneyList::reload(int currentId)
{
    try {
        m_grid->model()->setQuery(qv::programDb(), listSql(), {m_billNo});
    } catch (const qv::db::DbError& e) {
        qv::reportError(m_setup.log, this, m_setup.readFailure, e);
    }
    // An id of -1 asks for the first row. The range test below then covers the empty list, where
    // row 0 does not exist.
    const int row = currentId >= 0 ? m_grid->model()->findRow(currentId) : 0;
    if (row >= 0 && row < m_grid->model()->rowCount())
        m_grid->setCurrentRow(row);
    showAmounts();
}

void BillMoneyList::showAmounts()
{
    const QVariantList sums = m_grid->model()->sums({m_setup.moneyField});
    // The sum comes from the rows the grid holds, so this must run after the query. With 100 due
    // and rows of 30 and 45.5, done is 75.5 and 24.5 stays open; rows of 120 in all give -20.
    // billAmountText rounds the difference again, since subtracting doubles can leave stray
    // digits.
    const double done = qv::money::SSWR(sums.isEmpty() ? 0.0 : sums.first().toDouble());
    m_due->setText(m_setup.dueText + billAmountText(m_dueAmount));
    m_open->setText(m_setup.openText + billAmountText(m_dueAmount - done));
}

int BillMoneyList::currentId() const
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_grid->model()->rowCount())
        return -1;
    return m_grid->model()->value(row, m_setup.keyField).toInt();
}

void BillMoneyList::BB_addClick()
{
    if (!m_mayChange)
        return;
    const std::optional<int> id = addRow();
    if (!id)
        return;
    m_changed = true;
    reload(*id);
}

void BillMoneyList::BB_editClick()
{
    // The tests run left to right, so the editor opens only when changes are allowed and a row is
    // current. The id is kept for the reload, as an edited date can move the row to another place.
    const int id = currentId();
    if (!m_mayChange || id < 0 || !editRow(id))
        return;
    m_changed = true;
    reload(id);
}

void BillMoneyList::BB_deleteClick()
{
    const int id = currentId();
    if (!m_mayChange || id < 0)
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    m_changed = true;
    try {
        deleteRow(id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(m_setup.log, this, QString(), e);
    }
    // The list is read again after a failed delete too. The old id is not passed on, so the first
    // row becomes current.
    reload(-1);
}

// QDialog ends accept, reject and closing here. Ignoring r makes the result depend on m_changed
// alone, so closing the window after a saved edit still gives Accepted.
void BillMoneyList::done(int r)
{
    Q_UNUSED(r);
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace qv::ui
