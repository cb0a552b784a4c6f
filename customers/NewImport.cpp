/*
 * Lets the user load a sheet, map its titles to customer fields and write its rows into a
 * directory. openFile opens the workbook into m_book, loadSheet turns one sheet into the table
 * held by the sheet model, and matchImportFields proposes a mapping that the user edits through
 * ImportFieldModel and its delegate. SB_ComCellClick can merge columns first. btnBeginImportClick
 * then validates the choices, checks a copy of the table, drops repeated mobiles and writes. The
 * sheet, the mapping and the drop-down choices belong together, so clearSheet resets the three
 * before a new sheet is read.
 */
#include "NewImport.h"
#include "ComboKit.h"

#include "SheetProgress.h"

#include "Browser.h"
#include "ComCell.h"
#include "CustomerQuery.h"
#include "Db.h"
#include "EditPerson.h"
#include "FileChooser.h"
#include "ImportReport.h"
#include "MakerSite.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SheetProgress.h"
#include "ShowProgress.h"
#include "WindowKit.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using qv::customers::ImportField;

namespace {

// The last of the model's five columns and the one that can be edited. flags, setData, the
// delegate and the cursor hand-over in the constructor rely on it, so a new column means changing
// this number, columnCount and the captions together.
constexpr int kExcelNameColumn = 4;

} // namespace

namespace qv::customers::importview {

// The field table: 序号, 系统中的字段, 字段类型, 字段最大长度 (read-only) and the
// sheet title mapped to the field, mapped rows bold in the highlight colour.
class ImportFieldModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Replaces the whole list between the reset calls, because the row count may change and
    // attached views must drop their old indexes.
    void setFields(QList<ImportField> f)
    {
        beginResetModel();
        fields = std::move(f);
        endResetModel();
    }
    // No signal is needed: the delegate reads the list anew when it opens an editor, so an editor
    // that is already open keeps its old entries.
    void setChoices(const QStringList& c) { choices = c; }
    // To be called after code outside the model has changed the public field list in place, since
    // the views would not notice otherwise. It covers changed contents but not a changed number of
    // rows, which needs setFields.
    void refresh()
    {
        // With no rows the last index would be row -1, so nothing is sent.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, kExcelNameColumn));
    }
    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(fields.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (i.column() == kExcelNameColumn)
            f |= Qt::ItemIsEditable;
        return f;
    }
    // Display and edit roles share their values, which is how the delegate gets the current title
    // for its editor. A mapped row answers the font and colour roles in all its columns, so it
    // stands out as a whole.
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid() || i.row() >= fields.size())
            return {};
        const ImportField& f = fields.at(i.row());
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            switch (i.column()) {
            case 0: return f.index;
            case 1: return f.caption;
            case 2: return f.typeWord();
            case 3: return f.length;
            default: return f.excelName;
            }
        }
        if (role == Qt::FontRole && f.mapped()) {
            QFont font;
            font.setBold(true);
            return font;
        }
        if (role == Qt::ForegroundRole && f.mapped())
            return QApplication::palette().color(QPalette::Highlight);
        return {};
    }
    // An invalid index has column -1 and is refused by the column test. The text is trimmed, so a
    // cell holding just spaces counts as blank.
    bool setData(const QModelIndex& i, const QVariant& v, int role) override
    {
        if (role != Qt::EditRole || i.column() != kExcelNameColumn || i.row() >= fields.size())
            return false;
        QString t = v.toString().trimmed();
        // Blanking the cell is a way to remove a mapping: the field gets the same word that
        // clearSheet writes.
        if (t.isEmpty())
            t = qv::customers::unmappedWord();
        fields[i.row()].excelName = t;
        // The signal spans the row, not just the edited cell, because mapping a field also changes
        // the font and colour of the other four columns.
        emit dataChanged(index(i.row(), 0), index(i.row(), kExcelNameColumn));
        return true;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const QStringList captions{u"序号"_s, u"系统中的字段"_s, u"字段类型"_s, u"字段最大长度"_s,
                                          u"Excel文件标题名称"_s};
        if (role != Qt::DisplayRole || o != Qt::Horizontal)
            return {};
        // value() gives an empty string for a section outside the list, where an index operator
        // would fail.
        return captions.value(section);
    }

    // Public so that the window can pass it to matchImportFields and mapMemoTo, which edit the
    // mapping in place; refresh must follow such a change.
    QList<ImportField> fields;
    QStringList choices;
};

// The editable drop-down of "Excel文件标题名称": "空" and the titles.
class ExcelNameDelegate : public QStyledItemDelegate {
public:
    ExcelNameDelegate(ImportFieldModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}
    // The editor is filled at the moment it opens, so it offers the titles of the sheet loaded
    // last.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setObjectName(u"cbbExcelName"_s);
        box->setEditable(true);
        box->addItems(m_model->choices);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        // On an editable box this sets the text even when it is not among the entries, so the
        // present mapping shows whatever the choices are.
        box->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    // Not owned. The window is the parent of both the model and this delegate.
    ImportFieldModel* m_model;
};

} // namespace qv::customers::importview

namespace {
using qv::customers::importview::ExcelNameDelegate;
using qv::customers::importview::ImportFieldModel;

// The progress box of one phase; Cancel raises its flag.
std::unique_ptr<TfrmShowProgress> progressBox(QWidget* parent, const QString& title, int total)
{
    // The caller holds the box, and destroying the pointer takes it off the screen. The phases use
    // this to remove it before they show a message.
    auto box = std::make_unique<TfrmShowProgress>(parent);
    box->setWindowTitle(u"提示"_s);
    box->setTitle(title);
    // A total of 0 still gives the range 0 to 1, so the range is not empty for a sheet without
    // rows.
    box->setProgressRange(0, qMax(total, 1));
    box->setCancelEnabled(true);
    box->show();
    return box;
}

QString elapsedTitle(const QElapsedTimer& clock)
{
    // Integer division shows whole seconds passed: 2999 ms reads as 2.
    return u"提示：时间已流逝"_s + QString::number(clock.elapsed() / 1000) + u"秒"_s;
}

// One step of a phase: its prompt, the bar at done of total, the elapsed time as the
// title; false once Cancel was pressed.
bool stepBox(TfrmShowProgress& box, const QElapsedTimer& clock, const QString& prompt, int done, int total)
{
    box.setPrompt(prompt);
    box.setProgressRange(0, qMax(total, 1));
    // stepTo reports a cancel as true, while the import functions expect true for going on, hence
    // the negation in the return.
    const bool cancel = box.stepTo(done);
    box.setWindowTitle(elapsedTitle(clock));
    return !cancel;
}

} // namespace

// Plain pointers, because the widgets and models are children of the window and Qt deletes them
// with it. Freeing this struct frees none of them.
struct TFNewImport::Controls {
    QPushButton* SB_Excel = nullptr;
    QComboBox* cbbSheetName = nullptr;
    QTableView* DBGE_list = nullptr;
    qv::sheet::SheetTableModel* sheetModel = nullptr;
    QLabel* lblCount = nullptr;
    QTableView* DBGridEh2 = nullptr;
    ImportFieldModel* fieldModel = nullptr;
    QCheckBox* chkMobileNo = nullptr;
    QCheckBox* chkNameAndTel = nullptr;
    TDirTreeBox* DBLTV_cat = nullptr;
    QPushButton* SB_ComCell = nullptr;
    QPushButton* btnBeginImport = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QString dirCaption;
};

// Builds the controls, connects them and reads the fields and directories last, so a failed read
// still leaves a complete window that can be closed.
TFNewImport::TFNewImport(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FNewImport"_s);
    setWindowTitle(u"导入客户资料"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1040, 640);

    d->SB_Excel = make<QPushButton>(this, "SB_Excel", u"请选择要导入的Excel文件"_s);
    d->SB_Excel->setMinimumWidth(d->SB_Excel->sizeHint().width() + 8);
    d->cbbSheetName = make<QComboBox>(this, "cbbSheetName");
    d->cbbSheetName->setEnabled(false);
    d->cbbSheetName->setMinimumWidth(160);
    d->DBGE_list = make<QTableView>(this, "DBGE_list");
    d->sheetModel = new qv::sheet::SheetTableModel(this);
    d->DBGE_list->setModel(d->sheetModel);
    d->DBGE_list->horizontalHeader()->setDefaultSectionSize(72);
    d->DBGE_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->lblCount = make<QLabel>(this, "lblCount", u"共0条记录"_s);

    d->DBGridEh2 = make<QTableView>(this, "DBGridEh2");
    d->fieldModel = new ImportFieldModel(this);
    d->DBGridEh2->setModel(d->fieldModel);
    // A view does not take ownership of a delegate, so the window is given as its parent.
    d->DBGridEh2->setItemDelegateForColumn(kExcelNameColumn, new ExcelNameDelegate(d->fieldModel, this));
    // With these triggers the editor opens as soon as a cell becomes current, so moving through
    // the rows leads straight into the title drop-down.
    d->DBGridEh2->setEditTriggers(QAbstractItemView::AllEditTriggers);
    d->DBGridEh2->setSelectionMode(QAbstractItemView::SingleSelection);
    d->DBGridEh2->verticalHeader()->hide();
    d->DBGridEh2->verticalHeader()->setDefaultSectionSize(22);
    d->DBGridEh2->setColumnWidth(0, 40);
    d->DBGridEh2->setColumnWidth(1, 100);
    d->DBGridEh2->setColumnWidth(2, 64);
    d->DBGridEh2->setColumnWidth(3, 84);
    d->DBGridEh2->horizontalHeader()->setStretchLastSection(true);

    d->chkMobileNo = make<QCheckBox>(this, "chkMobileNo", u"手机号码重复的记录不导入"_s);
    // On from the start, which means that the import insists on a mapped mobile field until the
    // user clears the box.
    d->chkMobileNo->setChecked(true);
    d->chkNameAndTel = make<QCheckBox>(this, "chkNameAndTel", u"姓名和联系电话同时重复的记录不导入"_s);
    d->DBLTV_cat = new TDirTreeBox(this);
    d->DBLTV_cat->setObjectName(u"DBLTV_cat"_s);
    d->SB_ComCell = make<QPushButton>(this, "SB_ComCell", u"合并单元格"_s);
    d->btnBeginImport = make<QPushButton>(this, "btnBeginImport", u"开始导入"_s);
    d->btnHelp = make<QPushButton>(this, "btnHelp", u"帮助"_s);
    d->BitBtn1 = make<QPushButton>(this, "BitBtn1", u"关闭(&X)"_s);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"第一步："_s, this));
    top->addWidget(d->SB_Excel);
    top->addWidget(new QLabel(u"工作表名："_s, this));
    top->addWidget(d->cbbSheetName);
    top->addStretch(1);
    top->addWidget(d->SB_ComCell);
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(d->DBGE_list, 1);
    left->addWidget(d->lblCount);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(u"第二步：请调整Excel文件标题与系统字段对应："_s, this));
    right->addWidget(d->DBGridEh2, 1);
    right->addWidget(d->chkMobileNo);
    right->addWidget(d->chkNameAndTel);
    auto* dir = new QHBoxLayout;
    dir->addWidget(new QLabel(u"第三步：导入目录"_s, this));
    dir->addWidget(d->DBLTV_cat, 1);
    right->addLayout(dir);
    auto* rightBox = new QWidget(this);
    rightBox->setLayout(right);
    rightBox->setFixedWidth(430);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(rightBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(d->btnBeginImport);
    buttons->addWidget(d->BitBtn1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(body, 1);
    v->addLayout(buttons);

    connect(d->SB_Excel, &QPushButton::clicked, this, &TFNewImport::SB_ExcelClick);
    connect(d->SB_ComCell, &QPushButton::clicked, this, &TFNewImport::SB_ComCellClick);
    connect(d->btnBeginImport, &QPushButton::clicked, this, &TFNewImport::btnBeginImportClick);
    connect(d->btnHelp, &QPushButton::clicked, this, &TFNewImport::btnHelpClick);
    connect(d->BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    // A sheet picked by hand passes no progress box, so loadSheet makes one of its own.
    qv::ui::onValueChanged(d->cbbSheetName, this, [this] { loadSheet(d->cbbSheetName->currentIndex()); });
    // the read-only columns hand the cursor on to the title column
    connect(d->DBGridEh2->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now) {
                // Setting the index raises the same signal again, now with the title column, and
                // this test then ends the round. Without it the handler would keep calling itself.
                if (now.isValid() && now.column() != kExcelNameColumn)
                    d->DBGridEh2->setCurrentIndex(now.siblingAtColumn(kExcelNameColumn));
            });

    // Fields are set before the directories are read, so if the second read fails the field table
    // is already filled.
    try {
        const QSqlDatabase db = qv::programDb();
        d->fieldModel->setFields(qv::customers::importFields(db));
        d->DBLTV_cat->setDirectories(qv::customers::loadDirectories(db).rows());
    } catch (const std::exception& e) {
        qv::reportError(lcCustomers, this, u"无法读取客户字段。"_s, e);
    }
}

TFNewImport::~TFNewImport() = default;


QUrl TFNewImport::helpPage() { return qv::makerPage(u"help/import.htm"_s); }

// Refers to the table in the model. The merge and the import take a copy of it before they change
// anything.
const qv::sheet::SheetTable& TFNewImport::sheetTable() const { return d->sheetModel->table(); }

const QList<ImportField>& TFNewImport::fields() const { return d->fieldModel->fields; }

int TFNewImport::columnCount() const { return int(sheetTable().titles.size()); }

// Titles without rows, or rows without titles, do not count as records.
bool TFNewImport::hasRecords() const { return sheetTable().rowCount() > 0 && columnCount() > 0; }

void TFNewImport::showCount(const QString& suffix)
{
    d->lblCount->setText(u"共"_s + QString::number(sheetTable().rowCount()) + u"条记录"_s + suffix);
}

// Brings the window to the state of no sheet: an empty table, a count of 0, no mapped field and
// the unmapped word as the sole choice. The fields themselves stay, since they come from the
// database and not from the sheet.
void TFNewImport::clearSheet()
{
    d->sheetModel->setTable({});
    showCount();
    auto& fields = d->fieldModel->fields;
    for (ImportField& f : fields)
        f.excelName = qv::customers::unmappedWord();
    d->fieldModel->setChoices({qv::customers::unmappedWord()});
    d->fieldModel->refresh();
}

void TFNewImport::SB_ExcelClick()
{
    const QString path =
        qv::chooseFile(this, qv::FileQuestion::open(u"Excel或者CSV文件 (*.xls *.xlsx *.csv)"_s, d->SB_Excel->text()))
            .path;
    // An empty path means nothing was chosen, and the workbook loaded earlier stays as it is.
    if (!path.isEmpty())
        openFile(path);
}

// The old workbook and its sheet go first, so after a failure or a cancel no data of the earlier
// file can be imported by mistake; sheetReady then asks for a file.
void TFNewImport::openFile(const QString& path)
{
    // Dropped before the drop-down is cleared: should clearing it trigger loadSheet, that call
    // finds no workbook and returns early.
    m_book.reset();
    d->cbbSheetName->clear();
    d->cbbSheetName->setEnabled(false);
    clearSheet();
    // The extension decides just the wording of the error here; loadSheet goes by the kind stored
    // in the workbook.
    const bool csv = QFileInfo(path).suffix().toLower() == u"csv";
    // the box is up before the file is read, and stays up through the first sheet's read
    qv::sheet::ReadProgressBox box(this);
    // Override cursors stack, so this one has to be restored once on either way out, and before a
    // message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_book = qv::sheet::openWorkbook(path, box.openProgress());
        QApplication::restoreOverrideCursor();
    } catch (const qv::sheet::SheetError& e) {
        QApplication::restoreOverrideCursor();
        box.close();
        if (csv)
            qv::messageBox(this, u"读取CSV文件出错！"_s + u"\r\n\r\n"_s + e.text(), u"重要提示"_s, qv::MbIcon::Warning);
        else
            qv::messageBox(this,
                           u"该文件不规范！请用Excel或者WPS打开该文件后重新保存为正常的文件！出错信息：\r\n\r\n"_s + e.text(),
                           u"重要提示"_s, qv::MbIcon::Warning);
        return;
    }
    if (!m_book)
        return; // cancelled in the box
    d->cbbSheetName->addItems(m_book->sheetNames);
    d->cbbSheetName->setCurrentIndex(0);
    d->cbbSheetName->setEnabled(true);
    loadSheet(0, &box);
}

// Starts by clearing, so whichever way it leaves early, no table and no mapping of the previous
// sheet remain.
void TFNewImport::loadSheet(int index, qv::sheet::ReadProgressBox* openBox)
{
    clearSheet();
    if (!m_book)
        return;
    std::optional<qv::sheet::SheetLoad> loaded;
    {
        // Filled only when the caller passes no box. It lives in this inner block, so it is gone
        // before the messages about the sheet's contents are shown.
        std::optional<qv::sheet::ReadProgressBox> ownBox;
        qv::sheet::ReadProgressBox& box = openBox ? *openBox : ownBox.emplace(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            // a CSV file's cells stay in its text until they are shown or imported
            if (m_book->kind == qv::sheet::Kind::Csv)
                loaded = qv::sheet::loadCsvTable(*m_book, box.progress());
            else if (std::optional<qv::sheet::Sheet> sheet = qv::sheet::readSheet(*m_book, index, box.readProgress()))
                loaded = qv::sheet::loadSheetTable(std::move(*sheet), box.buildProgress());
        } catch (const qv::sheet::SheetError& e) {
            QApplication::restoreOverrideCursor();
            box.close();
            if (m_book->kind == qv::sheet::Kind::Csv)
                qv::messageBox(this, u"读取CSV文件出错！"_s + u"\r\n\r\n"_s + e.text(), u"重要提示"_s,
                               qv::MbIcon::Warning);
            else
                qv::hintWarning(u"读取Excel文件出错，建议用Excel或者CSV打开该文件重新保存："_s + e.text(), this);
            return;
        }
        QApplication::restoreOverrideCursor();
        box.close();
    }
    // Reached without a result when the reader returned none and threw nothing. No message is
    // shown, and the sheet stays cleared.
    if (!loaded)
        return;
    qv::sheet::SheetLoad load = std::move(*loaded);
    using Problem = qv::sheet::SheetLoad::Problem;
    // Only None goes on to show the table. The other cases tell the user what is wrong and return
    // with the window still cleared.
    switch (load.problem) {
    case Problem::None: break;
    case Problem::EmptySheet: qv::hintInfo(u"该工作表没有数据。"_s, this); return;
    case Problem::BlankTitles: {
        qv::messageBox(this,
                       u"存在空标题列："_s + qv::sheet::columnNumberList(load.blankTitleColumns) + u"\r\n"_s + u"请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"_s
                           + u"\r\n"_s + u"也可以用Microsoft Excel或WPS打开该文件，另存为CSV格式的文件。"_s,
                       u"重要提示"_s, qv::MbIcon::Warning);
        return;
    }
    case Problem::RepeatedTitle:
    case Problem::TooLarge:
        qv::hintWarning(u"读取Excel文件出错，建议用Excel或者CSV打开该文件重新保存："_s + load.warning, this);
        return;
    case Problem::NoRows: qv::hintInfo(qv::sheet::noDataMessage(), this); return;
    }
    // Taken before the table is moved into the model, because load.table must not be read after
    // that.
    const QStringList titles = load.table.titles;
    d->sheetModel->setTable(std::move(load.table));
    showCount();
    // Choices come first, then the automatic match against the same titles, and refresh last,
    // since the match edits the list behind the model's back.
    d->fieldModel->setChoices(qv::customers::mappingChoices(titles));
    qv::customers::matchImportFields(d->fieldModel->fields, titles);
    d->fieldModel->refresh();
}

// The merge and the import both begin here, so neither has to deal with a missing workbook or an
// empty table.
bool TFNewImport::sheetReady()
{
    if (!m_book) {
        qv::hintWarning(u"请选择要导入的Excel文件！"_s, this);
        return false;
    }
    if (!hasRecords()) {
        qv::hintWarning(qv::sheet::noDataMessage(), this);
        return false;
    }
    return true;
}

void TFNewImport::setNewCell(const QString& sNewCell) { m_newCell = sNewCell; }

void TFNewImport::SB_ComCellClick()
{
    if (!sheetReady())
        return;
    // Emptied so that a target from an earlier merge is not taken for the answer of this dialog.
    // If it is still empty afterwards, nothing is merged.
    m_newCell.clear();
    qv::ui::Modal<TFComCell> dlg(this, sheetTable().titles);
    if (!dlg.exec() || m_newCell.isEmpty())
        return;
    const QStringList titles = TFComCell::readTempCell();
    if (!qv::askYesNo(u"确实要将单元格:"_s + titles.join(u","_s) + u"\r\n\r\n"_s + u"合并到："_s + m_newCell
                          + u" 中去吗？"_s,
                      this))
        return;
    // The merge works on a copy, so if mergeColumns fails the table on screen is untouched.
    qv::sheet::SheetTable table = sheetTable();
    if (!qv::customers::mergeColumns(table, titles, m_newCell))
        return;
    d->sheetModel->setTable(std::move(table));
    qv::customers::mapMemoTo(d->fieldModel->fields, m_newCell);
    d->fieldModel->refresh();
    qv::hintInfo(u"合并完成。\r\n\r\n合并后的单元格"_s + m_newCell + u"默认导入到备注字段中。"_s, this);
}

void TFNewImport::btnHelpClick() { qv::openInBrowser(helpPage()); }

// Goes through its steps in a fixed order: cheap tests of the choices, then questions, then the
// checks of the data, and the database write last. An early return keeps the window open with its
// mapping, so the user can correct something and start again.
void TFNewImport::btnBeginImportClick()
{
    namespace ci = qv::customers;
    // 1-2: a sheet and a directory
    if (!sheetReady())
        return;
    const int nodeId = d->DBLTV_cat->selectedId();
    if (nodeId <= 0) {
        qv::hintWarning(u"请选择要导入的目录！"_s, this);
        d->DBLTV_cat->setFocus();
        return;
    }
    const bool byMobile = d->chkMobileNo->isChecked();
    const bool byNameAndTel = d->chkNameAndTel->isChecked();
    // 3
    if (!byMobile && !qv::askYesNo(u"您没有选择手机号码重复的记录不导入，Excel文件中可能会存在重复记录。\r\n\r\n继续吗？"_s, this))
        return;
    // 4-5: the mapping
    const QList<ImportField> fields = d->fieldModel->fields;
    // Compared with the sheet's column count further down: with 10 columns and 7 mapped fields the
    // user is asked whether to go on, with 10 and 10 that question is skipped.
    int mapped = 0;
    for (const ImportField& f : fields)
        mapped += f.mapped() ? 1 : 0;
    if (mapped == 0) {
        qv::messageBox(this, u"请选择Excel标题与系统字段的对应关系！"_s, u"警告"_s, qv::MbIcon::Warning);
        return;
    }
    // A field that is not in the list has a negative position and counts as unmapped.
    const auto isMapped = [&](const QString& sysName) {
        const int i = ci::fieldOf(fields, sysName);
        return i >= 0 && fields.at(i).mapped();
    };
    // The removal of repeated mobiles below also depends on this test, as it looks up the field's
    // position without checking it again.
    if (byMobile && !isMapped(u"mobileNo"_s)) {
        qv::hintWarning(u"您选择了手机号码重复的记录不导入，但\r\n您没有调整Excel文件相应的标题与系统中\r\n的手机号码字段对应。请检查！"_s,
                        this);
        return;
    }
    if (byNameAndTel && !isMapped(u"CustomName"_s)) {
        qv::hintWarning(u"您选择了姓名和联系电话同时重复的记录不导入，\r\n但您没有调整Excel文件相应的标题与系统中的\r\n姓名字段对应。请检查！"_s,
                        this);
        return;
    }
    if (byNameAndTel && !isMapped(u"ContactTel"_s)) {
        qv::hintWarning(
            u"您选择了姓名和联系电话同时重复的记录不导入，\r\n但您没有调整Excel文件相应的标题与系统中的\r\n联系电话字段对应。请检查！"_s,
            this);
        return;
    }
    // 6-7: the questions
    if (mapped != columnCount()
        && !qv::askYesNo(u"Excel文件共"_s + QString::number(columnCount()) + u"列，而您选择与系统对"_s + u"\r\n\r\n"_s
                             + u"应的字段是"_s + QString::number(mapped) + u"个，继续吗？"_s,
                         this))
        return;
    if (!qv::askYesNo(u"确实要将Excel文件中的"_s + QString::number(mapped) + u"列导入到目录"_s + u'"'
                          + d->DBLTV_cat->text() + u'"' + u"中去吗？"_s,
                      this))
        return;

    // Started after the last question, so the time spent answering is not part of the seconds
    // shown. It runs on into the summary.
    QElapsedTimer clock;
    clock.start();
    qv::sheet::SheetTable table = sheetTable();

    // the checks of the values
    ci::ImportCheck check;
    {
        // The block ends the box's life before the error report is shown.
        auto box = progressBox(this, u"正在检查Excel文件中的数据，请稍候。"_s, table.rowCount());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        check = ci::checkImport(table, fields, [&](int done, int) {
            box->setWindowTitle(elapsedTitle(clock));
            return !box->stepTo(done);
        });
        QApplication::restoreOverrideCursor();
    }
    if (check.cancelled)
        return;
    // One failed check stops the whole import before anything is written; the user gets the report
    // with the workbook's path.
    if (!check.ok()) {
        qv::sheet::showImportErrors(this, check.report, lcCustomers, m_book ? m_book->path : QString());
        return;
    }

    // repeated mobiles in the sheet
    int repeated = 0;
    // A single row cannot repeat itself, so the step is skipped below two.
    if (byMobile && table.rowCount() > 1) {
        // Leads from the field to the title mapped to it, and from that title to the sheet's
        // column.
        const int column = table.columnOf(fields.at(ci::fieldOf(fields, u"mobileNo"_s)).excelName);
        auto box = progressBox(this, u"正在处理Excel文件中手机号码重复的记录，请稍候。"_s, table.rowCount());
        repeated = ci::removeRepeatedMobiles(table, column, [&](int done, int total) {
            return stepBox(*box, clock,
                           u"正在检查手机号码："_s + u"（"_s + QString::number(done) + u"/"_s + QString::number(total)
                               + u"）"_s,
                           done, total);
        });
        // A negative count stands for a cancel, as 0 is a valid result. The model has not been
        // given the shortened table yet, so the sheet on screen stays whole.
        if (repeated < 0)
            return;
        // From here the grid shows the rows that will be written.
        d->sheetModel->setTable(table);
        showCount(u"。"_s);
        if (repeated == 0) {
            box->setPrompt(u"Excel文件中没有手机号码重复的记录。"_s);
        } else {
            box->setPrompt(u"Excel文件中手机号码重复的记录共"_s + QString::number(repeated) + u"条，已删除。"_s);
            // Closed before the message, which would otherwise appear together with a finished
            // progress box.
            box.reset();
            qv::hintInfo(u"Excel文件中手机号码重复的记录共"_s + QString::number(repeated)
                             + u"条，已删除。\r\n\r\n现在开始导入到系统中。"_s,
                         this);
        }
    }

    // the writing
    ci::ImportOutcome out;
    {
        // The row count after the removals. The bar is twice as long because the progress runs
        // over the records two times.
        const int records = table.rowCount();
        auto box = progressBox(this, u"正在导入Excel文件，请稍候。"_s, 2 * records);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            out = ci::importCustomers(qv::programDb(), table, fields, nodeId,
                                      ci::duplicateMode(byMobile, byNameAndTel), [&](int done, int total) {
                                          // Turns the running count into a position within the
                                          // current pass: with 100 records, a count of 100 shows
                                          // 100/100 and a count of 130 shows 30/100, while the bar
                                          // itself stands at 130.
                                          const int position = done > records ? done - records : done;
                                          return stepBox(*box, clock,
                                                         u"正在导入Excel文件，请稍候（"_s + QString::number(position)
                                                             + u"/"_s + QString::number(records) + u"）......."_s,
                                                         done, total);
                                      });
        } catch (const std::exception& e) {
            // Cursor and box are put away before the message. The return skips accept, so the
            // window stays open.
            QApplication::restoreOverrideCursor();
            box.reset();
            qCWarning(lcCustomers) << "customer import:" << qv::errorText(e);
            qv::messageBox(this, u"保存出错！\r\n"_s + qv::errorText(e), u"警告"_s, qv::MbIcon::Warning);
            return;
        }
        QApplication::restoreOverrideCursor();
    }
    // After a cancel there is no summary, and the window is not accepted.
    if (out.cancelled)
        return;
    if (check.emptyRemoved > 0)
        showCount();
    qv::messageBox(this,
                   ci::importSummaryText(table.rowCount(), out.imported, out.skipped, clock.elapsed() / 1000,
                                         check.emptyRemoved),
                   u"保存完成"_s, qv::MbIcon::Information);
    if (!out.repeatedMobiles.isEmpty()) {
        QString why;
        // An empty path means the list could not be written, with the reason in why. That is
        // reported, but the import is already done, so the window is accepted all the same.
        const QString path = ci::writeRepeatedMobiles(out.repeatedMobiles, &why);
        if (path.isEmpty())
            qv::reportError(lcCustomers, this, u"无法保存手机号码重复列表.txt。"_s, why);
        else
            qv::openInBrowser(QUrl::fromLocalFile(path));
    }
    accept();
}
