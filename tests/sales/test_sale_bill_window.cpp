// The sale entry's bill: the style box and its dialog, printing (preview, print, F9),
// the after-sale SMS and the copy of a saved sale's lines, as the user drives them.
#include "BillStyle.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "IniFile.h"
#include "LineGrid.h"
#include "Openings.h"
#include "PdfText.h"
#include "PrintOutput.h"
#include "PrintPreview.h"
#include "RetailConfig.h"
#include "SaleBillPrint.h"
#include "SaleLines.h"
#include "SaleSave.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::sales;

namespace {

// Fixture that drives the real sale window. open() starts a new sale and viewSale() shows a stored
// one; both set w and grid, which the other helpers rely on. Bills end in the sink, which notes
// template and printer choice in printed and leaves the last bill in sink.pdf.
class SaleBillWindowTest : public qvtest::DatabaseTest {
public:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A new sale takes its number from the date, so a fixed clock makes 202612140001
        // predictable.
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 15, 0)));
        ASSERT_TRUE(qv::goods::writeProfitChk(path(QString()), true)); // no cost questions
        // The bar codes hold a quote, a backslash and, for the ink, a tab, which have to be
        // escaped when the lines are copied as JSON.
        pen = addGoods(u"A001"_s, u"钢笔"_s, u"69\"01\\x"_s, 10);
        ink = addGoods(u"A002"_s, u"墨水"_s, u"69\t02"_s, 5);
        // The empty position and the 12.5 points reappear in the text of the after-sale SMS.
        customer = run(u"insert into S_CustomInfo (CustomName, CustomSex, CustomPosition, MobileNo, MyInt1, NowPoint) "
                       u"values ('王芳', '女', '', '13800138000', 0, 12.5)"_s)
                       .lastInsertId()
                       .toInt();
        // Answers a request for the customer list at once with an empty result, so no list window
        // opens and waits for input.
        qv::registerOpener<qv::OpenCustomerList>(
            [](QWidget*, const qv::OpenCustomerList&) { return qv::OpenCustomerList::Result{}; });
        // A printer is passed only when the user chose one in the dialog, so the null check
        // records whether there was a dialog. sink.pdf is overwritten by each print.
        qv::print::setPrinterSink([this](const qv::print::Rendered& doc, QPrinter* chosen) {
            printed.push_back({doc.tmpl.path, chosen != nullptr});
            qv::print::writePdf(doc, path(u"sink.pdf"_s));
        });
    }
    void TearDown() override
    {
        // Hook and sink go first, so that nothing set by a test acts while the window is taken
        // down.
        setSaveStepHook(nullptr);
        qv::print::setPrinterSink({});
        // Null when the test has deleted its window itself. The window goes before the base class
        // takes down the database it works on.
        if (w) {
            w->hide();
            delete w.data();
        }
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlQuery run(const QString& sql, const QVariantList& p = {}) { return qv::db::run(dm->ADOConn(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(dm->ADOConn(), sql, p); }
    // Returns the id of the new goods. Each gives one point a piece, costs 1 and has 100 in stock,
    // so the small sales here do not run short.
    int addGoods(const QString& no, const QString& name, const QString& bar, double retail)
    {
        return run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsBar, GoodsUnit, GoodsPrice, "
                   u"BuyNowPrice, GoodsPoint, GoodsStock, SaleAmount) values (1, ?, ?, ?, '支', ?, 1, 1, 100, 0)"_s,
                   {no, name, bar, retail})
            .lastInsertId()
            .toInt();
    }
    void open(const QString& customId)
    {
        // The old pointer is simply replaced, so a test that opens a second window must delete the
        // first one before. An empty customId starts a sale without a customer.
        w = new TFEditGoodsSale;
        w->SaleAppend(customId);
        grid = qvtest::child<qv::grid::LineGrid>(w.data(), "DBGE_Slave_grid");
        w->show();
        w->activateWindow();
        // Keys are sent to the window afterwards, so it must be on screen. Becoming active is
        // waited for as well, but a window that does not get there fails nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
        (void)QTest::qWaitForWindowActive(w.data());
    }
    void putLine(int row, int goods, double q)
    {
        // Adds empty lines until the row exists; on an empty grid, row 0 needs one.
        while (grid->model()->lineCount() <= row)
            grid->model()->appendLine();
        // The result is used without a test, so goods must be an id that is in S_GoodsLib.
        w->lines()->setGoods(row, *loadSaleGoods(dm->ADOConn(), goods), q);
    }
    // A stored sale of 2 pens and 3 inks, shown as the sale list opens it.
    void viewSale()
    {
        // Stored only once, so a test can close the window and view the same sale again.
        if (one(u"select count(*) from S_SaleMaster where SaleNo = '202612130001'"_s).toInt() == 0)
            storeSale();
        w = new TFEditGoodsSale;
        showViewed();
    }
    void storeSale()
    {
        // The total of 35 is 2 × 10 for the pens and 3 × 5 for the inks, as in the two lines
        // below.
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, "
            u"mintDef2, StrDef1) values ('202612130001', '2026-12-13 10:00:00', ?, 35, 35, 0, 0, '0.00')"_s,
            {customer});
        // Only the pens have a remark, so a text made from the lines shows both forms, with and
        // without one.
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
            u"SaleSlavePoint, SaleSlaveRemark) values ('202612130001', ?, 2, 10, 20, 2, '礼盒')"_s,
            {pen});
        run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
            u"SaleSlavePoint) values ('202612130001', ?, 3, 5, 15, 3)"_s,
            {ink});
    }
    void showViewed()
    {
        // Loads the stored sale by its number before the grid is fetched and the window shown.
        w->EditState(u"202612130001"_s);
        grid = qvtest::child<qv::grid::LineGrid>(w.data(), "DBGE_Slave_grid");
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
        (void)QTest::qWaitForWindowActive(w.data());
    }
    QPushButton* button(const char* name) const { return qvtest::child<QPushButton>(w.data(), name); }
    QComboBox* styleBox() const { return qvtest::child<QComboBox>(w.data(), "cbbRPStyle"); }
    QString saleRow(const QString& no)
    {
        // All columns of the master row joined by bars, then the number of lines after a #.
        // Comparing two such texts shows a change in any column of the master row; the lines count
        // by their number only.
        QSqlQuery q = run(u"select * from S_SaleMaster where SaleNo = ?"_s, {no});
        QStringList out;
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i).toString();
        return out.join(u'|') + u"#"_s + one(u"select count(*) from S_SaleSlave where SaleNo = ?"_s, {no}).toString();
    }

    // One print job as the sink saw it: the template's path and whether a printer had been chosen.
    struct Printed {
        QString templ;
        bool dialog;
    };
    // Turns null by itself when the window is deleted, which TearDown() relies on.
    QPointer<TFEditGoodsSale> w;
    // Belongs to the window, so after deleting w it is of no use until open() or viewSale() sets
    // it again.
    qv::grid::LineGrid* grid = nullptr;
    std::vector<Printed> printed;
    int pen = -1, ink = -1, customer = -1;
};

TEST_F(SaleBillWindowTest, F9OnANewSaleSavesSilentlyAndPrintsWithoutADialog)
{
    open(QString::number(customer));
    // Preview and print work on a stored sale, so both stay disabled until the first save.
    EXPECT_FALSE(button("BB_preview")->isEnabled());
    EXPECT_FALSE(button("BB_print")->isEnabled());
    putLine(0, pen, 2);
    // F9 is pressed where the user types the lines, so it has to reach the window from within the
    // grid.
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_F9);
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString(); // no "保存完成！"
    EXPECT_FALSE(w->isNew());
    EXPECT_EQ(w->saleNo(), u"202612140001"_s);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_FALSE(printed[0].dialog);
    EXPECT_TRUE(printed[0].templ.endsWith(u"/SaleBill.rmf"_s)) << printed[0].templ.toStdString(); // "样式1"
    // The bill carries the number given by the save, which shows that the save came before the
    // print.
    const qvtest::PdfText pdf = qvtest::readPdf(path(u"sink.pdf"_s));
    EXPECT_EQ(pdf.find(u"单号：202612140001"_s).size(), 1) << pdf.pageText(0).toStdString();
    EXPECT_EQ(pdf.find(u"钢笔"_s).size(), 1);
    EXPECT_TRUE(button("BB_preview")->isEnabled());
    EXPECT_TRUE(button("BB_print")->isEnabled());

    // a saved sale prints at once
    button("BB_savePrint")->click();
    // A second bill but still one master row: printing again does not store the sale a second
    // time.
    EXPECT_EQ(printed.size(), 2u);
    EXPECT_EQ(one(u"select count(*) from S_SaleMaster"_s).toInt(), 1);
}

TEST_F(SaleBillWindowTest, NothingPrintsWhenTheSilentSaveFails)
{
    open(QString::number(customer));
    putLine(0, pen, 1);
    // The hook is called with the name of each step of the save; throwing at "header" makes the
    // save fail as a database error would.
    setSaveStepHook([](const char* step) {
        if (QByteArray(step) == "header")
            throw qv::db::DbError(u"磁盘已满"_s);
    });
    // How the failure is worded does not matter here, only that nothing is printed or stored.
    boxes->expectAny();
    QTest::keyClick(grid->view(), Qt::Key_F9);
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(w->isNew());
    EXPECT_EQ(one(u"select count(*) from S_SaleMaster"_s).toInt(), 0);
    // without a customer the save stops at the question for one, and nothing prints
    setSaveStepHook(nullptr);
    // The hook is off by now, so the missing customer is the only thing that can stop this second
    // sale.
    delete w.data();
    open(QString());
    putLine(0, pen, 1);
    boxes->clear();
    // Two boxes follow one another, and their order is compared as well.
    boxes->expect(2);
    button("BB_savePrint")->click();
    EXPECT_EQ(boxes->texts(), (QStringList{u"请选择客户！"_s, u"请点击左边蓝色的“客户”选择客户。"_s}));
    EXPECT_TRUE(printed.empty());
}

TEST_F(SaleBillWindowTest, AMissingTemplateAndARefusingPrinterLeaveTheSaleAsItWas)
{
    viewSale();
    // Taken before the failures, so the row can be compared after each of them.
    const QString before = saleRow(u"202612130001"_s);
    QFile::remove(path(u"SaleBill.rmf"_s));
    boxes->expect();
    button("BB_print")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"不存在报表文件，请到官方网站下载完整版软件安装到原目录。"_s});
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(saleRow(u"202612130001"_s), before);

    boxes->clear();
    // The file of 样式1 is gone by now; another style is needed to get as far as the printer.
    styleBox()->setCurrentText(u"样式2"_s);
    qv::print::setPrinterSink([](const qv::print::Rendered&, QPrinter*) {
        throw qv::print::PrintError(u"没有打印机"_s);
    });
    boxes->expect();
    // On a stored sale F9 goes straight to printing, so the printer's refusal is the only box.
    QTest::keyClick(grid->view(), Qt::Key_F9);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"您可能没有正确安装打印机！\r\n没有打印机"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
    EXPECT_EQ(saleRow(u"202612130001"_s), before);
}

TEST_F(SaleBillWindowTest, PageSetupTellsThePaperThenOpensTheTemplatesPageSetup)
{
    viewSale();
    styleBox()->setCurrentText(u"样式3"_s);
    QFile t(path(u"SaleBill3.rmf"_s));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    // Kept byte by byte to show at the end that cancelling wrote nothing.
    const QByteArray before = t.readAll();
    t.close();
    bool shown = false;
    boxes->expect();
    // the box is scripted; the page setup comes up after it
    QTimer::singleShot(0, [&] {
        // Runs inside the event loop of the modal window that the click below opens, and has to be
        // queued before that click.
        auto* d = qobject_cast<qv::print::TFPageSetup*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        shown = true;
        // The 24 by 14 centimetres named in the message, here in millimetres.
        EXPECT_EQ(d->setup().width, 240);
        EXPECT_EQ(d->setup().height, 140);
        d->reject();
    });
    button("BB_printSetup")->click();
    EXPECT_TRUE(shown);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"默认的打印纸宽度和高度分别为24厘米和14厘米（标准打印纸尺寸）。\r\n"_s));
    EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Information);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), before); // cancelled: the template is as it was
    t.close();

    // Without the template its absence is the only message; the hint about the paper does not come
    // first.
    QFile::remove(path(u"SaleBill3.rmf"_s));
    boxes->clear();
    boxes->expect();
    button("BB_printSetup")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"不存在报表文件，请到官方网站下载完整版软件安装到原目录。"_s});
}

TEST_F(SaleBillWindowTest, TheStyleBoxChoosesTheTemplateAndIsRemembered)
{
    // With neither a style file nor a remembered choice the built-in styles and the default 样式1
    // apply.
    QFile::remove(path(u"BillStyle.ini"_s));
    QFile::remove(rpStylePath(path(QString())));
    viewSale();
    qvtest::shot(w.data(), "sale_entry_bill_controls");
    ASSERT_EQ(styleBox()->count(), 6);
    EXPECT_EQ(styleBox()->itemText(0), u"小票1"_s);
    EXPECT_EQ(styleBox()->currentText(), u"样式1"_s);
    // The change is written as soon as it is made, which the next line reads back from the file
    // without closing the window.
    styleBox()->setCurrentIndex(0);
    EXPECT_EQ(readRememberedStyle(path(QString())), 0);
    bool asked = false;
    QTimer::singleShot(0, [&] {
        // the printer dialog, accepted on the printer it offers
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_TRUE(d);
        asked = true;
        // Queued so that the dialog closes after this function has returned. It is called by name
        // because the dialog is held as a plain QWidget.
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    button("BB_print")->click();
    EXPECT_TRUE(asked);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed[0].dialog); // "打印(&P)" asks for the printer
    EXPECT_TRUE(printed[0].templ.endsWith(u"/SmallBill.rmf"_s)) << printed[0].templ.toStdString();
    delete w.data();

    // with BillStyle.ini: its names; a style 7 on "无" prints on SaleBill.rmf
    qv::IniFile ini(path(u"BillStyle.ini"_s));
    // Styles 6 and 8 have no name and do not appear in the box. That leaves six entries, and 七,
    // the seventh style, stands at index 5.
    const QString names[] = {u"普通"_s, u"二"_s, u"三"_s, u"四"_s, u"小票"_s, QString(), u"七"_s, QString()};
    for (int i = 0; i < 8; ++i) {
        ini.writeString(u"Style%1"_s.arg(i + 1), u"Text"_s, names[i]);
        ini.writeString(u"Style%1"_s.arg(i + 1), u"Bill"_s, i == 6 ? u"无"_s : QString());
    }
    // The remembered number is the position in the box and not the number of the style, so 5
    // selects 七.
    writeRememberedStyle(path(QString()), 5);
    viewSale();
    EXPECT_EQ(styleBox()->itemText(0), u"普通"_s);
    EXPECT_EQ(styleBox()->currentText(), u"七"_s);
    QTest::keyClick(grid->view(), Qt::Key_F9);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_FALSE(printed[1].dialog);
    EXPECT_TRUE(printed[1].templ.endsWith(u"/SaleBill.rmf"_s)) << printed[1].templ.toStdString();
}

TEST_F(SaleBillWindowTest, TheStyleDialogChecksWritesAndRefillsTheBox)
{
    QFile::remove(path(u"BillStyle.ini"_s));
    viewSale();
    // Any position other than the default would do; it is compared again after the box is
    // refilled.
    styleBox()->setCurrentIndex(3);
    // An empty file is enough, as the dialog offers templates by file name.
    QFile extra(path(u"Mine.rmf"_s));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFBillStyle*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        shown = true;
        EXPECT_EQ(d->windowTitle(), u"报表文件样式名称与文件"_s);
        auto* file7 = qvtest::child<QComboBox>(d, "cbbFile7");
        EXPECT_EQ(file7->itemText(0), u"无"_s);
        EXPECT_GE(file7->findText(u"Mine.rmf"_s), 0);
        // Templates of other bills lie in the same folder but are not offered for a sale.
        EXPECT_LT(file7->findText(u"BuyBill.rmf"_s), 0);
        // The first style keeps its file; the choice of style 7 is open, as the steps below use
        // it.
        EXPECT_FALSE(qvtest::child<QComboBox>(d, "cbbFile1")->isEnabled());
        qvtest::shot(d, "sale_bill_style");
        auto* ok = qvtest::child<QPushButton>(d, "BB_ok");
        // a file for style 7 without a name
        file7->setCurrentText(u"Mine.rmf"_s);
        boxes->expect();
        ok->click();
        EXPECT_EQ(boxes->texts().value(0), u"请填写样式名称！"_s);
        // After a refusal the cursor has to stand in the field that needs correcting.
        EXPECT_TRUE((d->focusWidget() == qvtest::child<QLineEdit>(d, "edtName7")));
        // the later of two equal names
        qvtest::child<QLineEdit>(d, "edtName7")->setText(u"样式2"_s);
        // Cleared before each attempt, so that value(0) is the answer to this click and not to the
        // one before.
        boxes->clear();
        boxes->expect();
        ok->click();
        EXPECT_EQ(boxes->texts().value(0), u"样式名称重复！"_s);
        EXPECT_TRUE((d->focusWidget() == qvtest::child<QLineEdit>(d, "edtName7")));
        EXPECT_FALSE(QFile::exists(path(u"BillStyle.ini"_s))); // nothing written yet
        qvtest::child<QLineEdit>(d, "edtName7")->setText(u"我的"_s);
        boxes->clear();
        boxes->expect();
        ok->click();
        EXPECT_EQ(boxes->texts().value(0), u"保存完成！"_s);
    });
    // Emits the label's signal as a click on the link would. The call returns once the dialog is
    // closed, so the checks after it see the saved state.
    qvtest::child<QLabel>(w.data(), "lblDefaultRP")->linkActivated(u"#"_s);
    ASSERT_TRUE(shown);
    const BillStyleList list = readBillStyles(path(QString()));
    EXPECT_EQ(list.entries,
              (QStringList{u"样式1"_s, u"样式2"_s, u"样式3"_s, u"样式4"_s, u"小票1"_s, u"小票2"_s, u"我的"_s}));
    // The styles are counted from 0, so index 6 is style 7. Style 8 is still in this list, though
    // without a name it is missing from entries.
    EXPECT_EQ(list.styles[6].file, u"Mine.rmf"_s);
    EXPECT_EQ(list.styles[7].file, QString()); // "无"
    EXPECT_EQ(styleBox()->count(), 7);
    EXPECT_EQ(styleBox()->currentIndex(), 3); // the position shown is kept
}

TEST_F(SaleBillWindowTest, CtrlOneCopiesASavedSalesLines)
{
    viewSale();
    boxes->expect();
    QTest::keyClick(grid->view(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(boxes->texts(), QStringList{u"复制完成。"_s});
    const QString text = QGuiApplication::clipboard()->text();
    // The separator stands once between the two lines and not after the last one.
    EXPECT_EQ(text.count(u",\r\n"_s), 1);
    QJsonParseError err;
    const QJsonArray a = QJsonDocument::fromJson(text.toUtf8(), &err).object().value(u"bvsaledata"_s).toArray();
    // A failed parse gives an empty array; checking the error first shows the text that could not
    // be read.
    ASSERT_EQ(err.error, QJsonParseError::NoError) << text.toStdString();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].toObject().value(u"bar"_s).toString(), u"69\"01\\x"_s);
    EXPECT_EQ(a[1].toObject().value(u"bar"_s).toString(), u"69\t02"_s);
    EXPECT_EQ(a[1].toObject().value(u"salemoney"_s).toDouble(), 15.0);
    // The two decimals are visible only in the raw text, since parsing turns 10.00 into a plain
    // 10.
    EXPECT_TRUE(text.contains(u"\"price\":10.00, \"amount\":2.00,\"salemoney\":20.00,\"point\":2.00}"_s));
    delete w.data();

    // a new sale copies nothing
    QGuiApplication::clipboard()->clear();
    open(QString::number(customer));
    putLine(0, pen, 1);
    QTest::keyClick(grid->view(), Qt::Key_1, Qt::ControlModifier);
    // The one box is still that of the first copy, as the list was not cleared: the new sale
    // brings no message.
    EXPECT_TRUE(boxes->calls().size() == 1u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(SaleBillWindowTest, TheAfterSaleSmsOpensTheSingleSmsWindowFilled)
{
    QVariantMap got;
    int opened = 0;
    // Takes the place of the SMS window and keeps the arguments it would be opened with.
    qvtest::fakeOpening<qv::OpenSendOneSms>([&](QWidget*, const QVariantMap& args) {
        got = args;
        ++opened;
    });
    qv::goods::RetailConfig c;
    c.isUseSms = true;
    // With this setting 王芳, who has no position entered, is addressed as 王经理.
    c.nameType = 4;
    ASSERT_TRUE(qv::goods::writeRetailConfig(path(QString()), c));
    // Each bracketed name is replaced by a value of the sale or customer. The line break in the
    // template does not appear in the finished message.
    ASSERT_TRUE(qv::goods::writeSmsTemplate(path(QString()), u"[称呼]：本次[金额]元，[产品明细]，\r\n积分[积分]，共[目前积分]"_s));
    viewSale();
    auto* sms = w->findChild<QAction*>(u"N_sms"_s);
    ASSERT_TRUE(sms);
    EXPECT_TRUE(sms->isEnabled());
    sms->trigger();
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(got.value(u"caption"_s).toString(), u"发送短信"_s);
    EXPECT_EQ(got.value(u"mobileNo"_s).toString(), u"13800138000"_s);
    EXPECT_EQ(got.value(u"customId"_s).toInt(), customer); // the sale's customer, whoever shares the number
    // 35.00 is the sale's money, 5.00 the points of both lines (2 + 3) and 12.50 the customer's
    // points. Only the pens carry a remark in brackets.
    EXPECT_EQ(got.value(u"message"_s).toString(),
              u"王经理：本次35.00元，钢笔2.00支(礼盒)，墨水3.00支，积分5.00，共12.50"_s);

    // switched off: the number without a text
    c.isUseSms = false;
    ASSERT_TRUE(qv::goods::writeRetailConfig(path(QString()), c));
    // The same window is used again, so the setting is read at each call and not once when the
    // window opens.
    sms->trigger();
    EXPECT_EQ(got.value(u"message"_s).toString(), QString());
    EXPECT_EQ(got.value(u"mobileNo"_s).toString(), u"13800138000"_s);
    delete w.data();

    // no customer yet
    open(QString());
    boxes->expect();
    w->findChild<QAction*>(u"N_sms"_s)->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择客户！"_s});
    // Still the two openings from before: without a customer only the message comes.
    EXPECT_EQ(opened, 2);
}

} // namespace
