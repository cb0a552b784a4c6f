/*
 * Shows the goods library as a tree of goods types beside a filtered list, and either edits goods
 * there or, as a picker, hands one chosen goods back to the opener. A filter from a tree click,
 * the search boxes, a scan or a caller ends in runFilter, which gives the list its query. Saves of
 * goods come back through a change watch that reloads the list and recounts the tree. The type
 * last clicked stays in m_typeId and decides where new goods are filed. Closing runs through done,
 * which offers to save a changed layout and turns a pick into Accepted.
 */
#include "ManGoodsLib.h"
#include "ComboKit.h"
#include "SalesOpenings.h"

#include "Changes.h"
#include "Db.h"
#include "GoodsFiles.h"
#include "GoodsFilter.h"
#include "GoodsLibRules.h"
#include "GoodsTypeDialogs.h"
#include "GoodsTypeModel.h"
#include "GridKit.h"
#include "IniFile.h"
#include "Money.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "RetailConfig.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Appended straight to appFolder() with no separator between, so the application path has to end
// in one.
const QString kLayoutFile = u"GLGoodsLib.ini"_s;
const QString kLayoutSection = u"SecDefault"_s;
// the columns a user without right L6 never sees: purchase price, cost, stock value
const QStringList kL6Fields{u"LastPrice"_s, u"BuyNowPrice"_s, u"stockMoney"_s};

// Empty while there is no DM_ADOConn; the file names built from it are then relative to the
// working directory.
QString appFolder() { return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString(); }

// A true answer for L6 counts as the denial here, not as the permission. Without DM_ADOConn
// nothing is denied.
bool deniedL6() { return DM_ADOConn && DM_ADOConn->getRightByL(u"L6"_s); }

} // namespace

// The widgets and actions are plain pointers because their Qt parents delete them; the struct owns
// only the type tree and the filter.
struct TFManGoodsLib::Controls {
    QTreeView* TV_ClassLevel = nullptr;
    qv::goods::TypeTreeModel* types = nullptr;
    QLineEdit* E_name = nullptr;
    QLineEdit* E_No = nullptr;
    QComboBox* E_GoodsPY = nullptr;
    QLineEdit* edtSize = nullptr;
    QLineEdit* edtGoodsBar = nullptr;
    QCheckBox* chkShowRisk = nullptr;
    QCheckBox* chkShowHaveGoods = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnClear = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* btnBatch = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_import = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
    QMenu* PM_Goods = nullptr;
    QMenu* PM_LibType = nullptr;
    QAction* N_add = nullptr;
    QAction* N_edit = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_saleDetail = nullptr;
    QAction* N_buyDetail = nullptr;
    QAction* N_monthStat = nullptr;
    QAction* N_split = nullptr;
    QAction* N_splitSep = nullptr;
    QAction* N_showSum = nullptr;
    QAction* N_editType = nullptr;
    QAction* N_deleteType = nullptr;
    // The types as last read from the database. Pointers from tree.find point into it and die when
    // buildTree or recount replaces it.
    qv::goods::TypeTree tree;
    // Set by runFilter before the query is run, so it holds the last filter asked for even when
    // reading failed.
    std::optional<qv::GoodsFilter> current;
};


// Builds the widgets, then the state they show, in an order that matters at the end: tree, saved
// layout, rights, menus, change watch. No goods query is run here, so the list stays empty until a
// type is clicked, a search runs or a caller uses DoGoodsQuery.
TFManGoodsLib::TFManGoodsLib(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FManGoodsLib"_s);
    setWindowTitle(u"商品库管理"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(1200, 700);

    // The panes get their splitter sizes while still empty, so the splitter measures no
    // filled pane, and each control is made in the pane it shows in, so none is moved to
    // another parent. The order the controls are made in is the order of the Tab key.
    auto* split = new QSplitter(this);
    auto* left = new QWidget(this);
    auto* rightPane = new QWidget(this);
    split->addWidget(left);
    split->addWidget(rightPane);
    // Only the list pane has a stretch factor, so width gained by enlarging the window goes to the
    // list and the tree keeps its 200.
    split->setStretchFactor(1, 1);
    split->setSizes({200, 1000});

    // ---- the tree ----
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    d->TV_ClassLevel = make<QTreeView>(left, "TV_ClassLevel");
    d->TV_ClassLevel->setHeaderHidden(true);
    // the nodes' texts are made from the tree read as the view paints them, not kept per
    // node; the view is given the model once it holds the tree (buildTree)
    d->types = new qv::goods::TypeTreeModel(d->TV_ClassLevel);
    d->TV_ClassLevel->setItemDelegate(new qv::goods::TypeTreeDelegate(d->TV_ClassLevel));
    // every node is one line of text in the tree's font: the rows share one height, so the
    // view measures one row instead of each
    d->TV_ClassLevel->setUniformRowHeights(true);
    d->TV_ClassLevel->setContextMenuPolicy(Qt::CustomContextMenu);
    lv->addWidget(d->TV_ClassLevel, 1);
    lv->addWidget(make<QLabel>(left, "lblTreeTip", u"上方区域右键可以管理商品类别"_s));

    // ---- the search panel ----
    auto* rv = new QVBoxLayout(rightPane);
    rv->setContentsMargins(0, 0, 0, 0);
    auto* search = new QGridLayout;
    rv->addLayout(search);
    // Places a caption and its field as a pair of grid columns: col 0 fills columns 0 and 1, col 1
    // fills 2 and 3. The pinyin box below takes 4 and 5 by hand.
    auto box = [&](const char* name, const QString& caption, int row, int col) {
        auto* e = make<QLineEdit>(rightPane, name);
        search->addWidget(new QLabel(caption, rightPane), row, col * 2);
        search->addWidget(e, row, col * 2 + 1);
        return e;
    };
    d->E_name = box("E_name", u"产品名称"_s, 0, 0);
    d->E_No = box("E_No", u"货号"_s, 0, 1);
    d->E_GoodsPY = make<QComboBox>(rightPane, "E_GoodsPY");
    // editable through its own line edit: setEditable would build the drop-down's popup now,
    // which the box builds anyway the first time it is asked for
    auto* pyEdit = new QLineEdit(d->E_GoodsPY);
    pyEdit->setPalette(d->E_GoodsPY->palette());
    d->E_GoodsPY->setLineEdit(pyEdit);
    // Text typed for a search must not become an entry of the drop-down when Enter is pressed.
    d->E_GoodsPY->setInsertPolicy(QComboBox::NoInsert);
    search->addWidget(new QLabel(u"拼音简称"_s, rightPane), 0, 4);
    search->addWidget(d->E_GoodsPY, 0, 5);
    d->edtSize = box("edtSize", u"规格型号"_s, 1, 0);
    d->edtGoodsBar = box("edtGoodsBar", u"条码"_s, 1, 1);
    d->chkShowRisk = make<QCheckBox>(rightPane, "chkShowRisk", u"只显示低于预警库存的商品"_s);
    d->chkShowHaveGoods = make<QCheckBox>(rightPane, "chkShowHaveGoods", u"只显示库存大于0的商品"_s);
    search->addWidget(d->chkShowRisk, 1, 4, 1, 2);
    search->addWidget(d->chkShowHaveGoods, 2, 4, 1, 2);
    d->btnSearch = make<QPushButton>(rightPane, "btnSearch", u"快速查找(&F)"_s);
    d->btnClear = make<QPushButton>(rightPane, "btnClear", u"重新查找(&R)"_s);
    search->addWidget(d->btnSearch, 0, 6);
    search->addWidget(d->btnClear, 1, 6);
    // Columns 1, 3 and 5 are the ones holding the fields; the captions and the buttons keep their
    // natural width.
    for (int c : {1, 3, 5})
        search->setColumnStretch(c, 1);

    // ---- the list ----
    d->DBGE_list = new qv::grid::GridView(rightPane, "DBGE_list");
    rv->addWidget(d->DBGE_list, 1);
    auto* m = d->DBGE_list->model();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    // The first item of each entry is the field name in the query's result. Other code reads cells
    // by these names, so renaming one here also means changing the value() calls, kL6Fields and
    // the footer fields.
    m->setColumns({{u"GoodsNo"_s, u"货号"_s, 80},
                   {u"GoodsName"_s, u"产品名称"_s, 160},
                   {u"StrDef1"_s, u"规格型号"_s, 90},
                   {u"GoodsUnit"_s, u"单位"_s, 45},
                   {u"GoodsPrice"_s, u"零售单价"_s, 70, right, 2},
                   {u"RealDef1"_s, u"批发单价"_s, 70, right, 2},
                   {u"SaleAmount"_s, u"已销数量"_s, 70, right, 2},
                   {u"GoodsStock"_s, u"目前库存"_s, 70, right, 2},
                   {u"LastPrice"_s, u"进货单价"_s, 70, right, 2},
                   {u"stockMoney"_s, u"库存金额"_s, 80, right, 2},
                   {u"GoodsPoint"_s, u"积分"_s, 50, right, 2},
                   {u"LastSaleDate"_s, u"最后销售日期"_s, 130},
                   {u"BuyNowPrice"_s, u"成本单价"_s, 70, right, 2},
                   {u"riskyStock"_s, u"预警库存"_s, 70, right, 2},
                   {u"BeginUpDate"_s, u"上架日期"_s, 130},
                   {u"StrDef3"_s, u"陈列位置"_s, 80},
                   {u"GoodsBar"_s, u"条码"_s, 110},
                   {u"GoodsRemark"_s, u"备注"_s, 120},
                   {u"GOODSPY"_s, u"拼音简称"_s, 70}});
    // The key is not among the columns, yet value() reads it by name from any row; findRow looks
    // rows up by it after a reload has moved them.
    m->setKeyField(u"GoodsLibId"_s);
    m->presetSortKeys(qv::grid::parseSortText(qv::goods::goodsSortText()));
    // Colours only the text, from the row's cost, warning stock and present stock. The two colours
    // have to match the legend labels under the list.
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        switch (qv::goods::goodsRowColour(r.value(u"BuyNowPrice"_s), r.value(u"riskyStock"_s),
                                          r.value(u"GoodsStock"_s))) {
        case qv::goods::RowColour::Red: s.text = QColor(Qt::red); break;
        case qv::goods::RowColour::Green: s.text = QColor(0, 128, 0); break;
        case qv::goods::RowColour::Plain: break;
        }
        return s;
    });
    d->DBGE_list->applyColumns();
    // Enter and double click mean pick or edit the goods here, so neither may open a cell editor.
    d->DBGE_list->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    d->DBGE_list->view()->installEventFilter(this);

    d->lblCount = make<QLabel>(rightPane, "lblCount", u"记录数："_s);
    // coloured through their palettes: a style sheet costs each opening a style of its own
    auto textColour = [](QLabel* l, const QColor& c) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, c);
        l->setPalette(p);
        return l;
    };
    auto* red = textColour(make<QLabel>(rightPane, "lblRed", u"库存低于预警库存的商品红色显示"_s), QColor(Qt::red));
    auto* green =
        textColour(make<QLabel>(rightPane, "lblGreen", u"成本单价没有填写的商品绿色显示"_s), QColor(0, 128, 0));
    auto* legend = new QHBoxLayout;
    rv->addLayout(legend);
    legend->addWidget(d->lblCount);
    legend->addStretch(1);
    legend->addWidget(red);
    legend->addWidget(green);

    // ---- the buttons ----
    d->btnBatch = make<QPushButton>(this, "btnBatch", u"批量修改"_s);
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改(&E)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_import = make<QPushButton>(this, "BB_import", u"导入(&I)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Buttons in a QDialog are auto-default, so Enter in a search box would also press one of
    // them. With that off, Enter only starts the search through returnPressed.
    for (QPushButton* b : {d->btnBatch, d->BB_add, d->BB_edit, d->BB_delete, d->BB_import, d->BB_export, d->BB_exit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    for (QPushButton* b : {d->btnSearch, d->btnClear})
        b->setAutoDefault(false);

    auto* v = new QVBoxLayout(this);
    v->addWidget(split, 1);
    v->addLayout(buttons);

    // ---- the menus ----
    d->PM_Goods = new QMenu(this);
    d->PM_Goods->setObjectName(u"PM_Goods"_s);
    // Takes a member function or a lambda as the slot; the object name is set so that the action
    // can be found by name.
    auto act = [this](QMenu* menu, const char* name, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1StringView(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    d->N_add = act(d->PM_Goods, "N_add", u"新增"_s, &TFManGoodsLib::BB_addClick);
    d->N_edit = act(d->PM_Goods, "N_edit", u"修改"_s, &TFManGoodsLib::BB_editClick);
    d->N_delete = act(d->PM_Goods, "N_delete", u"删除"_s, &TFManGoodsLib::BB_deleteClick);
    d->PM_Goods->addSeparator();
    // Like the next two entries it works on the current row alone, even when several rows are
    // selected.
    d->N_saleDetail = act(d->PM_Goods, "N_saleDetail", u"查看销售明细"_s, [this] {
        const int row = d->DBGE_list->currentRow();
        if (row >= 0)
            qv::openWindow(qv::OpenSaleDetail{.goodsLibId = d->DBGE_list->model()->value(row, u"GoodsLibId"_s).toInt()},
                           this);
    });
    d->N_buyDetail = act(d->PM_Goods, "N_buyDetail", u"查看进货明细"_s, [this] {
        const int row = d->DBGE_list->currentRow();
        if (row >= 0)
            qv::openWindow(
                qv::OpenGoodsBuyDetail{d->DBGE_list->model()->value(row, u"GoodsLibId"_s).toInt()}, this);
    });
    d->N_monthStat = act(d->PM_Goods, "N_monthStat", u"月份销售统计"_s, [this] {
        const int row = d->DBGE_list->currentRow();
        if (row < 0)
            return;
        auto* mm = d->DBGE_list->model();
        qv::openWindow(qv::OpenMonthSaleStat{.goods = qv::OpenMonthSaleStat::Goods{mm->value(row, u"GoodsName"_s).toString(),
                                                                                  mm->value(row, u"GoodsNo"_s).toString(),
                                                                                  mm->value(row, u"StrDef1"_s).toString()},
                                             .thisYear = true},
                       this);
    });
    d->PM_Goods->addSeparator();
    act(d->PM_Goods, "N_resetLayout", u"恢复默认排列顺序"_s, &TFManGoodsLib::N_resetLayoutClick);
    act(d->PM_Goods, "N_greenOnly", u"只显示绿色标识的记录"_s, &TFManGoodsLib::N_greenOnlyClick);
    act(d->PM_Goods, "N_fillPinyin", u"填充产品的拼音简称"_s, &TFManGoodsLib::N_fillPinyinClick);
    act(d->PM_Goods, "N_move", u"移动到其它目录"_s, &TFManGoodsLib::N_moveClick);
    d->N_splitSep = d->PM_Goods->addSeparator();
    // The list is reloaded only when the opened window returns a true result, as with the batch
    // change below.
    d->N_split = act(d->PM_Goods, "N_split", u"商品拆分与设置"_s, [this] {
        if (qv::openWindow(qv::OpenGoodsSplitSetup{}, nullptr))
            d->DBGE_list->model()->reload();
    });
    d->N_showSum = act(d->PM_Goods, "N_showSum", u"显示库存汇总"_s, &TFManGoodsLib::ShowStockGroup);
    d->PM_Goods->setToolTipsVisible(true);

    d->PM_LibType = new QMenu(this);
    d->PM_LibType->setObjectName(u"PM_LibType"_s);
    act(d->PM_LibType, "N_addType", u"添加商品类别"_s, &TFManGoodsLib::N_addTypeClick);
    d->N_editType = act(d->PM_LibType, "N_editType", u"修改商品类别"_s, &TFManGoodsLib::N_editTypeClick);
    d->N_deleteType = act(d->PM_LibType, "N_deleteType", u"删除商品类别"_s, &TFManGoodsLib::N_deleteTypeClick);

    // ---- signals ----
    connect(d->btnSearch, &QPushButton::clicked, this, &TFManGoodsLib::btnSearchClick);
    connect(d->btnClear, &QPushButton::clicked, this, &TFManGoodsLib::btnClearClick);
    connect(d->BB_add, &QPushButton::clicked, this, &TFManGoodsLib::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManGoodsLib::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManGoodsLib::BB_deleteClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFManGoodsLib::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->btnBatch, &QPushButton::clicked, this, [this] {
        if (qv::openWindow(qv::OpenBatchGoodsLib{.typeId = m_typeId}, this))
            d->DBGE_list->model()->reload();
    });
    connect(d->BB_import, &QPushButton::clicked, this, [this] {
        if (qv::openWindow(qv::OpenGoodsImport{}, this))
            afterImport();
    });
    for (QLineEdit* e : {d->E_name, d->E_No, d->edtSize, d->edtGoodsBar})
        connect(e, &QLineEdit::returnPressed, this, &TFManGoodsLib::btnSearchClick);
    qv::ui::onValueChanged(d->E_GoodsPY, this, [this] { btnSearchClick(); });
    d->E_GoodsPY->installEventFilter(this);
    d->E_GoodsPY->lineEdit()->installEventFilter(this);
    // The two check boxes exclude each other. They are wired to clicked, which setChecked does not
    // emit, so unticking the other box starts no second search.
    connect(d->chkShowRisk, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            d->chkShowHaveGoods->setChecked(false);
        btnSearchClick();
    });
    connect(d->chkShowHaveGoods, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            d->chkShowRisk->setChecked(false);
        btnSearchClick();
    });
    // clicked comes from the left mouse button only. Moving through the tree with the arrow keys
    // or right-clicking a node changes the current node but neither the list nor m_typeId.
    connect(d->TV_ClassLevel, &QAbstractItemView::clicked, this, &TFManGoodsLib::treeClicked);
    connect(d->TV_ClassLevel, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The enabled states depend on the current node and the row count, so they are worked out
        // again just before the menu shows.
        updateMenus();
        d->PM_LibType->popup(d->TV_ClassLevel->viewport()->mapToGlobal(p));
    });
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateMenus();
        d->PM_Goods->popup(d->DBGE_list->view()->viewport()->mapToGlobal(p));
    });
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFManGoodsLib::pickRow);
    // Changes made to the columns before the window is visible, such as restoring the saved
    // layout, do not count as the user's edits.
    connect(d->DBGE_list, &qv::grid::GridView::layoutEdited, this, [this] {
        if (isVisible())
            m_layoutChanged = true;
    });

    // A recognised scan arrives as WM_GOODSLIB_BARCODE, which event() passes to scanned().
    m_scan = new qv::scan::ScanFilter(this, qv::WM_GOODSLIB_BARCODE, qv::scan::libraryRules());

    // ---- opening ----
    buildTree(0);
    d->DBGE_list->setLoading(true);
    const QString layout = appFolder() + kLayoutFile;
    // After the restore every column is made visible again, so a column stored as hidden does not
    // stay hidden.
    if (QFile::exists(layout)) {
        d->DBGE_list->restoreLayout(qv::IniFile(layout), kLayoutSection);
        for (int c = 0; c < m->columnCount(); ++c)
            d->DBGE_list->setColumnVisible(c, true);
    }
    // Has to follow the restore above, which shows all columns; the other way round the L6 columns
    // would appear again.
    applyRights();
    d->DBGE_list->setLoading(false);
    // the cost question is asked once the window is up (showEvent)
    m_profitChk = qv::goods::readProfitChk(appFolder());
    updateMenus();
    // the list follows the saves of goods, whoever made them; the current goods stays current
    m_changes = new qv::ChangeWatch(this, {qv::Entity::Goods}, [this](const qv::ChangeBatch&) {
        // The goods is remembered by key, not by row number, because the reload may shift it: the
        // goods in row 5 is in row 6 once another is sorted in above it. If it has left the list,
        // findRow gives a negative row and the current row is not set again.
        const int row = d->DBGE_list->currentRow();
        const QVariant current = row >= 0 ? d->DBGE_list->model()->value(row, u"GoodsLibId"_s) : QVariant();
        reloadAndRecount();
        if (current.isValid())
            if (const int at = d->DBGE_list->model()->findRow(current.toInt()); at >= 0)
                d->DBGE_list->setCurrentRow(at);
    });
}

TFManGoodsLib::~TFManGoodsLib() = default;

void TFManGoodsLib::applyRights()
{
    // Only ever hides. Nothing here shows the columns or menu entries again, so it is enough to
    // call it once for a window.
    if (!deniedL6())
        return;
    auto* m = d->DBGE_list->model();
    for (const QString& f : kL6Fields)
        d->DBGE_list->setColumnVisible(m->columnOf(f), false);
    d->N_split->setVisible(false);
    d->N_splitSep->setVisible(false);
}

void TFManGoodsLib::askProfitChk()
{
    const QString folder = appFolder();
    // Once the user has agreed the question is not asked again. A "no" is not stored, so the next
    // opening asks again as long as goods without a cost exist.
    if (m_profitChk)
        return;
    int n = 0;
    try {
        n = qv::goods::countWithoutCost(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取商品资料。"_s, e);
        return;
    }
    // The flag is set before the file is written: if writing fails, the error is reported but the
    // answer still holds for this window and is passed on to the goods editor.
    if (n > 0 && qv::askYesNo(qv::goods::noCostQuestion(n), this)) {
        m_profitChk = true;
        if (!qv::goods::writeProfitChk(folder, true))
            qv::reportError(lcGoods, this, QString(), u"无法写入 "_s + qv::goods::retailConfigPath(folder));
    }
}

// ---- the tree ----

void TFManGoodsLib::buildTree(int selectId)
{
    // A failed read leaves an empty tree, and the steps below still run on it, so the view never
    // keeps nodes that d->tree no longer has. recount() differs: on failure it keeps the old tree.
    try {
        d->tree = qv::goods::loadTypeTree(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取商品类别。"_s, e);
        d->tree = {};
    }
    qv::goods::TypeTreeModel* m = d->types;
    m->setTree(d->tree);
    // at the opening the view meets the model filled, rather than resetting itself after it
    if (d->TV_ClassLevel->model() != m)
        d->TV_ClassLevel->setModel(m);
    // every node with children open, as expandAll leaves them, marked while the view's
    // layout of the new rows is still to come, so the rows are laid out once
    const QModelIndex root = m->rootIndex();
    d->TV_ClassLevel->expand(root);
    // Only the root and its direct children are expanded. That equals opening everything as long
    // as types are nested no deeper than two levels, which is also all N_addTypeClick creates.
    for (int i = 0; i < m->rowCount(root); ++i)
        if (const QModelIndex a = m->index(i, 0, root); m->hasChildren(a))
            d->TV_ClassLevel->expand(a);
    // An id that is not in the tree, for example a type deleted meanwhile, falls back to the root.
    const QModelIndex select = m->indexOfType(selectId);
    d->TV_ClassLevel->setCurrentIndex(select.isValid() ? select : root);
}

namespace {
// The same types, names and places, whatever their counts.
bool sameTypes(const std::vector<qv::goods::TypeNode>& a, const std::vector<qv::goods::TypeNode>& b)
{
    // Children are compared by position, so the same types in another order count as a change and
    // lead to a rebuild.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].parentId != b[i].parentId || a[i].name != b[i].name ||
            a[i].typeNo != b[i].typeNo || !sameTypes(a[i].children, b[i].children))
            return false;
    return true;
}
} // namespace

void TFManGoodsLib::recount()
{
    // Read into a local first, so a failed read leaves d->tree and the view as they were.
    qv::goods::TypeTree now;
    try {
        now = qv::goods::loadTypeTree(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取商品类别。"_s, e);
        return;
    }
    // types added, renamed, moved or deleted elsewhere: the tree is built again on the
    // type the user is on; else only its counts change
    const bool same = sameTypes(now.top, d->tree.top);
    d->tree = std::move(now);
    if (same)
        d->types->setCounts(d->tree);
    else
        buildTree(m_typeId);
}

void TFManGoodsLib::treeClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The root stands for all types and is stored as -1; BB_addClick refuses to add goods while
    // m_typeId is negative.
    m_typeId = qv::goods::TypeTreeModel::isRoot(index) ? -1 : d->types->typeIdAt(index);
    // A fresh filter with the type alone: whatever stands in the search boxes is not applied, and
    // the boxes are not cleared either.
    qv::GoodsFilter f;
    f.typeId = m_typeId;
    d->DBGE_list->setLoading(true);
    // The focus stays in the tree, so the user can go on choosing types.
    runFilter(f, false);
    d->DBGE_list->setLoading(false);
}

void TFManGoodsLib::clickType(int typeId)
{
    // Selects the node and then does what a click does, since setCurrentIndex alone would not
    // filter the list. A type missing from the tree changes nothing.
    const QModelIndex at = d->types->indexOfType(typeId);
    if (!at.isValid())
        return;
    d->TV_ClassLevel->setCurrentIndex(at);
    treeClicked(at);
}

// ---- the list ----

void TFManGoodsLib::runFilter(const qv::GoodsFilter& f, bool focusGrid)
{
    // Override cursors stack, so each path out has to restore once. The error path does it before
    // the message, which would otherwise show under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const qv::goods::GoodsQuery q = qv::goods::goodsListQuery(f);
    d->current = f;
    auto* m = d->DBGE_list->model();
    try {
        // Preset before the query is set, so each new filter starts in the list's own order.
        m->presetSortKeys(qv::grid::parseSortText(qv::goods::goodsSortText()));
        m->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcGoods, this, u"无法读取商品资料。"_s, e);
        return;
    }
    QApplication::restoreOverrideCursor();
    d->lblCount->setText(u"记录数："_s + QString::number(m->rowCount()));
    if (m->rowCount() > 0)
        d->DBGE_list->setCurrentRow(0);
    // focusGrid is true for searches and scans, where Enter on the list comes next. An empty
    // result leaves the focus in the box, so the text can be corrected.
    if (focusGrid && isVisible() && m->rowCount() > 0)
        d->DBGE_list->view()->setFocus();
    updateMenus();
}

qv::GoodsFilter TFManGoodsLib::boxFilter() const
{
    // The type is not taken from the tree: typeId keeps the default of GoodsFilter, so a search
    // from the boxes is not narrowed to the type last clicked.
    qv::GoodsFilter f;
    f.name = d->E_name->text();
    f.goodsNo = d->E_No->text();
    f.py = d->E_GoodsPY->currentText();
    f.size = d->edtSize->text();
    f.barSuffix = d->edtGoodsBar->text();
    f.onlyRisky = d->chkShowRisk->isChecked();
    f.onlyInStock = d->chkShowHaveGoods->isChecked();
    return f;
}

void TFManGoodsLib::btnSearchClick()
{
    // A scanner types its digits and then Enter, which arrives here as returnPressed. While such a
    // burst is running, the code is taken from the recogniser and posted as a scan instead of
    // searching for whatever the box happened to receive.
    if (m_scan->recogniser().inBurst(m_scan->now())) {
        qv::postMessage(this, qv::WM_GOODSLIB_BARCODE, 0, 0, m_scan->recogniser().take());
        return;
    }
    runFilter(boxFilter(), true);
}

void TFManGoodsLib::btnClearClick()
{
    // Clears the text boxes only; the two check boxes stay ticked and still limit the search that
    // follows.
    for (QLineEdit* e : {d->E_name, d->E_No, d->edtSize, d->edtGoodsBar})
        e->clear();
    d->E_GoodsPY->setEditText(QString());
    btnSearchClick();
}

void TFManGoodsLib::DoGoodsQuery(const qv::GoodsFilter& filter) { runFilter(filter, false); }

// With single selection markedIds() returns at most one id, so deleting and moving act on one
// goods.
void TFManGoodsLib::DisMultRows() { d->DBGE_list->view()->setSelectionMode(QAbstractItemView::SingleSelection); }

void TFManGoodsLib::MyLocateRec(const QString& sKeyID)
{
    auto* m = d->DBGE_list->model();
    // No query has been set yet, so there is nothing to search in.
    if (m->sql().isEmpty())
        return;
    // the first row of the list's order with that number, looked up by SQL
    QVariantList params = m->params();
    // The list's own query is nested inside this one and its placeholders come first, so the
    // number has to be the last parameter: with two list parameters it is the third.
    params.append(sKeyID);
    QVariant id;
    try {
        id = qv::db::scalar(m->database(),
                            u"select GoodsLibId from ("_s + m->sql()
                                + u") where GoodsNo = ? order by GoodsNo, GoodsName, GoodsLibId limit 1"_s,
                            params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取商品资料。"_s, e);
        return;
    }
    // The SQL finds which goods it is, findRow where it stands in the list's present order. No
    // match leaves the current row alone.
    const int row = id.isValid() ? m->findRow(id) : -1;
    if (row >= 0)
        d->DBGE_list->setCurrentRow(row);
}

void TFManGoodsLib::ShowStockGroup()
{
    d->DBGE_list->setFooterFields({u"GoodsStock"_s, u"stockMoney"_s});
    // The totals stay on once shown, so the entry that turns them on is no longer offered.
    d->N_showSum->setVisible(false);
}

void TFManGoodsLib::presetBoxes(const QString& name, const QString& goodsNo, const QString& py)
{
    d->E_name->setText(name);
    d->E_No->setText(goodsNo);
    d->E_GoodsPY->setEditText(py);
}

QList<int> TFManGoodsLib::markedIds() const
{
    // The selected rows, or else the current row, or an empty list when there is neither. With
    // rows 2 and 4 selected and row 7 current, the ids of 2 and 4 are returned.
    QList<int> rows = d->DBGE_list->selectedRows();
    if (rows.isEmpty() && d->DBGE_list->currentRow() >= 0)
        rows.append(d->DBGE_list->currentRow());
    QList<int> ids;
    for (int r : rows)
        ids.append(d->DBGE_list->model()->value(r, u"GoodsLibId"_s).toInt());
    return ids;
}

void TFManGoodsLib::updateMenus()
{
    const bool rows = d->DBGE_list->model()->rowCount() > 0;
    d->N_edit->setEnabled(rows);
    d->N_delete->setEnabled(rows);
    d->N_saleDetail->setEnabled(rows);
    d->N_monthStat->setEnabled(rows);
    d->N_buyDetail->setEnabled(rows);
    d->N_split->setEnabled(true);
    const QModelIndex cur = d->TV_ClassLevel->currentIndex();
    // The root is not a type, so it can be neither renamed nor deleted.
    const bool typeNode = d->types->rowCount(d->types->rootIndex()) > 0 && cur.isValid()
                          && !qv::goods::TypeTreeModel::isRoot(cur);
    d->N_editType->setEnabled(typeNode);
    d->N_deleteType->setEnabled(typeNode);
}

// ---- picking and editing ----

void TFManGoodsLib::pickRow(int row)
{
    auto* m = d->DBGE_list->model();
    if (row < 0 || row >= m->rowCount())
        return;
    const int id = m->value(row, u"GoodsLibId"_s).toInt();
    // The same gesture has two meanings: in the ordinary window it opens the editor, as a picker
    // it stores the goods and closes.
    if (!m_picker) {
        editGoods(id);
        return;
    }
    // Has to be set before close(), because done() reads it to choose the result.
    m_picked = true;
    m_pickedId = id;
    m_pickedGoods = {m->value(row, u"GoodsName"_s).toString(), m->value(row, u"GoodsNo"_s).toString(),
                     m->value(row, u"StrDef1"_s).toString()};
    close();
}

void TFManGoodsLib::editGoods(int goodsLibId)
{
    const auto r = qv::openWindow(qv::OpenGoodsEditor{.goodsLibId = goodsLibId, .profitChk = m_profitChk}, this);
    if (!r.saved)
        return;
    // Brings the pending reload forward, so that findRow below searches the new rows. Without it a
    // reload coming later could move the row again.
    m_changes->flush(); // current before the focus goes back to it
    const int row = d->DBGE_list->model()->findRow(goodsLibId);
    if (row >= 0)
        d->DBGE_list->setCurrentRow(row);
}

void TFManGoodsLib::BB_addClick()
{
    // New goods take the type last clicked in the tree, so a real type is needed first.
    if (m_typeId < 0) {
        qv::hintWarning(u"请先选择商品类别"_s, this);
        d->TV_ClassLevel->setFocus();
        return;
    }
    const auto r = qv::openWindow(qv::OpenGoodsEditor{.typeId = m_typeId, .profitChk = m_profitChk}, this);
    if (r.saved)
        m_changes->flush();
}

void TFManGoodsLib::reloadAndRecount()
{
    // A failed reload is reported but does not stop the rest; the count, the tree and the menus
    // are then set from what the model holds.
    try {
        d->DBGE_list->model()->reload();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取商品资料。"_s, e);
    }
    d->lblCount->setText(u"记录数："_s + QString::number(d->DBGE_list->model()->rowCount()));
    recount();
    updateMenus();
}

void TFManGoodsLib::BB_editClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0)
        return;
    editGoods(d->DBGE_list->model()->value(row, u"GoodsLibId"_s).toInt());
}

void TFManGoodsLib::BB_deleteClick()
{
    if (d->DBGE_list->currentRow() < 0 && d->DBGE_list->selectedRows().isEmpty())
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    // Stays empty when the deletion throws, so no refusals are shown, yet the reload at the end
    // still runs and the list shows what the database really holds.
    qv::goods::GoodsDelete out;
    try {
        out = qv::goods::deleteGoods(qv::programDb(), markedIds());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"删除失败。"_s, e);
    }
    // Deleting may be refused for single goods while others go through; each refusal is shown on
    // its own.
    for (const QString& text : out.refusals)
        qv::hintWarning(text, this);
    reloadAndRecount();
}

void TFManGoodsLib::BB_exportClick()
{
    // For a user denied L6 the names of the hidden columns are handed over as well; otherwise the
    // list is empty.
    qv::goods::exportList(this, *d->DBGE_list, u"Excel文件(*.xls);;文本文件(*.txt);;Excel2007及以上文件(*.xlsx)"_s,
                          deniedL6() ? kL6Fields : QStringList{});
}

// ---- the menus ----

void TFManGoodsLib::N_addTypeClick()
{
    const QModelIndex cur = d->TV_ClassLevel->currentIndex();
    qv::goods::TypeRecord t;
    // Only a node directly under the root can become a parent. With the root or a second-level
    // type current, parentId keeps its default.
    if (qv::goods::TypeTreeModel::isRoot(cur.parent())) // a level-1 type
        t.parentId = d->types->typeIdAt(cur);
    qv::ui::Modal<TFNewEditGoodsType> dlg(this, u"添加商品类别"_s, t);
    if (!dlg.exec() || !dlg)
        return;
    const int id = dlg->type().id;
    // The tree has to be rebuilt first: clickType finds the new type only once the model holds it,
    // and then lists its goods and makes it the target for new goods.
    buildTree(id);
    clickType(id);
}

void TFManGoodsLib::N_editTypeClick()
{
    const QModelIndex cur = d->TV_ClassLevel->currentIndex();
    if (!cur.isValid() || qv::goods::TypeTreeModel::isRoot(cur))
        return;
    const auto* n = d->tree.find(d->types->typeIdAt(cur));
    if (!n)
        return;
    // Copied out of the tree before the dialog runs, because a change notice arriving meanwhile
    // can replace d->tree and leave n dangling.
    qv::goods::TypeRecord t{n->id, n->parentId, n->name, n->typeNo};
    qv::ui::Modal<TFNewEditGoodsType> dlg(this, u"修改商品类别"_s, t);
    if (!dlg.exec() || !dlg)
        return;
    qv::hintInfo(u"修改完成。"_s, this);
    buildTree(t.id);
}

void TFManGoodsLib::N_deleteTypeClick()
{
    const QModelIndex cur = d->TV_ClassLevel->currentIndex();
    if (!cur.isValid() || qv::goods::TypeTreeModel::isRoot(cur))
        return;
    const int id = d->types->typeIdAt(cur);
    const auto* n = d->tree.find(id);
    // The name is copied for the same reason: n points into d->tree and must not be used after the
    // question.
    const QString name = n ? n->name : cur.data().toString();
    // Checked before asking, so the user is not asked to confirm something that is then refused.
    if (d->types->hasChildren(cur)) {
        qv::hintWarning(qv::goods::typeDeleteMessage(qv::goods::TypeDelete::HasChildren), this);
        return;
    }
    if (!qv::askYesNo(u"确定要删除类别："_s + name + u"　吗？"_s, this))
        return;
    qv::goods::TypeDelete r;
    try {
        r = qv::goods::deleteGoodsType(qv::programDb(), id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"删除失败。"_s, e);
        return;
    }
    // The database side gives its own verdict; the node leaves the tree only when the type was
    // really deleted.
    if (r != qv::goods::TypeDelete::Deleted) {
        qv::hintWarning(qv::goods::typeDeleteMessage(r), this);
        return;
    }
    // Looked up again by id, as the tree may have been rebuilt while the question was open and cur
    // would no longer be valid.
    d->types->removeNode(d->types->indexOfType(id));
    qv::hintInfo(qv::goods::typeDeleteMessage(r), this);
}

void TFManGoodsLib::N_moveClick()
{
    if (d->DBGE_list->currentRow() < 0)
        return;
    qv::ui::Modal<TFSelectGoodsType> dlg(this, d->tree);
    if (!dlg.exec() || !dlg)
        return;
    const int id = dlg->chosenId();
    const QString name = dlg->chosenName();
    // The dialog was accepted without a type being chosen.
    if (id < 0) {
        qv::showMessage(u"Not selected!"_s, this);
        return;
    }
    if (!qv::askYesNo(u"确定要将选择的商品转移到商品类别："_s + name + u" 吗？"_s, this))
        return;
    try {
        qv::goods::moveGoods(qv::programDb(), markedIds(), id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"移动失败。"_s, e);
        return;
    }
    qv::hintInfo(u"操作完成！"_s, this);
    // Goes before recount(): it makes the target type the current one, so if the tree must be
    // rebuilt the selection lands on that type.
    clickType(id);
    recount();
}

void TFManGoodsLib::N_fillPinyinClick()
{
    if (!qv::askYesNo(u"确定要填充产品的拼音简称吗？"_s, this))
        return;
    int n = 0;
    try {
        n = qv::goods::fillPinyin(qv::programDb());
        d->DBGE_list->model()->reload();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法填写拼音简称。"_s, e);
        return;
    }
    qv::messageBox(this, u"操作完成，填充拼音简称"_s + QString::number(n) + u"条。"_s, u"提示"_s, qv::MbIcon::None);
}

void TFManGoodsLib::afterImport()
{
    // Both steps share one try, so when the first fails the second is skipped. The reload follows
    // either way, because the imported goods are already stored.
    try {
        qv::goods::zeroEmptyStock(qv::programDb());
        qv::goods::fillPinyin(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法填写库存和拼音简称。"_s, e);
    }
    reloadAndRecount();
}

void TFManGoodsLib::N_resetLayoutClick()
{
    const QString layout = appFolder() + kLayoutFile;
    if (QFile::exists(layout))
        QFile::remove(layout);
    // The layout file is read only in the constructor, so the default order appears when the
    // window is opened again.
    qv::showMessage(u"操作完成，请关闭该窗口重新打开！"_s, this);
}

void TFManGoodsLib::N_greenOnlyClick()
{
    // Only goods without a cost, from any type and whatever the search boxes say; m_typeId is left
    // as it is.
    qv::GoodsFilter f;
    f.onlyNoCost = true;
    d->DBGE_list->setLoading(true);
    runFilter(f, false);
    d->DBGE_list->setLoading(false);
}

// ---- the scanner ----

void TFManGoodsLib::scanned(const QString& code)
{
    if (code.isEmpty())
        return;
    // The other text criteria are emptied, since a leftover name or number could hide the scanned
    // goods.
    d->E_name->clear();
    d->E_No->clear();
    d->edtSize->clear();
    d->edtGoodsBar->setText(code);
    const qv::GoodsFilter f = boxFilter();
    runFilter(f, true);
    qv::goods::ScanPick p;
    try {
        // Uses the same filter as the list, so the verdict and the rows shown agree. Zero rows
        // means not found, a negative goodsLibId with rows means several matches, and anything
        // else is the one goods to pick.
        p = qv::goods::scanPick(qv::programDb(), f);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取商品资料。"_s, e);
        return;
    }
    if (p.rows == 0) {
        qv::showMessage(u"记录不存在！"_s, this);
        return;
    }
    if (p.goodsLibId < 0) {
        qv::showMessage(u"存在多条记录！"_s, this);
        return;
    }
    const int row = d->DBGE_list->model()->findRow(p.goodsLibId);
    if (row >= 0) {
        d->DBGE_list->setCurrentRow(row);
        // Behaves like a double click on the row: a picker closes with this goods, otherwise the
        // editor opens.
        pickRow(row);
    }
}

bool TFManGoodsLib::event(QEvent* e)
{
    // The second half of a scan: the message posted by btnSearchClick or by m_scan arrives here,
    // after the key event that caused it is done with.
    if (qv::isMessage(e, qv::WM_GOODSLIB_BARCODE)) {
        scanned(static_cast<qv::WinMessageEvent*>(e)->payload.toString());
        return true;
    }
    return QDialog::event(e);
}

bool TFManGoodsLib::eventFilter(QObject* o, QEvent* e)
{
    if (o == d->DBGE_list->view() && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true keeps the key from the view and the dialog.
            pickRow(d->DBGE_list->currentRow());
            return true;
        }
    }
    if ((o == d->E_GoodsPY || o == d->E_GoodsPY->lineEdit()) && e->type() == QEvent::FocusIn && !m_pyLoaded) {
        // the drop-down's list is read the first time the box gets the focus
        m_pyLoaded = true;
        std::vector<qv::goods::PinyinRow> rows;
        try {
            rows = qv::goods::pinyinRows(qv::programDb());
        } catch (const qv::db::DbError& err) {
            qv::reportError(lcGoods, this, u"无法读取商品资料。"_s, err);
        }
        // After a failed read this is a table with headings and no rows, and the box still works
        // for typed text. The model belongs to the box and takes over the items put into it.
        auto* model = new QStandardItemModel(int(rows.size()), 3, d->E_GoodsPY);
        model->setHorizontalHeaderLabels({u"拼音简称"_s, u"产品名称"_s, u"规格型号"_s});
        for (int i = 0; i < int(rows.size()); ++i) {
            model->setItem(i, 0, new QStandardItem(rows[i].py));
            model->setItem(i, 1, new QStandardItem(rows[i].name));
            model->setItem(i, 2, new QStandardItem(rows[i].size));
        }
        // Setting a model makes the combo box select an entry and overwrite its text, so what the
        // user typed is saved here and put back at the end.
        const QString text = d->E_GoodsPY->currentText();
        auto* view = new QTableView(d->E_GoodsPY);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
        // The box shows column 0 of its model by default, so choosing a row writes the pinyin text
        // although the table shows name and size beside it.
        d->E_GoodsPY->setModel(model);
        d->E_GoodsPY->setView(view);
        view->setMinimumWidth(450);
        d->E_GoodsPY->setEditText(text);
    }
    return QDialog::eventFilter(o, e);
}

void TFManGoodsLib::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Forgets layout changes made while the window was being shown, so that done() asks only about
    // later ones.
    m_layoutChanged = false;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
    d->DBGE_list->view()->setFocus();
    // the question of each opening, over the window once it is up: a box from the
    // constructor would run before anyone could close or see the window it is about
    if (!e->spontaneous() && !m_profitAsked) {
        m_profitAsked = true;
        QMetaObject::invokeMethod(this, &TFManGoodsLib::askProfitChk, Qt::QueuedConnection);
    }
}

void TFManGoodsLib::done(int)
{
    // The layout question below runs its own event loop, in which the window can be closed again;
    // the flag makes such a second call return at once.
    if (m_closing)
        return;
    m_closing = true;
    if (m_layoutChanged && qv::askYesNo(u"商品列表布局已经改变，保存当前布局吗？"_s, this)) {
        const QString file = appFolder() + kLayoutFile;
        qv::IniFile ini(file);
        if (!d->DBGE_list->saveLayout(ini, kLayoutSection))
            qv::reportError(lcGoods, this, u"无法保存列表布局。"_s, u"无法写入 "_s + file);
    }
    // The result passed in is ignored. A pick closes through close(), which arrives here as a
    // rejection, so the result is decided by m_picked alone.
    QDialog::done(m_picked ? QDialog::Accepted : QDialog::Rejected);
}
