// Another program's window for the number grab on an X server: a text in an editor,
// part of it selected, made the active window (_NET_ACTIVE_WINDOW, as a window
// manager would) with the keyboard focus. Prints "ready" once it is.
//   grab_target TITLE TEXT [SELECTION_START SELECTION_LENGTH]
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QPlainTextEdit edit;
    edit.setWindowTitle(args.at(1));
    edit.setPlainText(args.at(2));
    edit.setGeometry(0, 0, 320, 240);
    if (args.size() >= 5) {
        QTextCursor c = edit.textCursor();
        c.setPosition(args.at(3).toInt());
        c.setPosition(args.at(3).toInt() + args.at(4).toInt(), QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
    }
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QTimer::singleShot(200, [&edit] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const char* name = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const auto id = static_cast<xcb_window_t>(edit.winId());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, a->atom, XCB_ATOM_WINDOW, 32, 1, &id);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
        xcb_warp_pointer(c, XCB_NONE, id, 0, 0, 0, 0, 100, 100);
        std::free(a);
        xcb_flush(c);
        xcb_disconnect(c);
        QTimer::singleShot(100, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    });
    return app.exec();
}
