// Forms on the report engine: filled by field name, printed one page per record,
// read back from the PDF; and the form editor, driven by object names and keys.
#include "FormEditor.h"
#include "PdfText.h"
#include "PrintOutput.h"
#include "PrintPreview.h"
#include "TestKit.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace qv::print;
using namespace Qt::StringLiterals;
using qvtest::PdfText;
using qvtest::PdfWord;
using qvtest::readPdf;

namespace {

// Shaped like a bank cheque: the stub on the left, the cheque on the right, on a
// paper of its own size; the cheque's twelve fields.
const char* kCheque = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="230" height="80" left="0" top="0" right="0" bottom="0"/>
  <form offsetX="0" offsetY="0">
    <text x="4" y="3" width="30" height="6" size="9">存根</text>
    <field name="year" x="4" y="12" width="14" height="5" size="9"/>
    <field name="month" x="19" y="12" width="8" height="5" size="9"/>
    <field name="day" x="28" y="12" width="8" height="5" size="9"/>
    <field name="skr1" x="4" y="24" width="40" height="6" size="9"/>
    <field name="yt1" x="4" y="36" width="40" height="6" size="9"/>
    <line x1="50" y1="0" x2="50" y2="80" pen="0.3"/>
    <field name="dxn" x="80" y="10" width="30" height="6" size="10"/>
    <field name="dxy" x="120" y="10" width="22" height="6" size="10"/>
    <field name="dxr" x="150" y="10" width="22" height="6" size="10"/>
    <field name="skr" x="75" y="19" width="90" height="6" size="10"/>
    <field name="rmbdx" x="80" y="28" width="80" height="6" size="10"/>
    <field name="rmbxx" x="170" y="28" width="50" height="6" size="10" align="right"/>
    <field name="yt" x="75" y="40" width="60" height="6" size="10"/>
  </form>
</report>
)";

// An envelope: the post code, a wrapped address, a company shrunk to fit, the name
// with its salutation.
const char* kEnvelope = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="220" height="110" left="0" top="0" right="0" bottom="0"/>
  <form>
    <field name="yzbm" x="10" y="8" width="40" height="8" size="14" sample="100000"/>
    <field name="sjdz" x="30" y="30" width="60" height="12" size="10" wrap="true" valign="top"/>
    <field name="sjgs" x="30" y="45" width="40" height="6" size="12" fit="true"/>
    <field name="sjr" x="60" y="60" width="40" height="10" size="16"/>
    <field name="ch" x="100" y="60" width="20" height="10" size="12"/>
    <field name="sjrsj" x="30" y="75" width="60" height="6" size="10"/>
  </form>
</report>
)";

// Where a field should print, in millimetres on the page. The numbers repeat the fixture's by
// hand, so the check does not lean on the parser it is testing; a field moved in kCheque has to be
// moved here too.
struct FieldBox {
    const char* name;
    double x, y, w, h;
    // True for a field with align="right", whose text is measured from the right edge of the box
    // instead of the left.
    bool right = false;
};
// The cheque's fields as the fixture places them.
const FieldBox kChequeBoxes[] = {
    {"year", 4, 12, 14, 5},    {"month", 19, 12, 8, 5},   {"day", 28, 12, 8, 5},      {"skr1", 4, 24, 40, 6},
    {"yt1", 4, 36, 40, 6},     {"dxn", 80, 10, 30, 6},    {"dxy", 120, 10, 22, 6},    {"dxr", 150, 10, 22, 6},
    {"skr", 75, 19, 90, 6},    {"rmbdx", 80, 28, 80, 6},  {"rmbxx", 170, 28, 50, 6, true}, {"yt", 75, 40, 60, 6},
};

// One value for each of the cheque's twelve fields. Some stand inside others, as 12 does in
// ￥12345.67 and 浦江贸易 in the payee's name, yet the tests ask for exactly one hit each. A new value
// must therefore differ from the other eleven.
FormValues chequeValues()
{
    return {{u"dxy"_s, u"壹拾贰"_s},  {u"dxr"_s, u"壹拾肆"_s},     {u"skr"_s, u"上海浦江贸易公司"_s},
            {u"dxn"_s, u"贰零贰陆"_s}, {u"rmbdx"_s, u"壹万贰仟叁佰肆拾伍元陆角柒分"_s},
            {u"rmbxx"_s, u"￥12345.67"_s}, {u"yt"_s, u"购买材料"_s},  {u"yt1"_s, u"材料款"_s},
            {u"skr1"_s, u"浦江贸易"_s}, {u"year"_s, u"2026"_s},      {u"month"_s, u"12"_s},
            {u"day"_s, u"14"_s}};
}

// The words standing within a box (mm), in reading order, joined.
QString textIn(const PdfText& pdf, int page, const QRectF& box, QList<PdfWord>* found = nullptr)
{
    // A word counts if its whole box lies inside, with half a millimetre to spare on each side: a
    // box from 60 to 100 takes words from 59.5 to 100.5. A word that sticks out further is left
    // out, so text running over the edge shows up as missing.
    const QRectF wide = box.adjusted(-0.5, -0.5, 0.5, 0.5);
    QList<PdfWord> in;
    for (const PdfWord& w : pdf.words)
        if (w.page == page && wide.contains(w.box))
            in.append(w);
    // Tops no more than 0.5 mm apart are taken as one line and ordered from left to right;
    // otherwise the higher word comes first.
    std::stable_sort(in.begin(), in.end(), [](const PdfWord& a, const PdfWord& b) {
        if (qAbs(a.box.top() - b.box.top()) > 0.5)
            return a.box.top() < b.box.top();
        return a.box.left() < b.box.left();
    });
    // Nothing is put between the words or lines, so a wrapped address compares equal to the
    // unbroken string it came from.
    QString out;
    for (const PdfWord& w : in)
        out += w.text;
    // Handed over after sorting, so the caller can take first() and last() as the start and the
    // end of the text.
    if (found)
        *found = in;
    return out;
}

// Puts forms into the test's program folder and takes them through rendering, PDF and back, so
// that the checks see what is really printed and not what the template says.
class FormTest : public qvtest::ProgramFolderTest {
protected:
    void TearDown() override
    {
        // The sink is set through a free function and outlives the test, while the lambdas given
        // to it hold references to the test's locals. It has to be emptied here, or a later print
        // would call into a finished test.
        setPrinterSink({});
        ProgramFolderTest::TearDown();
    }
    // Returns the full path, as loadForm and the error messages use it. The folder is made first
    // because some names carry one, such as 信封/信封模板.dot.
    QString put(const QString& name, const QByteArray& xml)
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        writeFile(name, xml);
        return file;
    }
    // Each record becomes a page. A test that makes several PDFs can give each its own name.
    PdfText pdfOf(const PrintTemplate& form, const std::vector<FormValues>& records, const QString& name = u"form.pdf"_s)
    {
        writePdf(renderForm(form, records), path(name));
        return readPdf(path(name));
    }
    // A file that cannot be opened gives empty bytes and no failure here, so the caller's
    // comparison has to notice it.
    QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(FormTest, EveryChequeFieldPrintsItsValueWithinHalfAMillimetreOfItsPlace)
{
    const PrintTemplate form = loadForm(put(u"支票模板.dot"_s, kCheque));
    const PdfText pdf = pdfOf(form, {chequeValues()});
    ASSERT_EQ(pdf.pages.size(), 1);
    EXPECT_NEAR(pdf.pages[0].width(), 230, 0.5);
    EXPECT_NEAR(pdf.pages[0].height(), 80, 0.5);
    const FormValues values = chequeValues();
    // Worked through for two fields: skr should begin at 75 + 0.5 = 75.5 and be centred at 19 + 6
    // / 2 = 22, while rmbxx should end at 170 + 50 - 0.5 = 219.5.
    for (const FieldBox& b : kChequeBoxes) {
        SCOPED_TRACE(b.name);
        const auto words = pdf.find(values.value(QString::fromLatin1(b.name)));
        ASSERT_EQ(words.size(), 1) << pdf.pageText(0).toStdString();
        const QRectF w = words[0].box;
        // 0.5 mm inside the box on its side, centred in its height, within the box
        if (b.right)
            EXPECT_NEAR(w.right(), b.x + b.w - 0.5, 0.5);
        else
            EXPECT_NEAR(w.left(), b.x + 0.5, 0.5);
        EXPECT_NEAR(w.center().y(), b.y + b.h / 2, 0.5);
        // The edge check looks at one side alone; this one also catches a value that starts in the
        // right place but runs out at the far side.
        EXPECT_TRUE(QRectF(b.x, b.y, b.w, b.h).adjusted(-0.5, -0.5, 0.5, 0.5).contains(w)) << w.left() << "," << w.top();
    }
    EXPECT_EQ(pdf.find(u"存根"_s).size(), 1);
}

// The cheque's amount of ten digits is printed whole inside its box on one line, in the
// shipped form and in one whose amount box was narrowed in the form editor: smaller when
// it does not fit, never cut.
TEST_F(FormTest, AChequesTenDigitAmountIsPrintedWholeInItsBox)
{
    const QString amount = u"￥1234567890.12"_s;
    // A width of 0 leaves the amount box as the shipped form has it; the other two stand for a box
    // narrowed by the user.
    for (const double width : {0.0, 30.0, 20.0}) {
        SCOPED_TRACE(width);
        // Loaded afresh for each width, because the narrowing below changes the loaded template.
        PrintTemplate form = loadForm(QStringLiteral(QUORVIA_SHIPPED_DIR) + u"/primarycheck.dot"_s);
        const auto field = std::find_if(form.form.begin(), form.form.end(),
                                        [](const PrintObject& o) { return o.name == u"rmbxx"_s; });
        ASSERT_NE(field, form.form.end());
        if (width > 0)
            field->w = width;
        FormValues values = chequeValues();
        values.insert(u"rmbxx"_s, amount);
        const PdfText pdf = pdfOf(form, {values});
        ASSERT_EQ(pdf.pages.size(), 1);
        // The fixtures have no margins, but this form may have some, so the box on paper is the
        // page margin plus the form's offset plus the field's own place.
        const QRectF box(form.page.left + form.offsetX + field->x, form.page.top + form.offsetY + field->y, field->w,
                         field->h);
        const auto words = pdf.find(amount);
        ASSERT_EQ(words.size(), 1) << pdf.pageText(0).toStdString();
        EXPECT_TRUE(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(words[0].box))
            << words[0].box.left() << "," << words[0].box.top() << " " << words[0].box.width();
    }
}

struct FillCase {
    // Becomes the end of the test's name, for which GoogleTest takes letters, digits and
    // underscores and wants no duplicates. The same goes for the name in the other case tables.
    const char* name;
    const char* fixture;
    FormValues values;
    // field -> the text printed in its box ("" for nothing)
    std::vector<std::pair<const char*, QString>> want;
    QList<QString> absent; // texts printed nowhere
};

class FormFilling : public FormTest, public ::testing::WithParamInterface<FillCase> {};

// Looks both ways: each listed box must hold exactly its text, and the absent texts must not turn
// up anywhere on the page.
TEST_P(FormFilling, PrintsWhatEachFieldIsGiven)
{
    const FillCase& c = GetParam();
    const PrintTemplate form = loadForm(put(u"form.dot"_s, c.fixture));
    const PdfText pdf = pdfOf(form, {c.values});
    ASSERT_EQ(pdf.pages.size(), 1);
    for (const auto& [field, text] : c.want) {
        SCOPED_TRACE(field);
        // The box is taken from the loaded form, and the name is compared with its case. The names
        // in want must therefore be spelled as in the fixture, even where the case gives its
        // values under another spelling.
        const PrintObject* o = nullptr;
        for (const PrintObject& f : form.form)
            if (f.name == QLatin1String(field))
                o = &f;
        ASSERT_TRUE(o);
        // An empty box reads as an empty string, which compares equal to the QString() that a case
        // gives for nothing printed.
        EXPECT_EQ(textIn(pdf, 0, QRectF(o->x, o->y, o->w, o->h)), text) << pdf.pageText(0).toStdString();
    }
    for (const QString& text : c.absent)
        EXPECT_FALSE(pdf.pageText(0).contains(text)) << text.toStdString();
}

// Works on a copy, and the second set wins where both have a key. The emptyValue case blanks the
// payee that way.
FormValues withValues(FormValues base, const FormValues& more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// Takes the key out altogether, which is not the same input as a key with an empty value; the
// cases want nothing printed for either.
FormValues without(FormValues base, const QString& key)
{
    base.remove(key);
    return base;
}

// 29 characters, nearly all of them full width. At 10 points one is about 3.5 mm wide, so the
// whole runs to roughly 100 mm and cannot fit one line of the 60 mm box.
const QString kLongAddress = u"广东省深圳市南山区科技园南区高新南七道数字技术园A座十二楼"_s;
// 21 characters, about 89 mm at 12 points in a box of 40 mm. Even at 6 points they need about 44
// mm, so shrinking down to that size is not enough for a single line.
const QString kLongCompany = u"北京市海淀区中关村某某科技发展有限责任公司"_s;

// The two long texts go by different ways, sjdz by wrap and sjgs by fit, but the demand is the
// same: every character comes back from within the box.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormFilling,
    ::testing::Values(
        // an envelope's salutation given to a cheque: skipped, the rest printed
        FillCase{"bookmarkTheFormLacks", kCheque, withValues(chequeValues(), {{u"ch"_s, u"先生"_s}, {u"SJDZ"_s, u"某地"_s}}),
                 {{"skr", u"上海浦江贸易公司"_s}, {"yt", u"购买材料"_s}, {"day", u"14"_s}}, {u"先生"_s, u"某地"_s}},
        FillCase{"emptyValue", kCheque, withValues(chequeValues(), {{u"skr"_s, QString()}}),
                 {{"skr", QString()}, {"skr1", u"浦江贸易"_s}, {"rmbdx", u"壹万贰仟叁佰肆拾伍元陆角柒分"_s}}, {}},
        FillCase{"noValue", kCheque, without(chequeValues(), u"yt"_s), {{"yt", QString()}, {"yt1", u"材料款"_s}}, {}},
        // names as the windows spell them, in any case
        FillCase{"nameInAnyCase", kCheque, {{u"RMBXX"_s, u"￥8.00"_s}, {u"Skr"_s, u"张三"_s}},
                 {{"rmbxx", u"￥8.00"_s}, {"skr", u"张三"_s}, {"dxn", QString()}}, {}},
        FillCase{"longAddressWraps", kEnvelope,
                 {{u"yzbm"_s, u"518057"_s}, {u"sjdz"_s, kLongAddress}, {u"sjr"_s, u"李四"_s}, {u"ch"_s, u"先生"_s}},
                 {{"sjdz", kLongAddress}, {"yzbm", u"518057"_s}, {"sjr", u"李四"_s}, {"ch", u"先生"_s}}, {}},
        FillCase{"longCompanyShrinks", kEnvelope, {{u"sjgs"_s, kLongCompany}}, {{"sjgs", kLongCompany}}, {}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(FormTest, AWrappedAddressTakesSeveralLinesAndAShrunkCompanyIsWholeAndLegible)
{
    const PrintTemplate form = loadForm(put(u"信封/信封模板.dot"_s, kEnvelope));
    const PdfText pdf = pdfOf(form, {{{u"sjdz"_s, kLongAddress}, {u"sjgs"_s, kLongCompany}, {u"sjr"_s, u"王五"_s}}});
    QList<PdfWord> address, company;
    // These are the boxes of sjdz and sjgs written out from kEnvelope, so a change of place there
    // must be made here as well.
    ASSERT_EQ(textIn(pdf, 0, QRectF(30, 30, 60, 12), &address), kLongAddress);
    ASSERT_EQ(textIn(pdf, 0, QRectF(30, 45, 40, 6), &company), kLongCompany);
    // the address on at least two lines, one below the other
    ASSERT_GE(address.size(), 2);
    // The last word has to start below the first one's bottom; the 0.5 mm allows for line boxes
    // that overlap a little.
    EXPECT_GT(address.last().box.top(), address.first().box.bottom() - 0.5);
    // the company whole, in a font smaller than its 12 points but not under 6, on the
    // lines its box holds
    ASSERT_GE(company.size(), 1);
    for (const PdfWord& w : company) {
        // The right edge of the company's box, 30 + 40.
        EXPECT_LE(w.box.right(), 70.0);
        EXPECT_LE(w.box.bottom(), 45 + 6 + 0.3);
        // A point is 25.4 / 72 mm, so 12 points are 4.23 mm and 6 points are 2.12 mm. With the
        // factors for the measured word box, the height must be under 3.39 mm and at least 1.9 mm,
        // which shows that the font did shrink but stopped in time.
        EXPECT_LT(w.box.height(), 12 * 25.4 / 72 * 0.8);
        EXPECT_GE(w.box.height(), 6 * 25.4 / 72 * 0.9);
    }
    // a name that fits keeps its size (16 points)
    const auto name = pdf.find(u"王五"_s);
    ASSERT_EQ(name.size(), 1);
    // 16 points are 5.64 mm, so a word box over 4.5 mm shows that shrinking for the company has
    // not touched its neighbours.
    EXPECT_GT(name[0].box.height(), 16 * 25.4 / 72 * 0.8);
}

TEST_F(FormTest, TheFormOffsetMovesEveryFieldByExactlyIt)
{
    const PrintTemplate plain = loadForm(put(u"plain.dot"_s, kCheque));
    const PdfText before = pdfOf(plain, {chequeValues()}, u"before.pdf"_s);
    for (const auto& [dx, dy] : {std::pair{2.0, -1.5}, {-3.0, 0.5}}) {
        SCOPED_TRACE(dx);
        // replace() leaves the text as it is when it finds no match, so a fixture written
        // differently would silently test no offset; the two checks after loading catch that.
        const QByteArray moved = QByteArray(kCheque).replace(
            "offsetX=\"0\" offsetY=\"0\"", QStringLiteral("offsetX=\"%1\" offsetY=\"%2\"").arg(dx).arg(dy).toUtf8());
        const PrintTemplate form = loadForm(put(u"moved.dot"_s, moved));
        EXPECT_EQ(form.offsetX, dx);
        EXPECT_EQ(form.offsetY, dy);
        const PdfText after = pdfOf(form, {chequeValues()}, u"after.pdf"_s);
        // The words are compared pair by pair below, so both PDFs must list the same number of
        // them, in the same order.
        ASSERT_EQ(after.words.size(), before.words.size());
        for (qsizetype i = 0; i < before.words.size(); ++i) {
            EXPECT_EQ(after.words[i].text, before.words[i].text);
            // The tolerance is ten times tighter than for a place on the page, because the text's
            // inset within its box is the same in both PDFs and cancels out.
            EXPECT_NEAR(after.words[i].box.left() - before.words[i].box.left(), dx, 0.05) << i;
            EXPECT_NEAR(after.words[i].box.top() - before.words[i].box.top(), dy, 0.05) << i;
        }
    }
}

TEST_F(FormTest, EnvelopeRecordsPrintAsOneJobOfAPageEachAndTheTestEnvelopeAsOnePage)
{
    const PrintTemplate form = loadForm(put(u"信封/信封模板.dot"_s, kEnvelope));
    std::vector<FormValues> records;
    for (const char* who : {"甲一", "乙二", "丙三"})
        records.push_back({{u"sjr"_s, QString::fromUtf8(who)}, {u"yzbm"_s, u"200000"_s}});
    std::vector<QString> jobs;
    // Stands in for the printer: each call is one job, saved as a PDF of its own. The name is
    // built before the push, so the files are job0.pdf and job1.pdf.
    setPrinterSink([&](const Rendered& doc, QPrinter* chosen) {
        EXPECT_EQ(chosen, nullptr); // no printer dialog
        jobs.push_back(path(u"job%1.pdf"_s.arg(jobs.size())));
        writePdf(doc, jobs.back());
    });
    // The result is the number of pages printed. With the third argument true, a test print, the
    // first record alone goes out however many are given.
    EXPECT_EQ(printForm(form, records, false, nullptr), 3);
    EXPECT_EQ(printForm(form, records, true, nullptr), 1);
    ASSERT_EQ(jobs.size(), 2u);
    const PdfText all = readPdf(jobs[0]);
    ASSERT_EQ(all.pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        // Pages must follow the order of the records.
        EXPECT_EQ(textIn(all, p, QRectF(60, 60, 40, 10)), QString::fromUtf8(std::array{"甲一", "乙二", "丙三"}[size_t(p)]));
        EXPECT_EQ(all.find(u"200000"_s, p).size(), 1);
    }
    const PdfText test = readPdf(jobs[1]);
    ASSERT_EQ(test.pages.size(), 1);
    EXPECT_EQ(textIn(test, 0, QRectF(60, 60, 40, 10)), u"甲一"_s);
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(FormTest, APrinterThatRefusesTheJobIsAnError)
{
    const PrintTemplate form = loadForm(put(u"信封/信封模板.dot"_s, kEnvelope));
    // The refusal must reach the caller as it was thrown; a printForm that caught it and returned
    // a count would fail here.
    setPrinterSink([](const Rendered&, QPrinter*) { throw PrintError(u"打印机拒绝了打印任务"_s); });
    EXPECT_THROW(printForm(form, {{{u"sjr"_s, u"甲"_s}}}, false, nullptr), PrintError);
    // and an empty queue prints nothing rather than nothing quietly
    setPrinterSink([](const Rendered&, QPrinter*) { ADD_FAILURE() << "printed"; });
    // No records must raise the error before the sink is reached, since the sink set above fails
    // the test if it is called at all.
    EXPECT_THROW(printForm(form, {}, false, nullptr), PrintError);
}

// A file that must be refused, given by its path under the program folder and its raw bytes, which
// need not be XML.
struct BadForm {
    const char* name;
    const char* file;
    QByteArray bytes;
    // A part of the message, which tells the refusals apart; the file's path must be in the
    // message too.
    const char* says;
};

class BadFormFile : public FormTest, public ::testing::WithParamInterface<BadForm> {};

// Refusal is checked by both ways in: printing throws a PrintError, while the editor reports by
// message box and returns false.
TEST_P(BadFormFile, IsAClearErrorNamingTheFileAndNothingPrints)
{
    const BadForm& c = GetParam();
    const QString file = put(QString::fromUtf8(c.file), c.bytes);
    int printed = 0;
    setPrinterSink([&](const Rendered&, QPrinter*) { ++printed; });
    QString error;
    try {
        // The failure line after this one is reached if neither the loading nor the printing
        // throws.
        printForm(loadForm(file), {chequeValues()}, false, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const PrintError& e) {
        error = e.text();
    }
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
    EXPECT_EQ(printed, 0);
    // the editor refuses it the same way and opens nothing
    boxes->clear();
    boxes->expect();
    // The recorder was cleared before this call, so the one box counted below comes from the
    // editor and its text can be checked for the path.
    EXPECT_FALSE(editForm(nullptr, file, QString()));
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.contains(file));
}

// The start of a Word 97-2003 document or template: the compound file's signature and header.
QByteArray wordDot()
{
    QByteArray b("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    b += QByteArray(16, '\0');
    // The length is given because the literal contains zero bytes, at which a constructor without
    // a length would stop.
    b += QByteArray("\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00", 10);
    // 8 + 16 + 10 bytes stand so far, so 478 zeros fill the header up to 512 and the next four
    // bytes start at offset 512.
    b += QByteArray(512 - b.size(), '\0');
    b += QByteArray("\xEC\xA5\xC1\x00", 4); // the Word document stream's magic
    b += QByteArray(1024, '\0');
    return b;
}

// Without a match the fixture stays valid, and the case then fails with "no error" instead of
// passing by accident.
QByteArray chequeWith(const char* from, const char* to) { return QByteArray(kCheque).replace(from, to); }

// A Word template shares the .dot ending with this program's own forms, so it has to be told by
// its content. In fieldOutsideThePage, rmbxx ends at 190 + 50 = 240 on a page 230 wide. In
// fieldTwice the names are YT and yt, which count as the same field although their case differs.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFormFile,
    ::testing::Values(
        BadForm{"wordTemplate", "快递单/顺丰.dot", wordDot(), "不是本程序的报表模板"},
        BadForm{"malformedXml", "支票模板.dot", chequeWith("</form>", "</from>"), "XML 格式错误"},
        BadForm{"fieldOutsideThePage", "支票模板.dot",
                chequeWith("name=\"rmbxx\" x=\"170\"", "name=\"rmbxx\" x=\"190\""), "对象 rmbxx 超出页面"},
        BadForm{"offsetTooLarge", "支票模板.dot", chequeWith("offsetX=\"0\"", "offsetX=\"80\""), "偏移不能超过"},
        BadForm{"fieldTwice", "支票模板.dot", chequeWith("name=\"yt1\"", "name=\"YT\""), "字段 yt 重复"},
        BadForm{"reportIsNoForm", "信封/信封模板.dot",
                "<?xml version=\"1.0\"?><report version=\"1\"><page width=\"100\" height=\"50\"/></report>",
                "不是表单模板"}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- the rules under the editor ----

PrintTemplate chequeForm() { return parseTemplate(kCheque, u"cheque.dot"_s); }

// Gives -1 when nothing has the name. An empty name finds the first object without one, which in
// the cheque is the stub's caption, since it stands first in the file.
int indexOf(const PrintTemplate& form, const char* name)
{
    for (size_t i = 0; i < form.form.size(); ++i)
        if (form.form[i].name == QLatin1String(name))
            return int(i);
    return -1;
}

TEST(FormRules, HitTestFindsTheObjectUnderThePoint)
{
    const PrintTemplate form = chequeForm();
    struct Case {
        QPointF at;
        const char* field; // nullptr: the line; "" none
    };
    // The points sit at the edges on purpose. (219.9, 33.9) is just inside rmbxx's corner at (220,
    // 34), (4, 12) is exactly the corner of year and still counts, and 50.4 is 0.4 mm beside the
    // line at 50, so a line is hit from a little way off.
    const Case cases[] = {
        {{85, 12}, "dxn"}, {{219.9, 33.9}, "rmbxx"}, {{50.4, 60}, nullptr}, {{60, 60}, ""}, {{4, 12}, "year"},
    };
    for (const Case& c : cases) {
        const int hit = hitTest(form, c.at);
        // The null test has to come first, since the next branch reads through the pointer.
        if (!c.field)
            EXPECT_EQ(form.form.at(size_t(hit)).kind, ObjectKind::Line);
        else if (!*c.field)
            EXPECT_EQ(hit, -1);
        else
            EXPECT_EQ(hit, indexOf(form, c.field)) << c.field;
    }
}

TEST(FormRules, MovesSnapToHalfMillimetresAndStayOnThePage)
{
    struct Case {
        const char* what;
        // Does one thing to the object at the given index; the form is parsed anew for each case,
        // so no case sees the change of another.
        std::function<void(PrintTemplate&, int)> act;
        QRectF want; // dxn's box afterwards (starts at 80, 10, 30 × 6)
    };
    // Dragging goes to the nearest half millimetre: 90.26 gives 90.5 and 14.74 gives 14.5. The
    // page is 230 by 80, so a box 30 wide stops at x 200 and one 6 high at y 74, and from x 80 it
    // can grow to 150 wide. An arrow key moves 0.5 mm, or 5 mm for the big step. Typed numbers
    // keep tenths, so 5.06 becomes 5.1.
    const Case cases[] = {
        {"move snaps", [](PrintTemplate& f, int i) { moveObjectTo(f, i, {90.26, 14.74}); }, {90.5, 14.5, 30, 6}},
        {"kept on the page", [](PrintTemplate& f, int i) { moveObjectTo(f, i, {500, -20}); }, {200, 0, 30, 6}},
        {"nudge down", [](PrintTemplate& f, int i) { nudgeObject(f, i, Qt::Key_Down, false); }, {80, 10.5, 30, 6}},
        {"nudge left big", [](PrintTemplate& f, int i) { nudgeObject(f, i, Qt::Key_Left, true); }, {75, 10, 30, 6}},
        {"other key", [](PrintTemplate& f, int i) { EXPECT_FALSE(nudgeObject(f, i, Qt::Key_A, false)); }, {80, 10, 30, 6}},
        {"resize snaps", [](PrintTemplate& f, int i) { resizeObject(f, i, 41.3, 7.8); }, {80, 10, 41.5, 8}},
        {"resize at least 1 mm", [](PrintTemplate& f, int i) { resizeObject(f, i, -5, 0.1); }, {80, 10, 1, 1}},
        {"resize within the page", [](PrintTemplate& f, int i) { resizeObject(f, i, 400, 6); }, {80, 10, 150, 6}},
        {"typed to a tenth", [](PrintTemplate& f, int i) { setObjectRect(f, i, {12.34, 5.06, 20, 4}); }, {12.3, 5.1, 20, 4}},
        {"typed beyond the page", [](PrintTemplate& f, int i) { setObjectRect(f, i, {220, 78, 30, 6}); }, {200, 74, 30, 6}},
    };
    for (const Case& c : cases) {
        PrintTemplate form = chequeForm();
        const int i = indexOf(form, "dxn");
        c.act(form, i);
        const QRectF got = objectBounds(form.form[size_t(i)]);
        // Not compared exactly, because tenths such as 12.3 have no exact double.
        EXPECT_NEAR(got.x(), c.want.x(), 1e-9) << c.what;
        EXPECT_NEAR(got.y(), c.want.y(), 1e-9) << c.what;
        EXPECT_NEAR(got.width(), c.want.width(), 1e-9) << c.what;
        EXPECT_NEAR(got.height(), c.want.height(), 1e-9) << c.what;
    }
}

TEST(FormRules, StaticTextsComeAndGoButFieldsStay)
{
    PrintTemplate form = chequeForm();
    const size_t n = form.form.size();
    const int added = addStaticText(form, u"[急]件"_s, {228, 5});
    ASSERT_EQ(form.form.size(), n + 1);
    // A reference into the form's list of objects, good while nothing is added or removed; the
    // refused deletion below leaves the list alone.
    const PrintObject& o = form.form[size_t(added)];
    EXPECT_EQ(o.kind, ObjectKind::Text);
    EXPECT_LE(o.x + o.w, 230); // pushed back onto the page
    EXPECT_FALSE(deleteObject(form, indexOf(form, "skr")));
    EXPECT_EQ(form.form.size(), n + 1);
    // what the file says comes back as it was, brackets and all
    const PrintTemplate again = parseTemplate(formXml(form), u"again.dot"_s);
    ASSERT_EQ(again.form.size(), n + 1);
    // Finding the whole text in the first segment shows that the brackets were read back as plain
    // characters.
    EXPECT_EQ(again.form.back().segments.front().text, u"[急]件"_s);
    EXPECT_EQ(again.form.back().x, o.x);
    // new words widen the box to take them, at the page's edge towards the left
    setStaticText(form, added, u"请于三日内送达"_s);
    // Seven characters at 10 points need 7 * 10 * 25.4 / 72 = 24.7 mm. With the right edge held at
    // 230, the box must have moved left to 205.3 or less.
    EXPECT_GE(form.form[size_t(added)].w, 7 * 10 * 25.4 / 72);
    EXPECT_LE(form.form[size_t(added)].x + form.form[size_t(added)].w, 230);
    EXPECT_EQ(form.form[size_t(added)].segments.front().text, u"请于三日内送达"_s);
    // The added text is last in the list, so removing it first leaves the other indexes as they
    // were. Two removals from n + 1 objects leave n - 1.
    EXPECT_TRUE(deleteObject(form, added));
    EXPECT_TRUE(deleteObject(form, indexOf(form, "") /* the stub's caption */));
    EXPECT_EQ(form.form.size(), n - 1);
}

TEST(FormRules, TheFileWrittenReadsBackAsTheSameForm)
{
    PrintTemplate form = parseTemplate(kEnvelope, u"e.dot"_s);
    // The changed values differ from what the fixture gives, so a writer that drops one of them,
    // or a reader that falls back to a default, is found out.
    form.offsetX = 2;
    form.offsetY = -1.5;
    form.page.width = 229;
    form.form[1].bold = true;
    // Horizontal and vertical alignment share one integer as Qt flags, and both halves must
    // survive the file.
    form.form[1].align = int(Qt::AlignRight) | int(Qt::AlignBottom);
    const PrintTemplate again = parseTemplate(formXml(form), u"e.dot"_s);
    EXPECT_EQ(again.page, form.page);
    EXPECT_EQ(again.offsetX, 2);
    EXPECT_EQ(again.offsetY, -1.5);
    ASSERT_EQ(again.form.size(), form.form.size());
    for (size_t i = 0; i < form.form.size(); ++i) {
        const PrintObject &a = again.form[i], &b = form.form[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(QRectF(a.x, a.y, a.w, a.h), QRectF(b.x, b.y, b.w, b.h));
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.bold, b.bold);
        EXPECT_EQ(a.align, b.align) << i;
        EXPECT_EQ(a.wrap, b.wrap);
        EXPECT_EQ(a.fit, b.fit);
        EXPECT_EQ(a.sample, b.sample);
    }
}

// ---- the editor window ----

// Drags on the editor's page from a point by a distance (mm).
void drag(TFFormEditor& ed, QPointF fromMm, QPointF byMm)
{
    // The page widget is found by its object name, and toPixel turns millimetres into its pixels.
    // The starting point must lie on an object, as (100, 21) lies on the payee's field.
    QWidget* canvas = qvtest::child<QWidget>(&ed, "pnlPage");
    const QPoint from = ed.canvas()->toPixel(fromMm).toPoint();
    const QPoint to = ed.canvas()->toPixel(fromMm + byMm).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // A stop halfway, so that an editor which added up the distance from the press at each move
    // would end at one and a half times the way.
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
}

// Types a number into a spin box as the user does, taken with Return.
void typeNumber(QWidget* spin, const QString& text)
{
    spin->setFocus();
    // Called by name, since a plain QWidget pointer has no selectAll. With the old number
    // selected, the typed one replaces it instead of being joined to it.
    QMetaObject::invokeMethod(spin, "selectAll");
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Return);
}

// Clicks the payee's field on the editor's page.
void clickSkr(TFFormEditor& ed)
{
    QWidget* canvas = qvtest::child<QWidget>(&ed, "pnlPage");
    // Inside skr's box, which covers 75 to 165 across and 19 to 25 down.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, ed.canvas()->toPixel({100, 21}).toPoint());
}

// Each test starts with a fresh cheque form on disk, and the results are read from that file and
// not from the editor's state.
class FormEditorTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        file = put(u"支票模板.dot"_s, kCheque);
    }
    // The place of a text in the PDF of the form as the file now holds it.
    QRectF placeOf(const QString& text, const QString& pdfName = u"now.pdf"_s)
    {
        const PdfText pdf = pdfOf(loadForm(file), {chequeValues()}, pdfName);
        const auto w = pdf.find(text);
        // A null rectangle stands for a text that is missing or found more than once. Its left
        // edge is 0, so the comparisons of places fail on it.
        return w.size() == 1 ? w[0].box : QRectF();
    }
    // Full path of the form being edited; SetUp writes it before each test.
    QString file;
};

struct EditorMove {
    const char* name;
    std::function<void(TFFormEditor&)> act;
    double dx, dy; // where the payee's field prints now
};

class EditorMovesTest : public FormEditorTest, public ::testing::WithParamInterface<EditorMove> {};

// The place before is measured from the file, then the editor changes and saves it, and the place
// after is measured from the file again. A move that was shown on screen but not written would
// give a difference of 0.
TEST_P(EditorMovesTest, TheFieldPrintsWhereTheUserPutIt)
{
    const EditorMove& c = GetParam();
    const QRectF before = placeOf(u"上海浦江贸易公司"_s, u"before.pdf"_s);
    ASSERT_FALSE(before.isNull());
    TFFormEditor ed(nullptr, file, loadForm(file));
    ed.show();
    // The drags turn millimetres into pixels, so the window must be up with its final size before
    // any mouse event is sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed));
    c.act(ed);
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    EXPECT_EQ(ed.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    const QRectF after = placeOf(u"上海浦江贸易公司"_s);
    EXPECT_NEAR(after.left() - before.left(), c.dx, 0.05);
    EXPECT_NEAR(after.top() - before.top(), c.dy, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorMovesTest,
    ::testing::Values(
        EditorMove{"draggedAndNudged",
                   [](TFFormEditor& ed) {
                       // The payee's box starts at (75, 19). The drag takes it to 85, and four
                       // presses of Down at 0.5 mm each take it to 21, which the spin boxes must
                       // show as well.
                       drag(ed, {100, 21}, {10, 0});
                       QWidget* canvas = qvtest::child<QWidget>(&ed, "pnlPage");
                       for (int i = 0; i < 4; ++i)
                           QTest::keyClick(canvas, Qt::Key_Down);
                       EXPECT_EQ(qvtest::child<QDoubleSpinBox>(&ed, "edtLeft")->value(), 85);
                       EXPECT_EQ(qvtest::child<QDoubleSpinBox>(&ed, "edtTop")->value(), 21);
                   },
                   10, 2},
        EditorMove{"shiftNudgedLeft",
                   [](TFFormEditor& ed) {
                       clickSkr(ed);
                       QTest::keyClick(qvtest::child<QWidget>(&ed, "pnlPage"), Qt::Key_Left, Qt::ShiftModifier);
                       QTest::keyClick(qvtest::child<QWidget>(&ed, "pnlPage"), Qt::Key_Up);
                   },
                   -5, -0.5},
        EditorMove{"typedInMillimetres",
                   [](TFFormEditor& ed) {
                       // Picks the field from the list instead of the page, so that selecting
                       // there also fills the spin boxes. Typing 60.5 over 75 moves it by -14.5,
                       // and 22 over 19 by 3.
                       auto* list = qvtest::child<QListWidget>(&ed, "lstObjects");
                       const auto items = list->findItems(u"字段 skr"_s, Qt::MatchExactly);
                       ASSERT_EQ(items.size(), 1);
                       list->setCurrentItem(items[0]);
                       typeNumber(qvtest::child<QDoubleSpinBox>(&ed, "edtLeft"), u"60.5"_s);
                       typeNumber(qvtest::child<QDoubleSpinBox>(&ed, "edtTop"), u"22"_s);
                   },
                   -14.5, 3}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(FormEditorTest, AnAddedStaticTextPrintsAndAChangedPaperSizeIsThePagesSize)
{
    TFFormEditor ed(nullptr, file, loadForm(file));
    ed.show();
    qvtest::child<QPushButton>(&ed, "btnAddText")->click();
    auto* text = qvtest::child<QLineEdit>(&ed, "edtText");
    // typed as an input method hands over a word
    text->selectAll();
    QKeyEvent word(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"转账支票"_s);
    // Sent directly and handled before the call returns, so the list entry can be checked at once.
    // One event carries all four characters, which separate key clicks would not do.
    QApplication::sendEvent(text, &word);
    auto* list = qvtest::child<QListWidget>(&ed, "lstObjects");
    EXPECT_EQ(list->currentItem()->text(), u"文本 转账支票"_s);
    // The paper grows from 230 by 80, so every object still lies on the page and the form can be
    // saved.
    typeNumber(qvtest::child<QDoubleSpinBox>(&ed, "edtPaperWidth"), u"240"_s);
    typeNumber(qvtest::child<QDoubleSpinBox>(&ed, "edtPaperHeight"), u"95.5"_s);
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    EXPECT_EQ(ed.result(), QDialog::Accepted);
    const PdfText pdf = pdfOf(loadForm(file), {chequeValues()});
    ASSERT_EQ(pdf.pages.size(), 1);
    EXPECT_NEAR(pdf.pages[0].width(), 240, 0.5);
    EXPECT_NEAR(pdf.pages[0].height(), 95.5, 0.5);
    const auto added = pdf.find(u"转账支票"_s);
    ASSERT_EQ(added.size(), 1);
    // The box is put 5 mm from the edge and its text starts 0.5 mm inside it.
    EXPECT_NEAR(added[0].box.left(), 5.5, 0.5); // where it was put, 5 mm in
}

TEST_F(FormEditorTest, FieldsCannotBeDeletedStaticTextsCan)
{
    TFFormEditor ed(nullptr, file, loadForm(file));
    ed.show();
    auto* list = qvtest::child<QListWidget>(&ed, "lstObjects");
    auto* del = qvtest::child<QPushButton>(&ed, "btnDelete");
    // Fourteen entries: the caption, the line and the twelve fields.
    const int n = list->count();
    clickSkr(ed);
    EXPECT_EQ(list->currentItem()->text(), u"字段 skr"_s);
    EXPECT_FALSE(del->isEnabled());
    // The key is a second way to delete besides the button, and must refuse a field as well.
    QTest::keyClick(qvtest::child<QWidget>(&ed, "pnlPage"), Qt::Key_Delete);
    EXPECT_EQ(list->count(), n);
    list->setCurrentRow(0); // the stub's caption
    EXPECT_EQ(list->currentItem()->text(), u"文本 存根"_s);
    ASSERT_TRUE(del->isEnabled());
    del->click();
    EXPECT_EQ(list->count(), n - 1);
    // The deletion takes effect in the file with the save, which is why the PDF is made after it.
    qvtest::child<QPushButton>(&ed, "BB_save")->click();
    const PdfText pdf = pdfOf(loadForm(file), {chequeValues()});
    EXPECT_TRUE(pdf.find(u"存根"_s).isEmpty());
    EXPECT_EQ(pdf.find(u"上海浦江贸易公司"_s).size(), 1);
}

TEST_F(FormEditorTest, CancelLeavesTheFileAsItWas)
{
    const QByteArray before = bytesOf(file);
    TFFormEditor ed(nullptr, file, loadForm(file));
    ed.show();
    // One change of each kind, a moved field, a new text and another paper size, so that anything
    // written before the save would show.
    drag(ed, {100, 21}, {10, 10});
    qvtest::child<QPushButton>(&ed, "btnAddText")->click();
    typeNumber(qvtest::child<QDoubleSpinBox>(&ed, "edtPaperWidth"), u"300"_s);
    qvtest::child<QPushButton>(&ed, "BB_cancel")->click();
    EXPECT_EQ(ed.result(), QDialog::Rejected);
    // Compared byte by byte, so even the same form written out again in another layout would be
    // noticed.
    EXPECT_EQ(bytesOf(file), before);
}

TEST_F(FormEditorTest, AFailedSaveSaysWhyAndKeepsTheOldFile)
{
    // a folder that cannot be written: read-only for a user, a read-only mount for root
    const QString dir = path(u"ro"_s);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QByteArray local = QFile::encodeName(dir);
    // Permission bits do not stop root from writing, so root needs a file system that is itself
    // read-only.
    const bool root = ::geteuid() == 0;
    if (root && ::mount("tmpfs", local.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount: " << std::strerror(errno);
    // Written after the mount, which hides whatever the folder held before, and while the folder
    // can still be written.
    const QString ro = put(u"ro/支票模板.dot"_s, kCheque);
    // The folder is closed now that the form is in it. Mode 0500 lets the user read and enter it
    // but not create or replace files there.
    if (root)
        ASSERT_EQ(::mount(nullptr, local.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    else
        ASSERT_EQ(::chmod(local.constData(), 0500), 0);
    boxes->expect();
    {
        TFFormEditor ed(nullptr, ro, loadForm(ro));
        ed.show();
        drag(ed, {100, 21}, {10, 0});
        qvtest::child<QPushButton>(&ed, "BB_save")->click();
        EXPECT_TRUE(ed.isVisible()); // the user may still cancel or save elsewhere
        EXPECT_NE(ed.result(), QDialog::Accepted);
    }
    // Must be read before the unmount, which takes the tmpfs and the file in it away.
    const QByteArray after = bytesOf(ro);
    // Opened up again before the checks that follow: a failing ASSERT returns at once and would
    // leave the mount or the locked folder behind.
    if (root)
        ::umount(local.constData());
    else
        ::chmod(local.constData(), 0700);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.contains(u"模板没有保存"_s));
    EXPECT_TRUE(boxes->calls()[0].text.contains(ro)) << boxes->calls()[0].text.toStdString();
    EXPECT_EQ(after, QByteArray(kCheque));
}

TEST_F(FormEditorTest, TheInformationComesBeforeTheEditorAndAMovedFieldIsSaved)
{
    const QString info = u"如果支票模板各项内容的位置没有对齐，可以使用该功能。"_s;
    // Set inside the timer's lambda and checked at the end, so the test cannot pass if the editor
    // never came up.
    bool sawEditor = false;
    boxes->expect();
    // editForm does not return while its dialog is open, so the user's part is queued here and
    // runs once the dialog's own event loop turns.
    QTimer::singleShot(0, [&] {
        auto* ed = qobject_cast<TFFormEditor*>(QApplication::activeModalWidget());
        ASSERT_TRUE(ed);
        sawEditor = true;
        EXPECT_EQ(ed->windowTitle(), u"修改模板 - 支票模板"_s);
        // the box was shown and answered before the editor opened
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls()[0].text, info);
        EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Information);
        clickSkr(*ed);
        qvtest::shot(ed, "form_editor");
        QTest::keyClick(qvtest::child<QWidget>(ed, "pnlPage"), Qt::Key_Right, Qt::ShiftModifier);
        // Closes the dialog too; until it closes, editForm below keeps waiting.
        qvtest::child<QPushButton>(ed, "BB_save")->click();
    });
    const QRectF before = placeOf(u"上海浦江贸易公司"_s, u"before.pdf"_s);
    EXPECT_TRUE(editForm(nullptr, file, info));
    EXPECT_TRUE(sawEditor);
    // One press of Right with Shift is 5 mm.
    EXPECT_NEAR(placeOf(u"上海浦江贸易公司"_s).left() - before.left(), 5, 0.05);
}

TEST_F(FormTest, ThePreviewIsCaptionedAsTheCallerSaysAndShowsEveryPage)
{
    const PrintTemplate form = loadForm(put(u"信封/信封模板.dot"_s, kEnvelope));
    // The first record fills all six fields and the second the name alone, so there are two pages
    // for the label to count.
    std::vector<FormValues> records{{{u"sjr"_s, u"甲一"_s}, {u"sjdz"_s, kLongAddress}, {u"sjgs"_s, kLongCompany},
                                     {u"yzbm"_s, u"518057"_s}, {u"ch"_s, u"先生"_s}, {u"sjrsj"_s, u"13800000000"_s}},
                                    {{u"sjr"_s, u"乙二"_s}}};
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TFPrintPreview*>(QApplication::activeModalWidget());
        ASSERT_TRUE(preview);
        seen = true;
        EXPECT_EQ(preview->windowTitle(), u"信封模板"_s);
        EXPECT_EQ(qvtest::child<QLabel>(preview, "lblPage")->text(), u"第 1 页 / 共 2 页"_s);
        EXPECT_FALSE(qvtest::child<QPushButton>(preview, "btnPageSetup")->isEnabled());
        qvtest::shot(preview, "form_preview");
        // Ends the preview's modal loop so that previewForm returns.
        preview->reject();
    });
    // The caption is the file's name without folder and ending, so 信封/信封模板.dot gives 信封模板.
    previewForm(nullptr, renderForm(form, records), QFileInfo(form.path).completeBaseName());
    EXPECT_TRUE(seen);
}

} // namespace
