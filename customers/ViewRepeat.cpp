/*
 * A dialog that lists customers sharing a mobile number, name, telephone or e-mail, and lets the
 * user delete, open or move them. Choosing a radio button runs showKind, which loads that kind's
 * statement into the grid; after a deletion the grid is loaded from a fixed list of ids instead. A
 * change watch reloads the rows when customers are saved elsewhere. Loads end in countRows, which
 * refreshes the count and the menu. Deleting, saving and moving set m_result, and done hands it to
 * the caller however the dialog is closed.
 */
#include "ViewRepeat.h"

#include "Changes.h"
#include "CustomerSideLists.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {

// The constructor turns these rows into grid columns in array order; field names the query column
// that is shown.
struct RepeatGridColumn {
    const char16_t* caption;
    const char16_t* field;
};
const RepeatGridColumn kRepeatGridColumns[] = {
    {u"省份", u"CustomProvince"},  {u"城市", u"CustomCity"},        {u"姓名", u"CustomName"},
    {u"性别", u"CustomSex"},       {u"年龄", u"CustomAge"},         {u"客户编号", u"CustomNo"},
    {u"公司名称", u"CustomCompany"}, {u"所在部门", u"CustomPart"},   {u"职务", u"CustomPosition"},
    {u"客户类型", u"customType"},  {u"手机号码", u"mobileNo"},      {u"联系电话", u"ContactTel"},
    {u"登记日期", u"curDate"},     {u"E-mail", u"ContactEmail"},    {u"公司地址", u"CompanyAddress"},
    {u"备注", u"CustomMemo"},      {u"最后交流日期", u"AlarmDate"}, {u"入会开始日期", u"beginDate"},
    {u"入会结束日期", u"endDate"}, {u"费用", u"fee"},               {u"客户生日", u"CustomBirth"},
    {u"身份证号码", u"PersonId"},  {u"OICQ", u"userDefField1"},     {u"MSN", u"userDefField2"},
    {u"电话区号", u"userDefField3"}, {u"网址", u"customweb"},       {u"公司传真", u"contactFax"},
    {u"归属业务员", u"CustomWork"}, {u"邮政编码", u"postCode"},     {u"号码类型", u"MobileType"},
};

struct RepeatKindButton {
    RepeatKind kind;
    const char* name;
    const char16_t* caption;
};
// The names become object names, and the constructor finds the first button again by "RB_mobile";
// renaming it here alone would make that search return null.
const RepeatKindButton kRepeatKindButtons[] = {
    {RepeatKind::Mobile, "RB_mobile", u"手机号码重复"},
    {RepeatKind::NameAndTel, "RB_nameTel", u"姓名和联系电话同时重复"},
    {RepeatKind::Name, "RB_name", u"姓名重复"},
    {RepeatKind::Tel, "RB_tel", u"联系电话重复"},
    {RepeatKind::Email, "RB_email", u"电子邮件重复"},
};

} // namespace

// Plain pointers that own nothing: the widgets, the menu and its actions belong to the dialog's Qt
// object tree.
struct TFViewRepeat::Controls {
    qv::grid::GridView* m_grid = nullptr; // DBGrid1
    QLabel* LB_count = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_close = nullptr;
    QMenu* PM_grid = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_view = nullptr;
    QAction* N_moveAll = nullptr;
};

TFViewRepeat::TFViewRepeat(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FViewRepeat"_s);
    setWindowTitle(u"重复记录列表"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1000, 620);

    auto* kinds = new QHBoxLayout;
    for (const RepeatKindButton& k : kRepeatKindButtons) {
        auto* rb = make<QRadioButton>(this, k.name, QString::fromUtf16(k.caption));
        kinds->addWidget(rb);
        const RepeatKind kind = k.kind;
        // A change of choice fires toggled twice, once for the button switched off and once for
        // the one switched on; testing on keeps the list from being loaded twice.
        connect(rb, &QRadioButton::toggled, this, [this, kind](bool on) {
            if (on)
                showKind(kind);
        });
    }
    kinds->addStretch();
    kinds->addWidget(new QLabel(u"记录数"_s, this));
    d->LB_count = make<QLabel>(this, "LB_count", u"0"_s);
    kinds->addWidget(d->LB_count);

    d->m_grid = new qv::grid::GridView(this, "DBGrid1");
    QList<qv::grid::Column> cols;
    for (const RepeatGridColumn& c : kRepeatGridColumns) {
        qv::grid::Column col;
        col.caption = QString::fromUtf16(c.caption);
        col.field = QString::fromUtf16(c.field);
        // The width follows the caption: two characters give 2 * 14 + 24 = 52, six give 108.
        // Mobile number, name and e-mail hold values longer than their captions and get a fixed
        // 110 below.
        col.width = col.caption.size() * 14 + 24;
        if (col.field == u"fee"_s) {
            col.decimals = 2;
            col.align = Qt::AlignRight | Qt::AlignVCenter;
        }
        if (col.field == u"mobileNo"_s || col.field == u"CustomName"_s || col.field == u"ContactEmail"_s)
            col.width = 110;
        cols.append(col);
    }
    model()->setColumns(cols);
    // CustomId is not a visible column, yet viewing, deleting and moving read it from the row, so
    // a statement set on this model has to return it.
    model()->setKeyField(u"CustomId"_s);
    d->m_grid->applyColumns();
    d->m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(d->m_grid, &qv::grid::GridView::rowDoubleClicked, this, [this](int) { viewClick(); });

    d->PM_grid = new QMenu(this);
    d->PM_grid->setObjectName(u"PM_grid"_s);
    d->N_delete = qv::ui::action(d->PM_grid, "N_delete", u"删除所选(&D)"_s, this, &TFViewRepeat::deleteClick);
    d->N_view = qv::ui::action(d->PM_grid, "N_view", u"查看客户资料(&V)"_s, this, &TFViewRepeat::viewClick);
    d->PM_grid->addSeparator();
    d->N_moveAll = qv::ui::action(d->PM_grid, "N_moveAll", u"全部转到其它目录(&M)"_s, this, &TFViewRepeat::moveAllClick);
    connect(d->PM_grid, &QMenu::aboutToShow, this, &TFViewRepeat::updateMenu);
    // For a scroll area the position arrives in the viewport's coordinates, so it is mapped
    // through the viewport and not through the view, whose header would shift it.
    connect(d->m_grid->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->PM_grid->popup(d->m_grid->view()->viewport()->mapToGlobal(p)); });

    auto* hint1 = make<QLabel>(this, "LB_hint1",
                               u"特别说明：上图列表为所有的重复的记录，包括原记录，请检查后删除多余的，不要全部删除。"_s);
    hint1->setStyleSheet(u"color: rgb(255,0,0);"_s);
    auto* hint2 = make<QLabel>(this, "LB_hint2",
                               u"小技巧：按住CTRL键然后鼠标点客户，可以非连续选中客户。鼠标拖动标题可以排列标题顺序。"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // Push buttons in a QDialog are auto-default, so Enter could otherwise trigger the deletion.
    for (QPushButton* p : {d->BB_delete, d->BB_close})
        p->setAutoDefault(false);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFViewRepeat::deleteClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    auto* hints = new QVBoxLayout;
    hints->addWidget(hint1);
    hints->addWidget(hint2);
    bottom->addLayout(hints, 1);
    bottom->addWidget(d->BB_delete);
    bottom->addWidget(d->BB_close);

    auto* v = new QVBoxLayout(this);
    v->addLayout(kinds);
    v->addWidget(d->m_grid, 1);
    v->addLayout(bottom);

    // deleting customers is the right L1 refuses
    if (qv::rightRefused(u"L1"_s)) {
        d->BB_delete->setEnabled(false);
        d->BB_delete->setToolTip(u"没有删除客户的权限"_s);
    }
    // Checking the button fires toggled and so loads the first list. It must come after the grid,
    // the count label and the menu actions exist, because showKind uses them through countRows and
    // updateMenu.
    findChild<QRadioButton*>(u"RB_mobile"_s)->setChecked(true);
    updateMenu();
    // customers saved anywhere show here, the current one kept
    m_changes = new qv::ChangeWatch(this, {qv::Entity::Customer}, [this](const qv::ChangeBatch&) {
        // This reload is not started by the user here, so a database error goes to the log without
        // a box; the rows are counted either way.
        try {
            qv::reloadKeepingRow(*d->m_grid);
        } catch (const qv::db::DbError& e) {
            qCWarning(lcCustomers).noquote() << "duplicates:" << e.text();
        }
        countRows();
    });
}

// Defined here, where Controls is complete, because unique_ptr needs the full type to delete it.
TFViewRepeat::~TFViewRepeat() = default;

qv::grid::GridView* TFViewRepeat::grid() const { return d->m_grid; }
qv::grid::SqlPageModel* TFViewRepeat::model() const { return d->m_grid->model(); }

void TFViewRepeat::showKind(RepeatKind kind)
{
    m_kind = kind;
    // The sort keys are handed over before the query, so they are in place when the rows are
    // loaded.
    model()->presetSortKeys(qv::grid::parseSortText(repeatSortText(kind)));
    try {
        model()->setQuery(qv::programDb(), repeatStatement(kind));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法查找重复记录。"_s, e);
    }
    // Also runs after a failed query, so the label and the menu follow what the model then holds.
    countRows();
}

void TFViewRepeat::countRows()
{
    d->LB_count->setText(QString::number(model()->rowCount()));
    updateMenu();
}

void TFViewRepeat::updateMenu()
{
    // The deletion right is asked again on each call, and the menu calls this just before it
    // opens.
    const bool rows = model()->rowCount() > 0;
    d->N_delete->setEnabled(rows && !qv::rightRefused(u"L1"_s));
    d->N_view->setEnabled(rows);
}

// Walks the whole list, not the selection; returning true continues the walk. Reading rows can
// throw DbError, so both callers keep it inside a try block.
QList<int> TFViewRepeat::listedIds() const
{
    QList<int> ids;
    model()->forEachRow([&ids](const qv::grid::Row& r) {
        ids.append(r.value(u"CustomId"_s).toInt());
        return true;
    });
    return ids;
}

void TFViewRepeat::deleteClick()
{
    // The button stays enabled on an empty list, so a missing row is caught here, as is a refused
    // right.
    if ((d->m_grid->currentRow() < 0 && d->m_grid->selectedRows().isEmpty()) || qv::rightRefused(u"L1"_s))
        return;
    if (qv::messageBox(this, u"确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"_s, u"警告"_s, qv::MbIcon::Warning,
                       qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    // A selection takes precedence; the current row is used only when nothing is selected, and the
    // check above then guarantees that it is valid.
    QList<int> rows = d->m_grid->selectedRows();
    if (rows.isEmpty())
        rows.append(d->m_grid->currentRow());
    // Row numbers are turned into customer ids now, since the rows may shift once the deletion
    // reloads the list.
    QList<int> ids;
    for (int r : rows)
        ids.append(model()->value(r, u"CustomId"_s).toInt());
    QList<int> listed;
    try {
        // Taken before the deletion, while the list is still complete; if it fails, nothing has
        // been deleted yet.
        listed = listedIds();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法删除。"_s, e);
        return;
    }
    const auto done = deleteCustomersReported(this, ids);
    if (!done)
        return;
    // the list keeps what it showed, less the deleted rows, until a kind is chosen again
    for (int id : done->deleted)
        listed.removeAll(id);
    try {
        // Running the duplicate statement again would hide the survivors: if 5 and 9 share a
        // number and 9 is deleted, 5 is no longer a duplicate. The id list still shows 5. A
        // failure here is only logged, because the deletion itself has gone through and the result
        // still has to be Accepted.
        model()->setQuery(qv::programDb(), idListStatement(), {idListParam(listed)});
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "duplicates:" << e.text();
    }
    m_result = QDialog::Accepted;
    countRows();
}

void TFViewRepeat::viewClick()
{
    const int row = d->m_grid->currentRow();
    if (row < 0)
        return;
    const int id = model()->value(row, u"CustomId"_s).toInt();
    // Closing the editor without saving leaves m_result as it was, so an earlier change is not
    // forgotten.
    if (qv::openWindow(qv::OpenCustomerEditor{.customId = id, .caption = u"编辑客户资料"_s}, nullptr).saved)
        m_result = QDialog::Accepted;
    m_changes->flush(); // a save shows through its change notice, before the user sees the list again
}

void TFViewRepeat::moveAllClick()
{
    // Moves the whole list, whatever is selected, and asks for the target directory first.
    const auto node = qv::openWindow(qv::OpenMoveToDirectory{}, this);
    if (!node)
        return; // closed without a choice
    if (*node <= 0) {
        qv::showMessage(u"error 000"_s, this);
        return;
    }
    int moved = 0;
    try {
        // Listing the ids and moving them share one try block, so an error in either ends with the
        // same box and leaves m_result unchanged.
        moved = moveCustomers(qv::programDb(), listedIds(), *node);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法移动。"_s, e);
        return;
    }
    if (model()->rowCount() > 0)
        d->m_grid->setCurrentRow(0, false);
    qv::hintInfo(u"操作完成。\n\r\n\r共移动了"_s + QString::number(moved) + u"条记录。"_s, this);
    m_result = QDialog::Accepted;
}

// The argument is dropped on purpose: the close button and Escape arrive as Rejected, but the
// caller has to learn whether customers were deleted, saved or moved.
void TFViewRepeat::done(int) { QDialog::done(m_result); }
