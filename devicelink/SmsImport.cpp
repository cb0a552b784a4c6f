/*
 * Drives the import of message texts from a spreadsheet into one class of the template library.
 * openWorkbook reads the file and passes its first sheet to loadSheet, which builds the table,
 * fills the grid and offers the titles as columns; picking another sheet runs loadSheet again.
 * BB_importClick then has the qv::smslib functions check and write a copy of that table. m_book
 * holds the opened workbook and m_loaded tells that a sheet of it became a table, so an import
 * needs both.
 */
#include "SmsImport.h"
#include "ComboKit.h"

#include "Db.h"
#include "ImportReport.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "FileChooser.h"
#include "Report.h"
#include "SheetProgress.h"
#include "SmsLibRules.h"
#include "WindowKit.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <new>

using namespace Qt::StringLiterals;

namespace {
// The hourglass while a sheet is read or checked.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // gives it on every way out, exceptions included, and the deleted copies prevent a second
    // restore.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
} // namespace

// Plain pointers for access only: freeing this struct deletes no widget.
struct TFSmsImport::Controls {
    QPushButton* BB_open = nullptr;
    QComboBox* cbbSheet = nullptr;
    QTableView* DBG_sheet = nullptr;
    qv::sheet::SheetTableModel* sheetModel = nullptr;
    QLabel* L_count = nullptr;
    QComboBox* cbbColumn = nullptr;
    QComboBox* cbbClass = nullptr;
    QPushButton* BB_import = nullptr;
    QPushButton* BB_close = nullptr;
};

TFSmsImport::TFSmsImport(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSmsImport"_s);
    setWindowTitle(u"导入短信库"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Closing the dialog also deletes it, so it has to be created with new and not used after
    // accept() or reject().
    setAttribute(Qt::WA_DeleteOnClose);

    d->BB_open = make<QPushButton>(this, "BB_open", u"请选择要导入的Excel文件"_s);
    d->cbbSheet = make<QComboBox>(this, "cbbSheet");
    d->cbbSheet->setEnabled(false);
    d->cbbSheet->setMinimumWidth(160);
    d->DBG_sheet = make<QTableView>(this, "DBG_sheet");
    d->sheetModel = new qv::sheet::SheetTableModel(this);
    d->DBG_sheet->setModel(d->sheetModel);
    d->DBG_sheet->horizontalHeader()->setDefaultSectionSize(500);
    d->DBG_sheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->L_count = make<QLabel>(this, "L_count", u"共0条记录"_s);
    d->cbbColumn = make<QComboBox>(this, "cbbColumn");
    d->cbbColumn->setMinimumWidth(160);
    d->cbbClass = make<QComboBox>(this, "cbbClass");
    d->cbbClass->setMinimumWidth(160);
    d->BB_import = make<QPushButton>(this, "BB_import", u"开始导入"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    try {
        // The class id travels as the item's data; BB_importClick reads it back with
        // currentData(), so the shown name is never looked up again.
        for (const auto& c : qv::smslib::loadClasses(qv::programDb()))
            d->cbbClass->addItem(c.name, c.id);
    } catch (const qv::db::DbError& e) {
        // The constructor still finishes after a failed read, so the flag is how the opener learns
        // that no class can be chosen.
        m_loadFailed = true;
        qv::reportError(lcDevice, this, u"无法读取短信类别。"_s, e);
    }
    // A combo box selects its first item when filled. Clearing the selection makes the user pick a
    // class, which BB_importClick tests as an index below 0.
    d->cbbClass->setCurrentIndex(-1);

    auto* steps = new QGridLayout;
    steps->addWidget(new QLabel(u"第一步："_s, this), 0, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(d->BB_open);
    fileRow->addSpacing(12);
    fileRow->addWidget(new QLabel(u"工作表名："_s, this));
    fileRow->addWidget(d->cbbSheet);
    fileRow->addStretch(1);
    fileRow->addWidget(d->L_count);
    steps->addLayout(fileRow, 0, 1);
    steps->addWidget(new QLabel(u"第二步："_s, this), 1, 0);
    auto* mapRow = new QHBoxLayout;
    mapRow->addWidget(new QLabel(u"短信内容"_s, this));
    mapRow->addWidget(new QLabel(u"对应Excel列："_s, this));
    mapRow->addWidget(d->cbbColumn);
    mapRow->addStretch(1);
    steps->addLayout(mapRow, 1, 1);
    steps->addWidget(new QLabel(u"第三步："_s, this), 2, 0);
    auto* classRow = new QHBoxLayout;
    classRow->addWidget(new QLabel(u"导入目录："_s, this));
    classRow->addWidget(d->cbbClass);
    classRow->addStretch(1);
    classRow->addWidget(d->BB_import);
    steps->addLayout(classRow, 2, 1);
    steps->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(steps);
    v->addWidget(d->DBG_sheet, 1);
    v->addLayout(buttons);
    resize(820, 520);

    connect(d->BB_open, &QPushButton::clicked, this, &TFSmsImport::BB_openClick);
    connect(d->BB_import, &QPushButton::clicked, this, &TFSmsImport::BB_importClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    // No progress box is passed here, so loadSheet opens its own for a sheet chosen in the combo
    // box.
    qv::ui::onValueChanged(d->cbbSheet, this, [this] { loadSheet(d->cbbSheet->currentIndex()); });
}

// Defined here because unique_ptr needs the complete Controls to delete it, and the header only
// declares that struct.
TFSmsImport::~TFSmsImport() = default;

const qv::sheet::SheetTable& TFSmsImport::table() const { return d->sheetModel->table(); }

void TFSmsImport::BB_openClick()
{
    const qv::FileChoice c = qv::chooseFile(this, qv::FileQuestion::open(u"Excel文件 (*.xls)"_s));
    // An empty path means the dialog was cancelled; the workbook already on show then stays
    // loaded.
    if (!c.path.isEmpty())
        openWorkbook(c.path);
}

void TFSmsImport::openWorkbook(const QString& path)
{
    d->L_count->setText(u"共0条记录"_s);
    // The old book goes before the controls are cleared, so a loadSheet call in between finds no
    // book and returns. It also means that a failed or cancelled open leaves nothing to import.
    m_book.reset();
    m_loaded = false;
    d->sheetModel->setTable({});
    d->cbbColumn->clear();
    d->cbbSheet->clear();
    d->cbbSheet->setEnabled(false);
    // the box is up before the file is read, and stays up through the first sheet's read
    qv::sheet::ReadProgressBox box(this);
    try {
        // Lives inside the try block, so the normal cursor is back before the handler shows its
        // messages.
        WaitCursor wait;
        m_book = qv::sheet::openWorkbook(path, box.openProgress());
    } catch (const qv::sheet::SheetError& e) {
        box.close();
        qCInfo(lcDevice) << "template import:" << path << e.text();
        qv::showMessage(u"Error code:009"_s, this);
        qv::hintWarning(u"该文件不是Excel文件！"_s, this);
        return;
    }
    if (!m_book)
        return; // cancelled in the box
    // With no sheets this does not return: value(0) of the empty list is an empty string, so the
    // next test is true as well, shows its own warning and leaves.
    if (m_book->sheetNames.isEmpty()) {
        box.close();
        qv::showMessage(u"Error code:008"_s, this);
    }
    if (m_book->sheetNames.value(0).isEmpty()) {
        box.close();
        qv::hintWarning(u"该Excel文件太简化，请打开重新保存一下。\r\n或者在系统中重新导出。"_s, this);
        return;
    }
    d->cbbSheet->addItems(m_book->sheetNames);
    d->cbbSheet->setCurrentIndex(0);
    d->cbbSheet->setEnabled(true);
    // The first sheet is read under the box that is already up, so opening and reading look like
    // one operation to the user.
    loadSheet(0, &box);
}

void TFSmsImport::loadSheet(int index, qv::sheet::ReadProgressBox* openBox)
{
    // The previous sheet is dropped first, so every early return below leaves the window without
    // data and m_loaded false.
    m_loaded = false;
    d->sheetModel->setTable({});
    d->cbbColumn->clear();
    if (!m_book)
        return;
    std::optional<qv::sheet::Sheet> sheet;
    std::optional<qv::sheet::SheetTable> table;
    bool tooLarge = false;
    {
        std::optional<qv::sheet::ReadProgressBox> ownBox;
        // Uses the caller's box when there is one; otherwise a new one is built in ownBox, which
        // must be declared outside the expression so that it lives until the end of this block.
        qv::sheet::ReadProgressBox& box = openBox ? *openBox : ownBox.emplace(this);
        WaitCursor wait;
        try {
            // On a SheetError the optional stays empty, and the warning waits until the box and
            // the hourglass are gone.
            sheet = qv::sheet::readSheet(*m_book, index, box.readProgress());
        } catch (const qv::sheet::SheetError& e) {
            qCInfo(lcDevice) << "template import:" << m_book->path << e.text();
        }
        // the table is built under the same box: it paints and "取消" is heard until the end
        try {
            if (sheet)
                table = qv::smslib::importTable(*sheet, box.buildProgress());
        } catch (const std::bad_alloc&) {
            // Only noted here for the same reason: the message is shown after the block. The sheet
            // itself was read, so this case must stay separate from the failed read.
            tooLarge = true;
        }
        // Closed by hand because the box may belong to openWorkbook and would then outlive this
        // block and stay up during the warnings below. A cancelled read ends silently.
        box.close();
        if (box.cancelled())
            return;
    }
    if (!sheet) {
        qv::hintWarning(u"打开Excel文件失败。\n\r请确定该Excel文件是否有效，并检查工作表名是否为sheet1"_s, this);
        return;
    }
    if (tooLarge) {
        qv::hintWarning(qv::sheet::tooLargeMessage(), this);
        return;
    }
    if (!table)
        return;
    qv::sheet::SheetTable t = std::move(*table);
    // Set before the test for emptiness: a sheet without rows or titles counts as loaded, so a
    // later click on import reports missing data instead of asking for a file.
    m_loaded = true;
    if (t.rowCount() == 0 || t.titles.isEmpty()) {
        qv::hintWarning(qv::sheet::noDataMessage(), this);
        return;
    }
    d->L_count->setText(u"共"_s + QString::number(t.rowCount()) + u"条记录"_s);
    d->cbbColumn->addItems(t.titles);
    // presetColumn gives -1 when no title matches, which leaves the box without a selection and
    // the choice to the user.
    d->cbbColumn->setCurrentIndex(qv::smslib::presetColumn(t.titles));
    // The move comes last because it empties t, whose row count and titles are needed above.
    d->sheetModel->setTable(std::move(t));
}

void TFSmsImport::BB_importClick()
{
    if (!m_book || !m_loaded) {
        qv::hintWarning(u"请选择要导入的Excel文件！"_s, this);
        return;
    }
    const int columns = d->sheetModel->columnCount();
    if (d->sheetModel->rowCount() == 0 || columns == 0) {
        qv::hintWarning(qv::sheet::noDataMessage(), this);
        return;
    }
    // The checks run from file to class to column, and both questions come after them, so the user
    // confirms only an import that can start.
    if (d->cbbClass->currentIndex() < 0) {
        qv::hintWarning(u"请选择要导入的目录！"_s, this);
        d->cbbClass->setFocus();
        return;
    }
    const int column = d->cbbColumn->currentIndex();
    if (column < 0) {
        qv::hintWarning(u"Excel文件必须有短信内容列。"_s, this);
        return;
    }
    if (columns > 1 && !qv::askYesNo(qv::smslib::columnsQuestion(columns), this))
        return;
    const QString className = d->cbbClass->currentText();
    if (!qv::askYesNo(qv::smslib::importQuestion(className), this))
        return;

    // A copy, because checkImport takes rows out of the table it is given. The grid keeps the
    // whole sheet if the import stops on errors.
    qv::sheet::SheetTable table = d->sheetModel->table();
    // Counted before blank rows are dropped. With 10 rows of which 2 have a blank text, total is
    // 10, check.removed is 2 and 8 rows go to importTemplates.
    const int total = table.rowCount();
    qv::smslib::ImportCheck check;
    {
        WaitCursor wait;
        check = qv::smslib::checkImport(table, column);
    }
    if (!check.errors.isEmpty()) {
        // nothing is imported; the list of faulty rows opens for the user
        qv::sheet::showImportErrors(this, check.errors, lcDevice, m_book->path);
        return;
    }
    int written = 0;
    try {
        WaitCursor wait;
        // Rows are committed only after the last one was inserted. An exception ends in the
        // handler below, and the window stays open with its sheet for another try.
        written = qv::smslib::importTemplates(qv::programDb(), table, column, d->cbbClass->currentData().toInt());
    } catch (const std::exception& e) {
        qCWarning(lcDevice) << "template import:" << qv::errorText(e);
        qv::messageBox(this, u"保存出错！\r\n"_s + qv::errorText(e), u"警告"_s, qv::MbIcon::Warning);
        return;
    }
    if (check.removed > 0)
        d->L_count->setText(u"共"_s + QString::number(table.rowCount()) + u"条记录"_s);
    qv::messageBox(this, qv::sheet::importResultText(total, written, check.removed), u"保存完成"_s,
                   qv::MbIcon::Information);
    // Must follow the result message, which uses this window as its parent.
    accept();
}
