/*
 * Shows the queue of envelopes kept in the database and prints it through the envelope template.
 * The grid is just a view of that queue: adding, deleting and clearing change the stored rows, and
 * refreshList() then reads them again, as it does when a change notice for customers, envelopes or
 * directories arrives. Printing reads the queue itself, turns each row into form values with the
 * chosen salutation and hands them over as one job. Closing the dialog empties the queue.
 */
#include "PrintCover.h"

#include "Changes.h"
#include "Db.h"
#include "EnvelopeQueue.h"
#include "FormEditor.h"
#include "KeptRow.h"
#include "GridKit.h"
#include "MsgBox.h"
#include "Openings.h"
#include "PrintForm.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using qv::ui::make;

namespace {
const QString kEnvelopeEditInfo =
    u"如果您打印的信封各项内容的位置没有对齐，或者需要在\r\n信封上添加其它内容，可以使用该功能。\r\n\r\n"
    u"在打开的该快信封模板中，可设置信封尺寸，移动需要调\r\n整的文本框的位置，添加文本内容等。操作完成后保存退\r\n出即可生效。"_s;
} // namespace

struct TFPrintCover::Controls {
    qv::grid::GridView* DBG_cover = nullptr;
    QComboBox* CB_chType = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_test = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_close = nullptr;
    QMenu* PM_list = nullptr;
    QLabel* LB_count = nullptr;
    // Set by the first done(), so that a second call does not empty the queue again.
    bool cleared = false;
};

TFPrintCover::TFPrintCover(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FPrintCover"_s);
    setWindowTitle(u"打印信封"_s);
    resize(900, 520);

    auto* top = new QHBoxLayout;
    top->addWidget(make<QLabel>(this, "lblChType", u"称呼类型："_s));
    d->CB_chType = make<QComboBox>(this, "CB_chType");
    d->CB_chType->addItems(qv::finance::salutationChoices());
    // Preselects the entry that salutation() maps to Position. The order of salutationChoices()
    // and the indexes tested there must stay in step.
    d->CB_chType->setCurrentIndex(1); // "职位"
    top->addWidget(d->CB_chType);
    top->addSpacing(16);
    d->BB_print = make<QPushButton>(this, "BB_print", u"开始打印信封"_s);
    d->BB_test = make<QPushButton>(this, "BB_test", u"打印测试信封"_s);
    d->BB_add = make<QPushButton>(this, "BB_add", u"添加单位(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改信封模板"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    for (QPushButton* b : {d->BB_print, d->BB_test, d->BB_add, d->BB_edit})
        top->addWidget(b);
    top->addStretch();
    top->addWidget(d->BB_close);

    d->DBG_cover = new qv::grid::GridView(this, "DBG_cover");
    auto* m = d->DBG_cover->model();
    m->setColumns({{u"NodeName"_s, u"类别"_s, 90},
                   {u"CustomName"_s, u"姓名"_s, 80},
                   {u"CustomSex"_s, u"性别"_s, 40},
                   {u"CustomPosition"_s, u"职位"_s, 70},
                   {u"CustomCompany"_s, u"公司名称"_s, 150},
                   {u"CompanyAddress"_s, u"公司地址"_s, 180},
                   {u"postCode"_s, u"邮政编码"_s, 60},
                   {u"CustomPart"_s, u"部门"_s, 60},
                   {u"customType"_s, u"客户类型"_s, 60},
                   {u"mobileNo"_s, u"手机"_s, 95},
                   {u"ContactTel"_s, u"电话"_s, 95}});
    // The queue id is not among the shown columns, but N_deleteClick reads it from the row, so the
    // query has to deliver it.
    m->setKeyField(u"PrintCoverTempID"_s);
    m->presetSortKeys({{u"PrintCoverTempID"_s, false}});
    // Rows whose address counts as blank are written in red, so they can be found before printing;
    // the others keep the default style.
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        if (qv::finance::isBlankAddress(r.value(u"CompanyAddress"_s).toString()))
            s.text = Qt::red;
        return s;
    });

    d->PM_list = new QMenu(this);
    d->PM_list->setObjectName(u"PM_list"_s);
    qv::ui::action(d->PM_list, "N_add", u"增加(&A)"_s, this, &TFPrintCover::BB_addClick);
    qv::ui::action(d->PM_list, "N_delete", u"删除(&D)"_s, this, &TFPrintCover::N_deleteClick);
    qv::ui::action(d->PM_list, "N_clearInvalid", u"清除无效地址"_s, this, &TFPrintCover::N_clearInvalidClick);
    d->DBG_cover->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in viewport coordinates. Mapping it from the view itself
    // would shift the menu by the size of the headers.
    connect(d->DBG_cover->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->PM_list->popup(d->DBG_cover->view()->viewport()->mapToGlobal(p)); });

    d->LB_count = make<QLabel>(this, "LB_count");
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(d->DBG_cover, 1);
    lay->addWidget(d->LB_count);

    // Enter in a box takes the box; it prints nothing
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // The lambdas fix the argument. Connected directly, the button's checked flag would arrive as
    // testOnly.
    connect(d->BB_print, &QPushButton::clicked, this, [this] { printEnvelopes(false); });
    connect(d->BB_test, &QPushButton::clicked, this, [this] { printEnvelopes(true); });
    connect(d->BB_add, &QPushButton::clicked, this, &TFPrintCover::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFPrintCover::BB_editClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);

    refreshList();
    // customers queued or taken off the queue, or changed, or their directory renamed,
    // anywhere: the list shows them
    new qv::ChangeWatch(this, {qv::Entity::Customer, qv::Entity::Envelope, qv::Entity::Directory},
                        [this](const qv::ChangeBatch&) {
                            qv::reloadKeepingRow(*d->DBG_cover, [this] { refreshList(); });
                        });
}

TFPrintCover::~TFPrintCover() = default;

void TFPrintCover::refreshList()
{
    auto* m = d->DBG_cover->model();
    try {
        // An empty statement marks the first call, which sets the query and then applies the
        // columns. Later calls run the same query again and leave the columns alone.
        if (m->sql().isEmpty()) {
            m->setQuery(qv::programDb(), qv::finance::envelopeListSql());
            d->DBG_cover->applyColumns();
        } else
            m->reload();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法读取信封列表。"_s, e);
    }
    // Stands after the catch, so the count matches the rows the model holds even when the read
    // failed.
    d->LB_count->setText(u"共 %1 个信封"_s.arg(m->rowCount()));
}

// Maps the box's position, not its text. The default branch takes index 1 and also -1, when
// nothing is selected, so Position is the fallback.
qv::finance::Salutation TFPrintCover::salutation() const
{
    switch (d->CB_chType->currentIndex()) {
    case 0: return qv::finance::Salutation::None;
    case 2: return qv::finance::Salutation::MissOrMister;
    default: return qv::finance::Salutation::Position;
    }
}

// Gives 0 whenever it stops early: queue unreadable, queue empty, template missing or print error.
// Otherwise the result is the count from printForm.
int TFPrintCover::printEnvelopes(bool testOnly)
{
    std::vector<qv::finance::EnvelopeRow> rows;
    try {
        // Reads the stored queue rather than the grid, so the job does not depend on how fresh the
        // list is.
        rows = qv::finance::readEnvelopeQueue(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法读取信封列表。"_s, e);
        return 0;
    }
    if (rows.empty()) {
        qv::hintWarning(u"请添加客户！"_s, this);
        return 0;
    }
    const QString path = qv::finance::envelopeTemplatePath();
    if (!qv::print::templateExists(path)) {
        qv::hintError(u"不存在信封模板文件！"_s, this);
        return 0;
    }
    std::vector<qv::print::FormValues> records;
    // Read once before the loop, so the whole job uses one form of address.
    const auto kind = salutation();
    for (const auto& r : rows)
        records.push_back(qv::finance::envelopeValues(r, kind));
    // Override cursors stack up, so each way out below has to restore this one exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int printed = 0;
    try {
        const qv::print::PrintTemplate form = qv::print::loadForm(path);
        // The full list is passed for a test as well; limiting it to one envelope is left to
        // printForm.
        printed = qv::print::printForm(form, records, testOnly, this);
    } catch (const qv::print::PrintError& e) {
        // Restored before the warning, or the message box would appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        qv::hintWarning(qv::print::printerFailureText() + e.text(), this);
        return 0;
    }
    QApplication::restoreOverrideCursor();
    return printed;
}

void TFPrintCover::BB_addClick()
{
    qv::openWindow(qv::OpenCustomerList{.picker = qv::OpenCustomerList::Picker::Cover, .printCover = true}, this);
    refreshList();
}

// Works on the current row and does nothing when there is none. The row is removed by its id, so
// the sort order of the grid does not matter.
void TFPrintCover::N_deleteClick()
{
    const int row = d->DBG_cover->currentRow();
    if (row < 0)
        return;
    try {
        qv::envelopes::removeFromQueue(qv::programDb(),
                                       d->DBG_cover->model()->value(row, u"PrintCoverTempID"_s).toLongLong());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法删除。"_s, e);
    }
    // Runs after a failure too, so the list shows what is really stored.
    refreshList();
}

void TFPrintCover::N_clearInvalidClick()
{
    try {
        // Acts on the whole queue, whatever row is selected.
        qv::envelopes::removeBlankAddresses(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法删除。"_s, e);
    }
    refreshList();
}

void TFPrintCover::BB_editClick()
{
    qv::print::editForm(this, qv::finance::envelopeTemplatePath(), kEnvelopeEditInfo);
}

// QDialog leads accept, reject, Esc and the window's close button through done(), so overriding
// this one method covers these ways of closing.
void TFPrintCover::done(int r)
{
    // the queue lives only while the window is open
    if (!d->cleared) {
        // Set before the attempt, so a failed clearing is not tried again.
        d->cleared = true;
        try {
            qv::envelopes::clearQueue(qv::programDb());
        } catch (const qv::db::DbError& e) {
            // A failure is just logged, because it must not keep the window from closing.
            qCWarning(lcFinance).noquote() << "envelope queue not emptied:" << e.text();
        }
    }
    // Comes last, so the attempt to empty the queue is over before the dialog hides and its opener
    // goes on.
    QDialog::done(r);
}
