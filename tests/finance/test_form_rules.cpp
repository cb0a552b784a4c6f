// The shipped forms rendered with fixed values and read back from the PDF, and the
// rules below the three form windows.
#include "AppPaths.h"
#include "DatabaseTest.h"
#include "CodePage.h"
#include "Db.h"
#include "EnvelopeQueue.h"
#include "FormPrintRules.h"
#include "PdfText.h"
#include "PrintForm.h"
#include "ProgramDb.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace qv::finance;
using qvtest::PdfText;
using qvtest::readPdf;

namespace {

// Holds the rules under the envelope, waybill and cheque windows to fixed results, without opening
// a window. Printing is judged on the finished page: a form is loaded, filled, written as a PDF
// and read back, so that both the text and its place in millimetres count. The queue cases put
// rows made by customer() into a connection's queue and read them back through the same functions
// the windows build on. The file cases compare raw bytes, which shows encoding and unwanted
// rewrites alike. The plain TEST cases need neither database nor folder and call the rule
// functions directly.
class FormRulesTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Fetched after the base SetUp, which has to put the test's database in place first.
        db = qv::programDb();
    }
    // A file that cannot be opened gives the same empty array as an empty file, so two missing
    // files would compare equal. The tests therefore first make sure that the file exists or was
    // written.
    QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns the id of the new row. A null nodeId stores a customer in no directory. The id comes
    // from last_insert_rowid(), which SQLite keeps per connection, so it must be read on db before
    // anything else is inserted there.
    int customer(const QString& name, const QVariant& nodeId = 1)
    {
        qv::db::run(db, u"insert into S_CustomInfo (CustomName, nodeId, CompanyAddress) values (?, ?, '路1号')"_s,
                    {name, nodeId});
        return qv::db::scalar(db, u"select last_insert_rowid()"_s).toInt();
    }

    QSqlDatabase db;
};

// Each shipped form, every field given a value of its own: each value stands once,
// inside its field's box (within 0.5 mm), on the side the field aligns to.
TEST_F(FormRulesTest, EveryShippedFormPrintsEachFieldInItsPlace)
{
    const struct {
        QString file;
        int fields;
    } forms[] = {{u"信封/信封模板.dot"_s, 6}, {u"快递单/通用快递单.dot"_s, 16}, {u"primarycheck.dot"_s, 12}};
    // values of one script, so that no word splits between two fonts
    const QStringList kNumerals = u"甲 乙 丙 丁 戊 己 庚 辛 壬 癸 子 丑 寅 卯 辰 巳"_s.split(u' ');
    for (const auto& f : forms) {
        SCOPED_TRACE(f.file.toStdString());
        const qv::print::PrintTemplate form = qv::print::loadForm(path(f.file));
        qv::print::FormValues values;
        int n = 0;
        // The 16 numerals are just enough for the largest form, the waybill with its 16 fields; a
        // form with more needs a longer list, or at() runs past its end. Distinct values let
        // find() tell the fields apart: the first field gets 值甲, the second 值乙.
        for (const qv::print::PrintObject& o : form.form)
            if (o.kind == qv::print::ObjectKind::Field)
                values.insert(o.name, u"值"_s + kNumerals.at(n++));
        EXPECT_EQ(n, f.fields);
        const QString pdfPath = path(u"golden.pdf"_s);
        qv::print::writePdf(qv::print::renderForm(form, {values}), pdfPath);
        const PdfText pdf = readPdf(pdfPath);
        ASSERT_EQ(pdf.pages.size(), 1);
        EXPECT_NEAR(pdf.pages[0].width(), form.page.width, 0.5);
        EXPECT_NEAR(pdf.pages[0].height(), form.page.height, 0.5);
        for (const qv::print::PrintObject& o : form.form) {
            if (o.kind != qv::print::ObjectKind::Field)
                continue;
            SCOPED_TRACE(o.name.toStdString());
            const auto words = pdf.find(values.value(o.name));
            ASSERT_EQ(words.size(), 1) << pdf.pageText(0).toStdString();
            // A field's place on the paper is the sum of the page margin, the offset of the whole
            // form and its own position, all in millimetres.
            const QRectF box(form.page.left + form.offsetX + o.x, form.page.top + form.offsetY + o.y, o.w, o.h);
            const QRectF w = words[0].box;
            EXPECT_TRUE(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w)) << w.left() << "," << w.top();
            // Text starts 0.5 mm inside its box, give or take 0.5: with a left edge at 20 it must
            // begin between 20 and 21, with a right edge at 60 it must end between 59 and 60. A
            // field without the AlignRight flag is measured from the left.
            if (o.align & Qt::AlignRight)
                EXPECT_NEAR(w.right(), box.right() - 0.5, 0.5);
            else
                EXPECT_NEAR(w.left(), box.left() + 0.5, 0.5);
        }
    }
}

// An envelope form whose user removed the salutation prints the rest and no salutation.
TEST_F(FormRulesTest, AnEnvelopeWithoutTheSalutationFieldPrintsTheRest)
{
    QByteArray xml = bytesOf(path(u"信封/信封模板.dot"_s));
    const qsizetype at = xml.indexOf("<field name=\"ch\"");
    // Without the element nothing would be cut out, and the missing salutation at the end would
    // prove nothing.
    ASSERT_GE(at, 0);
    // Cuts up to the line end and leaves the newline, which works because the element stands on
    // one line of the form.
    xml.remove(at, xml.indexOf('\n', at) - at);
    writeFile(u"nosalutation.dot"_s, xml);
    const qv::print::PrintTemplate form = qv::print::loadForm(path(u"nosalutation.dot"_s));
    EnvelopeRow row{.name = u"王五"_s, .sex = u"男"_s, .company = u"东方公司"_s, .address = u"中山路8号"_s,
                    .postCode = u"200001"_s, .mobile = u"13900001111"_s};
    qv::print::writePdf(qv::print::renderForm(form, {envelopeValues(row, Salutation::MissOrMister)}),
                        path(u"e.pdf"_s));
    const PdfText pdf = readPdf(path(u"e.pdf"_s));
    for (const QString& text : {u"王五"_s, u"东方公司"_s, u"中山路8号"_s, u"200001"_s, u"13900001111"_s})
        EXPECT_EQ(pdf.find(text).size(), 1) << text.toStdString();
    // The row is a man's and the choice is MissOrMister, which gives 先生, so the word is absent
    // because its field is gone and not because its value was empty.
    EXPECT_FALSE(pdf.pageText(0).contains(u"先生"_s)) << pdf.pageText(0).toStdString();
}

TEST(EnvelopeRules, SalutationByChoicePositionAndSex)
{
    // An empty position does not fall back to the sex, and a sex other than 男 or 女 gives no
    // salutation instead of a guess.
    const struct {
        Salutation kind;
        QString position, sex, want;
    } cases[] = {
        {Salutation::None, u"经理"_s, u"男"_s, {}},
        {Salutation::Position, u"经理"_s, u"男"_s, u"经理"_s},
        {Salutation::Position, {}, u"女"_s, {}},
        {Salutation::MissOrMister, u"经理"_s, u"男"_s, u"先生"_s},
        {Salutation::MissOrMister, u"经理"_s, u"女"_s, u"小姐"_s},
        {Salutation::MissOrMister, u"经理"_s, {}, {}},
        {Salutation::MissOrMister, u"经理"_s, u"未知"_s, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(salutationFor(c.kind, c.position, c.sex), c.want) << c.sex.toStdString();
}

// Two counters queue at once: each lists, prints and empties only its own rows; the
// file's table is never used.
TEST_F(FormRulesTest, EachConnectionHasItsOwnEnvelopeQueue)
{
    const int a = customer(u"甲"_s), b = customer(u"乙"_s), c = customer(u"丙"_s);
    QString error;
    ASSERT_TRUE(qv::db::openExisting(u"counter2"_s, dm->databaseFile(), &error)) << error.toStdString();
    {
        // The inner block ends the life of this handle before removeDatabase(), which expects that
        // no QSqlDatabase object still uses the connection. The false keeps database() from
        // opening it by itself.
        QSqlDatabase other = QSqlDatabase::database(u"counter2"_s, false);
        EXPECT_TRUE(qv::envelopes::hasOwnQueue(db));
        EXPECT_TRUE(qv::envelopes::hasOwnQueue(other));
        qv::envelopes::addToQueue(db, {a});
        qv::envelopes::addToQueue(other, {b, c});
        auto names = [](const std::vector<EnvelopeRow>& rows) {
            QStringList out;
            for (const auto& r : rows)
                out << r.name;
            return out;
        };
        EXPECT_EQ(names(readEnvelopeQueue(db)), QStringList{u"甲"_s});
        EXPECT_EQ(names(readEnvelopeQueue(other)), (QStringList{u"乙"_s, u"丙"_s}));
        qv::envelopes::clearQueue(other);
        EXPECT_EQ(qv::envelopes::queueCount(other), 0);
        EXPECT_EQ(names(readEnvelopeQueue(db)), QStringList{u"甲"_s});
        // The main. prefix matters: SQLite looks up a bare table name among the connection's
        // temporary tables first, so without it the count might not be that of the file's table.
        EXPECT_EQ(qv::db::scalar(db, u"select count(*) from main.s_PrintCoverTemp"_s).toInt(), 0);
        other.close();
    }
    QSqlDatabase::removeDatabase(u"counter2"_s);
}

// A customer in no directory, or in one since deleted, is queued, listed and printed.
TEST_F(FormRulesTest, ACustomerInNoDirectoryIsListedAndPrinted)
{
    const int none = customer(u"无目录"_s, QVariant());
    const int gone = customer(u"已删目录"_s, 9999);
    const int filed = customer(u"有目录"_s, 1);
    qv::envelopes::addToQueue(db, {none, gone, filed});
    EXPECT_EQ(readEnvelopeQueue(db).size(), 3u);
    // The list's SQL is used as a subquery here, so it must stay one select that can stand in
    // parentheses.
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from ("_s + envelopeListSql() + u")"_s).toInt(), 3);
}

TEST_F(FormRulesTest, BlankAddressesLeaveTheQueueAndOthersStay)
{
    const int kept = customer(u"有地址"_s);
    qv::db::run(db, u"insert into S_CustomInfo (CustomName, CompanyAddress) values ('空格', '   '), ('空', null)"_s);
    // The two rows follow the kept one directly in the same table, so their ids follow too: if
    // kept is 5, they are 6 and 7.
    const int blank1 = kept + 1, blank2 = kept + 2;
    // The kept customer stands between the blank ones, so the removal has to go past a good row to
    // find the second. One blank address is spaces, the other null.
    qv::envelopes::addToQueue(db, {blank1, kept, blank2});
    EXPECT_TRUE(isBlankAddress(u" \t "_s));
    EXPECT_EQ(qv::envelopes::removeBlankAddresses(db), 2);
    const auto rows = readEnvelopeQueue(db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].customId, kept);
}

// ---- waybills ----

TEST_F(FormRulesTest, ShipperFileKeepsTheEightSenderValues)
{
    const QStringList sender{u"张三"_s, u"上海"_s, u"上海市"_s, u"浦东"_s, u"世纪大道1号"_s, u"某公司"_s,
                             u"021-1234"_s, u"13800000000"_s};
    ASSERT_TRUE(writeShipper(shipperPath(), sender));
    const QByteArray bytes = bytesOf(shipperPath());
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    // The header declares GB2312, so the tag is searched for as code page bytes; the UTF-8 bytes
    // of this source would not match.
    EXPECT_TRUE(bytes.contains(qv::toCodePage(u"<发件人信息>"_s))) << bytes.toStdString();
    EXPECT_EQ(readShipper(shipperPath()), sender);
    // a file of another kind fills nothing
    writeFile(u"Shipper.xml"_s, "<other><MyNode><始发地>x</始发地></MyNode></other>");
    EXPECT_TRUE(readShipper(shipperPath()).isEmpty());
}

// A folder that cannot be written: the write fails, says why, and the old sender
// data stay as they were.
TEST_F(FormRulesTest, AFailedShipperWriteKeepsTheOldFile)
{
    const QString dir = path(u"ro"_s);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QByteArray local = QFile::encodeName(dir);
    // Root is not bound by permission bits, so chmod would not stop its write. For root a small
    // tmpfs is mounted on the folder and made read-only after the first file is in it.
    const bool root = ::geteuid() == 0;
    if (root && ::mount("tmpfs", local.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount: " << std::strerror(errno);
    const QString file = dir + u"/Shipper.xml"_s;
    ASSERT_TRUE(writeShipper(file, {u"旧"_s}));
    const QByteArray before = bytesOf(file);
    if (root)
        ASSERT_EQ(::mount(nullptr, local.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    else
        ASSERT_EQ(::chmod(local.constData(), 0500), 0);
    QString error;
    const bool written = writeShipper(file, {u"新"_s}, &error);
    // Read before the clean-up, since unmounting the tmpfs takes its files away. The expectations
    // wait until the folder is restored, so a failed one leaves nothing mounted or locked.
    const QByteArray after = bytesOf(file);
    if (root)
        ::umount(local.constData());
    else
        ::chmod(local.constData(), 0700);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(after, before);
}

TEST_F(FormRulesTest, TemplatesAreListedSortedAndDeletedOnlyByAListedName)
{
    const QString folder = expressFolder();
    for (const char* name : {"顺丰.dot", "EMS.dot", "b.dot", "readme.txt"})
        writeFile(u"快递单/"_s + QString::fromUtf8(name), "x");
    writeFile(u"outside.dot"_s, "keep");
    const QStringList listed = expressTemplates(folder);
    // EMS after b shows that letter case is ignored. 通 (U+901A) before 顺 (U+987A) is the order of
    // the code points; by pinyin, shun would come before tong.
    EXPECT_EQ(listed, (QStringList{u"b.dot"_s, u"EMS.dot"_s, u"通用快递单.dot"_s, u"顺丰.dot"_s}));

    // The name is put into the list on purpose: being listed is not enough when it leads out of
    // the folder.
    EXPECT_EQ(deleteExpressTemplate(folder, u"../outside.dot"_s, QStringList(listed) << u"../outside.dot"_s),
              TemplateDelete::NotAllowed);
    EXPECT_EQ(deleteExpressTemplate(folder, u"readme.txt"_s, expressTemplates(folder)), TemplateDelete::NotAllowed);
    EXPECT_TRUE(QFile::exists(path(u"outside.dot"_s)));
    EXPECT_TRUE(QFile::exists(folder + u"readme.txt"_s));
    // Taken while b.dot still exists, so the name is listed but its file is gone by the time of
    // the call. That gives Missing, not NotAllowed.
    const QStringList now = expressTemplates(folder);
    QFile::remove(folder + u"b.dot"_s);
    EXPECT_EQ(deleteExpressTemplate(folder, u"b.dot"_s, now), TemplateDelete::Missing);
    EXPECT_EQ(deleteExpressTemplate(folder, u"EMS.dot"_s, now), TemplateDelete::Deleted);
    EXPECT_FALSE(QFile::exists(folder + u"EMS.dot"_s));
    EXPECT_EQ(expressCaption(u"顺丰.dot"_s), u"顺丰"_s);
}

TEST(WaybillRules, AReceiverPhoneOfThirtyCharactersFitsAndThirtyOneDoesNot)
{
    EXPECT_FALSE(receiverPhoneTooLong(QString(30, u'8')));
    EXPECT_TRUE(receiverPhoneTooLong(QString(31, u'8')));
    // The limit counts characters, not bytes: thirty of 电 take 90 bytes in UTF-8 and still fit.
    EXPECT_FALSE(receiverPhoneTooLong(QString(30, u'电')));
}

// ---- cheques ----

TEST(ChequeRules, TheTwelveFieldsInTheFormsOrder)
{
    // The amount is accepted with its sign and thousands comma: ￥1,000.5 is read as 1000.5 and
    // printed as ￥1000.50.
    const auto fields = chequeFields({u"￥1,000.5"_s, QDate(2024, 2, 21), u"上海浦江贸易公司"_s, u"材料款"_s});
    ASSERT_TRUE(fields);
    const std::vector<std::pair<QString, QString>> want = {
        {u"dxy"_s, u"零贰"_s},       {u"dxr"_s, u"贰拾壹"_s},           {u"skr"_s, u"上海浦江贸易公司"_s},
        {u"dxn"_s, u"贰零贰肆"_s},   {u"rmbdx"_s, u"壹仟元零伍角"_s},    {u"rmbxx"_s, u"￥1000.50"_s},
        {u"yt"_s, u"材料款"_s},      {u"yt1"_s, u"材料款"_s},           {u"skr1"_s, u"上海浦江贸易公司"_s},
        {u"year"_s, u"2024"_s},      {u"month"_s, u"2"_s},              {u"day"_s, u"21"_s},
    };
    EXPECT_EQ(*fields, want);
    // Fourteen integer digits are refused, and the result is empty instead of a list with a
    // shortened amount.
    EXPECT_FALSE(chequeFields({u"12345678901234"_s, QDate(2024, 2, 21), {}, {}}));
    EXPECT_EQ(chequeAmountText(0), u"￥0.00"_s);
}

TEST_F(FormRulesTest, TheChequeFormIsMadeFromTheOriginalOnlyWhenMissing)
{
    ASSERT_TRUE(QFile::exists(chequeOriginalPath()));
    EXPECT_FALSE(QFile::exists(chequeTemplatePath()));
    ASSERT_TRUE(ensureChequeTemplate());
    EXPECT_EQ(bytesOf(chequeTemplatePath()), bytesOf(chequeOriginalPath()));
    // Text that differs from the original shows whether the second call copies again; a user's
    // changed form must survive it.
    writeFile(u"支票模板.dot"_s, "edited by the user");
    ASSERT_TRUE(ensureChequeTemplate());
    EXPECT_EQ(bytesOf(chequeTemplatePath()), QByteArray("edited by the user"));
}

} // namespace
