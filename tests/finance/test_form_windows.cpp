// The envelope, waybill and cheque windows driven by object name: what the user
// sees and what is printed.
#include "FinanceOpenings.h"
#include "DatabaseTest.h"
#include "Clock.h"
#include "CodePage.h"
#include "Db.h"
#include "EnvelopeQueue.h"
#include "FinanceOpeners.h"
#include "FormPrintRules.h"
#include "GridKit.h"
#include "Openings.h"
#include "PdfText.h"
#include "PrintCheck.h"
#include "PrintCover.h"
#include "PrintExpress.h"
#include "PrintOutput.h"
#include "PrintPreview.h"
#include "ProgramDb.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace qv::finance;
using qvtest::PdfText;
using qvtest::child;
using qvtest::readPdf;

namespace {

// Drives the envelope, waybill and cheque windows through their named widgets and checks what
// reaches the message boxes, the files and the paper. A printer sink set in SetUp takes the place
// of the printer and stores each job as a numbered PDF in jobs. Waybills and cheques go through a
// modal preview instead, which previewOf() catches, saves and closes. Other windows are replaced
// by openers that a test registers itself. Both the sink and the openers are global, so TearDown
// has to take them away again before the next test.
class FormWindowTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        db = qv::programDb();
        qv::print::setPrinterSink([this](const qv::print::Rendered& doc, QPrinter* chosen) {
            EXPECT_EQ(chosen, nullptr); // straight to the default printer
            // The name is built before the entry is added, so the first job is job0.pdf and
            // jobs[0] holds its path.
            jobs.push_back(path(u"job%1.pdf"_s.arg(jobs.size())));
            qv::print::writePdf(doc, jobs.back());
        });
    }
    void TearDown() override
    {
        // The sink holds this fixture's pointer and some openers hold references to a test's
        // locals, so neither may outlive the test. They go before the base class takes down its
        // part.
        qv::print::setPrinterSink({});
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    // The position is 经理 for every customer made here, so a salutation of 先生 or 小姐 on paper can
    // come only from the sex. A null nodeId means no directory.
    int customer(const QString& name, const QString& sex, const QString& address, const QVariant& nodeId = 1)
    {
        qv::db::run(db,
                    u"insert into S_CustomInfo (CustomName, CustomSex, CustomPosition, CompanyAddress, postCode, "
                    u"CustomCompany, mobileNo, nodeId) values (?, ?, '经理', ?, '200001', '东方公司', '13900001111', ?)"_s,
                    {name, sex, address, nodeId});
        return qv::db::scalar(db, u"select last_insert_rowid()"_s).toInt();
    }
    QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs action while the next preview opens: records its caption and its pages as a
    // PDF (written while the preview lives: its laid-out items point into its template),
    // closes it.
    bool previewOf(const std::function<bool()>& action, QString* caption, PdfText* doc)
    {
        bool seen = false;
        // Queued before the action runs, because the action blocks inside the preview's own event
        // loop. The timer fires in that loop, when the preview is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<qv::print::TFPrintPreview*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda; seen then stays false, which makes
            // previewOf() return false to the test.
            ASSERT_TRUE(preview);
            seen = true;
            *caption = preview->windowTitle();
            qv::print::writePdf(preview->document(), path(u"preview.pdf"_s));
            *doc = readPdf(path(u"preview.pdf"_s));
            if (!qEnvironmentVariableIsEmpty("QUORVIA_SHOT_DIR"))
                qvtest::shot(preview, *caption == u"支票模板"_s ? "preview_cheque" : "preview_waybill");
            // Ends the preview's modal loop, so that action() below can return.
            preview->reject();
        });
        const bool shown = action();
        // Needs both: the action reported success and a preview was really caught.
        return shown && seen;
    }

    QSqlDatabase db;
    std::vector<QString> jobs;
};

// ---- envelopes ----

TEST_F(FormWindowTest, ThreeQueuedCustomersPrintThreePagesInOneJobAndTheTestEnvelopeOne)
{
    const int a = customer(u"赵一"_s, u"男"_s, u"中山路1号"_s);
    const int b = customer(u"钱二"_s, u"女"_s, u"中山路2号"_s, QVariant()); // in no directory
    // The null sex is the third case beside man and woman: the page must print, but with no
    // salutation.
    const int c = customer(u"孙三"_s, QString(), u"中山路3号"_s);
    qv::envelopes::addToQueue(db, {a, b, c});
    TFPrintCover w;
    w.show();
    auto* grid = child<qv::grid::GridView>(&w, "DBG_cover_grid");
    EXPECT_EQ(grid->model()->rowCount(), 3);
    auto* salutation = child<QComboBox>(&w, "CB_chType");
    EXPECT_EQ(salutation->currentText(), u"职位"_s);
    salutation->setCurrentText(u"小姐或先生"_s);
    qvtest::shot(&w, "print_cover");
    child<QPushButton>(&w, "BB_print")->click();
    child<QPushButton>(&w, "BB_test")->click();
    // One click is one job, however many envelopes it holds: three pages in jobs[0], and in
    // jobs[1] the test envelope, which takes the first customer of the queue.
    ASSERT_EQ(jobs.size(), 2u);
    const PdfText all = readPdf(jobs[0]);
    ASSERT_EQ(all.pages.size(), 3);
    EXPECT_TRUE(all.pageText(0).contains(u"赵一"_s));
    EXPECT_TRUE(all.pageText(0).contains(u"先生"_s));
    EXPECT_TRUE(all.pageText(1).contains(u"钱二"_s));
    EXPECT_TRUE(all.pageText(1).contains(u"小姐"_s));
    EXPECT_TRUE(all.pageText(2).contains(u"孙三"_s));
    // an empty sex: no salutation
    EXPECT_FALSE(all.pageText(2).contains(u"先生"_s) || all.pageText(2).contains(u"小姐"_s))
        << all.pageText(2).toStdString();
    const PdfText test = readPdf(jobs[1]);
    ASSERT_EQ(test.pages.size(), 1);
    EXPECT_TRUE(test.pageText(0).contains(u"赵一"_s));
    EXPECT_TRUE(boxes->calls().empty());
    // closing empties the queue
    child<QPushButton>(&w, "BB_close")->click();
    EXPECT_EQ(qv::envelopes::queueCount(db), 0);
}

TEST_F(FormWindowTest, AnEmptyQueueOrAMissingFormPrintsNothingAndSaysWhy)
{
    {
        // The form file is still there in this first part, so the empty queue alone stops the
        // print. The block destroys this window before the second one is made.
        TFPrintCover w;
        boxes->expect();
        child<QPushButton>(&w, "BB_print")->click();
        EXPECT_EQ(boxes->texts(), QStringList{u"请添加客户！"_s});
    }
    boxes->clear();
    qv::envelopes::addToQueue(db, {customer(u"赵一"_s, u"男"_s, u"中山路1号"_s)});
    // Now the queue has a customer and only the form is missing, so the message must name the file
    // and not the customers.
    QFile::remove(envelopeTemplatePath());
    TFPrintCover w;
    boxes->expect();
    child<QPushButton>(&w, "BB_print")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"不存在信封模板文件！"_s});
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Error);
    EXPECT_TRUE(jobs.empty());
}

TEST_F(FormWindowTest, TheListMenuAddsDeletesAndClearsBlankAddressesInRed)
{
    const int a = customer(u"赵一"_s, u"男"_s, u"中山路1号"_s);
    const int blank = customer(u"无地址"_s, u"男"_s, u"  "_s);
    // Stored but not queued; the opener below adds it later.
    const int b = customer(u"钱二"_s, u"女"_s, u"中山路2号"_s);
    qv::envelopes::addToQueue(db, {a, blank});
    int listsOpened = 0;
    // Stands in for the customer list. It changes the queue itself and returns an empty result, so
    // the window can learn of the new row only by reading the queue again when the opener returns.
    qv::registerOpener<qv::OpenCustomerList>([&](QWidget*, const qv::OpenCustomerList& o) {
        ++listsOpened;
        EXPECT_EQ(o.picker, qv::OpenCustomerList::Picker::Cover);
        EXPECT_EQ(o.printCover, std::optional<bool>(true));
        qv::envelopes::addToQueue(qv::programDb(), {b}); // the list queues and closes
        return qv::OpenCustomerList::Result{};
    });
    TFPrintCover w;
    w.show();
    auto* grid = child<qv::grid::GridView>(&w, "DBG_cover_grid");
    auto* model = grid->model();
    ASSERT_EQ(model->rowCount(), 2);
    // Row 1 is the customer whose address is two spaces. Row 0 is checked as well, so that a list
    // painted red throughout would fail.
    EXPECT_EQ(model->data(model->index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_NE(model->data(model->index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // "增加(&A)" does what "添加单位(&A)" does
    w.findChild<QAction*>(u"N_add"_s)->trigger();
    EXPECT_EQ(listsOpened, 1);
    EXPECT_EQ(model->rowCount(), 3);
    w.findChild<QAction*>(u"N_clearInvalid"_s)->trigger();
    EXPECT_EQ(model->rowCount(), 2);
    // After the blank address is gone the rows are 赵一 and 钱二; deleting row 0 must leave 钱二.
    grid->setCurrentRow(0);
    w.findChild<QAction*>(u"N_delete"_s)->trigger();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->value(0, u"CustomName"_s).toString(), u"钱二"_s);
}

// ---- waybills ----

class WaybillTest : public FormWindowTest {
protected:
    // Both files of settings must be there before a test makes its window, which shows the stored
    // sender and the chosen template from the start.
    void SetUp() override
    {
        FormWindowTest::SetUp();
        ASSERT_TRUE(writeShipper(shipperPath(), {u"张三"_s, u"上海"_s, u"上海市"_s, u"浦东"_s, u"世纪大道1号"_s,
                                                 u"某公司"_s, u"021-1234"_s, u"13800000000"_s}));
        ASSERT_TRUE(setChosenExpressTemplate(u"通用快递单.dot"_s));
    }
};

TEST_F(WaybillTest, AReceiverPhoneOfThirtyPrintsAndThirtyOneIsRefused)
{
    TFPrintExpress w;
    w.show();
    EXPECT_EQ(child<QComboBox>(&w, "CB_BillList")->currentText(), u"通用快递单.dot"_s);
    EXPECT_EQ(child<QLineEdit>(&w, "cxTE_fjrxm")->text(), u"张三"_s);
    // The seventh value is the telephone, one character over the limit of thirty. The other values
    // are in order, so the refusal can come only from it.
    w.setSjr(u"李四"_s, u"北京"_s, u"北京市"_s, u"海淀"_s, u"中关村1号"_s, u"某单位"_s, QString(31, u'8'),
             u"13900000000"_s);
    boxes->expect();
    EXPECT_FALSE(w.BB_printClick());
    EXPECT_EQ(boxes->texts(), QStringList{u"收件人电话太长了，可能超出了打印长度，请检查。"_s});
    // Shortened in the box itself, which shows that the check reads the present text and not what
    // setSjr() was given.
    child<QLineEdit>(&w, "cxTE_sjrdh")->setText(QString(30, u'8'));
    QString caption;
    PdfText pdf;
    qvtest::shot(&w, "print_express");
    ASSERT_TRUE(previewOf([&] { return w.BB_printClick(); }, &caption, &pdf));
    // The caption is the template's file name without .dot.
    EXPECT_EQ(caption, u"通用快递单"_s);
    for (const QString& text : {u"李四"_s, QString(30, u'8'), u"张三"_s, u"中关村1号"_s})
        EXPECT_EQ(pdf.find(text).size(), 1) << text.toStdString();
}

TEST_F(WaybillTest, OnlyAChangedSenderRewritesTheShipperFile)
{
    const QByteArray before = bytesOf(shipperPath());
    QFile::remove(shipperPath() + u".marker"_s);
    TFPrintExpress w;
    w.show();
    // typed as the user types (key by key; the test keys are Latin)
    qvtest::typeInto(child<QLineEdit>(&w, "cxTE_sjr"), u"Li Si"_s);
    qvtest::typeInto(child<QLineEdit>(&w, "cxTE_sjdz"), u"Zhongguancun 1"_s);
    // mark the file so that a rewrite with the same bytes shows too
    ASSERT_TRUE(QFile::remove(shipperPath()));
    {
        // The block closes the file, so its bytes are on disk before the print reads or rewrites
        // it.
        QFile f(shipperPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The added comment is something writeShipper() would not produce, so any rewrite, even
        // with equal values, removes it and shows up in the comparison.
        f.write(before + "<!-- untouched -->");
    }
    QString caption;
    PdfText pdf;
    ASSERT_TRUE(previewOf([&] { return w.BB_printClick(); }, &caption, &pdf));
    EXPECT_EQ(bytesOf(shipperPath()), before + "<!-- untouched -->");
    // Now a box of the sender changes. Printing must save it, and entry 6 of the file, counted
    // from 0, is the telephone.
    qvtest::typeInto(child<QLineEdit>(&w, "cxTE_fjrdh"), u"021-9999"_s);
    EXPECT_TRUE(w.senderChanged());
    ASSERT_TRUE(previewOf([&] { return w.BB_printClick(); }, &caption, &pdf));
    EXPECT_EQ(readShipper(shipperPath()).value(6), u"021-9999"_s);
    // Saving also resets the mark, so another print without a change would leave the file alone.
    EXPECT_FALSE(w.senderChanged());
}

TEST_F(WaybillTest, AStoredNameThatIsGoneLeavesNoChoiceAndPrintingAsksForOne)
{
    ASSERT_TRUE(setChosenExpressTemplate(u"已删除.dot"_s));
    TFPrintExpress w;
    // The window does not fall back to another template in the folder: with index -1 the user has
    // to choose, and printing asks for it.
    EXPECT_EQ(child<QComboBox>(&w, "CB_BillList")->currentIndex(), -1);
    boxes->expect();
    EXPECT_FALSE(w.BB_printClick());
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择快递单模板！"_s});
}

TEST_F(WaybillTest, FromTheHubTheReceiverIsEmptyUntilACustomerIsChosen)
{
    qv::finance::registerFinanceOpeners();
    qv::registerOpener<qv::OpenCustomerList>([](QWidget*, const qv::OpenCustomerList& o) {
        EXPECT_EQ(o.picker, qv::OpenCustomerList::Picker::Customer);
        qv::OpenCustomerList::Result r;
        r.picked = qv::PickedCustomer{.customId = 5, .name = u"王五"_s, .province = u"广东"_s, .city = u"深圳"_s,
                                      .address = u"深南路5号"_s, .company = u"南方公司"_s, .tel = u"0755-1"_s,
                                      .mobile = u"13700000000"_s};
        return r;
    });
    bool checked = false;
    // openWindow() returns only when the window is closed, so the checks are queued first and run
    // inside its modal loop. The reject() at their end lets openWindow() return.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFPrintExpress*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        for (const char* name : {"cxTE_sjr", "cxTE_mdd", "cxTE_sjdz", "cxTE_sjrdh", "cxTE_sjrsj"})
            EXPECT_TRUE(child<QLineEdit>(w, name)->text().isEmpty()) << name;
        auto* select = child<QPushButton>(w, "BB_select");
        EXPECT_TRUE(select->isVisible());
        // The opener above answers within the click, so the boxes are already filled on the next
        // line.
        select->click();
        EXPECT_EQ(child<QLineEdit>(w, "cxTE_sjr")->text(), u"王五"_s);
        // The destination box takes the picked customer's city, as the picked record has no
        // destination of its own.
        EXPECT_EQ(child<QLineEdit>(w, "cxTE_mdd")->text(), u"深圳"_s);
        EXPECT_EQ(child<QLineEdit>(w, "cxTE_sjsf")->text(), u"广东"_s);
        EXPECT_EQ(child<QLineEdit>(w, "cxTE_sjdz")->text(), u"深南路5号"_s);
        EXPECT_EQ(child<QLineEdit>(w, "cxTE_sjrsj")->text(), u"13700000000"_s);
        checked = true;
        w->reject();
    });
    qv::openWindow(qv::OpenPrintExpress{.selectCustom = true});
    // Shows that the queued checks ran to their end; without it a window that did not open as
    // modal could pass unnoticed.
    EXPECT_TRUE(checked);
}

TEST_F(WaybillTest, TheEditorsValuesArriveInTheReceiver)
{
    qv::finance::registerFinanceOpeners();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFPrintExpress*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        // The choose button shows only when the window was opened with selectCustom; here the
        // receiver is handed over ready.
        EXPECT_FALSE(child<QPushButton>(w, "BB_select")->isVisible());
        // Read through values(), so the names are those of the form's fields and the test covers
        // what would be printed.
        const qv::print::FormValues v = w->values();
        EXPECT_EQ(v.value(u"sjrxm"_s), u"王五"_s);
        EXPECT_EQ(v.value(u"mdd"_s), u"深圳"_s);
        EXPECT_EQ(v.value(u"sjcs"_s), u"深圳"_s);
        EXPECT_EQ(v.value(u"sjsf"_s), u"广东"_s);
        EXPECT_EQ(v.value(u"sjrdwmc"_s), u"南方公司"_s);
        EXPECT_EQ(v.value(u"sjrdh"_s), u"0755-1"_s);
        checked = true;
        w->reject();
    });
    qv::openWindow(qv::OpenPrintExpress{.receiver = qv::WaybillReceiver{.customName = u"王五"_s,
                                                                        .destination = u"深圳"_s,
                                                                        .customProvince = u"广东"_s,
                                                                        .customCity = u"深圳"_s,
                                                                        .companyAddress = u"深南路5号"_s,
                                                                        .customCompany = u"南方公司"_s,
                                                                        .contactTel = u"0755-1"_s,
                                                                        .mobileNo = u"13700000000"_s}});
    EXPECT_TRUE(checked);
}

TEST_F(WaybillTest, DeletingATemplateAsksAndRefillsTheList)
{
    // The content is no real form, which is enough here: the file is listed and deleted but not
    // loaded.
    writeFile(u"快递单/顺丰.dot"_s, "x");
    TFPrintExpress w;
    auto* list = child<QComboBox>(&w, "CB_BillList");
    ASSERT_EQ(list->count(), 2);
    list->setCurrentIndex(list->findText(u"顺丰.dot"_s));
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    w.findChild<QAction*>(u"N_delete"_s)->trigger();
    // Two boxes in order: the question, answered with Yes, and the notice afterwards. The question
    // names the full path of the file.
    ASSERT_EQ(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"确定要删除快递单模板："_s + expressFolder() + u"顺丰.dot？"_s);
    EXPECT_EQ(boxes->calls()[1].text, u"删除完成。"_s);
    EXPECT_EQ(list->count(), 1);
    EXPECT_FALSE(QFile::exists(expressFolder() + u"顺丰.dot"_s));
}

// ---- cheques ----

TEST_F(FormWindowTest, TheChequeKeepsItsCapitalsUpToDateAndPreviewsTheForm)
{
    // Fixed before the window is made, because its date starts on today; the capitals below come
    // from 21 February 2024.
    qv::Clock::setFixed(QDateTime(QDate(2024, 2, 21), QTime(9, 0)));
    // Written in the code page, with a line end after the last name; the count of 2 below shows
    // that this end adds no empty entry.
    writeFile(u"Checkskr.ini"_s, qv::toCodePage(u"上海浦江贸易公司\r\n北方公司\r\n"_s));
    TFPrintCheck w;
    w.show();
    auto* money = child<QLineEdit>(&w, "cxCE_Money");
    EXPECT_EQ(money->text(), u"￥0.00"_s);
    EXPECT_EQ(child<QLineEdit>(&w, "edtBigMoney")->text(), u"零元整"_s);
    EXPECT_EQ(child<QLineEdit>(&w, "edtBigYear")->text(), u"贰零贰肆"_s);
    EXPECT_EQ(child<QLineEdit>(&w, "edtBigMonth")->text(), u"零贰"_s);
    EXPECT_EQ(child<QLineEdit>(&w, "edtBigDay")->text(), u"贰拾壹"_s);
    EXPECT_EQ(child<QComboBox>(&w, "CB_givewho")->count(), 2);
    qvtest::typeInto(money, u"100.5"_s, Qt::Key_Return);
    EXPECT_EQ(money->text(), u"￥100.50"_s);
    EXPECT_EQ(child<QLineEdit>(&w, "edtBigMoney")->text(), u"壹佰元零伍角"_s);
    // a fourteenth integer digit is not taken
    qvtest::typeInto(money, u"12345678901234"_s, Qt::Key_unknown);
    EXPECT_EQ(child<QLineEdit>(&w, "edtBigMoney")->text(), u"壹万贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元整"_s);
    // 100000000 is exactly 1 亿; the empty groups below it add neither 零 nor a unit.
    qvtest::typeInto(money, u"100000000"_s, Qt::Key_Return);
    EXPECT_EQ(child<QLineEdit>(&w, "edtBigMoney")->text(), u"壹亿元整"_s);
    // Round tens take a 零 in front, as single digits do: 10 becomes 零壹拾 and 30 becomes 零叁拾, while
    // 21 above stayed 贰拾壹.
    qvtest::typeInto(child<QLineEdit>(&w, "cxDE_Paydate"), u"2026-10-30"_s, Qt::Key_Return);
    EXPECT_EQ(child<QLineEdit>(&w, "edtBigMonth")->text(), u"零壹拾"_s);
    EXPECT_EQ(child<QLineEdit>(&w, "edtBigDay")->text(), u"零叁拾"_s);
    child<QComboBox>(&w, "CB_givewho")->setEditText(u"北方公司"_s);
    child<QComboBox>(&w, "CB_Use")->setEditText(u"货款"_s);
    qvtest::shot(&w, "print_check");
    QString caption;
    PdfText pdf;
    ASSERT_TRUE(previewOf([&] { return w.BB_printClick(); }, &caption, &pdf));
    EXPECT_EQ(caption, u"支票模板"_s);
    EXPECT_TRUE(QFile::exists(chequeTemplatePath()));
    // The year must be that of the typed date, 2026, not of the fixed clock, and the amount is
    // printed without thousands commas.
    for (const QString& text : {u"壹亿元整"_s, u"￥100000000.00"_s, u"零壹拾"_s, u"零叁拾"_s, u"贰零贰陆"_s})
        EXPECT_EQ(pdf.find(text).size(), 1) << text.toStdString() << pdf.pageText(0).toStdString();
    // Payee and purpose each stand in two fields of the form, skr and skr1, yt and yt1, so they
    // are found twice.
    EXPECT_EQ(pdf.find(u"北方公司"_s).size(), 2);
    EXPECT_EQ(pdf.find(u"货款"_s).size(), 2);
    EXPECT_TRUE(boxes->calls().empty());
}

} // namespace
