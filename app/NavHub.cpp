/*
 * Builds and runs the navigation area of the main window: a column of group buttons, a centre
 * panel with the functions of the selected group, a help pane under it and a side panel of links.
 * A function is known by its code, the group number times 100 plus its position, and that code
 * leads to its picture, its greying and its target. A click on a group button reaches groupClick,
 * which rebuilds the centre through ShowNavGroup and then greys what the user's rights forbid. A
 * click on a function or a side link reaches OpenNavItem, which asks targetOf what the code stands
 * for and carries it out.
 */
#include "NavHub.h"
#include "ProgramDb.h"

#include "Browser.h"

#include "Clock.h"
#include "Dashboard.h"
#include "IniFile.h"
#include "MainUnit.h"
#include "MySch.h"
#include "SearchPerson.h"
#include "UnitDM.h"
#include "UserSettings.h"
#include "WindowKit.h"
#include "FinanceOpenings.h"
#include "GoodsOpenings.h"
#include "SalesOpenings.h"
#include "SmsOpenings.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::nav {

namespace {


// Codes follow from the order of the captions: the third caption of group 4 becomes 4 * 100 + 3 =
// 403. Inserting a caption in the middle shifts the codes after it, which targetOf, disabledFor
// and kPictures all spell out as numbers.
NavGroup makeGroup(int number, const char* button, const QString& picture, const QString& help,
                   const QStringList& captions)
{
    NavGroup g;
    g.number = number;
    g.button = button;
    g.picture = picture;
    g.helpPage = help;
    int i = 0;
    for (const QString& c : captions)
        g.items.push_back({number * 100 + ++i, c});
    return g;
}

// The theme's pictures of the functions, by code.
struct Picture {
    // The code as makeGroup numbers it; iconName finds the row by it.
    int code;
    const char* icon;
};
// Only the theme's generic pictures (things, places, kinds of files and of
// programs), never another program's logo.
const Picture kPictures[] = {
    {101, "x-office-address-book"},    {102, "folder-image-people"},   {103, "folder-documents"},
    {104, "utilities-system-monitor"}, {105, "folder-network"},        {106, "phone"},
    {107, "preferences-desktop-user"}, {201, "stock_cell-phone"},      {202, "network-workgroup"},
    {203, "folder-mail"},              {204, "folder-publicshare"},    {205, "folder-download"},
    {206, "folder-templates"},         {207, "text-csv"},              {401, "package-x-generic"},
    {402, "folder-tar"},               {403, "accessories-calculator"}, {404, "x-office-spreadsheet"},
    {405, "x-office-presentation"},    {406, "text-x-generic"},        {407, "utilities-system-monitor"},
    {408, "user-bookmarks"},           {501, "folder-activities"},     {502, "accessories-calculator"},
    {503, "x-office-spreadsheet"},     {504, "x-office-calendar"},     {505, "accessories-safe"},
    {601, "applications-internet"},    {602, "printer"},               {603, "printer-network"},
    {604, "gnome-dev-printer"},        {605, "input-dialpad"},         {606, "office-calendar"},
    {607, "accessories-notes"},
};

} // namespace

// The list is built on the first call and then shared. A group's number is not its position (there
// is no group 3), so look a group up with group(). The order here is the order of the buttons and
// must match kGroupCaption.
const QList<NavGroup>& groups()
{
    static const QList<NavGroup> g{
        makeGroup(1, "imgbtncustom", u"system-users"_s, u"helpcustom.html"_s,
                  {u"客户资料维护"_s, u"客户资料查询"_s, u"交流记录查询"_s, u"客户类型统计"_s, u"按企业分类"_s,
                   u"来去电查询"_s, u"客户分类设置"_s}),
        makeGroup(2, "imgbtnsms", u"internet-mail"_s, u"helpsms.html"_s,
                  {u"单条发送短信"_s, u"按组群发短信"_s, u"已收短信"_s, u"已发短信"_s, u"下载短信息"_s, u"短信库"_s,
                   u"导入号码群发短信"_s}),
        makeGroup(4, "imgbtnjxc", u"applications-office"_s, u"helpjxc.html"_s,
                  {u"商品信息"_s, u"产品入库"_s, u"销售登记"_s, u"销售管理"_s, u"销售统计"_s, u"销售明细查询"_s,
                   u"利润分析"_s, u"供应商信息"_s}),
        makeGroup(5, "imgbtnpayout", u"accessories-calculator"_s, u"helppayout.html"_s,
                  {u"支出项目维护"_s, u"支出管理"_s, u"支出项目统计"_s, u"月份支出统计"_s, u"其它收入管理"_s}),
        makeGroup(6, "imgbtnother", u"preferences-system"_s, u"helpother.html"_s,
                  {u"网络客服辅助工具"_s, u"打印信封"_s, u"打印快递单"_s, u"打印支票"_s, u"电话手机来路查询"_s,
                   u"万年历"_s, u"日志记事本"_s}),
    };
    return g;
}

// The pointer leads into the static list of groups() and stays valid. A number without a group,
// such as 3, gives null, which callers have to test.
const NavGroup* group(int number)
{
    for (const NavGroup& g : groups())
        if (g.number == number)
            return &g;
    return nullptr;
}

// Only describes the target and opens nothing: the date and the number of sales come in as
// arguments, and the opening itself waits in t.open until OpenNavItem calls it. A code without a
// case returns the Target as it was constructed.
Target targetOf(int code, const QDate& today, qint64 totalSales)
{
    Target t;
    auto window = [&t]<class Open>(bool ownerMain, const Open& o) {
        t.kind = Kind::Window;
        t.window = QLatin1StringView(Open::window);
        t.ownerMain = ownerMain;
        // The opening description is copied into the function object, because the temporary built
        // in the switch is gone by the time the window is opened.
        t.open = [o](QWidget* owner) { openWindow(o, owner); };
    };
    // Every word other than today and week gives the month.
    auto period = [&today](const QString& which) {
        return which == u"today"_s  ? dashboard::todayPeriod(today)
               : which == u"week"_s ? dashboard::weekPeriod(today)
                                    : dashboard::monthPeriod(today);
    };
    switch (code) {
    case 101: window(false, OpenCustomerMaintenance{.caption = u"客户资料维护"_s}); break;
    case 102:
        window(false, OpenCustomerList{.bookFlag = false, .printCover = false});
        // Must come after window(), which sets Kind::Window. The kind of its own makes OpenNavItem
        // open the list itself, as it needs the result.
        t.kind = Kind::CustomList;
        break;
    case 103: window(false, OpenHistorySearch{.caption = u"查询客户交流记录"_s}); break;
    case 104: window(false, OpenCustomerStatistics{.stat = true}); break;
    case 105: window(false, OpenCompanyCustomers{}); break;
    case 106: {
        const dashboard::Period p = period(u"today"_s);
        window(true, OpenCallList{.period = u"today"_s, .first = p.first, .last = p.last});
        break;
    }
    case 107: window(false, OpenDirectoryManager{}); break;
    case 201: window(false, OpenSendOneSms{}); break;
    case 202: window(false, OpenGroupSend{}); break;
    case 203: window(false, OpenReceivedSms{}); break;
    case 204: window(false, OpenSentSms{}); break;
    case 205:
        // No opener is stored here: OpenNavItem opens this window itself, between holding and
        // releasing the reminders.
        t.kind = Kind::SmsDownload;
        t.window = QLatin1StringView(OpenSmsDownload::window);
        break;
    case 206: window(false, OpenSmsLibrary{}); break;
    case 207: window(false, OpenTxtSms{}); break;
    case 401: window(true, OpenGoodsLibrary{.showStockGroup = true, .search = true}); break;
    case 402: window(true, OpenBuyBillList{}); break;
    case 403: window(false, OpenSaleEntry{.caption = u"商品销售登记"_s}); break;
    case 404:
        // up to 10000 sales the list opens on all of them, beyond on this month
        if (totalSales < 10001) {
            window(true, OpenSaleList{});
        } else {
            // Reached from 10001 sales on; with exactly 10000 the branch above still opens the
            // list without dates.
            const dashboard::Period p = period(u"month"_s);
            window(true, OpenSaleList{.first = p.first, .last = p.last});
        }
        break;
    case 405: window(true, OpenSaleStatistics{}); break;
    case 406: window(true, OpenSaleDetail{.period = u"month"_s}); break;
    case 407: window(true, OpenGainStat{}); break;
    case 408: window(true, OpenProviderList{}); break;
    case 501: window(true, OpenPayoutItems{}); break;
    case 502: window(true, OpenPayoutList{}); break;
    case 503: window(true, OpenPayoutStat{}); break;
    case 504: window(true, OpenPayoutMonthStat{}); break;
    case 505: window(true, OpenIncomeList{}); break;
    case 601:
        window(false, OpenQuickChat{});
        t.modeless = true;
        break;
    case 602:
        t.kind = Kind::PrintCover;
        t.window = QLatin1StringView(OpenPrintCover::window);
        break;
    case 603: window(true, OpenPrintExpress{.selectCustom = true}); break;
    case 604: window(false, OpenPrintCheck{}); break;
    case 605: window(false, OpenNumberOrigin{}); break;
    case 606:
        window(false, OpenPerpetualCalendar{.date = today});
        t.modeless = true;
        break;
    case 607: window(true, OpenNotebook{}); break;
    // The codes from 701 on belong to no group in groups(); the links of the side panel lead to
    // them.
    case 701: window(false, OpenComSetup{.caption = u"通讯设置"_s}); break;
    // Only the page's name is given; OpenNavItem completes it with makerPage.
    case 704: t = {Kind::WebPage, {}, false, false, u"wifimobile.htm"_s}; break;
    case 705: t = {Kind::WebPage, {}, false, false, u"wxgh.htm"_s}; break;
    case 706: t = {Kind::WebPage, {}, false, false, u"exportexcel.htm"_s}; break;
    default: break;
    }
    return t;
}

// Turns the user's missing rights into function codes to grey. The callback answers true when a
// right is denied. Groups 1 and 6 have no case, so nothing is greyed in them.
Disabled disabledFor(int g, const std::function<bool(const QString&)>& forbidden)
{
    Disabled d;
    switch (g) {
    case 2: d.wholeGroup = forbidden(u"L5"_s); break;
    case 5: d.wholeGroup = forbidden(u"L16"_s); break;
    case 4:
        if (forbidden(u"L7"_s))
            d.codes.insert(402);
        if (forbidden(u"L15"_s)) {
            d.codes.insert(404);
            // The right to the sale list also governs the sale counters of the dashboard;
            // groupClick passes this on to the main window.
            d.saleCounters = true;
        }
        if (forbidden(u"L10"_s))
            d.codes.unite({405, 406, 407});
        if (forbidden(u"L13"_s))
            d.codes.insert(408);
        break;
    default: break;
    }
    // A forbidden group is spelled out into its items, so that the caller only has to walk the
    // codes: a denied L16 yields 501 to 505.
    if (d.wholeGroup)
        if (const NavGroup* ng = group(g))
            for (const NavItem& i : ng->items)
                d.codes.insert(i.code);
    return d;
}

// A code without a row gives an empty name, which themeFile turns into an empty path and
// themePixmap into a null pixmap.
QString iconName(int code)
{
    for (const Picture& p : kPictures)
        if (p.code == code)
            return QLatin1StringView(p.icon);
    return {};
}

QString iconTheme() { return u"Papirus"_s; }

// Returns the first match, folder by folder and within each in the order of kContexts, for example
// icons/Papirus/64x64/devices/phone.svg; an empty string when no folder has the picture.
QString themeFile(const QString& name)
{
    // Without this test an empty name would search every folder for a file called ".svg".
    if (name.isEmpty())
        return {};
    // never "apps": its pictures are other programs' logos
    static const char* const kContexts[] = {"devices", "places", "mimetypes", "categories"};
    // the theme folders: Qt's search path and the system's data folders (XDG_DATA_DIRS)
    QStringList roots = QIcon::themeSearchPaths();
    // A folder that is in both lists is merely searched twice; the search ends at the first hit.
    roots += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, u"icons"_s, QStandardPaths::LocateDirectory);
    for (const QString& root : roots) {
        for (const char* ctx : kContexts) {
            const QString file = root + u'/' + iconTheme() + u"/64x64/"_s + QLatin1StringView(ctx) + u'/' + name +
                                 u".svg"_s;
            if (QFile::exists(file))
                return file;
        }
    }
    return {};
}

// The pictures are vector drawings, so the files of the 64x64 folder also serve the 48 and 32
// pixel sizes asked for here.
QPixmap themePixmap(const QString& name, int size)
{
    const QString file = themeFile(name);
    return file.isEmpty() ? QPixmap() : QIcon(file).pixmap(QSize(size, size));
}

// Read from the settings at each call, with a default when the key is absent. The chat link
// therefore follows a changed setting, while the label lblQQ keeps the text it was built with.
QString supportAccount() { return userSettings()->value(u"Links/SupportQQ"_s, u"800000000"_s).toString(); }

QUrl supportChatLink()
{
    QUrl url(userSettings()->value(u"Links/ChatLink"_s, u"tencent://message/"_s).toString());
    QUrlQuery q;
    q.addQueryItem(u"uin"_s, supportAccount());
    q.addQueryItem(u"Site"_s, u"客户关系管理系统"_s);
    q.addQueryItem(u"Menu"_s, u"yes"_s);
    // Replaces whatever query the configured link already carries; only the three items above
    // remain.
    url.setQuery(q);
    return url;
}


bool openUrl(const QUrl& url)
{
    // Override cursors form a stack, so each one set needs its restore; the result is kept until
    // that is done.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = qv::openInBrowser(url);
    QApplication::restoreOverrideCursor();
    return ok;
}

// The folder and the file name are joined without a separator, so the folder must end in one.
// Section and key have to stay the same as in writeHideTip.
bool readHideTip(const QString& folder)
{
    return IniFile(folder + u"hidetip.ini"_s).readBool(u"tip"_s, u"hidetip"_s, false);
}

void writeHideTip(const QString& folder, bool hide)
{
    IniFile(folder + u"hidetip.ini"_s).writeBool(u"tip"_s, u"hidetip"_s, hide);
}

} // namespace qv::nav

// ---- myImage1 ----

void myImage1::enterEvent(QEnterEvent* e)
{
    QLabel::enterEvent(e);
    emit mouseEnter();
}

void myImage1::leaveEvent(QEvent* e)
{
    QLabel::leaveEvent(e);
    emit mouseLeave();
}

void myImage1::mousePressEvent(QMouseEvent* e)
{
    QLabel::mousePressEvent(e);
    // The press is reported apart from the click: a group button already takes its selected look
    // here, and its functions appear on the release.
    if (e->button() == Qt::LeftButton)
        emit mouseDown();
}

void myImage1::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // The position test lets the user drag off the label to cancel the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

// ---- TNavHub ----

namespace {

// The caption colour that hover puts back when the pointer leaves.
const QColor kOldColor = QColor(Qt::black);

// The hover picture: the picture on a light round back.
QPixmap enterPicture(const QPixmap& pm)
{
    // The same size as the normal picture, so that swapping the two in hover moves nothing.
    QPixmap out(pm.size());
    // A new pixmap holds undefined pixels until it is filled; the same goes for groupPicture.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(2, 85, 198, 40));
    p.drawEllipse(out.rect());
    // Drawn last, so that the round back lies behind the picture.
    p.drawPixmap(0, 0, pm);
    return out;
}

// The three pictures of a group button: normal, hover ("over"), selected ("click").
QPixmap groupPicture(const QString& icon, const QString& caption, const char* state)
{
    // The 48 pixel icon is centred by its left edge, (120 - 48) / 2 = 36, and ends at 8 + 48 = 56,
    // just above the caption's box, which starts at 60.
    QPixmap pm(120, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Wrapped so that the comparisons below compare the text and not the addresses of two
    // character pointers.
    const QByteArray s(state);
    if (s != "normal") {
        p.setPen(Qt::NoPen);
        // Selected is an opaque back with white text, hover the same colour at an alpha of 50 with
        // the text left blue.
        p.setBrush(s == "click" ? QColor(2, 85, 198) : QColor(2, 85, 198, 50));
        p.drawRoundedRect(QRectF(2, 2, 116, 92), 10, 10);
    }
    p.drawPixmap(36, 8, qv::nav::themePixmap(icon, 48));
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(10);
    p.setFont(f);
    p.setPen(s == "click" ? QColor(Qt::white) : QColor(2, 85, 198));
    p.drawText(QRectF(0, 60, 120, 30), Qt::AlignCenter, caption);
    return pm;
}

// Matched to groups() by position, not by group number: the third caption belongs to group 4. A
// new group needs its caption at the same place, or the constructor reads past the end.
const char* const kGroupCaption[] = {"客户管理", "短信管理", "进销存", "收支管理", "其它工具"};

} // namespace

// Builds the widgets but shows no group and does not read the stored tip setting; the centre stays
// empty until groupClick or ShowNavGroup runs. The hub is a child of the main window and is
// destroyed with it.
TNavHub::TNavHub(TFMainFrm* main, QFrame* left, QVBoxLayout* centre, QVBoxLayout* side) : QObject(main), m_main(main)
{
    // the group buttons
    auto* lv = qobject_cast<QVBoxLayout*>(left->layout());
    int n = 0;
    for (const qv::nav::NavGroup& g : qv::nav::groups()) {
        auto* b = qv::ui::make<myImage1>(left, g.button);
        m_groupButtons.insert(g.number, b);
        // Caption and group must be set before the first setGroupPicture, which draws from these
        // two properties.
        b->setProperty("caption", QString::fromUtf8(kGroupCaption[n++]));
        b->setProperty("group", g.number);
        b->setCursor(Qt::PointingHandCursor);
        b->setAlignment(Qt::AlignCenter);
        setGroupPicture(b, "normal");
        const int number = g.number;
        // A tag of 2 marks the selected button. Hover passes it by, or moving the pointer across
        // would wipe the selected picture.
        connect(b, &myImage1::mouseEnter, this, [this, b] {
            if (b->property("tag").toInt() != 2)
                setGroupPicture(b, "over");
        });
        connect(b, &myImage1::mouseLeave, this, [this, b] {
            if (b->property("tag").toInt() != 2)
                setGroupPicture(b, "normal");
        });
        connect(b, &myImage1::mouseDown, this, [this, b] { selectButton(b); });
        connect(b, &myImage1::clicked, this, [this, number] { groupClick(number); });
        if (lv)
            lv->addWidget(b, 0, Qt::AlignHCenter);
    }
    if (lv)
        lv->addStretch();

    // the centre panel and the help pane under it
    m_centre = qv::ui::make<QFrame>(nullptr, "PCenter");
    // Fits the grid of AddNavItem: four columns of 144 and two rows of 118 with margins, 624 by
    // 276. The largest group has eight functions, so two rows are enough; a ninth would start a
    // third.
    m_centre->setMinimumSize(4 * 144 + 48, 2 * 118 + 40);
    // A plain child widget does not paint its palette's window colour without this, and the white
    // would not show.
    m_centre->setAutoFillBackground(true);
    QPalette pal = m_centre->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_centre->setPalette(pal);
    centre->addWidget(m_centre, 1);
    EmbeddedWB1 = qv::ui::make<QTextBrowser>(nullptr, "EmbeddedWB1");
    EmbeddedWB1->setFixedHeight(97);
    EmbeddedWB1->setToolTip(u"上方空白区域右键菜单可以设置显示或者隐藏帮助内容"_s);
    // A click on a link must not make the pane navigate away from the group's help page.
    EmbeddedWB1->setOpenLinks(false);
    EmbeddedWB1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EmbeddedWB1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EmbeddedWB1->setFrameShape(QFrame::NoFrame);
    centre->addWidget(EmbeddedWB1);

    PM_ShowHelp = qv::ui::named(new QMenu(m_centre), "PM_ShowHelp");
    N_Helptip = qv::ui::action(PM_ShowHelp, "N_Helptip", u"隐藏下方小提示"_s, this, &TNavHub::ToggleHelpTip);
    m_centre->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position in the panel's own coordinates, while popup expects screen
    // coordinates.
    connect(m_centre, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PM_ShowHelp->popup(m_centre->mapToGlobal(p)); });

    // the side panel
    auto* title = qv::ui::make<QLabel>(nullptr, "lblSetup", u"相关设置"_s);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    side->addWidget(title);
    sideLink(side, "lblComSetup", u"通讯设置"_s, 701);
    sideLink(side, "lblManContact", u"客户分类设置"_s, 107);
    sideLink(side, "lblMobileSetup", u"手机设置方法"_s, 704);
    sideLink(side, "lblWxghSetup", u"无线座机设置方法"_s, 705);
    sideLink(side, "lblImportHelp", u"导入客户资料方法"_s, 706);
    side->addSpacing(16);
    auto* home = qv::ui::make<TClickLabel>(nullptr, "lblHomePage", u"官网："_s + qv::nav::makerSite());
    home->setToolTip(u"点击访问官方网站"_s + qv::nav::makerSite());
    home->setCursor(Qt::PointingHandCursor);
    home->setWordWrap(true);
    connect(home, &TClickLabel::clicked, this, [] { qv::nav::openUrl(QUrl(qv::nav::makerSite())); });
    side->addWidget(home);
    auto* chatPic = qv::ui::make<TClickLabel>(nullptr, "imgQQ");
    chatPic->setPixmap(qv::nav::themePixmap(u"applications-internet"_s, 32));
    chatPic->setToolTip(u"点击直接QQ交谈"_s);
    chatPic->setCursor(Qt::PointingHandCursor);
    auto* chat = qv::ui::make<TClickLabel>(nullptr, "lblQQ", u"在线客服"_s + qv::nav::supportAccount());
    chat->setToolTip(u"点击直接QQ交谈"_s);
    chat->setCursor(Qt::PointingHandCursor);
    chat->setWordWrap(true);
    // Picture and text act as one link, whose address is built at the moment of the click.
    for (TClickLabel* l : {chatPic, chat})
        connect(l, &TClickLabel::clicked, this, [] { qv::nav::openUrl(qv::nav::supportChatLink()); });
    auto* chatRow = new QHBoxLayout;
    chatRow->addWidget(chatPic);
    chatRow->addWidget(chat, 1);
    side->addLayout(chatRow);
    auto* web = qv::ui::make<QLabel>(nullptr, "imgWeb");
    web->setPixmap(qv::nav::themePixmap(u"internet-web-browser"_s, 32));
    web->setToolTip(u"点击直接访问网站"_s);
    side->addWidget(web);
    side->addStretch();

    // the application's message filter of the help browser
    if (qApp)
        qApp->installEventFilter(this);
}

// A side link is a function in another dress: it carries a code and opens it through OpenNavItem
// like an item of the centre. Code 107 is reachable both ways.
void TNavHub::sideLink(QVBoxLayout* side, const char* name, const QString& caption, int code)
{
    auto* l = qv::ui::make<TClickLabel>(nullptr, name, caption);
    l->setProperty("tag", code);
    l->setCursor(Qt::PointingHandCursor);
    l->setProperty("hoverColor", FMainColor());
    connect(l, &TClickLabel::clicked, this, [this, code] { OpenNavItem(code); });
    side->addWidget(l);
}

// Null for a number that has no button.
myImage1* TNavHub::groupButton(int g) const { return m_groupButtons.value(g).data(); }

// Redraws the whole picture from the button's properties. An unknown group has no icon name, so
// only the caption is drawn.
void TNavHub::setGroupPicture(myImage1* b, const char* state)
{
    const qv::nav::NavGroup* g = qv::nav::group(b->property("group").toInt());
    b->setPixmap(groupPicture(g ? g->picture : QString(), b->property("caption").toString(), state));
}

// Keeps the rule that at most one button carries tag 2, which is why the search may stop at the
// first one found. When b is already selected it is reset and selected again.
void TNavHub::selectButton(myImage1* b)
{
    for (const qv::nav::NavGroup& g : qv::nav::groups()) {
        myImage1* other = groupButton(g.number);
        if (other && other->property("tag").toInt() == 2) {
            other->setProperty("tag", 0);
            setGroupPicture(other, "normal");
            break;
        }
    }
    b->setProperty("tag", 2);
    setGroupPicture(b, "click");
}

void TNavHub::groupClick(int g)
{
    // After a mouse click the press has already selected the button; this covers calls that come
    // without a press.
    if (myImage1* b = groupButton(g); b && b->property("tag").toInt() != 2)
        selectButton(b);
    ShowNavGroup(g);
    auto forbidden = [](const QString& l) { return DM_ADOConn && DM_ADOConn->getRightByL(l); };
    const qv::nav::Disabled d = qv::nav::disabledFor(g, forbidden);
    // Must follow ShowNavGroup, which creates every item anew and enabled; greying before it would
    // be lost.
    for (int code : d.codes)
        disableItem(code);
    // Only greys the counters; a group without this restriction leaves them as they are.
    if (d.saleCounters)
        m_main->enableSaleCounters(false);
}

void TNavHub::ShowNavGroup(int g)
{
    // Set first, because showHelpPage below takes the page from it.
    m_selected = g;
    // Only the picture and caption labels directly on the panel are removed; its context menu
    // stays.
    const QList<myImage1*> children = m_centre->findChildren<myImage1*>(Qt::FindDirectChildrenOnly);
    // Deleted at once and not later: showing the same group again creates labels with the same
    // object names, and hover and disableItem would otherwise find the old ones.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        delete *it;
    if (const qv::nav::NavGroup* ng = qv::nav::group(g)) {
        int i = 0;
        // Counts from 1 as makeGroup does, so that base plus position equals the item's code.
        for (const qv::nav::NavItem& item : ng->items)
            AddNavItem(100 * g, ++i, item.caption);
    }
    // While the pane is hidden no page is loaded; ToggleHelpTip loads it when the pane comes back.
    if (!FHideHelpTip)
        showHelpPage();
}

// Places one function in the grid as a picture with a caption below. Position 6 of group 1 has
// code 106, column 5 % 4 = 1 and row 5 / 4 = 1, so its picture stands at x = 144 + 48 = 192 and y
// = 118 + 32 = 150.
void TNavHub::AddNavItem(int base, int i, const QString& caption)
{
    const int code = base + i;
    const int column = (i - 1) % 4;
    const int row = (i - 1) / 4; // four functions a row
    const int width = 144;
    const QString key = QString::number(code);

    auto* pic = new myImage1(m_centre);
    // The names, "a106" and "a106caption" for code 106, are how hover and disableItem find the
    // pair again.
    pic->setObjectName(u"a"_s + key);
    pic->tag = code;
    pic->setGeometry(column * width + 48, row * 118 + 32, 64, 64);
    pic->setCursor(Qt::PointingHandCursor);
    const QPixmap normal = qv::nav::themePixmap(qv::nav::iconName(code), 64);
    pic->setPixmap(normal);
    // Both pictures are kept on the label, so that hover can swap them without reading the file
    // again.
    pic->setProperty("normal", normal);
    pic->setProperty("enter", enterPicture(normal));

    auto* lbl = new myImage1(m_centre);
    lbl->setObjectName(u"a"_s + key + u"caption"_s);
    lbl->tag = code;
    lbl->setText(caption);
    QFont f(u"宋体"_s, 11);
    f.setBold(true);
    lbl->setFont(f);
    // The label is in no layout and needs its final size now: the move below uses half its width
    // to centre it on the picture, whose middle lies 48 + 32 from the column's edge.
    lbl->adjustSize();
    // centred under the picture
    lbl->move(column * width + 48 + 32 - lbl->width() / 2, row * 118 + 102);
    lbl->setCursor(Qt::PointingHandCursor);

    // Either half of the pair lights up both, since both report the same code.
    for (myImage1* w : {pic, lbl}) {
        connect(w, &myImage1::mouseEnter, this, [this, code] { hover(code, true); });
        connect(w, &myImage1::mouseLeave, this, [this, code] { hover(code, false); });
        connect(w, &myImage1::clicked, this, [this, w] {
            if (w->tag != 0)
                OpenNavItem(w->tag);
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        w->show();
    }
}

// Works on the pair by name, so a code that is not on the panel does nothing. Greyed labels are
// skipped and keep their normal look.
void TNavHub::hover(int code, bool on)
{
    const QString key = u"a"_s + QString::number(code);
    auto* pic = m_centre->findChild<myImage1*>(key);
    auto* lbl = m_centre->findChild<myImage1*>(key + u"caption"_s);
    if (pic && pic->isEnabled())
        pic->setPixmap(pic->property(on ? "enter" : "normal").value<QPixmap>());
    if (lbl && lbl->isEnabled()) {
        QPalette p = lbl->palette();
        p.setColor(QPalette::WindowText, on ? FMainColor() : kOldColor);
        lbl->setPalette(p);
    }
}

void TNavHub::disableItem(int code)
{
    const QString key = u"a"_s + QString::number(code);
    for (const QString& n : {key, key + u"caption"_s}) {
        if (auto* w = m_centre->findChild<myImage1*>(n)) {
            // no hover and no click any more
            disconnect(w, nullptr, this, nullptr);
            w->setEnabled(false);
        }
    }
    // With the signals disconnected, no leave would ever restore the picture; one greyed under the
    // pointer would keep its round back.
    if (auto* pic = m_centre->findChild<myImage1*>(key))
        pic->setPixmap(pic->property("normal").value<QPixmap>());
}

void TNavHub::OpenNavItem(int code)
{
    // Date and sale total are taken at the moment of the click, so the periods and the limit for
    // the sale list are those of now, not of when the group was shown.
    const qv::nav::Target t = qv::nav::targetOf(code, qv::Clock::today(), m_main->FTotalSaleNum);
    QWidget* owner = t.ownerMain ? m_main : nullptr;
    switch (t.kind) {
    case qv::nav::Kind::None: return;
    case qv::nav::Kind::WebPage: qv::nav::openUrl(qv::nav::makerPage(t.page)); return;
    case qv::nav::Kind::PrintCover: m_main->NowPrintCover(); return;
    case qv::nav::Kind::CustomList:
        TFSearchPerson::setGroupEmailFlag(false);
        // Opened here and not through t.open, because the result tells whether envelopes were
        // queued; if so, the cover printing follows.
        if (qv::openWindow(qv::OpenCustomerList{.bookFlag = false, .printCover = false}, owner).envelopesQueued)
            m_main->NowPrintCover();
        return;
    case qv::nav::Kind::SmsDownload: {
        // reminders wait while the download runs; the download window sets the
        // chosen phone type (-1: none) into "result". They are released in every case:
        // after a download with the first phone type (the WLAN phone) they would
        // otherwise stay held until the program ends.
        if (FMySch)
            FMySch->setDealing(true);
        const int chosen = qv::openWindow(qv::OpenSmsDownload{}, nullptr);
        // The first phone type (0) and no choice (-1) skip the list of received messages. The
        // reminders are released only after this call has returned.
        if (chosen >= 1)
            qv::openWindow(qv::OpenReceivedSms{.caption = u"查询接收到的短信"_s}, nullptr);
        if (FMySch)
            FMySch->setDealing(false);
        return;
    }
    case qv::nav::Kind::Window:
        // This test and the one after the opening must name the same code, or the wait cursor is
        // set without being restored.
        if (code == 606)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        t.open(owner);
        if (code == 606)
            QApplication::restoreOverrideCursor();
        return;
    }
}

void TNavHub::showHelpPage()
{
    // blank first; a missing page leaves it blank
    EmbeddedWB1->setHtml(QString());
    const qv::nav::NavGroup* g = qv::nav::group(m_selected);
    // Before any group has been shown there may be no page to look up; the pane then stays blank.
    if (!g)
        return;
    QFile file(m_main->getApplicationPath() + g->helpPage);
    if (file.open(QIODevice::ReadOnly))
        EmbeddedWB1->setHtml(QString::fromUtf8(file.readAll()));
}

// Brings the stored choice to the menu and the pane but loads no page; the next ShowNavGroup does
// that. The menu text names what a click will do, not the present state.
void TNavHub::readTipIni()
{
    FHideHelpTip = qv::nav::readHideTip(m_main->getApplicationPath());
    N_Helptip->setText(FHideHelpTip ? u"显示下方小提示"_s : u"隐藏下方小提示"_s);
    EmbeddedWB1->setVisible(!FHideHelpTip);
}

void TNavHub::ToggleHelpTip()
{
    FHideHelpTip = !FHideHelpTip;
    if (!FHideHelpTip) {
        EmbeddedWB1->setFixedHeight(97);
        N_Helptip->setText(u"隐藏下方小提示"_s);
        EmbeddedWB1->setVisible(true);
        // Needed because hiding emptied the pane, and the group may have changed since without a
        // page being loaded.
        showHelpPage();
    } else {
        N_Helptip->setText(u"显示下方小提示"_s);
        EmbeddedWB1->setVisible(false);
        EmbeddedWB1->setHtml(QString());
        EmbeddedWB1->setFixedHeight(1);
    }
    // Saved at every toggle, under the same path that readTipIni reads.
    qv::nav::writeHideTip(m_main->getApplicationPath(), FHideHelpTip);
}

// Installed on the application, so it sees the events of its other objects too, not just the
// hub's; returning true keeps an event from its receiver.
bool TNavHub::eventFilter(QObject* watched, QEvent* e)
{
    return AppMessageFilter(watched, e, EmbeddedWB1);
}

// Swallows right clicks and context menu requests inside the help pane, which keeps the text
// browser's own menu from opening. Everything else passes.
bool TNavHub::AppMessageFilter(QObject* receiver, QEvent* e, QWidget* browser)
{
    if (!browser)
        return false;
    const QEvent::Type t = e->type();
    // The type tests must stand before the cast: only for these three types is the event a
    // QMouseEvent. ContextMenu is tested as well, since the keyboard can ask for a menu too.
    const bool right =
        ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick) &&
         static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) ||
        t == QEvent::ContextMenu;
    if (!right)
        return false;
    // Receivers that are not widgets give null here and their events pass. The ancestor test is
    // needed because a text browser gets its mouse events through its viewport, a child widget.
    auto* w = qobject_cast<QWidget*>(receiver);
    return w && (w == browser || browser->isAncestorOf(w));
}
