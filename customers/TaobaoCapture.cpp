#include "TaobaoCapture.h"

#include "CustomerPlaces.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "EditPerson.h"
#include "KeySender.h"
#include "MainFrameHooks.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowOpeners.h"
#include "WindowSeats.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

std::function<void(int)>& pauseHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// serve the events (the other program answers the keys meanwhile), then wait
void serveAndWait(int ms)
{
    QCoreApplication::processEvents();
    if (pauseHook()) {
        pauseHook()(ms);
        return;
    }
    QThread::msleep(static_cast<unsigned long>(ms));
    QCoreApplication::processEvents();
}

// The copy reaches the clipboard once the browser has read the keys and taken the
// clipboard over, which on X11 comes asynchronously: a big page in a busy browser
// needs longer than the fixed 100 ms, so the clipboard is looked at every 20 ms for
// up to about a second.
QString copiedText(QClipboard* clip)
{
    serveAndWait(100);
    QString text = clip->text();
    for (int i = 0; text.isEmpty() && i < 50; ++i) {
        serveAndWait(20);
        text = clip->text();
    }
    return text;
}

// The note on keys that cannot be sent goes to the main window's status bar, once
// for each main window.
void noticeOnce()
{
    static QPointer<QWidget> told;
    QWidget* main = qv::seats::mainWindow().window();
    if (!main || main == told)
        return;
    told = main;
    qv::mainframe::showStatusNotice(noKeySenderNotice(), 30000);
}

// The directory a new buyer of the seller tool goes to: the default of nodeid.ini
// when it names a directory of the tree, else none.
int defaultDirectory(const QSqlDatabase& db)
{
    if (!DM_ADOConn)
        return -1;
    const int id = readDefaultNode(DM_ADOConn->getApplicationPath() + u"nodeid.ini"_s);
    if (id < 0)
        return -1;
    return directoryName(db, id) ? id : -1;
}

// What the editor of a new buyer gets.
struct Handover {
    QString name, mobile, tel, city, province, region, postCode, address, email, wangwang;
    bool appendTaobao = true;   // through AppendTaobaoData, else the seller tool's presets
    bool fillFromMobile = false; // the place of the mobile number filled in
};

Handover handoverOf(const PageValues& v)
{
    Handover b;
    b.name = v.receiver;
    switch (v.kind) {
    case PageKind::TaobaoSource:
    case PageKind::TaobaoShown:
        if (v.party == PageParty::Seller) {
            b.name = v.trueName;
            b.wangwang = v.wangwang;
            b.email = v.email;
            b.province = v.province;
            b.city = v.city;
            b.tel = v.tel;
            break;
        }
        b = {v.receiver, v.mobile, v.tel, v.city, v.province, v.county, v.postCode, v.address, v.email, v.wangwang};
        break;
    case PageKind::Jinhe:
        b = {v.receiver, v.mobile, v.tel, v.city, v.province, v.county, QString(), v.address, QString(), QString()};
        break;
    case PageKind::Aiyong:
        b.mobile = v.mobile;
        b.tel = v.tel;
        b.address = v.address;
        b.appendTaobao = false;
        b.fillFromMobile = true;
        break;
    case PageKind::Pinduoduo:
        b.mobile = v.mobile;
        b.address = v.address;
        b.fillFromMobile = true;
        break;
    case PageKind::None: break;
    }
    return b;
}

// The customer editor on a new buyer, modal, "新增" hidden (the editor of this
// subsystem, opened as its opener opens it).
void openNewBuyer(QWidget* parent, const QSqlDatabase& db, const Handover& b)
{
    QPointer<TFEditPerson> w = new TFEditPerson(parent);
    FEditPerson = w;
    if (b.appendTaobao) {
        w->AppendTaobaoData(b.name, b.mobile, b.tel, b.city, b.province, b.region, b.postCode, b.address, b.email,
                            b.wangwang);
        w->hideAppend();
    } else {
        w->setDirectory(defaultDirectory(db));
        w->startNewRecord();
        if (!b.mobile.isEmpty()) {
            w->setFieldValue(u"MobileNo"_s, b.mobile);
            w->setMobileChanged();
        } else if (!b.tel.isEmpty()) {
            w->setFieldValue(u"ContactTel"_s, b.tel);
            w->setTelChanged();
        }
        w->setFieldValue(u"CompanyAddress"_s, b.address);
        w->setFieldValue(u"CustomName"_s, b.name);
    }
    if (b.fillFromMobile && !b.mobile.isEmpty())
        w->Mobile2City(b.mobile);
    w->exec();
}

} // namespace

void setCapturePause(std::function<void(int ms)> pause) { pauseHook() = std::move(pause); }

QString noKeySenderNotice()
{
    return u"本桌面不能向其它程序发送按键：请先在网页中全选并复制订单页，再按 Ctrl+F2。"_s;
}

CopiedPage copyForegroundPage(qv::desktop::KeySender& keys)
{
    CopiedPage p;
    QClipboard* clip = QGuiApplication::clipboard();
    if (!keys.canSend()) {
        // nothing can be simulated: the page is what the user copied, left as it is
        noticeOnce();
        p.text = clip->text();
        return p;
    }
    if (!keys.foreground()) {
        p.noWindow = true;
        return p;
    }
    p.simulated = true;
    clip->clear();
    serveAndWait(10);
    keys.clickAtPointer();
    serveAndWait(100);
    keys.sendCtrlKey('A');
    serveAndWait(100);
    keys.sendCtrlKey('C');
    p.text = copiedText(clip);
    // the clicks drop the selection
    keys.clickAtPointer();
    serveAndWait(10);
    keys.clickAtPointer();
    serveAndWait(10);
    clip->clear();
    serveAndWait(10);
    return p;
}

void captureFromText(QWidget* parent, const QString& text)
{
    const PageKind kind = pageKindOf(text);
    if (kind == PageKind::None)
        return;
    const QSqlDatabase db = qv::programDb();
    CapturePlan plan;
    try {
        plan = planCapture(db, readPage(text, kind));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, parent, u"无法查找该买家。"_s, e);
        return;
    }
    if (plan.flow == CapturePlan::Flow::Nothing)
        return;
    if (plan.restoreMain) {
        qv::mainframe::showFromTray();
        QCoreApplication::processEvents();
    }
    switch (plan.flow) {
    case CapturePlan::Flow::Nothing: return;
    case CapturePlan::Flow::Message: qv::messageBox(parent, plan.message, u"提示"_s, plan.icon); return;
    case CapturePlan::Flow::Existing:
        qv::messageBox(parent, plan.message, u"提示"_s, plan.icon);
        qv::openWindow(OpenCustomerEditor{.customId = plan.customId}, parent);
        return;
    case CapturePlan::Flow::AskNew: break;
    }
    if (plan.askTrueName && !qv::askYesNo(trueNameQuestion(), parent)) {
        plan.values.wangwang.clear();
        plan.values.email.clear();
    }
    if (!qv::askYesNo(captureQuestion(plan), parent))
        return;
    openNewBuyer(parent, db, handoverOf(plan.values));
}

void grabBuyerData(QWidget* parent)
{
    const CopiedPage p = copyForegroundPage(qv::desktop::keySender());
    if (p.noWindow) {
        qv::showMessage(u"操作有误"_s, parent);
        return;
    }
    captureFromText(parent, p.text);
}

} // namespace qv::customers
