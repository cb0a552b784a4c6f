#include "EditPerson.h"
#include "ProgramDb.h"

#include "EditPersonSideLists.h"
#include "BirthdayRules.h"
#include "CustomerSave.h"

#include "Changes.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "ListFile.h"
#include "MainFrameHooks.h"
#include "MsgBox.h"
#include "PasswordHash.h"
#include "Report.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "Openings.h"
#include "WindowOpeners.h"
#include "WindowKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;
using qv::customers::CustomerRecord;

TFEditPerson* FEditPerson = nullptr;

namespace {

QString folderFile(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

QString appFolder() { return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString(); }



void notYet(QPushButton* b)
{
    b->setEnabled(false);
    b->setToolTip(qv::notYetBuiltTip());
}

void setDate(qv::ui::DateBox* d, const QDateTime& v) { d->setDate(v.date()); }

QDateTime dateOf(const qv::ui::DateBox* d) { return d->dateTime(); }

QString dateText(const QDateTime& v) { return v.isValid() ? v.toString(u"yyyy-MM-dd"_s) : QString(); }

// The text of an edit as a field value: empty text is no value.
QString textOf(const QString& s) { return s.isEmpty() ? QString() : s; }

QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items, bool editable)
{
    auto* c = qv::ui::make<QComboBox>(parent, name);
    c->setEditable(editable);
    c->addItems(items);
    c->setCurrentIndex(-1);
    return c;
}

// Shows a value in a list; a value the list does not hold is shown as it is.
void setListText(QComboBox* c, const QString& v)
{
    if (c->isEditable()) {
        c->setCurrentIndex(-1);
        c->setEditText(v);
        return;
    }
    if (v.isEmpty()) {
        c->setCurrentIndex(-1);
        return;
    }
    int i = c->findText(v);
    if (i < 0) {
        c->addItem(v);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

QString listText(const QComboBox* c) { return textOf(c->currentText()); }

QString numberText(double v) { return QString::number(v, 'f', 2); }

} // namespace

// ---- the directory drop-down ----

TDirTreeBox::TDirTreeBox(QWidget* parent) : QComboBox(parent), m_model(new QStandardItemModel(this)), m_tree(new QTreeView(this))
{
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    setModel(m_model);
    setView(m_tree);
    setPlaceholderText(noneText());
    setCurrentIndex(-1);
    connect(m_tree, &QTreeView::pressed, this, &TDirTreeBox::choose);
}

QString TDirTreeBox::noneText() { return u"请选择目录"_s; }

void TDirTreeBox::setDirectories(const QList<qv::customers::Directory>& dirs)
{
    m_model->clear();
    QHash<int, QStandardItem*> items;
    for (const auto& d : dirs) {
        auto* item = new QStandardItem(d.name);
        item->setData(d.id, Qt::UserRole);
        item->setEditable(false);
        items.insert(d.id, item);
    }
    for (const auto& d : dirs) {
        QStandardItem* parentItem = d.parentId > 0 ? items.value(d.parentId) : nullptr;
        if (parentItem && parentItem != items.value(d.id))
            parentItem->appendRow(items.value(d.id));
        else
            m_model->appendRow(items.value(d.id));
    }
    // rows shown by the drop-down: 30 when there are more, else the count plus 4
    const auto n = dirs.size();
    if (n > 30)
        setMaxVisibleItems(30);
    else if (n >= 8)
        setMaxVisibleItems(int(n) + 4);
    setCurrentIndex(-1);
}

bool TDirTreeBox::selectId(int classId)
{
    const QModelIndexList found =
        m_model->match(m_model->index(0, 0), Qt::UserRole, classId, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (classId <= 0 || found.isEmpty()) {
        setRootModelIndex(QModelIndex());
        setCurrentIndex(-1);
        return false;
    }
    const QModelIndex idx = found.first();
    setRootModelIndex(idx.parent());
    setCurrentIndex(idx.row());
    setRootModelIndex(QModelIndex());
    return true;
}

int TDirTreeBox::selectedId() const
{
    if (currentIndex() < 0)
        return 0;
    return currentData(Qt::UserRole).toInt();
}

QString TDirTreeBox::text() const { return currentIndex() < 0 ? noneText() : currentText(); }

void TDirTreeBox::showPopup()
{
    setRootModelIndex(QModelIndex());
    m_tree->expandAll();
    QComboBox::showPopup();
}

void TDirTreeBox::choose(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const int id = index.data(Qt::UserRole).toInt();
    selectId(id);
    hidePopup();
    emit closeUp(id);
}

// ---- the editor ----

TFEditPerson::TFEditPerson(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FEditPerson"_s);
    setWindowTitle(editorCaption());
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();

    m_loading = true;
    // lunar years and the rest of the birthday rows belong to the birthday rules
    try {
        const QSqlDatabase db = qv::programDb();
        DBLCB_customType->addItems(qv::customers::loadCustomerTypes(db));
        DBLCB_customType->setCurrentIndex(-1);
        const auto dirs = qv::customers::loadDirectoryList(db);
        E_className->setDirectories(dirs);
        FBelongLen = int(dirs.size());
        for (const auto& d : dirs) {
            FBelongID.append(d.id);
            FBelongStr.append(d.name);
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法打开客户资料。"_s, e);
    }
    FCloseResult = QDialog::Rejected;

    DBCB_saleMan->addItems(qv::loadListFile(folderFile(appFolder(), u"saleName.ini"_s)));
    DBCB_position->addItems(qv::loadListFile(folderFile(appFolder(), u"CustomPosition.ini"_s)));
    DBCB_part->addItems(qv::loadListFile(folderFile(appFolder(), u"CustomPart.ini"_s)));
    DBCB_trade->addItems(qv::loadListFile(folderFile(QCoreApplication::applicationDirPath(), u"TradeType.ini"_s)));
    for (QComboBox* c : {DBCB_saleMan, DBCB_position, DBCB_part, DBCB_trade})
        c->setCurrentIndex(-1);
    FPickedCompany.clear();

    const int face = DM_ADOConn ? DM_ADOConn->getFacenum() : 0;
    if (face >= 0 && face < pgcOther->count())
        pgcOther->setCurrentIndex(face);
    Fdialupdeafult = false;
    m_loading = false;
    connectChanges();
    buildPlaces();
    m_side->wireActions();
    connectBirthday();
    // what other windows save for the customer shown
    new qv::ChangeWatch(this,
                        {qv::Entity::Customer, qv::Entity::ContactRecord, qv::Entity::Call, qv::Entity::SentSms,
                         qv::Entity::ReceivedSms},
                        [this](const qv::ChangeBatch& b) { othersSaved(b); });
}

void TFEditPerson::othersSaved(const qv::ChangeBatch& b)
{
    if (FCustomId < 0)
        return;
    // the row again while nothing is typed (a typed change is kept as typed)
    if (b.idsOf(qv::Entity::Customer).contains(FCustomId) && !m_modified) {
        try {
            bool found = false;
            CustomerRecord r = qv::customers::loadCustomer(qv::programDb(), FCustomId, &found);
            if (found) {
                m_record = r;
                showRecord(m_record);
            }
        } catch (const qv::db::DbError& e) {
            qCWarning(lcCustomers) << "customer" << FCustomId << "not read again:" << e.text();
        }
    }
    showCounts();
}

TFEditPerson::~TFEditPerson()
{
    if (FEditPerson == this)
        FEditPerson = nullptr;
    // Hiding the dialog below moves the focus out of a field, whose signals would
    // reach this editor and its helpers when they are no longer whole.
    for (QWidget* w : findChildren<QWidget*>())
        w->blockSignals(true);
}

void TFEditPerson::buildUi()
{
    PC_editPerson = qv::ui::make<QTabWidget>(this, "PC_editPerson");
    PC_editPerson->addTab(buildBasicPage(), u"基本信息"_s);
    PC_editPerson->addTab(buildOtherPage(), u"其它信息"_s);
    PC_editPerson->addTab(buildMemoPage(), u"客户备注"_s);
    PC_editPerson->addTab(buildMyFieldPage(), u"自定义字段"_s);
    PC_editPerson->addTab(buildMemberPage(), u"会员信息"_s);

    pgcOther = qv::ui::make<QTabWidget>(this, "pgcOther");
    m_side = new TEditPersonSideLists(this);
    m_side->buildPages(pgcOther);
    for (QTabWidget* t : {PC_editPerson, pgcOther})
        t->setStyleSheet(u"QTabBar::tab:selected { color: blue; font-weight: bold; }"_s);

    PRecord = qv::ui::make<QWidget>(this, "PRecord");
    tbwinRec = qv::ui::make<QWidget>(PRecord, "tbwinRec");
    auto* rec = new QVBoxLayout(PRecord);
    rec->setContentsMargins(0, 0, 0, 0);
    rec->addWidget(tbwinRec);
    // the docked pane fills the tool window
    (new QVBoxLayout(tbwinRec))->setContentsMargins(0, 0, 0, 0);
    PRecord->setVisible(false);

    auto* left = new QVBoxLayout;
    left->addWidget(PC_editPerson, 3);
    left->addWidget(pgcOther, 2);
    // a docked recording pane takes its height from the lower pages, which then end
    // 6 pixels above it
    left->setSpacing(6);
    left->addWidget(PRecord);
    auto* main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addWidget(buildButtonColumn());
    resize(860, 640);
}

namespace {
// Adds "label control" at (row, pair) of a two-pair grid; returns the label.
QLabel* pair(QGridLayout* g, int row, int col, QWidget* page, const char* labelName, const QString& caption,
             QWidget* control, int span = 1)
{
    auto* l = qv::ui::make<QLabel>(page, labelName, caption);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(l, row, col * 2);
    g->addWidget(control, row, col * 2 + 1, 1, span);
    return l;
}

QWidget* withButton(QWidget* page, QWidget* control, QPushButton* button)
{
    auto* box = new QWidget(page);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(control, 1);
    if (button)
        h->addWidget(button);
    return box;
}
} // namespace

QWidget* TFEditPerson::buildBasicPage()
{
    auto* page = qv::ui::make<QWidget>(this, "tsBasic");
    auto* g = new QGridLayout(page);
    E_className = qv::ui::make<TDirTreeBox>(page, "E_className");
    E_nodeId = qv::ui::make<QLineEdit>(page, "E_nodeId");
    E_nodeId->setVisible(false);
    DBE_name = qv::ui::make<QLineEdit>(page, "DBE_name");
    DBCB_sex = makeList(page, "DBCB_sex", {u"女"_s, u"男"_s, u"未知"_s}, false);
    DBLCB_customType = makeList(page, "DBLCB_customType", {}, false);
    DBE_nickName = qv::ui::make<QLineEdit>(page, "DBE_nickName");
    DBE_nickName->setToolTip(u"群发短信可以选择昵称"_s);
    DBE_age = qv::ui::make<QLineEdit>(page, "DBE_age");
    DBCB_part = makeList(page, "DBCB_part", {}, true);
    DBCB_position = makeList(page, "DBCB_position", {}, true);
    DBE_postCode = qv::ui::make<QLineEdit>(page, "DBE_postCode");
    DBE_city = qv::ui::make<QLineEdit>(page, "DBE_city");
    DBE_areaCode = qv::ui::make<QLineEdit>(page, "DBE_areaCode");
    DBE_region = qv::ui::make<QLineEdit>(page, "DBE_region");
    DBE_mobilenum = qv::ui::make<QLineEdit>(page, "DBE_mobilenum");
    DBE_province = qv::ui::make<QLineEdit>(page, "DBE_province");
    DBE_tel = qv::ui::make<QLineEdit>(page, "DBE_tel");
    DBE_tel->setToolTip(u"可以填写多个电话号码和手机号，中间空格或者分号或者逗号分割即可。"_s);
    BB_dial = qv::ui::make<QPushButton>(page, "BB_dial", u"拨号"_s);
    DBE_company = qv::ui::make<QLineEdit>(page, "DBE_company");
    auto* companyList = qv::ui::make<QPushButton>(page, "BB_companyList", u"单位列表"_s);
    notYet(companyList);
    DBE_address = qv::ui::make<QLineEdit>(page, "DBE_address");
    DBE_web = qv::ui::make<QLineEdit>(page, "DBE_web");
    DBE_qq = qv::ui::make<QLineEdit>(page, "DBE_qq");
    DBE_care = qv::ui::make<QLineEdit>(page, "DBE_care");
    DBE_otherDir = qv::ui::make<QLineEdit>(page, "DBE_otherDir");
    DBE_otherDir->setReadOnly(true);
    BB_otherDir = qv::ui::make<QPushButton>(page, "BB_otherDir", u"..."_s);
    lblMobileType = qv::ui::make<QLabel>(page, "lblMobileType");
    DBCB_mobileType = makeList(page, "DBCB_mobileType", {u"移动"_s, u"联通"_s, u"电信"_s, u"小灵通"_s, u"未知"_s}, false);
    DBCB_mobileType->setVisible(false);

    int r = 0;
    pair(g, r, 0, page, "lblClassName", u"所属目录"_s, E_className);
    lblName = pair(g, r++, 1, page, "lblName", u"姓名"_s, DBE_name);
    pair(g, r, 0, page, "lblSex", u"性别"_s, DBCB_sex);
    lblCustomType = pair(g, r++, 1, page, "lblCustomType", u"客户类型"_s, DBLCB_customType);
    lblCustomType->setToolTip(qv::notYetBuiltTip());
    pair(g, r, 0, page, "lblNickName", u"昵称"_s, DBE_nickName);
    pair(g, r++, 1, page, "lblAge", u"年龄"_s, DBE_age);
    pair(g, r, 0, page, "lblPart", u"部门"_s, DBCB_part);
    pair(g, r++, 1, page, "lblPosition", u"职务"_s, DBCB_position);
    pair(g, r, 0, page, "lblPostCode", u"邮编"_s, DBE_postCode);
    pair(g, r++, 1, page, "lblCity", u"城市"_s, DBE_city);
    pair(g, r, 0, page, "lblAreaCode", u"区号"_s, DBE_areaCode);
    pair(g, r++, 1, page, "lblRegion", u"县/区"_s, DBE_region);
    lblMobileNo = pair(g, r, 0, page, "lblMobileNo", u"手机"_s, withButton(page, DBE_mobilenum, nullptr));
    DBE_mobilenum->parentWidget()->layout()->addWidget(lblMobileType);
    pair(g, r++, 1, page, "lblProvince", u"省份"_s, DBE_province);
    lblTel = pair(g, r++, 0, page, "lblTel", u"联系电话"_s, withButton(page, DBE_tel, BB_dial), 3);
    pair(g, r++, 0, page, "lblCompany", u"单位名称"_s, withButton(page, DBE_company, companyList), 3);
    pair(g, r++, 0, page, "lblAddress", u"单位地址"_s, DBE_address, 3);
    pair(g, r, 0, page, "lblWeb", u"主页"_s, DBE_web);
    pair(g, r++, 1, page, "lblQQ", u"QQ"_s, DBE_qq);
    pair(g, r++, 0, page, "lblCare", u"客户关注"_s, DBE_care, 3);
    pair(g, r++, 0, page, "lblOtherDir", u"其它目录"_s, withButton(page, DBE_otherDir, BB_otherDir), 3);
    g->addWidget(E_nodeId, r, 1);
    g->addWidget(DBCB_mobileType, r, 3);
    g->setRowStretch(r + 1, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return page;
}

QWidget* TFEditPerson::buildOtherPage()
{
    auto* page = qv::ui::make<QWidget>(this, "tsOther");
    auto* g = new QGridLayout(page);
    DBE_wangwang = qv::ui::make<QLineEdit>(page, "DBE_wangwang");
    DBCB_trade = makeList(page, "DBCB_trade", {}, true);
    DBE_email = qv::ui::make<QLineEdit>(page, "DBE_email");
    DBE_email->setToolTip(u"多个邮箱请用分号分隔"_s);
    DBE_fax = qv::ui::make<QLineEdit>(page, "DBE_fax");
    DBE_personId = qv::ui::make<QLineEdit>(page, "DBE_personId");
    DBDE_birth = qv::ui::makeDateBox(page, "DBDE_birth", u"公历生日"_s);
    DBCB_birthAlarm = makeList(page, "DBCB_birthAlarm", {u"不提醒"_s, u"公历提醒"_s, u"农历提醒"_s}, false);
    DBSE_aheadDays = qv::ui::make<QSpinBox>(page, "DBSE_aheadDays");
    DBSE_aheadDays->setRange(0, 31);
    // changed by its arrows only
    if (auto* e = DBSE_aheadDays->findChild<QLineEdit*>())
        e->setReadOnly(true);
    DBE_homeAddress = qv::ui::make<QLineEdit>(page, "DBE_homeAddress");
    DBE_alarmDate = qv::ui::make<QLineEdit>(page, "DBE_alarmDate");
    DBE_lastSaleDate = qv::ui::make<QLineEdit>(page, "DBE_lastSaleDate");
    DBE_lastSmsDate = qv::ui::make<QLineEdit>(page, "DBE_lastSmsDate");
    DBE_lastTraceDate = qv::ui::make<QLineEdit>(page, "DBE_lastTraceDate");
    for (QLineEdit* e : {DBE_alarmDate, DBE_lastSaleDate, DBE_lastSmsDate, DBE_lastTraceDate})
        e->setReadOnly(true);
    DBCB_saleMan = makeList(page, "DBCB_saleMan", {}, true);
    auto* saleMan = qv::ui::make<QPushButton>(page, "BB_saleMan", u"归属业务员"_s);
    notYet(saleMan);
    DBDE_curDate = qv::ui::makeDateBox(page, "DBDE_curDate", u"客户登记日期"_s);

    auto* ahead = new QWidget(page);
    auto* ah = new QHBoxLayout(ahead);
    ah->setContentsMargins(0, 0, 0, 0);
    ah->addWidget(qv::ui::make<QLabel>(ahead, "lblAhead", u"提前"_s));
    ah->addWidget(DBSE_aheadDays);
    ah->addWidget(qv::ui::make<QLabel>(ahead, "lblAheadDays", u"天提醒"_s));
    ah->addStretch(1);

    int r = 0;
    pair(g, r, 0, page, "lblWangwang", u"淘宝旺旺"_s, DBE_wangwang);
    pair(g, r++, 1, page, "lblTrade", u"行业类型"_s, DBCB_trade);
    pair(g, r, 0, page, "lblEmail", u"邮箱"_s, DBE_email);
    pair(g, r++, 1, page, "lblFax", u"传真"_s, DBE_fax);
    pair(g, r++, 0, page, "lblPersonId", u"身份证号"_s, DBE_personId);
    pair(g, r++, 0, page, "lblBirth", u"公历生日"_s, buildBirthdayRow(page), 3);
    pair(g, r, 0, page, "lblBirthAlarm", u"生日提醒"_s, DBCB_birthAlarm);
    g->addWidget(ahead, r++, 2, 1, 2);
    pair(g, r++, 0, page, "lblHomeAddress", u"家庭住址"_s, DBE_homeAddress, 3);
    pair(g, r, 0, page, "lblAlarmDate", u"最近交流日期"_s, DBE_alarmDate);
    pair(g, r++, 1, page, "lblLastSaleDate", u"最后销售日期"_s, DBE_lastSaleDate);
    pair(g, r, 0, page, "lblLastSmsDate", u"最后短信日期"_s, DBE_lastSmsDate);
    pair(g, r++, 1, page, "lblLastTraceDate", u"最后跟踪日期"_s, DBE_lastTraceDate);
    pair(g, r, 0, page, "lblSaleMan", u"归属业务员"_s, withButton(page, DBCB_saleMan, saleMan));
    pair(g, r++, 1, page, "lblCurDate", u"客户登记日期"_s, DBDE_curDate);
    g->setRowStretch(r, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return page;
}

QWidget* TFEditPerson::buildMemoPage()
{
    auto* page = qv::ui::make<QWidget>(this, "tsMemo");
    auto* g = new QGridLayout(page);
    DBM_memo = qv::ui::make<QPlainTextEdit>(page, "DBM_memo");
    DBE_photo = qv::ui::make<QLineEdit>(page, "DBE_photo");
    auto* browse = qv::ui::make<QPushButton>(page, "BB_browse", u"浏览"_s);
    notYet(browse);
    auto* memoLabel = new QWidget(page);
    auto* ml = new QVBoxLayout(memoLabel);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(qv::ui::make<QLabel>(memoLabel, "lblMemo", u"客户备注"_s));
    ml->addWidget(qv::ui::make<QLabel>(memoLabel, "lblMemoMax", u"(2000字)"_s));
    ml->addStretch(1);
    g->addWidget(memoLabel, 0, 0);
    g->addWidget(DBM_memo, 0, 1);
    pair(g, 1, 0, page, "lblPhoto", u"照片文件"_s, withButton(page, DBE_photo, browse));
    // the memo takes at most 4000 characters
    connect(DBM_memo, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = DBM_memo->toPlainText();
        if (t.size() > 4000) {
            QTextCursor c = DBM_memo->textCursor();
            const int pos = c.position();
            DBM_memo->setPlainText(t.left(4000));
            c.setPosition(std::min(pos, 4000));
            DBM_memo->setTextCursor(c);
        }
    });
    return page;
}

QWidget* TFEditPerson::buildMyFieldPage()
{
    auto* page = qv::ui::make<QWidget>(this, "tsMyField");
    auto* g = new QGridLayout(page);
    for (int i = 0; i < 9; ++i) {
        const QByteArray edit = "DB_MyField" + QByteArray::number(i + 1);
        const QByteArray label = "lblMyField" + QByteArray::number(i + 1);
        DB_MyField[i] = qv::ui::make<QLineEdit>(page, edit.constData());
        lblMyField[i] = pair(g, i, 0, page, label.constData(), u"自定义字段%1"_s.arg(i + 1), DB_MyField[i]);
    }
    auto* setup = qv::ui::make<QPushButton>(page, "BB_myDefSetup", u"自定义字段设置"_s);
    notYet(setup);
    g->addWidget(setup, 9, 1, Qt::AlignLeft);
    g->setRowStretch(10, 1);
    return page;
}

QWidget* TFEditPerson::buildMemberPage()
{
    auto* page = qv::ui::make<QWidget>(this, "tsMember");
    auto* g = new QGridLayout(page);
    DBDE_beginDate = qv::ui::makeDateBox(page, "DBDE_beginDate", u"服务期自"_s);
    DBDE_endDate = qv::ui::makeDateBox(page, "DBDE_endDate", u"服务期至"_s);
    lblEndPrompt = qv::ui::make<QLabel>(page, "lblEndPrompt");
    DBE_fee = qv::ui::make<QDoubleSpinBox>(page, "DBE_fee");
    DBE_fee->setRange(-1e12, 1e12);
    DBE_fee->setDecimals(2);
    DBE_fee->setPrefix(u"￥"_s);
    DBE_fee->setGroupSeparatorShown(true);
    DBE_fee->setButtonSymbols(QAbstractSpinBox::NoButtons);
    DBE_customNo = qv::ui::make<QLineEdit>(page, "DBE_customNo");
    DBE_nowPoint = qv::ui::make<QLineEdit>(page, "DBE_nowPoint");
    DBE_totalPoint = qv::ui::make<QLineEdit>(page, "DBE_totalPoint");
    DBE_remainMoney = qv::ui::make<QLineEdit>(page, "DBE_remainMoney");
    for (QLineEdit* e : {DBE_nowPoint, DBE_totalPoint, DBE_remainMoney})
        e->setReadOnly(true);
    DBCB_priceType = makeList(page, "DBCB_priceType", {u"零售价"_s, u"批发价"_s, u"大客户价"_s}, false);
    DBCB_cardType = makeList(page, "DBCB_cardType", {u"无"_s, u"身份识别"_s, u"充值扣款"_s}, false);
    // the payment password is kept as a hash: the box never shows it, typing sets a
    // new one, the tick clears it
    DBE_cardPass = qv::ui::make<QLineEdit>(page, "DBE_cardPass");
    DBE_cardPass->setEchoMode(QLineEdit::Password);
    DBE_cardPass->setMaxLength(50);
    chkClearCardPass = qv::ui::make<QCheckBox>(page, "chkClearCardPass", u"清除密码"_s);
    lblCardPassState = qv::ui::make<QLabel>(page, "lblCardPassState");
    auto* charge = qv::ui::make<QPushButton>(page, "BB_charge", u"充值"_s);
    auto* cardLog = qv::ui::make<QPushButton>(page, "BB_cardLog", u"日志"_s);
    notYet(charge);
    notYet(cardLog);

    auto* service = new QWidget(page);
    auto* sh = new QHBoxLayout(service);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->addWidget(DBDE_beginDate, 1);
    sh->addWidget(qv::ui::make<QLabel>(service, "lblEndDate", u"至"_s));
    sh->addWidget(DBDE_endDate, 1);
    auto* pass = new QWidget(page);
    auto* ph = new QHBoxLayout(pass);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(DBE_cardPass, 1);
    ph->addWidget(chkClearCardPass);
    ph->addWidget(lblCardPassState);

    int r = 0;
    pair(g, r++, 0, page, "lblBeginDate", u"服务期自"_s, service, 3);
    g->addWidget(lblEndPrompt, r++, 1, 1, 3);
    pair(g, r, 0, page, "lblFee", u"服务费"_s, DBE_fee);
    pair(g, r++, 1, page, "lblCustomNo", u"客户编号"_s, DBE_customNo);
    pair(g, r, 0, page, "lblNowPoint", u"目前积分"_s, DBE_nowPoint);
    pair(g, r++, 1, page, "lblTotalPoint", u"历史总积分"_s, DBE_totalPoint);
    pair(g, r, 0, page, "lblRemainMoney", u"目前金额"_s, withButton(page, DBE_remainMoney, charge));
    pair(g, r++, 1, page, "lblPriceType", u"销售价类型"_s, DBCB_priceType);
    pair(g, r, 0, page, "lblCardType", u"会员卡类型"_s, withButton(page, DBCB_cardType, cardLog));
    pair(g, r++, 1, page, "lblCardPass", u"扣款密码"_s, pass);
    g->setRowStretch(r, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return page;
}

QWidget* TFEditPerson::buildButtonColumn()
{
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    BB_save = qv::ui::make<QPushButton>(box, "BB_save", u"保存(&S)"_s);
    BB_saveClose = qv::ui::make<QPushButton>(box, "BB_saveClose", u"保存并关闭(&E)"_s);
    BB_close = qv::ui::make<QPushButton>(box, "BB_close", u"关闭(&X)"_s);
    BB_append = qv::ui::make<QPushButton>(box, "BB_append", u"新增(&A)"_s);
    BB_sms = qv::ui::make<QPushButton>(box, "BB_sms", u"短信(&M)"_s);
    BB_sentSms = qv::ui::make<QPushButton>(box, "BB_sentSms", u"已发短信"_s);
    BB_recvSms = qv::ui::make<QPushButton>(box, "BB_recvSms", u"已收短信"_s);
    BB_saleAdd = qv::ui::make<QPushButton>(box, "BB_saleAdd", u"销售登记(F9)"_s);
    BB_saleList = qv::ui::make<QPushButton>(box, "BB_saleList", u"销售记录"_s);
    BB_telCount = qv::ui::make<QPushButton>(box, "BB_telCount", u"来去电次数"_s);
    BB_express = qv::ui::make<QPushButton>(box, "BB_express", u"打印快递单"_s);
    for (QPushButton* b : {BB_save, BB_saveClose, BB_close, BB_append, BB_sms, BB_sentSms, BB_recvSms, BB_saleAdd,
                           BB_saleList, BB_telCount, BB_express}) {
        b->setAutoDefault(false);
        v->addWidget(b);
    }
    BB_dial->setAutoDefault(false);
    // the windows these open come with the side lists and actions
    for (QPushButton* b : {BB_sms, BB_sentSms, BB_recvSms, BB_saleAdd, BB_saleList, BB_telCount, BB_express, BB_dial})
        notYet(b);
    v->addStretch(1);
    // the column is as wide as the captions with counts (shown after a save), so it
    // keeps its place when they come
    const QString caption = BB_saleList->text();
    BB_saleList->setText(u"销售记录(9999笔999999.00元)"_s);
    box->setFixedWidth(v->contentsMargins().left() + BB_saleList->sizeHint().width() + v->contentsMargins().right());
    BB_saleList->setText(caption);
    connect(BB_save, &QPushButton::clicked, this, &TFEditPerson::BB_saveClick);
    connect(BB_saveClose, &QPushButton::clicked, this, &TFEditPerson::BB_saveCloseClick);
    connect(BB_close, &QPushButton::clicked, this, &TFEditPerson::reject);
    connect(BB_append, &QPushButton::clicked, this, [this] { BB_appendClick(); });
    connect(E_className, &TDirTreeBox::closeUp, this, &TFEditPerson::E_classNameCloseUp);
    return box;
}

void TFEditPerson::connectChanges()
{
    const auto changed = [this] { markChanged(); };
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        if (e == E_nodeId || e == DBE_cardPass || e->isReadOnly() || qobject_cast<QAbstractSpinBox*>(e->parent()) ||
            qobject_cast<QComboBox*>(e->parent()) || pgcOther->isAncestorOf(e))
            continue;
        connect(e, &QLineEdit::textEdited, this, changed);
    }
    for (QComboBox* c : findChildren<QComboBox*>()) {
        if (c == E_className || pgcOther->isAncestorOf(c)) // the lower lists' search boxes are no record field
            continue;
        connect(c, &QComboBox::currentTextChanged, this, changed);
    }
    for (qv::ui::DateBox* d : findChildren<qv::ui::DateBox*>())
        connect(d, &qv::ui::DateBox::dateChanged, this, changed);
    connect(DBSE_aheadDays, &QSpinBox::valueChanged, this, changed);
    connect(DBE_fee, &QDoubleSpinBox::valueChanged, this, changed);
    connect(DBM_memo, &QPlainTextEdit::textChanged, this, changed);
    connect(DBE_cardPass, &QLineEdit::textEdited, this, [this] {
        if (m_loading)
            return;
        m_newPassword = true;
        chkClearCardPass->setChecked(false);
        markChanged();
    });
    connect(chkClearCardPass, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        if (on)
            DBE_cardPass->clear();
        m_newPassword = on || !DBE_cardPass->text().isEmpty();
        markChanged();
    });
    // birthday and service end: their reminder events follow at the save
    connect(DBDE_birth, &qv::ui::DateBox::dateChanged, this, [this] { FBirthChanged = !m_loading || FBirthChanged; });
    connect(DBCB_birthAlarm, &QComboBox::currentTextChanged, this, [this] { FBirthChanged = !m_loading || FBirthChanged; });
    connect(DBSE_aheadDays, &QSpinBox::valueChanged, this, [this] { FBirthChanged = !m_loading || FBirthChanged; });
    connect(DBDE_endDate, &qv::ui::DateBox::dateChanged, this, [this] { FEndDateChanged = !m_loading || FEndDateChanged; });
    connect(DBE_tel, &QLineEdit::textEdited, this, [this] { FTelChanged = true; });
    connect(DBE_mobilenum, &QLineEdit::textEdited, this, [this] { FMobileChanged = true; });
    connect(DBE_company, &QLineEdit::textEdited, this, [this] { FCompanyChanged = true; });
}

void TFEditPerson::markChanged()
{
    if (m_loading)
        return;
    m_modified = true;
    m_editState = true;
}

void TFEditPerson::showRecord(const CustomerRecord& r)
{
    m_loading = true;
    DBE_name->setText(r.customName);
    setListText(DBCB_sex, r.customSex);
    setListText(DBLCB_customType, r.customType);
    DBE_nickName->setText(r.myField10);
    DBE_age->setText(r.customAge);
    setListText(DBCB_part, r.customPart);
    setListText(DBCB_position, r.customPosition);
    DBE_postCode->setText(r.postCode);
    DBE_city->setText(r.customCity);
    DBE_areaCode->setText(r.userDefField3);
    DBE_region->setText(r.customRegion);
    DBE_mobilenum->setText(r.mobileNo);
    setListText(DBCB_mobileType, r.mobileType);
    DBE_province->setText(r.customProvince);
    DBE_tel->setText(r.contactTel);
    DBE_company->setText(r.customCompany);
    DBE_address->setText(r.companyAddress);
    DBE_web->setText(r.customWeb);
    DBE_qq->setText(r.userDefField1);
    DBE_care->setText(r.myField11);
    m_myDbField3 = r.myDbField3;
    showBelongNames();
    DBE_wangwang->setText(r.strDef3);
    setListText(DBCB_trade, r.customNation);
    DBE_email->setText(r.contactEmail);
    DBE_fax->setText(r.contactFax);
    DBE_personId->setText(r.personId);
    setDate(DBDE_birth, r.customBirth);
    setListText(DBCB_birthAlarm, r.userDefField5);
    DBSE_aheadDays->setValue(r.userDefField4.trimmed().toInt());
    DBE_homeAddress->setText(r.strDef1);
    DBE_alarmDate->setText(dateText(r.alarmDate));
    DBE_lastSaleDate->setText(dateText(r.lastSaleDate));
    DBE_lastSmsDate->setText(dateText(r.lastSmsDate));
    DBE_lastTraceDate->setText(dateText(r.lastTraceDate));
    setListText(DBCB_saleMan, r.customWork);
    setDate(DBDE_curDate, r.curDate);
    DBM_memo->setPlainText(r.customMemo);
    DBE_photo->setText(r.strDef2);
    for (int i = 0; i < 9; ++i)
        DB_MyField[i]->setText(r.myField[i]);
    setDate(DBDE_beginDate, r.beginDate);
    setDate(DBDE_endDate, r.endDate);
    DBE_fee->setValue(r.fee);
    DBE_customNo->setText(r.customNo);
    DBE_nowPoint->setText(QString::number(r.nowPoint));
    DBE_totalPoint->setText(QString::number(r.totalPoint));
    DBE_remainMoney->setText(numberText(r.remainMoney));
    DBCB_priceType->setCurrentIndex(r.myInt1 >= 0 && r.myInt1 <= 2 ? r.myInt1 : -1);
    setListText(DBCB_cardType, r.alarmContent);
    DBE_cardPass->clear();
    chkClearCardPass->setChecked(false);
    lblCardPassState->setText(r.cardPass.isEmpty() ? u"(未设置)"_s : u"(已设置)"_s);
    m_newPassword = false;
    E_nodeId->setText(r.nodeId > 0 ? QString::number(r.nodeId) : QString());
    E_className->selectId(r.nodeId);
    lblEndPrompt->setText(r.endDate.isValid() ? u"系统将于"_s + dateText(r.endDate) + u"到期提醒"_s : QString());
    m_loading = false;
}

void TFEditPerson::collect(CustomerRecord& r) const
{
    r.nodeId = E_nodeId->text().toInt();
    r.customName = textOf(DBE_name->text());
    r.customSex = listText(DBCB_sex);
    r.customType = listText(DBLCB_customType);
    r.myField10 = textOf(DBE_nickName->text());
    r.customAge = textOf(DBE_age->text());
    r.customPart = listText(DBCB_part);
    r.customPosition = listText(DBCB_position);
    r.postCode = textOf(DBE_postCode->text());
    r.customCity = textOf(DBE_city->text());
    r.userDefField3 = textOf(DBE_areaCode->text());
    r.customRegion = textOf(DBE_region->text());
    r.mobileNo = textOf(DBE_mobilenum->text());
    r.mobileType = listText(DBCB_mobileType);
    r.customProvince = textOf(DBE_province->text());
    r.contactTel = textOf(DBE_tel->text());
    r.customCompany = textOf(DBE_company->text());
    r.companyAddress = textOf(DBE_address->text());
    r.customWeb = textOf(DBE_web->text());
    r.userDefField1 = textOf(DBE_qq->text());
    r.myField11 = textOf(DBE_care->text());
    r.myDbField3 = textOf(m_myDbField3);
    r.strDef3 = textOf(DBE_wangwang->text());
    r.customNation = listText(DBCB_trade);
    r.contactEmail = textOf(DBE_email->text());
    r.contactFax = textOf(DBE_fax->text());
    r.personId = textOf(DBE_personId->text());
    r.customBirth = dateOf(DBDE_birth);
    r.userDefField5 = listText(DBCB_birthAlarm);
    // the days ahead keep their stored form while the box shows the same number
    const int days = DBSE_aheadDays->value();
    if (r.userDefField4.isEmpty() ? days != 0 : days != r.userDefField4.trimmed().toInt())
        r.userDefField4 = QString::number(days);
    r.strDef1 = textOf(DBE_homeAddress->text());
    r.customWork = listText(DBCB_saleMan);
    r.curDate = dateOf(DBDE_curDate);
    r.customMemo = textOf(DBM_memo->toPlainText());
    r.strDef2 = textOf(DBE_photo->text());
    for (int i = 0; i < 9; ++i)
        r.myField[i] = textOf(DB_MyField[i]->text());
    r.beginDate = dateOf(DBDE_beginDate);
    r.endDate = dateOf(DBDE_endDate);
    r.fee = DBE_fee->value();
    r.customNo = textOf(DBE_customNo->text());
    r.myInt1 = std::max(0, DBCB_priceType->currentIndex());
    r.alarmContent = listText(DBCB_cardType);
}

CustomerRecord TFEditPerson::currentRecord() const
{
    CustomerRecord r = m_record;
    collect(r);
    return r;
}

void TFEditPerson::EditState(const QString& customid)
{
    bool found = false;
    try {
        m_record = qv::customers::loadCustomer(qv::programDb(), customid.toInt(), &found);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法打开客户资料。"_s, e);
    }
    m_record.customId = customid.toInt();
    if (m_record.birthAlarm && m_record.userDefField5.isEmpty())
        m_record.userDefField5 = u"公历提醒"_s;
    FCustomId = m_record.customId;
    FCustomName = m_record.customName;
    showRecord(m_record);
    BB_append->setVisible(false);
    setModeControls(true);
    applyRights();
    FEditMode = u"EDIT"_s;
    FBirthChanged = false;
    FEndDateChanged = false;
    m_modified = false;
    m_editState = true;
}

bool TFEditPerson::BB_appendClick()
{
    if (m_modified) {
        const auto a = qv::messageBox(this, u"客户资料已经被修改，保存后继续？"_s, u"提示"_s, qv::MbIcon::Warning,
                                      qv::MbButtons::OkCancel);
        if (a != qv::MbResult::Ok || !SaveRecord())
            return false;
    }
    CustomerRecord r;
    r.nodeId = E_nodeId->text().toInt();
    r.curDate = QDateTime(qv::Clock::today(), QTime(0, 0));
    r.customWork = DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString();
    if (DBLCB_customType->count() > 0)
        r.customType = DBLCB_customType->itemText(0);
    m_record = r;
    showRecord(r);
    // an opener may have named a directory the list does not hold
    if (r.nodeId > 0 && E_className->selectedId() != r.nodeId)
        E_nodeId->setText(QString::number(r.nodeId));
    setModeControls(false);
    FCustomId = -1;
    FCustomName.clear();
    lblEndPrompt->clear();
    FBirthChanged = false;
    FEndDateChanged = false;
    FEditMode = u"ADD"_s;
    m_modified = false;
    m_editState = true;
    return true;
}

void TFEditPerson::setDirectory(int classId)
{
    m_loading = true;
    E_nodeId->setText(classId > 0 ? QString::number(classId) : QString());
    E_className->selectId(classId);
    m_record.nodeId = classId;
    m_loading = false;
}

void TFEditPerson::setCompany(const QString& sAreaCode, const QString& sProvince, const QString& sCity,
                              const QString& sPostCode, const QString& sCompanyName, const QString& sAddress,
                              const QString& sWeb)
{
    m_loading = true;
    DBE_areaCode->setText(sAreaCode);
    DBE_province->setText(sProvince);
    DBE_city->setText(sCity);
    DBE_postCode->setText(sPostCode);
    DBE_company->setText(sCompanyName);
    DBE_address->setText(sAddress);
    DBE_web->setText(sWeb);
    m_loading = false;
}

bool TFEditPerson::setFieldValue(const QString& column, const QVariant& value)
{
    const QString c = column.toLower();
    const QString text = value.toString();
    m_loading = true;
    bool known = true;
    if (c == u"customname"_s)
        DBE_name->setText(text);
    else if (c == u"mobileno"_s)
        DBE_mobilenum->setText(text);
    else if (c == u"mobiletype"_s)
        setListText(DBCB_mobileType, text);
    else if (c == u"contacttel"_s)
        DBE_tel->setText(text);
    else if (c == u"userdeffield3"_s)
        DBE_areaCode->setText(text);
    else if (c == u"customno"_s)
        DBE_customNo->setText(text);
    else if (c == u"customcompany"_s)
        DBE_company->setText(text);
    else if (c == u"lasttracedate"_s) {
        m_record.lastTraceDate = qv::db::parseDateTime(value);
        DBE_lastTraceDate->setText(dateText(m_record.lastTraceDate));
    } else if (c == u"alarmdate"_s) {
        m_record.alarmDate = qv::db::parseDateTime(value);
        DBE_alarmDate->setText(dateText(m_record.alarmDate));
    } else
        known = false;
    m_loading = false;
    return known;
}

void TFEditPerson::setModeControls(bool existing)
{
    // the lower lists are open while a stored customer is shown
    if (existing) {
        showCounts();
        m_side->openLists();
    } else {
        m_side->closeLists();
        BB_sentSms->setText(u"已发短信"_s);
        BB_recvSms->setText(u"已收短信"_s);
        BB_saleList->setText(u"销售记录"_s);
        BB_telCount->setText(u"来去电次数"_s);
        showLowerCounts(0, 0, 0);
    }
}

void TFEditPerson::showLowerCounts(int contacts, int notices, int remarks)
{
    pgcOther->setTabText(0, u"客户跟踪(%1)"_s.arg(contacts));
    pgcOther->setTabText(1, u"特别提醒(%1)"_s.arg(notices));
    pgcOther->setTabText(2, u"备忘记事(%1)"_s.arg(remarks));
}

void TFEditPerson::showCounts()
{
    try {
        const auto c = qv::customers::loadCounts(qv::programDb(), FCustomId, m_record.mobileNo.trimmed());
        BB_sentSms->setText(u"已发短信(%1条)"_s.arg(c.sentSms));
        BB_recvSms->setText(u"已收短信(%1条)"_s.arg(c.receivedSms));
        BB_telCount->setText(u"来去电次数(%1次)"_s.arg(c.calls));
        const QString sum = QString::number(qRound64(c.saleSum));
        BB_saleList->setText(u"销售记录(%1笔%2元)"_s.arg(c.sales).arg(sum));
        BB_saleList->setStatusTip(u"销售记录一共%1笔，总计%2元"_s.arg(c.sales).arg(sum));
        showLowerCounts(c.contacts, c.notices, c.remarks);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers) << "counts of customer" << FCustomId << e.text();
    }
}

void TFEditPerson::applyRights()
{
    if (qv::rightRefused(u"L14"_s)) {
        DBE_tel->setEchoMode(QLineEdit::Password);
        DBE_mobilenum->setEchoMode(QLineEdit::Password);
        BB_dial->setEnabled(false);
    }
    if (qv::rightRefused(u"L2"_s)) {
        BB_save->setEnabled(false);
        BB_saveClose->setEnabled(false);
    }
    if (qv::rightRefused(u"L18"_s))
        PC_editPerson->setTabEnabled(4, false);
}

void TFEditPerson::addToPickList(QComboBox* box, const QString& fileName)
{
    const QString t = box->currentText().trimmed();
    if (t.isEmpty() || box->findText(t) >= 0)
        return;
    box->addItem(t);
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    if (!qv::saveListFile(folderFile(appFolder(), fileName), items))
        qCWarning(lcCustomers) << "cannot write" << fileName;
}

bool TFEditPerson::SaveRecord()
{
    // typed dates are taken (or refused) before anything is read
    if (!qv::ui::DateBox::checkAll(this))
        return false;
    if (!m_editState) {
        qv::hintInfo(u"保存完成。"_s, this);
        return true;
    }
    qv::customers::EditorDraft d;
    d.record = currentRecord();
    d.nodeName = E_className->text();
    d.noDirectory = E_className->text() == TDirTreeBox::noneText();
    d.mobileChanged = FMobileChanged;
    d.telChanged = FTelChanged;
    d.birthChanged = FBirthChanged;
    d.endDateChanged = FEndDateChanged;
    d.clearCardPass = chkClearCardPass->isChecked();
    if (m_newPassword)
        d.newCardPass = DBE_cardPass->text();
    d.today = qv::Clock::today();
    switch (qv::customers::checkDraft(d)) {
    case qv::customers::DraftProblem::NoDirectory:
        qv::hintWarning(u"请选择目录！"_s, this);
        PC_editPerson->setCurrentIndex(0);
        E_className->setFocus();
        return false;
    case qv::customers::DraftProblem::SuspectEmail:
        if (qv::messageBox(this, u"您输入的Email地址可能有误，现在核对吗？"_s, u"提示"_s, qv::MbIcon::Question,
                           qv::MbButtons::YesNo) == qv::MbResult::Yes) {
            PC_editPerson->setCurrentIndex(1);
            DBE_email->setFocus();
            return false;
        }
        break;
    case qv::customers::DraftProblem::None: break;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    qv::customers::EditorSaveResult saved;
    try {
        saved = qv::customers::saveFromEditor(qv::programDb(), d);
    } catch (const qv::db::DbError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcCustomers, this, u"无法保存人员信息。"_s, e);
        return false;
    } catch (const qv::PasswordHashError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcCustomers, this, u"无法保存人员信息。"_s, e);
        return false;
    }
    QApplication::restoreOverrideCursor();
    // the pick lists are files: written once the row is stored
    m_loading = true;
    addToPickList(DBCB_position, u"CustomPosition.ini"_s);
    addToPickList(DBCB_part, u"CustomPart.ini"_s);
    m_loading = false;

    m_record = saved.record;
    FCustomId = m_record.customId;
    FCustomName = m_record.customName;
    showRecord(m_record);
    m_modified = false;
    m_editState = false;
    showCounts();
    m_side->openLists();
    FBirthChanged = false; // their reminder events are stored with the row
    FEndDateChanged = false;
    FMobileChanged = false; // the earlier calls and SMS went with the row
    FTelChanged = false;

    // the opener tells the list that opened the editor (its result)
    if (FNodeChanged) {
        FNodeChanged = false;
        m_directoryChanged = true;
    }

    qv::messageBox(this, u"保存完成！"_s, u"提示"_s, qv::MbIcon::Information, qv::MbButtons::Ok);
    FCloseResult = QDialog::Accepted;
    qv::mainframe::setIsNeedSave(true);
    FEditMode = u"EDIT"_s;
    return true;
}

void TFEditPerson::BB_saveClick()
{
    if (SaveRecord() && BB_append->isVisible()) {
        if (qv::messageBox(this, u"继续录入新记录吗？"_s, u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) ==
            qv::MbResult::Yes)
            BB_appendClick();
    }
}

void TFEditPerson::BB_saveCloseClick()
{
    if (SaveRecord())
        reject();
}

void TFEditPerson::E_classNameCloseUp(int classId)
{
    const int before = E_nodeId->text().toInt();
    E_nodeId->setText(QString::number(classId));
    if (classId != before) {
        markChanged();
        if (isVisible())
            FNodeChanged = true;
    }
}

void TFEditPerson::startNewRecord()
{
    BB_appendClick();
    BB_append->setVisible(false);
}

void TFEditPerson::setLookOnly()
{
    BB_append->setEnabled(false);
    m_side->lockContactRecords();
}

void TFEditPerson::showPages(int upper, int lower)
{
    if (upper >= 0)
        PC_editPerson->setCurrentIndex(upper);
    if (lower >= 0)
        pgcOther->setCurrentIndex(lower);
}

bool TFEditPerson::closeQuery()
{
    BB_close->setFocus();
    if (BB_save->isEnabled() && m_modified) {
        const auto a = qv::messageBox(this, u"客户资料已经被修改，是否保存？"_s, u"提示"_s, qv::MbIcon::Warning,
                                      qv::MbButtons::YesNoCancel);
        if (a == qv::MbResult::Cancel)
            return false;
        if (a == qv::MbResult::Yes && !SaveRecord())
            return false;
    }
    rememberLowerTab();
    return true;
}

void TFEditPerson::rememberLowerTab()
{
    if (!DM_ADOConn)
        return;
    const int index = pgcOther->currentIndex();
    if (index == DM_ADOConn->getFacenum())
        return;
    DM_ADOConn->setFacenum(index);
    try {
        qv::customers::saveFaceNum(qv::programDb(), index);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers) << "lower tab not remembered:" << e.text();
    }
}

void TFEditPerson::reject()
{
    if (!closeQuery())
        return;
    FIncallNum.clear();
    QDialog::done(FCloseResult);
}

bool TFEditPerson::event(QEvent* e)
{
    // the call states drive the recording pane, when one is docked here
    const char* button = nullptr;
    if (qv::isMessage(e, qv::WM_TEL_OFFHOOK) || qv::isMessage(e, qv::WM_FWT_CONNECTED))
        button = "btnRecord";
    else if (qv::isMessage(e, qv::WM_TEL_ONHOOK) || qv::isMessage(e, qv::WM_DIAL_HANGUP))
        button = "btnStop";
    if (button) {
        if (auto* b = tbwinRec->findChild<QAbstractButton*>(QLatin1StringView(button)); b && b->isEnabled())
            b->click();
        return true;
    }
    return QDialog::event(e);
}

void TFEditPerson::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Ctrl and a double click on the window's background: the customer list
    if (e->modifiers().testFlag(Qt::ControlModifier) && qv::hasOpener<qv::OpenCustomerList>()) {
        qv::openWindow(qv::OpenCustomerList{}, this);
        return;
    }
    QDialog::mouseDoubleClickEvent(e);
}

void TFEditPerson::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
    FBirthChanged = false;
    FEndDateChanged = false;
    FLunarChanged = false;
    FCompanyChanged = false;
    if (Fdialupdeafult)
        BB_dial->setFocus();
}

void TFEditPerson::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!qobject_cast<QPlainTextEdit*>(focusWidget()))
            focusNextChild();
        return;
    }
    if (e->key() == Qt::Key_F9) {
        m_side->saleAppend();
        return;
    }
    QDialog::keyPressEvent(e);
}
