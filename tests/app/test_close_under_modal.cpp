// A window closed while a modal window of its own is up: a box, a picker, a date box,
// a progress box, a file dialog, or a window it opened with a box of its own. Every
// closer of the program (the window manager's close, Alt+F4, the 关闭 button, Escape,
// the lock's change of user, a ring that pops another editor, the program's exit)
// meets the windows the clerk types into: the editors of a known and of a new caller
// that the modem's rings pop, the customer editor (添加客户, and 修改 in 客户资料维护),
// the sale entry and the goods editor. None is deleted under the code of its modal
// windows (the sanitizer build reports a use of freed memory at once), and what was
// typed is asked about by the window's own question, or kept in the window.
#include "../devicelink/SmsStateFixture.h"
#include "ChoosingWays.h"
#include "CustomerRecord.h"
#include "DateBox.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "EditPerson.h"
#include "FileChooser.h"
#include "GoodsLibRules.h"
#include "RetailConfig.h"
#include "GoodsOpenings.h"
#include "GridKit.h"
#include "LineGrid.h"
#include "Login.h"
#include "MainFrameHooks.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Openers.h"
#include "Openings.h"
#include "SalesOpenings.h"
#include "SearchTel.h"
#include "ShowProgress.h"
#include "TopWindows.h"
#include "TopLevels.h"
#include "Tray.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QCloseEvent>
#include <QWindow>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using qvtest::pumpUntil;

namespace {

enum class Win { KnownCaller, NewCaller, CustomerEditor, CustomerMaintenanceEdit, SaleEntry, GoodsEditor };
enum class Up { Question, Picker, DateBox, Progress, FileDialog, TwoLevels };
enum class Closer { WindowManager, AltF4, CloseButton, Escape, Lock, Ring, Exit };

const char* nameOf(Win w)
{
    switch (w) {
    case Win::KnownCaller: return "known caller's editor";
    case Win::NewCaller: return "new caller's editor";
    case Win::CustomerEditor: return "customer editor (添加客户)";
    case Win::CustomerMaintenanceEdit: return "customer editor (修改 in 客户资料维护)";
    case Win::SaleEntry: return "sale entry";
    case Win::GoodsEditor: return "goods editor";
    }
    return "";
}
const char* nameOf(Up u)
{
    switch (u) {
    case Up::Question: return "a question";
    case Up::Picker: return "a picker";
    case Up::DateBox: return "a date box";
    case Up::Progress: return "a progress box";
    case Up::FileDialog: return "a file dialog";
    case Up::TwoLevels: return "two levels down";
    }
    return "";
}
const char* nameOf(Closer c)
{
    switch (c) {
    case Closer::WindowManager: return "the window manager";
    case Closer::AltF4: return "Alt+F4";
    case Closer::CloseButton: return "关闭";
    case Closer::Escape: return "Escape";
    case Closer::Lock: return "the lock";
    case Closer::Ring: return "a ring";
    case Closer::Exit: return "the exit";
    }
    return "";
}

// The window manager's close as Qt takes it: dropped for a window a modal window
// blocks, else the window's close with the spontaneous event.
void wmClose(QWindow* w)
{
    if (!w)
        return;
    if (QWindow* m = QGuiApplication::modalWindow(); m && m != w) {
        const bool blocks = m->modality() == Qt::ApplicationModal ? !m->isAncestorOf(w, QWindow::IncludeTransients)
                                                                  : w->isAncestorOf(m, QWindow::IncludeTransients);
        if (blocks)
            return;
    }
    QCloseEvent e;
    QCoreApplication::sendEvent(w, &e);
}

const QString kAsked = u"要继续吗？"_s;      // the question a window asks while it is up
const QString kTyped = u"Zhang Sanfeng"_s; // what the clerk typed into the window

class CloseUnderModal : public qvtest::SmsStateFixture {
protected:
    void SetUp() override
    {
        SmsStateFixture::SetUp();
        QFile::copy(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/city.xml"_s, path(u"city.xml"_s));
        qv::registerWindowOpeners();
        qv::tray::setAvailableForTests(true);
        qv::tray::setBalloonsForTests(false);
        qv::db::run(db(), u"insert into S_User (User_Id, user_name) values (2, 'clerk')"_s);
        logIn(1);
        // two goods of one number, neither with a cost price: the library picks and asks
        const int type = qv::db::scalar(db(), u"select min(GoodsTypeId) from S_GoodsType"_s).toInt();
        for (const QString& name : {u"钢笔"_s, u"铅笔"_s})
            qv::db::run(db(), u"insert into S_GoodsLib (GoodsNo, GoodsName, GoodsTypeId, GoodsPrice, BuyNowPrice) "
                              u"values ('A001', ?, ?, 5, 0)"_s,
                        {name, type});
        settings({{u"Comport"_s, u"COM7"_s}, {u"IsAutoRecieve"_s, 1}});
        open();
        qv::setMessageBoxResponder([this](const qv::MessageBoxCall& c) { return answer(c); });
        sweeper.setInterval(1);
        QObject::connect(&sweeper, &QTimer::timeout, [this] { sweep(); });
        qv::setFileChooser([this](QWidget*, const qv::FileQuestion&) {
            holdUp();
            return qv::FileChoice{path(u"客户.xls"_s), {}};
        });
    }
    void TearDown() override
    {
        qv::setFileChooser({});
        qvtest::deleteTopLevels<TFEditPerson>();
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main.get() && w != window.get() && (w->parentWidget() || w->testAttribute(Qt::WA_DeleteOnClose)))
                left << w;
        for (const auto& w : left)
            delete w.data();
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qv::mainframe::setLocked(false);
        qv::tray::setAvailableForTests(std::nullopt);
        qv::tray::setBalloonsForTests(std::nullopt);
        qv::clearOpeners();
        SmsStateFixture::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    void logIn(int id) { qv::login::applyLogin(qv::login::readUser(db(), id), qv::login::readUser(db(), id).name); }

    // The boxes: the one the window asks while it is up holds the closer; the close
    // questions of typed data are answered yes (saved), others with their default.
    qv::MbResult answer(const qv::MessageBoxCall& c)
    {
        seen << c.text;
        const bool yesNo = c.buttons == qv::MbButtons::YesNo || c.buttons == qv::MbButtons::YesNoCancel;
        if (c.text == kAsked || (c.text.contains(u"种商品没有填写成本价"_s) && holdOnCost)) {
            holdOnCost = false;
            holdUp();
            return yesNo ? qv::MbResult::Yes : qv::MbResult::Ok;
        }
        static const QStringList yes{u"客户资料已经被修改，是否保存？"_s, u"销售单没有保存，确定要退出吗？"_s,
                                     u"商品资料已经被修改，是否保存？"_s, u"确定要退出吗？"_s};
        if (yes.contains(c.text))
            return dropping && c.buttons == qv::MbButtons::YesNoCancel ? qv::MbResult::No : qv::MbResult::Yes;
        return yesNo ? qv::MbResult::No : qv::MbResult::Ok;
    }
    // A modal window up: its loop runs, and the closer comes in it.
    void holdUp()
    {
        if (!closer)
            return;
        auto run = std::exchange(closer, nullptr);
        QEventLoop loop;
        bool closed = false;
        QTimer::singleShot(0, &loop, [&] {
            run();
            closed = true;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
        loop.exec();
        EXPECT_TRUE(closed) << "the closer did not come in the modal window's loop";
        // then the clerk cancels what the close left up, one window after the other
        sweeper.start();
    }
    void sweep()
    {
        QWidget* m = QApplication::activeModalWidget();
        auto* d = qobject_cast<QDialog*>(m);
        if (!d || !d->isVisible())
            return;
        // a window that stays up after its close was answered 是 (its save refused what
        // it holds) is not cancelled without end: the row fails, and the clerk drops it
        if (++sweeps[d] > 3 && !dropping) {
            ADD_FAILURE() << "a window refuses every close: " << d->windowTitle().toStdString() << " / "
                          << seen.mid(std::max<qsizetype>(0, seen.size() - 4)).join(u" | "_s).toStdString();
            dropping = true;
        }
        d->reject();
    }

    // Opens the window of the row; then runs `inside` with it, from within its modal
    // loop when it is modal.
    void openWindow(Win win, const std::function<void(QWidget*)>& inside)
    {
        switch (win) {
        case Win::KnownCaller:
        case Win::NewCaller: {
            const bool known = win == Win::KnownCaller;
            // each row its own numbers: every ring is a call of its own
            if (known)
                modem.deskPhoneCallIn(knownNumber().toLatin1());
            else
                modem.ring(u"1301234%1"_s.arg(5000 + rowNo).toLatin1());
            const QString caption = known ? u"来电显示客户信息"_s : u"新来电添加客户"_s;
            TFEditPerson* e = nullptr;
            ASSERT_TRUE(pumpUntil([&] { return (e = popped(caption)) != nullptr; })) << memo().toStdString();
            inside(e);
            return;
        }
        case Win::CustomerEditor:
            modalThen(u"添加客户"_s, inside);
            qv::openWindow(qv::OpenCustomerEditor{.caption = u"添加客户"_s}, main.get());
            return;
        case Win::CustomerMaintenanceEdit:
            modalThen(u"客户资料维护"_s, [this, inside](QWidget* list) { editInMaintenance(list, inside); });
            qv::openWindow(qv::OpenCustomerMaintenance{.caption = u"客户资料维护"_s}, main.get());
            return;
        case Win::SaleEntry:
            modalThen(u"商品销售登记"_s, inside);
            qv::openWindow(qv::OpenSaleEntry{.customId = QString::number(customId), .caption = u"商品销售登记"_s},
                           main.get());
            return;
        case Win::GoodsEditor:
            // a new goods: the clerk gives its unit and retail price, which its save asks for
            modalThen(
                QString(),
                [inside](QWidget* e) {
                    if (auto* unit = qvtest::child<QComboBox>(e, "cbUnit")) {
                        QTest::mouseClick(unit->lineEdit(), Qt::LeftButton);
                        qvtest::typeKeys(unit->lineEdit(), u"支"_s);
                    }
                    if (auto* price = qvtest::child<QLineEdit>(e, "edtGoodsPrice")) {
                        QTest::mouseClick(price, Qt::LeftButton);
                        price->selectAll();
                        QTest::keyClicks(price, u"5"_s);
                    }
                    inside(e);
                },
                "TFEditGoodsLib");
            qv::openWindow(qv::OpenGoodsEditor{.typeId = 1, .profitChk = true}, main.get());
            return;
        }
    }
    // Runs `inside` once the modal window with that caption (or class) is up, a turn of
    // its loop after it was shown (a window drops the keys queued before it was up).
    void modalThen(const QString& caption, const std::function<void(QWidget*)>& inside, const char* cls = nullptr)
    {
        const auto then = [caption, inside, cls] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || (cls ? !w->inherits(cls) : w->windowTitle() != caption)) {
                ADD_FAILURE() << "the window did not come up modally: "
                              << (w ? w->metaObject()->className() + (u" "_s + w->windowTitle()).toStdString()
                                    : std::string("none"));
                if (w)
                    w->close();
                return;
            }
            inside(w);
        };
        QTimer::singleShot(0, [then] { QTimer::singleShot(0, then); });
    }
    // 客户资料维护: a click on the row's customer, then 修改; the clerk closes the list
    // after the editor, unless the closer closed it too.
    void editInMaintenance(QWidget* list, const std::function<void(QWidget*)>& inside)
    {
        const QPointer<QWidget> maintenance(list);
        auto* grid = qvtest::child<qv::grid::GridView>(list, "DBGE_list_grid");
        if (!grid)
            return;
        int row = -1;
        for (int r = 0; r < grid->model()->rowCount() && row < 0; ++r)
            if (grid->model()->value(r, u"CustomId"_s).toInt() == customId)
                row = r;
        int column = 0;
        while (column < grid->model()->columnCount() && grid->view()->isColumnHidden(column))
            ++column;
        if (row >= 0) {
            const QModelIndex at = grid->model()->index(row, column);
            grid->view()->scrollTo(at);
            QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, grid->view()->visualRect(at).center());
            EXPECT_EQ(grid->currentRow(), row);
            modalThen(u"编辑客户资料"_s, inside);
            QTest::mouseClick(qvtest::child<QPushButton>(list, "BB_edit"), Qt::LeftButton);
        } else {
            ADD_FAILURE() << "the row's customer is not listed";
        }
        if (maintenance && maintenance->isVisible() && !QCoreApplication::closingDown())
            QTest::mouseClick(qvtest::child<QPushButton>(maintenance, "BB_close"), Qt::LeftButton);
    }
    TFEditPerson* popped(const QString& caption)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TFEditPerson*>(w); e && e->windowTitle() == caption && e->isVisible())
                return e;
        return nullptr;
    }
    // The field the clerk types into, as the user does: a click, then the keys (the
    // customer's name, the goods' name, the sale's 备注).
    static QLineEdit* field(QWidget* w)
    {
        return qobject_cast<TFEditPerson*>(w)     ? qvtest::child<QLineEdit>(w, "DBE_name")
               : w->inherits("TFEditGoodsLib")  ? qvtest::child<QLineEdit>(w, "edtGoodsName")
               : w->inherits("TFEditGoodsSale") ? qvtest::child<QLineEdit>(w, "DBEdit2")
                                                : nullptr;
    }
    static void type(QWidget* w)
    {
        QLineEdit* f = field(w);
        if (!f)
            return;
        QTest::mouseClick(f, Qt::LeftButton); // a popped editor takes keys once clicked into
        // a new customer is filed in a directory the clerk chooses, as its save asks for one
        if (qobject_cast<TFEditPerson*>(w)) {
            auto* box = qvtest::pagedChild<TDirTreeBox>(w, "E_className");
            if (box && box->selectedId() <= 0) {
                EXPECT_TRUE(qvtest::chooseBy(box, qvtest::ChooseWay::AltDownAndKeys, u"我的朋友"_s))
                    << box->text().toStdString();
                QTest::mouseClick(f, Qt::LeftButton);
            }
        }
        f->selectAll();
        QTest::keyClicks(f, kTyped);
    }
    static QPushButton* closeButton(QWidget* w)
    {
        return w->inherits("TFEditGoodsLib") ? qvtest::child<QPushButton>(w, "BB_exit")
                                             : qvtest::child<QPushButton>(w, "BB_close");
    }

    // The closer, run while the modal window is up.
    void close(Closer c, QPointer<QWidget> w)
    {
        if (!w)
            return;
        switch (c) {
        case Closer::WindowManager:
            wmClose(w->windowHandle());
            break;
        case Closer::AltF4:
            // the window manager closes the window that has the keys
            if (QWindow* keys = QGuiApplication::focusWindow())
                wmClose(keys);
            break;
        case Closer::CloseButton:
            QTest::mouseClick(closeButton(w), Qt::LeftButton);
            break;
        case Closer::Escape:
            QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
            break;
        case Closer::Lock:
            main->lockInterface(false);
            main->unlockInterface();
            break;
        case Closer::Ring:
            modem.ring(u"1351234%1"_s.arg(5000 + rowNo).toLatin1());
            ASSERT_TRUE(pumpUntil([&] { return popped(u"新来电添加客户"_s) != nullptr; })) << memo().toStdString();
            if (w)
                wmClose(w->windowHandle());
            break;
        case Closer::Exit:
            main->N_exitClick();
            break;
        }
    }

    // Brings up the modal window of the row from the window's own code; the closer
    // comes while it is up. Then the window's code goes on, as a window's does after
    // its modal window returns.
    void bringUp(Up up, QWidget* w)
    {
        QPointer<QWidget> alive(w);
        switch (up) {
        case Up::Question:
            qv::askYesNo(kAsked, w);
            break;
        case Up::Picker: {
            ASSERT_TRUE(qv::goods::writeProfitChk(folder(), true));
            QTimer::singleShot(0, [this] { holdUp(); });
            qv::openWindow(qv::OpenGoodsLibrary{.singleRow = true, .picker = true}, w);
            break;
        }
        case Up::DateBox: {
            qv::ui::Modal<TFSelectDownDate> dates(w);
            QTimer::singleShot(0, [this, &dates] {
                if (auto* box = dates->findChild<qv::ui::DateBox*>()) {
                    box->setFocus();
                    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier); // its calendar drops down
                }
                holdUp();
            });
            dates.exec();
            break;
        }
        case Up::Progress: {
            auto* box = new TfrmShowProgress(w);
            box->setProgressRange(0, 50);
            box->setCancelEnabled(true);
            box->show();
            QTimer::singleShot(0, [this] { holdUp(); });
            for (int i = 0; i < 50 && !box->stepTo(i); ++i)
                QThread::msleep(1);
            box->hide();
            delete box;
            break;
        }
        case Up::FileDialog:
            qv::chooseFile(w, qv::FileQuestion::open(u"Excel (*.xls)"_s));
            break;
        case Up::TwoLevels: {
            if (auto* e = qobject_cast<TFEditPerson*>(w); e && e->customId() > 0) {
                // 销售登记 (F9), a goods number two goods have: the library asks its question
                holdOnCost = true;
                QTimer::singleShot(0, [this] { typeGoodsNumber(); });
                QTest::mouseClick(qvtest::child<QPushButton>(w, "BB_saleAdd"), Qt::LeftButton);
                break;
            }
            if (w->inherits("TFEditGoodsSale")) {
                holdOnCost = true;
                typeGoodsNumber(w);
                break;
            }
            qv::ui::Modal<QDialog> picker(w);
            QTimer::singleShot(0, [&picker] { qv::askYesNo(kAsked, picker.get()); });
            picker.exec();
            break;
        }
        }
        // the window's code goes on after its modal window
        if (alive)
            alive->setWindowTitle(alive->windowTitle());
    }
    void typeGoodsNumber(QWidget* sale = nullptr)
    {
        if (!sale)
            sale = QApplication::activeModalWidget();
        if (!sale || !sale->inherits("TFEditGoodsSale")) {
            ADD_FAILURE() << "no sale entry: " << seen.join(u" | "_s).toStdString();
            return;
        }
        // typed by hand: half a second between keys, no scanner's burst
        static_cast<TFEditGoodsSale*>(sale)->scanner()->setTick([t = std::make_shared<quint32>(0)] { return *t += 500; });
        auto* grid = qvtest::child<qv::grid::LineGrid>(sale, "DBGE_Slave_grid");
        grid->setCurrentCell(0, 1);
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_F2);
        auto* cell = qobject_cast<QLineEdit*>(grid->view()->indexWidget(grid->view()->currentIndex()));
        if (!cell) {
            ADD_FAILURE() << "no cell editor";
            return;
        }
        QTest::keyClicks(cell, u"A001"_s);
        QTest::keyClick(cell, Qt::Key_Return);
        qvtest::pumpEvents();
        if (closer) {
            ADD_FAILURE() << "no picker: focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
                          << " seen " << seen.join(u" | "_s).toStdString();
            closer = nullptr;
            qobject_cast<QDialog*>(sale)->reject();
        }
    }

    void openMain()
    {
        main.reset();
        logIn(1);
        main = std::make_unique<TFMainFrm>();
        main->show();
        main->setUnlockLogin([this] {
            logIn(2); // another user: the first user's windows end
            return true;
        });
    }

    static bool isCustomerEditor(Win w)
    {
        return w == Win::KnownCaller || w == Win::NewCaller || w == Win::CustomerEditor || w == Win::CustomerMaintenanceEdit;
    }
    // a ring replaces only an editor it popped itself
    static bool isPopped(Win w) { return w == Win::KnownCaller || w == Win::NewCaller; }

    QString knownNumber() const { return u"0216666%1"_s.arg(1000 + rowNo); }

    void runRow(Win win, Up up, Closer c)
    {
        ++rowNo;
        // the known caller of the row
        qv::customers::CustomerRecord r;
        r.nodeId = 1;
        r.customName = u"王建国"_s;
        r.contactTel = u"021-6666%1"_s.arg(1000 + rowNo);
        qv::customers::saveCustomer(db(), r);
        customId = r.customId;
        openMain();
        seen.clear();
        sweeps.clear();
        dropping = false;
        // the sale entry of an editor opens over a stored record with nothing typed
        const bool typed =
            !(up == Up::TwoLevels && (win == Win::KnownCaller || win == Win::CustomerMaintenanceEdit));
        ASSERT_TRUE(qv::goods::writeProfitChk(folder(), false));
        QPointer<QWidget> w;
        bool ran = false;
        const auto row = [&] {
            openWindow(win, [&](QWidget* opened) {
                w = opened;
                if (typed)
                    type(opened);
                closer = [this, c, &w] { close(c, w); };
                bringUp(up, opened);
                ran = true;
            });
        };
        if (c == Closer::Exit) {
            // the program's message loop, which the exit ends
            QTimer::singleShot(0, row);
            QCoreApplication::exec();
            // the main window's close as the last window posted a quit that comes after
            // the loop: handled outside it, it would end every loop the next rows start
            QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
            // the start-up's end: the windows opened on demand go
            qv::ui::deleteOnDemandWindows({main.get(), window.get()});
        } else {
            row();
        }
        qvtest::pumpEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qvtest::pumpEvents();
        sweeper.stop();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(closer) << "the modal window never came up";
        closer = nullptr;
        const bool asked = seen.contains(u"客户资料已经被修改，是否保存？"_s) ||
                           seen.contains(u"销售单没有保存，确定要退出吗？"_s) ||
                           seen.contains(u"商品资料已经被修改，是否保存？"_s);
        lastClosed = !w;
        if (qEnvironmentVariableIsSet("QVTEST_TELL_ROWS"))
            fprintf(stderr, "  %s; boxes: %s\n", w ? "left open" : "closed", qPrintable(seen.join(u" | "_s)));
        if (!w) {
            // closed: its own question came, and what was typed was saved
            if (c != Closer::Exit && (typed || win == Win::SaleEntry)) {
                EXPECT_TRUE(asked) << seen.join(u" | "_s).toStdString();
                if (typed && isCustomerEditor(win)) {
                    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_CustomInfo where CustomName = ?"_s, {kTyped})
                                  .toInt(),
                              1);
                }
                if (typed && win == Win::GoodsEditor) {
                    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_GoodsLib where GoodsName = ?"_s, {kTyped})
                                  .toInt(),
                              1);
                }
            }
        } else {
            // still open: what was typed is there; the clerk closes it
            EXPECT_TRUE(w->isVisible()) << "closed, and its delete never came";
            if (QLineEdit* f = typed ? field(w) : nullptr) {
                EXPECT_EQ(f->text(), kTyped);
            }
            if (w->isVisible()) {
                w->close();
                qvtest::pumpEvents();
            }
            if (auto* d = qobject_cast<QDialog*>(w.data()); d && d->isVisible())
                d->reject();
        }
        // the windows of the row leave nothing up
        pumpUntil([] { return QApplication::activeModalWidget() == nullptr; });
        qvtest::deleteTopLevels<TFEditPerson>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qv::db::run(db(), u"delete from S_CustomInfo where CustomName = ?"_s, {kTyped});
        qv::db::run(db(), u"delete from S_GoodsLib where GoodsName = ?"_s, {kTyped});
        if (main->isLocked())
            main->unlockInterface();
        main.reset();
        qv::mainframe::setLocked(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<TFMainFrm> main;
    int customId = -1;
    int rowNo = 0;
    QStringList seen;
    std::function<void()> closer;
    bool holdOnCost = false;
    QHash<const QDialog*, int> sweeps; // the cancels of each window left up in a row
    bool dropping = false;             // a window refused its close: its save questions are answered 否
    bool lastClosed = false; // the window of the last row was closed
    QTimer sweeper;
};

// The row the clerk met: the popped editor of a known caller, its sale entry, the
// goods library's question about cost prices, a second call, and the window
// manager's close of the first editor.
TEST_F(CloseUnderModal, ThePoppedEditorClosedUnderTheLibrarysQuestion)
{
    for (Closer c : {Closer::WindowManager, Closer::Ring, Closer::Lock}) {
        SCOPED_TRACE(nameOf(c));
        runRow(Win::KnownCaller, Up::TwoLevels, c);
        // the lock's change of user closes it whatever is up (the window manager's close
        // reaches no window a modal window blocks)
        if (c == Closer::Lock) {
            EXPECT_TRUE(lastClosed);
        }
    }
}

// Each editor, under each kind of modal window of its own, by each closer that reaches
// it. A ring closes no window the clerk opened (添加客户, 修改 in 客户资料维护, the sale
// entry, the goods editor): it pops a new caller's editor beside them, and replaces
// only an editor an earlier ring popped; those rows leave it out.
class CloseUnderModalTable : public CloseUnderModal, public ::testing::WithParamInterface<Win> {};

TEST_P(CloseUnderModalTable, EveryModalWindowEveryCloser)
{
    const Win win = GetParam();
    for (Up up : {Up::Question, Up::Picker, Up::DateBox, Up::Progress, Up::FileDialog, Up::TwoLevels})
        for (Closer c : {Closer::WindowManager, Closer::AltF4, Closer::CloseButton, Closer::Escape, Closer::Lock,
                         Closer::Ring, Closer::Exit}) {
            if (c == Closer::Ring && !isPopped(win))
                continue;
            const std::string row = std::string(nameOf(win)) + " / " + nameOf(up) + " / " + nameOf(c);
            SCOPED_TRACE(row);
            if (qEnvironmentVariableIsSet("QVTEST_TELL_ROWS"))
                fprintf(stderr, "row: %s\n", row.c_str());
            runRow(win, up, c);
            if (HasFatalFailure())
                return;
        }
}

INSTANTIATE_TEST_SUITE_P(PoppedEditors, CloseUnderModalTable, ::testing::Values(Win::KnownCaller, Win::NewCaller));
INSTANTIATE_TEST_SUITE_P(OpenedEditors, CloseUnderModalTable,
                         ::testing::Values(Win::CustomerEditor, Win::CustomerMaintenanceEdit, Win::SaleEntry,
                                           Win::GoodsEditor));

} // namespace
