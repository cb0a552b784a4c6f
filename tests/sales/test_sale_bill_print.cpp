// Sale bills printed through the six shipped templates and read back from the PDF.
#include "AppPaths.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "Money.h"
#include "PdfText.h"
#include "PrintOutput.h"
#include "ProgramDb.h"
#include "SaleBillPrint.h"
#include "ShopLines.h"
#include "UnitDM.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using qvtest::PdfText;
using qvtest::PdfWord;
using qvtest::readPdf;

namespace {

// Fixture with one shop, one customer and the user 王店长. A test stores a sale with sale(), then
// prints it with printed(), which goes through printSaleBill() and reads the PDF back, or takes
// the bare layout from rendered(). Comparing the two shows whether the PDF holds what the layout
// placed.
class SaleBillPrintTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since programDb() and dm are used right after it.
        DatabaseTest::SetUp();
        db = qv::programDb();
        dm->SetLogUserName(u"王店长"_s);
        // An update without a where clause: it fills the shop row that is already there and would
        // do nothing on an empty table.
        run(u"update S_CompanyName set CompanyName = ?, CompanyTel = ?, CompanyFax = ?, CompanyAddress = ?"_s,
            {u"华兴商行"_s, u"010-1234"_s, u"010-5678"_s, u"北京路1号"_s});
        // The id is fixed at 5 because sale() writes CustomID 5 into each master row.
        run(u"insert into S_CustomInfo (CustomID, CustomName, CustomCompany, MobileNo, ContactTel, CompanyAddress) "
            u"values (5, '李明', '东方电器', '13800138000', '020-8888', '广州市天河路2号')"_s);
    }
    void TearDown() override
    {
        // A sink set by a test refers to locals of that test's body, so it must not stay for the
        // next test.
        qv::print::setPrinterSink({});
        DatabaseTest::TearDown();
    }
    void run(const QString& sql, const QVariantList& params = {}) { qv::db::run(db, sql, params); }
    // A sale of n lines: line i is i+1 pieces at 12.5 + i; the second line has a long name.
    double sale(const QString& no, int n)
    {
        // Summed from the same price and quantity that go into the lines, so the master row agrees
        // with them: three lines give 12.50 + 27.00 + 43.50 = 83.00.
        double total = 0;
        for (int i = 0; i < n; ++i) {
            const QString name = i == 1 ? u"加厚不锈钢双耳汤锅三十厘米套装"_s : u"电饭煲%1号"_s.arg(i + 1);
            // For i = 0 this makes goods S001, 电饭煲1号, size 2L, bar code 690. The size goes into
            // the StrDef1 of the goods, which is the one the bill has to show.
            run(u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, StrDef1, GoodsBar) "
                u"values (1, ?, ?, '台', ?, ?)"_s,
                {u"S%1"_s.arg(i + 1, 3, 10, QLatin1Char('0')), name, u"%1L"_s.arg(i + 2), u"69%1"_s.arg(i)});
            const double qty = i + 1, price = 12.5 + i;
            total += qty * price;
            // last_insert_rowid() is the goods row inserted just above, so no other insert may
            // come between the two statements. The line's own StrDef1 gets 不是规格 as a decoy that
            // must not turn up on paper. Only the first line has a remark.
            run(u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlavePrice, SaleSlaveAmount, SaleSlaveMoney, "
                u"SaleSlavePoint, SaleSlaveDisCount, SaleSlaveRemark, StrDef1) values (?, last_insert_rowid(), ?, ?, ?, ?, 1, ?, '不是规格')"_s,
                {no, price, qty, qty * price, qty, i == 0 ? u"赠品"_s : QString()});
        }
        // The master row comes last because its money is the sum of the lines. The whole sum is
        // entered as received and nothing as open.
        run(u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, HowSend, HowPay, StrDef2, StrDef4, "
            u"SaleRemark, RECIEVEMONEY, NOTRECIEVEMONEY, CONTRACTNO, StrDef1) "
            u"values (?, '2026-12-14 10:30:00', 5, ?, '送货上门', '现金', '小张', '王店长', '月底结清', ?, 0, 'HT-01', '0.00')"_s,
            {no, total, total});
        return total;
    }
    PdfText printed(const QString& no, const QString& file)
    {
        // The name joins sale number and template, as in 202612140001SaleBill.rmf.pdf, so bills of
        // different templates keep apart, while printing the same pair again replaces the file.
        const QString pdf = path(no + file + u".pdf"_s);
        EXPECT_TRUE(qv::sales::printSaleBill(nullptr, no, file, qv::sales::SaleBillOutput::Pdf, pdf));
        return readPdf(pdf);
    }
    qv::print::Rendered rendered(const QString& no, const QString& file)
    {
        // Takes the full template path, where printSaleBill() takes the bare file name. The user
        // name has to equal the one SetUp() logs in, or the layout would differ from the printed
        // bill.
        return qv::sales::renderSaleBill(db, no, qv::readShopLines(db), u"王店长"_s, path(file));
    }

    // Handle on the program's own connection, set in SetUp(), so the rows written here are the
    // ones the printing code reads.
    QSqlDatabase db;
};

// Drives the parameterised test, the test of the capitals and the preview test. Names starting
// with SaleBill are checked as fixed sheets, the others as roll paper, so a new entry must follow
// that naming.
const char* const kTemplates[] = {"SaleBill.rmf",  "SaleBill2.rmf", "SaleBill3.rmf",
                                  "SaleBill4.rmf", "SmallBill.rmf", "SmallBill2.rmf"};

// The word of the page nearest to a place.
std::optional<PdfWord> nearest(const PdfText& pdf, const QString& text, int page, QPointF at)
{
    // Stays empty when the page lacks the text, so callers must test the result before they use
    // it.
    std::optional<PdfWord> best;
    double dist = 1e9;
    for (const PdfWord& w : pdf.find(text, page)) {
        // Measured between centres, because the same text can stand on a page more than once, such
        // as a quantity equal to a row number. Of two equally near words the first found is kept.
        const double d = QLineF(w.box.center(), at).length();
        if (d < dist) {
            dist = d;
            best = w;
        }
    }
    return best;
}

// Every text the layout placed stands in the PDF at the object's place, within
// 0.5 mm: its line centred in the box height (top aligned boxes: at the top), its
// side by the object's alignment. Texts holding spaces are checked by their first word.
void expectLaidOut(const PdfText& pdf, const qv::print::Rendered& doc)
{
    // The pages are matched by index below, so a different count ends the check here. ASSERT
    // leaves only this function; the calling test goes on.
    ASSERT_EQ(pdf.pages.size(), qsizetype(doc.pages.size()));
    int checked = 0;
    for (int p = 0; p < int(doc.pages.size()); ++p) {
        EXPECT_NEAR(pdf.pages[p].width(), doc.width, 0.5);
        EXPECT_NEAR(pdf.pages[p].height(), doc.height, 0.5);
        for (const qv::print::DrawItem& item : doc.pages[size_t(p)].items) {
            // Lines, frames and blank texts leave no word in the PDF to look for.
            if (item.kind != qv::print::ObjectKind::Text || item.text.trimmed().isEmpty())
                continue;
            const QString text = item.text.trimmed();
            ++checked;
            // The PDF is searched word by word. Of 电话：010-1234   传真：010-5678 only 电话：010-1234 is
            // looked up, and such a first word says nothing about the right edge or the middle of
            // the whole text.
            const bool whole = !text.contains(u' ');
            const QString first = text.section(u' ', 0, 0, QString::SectionSkipEmpty);
            const int align = item.object->align;
            const QRectF box = item.rect;
            // The layout's box centre picks the right one among equal texts, for instance the same
            // unit in three rows.
            const auto w = nearest(pdf, first, p, box.center());
            ASSERT_TRUE(w) << first.toStdString() << " of " << item.object->name.toStdString() << " on page " << p
                           << ": " << pdf.pageText(p).toStdString();
            const QRectF got = w->box;
            EXPECT_GE(got.top(), box.top() - 0.5) << first.toStdString();
            EXPECT_LE(got.bottom(), box.bottom() + 0.5) << first.toStdString();
            // A wrapped text can take several lines and the word found stands on one of them, so
            // the middle of the box is no measure for it.
            if (!item.object->wrap) {
                EXPECT_NEAR(got.center().y(), box.center().y(), 0.5) << first.toStdString();
            }
            if (align & Qt::AlignRight) {
                if (whole) {
                    // The text is expected 0.5 mm inside the box edge with 0.5 mm of play: for a
                    // box ending at 180 the word may end anywhere from 179 to 180.
                    EXPECT_NEAR(got.right(), box.right() - 0.5, 0.5) << first.toStdString();
                }
            } else if (align & Qt::AlignHCenter) {
                if (whole) {
                    EXPECT_NEAR(got.center().x(), box.center().x(), 0.5) << first.toStdString();
                }
            } else {
                // Without a right or centre flag the text counts as left aligned. This holds for a
                // first word too, since the text begins with it.
                EXPECT_NEAR(got.left(), box.left() + 0.5, 0.5) << first.toStdString();
            }
            // Holds for each alignment, and is the only sideways check left for centred or right
            // aligned texts with spaces.
            EXPECT_GE(got.left(), box.left() - 0.5) << first.toStdString();
            EXPECT_LE(got.right(), box.right() + 0.5) << first.toStdString();
        }
    }
    // Keeps an almost empty layout from passing merely because the loop found nothing to compare.
    EXPECT_GE(checked, 25); // the header, three lines and the totals
}

// TEST_P needs the database fixture and the parameter interface in one class.
class SaleBillTemplates : public SaleBillPrintTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SaleBillTemplates, EveryFieldHasItsTextInItsPlace)
{
    const QString file = QString::fromLatin1(GetParam());
    ASSERT_TRUE(QFile::exists(path(file))) << "shipped into the program folder";
    sale(u"202612140001"_s, 3);
    const PdfText pdf = printed(u"202612140001"_s, file);
    // Built a second time from the same rows, so the layout serves as the expectation for the PDF
    // printed above.
    const qv::print::Rendered doc = rendered(u"202612140001"_s, file);
    expectLaidOut(pdf, doc);
    // the two data sets and the five variables are on every bill
    const QString all = pdf.pageText(int(pdf.pages.size()) - 1) + pdf.pageText(0);
    // Fixed texts, independent of the layout: expectLaidOut() alone would also pass if both sides
    // lacked a field. The capitals stand for the 83.00 of three lines.
    for (const QString& t : {u"华兴商行"_s, u"地址：北京路1号"_s, u"电话：010-1234"_s, u"传真：010-5678"_s,
                             u"（人民币大写）：捌拾叁圆整"_s, u"王店长"_s, u"东方电器李明"_s, u"202612140001"_s,
                             u"电饭煲1号"_s, u"加厚不锈钢双耳汤锅三十厘米套装"_s, u"电饭煲3号"_s})
        EXPECT_TRUE(all.contains(t)) << file.toStdString() << " lacks " << t.toStdString() << ": " << all.toStdString();
    // The sheet styles have a fixed size of 240 by 140 mm, however few lines the sale has.
    if (file.startsWith(u"SaleBill"_s)) {
        EXPECT_NEAR(pdf.pages[0].width(), 240, 0.5);
        EXPECT_NEAR(pdf.pages[0].height(), 140, 0.5);
    } else {
        // roll paper as long as its content
        EXPECT_EQ(pdf.pages.size(), 1);
        EXPECT_LT(pdf.pages[0].height(), 200);
        // The lowest edge of all words marks the end of the content; the paper may run on for less
        // than 15 mm after it.
        const double bottom = std::max_element(pdf.words.begin(), pdf.words.end(), [](auto& a, auto& b) {
                                  return a.box.bottom() < b.box.bottom();
                              })->box.bottom();
        EXPECT_LT(pdf.pages[0].height() - bottom, 15);
    }
}

// Test names may hold only letters, digits and underscores, so the extension is cut off:
// SaleBill.rmf runs as SaleBill.
INSTANTIATE_TEST_SUITE_P(Shipped, SaleBillTemplates, ::testing::ValuesIn(kTemplates), [](const auto& i) {
    return QString::fromLatin1(i.param).section(u'.', 0, 0).toStdString();
});

// Style 1 by hand: where each field stands on the sheet (margins 10 and 8).
TEST_F(SaleBillPrintTest, StyleOnePutsTheSaleWhereThePaperExpectsIt)
{
    sale(u"202612140002"_s, 3);
    const PdfText pdf = printed(u"202612140002"_s, u"SaleBill.rmf"_s);
    // One expected text with its box in millimetres, counted from the corner of the printable area
    // and not from the edge of the paper.
    struct Place {
        const char* text;
        double x, y, w, h;
        // 'l', 'r' and 'c' choose the edge or middle to compare; 'x' matches no branch below, so
        // that text is checked for its height on the page only.
        char align;
    };
    // 1 × 12.50 + 2 × 13.50 + 3 × 14.50 = 83.00
    const Place places[] = {
        {"华兴商行", 0, 0, 220, 8, 'c'},
        {"销", 0, 8, 220, 7, 'x'},
        {"客户：东方电器李明", 0, 21, 110, 6, 'l'},
        {"单号：202612140002", 110, 21, 55, 6, 'l'},
        {"日期：2026-12-14", 165, 21, 55, 6, 'l'},
        {"电话：020-8888", 0, 27, 55, 6, 'l'},
        {"手机：13800138000", 55, 27, 55, 6, 'l'},
        {"送货方式：送货上门", 110, 27, 55, 6, 'l'},
        {"付款方式：现金", 165, 27, 55, 6, 'l'},
        {"地址：广州市天河路2号", 0, 33, 220, 6, 'l'},
        {"S001", 10, 46, 30, 6, 'l'},
        {"电饭煲1号", 40, 46, 50, 6, 'l'},
        {"2L", 90, 46, 26, 6, 'l'},
        {"12.50", 148, 46, 22, 6, 'r'},
        {"赠品", 194, 46, 26, 6, 'l'},
        {"加厚不锈钢双耳汤锅三十厘米套装", 40, 52, 50, 6, 'l'},
        {"27.00", 170, 52, 24, 6, 'r'},
        {"43.50", 170, 58, 24, 6, 'r'},
        {"6.00", 128, 64, 20, 7, 'r'},
        {"（人民币大写）：捌拾叁圆整", 0, 72, 150, 6, 'l'},
        {"应收金额：83.00", 150, 72, 70, 6, 'r'},
        {"业务员：小张", 0, 78, 55, 6, 'l'},
        {"制单：王店长", 55, 78, 55, 6, 'l'},
        {"备注：月底结清", 110, 78, 110, 6, 'l'},
    };
    for (const Place& p : places) {
        // Adds the left margin 10 and the top margin 8. The price 12.50 at 148, 46 with size 22 by
        // 6 gets the box from 158, 54 to 180, 60, so its right edge is expected near 179.5 and its
        // middle at 57.
        const QRectF box(10 + p.x, 8 + p.y, p.w, p.h);
        const auto w = nearest(pdf, QString::fromUtf8(p.text), 0, box.center());
        ASSERT_TRUE(w) << p.text << " in: " << pdf.pageText(0).toStdString();
        EXPECT_NEAR(w->box.center().y(), box.center().y(), 0.5) << p.text;
        if (p.align == 'l') {
            EXPECT_NEAR(w->box.left(), box.left() + 0.5, 0.5) << p.text;
        } else if (p.align == 'r') {
            EXPECT_NEAR(w->box.right(), box.right() - 0.5, 0.5) << p.text;
        } else if (p.align == 'c') {
            EXPECT_NEAR(w->box.center().x(), box.center().x(), 0.5) << p.text;
        }
    }
    // the goods' size, not the line's column of the same name
    EXPECT_TRUE(pdf.find(u"不是规格"_s).isEmpty());
}

TEST_F(SaleBillPrintTest, FortyLinesContinueOnTheNextPageUnderTheRepeatedHeader)
{
    // Enough lines to overflow the 140 mm sheet at 6 mm a line.
    sale(u"202612140003"_s, 40);
    const PdfText pdf = printed(u"202612140003"_s, u"SaleBill.rmf"_s);
    ASSERT_GE(pdf.pages.size(), 2);
    for (int p = 0; p < pdf.pages.size(); ++p)
        EXPECT_EQ(pdf.find(u"产品名称"_s, p).size(), 1) << p;
    // Searched over all pages: the shop's name stands once in the whole document, unlike the
    // column heading, which is found on each page.
    EXPECT_EQ(pdf.find(u"华兴商行"_s).size(), 1);
    EXPECT_FALSE(pdf.find(u"电饭煲40号"_s, int(pdf.pages.size()) - 1).isEmpty());
    // the row numbers run on over the pages
    EXPECT_FALSE(pdf.find(u"13"_s, 1).isEmpty());
    for (int i = 1; i <= 40; ++i) {
        if (i != 2) {
            EXPECT_EQ(pdf.find(u"电饭煲%1号"_s.arg(i)).size(), 1) << i;
        }
    }
}

TEST_F(SaleBillPrintTest, TheShopTelephoneLineByPhoneAndFax)
{
    // Telephone and fax as stored for the shop, and the companytel variable they must produce.
    struct Case {
        const char *tel, *fax, *want;
    };
    // The three blanks belong to the telephone part and stay even when no fax follows; a fax alone
    // starts without them.
    const Case cases[] = {{"010-1", "", "电话：010-1   "},
                          {"", "010-2", "传真：010-2"},
                          {"010-1", "010-2", "电话：010-1   传真：010-2"},
                          {"", "", ""}};
    sale(u"202612140004"_s, 1);
    for (const Case& c : cases) {
        run(u"update S_CompanyName set CompanyTel = ?, CompanyFax = ?"_s,
            {QString::fromUtf8(c.tel), QString::fromUtf8(c.fax)});
        // readShopLines() is called anew in each round, since the shop row has just been changed.
        const qv::print::ReportData data =
            qv::sales::saleBillData(db, u"202612140004"_s, qv::readShopLines(db), u"王店长"_s);
        EXPECT_EQ(data.variables.value(u"companytel"_s).toString(), QString::fromUtf8(c.want));
        const PdfText pdf = printed(u"202612140004"_s, u"SaleBill.rmf"_s);
        const QString text = pdf.pageText(0);
        // The number is part of the search because the customer's telephone on the same bill has
        // the label 电话： as well. For the fax the label alone is enough.
        EXPECT_EQ(text.contains(u"电话：010-1"_s), QByteArray(c.tel).size() > 0) << text.toStdString();
        EXPECT_EQ(text.contains(u"传真："_s), QByteArray(c.fax).size() > 0) << text.toStdString();
    }
}

TEST_F(SaleBillPrintTest, TheAmountInCapitals)
{
    struct Case {
        double money;
        const char* want;
    };
    // The cases cover an amount below one yuan, which has no digit before 圆, a round amount, and
    // one ending in 分, which carries no 整 at the end.
    const Case cases[] = {{0.5, "（人民币大写）：圆零伍角整"},
                          {10, "（人民币大写）：壹拾圆整"},
                          {1234.56, "（人民币大写）：壹仟贰佰叁拾肆圆伍角陆分"}};
    sale(u"202612140005"_s, 1);
    for (const Case& c : cases) {
        // Only the master row changes while the line still comes to 12.50, so the capitals are
        // shown to follow SaleMoney and not the sum of the lines.
        run(u"update S_SaleMaster set SaleMoney = ? where SaleNo = '202612140005'"_s, {c.money});
        const qv::print::ReportData data =
            qv::sales::saleBillData(db, u"202612140005"_s, qv::readShopLines(db), QString());
        EXPECT_EQ(data.variables.value(u"hzmoney"_s).toString(), QString::fromUtf8(c.want));
        const PdfText pdf = printed(u"202612140005"_s, u"SaleBill.rmf"_s);
        EXPECT_EQ(pdf.find(QString::fromUtf8(c.want)).size(), 1) << pdf.pageText(0).toStdString();
    }
    // an amount that is no number leaves the line empty
    run(u"update S_SaleMaster set SaleMoney = null where SaleNo = '202612140005'"_s);
    // A null and an empty QString compare equal, so this accepts a missing variable as well as an
    // empty one.
    EXPECT_EQ(qv::sales::saleBillData(db, u"202612140005"_s, {}, {}).variables.value(u"hzmoney"_s).toString(),
              QString());
}

// The words of a page whose centre lies in a box, in reading order, joined.
QString textIn(const PdfText& pdf, int page, const QRectF& box, QList<PdfWord>* words = nullptr)
{
    // A word belongs to the box by its centre, so one that sticks out a little is still collected
    // and the caller can judge its edges.
    QList<PdfWord> in;
    for (const PdfWord& w : pdf.words)
        if (w.page == page && box.contains(w.box.center()))
            in.append(w);
    // Words whose middles differ by at most 0.5 mm count as one line and go from left to right;
    // otherwise the higher one comes first.
    std::stable_sort(in.begin(), in.end(), [](const PdfWord& a, const PdfWord& b) {
        if (qAbs(a.box.center().y() - b.box.center().y()) > 0.5)
            return a.box.center().y() < b.box.center().y();
        return a.box.left() < b.box.left();
    });
    QString text;
    for (const PdfWord& w : in)
        text += w.text;
    // The single words are handed out only to a caller that wants to check their boxes.
    if (words)
        *words = in;
    return text;
}

// The amount in capitals on every bill (on the small bills a wrapped text in a box two
// lines of its font high), for amounts of every count of digits up to the largest a
// sale holds and the largest return: every capital is printed, inside the box, however
// many lines it takes.
TEST_F(SaleBillPrintTest, TheAmountInCapitalsIsWholeOnEveryBillAtEverySize)
{
    // The loop yields 9.99, 99.99, 999.99 and so on below the limit. The amounts added by hand
    // bring zeros between the digits, the limit itself, a negative amount and the smallest one.
    QList<double> amounts;
    for (double nines = 9; nines < qv::money::kMaxShownValue; nines = nines * 10 + 9)
        amounts << nines + 0.99; // the most capitals for its count of digits
    amounts << 101010101010.1 << qv::money::kMaxShownValue << -(qv::money::kMaxShownValue - 0.01) << 0.01;
    sale(u"202612140006"_s, 1);
    for (const char* form : kTemplates) {
        for (const double money : amounts) {
            SCOPED_TRACE(QString::number(money, 'f', 2).toStdString() + ' ' + form);
            run(u"update S_SaleMaster set SaleMoney = ? where SaleNo = '202612140006'"_s, {money});
            // The wording comes from the money functions themselves, because this test is about
            // printing it whole; the test before compares wordings written out by hand.
            const QString want = u"（人民币大写）："_s + qv::money::GetCmoney(qv::money::SSWR(money));
            // The label alone has 8 characters, so a longer text proves that there are capitals to
            // look for.
            ASSERT_GT(want.size(), 8);
            const qv::print::Rendered doc = rendered(u"202612140006"_s, QString::fromLatin1(form));
            const PdfText pdf = printed(u"202612140006"_s, QString::fromLatin1(form));
            ASSERT_EQ(pdf.pages.size(), 1);
            std::optional<QRectF> box;
            // The box is taken from the layout by the object's name, as each template has it in
            // another place. An item may come without an object, hence the check before the name
            // is read.
            for (const qv::print::DrawItem& item : doc.pages.front().items)
                if (item.object && item.object->name == u"memoHZMoney"_s)
                    box = item.rect;
            ASSERT_TRUE(box);
            QList<PdfWord> words;
            // The lines are joined without a break, so a wrapped amount equals the same text on
            // one line, and a single lost character shows up as a difference.
            EXPECT_EQ(textIn(pdf, 0, box->adjusted(0, -0.5, 0, 0.5), &words), want) << pdf.pageText(0).toStdString();
            for (const PdfWord& w : words)
                EXPECT_TRUE(box->adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.box)) << w.text.toStdString();
        }
    }
}

TEST_F(SaleBillPrintTest, ASaleWhoseCustomerWasDeletedStillPrintsItsHeader)
{
    sale(u"202612140009"_s, 1);
    // The master row keeps CustomID 5, which now leads to no customer.
    run(u"delete from S_CustomInfo where CustomID = 5"_s);
    const PdfText pdf = printed(u"202612140009"_s, u"SaleBill.rmf"_s);
    EXPECT_EQ(pdf.find(u"单号：202612140009"_s).size(), 1) << pdf.pageText(0).toStdString();
    EXPECT_EQ(pdf.find(u"送货方式：送货上门"_s).size(), 1);
    EXPECT_EQ(pdf.find(u"客户："_s).size(), 1); // no customer to show
}

TEST_F(SaleBillPrintTest, AMissingTemplateIsToldAndNothingPrints)
{
    sale(u"202612140006"_s, 1);
    // Removed from the test's program folder after the sale is stored, so the missing file is the
    // only obstacle.
    QFile::remove(path(u"SaleBill3.rmf"_s));
    boxes->expect();
    EXPECT_FALSE(qv::sales::printSaleBill(nullptr, u"202612140006"_s, u"SaleBill3.rmf"_s,
                                          qv::sales::SaleBillOutput::Pdf, path(u"x.pdf"_s)));
    EXPECT_EQ(boxes->texts(), QStringList{u"不存在报表文件，请到官方网站下载完整版软件安装到原目录。"_s});
    EXPECT_FALSE(QFile::exists(path(u"x.pdf"_s)));
}

TEST_F(SaleBillPrintTest, ATemplateNameOutsideTheProgramFolderIsRefused)
{
    sale(u"202612140012"_s, 1);
    // a good template beside the program folder, and one in a folder below it
    QTemporaryDir beside;
    // Copies of a working template, so that a refusal can only come from where the file lies and
    // not from its content.
    ASSERT_TRUE(QFile::copy(path(u"SaleBill.rmf"_s), beside.filePath(u"x.rmf"_s)));
    ASSERT_TRUE(QDir(folder()).mkdir(u"sub"_s));
    ASSERT_TRUE(QFile::copy(path(u"SaleBill.rmf"_s), path(u"sub/x.rmf"_s)));
    const QString up = QDir(folder()).relativeFilePath(beside.filePath(u"x.rmf"_s));
    // Makes sure the relative name really climbs out of the folder, or the first case would prove
    // nothing.
    ASSERT_TRUE(up.startsWith(u"../"_s));
    // A way up, a subfolder with either slash, an absolute path, the parent folder itself and an
    // empty name.
    for (const QString& name : {up, u"sub/x.rmf"_s, u"sub\\x.rmf"_s, beside.filePath(u"x.rmf"_s), u".."_s, QString()}) {
        SCOPED_TRACE(name.toStdString());
        for (const auto how : {qv::sales::SaleBillOutput::Pdf, qv::sales::SaleBillOutput::PrintSilent}) {
            boxes->clear();
            boxes->expect();
            bool printed = false;
            // Set anew in each round because it refers to the flag of that round. It covers the
            // silent print; the check for x.pdf covers the PDF output.
            qv::print::setPrinterSink([&](const qv::print::Rendered&, QPrinter*) { printed = true; });
            EXPECT_FALSE(qv::sales::printSaleBill(nullptr, u"202612140012"_s, name, how, path(u"x.pdf"_s)));
            EXPECT_EQ(boxes->texts(), QStringList{u"不存在报表文件，请到官方网站下载完整版软件安装到原目录。"_s});
            EXPECT_FALSE(printed);
            EXPECT_FALSE(QFile::exists(path(u"x.pdf"_s)));
        }
        boxes->clear();
        boxes->expect();
        // The page setup takes a template name as well and must refuse the same ones.
        EXPECT_FALSE(qv::sales::saleBillPageSetup(nullptr, name));
        EXPECT_EQ(boxes->texts(), QStringList{u"不存在报表文件，请到官方网站下载完整版软件安装到原目录。"_s});
    }
    // a style whose file in BillStyle.ini leaves the folder prints nothing either
    writeFile(u"BillStyle.ini"_s, u"[Style1]\r\nText=S1\r\nBill=%1\r\n"_s.arg(up).toUtf8());
    const QString file =
        qv::sales::styleTemplateFile(qv::sales::readBillStyles(folder()).styles, u"S1"_s);
    // The style list hands the name on unchanged, so it is printSaleBill() that has to refuse it.
    EXPECT_EQ(file, up);
    boxes->clear();
    boxes->expect();
    EXPECT_FALSE(qv::sales::printSaleBill(nullptr, u"202612140012"_s, file, qv::sales::SaleBillOutput::Pdf,
                                          path(u"x.pdf"_s)));
    EXPECT_EQ(boxes->texts(), QStringList{u"不存在报表文件，请到官方网站下载完整版软件安装到原目录。"_s});
}

TEST_F(SaleBillPrintTest, ARefusingPrinterIsToldWithThePrinterSentence)
{
    sale(u"202612140007"_s, 1);
    // Stands for a printer that fails. The error must end in a message box and a false result, not
    // leave printSaleBill() as an exception.
    qv::print::setPrinterSink([](const qv::print::Rendered&, QPrinter*) {
        throw qv::print::PrintError(u"打印机拒绝了打印任务"_s);
    });
    boxes->expect();
    EXPECT_FALSE(qv::sales::printSaleBill(nullptr, u"202612140007"_s, u"SaleBill.rmf"_s,
                                          qv::sales::SaleBillOutput::PrintSilent));
    ASSERT_EQ(boxes->calls().size(), 1u);
    // The fixed sentence comes first, the text of the error on a line of its own after it.
    EXPECT_EQ(boxes->calls()[0].text, u"您可能没有正确安装打印机！\r\n打印机拒绝了打印任务"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
}

TEST_F(SaleBillPrintTest, TheListPrintsEverySaleSilentlyInListOrder)
{
    sale(u"202612140010"_s, 1);
    // Stored in rising order but printed below in falling order, so a run sorted by number or by
    // row would be noticed.
    sale(u"202612140011"_s, 2);
    QStringList printedNos;
    qv::print::setPrinterSink([&](const qv::print::Rendered& doc, QPrinter* chosen) {
        EXPECT_EQ(chosen, nullptr); // no printer dialog
        EXPECT_TRUE(doc.tmpl.path.endsWith(u"/SaleBill.rmf"_s));
        const QString pdf = path(u"sink.pdf"_s);
        qv::print::writePdf(doc, pdf);
        // The sale's number is read from the finished page. mid(3) drops the three characters of
        // 单号： and leaves 202612140011.
        for (const PdfWord& w : readPdf(pdf).words)
            if (w.text.startsWith(u"单号："_s))
                printedNos.append(w.text.mid(3));
    });
    boxes->answer(qv::MbResult::Yes);
    EXPECT_EQ(qv::sales::printSaleBills(nullptr, {u"202612140011"_s, u"202612140010"_s}), 2);
    EXPECT_EQ(boxes->texts(), QStringList{u"确定要打印上图所示的所有销售单吗？"_s});
    EXPECT_EQ(printedNos, (QStringList{u"202612140011"_s, u"202612140010"_s}));

    boxes->clear();
    boxes->expect();
    // An empty list is told at once, without the question whether to print.
    EXPECT_EQ(qv::sales::printSaleBills(nullptr, {}), 0);
    EXPECT_EQ(boxes->texts(), QStringList{u"没有记录。"_s});
    boxes->clear();
    boxes->answer(qv::MbResult::No);
    EXPECT_EQ(qv::sales::printSaleBills(nullptr, {u"202612140010"_s}), 0);
    // Still the two bills of the first run: answering No printed nothing.
    EXPECT_EQ(printedNos.size(), 2);
}

TEST_F(SaleBillPrintTest, ThePreviewShowsStyleOneAndTheFirstReceipt)
{
    sale(u"202612140008"_s, 3);
    for (const char* file : kTemplates) {
        // Must be queued before the call below, which blocks while the preview is open; the timer
        // then fires inside the preview's own event loop.
        QTimer::singleShot(0, [file] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_TRUE(w);
            EXPECT_EQ(qvtest::child<QLabel>(w, "lblPage")->text(), u"第 1 页 / 共 1 页"_s);
            qvtest::child<QPushButton>(w, "btnFitPage")->click();
            const QByteArray name = QByteArray("salebill_preview_") + QByteArray(file).replace(".rmf", "");
            qvtest::shot(w, name.constData());
            // Closing the window ends the modal loop and lets printSaleBill() return; without it
            // the test would hang.
            w->close();
        });
        EXPECT_TRUE(qv::sales::printSaleBill(nullptr, u"202612140008"_s, QString::fromLatin1(file),
                                             qv::sales::SaleBillOutput::Preview));
    }
    EXPECT_TRUE(boxes->calls().empty());
}

} // namespace
