// Every shipped bill, summary and form printed with each field at the longest value
// its column holds: a shop whose every text column is filled to its declared length
// (qv_ColumnSize) in Chinese and in Latin letters, amounts of twelve digits, a goods
// number of forty digits. The program's own data of each report (the sale and stock-in
// bills, the two summaries, the envelope, the waybill, the cheque) is painted on a
// device that records each run of text: every text is drawn inside its own box and
// no other text's box, none under 6 pt, every figure whole, a text cut only with "…".
// One sale bill goes through the queue of a private cupsd, read from the job.
#include "BuyBillPrint.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "FormPrintRules.h"
#include "LongestValues.h"
#include "PdfText.h"
#include "PrintForm.h"
#include "PrintFit.h"
#include "PrintRender.h"
#include "PrivateCups.h"
#include "SaleBillPrint.h"
#include "SaleStatRules.h"
#include "ShopLines.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;
using qvtest::Script;

namespace {

class PrintedFieldsTest : public qvtest::DatabaseTest {
protected:
    // the longest numbers of a sale and a stock-in bill, and the month of both
    const QString kSaleNo = u"98765432109876543210"_s;
    const QString kBuyNo = u"98765432109876543211"_s;
    const qv::finance::StatPeriod kPeriod{QDate(2026, 12, 1), QDate(2026, 12, 31)};

    QSqlDatabase db() const { return dm->ADOConn(); }

    // One customer, one goods, one provider, one sale and one stock-in bill of three
    // lines each, the shop's own lines and the customer queued for an envelope.
    void fillShop(Script script)
    {
        const QSqlDatabase d = db();
        qv::db::run(d, u"delete from S_CompanyName"_s);
        qvtest::insertLongestRow(d, u"S_CompanyName"_s, {}, script);
        qvtest::insertLongestRow(d, u"S_CustomInfo"_s, {{u"CustomId"_s, 1}, {u"nodeId"_s, 1}}, script);
        qvtest::insertLongestRow(d, u"S_GoodsLib"_s, {{u"GoodsLibId"_s, 1}, {u"GoodsTypeId"_s, 1}}, script);
        qvtest::insertLongestRow(d, u"S_GoodsProvider"_s, {{u"GProviderID"_s, 1}}, script);
        qvtest::insertLongestRow(d, u"S_SaleMaster"_s,
                                 {{u"SaleNo"_s, kSaleNo}, {u"CustomID"_s, 1}, {u"SaleDate"_s, u"2026-12-31 23:59:59"_s}},
                                 script);
        qvtest::insertLongestRow(d, u"S_BuyMaster"_s, {{u"BuyNo"_s, kBuyNo}, {u"GProviderID"_s, 1}}, script);
        for (int line = 0; line < 3; ++line) {
            qvtest::insertLongestRow(d, u"S_SaleSlave"_s, {{u"SaleNo"_s, kSaleNo}, {u"GoodsLibId"_s, 1}}, script);
            qvtest::insertLongestRow(d, u"S_BuySlave"_s, {{u"BuyNo"_s, kBuyNo}, {u"GoodsLibId"_s, 1}}, script);
        }
        qv::db::run(d, u"insert into s_PrintCoverTemp (customId) values (1)"_s);
    }

    QString customer(const QString& column) const
    {
        return qv::db::scalar(db(), u"select \"%1\" from S_CustomInfo where CustomId = 1"_s.arg(column)).toString();
    }

    // Each shipped report and form laid out on the program's data of it.
    std::vector<std::pair<QString, qv::print::Rendered>> everyShippedPrint()
    {
        using namespace qv::print;
        const QDir shipped(QStringLiteral(QUORVIA_SHIPPED_DIR));
        const qv::ShopLines shop = qv::readShopLines(db());
        const QString clerk = customer(u"CustomName"_s);
        std::vector<std::pair<QString, Rendered>> out;
        const auto report = [&](const QString& name, ReportData data) {
            out.emplace_back(name, render(loadTemplate(shipped.filePath(name)), data));
        };
        for (const QString& name : shipped.entryList({u"*.rmf"_s}, QDir::Files, QDir::Name)) {
            if (name.startsWith(u"SaleBill"_s) || name.startsWith(u"SmallBill"_s))
                report(name, qv::sales::saleBillData(db(), kSaleNo, shop, clerk));
            else if (name == u"BuyBill.rmf"_s)
                report(name, qv::goods::buyBillData(db(), kBuyNo, shop));
            else if (name == u"GoodsSaleSum.rmf"_s)
                report(name, qv::finance::goodsSummaryData(db(), kPeriod, qv::finance::goodsSummaryTitle(
                                                                               u"2026-12-1"_s, u"2026-12-31"_s)));
            else if (name == u"CustomSaleSum.rmf"_s)
                report(name, qv::finance::customSummaryData(db(), 1, kPeriod, customer(u"CustomCompany"_s),
                                                            u"2026-12-01至2026-12-31"_s));
            else
                ADD_FAILURE() << "a shipped report this test does not fill: " << name.toStdString();
        }
        const auto form = [&](const QString& name, const FormValues& values) {
            out.emplace_back(name, renderForm(loadForm(shipped.filePath(name)), {values}));
        };
        const std::vector<qv::finance::EnvelopeRow> queued = qv::finance::readEnvelopeQueue(db());
        EXPECT_EQ(queued.size(), 1u);
        if (!queued.empty())
            form(u"信封/信封模板.dot"_s, qv::finance::envelopeValues(queued.front(), qv::finance::Salutation::Position));
        // the waybill from this customer (the shop sends as one), its phone as long as the form takes
        const QStringList person{customer(u"CustomName"_s),     customer(u"CustomCity"_s),
                                 customer(u"CustomProvince"_s), customer(u"CustomCity"_s),
                                 customer(u"CompanyAddress"_s), customer(u"CustomCompany"_s),
                                 customer(u"ContactTel"_s).left(qv::finance::kMaxReceiverPhone),
                                 customer(u"mobileNo"_s)};
        FormValues waybill;
        int i = 0;
        for (const qv::finance::ExpressField& f : qv::finance::expressFields())
            waybill.insert(QString::fromLatin1(f.field), person.at(i++ % person.size()));
        form(u"快递单/通用快递单.dot"_s, waybill);
        const auto cheque = qv::finance::chequeFields({qv::finance::chequeAmountText(qvtest::kLargestAmount),
                                                       QDate(2026, 12, 31), customer(u"CustomCompany"_s),
                                                       customer(u"CustomPosition"_s)});
        EXPECT_TRUE(cheque.has_value());
        if (cheque)
            form(u"primarycheck.dot"_s, qv::finance::asFormValues(*cheque));
        return out;
    }

    // Whether a text of a report or form is a figure: every value in it is a number, an
    // amount, a date or a code (by the columns they come from), or one of the forms' post
    // code, amount in figures and date.
    std::function<bool(const qv::print::DrawItem&)> figures()
    {
        return [this](const qv::print::DrawItem& item) {
            using qv::print::Segment;
            static const QStringList formFigures{u"yzbm"_s, u"rmbxx"_s, u"year"_s, u"month"_s, u"day"_s};
            if (item.object->kind == qv::print::ObjectKind::Field)
                return formFigures.contains(item.object->name, Qt::CaseInsensitive);
            bool any = false;
            for (const Segment& seg : item.object->segments) {
                if (seg.kind == Segment::Kind::Sum) {
                    any = true;
                    continue;
                }
                if (seg.kind == Segment::Kind::Variable)
                    return false;
                if (seg.kind != Segment::Kind::Field)
                    continue;
                const QString f = seg.field.toLower();
                const bool computed = f == u"test"_s || f.startsWith(u"mysum"_s) || f == u"salesummoney"_s ||
                                      f == u"salenum"_s || f == u"benmoney"_s;
                if (!computed && !qvtest::isFigureColumn(db(), seg.field))
                    return false;
                any = true;
            }
            return any;
        };
    }
};

// Every shipped report and form, in Chinese and in Latin letters, laid out on the
// program's data of a shop whose every field is at its column's length.
TEST_F(PrintedFieldsTest, EveryShippedReportAndFormKeepsEachFieldAtItsColumnsLengthInsideItsBox)
{
    for (const Script script : {Script::Chinese, Script::Latin}) {
        SCOPED_TRACE(script == Script::Chinese ? "Chinese" : "Latin letters");
        fillShop(script);
        const auto prints = everyShippedPrint();
        EXPECT_EQ(prints.size(), 12u) << "nine reports, the cheque, the envelope and the waybill";
        for (const auto& [name, doc] : prints) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_FALSE(doc.pages.empty());
            // the data reached the report: an amount of twelve digits and more
            QString all;
            for (const auto& page : doc.pages)
                for (const qv::print::DrawItem& item : page.items)
                    all += item.text + u' ';
            if (name.contains(u"Bill"_s) || name.contains(u"Sum"_s)) {
                static const QRegularExpression amount(u"[0-9,]{12,}\\.[0-9]{2}"_s);
                EXPECT_TRUE(amount.match(all).hasMatch()) << all.toStdString();
            }
            qvtest::TextRecorder device;
            for (int p = 0; p < int(doc.pages.size()); ++p) {
                device.clear();
                QPainter painter(&device);
                qv::print::paintPage(painter, doc, p);
                painter.end();
                const QString problems = qvtest::fittedTextProblems(doc, p, device.runs(), figures());
                EXPECT_TRUE(problems.isEmpty()) << "page " << p + 1 << ":\n" << problems.toStdString();
                const QString overlaps = qvtest::overlappingTexts(doc, p);
                EXPECT_TRUE(overlaps.isEmpty()) << "page " << p + 1 << ":\n" << overlaps.toStdString();
            }
        }
        for (const char* table : {"S_SaleSlave", "S_BuySlave", "S_SaleMaster", "S_BuyMaster", "S_GoodsProvider",
                                  "S_GoodsLib", "S_CustomInfo", "s_PrintCoverTemp"})
            qv::db::run(db(), u"delete from "_s + QString::fromLatin1(table));
    }
}

// The sale bill of that shop (Latin letters) printed without the dialog on the default
// queue of a private cupsd: in the job every word lies inside the box of a
// text of the bill, none under 6 pt, and each figure is whole, read in its box line
// by line.
TEST_F(PrintedFieldsTest, TheSaleBillOfTheLongestFieldsReachesTheQueueInsideItsBoxes)
{
    qvtest::PrivateCups cups;
    if (const QString why = cups.start(); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd, the real print is not tried: " << why.toStdString();
    QString out;
    ASSERT_TRUE(cups.runChild(u"PrintedFieldsTest.DISABLED_TheSaleBillOnTheDefaultQueue"_s, &out)) << out.toStdString();
    ASSERT_TRUE(cups.waitForJobs(1)) << cups.errorLog().toStdString();
    const QStringList jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 1);
    fillShop(Script::Latin);
    const qv::print::Rendered doc =
        qv::sales::renderSaleBill(db(), kSaleNo, qv::readShopLines(db()), customer(u"CustomName"_s),
                                  QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/SaleBill.rmf"_s);
    const qvtest::PdfText pdf = qvtest::readPdf(jobs.at(0));
    const QString problems = qvtest::printedJobProblems(doc, pdf, figures());
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

// Run by the test above in a process of its own, with CUPS_SERVER set.
TEST_F(PrintedFieldsTest, DISABLED_TheSaleBillOnTheDefaultQueue)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvtest"_s);
    fillShop(Script::Latin);
    // the shipped template, as a start copies it into the program folder
    ASSERT_TRUE(QFile::exists(path(u"SaleBill.rmf"_s)) ||
                QFile::copy(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/SaleBill.rmf"_s, path(u"SaleBill.rmf"_s)));
    EXPECT_TRUE(qv::sales::printSaleBill(nullptr, kSaleNo, u"SaleBill.rmf"_s, qv::sales::SaleBillOutput::PrintSilent));
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
}

} // namespace
