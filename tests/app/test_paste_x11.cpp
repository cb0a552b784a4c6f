// Pastes of an empty clipboard on a real X server with a window manager (Xvfb and
// openbox), with real keys and clicks (xdotool), into the program's text boxes: the
// pick-list editor, the SMS template and SMS memos, the chat window, the contact-record
// editor, single-line boxes, a spin box, an editable combo box and a grid cell's editor.
// The clipboard is emptied as the number grab empties it (the program's own clear), and
// the selection too; each paste way (Ctrl+V, Shift+Insert, a middle click, the paste
// entry of the box's context menu, emptied while the menu is open) must leave the
// program running and the box holding what it held, its selection included.
// Each test runs in a child process on its own server (PasteOnX, label realx).
#include "DatabaseTest.h"
#include "EditHis.h"
#include "EditSmsLib.h"
#include "GroupSend.h"
#include "HowSendList.h"
#include "LineGrid.h"
#include "MySch.h"
#include "Openers.h"
#include "QuickChat.h"
#include "SendOneSms.h"
#include "XServer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>
#include <functional>

using namespace Qt::StringLiterals;
using qvtest::pumpUntil;

namespace {

// ---- the X side: another client's keys and clicks ----

bool pasteXdo(const QStringList& args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(u"xdotool"_s), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A click of the button (1 left, 2 middle, 3 right) at a point of a widget.
bool pasteClickAt(const QWidget* w, QPoint at, int button)
{
    const QPoint p = w->mapTo(w->window(), at);
    return pasteXdo({u"mousemove"_s, u"--window"_s, QString::number(quint64(w->window()->winId())),
                     QString::number(p.x()), QString::number(p.y()), u"click"_s, QString::number(button)});
}

bool pasteKey(const QString& key) { return pasteXdo({u"key"_s, key}); }

quint64 pasteActiveWindow()
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(u"xdotool"_s), {u"getactivewindow"_s});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return 0;
    return p.readAllStandardOutput().trimmed().toULongLong();
}

bool pasteShownOnX(const QWidget* w)
{
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

// The F12 key, pressed after a gesture and seen by the program once every event the
// server sent before it has been handled: the server keeps the order of its events.
class PasteMarker : public QObject {
public:
    PasteMarker() { qApp->installEventFilter(this); }
    ~PasteMarker() override { qApp->removeEventFilter(this); }
    // Presses F12 and waits until the program has taken it.
    bool roundTrip()
    {
        const int before = m_seen;
        return pasteKey(u"F12"_s) && pumpUntil([&] { return m_seen > before; });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F12
            && !static_cast<QKeyEvent*>(e)->isAutoRepeat())
            ++m_seen;
        return false;
    }

private:
    int m_seen = 0;
};

// What a box shows, whatever its kind.
QString pasteBoxText(const QWidget* box)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box))
        return plain->toPlainText();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(box))
        return spin->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(box))
        return combo->currentText();
    return u"<unknown box>"_s;
}

// Fills the box (a spin box keeps its number) and selects all of it, as the clerk's
// selection a paste would replace.
void pasteFillAndSelect(QWidget* box)
{
    const QString text = u"原有内容 13900000001"_s;
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setText(text);
        line->selectAll();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        plain->setPlainText(text);
        plain->selectAll();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(box)) {
        spin->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(box)) {
        combo->lineEdit()->setText(text);
        combo->lineEdit()->selectAll();
    }
}

// The paste entry of a context menu: Qt's own in a box's menu, the program's "粘贴".
QAction* pasteEntry(QMenu* menu)
{
    const QString key = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* a : menu->actions())
        if (a->objectName() == u"edit-paste"_s || a->objectName() == u"N_paste"_s
            || a->text().section(u'\t', 1) == key)
            return a;
    return nullptr;
}

// Runs the DISABLED_ test of this program named in a child process on its own X server
// with openbox, when real X tests are asked for (QUORVIA_REAL_X_TESTS=1).
void runPasteTestOnX(const char* test)
{
    if (qEnvironmentVariable("QUORVIA_REAL_X_TESTS") != u"1"_s)
        GTEST_SKIP() << "real X tests run with QUORVIA_REAL_X_TESTS=1";
    for (const char* tool : {"xdotool", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed here";
    qvtest::XServer x("1280x900x24");
    if (x.display().isEmpty())
        GTEST_SKIP() << "no X server (Xvfb) here";
    ASSERT_TRUE(x.startWindowManager());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, QString::fromLatin1(x.display()));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/quorvia-test-bus"_s);
    env.insert(u"QVTEST_QPA"_s, u"xcb"_s);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=PasteKeys.DISABLED_"_s + QString::fromLatin1(test),
                                                          u"--gtest_also_run_disabled_tests"_s});
    const bool finished = child.waitForFinished(400000);
    if (!finished)
        child.kill();
    child.waitForFinished(5000);
    const QByteArray out = child.readAll();
    ASSERT_TRUE(finished) << out.constData();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the program died:\n" << out.constData();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

// ---- the program's text boxes ----

class PasteKeys : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        TFMySch::setNoticeHook({[] { return false; }, [](const QList<QStringList>&, bool) {}});
        sch = new TFMySch;
    }
    void TearDown() override
    {
        delete window.data();
        delete sch.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TFMySch::setNoticeHook(TFMySch::defaultNoticeHook());
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }

    // The clipboard and the selection emptied as the number grab leaves them: owned by
    // the program for a moment, then cleared.
    static void emptyClipboards()
    {
        QClipboard* clip = QGuiApplication::clipboard();
        for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
            if (mode == QClipboard::Selection && !clip->supportsSelection())
                continue;
            clip->setText(u"13900000001"_s, mode);
            qvtest::pumpEvents();
            clip->clear(mode);
        }
        qvtest::pumpEvents();
    }

    // The paste entry of the box's context menu, chosen by a click after the clipboard
    // was emptied while the menu was open. The menu may run a loop of its own: what is
    // done in it runs from the program's event queue.
    void pasteByMenu(QWidget* box, PasteMarker& marker)
    {
        QClipboard* clip = QGuiApplication::clipboard();
        clip->setText(u"13900000001"_s);
        qvtest::pumpEvents();
        bool done = false;
        QString failure;
        auto act = [&](QMenu* menu) {
            QPointer<QMenu> m(menu);
            if (!pumpUntil([&] { return m && pasteShownOnX(m); })) {
                failure = u"the context menu did not show"_s;
            } else if (QAction* entry = pasteEntry(m)) {
                clip->clear();
                qvtest::pumpEvents();
                if (!pasteClickAt(m, m->actionGeometry(entry).center(), 1) || !marker.roundTrip())
                    failure = u"the paste entry was not clicked"_s;
            } else {
                failure = u"the context menu has no paste entry"_s;
            }
            if (m && m->isVisible()) {
                pasteKey(u"Escape"_s);
                pumpUntil([&] { return !m || !m->isVisible(); });
            }
            done = true;
        };
        struct MenuShown : QObject {
            std::function<void(QMenu*)> on;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Show)
                    if (auto* menu = qobject_cast<QMenu*>(o); menu && on) {
                        auto f = std::exchange(on, nullptr);
                        QMetaObject::invokeMethod(qApp, [f, menu] { f(menu); }, Qt::QueuedConnection);
                    }
                return false;
            }
        } shown;
        shown.on = act;
        qApp->installEventFilter(&shown);
        ASSERT_TRUE(pasteClickAt(box, box->rect().center(), 3));
        ASSERT_TRUE(pumpUntil([&] { return done; })) << "no context menu";
        qApp->removeEventFilter(&shown);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    // Every paste way into the box of the shown window: the program lives on and the
    // box holds what it held.
    void pasteEveryWay(const char* caseName, QWidget* win, const std::function<QWidget*()>& boxOf)
    {
        SCOPED_TRACE(caseName);
        ASSERT_TRUE(win);
        window = win;
        ASSERT_TRUE(pumpUntil([&] { return pasteShownOnX(win) && pasteActiveWindow() == quint64(win->winId()); }))
            << "the window is not in front";
        PasteMarker marker;
        for (const char* way : {"ctrl+v", "shift+Insert", "middle click", "context menu"}) {
            SCOPED_TRACE(way);
            std::fprintf(stderr, "pasting into %s by %s\n", caseName, way);
            std::fflush(stderr);
            QWidget* box = boxOf();
            ASSERT_TRUE(box);
            ASSERT_TRUE(pasteClickAt(box, box->rect().center(), 1));
            ASSERT_TRUE(pumpUntil([&] {
                QWidget* f = QApplication::focusWidget();
                return f && (f == box || box->isAncestorOf(f));
            })) << "the box did not take the focus";
            pasteFillAndSelect(box);
            const QString before = pasteBoxText(box);
            const QPointer<QWidget> alive(box);
            emptyClipboards();
            const QString gesture = QString::fromLatin1(way);
            if (gesture == u"middle click"_s)
                ASSERT_TRUE(pasteClickAt(box, box->rect().center(), 2));
            else if (gesture == u"context menu"_s)
                pasteByMenu(box, marker);
            else
                ASSERT_TRUE(pasteKey(gesture));
            ASSERT_TRUE(marker.roundTrip());
            ASSERT_TRUE(alive);
            EXPECT_EQ(pasteBoxText(box).toStdString(), before.toStdString());
            // a paste key keeps the selection it would have replaced
            const bool key = gesture == u"ctrl+v"_s || gesture == u"shift+Insert"_s;
            if (auto* line = qobject_cast<QLineEdit*>(box); line && key) {
                EXPECT_EQ(line->selectedText().toStdString(), before.toStdString()) << "the selection went";
            }
            if (auto* plain = qobject_cast<QPlainTextEdit*>(box); plain && key) {
                EXPECT_EQ(plain->textCursor().selectedText().toStdString(), before.toStdString()) << "the selection went";
            }
        }
        delete window.data();
        qvtest::pumpEvents();
    }

    template <typename W> static QWidget* pasteChild(QWidget* w, const char* name)
    {
        return w->findChild<W*>(QString::fromLatin1(name));
    }

    QPointer<QWidget> window;
    QPointer<TFMySch> sch;
};

} // namespace

TEST(PasteOnX, AnEmptyClipboardPastesNothingIntoAnyTextBox) { runPasteTestOnX("EveryTextBox"); }

TEST_F(PasteKeys, DISABLED_EveryTextBox)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    struct Box {
        const char* name;
        std::function<QWidget*()> open; // the window, shown
        std::function<QWidget*(QWidget*)> box;
    };
    auto named = [](const char* kind, const char* name) {
        return [kind, name](QWidget* w) -> QWidget* {
            for (QWidget* c : w->findChildren<QWidget*>(QString::fromLatin1(name)))
                if (c->inherits(kind))
                    return c;
            return nullptr;
        };
    };
    const Box textBoxes[] = {
        {"the pick-list editor", [] {
             auto* d = new TFHowSendList(nullptr);
             d->setWindowTitle(u"编辑部门列表"_s);
             d->show();
             return d;
         }, named("QPlainTextEdit", "Memo1")},
        {"the SMS template memo", [] {
             auto* e = new TFEditSmsLib(nullptr);
             e->BB_addClick();
             e->show();
             return e;
         }, named("QPlainTextEdit", "DBM_content")},
        {"the single SMS memo", [] {
             auto* s = new TFSendOneSms;
             s->show();
             return s;
         }, named("QPlainTextEdit", "M_sms")},
        {"the group-send memo", [] {
             auto* g = new TFGroupSend;
             g->show();
             return g;
         }, named("QPlainTextEdit", "M_sms")},
        {"the chat window", [] { return static_cast<QWidget*>(TFQuickChat::showOne()); },
         named("QPlainTextEdit", "M_chat")},
        {"the contact-record editor", [] {
             auto* h = new TFEditHis;
             h->setCustomId(1);
             h->BB_appendClick();
             h->show();
             return h;
         }, named("QPlainTextEdit", "DBMemo1")},
        {"a single-line box", [] {
             auto* g = new TFGroupSend;
             g->show();
             return g;
         }, named("QLineEdit", "E_name")},
        {"a spin box", [] {
             auto* g = new TFGroupSend;
             g->show();
             return g;
         }, named("QAbstractSpinBox", "SE_Hour")},
        {"an editable combo box", [] {
             auto* h = new TFEditHis;
             h->setCustomId(1);
             h->BB_appendClick();
             h->show();
             return h;
         }, named("QComboBox", "cbbSubject")},
    };
    for (const Box& b : textBoxes) {
        QWidget* w = b.open();
        pasteEveryWay(b.name, w, [&] { return b.box(w); });
        if (HasFatalFailure())
            return;
    }

    // a grid cell's editor, opened by a double click
    auto* host = new QWidget;
    host->setWindowTitle(u"明细"_s);
    host->resize(400, 240);
    auto* grid = new qv::grid::LineGrid(host, "DBGE_lines");
    (new QVBoxLayout(host))->addWidget(grid);
    qv::grid::LineColumn name;
    name.field = u"name"_s;
    name.caption = u"名称"_s;
    name.width = 200;
    grid->model()->setColumns({name});
    grid->model()->appendLine();
    grid->model()->setValue(0, u"name"_s, u"原有内容"_s);
    host->show();
    ASSERT_TRUE(pumpUntil([&] { return pasteShownOnX(host) && pasteActiveWindow() == quint64(host->winId()); }));
    QTableView* view = grid->view();
    ASSERT_TRUE(pasteClickAt(view->viewport(), view->visualRect(grid->model()->index(0, 0)).center(), 1));
    ASSERT_TRUE(pasteXdo({u"click"_s, u"--repeat"_s, u"2"_s, u"1"_s}));
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor && view->isAncestorOf(editor);
    })) << "the cell did not open";
    pasteEveryWay("a grid cell's editor", host, [&]() -> QWidget* {
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return e && view->isAncestorOf(e) ? e : editor;
    });
}
