/*
 * Lets the user tick several goods with quantities and hands them back as id and quantity pairs.
 * All goods are loaded once into m_table, and the two list models hold just row numbers into it:
 * the upper one the filtered and sorted goods, the lower one the ticked ones. Ticks and quantities
 * live in the table, so they survive each new search. Searches go through filterRows and showList,
 * ticks through the table and runResult. setTheHis may add a sales history after construction;
 * picked() gives the choice once the dialog was accepted.
 */
#include "NewMTBatch.h"

#include "AppPaths.h"
#include "Db.h"
#include "InputBox.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "RetailConfig.h"
#include "WinMessages.h"
#include "WindowKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace qv::sales::pick;

namespace qv::sales::pick {

namespace {

const QColor kFuchsia(255, 0, 255);
const QColor kSkyBlue(166, 202, 240);

QString number(double v, int decimals) { return QString::number(v, 'f', decimals); }
QString plain(double v) { return QString::number(v, 'g', 15); }

// A selected row is filled sky blue when its text or a cell is coloured, else with
// the menu highlight colour.
class PickDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override
    {
        // The base call has to come first, because it fills the option's palette from the model's
        // data; the colours set below would otherwise be overwritten.
        QStyledItemDelegate::initStyleOption(o, index);
        const QVariant fill = index.data(PickListModel::HighlightRole);
        if (fill.isValid()) {
            o->palette.setColor(QPalette::Highlight, fill.value<QColor>());
            const QVariant text = index.data(Qt::ForegroundRole);
            // Selected text is painted in HighlightedText, so the red of an out-of-stock row would
            // vanish on selection unless it is copied over. A row coloured only by its price mark
            // has no foreground colour and takes the normal text colour.
            o->palette.setColor(QPalette::HighlightedText,
                                text.isValid() ? text.value<QColor>() : o->palette.color(QPalette::Text));
        }
    }
};

} // namespace

// The table is pointed at, not owned, and must stay at its address while the model is in use. The
// window's two models share one table; upper turns on the last-price marks, which the lower list
// does not show.
PickListModel::PickListModel(const PickTable* table, bool upper, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_upper(upper)
{
}

// Takes table row numbers in display order. The full reset makes an attached view drop its
// selection and current cell, so a caller that wants a current row has to set it again.
void PickListModel::setRows(std::vector<int> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // The reverse map belongs to the old order; rowOf builds it anew when it is next needed.
    m_rowOf.clear();
    endResetModel();
}

// Finds the display row of a table row through a map built on first use. With rows {7, 2, 9},
// table row 2 gives 1, and table row 5, which is not shown, gives -1.
int PickListModel::rowOf(int tableRow) const
{
    if (m_rowOf.isEmpty() && !m_rows.empty()) {
        m_rowOf.reserve(qsizetype(m_rows.size()));
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_rowOf.insert(m_rows[i], int(i));
    }
    return m_rowOf.value(tableRow, -1);
}

// Accepts the -1 that rowOf returns for a hidden row and does nothing then. The whole row is
// repainted because a tick makes all its cells bold, not just the tick column.
void PickListModel::rowChanged(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, kPickFieldCount - 1));
}

QString PickListModel::caption(PickField f)
{
    switch (f) {
    case PickField::Ticked: return u"选择"_s;
    case PickField::His: return u"历销"_s;
    case PickField::GoodsNo: return u"货号"_s;
    case PickField::GoodsName: return u"产品名称"_s;
    case PickField::GoodsSize: return u"规格型号"_s;
    case PickField::Amount: return u"销售数量"_s;
    case PickField::GoodsUnit: return u"单位"_s;
    case PickField::GoodsPrice: return u"零售单价"_s;
    case PickField::WholePrice: return u"批发单价"_s;
    case PickField::GoodsPoint: return u"积分"_s;
    case PickField::LastPrice: return u"上次价格"_s;
    case PickField::GoodsStock: return u"目前库存"_s;
    case PickField::GoodsRemark: return u"备注"_s;
    case PickField::GoodsBar: return u"条码"_s;
    case PickField::GoodsPy: return u"拼音简称"_s;
    }
    return {};
}

int PickListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int PickListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kPickFieldCount; }

QVariant PickListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    // Two steps lead to the goods: the display row gives a table row number through m_rows, and
    // that number selects the entry in the shared table.
    const PickRow& r = m_table->rows[size_t(m_rows[size_t(index.row())])];
    const auto f = PickField(index.column());
    const bool red = stockIsOut(r);
    // The mark is worked out for the last-price cell alone, and only in the upper list once a
    // history was supplied. Background and bold type below therefore single out that cell.
    const LastPriceMark mark =
        (m_upper && m_hisShown && f == PickField::LastPrice) ? lastPriceMark(r, m_wholesale) : LastPriceMark::None;
    switch (role) {
    case Qt::DisplayRole:
        switch (f) {
        // The tick column has no text; its box comes from CheckStateRole.
        case PickField::Ticked: return {};
        case PickField::His: return r.his ? u"历销"_s : QString();
        case PickField::GoodsNo: return r.goodsNo;
        case PickField::GoodsName: return r.goodsName;
        case PickField::GoodsSize: return r.goodsSize;
        case PickField::Amount: return plain(r.amount);
        case PickField::GoodsUnit: return r.goodsUnit;
        case PickField::GoodsPrice: return plain(r.goodsPrice);
        case PickField::WholePrice: return plain(r.wholePrice);
        case PickField::GoodsPoint: return number(r.goodsPoint, 2);
        // Goods without a last price stay blank, which keeps them apart from a last price of 0.
        case PickField::LastPrice: return r.lastPrice ? plain(*r.lastPrice) : QString();
        // An unknown stock is blank, and a known one is rounded to whole units for display: 2.6
        // shows as "3".
        case PickField::GoodsStock: return r.goodsStock.isNull() ? QString() : number(r.goodsStock.toDouble(), 0);
        case PickField::GoodsRemark: return r.goodsRemark;
        case PickField::GoodsBar: return r.goodsBar;
        case PickField::GoodsPy: return r.goodsPy;
        }
        return {};
    case Qt::CheckStateRole:
        // Other columns must return an invalid value here, since a view draws a check box in each
        // cell that reports a check state.
        if (f == PickField::Ticked)
            return r.ticked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        // Does not depend on the column, so an out-of-stock row is red from end to end.
        if (red)
            return QColor(Qt::red);
        return {};
    case Qt::BackgroundRole:
        if (mark == LastPriceMark::Below)
            return QColor(Qt::green);
        if (mark == LastPriceMark::Above)
            return kFuchsia;
        return {};
    case Qt::FontRole:
        if (r.ticked || mark != LastPriceMark::None) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case HighlightRole: {
        // Asks for the price mark of the row and not of the cell, so a selected row gets one
        // highlight colour across all its columns. PickDelegate reads this role.
        const bool coloured = red || (m_upper && m_hisShown && lastPriceMark(r, m_wholesale) != LastPriceMark::None);
        if (coloured)
            return kSkyBlue;
        return {};
    }
    case Qt::TextAlignmentRole:
        switch (f) {
        case PickField::Amount:
        case PickField::GoodsPrice:
        case PickField::WholePrice:
        case PickField::GoodsPoint:
        case PickField::LastPrice:
        case PickField::GoodsStock: return int(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
        }
    default: return {};
    }
}

QVariant PickListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kPickFieldCount)
        return caption(PickField(section));
    return {};
}

} // namespace qv::sales::pick

// ---- the window ----

TFNewMTBatch::TFNewMTBatch(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"多选商品"_s);
    buildControls();
    const qv::goods::RetailConfig cfg = qv::goods::readRetailConfig(qv::programFolder());
    // setChecked does not emit clicked, so loading the settings neither writes them back nor
    // starts a search before the goods are read.
    chkInput->setChecked(cfg.inputIm);
    chkAbove->setChecked(cfg.aboveChk);
    try {
        m_table = loadPickTable(qv::programDb());
        // Stays false after a failed read. The window then opens with empty lists, and
        // edtAllChange and typeClicked return at once.
        m_loaded = true;
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取商品。"_s, e);
        return;
    }
    buildTree();
    // Runs after the check boxes were set from the settings, because the first list already
    // honours the stock filter.
    showList(filterRows(m_table, {.stockAboveZero = chkAbove->isChecked()}), true, u"记录数："_s);
}

TFNewMTBatch::~TFNewMTBatch() = default;

void TFNewMTBatch::buildControls()
{
    using qv::ui::make;
    resize(980, 640);
    TV_ClassLevel = make<QTreeWidget>(this, "TV_ClassLevel");
    TV_ClassLevel->setHeaderHidden(true);
    TV_ClassLevel->setMinimumWidth(160);
    connect(TV_ClassLevel, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { typeClicked(item); });

    edtAll = make<QLineEdit>(this, "edtAll");
    edtAll->setToolTip(u"输入拼音简称、货号或者条码的一部分"_s);
    edtAll->installEventFilter(this);
    connect(edtAll, &QLineEdit::textChanged, this, [this] { edtAllChange(); });
    chkAbove = make<QCheckBox>(this, "chkAbove", u"只显示库存大于0的商品"_s);
    chkHis = make<QCheckBox>(this, "chkHis", u"只显示历销商品"_s);
    // Hidden until setTheHis supplies a history; without one the box has no effect on a search.
    chkHis->setVisible(false);
    chkInput = make<QCheckBox>(this, "chkInput", u"选中商品立即输入数量"_s);
    // only the user's change writes the setting and searches again
    connect(chkAbove, &QCheckBox::clicked, this, [this](bool on) {
        qv::goods::writeAboveChk(qv::programFolder(), on);
        edtAllChange();
    });
    connect(chkHis, &QCheckBox::clicked, this, [this] { edtAllChange(); });
    connect(chkInput, &QCheckBox::clicked, this,
            [](bool on) { qv::goods::writeInputIm(qv::programFolder(), on); });

    // Builds one list with its model. Both lists get the same columns, delegate and event filter
    // and differ in the upper flag, so a column change applies to both.
    const auto makeList = [this](const char* name, bool upper) {
        auto* view = make<QTableView>(this, name);
        auto* model = new PickListModel(&m_table, upper, this);
        model->setObjectName(upper ? u"FkMSQL_GoodsLib"_s : u"kMSQL_Result"_s);
        view->setModel(model);
        view->setItemDelegate(new PickDelegate(view));
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // Cells are not edited in place. Ticks are changed by the clicked handlers and the keys in
        // eventFilter, which go through the table.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->setDefaultSectionSize(20);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setSectionsClickable(true);
        // One width for each PickField in enum order. A new field needs its entry at the matching
        // place, as a missing last entry would be 0 and leave that column without width.
        const int widths[kPickFieldCount] = {36, 36, 70, 120, 70, 60, 40, 60, 60, 50, 60, 60, 80, 90, 60};
        for (int c = 0; c < kPickFieldCount; ++c)
            view->setColumnWidth(c, widths[c]);
        view->installEventFilter(this);
        return std::pair{view, model};
    };
    std::tie(DBGE_list, m_list) = makeList("DBGE_list", true);
    std::tie(DBGE_result, m_result) = makeList("DBGE_result", false);
    // Only a click in the tick column changes the choice; a click elsewhere just selects the row.
    connect(DBGE_list, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == int(PickField::Ticked))
            tickListRow(i.row());
    });
    connect(DBGE_result, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == int(PickField::Ticked))
            untickResultRow(i.row());
    });
    connect(DBGE_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The header signal does not carry the modifier keys, so Ctrl is read from the application
        // at the moment of the click.
        headerClicked(section, QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });

    lblCount = make<QLabel>(this, "lblCount", u"记录数：0"_s);
    lblResult = make<QLabel>(this, "lblResult", u"已选记录数量：0"_s);
    auto* note = make<QLabel>(this, "lblNote", u"注：上面列表红色的记录为库存为0的商品。"_s);
    note->setStyleSheet(u"color: red;"_s);
    BB_ok = make<QPushButton>(this, "BB_ok", u"多选商品完成(&S)"_s);
    BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    BB_ok->setAutoDefault(false);
    BB_close->setAutoDefault(false);
    connect(BB_ok, &QPushButton::clicked, this, &TFNewMTBatch::BB_okClick);
    connect(BB_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(u"查找："_s, this));
    search->addWidget(edtAll, 1);
    search->addWidget(chkAbove);
    search->addWidget(chkHis);
    search->addWidget(chkInput);
    auto* right = new QVBoxLayout;
    right->addLayout(search);
    right->addWidget(DBGE_list, 3);
    auto* counts = new QHBoxLayout;
    counts->addWidget(lblCount);
    counts->addStretch(1);
    counts->addWidget(note);
    right->addLayout(counts);
    right->addWidget(DBGE_result, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblResult);
    bottom->addStretch(1);
    bottom->addWidget(BB_ok);
    bottom->addWidget(BB_close);
    right->addLayout(bottom);
    auto* all = new QHBoxLayout(this);
    all->addWidget(TV_ClassLevel);
    all->addLayout(right, 1);
}

void TFNewMTBatch::buildTree()
{
    auto* root = new QTreeWidgetItem(TV_ClassLevel, {u"所有商品类别"_s});
    // Each tree item stores the type ids that a click on it filters by. The root stores an empty
    // list, so it sets no type condition and lists all goods.
    root->setData(0, Qt::UserRole, QVariantList{});
    for (const TypeNode& n : typeTree(m_table.types)) {
        auto* item = new QTreeWidgetItem(root, {n.name});
        QVariantList ids;
        for (int id : typeIdsOf(n))
            ids.push_back(id);
        item->setData(0, Qt::UserRole, ids);
        for (const TypeNode& c : n.children) {
            auto* child = new QTreeWidgetItem(item, {c.name});
            // A child stands for its own type alone, while its parent carries the list that
            // typeIdsOf builds for the whole node.
            child->setData(0, Qt::UserRole, QVariantList{c.goodsTypeId});
        }
    }
    // Selecting the root from code does not emit itemClicked, so no search starts here; the
    // constructor fills the list itself.
    TV_ClassLevel->setCurrentItem(root);
    TV_ClassLevel->expandAll();
}

void TFNewMTBatch::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edtAll->setFocus();
}

void TFNewMTBatch::showList(std::vector<int> rows, bool byName, const QString& countLabel)
{
    // New rows do not follow the columns sorted before, so the sort keys are dropped. The sort by
    // name is not recorded as a key either, and the header shows no arrow for it.
    m_sort.clear();
    if (byName)
        sortRows(m_table, rows, {{PickField::GoodsName, false}});
    m_list->setRows(std::move(rows));
    showSortMarks();
    // The count is taken from the model because rows has been moved from by now.
    lblCount->setText(countLabel + QString::number(m_list->rowCount()));
}

void TFNewMTBatch::setTheHis(const QHash<int, double>& AHisList, bool AIsWholePrice)
{
    m_isWholePrice = AIsWholePrice;
    if (AIsWholePrice)
        setWindowTitle(u"多选商品（批发价）"_s);
    // The history must be in the table before filterRows runs below with hisOnly, which selects by
    // it.
    m_table.setHistory(AHisList);
    // From here on edtAllChange and typeClicked respect chkHis; before that they ignore it.
    m_historyOffered = true;
    chkHis->setVisible(true);
    // Setting the box from code emits no clicked signal, so the list is rebuilt explicitly at the
    // end.
    chkHis->setChecked(true);
    m_list->setHistoryShown(true);
    m_list->setWholesale(AIsWholePrice);
    showList(filterRows(m_table, {.stockAboveZero = chkAbove->isChecked(), .hisOnly = true}), true, u"商品数："_s);
}

// Searches by text across all types, since typeIds stays empty, and leaves the rows in the order
// filterRows returns them. Its result replaces that of a tree click and the other way round: the
// two conditions are not combined.
void TFNewMTBatch::edtAllChange()
{
    if (!m_loaded)
        return;
    PickFilter f;
    f.stockAboveZero = chkAbove->isChecked();
    f.hisOnly = m_historyOffered && chkHis->isChecked();
    f.text = edtAll->text();
    showList(filterRows(m_table, f), false, u"记录数："_s);
}

void TFNewMTBatch::typeClicked(QTreeWidgetItem* item)
{
    if (!item || !m_loaded)
        return;
    PickFilter f;
    for (const QVariant& id : item->data(0, Qt::UserRole).toList())
        f.typeIds.push_back(id.toInt());
    f.stockAboveZero = chkAbove->isChecked();
    f.hisOnly = m_historyOffered && chkHis->isChecked();
    showList(filterRows(m_table, f), true, u"记录数："_s);
}

void TFNewMTBatch::tickListRow(int row)
{
    if (row < 0 || row >= m_list->rowCount())
        return;
    // The table row number stays valid whatever the list shows, unlike the display row, which
    // changes with each search or sort.
    const int t = m_list->tableRow(row);
    const PickRow& r = m_table.rows[size_t(t)];
    double amount = r.amount;
    // The quantity is asked for only when the row is about to be ticked; unticking goes through
    // without a question.
    if (!r.ticked && chkInput->isChecked()) {
        const QString shown = QString::number(amount, 'g', 15);
        const QString typed = qv::inputBox(u"修改数量"_s, u"请输入销售数量："_s, shown, this);
        // A text that is not a number gives a message but does not stop the tick: the row is then
        // taken with the quantity it had before.
        if (const auto q = readQuantity(typed))
            amount = *q;
        else
            qv::showMessage(u"输入的数量必须为数字："_s + typed, this);
    }
    m_table.toggle(t, amount);
    // One row is repainted and the list is not filtered again, so the user keeps the current row
    // and scroll position while ticking.
    m_list->rowChanged(row);
    runResult();
}

void TFNewMTBatch::untickResultRow(int row)
{
    if (row < 0 || row >= m_result->rowCount())
        return;
    const int t = m_result->tableRow(row);
    m_table.toggleFromResult(t);
    // The goods may be missing from the upper list under the current search; rowOf then gives -1
    // and rowChanged ignores it.
    m_list->rowChanged(m_list->rowOf(t));
    // The lower list is rebuilt through a posted message and not directly, because this runs
    // inside that list's own clicked signal and a model reset would pull the rows away under the
    // view. event() picks the message up and calls runResult.
    qv::postMessage(this, qv::WM_MTBATCH_REQUERY);
}

void TFNewMTBatch::runResult()
{
    // Stays set after the first tick, so BB_okClick can tell a user who has chosen nothing yet
    // from one who has unticked everything again.
    m_resultRun = true;
    m_result->setRows(m_table.resultRows());
    lblResult->setText(u"已选记录数量："_s + QString::number(m_result->rowCount()));
}

void TFNewMTBatch::headerClicked(int section, bool add)
{
    if (section < 0 || section >= kPickFieldCount)
        return;
    const auto f = PickField(section);
    auto it = std::find_if(m_sort.begin(), m_sort.end(), [f](const PickSortKey& k) { return k.field == f; });
    if (add) {
        // With Ctrl a column already in the sort keeps its place and changes direction, while a
        // new one is added last as a finer criterion. After price, Ctrl and stock sort by price
        // first and by stock among equal prices.
        if (it != m_sort.end())
            it->descending = !it->descending;
        else
            m_sort.push_back({f, false});
    } else {
        // A plain click reverses the direction only if this column was the sole key; otherwise it
        // starts again ascending. With price and stock both active, a click on price leaves price
        // alone, ascending. The direction is read before m_sort is replaced, because that
        // invalidates the iterator.
        const bool desc = (m_sort.size() == 1 && it != m_sort.end()) ? !it->descending : false;
        m_sort = {{f, desc}};
    }
    std::vector<int> rows = m_list->rows();
    sortRows(m_table, rows, m_sort);
    const QList<PickSortKey> keep = m_sort;
    m_list->setRows(std::move(rows));
    m_sort = keep;
    showSortMarks();
    // The reset has cleared the current cell, so the first row in the clicked column becomes
    // current and the keyboard can go on from there.
    if (m_list->rowCount() > 0)
        DBGE_list->setCurrentIndex(m_list->index(0, section));
}

void TFNewMTBatch::showSortMarks()
{
    QHeaderView* h = DBGE_list->horizontalHeader();
    h->setSortIndicatorShown(!m_sort.isEmpty());
    // A header has room for one arrow, so the first and strongest key is the one shown.
    if (!m_sort.isEmpty())
        h->setSortIndicator(int(m_sort.front().field), m_sort.front().descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TFNewMTBatch::BB_okClick()
{
    if (!m_resultRun) {
        qv::showMessage(u"请选择要销售的商品。"_s, this);
        return;
    }
    if (m_result->rowCount() == 0) {
        qv::showMessage(u"请选择商品。"_s, this);
        return;
    }
    accept();
}

// Reads the table and not the lower list, so ticked goods hidden by the current search are
// included, each with the quantity entered for it.
std::vector<std::pair<int, double>> TFNewMTBatch::picked() const
{
    std::vector<std::pair<int, double>> out;
    for (int t : m_table.resultRows())
        out.emplace_back(m_table.rows[size_t(t)].goodsLibId, m_table.rows[size_t(t)].amount);
    return out;
}

bool TFNewMTBatch::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_MTBATCH_REQUERY)) {
        runResult();
        return true;
    }
    return QDialog::event(e);
}

bool TFNewMTBatch::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edtAll) {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            // Enter in the search box moves to the list and ticks nothing; a second Enter there
            // ticks the current row.
            if (k == Qt::Key_Down || k == Qt::Key_Return || k == Qt::Key_Enter) {
                DBGE_list->setFocus();
                // Each search resets the model and clears the current cell, so the first hit
                // becomes current here. An existing current cell is kept.
                if (!DBGE_list->currentIndex().isValid() && m_list->rowCount() > 0)
                    DBGE_list->setCurrentIndex(m_list->index(0, int(PickField::GoodsName)));
                return true;
            }
        } else if (e->type() == QEvent::MouseButtonRelease && m_selectOnClick) {
            // a click into the box selects its whole text, once until it is left
            m_selectOnClick = false;
            // Done on release, because the press itself places the cursor and would undo the
            // selection. Returning true keeps the box from handling this release any further.
            edtAll->selectAll();
            return true;
        } else if (e->type() == QEvent::FocusOut) {
            m_selectOnClick = true;
        }
    } else if (watched == DBGE_list && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        // Is -1 when no cell is current. tickListRow ignores that, and the key is still consumed,
        // so it does not reach the dialog.
        const int row = DBGE_list->currentIndex().row();
        if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) {
            tickListRow(row);
            return true;
        }
        // Left, or Up from the first row, leads back to the search box; Up further down moves
        // within the list as usual.
        if (k == Qt::Key_Left || (k == Qt::Key_Up && row <= 0)) {
            edtAll->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
