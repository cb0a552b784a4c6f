/*
 * Reads a buyer export from a CSV file, lets the user narrow the list, and imports the rows still
 * shown into a chosen customer directory. The rows stay unchanged in d->table; the list model
 * holds only row numbers into it, and filtering, hiding and sorting rework those numbers. openFile
 * has to succeed before a query or an import can run. The import walks the same numbers, so what
 * is hidden is left out and the order on screen is the order handed over.
 */
#include "ImportBuyer.h"

#include "CityTable.h"
#include "CustomerQuery.h"
#include "Db.h"
#include "EditPerson.h"
#include "FileChooser.h"
#include "ImportReport.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SheetProgress.h"
#include "Spreadsheet.h"
#include "WindowKit.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace cu = qv::customers;

namespace qv::customers::buyerview {

// The list: the shown rows of the loaded export in the list's columns (a title the
// file lacks shows an empty column); a click on a column title sorts.
class BuyerListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Takes the rows to show as indexes into t->rows. The table is borrowed, not copied, so the
    // caller must keep it alive until the next setTable. The file's columns are looked up once
    // here: if the first list title is missing and the second is the file's column 4, columns
    // starts with -1, 4.
    void setTable(const cu::BuyerTable* t, QList<int> rows)
    {
        beginResetModel();
        table = t;
        shown = std::move(rows);
        columns.clear();
        for (const QString& title : cu::buyerListTitles())
            columns.append(t ? t->columnOf(title) : -1);
        endResetModel();
    }
    // Takes positions in the list, not rows of the table. With shown = {2, 5, 9}, hiding position
    // 1 leaves {2, 9}. Duplicate or out-of-range positions do no harm.
    void hide(const QList<int>& listRows)
    {
        if (listRows.isEmpty())
            return;
        // Marking first and removing afterwards keeps every position valid against the old list,
        // whatever order the selection came in.
        std::vector<bool> drop(size_t(shown.size()), false);
        for (int r : listRows)
            if (r >= 0 && r < shown.size())
                drop[size_t(r)] = true;
        beginResetModel();
        QList<int> kept;
        kept.reserve(shown.size());
        for (int i = 0; i < shown.size(); ++i)
            if (!drop[size_t(i)])
                kept.append(shown.at(i));
        shown = std::move(kept);
        endResetModel();
    }
    // Translates twice: the list column to the file's column through columns, and the list row to
    // the table's row through shown. Without a table, or for a title the file lacks, the text is
    // empty. listRow must be a valid position in shown.
    QString text(int listRow, int column) const
    {
        const int c = columns.value(column, -1);
        if (!table || c < 0)
            return {};
        return table->rows[size_t(shown.at(listRow))].value(c);
    }

    // A flat table: a valid parent is a cell, and cells have no children, hence 0 here and in
    // columnCount.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(shown.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(cu::buyerListTitles().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return text(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (o == Qt::Horizontal)
            return cu::buyerListTitles().value(section);
        // Row titles count positions in the list from 1, so they renumber after a sort, a query or
        // a hide and are not row numbers of the file.
        return section + 1;
    }
    // Reorders shown only; the table's rows stay where they are. Values compare as text, so "100"
    // comes before "20". Column -1 or a title the file lacks leaves the order as it is.
    void sort(int column, Qt::SortOrder order) override
    {
        const int c = columns.value(column, -1);
        if (!table || c < 0)
            return;
        beginResetModel();
        // Stable, so rows with equal text keep their former order, and sorting by one column and
        // then another groups by the second with the first order inside. Descending swaps the
        // operands rather than reversing the result, which keeps ties in place there too.
        std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
            const QString& x = table->rows[size_t(a)].at(c);
            const QString& y = table->rows[size_t(b)].at(c);
            return order == Qt::AscendingOrder ? x < y : y < x;
        });
        endResetModel();
    }

    // Borrowed from the window's Controls; null while no file is open.
    const cu::BuyerTable* table = nullptr;
    // Indexes into table->rows in display order; rows filtered out or hidden are absent.
    QList<int> shown;
    // For each list column its column in the file, or -1 when the file lacks that title; empty
    // until the first setTable.
    QList<int> columns;
};

// The text quotes the captions of the check box, the two query buttons and the menu entry, so a
// caption changed in the constructor must be changed here as well.
QString helpText()
{
    return u"1、在淘宝“卖家中心”的“已卖出的宝贝”中批量导出订单，得到CSV文件。\n"
           u"2、手机号码相同，或姓名相同且联系电话相同的买家为重复记录，不导入。\n"
           u"3、勾选“重复记录填充Email和旺旺账号”时，重复记录中为空的Email和旺旺账号将被填充。\n"
           u"4、在“宝贝标题”中输入文字，按“包含查询”或“不包含查询”筛选记录；在列表中按右键，"
           u"“隐藏所选行”可将不需要导入的记录从列表中去掉。\n"
           u"5、以后有新的销售时，在订单详情页按 Ctrl+F2 即可添加买家资料。"_s;
}

} // namespace qv::customers::buyerview

using qv::customers::buyerview::BuyerListModel;
using qv::customers::buyerview::helpText;

struct TFImportBuyer::Controls {
    QPushButton* SB_CSV = nullptr;
    TDirTreeBox* DBLTV_cat = nullptr;
    QCheckBox* CB_RepeatEmail = nullptr;
    QPushButton* btnBeginImport = nullptr;
    QTableView* DBGridEh1 = nullptr;
    QLabel* lblCount = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnNotQuery = nullptr;
    QPushButton* btnQueryAll = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N_HideRow = nullptr;
    // Points into table below while a file is open, so it must be given nullptr before table is
    // reset or replaced.
    BuyerListModel* model = nullptr;
    std::optional<cu::BuyerTable> table; // the export read, while a file is open
    QString csvPath;                     // the file it was read from
};

TFImportBuyer::TFImportBuyer(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FImportBuyer"_s);
    setWindowTitle(u"导入淘宝买家数据"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1000, 620);

    d->SB_CSV = make<QPushButton>(this, "SB_CSV", u"请选择要导入的CSV文件"_s);
    d->DBLTV_cat = new TDirTreeBox(this);
    d->DBLTV_cat->setObjectName(u"DBLTV_cat"_s);
    d->CB_RepeatEmail = make<QCheckBox>(this, "CB_RepeatEmail", u"重复记录填充Email和旺旺账号"_s);
    d->CB_RepeatEmail->setChecked(true);
    d->btnBeginImport = make<QPushButton>(this, "btnBeginImport", u"开始导入"_s);
    d->DBGridEh1 = make<QTableView>(this, "DBGridEh1");
    d->model = new BuyerListModel(this);
    d->DBGridEh1->setModel(d->model);
    d->DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->DBGridEh1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Switching sorting on makes Qt sort at once; the model has no table yet, so that first sort
    // returns without doing anything.
    d->DBGridEh1->setSortingEnabled(true);
    d->DBGridEh1->horizontalHeader()->setSortIndicatorShown(true);
    d->DBGridEh1->horizontalHeader()->setDefaultSectionSize(96);
    d->DBGridEh1->verticalHeader()->setDefaultSectionSize(22);
    d->DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    d->PopupMenu1 = qv::ui::named(new QMenu(this), "PopupMenu1");
    d->N_HideRow = qv::ui::action(d->PopupMenu1, "N_HideRow", u"隐藏所选行(&H)"_s, this, &TFImportBuyer::N_HideRowClick);
    d->lblCount = make<QLabel>(this, "lblCount", u"0"_s);
    d->Edit1 = make<QLineEdit>(this, "Edit1");
    d->btnQuery = make<QPushButton>(this, "btnQuery", u"包含查询"_s);
    d->btnNotQuery = make<QPushButton>(this, "btnNotQuery", u"不包含查询"_s);
    d->btnQueryAll = make<QPushButton>(this, "btnQueryAll", u"所有记录"_s);
    d->btnClose = make<QPushButton>(this, "btnClose", u"关闭(&X)"_s);
    auto* help = make<QLabel>(this, "lblHelp", helpText());
    help->setWordWrap(true);

    auto* side = new QVBoxLayout;
    side->addWidget(d->SB_CSV);
    side->addSpacing(8);
    side->addWidget(new QLabel(u"请选择要导入的目录："_s, this));
    side->addWidget(d->DBLTV_cat);
    side->addWidget(d->CB_RepeatEmail);
    side->addWidget(d->btnBeginImport);
    side->addSpacing(12);
    side->addWidget(help);
    side->addStretch(1);
    auto* sideBox = new QWidget(this);
    sideBox->setLayout(side);
    sideBox->setFixedWidth(260);
    auto* body = new QHBoxLayout;
    body->addWidget(d->DBGridEh1, 1);
    body->addWidget(sideBox);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"记录数"_s, this));
    bottom->addWidget(d->lblCount);
    bottom->addSpacing(16);
    bottom->addWidget(new QLabel(u"宝贝标题"_s, this));
    bottom->addWidget(d->Edit1, 1);
    bottom->addWidget(d->btnQuery);
    bottom->addWidget(d->btnNotQuery);
    bottom->addWidget(d->btnQueryAll);
    bottom->addStretch(1);
    bottom->addWidget(d->btnClose);
    auto* v = new QVBoxLayout(this);
    v->addLayout(body, 1);
    v->addLayout(bottom);

    connect(d->SB_CSV, &QPushButton::clicked, this, &TFImportBuyer::SB_CSVClick);
    connect(d->btnQuery, &QPushButton::clicked, this, &TFImportBuyer::btnQueryClick);
    connect(d->btnNotQuery, &QPushButton::clicked, this, &TFImportBuyer::btnNotQueryClick);
    connect(d->btnQueryAll, &QPushButton::clicked, this, &TFImportBuyer::btnQueryAllClick);
    connect(d->btnBeginImport, &QPushButton::clicked, this, &TFImportBuyer::btnBeginImportClick);
    connect(d->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // N_HideRowClick needs a current row, so the entry is greyed when there is none, as in an
        // empty list.
        d->N_HideRow->setEnabled(d->DBGridEh1->currentIndex().isValid());
        d->PopupMenu1->popup(d->DBGridEh1->viewport()->mapToGlobal(pos));
    });

    // A failure here is reported but does not stop the window from opening; the directory tree is
    // then simply not filled.
    try {
        d->DBLTV_cat->setDirectories(cu::loadDirectories(qv::programDb()).rows());
    } catch (const std::exception& e) {
        qv::reportError(lcCustomers, this, u"无法读取目录。"_s, e);
    }
}

TFImportBuyer::~TFImportBuyer() = default;

// Gives an empty table while no file is open, so callers need no null check. The reference to a
// loaded table holds only until the next openFile.
const cu::BuyerTable& TFImportBuyer::table() const
{
    static const cu::BuyerTable none;
    return d->table ? *d->table : none;
}

QList<int> TFImportBuyer::shownRows() const { return d->model->shown; }

bool TFImportBuyer::fileOpen() const { return d->table.has_value(); }

void TFImportBuyer::showCount() { d->lblCount->setText(QString::number(d->model->rowCount())); }

void TFImportBuyer::SB_CSVClick()
{
    // An empty path means nothing was chosen, and the file already open stays as it is.
    const QString path = qv::chooseFile(this, qv::FileQuestion::open(u"CSV文件 (*.csv)"_s, d->SB_CSV->text())).path;
    if (!path.isEmpty())
        openFile(path);
}

void TFImportBuyer::openFile(const QString& path)
{
    // the list closed first: a file that cannot be read leaves none open
    d->model->setTable(nullptr, {});
    // Safe only after the setTable(nullptr) above, since this destroys the rows the model was
    // pointing to.
    d->table.reset();
    d->csvPath.clear();
    showCount();
    {
        // the box is up before the file is read; "取消" leaves no file open
        qv::sheet::ReadProgressBox box(this);
        // Qt stacks override cursors, so each path out of the read must restore exactly once: the
        // catch block before its return, or the line after it.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            d->table = cu::loadBuyerCsv(path, box.readProgress(), box.buildProgress());
        } catch (const std::exception& e) {
            // The cursor and the progress box go before the warning, so the message does not
            // appear under a wait cursor with the box still up.
            QApplication::restoreOverrideCursor();
            box.close();
            d->table.reset();
            qv::hintWarning(QString::fromStdString(e.what()), this);
            return;
        }
        QApplication::restoreOverrideCursor();
        box.close();
    }
    // No exception but no table either: the reading was cancelled, so it ends without a message
    // and the list stays empty.
    if (!d->table)
        return;
    // Remembered only after a successful read; the import later writes its list of failed rows
    // into this file's folder.
    d->csvPath = path;
    runFilter(cu::TitleFilter::All);
}

// Rebuilds the shown rows from the whole table, so an earlier query does not narrow the next one.
// d->table must hold a value; the buttons check fileOpen first and openFile calls this only after
// loading.
void TFImportBuyer::runFilter(cu::TitleFilter filter)
{
    // each query brings hidden rows back
    d->model->setTable(&*d->table, cu::filterBuyerRows(*d->table, filter, d->Edit1->text()));
    // The fresh rows no longer follow the column clicked before, so the sort arrow is taken away.
    // Should the view pass section -1 on to sort(), that leaves the order alone.
    d->DBGridEh1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    showCount();
}

void TFImportBuyer::btnQueryClick()
{
    if (!fileOpen()) {
        qv::hintWarning(u"您没有导入CSV文件。"_s, this);
        return;
    }
    runFilter(cu::TitleFilter::Contains);
}

void TFImportBuyer::btnNotQueryClick()
{
    if (!fileOpen()) {
        qv::hintWarning(u"您没有导入CSV文件。"_s, this);
        return;
    }
    runFilter(cu::TitleFilter::NotContains);
}

void TFImportBuyer::btnQueryAllClick()
{
    if (!fileOpen()) {
        qv::hintWarning(u"您没有导入CSV文件。"_s, this);
        return;
    }
    // Cleared before the filter runs, because runFilter reads the title text from this box.
    d->Edit1->clear();
    runFilter(cu::TitleFilter::All);
}

void TFImportBuyer::N_HideRowClick()
{
    QItemSelectionModel* sel = d->DBGridEh1->selectionModel();
    const QModelIndex current = d->DBGridEh1->currentIndex();
    if (!current.isValid())
        return;
    QList<int> rows;
    // Row numbers are copied out before the model changes, since its reset makes every QModelIndex
    // invalid.
    for (const QModelIndex& i : sel->selectedRows())
        rows.append(i.row());
    // With no whole row selected, the current row alone is hidden.
    if (rows.isEmpty())
        rows.append(current.row());
    // Hiding drops rows from the list and so from the import, while d->table keeps them.
    d->model->hide(rows);
    sel->clearSelection();
    showCount();
}

// Checks from cheap to final before anything is written: a file, rows shown, the needed titles, a
// directory, and the user's consent. Each failed check returns with the list unchanged, so the
// user can put it right and start again.
void TFImportBuyer::btnBeginImportClick()
{
    if (!fileOpen()) {
        qv::hintWarning(u"请先选择要导入的CSV文件。"_s, this);
        return;
    }
    if (d->model->shown.isEmpty()) {
        qv::hintWarning(u"没有数据。"_s, this);
        return;
    }
    // missingBuyerTitle returns the title to name in the warning; an empty string lets the import
    // go on.
    if (const QString missing = cu::missingBuyerTitle(d->table->titles); !missing.isEmpty()) {
        qv::hintWarning(u"导入的CSV文件不存在标题："_s + missing, this);
        return;
    }
    // An id of 0 or below counts as no directory chosen.
    const int nodeId = d->DBLTV_cat->selectedId();
    if (nodeId <= 0) {
        qv::hintWarning(u"请选择要导入的目录！"_s, this);
        d->DBLTV_cat->setFocus();
        return;
    }
    if (!qv::askYesNo(u"确定要将列表数据导入到目录："_s + d->DBLTV_cat->text() + u" 中去吗？"_s, this))
        return;

    // Built from shown, not from the whole table, so filtered and hidden rows stay out and the
    // list's current sort order is kept.
    std::vector<cu::BuyerRow> rows;
    rows.reserve(size_t(d->model->shown.size()));
    for (int r : d->model->shown)
        rows.push_back(cu::readBuyerRow(*d->table, r));
    cu::BuyerImportResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Two kinds of failure come back: a DbError ends the import with one report and no
        // summary, while errors of single rows are gathered in result and shown below.
        result = cu::importBuyers(qv::programDb(), rows, nodeId, d->CB_RepeatEmail->isChecked(), qv::programCities());
    } catch (const qv::db::DbError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcCustomers, this, u"保存出错！"_s, e);
        return;
    }
    QApplication::restoreOverrideCursor();
    for (const QString& e : result.fillErrors)
        qv::messageBox(this, u"更新Email和旺旺账号出错！\r\n"_s + e, u"警告"_s, qv::MbIcon::Warning);
    for (const QString& e : result.saveErrors)
        qv::messageBox(this, u"保存出错！\r\n"_s + e, u"警告"_s, qv::MbIcon::Warning);
    QString where; // where the list of the failed rows went
    // The failed rows go under a heading line into a text file in the CSV's folder. If it cannot
    // be written, the reason is shown and where stays empty, so the summary below still appears,
    // just without that addition.
    if (result.failed > 0) {
        QString why;
        const QString folder = QFileInfo(d->csvPath).absolutePath();
        const QString path =
            qv::sheet::writeErrorInfo(QStringList{cu::buyerFailureHeading()} + result.failures, &why, folder);
        if (path.isEmpty())
            qv::hintWarning(u"无法写入ErrorInfo.txt："_s + why, this);
        else
            where = qv::sheet::openErrorInfo(path, folder);
    }
    qv::messageBox(this, cu::buyerImportSummary(result) + where, u"提示"_s, qv::MbIcon::Information);
}
