// The customer editor's controls: created, named and laid out here; what they
// do is in EditPerson.cpp and the files beside it.
#include "EditPerson_p.h"
#include "ProgramDb.h"

#include "EditPersonSideLists.h"

#include "BirthdayRules.h"
#include "CustomerSave.h"
#include "BoxColumns.h"

#include "Clock.h"
#include "ComboKit.h"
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
#include "TextBox.h"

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
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Makes a named drop-down with the given items and nothing chosen. With editable set the user can
// also type a text that is not in the list.
QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items, bool editable)
{
    auto* c = qv::ui::make<QComboBox>(parent, name);
    if (editable)
        qv::ui::makeEditable(c);
    c->addItems(items);
    // Without this the first item would show as if it were the record's value, for instance 女 as
    // the sex of a customer whose sex was never entered.
    c->setCurrentIndex(-1);
    return c;
}

} // namespace

// Builds the window from top to bottom. The basic page has to come before the button column,
// because buildButtonColumn also sets up BB_dial and E_className, which that page creates.
void TFEditPerson::buildUi()
{
    d->PC_editPerson = qv::ui::make<QTabWidget>(this, "PC_editPerson");
    m_upperPages[kBasicPage] = buildBasicPage();
    d->PC_editPerson->addTab(m_upperPages[kBasicPage], u"基本信息"_s);
    // the other pages are empty until first shown (makeUpperPage)
    static const char* const names[kUpperPages] = {"tsBasic", "tsOther", "tsMemo", "tsMyField", "tsMember"};
    // Both tables are indexed by UpperPage, so a page added to or moved in the enum needs its name
    // and caption at the same place here. The loop starts at kOtherPage because the basic page was
    // built and added above.
    static const char16_t* const captions[kUpperPages] = {u"基本信息", u"其它信息", u"客户备注", u"自定义字段", u"会员信息"};
    for (int i = kOtherPage; i < kUpperPages; ++i) {
        // An empty widget holds the tab's place, so tab index and UpperPage value agree from the
        // start; the build function later lays its controls out on this same widget.
        m_upperPages[i] = qv::ui::make<QWidget>(this, names[i]);
        d->PC_editPerson->addTab(m_upperPages[i], QString::fromUtf16(captions[i]));
    }

    // The tab widget must exist before the side lists build their pages into it. Without a
    // database connection object the first lower tab is asked for.
    d->pgcOther = qv::ui::make<QTabWidget>(this, "pgcOther");
    m_side = new TEditPersonSideLists(this);
    // the lower page the user looked at last
    m_side->buildPages(d->pgcOther, DM_ADOConn ? DM_ADOConn->getFacenum() : 0);
    // on the tab bars only: a style sheet on the tab widget would restyle and polish
    // every control of its pages again
    for (QTabWidget* t : {d->PC_editPerson, d->pgcOther})
        t->tabBar()->setStyleSheet(u"QTabBar::tab:selected { color: blue; font-weight: bold; }"_s);

    // The recording area is two widgets deep: PRecord is what is shown or hidden, tbwinRec inside
    // it takes the pane. Both layouts have no margins, so the pane can use the full area.
    d->PRecord = qv::ui::make<QWidget>(this, "PRecord");
    d->tbwinRec = qv::ui::make<QWidget>(d->PRecord, "tbwinRec");
    auto* rec = new QVBoxLayout(d->PRecord);
    rec->setContentsMargins(0, 0, 0, 0);
    rec->addWidget(d->tbwinRec);
    // the docked pane fills the tool window
    (new QVBoxLayout(d->tbwinRec))->setContentsMargins(0, 0, 0, 0);
    // A hidden widget takes no room in a layout, so the lower pages reach down to the window's
    // edge until a recording pane is docked.
    d->PRecord->setVisible(false);

    auto* left = new QVBoxLayout;
    // The stretch factors share the height 3 to 2 as far as minimum sizes allow: of 500 free
    // pixels the upper tabs get about 300 and the lower ones 200. PRecord is added without a
    // factor.
    left->addWidget(d->PC_editPerson, 3);
    left->addWidget(d->pgcOther, 2);
    // a docked recording pane takes its height from the lower pages, which then end
    // 6 pixels above it
    left->setSpacing(6);
    left->addWidget(d->PRecord);
    auto* main = new QHBoxLayout(this);
    // Only the left side stretches, so widening the window widens the tabs while the button column
    // keeps its fixed width.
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
    // col counts pairs, not grid columns: pair 0 uses grid columns 0 and 1, pair 1 uses 2 and 3. A
    // control in pair 0 with span 3 covers columns 1 to 3, the full width beside its label, so
    // nothing else may be placed in pair 1 of that row.
    g->addWidget(l, row, col * 2);
    g->addWidget(control, row, col * 2 + 1, 1, span);
    return l;
}

// Binds each box to its column of the customer record, under the caption the page shows.
struct BoxColumn {
    QWidget* box;
    // Converted with fromLatin1, so the column name must be plain ASCII; captions are QStrings
    // because they are Chinese.
    const char* column;
    QString caption;
    // Stays 0 unless a binding gives a length; of the bindings here only the memo's does.
    int length = 0;
};
// Passes each box to the kit with the table name S_CustomInfo. The boxes must have been created
// already, since their pointers are copied into the list at the call.
void bindColumns(std::initializer_list<BoxColumn> boxes)
{
    for (const BoxColumn& b : boxes)
        qv::ui::bindColumn(b.box, u"S_CustomInfo"_s, QString::fromLatin1(b.column), b.caption, b.length);
}

// Wraps a control and an optional button so that they fill one grid cell together. Both become
// children of the wrapper, so the control's parentWidget() is then the wrapper and no longer the
// page. The control takes the spare width, the button keeps its own.
QWidget* withButton(QWidget* page, QWidget* control, QPushButton* button)
{
    auto* box = new QWidget(page);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(control, 1);
    // button may be null: the result is then a wrapper with room for something else, which the
    // mobile number's row uses.
    if (button)
        h->addWidget(button);
    return box;
}
} // namespace

// Creates the controls first and lays them out afterwards, so the order of the pair calls alone
// decides what stands where. This page is made together with the window, so its controls can be
// used without makeUpperPage.
QWidget* TFEditPerson::buildBasicPage()
{
    auto* page = qv::ui::make<QWidget>(this, "tsBasic");
    auto* g = new QGridLayout(page);
    d->E_className = qv::ui::make<TDirTreeBox>(page, "E_className");
    d->E_nodeId = qv::ui::make<QLineEdit>(page, "E_nodeId");
    // The directory's id is kept here out of sight; what the user sees of the directory is
    // E_className.
    d->E_nodeId->setVisible(false);
    d->DBE_name = qv::ui::make<QLineEdit>(page, "DBE_name");
    d->DBCB_sex = makeList(page, "DBCB_sex", {u"女"_s, u"男"_s, u"未知"_s}, false);
    d->DBLCB_customType = makeList(page, "DBLCB_customType", {}, false);
    d->DBE_nickName = qv::ui::make<QLineEdit>(page, "DBE_nickName");
    d->DBE_nickName->setToolTip(u"群发短信可以选择昵称"_s);
    d->DBE_age = qv::ui::make<QLineEdit>(page, "DBE_age");
    d->DBCB_part = makeList(page, "DBCB_part", {}, true);
    d->DBCB_position = makeList(page, "DBCB_position", {}, true);
    d->DBE_postCode = qv::ui::make<QLineEdit>(page, "DBE_postCode");
    d->DBE_city = qv::ui::make<QLineEdit>(page, "DBE_city");
    d->DBE_areaCode = qv::ui::make<QLineEdit>(page, "DBE_areaCode");
    d->DBE_region = qv::ui::make<QLineEdit>(page, "DBE_region");
    d->DBE_mobilenum = qv::ui::make<QLineEdit>(page, "DBE_mobilenum");
    d->DBE_province = qv::ui::make<QLineEdit>(page, "DBE_province");
    d->DBE_tel = qv::ui::make<QLineEdit>(page, "DBE_tel");
    d->DBE_tel->setToolTip(u"可以填写多个电话号码和手机号，中间空格或者分号或者逗号分割即可。"_s);
    d->BB_dial = qv::ui::make<QPushButton>(page, "BB_dial", u"拨号"_s);
    d->DBE_company = qv::ui::make<QLineEdit>(page, "DBE_company");
    d->BB_companyList = qv::ui::make<QPushButton>(page, "BB_companyList", u"单位列表"_s);
    d->DBE_address = qv::ui::make<QLineEdit>(page, "DBE_address");
    d->DBE_web = qv::ui::make<QLineEdit>(page, "DBE_web");
    d->DBE_qq = qv::ui::make<QLineEdit>(page, "DBE_qq");
    d->DBE_care = qv::ui::make<QLineEdit>(page, "DBE_care");
    d->DBE_otherDir = qv::ui::make<QLineEdit>(page, "DBE_otherDir");
    d->DBE_otherDir->setReadOnly(true);
    d->BB_otherDir = qv::ui::make<QPushButton>(page, "BB_otherDir", u"..."_s);
    d->lblMobileType = qv::ui::make<QLabel>(page, "lblMobileType");
    d->DBCB_mobileType = makeList(page, "DBCB_mobileType", {u"移动"_s, u"联通"_s, u"电信"_s, u"小灵通"_s, u"未知"_s}, false);
    // The carrier list stays hidden; on the page the label lblMobileType stands beside the number
    // instead.
    d->DBCB_mobileType->setVisible(false);

    // r is the next free row. The left pair of a row passes r and the right pair r++, so both land
    // on the same row: 所属目录 and 姓名 on row 0, then 性别 and 客户类型 on row 1. A pair over the full width
    // passes r++ itself.
    int r = 0;
    pair(g, r, 0, page, "lblClassName", u"所属目录"_s, d->E_className);
    d->lblName = pair(g, r++, 1, page, "lblName", u"姓名"_s, d->DBE_name);
    pair(g, r, 0, page, "lblSex", u"性别"_s, d->DBCB_sex);
    d->lblCustomType = pair(g, r++, 1, page, "lblCustomType", u"客户类型"_s, d->DBLCB_customType);
    pair(g, r, 0, page, "lblNickName", u"昵称"_s, d->DBE_nickName);
    pair(g, r++, 1, page, "lblAge", u"年龄"_s, d->DBE_age);
    pair(g, r, 0, page, "lblPart", u"部门"_s, d->DBCB_part);
    pair(g, r++, 1, page, "lblPosition", u"职务"_s, d->DBCB_position);
    pair(g, r, 0, page, "lblPostCode", u"邮编"_s, d->DBE_postCode);
    pair(g, r++, 1, page, "lblCity", u"城市"_s, d->DBE_city);
    pair(g, r, 0, page, "lblAreaCode", u"区号"_s, d->DBE_areaCode);
    pair(g, r++, 1, page, "lblRegion", u"县/区"_s, d->DBE_region);
    d->lblMobileNo = pair(g, r, 0, page, "lblMobileNo", u"手机"_s, withButton(page, d->DBE_mobilenum, nullptr));
    // Works only because withButton has just made the wrapper the number's parent: the label joins
    // that wrapper's layout and stands right of the number. Were the field placed in the grid
    // directly, parentWidget() would be the page and the label would land in the page's grid.
    d->DBE_mobilenum->parentWidget()->layout()->addWidget(d->lblMobileType);
    pair(g, r++, 1, page, "lblProvince", u"省份"_s, d->DBE_province);
    d->lblTel = pair(g, r++, 0, page, "lblTel", u"联系电话"_s, withButton(page, d->DBE_tel, d->BB_dial), 3);
    pair(g, r++, 0, page, "lblCompany", u"单位名称"_s, withButton(page, d->DBE_company, d->BB_companyList), 3);
    pair(g, r++, 0, page, "lblAddress", u"单位地址"_s, d->DBE_address, 3);
    pair(g, r, 0, page, "lblWeb", u"主页"_s, d->DBE_web);
    pair(g, r++, 1, page, "lblQQ", u"QQ"_s, d->DBE_qq);
    pair(g, r++, 0, page, "lblCare", u"客户关注"_s, d->DBE_care, 3);
    pair(g, r++, 0, page, "lblOtherDir", u"其它目录"_s, withButton(page, d->DBE_otherDir, d->BB_otherDir), 3);
    // The column names do not follow the captions: the area code is in userDefField3, QQ in
    // userDefField1, the nickname in MyField10 and 客户关注 in MyField11. MyField1 to MyField9 belong
    // to the user's own fields (buildMyFieldPage), so these two must stay out of that range.
    bindColumns({{d->DBE_name, "CustomName", u"姓名"_s},
                 {d->DBE_nickName, "MyField10", u"昵称"_s},
                 {d->DBE_age, "CustomAge", u"年龄"_s},
                 {d->DBCB_part, "CustomPart", u"部门"_s},
                 {d->DBCB_position, "CustomPosition", u"职务"_s},
                 {d->DBE_postCode, "postCode", u"邮编"_s},
                 {d->DBE_city, "CustomCity", u"城市"_s},
                 {d->DBE_areaCode, "userDefField3", u"区号"_s},
                 {d->DBE_region, "CUSTOMREGION", u"县/区"_s},
                 {d->DBE_mobilenum, "mobileNo", u"手机"_s},
                 {d->DBE_province, "CustomProvince", u"省份"_s},
                 {d->DBE_tel, "ContactTel", u"联系电话"_s},
                 {d->DBE_company, "CustomCompany", u"单位名称"_s},
                 {d->DBE_address, "CompanyAddress", u"单位地址"_s},
                 {d->DBE_web, "customweb", u"主页"_s},
                 {d->DBE_qq, "userDefField1", u"QQ"_s},
                 {d->DBE_care, "MyField11", u"客户关注"_s}});
    // The two hidden controls get cells below the last visible row, r being 13 here, where they
    // take no space.
    g->addWidget(d->E_nodeId, r, 1);
    g->addWidget(d->DBCB_mobileType, r, 3);
    // The empty row below takes up spare height, so the fields stay together at the top instead of
    // spreading over the page.
    g->setRowStretch(r + 1, 1);
    // The control columns 1 and 3 share the spare width equally; the label columns stay as narrow
    // as their longest caption.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return page;
}

// Fills the empty page that buildUi put into the tab. It must run once per page: a widget that
// already has a layout does not accept a second one. Until it has run, the controls made here do
// not exist, which is why the birthday handlers call makeUpperPage first.
void TFEditPerson::buildOtherPage(QWidget* page)
{
    auto* g = new QGridLayout(page);
    d->DBE_wangwang = qv::ui::make<QLineEdit>(page, "DBE_wangwang");
    d->DBCB_trade = makeList(page, "DBCB_trade", {}, true);
    d->DBE_email = qv::ui::make<QLineEdit>(page, "DBE_email");
    d->DBE_email->setToolTip(u"多个邮箱请用分号分隔"_s);
    d->DBE_fax = qv::ui::make<QLineEdit>(page, "DBE_fax");
    d->DBE_personId = qv::ui::make<QLineEdit>(page, "DBE_personId");
    d->DBDE_birth = qv::ui::makeDateBox(page, "DBDE_birth", u"公历生日"_s);
    d->DBCB_birthAlarm = makeList(page, "DBCB_birthAlarm", {u"不提醒"_s, u"公历提醒"_s, u"农历提醒"_s}, false);
    d->DBSE_aheadDays = qv::ui::make<QSpinBox>(page, "DBSE_aheadDays");
    // The spin box's inner line edit is made read-only and not the spin box itself, because a
    // read-only QSpinBox would refuse its arrows as well.
    d->DBSE_aheadDays->setRange(0, 31);
    // changed by its arrows only
    if (auto* e = d->DBSE_aheadDays->findChild<QLineEdit*>())
        e->setReadOnly(true);
    d->DBE_homeAddress = qv::ui::make<QLineEdit>(page, "DBE_homeAddress");
    d->DBE_alarmDate = qv::ui::make<QLineEdit>(page, "DBE_alarmDate");
    d->DBE_lastSaleDate = qv::ui::make<QLineEdit>(page, "DBE_lastSaleDate");
    d->DBE_lastSmsDate = qv::ui::make<QLineEdit>(page, "DBE_lastSmsDate");
    d->DBE_lastTraceDate = qv::ui::make<QLineEdit>(page, "DBE_lastTraceDate");
    // These four dates are for display; read-only fields still let the user select and copy the
    // text.
    for (QLineEdit* e : {d->DBE_alarmDate, d->DBE_lastSaleDate, d->DBE_lastSmsDate, d->DBE_lastTraceDate})
        e->setReadOnly(true);
    d->DBCB_saleMan = makeList(page, "DBCB_saleMan", {}, true);
    // The button is kept in no control pointer, so code that wires it has to find it by its object
    // name; changing the name would cut that link. The same holds for BB_browse, BB_myDefSetup,
    // BB_charge and BB_cardLog.
    auto* saleMan = qv::ui::make<QPushButton>(page, "BB_saleMan", u"归属业务员"_s);
    d->DBDE_curDate = qv::ui::makeDateBox(page, "DBDE_curDate", u"客户登记日期"_s);

    // Reads as one phrase, 提前 [days] 天提醒. The stretch at the end keeps the three parts together at
    // the left.
    auto* ahead = new QWidget(page);
    auto* ah = new QHBoxLayout(ahead);
    ah->setContentsMargins(0, 0, 0, 0);
    ah->addWidget(qv::ui::make<QLabel>(ahead, "lblAhead", u"提前"_s));
    ah->addWidget(d->DBSE_aheadDays);
    ah->addWidget(qv::ui::make<QLabel>(ahead, "lblAheadDays", u"天提醒"_s));
    ah->addStretch(1);

    int r = 0;
    pair(g, r, 0, page, "lblWangwang", u"淘宝旺旺"_s, d->DBE_wangwang);
    pair(g, r++, 1, page, "lblTrade", u"行业类型"_s, d->DBCB_trade);
    pair(g, r, 0, page, "lblEmail", u"邮箱"_s, d->DBE_email);
    pair(g, r++, 1, page, "lblFax", u"传真"_s, d->DBE_fax);
    pair(g, r++, 0, page, "lblPersonId", u"身份证号"_s, d->DBE_personId);
    // buildBirthdayRow uses DBDE_birth, so the date box must have been created above. The row
    // takes span 3 because it holds the date, three lists and the button.
    pair(g, r++, 0, page, "lblBirth", u"公历生日"_s, buildBirthdayRow(page), 3);
    pair(g, r, 0, page, "lblBirthAlarm", u"生日提醒"_s, d->DBCB_birthAlarm);
    // Placed by hand in columns 2 and 3, where a second pair would be, so the days stand on the
    // same row as the reminder type they belong to.
    g->addWidget(ahead, r++, 2, 1, 2);
    pair(g, r++, 0, page, "lblHomeAddress", u"家庭住址"_s, d->DBE_homeAddress, 3);
    pair(g, r, 0, page, "lblAlarmDate", u"最近交流日期"_s, d->DBE_alarmDate);
    pair(g, r++, 1, page, "lblLastSaleDate", u"最后销售日期"_s, d->DBE_lastSaleDate);
    pair(g, r, 0, page, "lblLastSmsDate", u"最后短信日期"_s, d->DBE_lastSmsDate);
    pair(g, r++, 1, page, "lblLastTraceDate", u"最后跟踪日期"_s, d->DBE_lastTraceDate);
    pair(g, r, 0, page, "lblSaleMan", u"归属业务员"_s, withButton(page, d->DBCB_saleMan, saleMan));
    pair(g, r++, 1, page, "lblCurDate", u"客户登记日期"_s, d->DBDE_curDate);
    // Only the text fields and editable lists with a column are bound; the date boxes, the
    // reminder controls and the read-only dates are not in this list.
    bindColumns({{d->DBE_wangwang, "StrDef3", u"淘宝旺旺"_s},
                 {d->DBCB_trade, "CUSTOMNATION", u"行业类型"_s},
                 {d->DBE_email, "ContactEmail", u"邮箱"_s},
                 {d->DBE_fax, "contactFax", u"传真"_s},
                 {d->DBE_personId, "PersonId", u"身份证号"_s},
                 {d->DBE_homeAddress, "StrDef1", u"家庭住址"_s},
                 {d->DBCB_saleMan, "CustomWork", u"归属业务员"_s}});
    g->setRowStretch(r, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

void TFEditPerson::buildMemoPage(QWidget* page)
{
    auto* g = new QGridLayout(page);
    d->DBM_memo = qv::ui::make<qv::ui::TextBox>(page, "DBM_memo");
    d->DBE_photo = qv::ui::make<QLineEdit>(page, "DBE_photo");
    auto* browse = qv::ui::make<QPushButton>(page, "BB_browse", u"浏览"_s);
    // The caption and the length hint are stacked in a box of their own, with a stretch that holds
    // them at the top beside the tall memo field.
    auto* memoLabel = new QWidget(page);
    auto* ml = new QVBoxLayout(memoLabel);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(qv::ui::make<QLabel>(memoLabel, "lblMemo", u"客户备注"_s));
    ml->addWidget(qv::ui::make<QLabel>(memoLabel, "lblMemoMax", u"(2000字)"_s));
    ml->addStretch(1);
    g->addWidget(memoLabel, 0, 0);
    g->addWidget(d->DBM_memo, 0, 1);
    pair(g, 1, 0, page, "lblPhoto", u"照片文件"_s, withButton(page, d->DBE_photo, browse));
    // The memo is the one box bound with a length of its own, kMemoMaxLength, separate from the
    // limit of 4000 that the handler below applies.
    bindColumns({{d->DBM_memo, "CustomMemo", u"客户备注"_s, qv::customers::kMemoMaxLength},
                 {d->DBE_photo, "StrDef2", u"照片文件"_s}});
    // the memo takes at most 4000 characters
    connect(d->DBM_memo, &QPlainTextEdit::textChanged, this, [this] {
        // Runs on each change of the text, whether typed, pasted or set by code. The size counts
        // UTF-16 units, so a Chinese character in common use counts as one.
        const QString t = d->DBM_memo->toPlainText();
        if (t.size() > 4000) {
            QTextCursor c = d->DBM_memo->textCursor();
            // Read before the text is replaced, because setPlainText puts the cursor back at the
            // start.
            const int pos = c.position();
            // This fires textChanged again, but the nested call finds exactly 4000 characters and
            // does nothing, so it ends there. Pasting up to 4005 characters with the cursor at the
            // end cuts the last five and leaves the cursor at 4000.
            d->DBM_memo->setPlainText(t.left(4000));
            c.setPosition(std::min(pos, 4000));
            d->DBM_memo->setTextCursor(c);
        }
    });
}

// Makes nine numbered fields whose object names, labels and columns share one number: i = 0 gives
// DB_MyField1, lblMyField1 and column MyField1. Code that finds them by name or column relies on
// this match.
void TFEditPerson::buildMyFieldPage(QWidget* page)
{
    auto* g = new QGridLayout(page);
    for (int i = 0; i < 9; ++i) {
        // The names are held in local variables because make is given a bare pointer into them,
        // which has to stay valid during the call.
        const QByteArray edit = "DB_MyField" + QByteArray::number(i + 1);
        const QByteArray label = "lblMyField" + QByteArray::number(i + 1);
        d->DB_MyField[i] = qv::ui::make<QLineEdit>(page, edit.constData());
        // The numbered caption is a default; applyUserFields is what reads the captions and
        // visibility set for these fields.
        d->lblMyField[i] = pair(g, i, 0, page, label.constData(), u"自定义字段%1"_s.arg(i + 1), d->DB_MyField[i]);
        // Binds the caption the label has at this moment, which is the numbered default.
        qv::ui::bindColumn(d->DB_MyField[i], u"S_CustomInfo"_s, u"MyField%1"_s.arg(i + 1), d->lblMyField[i]->text());
    }
    auto* setup = qv::ui::make<QPushButton>(page, "BB_myDefSetup", u"自定义字段设置"_s);
    // Row 9 is the first one after the nine fields in rows 0 to 8; row 10 takes the spare height.
    // Adding a field means moving both.
    g->addWidget(setup, 9, 1, Qt::AlignLeft);
    g->setRowStretch(10, 1);
}

void TFEditPerson::buildMemberPage(QWidget* page)
{
    auto* g = new QGridLayout(page);
    d->DBDE_beginDate = qv::ui::makeDateBox(page, "DBDE_beginDate", u"服务期自"_s);
    d->DBDE_endDate = qv::ui::makeDateBox(page, "DBDE_endDate", u"服务期至"_s);
    d->lblEndPrompt = qv::ui::make<QLabel>(page, "lblEndPrompt");
    d->DBE_fee = qv::ui::make<QDoubleSpinBox>(page, "DBE_fee");
    // QDoubleSpinBox starts with a range of 0 to 99.99 and clips values to it, so without this a
    // fee of 1200 would be shown as 99.99. Negative amounts are allowed.
    d->DBE_fee->setRange(-1e12, 1e12);
    // The value is rounded to two decimals when it is set, so a finer amount does not survive
    // being shown here.
    d->DBE_fee->setDecimals(2);
    d->DBE_fee->setPrefix(u"￥"_s);
    d->DBE_fee->setGroupSeparatorShown(true);
    d->DBE_fee->setButtonSymbols(QAbstractSpinBox::NoButtons);
    d->DBE_customNo = qv::ui::make<QLineEdit>(page, "DBE_customNo");
    d->DBE_nowPoint = qv::ui::make<QLineEdit>(page, "DBE_nowPoint");
    d->DBE_totalPoint = qv::ui::make<QLineEdit>(page, "DBE_totalPoint");
    d->DBE_remainMoney = qv::ui::make<QLineEdit>(page, "DBE_remainMoney");
    // Points and balance are shown and not typed.
    for (QLineEdit* e : {d->DBE_nowPoint, d->DBE_totalPoint, d->DBE_remainMoney})
        e->setReadOnly(true);
    d->DBCB_priceType = makeList(page, "DBCB_priceType", {u"零售价"_s, u"批发价"_s, u"大客户价"_s}, false);
    d->DBCB_cardType = makeList(page, "DBCB_cardType", {u"无"_s, u"身份识别"_s, u"充值扣款"_s}, false);
    // the payment password is kept as a hash: the box never shows it, typing sets a
    // new one, the tick clears it
    d->DBE_cardPass = qv::ui::make<QLineEdit>(page, "DBE_cardPass");
    d->DBE_cardPass->setEchoMode(QLineEdit::Password);
    d->DBE_cardPass->setMaxLength(50);
    d->chkClearCardPass = qv::ui::make<QCheckBox>(page, "chkClearCardPass", u"清除密码"_s);
    d->lblCardPassState = qv::ui::make<QLabel>(page, "lblCardPassState");
    auto* charge = qv::ui::make<QPushButton>(page, "BB_charge", u"充值"_s);
    auto* cardLog = qv::ui::make<QPushButton>(page, "BB_cardLog", u"日志"_s);

    // Both ends of the service period share one row: the pair's label names the start, the label 至
    // between the boxes the end. The boxes were made on the page and move into this widget when
    // added.
    auto* service = new QWidget(page);
    auto* sh = new QHBoxLayout(service);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->addWidget(d->DBDE_beginDate, 1);
    sh->addWidget(qv::ui::make<QLabel>(service, "lblEndDate", u"至"_s));
    sh->addWidget(d->DBDE_endDate, 1);
    auto* pass = new QWidget(page);
    auto* ph = new QHBoxLayout(pass);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(d->DBE_cardPass, 1);
    ph->addWidget(d->chkClearCardPass);
    ph->addWidget(d->lblCardPassState);

    int r = 0;
    pair(g, r++, 0, page, "lblBeginDate", u"服务期自"_s, service, 3);
    // The prompt has no caption of its own, so it goes directly into the grid, under the dates and
    // across columns 1 to 3.
    g->addWidget(d->lblEndPrompt, r++, 1, 1, 3);
    pair(g, r, 0, page, "lblFee", u"服务费"_s, d->DBE_fee);
    pair(g, r++, 1, page, "lblCustomNo", u"客户编号"_s, d->DBE_customNo);
    bindColumns({{d->DBE_customNo, "CustomNo", u"客户编号"_s}});
    pair(g, r, 0, page, "lblNowPoint", u"目前积分"_s, d->DBE_nowPoint);
    pair(g, r++, 1, page, "lblTotalPoint", u"历史总积分"_s, d->DBE_totalPoint);
    pair(g, r, 0, page, "lblRemainMoney", u"目前金额"_s, withButton(page, d->DBE_remainMoney, charge));
    pair(g, r++, 1, page, "lblPriceType", u"销售价类型"_s, d->DBCB_priceType);
    pair(g, r, 0, page, "lblCardType", u"会员卡类型"_s, withButton(page, d->DBCB_cardType, cardLog));
    pair(g, r++, 1, page, "lblCardPass", u"扣款密码"_s, pass);
    g->setRowStretch(r, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

// Makes the buttons at the right, fixes the column's width and connects the buttons that act on
// the record itself. The remaining ones are only created and named here.
QWidget* TFEditPerson::buildButtonColumn()
{
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    d->BB_save = qv::ui::make<QPushButton>(box, "BB_save", u"保存(&S)"_s);
    d->BB_saveClose = qv::ui::make<QPushButton>(box, "BB_saveClose", u"保存并关闭(&E)"_s);
    d->BB_close = qv::ui::make<QPushButton>(box, "BB_close", u"关闭(&X)"_s);
    d->BB_append = qv::ui::make<QPushButton>(box, "BB_append", u"新增(&A)"_s);
    d->BB_sms = qv::ui::make<QPushButton>(box, "BB_sms", u"短信(&M)"_s);
    d->BB_sentSms = qv::ui::make<QPushButton>(box, "BB_sentSms", u"已发短信"_s);
    d->BB_recvSms = qv::ui::make<QPushButton>(box, "BB_recvSms", u"已收短信"_s);
    d->BB_saleAdd = qv::ui::make<QPushButton>(box, "BB_saleAdd", u"销售登记(F9)"_s);
    d->BB_saleList = qv::ui::make<QPushButton>(box, "BB_saleList", u"销售记录"_s);
    d->BB_telCount = qv::ui::make<QPushButton>(box, "BB_telCount", u"来去电次数"_s);
    d->BB_express = qv::ui::make<QPushButton>(box, "BB_express", u"打印快递单"_s);
    for (QPushButton* b : {d->BB_save, d->BB_saveClose, d->BB_close, d->BB_append, d->BB_sms, d->BB_sentSms, d->BB_recvSms, d->BB_saleAdd,
                           d->BB_saleList, d->BB_telCount, d->BB_express}) {
        // Push buttons in a QDialog are auto-default, so Enter pressed in a field could click one
        // of them; with this off, Enter does not save or close by accident.
        b->setAutoDefault(false);
        v->addWidget(b);
    }
    // The dial button sits on the basic page and is not in the list above, but needs the same, or
    // Enter in a field could start a call.
    d->BB_dial->setAutoDefault(false);
    v->addStretch(1);
    // the column is as wide as the captions with counts (shown after a save), so it
    // keeps its place when they come
    const QString caption = d->BB_saleList->text();
    // The long caption is set just to be measured: sizeHint follows the current text, font and
    // style. The real caption is put back before the window shows.
    d->BB_saleList->setText(u"销售记录(9999笔999999.00元)"_s);
    // setFixedWidth applies to the whole box, so the layout's left and right margins are added to
    // the button's width; without them the long caption would be squeezed.
    box->setFixedWidth(v->contentsMargins().left() + d->BB_saleList->sizeHint().width() + v->contentsMargins().right());
    d->BB_saleList->setText(caption);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditPerson::BB_saveClick);
    connect(d->BB_saveClose, &QPushButton::clicked, this, &TFEditPerson::BB_saveCloseClick);
    // Goes to the overridden reject, so the button takes the path by which QDialog itself is
    // dismissed.
    connect(d->BB_close, &QPushButton::clicked, this, &TFEditPerson::reject);
    // The bool result is for openers that prepare a new record; after a click there is nobody to
    // use it.
    connect(d->BB_append, &QPushButton::clicked, this, [this] { BB_appendClick(); });
    // Connected through the kit, so a directory chosen in the tree is heard however the choice was
    // made.
    qv::ui::onValueChanged(d->E_className, this, [this] { E_classNameChosen(); });
    return box;
}
