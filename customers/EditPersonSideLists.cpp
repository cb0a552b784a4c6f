/*
 * Fills the tabs of the customer editor with contact records, special reminders, memos, sale lines
 * and same-company contacts, and wires the editor's buttons and clickable labels. A tab's controls
 * are made when it is first shown; until then m_rows keeps a row count for its caption. openLists
 * and closeLists switch m_listsOpen, which the refresh methods test before they read. Windows
 * opened from here change the stored data, so the lists are read again afterwards and
 * updateCaptions then writes the new counts. buildPages must run before the lists are opened.
 */
#include "EditPersonSideLists.h"
#include "FinanceOpenings.h"
#include "SalesOpenings.h"
#include "SmsOpenings.h"
#include "FileChooser.h"
#include "ProgramDb.h"

#include "Browser.h"

#include "Clock.h"
#include "ComboKit.h"
#include "CustomerRecord.h"
#include "CustomerSideLists.h"
#include "Changes.h"
#include "Db.h"
#include "EditPerson_p.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "BangShow.h"
#include "DialServices.h"
#include "PhoneAppDial.h"
#include "AppPaths.h"
#include "Report.h"
#include "UnitDM.h"
#include "UserSettings.h"
#include "WindowKit.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using qv::grid::Column;
using qv::grid::GridView;

namespace {




QPushButton* button(QWidget* page, const char* name, const QString& caption)
{
    auto* b = qv::ui::make<QPushButton>(page, name, caption);
    // Push buttons in a QDialog are auto-default, so Enter in a text box could press one of them.
    // Turning that off keeps Enter for the field.
    b->setAutoDefault(false);
    return b;
}

void applySort(GridView* g, const QString& order)
{
    g->model()->presetSortKeys(qv::grid::parseSortText(order));
}

// The key field and the sort order are set before the query, so they are in place for the rows it
// brings. A failed read leaves as a DbError, which the callers catch, not as a false result.
bool setSideQuery(GridView* g, const qv::customers::SideQuery& q)
{
    g->model()->setKeyField(q.keyField);
    applySort(g, q.order);
    g->model()->setQuery(qv::programDb(), q.sql, q.params);
    return true;
}

// The rows of a page's list before the page is made, counted as its grid counts them.
int countRows(const qv::customers::SideQuery& q)
{
    return qv::grid::countRows(qv::programDb(), q.sql, q.params);
}

// Object names indexed by History value, then by add, edit and delete. The row order must follow
// the page order, as historyPage uses the same index for its grids and captions.
const char* const kHistoryNames[3][3] = {
    {"BB_addHis", "BB_editHis", "BB_delHis"},
    {"BB_addNotice", "BB_editNotice", "BB_delNotice"},
    {"BB_addRemark", "BB_editRemark", "BB_delRemark"},
};

// A special reminder or memo in its editor (modal); true when one was saved.
bool openReminderOrMemo(bool notice, std::optional<qint64> historyId, int customId, const QString& caption,
                        QWidget* parent)
{
    // An empty historyId stands for a new entry, as addHistory passes it; editHistory passes the
    // id of the row.
    if (notice)
        return qv::openWindow(qv::OpenSpecialReminder{.historyId = historyId, .customId = customId, .caption = caption},
                              parent);
    return qv::openWindow(qv::OpenMemo{.historyId = historyId, .customId = customId, .caption = caption}, parent);
}

} // namespace


// Being a child of the editor, this object is destroyed with it, so m_editor is valid in every
// method here.
TEditPersonSideLists::TEditPersonSideLists(TFEditPerson* editor) : QObject(editor), m_editor(editor)
{
    setObjectName(u"sideLists"_s);
}

// ---- the pages ----

void TEditPersonSideLists::buildPages(QTabWidget* pgcOther, int shown)
{
    // updateCaptions does nothing while this is null, so a call made before the tabs exist does no
    // harm.
    m_tabs = pgcOther;
    // The position is the page index used everywhere: the first three are also History values,
    // followed by kSalePage and kSamePage. Moving a name means moving the other tables too.
    static const char* const pages[kPages] = {"tsHistory", "tsNotice", "tsRemark", "tsSale", "tsSame"};
    for (int i = 0; i < kPages; ++i) {
        m_pages[i] = qv::ui::make<QWidget>(m_editor, pages[i]);
        pgcOther->addTab(m_pages[i], QString());
    }
    // a page's list and buttons are made when the page is first shown: the editor
    // opens on one of them
    if (shown >= 0 && shown < kPages)
        pgcOther->setCurrentIndex(shown);
    // The opening page is built by hand because the signal is connected only on the next line.
    // From then on each page is built when it becomes current.
    buildPage(pgcOther->currentIndex());
    connect(pgcOther, &QTabWidget::currentChanged, this, &TEditPersonSideLists::buildPage);
    // Starts with no customer: empty lists, disabled buttons and counts of 0 until openLists is
    // called.
    closeLists();
}

void TEditPersonSideLists::buildPage(int index)
{
    // Ignores index -1, which a tab widget gives when it has no page, and pages already built, so
    // controls and connections are made once.
    if (index < 0 || index >= kPages || m_built[index])
        return;
    // Set before the page is opened below, because openPage looks at it to choose between reading
    // into the grid and only counting rows.
    m_built[index] = true;
    if (index < 3)
        historyPage(History(index), m_pages[index]);
    else if (index == kSalePage)
        salePage(m_pages[index]);
    else
        samePage(m_pages[index]);
    // made on a page already shown: its controls are shown with it
    if (m_pages[index]->isVisible())
        for (QWidget* c : m_pages[index]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!c->testAttribute(Qt::WA_WState_ExplicitShowHide))
                c->show();
    // the page shows what the others would: the customer's list, or none
    try {
        // A page first shown after the customer was opened must catch up now, since until this
        // moment it had only a count.
        if (m_listsOpen)
            openPage(index);
        else
            closePage(index);
    } catch (const qv::db::DbError& e) {
        // The page stays built after a failed read; its list is tried again by the next refresh
        // rather than by showing the tab again.
        qv::reportError(lcCustomers, m_editor, u"无法打开客户的记录。"_s, e);
    }
    updateCaptions();
}

// Makes the grid and the three buttons of one history page. All three kinds share the layout and
// differ in columns, captions and object names, each picked by kind.
void TEditPersonSideLists::historyPage(History kind, QWidget* page)
{
    static const char* const grids[3] = {"DBG_slave", "DBG_notice", "DBG_remark"};
    static const QStringList captions[3] = {
        {u"添加跟踪记录"_s, u"修改跟踪记录"_s, u"删除跟踪记录"_s},
        {u"添加特别提醒"_s, u"修改特别提醒"_s, u"删除特别提醒"_s},
        {u"添加备忘记事"_s, u"修改备忘记事"_s, u"删除备忘记事"_s},
    };
    const int k = int(kind);
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(2, 2, 2, 2);
    auto* grid = new GridView(page, grids[k]);
    QList<Column> cols;
    if (kind == History::Contact)
        cols = {{u"recTime"_s, u"记录时间"_s, 140},   {u"whoDo"_s, u"经办人"_s, 60},
                {u"recSubject"_s, u"记录摘要"_s, 140}, {u"howDo"_s, u"处理意见"_s, 120},
                {u"isDone"_s, u"已处理"_s, 50},       {u"nextTime"_s, u"下次联系时间"_s, 110},
                {u"NextContent"_s, u"下次联系内容"_s, 120}, {u"recNo"_s, u"记录编号"_s, 70}};
    else if (kind == History::Notice)
        cols = {{u"whoDo"_s, u"提醒类型"_s, 90},
                {u"nextTime"_s, u"公历日期"_s, 100},
                {u"howDo"_s, u"提前几天提醒"_s, 90},
                {u"recSubject"_s, u"提醒摘要"_s, 160},
                {u"recContent"_s, u"提醒内容"_s, 200}};
    else
        cols = {{u"recTime"_s, u"日期"_s, 100},
                {u"recSubject"_s, u"摘要"_s, 160},
                {u"recContent"_s, u"备注"_s, 220},
                {u"NextContent"_s, u"文件"_s, 160}};
    grid->model()->setColumns(cols);
    grid->applyColumns();
    // Only isDone gets its own text: 0 shows 否 and any other number 是. Returning nullopt leaves
    // the other columns to the grid's normal display.
    if (kind == History::Contact)
        grid->model()->setDisplayHook([](const qv::grid::Row& r, const Column& c) -> std::optional<QString> {
            if (c.field == u"isDone"_s)
                return r.value(c.field).toInt() != 0 ? u"是"_s : u"否"_s;
            return std::nullopt;
        });
    h->addWidget(grid, 1);
    (kind == History::Contact ? DBG_slave : kind == History::Notice ? DBG_notice : DBG_remark) = grid;

    auto* v = new QVBoxLayout;
    // The index means add, edit, delete, in the same order as kHistoryNames, the captions and the
    // connections below.
    for (int i = 0; i < 3; ++i) {
        m_history[k][i] = button(page, kHistoryNames[k][i], captions[k].at(i));
        v->addWidget(m_history[k][i]);
    }
    v->addStretch(1);
    h->addLayout(v);
    connect(m_history[k][0], &QPushButton::clicked, this, [this, kind] { addHistory(kind); });
    connect(m_history[k][1], &QPushButton::clicked, this, [this, kind] { editHistory(kind); });
    connect(m_history[k][2], &QPushButton::clicked, this, [this, kind] { deleteHistory(kind); });
    // A double click follows the edit button, so it does nothing while the list is closed or the
    // contact records are locked.
    connect(grid, &GridView::rowDoubleClicked, this, [this, kind] {
        if (m_history[int(kind)][1]->isEnabled())
            editHistory(kind);
    });
}

// Makes the sale page: a search bar above a grid. The button, Enter in the goods number and a
// change of goods name all lead to searchSales.
void TEditPersonSideLists::salePage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    CB_goodsName = qv::ui::make<QComboBox>(page, "CB_goodsName");
    qv::ui::makeEditable(CB_goodsName);
    CB_goodsName->setMinimumWidth(160);
    E_goodsNo = qv::ui::make<QLineEdit>(page, "E_goodsNo");
    BB_goodsSearch = button(page, "BB_goodsSearch", u"快速查找(&F)"_s);
    bar->addWidget(qv::ui::make<QLabel>(page, "lblGoodsName", u"产品名称"_s));
    bar->addWidget(CB_goodsName);
    bar->addWidget(qv::ui::make<QLabel>(page, "lblGoodsNo", u"货号"_s));
    bar->addWidget(E_goodsNo);
    bar->addWidget(BB_goodsSearch);
    bar->addStretch(1);
    v->addLayout(bar);

    DBG_saleList = new GridView(page, "DBG_saleList");
    // Shared shape of the numeric columns: 80 wide, right-aligned and with two decimals, so 12.5
    // is shown as 12.50.
    auto number = [](const char16_t* f, const char16_t* t) {
        Column c{QString::fromUtf16(f), QString::fromUtf16(t), 80};
        c.align = Qt::AlignRight | Qt::AlignVCenter;
        c.decimals = 2;
        return c;
    };
    DBG_saleList->model()->setColumns({{u"SaleDate"_s, u"销售日期"_s, 130},
                                       {u"GoodsNo"_s, u"货号"_s, 80},
                                       {u"GoodsName"_s, u"产品名称"_s, 140},
                                       {u"GoodsSpec"_s, u"规格型号"_s, 90},
                                       number(u"SaleSlaveAmount", u"销售数量"),
                                       number(u"SaleSlavePrice", u"销售价格"),
                                       number(u"SaleSlaveDisCount", u"折扣"),
                                       number(u"SaleSlaveMoney", u"销售金额"),
                                       {u"SendDate"_s, u"付款日期"_s, 100}});
    DBG_saleList->applyColumns();
    DBG_saleList->setFooterFields({u"SaleSlaveAmount"_s, u"SaleSlaveMoney"_s});
    // a sale not paid yet is drawn in red
    DBG_saleList->model()->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        const QVariant paid = r.value(u"SendDate"_s);
        // A null date and a blank text both count as not paid, so a field holding only spaces is
        // drawn in red as well.
        if (paid.isNull() || paid.toString().trimmed().isEmpty())
            s.text = Qt::red;
        return s;
    });
    v->addWidget(DBG_saleList, 1);

    connect(BB_goodsSearch, &QPushButton::clicked, this, &TEditPersonSideLists::searchSales);
    connect(E_goodsNo, &QLineEdit::returnPressed, this, &TEditPersonSideLists::searchSales);
    qv::ui::onValueChanged(CB_goodsName, this, [this] { searchSales(); });
}

void TEditPersonSideLists::samePage(QWidget* page)
{
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(2, 2, 2, 2);
    DBG_same = new GridView(page, "DBG_same");
    DBG_same->model()->setColumns({{u"CustomName"_s, u"姓名"_s, 80},
                                   {u"CustomSex"_s, u"性别"_s, 40},
                                   {u"CustomAge"_s, u"年龄"_s, 40},
                                   {u"CustomPosition"_s, u"职务"_s, 80},
                                   {u"CustomPart"_s, u"部门"_s, 80},
                                   {u"customType"_s, u"客户类型"_s, 70},
                                   {u"mobileNo"_s, u"手机号码"_s, 100},
                                   {u"ContactTel"_s, u"联系电话"_s, 110},
                                   {u"ContactEmail"_s, u"电子邮件"_s, 140}});
    DBG_same->applyColumns();
    h->addWidget(DBG_same, 1);
    auto* v = new QVBoxLayout;
    BB_addSame = button(page, "BB_addSame", u"添加联系人"_s);
    BB_editSame = button(page, "BB_editSame", u"修改联系人"_s);
    BB_delSame = button(page, "BB_delSame", u"删除联系人"_s);
    for (QPushButton* b : {BB_addSame, BB_editSame, BB_delSame})
        v->addWidget(b);
    v->addStretch(1);
    h->addLayout(v);
    connect(BB_addSame, &QPushButton::clicked, this, &TEditPersonSideLists::addSameContact);
    connect(BB_editSame, &QPushButton::clicked, this, &TEditPersonSideLists::editSameContact);
    connect(BB_delSame, &QPushButton::clicked, this, &TEditPersonSideLists::deleteSameContacts);
    // A double click opens the contact like the edit button does; editSameContact itself checks
    // that there is a list and a current row.
    connect(DBG_same, &GridView::rowDoubleClicked, this, &TEditPersonSideLists::editSameContact);
}

// Null until the page of that kind is built. Callers test m_built first, or are reached from that
// page's own controls.
GridView* TEditPersonSideLists::gridOf(History kind) const
{
    return kind == History::Contact ? DBG_slave : kind == History::Notice ? DBG_notice : DBG_remark;
}

// ---- opening and closing ----

void TEditPersonSideLists::openLists()
{
    const int id = m_editor->customId();
    // A negative id means a customer not stored yet, who can have no records, so all the pages are
    // closed instead.
    if (id < 0) {
        closeLists();
        return;
    }
    m_listsOpen = true;
    try {
        // The same-company page is left out of the loop: it depends on the company field as well
        // as on the id, and refreshSameCompany reports its own errors.
        for (int i = 0; i < kSamePage; ++i)
            openPage(i);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, m_editor, u"无法打开客户的记录。"_s, e);
    }
    refreshSameCompany();
    updateCaptions();
}

// A page of a stored customer: its list read, its buttons usable. A page not made yet
// counts its rows for its caption.
void TEditPersonSideLists::openPage(int index)
{
    const int id = m_editor->customId();
    if (index == kSamePage) {
        refreshSameCompany();
        return;
    }
    if (index == kSalePage) {
        // Counting is enough for the caption. The full list is read when the user first turns to
        // the page and buildPage comes back here.
        if (!m_built[index]) {
            m_rows[index] = countRows(qv::customers::saleLinesQuery(id));
            return;
        }
        setSideQuery(DBG_saleList, qv::customers::saleLinesQuery(id));
        DBG_saleList->setCurrentRow(0);
        // The goods names offered come from this customer's sales, so they are read again together
        // with the list.
        refillGoodsNames();
        BB_goodsSearch->setEnabled(true);
        return;
    }
    const History kind = History(index);
    openHistory(kind);
    // openHistory has by now stored the count of a page not made yet; such a page has no buttons
    // to enable.
    if (!m_built[index])
        return;
    // A lock set by lockContactRecords outlasts reopening: the contact buttons stay off, while
    // those of reminders and memos are switched on.
    for (QPushButton* b : m_history[index])
        b->setEnabled(!(m_contactsLocked && kind == History::Contact));
}

// A page with no customer's list: empty, its buttons not usable.
void TEditPersonSideLists::closePage(int index)
{
    m_rows[index] = 0;
    // An unbuilt page consists of its count alone, and that was just set to 0.
    if (!m_built[index])
        return;
    if (GridView* g = gridOfPage(index))
        g->model()->clear();
    if (index < 3)
        for (QPushButton* b : m_history[index])
            b->setEnabled(false);
    // These buttons are null until their page is made, and the loop covers both pages at once. The
    // ancestor test picks the ones on this page: closing the sale page touches BB_goodsSearch but
    // none of the contact buttons.
    for (QPushButton* b : {BB_addSame, BB_editSame, BB_delSame, BB_goodsSearch})
        if (b && m_pages[index]->isAncestorOf(b))
            b->setEnabled(false);
    if (index == kSalePage)
        CB_goodsName->clear();
}

qv::customers::SideQuery TEditPersonSideLists::historyQuery(History kind) const
{
    const int id = m_editor->customId();
    return kind == History::Contact  ? qv::customers::contactRecordsQuery(id)
           : kind == History::Notice ? qv::customers::specialRemindersQuery(id)
                                     : qv::customers::memosQuery(id);
}

GridView* TEditPersonSideLists::gridOfPage(int index) const
{
    // Must follow the page order. An entry is null while its page is not built, so callers test
    // either the pointer or m_built.
    GridView* const grids[kPages] = {DBG_slave, DBG_notice, DBG_remark, DBG_saleList, DBG_same};
    return grids[index];
}

void TEditPersonSideLists::lockContactRecords()
{
    // Remembered as well as applied, because the page may not be built yet and openPage would
    // otherwise enable the buttons later.
    m_contactsLocked = true;
    for (QPushButton* b : m_history[int(History::Contact)])
        if (b)
            b->setEnabled(false);
}

// Reads the list of a built page or counts the rows of one not built. The caption is left to the
// caller, who may open several lists first, and errors go to the caller too.
void TEditPersonSideLists::openHistory(History kind)
{
    if (!m_built[int(kind)]) {
        m_rows[int(kind)] = countRows(historyQuery(kind));
        return;
    }
    setSideQuery(gridOf(kind), historyQuery(kind));
}

void TEditPersonSideLists::recordsChanged()
{
    if (!m_listsOpen)
        return;
    for (History kind : {History::Contact, History::Notice, History::Remark}) {
        // The try is inside the loop, so a list that cannot be read does not keep the others from
        // being refreshed. Such an error goes to the log without a message box.
        try {
            if (m_built[int(kind)])
                qv::reloadKeepingRow(*gridOf(kind));
            else
                openHistory(kind); // a page not made yet counts its rows
        } catch (const qv::db::DbError& e) {
            qCWarning(lcCustomers) << "records of customer" << m_editor->customId() << "not read again:" << e.text();
        }
    }
    updateCaptions();
}

void TEditPersonSideLists::salesChanged()
{
    if (!m_listsOpen)
        return;
    try {
        if (m_built[kSalePage]) {
            qv::reloadKeepingRow(*DBG_saleList); // the goods searched stay searched
            refillGoodsNames();
        } else {
            // This count takes no search terms, since the search boxes do not exist before the
            // page is built.
            m_rows[kSalePage] = countRows(qv::customers::saleLinesQuery(m_editor->customId()));
        }
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers) << "sales of customer" << m_editor->customId() << "not read again:" << e.text();
    }
    // The button beside the list carries its own count and sum, read separately from the page, so
    // it is brought up to date even if the list could not be read.
    showSaleCount();
    updateCaptions();
}

void TEditPersonSideLists::customersChanged()
{
    if (!m_listsOpen)
        return;
    if (!m_built[kSamePage] || DBG_same->model()->sql().isEmpty()) {
        refreshSameCompany(); // counted for its caption, or opened now the company has others
        return;
    }
    try {
        qv::reloadKeepingRow(*DBG_same);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers) << "same-company contacts not read again:" << e.text();
    }
    updateCaptions();
}

void TEditPersonSideLists::refillGoodsNames()
{
    // Clearing the box would lose the text being searched for, so it is kept and put back after
    // the new names are in.
    const QString typed = CB_goodsName->currentText();
    CB_goodsName->clear();
    CB_goodsName->addItems(qv::customers::saleGoodsNames(qv::programDb(), m_editor->customId()));
    CB_goodsName->setEditText(typed);
}

void TEditPersonSideLists::closeLists()
{
    // Cleared first, so that a refresh arriving from now on returns without reading anything.
    m_listsOpen = false;
    for (int i = 0; i < kPages; ++i)
        closePage(i);
    updateCaptions();
}

// Reads or counts the other contacts of the company now in the editor's field, saved or not. It is
// called whenever the company may have changed and after another contact's editor closes.
void TEditPersonSideLists::refreshSameCompany()
{
    const QString company = m_editor->d->DBE_company->text();
    // Without a company there is nothing to match, so the list stays empty even for a stored
    // customer.
    const bool open = m_listsOpen && !company.isEmpty();
    try {
        const auto q = qv::customers::sameCompanyQuery(company, m_editor->d->DBE_name->text());
        // Set to 0 before the test, so an unbuilt page whose company was just cleared does not
        // keep its old count. A built page takes its number from the grid.
        m_rows[kSamePage] = 0;
        if (!m_built[kSamePage]) {
            if (open)
                m_rows[kSamePage] = countRows(q);
        } else if (open) {
            setSideQuery(DBG_same, q);
        } else {
            DBG_same->model()->clear();
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, m_editor, u"无法打开同单位联系人。"_s, e);
    }
    // The buttons set below do not exist until the page is made; buildPage leads back here for
    // them.
    if (!m_built[kSamePage]) {
        updateCaptions();
        return;
    }
    // Adding needs only an open customer: addSameContact asks for a missing company itself.
    // Editing and deleting need a list to choose from.
    BB_addSame->setEnabled(m_listsOpen);
    BB_editSame->setEnabled(open);
    // The right L1 governs deleting customers. The tooltip set next tells a user without it why
    // the button is off, and is empty otherwise.
    BB_delSame->setEnabled(open && !qv::rightRefused(u"L1"_s));
    BB_delSame->setToolTip(qv::rightRefused(u"L1"_s) ? u"禁止删除客户资料"_s : QString());
    updateCaptions();
}

void TEditPersonSideLists::updateCaptions()
{
    if (!m_tabs)
        return;
    static const char16_t* const texts[5] = {u"客户跟踪(%1)", u"特别提醒(%1)", u"备忘记事(%1)", u"销售明细(%1)",
                                             u"同单位联系人(%1)"};
    // Also bounded by the tabs really added, since captions may be asked for while the pages are
    // still being put in.
    for (int i = 0; i < kPages && i < m_tabs->count(); ++i) {
        // A built page shows the rows its grid holds now, a searched list included; an unbuilt one
        // shows its last count. Three sale lines give 销售明细(3).
        const int rows = m_built[i] ? gridOfPage(i)->model()->rowCount() : m_rows[i];
        m_tabs->setTabText(i, QString::fromUtf16(texts[i]).arg(rows));
    }
}

// ---- contact records, special reminders, memos ----

QWidget* TEditPersonSideLists::ownerOfChildren() const { return m_editor; }

// Runs a window and then its follow-up. afterOk runs whenever open returns, whatever the user
// answered, so a follow-up that depends on the answer has to check it. Without a topmost value the
// editor's layer is not touched; with one, the pause covers both steps.
void TEditPersonSideLists::runChild(const std::function<void()>& open, const std::function<void()>& afterOk,
                                    std::optional<qv::ui::TopmostAfter> topmost)
{
    std::optional<qv::ui::TopmostPause> pause;
    if (topmost)
        pause.emplace(m_editor, *topmost);
    open();
    if (afterOk)
        afterOk();
}

void TEditPersonSideLists::addHistory(History kind)
{
    // Only a contact record demands that the editor be saved first. Its save is followed by
    // reloadRecordDates, which writes into the editor's fields.
    if (kind == History::Contact && m_editor->isModified()) {
        qv::hintWarning(u"请先保存！"_s, m_editor);
        return;
    }
    static const char16_t* const captions[3] = {u"添加客户跟踪记录", u"添加特别提醒", u"添加备忘记事"};
    const int k = int(kind);
    const auto reread = [this, kind] {
                  if (!m_listsOpen)
                      return;
                  try {
                      openHistory(kind);
                  } catch (const qv::db::DbError& e) {
                      qv::reportError(lcCustomers, m_editor, u"无法打开客户的记录。"_s, e);
                  }
                  updateCaptions();
                  // A contact record can move the customer's last-trace and alarm dates, which the
                  // editor shows too, so they are fetched again.
                  if (kind == History::Contact)
                      reloadRecordDates();
    };
    if (kind == History::Contact) {
        // the contact-record editor, modal: the list is read again after a save
        qv::ui::TopmostPause pause(m_editor, qv::ui::TopmostAfter::Back);
        if (qv::openWindow(qv::OpenContactRecord{.customId = m_editor->customId(),
                                                 .caption = QString::fromUtf16(captions[k])},
                           m_editor))
            reread();
        return;
    }
    // special reminders and memos, modal likewise
    qv::ui::TopmostPause pause(m_editor, qv::ui::TopmostAfter::Back);
    if (openReminderOrMemo(kind == History::Notice, std::nullopt, m_editor->customId(), QString::fromUtf16(captions[k]), m_editor))
        reread();
}

void TEditPersonSideLists::editHistory(History kind)
{
    GridView* g = gridOf(kind);
    const int row = g->currentRow();
    if (row < 0)
        return;
    // The row is remembered by its id. recordsChanged may read the list again while the window is
    // open, and a row number could then point to another record.
    const QVariant id = g->model()->value(row, u"CHistoryID"_s);
    static const char16_t* const captions[3] = {u"修改客户跟踪记录", u"修改特别提醒", u"修改备忘记事"};
    const int k = int(kind);
    const auto reread = [this, g, kind, id] {
                  if (!m_listsOpen)
                      return;
                  try {
                      openHistory(kind);
                  } catch (const qv::db::DbError& e) {
                      qv::reportError(lcCustomers, m_editor, u"无法打开客户的记录。"_s, e);
                  }
                  // Reading the list again loses the current row, and the edit may have moved it
                  // in the sort order, so it is looked up by its id.
                  g->setCurrentRow(g->model()->findRow(id));
                  updateCaptions();
    };
    if (kind == History::Contact) {
        // Held until the method returns, so it also covers the new reading of the list.
        qv::ui::TopmostPause pause(m_editor, qv::ui::TopmostAfter::Back);
        if (qv::openWindow(qv::OpenContactRecord{.historyId = id.toLongLong(),
                                                 .customId = m_editor->customId(),
                                                 .caption = QString::fromUtf16(captions[k])},
                           m_editor))
            reread();
        return;
    }
    qv::ui::TopmostPause pause(m_editor, qv::ui::TopmostAfter::Back);
    if (openReminderOrMemo(kind == History::Notice, id.toLongLong(), m_editor->customId(), QString::fromUtf16(captions[k]), m_editor))
        reread();
}

void TEditPersonSideLists::deleteHistory(History kind)
{
    GridView* g = gridOf(kind);
    const int row = g->currentRow();
    if (row < 0)
        return;
    // The question comes before anything is touched; any answer but Yes leaves the record and the
    // list alone.
    const bool yes = qv::messageBox(m_editor, u"确定要删除所选记录吗？"_s, u"提示"_s, qv::MbIcon::Question,
                                    qv::MbButtons::YesNo) == qv::MbResult::Yes;
    if (yes) {
        const qint64 id = g->model()->value(row, u"CHistoryID"_s).toLongLong();
        const int customId = m_editor->customId();
        try {
            if (kind == History::Contact)
                qv::customers::deleteContactRecord(qv::programDb(), customId, id);
            else if (kind == History::Notice)
                qv::customers::deleteSpecialReminder(qv::programDb(), customId, id);
            else
                qv::customers::deleteMemo(qv::programDb(), customId, id);
            g->model()->reload();
            // Keeps the cursor where it was. Deleting the last of five rows (row 4) leaves four,
            // so row 3 is chosen; deleting the only row gives -1, no current row.
            g->setCurrentRow(std::min(row, g->model()->rowCount() - 1));
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcCustomers, m_editor, u"无法删除记录。"_s, e);
        }
        // Outside the try, so the captions match the grids whether or not the delete worked.
        updateCaptions();
        // the schedule window drops the removed event from its due list
        if (kind != History::Remark && DM_ADOConn)
            DM_ADOConn->checkNotice();
    }
}

// Copies just two dates from the stored customer into the editor. Loading the whole record would
// overwrite what the user is typing in other fields.
void TEditPersonSideLists::reloadRecordDates()
{
    try {
        bool found = false;
        const auto r = qv::customers::loadCustomer(qv::programDb(), m_editor->customId(), &found);
        // The customer is no longer stored, so the dates shown are left as they are.
        if (!found)
            return;
        m_editor->setFieldValue(u"LastTraceDate"_s, r.lastTraceDate);
        m_editor->setFieldValue(u"AlarmDate"_s, r.alarmDate);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers) << "dates of customer" << m_editor->customId() << "not read again:" << e.text();
    }
}

// ---- sale lines ----

void TEditPersonSideLists::searchSales()
{
    // Without an open customer there is no id to search by, so Enter or the button does nothing.
    if (!m_listsOpen)
        return;
    try {
        if (!m_built[kSalePage]) { // nothing typed in its search boxes yet
            m_rows[kSalePage] = countRows(qv::customers::saleLinesQuery(m_editor->customId()));
        } else {
            // Both boxes are passed as they are, even when empty, so a refresh through
            // showSaleSummary keeps the user's search.
            setSideQuery(DBG_saleList, qv::customers::saleLinesQuery(m_editor->customId(), CB_goodsName->currentText(),
                                                                      E_goodsNo->text()));
            DBG_saleList->setCurrentRow(0);
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, m_editor, u"无法查询销售明细。"_s, e);
    }
    updateCaptions();
}

// ---- same-company contacts ----

void TEditPersonSideLists::addSameContact()
{
    // The new contact takes the company from this editor, so one must be filled in. The focus then
    // goes to the field that is missing.
    if (m_editor->d->DBE_company->text().trimmed().isEmpty()) {
        qv::hintWarning(u"请先填写单位名称！"_s, m_editor);
        m_editor->d->DBE_company->setFocus();
        return;
    }
    if (m_editor->d->E_className->text() == TDirTreeBox::noneText()) {
        qv::hintWarning(u"请选择目录！"_s, m_editor);
        // The directory box is on the first page, which must be in front before the box can take
        // the focus.
        m_editor->d->PC_editPerson->setCurrentIndex(0);
        m_editor->d->E_className->setFocus();
        return;
    }
    // Taken from the editor as it stands now; the new contact starts with the directory, company
    // and address read here.
    const auto mine = m_editor->currentRecord();
    auto* other = new TFEditPerson(m_editor);
    other->move(m_editor->pos() + QPoint(60, 40));
    other->setWindowTitle(u"新增同单位其他联系人资料"_s);
    other->setDirectory(mine.nodeId);
    // The new record is started before the company is filled in, as starting it afterwards could
    // replace the values just set.
    other->BB_appendClick();
    other->setCompany(mine.userDefField3, mine.customProvince, mine.customCity, mine.postCode, mine.customCompany,
                      mine.companyAddress, mine.customWeb);
    other->keepCompany(false);
    // Guards the finished handler: it may run while this editor is being torn down, and self is
    // null once this object is gone.
    QPointer<TEditPersonSideLists> self(this);
    connect(other, &QDialog::finished, this, [self] {
        if (self)
            self->refreshSameCompany();
    });
    // The window is shown, not executed, so a pause on the stack would end at once. The shared one
    // is handed over to last until the other editor closes.
    qv::ui::TopmostPause::holdWhileOpen(std::make_shared<qv::ui::TopmostPause>(m_editor), other);
    other->show();
}

void TEditPersonSideLists::editSameContact()
{
    const int row = DBG_same->currentRow();
    // An empty query text means that the list is closed, for instance because no company is filled
    // in; there is then no row to edit.
    if (DBG_same->model()->sql().isEmpty() || row < 0)
        return;
    const QVariant id = DBG_same->model()->value(row, u"CustomId"_s);
    auto* other = new TFEditPerson(m_editor);
    other->move(m_editor->pos() + QPoint(60, 40));
    // The contact may have been deleted elsewhere or be refused. The editor was created only to
    // try it, so it is removed before it is ever shown.
    if (!other->EditState(id.toString())) {
        delete other; // the reason was shown; no empty editor stays open
        return;
    }
    other->setWindowTitle(TFEditPerson::editorCaption());
    other->keepCompany(true);
    QPointer<TEditPersonSideLists> self(this);
    connect(other, &QDialog::finished, this, [self, id] {
        if (!self)
            return;
        // The other editor may have changed the name or the company. The list is read again first,
        // and the contact is then found by id because its row can differ.
        self->refreshSameCompany();
        self->DBG_same->setCurrentRow(self->DBG_same->model()->findRow(id));
    });
    // As in addSameContact, the pause has to outlast this method, because show() returns at once.
    qv::ui::TopmostPause::holdWhileOpen(std::make_shared<qv::ui::TopmostPause>(m_editor), other);
    other->show();
}

void TEditPersonSideLists::deleteSameContacts()
{
    if (DBG_same->model()->sql().isEmpty() || DBG_same->currentRow() < 0)
        return;
    // every other customer delete asks for the right too
    if (qv::rightRefused(u"L1"_s)) {
        qv::hintWarning(u"禁止删除客户资料"_s, m_editor);
        return;
    }
    if (qv::messageBox(m_editor, u"确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"_s, u"警告"_s, qv::MbIcon::Question,
                       qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    // Several rows can be deleted together. With no selection the current row is meant, and the
    // first check made sure that there is one.
    QList<int> rows = DBG_same->selectedRows();
    if (rows.isEmpty())
        rows = {DBG_same->currentRow()};
    // The ids are collected before anything is deleted, because row numbers lose their meaning
    // once the list is read again.
    QList<int> ids;
    for (int r : rows)
        ids << DBG_same->model()->value(r, u"CustomId"_s).toInt();
    qv::customers::deleteCustomersReported(m_editor, ids);
    // Runs whatever the outcome, so the list shows what is really left if some customers could not
    // be deleted.
    refreshSameCompany();
}

// ---- the button column and the labels ----

bool TEditPersonSideLists::needsStoredRecord(bool unsavedToo)
{
    // Windows opened for a customer work on the stored record, so unsaved edits are refused first.
    if (m_editor->isModified()) {
        qv::hintWarning(u"请先保存！"_s, m_editor);
        return false;
    }
    // A new customer with no edits passes the first test but still has no id. Callers that need
    // the id pass true here.
    if (unsavedToo && m_editor->customId() < 0) {
        qv::hintWarning(u"请保存后再操作。"_s, m_editor);
        return false;
    }
    return true;
}

// Only the button's text and status tip change here. Three sales worth 120 read 销售记录(3笔120元). On a
// failed read the old text stays and the log takes the error.
void TEditPersonSideLists::showSaleCount()
{
    try {
        const auto s = qv::customers::saleSummary(qv::programDb(), m_editor->customId());
        m_editor->d->BB_saleList->setText(u"销售记录(%1笔%2元)"_s.arg(s.count).arg(s.sum));
        m_editor->d->BB_saleList->setStatusTip(u"销售记录一共%1笔，总计%2元"_s.arg(s.count).arg(s.sum));
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers) << "sales of customer" << m_editor->customId() << "not counted:" << e.text();
    }
}

// The follow-up of the sale windows: the button's count, the date of the last sale and, if the
// lists are open, the sale page with its search kept.
void TEditPersonSideLists::showSaleSummary()
{
    showSaleCount();
    try {
        bool found = false;
        const auto r = qv::customers::loadCustomer(qv::programDb(), m_editor->customId(), &found);
        if (found)
            m_editor->showLastSaleDate(r.lastSaleDate);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers) << "sales of customer" << m_editor->customId() << "not counted:" << e.text();
    }
    if (m_listsOpen)
        searchSales();
}

void TEditPersonSideLists::saleAppend()
{
    // A sale is stored under the customer's id, so an unsaved customer is turned away with a hint.
    if (!needsStoredRecord(true))
        return;
    openChild(qv::OpenSaleEntry{.customId = QString::number(m_editor->customId()), .caption = u"商品销售登记"_s},
              [this] { showSaleSummary(); });
}

void TEditPersonSideLists::wireActions()
{
    TFEditPerson* e = m_editor;
    connect(e->d->BB_sms, &QPushButton::clicked, this, [e] {
        // An unsaved customer has a negative id; std::max turns it into 0 for the window, which
        // otherwise gets the id of the customer shown.
        qv::ui::TopmostPause pause(e, qv::ui::TopmostAfter::Out);
        // the editor's own customer, whoever else has the number
        qv::openWindow(qv::OpenSendOneSms{.caption = u"发送短信"_s,
                                          .mobileNo = e->d->DBE_mobilenum->text(),
                                          .message = e->d->DBE_name->text() + u"您好，"_s,
                                          .customIds = {std::max(e->customId(), 0)}},
                       e);
    });
    // Shared by the two buttons for sent and received messages. It captures the editor pointer by
    // value and is itself copied into both handlers, so it outlives this method.
    const auto smsList = [e](bool sent) {
        const QString mobile = e->d->DBE_mobilenum->text().trimmed();
        if (mobile.isEmpty()) {
            qv::hintWarning(u"没有手机号码。"_s, e);
            return;
        }
        qv::ui::TopmostPause pause(e);
        if (sent)
            qv::openWindow(qv::OpenSentSms{.mobileNo = mobile, .caption = e->customName() + u"已发短信列表"_s}, e);
        else
            qv::openWindow(qv::OpenReceivedSms{.mobileNo = mobile, .caption = e->customName() + u"已收短信列表"_s}, e);
    };
    connect(e->d->BB_sentSms, &QPushButton::clicked, this, [smsList] { smsList(true); });
    connect(e->d->BB_recvSms, &QPushButton::clicked, this, [smsList] { smsList(false); });
    connect(e->d->BB_telCount, &QPushButton::clicked, this, [e] {
        qv::ui::TopmostPause pause(e, qv::ui::TopmostAfter::Out);
        // Override cursors are stacked, so this one must be matched by the restore after the
        // window call; a return between the two would leave the wait cursor on.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        qv::openWindow(qv::OpenCallList{.showSomeone = QString::number(e->customId())}, e);
        QApplication::restoreOverrideCursor();
    });
    connect(e->d->BB_saleAdd, &QPushButton::clicked, this, &TEditPersonSideLists::saleAppend);
    // Changes made in the sale list show up here through the same follow-up as a new sale.
    connect(e->d->BB_saleList, &QPushButton::clicked, this, [this, e] {
        if (!needsStoredRecord(true))
            return;
        openChild(qv::OpenSaleList{.customId = QString::number(e->customId()), .customName = e->customName()},
                  [this] { showSaleSummary(); });
    });
    // Passes on what the fields show at this moment, saved or not, so a number just typed can be
    // dialled. A directory id of 0 or less goes as an empty text.
    connect(e->d->BB_dial, &QPushButton::clicked, this, [e] {
        qv::openWindow(qv::OpenDialer{.customName = e->d->DBE_name->text(),
                                      .customPosition = e->d->DBCB_position->currentText(),
                                      .customCompany = e->d->DBE_company->text(),
                                      .customSex = e->d->DBCB_sex->currentText(),
                                      .customId = QString::number(e->customId()),
                                      .contactTel = e->d->DBE_tel->text(),
                                      .mobileNo = e->d->DBE_mobilenum->text(),
                                      .areaCode = e->d->DBE_areaCode->text().trimmed(),
                                      .nodeId = e->shownNodeId() > 0 ? QString::number(e->shownNodeId()) : QString()},
                       e);
    });
    // The waybill is filled from the fields as they stand. The city serves twice, as the
    // destination and as the receiver's city.
    connect(e->d->BB_express, &QPushButton::clicked, this, [e] {
        qv::openWindow(qv::OpenPrintExpress{.receiver = qv::WaybillReceiver{.customName = e->d->DBE_name->text(),
                                                                            .destination = e->d->DBE_city->text(),
                                                                            .customProvince = e->d->DBE_province->text(),
                                                                            .customCity = e->d->DBE_city->text(),
                                                                            .companyAddress = e->d->DBE_address->text(),
                                                                            .customCompany = e->d->DBE_company->text(),
                                                                            .contactTel = e->d->DBE_tel->text(),
                                                                            .mobileNo = e->d->DBE_mobilenum->text()}},
                       nullptr);
    });

    // the type list and the company list
    if (QPushButton* list = e->d->BB_companyList) {
        connect(list, &QPushButton::clicked, this, [this, e] {
            std::optional<QString> picked;
            const qv::OpenCompanyPicker open{.company = e->d->DBE_company->text()};
            // Both lambdas capture picked by reference. That works because runChild calls them one
            // after the other before it returns; the second one reads what the first one stored.
            runChild([&] { picked = qv::openWindow(open, e); }, [&] {
                if (picked && !picked->isEmpty() && *picked != e->d->DBE_company->text()) {
                    e->d->DBE_company->setText(*picked);
                    // setText does not raise textEdited, so it is emitted by hand: whatever
                    // listens for typing then treats the picked company as if it had been typed.
                    emit e->d->DBE_company->textEdited(*picked);
                }
                refreshSameCompany();
            }, qv::ui::TopmostAfter::Normal);
        });
    }
    // a typed company refreshes the list of its other contacts
    connect(e->d->DBE_company, &QLineEdit::textEdited, this, [this] { m_companyEdited = true; });
    connect(e->d->DBE_company, &QLineEdit::editingFinished, this, [this, e] {
        // editingFinished also comes when the field is only passed through; without an edit there
        // is nothing to look up.
        if (!m_companyEdited)
            return;
        // Cleared before the picker can open: the new window takes the focus, and that may raise
        // editingFinished again while this handler is still running.
        m_companyEdited = false;
        const QString company = e->d->DBE_company->text();
        QStringList similar;
        if (!company.isEmpty()) {
            try {
                similar = qv::customers::similarCompanies(qv::programDb(), company);
            } catch (const qv::db::DbError& err) {
                // A failed look-up is treated like finding no similar company: the typed name
                // stands and the contact list is still refreshed.
                qCWarning(lcCustomers) << "similar companies not read:" << err.text();
            }
        }
        if (!similar.isEmpty()) {
            // the user may take one of the companies already on file
            std::optional<QString> picked;
            runChild([&] { picked = qv::openWindow(qv::OpenCompanyPicker{.sameCompany = company}, e); }, [&] {
                if (picked && !picked->isEmpty() && *picked != e->d->DBE_company->text()) {
                    e->d->DBE_company->setText(*picked);
                    emit e->d->DBE_company->textEdited(*picked);
                    // The signal just emitted set the flag again. Clearing it keeps the company
                    // that was picked from being looked up once more when the field is left.
                    m_companyEdited = false;
                }
                refreshSameCompany();
            }, qv::ui::TopmostAfter::Normal);
            // The follow-up above has already refreshed the list, so the call below is for the
            // case without a picker.
            return;
        }
        refreshSameCompany();
    });

    // the types saved in any window or by another counter are offered at once
    new qv::ChangeWatch(e, {qv::Entity::CustomerType}, [this](const qv::ChangeBatch&) { refillCustomerTypes(); });

    // clickable labels and fields
    for (QObject* o : {static_cast<QObject*>(e->d->lblCustomType), static_cast<QObject*>(e->ownPart<QLabel>(u"lblQQ"_s)),
                       static_cast<QObject*>(e->d->lblTel), static_cast<QObject*>(e->d->lblMobileNo),
                       static_cast<QObject*>(e->ownPart<QLabel>(u"lblWeb"_s))})
        if (o)
            o->installEventFilter(this);
}

// Wires an upper page after its controls are made. It needs one call for each page: a second would
// connect the buttons twice, so that one click acted two times.
void TEditPersonSideLists::wireUpperPage(int index)
{
    TFEditPerson* e = m_editor;
    if (index == TFEditPerson::kOtherPage) {
        if (auto* l = e->ownPart<QLabel>(u"lblWangwang"_s))
            l->installEventFilter(this);
        return;
    }
    if (index == TFEditPerson::kMyFieldPage) {
        // The double click of these fields is handled in eventFilter, where their text is opened
        // as a link.
        for (QLineEdit* f : e->d->DB_MyField)
            f->installEventFilter(this);
        return;
    }
    if (index == TFEditPerson::kMemberPage) {
        // member card
        if (auto* charge = e->ownPart<QPushButton>(u"BB_charge"_s)) {
            connect(charge, &QPushButton::clicked, this, [this, e] {
                // Only one card type holds money. The type is taken from the box as shown, and an
                // unsaved change of it is then caught by needsStoredRecord.
                if (e->d->DBCB_cardType->currentText() != u"充值扣款"_s) {
                    qv::showMessage(u"会员卡类型为充值扣款才可以进行充值操作！"_s, e);
                    return;
                }
                if (!needsStoredRecord(true))
                    return;
                bool found = false;
                // The balance is read from the database, not from the box, so the window starts
                // with the stored amount even if it changed since the editor was opened.
                const auto r = qv::customers::loadCustomer(qv::programDb(), e->customId(), &found);
                openChild(qv::OpenCardTopUp{.customId = e->customId(), .remainMoney = r.remainMoney, .caption = u"充值"_s},
                          [e] {
                              try {
                                  bool there = false;
                                  // Read again after the window closes, as the balance may have
                                  // changed there. Two decimals are always shown: 50 becomes
                                  // 50.00.
                                  const auto now = qv::customers::loadCustomer(qv::programDb(), e->customId(), &there);
                                  if (there)
                                      e->d->DBE_remainMoney->setText(QString::number(now.remainMoney, 'f', 2));
                              } catch (const qv::db::DbError& err) {
                                  qv::reportError(lcCustomers, e, u"无法打开客户资料。"_s, err);
                              }
                          },
                          std::nullopt);
            });
        }
        if (auto* log = e->ownPart<QPushButton>(u"BB_cardLog"_s)) {
            connect(log, &QPushButton::clicked, this, [this, e] {
                if (needsStoredRecord(true))
                    openChild(qv::OpenCardLog{.customId = e->customId()}, {});
            });
        }
        return;
    }
    if (index != TFEditPerson::kMemoPage)
        return;

    // the photo: chosen with a file dialog, previewed under the customer's memo
    if (auto* browse = e->ownPart<QPushButton>(u"BB_browse"_s)) {
        connect(browse, &QPushButton::clicked, this, [e] {
            qv::ui::TopmostPause pause(e);
            const QString file = qv::chooseFile(e, qv::FileQuestion::open(
                u"ALL (*.jpg *.jpeg *.bmp *.apf *.emf *.wmf *.ico *.png *.gif);;JPEG Image File (*.jpeg);;"
                u"JPEG Image File (*.jpg);;Bitmaps (*.bmp);;APRO APF Format (*.apf);;Enhanced Metafiles (*.emf);;"
                u"Metafiles (*.wmf);;Icons (*.ico)"_s)).path;
            if (file.isEmpty())
                return;
            // setText raises textChanged, which refreshes the preview. textEdited is then emitted
            // by hand so that the chosen path counts as typed.
            e->d->DBE_photo->setText(file);
            emit e->d->DBE_photo->textEdited(file);
        });
    }
    // the preview
    if (auto* page = e->ownPart<QWidget>(u"tsMemo"_s); page && qobject_cast<QGridLayout*>(page->layout())) {
        // The static_cast is sound because the condition above has just checked the layout with
        // qobject_cast.
        auto* g = static_cast<QGridLayout*>(page->layout());
        imgPhoto = qv::ui::make<QLabel>(page, "imgPhoto");
        imgPhoto->setCursor(Qt::PointingHandCursor);
        // The same height to which showPhoto shrinks a larger picture, so the label does not cut
        // it off.
        imgPhoto->setMaximumHeight(102);
        imgPhoto->installEventFilter(this);
        lblPhotoNote = qv::ui::make<QLabel>(page, "lblPhotoNote");
        // The picture and its note share this box. Its layout makes it their parent, which
        // showPhoto relies on to hide both at once.
        auto* box = new QWidget(page);
        auto* pv = new QHBoxLayout(box);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->addWidget(imgPhoto);
        pv->addWidget(lblPhotoNote);
        pv->addStretch(1);
        g->addWidget(box, 2, 1);
        // textChanged covers typing, the file dialog and a record loaded later. The direct call
        // after it shows the path that is already there.
        connect(e->d->DBE_photo, &QLineEdit::textChanged, this, &TEditPersonSideLists::showPhoto);
        showPhoto();
    }
}

void TEditPersonSideLists::refillCustomerTypes()
{
    TFEditPerson* e = m_editor;
    try {
        const QString shown = e->d->DBLCB_customType->currentText();
        // Clearing and filling the box would signal a change of type although the user chose
        // nothing. The blocker holds the signals until the same text is selected again.
        const QSignalBlocker block(e->d->DBLCB_customType);
        e->d->DBLCB_customType->clear();
        e->d->DBLCB_customType->addItems(qv::customers::loadCustomerTypes(qv::programDb()));
        // a type renamed or deleted meanwhile stays as the record holds it
        if (!shown.isEmpty() && e->d->DBLCB_customType->findText(shown) < 0)
            e->d->DBLCB_customType->addItem(shown);
        // Entries may have moved, so the type is selected by text and not by its old index. An
        // empty type missing from the list gives -1, no selection.
        e->d->DBLCB_customType->setCurrentIndex(e->d->DBLCB_customType->findText(shown));
    } catch (const qv::db::DbError& err) {
        qv::reportError(lcCustomers, e, u"无法打开客户类型。"_s, err);
    }
}

void TEditPersonSideLists::showPhoto()
{
    // The preview exists only once the memo page is made.
    if (!imgPhoto)
        return;
    const QString path = m_editor->d->DBE_photo->text().trimmed();
    imgPhoto->clear();
    // Without a path the whole box is hidden. With one it stays visible even when the picture
    // cannot be shown, because the note then gives the reason.
    imgPhoto->parentWidget()->setVisible(!path.isEmpty());
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).isFile()) {
        lblPhotoNote->setText(u"图片文件不存在"_s);
        return;
    }
    QImageReader reader(path);
    QImage img = reader.read();
    // The file dialog also offers types that Qt may have no reader for, and a damaged file ends
    // here as well; both get the same note.
    if (img.isNull()) {
        lblPhotoNote->setText(u"不支持的图片格式"_s);
        return;
    }
    // Only shrinks, and keeps the proportions: 300 by 204 becomes 150 by 102, while a picture 80
    // high is shown as it is.
    if (img.height() > 102)
        img = img.scaledToHeight(102, Qt::SmoothTransformation);
    imgPhoto->setPixmap(QPixmap::fromImage(img));
    lblPhotoNote->setText(u"点击图片可查看实际大小"_s);
}

// Dials the desk or mobile number through the linked phone. It checks whether dialling is allowed,
// makes contact with the phone, plans the number, dials, shows a notice and logs the call. A
// refusal at any step ends it before the log.
void TEditPersonSideLists::dialThroughPhoneApp(bool desk)
{
    TFEditPerson* e = m_editor;
    QLabel* label = desk ? e->d->lblTel : e->d->lblMobileNo;
    const QString number = (desk ? e->d->DBE_tel : e->d->DBE_mobilenum)->text().trimmed();
    if (const auto refusal = qv::customers::phoneAppDialRefusal(desk, number,
                                                                DM_ADOConn ? DM_ADOConn->getMobileType() : QString())) {
        qv::showMessage(*refusal, e);
        return;
    }
    auto& dev = qv::devicelink::current();
    // The link is set up only if the phone has not answered yet. The wait cursor covers the time
    // spent waiting for its answers.
    if (!dev.GetMobileHandOk()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        dev.HandToMobile();
        qv::customers::waitForPhoneAnswers();
        QApplication::restoreOverrideCursor();
    }
    // Read on each dial, so a changed set-up takes effect without reopening the editor.
    const auto setup = qv::customers::readPhoneDialSetup(qv::programFolder() + u"DialSetup.xml"_s);
    const auto plan = qv::customers::planPhoneAppDial(desk, number, e->d->DBE_areaCode->text().trimmed(), setup,
                                                      dev.onlineMobileNames());
    if (!plan.refusal.isEmpty()) {
        qv::showMessage(plan.refusal, e);
        return;
    }
    // Without a successful dial there is neither a notice nor a log entry, so the log holds no
    // call that was not started.
    if (!dev.DirectDialWifi(plan.phone, plan.dialNumber))
        return;
    // a number the user may not see (right L14) is shown as its field shows it, masked
    QLineEdit* field = desk ? e->d->DBE_tel : e->d->DBE_mobilenum;
    // Masking keeps the length: an 11-digit number becomes 11 mask characters, the same ones the
    // field draws. The full number is still the one dialled and logged.
    QString shownNumber = plan.dialNumber;
    if (field->echoMode() != QLineEdit::Normal)
        shownNumber = QString(plan.dialNumber.size(),
                              QChar(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field)));
    auto* notice = new TFBangShow(e);
    notice->SetTitle(qv::customers::phoneAppDialingNotice(plan.phone, shownNumber), 3000);
    // Places the notice 9 pixels to the right of the clicked label, level with its top.
    notice->move(label->mapToGlobal(QPoint(label->width() + 9, 0)));
    notice->show();
    try {
        // Comes after the dial, so a failed write can only warn the user; the call itself goes on.
        qv::customers::logPhoneDial(qv::programDb(), e->customId(), plan.dialNumber, qv::Clock::now());
    } catch (const qv::db::DbError& err) {
        qv::messageBox(e, u"无法保存去电记录。\n\r\n\r"_s + err.text(), u"提示"_s, qv::MbIcon::Warning);
    }
}

void TEditPersonSideLists::openLink(const std::optional<QUrl>& url, qv::ui::TopmostAfter topmost)
{
    // The link builders give no URL when a field holds nothing to open. A click then does nothing,
    // and the editor's layer is not touched.
    if (!url)
        return;
    qv::ui::TopmostPause pause(m_editor, topmost);
    qv::openInBrowser(*url);
}

// Clicks on the labels and the photo, and double clicks on the user fields, all arrive here from
// the filters set by wireActions and wireUpperPage. A label the editor keeps a pointer to is
// compared directly; one found by name is recognised by its object name.
bool TEditPersonSideLists::eventFilter(QObject* watched, QEvent* event)
{
    TFEditPerson* e = m_editor;
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString name = watched->objectName();
        if (watched == e->d->lblCustomType) {
            // The types may have been edited in that window, so the box is filled again when it
            // closes.
            openChild(qv::OpenCustomerTypes{}, [this] { refillCustomerTypes(); }, qv::ui::TopmostAfter::Normal);
        } else if (watched == e->d->lblTel || watched == e->d->lblMobileNo) {
            dialThroughPhoneApp(watched == e->d->lblTel);
        } else if (name == u"lblQQ"_s) {
            // The address of the chat page comes from the user's settings, with a built-in default
            // when none is stored; the account is taken from the field as shown.
            auto s = qv::userSettings();
            openLink(qv::customers::qqChatLink(s->value(u"Links/QQChatPage"_s, qv::customers::defaultQqChatPage()).toString(),
                                               e->d->DBE_qq->text()),
                     qv::ui::TopmostAfter::Normal);
        } else if (name == u"lblWangwang"_s) {
            auto s = qv::userSettings();
            openLink(qv::customers::wangwangChatLink(
                s->value(u"Links/WangwangChatPage"_s, qv::customers::defaultWangwangChatPage()).toString(),
                e->d->DBE_wangwang->text()),
                     qv::ui::TopmostAfter::Normal);
        } else if (name == u"lblWeb"_s) {
            openLink(qv::customers::webLink(e->d->DBE_web->text()), qv::ui::TopmostAfter::Normal);
        } else if (watched == imgPhoto) {
            // the photo in its own viewer: the editor's layer stays
            if (const auto url = qv::customers::localFileLink(e->d->DBE_photo->text()))
                qv::openInBrowser(*url);
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // Returning true uses up the double click, so the line edit does not also select a word. A
        // field without a usable link swallows it too.
        for (QLineEdit* f : e->d->DB_MyField)
            if (watched == f) {
                openLink(qv::customers::userFieldLink(f->text()), qv::ui::TopmostAfter::Normal);
                return true;
            }
    }
    // Clicks handled above still pass through here, so the watched control also receives them.
    return QObject::eventFilter(watched, event);
}
