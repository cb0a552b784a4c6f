// Pastes of an empty clipboard on a real X server with a window manager (Xvfb and
// openbox), with real keys and clicks (xdotool), into the program's text boxes: the
// pick-list editor, the SMS template and SMS memos, the chat window, the contact-record
// editor, single-line boxes, a spin box, an editable combo box and a grid cell's editor.
// The clipboard is emptied as the number grab empties it (the program's own clear), and
// the selection too; each paste way (Ctrl+V, Shift+Insert, a middle click, the paste
// entry of the box's context menu, emptied while the menu is open) must leave the
// program running and the box holding what it held, its selection included.
// A second table has another program (this test program, run as a holder) offer on the
// clipboard and the selection each of: text with control characters in it, an empty
// text, nothing (its owner quit), a picture only, HTML only; every paste way (Ctrl+V,
// Shift+Insert, Ctrl+Shift+Insert, a middle click, the context menu) into a multi-line
// box, a line box and a grid cell's editor must paste exactly the text a box stores of
// what the way reads, or leave the box as it was.
// Each test runs in a child process on its own server (PasteOnX, label realx).
#include "DatabaseTest.h"
#include "EditHis.h"
#include "EditSmsLib.h"
#include "GroupSend.h"
#include "HowSendList.h"
#include "LineGrid.h"
#include "MySch.h"
#include "OfferHold.h"
#include "OfferedText.h"
#include "PasteGuard.h"
#include "OffersOnX.h"
#include "Openers.h"
#include "QuickChat.h"
#include "SendOneSms.h"
#include "TextBox.h"
#include "BoxHint.h"
#include "WindowOpeners.h"
#include "XServer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QMimeData>
#include <QImage>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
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
void runPasteChildOnX(const QString& filter, int timeoutMs);

void runPasteTestOnX(const char* test)
{
    runPasteChildOnX(u"PasteKeys.DISABLED_"_s + QString::fromLatin1(test), 400000);
}

void runPasteChildOnX(const QString& filter, int timeoutMs)
{
    qvtest::runTestOnX(filter, timeoutMs, {"xdotool", "openbox"});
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

    // The paste entry of the box's context menu, clicked when the menu offers it; a
    // menu without it (nothing to paste) is closed with Escape.
    void pasteByMenuAsOffered(QWidget* box)
    {
        bool done = false;
        QString failure;
        auto act = [&](QMenu* menu) {
            QPointer<QMenu> m(menu);
            if (!pumpUntil([&] { return m && pasteShownOnX(m); })) {
                failure = u"the context menu did not show"_s;
            } else if (QAction* entry = pasteEntry(m); entry && entry->isEnabled()) {
                if (!pasteClickAt(m, m->actionGeometry(entry).center(), 1))
                    failure = u"the paste entry was not clicked"_s;
            } else {
                pasteKey(u"Escape"_s);
            }
            pumpUntil([&] { return !m || !m->isVisible(); });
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

TEST(PasteOnX, EveryPasteWayTakesWhatAnotherProgramOffers) { runPasteChildOnX(u"PasteKeys.DISABLED_EveryOffer"_s, 560000); }

TEST(PasteOnX, ALongOfferIsReadOnlyAsFarAsTheBoxTakesIt) { runPasteChildOnX(u"PasteKeys.DISABLED_LongOffer"_s, 400000); }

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

namespace {

// What a box stores of the offer.
QString storedText(QClipboard::Mode mode, bool multiLine)
{
    if (mode == QClipboard::Selection)
        return u"选中的字"_s;
    return multiLine ? u"剪贴板文\n字\t尾"_s : u"剪贴板文字\t尾"_s;
}

} // namespace

TEST(PasteHolder, DISABLED_Hold)
{
    const QClipboard::Mode mode =
        qEnvironmentVariable("QVTEST_PASTE_MODE") == u"selection"_s ? QClipboard::Selection : QClipboard::Clipboard;
    const QString what = qEnvironmentVariable("QVTEST_PASTE_OFFER");
    auto* data = new QMimeData;
    if (what == u"text"_s) {
        data->setText(qvtest::offeredText(mode));
    } else if (what == u"empty"_s) {
        data->setText(QString());
    } else if (what == u"image"_s) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
    } else if (what == u"html"_s) {
        data->setHtml(u"<b>粗体</b>"_s);
    } else if (what == u"long"_s) {
        data->setText(qvtest::longOffer());
    }
    QClipboard* clip = QGuiApplication::clipboard();
    clip->setMimeData(data, mode);
    ASSERT_TRUE(pumpUntil([&] { return mode == QClipboard::Selection ? clip->ownsSelection() : clip->ownsClipboard(); }));
    qvtest::holdUntilInputCloses();
}

// Every paste way, with every offer another program can make on the clipboard and the
// selection, into a multi-line box, a line box and a grid cell's editor: the program
// lives on and the box holds exactly what the way pastes (text a box stores: no control
// characters but tab, and line breaks where the box has lines), or what it held.
TEST_F(PasteKeys, DISABLED_EveryOffer)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    QClipboard* clip = QGuiApplication::clipboard();
    ASSERT_TRUE(clip->supportsSelection());
    struct Way {
        const char* name;
        QClipboard::Mode reads;
    };
    const Way ways[] = {{"ctrl+v", QClipboard::Clipboard},
                        {"shift+Insert", QClipboard::Clipboard},
                        {"ctrl+shift+Insert", QClipboard::Selection},
                        {"middle click", QClipboard::Selection},
                        {"context menu", QClipboard::Clipboard}};
    const char* clipboardOffers[] = {"text", "empty", "none", "image", "html"};
    const char* selectionOffers[] = {"text", "empty", "none"};

    // the group-send window holds a multi-line box and a line box; a grid's cell editor
    auto* send = new TFGroupSend;
    send->setWindowTitle(u"群发短信"_s);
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
    QTableView* view = grid->view();
    QPointer<QLineEdit> cellEditor;

    struct Box {
        const char* name;
        QWidget* window;
        std::function<QWidget*()> box;
        bool multiLine;
    };
    const Box targets[] = {
        {"a multi-line box", send, [&] { return pasteChild<QPlainTextEdit>(send, "M_sms"); }, true},
        {"a line box", send, [&] { return pasteChild<QLineEdit>(send, "E_name"); }, false},
        {"a grid cell's editor", host, [&]() -> QWidget* { return cellEditor.data(); }, false},
    };

    qvtest::OfferHolder clipboardHolder, selectionHolder;
    PasteMarker marker;
    QWidget* shown = nullptr;
    for (const Box& b : targets) {
        SCOPED_TRACE(b.name);
        if (shown != b.window) {
            if (shown)
                shown->hide();
            shown = b.window;
            shown->show();
            ASSERT_TRUE(pumpUntil([&] { return pasteShownOnX(shown) && pasteActiveWindow() == quint64(shown->winId()); }))
                << "the window is not in front";
        }
        if (b.window == host) {
            ASSERT_TRUE(pasteClickAt(view->viewport(), view->visualRect(grid->model()->index(0, 0)).center(), 1));
            ASSERT_TRUE(pasteXdo({u"click"_s, u"--repeat"_s, u"2"_s, u"1"_s}));
            ASSERT_TRUE(pumpUntil([&] {
                cellEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                return cellEditor && view->isAncestorOf(cellEditor);
            })) << "the cell did not open";
        }
        for (const char* onClipboard : clipboardOffers) {
            for (const char* onSelection : selectionOffers) {
                const QString clipOffer = QString::fromLatin1(onClipboard);
                const QString selOffer = QString::fromLatin1(onSelection);
                ASSERT_TRUE(clipboardHolder.offer(QClipboard::Clipboard, clipOffer))
                    << "clipboard " << onClipboard << ": " << qvtest::OfferHolder::seenOffer(QClipboard::Clipboard).toStdString();
                ASSERT_TRUE(selectionHolder.offer(QClipboard::Selection, selOffer))
                    << "selection " << onSelection << ": " << qvtest::OfferHolder::seenOffer(QClipboard::Selection).toStdString();
                for (const Way& way : ways) {
                    const QString offer = way.reads == QClipboard::Selection ? selOffer : clipOffer;
                    SCOPED_TRACE(std::string(way.name) + ", clipboard " + onClipboard + ", selection " + onSelection);
                    std::fprintf(stderr, "pasting into %s by %s, clipboard %s, selection %s\n", b.name, way.name,
                                 onClipboard, onSelection);
                    std::fflush(stderr);
                    QWidget* box = b.box();
                    ASSERT_TRUE(box);
                    const auto focused = [&] {
                        QWidget* f = QApplication::focusWidget();
                        return f && (f == box || box->isAncestorOf(f));
                    };
                    // a click only where the box lost the focus (two clicks would select a word)
                    if (!focused()) {
                        ASSERT_TRUE(pasteClickAt(box, box->rect().center(), 1));
                    }
                    ASSERT_TRUE(pumpUntil(focused)) << "the box did not take the focus";
                    pasteFillAndSelect(box);
                    const QString before = pasteBoxText(box);
                    // the offers are the other program's still (a box that took the
                    // selection as it was filled gives it back)
                    if (clip->ownsClipboard() || clip->ownsSelection()) {
                        ASSERT_TRUE(clipboardHolder.offer(QClipboard::Clipboard, clipOffer));
                        ASSERT_TRUE(selectionHolder.offer(QClipboard::Selection, selOffer));
                    }
                    ASSERT_FALSE(clip->ownsClipboard());
                    ASSERT_FALSE(clip->ownsSelection());
                    const QPointer<QWidget> alive(box);
                    const QString gesture = QString::fromLatin1(way.name);
                    if (gesture == u"middle click"_s) {
                        // after the end of the text: the selection goes there
                        ASSERT_TRUE(pasteClickAt(box, QPoint(box->width() - 4, box->height() - 4), 2));
                    } else if (gesture == u"context menu"_s) {
                        pasteByMenuAsOffered(box);
                    } else {
                        ASSERT_TRUE(pasteKey(gesture));
                    }
                    ASSERT_TRUE(marker.roundTrip());
                    ASSERT_TRUE(alive) << "the box is gone";
                    const QString text =
                        offer == u"text"_s ? storedText(way.reads, b.multiLine) : QString();
                    const QString expected =
                        text.isEmpty() ? before : gesture == u"middle click"_s ? before + text : text;
                    EXPECT_EQ(pasteBoxText(box).toStdString(), expected.toStdString());
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
    clipboardHolder.stop();
    selectionHolder.stop();
    delete send;
    delete host;
    qvtest::pumpEvents();
}

// A long text another program offers (100,000 characters with NUL and control
// characters in its lines) on the clipboard and the selection, pasted by every way into a
// multi-line box and a line box with limits: each box takes what it stores of the text's
// start up to its limit and says the text was cut, and the text is read from the server
// no further than that.
TEST_F(PasteKeys, DISABLED_LongOffer)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    QClipboard* clip = QGuiApplication::clipboard();
    ASSERT_TRUE(clip->supportsSelection());
    auto* host = new QWidget;
    window = host;
    host->setWindowTitle(u"长文字"_s);
    host->setGeometry(40, 40, 500, 320);
    auto* memo = new qv::ui::TextBox(host);
    memo->setObjectName(u"memo"_s);
    memo->setMaxLength(300);
    auto* line = new QLineEdit(host);
    line->setObjectName(u"line"_s);
    qv::ui::setLineBoxLimit(line, 20);
    auto* layout = new QVBoxLayout(host);
    layout->addWidget(memo);
    layout->addWidget(line);
    host->show();
    ASSERT_TRUE(pumpUntil([&] { return pasteShownOnX(host) && pasteActiveWindow() == quint64(host->winId()); }));

    qvtest::OfferHolder clipboardHolder, selectionHolder;
    ASSERT_TRUE(clipboardHolder.offer(QClipboard::Clipboard, u"long"_s));
    ASSERT_TRUE(selectionHolder.offer(QClipboard::Selection, u"long"_s));
    const qint64 offerBytes = qvtest::longOffer().toUtf8().size();
    PasteMarker marker;
    const char* const ways[] = {"ctrl+v", "shift+Insert", "ctrl+shift+Insert", "middle click", "context menu"};
    for (QWidget* box : {static_cast<QWidget*>(memo), static_cast<QWidget*>(line)}) {
        const bool multiLine = box == memo;
        const int most = multiLine ? 300 : 20;
        QWidget* target = multiLine ? memo->viewport() : box;
        for (const char* way : ways) {
            SCOPED_TRACE(std::string(way) + (multiLine ? " into the multi-line box" : " into the line box"));
            std::fprintf(stderr, "pasting a long offer into %s by %s\n", multiLine ? "the multi-line box" : "the line box",
                         way);
            std::fflush(stderr);
            memo->clear();
            line->clear();
            if (QApplication::focusWidget() != box) {
                ASSERT_TRUE(pasteClickAt(target, QPoint(8, 8), 1));
            }
            ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == box; })) << "the box did not take the focus";
            // the offers are the other program's still (a box that took the selection gives it back)
            if (clip->ownsClipboard() || clip->ownsSelection()) {
                ASSERT_TRUE(clipboardHolder.offer(QClipboard::Clipboard, u"long"_s));
                ASSERT_TRUE(selectionHolder.offer(QClipboard::Selection, u"long"_s));
            }
            const qint64 readBefore = qv::ui::offerBytesReadFromServer();
            const QString gesture = QString::fromLatin1(way);
            if (gesture == u"middle click"_s) {
                ASSERT_TRUE(pasteClickAt(target, QPoint(8, 8), 2));
            } else if (gesture == u"context menu"_s) {
                pasteByMenuAsOffered(target);
            } else {
                ASSERT_TRUE(pasteKey(gesture));
            }
            ASSERT_TRUE(marker.roundTrip());
            const QString expected = qv::ui::boxText(qvtest::longOffer(), multiLine, most);
            EXPECT_EQ(pasteBoxText(box).toStdString(), expected.toStdString());
            auto* hint = host->findChild<QLabel*>(box->objectName() + u"_hint"_s);
            EXPECT_TRUE(hint && hint->isVisible() && hint->text() == qv::ui::pasteCutText(most)) << "the cut was not told";
            const qint64 read = qv::ui::offerBytesReadFromServer() - readBefore;
            EXPECT_GT(read, 0) << "not read from the server";
            EXPECT_LT(read, offerBytes / 4) << "read further than the box takes";
            if (HasFatalFailure())
                return;
        }
    }
}
