// The batch dialer opened from the customer list, in a program of its own on an X
// server with a window manager: 客户资料查询 (modal), 全选, 自动连续拨打电话. Prints as
// JSON, once the dialer is up or after 20 s: the class of the application's active
// window, whether the X server's active window (_NET_ACTIVE_WINDOW) and its topmost
// client (_NET_CLIENT_LIST_STACKING) are the dialer, the dialer's status line and
// the boxes shown on the way. The program folder ($QUORVIA_HOME) holds the template
// database; the driver adds five customers with mobile numbers.
//   autodial_x_driver [--shot PNG]
#include "Application.h"
#include "AutoDial.h"
#include "CustomerOpeners.h"
#include "Db.h"
#include "MsgBox.h"
#include "Openings.h"
#include "SearchPerson.h"
#include "TelephonyOpeners.h"
#include "UnitDM.h"
#include "WindowOpeners.h"
#include "WindowSeats.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A window property of the root window: its 32-bit values.
std::vector<quint32> rootProperty(const char* name)
{
    std::vector<quint32> out;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return out;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    if (a) {
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, a->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        if (p) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(p));
            out.assign(v, v + xcb_get_property_value_length(p) / 4);
            free(p);
        }
        free(a);
    }
    xcb_disconnect(c);
    return out;
}

// True when the X window x is the widget's (the window manager names client windows,
// as Qt's winId is).
bool isWindow(quint32 x, const QWidget* w) { return w && x == quint32(w->winId()); }

} // namespace

int main(int argc, char** argv)
{
    qv::Application app(argc, argv); // the program's own: its record of the windows shown
    TDM_ADOConn dm;
    if (!dm.create()) {
        std::fprintf(stderr, "%s\n", qPrintable(dm.lastError()));
        return 3;
    }
    const QSqlDatabase db = dm.ADOConn();
    qv::db::run(db, QStringLiteral("insert into S_ClassType (prentId, nodeName) values (0, '客户')"));
    for (int k = 1; k <= 5; ++k)
        qv::db::run(db,
                    QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, mobileNo, MyInt2) "
                                   "values ((select min(ClassId) from S_ClassType), ?, ?, 0)"),
                    {QStringLiteral("客户%1").arg(k), QStringLiteral("1380000000%1").arg(k)});
    qv::customers::registerCustomerOpeners();
    qv::tel::registerTelephonyOpeners();

    QString shot;
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QStringLiteral("--shot"))
        shot = args.at(2);
    QJsonArray boxes;
    qv::setMessageBoxResponder([&boxes](const qv::MessageBoxCall& c) {
        boxes.append(c.text);
        return c.buttons == qv::MbButtons::YesNo ? qv::MbResult::No : qv::MbResult::Ok;
    });

    QJsonObject out;
    QElapsedTimer clock;
    clock.start();
    QPointer<TFSearchPerson> list; // once it is up and in front
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!list) {
            // the list is up and in front: all its rows chosen, the batch dial started
            auto* shown = qobject_cast<TFSearchPerson*>(QApplication::activeModalWidget());
            if (!shown || !shown->isVisible() || !shown->isActiveWindow()) {
                if (clock.elapsed() > 20000)
                    QApplication::exit(4);
                return;
            }
            list = shown;
            list->BQueryClick();
            list->findChild<QPushButton*>(QStringLiteral("BSelectAll"))->click();
            list->updateMenu();
            list->findChild<QAction*>(QStringLiteral("N_autoDial"))->trigger();
            clock.restart(); // the dialer's 20 s from here
            return;
        }
        QWidget* dialer = qv::seats::batchDialer().window();
        const std::vector<quint32> active = rootProperty("_NET_ACTIVE_WINDOW");
        const std::vector<quint32> stacking = rootProperty("_NET_CLIENT_LIST_STACKING");
        const bool xActive = !active.empty() && isWindow(active.front(), dialer);
        const bool xTop = !stacking.empty() && isWindow(stacking.back(), dialer);
        const bool appActive = dialer && QApplication::activeWindow() == dialer;
        // a loaded machine maps and activates late: the state is taken once all agree,
        // or as it is after 20 s
        if (!(xActive && xTop && appActive) && clock.elapsed() < 20000)
            return;
        poll.stop();
        if (!shot.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        QWidget* a = QApplication::activeWindow();
        out = {{QStringLiteral("active"), a ? QString::fromLatin1(a->metaObject()->className()) : QString()},
               {QStringLiteral("xActiveIsDialer"), xActive},
               {QStringLiteral("xTopIsDialer"), xTop},
               {QStringLiteral("dialerVisible"), dialer && dialer->isVisible()},
               {QStringLiteral("status"),
                dialer ? dialer->findChild<QLabel*>(QStringLiteral("lblStatus"))->text() : QString()},
               {QStringLiteral("boxes"), boxes}};
        if (dialer)
            dialer->close();
        if (list)
            list->reject();
    });
    poll.start();
    qv::openWindow(qv::OpenCustomerList{});
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return out.isEmpty() ? 5 : 0;
}
