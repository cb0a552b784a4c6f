// The customer import window and its merge dialog, driven offscreen by control name
// with scripted boxes: loading files and their refusals, the checks of "开始导入" in
// their order, a whole import with its summary and lists, the error report, the merge.
#include "AppPaths.h"
#include "BigSheets.h"
#include "Browser.h"
#include "ComCell.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "MakerSite.h"
#include "NewImport.h"
#include "SheetProgress.h"
#include "SheetTable.h"
#include "Spreadsheet.h"
#include "ZipParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableView>
#include <QSqlQuery>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using qv::MbResult;

namespace {

QByteArray utf8Bom(const QString& s) { return "\xEF\xBB\xBF" + s.toUtf8(); }
QByteArray gbk(const QString& s) { return QStringEncoder("GB18030").encode(s); }

class NewImport : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        qvtest::DatabaseTest::SetUp();
        db = dm->ADOConn();
        qv::db::run(db, u"insert into S_ClassType (ClassId, prentId, nodeName) values (7, NULL, '新客户')"_s);
        qv::setBrowser([this](const QUrl& u) {
            opened.append(u);
            return true;
        });
        w = std::make_unique<TFNewImport>();
        w->show();
    }
    void TearDown() override
    {
        w.reset();
        qv::setBrowser({});
        qv::sheet::setLimits(qv::sheet::Limits{});
        db = QSqlDatabase();
        qvtest::DatabaseTest::TearDown();
    }
    template <class T>
    T* child(const char* name) { return qvtest::child<T>(w.get(), name); }
    void click(const char* name) { child<QPushButton>(name)->click(); }
    QString file(const QString& name, const QByteArray& bytes)
    {
        writeFile(name, bytes);
        return path(name);
    }
    void chooseDirectory() { ASSERT_TRUE(child<TDirTreeBox>("DBLTV_cat")->selectId(7)); }
    int customers() { return qv::db::scalar(db, u"select count(*) from S_CustomInfo"_s).toInt(); }
    QString excelNameOf(const QString& sysName)
    {
        return w->fields().at(qv::customers::fieldOf(w->fields(), sysName)).excelName;
    }
    // Maps a field as the user does in the title column.
    void mapField(const QString& sysName, const QString& title)
    {
        auto* grid = child<QTableView>("DBGridEh2");
        const int row = qv::customers::fieldOf(w->fields(), sysName);
        ASSERT_TRUE(grid->model()->setData(grid->model()->index(row, 4), title));
    }

    QSqlDatabase db;
    std::unique_ptr<TFNewImport> w;
    QList<QUrl> opened;
};

TEST_F(NewImport, CsvLoadsQuotedValuesAndMatchesTitles)
{
    const QString csv = u"姓名,手机号码,公司地址,备注,其他\r\n"
                        u"\"Li Ming\",13800138000,\"北京市, 朝阳区\",\"第一行\r\n第二行\",\"说\"\"好\"\"\"\r\n"
                        u",,,,\r\n"
                        u"张三,13900139000,上海,,\r\n"_s;
    for (const QByteArray& bytes : {utf8Bom(csv), gbk(csv)}) {
        w->openFile(file(u"客户.csv"_s, bytes));
        EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
        auto* sheetBox = child<QComboBox>("cbbSheetName");
        EXPECT_TRUE(sheetBox->isEnabled());
        EXPECT_EQ(sheetBox->currentText(), u"客户"_s);
        EXPECT_EQ(child<QLabel>("lblCount")->text(), u"共2条记录"_s);
        const auto& t = w->sheetTable();
        ASSERT_EQ(t.rowCount(), 2);
        // the cells stay in the file's text until they are read
        EXPECT_TRUE(t.csv);
        QStringList first;
        for (int c = 0; c < t.titles.size(); ++c)
            first.append(t.cell(0, c));
        EXPECT_EQ(first, (QStringList{u"Li Ming"_s, u"13800138000"_s, u"北京市, 朝阳区"_s, u"第一行\r\n第二行"_s,
                                          u"说\"好\""_s}));
        EXPECT_EQ(t.sheetRowNumbers, (std::vector<int>{2, 4}));
        EXPECT_EQ(excelNameOf(u"CustomName"_s), u"姓名"_s);
        EXPECT_EQ(excelNameOf(u"CompanyAddress"_s), u"公司地址"_s);
        EXPECT_EQ(excelNameOf(u"ContactTel"_s), u"空"_s);
        EXPECT_EQ(excelNameOf(u"CustomMemo"_s), u"备注"_s);
        // mapped rows stand out
        auto* grid = child<QTableView>("DBGridEh2");
        const int row = qv::customers::fieldOf(w->fields(), u"CustomName"_s);
        EXPECT_TRUE(grid->model()->index(row, 1).data(Qt::FontRole).value<QFont>().bold());
        EXPECT_FALSE(grid->model()->index(row + 1, 1).data(Qt::FontRole).value<QFont>().bold());
    }
}

// A big file of each kind: the read's progress box is up from the open, the window paints
// while the cells are read, and "取消" in the box during the read ends it: nothing is
// loaded, no box follows, and "开始导入" finds nothing to import.
TEST_F(NewImport, ABigFilesReadShowsProgressPaintsAndACancelLoadsNothing)
{
    ASSERT_TRUE(qvtest::writeExportedSheet(path(u"big.xls"_s), 30000, 5));
    ASSERT_TRUE(qvtest::writeXlwtSheet(path(u"shared.xls"_s), 30000, 5));
    ASSERT_TRUE(qvtest::writeExportedSheet(path(u"big.xlsx"_s), 30000, 5));
    ASSERT_TRUE(qvtest::writeCsvSheet(path(u"big.csv"_s), 200000, 5));
    ASSERT_TRUE(qvtest::writeXlwtNumberSheet(path(u"wide.xls"_s), 2000, 256));
    for (const QString& name : {u"big.xls"_s, u"shared.xls"_s, u"big.xlsx"_s, u"big.csv"_s, u"wide.xls"_s}) {
        SCOPED_TRACE(name.toStdString());
        w = std::make_unique<TFNewImport>();
        w->show();
        boxes->clear();
        qvtest::openAndCancelTheRead(w.get(), [&] { w->openFile(path(name)); }, qv::sheet::ReadProgressBox::kOpenPart);
        EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
        EXPECT_EQ(w->findChild<QWidget*>(QLatin1StringView(qv::sheet::kReadProgressBoxName)), nullptr);
        EXPECT_EQ(w->sheetTable().rowCount(), 0);
        EXPECT_EQ(excelNameOf(u"CustomName"_s), u"空"_s);
        boxes->expect();
        click("btnBeginImport");
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls().front().text, qv::sheet::noDataMessage());
        EXPECT_EQ(customers(), 0);
    }
    // read to its end, the same file loads whole
    w->openFile(path(u"big.xls"_s));
    EXPECT_EQ(w->sheetTable().rowCount(), 30000);
}

// After a big workbook's read its table is built under the same box: the bar moves on,
// the window paints, and "取消" pressed then loads nothing; left alone, the same file
// loads whole.
TEST_F(NewImport, ACancelWhileABigSheetsTableIsBuiltLoadsNothing)
{
    struct Case {
        const char16_t* name;
        bool (*write)(const QString& path, int rows, int columns);
        int rows, columns;
    };
    const Case cases[]{
        {u"big.xls", qvtest::writeExportedSheet, 30000, 5},
        {u"shared.xls", qvtest::writeXlwtSheet, 30000, 5},
        {u"big.xlsx", qvtest::writeExportedSheet, 30000, 5},
        {u"wide.xls", qvtest::writeXlwtNumberSheet, 2000, 256},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(c.write(path(name), c.rows, c.columns));
        w = std::make_unique<TFNewImport>();
        w->show();
        boxes->clear();
        qvtest::openAndCancelTheRead(w.get(), [&] { w->openFile(path(name)); }, qv::sheet::ReadProgressBox::kReadPart);
        EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
        EXPECT_EQ(w->findChild<QWidget*>(QLatin1StringView(qv::sheet::kReadProgressBoxName)), nullptr);
        EXPECT_EQ(w->sheetTable().rowCount(), 0);
        EXPECT_EQ(child<QLabel>("lblCount")->text(), u"共0条记录"_s);
        w->openFile(path(name));
        EXPECT_EQ(w->sheetTable().rowCount(), c.rows);
        EXPECT_EQ(w->sheetTable().titles.size(), c.columns);
    }
}

// One stray cell in the last cell of a workbook: the refusal names the first few of the
// 16,383 columns without a title, the last and how many, in a few lines.
TEST_F(NewImport, AStrayCellFarRightIsRefusedInAFewLines)
{
    ASSERT_TRUE(qvtest::writeZip(
        path(u"stray.xlsx"_s),
        {{u"xl/workbook.xml"_s, "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                 "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {u"xl/_rels/workbook.xml.rels"_s,
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {u"xl/worksheets/sheet1.xml"_s,
          u"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>"
          u"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>张三</t></is></c></row>"
          u"<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>"_s
              .toUtf8()}}));
    boxes->expect();
    w->openFile(path(u"stray.xlsx"_s));
    ASSERT_EQ(boxes->calls().size(), 1u);
    const QString text = boxes->calls().front().text;
    EXPECT_EQ(text, u"存在空标题列：2 3 4 5 6 7 8 9 10 11 ……16384 （共16383列）\r\n"
                    u"请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。\r\n"
                    u"也可以用Microsoft Excel或WPS打开该文件，另存为CSV格式的文件。"_s);
    EXPECT_EQ(text.count(u"\r\n"_s), 2);
    EXPECT_EQ(w->sheetTable().rowCount(), 0);
}

TEST_F(NewImport, WorkbooksListTheirSheetsAndImport)
{
    for (const char* name : {"customers.xls", "customers.xlsx"}) {
        SCOPED_TRACE(name);
        qv::db::run(db, u"delete from S_CustomInfo"_s);
        w = std::make_unique<TFNewImport>();
        w->show();
        w->openFile(qEnvironmentVariable("QUORVIA_SOURCE_DIR") + u"/tests/fixtures/import/"_s + QLatin1StringView(name));
        ASSERT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
        auto* sheets = child<QComboBox>("cbbSheetName");
        ASSERT_EQ(sheets->count(), 2);
        EXPECT_EQ(sheets->itemText(0), u"客户"_s);
        EXPECT_EQ(sheets->itemText(1), u"其他"_s);
        EXPECT_EQ(child<QLabel>("lblCount")->text(), u"共3条记录"_s);
        const auto& t = w->sheetTable();
        ASSERT_EQ(t.rowCount(), 3);
        EXPECT_EQ(t.sheetRowNumbers, (std::vector<int>{2, 4, 5}));
        EXPECT_EQ(t.rows[0], (QStringList{u"Li Ming"_s, u"13800138000"_s, u"朝阳区 建国路"_s, u"2024-03-01"_s, u"12.5"_s,
                                          u"第一行\n第二行"_s}));
        EXPECT_EQ(t.rows[1].at(3), u"0000-00-00"_s);
        EXPECT_EQ(t.rows[2].at(3), u"2024-03-02 08:30:00"_s);
        EXPECT_EQ(excelNameOf(u"curDate"_s), u"登记日期"_s);
        chooseDirectory();
        qvtest::shot(w.get(), "NewImport");

        // the other sheet, chosen in the box
        sheets->setCurrentIndex(1);
        emit sheets->activated(1);
        EXPECT_EQ(w->sheetTable().rowCount(), 1);
        EXPECT_EQ(excelNameOf(u"CustomNo"_s), u"客户编号"_s);
        EXPECT_EQ(excelNameOf(u"curDate"_s), u"空"_s);
        sheets->setCurrentIndex(0);
        emit sheets->activated(0);

        chooseDirectory();
        boxes->answer(MbResult::Yes);
        boxes->expect();
        click("btnBeginImport");
        EXPECT_EQ(boxes->calls().back().caption, u"保存完成"_s) << boxes->calls().back().text.toStdString();
        boxes->clear();
        EXPECT_EQ(customers(), 3);
        QSqlQuery q = qv::db::run(db, u"select CustomName, mobileNo, CompanyAddress, curDate, fee, CustomMemo, MobileType "
                                      u"from S_CustomInfo order by CustomId"_s);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(2).toString(), u"朝阳区 建国路"_s);
        EXPECT_EQ(q.value(3).toString(), u"2024-03-01 00:00:00"_s);
        EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 12.5);
        EXPECT_EQ(q.value(5).toString(), u"第一行\n第二行"_s);
        EXPECT_EQ(q.value(6).toString(), u"移动"_s);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(1).toString(), u"13900139000 13700137000"_s);
        EXPECT_EQ(q.value(2).toString(), u"北京市, 朝阳区"_s);
        EXPECT_TRUE(q.value(3).isNull());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(3).toString(), u"2024-03-02 08:30:00"_s);
        EXPECT_TRUE(q.value(4).isNull());
    }
}

TEST_F(NewImport, BadFilesAreRefusedWithTheirBox)
{
    qv::sheet::Limits l;
    l.partBytes = 4 * 1024 * 1024;
    qv::sheet::setLimits(l);
    // a zip bomb: one sheet part of 32 MiB of blanks
    const QByteArray sheetXml = QByteArray(32 * 1024 * 1024, ' ')
                                + "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>"
                                  "</sheetData></worksheet>";
    ASSERT_TRUE(qvtest::writeZip(
        path(u"bomb.xlsx"_s),
        {{u"xl/workbook.xml"_s, "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                 "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {u"xl/_rels/workbook.xml.rels"_s,
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {u"xl/worksheets/sheet1.xml"_s, sheetXml}}));
    QFile xls(qEnvironmentVariable("QUORVIA_SOURCE_DIR") + u"/tests/fixtures/import/customers.xls"_s);
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    const QByteArray whole = xls.readAll();
    QFile craftedFile(qEnvironmentVariable("QUORVIA_SOURCE_DIR") + u"/tests/fuzz/xls/format-length-changed.xls"_s);
    ASSERT_TRUE(craftedFile.open(QIODevice::ReadOnly));
    const QByteArray crafted = craftedFile.readAll();
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    const struct {
        QString name;
        QByteArray bytes;
        QString start;
        QString caption;
    } cases[] = {
        {u"bomb.xlsx"_s, {}, u"读取Excel文件出错，建议用Excel或者CSV打开该文件重新保存："_s, u"提示"_s},
        {u"truncated.xls"_s, whole.left(whole.size() / 3),
         u"该文件不规范！请用Excel或者WPS打开该文件后重新保存为正常的文件！出错信息：\r\n\r\n"_s, u"重要提示"_s},
        {u"binary.csv"_s, binary, u"读取CSV文件出错！"_s, u"重要提示"_s},
        // one byte of a FORMAT record's length changed
        {u"crafted.xls"_s, crafted, u"该文件不规范！请用Excel或者WPS打开该文件后重新保存为正常的文件！出错信息：\r\n\r\n"_s,
         u"重要提示"_s},
        {u"blank.csv"_s, gbk(u"姓名,手机号码,,备注\r\n张三,1,2,3\r\n"_s),
         u"存在空标题列：3 \r\n请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。\r\n"
         u"也可以用Microsoft Excel或WPS打开该文件，另存为CSV格式的文件。"_s,
         u"重要提示"_s},
        {u"twice.csv"_s, gbk(u"姓名,手机号码,姓名\r\n张三,1,2\r\n"_s),
         u"读取Excel文件出错，建议用Excel或者CSV打开该文件重新保存：Excel文件中有重复的标题：姓名"_s, u"提示"_s},
        {u"titles.csv"_s, gbk(u"姓名,手机号码\r\n"_s), u"该Excel文件没有数据。"_s, u"提示"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        boxes->clear();
        boxes->expect();
        const QString p = c.bytes.isNull() ? path(c.name) : file(c.name, c.bytes);
        w->openFile(p);
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_TRUE(boxes->calls().front().text.startsWith(c.start)) << boxes->calls().front().text.toStdString();
        EXPECT_EQ(boxes->calls().front().caption, c.caption);
        EXPECT_EQ(w->sheetTable().rowCount(), 0);
        EXPECT_EQ(excelNameOf(u"CustomName"_s), u"空"_s);
        // the import then asks for a file or for data
        boxes->expect();
        click("btnBeginImport");
        EXPECT_EQ(boxes->calls().size(), 2u);
    }
}

TEST_F(NewImport, ImportChecksComeInOrderAndStopTheImport)
{
    const QString csv = file(u"c.csv"_s, gbk(u"姓名,手机号码,联系电话,其他\r\n张三,13800138000,010-1,x\r\n"_s));
    struct Case {
        const char* what;
        bool load = true, directory = true, mobile = true, nameTel = false;
        std::vector<std::pair<const char*, const char*>> mapping{}; // field, title
        std::vector<MbResult> answers{};
        QString lastBox;
    };
    const Case cases[] = {
        {"no file", false, true, true, false, {}, {}, u"请选择要导入的Excel文件！"_s},
        {"no directory", true, false, true, false, {}, {}, u"请选择要导入的目录！"_s},
        {"no mobile test, not going on", true, true, false, false, {}, {MbResult::No},
         u"您没有选择手机号码重复的记录不导入，Excel文件中可能会存在重复记录。\r\n\r\n继续吗？"_s},
        {"nothing mapped", true, true, true, false, {{"CustomName", "空"}, {"mobileNo", "空"}, {"ContactTel", "空"}}, {},
         u"请选择Excel标题与系统字段的对应关系！"_s},
        {"mobile not mapped", true, true, true, false, {{"mobileNo", "空"}}, {},
         u"您选择了手机号码重复的记录不导入，但\r\n您没有调整Excel文件相应的标题与系统中\r\n的手机号码字段对应。请检查！"_s},
        {"name not mapped", true, true, true, true, {{"CustomName", ""}}, {},
         u"您选择了姓名和联系电话同时重复的记录不导入，\r\n但您没有调整Excel文件相应的标题与系统中的\r\n姓名字段对应。请检查！"_s},
        {"telephone not mapped", true, true, true, true, {{"ContactTel", "空"}}, {},
         u"您选择了姓名和联系电话同时重复的记录不导入，\r\n但您没有调整Excel文件相应的标题与系统中的\r\n联系电话字段对应。请检查！"_s},
        {"fewer fields than columns", true, true, true, false, {}, {MbResult::No},
         u"Excel文件共4列，而您选择与系统对\r\n\r\n应的字段是3个，继续吗？"_s},
        {"the last question", true, true, true, false, {}, {MbResult::Yes, MbResult::No},
         u"确实要将Excel文件中的3列导入到目录\"新客户\"中去吗？"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w = std::make_unique<TFNewImport>();
        w->show();
        if (c.load)
            w->openFile(csv);
        if (c.directory)
            chooseDirectory();
        child<QCheckBox>("chkMobileNo")->setChecked(c.mobile);
        child<QCheckBox>("chkNameAndTel")->setChecked(c.nameTel);
        for (const auto& [field, title] : c.mapping)
            mapField(QString::fromUtf8(field), QString::fromUtf8(title));
        boxes->clear();
        for (MbResult a : c.answers)
            boxes->answer(a);
        if (c.answers.empty())
            boxes->expect();
        click("btnBeginImport");
        ASSERT_FALSE(boxes->calls().empty());
        EXPECT_EQ(boxes->calls().back().text, c.lastBox);
        EXPECT_EQ(boxes->pending(), 0u);
        EXPECT_EQ(customers(), 0);
        EXPECT_EQ(w->result(), QDialog::Rejected);
    }
}

TEST_F(NewImport, ImportWritesTheNewCustomersAndListsStoredMobiles)
{
    qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (7, '老客户', '13800138000')"_s);
    const QString csv = file(u"c.csv"_s, gbk(u"姓名,手机号码,公司地址\r\n"
                                             u"Li Ming,13900139000,朝阳区 建国路\r\n"
                                             u"王五,?13800138000　,\r\n"
                                             u",,\r\n"
                                             u"赵六,13900139000,\r\n"
                                             u"孙七,\"13700137000\n13600136000\",\r\n"_s));
    w->openFile(csv);
    chooseDirectory();
    boxes->answer(MbResult::Yes); // 确实要将...
    boxes->expect(2);             // the in-sheet repeats, the summary
    click("btnBeginImport");
    const QStringList texts = boxes->texts();
    ASSERT_EQ(texts.size(), 3) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.at(1), u"Excel文件中手机号码重复的记录共1条，已删除。\r\n\r\n现在开始导入到系统中。"_s);
    EXPECT_TRUE(texts.at(2).startsWith(u"Excel文件共有记录3条。\r\n\r\n导入的有效记录2条。\r\n\r\n未导入的重复记录1条。\r\n\r\n用时"_s))
        << texts.at(2).toStdString();
    EXPECT_EQ(boxes->calls().back().caption, u"保存完成"_s);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(customers(), 3);
    EXPECT_EQ(qv::db::scalar(db, u"select CompanyAddress from S_CustomInfo where CustomName = 'Li Ming'"_s).toString(),
              u"朝阳区 建国路"_s);
    EXPECT_EQ(qv::db::scalar(db, u"select mobileNo from S_CustomInfo where CustomName = '孙七'"_s).toString(),
              u"13700137000 13600136000"_s);
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from S_CustomInfo where nodeId = 7"_s).toInt(), 3);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().toLocalFile(), QDir(qv::programFolder()).filePath(u"手机号码重复列表.txt"_s));
    QFile list(opened.front().toLocalFile());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("13800138000\r\n"));
}

// The report of faulty values goes beside the chosen file, else into the program
// folder; the box names where it is, and says so when no program could open it.
TEST_F(NewImport, ValueErrorsOpenTheReportBesideTheFileAndImportNothing)
{
    const QString longName(41, u'名');
    const QString programCopy = QDir(qv::programFolder()).filePath(u"ErrorInfo.txt"_s);
    // a folder where the file would go cannot be written over, even by root
    ASSERT_TRUE(QDir().mkpath(path(u"full/ErrorInfo.txt"_s)));
    const struct {
        const char* name;
        QString folder;  // of the chosen file
        bool openable;   // a program for .txt is there
        QString report;  // where the report goes
        QString where;   // what the box says after its own words
    } cases[] = {
        {"beside the file", u"books"_s, true, path(u"books/ErrorInfo.txt"_s),
         u"错误信息保存在："_s + QDir::toNativeSeparators(path(u"books/ErrorInfo.txt"_s))},
        {"the file's folder refuses it", u"full"_s, true, programCopy,
         u"错误信息无法保存在所选文件的文件夹中，已保存在程序文件夹："_s + QDir::toNativeSeparators(programCopy)},
        {"no program opens it", u"books"_s, false, path(u"books/ErrorInfo.txt"_s),
         u"错误信息保存在："_s + QDir::toNativeSeparators(path(u"books/ErrorInfo.txt"_s))
             + u"\r\n\r\n无法打开该文件：没有程序可以打开它，请自行打开查看。"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(path(c.folder)));
        QFile::remove(c.report);
        QFile::remove(programCopy);
        opened.clear();
        boxes->clear();
        qv::setBrowser([&](const QUrl& u) {
            opened.append(u);
            return c.openable;
        });
        w->openFile(file(c.folder + u"/c.csv"_s, gbk(u"姓名,手机号码,费用\r\n张三,13800138000,1\r\n,,\r\n,,\r\n"_s
                                                     + longName + u",13900139000,12a\r\n"_s)));
        chooseDirectory();
        boxes->answer(MbResult::Yes);
        boxes->expect();
        click("btnBeginImport");
        EXPECT_EQ(boxes->calls().back().text, u"EXCEL数据有错误！请检查。\r\n\r\n"_s + c.where);
        EXPECT_EQ(boxes->calls().back().caption, u"警告"_s);
        EXPECT_EQ(customers(), 0);
        EXPECT_EQ(w->result(), QDialog::Rejected);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.front().toLocalFile(), c.report);
        EXPECT_EQ(QFile::exists(programCopy), c.report == programCopy);
        QFile f(c.report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), gbk(u"第5行：\r\n费用不是数字:12a\r\n姓名超过长度："_s + longName + u"\r\n\r\n"_s));
    }
}

TEST_F(NewImport, MergedColumnsGoToTheMemo)
{
    w->openFile(file(u"c.csv"_s, gbk(u"姓名,A,B\r\n张三,a1,b1\r\n李四,a2,b2\r\n"_s)));
    bool sawDialog = false;
    QTimer::singleShot(0, w.get(), [&] {
        auto* cc = w->findChild<TFComCell*>();
        ASSERT_NE(cc, nullptr);
        sawDialog = true;
        EXPECT_EQ(cc->windowTitle(), u"合并单元格"_s);
        auto* list = qvtest::child<QListWidget>(cc, "CLB_Title");
        ASSERT_EQ(list->count(), 3);
        auto* target = qvtest::child<QComboBox>(cc, "cbbNewCell");
        // "确定" without a target
        boxes->expect();
        qvtest::child<QPushButton>(cc, "BB_OK")->click();
        EXPECT_EQ(boxes->calls().back().text, u"请选择要合并的单元格。"_s);
        list->item(1)->setCheckState(Qt::Checked);
        list->item(2)->setCheckState(Qt::Checked);
        list->item(0)->setCheckState(Qt::Checked);
        list->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(target->count(), 2);
        target->setCurrentText(u"A"_s);
        qvtest::shot(cc, "ComCell");
        boxes->answer(MbResult::Yes);
        boxes->expect();
        qvtest::child<QPushButton>(cc, "BB_OK")->click();
    });
    click("SB_ComCell");
    EXPECT_TRUE(sawDialog);
    const QStringList texts = boxes->texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(1), u"确实要将单元格:A,B\r\n\r\n合并到：A 中去吗？"_s);
    EXPECT_EQ(texts.at(2), u"合并完成。\r\n\r\n合并后的单元格A默认导入到备注字段中。"_s);
    EXPECT_EQ(TFComCell::readTempCell(), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(w->sheetTable().rows[1].at(1), u"A:a2\r\nB:b2"_s);
    EXPECT_EQ(excelNameOf(u"CustomMemo"_s), u"A"_s);
}

TEST_F(NewImport, HelpOpensTheMakersImportPage)
{
    click("btnHelp");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), TFNewImport::helpPage());
    EXPECT_TRUE(opened.front().toString().startsWith(qv::makerSite()));
}

} // namespace
