// The printed forms, the sales chart and the lists on a real scheduler: a private
// cupsd whose queues write each job to a file. The cheque and the waybill go out from
// their preview's print button through the printer dialog, the envelopes as one job,
// the chart as one job; each job's sheet is read back and compared with the form's
// own, on a raw queue and on a queue with a printer driver, where the paper the driver
// is given must be the form's. A list goes from its preview's print button through
// the printer dialog as one checked job: on the driver queue on the preview's paper,
// to a refusing or stopped queue as the refusal box. Each print runs in a process of
// its own that knows only that scheduler.
#include "CodePage.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EnvelopeQueue.h"
#include "FormPrintRules.h"
#include "PdfText.h"
#include "PrintCheck.h"
#include "PrintCover.h"
#include "PrintExpress.h"
#include "PrintForm.h"
#include "PrintPreview.h"
#include "PrivateCups.h"
#include "ProgramDb.h"
#include "StatGoodsSale.h"
#include "StatRunWait.h"
#include "StatSaleMonth.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <iostream>

using namespace Qt::StringLiterals;
using qvtest::child;
using qvtest::PrivateCups;

namespace {

TEST(FormRealPrint, EachFormReachesTheQueueOnItsOwnSheet)
{
    const struct {
        const char* queue;
        PrivateCups::Default state;
    } queues[] = {{"raw", PrivateCups::Default::Ready}, {"driver", PrivateCups::Default::Driver}};
    for (const auto& q : queues) {
        SCOPED_TRACE(q.queue);
        PrivateCups cups;
        if (const QString why = cups.start(q.state); !why.isEmpty())
            GTEST_SKIP() << "no private cupsd, the real print is not tried: " << why.toStdString();
        const bool driver = q.state == PrivateCups::Default::Driver;
        const char* const children[] = {"FormRealPrintChild.DISABLED_ChequeFromItsPreview",
                                        "FormRealPrintChild.DISABLED_WaybillFromItsPreview",
                                        "FormRealPrintChild.DISABLED_ThreeEnvelopesInOneJob",
                                        "FormRealPrintChild.DISABLED_TheSalesChart"};
        int jobs = 0;
        for (const char* name : children) {
            SCOPED_TRACE(name);
            QString out;
            ASSERT_TRUE(cups.runChild(QString::fromLatin1(name), &out)) << out.toStdString();
            // the child says which sheet and how many pages it sent
            const QRegularExpressionMatch m =
                QRegularExpression(u"sheet ([0-9.]+) x ([0-9.]+) pages ([0-9]+)"_s).match(out);
            ASSERT_TRUE(m.hasMatch()) << out.toStdString();
            ++jobs;
            ASSERT_TRUE(cups.waitForJobs(jobs)) << "no job reached the queue: " << cups.errorLog().toStdString();
            ASSERT_EQ(cups.jobs().size(), jobs); // one job, not one per page
            const QString job = cups.jobs().constLast();
            const QSizeF sheet(m.captured(1).toDouble(), m.captured(2).toDouble());
            if (driver) {
                EXPECT_EQ(cups.driverSheetProblem(job, sheet, m.captured(3).toInt()).toStdString(), "")
                    << cups.jobOptions(job).toStdString();
                continue;
            }
            const qvtest::PdfText pdf = qvtest::readPdf(job);
            ASSERT_EQ(pdf.pages.size(), m.captured(3).toInt());
            for (const QSizeF& page : pdf.pages) {
                EXPECT_NEAR(page.width(), sheet.width(), 1);
                EXPECT_NEAR(page.height(), sheet.height(), 1);
            }
        }
    }
}

TEST(ListRealPrint, AListGoesOutAsOneCheckedJobOrAsTheRefusalBox)
{
    const struct {
        const char* name;
        PrivateCups::Default state;
        const char* box; // the refusal's words, none: printed
    } cases[] = {{"driver queue", PrivateCups::Default::Driver, nullptr},
                 {"refusing queue", PrivateCups::Default::Refusing, "不接受打印任务"},
                 {"stopped queue", PrivateCups::Default::Stopped, "已停止（已暂停）"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateCups cups;
        if (const QString why = cups.start(c.state); !why.isEmpty())
            GTEST_SKIP() << "no private cupsd, the real print is not tried: " << why.toStdString();
        QString out;
        ASSERT_TRUE(cups.runChild(u"FormRealPrintChild.DISABLED_AListFromItsPreview"_s, &out)) << out.toStdString();
        const QRegularExpressionMatch box =
            QRegularExpression(u"box \\[(.*)\\] preview (open|closed)"_s, QRegularExpression::DotMatchesEverythingOption)
                .match(out);
        ASSERT_TRUE(box.hasMatch()) << out.toStdString();
        if (c.box) {
            // one box with the reason in words, the preview still open, nothing printed
            EXPECT_TRUE(box.captured(1).startsWith(qv::print::printerFailureText())) << box.captured(1).toStdString();
            EXPECT_TRUE(box.captured(1).contains(QString::fromUtf8(c.box))) << box.captured(1).toStdString();
            EXPECT_FALSE(box.captured(1).contains(u"none"_s)) << box.captured(1).toStdString();
            EXPECT_FALSE(box.captured(1).contains(u"paused"_s)) << box.captured(1).toStdString();
            EXPECT_EQ(box.captured(2), u"open"_s);
            EXPECT_TRUE(cups.jobs().isEmpty());
            continue;
        }
        EXPECT_EQ(box.captured(1), QString());
        EXPECT_EQ(box.captured(2), u"closed"_s);
        const QRegularExpressionMatch m =
            QRegularExpression(u"sheet ([0-9.]+) x ([0-9.]+) pages ([0-9]+)"_s).match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        ASSERT_TRUE(cups.waitForJobs(1)) << "no job reached the queue: " << cups.errorLog().toStdString();
        ASSERT_EQ(cups.jobs().size(), 1);
        const QSizeF sheet(m.captured(1).toDouble(), m.captured(2).toDouble());
        EXPECT_EQ(cups.driverSheetProblem(cups.jobs().constLast(), sheet, m.captured(3).toInt()).toStdString(), "")
            << cups.jobOptions(cups.jobs().constLast()).toStdString();
        const qvtest::PdfText pdf = qvtest::readPdf(cups.jobs().constLast());
        EXPECT_TRUE(pdf.pageText(0).contains(u"商品销售统计"_s)) << pdf.pageText(0).toStdString();
    }
}

// What a page of a job file draws: the box around every mark on it (mm from the page's
// top left corner), from the page drawn by pdftoppm; the page's size in size.
QRectF inkOnPage(const QString& jobFile, QSizeF* size)
{
    QFile job(jobFile);
    if (!job.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = job.readAll();
    QTemporaryDir dir;
    QFile pdf(dir.filePath(u"job.pdf"_s));
    if (!pdf.open(QIODevice::WriteOnly))
        return {};
    pdf.write(bytes.mid(qMax<qsizetype>(0, bytes.indexOf("%PDF")))); // a driver's job language may come first
    pdf.close();
    constexpr int dpi = 100;
    QProcess draw;
    draw.start(u"pdftoppm"_s, {u"-r"_s, QString::number(dpi), u"-gray"_s, u"-singlefile"_s, pdf.fileName(),
                               dir.filePath(u"page"_s)});
    if (!draw.waitForFinished(60000) || draw.exitCode() != 0)
        return {};
    const QImage page(dir.filePath(u"page.pgm"_s));
    if (page.isNull())
        return {};
    const double mm = 25.4 / dpi;
    *size = QSizeF(page.width() * mm, page.height() * mm);
    QRect ink;
    for (int y = 0; y < page.height(); ++y) {
        const uchar* line = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x)
            if (line[x] < 250)
                ink |= QRect(x, y, 1, 1);
    }
    return QRectF(ink.left() * mm, ink.top() * mm, ink.width() * mm, ink.height() * mm);
}

// The sales chart on a default queue whose driver cannot print on the whole paper:
// every mark of it lies inside the printable area. The sheet lies turned on the
// paper, either way round, so it keeps the queue's widest border on every side.
TEST(ChartRealPrint, TheChartLiesInsideThePrintableArea)
{
    const struct {
        const char* name;
        PrivateCups::Default state;
        double border; // mm, the widest the driver cannot print on
    } cases[] = {{"6 mm at the ends", PrivateCups::Default::Office, 17 * 25.4 / 72},
                 {"a maker's driver", PrivateCups::Default::Vendor, 36 * 25.4 / 72}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateCups cups;
        if (const QString why = cups.start(c.state); !why.isEmpty()) {
            std::cout << "not tried: " << why.toStdString() << std::endl;
            continue;
        }
        QString out;
        ASSERT_TRUE(cups.runChild(u"FormRealPrintChild.DISABLED_TheSalesChart"_s, &out)) << out.toStdString();
        ASSERT_TRUE(cups.waitForJobs(1)) << "no job reached the queue: " << cups.errorLog().toStdString();
        QSizeF page;
        const QRectF ink = inkOnPage(cups.jobs().constLast(), &page);
        ASSERT_FALSE(ink.isEmpty()) << "the job's page could not be drawn";
        const QRectF printable = QRectF(QPointF(0, 0), page).adjusted(c.border, c.border, -c.border, -c.border);
        std::cout << "marks from " << ink.left() << "," << ink.top() << " to " << ink.right() << "," << ink.bottom()
                  << " mm on a page of " << page.width() << " x " << page.height() << " mm" << std::endl;
        EXPECT_TRUE(printable.adjusted(-0.3, -0.3, 0.3, 0.3).contains(ink))
            << "marks from " << ink.left() << "," << ink.top() << " to " << ink.right() << "," << ink.bottom()
            << " mm on a page of " << page.width() << " x " << page.height() << " mm";
        // the chart still fills the printable area
        EXPECT_GT(ink.width(), printable.width() * 0.9);
    }
}

class FormRealPrintChild : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        db = qv::programDb();
        // the private scheduler's default queue: raw, or the one with a driver
        ASSERT_TRUE(QStringList({u"qvtest"_s, u"qvdriver"_s, u"qvoffice"_s, u"qvvendor"_s})
                        .contains(QPrinterInfo::defaultPrinterName()))
            << QPrinterInfo::defaultPrinterName().toStdString();
    }
    static void tellSheet(double w, double h, int pages)
    {
        std::cout << "sheet " << w << " x " << h << " pages " << pages << std::endl;
    }
    static void tellSheet(const QString& form, int pages)
    {
        const qv::print::PrintTemplate t = qv::print::loadForm(form);
        tellSheet(t.page.sheetWidth(), t.page.sheetHeight(), pages);
    }
    // Runs action while the next preview opens; presses its print button, accepts the
    // printer dialog that comes, closes the preview.
    void printFromPreview(const std::function<bool()>& action)
    {
        bool printed = false;
        std::function<void()> acceptDialog = [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(20, acceptDialog);
                return;
            }
            dialog->accept();
            printed = true;
        };
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<qv::print::TFPrintPreview*>(QApplication::activeModalWidget());
            ASSERT_TRUE(preview);
            QTimer::singleShot(0, acceptDialog);
            child<QPushButton>(preview, "btnPrint")->click();
            preview->reject();
        });
        EXPECT_TRUE(action());
        EXPECT_TRUE(printed);
        EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    }
    QSqlDatabase db;
};

// Run by the test above in processes of their own, with CUPS_SERVER set.
TEST_F(FormRealPrintChild, DISABLED_ChequeFromItsPreview)
{
    qv::Clock::setFixed(QDateTime(QDate(2024, 2, 21), QTime(9, 0)));
    TFPrintCheck w;
    w.show();
    qvtest::typeInto(child<QLineEdit>(&w, "cxCE_Money"), u"100.5"_s, Qt::Key_Return);
    printFromPreview([&] { return w.BB_printClick(); });
    tellSheet(qv::finance::chequeTemplatePath(), 1);
}

TEST_F(FormRealPrintChild, DISABLED_WaybillFromItsPreview)
{
    ASSERT_TRUE(qv::finance::writeShipper(qv::finance::shipperPath(),
                                          {u"张三"_s, u"上海"_s, u"上海市"_s, u"浦东"_s, u"世纪大道1号"_s, u"某公司"_s,
                                           u"021-1234"_s, u"13800000000"_s}));
    ASSERT_TRUE(qv::finance::setChosenExpressTemplate(u"通用快递单.dot"_s));
    TFPrintExpress w;
    w.show();
    w.setSjr(u"李四"_s, u"北京"_s, u"北京市"_s, u"海淀"_s, u"中关村1号"_s, u"某单位"_s, u"010-1"_s, u"13900000000"_s);
    printFromPreview([&] { return w.BB_printClick(); });
    tellSheet(qv::finance::expressFolder() + u"通用快递单.dot"_s, 1);
}

TEST_F(FormRealPrintChild, DISABLED_ThreeEnvelopesInOneJob)
{
    QList<int> ids;
    for (const QString& name : {u"赵一"_s, u"钱二"_s, u"孙三"_s}) {
        qv::db::run(db, u"insert into S_CustomInfo (CustomName, CompanyAddress, nodeId) values (?, '中山路1号', 1)"_s,
                    {name});
        ids.append(qv::db::scalar(db, u"select last_insert_rowid()"_s).toInt());
    }
    qv::envelopes::addToQueue(db, ids);
    TFPrintCover w;
    w.show();
    child<QPushButton>(&w, "BB_print")->click();
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    tellSheet(qv::finance::envelopeTemplatePath(), 3);
}

TEST_F(FormRealPrintChild, DISABLED_TheSalesChart)
{
    qv::Clock::setFixed(QDateTime(QDate(2024, 5, 20), QTime(11, 30)));
    qv::db::run(db, u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney) values ('S1', '2024-02-29 18:00:00', 10)"_s);
    TFStatSaleMonth w;
    w.show();
    qvtest::waitForStatRun(&w);
    child<QPushButton>(&w, "BB_printChart")->click();
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    // across the queue's own paper
    QPageSize queuePaper = QPrinterInfo::defaultPrinter().defaultPageSize();
    if (!queuePaper.isValid()) // a queue that names no paper: A4
        queuePaper = QPageSize(QPageSize::A4);
    const QSizeF paper = queuePaper.size(QPageSize::Millimeter);
    tellSheet(qMax(paper.width(), paper.height()), qMin(paper.width(), paper.height()), 1);
}


TEST_F(FormRealPrintChild, DISABLED_AListFromItsPreview)
{
    boxes->expectAny();
    TFStatGoodsSale w;
    w.show();
    QString sheet;
    bool open = false;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(preview);
        const QSizeF paper = preview->printer()->pageLayout().fullRect(QPageLayout::Millimeter).size();
        sheet = u"sheet %1 x %2 pages 1"_s.arg(paper.width()).arg(paper.height());
        // the printer dialog that comes is accepted on the queue it offers
        std::function<void()> acceptDialog = [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(20, acceptDialog);
                return;
            }
            dialog->accept();
        };
        QTimer::singleShot(0, acceptDialog);
        child<QAction>(preview, "printAction")->trigger();
        open = preview->isVisible();
        if (open)
            preview->reject();
    });
    child<QPushButton>(&w, "BB_print")->click();
    std::cout << "box [" << boxes->texts().join(u'|').toStdString() << "] preview " << (open ? "open" : "closed")
              << std::endl;
    if (!open)
        std::cout << sheet.toStdString() << std::endl;
}

} // namespace
