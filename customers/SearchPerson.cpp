/*
 * Runs the customer list: a query panel, a directory tree and a grid, with menus and buttons
 * acting on its rows. Panel, tree clicks, quick filters and presets each make a CustomerFilter,
 * and loadList turns it into SQL for the grid's model. m_loaded is the filter on screen, while
 * m_current is the base that quick filters narrow. Choices shared between windows sit in one
 * module-wide PickerState behind static functions. Saves made elsewhere arrive as change batches
 * that refresh tree, counts and rows, and closing goes through done, which offers to store a
 * changed layout.
 */
#include "SearchPerson_p.h"
#include "FinanceOpenings.h"
#include "CustomerGrid.h"
#include "FileChooser.h"
#include "ProgramDb.h"

#include "Changes.h"
#include "Clock.h"
#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "IniFile.h"
#include "MainFrameHooks.h"
#include "MsgBox.h"
#include "Report.h"
#include "ShowProgress.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "WindowSeats.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QProgressBar>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

// As a QPointer it turns null by itself when the window it names is deleted, so test it before
// each use.
QPointer<TFSearchPerson> FSearchPerson;

namespace {

// Picker state of the module: one value for the whole program run.
struct PickerState {
    bool bookFlag = false;
    bool printCover = false;
    bool groupEmail = false;
    int addCustomId = 0;
    int moveNodeId = 0;
    CustomerFilter fieldFilter;
    QString recIncall, recFromto, recAutoLoad;
    // -1 stands for no directory selected; resetSelectedNode goes back to it.
    int nodeId = -1;
    QString nodeCaption;
};
PickerState& state()
{
    // Created at the first call and kept until the program ends. Values survive the closing of a
    // list window, so a flag set for one opening holds until something sets it again.
    static PickerState s;
    return s;
}

} // namespace

// ---------------------------------------------------------------- date picker

TDatePicker::TDatePicker(QWidget* parent, const char* objectName) : QWidget(parent)
{
    setObjectName(QLatin1StringView(objectName));
    check = qv::ui::make<QCheckBox>(this, "check");
    edit = qv::ui::make<QDateEdit>(this, "edit");
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(u"yyyy-M-d"_s);
    edit->setEnabled(false);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(check);
    h->addWidget(edit, 1);
    // Starts unticked with the date box disabled, and from then on the tick alone decides whether
    // a date can be edited.
    connect(check, &QCheckBox::toggled, edit, &QWidget::setEnabled);
}

bool TDatePicker::isChecked() const { return check->isChecked(); }
void TDatePicker::setChecked(bool on) { check->setChecked(on); }
// Gives a date even while the box is unticked, so ask isChecked first, as criteria() does.
QDate TDatePicker::date() const { return edit->date(); }
void TDatePicker::setDate(const QDate& d) { edit->setDate(d); }

// ---------------------------------------------------------------- picker state

void TFSearchPerson::setBookFlag(bool aBookFlag) { state().bookFlag = aBookFlag; }
void TFSearchPerson::setPrintCover(bool isPrintCover) { state().printCover = isPrintCover; }
void TFSearchPerson::setGroupEmailFlag(bool isGroupSendEmail) { state().groupEmail = isGroupSendEmail; }
void TFSearchPerson::setAddCustomId(int iId) { state().addCustomId = iId; }
void TFSearchPerson::setGMoveNodeID(int aNodeId) { state().moveNodeId = aNodeId; }
void TFSearchPerson::setFieldFilter(const CustomerFilter& f) { state().fieldFilter = f; }
void TFSearchPerson::setRecValue(const QString& sRecIncall, const QString& sRecFromto, const QString& sAutoLoad)
{
    state().recIncall = sRecIncall;
    state().recFromto = sRecFromto;
    state().recAutoLoad = sAutoLoad;
}
bool TFSearchPerson::bookFlag() { return state().bookFlag; }
bool TFSearchPerson::printCover() { return state().printCover; }
bool TFSearchPerson::groupEmailFlag() { return state().groupEmail; }
int TFSearchPerson::addCustomId() { return state().addCustomId; }
int TFSearchPerson::gMoveNodeId() { return state().moveNodeId; }
CustomerFilter TFSearchPerson::fieldFilter() { return state().fieldFilter; }
QString TFSearchPerson::recIncall() { return state().recIncall; }
QString TFSearchPerson::recFromto() { return state().recFromto; }
QString TFSearchPerson::recAutoLoad() { return state().recAutoLoad; }
int TFSearchPerson::selectedNodeId() { return state().nodeId; }
QString TFSearchPerson::selectedNodeCaption() { return state().nodeCaption; }
void TFSearchPerson::resetSelectedNode()
{
    state().nodeId = -1;
    state().nodeCaption.clear();
}

// ---------------------------------------------------------------- window

TFSearchPerson::TFSearchPerson(QWidget* owner) : TFSearchPerson(owner, nullptr) {}

// The preset travels as a pointer so that null can mean "no preset". It is read during
// construction and its content copied, so the caller's filter need not live longer than the call.
TFSearchPerson::TFSearchPerson(QWidget* owner, const CustomerFilter& preset) : TFSearchPerson(owner, &preset) {}

TFSearchPerson::TFSearchPerson(QWidget* owner, const CustomerFilter* preset)
    : QDialog(owner), d(std::make_unique<Controls>())
{
    setObjectName(u"FSearchPerson"_s);
    qv::seats::customerList().take(this);
    setWindowTitle(u"查询客户信息"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1180, 720);
    buildUi();

    // tree, first node selected without changing the selected directory
    buildTree();
    if (d->DBTreeView1->topLevelItemCount() > 0) {
        // treeClicked is connected to itemClicked, which is not emitted when code sets the current
        // item. No list is loaded here and the remembered directory stays as it was.
        d->DBTreeView1->setCurrentItem(d->DBTreeView1->topLevelItem(0));
        d->DBTreeView1->scrollToTop();
    }
    // 2./3. threshold and the two counters
    m_threshold = showStoredThreshold(d->E_days);
    // Has to follow the reading of the threshold, since the not-contacted counter is computed from
    // m_threshold.
    recountLabels(true);
    // pickers today, unticked
    for (TDatePicker* p : {d->DTPicker_Begin, d->DTPicker_End}) {
        p->setDate(qv::Clock::today());
        p->setChecked(false);
    }
    // the screen-pop values of an earlier opener
    state().recFromto.clear();
    // Emptying these two values is enough: editCurrent takes a call as present when either is
    // filled, so a number left in recIncall alone does not count.
    state().recAutoLoad.clear();
    // saved layout, user captions, rights
    d->m_grid->applyColumns();
    restoreCustomerLayout(*d->m_grid);
    applyUserCaptions();
    // After the layout on purpose: whichever columns the restored layout shows, the refused phone
    // columns are hidden last.
    applyRights();
    updateMenu();
    // all customers, default sort; an opening's filter instead of the whole
    // list, which would only be read to be replaced
    m_current = CustomerFilter{};
    // makeCurrent is false, so m_current remains the empty filter set above. A quick filter chosen
    // later therefore starts from all customers, not from the preset.
    if (preset)
        loadList(*preset, false, false);
    else
        loadList(m_current, true, false);
    m_layoutChanged = false;
    // top-level nodes expanded
    d->DBTreeView1->collapseAll();
    for (int i = 0; i < d->DBTreeView1->topLevelItemCount(); ++i)
        d->DBTreeView1->topLevelItem(i)->setExpanded(true);
    // saves of any window show here, once per turn of the event loop
    new qv::ChangeWatch(this, {qv::Entity::Customer, qv::Entity::Directory},
                        [this](const qv::ChangeBatch& b) { customersChanged(b); });
}

TFSearchPerson::~TFSearchPerson()
{
    // The pointer may already name another list window, and that one must not be cleared by the
    // end of this one.
    if (FSearchPerson == this)
        FSearchPerson = nullptr;
}

qv::grid::SqlPageModel* TFSearchPerson::model() const { return d->m_grid->model(); }

// Creates the widgets and connects them, but reads no customers. It has to run before the other
// steps of the constructor, because they reach the tree, the grid and the boxes through the
// pointers filled in here.
void TFSearchPerson::buildUi()
{
    using qv::ui::make;
    // ---- query panel
    auto* panel = new QWidget(this);
    panel->setObjectName(u"Panel_query"_s);
    auto* g = new QGridLayout(panel);
    g->setContentsMargins(4, 4, 4, 4);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(3);
    int r = 0, c = 0;
    // Puts a label and its widget in the next free pair of columns, six pairs to a row. The 19
    // calls below fill rows 0 to 2 with 18 pairs, and the last date picker starts row 3. The order
    // of the calls is thus the order on screen.
    auto add = [&](const QString& label, QWidget* w) {
        g->addWidget(new QLabel(label, panel), r, c * 2, Qt::AlignRight);
        g->addWidget(w, r, c * 2 + 1);
        if (++c == 6) {
            c = 0;
            ++r;
        }
    };
    add(u"手机或电话"_s, d->E_num = make<QLineEdit>(panel, "E_num"));
    add(u"姓名"_s, d->E_name = make<QLineEdit>(panel, "E_name"));
    add(u"单位名称"_s, d->E_customCompany = make<QLineEdit>(panel, "E_customCompany"));
    add(u"单位地址"_s, d->E_companyAddress = make<QLineEdit>(panel, "E_companyAddress"));
    add(u"城市"_s, d->E_customCity = make<QLineEdit>(panel, "E_customCity"));
    add(u"省份"_s, d->E_customProvince = make<QLineEdit>(panel, "E_customProvince"));
    add(u"客户类型"_s, d->E_CustomType = make<QLineEdit>(panel, "E_CustomType"));
    add(u"电子邮件"_s, d->E_ContactEmail = make<QLineEdit>(panel, "E_ContactEmail"));
    add(u"职务"_s, d->E_customPosition = make<QLineEdit>(panel, "E_customPosition"));
    add(u"归属业务员"_s, d->E_whoSale = make<QLineEdit>(panel, "E_whoSale"));
    add(u"所属目录"_s, d->E_nodeName = make<QLineEdit>(panel, "E_nodeName"));
    add(u"客户编号"_s, d->E_CustomNo = make<QLineEdit>(panel, "E_CustomNo"));
    add(u"备注"_s, d->E_Remark = make<QLineEdit>(panel, "E_Remark"));
    add(u"QQ"_s, d->E_QQ = make<QLineEdit>(panel, "E_QQ"));
    add(u"性别"_s, d->E_Sex = make<QLineEdit>(panel, "E_Sex"));
    add(u"客户关注"_s, d->edtCustomNotice = make<QLineEdit>(panel, "edtCustomNotice"));
    add(u"淘宝旺旺"_s, d->edtWangwang = make<QLineEdit>(panel, "edtWangwang"));
    add(u"登记日期"_s, d->DTPicker_Begin = new TDatePicker(panel, "DTPicker_Begin"));
    add(u"至"_s, d->DTPicker_End = new TDatePicker(panel, "DTPicker_End"));
    // Has no label and no place in the grid, yet criteria() reads it and BClearClick empties it,
    // so it must exist.
    d->E_MSN = make<QLineEdit>(panel, "E_MSN");
    d->E_MSN->hide();
    auto* buttons = new QHBoxLayout;
    d->BQuery = make<QPushButton>(panel, "BQuery", u"查找"_s);
    d->BClear = make<QPushButton>(panel, "BClear", u"清除"_s);
    d->BUserField = make<QPushButton>(panel, "BUserField", u"自定义字段"_s);
    d->BCallers = make<QPushButton>(panel, "BCallers", u"来电客户"_s);
    d->BCallers->setToolTip(u"重新显示来电号码的客户"_s);
    // Appears only once keepCallers has been given a list to return to.
    d->BCallers->hide();
    // Enter in a panel box clicks this button through the dialog's default handling; keepCallers
    // switches that off for a call's list.
    d->BQuery->setDefault(true);
    d->BQuery->setAutoDefault(true);
    buttons->addWidget(d->BQuery);
    buttons->addWidget(d->BClear);
    buttons->addWidget(d->BCallers);
    buttons->addWidget(d->BUserField);
    buttons->addStretch();
    // The buttons take what is left of the 12 columns. After 19 fields c is 1, so they start at
    // column 2 and span 12 - 2 = 10.
    g->addLayout(buttons, r, c * 2, 1, 12 - c * 2);

    // ---- tree
    d->DBTreeView1 = make<QTreeWidget>(this, "DBTreeView1");
    d->DBTreeView1->setHeaderHidden(true);
    d->DBTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    d->treeMenu = new QMenu(this);
    d->treeMenu->setObjectName(u"PM_tree"_s);
    d->N_countAll = qv::ui::action(d->treeMenu, "N_countAll", u"统计全目录"_s, this, &TFSearchPerson::countAllClick);
    d->treeMenu->addSeparator();
    d->N_manageDir = qv::ui::action(d->treeMenu, "N_manageDir", u"管理目录"_s, this, [this] {
        qv::openWindow(qv::OpenDirectoryManager{.caption = u"目录管理"_s});
        Refresh_DBTree();
        // The remembered id and caption come from the tree before the rebuild and may no longer
        // match a node, so they are dropped.
        resetSelectedNode();
    });
    connect(d->DBTreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->treeMenu->popup(d->DBTreeView1->viewport()->mapToGlobal(p)); });
    connect(d->DBTreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i) { treeClicked(i); });

    // ---- grid
    d->m_grid = new qv::grid::GridView(this, "DBGE_list");
    model()->setColumns(customerGridColumns());
    model()->setKeyField(u"CustomId"_s);
    d->m_grid->view()->setToolTip(u"按住CTRL键点击鼠标左键可以非连续批量选中记录"_s);
    d->m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    model()->setRowStyler([this](const qv::grid::Row& row) { return rowStyle(row); });
    // m_tree is still empty at this point, because buildTree runs after buildUi. Its address is
    // passed, and buildTree later assigns into the same member, so m_tree must not become an
    // object that is replaced by another.
    showCustomerTexts(*model(), &m_tree);
    connect(d->m_grid, &qv::grid::GridView::layoutEdited, this, [this] {
        // Column changes made while the window is being set up are not the user's and must not
        // lead to the save question in done.
        if (isVisible())
            m_layoutChanged = true;
    });
    connect(d->m_grid, &qv::grid::GridView::rowDoubleClicked, this, &TFSearchPerson::rowDoubleClicked);
    connect(d->m_grid, &qv::grid::GridView::selectionCountChanged, this, [this](int n) {
        // A single selected row is the normal case and gets no hint; from two rows on, the count
        // is shown for a second.
        if (n >= 2 && isVisible())
            QToolTip::showText(QCursor::pos(), u"已经选中"_s + QString::number(n) + u"条记录。"_s, d->m_grid, {}, 1000);
    });

    d->gridMenu = new QMenu(this);
    d->gridMenu->setObjectName(u"PM_grid"_s);
    auto act = [&](const char* name, const QString& text, auto slot) {
        return qv::ui::action(d->gridMenu, name, text, this, slot);
    };
    d->N_add = act("N_add", u"新增(&A)"_s, &TFSearchPerson::addClick);
    d->N_edit = act("N_edit", u"修改(&E)"_s, &TFSearchPerson::editCurrent);
    d->N_delete = act("N_delete", u"删除(&D)"_s, &TFSearchPerson::deleteClick);
    d->gridMenu->addSeparator();
    d->N_groupSms = act("N_groupSms", u"群发短信(&S)"_s, &TFSearchPerson::groupSmsClick);
    d->gridMenu->addSeparator();
    d->N_move = act("N_move", u"移入其它目录(&M)"_s, &TFSearchPerson::moveClick);
    d->N_showCols = act("N_showCols", u"显示/隐藏列(&H)"_s, &TFSearchPerson::showHideColumns);
    d->gridMenu->addSeparator();
    d->N_green = act("N_green", u"只显示绿色标识客户"_s, [this] {
        if (m_threshold > 0)
            quickFilter(QuickFilter::NotContactedShown);
    });
    d->N_hasMobile = act("N_hasMobile", u"只显示有手机号码客户"_s, [this] { quickFilter(QuickFilter::HasMobile); });
    d->N_hasEmail = act("N_hasEmail", u"只显示有电子邮件客户"_s, [this] { quickFilter(QuickFilter::HasEmail); });
    d->N_exportMobile = act("N_exportMobile", u"导出手机号码"_s, &TFSearchPerson::exportMobileClick);
    d->gridMenu->addSeparator();
    d->N_printExpress = act("N_printExpress", u"打印快递单(&P)"_s, [this] {
        if (model()->rowCount() == 0) {
            qv::hintWarning(u"没有客户记录。"_s, this);
            return;
        }
        d->m_grid->view()->setFocus();
        const int row = d->m_grid->currentRow();
        // The list can hold rows without one being current, so the index is checked before a value
        // is read from it.
        if (row < 0 || row >= model()->rowCount()) {
            qv::showMessage(u"请先选择客户。"_s, this);
            return;
        }
        // opened by the waybill window: the customer goes back to it
        if (m_picker == qv::OpenCustomerList::Picker::Customer) {
            // Goes through the double-click path, which fills m_picked and closes the window, so
            // both ways of picking give the same result.
            rowDoubleClicked(row);
            return;
        }
        auto v = [&](const char* f) { return model()->value(row, QLatin1StringView(f)).toString(); };
        qv::openWindow(qv::OpenPrintExpress{.receiver = qv::WaybillReceiver{.customName = v("CustomName"),
                                                                            .destination = v("CustomCity"),
                                                                            .customProvince = v("CustomProvince"),
                                                                            .customCity = v("CustomCity"),
                                                                            .companyAddress = v("CompanyAddress"),
                                                                            .customCompany = v("CustomCompany"),
                                                                            .contactTel = v("ContactTel"),
                                                                            .mobileNo = v("mobileNo")}},
                       this);
    });
    d->N_defaultSort = act("N_defaultSort", u"设置默认排序列"_s, &TFSearchPerson::defaultSortColumns);
    d->gridMenu->addSeparator();
    QMenu* multi = d->gridMenu->addMenu(u"只显示多号码客户"_s);
    multi->setObjectName(u"N_multi"_s);
    d->N_multiAll = qv::ui::action(multi, "N_multiAll", u"所有客户"_s, this,
                                [this] { quickFilter(QuickFilter::MultiNumberAll); });
    d->N_multiList = qv::ui::action(multi, "N_multiList", u"列表客户"_s, this,
                                 [this] { quickFilter(QuickFilter::MultiNumberShown); });
    d->N_split = act("N_split", u"分拆多手机号客户"_s, &TFSearchPerson::splitClick);
    d->gridMenu->addSeparator();
    QMenu* upload = d->gridMenu->addMenu(u"将客户资料上传至手机"_s);
    upload->setObjectName(u"N_upload"_s);
    d->N_uploadWifi =
        qv::ui::action(upload, "N_uploadWifi", u"安卓手机(Wifi连接)"_s, this, &TFSearchPerson::uploadWifiClick);
    d->gridMenu->addSeparator();
    d->N_dial = act("N_dial", u"拨打客户电话(F1)"_s, &TFSearchPerson::dialCurrent);
    d->gridMenu->addSeparator();
    d->N_autoDial = act("N_autoDial", u"自动连续拨打电话"_s, &TFSearchPerson::autoDialClick);
    // what may be clicked is decided each time the menu opens (updateMenu)
    connect(d->gridMenu, &QMenu::aboutToShow, this, &TFSearchPerson::updateMenu);
    connect(d->m_grid->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        d->gridMenu->popup(d->m_grid->view()->viewport()->mapToGlobal(p));
    });

    // ---- bottom bar
    auto* bar = new QWidget(this);
    bar->setObjectName(u"Panel_bottom"_s);
    auto* b = new QHBoxLayout(bar);
    b->setContentsMargins(4, 2, 4, 2);
    b->addWidget(new QLabel(u"人数："_s, bar));
    d->LB_count = make<QLabel>(bar, "LB_count", u"0"_s);
    b->addWidget(d->LB_count);
    d->BSelectAll = make<QPushButton>(bar, "BSelectAll", u"全选"_s);
    b->addWidget(d->BSelectAll);
    d->LB_expired = make<QLabel>(bar, "LB_expired");
    d->LB_expired->setToolTip(u"点击后只显示蓝色标识的记录"_s);
    d->LB_expired->setStyleSheet(u"color: rgb(0,0,255);"_s);
    d->LB_expired->setCursor(Qt::PointingHandCursor);
    b->addWidget(d->LB_expired);
    const NotContactedControls green = addNotContactedControls(bar, b);
    d->LB_green1 = green.LB_green1;
    d->E_days = green.E_days;
    d->LB_green2 = green.LB_green2;
    b->addStretch();
    d->BB_cover = make<QPushButton>(bar, "BB_cover", u"打印信封"_s);
    d->BB_sms = make<QPushButton>(bar, "BB_sms", u"群发短信(&S)"_s);
    d->BB_export = make<QPushButton>(bar, "BB_export", u"导出(&E)"_s);
    d->BB_print = make<QPushButton>(bar, "BB_print", u"打印(&P)"_s);
    d->BB_close = make<QPushButton>(bar, "BB_close", u"关闭(&X)"_s);
    // A focused auto-default button takes over Enter in a dialog. With it off, these buttons do
    // not displace the query button as the default.
    for (QPushButton* p : {d->BSelectAll, d->BB_cover, d->BB_sms, d->BB_export, d->BB_print, d->BB_close}) {
        p->setAutoDefault(false);
        b->addWidget(p);
    }

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(u"Splitter"_s);
    split->addWidget(d->DBTreeView1);
    split->addWidget(d->m_grid);
    split->setStretchFactor(1, 1);
    // 190 + 990 makes 1180, the width given in the constructor. When the window grows, the stretch
    // factor above gives the extra room to the grid.
    split->setSizes({190, 990});
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    v->addWidget(panel);
    v->addWidget(split, 1);
    v->addWidget(bar);

    connect(d->BQuery, &QPushButton::clicked, this, &TFSearchPerson::BQueryClick);
    connect(d->BClear, &QPushButton::clicked, this, &TFSearchPerson::BClearClick);
    connect(d->BUserField, &QPushButton::clicked, this, &TFSearchPerson::userFieldQuery);
    connect(d->BSelectAll, &QPushButton::clicked, this, &TFSearchPerson::selectAllClick);
    connect(d->BB_cover, &QPushButton::clicked, this, &TFSearchPerson::BB_coverClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFSearchPerson::BB_exportClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFSearchPerson::BB_printClick);
    connect(d->BB_sms, &QPushButton::clicked, this, &TFSearchPerson::BB_smsClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->E_days, &QLineEdit::textChanged, this, &TFSearchPerson::daysChanged);
    // A QLabel has no clicked signal, so the clickable counters work through eventFilter.
    for (QLabel* l : {d->LB_expired, d->LB_green1, d->LB_green2})
        l->installEventFilter(this);
}

// Fills m_tree first, then the widget from it, then the counts, since refreshCounts needs both:
// ids from the nodes and names from m_tree. The widget is hidden meanwhile so that the half-built
// tree is not painted.
void TFSearchPerson::buildTree()
{
    d->DBTreeView1->hide();
    m_tree = readDirectoryTree();
    fillDirectoryWidget(d->DBTreeView1, m_tree);
    refreshCounts();
    d->DBTreeView1->show();
}

void TFSearchPerson::refreshCounts()
{
    FNodeChanged = false;
    QHash<int, DirectoryCount> counts;
    try {
        counts = quickCounts(qv::programDb(), m_tree);
    } catch (const qv::db::DbError& e) {
        // After a failure counts stays empty and value() below returns a default-built entry for
        // each node, so the node texts are still written.
        qCWarning(lcCustomers).noquote() << "directory counts:" << e.text();
    }
    for (QTreeWidgetItemIterator it(d->DBTreeView1); *it; ++it) {
        const int id = (*it)->data(0, Qt::UserRole).toInt();
        (*it)->setText(0, m_tree.name(id) + u'(' + QString::number(counts.value(id).total) + u')');
    }
}

void TFSearchPerson::Refresh_DBTree()
{
    buildTree();
    d->DBTreeView1->setFocus();
}

// Both counters share one try block: if the first query fails, the second is skipped and the old
// texts stay. expiredToo is false after a change of the threshold, because the number of expired
// customers does not depend on it.
void TFSearchPerson::recountLabels(bool expiredToo)
{
    try {
        d->LB_green2->setText(u"天没联系的客户("_s + QString::number(notContactedCount(qv::programDb(), m_threshold)) + u')');
        if (expiredToo)
            d->LB_expired->setText(u"蓝色标示为已经过期的客户("_s + QString::number(expiredCount(qv::programDb())) + u')');
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "counters:" << e.text();
    }
}

// Turns the filter into SQL, gives it to the model and brings sort order, selection, row count and
// menu in line with the result. makeCurrent also makes the filter the base for later quick
// filters. reportFailure shows a database error to the user; without it the error is only logged.
// defaultSort can be switched off when the order is to stay as the query gives it. Cursor, loading
// state and view updates are set at the start and must be undone on each path.
void TFSearchPerson::loadList(const CustomerFilter& f, bool makeCurrent, bool reportFailure, bool defaultSort)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    d->m_grid->setLoading(true);
    d->m_grid->view()->setUpdatesEnabled(false);
    // Built with m_tree as well as the filter, so the directory tree has to be read before the
    // first load.
    const SqlText s = listStatement(f, m_tree);
    bool failed = false;
    try {
        model()->setQuery(qv::programDb(), s.sql, s.params);
    } catch (const qv::db::DbError& e) {
        failed = true;
        qCWarning(lcCustomers).noquote() << "customer list:" << e.text();
        if (reportFailure) {
            // The message box needs a painted window and a normal cursor, so the three busy states
            // are lifted around it. They are set again afterwards because the end of the method
            // undoes them once more; override cursors are stacked, and each set needs exactly one
            // restore.
            d->m_grid->view()->setUpdatesEnabled(true);
            d->m_grid->setLoading(false);
            QApplication::restoreOverrideCursor();
            qv::showMessage(e.text(), this);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            d->m_grid->setLoading(true);
        }
    }
    // treeClicked compares a clicked directory with this filter to see whether the list has to be
    // read again.
    m_loaded = f;
    m_hasLoaded = true;
    if (makeCurrent)
        m_current = f;
    if (!failed && defaultSort)
        applyDefaultSort();
    // Rows selected in the previous list mean nothing in the new one.
    d->m_grid->view()->clearSelection();
    d->LB_count->setText(QString::number(model()->rowCount()));
    d->m_grid->view()->setUpdatesEnabled(true);
    d->m_grid->setLoading(false);
    updateMenu();
    QApplication::restoreOverrideCursor();
}

void TFSearchPerson::applyDefaultSort() { applyDefaultCustomerSort(*model()); }

// Copies the panel as it stands. Texts are passed on untrimmed, and a date is filled in only when
// its picker is ticked, so an unticked picker sets no bound.
CustomerCriteria TFSearchPerson::criteria() const
{
    CustomerCriteria c;
    c.phone = d->E_num->text();
    c.company = d->E_customCompany->text();
    c.address = d->E_companyAddress->text();
    c.city = d->E_customCity->text();
    c.customType = d->E_CustomType->text();
    c.email = d->E_ContactEmail->text();
    c.position = d->E_customPosition->text();
    c.salesman = d->E_whoSale->text();
    c.province = d->E_customProvince->text();
    c.nodeName = d->E_nodeName->text();
    c.name = d->E_name->text();
    c.customNo = d->E_CustomNo->text();
    c.memo = d->E_Remark->text();
    if (d->DTPicker_Begin->isChecked())
        c.regFrom = d->DTPicker_Begin->date();
    if (d->DTPicker_End->isChecked())
        c.regTo = d->DTPicker_End->date();
    c.qq = d->E_QQ->text();
    c.msn = d->E_MSN->text();
    c.sex = d->E_Sex->text();
    c.notice = d->edtCustomNotice->text();
    c.wangwang = d->edtWangwang->text();
    return c;
}

void TFSearchPerson::BQueryClick()
{
    CustomerFilter f;
    f.criteria = criteria();
    // The new filter holds the panel's criteria alone: a directory or quick filter active before
    // is dropped, and the result becomes the base for quick filters.
    loadList(f, true, true);
}

QList<QLineEdit*> TFSearchPerson::searchBoxes() const
{
    return {d->E_num,          d->E_name,          d->E_customCompany, d->E_customCity,   d->E_CustomType,
            d->E_ContactEmail, d->E_customPosition, d->E_whoSale,      d->E_customProvince, d->E_nodeName,
            d->E_CustomNo,     d->E_QQ,            d->E_MSN,           d->E_Sex,          d->E_Remark,
            d->edtCustomNotice};
}

void TFSearchPerson::keepCallers(const CustomerFilter& holders)
{
    // Keeps its own copy, so the callers' list can be brought back after any number of other
    // queries in this window.
    m_callers = holders;
    d->BCallers->show();
    connect(d->BCallers, &QPushButton::clicked, this, [this] {
        if (m_callers)
            presetFilter(*m_callers);
    });
    // This list starts with the focus on the grid. As a default button the query would run on
    // Enter there and replace the callers with the panel's result. The boxes connected below still
    // search on Enter by their own signal.
    d->BQuery->setDefault(false);
    d->BQuery->setAutoDefault(false);
    for (QLineEdit* e : searchBoxes())
        connect(e, &QLineEdit::returnPressed, this, &TFSearchPerson::BQueryClick);
}

// Only resets the panel; the rows shown stay until the next query. The pickers go back to today
// and unticked, as when the window opened.
void TFSearchPerson::BClearClick()
{
    for (QLineEdit* e : searchBoxes())
        e->clear();
    for (TDatePicker* p : {d->DTPicker_Begin, d->DTPicker_End}) {
        p->setDate(qv::Clock::today());
        p->setChecked(false);
    }
}

void TFSearchPerson::treeClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int id = item->data(0, Qt::UserRole).toInt();
    state().nodeId = id;
    // The node text includes the count added by refreshCounts, so a directory "A" with 12
    // customers is remembered as "A(12)".
    state().nodeCaption = item->text(0);
    CustomerFilter f;
    f.directory = id;
    const SqlText now = listStatement(f, m_tree);
    const SqlText loaded = listStatement(m_loaded, m_tree);
    // Compares statement and parameters, not the filters themselves. The parameters have to be
    // included, since two filters can share the same SQL text and differ only in a value. Clicking
    // the directory already listed finds both equal, so the rows are not queried anew through
    // loadList and only the default sort is applied.
    if (!m_hasLoaded || now.sql.trimmed() != loaded.sql.trimmed() || now.params != loaded.params) {
        loadList(f, true, false);
    } else {
        applyDefaultSort();
    }
}

void TFSearchPerson::countAllClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QTreeWidgetItemIterator it(d->DBTreeView1); *it; ++it) {
        const int id = (*it)->data(0, Qt::UserRole).toInt();
        // Declared inside the loop, so a directory whose count fails shows 0 rather than the
        // number of the one before it, and the loop goes on.
        int n = 0;
        try {
            n = fullCount(qv::programDb(), m_tree, id);
        } catch (const qv::db::DbError& e) {
            qCWarning(lcCustomers).noquote() << "directory count:" << e.text();
        }
        (*it)->setText(0, m_tree.name(id) + u'(' + QString::number(n) + u')');
    }
    QApplication::restoreOverrideCursor();
}

void TFSearchPerson::quickFilter(QuickFilter q)
{
    // Without a positive number of days "not contacted" has no meaning, so the list stays as it
    // is.
    if ((q == QuickFilter::NotContactedAll || q == QuickFilter::NotContactedShown) && m_threshold <= 0)
        return;
    // Narrows m_current, not the rows on screen, and does not become the base itself. Choosing
    // "has mobile" and then "has e-mail" on a query for a city gives that city's customers with
    // e-mail, whether or not they have a mobile number.
    loadList(withQuickFilter(m_current, q, m_threshold), false, false);
}

void TFSearchPerson::presetFilter(const CustomerFilter& f) { loadList(f, false, false); }

void TFSearchPerson::selectAllClick()
{
    if (model()->rowCount() > 0)
        d->m_grid->selectAllRows();
}

void TFSearchPerson::daysChanged()
{
    // Filling the box with the stored value in the constructor also fires textChanged; it must not
    // be treated as typed input.
    if (!isVisible())
        return;
    const auto days = storeTypedThreshold(this, d->E_days);
    // When no number comes back the threshold becomes 0, and quickFilter then refuses both
    // not-contacted filters.
    m_threshold = days.value_or(0);
    if (!days)
        return;
    // rowStyle reads m_threshold, so a new value shows only once the rows are styled again.
    model()->restyle();
    recountLabels(false);
}

// The checks run from weakest to strongest, each overwriting the colours of the one before. A
// customer who is not contacted for long, expired and called today ends with the called-today text
// colour. The time is taken once, so the three checks on a row use the same moment.
qv::grid::RowStyle TFSearchPerson::rowStyle(const qv::grid::Row& r) const
{
    qv::grid::RowStyle s;
    const QDateTime now = qv::Clock::now();
    if (isNotContacted(r.value(u"alarmDate"_s), m_threshold, now)) {
        s.text = QColor(0, 128, 0);
        s.highlight = QColor(0, 255, 255);
    }
    if (isExpired(r.value(u"EndDate"_s), now)) {
        s.text = QColor(0, 0, 255);
        s.highlight = QColor(166, 202, 240);
    }
    if (isCalledToday(r.value(u"LastTraceDate"_s), now.date())) {
        s.text = QColor(128, 0, 0);
        s.highlight = QColor(166, 202, 240);
    }
    return s;
}

void TFSearchPerson::applyUserCaptions() { applyUserFieldCaptions(*d->m_grid, false); }

QStringList TFSearchPerson::forbiddenFields() const { return phoneFieldsRefused(*model()); }

void TFSearchPerson::applyRights()
{
    d->N_delete->setVisible(!qv::rightRefused(u"L1"_s));
    if (qv::rightRefused(u"L3"_s)) {
        d->BB_export->setEnabled(false);
        d->BB_print->setEnabled(false);
        d->N_exportMobile->setEnabled(false);
    }
    if (qv::rightRefused(u"L14"_s)) {
        // The column chooser is disabled along with hiding the phone columns, since it could show
        // them again. Printing leaves them out separately, through forbiddenFields.
        d->N_showCols->setEnabled(false);
        hideRefusedPhoneColumns(*d->m_grid);
    }
}

qv::grid::GridView* TFSearchPerson::grid() const { return d->m_grid; }

// An empty argument leaves its box as it is, and two empty ones run no query. The search uses the
// whole panel, so text already in other boxes narrows the result too.
void TFSearchPerson::searchNumbers(const QString& phone, const QString& customNo)
{
    if (!phone.isEmpty())
        d->E_num->setText(phone);
    if (!customNo.isEmpty())
        d->E_CustomNo->setText(customNo);
    if (!phone.isEmpty() || !customNo.isEmpty())
        BQueryClick();
}

// Text that is not a number, or an id that is not among the listed rows, leaves the current row
// unchanged. customersChanged relies on this when it passes -1 for "no row".
void TFSearchPerson::MyLocateRec(const QString& sKeyID)
{
    bool ok = false;
    const int id = sKeyID.trimmed().toInt(&ok);
    if (!ok)
        return;
    const int row = model()->findRow(id);
    if (row >= 0)
        d->m_grid->setCurrentRow(row, true);
}

// Returns the field of the first column with exactly this caption, or an empty string. Captions
// can be the user's own, so two columns may share one.
QString TFSearchPerson::getColNamebyCap(const QString& sCap) const
{
    for (const auto& c : model()->columns())
        if (c.caption == sCap)
            return c.field;
    return {};
}

void TFSearchPerson::rowDoubleClicked(int row)
{
    if (row < 0 || row >= model()->rowCount())
        return;
    auto v = [&](const char* f) { return model()->value(row, QLatin1StringView(f)).toString(); };
    switch (m_picker) {
    case qv::OpenCustomerList::Picker::Customer:
        m_picked = qv::PickedCustomer{model()->value(row, u"CustomId"_s).toInt(), v("CustomName"), v("CustomProvince"),
                                      v("CustomCity"), v("CompanyAddress"), v("CustomCompany"), v("ContactTel"),
                                      v("mobileNo")};
        // m_picked is filled first because closing deletes the window. reject does not mark the
        // pick as cancelled here: done ignores the code it gets and closes with m_result.
        reject();
        return;
    case qv::OpenCustomerList::Picker::Cover: BB_coverClick(); return;
    case qv::OpenCustomerList::Picker::None: editCurrent(); return;
    }
}

void TFSearchPerson::setIncomingCall(const QString& number, const QString& fromTo, const QString& autoLoad)
{
    // Belongs to this window alone, and editCurrent prefers it to the module-wide values, so a
    // second call cannot change which call this list stands for.
    m_call = IncomingCall{number, fromTo, autoLoad};
    setProperty("incallNum", number);
}

// Opens the editor for the current row in one of two ways. Without a call it is opened with this
// window as its owner. With a call it is opened without one, and the call is then logged once: by
// the recording pane when there is one, otherwise here. m_callLogged records that this has been
// taken care of.
void TFSearchPerson::editCurrent()
{
    const int row = d->m_grid->currentRow();
    if (row < 0)
        return;
    const int id = model()->value(row, u"CustomId"_s).toInt();
    qv::OpenCustomerEditor open{.customId = id, .caption = u"编辑客户资料"_s};
    const IncomingCall call = m_call ? *m_call : IncomingCall{recIncall(), recFromto(), recAutoLoad()};
    // The number alone does not make a call: with only recIncall filled, the ordinary editor
    // opens.
    const bool incoming = !call.fromTo.isEmpty() || !call.autoLoad.isEmpty();
    if (incoming) {
        // the screen pop's pick: the editor stays open beside the list, on top, and lives
        // on its own (owner the application): closing the list leaves it and what is
        // typed into it, which it asks about as it closes itself
        open.incall = qv::OpenCustomerEditor::IncomingCall{};
        // Only this exact value opens the recording pane; any other text, also an empty one, leads
        // to logging the call here.
        const bool withPane = call.autoLoad == u"是"_s;
        if (withPane)
            open.incall->recording = qv::OpenRecordingPane{.incall = call.number, .fromTo = call.fromTo};
        // The list may be closed and deleted while the editor is being opened. After that no
        // member may be touched, so the guard is tested before the next access.
        QPointer<TFSearchPerson> self(this);
        qv::openWindow(open);
        if (!self)
            return;
        if (withPane) {
            m_callLogged = true; // the pane writes the call's row
            return;
        }
        try {
            logIncomingCall(qv::programDb(), id, call.number, call.fromTo, qv::Clock::now());
            m_callLogged = true;
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcCustomers, this, u"无法保存。"_s, e);
        }
        return;
    }
    // modal: the list waits; what the editor saves comes back as a change notice
    // (customersChanged), after the save has committed
    qv::openWindow(open, this);
}

void TFSearchPerson::customersChanged(const qv::ChangeBatch& b)
{
    if (b.has(qv::Entity::Directory)) {
        buildTree(); // counts included
    } else {
        refreshCounts();
    }
    // the rows show their directory's name too
    const int current = d->m_grid->currentRow();
    // The id is taken before the reload, because afterwards the same row number can belong to
    // another customer.
    const int currentId = current >= 0 ? model()->value(current, u"CustomId"_s).toInt() : -1;
    try {
        // Reads the model's present query again, so a quick filter or preset stays in force. A
        // saved customer who no longer fits it drops out of the list.
        model()->reload();
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "customer list:" << e.text();
    }
    d->LB_count->setText(QString::number(model()->rowCount()));
    // one customer saved: show it; else stay on the row shown
    const QSet<qint64> ids = b.idsOf(qv::Entity::Customer); // none for a directory's notice
    // A batch with the single id 42 moves to customer 42. With two ids, or none, the row goes back
    // to the customer that was current before the reload.
    MyLocateRec(QString::number(ids.size() == 1 ? *ids.cbegin() : qint64(currentId)));
}

void TFSearchPerson::BB_printClick()
{
    qv::grid::previewRows(this, *model(), qv::grid::shownColumns(*d->m_grid, forbiddenFields()), u"客户资料"_s);
}

void TFSearchPerson::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
    // isVisible() is already true while the window is being shown, so layout signals from that
    // phase can get past the check in buildUi; this discards them.
    m_layoutChanged = false;
    // a call's list starts on its holders
    if (m_callers)
        d->m_grid->view()->setFocus();
    else
        d->E_name->setFocus();
    updateMenu();
}

void TFSearchPerson::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        // The key follows the menu entry's enabled state, which is why showEvent and loadList call
        // updateMenu even if no menu is opened. F1 ends here in either case and is not passed to
        // the base class.
        if (d->N_dial->isEnabled())
            d->N_dial->trigger();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFSearchPerson::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        // The menu's green entry uses NotContactedShown, while the label uses NotContactedAll;
        // both need a positive threshold. The event is still passed on, so the labels behave
        // normally otherwise.
        if (o == d->LB_expired)
            quickFilter(QuickFilter::Expired);
        else if (o == d->LB_green1 || o == d->LB_green2)
            quickFilter(QuickFilter::NotContactedAll);
    }
    return QDialog::eventFilter(o, e);
}

// accept, reject and the window's close button all end in this override. The code passed in is
// ignored and the dialog finishes with m_result, so set that before closing if the opener needs a
// particular result.
void TFSearchPerson::done(int)
{
    // The question below runs its own event loop, in which a second close request can arrive. The
    // flag lets that one return at once instead of asking again.
    if (m_closing)
        return;
    m_closing = true;
    if (m_layoutChanged &&
        qv::askYesNo(u"客户列表布局已经改变，保存当前布局吗？"_s, this)) {
        // A layout that cannot be written is reported, but the window closes all the same.
        if (!saveCustomerLayout(*d->m_grid))
            qv::reportError(lcCustomers, this, u"无法保存列表布局。"_s, u"无法写入 "_s + customerLayoutFile());
    }
    QDialog::done(m_result);
}
