/*
 * Shows the providers in a grid that is filled by a query built from the search boxes, and opens
 * the editor and the import window on top of it. BB_queryClick sets the query, and reload runs it
 * again with the current row kept, after the window's own changes and when the change watch
 * reports a provider saved elsewhere. The grid's rows carry GProviderID, by which rows are found,
 * edited, deleted and picked. m_changed collects whether anything was altered or picked, and done
 * turns it into the dialog's result.
 */
#include "ManProvider.h"

#include "Browser.h"
#include "Db.h"
#include "Changes.h"
#include "EditProvider.h"
#include "GoodsFiles.h"
#include "GridExport.h"
#include "GridKit.h"
#include "ImportProvider.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "ProviderRules.h"
#include "Report.h"
#include "WindowKit.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Borrowed pointers: the widgets have the window as parent and Qt deletes them with it, so nothing
// here is freed by hand.
struct TFManProvider::Controls {
    QLineEdit* E_name = nullptr;
    QLineEdit* E_link = nullptr;
    QLineEdit* E_phone = nullptr;
    QLineEdit* E_whatSale = nullptr;
    QLineEdit* E_address = nullptr;
    QLineEdit* E_remark = nullptr;
    QPushButton* BB_query = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_import = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
};

TFManProvider::TFManProvider(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FManProvider"_s);
    setWindowTitle(u"供应商信息维护"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Qt deletes the window once it is closed, so it has to be created with new and not on the
    // stack.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);

    auto* search = new QGridLayout;
    auto box = [&](const char* name, const QString& caption, int row, int col) {
        auto* e = make<QLineEdit>(this, name);
        // Each caption and box pair takes two grid columns: col 2 puts the caption in column 4 and
        // the box in column 5. Three pairs fill columns 0 to 5, which leaves column 6 for the
        // query button.
        search->addWidget(new QLabel(caption, this), row, col * 2);
        search->addWidget(e, row, col * 2 + 1);
        return e;
    };
    d->E_name = box("E_name", u"供应商名称"_s, 0, 0);
    d->E_link = box("E_link", u"联系人"_s, 0, 1);
    d->E_phone = box("E_phone", u"手机或电话"_s, 0, 2);
    d->E_whatSale = box("E_whatSale", u"主营产品"_s, 1, 0);
    d->E_address = box("E_address", u"单位地址"_s, 1, 1);
    d->E_remark = box("E_remark", u"备注"_s, 1, 2);
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询"_s);
    // Enter in a search box runs the query. The other buttons have autoDefault switched off below,
    // as they would otherwise take over Enter when focused.
    d->BB_query->setDefault(true);
    search->addWidget(d->BB_query, 0, 6, 2, 1);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns({{u"GProviderNo"_s, u"编号"_s, 70},         {u"GProviderName"_s, u"供应商名称"_s, 160},
                   {u"GProviderLink"_s, u"联系人"_s, 70},     {u"GTel"_s, u"联系电话"_s, 100},
                   {u"GMobileNo"_s, u"手机号码"_s, 100},      {u"GWhatSale"_s, u"主营产品"_s, 120},
                   {u"GFax"_s, u"传真"_s, 90},                {u"GEmail"_s, u"电子邮件"_s, 120},
                   {u"GWeb"_s, u"公司主页"_s, 120},           {u"GProviderAdd"_s, u"供应商地址"_s, 160},
                   {u"GRemark"_s, u"备注"_s, 160},            {u"StrDef2"_s, u"公司账户名称"_s, 100},
                   {u"GOpenBank"_s, u"对公开户银行"_s, 100},  {u"GBankID"_s, u"对公账号"_s, 100},
                   {u"GRateID"_s, u"税号"_s, 100},            {u"GbankName"_s, u"个人账户名"_s, 100},
                   {u"StrDef1"_s, u"个人开户银行"_s, 100},    {u"GbankCard"_s, u"个人账号"_s, 100}});
    // GProviderID is not among the shown columns, yet editing, deleting and picking read it from
    // the row by name, so the list query has to deliver it.
    m->setKeyField(u"GProviderID"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::goods::providerSortText()));
    d->DBGE_list->applyColumns();
    d->DBGE_list->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改(&E)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_import = make<QPushButton>(this, "BB_import", u"导入(&I)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_import, d->BB_export, d->BB_exit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* v = new QVBoxLayout(this);
    v->addLayout(search);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(buttons);

    connect(d->BB_query, &QPushButton::clicked, this, &TFManProvider::BB_queryClick);
    connect(d->BB_add, &QPushButton::clicked, this, &TFManProvider::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManProvider::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManProvider::BB_deleteClick);
    connect(d->BB_import, &QPushButton::clicked, this, &TFManProvider::BB_importClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFManProvider::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFManProvider::rowDoubleClicked);
    // Runs only now because it reads the search boxes and fills the grid, which must exist by
    // then.
    BB_queryClick();
    // a provider saved by the editor, another window or an import shows at once, the
    // current provider kept
    new qv::ChangeWatch(this, {qv::Entity::Provider}, [this](const qv::ChangeBatch&) { reload(); });
}

// Defined here and not in the header, because unique_ptr can delete Controls only where the struct
// is complete.
TFManProvider::~TFManProvider() = default;

bool TFManProvider::isPicker() const { return m_picker; }

void TFManProvider::BB_queryClick()
{
    // The values are matched by position, so their order must stay that of ProviderFilter's
    // fields.
    qv::goods::ProviderFilter f{d->E_name->text(),    d->E_link->text(),    d->E_phone->text(),
                                d->E_whatSale->text(), d->E_address->text(), d->E_remark->text()};
    const qv::goods::ProviderQuery q = qv::goods::providerListQuery(f);
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), q.sql, q.params);
        // Brings back the standard order, which BB_addClick replaces by the number order. A
        // failing query skips this step.
        d->DBGE_list->model()->setSortKeys(qv::grid::parseSortText(qv::goods::providerSortText()));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
}

// A database error is reported here and not passed on, so callers carry on and still set
// m_changed.
void TFManProvider::reload()
{
    try {
        qv::reloadKeepingRow(*d->DBGE_list);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
}

void TFManProvider::MyLocateRec(const QString& sKeyID)
{
    // A provider that the present search leaves out gives a negative row, and the current row then
    // stays as it is.
    const int row = d->DBGE_list->model()->findRow(sKeyID.toLongLong());
    if (row >= 0)
        d->DBGE_list->setCurrentRow(row);
}

void TFManProvider::BB_addClick()
{
    qv::ui::Modal<TFEditProvider> e(nullptr);
    e->setWindowTitle(u"编辑供应商信息"_s);
    e->BB_addClick();
    if (e.exec()) {
        // Without an editor to ask, the id is -1, and an id of 0 or less moves the current row
        // nowhere.
        const qint64 id = e ? e->providerId() : -1;
        d->DBGE_list->model()->setSortKeys({{u"GProviderNo"_s, false}});
        if (id > 0)
            MyLocateRec(QString::number(id));
        m_changed = true;
    }
}

void TFManProvider::BB_editClick()
{
    editRow(d->DBGE_list->currentRow());
}

void TFManProvider::editRow(int row)
{
    if (row < 0 || row >= d->DBGE_list->model()->rowCount())
        return;
    // The id is taken before the editor opens, since a row number may mean another provider after
    // the reload. It is used again below to find the edited row.
    const qint64 id = d->DBGE_list->model()->value(row, u"GProviderID"_s).toLongLong();
    qv::ui::Modal<TFEditProvider> e(nullptr);
    e->setWindowTitle(u"编辑供应商信息"_s);
    if (!e->EditState(QString::number(id)))
        return;
    if (e.exec()) {
        reload();
        MyLocateRec(QString::number(id));
        m_changed = true;
    }
}

void TFManProvider::BB_deleteClick()
{
    // With nothing selected the current row is deleted instead; with no current row either,
    // nothing happens and no question is asked.
    QList<int> rows = d->DBGE_list->selectedRows();
    if (rows.isEmpty() && d->DBGE_list->currentRow() >= 0)
        rows.append(d->DBGE_list->currentRow());
    if (rows.isEmpty())
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    // Rows are turned into ids before anything is deleted, as row numbers do not outlast the
    // reload.
    QList<qint64> ids;
    for (int r : rows)
        ids.append(d->DBGE_list->model()->value(r, u"GProviderID"_s).toLongLong());
    qv::goods::DeleteOutcome out;
    try {
        out = qv::goods::deleteProviders(qv::programDb(), ids);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
        return;
    }
    // A deletion can succeed in part: with one refused name and deleted = 2, one warning comes
    // first, then the list is reloaded and the message counts 2. If everything was refused, the
    // list and m_changed stay untouched.
    for (const QString& name : out.refusedNames)
        qv::hintWarning(qv::goods::refusedDeleteMessage(name), this);
    if (out.deleted > 0) {
        reload();
        m_changed = true;
        qv::hintInfo(u"共删除"_s + QString::number(out.deleted) + u"条记录。"_s, this);
    }
}

void TFManProvider::BB_importClick()
{
    qv::ui::Modal<TFImportProvider> imp(nullptr);
    if (imp.exec()) {
        d->DBGE_list->model()->setSortKeys(qv::grid::parseSortText(qv::goods::providerSortText()));
        reload();
        m_changed = true;
    }
}

void TFManProvider::BB_exportClick()
{
    qv::goods::exportList(this, *d->DBGE_list, u"Excel文件(*.xls)"_s);
}

// As a picker the window keeps the id for pickedProvider before accept closes it; otherwise a
// double click edits the row.
void TFManProvider::rowDoubleClicked(int row)
{
    if (!isPicker()) {
        editRow(row);
        return;
    }
    m_picked = d->DBGE_list->model()->value(row, u"GProviderID"_s).toInt();
    m_changed = true;
    accept();
}

// Closing with Escape or the close button still gives Accepted once something has changed, so the
// opener knows to refresh. A picker closed after a mere edit therefore also returns Accepted with
// pickedProvider at -1; the result alone does not prove a pick.
void TFManProvider::done(int r)
{
    QDialog::done(m_changed ? QDialog::Accepted : (r == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected));
}
