// A report printed through the printer dialog on a real scheduler: a private cupsd
// whose queues write each job to a file. On the office printer's queue (a driver that
// prints on both sides unless told otherwise) the dialog's page range with odd or
// even pages prints the pages the dialog shows, numbered as in the whole report, and
// the queue does not choose among them again; its duplex choice reaches the driver;
// a choice that leaves no page is a box of its own. A print the scheduler does not
// take says in Chinese what failed, the scheduler's English words after it. Each
// print runs in a process of its own that knows only that scheduler.
#include "LongestValues.h"
#include "PdfText.h"
#include "PrintOutput.h"
#include "PrintRender.h"
#include "PrintTemplate.h"
#include "PrivateCups.h"
#include "TestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>

#include <iostream>
#include <memory>

using namespace Qt::StringLiterals;
using qvtest::PrivateCups;

namespace {

// Six numbered pages of 100 x 80 mm, one line each.
const char* kNumberedPagesTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="100" height="80" left="10" top="10" right="10" bottom="10"/>
  <band type="detail" dataset="Pages" height="55">
    <text name="memoLine" x="0" y="0" width="80" height="10" size="12">报表第[LINE]页的内容</text>
  </band>
</report>
)";

// What the user chooses in the dialog, and what the queue should print.
struct DialogChoice {
    const char* name;
    int from, to;      // 0: every page
    int pageSet;       // the page set box: 0 every page, 1 odd, 2 even
    const char* sides; // the duplex button pressed, null: as the dialog offers it
    QList<int> pages;  // the report's pages printed, empty: none (the box)
    const char* sent;  // the sides the queue is asked for
    const char* duplex; // the driver's setting
};

const DialogChoice kDialogChoices[] = {
    {"pages 2-5, odd", 2, 5, 1, nullptr, {3, 5}, "two-sided-long-edge", "DuplexNoTumble"},
    {"pages 2-5, even", 2, 5, 2, nullptr, {2, 4}, "two-sided-long-edge", "DuplexNoTumble"},
    {"pages 3-6, odd", 3, 6, 1, nullptr, {3, 5}, "two-sided-long-edge", "DuplexNoTumble"},
    {"pages 3-6, even", 3, 6, 2, nullptr, {4, 6}, "two-sided-long-edge", "DuplexNoTumble"},
    {"pages 4-4, odd", 4, 4, 1, nullptr, {}, nullptr, nullptr},
    {"every page, even", 0, 0, 2, nullptr, {2, 4, 6}, "two-sided-long-edge", "DuplexNoTumble"},
    {"one side", 0, 0, 0, "noDuplex", {1, 2, 3, 4, 5, 6}, "one-sided", "None"},
    {"long side", 1, 2, 0, "duplexLong", {1, 2}, "two-sided-long-edge", "DuplexNoTumble"},
    {"short side", 1, 2, 0, "duplexShort", {1, 2}, "two-sided-short-edge", "DuplexTumble"},
};

// The duplex buttons alone, each on the first two pages.
const DialogChoice kSideChoices[] = {
    {"none", 1, 2, 0, "noDuplex", {1, 2}, "one-sided", "None"},
    {"long side", 1, 2, 0, "duplexLong", {1, 2}, "two-sided-long-edge", "DuplexNoTumble"},
    {"short side", 1, 2, 0, "duplexShort", {1, 2}, "two-sided-short-edge", "DuplexTumble"},
};

// The value of an option the queue gave a job ("sides=one-sided ...").
QString jobOption(const QString& options, const QString& name)
{
    for (const QString& option : options.split(u' ', Qt::SkipEmptyParts))
        if (option.startsWith(name + u'='))
            return option.mid(name.size() + 1);
    return {};
}

TEST(ReportRealPrint, TheDialogsPagesAndSidesAreWhatTheOfficePrinterGets)
{
    PrivateCups cups;
    if (const QString why = cups.start(PrivateCups::Default::Office); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd with a driver queue, the real print is not tried: " << why.toStdString();
    QString out;
    ASSERT_TRUE(cups.runChild(u"ReportRealPrintChild.DISABLED_ThroughTheDialog"_s, &out)) << out.toStdString();
    int printedJobs = 0;
    for (const DialogChoice& c : kDialogChoices)
        printedJobs += c.pages.isEmpty() ? 0 : 1;
    ASSERT_TRUE(cups.waitForJobs(printedJobs)) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), printedJobs) << out.toStdString();
    qsizetype job = 0;
    for (const DialogChoice& c : kDialogChoices) {
        SCOPED_TRACE(c.name);
        // the child tells each print: printed or not, and the boxes it showed
        const QRegularExpressionMatch told =
            QRegularExpression(u"choice %1 printed ([01]) boxes \\[([^\\]]*)\\]"_s.arg(QRegularExpression::escape(
                                   QString::fromLatin1(c.name))))
                .match(out);
        ASSERT_TRUE(told.hasMatch()) << out.toStdString();
        if (c.pages.isEmpty()) {
            // nothing printed, and the box says why in its own words alone
            EXPECT_EQ(told.captured(1), u"0"_s);
            EXPECT_EQ(told.captured(2).toStdString(), qv::print::noChosenPagesText().toStdString());
            continue;
        }
        EXPECT_EQ(told.captured(1), u"1"_s);
        EXPECT_EQ(told.captured(2).toStdString(), "");
        const QString file = jobs.at(job++);
        const QString options = cups.jobOptions(file);
        // the pages as the queue's backend got them, by the words on each
        const qvtest::PdfText pdf = qvtest::readPdf(file);
        QList<int> printed;
        static const QRegularExpression pageWords(u"报表第([0-9]+)页的内容"_s);
        for (int page = 0; page < pdf.pages.size(); ++page) {
            const QRegularExpressionMatch m = pageWords.match(pdf.pageText(page).remove(u' '));
            printed.append(m.hasMatch() ? m.captured(1).toInt() : 0);
        }
        EXPECT_EQ(printed, c.pages) << options.toStdString();
        // the pages chosen are the job: the queue is given no set or range to choose again
        EXPECT_EQ(jobOption(options, u"page-set"_s).toStdString(), "") << options.toStdString();
        EXPECT_EQ(jobOption(options, u"page-ranges"_s).toStdString(), "") << options.toStdString();
        EXPECT_EQ(jobOption(options, u"sides"_s).toStdString(), c.sent) << options.toStdString();
        EXPECT_EQ(jobOption(options, u"Duplex"_s).toStdString(), c.duplex) << options.toStdString();
        EXPECT_EQ(cups.driverSheetProblem(file, QSizeF(100, 80), int(c.pages.size())).toStdString(), "")
            << options.toStdString();
    }
}

class ReportRealPrintChild : public qvtest::ProgramFolderTest {
protected:
    // The six numbered pages.
    qv::print::Rendered numberedPages()
    {
        QFile f(path(u"pages.rmf"_s));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kNumberedPagesTemplate);
        f.close();
        qv::print::ReportData data;
        std::vector<QVariantList> rows(6, QVariantList{1});
        data.setDataset(u"Pages"_s, qv::print::DataSet::fromRows({u"One"_s}, std::move(rows)));
        qv::print::Rendered doc = qv::print::render(qv::print::loadTemplate(f.fileName()), data);
        EXPECT_EQ(doc.pages.size(), 6u);
        return doc;
    }
    // Prints doc through the printer dialog, set as the user sets it, and tells how it went.
    void printThroughTheDialog(const qv::print::Rendered& doc, const DialogChoice& c)
    {
        SCOPED_TRACE(c.name);
        auto accept = std::make_shared<std::function<void()>>();
        *accept = [accept, c] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(20, *accept);
                return;
            }
            if (c.from > 0) {
                qvtest::child<QRadioButton>(dialog, "printRange")->setChecked(true);
                qvtest::child<QSpinBox>(dialog, "to")->setValue(c.to);
                qvtest::child<QSpinBox>(dialog, "from")->setValue(c.from);
            }
            qvtest::child<QComboBox>(dialog, "pageSetCombo")->setCurrentIndex(c.pageSet);
            if (c.sides)
                qvtest::child<QRadioButton>(dialog, c.sides)->setChecked(true);
            dialog->accept();
        };
        QTimer::singleShot(0, *accept);
        boxes->clear();
        boxes->expectAny();
        bool printed = false;
        EXPECT_NO_THROW(printed = qv::print::printReport(doc, nullptr, true));
        std::cout << "choice " << c.name << " printed " << (printed ? 1 : 0) << " boxes ["
                  << boxes->texts().join(u'|').toStdString() << "]" << std::endl;
    }
};

// Run by the tests above and below in a process of their own, with CUPS_SERVER set.
TEST_F(ReportRealPrintChild, DISABLED_ThroughTheDialog)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvoffice"_s);
    const qv::print::Rendered doc = numberedPages();
    for (const DialogChoice& c : kDialogChoices)
        printThroughTheDialog(doc, c);
}

TEST_F(ReportRealPrintChild, DISABLED_EachSideThroughTheDialog)
{
    const qv::print::Rendered doc = numberedPages();
    for (const DialogChoice& c : kSideChoices)
        printThroughTheDialog(doc, c);
}

// The sale bill of the longest values a sale holds (a 245-character company name, a
// 248-character address, 17 mobile numbers, a 40-digit goods number, amounts of twelve
// digits), printed on the scheduler's queue: in the job, every word lies inside the box
// of a text of the bill, none under 6 pt, and every figure is whole.
TEST(ReportRealPrint, ASaleBillOfTheLongestValuesKeepsEachTextInsideItsBox)
{
    PrivateCups cups;
    if (const QString why = cups.start(); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd, the real print is not tried: " << why.toStdString();
    QString out;
    ASSERT_TRUE(cups.runChild(u"ReportRealPrintChild.DISABLED_TheLongestSaleBill"_s, &out)) << out.toStdString();
    ASSERT_TRUE(cups.waitForJobs(1)) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 1);
    const qv::print::PrintTemplate tmpl = qv::print::loadTemplate(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/SaleBill.rmf"_s);
    qv::print::ReportData data = qvtest::longestReportData(tmpl);
    const qv::print::Rendered doc = qv::print::render(tmpl, data);
    const qvtest::PdfText pdf = qvtest::readPdf(jobs.at(0));
    for (const QSizeF& page : pdf.pages)
        EXPECT_NEAR(page.width(), 240, 1);
    const QString problems = qvtest::printedJobProblems(doc, pdf);
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

TEST_F(ReportRealPrintChild, DISABLED_TheLongestSaleBill)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvtest"_s);
    const qv::print::PrintTemplate tmpl = qv::print::loadTemplate(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/SaleBill.rmf"_s);
    qv::print::ReportData data = qvtest::longestReportData(tmpl);
    EXPECT_TRUE(qv::print::printReport(qv::print::render(tmpl, data), nullptr, false));
}

// A maker's PDF driver of Debian's cups-filters prints on both sides unless told: the
// dialog's 关闭 (none), long and short side reach the printer in its job language.
TEST(ReportRealPrint, TheDuplexChoiceReachesAMakersDriver)
{
    PrivateCups cups;
    if (const QString why = cups.start(PrivateCups::Default::Vendor); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd with the maker's driver, the real print is not tried: " << why.toStdString();
    QString out;
    ASSERT_TRUE(cups.runChild(u"ReportRealPrintChild.DISABLED_EachSideThroughTheDialog"_s, &out)) << out.toStdString();
    const char* const pjl[] = {"@PJL SET DUPLEX=OFF", "@PJL SET BINDING=LONGEDGE", "@PJL SET BINDING=SHORTEDGE"};
    static_assert(std::size(pjl) == std::size(kSideChoices));
    ASSERT_TRUE(cups.waitForJobs(int(std::size(kSideChoices)))) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), qsizetype(std::size(kSideChoices))) << out.toStdString();
    for (size_t i = 0; i < std::size(kSideChoices); ++i) {
        const DialogChoice& c = kSideChoices[i];
        SCOPED_TRACE(c.name);
        const QString options = cups.jobOptions(jobs.at(qsizetype(i)));
        EXPECT_EQ(jobOption(options, u"sides"_s).toStdString(), c.sent) << options.toStdString();
        EXPECT_EQ(jobOption(options, u"Duplex"_s).toStdString(), c.duplex) << options.toStdString();
        QFile file(jobs.at(qsizetype(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray head = bytes.left(qMax<qsizetype>(0, bytes.indexOf("%PDF")));
        EXPECT_TRUE(head.contains(pjl[i])) << head.toStdString();
        EXPECT_EQ(head.contains("@PJL SET DUPLEX=ON"), i > 0) << head.toStdString();
        EXPECT_EQ(qvtest::readPdf(jobs.at(qsizetype(i))).pages.size(), c.pages.size());
    }
}

TEST(ReportRealPrint, WhatFailedIsSaidBeforeTheSchedulersOwnWords)
{
    const struct {
        const char* name;
        bool server;
        const char* queue; // empty: the default queue
        QString start;     // the failure's text begins so
    } cases[] = {
        {"no scheduler", false, "", u"无法连接打印服务 %1，打印服务可能没有运行。（打印服务报告："_s},
        {"no such queue", true, "qvnosuch", u"没有找到打印机 qvnosuch。（打印服务报告："_s},
        {"stopped queue", true, "qvstopped", u"打印机 qvstopped 已停止（已暂停）"_s},
        {"refusing queue", true, "qvrefuse", u"打印机 qvrefuse 不接受打印任务"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateCups cups;
        if (c.server) {
            if (const QString why = cups.start(); !why.isEmpty())
                GTEST_SKIP() << "no private cupsd, the real print is not tried: " << why.toStdString();
        }
        QString out;
        ASSERT_TRUE(cups.runChild(u"ReportRealPrintChild.DISABLED_SubmitToEachQueue"_s, &out)) << out.toStdString();
        const QRegularExpressionMatch told =
            QRegularExpression(u"refused <%1> \\[([^\\]]*)\\]"_s.arg(QString::fromLatin1(c.queue))).match(out);
        ASSERT_TRUE(told.hasMatch()) << out.toStdString();
        const QString text = told.captured(1);
        const QString start = c.start.contains(u"%1"_s) ? c.start.arg(cups.socket()) : c.start;
        EXPECT_TRUE(text.startsWith(start)) << text.toStdString();
        if (start.endsWith(u"："_s)) { // the scheduler's words close the text, in brackets
            EXPECT_TRUE(text.endsWith(u"）"_s) && text.size() > start.size() + 1) << text.toStdString();
        }
    }
}

// Run by the test above in a process of its own, with CUPS_SERVER set: a PDF sent to
// the default queue and to queues that do not take it, each refusal told.
TEST_F(ReportRealPrintChild, DISABLED_SubmitToEachQueue)
{
    for (const char* queue : {"", "qvnosuch", "qvstopped", "qvrefuse"}) {
        try {
            qv::print::submitPdf(qv::print::pdfInMemory([](QIODevice& out) { return out.write("%PDF-1.4\n") > 0; }),
                                 u"t"_s, QSizeF(210, 297), QString::fromLatin1(queue));
        } catch (const qv::print::PrintError& e) {
            std::cout << "refused <" << queue << "> [" << e.text().toStdString() << "]" << std::endl;
        }
    }
}

} // namespace
