/*
 * Picks customers for a group message, stages them in the database and turns the staged rows into
 * queued messages. loadCandidates fills the left grid from the filter fields and loadSendList the
 * right one from Temp_Ready_sms; the move buttons change the staged rows through changeStaging,
 * which then reloads both. loadDirectories builds the directory box and m_children, which
 * directoryFilter walks for the candidate query, so it has to run first. BB_okClick checks the
 * text against the chosen salutation, calls confirmGroupSend and notifies the outbox. done empties
 * the staging before the dialog ends.
 */
#include "GroupSend.h"
#include "ComboKit.h"
#include "PasteGuard.h"

#include "Changes.h"
#include "Db.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "ManSmsLib.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SendOneSms.h"
#include "SmsCompose.h"
#include "SmsStaging.h"
#include "Statement.h"
#include "Clock.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "TextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// loadDirectories reads these columns by position: 0 the id, 1 the parent, 2 the name. The order
// by ClassId is also the order of roots and siblings in the directory box.
const qv::db::Statement kDirectories{"groupSend.directories",
                                     u"select ClassId, prentId, nodeName from S_ClassType order by ClassId"};
const qv::db::Statement kSendList{"groupSend.sendList", u"select * from Temp_Ready_sms"};

// Stands in the text where the salutation goes. Inserting it and checking for it in BB_okClick
// rely on this one constant.
const QString kSalutationMark = u"?%?"_s;

// CustomId is not shown, yet it is the grid's key field and recipientOf reads it by name, so the
// candidate query has to deliver it along with these columns.
QList<qv::grid::Column> candidateColumns()
{
    return {{u"NodeName"_s, u"所属目录"_s, 80},      {u"CustomName"_s, u"姓名"_s, 70},
            {u"CustomSex"_s, u"性别"_s, 40},         {u"CustomPosition"_s, u"职务"_s, 60},
            {u"CustomAge"_s, u"年龄"_s, 40},         {u"MyField10"_s, u"昵称"_s, 60},
            {u"mobileNo"_s, u"手机号码"_s, 100},     {u"curDate"_s, u"登记日期"_s, 80},
            {u"CustomCompany"_s, u"单位名称"_s, 120}, {u"MobileType"_s, u"号码类型"_s, 60},
            {u"ContactTel"_s, u"联系电话"_s, 90},    {u"customType"_s, u"客户类型"_s, 70},
            {u"NowPoint"_s, u"目前积分"_s, 70, Qt::AlignRight | Qt::AlignVCenter, 2},
            {u"beginDate"_s, u"服务开始日期"_s, 90}, {u"endDate"_s, u"服务结束日期"_s, 90},
            {u"fee"_s, u"费用"_s, 60, Qt::AlignRight | Qt::AlignVCenter, 2}};
}

// Staged rows hold the nickname in StrDef1 and the points in StrDef2; the candidates carry the
// same values as MyField10 and NowPoint.
QList<qv::grid::Column> sendListColumns()
{
    return {{u"MobileNo"_s, u"手机号码"_s, 100},  {u"NodeName"_s, u"所属目录"_s, 80},
            {u"CustomName"_s, u"姓名"_s, 70},     {u"CustomSex"_s, u"性别"_s, 40},
            {u"CustomPosition"_s, u"职务"_s, 60}, {u"StrDef1"_s, u"昵称"_s, 60},
            {u"StrDef2"_s, u"目前积分"_s, 70, Qt::AlignRight | Qt::AlignVCenter}, {u"MobileType"_s, u"号码类型"_s, 60}};
}

// Takes a lookup by field name instead of a row, so that BB_addClick can read through the model
// and BB_addAllClick through the row being walked. The points are passed on as they come, without
// a conversion here.
qv::staging::Recipient recipientOf(const std::function<QVariant(const QString&)>& v)
{
    qv::staging::Recipient r;
    r.customId = v(u"CustomId"_s).toInt();
    r.mobileNo = v(u"mobileNo"_s).toString();
    r.nodeName = v(u"NodeName"_s).toString();
    r.customName = v(u"CustomName"_s).toString();
    r.mobileType = v(u"MobileType"_s).toString();
    r.position = v(u"CustomPosition"_s).toString();
    r.sex = v(u"CustomSex"_s).toString();
    r.nickname = v(u"MyField10"_s).toString();
    r.points = v(u"NowPoint"_s);
    return r;
}

} // namespace

TFGroupSend::TFGroupSend(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    using qv::ui::make;
    setObjectName(u"FGroupSend"_s);
    setWindowTitle(u"群发短信"_s);
    resize(1100, 680);

    DBLTV_cat = make<QComboBox>(this, "DBLTV_cat");
    RB_all = make<QRadioButton>(this, "RB_all", u"全部"_s);
    RB_lt = make<QRadioButton>(this, "RB_lt", u"联通"_s);
    RB_yd = make<QRadioButton>(this, "RB_yd", u"移动"_s);
    // This default and the 24 hours below are set before the signals are connected, so neither
    // starts a query while the window is still being built.
    RB_all->setChecked(true);
    SE_Hour = make<QSpinBox>(this, "SE_Hour");
    SE_Hour->setRange(0, 9999);
    SE_Hour->setValue(24);
    E_name = make<QLineEdit>(this, "E_name");
    BB_find = make<QPushButton>(this, "BB_find", u"查找"_s);
    BB_allCustom = make<QPushButton>(this, "BB_allCustom", u"所有未发客户"_s);
    DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    DBGE_list->model()->setColumns(candidateColumns());
    DBGE_list->model()->setKeyField(u"CustomId"_s);
    DBGE_list->applyColumns();
    L_listCount = make<QLabel>(this, "L_listCount", u"记录数：0"_s);
    BB_add = make<QPushButton>(this, "BB_add", u">"_s);
    BB_addAll = make<QPushButton>(this, "BB_addAll", u">>"_s);
    BB_del = make<QPushButton>(this, "BB_del", u"<"_s);
    BB_delAll = make<QPushButton>(this, "BB_delAll", u"<<"_s);
    BB_view = make<QPushButton>(this, "BB_view", u"查看客户资料"_s);
    DBGE_wait = new qv::grid::GridView(this, "DBGE_wait");
    DBGE_wait->model()->setColumns(sendListColumns());
    DBGE_wait->model()->setKeyField(u"TempReadySmsID"_s);
    DBGE_wait->applyColumns();
    E_recCount = make<QLineEdit>(this, "E_recCount");
    E_recCount->setReadOnly(true);
    cxCB_head = make<QComboBox>(this, "cxCB_head");
    // The position in this list is the salutation type given to confirmGroupSend. Position 0
    // counts as no salutation in the checks below, so the order of the entries matters.
    cxCB_head->addItems(qv::sms::salutationTypes());
    chk_nick = make<QCheckBox>(this, "chk_nick", u"有昵称的客户自动忽略其它称呼类型"_s);
    chk_nick->setChecked(true);
    M_sms = make<qv::ui::TextBox>(this, "M_sms");
    ST_showNum = make<QLabel>(this, "ST_showNum", qv::sms::counterText(QString()));
    ST_showNum->setMinimumWidth(ST_showNum->fontMetrics().horizontalAdvance(u"(英文：0000/160)"_s));
    BB_smsLib = make<QPushButton>(this, "BB_smsLib", u"短信库..."_s);
    connect(BB_smsLib, &QPushButton::clicked, this, [this] {
        // A picked template replaces the whole text, a salutation mark in it included; without a
        // pick the text stays as it is.
        if (const std::optional<QString> t = qv::smslib::pickTemplate(this))
            M_sms->setPlainText(*t);
    });
    L_tip1 = make<QLabel>(this, "L_tip1", u"小提示1：编辑的短信内容中的英文字符串?%?将替换称呼。"_s);
    L_tip3 = make<QLabel>(this, "L_tip3", u"小提示3：职务为空时，系统自动将职务填充为经理。"_s);
    L_tip1->setVisible(false);
    L_tip3->setVisible(false);
    auto* tip2 = make<QLabel>(this, "L_tip2", u"小提示2：短信内容如果有字符[积分]，群发短信时将用实际积分替换。"_s);
    for (QLabel* l : {L_tip1, L_tip3, tip2}) {
        l->setStyleSheet(u"color: blue"_s);
        l->setWordWrap(true);
    }
    BB_ok = make<QPushButton>(this, "BB_ok", u"确定(&S)"_s);
    BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    // ---- layout: the candidates left, the moves in the middle, the send list and the text right
    auto* lay = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(u"目录："_s, this));
    filter->addWidget(DBLTV_cat, 1);
    filter->addWidget(RB_all);
    filter->addWidget(RB_lt);
    filter->addWidget(RB_yd);
    left->addLayout(filter);
    auto* hours = new QHBoxLayout;
    hours->addWidget(new QLabel(u"不显示"_s, this));
    hours->addWidget(SE_Hour);
    hours->addWidget(new QLabel(u"小时内发过短信的客户"_s, this));
    hours->addStretch();
    hours->addWidget(BB_allCustom);
    left->addLayout(hours);
    auto* find = new QHBoxLayout;
    find->addWidget(new QLabel(u"姓名："_s, this));
    find->addWidget(E_name, 1);
    find->addWidget(BB_find);
    find->addWidget(BB_view);
    left->addLayout(find);
    left->addWidget(DBGE_list, 1);
    auto* listFoot = new QHBoxLayout;
    listFoot->addWidget(L_listCount);
    auto* hint = new QLabel(u"没有手机号码的客户和已在待发列表中的客户不显示。"_s, this);
    hint->setStyleSheet(u"color: red"_s);
    listFoot->addWidget(hint, 1);
    left->addLayout(listFoot);
    lay->addLayout(left, 5);

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton* b : {BB_add, BB_addAll, BB_del, BB_delAll}) {
        b->setFixedWidth(40);
        moves->addWidget(b);
    }
    moves->addStretch();
    lay->addLayout(moves);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(u"待发列表："_s, this));
    right->addWidget(DBGE_wait, 3);
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(u"记录数："_s, this));
    count->addWidget(E_recCount);
    count->addStretch();
    right->addLayout(count);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(u"称呼类型："_s, this));
    head->addWidget(cxCB_head);
    head->addWidget(chk_nick);
    head->addStretch();
    right->addLayout(head);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(u"短信内容："_s, this));
    textRow->addWidget(ST_showNum);
    textRow->addStretch();
    textRow->addWidget(BB_smsLib);
    right->addLayout(textRow);
    right->addWidget(M_sms, 2);
    right->addWidget(L_tip1);
    right->addWidget(tip2);
    right->addWidget(L_tip3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_ok);
    buttons->addWidget(BB_close);
    right->addLayout(buttons);
    lay->addLayout(right, 4);

    // ---- menus
    auto* listMenu = new QMenu(this);
    qv::ui::action(listMenu, "N_add", u"移到待发列表"_s, this, &TFGroupSend::BB_addClick);
    qv::ui::action(listMenu, "N_addAll", u"全部移到待发列表"_s, this, &TFGroupSend::BB_addAllClick);
    DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area this signal gives the point in viewport coordinates, so it is mapped from
    // the viewport and not from the view.
    connect(DBGE_list->view(), &QWidget::customContextMenuRequested, this,
            [this, listMenu](const QPoint& p) { listMenu->popup(DBGE_list->view()->viewport()->mapToGlobal(p)); });
    auto* waitMenu = new QMenu(this);
    qv::ui::action(waitMenu, "N_del", u"移除"_s, this, &TFGroupSend::BB_delClick);
    qv::ui::action(waitMenu, "N_delAll", u"全部移除"_s, this, &TFGroupSend::BB_delAllClick);
    DBGE_wait->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGE_wait->view(), &QWidget::customContextMenuRequested, this,
            [this, waitMenu](const QPoint& p) { waitMenu->popup(DBGE_wait->view()->viewport()->mapToGlobal(p)); });
    PM_sms = new QMenu(this);
    PM_sms->setObjectName(u"PM_sms"_s);
    qv::ui::action(PM_sms, "N_insertHead", u"插入称呼"_s, this, &TFGroupSend::insertSalutation);
    qv::ui::action(PM_sms, "N_insertPoint", u"插入积分"_s, this, &TFGroupSend::insertPoints);
    auto* copy = qv::ui::action(PM_sms, "N_copy", u"复制"_s, M_sms, &QPlainTextEdit::copy);
    auto* paste = qv::ui::action(PM_sms, "N_paste", u"粘贴"_s, this, [this] { qv::ui::pasteInto(M_sms); });
    M_sms->setContextMenuPolicy(Qt::CustomContextMenu);
    // This menu takes the place of the text box's own, so the state of copy and paste is worked
    // out here at each opening: copy needs a selection, paste something on the clipboard.
    connect(M_sms, &QWidget::customContextMenuRequested, this, [this, copy, paste](const QPoint& p) {
        copy->setEnabled(M_sms->textCursor().hasSelection());
        paste->setEnabled(!qv::ui::clipboardHoldsNothing(QClipboard::Clipboard, M_sms));
        PM_sms->popup(M_sms->viewport()->mapToGlobal(p));
    });

    // ---- wiring
    connect(BB_add, &QPushButton::clicked, this, &TFGroupSend::BB_addClick);
    connect(BB_addAll, &QPushButton::clicked, this, &TFGroupSend::BB_addAllClick);
    connect(BB_del, &QPushButton::clicked, this, &TFGroupSend::BB_delClick);
    connect(BB_delAll, &QPushButton::clicked, this, &TFGroupSend::BB_delAllClick);
    connect(BB_find, &QPushButton::clicked, this, &TFGroupSend::BB_findClick);
    connect(E_name, &QLineEdit::returnPressed, this, &TFGroupSend::BB_findClick);
    connect(BB_allCustom, &QPushButton::clicked, this, &TFGroupSend::BB_allCustomClick);
    connect(BB_view, &QPushButton::clicked, this, &TFGroupSend::BB_viewClick);
    connect(BB_ok, &QPushButton::clicked, this, &TFGroupSend::BB_okClick);
    connect(BB_close, &QPushButton::clicked, this, &QDialog::close);
    connect(DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFGroupSend::BB_addClick);
    connect(DBGE_wait, &qv::grid::GridView::rowDoubleClicked, this, &TFGroupSend::BB_delClick);
    for (QRadioButton* rb : {RB_all, RB_lt, RB_yd})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // One switch fires toggled twice: going from RB_lt to RB_yd sends false from the first
            // and true from the second. Acting on true alone gives one query per switch.
            if (on)
                loadCandidates();
        });
    connect(SE_Hour, &QSpinBox::valueChanged, this, &TFGroupSend::loadCandidates);
    qv::ui::onValueChanged(DBLTV_cat, this, [this] { loadCandidates(); });
    connect(cxCB_head, &QComboBox::currentIndexChanged, this, &TFGroupSend::salutationChanged);
    qv::ui::onValueChanged(cxCB_head, this, [this] { salutationChosen(); });
    connect(M_sms, &QPlainTextEdit::textChanged, this,
            [this] { ST_showNum->setText(qv::sms::counterText(M_sms->toPlainText())); });

    // The directories come first because the candidate filter reads the box and m_children. Right
    // after this the box stands on its first entry, so the first candidate list is not limited to
    // a directory.
    loadDirectories();
    loadCandidates();
    loadSendList();
    // customers, directories, queued and logged messages saved anywhere: the
    // directories and the candidates under the choice shown are read again, the
    // directory chosen, the row and the rows picked kept (a number queued or logged
    // leaves the candidates, one no longer queued or logged comes back; the outbox
    // changes at every message a running send sends)
    new qv::ChangeWatch(this, {qv::Entity::Customer, qv::Entity::Directory, qv::Entity::Outbox, qv::Entity::SentSms},
                        [this](const qv::ChangeBatch& b) {
                            // The tree is rebuilt before the candidates are read, so that their
                            // filter uses the new m_children. A batch without directories reloads
                            // the candidates alone.
                            if (b.has(qv::Entity::Directory))
                                loadDirectories();
                            qv::reloadKeepingSelection(*DBGE_list, [this] { loadCandidates(); });
                        });
}

TFGroupSend::~TFGroupSend() = default;

void TFGroupSend::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFGroupSend::emptyStaging()
{
    // A failure is shown but not passed on, so done still closes the dialog; the staged rows then
    // stay in the table and appear in the next send list read from it.
    try {
        qv::staging::clearStaging(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法清空待发列表。"_s, e);
    }
}

void TFGroupSend::done(int r)
{
    // every way out empties the staging (Esc, the close box, the confirmation's no)
    emptyStaging();
    // Comes after the emptying, so the staging has been dealt with by the time the finished signal
    // or the return of exec tells the opener.
    QDialog::done(r);
}

void TFGroupSend::loadDirectories()
{
    struct Dir {
        int id, parent;
        QString name;
    };
    QList<Dir> dirs;
    try {
        qv::db::readRows(qv::programDb(), kDirectories, {}, [&](const qv::db::RowView& r) {
            dirs << Dir{r.toInt(0), r.isNull(1) ? 0 : r.toInt(1), r.toString(2)};
        });
    } catch (const qv::db::DbError& e) {
        // The method goes on after a failed read with the rows it has; with none, the box is left
        // with just its first entry.
        qv::reportError(lcDevice, this, u"无法读取目录。"_s, e);
    }
    QHash<int, QString> names;
    QSet<int> ids;
    for (const Dir& d : dirs) {
        ids.insert(d.id);
        names.insert(d.id, d.name);
    }
    m_children.clear();
    QList<int> roots;
    for (const Dir& d : dirs) {
        // A directory whose parent is itself or an id that was not read becomes a root, so it
        // still shows. With 1 (no parent), 2 (parent 1) and 5 (parent 9, not read), the roots are
        // 1 and 5 and m_children[1] holds 2.
        if (d.parent != d.id && ids.contains(d.parent))
            m_children[d.parent] << d.id;
        else
            roots << d.id;
    }
    // Read before clear() drops it. On the first call the box is empty and its data would convert
    // to 0, which directoryFilter would take for a directory id; -1 stands for no choice.
    const int chosen = DBLTV_cat->count() > 0 ? chosenDirectory() : -1;
    DBLTV_cat->clear();
    DBLTV_cat->addItem(u"请选择目录"_s, -1);
    QSet<int> seen;
    // Lists a directory and then its subtree, two spaces deeper per level, so depth 2 is indented
    // by four. seen lists an id once and ends the recursion at one already met.
    std::function<void(int, int)> add = [&](int id, int depth) {
        if (seen.contains(id))
            return;
        seen.insert(id);
        DBLTV_cat->addItem(QString(depth * 2, u' ') + names.value(id), id);
        for (int c : m_children.value(id))
            add(c, depth + 1);
    };
    for (int r : roots)
        add(r, 0);
    DBLTV_cat->setCurrentIndex(qMax(0, DBLTV_cat->findData(chosen))); // all, when the chosen one is gone
    const int n = static_cast<int>(dirs.size());
    // From 8 to 30 directories the popup gets room for all of them and four lines more: 10 give
    // 14, 30 give 34. Outside that range, as with 7 or 31, the limit is 30.
    DBLTV_cat->setMaxVisibleItems(n >= 8 && n <= 30 ? n + 4 : 30);
}

int TFGroupSend::chosenDirectory() const { return DBLTV_cat->currentData().toInt(); }

QList<int> TFGroupSend::directoryFilter() const
{
    const int top = chosenDirectory();
    // The first entry carries -1, and the empty list then means no limit by directory.
    if (top < 0)
        return {};
    QList<int> out;
    QList<int> todo{top};
    QSet<int> seen;
    // Collects the chosen directory and all below it with a stack instead of recursion. If 1 has
    // the children 2 and 3, and 2 has 4, the result is 1, 3, 2, 4. seen keeps a loop among the
    // parents from running on.
    while (!todo.isEmpty()) {
        const int id = todo.takeLast();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        out << id;
        todo << m_children.value(id);
    }
    return out;
}

void TFGroupSend::loadCandidates()
{
    qv::sms::CandidateFilter f;
    f.nodeIds = directoryFilter();
    f.carrier = RB_lt->isChecked() ? u"联通"_s : RB_yd->isChecked() ? u"移动"_s : QString();
    f.hours = SE_Hour->value();
    // The time is passed in together with the hours, so the span without recent messages is
    // counted back from this reload. A window left open gets a new limit only when the list is
    // read again.
    f.now = qv::Clock::now();
    QVariantList params;
    const QString sql = qv::sms::candidateSql(f, params);
    try {
        DBGE_list->model()->setQuery(qv::programDb(), sql, params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取客户。"_s, e);
    }
    // Taken from the model after a failure as well, so the label tells what the grid holds and not
    // what the query should have brought.
    L_listCount->setText(u"记录数："_s + QString::number(DBGE_list->model()->rowCount()));
    // Picked rows are not carried over to the new list. Where they should be, as after a change
    // elsewhere, the call is wrapped in reloadKeepingSelection.
    DBGE_list->view()->clearSelection();
}

void TFGroupSend::loadSendList()
{
    try {
        DBGE_wait->model()->setQuery(qv::programDb(), kSendList);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取待发列表。"_s, e);
    }
    showSendCount();
}

void TFGroupSend::showSendCount() { E_recCount->setText(QString::number(DBGE_wait->model()->rowCount())); }

namespace {
// The selected rows of a grid, or its current one when none is selected.
QList<int> selectedOrCurrent(const qv::grid::GridView* g)
{
    // The fallback lets the buttons and menu entries work on the row the cursor is on without an
    // explicit selection. The result is empty only when there is no current row either, and the
    // callers then do nothing.
    QList<int> rows = g->selectedRows();
    if (rows.isEmpty() && g->currentRow() >= 0)
        rows << g->currentRow();
    return rows;
}
} // namespace

void TFGroupSend::changeStaging(const QString& failure, const std::function<void()>& change)
{
    // Runs the caller's change and reports a database error with the caller's text. In that case
    // the method ends before the reloads and both grids stay as they were.
    try {
        change();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, failure, e);
        return;
    }
    // Both grids are read again because a customer in the send list is left out of the candidates:
    // adding takes the row from the left grid, removing can bring it back.
    loadSendList();
    loadCandidates();
}

void TFGroupSend::BB_addClick()
{
    const QList<int> rows = selectedOrCurrent(DBGE_list);
    if (rows.isEmpty())
        return;
    // The recipients are copied out of the model before anything is changed, because the reload in
    // changeStaging gives the row numbers a new meaning.
    QList<qv::staging::Recipient> add;
    const auto* m = DBGE_list->model();
    for (int r : rows)
        add << recipientOf([m, r](const QString& f) { return m->value(r, f); });
    changeStaging(u"无法保存待发列表。"_s, [&] { qv::staging::addRecipients(qv::programDb(), add); });
}

void TFGroupSend::BB_addAllClick()
{
    changeStaging(u"无法保存待发列表。"_s, [this] {
        // The rows are gathered inside the change, so a database error while walking them is
        // reported by changeStaging too. Nothing is staged then, since addRecipients runs only
        // after the full walk.
        QList<qv::staging::Recipient> add;
        DBGE_list->model()->forEachRow([&](const qv::grid::Row& row) {
            add << recipientOf([&row](const QString& f) { return row.value(f); });
            return true;
        });
        qv::staging::addRecipients(qv::programDb(), add);
    });
}

void TFGroupSend::BB_delClick()
{
    const QList<int> rows = selectedOrCurrent(DBGE_wait);
    if (rows.isEmpty())
        return;
    QList<qint64> ids;
    for (int r : rows)
        ids << DBGE_wait->model()->value(r, u"TempReadySmsID"_s).toLongLong();
    changeStaging(u"无法删除。"_s, [&] { qv::staging::removeRecipients(qv::programDb(), ids); });
}

void TFGroupSend::BB_delAllClick()
{
    changeStaging(u"无法清空待发列表。"_s, [] { qv::staging::clearStaging(qv::programDb()); });
}

void TFGroupSend::BB_findClick()
{
    const QString text = E_name->text().trimmed();
    if (text.isEmpty())
        return;
    auto* m = DBGE_list->model();
    try {
        // Sorting by name first makes the hit the first matching row in name order, and the grid
        // stays sorted that way even without a hit. The match is on the start of the name,
        // ignoring case: "li" finds "Lin" but not "Ali".
        m->setSortKeys({{u"CustomName"_s, false}});
        int found = -1;
        m->forEachRow([&](const qv::grid::Row& row) {
            if (row.value(u"CustomName"_s).toString().startsWith(text, Qt::CaseInsensitive)) {
                found = row.position();
                // Returning false ends the walk at the first hit; found keeps -1 when no name
                // matches, and the current row then stays.
                return false;
            }
            return true;
        });
        if (found >= 0)
            DBGE_list->setCurrentRow(found);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取客户。"_s, e);
    }
}

void TFGroupSend::BB_allCustomClick()
{
    DBLTV_cat->setCurrentIndex(0);
    // Called directly because setting index 0 signals no change when the box already stands there.
    // The carrier and the hours still apply to the list.
    loadCandidates();
}

void TFGroupSend::BB_viewClick()
{
    const int row = DBGE_list->currentRow();
    if (row < 0)
        return;
    const int id = DBGE_list->model()->value(row, u"CustomId"_s).toInt();
    const auto r = qv::openWindow(qv::OpenCustomerEditor{.customId = id, .caption = u"编辑客户资料"_s}, this);
    if (!r.saved)
        return;
    loadCandidates();
    // The saved customer may stand in another row after the reload, so it is looked up by id. A
    // negative result means the current filter no longer lists it, and no row is chosen then.
    const int at = DBGE_list->model()->findRow(id);
    if (at >= 0)
        DBGE_list->setCurrentRow(at);
}

void TFGroupSend::insertSalutation()
{
    // BB_okClick refuses a mark without a salutation type, so the type has to be chosen before the
    // mark can be inserted here.
    if (cxCB_head->currentIndex() <= 0) {
        qv::hintWarning(u"您没有选择称呼类型！"_s, this);
        cxCB_head->setFocus();
        return;
    }
    M_sms->insertPlainText(kSalutationMark);
}

void TFGroupSend::insertPoints() { M_sms->insertPlainText(u"[积分]"_s); }

void TFGroupSend::salutationChanged()
{
    const int t = cxCB_head->currentIndex();
    L_tip1->setVisible(t > 0);
    // The third tip tells that an empty position is filled in as 经理; it goes with types 2 and 4
    // only.
    L_tip3->setVisible(t == 2 || t == 4);
}

void TFGroupSend::salutationChosen()
{
    // Puts the mark in front when the text has none: "abc" becomes "?%?abc", while a text with the
    // mark anywhere stays as it is. Going back to type 0 does not take the mark out; BB_okClick
    // then stops with a warning.
    if (cxCB_head->currentIndex() > 0 && !M_sms->toPlainText().contains(kSalutationMark))
        M_sms->setPlainText(kSalutationMark + M_sms->toPlainText());
}

void TFGroupSend::BB_okClick()
{
    if (DBGE_wait->model()->rowCount() == 0) {
        qv::hintWarning(u"不能发送消息。\n\r\n\r必须选择客户。"_s, this);
        return;
    }
    // The normalized text is written back to the box, so what the user sees is what the checks
    // below look at and what is queued.
    const QString text = qv::sms::normalizePlaceholder(M_sms->toPlainText());
    if (text != M_sms->toPlainText())
        M_sms->setPlainText(text);
    if (text.isEmpty()) {
        qv::hintWarning(u"不能发送消息。\n\r\n\r必须填写短信内容。"_s, this);
        M_sms->setFocus();
        return;
    }
    // An empty question means the length needs no confirmation. Answering no returns to the text
    // with nothing stored.
    if (const QString q = qv::sms::longTextQuestion(text); !q.isEmpty() && !qv::askYesNo(q, this)) {
        M_sms->setFocus();
        return;
    }
    const int type = cxCB_head->currentIndex();
    const bool placeholder = text.contains(kSalutationMark);
    // Type and mark have to agree. Type 3 without a mark stops here and type 0 with a mark stops
    // at the next check; both present goes straight on, and neither leads to the question after
    // them.
    if (type >= 1 && !placeholder) {
        qv::hintWarning(u"您选择了称呼，但短信正文没有字符串?%?，请核对！"_s, this);
        return;
    }
    if (type <= 0 && placeholder) {
        qv::hintWarning(u"您没有选择称呼类型，但短信正文包含有字符串?%?，请核对！"_s, this);
        return;
    }
    // Yes means going back to the text, no means sending without a salutation. Only type 0 without
    // a mark gets this far with the condition true.
    if (!placeholder && qv::askYesNo(u"您没有使用称呼。插入称呼，短信效果将更好。\r\n返回修改短信内容吗？"_s, this))
        return;

    qv::sms::GroupSendResult r;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The recipients are not passed in: the call is given the database, where the send list
        // was staged, and not the rows of the grid.
        r = qv::sms::confirmGroupSend(qv::programDb(), text, type, chk_nick->isChecked(), u"默认"_s);
    } catch (const qv::db::DbError& e) {
        // The wait cursor is taken off before the error box opens; the success path does the same
        // before its messages.
        QApplication::restoreOverrideCursor();
        qv::reportError(lcDevice, this, u"无法保存短信。"_s, e);
        // The send list is read again after a failure too, so the grid and its count show what the
        // table holds now.
        loadSendList();
        return;
    }
    QApplication::restoreOverrideCursor();
    loadSendList();
    if (r.blankRemoved > 0)
        qv::hintInfo(u"有"_s + QString::number(r.blankRemoved) + u"条待发手机号码为空记录，已删除。"_s, this);
    // The outbox is told before the closing question, so the queued messages do not wait for the
    // user's answer.
    qv::sms::notifyOutbox();
    if (!qv::askYesNo(u"短信添加到待发送列表完成，共"_s + QString::number(r.copied) + u"条记录。"_s + u"\r\n\r\n"_s +
                          u"继续添加吗？"_s,
                      this)) {
        // Closing this way runs done, which empties the staging. Answering yes keeps the window
        // open with its text, ready for further recipients.
        accept();
        return;
    }
    // Without m_fromCustomerList the candidates are not read here; they follow through the
    // ChangeWatch, which listens for outbox changes.
    if (m_fromCustomerList)
        loadCandidates();
}
