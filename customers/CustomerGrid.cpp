/*
 * Builds the customer grid's columns and applies the settings that shape them: saved layout,
 * default sort, user-field captions, hidden titles and refused phone columns. These settings come
 * from ini files, a list file and the program database, and the visibility steps overwrite one
 * another, so the order in which a window calls them decides what is shown. It also keeps an open
 * grid in step with customers saved elsewhere, rereading single rows where possible and the whole
 * list otherwise, but not over text being typed. The rest serves the controls around the grid: the
 * threshold box, the directory tree and the export. Most database errors are only logged, and the
 * function goes on with an empty or zero result.
 */
#include "CustomerGrid.h"

#include "ColumnSetup.h"
#include "ListFile.h"
#include "MsgBox.h"
#include "ShowHideCol.h"
#include "WindowKit.h"

#include "Db.h"
#include "GridEdit.h"
#include "GridExport.h"
#include "IniFile.h"
#include "KeptRow.h"
#include "ProgramDb.h"
#include "Report.h"
#include "ShowProgress.h"
#include "UnitDM.h"

#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QPushButton>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace qv::customers {

namespace {

// One grid column as a pair of UTF-16 literals. The field is what the code here looks columns up
// by; the caption is shown and also gives the starting width.
struct GridColumnDef {
    const char16_t* caption;
    const char16_t* field;
};
// The grid's columns in their design order.
const GridColumnDef kCustomerGridColumns[] = {
    {u"序号", u"TEST"},           {u"最后跟踪日期", u"LastTraceDate"}, {u"所属目录", u"NodeName"},
    {u"省份", u"CustomProvince"}, {u"城市", u"CustomCity"},            {u"区县", u"CUSTOMREGION"},
    {u"姓名", u"CustomName"},     {u"性别", u"CustomSex"},             {u"年龄", u"CustomAge"},
    {u"昵称", u"MyField10"},      {u"客户编号", u"CustomNo"},          {u"公司名称", u"CustomCompany"},
    {u"所在部门", u"CustomPart"}, {u"职务", u"CustomPosition"},        {u"客户类型", u"customType"},
    {u"手机号码", u"mobileNo"},   {u"联系电话", u"ContactTel"},        {u"登记日期", u"curDate"},
    {u"当前积分", u"NowPoint"},   {u"历史总积分", u"totalPoint"},      {u"E-mail", u"ContactEmail"},
    {u"公司地址", u"CompanyAddress"}, {u"备注", u"CustomMemo"},        {u"最近交流日期", u"AlarmDate"},
    {u"入会开始日期", u"beginDate"}, {u"入会结束日期", u"endDate"},     {u"费用", u"fee"},
    {u"客户生日", u"CustomBirth"}, {u"身份证号码", u"PersonId"},       {u"OICQ", u"userDefField1"},
    {u"MSN", u"userDefField2"},   {u"电话区号", u"userDefField3"},     {u"网址", u"customweb"},
    {u"公司传真", u"contactFax"}, {u"归属业务员", u"CustomWork"},      {u"邮政编码", u"postCode"},
    {u"号码类型", u"MobileType"}, {u"自定义字段1", u"MyField1"},       {u"自定义字段2", u"MyField2"},
    {u"自定义字段3", u"MyField3"}, {u"自定义字段4", u"MyField4"},      {u"自定义字段5", u"MyField5"},
    {u"自定义字段6", u"MyField6"}, {u"自定义字段7", u"MyField7"},      {u"自定义字段8", u"MyField8"},
    {u"自定义字段9", u"MyField9"}, {u"家庭地址", u"StrDef1"},          {u"客户关注", u"MyField11"},
    {u"会员卡类型", u"AlarmContent"}, {u"剩余金额", u"RemainMoney"},   {u"最后销售日期", u"LastSaleDate"},
    {u"最后邮件日期", u"LastEmailDate"}, {u"最后短信日期", u"LastSmsDate"}, {u"淘宝旺旺", u"StrDef3"},
    {u"其它目录", u"MyDbField3"}, {u"最近通话", u"MyInt2"},
};

// File names are appended directly to this result, so the path has to end with a separator.
// Without the data module it is empty and the names become relative to the working directory.
QString customerProgramFolder() { return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString(); }

} // namespace

// Turns the table into grid columns in table order, then moves one column if asked. A field in
// neither set keeps the column's default alignment and decimals.
QList<qv::grid::Column> customerGridColumns(SalesmanColumn salesman)
{
    static const QSet<QString> money{u"NowPoint"_s, u"totalPoint"_s, u"fee"_s, u"RemainMoney"_s};
    static const QSet<QString> centred{u"CustomSex"_s, u"curDate"_s, u"AlarmDate"_s, u"beginDate"_s, u"endDate"_s,
                                       u"MobileType"_s};
    QList<qv::grid::Column> cols;
    for (const GridColumnDef& d : kCustomerGridColumns) {
        qv::grid::Column c;
        c.field = QString::fromUtf16(d.field);
        c.caption = QString::fromUtf16(d.caption);
        // 14 pixels per caption character plus 24: a caption of four characters such as "客户编号"
        // gets 4 * 14 + 24 = 80.
        c.width = c.caption.size() * 14 + 24;
        // The row number has no data behind it to sort by; its text comes from the hook set in
        // showCustomerTexts.
        if (c.field == u"TEST"_s) {
            c.rowNumber = true;
            c.sortable = false;
            c.width = 48;
        }
        if (money.contains(c.field)) {
            c.decimals = 2;
            c.align = Qt::AlignRight | Qt::AlignVCenter;
        }
        if (centred.contains(c.field))
            c.align = Qt::AlignCenter;
        // Fixed because the contents are wider than the caption suggests: "姓名" alone would give 2
        // * 14 + 24 = 52.
        if (c.field == u"CustomName"_s || c.field == u"mobileNo"_s || c.field == u"CustomCompany"_s)
            c.width = 110;
        cols.append(c);
    }
    if (salesman == SalesmanColumn::AfterPostCode) {
        // Looks the position up at each call, because taking a column out shifts those behind it.
        // Both fields asked for are in the table, so -1 does not reach takeAt.
        auto at = [&cols](const QString& f) {
            for (int i = 0; i < cols.size(); ++i)
                if (cols.at(i).field == f)
                    return i;
            return -1;
        };
        const qv::grid::Column work = cols.takeAt(at(u"CustomWork"_s));
        // Must follow the removal: "CustomWork" leaves index 34, "postCode" drops from 35 to 34,
        // and the column goes in at 35, right behind it.
        cols.insert(at(u"postCode"_s) + 1, work);
    }
    return cols;
}

QString customerLayoutFile() { return customerProgramFolder() + u"GLCustomInfo.ini"_s; }
QString customerLayoutSection() { return u"Sec_qvt"_s; }

void restoreCustomerLayout(qv::grid::GridView& grid)
{
    const QString file = customerLayoutFile();
    if (!QFile::exists(file))
        return;
    // The earlier state is put back at the end, so a caller that is already loading stays in that
    // state.
    const bool was = grid.isLoading();
    grid.setLoading(true);
    // Starts from a known state, so that columns hidden before this call do not stay hidden merely
    // because the saved layout says nothing about them.
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        grid.setColumnVisible(c, true);
    grid.restoreLayout(qv::IniFile(file), customerLayoutSection());
    grid.setLoading(was);
}

bool saveCustomerLayout(const qv::grid::GridView& grid)
{
    qv::IniFile ini(customerLayoutFile());
    return grid.saveLayout(ini, customerLayoutSection());
}

namespace {

// The view's property: the list is to be read again once its cell is taken.
const char* const kReadAgain = "qvReadAgainAfterCell";

// True while the grid's open cell editor holds text the user typed and the grid has
// not taken yet, or a box is up over the grid's window (a refused cell being told).
bool typingOrTelling(const qv::grid::GridView& g)
{
    // The grid's own window may itself be a modal dialog; that does not count as a box over it.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != g.window())
        return true;
    return qv::grid::cellBeingTyped(&g);
}

// Reads the named customers' rows again where the list holds them; false when the
// list's rows are no longer those it holds (a customer joined, left or moved). More
// customers than a page of rows are read again whole.
bool refreshedInPlace(qv::grid::SqlPageModel& m, const QSet<qint64>& customIds)
{
    // The cheap tests come first, so the counting statement runs only for a known count and a
    // small enough set. If the list holds 200 rows and the database now counts 201, a customer has
    // joined and single rows are not enough.
    if (!m.isCountKnown() || customIds.size() > m.pageSize() ||
        qv::grid::countRows(m.database(), m.sql(), m.params()) != m.rowCount())
        return false;
    // where the customers lie now, in one statement (one per customer would read the
    // whole list as often); a customer listed neither before nor now is not found, and
    // as the count is the same none joined
    QVariantList keys;
    keys.reserve(customIds.size());
    for (qint64 id : customIds)
        keys << id;
    // Maps each row number in the present order to the customer found there.
    const QMap<int, QVariant> found = m.findRows(keys);
    // Compares before anything is refreshed: if customer 7 is now found at row 3 while the list
    // still holds customer 9 there, the order has changed. Refreshing row 3 alone would then leave
    // customers doubled or lost in the list.
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (m.value(it.key(), m.keyField()).toLongLong() != it.value().toLongLong())
            return false; // the row held another customer: they moved
    // A row that cannot be refreshed makes the caller read the whole list, which also covers the
    // rows already done.
    for (auto row = found.keyBegin(); row != found.keyEnd(); ++row)
        if (!m.refreshRow(*row))
            return false;
    return true;
}

// Reads the whole list now, or puts it off until the open cell editor closes. It can put itself
// off again if the grid is still busy by then.
void readAgain(qv::grid::GridView& g)
{
    QTableView* v = g.view();
    if (typingOrTelling(g)) {
        // A read is already waiting; further notices while the same cell is open join it instead
        // of adding connections.
        if (v->property(kReadAgain).toBool())
            return;
        v->setProperty(kReadAgain, true);
        // after the view has taken the cell and told a refusal
        const QPointer<qv::grid::GridView> grid(&g);
        // Queued, so it runs after the handlers of closeEditor have finished, and single shot, so
        // later cells do not trigger it. With the view as context, the connection ends when the
        // view is destroyed.
        QObject::connect(
            v->itemDelegate(), &QAbstractItemDelegate::closeEditor, v,
            [grid] {
                if (!grid)
                    return;
                // Cleared before the new attempt; otherwise readAgain would take the read as still
                // waiting and return without connecting anew.
                grid->view()->setProperty(kReadAgain, false);
                readAgain(*grid);
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    try {
        qv::reloadKeepingRow(g);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "customers:" << e.text();
    }
}

} // namespace

// Tries the cheapest way first: nothing for a list without a statement, a postponed read while the
// user is typing, single rows if none moved, and the whole list last.
void followSavedCustomers(qv::grid::GridView& grid, const QSet<qint64>& customIds)
{
    if (grid.model()->sql().isEmpty())
        return;
    // a row read again gives every open editor its row's value: not while one is typed
    if (typingOrTelling(grid)) {
        readAgain(grid);
        return;
    }
    try {
        if (refreshedInPlace(*grid.model(), customIds))
            return;
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "customers:" << e.text();
        // After a database error the rows stay as they are; a full read over the same connection
        // is not tried.
        return;
    }
    readAgain(grid);
}

// Joins up to two fields into one sort text. With "curDate" of type 1 and "CustomNo" of type 0 the
// text is "curDate DESC,CustomNo". Any type other than 1 sorts ascending, and with both names
// empty the model keeps the sort it has.
void applyDefaultCustomerSort(qv::grid::SqlPageModel& model)
{
    if (!DM_ADOConn)
        return;
    QString text = DM_ADOConn->getSortFieldName1();
    if (DM_ADOConn->getSortType1() == 1 && !text.isEmpty())
        text += u" DESC"_s;
    const QString second = DM_ADOConn->getSortFieldName2();
    if (!second.isEmpty()) {
        // The comma is added only behind a first field, so a second field set alone is still a
        // valid sort text.
        text = text.isEmpty() ? second : text + u',' + second;
        if (DM_ADOConn->getSortType2() == 1)
            text += u" DESC"_s;
    }
    if (!text.isEmpty())
        model.setSortKeys(qv::grid::parseSortText(text)); // fields it does not know are dropped
}

// When the captions cannot be read the list stays empty, and the grid keeps its captions and
// visibility.
void applyUserFieldCaptions(qv::grid::GridView& grid, bool showToo)
{
    QList<UserFieldCaption> caps;
    try {
        caps = userFieldCaptions(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "user fields:" << e.text();
    }
    qv::grid::SqlPageModel& model = *grid.model();
    for (const UserFieldCaption& u : caps) {
        const int col = model.columnOf(u.field);
        if (col < 0)
            continue;
        model.setColumnCaption(col, u.caption);
        // A hidden field is hidden whatever showToo says. A shown field without showToo is left
        // alone, which keeps a column the user has hidden out of sight.
        if (!u.show)
            grid.setColumnVisible(col, false);
        else if (showToo)
            grid.setColumnVisible(col, true);
    }
}

QStringList phoneFieldsRefused(const qv::grid::SqlPageModel& model)
{
    if (!qv::rightRefused(u"L14"_s))
        return {};
    // Matches the captions as they stand at the time of the call, not field names. With the design
    // captions this gives mobileNo and ContactTel, in column order.
    QStringList out;
    for (const auto& c : model.columns())
        if (c.caption == u"联系电话"_s || c.caption == u"手机号码"_s)
            out.append(c.field);
    return out;
}

// Only hides. Steps that make columns visible, such as restoreCustomerLayout and
// applyHiddenColumnTitles, undo it, so it has to run again after them.
void hideRefusedPhoneColumns(qv::grid::GridView& grid)
{
    for (const QString& f : phoneFieldsRefused(*grid.model()))
        grid.setColumnVisible(grid.model()->columnOf(f), false);
}

// The hook keeps the pointer, not a copy of the tree: the tree must not be null and must live as
// long as the model can ask for texts.
void showCustomerTexts(qv::grid::SqlPageModel& model, const DirectoryTree* tree)
{
    model.setDisplayHook([tree](const qv::grid::Row& row, const qv::grid::Column& col) -> std::optional<QString> {
        // Positions count from 0, so the first row shows as "  1".
        if (col.rowNumber)
            return u"  "_s + QString::number(row.position() + 1);
        if (col.field == u"MyDbField3"_s)
            return otherDirectoryNames(row.value(col.field).toString(), *tree);
        return std::nullopt;
    });
}

void applyHiddenColumnTitles(qv::grid::GridView& grid, const QStringList& titles)
{
    const bool was = grid.isLoading();
    grid.setLoading(true);
    const auto& cols = grid.model()->columns();
    for (int c = 0; c < cols.size(); ++c) {
        const bool hide = hiddenByTitles(cols.at(c).caption, titles);
        // Equal values mean the column is in the wrong state: visible although it is to be hidden,
        // or hidden although it is to be shown. Columns already right are not touched.
        if (grid.isColumnVisible(c) == hide)
            grid.setColumnVisible(c, !hide);
    }
    grid.setLoading(was);
}

bool chooseShownColumns(QWidget* owner, qv::grid::GridView& grid)
{
    qv::ui::Modal<TFShowHideCol> dlg(owner);
    dlg->clearTitles();
    const QHeaderView* h = grid.view()->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        // The header counts in shown order while the model and visibility use the design index, so
        // each place is translated first. Hidden columns are included in the count, so they can be
        // chosen again.
        const int col = h->logicalIndex(visual);
        const QString title = grid.model()->columns().at(col).caption;
        if (title != u"序号"_s)
            dlg->addTitle(title, !grid.isColumnVisible(col));
    }
    if (!dlg.exec())
        return false;
    // The choice is taken from the list file, not from the dialog object, so the dialog must have
    // written it before exec returns.
    applyHiddenColumnTitles(grid, qv::loadListFile(hiddenColumnsFile()));
    return true;
}

// The widgets are children of the bar, which deletes them; the returned struct holds plain
// pointers that are valid only as long as the bar.
NotContactedControls addNotContactedControls(QWidget* bar, QBoxLayout* layout)
{
    NotContactedControls c;
    auto green = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, bar);
        l->setObjectName(QLatin1StringView(name));
        l->setStyleSheet(u"color: rgb(0,128,0);"_s);
        l->setCursor(Qt::PointingHandCursor);
        return l;
    };
    c.LB_green1 = green("LB_green1", u"绿色标识为超过"_s);
    c.E_days = new QLineEdit(bar);
    c.E_days->setObjectName(u"E_days"_s);
    c.E_days->setMaxLength(3);
    c.E_days->setFixedWidth(40);
    // Also accepts an empty box, so the user can clear it while typing; storeTypedThreshold
    // handles that case.
    c.E_days->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,3}"_s), c.E_days));
    c.LB_green2 = green("LB_green2", QString());
    layout->addWidget(c.LB_green1);
    layout->addWidget(c.E_days);
    layout->addWidget(c.LB_green2);
    return c;
}

int showStoredThreshold(QLineEdit* days)
{
    int threshold = 0;
    try {
        threshold = readThreshold(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "threshold:" << e.text();
    }
    // Keeps a slot connected to the box from taking the stored value for a user's change and
    // writing it back.
    const QSignalBlocker b(days);
    days->setText(QString::number(threshold));
    return threshold;
}

std::optional<int> storeTypedThreshold(QWidget* owner, QLineEdit* days)
{
    bool ok = false;
    const int value = days->text().toInt(&ok);
    // With the validator in place this is mainly the empty box, since "" does not convert to a
    // number.
    if (!ok) {
        qv::hintWarning(u"请填写数值。"_s, owner);
        days->setFocus();
        return std::nullopt;
    }
    try {
        writeThreshold(qv::programDb(), value);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, owner, u"无法保存。"_s, e);
    }
    // Also reached after a failed write has been reported, so a returned value does not prove that
    // it was stored.
    return value;
}

// Clearing deletes the old items, so pointers to them and the current selection are lost with each
// fill.
void fillDirectoryWidget(QTreeWidget* widget, const DirectoryTree& tree)
{
    widget->clear();
    const QIcon icon = widget->style()->standardIcon(QStyle::SP_DirIcon);
    // A std::function because the lambda calls itself, going down one directory at a time. Items
    // belong to their parent item or to the widget.
    std::function<void(QTreeWidgetItem*, int)> addKids = [&](QTreeWidgetItem* parent, int id) {
        for (int kid : tree.children(id)) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(widget);
            item->setData(0, Qt::UserRole, kid);
            item->setText(0, tree.name(kid));
            item->setIcon(0, icon);
            addKids(item, kid);
        }
    };
    // Id 0 stands for the root, which gets no item; its children become the top-level items.
    addKids(nullptr, 0);
}

DirectoryTree readDirectoryTree()
{
    // Without the file or the entry the default false applies, and the directories are not sorted
    // by name.
    const bool byName = qv::IniFile(customerProgramFolder() + u"DIRSETUP.ini"_s).readBool(u"DIRSEC"_s, u"DIRNAME"_s, false);
    try {
        return loadDirectories(qv::programDb(), byName);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "directories:" << e.text();
    }
    return DirectoryTree();
}

// The columns are passed on as given. Leaving out those named by phoneFieldsRefused is up to the
// caller.
bool exportCustomerRows(QWidget* owner, const qv::grid::SqlPageModel& model, const QList<qv::grid::Column>& columns,
                        const QString& path)
{
    return exportRowsWithProgress(owner, model, columns, path, u"正在导出，请稍候..."_s, lcCustomers);
}

} // namespace qv::customers
