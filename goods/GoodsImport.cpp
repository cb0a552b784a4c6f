/*
 * Leads the user from a workbook through one of its sheets and the pairing of titles to the
 * written goods. openWorkbook fills m_book, loadSheet fills the model, m_loaded and m_loadedRows
 * and has fillPairing preset the boxes, and BB_importClick reads all of these back. The rules and
 * the database work lie in the qv::goods functions; the dialog asks, shows and reports.
 */
#include "GoodsImport.h"
#include "ComboKit.h"

#include "Db.h"
#include "GoodsLibRules.h"
#include "ImportReport.h"
#include "MainFrameHooks.h"
#include "FileChooser.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SheetLoading.h"
#include "WindowKit.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Plain pointers that the struct never deletes; the model, for one, is a child of the dialog and
// goes with it.
struct TFGoodsImport::Controls {
    QPushButton* BB_open = nullptr;
    QComboBox* cbbSheet = nullptr;
    QTableView* DBG_sheet = nullptr;
    qv::sheet::SheetTableModel* sheetModel = nullptr;
    QLabel* lblCount = nullptr;
    QList<QComboBox*> pairBoxes; // one per goods field, in the fields' order
    QComboBox* TV_type = nullptr;
    QPushButton* BB_import = nullptr;
    QPushButton* BB_close = nullptr;
};

TFGoodsImport::TFGoodsImport(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FGoodsImport"_s);
    setWindowTitle(u"导入商品资料"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The dialog destroys itself on closing, so it must be created with new, and no pointer to it
    // may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1060, 640);

    d->BB_open = make<QPushButton>(this, "BB_open", u"请选择要导入的Excel文件"_s);
    d->cbbSheet = make<QComboBox>(this, "cbbSheet");
    d->cbbSheet->setEnabled(false);
    d->cbbSheet->setMinimumWidth(160);
    d->DBG_sheet = make<QTableView>(this, "DBG_sheet");
    d->sheetModel = new qv::sheet::SheetTableModel(this);
    d->DBG_sheet->setModel(d->sheetModel);
    d->DBG_sheet->horizontalHeader()->setDefaultSectionSize(72);
    d->DBG_sheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->lblCount = make<QLabel>(this, "lblCount");

    auto* pairs = new QFormLayout;
    pairs->setLabelAlignment(Qt::AlignRight);
    // The loop's order is a contract: pairing() returns titles by box position, and the rules read
    // them by field position. Entry 0 of each box is the unpaired text.
    for (const auto& f : qv::goods::goodsImportFields()) {
        auto* box = make<QComboBox>(this, ("CB_" + f.column.toLatin1()).constData());
        box->addItem(qv::goods::unpairedText());
        box->setMinimumWidth(150);
        d->pairBoxes.append(box);
        pairs->addRow(f.box, box);
    }
    d->TV_type = make<QComboBox>(this, "TV_type");
    d->TV_type->setMinimumWidth(180);
    d->BB_import = make<QPushButton>(this, "BB_import", u"开始导入"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    auto* step1 = new QHBoxLayout;
    step1->addWidget(new QLabel(u"第一步："_s, this));
    step1->addWidget(d->BB_open);
    step1->addWidget(new QLabel(u"工作表名："_s, this));
    step1->addWidget(d->cbbSheet);
    step1->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(step1);
    left->addWidget(d->DBG_sheet, 1);
    left->addWidget(d->lblCount);

    auto* step2 = new QGroupBox(u"第二步："_s, this);
    auto* s2 = new QVBoxLayout(step2);
    s2->addWidget(new QLabel(u"调整系统字段与Excel标题对应关系："_s, this));
    s2->addLayout(pairs);
    auto* step3 = new QGroupBox(u"第三步："_s, this);
    auto* s3 = new QHBoxLayout(step3);
    s3->addWidget(new QLabel(u"导入目录"_s, this));
    s3->addWidget(d->TV_type, 1);
    s3->addWidget(d->BB_import);
    auto* right = new QVBoxLayout;
    right->addWidget(step2, 1);
    right->addWidget(step3);
    auto* rightBox = new QWidget(this);
    rightBox->setLayout(right);
    rightBox->setFixedWidth(340);

    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(rightBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(body, 1);
    v->addLayout(buttons);

    connect(d->BB_open, &QPushButton::clicked, this, &TFGoodsImport::BB_openClick);
    connect(d->BB_import, &QPushButton::clicked, this, &TFGoodsImport::BB_importClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    qv::ui::onValueChanged(d->cbbSheet, this, [this] { loadSheet(d->cbbSheet->currentIndex()); });
    loadTypes();
}

// Defined here because unique_ptr needs the complete Controls type to delete it.
TFGoodsImport::~TFGoodsImport() = default;

const qv::sheet::SheetTable& TFGoodsImport::table() const { return d->sheetModel->table(); }

// Fills the box with both levels of the tree, each entry carrying its type id. Nothing is selected
// at the end, so the user must choose a type before an import can start. If the tree can't be
// read, the error is reported and the box stays empty.
void TFGoodsImport::loadTypes()
{
    d->TV_type->clear();
    try {
        const qv::goods::TypeTree tree = qv::goods::loadTypeTree(qv::programDb());
        for (const auto& top : tree.top) {
            d->TV_type->addItem(top.name, top.id);
            for (const auto& child : top.children)
                d->TV_type->addItem(u"　　"_s + child.name, child.id);
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
    d->TV_type->setMaxVisibleItems(qMin(d->TV_type->count() + 1, 30));
    d->TV_type->setCurrentIndex(-1);
}

// An unknown id gives index -1 from findData and so clears the choice.
void TFGoodsImport::chooseType(int typeId) { d->TV_type->setCurrentIndex(d->TV_type->findData(typeId)); }

qv::goods::GoodsPairing TFGoodsImport::pairing() const
{
    qv::goods::GoodsPairing p;
    for (QComboBox* box : d->pairBoxes)
        p.append(box->currentIndex() > 0 ? box->currentText() : QString());
    return p;
}

// Rebuilds every box from the titles and selects the preset one. An empty list puts all boxes back
// to unpaired.
void TFGoodsImport::fillPairing(const QStringList& titles)
{
    const qv::goods::GoodsPairing preset = qv::goods::presetPairing(titles);
    for (int i = 0; i < d->pairBoxes.size(); ++i) {
        QComboBox* box = d->pairBoxes.at(i);
        box->clear();
        box->addItem(qv::goods::unpairedText());
        box->addItems(titles);
        // The unpaired entry shifts the titles by one: the title at position 2 of the list is
        // entry 3 of the box. A title not found gives -1 + 1 = 0, the unpaired entry.
        const int at = preset.value(i).isEmpty() ? 0 : titles.indexOf(preset.value(i)) + 1;
        box->setCurrentIndex(qMax(0, at));
    }
}

void TFGoodsImport::BB_openClick()
{
    const QString path = qv::chooseFile(this, qv::FileQuestion::open(u"Excel文件 (*.xls *.xlsx)"_s)).path;
    if (!path.isEmpty())
        openWorkbook(path);
}

void TFGoodsImport::openWorkbook(const QString& path)
{
    // the box is up before the file is read, and stays up through the first sheet's read
    qv::sheet::ReadProgressBox box(this);
    // When no workbook comes back, m_book is empty while the former sheet stays on show;
    // BB_importClick then refuses with NoWorkbook.
    m_book = qv::goods::openImportWorkbook(this, path, box);
    if (!m_book)
        return;
    d->cbbSheet->clear();
    d->cbbSheet->addItems(m_book->sheetNames);
    d->cbbSheet->setCurrentIndex(0);
    d->cbbSheet->setEnabled(true);
    loadSheet(0, &box);
}

// Everything of the former sheet is cleared first, so each early return leaves an empty table, no
// row count and unpaired boxes.
void TFGoodsImport::loadSheet(int index, qv::sheet::ReadProgressBox* openBox)
{
    m_loaded = false;
    m_loadedRows = 0;
    d->sheetModel->setTable({});
    d->lblCount->clear();
    fillPairing({});
    if (!m_book)
        return;
    std::optional<qv::sheet::SheetLoad> load = qv::goods::readImportSheet(this, *m_book, index, openBox);
    if (!load)
        return;
    // The sheet was read but can't be used; the load brings the text that tells why.
    if (!load->loaded) {
        qv::hintWarning(load->warning, this);
        return;
    }
    m_loaded = true;
    // The count and the titles are taken before the table is moved into the model, as a moved-from
    // table no longer holds them reliably.
    m_loadedRows = load->table.rowCount();
    const QStringList titles = load->table.titles;
    d->sheetModel->setTable(std::move(load->table));
    d->lblCount->setText(u"共"_s + QString::number(m_loadedRows) + u"条记录"_s);
    fillPairing(titles);
}

// Runs in a fixed order: refusals, the two questions, the check of all rows, the write. Nothing
// reaches the database before every row has passed the check.
void TFGoodsImport::BB_importClick()
{
    const qv::goods::GoodsPairing p = pairing();
    const int typeId = d->TV_type->currentIndex() >= 0 ? d->TV_type->currentData().toInt() : -1;
    // Without a loaded sheet, rows and columns are passed as 0, which checkImportStart answers
    // with NoData.
    const qv::goods::ImportStart start{m_book.has_value(), m_loaded ? d->sheetModel->rowCount() : 0,
                                       m_loaded ? d->sheetModel->columnCount() : 0, typeId};
    const qv::goods::ImportRefusal refusal = qv::goods::checkImportStart(start, p);
    if (refusal != qv::goods::ImportRefusal::None) {
        qv::hintWarning(qv::goods::importRefusalText(refusal), this);
        if (refusal == qv::goods::ImportRefusal::NoType)
            d->TV_type->setFocus();
        return;
    }
    const int paired = qv::goods::pairedCount(p);
    // Asked only when the numbers differ: a sheet with 10 columns and 8 paired fields asks, one
    // with 10 and 10 does not.
    if (paired != start.columns && !qv::askYesNo(qv::goods::columnCountQuestion(start.columns, paired), this))
        return;
    // trimmed() takes off the wide spaces that loadTypes puts before a child type's name.
    if (!qv::askYesNo(qv::goods::importQuestion(paired, d->TV_type->currentText().trimmed()), this))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A copy, because checkGoodsRows removes rows from the table it gets. The sheet on show keeps
    // all its rows if the import stops.
    qv::sheet::SheetTable table = d->sheetModel->table();
    const qv::goods::GoodsImportCheck check = qv::goods::checkGoodsRows(table, p);
    if (!check.errors.isEmpty()) {
        // Override cursors stack, so each path out of here restores exactly once, and does so
        // before a box opens.
        QApplication::restoreOverrideCursor();
        qv::sheet::showImportErrors(this, check.errors, lcGoods, m_book->path);
        return;
    }
    int written = 0;
    try {
        written = qv::goods::importGoods(qv::programDb(), table, p, typeId);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        qCWarning(lcGoods) << "goods import:" << qv::errorText(e);
        qv::messageBox(this, u"保存出错！\r\n"_s + qv::errorText(e), u"警告"_s, qv::MbIcon::Warning);
        return;
    }
    QApplication::restoreOverrideCursor();
    // With 100 rows loaded and 3 dropped as empty, the label changes from 100 to 97.
    if (check.removed > 0)
        d->lblCount->setText(u"共"_s + QString::number(written) + u"条记录"_s);
    qv::messageBox(this, qv::sheet::importResultText(m_loadedRows, written, check.removed), u"保存完成"_s,
                   qv::MbIcon::Information);
    qv::mainframe::recountCustomers();
    // Comes last, since closing leads to the dialog's destruction.
    accept();
}
