/*
 * Takes a workbook from the file dialog to stored providers. Opening one fills the sheet box and
 * loads the first sheet; choosing another sheet loads that one. loadSheet wipes the matches, the
 * table and the load state before it reads, and BB_importClick relies on exactly that state, so
 * the two must stay in step. The import stops at the first check that fails, and the dialog ends
 * as accepted only after the write has returned.
 */
#include "ImportProvider.h"
#include "ComboKit.h"

#include "Browser.h"
#include "Db.h"
#include "FileChooser.h"
#include "GoodsFiles.h"
#include "ImportReport.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "SheetLoading.h"
#include "Report.h"
#include "WindowKit.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The widgets and the sheet model are children of the dialog, which deletes them; the unique_ptr
// frees only this struct.
struct TFImportProvider::Controls {
    QPushButton* BB_open = nullptr;
    QComboBox* cbbSheet = nullptr;
    QTableView* DBG_sheet = nullptr;
    qv::sheet::SheetTableModel* sheetModel = nullptr;
    QLabel* lblCount = nullptr;
    QTableWidget* DBG_map = nullptr;
    QPushButton* BB_import = nullptr;
    QPushButton* BB_close = nullptr;
};

TFImportProvider::TFImportProvider(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FImportProvider"_s);
    setWindowTitle(u"导入供应商资料"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The dialog deletes itself when closed, so it has to be created with new, and its pointer
    // must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);
    // Needed before showMapping at the end of the constructor, which makes one table row for each
    // entry.
    m_mapping = qv::goods::providerMapping();

    d->BB_open = make<QPushButton>(this, "BB_open", u"请选择要导入的Excel文件"_s);
    d->cbbSheet = make<QComboBox>(this, "cbbSheet");
    // There is nothing to choose until openWorkbook has put in the sheet names.
    d->cbbSheet->setEnabled(false);
    d->cbbSheet->setMinimumWidth(160);
    d->DBG_sheet = make<QTableView>(this, "DBG_sheet");
    d->sheetModel = new qv::sheet::SheetTableModel(this);
    d->DBG_sheet->setModel(d->sheetModel);
    d->DBG_sheet->horizontalHeader()->setDefaultSectionSize(72);
    d->DBG_sheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->lblCount = make<QLabel>(this, "lblCount");
    d->DBG_map = make<QTableWidget>(this, "DBG_map");
    d->DBG_map->setColumnCount(3);
    d->DBG_map->setHorizontalHeaderLabels({u"序号"_s, u"系统标题"_s, u"EXCEL标题"_s});
    d->DBG_map->verticalHeader()->hide();
    d->DBG_map->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->DBG_map->setColumnWidth(0, 40);
    d->DBG_map->setColumnWidth(1, 100);
    d->DBG_map->horizontalHeader()->setStretchLastSection(true);
    d->BB_import = make<QPushButton>(this, "BB_import", u"开始导入"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    auto* top = new QHBoxLayout;
    top->addWidget(d->BB_open);
    top->addWidget(new QLabel(u"工作表名："_s, this));
    top->addWidget(d->cbbSheet);
    top->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(d->DBG_sheet, 1);
    left->addWidget(d->lblCount);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(u"对应结果："_s, this));
    right->addWidget(d->DBG_map, 1);
    for (const char16_t* h : {u"小提示1：Excel文件的标题必须在上图18个标题中，不能自己随意书写。",
                              u"小提示2：Excel文件的标题可以少于18个，比如只填写供应商名称，联系人，手机号码等，顺序不限。",
                              u"小技巧：供应商列表窗口中点“导出”按钮，导出的Excel中的标题即为上图中的18个标题。"}) {
        auto* l = new QLabel(QString::fromUtf16(h), this);
        l->setWordWrap(true);
        right->addWidget(l);
    }
    // A layout has no fixed width of its own, so the right side goes into a widget that can be
    // held at 320 while the sheet takes the rest.
    auto* rightBox = new QWidget(this);
    rightBox->setLayout(right);
    rightBox->setFixedWidth(320);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(rightBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_import);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(body, 1);
    v->addLayout(buttons);

    connect(d->BB_open, &QPushButton::clicked, this, &TFImportProvider::BB_openClick);
    connect(d->BB_import, &QPushButton::clicked, this, &TFImportProvider::BB_importClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    qv::ui::onValueChanged(d->cbbSheet, this, [this] { loadSheet(d->cbbSheet->currentIndex()); });
    showMapping();
}

// Defined here, where Controls is complete, because unique_ptr needs the whole type to delete it.
TFImportProvider::~TFImportProvider() = default;

const qv::sheet::SheetTable& TFImportProvider::table() const { return d->sheetModel->table(); }

// Can run again at any time: setItem hands the new item to the table, which deletes the one it
// replaces.
void TFImportProvider::showMapping()
{
    d->DBG_map->setRowCount(int(m_mapping.size()));
    for (int r = 0; r < m_mapping.size(); ++r) {
        const auto& m = m_mapping.at(r);
        d->DBG_map->setItem(r, 0, new QTableWidgetItem(QString::number(m.sno)));
        d->DBG_map->setItem(r, 1, new QTableWidgetItem(m.shz));
        d->DBG_map->setItem(r, 2, new QTableWidgetItem(m.excelTitle));
    }
}

void TFImportProvider::BB_openClick()
{
    const QString path = qv::chooseFile(this, qv::FileQuestion::open(u"Excel文件 (*.xls *.xlsx)"_s)).path;
    if (!path.isEmpty())
        openWorkbook(path);
}

void TFImportProvider::openWorkbook(const QString& path)
{
    // the box is up before the file is read, and stays up through the first sheet's read
    qv::sheet::ReadProgressBox box(this);
    m_book = qv::goods::openImportWorkbook(this, path, box);
    if (!m_book)
        return;
    d->cbbSheet->clear();
    d->cbbSheet->addItems(m_book->sheetNames);
    d->cbbSheet->setCurrentIndex(0);
    d->cbbSheet->setEnabled(true);
    loadSheet(0, &box);
}

void TFImportProvider::loadSheet(int index, qv::sheet::ReadProgressBox* openBox)
{
    // Everything from the sheet before goes first, so both early ends below leave an empty table,
    // no matches and m_loaded false, and the import then refuses to start.
    for (auto& m : m_mapping)
        m.excelTitle.clear();
    m_loaded = false;
    m_loadedRows = 0;
    d->sheetModel->setTable({});
    d->lblCount->clear();
    showMapping();
    if (!m_book)
        return;
    // There are three outcomes: no value ends quietly, a value that is not loaded shows its
    // warning, and a loaded one goes on to be shown and matched.
    std::optional<qv::sheet::SheetLoad> load = qv::goods::readImportSheet(this, *m_book, index, openBox);
    if (!load)
        return;
    if (!load->loaded) {
        qv::hintWarning(load->warning, this);
        return;
    }
    m_loaded = true;
    // The row count and the titles are taken before the table is moved into the model, after which
    // load->table must not be read.
    m_loadedRows = load->table.rowCount();
    const QStringList titles = load->table.titles;
    d->sheetModel->setTable(std::move(load->table));
    d->lblCount->setText(u"共"_s + QString::number(m_loadedRows) + u"条记录"_s);
    qv::goods::matchTitles(m_mapping, titles);
    // The second call in this method: the first emptied the title column, this one fills in the
    // matches just found.
    showMapping();
}

void TFImportProvider::BB_importClick()
{
    if (!m_book) {
        qv::hintWarning(u"请选择要导入的Excel文件！"_s, this);
        return;
    }
    // A sheet can load and still hold no rows, so m_loaded alone is not enough.
    if (!m_loaded || d->sheetModel->rowCount() == 0 || d->sheetModel->columnCount() == 0) {
        qv::hintWarning(qv::sheet::noDataMessage(), this);
        return;
    }
    if (!qv::goods::anyMatched(m_mapping)) {
        qv::hintWarning(u"Excel文件没有标题或者标题与上图右侧的系统标题不一致。"_s, this);
        return;
    }
    if (!qv::askYesNo(u"确实要将Excel文件中的数据导入到系统中吗？"_s, this))
        return;
    // A copy, so that the check and the import work on their own table while the view goes on
    // showing the sheet as read.
    qv::sheet::SheetTable table = d->sheetModel->table();
    const qv::goods::ImportCheck check = qv::goods::checkImportRows(table, m_mapping);
    // One faulty value stops the whole import, and since nothing has been written yet, the user
    // can correct the file and start again.
    if (!check.errors.isEmpty()) {
        qv::sheet::showImportErrors(this, check.errors, lcGoods, m_book->path);
        return;
    }
    int written = 0;
    // Override cursors stack, so this one needs exactly one restore on each way out. The catch
    // restores it before its message, or the box would appear under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        written = qv::goods::importProviders(qv::programDb(), table, m_mapping);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        qCWarning(lcGoods) << "provider import:" << qv::errorText(e);
        qv::messageBox(this, u"保存出错！\r\n"_s + qv::errorText(e), u"警告"_s, qv::MbIcon::Warning);
        return;
    }
    QApplication::restoreOverrideCursor();
    // With 20 rows loaded, 2 removed by the check and 18 written, the label changes from 20 to 18.
    if (check.removed > 0)
        d->lblCount->setText(u"共"_s + QString::number(written) + u"条记录"_s);
    // m_loadedRows is still the count from loading, so the text can set it against the rows
    // written and removed.
    qv::messageBox(this, qv::goods::importResultText(m_loadedRows, written, check.removed), u"保存完成"_s,
                   qv::MbIcon::Information);
    accept();
}
