/*
 * Shows companies on the left and the customers of the current company on the right, with adding,
 * editing and deleting of customers. A change of the current company row runs companyChosen, which
 * loads the customer grid. Saves and deletes do not patch the lists: their change notices reach
 * companiesChanged, which queries again and restores the position, and the button handlers flush
 * the watch to have that happen at once. m_relisting silences the row signal while the company
 * list is refilled, and m_companyRow remembers which row the grid belongs to.
 */
#include "CompanyUser.h"

#include "Changes.h"
#include "CustomerSideLists.h"
#include "Db.h"
#include "DialogButtons.h"
#include "GridKit.h"
#include "IniFile.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "ResultTable.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace qv::customers;

namespace {

const QString kLayoutFile = u"GLCustomHis.ini"_s;
const QString kLayoutSection = u"Sec_his"_s;
const QString kNoDeleteRight = u"禁止删除客户资料"_s;

// The order has to match the titles set in the constructor and the values showCompanies appends.
// ColSpare is an empty last column that takes the leftover width, so the other three keep theirs.
enum CompanyColumn { ColDirectory, ColCompany, ColCount, ColSpare };

// The columns in their default order and widths; a saved layout is applied over them afterwards.
// fee is built apart because it alone needs decimals and right alignment.
QList<qv::grid::Column> customerColumns()
{
    const auto col = [](const char16_t* field, const char16_t* caption, int width = 80) {
        qv::grid::Column c{QString::fromUtf16(field), QString::fromUtf16(caption)};
        c.width = width;
        return c;
    };
    qv::grid::Column fee = col(u"fee", u"费用", 70);
    fee.decimals = 2;
    fee.align = Qt::AlignRight | Qt::AlignVCenter;
    return {col(u"CustomProvince", u"省份", 60),   col(u"CustomCity", u"城市", 60),
            col(u"CustomName", u"姓名", 70),       col(u"CustomSex", u"性别", 40),
            col(u"CustomAge", u"年龄", 40),        col(u"CustomNo", u"客户编号"),
            col(u"CustomCompany", u"公司名称", 140), col(u"CustomPart", u"所在部门"),
            col(u"CustomPosition", u"职务"),       col(u"customType", u"客户类型"),
            col(u"mobileNo", u"手机号码", 100),    col(u"ContactTel", u"联系电话", 100),
            col(u"curDate", u"登记日期"),          col(u"ContactEmail", u"E-mail", 120),
            col(u"CompanyAddress", u"公司地址", 160), col(u"CustomMemo", u"备注", 120),
            col(u"AlarmDate", u"最后交流日期", 90), col(u"MobileType", u"号码类型"),
            col(u"beginDate", u"入会开始日期", 90), col(u"endDate", u"入会结束日期", 90),
            fee,                                   col(u"CustomWork", u"职业"),
            col(u"CustomBirth", u"客户生日"),      col(u"PersonId", u"身份证号码", 130),
            col(u"userDefField1", u"OICQ"),        col(u"userDefField2", u"MSN"),
            col(u"userDefField3", u"电话区号", 60), col(u"postCode", u"邮政编码", 60)};
}

// The day columns show the day alone, also of a value stored with a time of day (an
// import, a call) that the grid kit would show whole. The fields are compared in the
// spelling customerColumns() gives them, so other columns fail on their length at once.
bool isDayColumn(const QString& field)
{
    static const QString days[] = {u"curDate"_s, u"AlarmDate"_s, u"beginDate"_s, u"endDate"_s, u"CustomBirth"_s};
    return std::ranges::find(days, field) != std::end(days);
}

// Used for the existence check, for restoring and for saving, so the three agree on one file. The
// application path must end with a separator.
QString layoutPath() { return (DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString()) + kLayoutFile; }

} // namespace

// Plain pointers to objects that Qt frees through their parents. The struct itself goes earlier,
// as a member of the dialog, while the widgets live until the base class destructor.
struct TFCompanyUser::Controls {
    QLineEdit* E_company = nullptr;
    QPushButton* BB_search = nullptr;
    QPushButton* BB_clear = nullptr;
    TResultTable* companies = nullptr;
    QTableView* DBG_company = nullptr;
    QLabel* lblCount = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_close = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_add = nullptr;
    QAction* N_edit = nullptr;
    QAction* N_delete = nullptr;
    qv::ChangeWatch* changes = nullptr;
};

TFCompanyUser::TFCompanyUser(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FCompanyUser"_s);
    setWindowTitle(u"按企业管理客户"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // the company filter
    auto* top = new QHBoxLayout;
    top->addWidget(make<QLabel>(this, "lblCompany", u"公司名称："_s));
    d->E_company = make<QLineEdit>(this, "E_company");
    d->BB_search = make<QPushButton>(this, "BB_search", u"查询"_s);
    // Enter in the company text box runs the search; BB_clear gives up autoDefault so that it does
    // not take over this role when focused.
    d->BB_search->setDefault(true);
    d->BB_clear = make<QPushButton>(this, "BB_clear", u"清除"_s);
    d->BB_clear->setAutoDefault(false);
    top->addWidget(d->E_company, 1);
    top->addWidget(d->BB_search);
    top->addWidget(d->BB_clear);

    // the companies
    auto* left = new QWidget(this);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addLayout(top);
    d->companies = new TResultTable(this);
    d->companies->setTitles({u"所属目录"_s, u"公司名称"_s, u"客户数"_s, QString()});
    d->companies->setAlignment(ColCount, Qt::AlignRight | Qt::AlignVCenter);
    d->DBG_company = makeResultView(left, "DBG_company", d->companies);
    d->DBG_company->setColumnWidth(ColDirectory, 80);
    d->DBG_company->setColumnWidth(ColCompany, 150);
    d->DBG_company->setColumnWidth(ColCount, 50);
    d->DBG_company->horizontalHeader()->setStretchLastSection(true);
    lv->addWidget(d->DBG_company, 1);
    d->lblCount = make<QLabel>(left, "lblCount", u"公司总数："_s);
    lv->addWidget(d->lblCount);

    // the customers of the chosen company
    auto* right = new QWidget(this);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    d->DBGE_list = new qv::grid::GridView(right, "DBGE_list");
    auto* model = d->DBGE_list->model();
    model->setColumns(customerColumns());
    model->setKeyField(u"CustomId"_s);
    // The hook changes what is displayed, not the value in the row: "2024-05-06 13:20:00" shows as
    // "2024-05-06". Returning nullopt leaves other columns to the grid's own formatting.
    model->setDisplayHook([](const qv::grid::Row& row, const qv::grid::Column& c) -> std::optional<QString> {
        if (!isDayColumn(c.field))
            return std::nullopt;
        return row.value(c.field).toString().left(10);
    });
    d->DBGE_list->applyColumns();
    rv->addWidget(d->DBGE_list, 1);
    d->BB_add = make<QPushButton>(right, "BB_add", u"新增(&A)"_s);
    d->BB_edit = make<QPushButton>(right, "BB_edit", u"修改(&E)"_s);
    d->BB_delete = make<QPushButton>(right, "BB_delete", u"删除(&D)"_s);
    d->BB_close = make<QPushButton>(right, "BB_close", u"关闭(&X)"_s);
    rv->addLayout(rightButtonRow({d->BB_add, d->BB_edit, d->BB_delete, d->BB_close}));

    d->PM_list = make<QMenu>(this, "PM_list");
    d->N_add = qv::ui::action(d->PM_list, "N_add", u"新增(&A)"_s, this, &TFCompanyUser::BB_addClick);
    d->N_edit = qv::ui::action(d->PM_list, "N_edit", u"修改(&E)"_s, this, &TFCompanyUser::BB_editClick);
    d->N_delete = qv::ui::action(d->PM_list, "N_delete", u"删除(&D)"_s, this, &TFCompanyUser::BB_deleteClick);
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A scroll area reports the menu position in viewport coordinates, so the viewport has to
        // map it; mapping from the view would shift the menu by the header.
        d->PM_list->popup(d->DBGE_list->view()->viewport()->mapToGlobal(at));
    });

    auto* split = make<QSplitter>(this, "splitter");
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({360, 700});
    auto* v = new QVBoxLayout(this);
    v->addWidget(split);
    resize(1080, 600);

    connect(d->BB_search, &QPushButton::clicked, this, &TFCompanyUser::BB_searchClick);
    connect(d->BB_clear, &QPushButton::clicked, this, &TFCompanyUser::BB_clearClick);
    connect(d->BB_add, &QPushButton::clicked, this, &TFCompanyUser::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFCompanyUser::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFCompanyUser::BB_deleteClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFCompanyUser::BB_editClick);
    // The current row drives the customer grid by mouse, keyboard and code alike. During a refill
    // the signal is ignored, because the code that refills decides itself what to load; no current
    // row is passed on as -1.
    connect(d->DBG_company->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_relisting)
                    companyChosen(current.isValid() ? current.row() : -1);
            });
    // Layout signals raised while the window is not yet visible come from its own set-up and must
    // not lead to the save question on closing.
    connect(d->DBGE_list, &qv::grid::GridView::layoutEdited, this, [this] {
        if (isVisible())
            m_layoutChanged = true;
    });

    // the companies, their number (as at the opening), the customer grid's layout
    openCompanies(QString());
    d->lblCount->setText(u"公司总数："_s + QString::number(m_companies.size()));
    if (QFile::exists(layoutPath())) {
        // Marked as loading so that applying the stored layout does not count as an edit by the
        // user.
        d->DBGE_list->setLoading(true);
        d->DBGE_list->restoreLayout(qv::IniFile(layoutPath()), kLayoutSection);
        d->DBGE_list->setLoading(false);
    }
    applyRights();
    m_layoutChanged = false;
    // customers and directories saved anywhere show here, the current company and customer kept
    d->changes = new qv::ChangeWatch(this, {qv::Entity::Customer, qv::Entity::Directory},
                                     [this](const qv::ChangeBatch&) { companiesChanged(); });
}

// The row and layout handlers use d, which is freed after this body but before QDialog deletes the
// child widgets. Signals sent during that last step would reach handlers with no controls behind
// them, so both senders are cut off here.
TFCompanyUser::~TFCompanyUser()
{
    // nothing is listed again while the controls are hidden and freed
    QObject::disconnect(d->DBG_company->selectionModel(), nullptr, this, nullptr);
    QObject::disconnect(d->DBGE_list, nullptr, this, nullptr);
}

qv::grid::GridView* TFCompanyUser::customerGrid() const { return d->DBGE_list; }

// Sets the button and the menu entry together so they cannot disagree. This reflects the right as
// it was when the window opened; BB_deleteClick asks again.
void TFCompanyUser::applyRights()
{
    const bool refused = qv::rightRefused(u"L1"_s);
    d->BB_delete->setEnabled(!refused);
    d->N_delete->setEnabled(!refused);
    d->BB_delete->setToolTip(refused ? kNoDeleteRight : QString());
}

// Starts a new search and forgets the earlier position. The filter is kept in m_filter so that a
// later change notice lists the same selection again. A failed query is reported and leaves an
// empty list, which also empties the customer grid.
void TFCompanyUser::openCompanies(const QString& filter)
{
    m_filter = filter;
    QList<CompanyRow> companies;
    try {
        companies = companyRows(qv::programDb(), filter);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法查询公司列表。"_s, e);
    }
    showCompanies(std::move(companies));
    // Without this reset companyChosen(0) would return early when row 0 was current before, and
    // the grid would keep the customers of the earlier search.
    m_companyRow = -1;
    // the first row becomes current, which lists its customers
    if (m_companies.isEmpty())
        companyChosen(-1);
    else
        setCurrentResultRow(d->DBG_company, 0);
}

// companyChosen uses the view's row number as an index into m_companies, so both are filled here
// from the same list in the same order. The current row is left to the caller.
void TFCompanyUser::showCompanies(QList<CompanyRow> companies)
{
    m_companies = std::move(companies);
    QList<QVariantList> rows;
    rows.reserve(m_companies.size());
    for (const CompanyRow& r : std::as_const(m_companies))
        rows.append({r.nodeName, r.shownName(), r.contactNum, QVariant()});
    // Replacing the rows can move the current row and send its signal; acting on it here would
    // load customers for a row nobody chose.
    m_relisting = true;
    d->companies->setRows(std::move(rows));
    m_relisting = false;
}

// Lists the companies again after a change notice while keeping the user's place. Here a failed
// query is logged without a message box and the old list stays, since the user did not ask for
// this refresh.
void TFCompanyUser::companiesChanged()
{
    QList<CompanyRow> companies;
    try {
        companies = companyRows(qv::programDb(), m_filter);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "companies:" << e.text();
        return;
    }
    // The chosen row is copied, not referenced, because showCompanies replaces m_companies before
    // the position is restored.
    const bool had = m_companyRow >= 0 && m_companyRow < m_companies.size();
    const CompanyRow chosen = had ? m_companies.at(m_companyRow) : CompanyRow{};
    int at = -1;
    for (int i = 0; had && i < companies.size() && at < 0; ++i) {
        const CompanyRow& r = companies.at(i);
        // a company row groups its names without regard to case
        if (r.classId == chosen.classId && r.noCompany == chosen.noCompany &&
            r.company.compare(chosen.company, Qt::CaseInsensitive) == 0)
            at = i;
    }
    const bool kept = at >= 0;
    // The chosen company is gone, for example with its last customer. If it was row 4 of 5 rows
    // counted from 0, min(4, 3) picks row 3, the new last one; an empty list gives -1.
    if (!kept && had)
        at = qMin(m_companyRow, int(companies.size()) - 1); // the row at its place
    showCompanies(std::move(companies));
    // The signal stays silenced because the two branches below load the customers themselves, each
    // in its own way.
    m_relisting = true;
    setCurrentResultRow(d->DBG_company, at);
    m_relisting = false;
    if (kept) {
        m_companyRow = at;
        // The directory may have been renamed by the very change that led here, so its name is
        // taken from the new list.
        m_nodeName = m_companies.at(at).nodeName;
        reloadCustomers();
    } else {
        // Another company may now stand at the same row number: when row 2 disappears, the next
        // one moves up to row 2. The reset keeps companyChosen from taking it for the row already
        // loaded.
        m_companyRow = -1;
        companyChosen(at);
    }
}

// Loads the customers of a company row, or empties the grid for a row outside the list. Choosing
// the loaded row again does nothing, so callers that need a fresh load set m_companyRow to -1
// first; a negative row passes the check and clears the grid.
void TFCompanyUser::companyChosen(int row)
{
    if (row == m_companyRow && row >= 0)
        return;
    m_companyRow = row;
    auto* grid = d->DBGE_list;
    grid->setLoading(true); // a reload is no layout change
    if (row < 0 || row >= m_companies.size()) {
        grid->model()->clear();
    } else {
        const CompanyRow& c = m_companies.at(row);
        m_nodeName = c.nodeName;
        const SideQuery q = companyCustomersQuery(c);
        try {
            grid->model()->setQuery(qv::programDb(), q.sql, q.params);
            grid->setCurrentRow(0);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcCustomers, this, u"无法查询客户资料。"_s, e);
        }
    }
    grid->setLoading(false);
}

// Runs the grid's present query again for the company that stayed current, so the customer row is
// kept, unlike companyChosen, which moves to the first row.
void TFCompanyUser::reloadCustomers()
{
    try {
        qv::reloadKeepingRow(*d->DBGE_list);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法查询客户资料。"_s, e);
    }
}

void TFCompanyUser::BB_searchClick() { openCompanies(d->E_company->text()); }

// Goes through the search with the emptied text, so an empty filter lists the companies in full
// again.
void TFCompanyUser::BB_clearClick()
{
    d->E_company->clear();
    BB_searchClick();
}

void TFCompanyUser::BB_addClick()
{
    // the new customer takes the directory and company columns of the customer shown
    qv::OpenCustomerEditor open{.caption = u"新增客户资料"_s};
    qv::OpenCustomerEditor::CompanyPresets presets;
    const auto* model = d->DBGE_list->model();
    const int row = d->DBGE_list->currentRow();
    // With a customer current, its directory and company details prefill the editor. With an empty
    // grid just the directory of the company row is taken, and without either the editor opens
    // with no presets.
    if (row >= 0) {
        const auto text = [&](const QString& field) { return model->value(row, field).toString(); };
        open.nodeId = model->value(row, u"nodeId"_s).toInt();
        // The values are positional, so their order has to follow the members of CompanyPresets;
        // userDefField3 is the area code shown as "电话区号".
        presets = {text(u"UserDefField3"_s), text(u"customProvince"_s), text(u"customCity"_s), text(u"PostCode"_s),
                   text(u"CustomCompany"_s), text(u"CompanyAddress"_s), text(u"CustomWeb"_s)};
    } else if (m_companyRow >= 0) {
        open.nodeId = m_companies.at(m_companyRow).classId;
    }
    open.company = presets;
    const auto r = qv::openWindow(open, this);
    if (!r.saved)
        return;
    d->changes->flush(); // the list with the new customer, which becomes current, and the companies recounted
    // The new customer may have been saved under another company or directory and is then missing
    // from this grid; the row that companiesChanged restored stays current.
    const int at = d->DBGE_list->model()->findRow(r.customId);
    if (at >= 0)
        d->DBGE_list->setCurrentRow(at);
}

// Serves the button, the menu and the double click. Without a current customer it does nothing,
// and the editor's result is not needed because the flush picks up a save.
void TFCompanyUser::BB_editClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0)
        return;
    const int id = d->DBGE_list->model()->value(row, u"CustomId"_s).toInt();
    qv::openWindow(qv::OpenCustomerEditor{.customId = id, .caption = u"编辑客户资料"_s}, nullptr);
    d->changes->flush(); // a save shows through its change notice, before the user sees the list again
}

void TFCompanyUser::BB_deleteClick()
{
    // every customer delete asks for the right and keeps customers with sales
    if (qv::rightRefused(u"L1"_s)) {
        qv::hintWarning(kNoDeleteRight, this);
        return;
    }
    const QList<int> rows = d->DBGE_list->selectedRows();
    if (rows.isEmpty()) {
        qv::hintWarning(u"请先选中要删除的记录。"_s, this);
        return;
    }
    if (qv::messageBox(this, u"确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"_s, u"警告"_s, qv::MbIcon::Question,
                       qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    // The CustomIds are gathered before the delete, because row numbers no longer fit once the
    // list is loaded again.
    QList<int> ids;
    for (int r : rows)
        ids << d->DBGE_list->model()->value(r, u"CustomId"_s).toInt();
    deleteCustomersReported(this, ids);
    d->changes->flush(); // the list without them at once
}

void TFCompanyUser::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
    // Showing the window lays out the columns while it already counts as visible, so the layout
    // handler may have set the flag; what counts as an edit starts after this point.
    m_layoutChanged = false;
}

// QDialog brings accepting, rejecting and the title bar's close button through here, so the layout
// question is asked whichever way the window closes.
void TFCompanyUser::done(int r)
{
    // The question below runs its own event loop, in which a second close request can arrive; it
    // is dropped instead of asking twice.
    if (m_closing)
        return;
    m_closing = true;
    if (m_layoutChanged && qv::askYesNo(u"列表布局已经改变，保存当前布局吗？"_s, this)) {
        qv::IniFile ini(layoutPath());
        // A failed save is reported but does not hold the window open; the layout changes are then
        // lost.
        if (!d->DBGE_list->saveLayout(ini, kLayoutSection))
            qv::reportError(lcCustomers, this, u"无法保存列表布局。"_s, u"无法写入 "_s + layoutPath());
    }
    QDialog::done(r);
}
