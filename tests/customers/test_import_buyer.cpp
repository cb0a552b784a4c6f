// The web-shop buyer import: the duplicate look-up, the export's rows (titles with
// blanks, apostrophes, the address split), the one-transaction write with a failing
// row, and the window "导入淘宝买家数据" driven offscreen with the GBK export of
// tests/customers/data/buyers.csv.
#include "AppPaths.h"
#include "Browser.h"
#include "CityTable.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "FileChooser.h"
#include "ImportBuyer.h"
#include "ListFile.h"
#include "TaobaoBuyers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace cu = qv::customers;

namespace {

QString exportPath() { return qEnvironmentVariable("QUORVIA_SOURCE_DIR") + u"/tests/customers/data/buyers.csv"_s; }

class BuyerImport : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        qvtest::DatabaseTest::SetUp();
        db = dm->ADOConn();
        // The import target. addCustomer puts its rows in directory 1, so nodeId tells the two
        // kinds apart.
        qv::db::run(db, u"insert into S_ClassType (ClassId, prentId, nodeName) values (7, NULL, '淘宝买家')"_s);
    }
    void TearDown() override
    {
        // Lets go of the fixture's copy of the connection before the base class ends. Qt counts a
        // connection as in use while a copy of it is held.
        db = QSqlDatabase();
        qvtest::DatabaseTest::TearDown();
    }
    // A default QVariant is bound as NULL, which the tests keep apart from a text holding one
    // blank. The id is read back as the highest in the table.
    int addCustomer(const QString& name, const QVariant& mobile, const QVariant& tel, const QVariant& email = {},
                    const QVariant& wangwang = {})
    {
        qv::db::run(db,
                    u"insert into S_CustomInfo (nodeId, CustomName, MobileNo, ContactTel, ContactEmail, StrDef3) "
                    u"values (1, ?, ?, ?, ?, ?)"_s,
                    {name, mobile, tel, email, wangwang});
        return qv::db::scalar(db, u"select max(CustomId) from S_CustomInfo"_s).toInt();
    }
    // Only the name is bound. col becomes part of the SQL and has to be a plain column name. When
    // no such customer exists the result is an invalid QVariant.
    QVariant column(const QString& name, const QString& col)
    {
        return qv::db::scalar(db, u"select "_s + col + u" from S_CustomInfo where CustomName = ?"_s, {name});
    }
    int customers() { return qv::db::scalar(db, u"select count(*) from S_CustomInfo"_s).toInt(); }
    QSqlDatabase db;
};

TEST_F(BuyerImport, LookUpByMobileElseByNameAndTheTelephonesTail)
{
    // Besides the two plain customers, the table holds near misses. O'Neilx would fit O'Neil% if
    // "%" were a wild card, and 5550x100 would fit 5550_100 if "_" were one.
    const int byMobile = addCustomer(u"甲"_s, u"13912345678"_s, {});
    const int byTel = addCustomer(u"乙"_s, {}, u"0571-88886666 / 0571-88887777"_s);
    const int odd = addCustomer(u"O'Neil%"_s, {}, u"010-5550_100"_s);
    addCustomer(u"O'Neilx"_s, {}, u"010-5550_100"_s);
    addCustomer(u"丙"_s, {}, u"010-5550x100"_s);
    struct Case {
        QString name, mobile, tel;
        int found; // -1: none
    };
    // For 乙 with 0571-88887777 the part after the dash, 88887777, is found inside the second of
    // the two stored numbers. With 021-12345678 the part 12345678 is in neither, so the name alone
    // is not enough.
    const Case cases[] = {
        {u"别人"_s, u"13912345678"_s, QString(), byMobile},     // the mobile alone decides
        {u"乙"_s, u"13900000000"_s, u"0571-88887777"_s, -1},    // a mobile that is no one's: no name test
        {u"乙"_s, QString(), u"0571-88887777"_s, byTel},        // the part after "-" contained
        {u"乙"_s, QString(), u"88886666"_s, byTel},             // no "-": the whole number
        {u"乙"_s, QString(), u"021-12345678"_s, -1},
        {QString(), QString(), u"0571-88886666"_s, -1},         // no name: no look-up
        // page text is a value, never SQL or a LIKE pattern
        {u"O'Neil%"_s, QString(), u"010-5550_100"_s, odd},
        {u"丙"_s, QString(), u"010-5550_100"_s, -1},            // "_" is no wild card
        {u"x' or '1'='1"_s, QString(), u"1"_s, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.tel.toStdString());
        const auto k = cu::checkRepeatTaobao(db, c.name, c.mobile, c.tel);
        EXPECT_EQ(k ? k->customId : -1, c.found);
    }
    const auto k = cu::checkRepeatTaobao(db, u"乙"_s, QString(), u"88886666"_s);
    ASSERT_TRUE(k);
    // The match brings back the stored values, here both telephone numbers, and not the one that
    // was searched for.
    EXPECT_EQ(k->customName, u"乙"_s);
    EXPECT_EQ(k->contactTel, u"0571-88886666 / 0571-88887777"_s);
}

TEST_F(BuyerImport, ExportRowsAreReadByTheirExactTitles)
{
    const cu::BuyerTable t = cu::loadBuyerCsv(exportPath());
    ASSERT_EQ(t.titles, cu::buyerListTitles()); // GBK, quoted, blanks at the ends kept
    ASSERT_EQ(t.rows.size(), 5u);
    EXPECT_EQ(cu::missingBuyerTitle(t.titles), QString());
    // The given title lacks the closing blank, so it does not count as present. The answer is the
    // required title with its blank.
    EXPECT_EQ(cu::missingBuyerTitle({u"买家会员名"_s, u"买家支付宝账号"_s, u"收货地址"_s}), u"收货地址 "_s);

    const cu::BuyerRow a = cu::readBuyerRow(t, 0);
    EXPECT_EQ(a.mobile, u"13912345678"_s); // apostrophes out
    EXPECT_EQ(a.tel, u"0571-88886666"_s);
    EXPECT_EQ(a.email, QString());         // a phone number as 支付宝 account
    EXPECT_EQ(a.province, u"浙江省"_s);
    EXPECT_EQ(a.city, u"杭州市"_s);
    EXPECT_EQ(a.county, u"西湖区"_s);
    EXPECT_EQ(a.street, u"文三路100号"_s);
    EXPECT_EQ(a.postCode, u"310000"_s);
    // Joined from the parts: 浙江省, 杭州市, 西湖区 and 文三路100号. Row 1 below already has them in its
    // street, so they are not put in front a second time.
    EXPECT_EQ(a.address, u"浙江省杭州市西湖区文三路100号"_s);
    const cu::BuyerRow b = cu::readBuyerRow(t, 1);
    EXPECT_EQ(b.email, u"lisi@alipay.com"_s);
    EXPECT_EQ(b.address, u"江苏省南京鼓楼区中山路8号"_s); // the street holds every part
    const cu::BuyerRow c = cu::readBuyerRow(t, 2);        // no post code: every part empty
    // The joined text is empty only if every single part is.
    EXPECT_EQ(c.province + c.city + c.county + c.street + c.postCode + c.address, QString());
    EXPECT_EQ(c.tel, u"020-12345678"_s);
}

TEST_F(BuyerImport, TitleFiltersWorkOnTheLoadedRows)
{
    const cu::BuyerTable t = cu::loadBuyerCsv(exportPath());
    // The results are row numbers counted from 0. Rows 0 and 3 here and 1, 2 and 4 below make up
    // all five, and All pays no heed to the text.
    EXPECT_EQ(cu::filterBuyerRows(t, cu::TitleFilter::Contains, u"围巾"_s), (QList<int>{0, 3}));
    EXPECT_EQ(cu::filterBuyerRows(t, cu::TitleFilter::NotContains, u"围巾"_s), (QList<int>{1, 2, 4}));
    EXPECT_EQ(cu::filterBuyerRows(t, cu::TitleFilter::Contains, u"五双装"_s), (QList<int>{2}));
    EXPECT_EQ(cu::filterBuyerRows(t, cu::TitleFilter::All, u"围巾"_s).size(), 5);
}

TEST_F(BuyerImport, KnownBuyersAreFilledOnlyWhenAskedAndBlank)
{
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill);
        // Each pass starts from the same two customers, whatever the pass before filled in.
        qv::db::run(db, u"delete from S_CustomInfo"_s);
        // The email is a single blank and the StrDef3 field is NULL. Both count as not filled in.
        const int known = addCustomer(u"老客户"_s, u"13500000000"_s, {}, u" "_s, {});
        addCustomer(u"李四"_s, u"13611112222"_s, {}, u"kept@example.com"_s, u"kept"_s);
        const cu::BuyerTable t = cu::loadBuyerCsv(exportPath());
        // Row 3 is known by the mobile 13500000000 and row 1 by 13611112222, so both are repeats
        // and nothing is inserted.
        std::vector<cu::BuyerRow> rows{cu::readBuyerRow(t, 3), cu::readBuyerRow(t, 1)};
        const auto r = cu::importBuyers(db, rows, 7, fill, qv::CityTable());
        EXPECT_EQ(r.repeated, 2);
        EXPECT_EQ(r.imported, 0);
        // One and not two, because 李四 already has both values and they must not be overwritten.
        EXPECT_EQ(r.emailsFilled, fill ? 1 : 0);
        EXPECT_EQ(r.wangwangsFilled, fill ? 1 : 0);
        EXPECT_EQ(column(u"老客户"_s, u"ContactEmail"_s).toString(), fill ? u"old@example.com"_s : u" "_s);
        EXPECT_EQ(column(u"老客户"_s, u"StrDef3"_s).toString(), fill ? u"old_buyer"_s : QString());
        EXPECT_EQ(column(u"李四"_s, u"ContactEmail"_s).toString(), u"kept@example.com"_s);
        // A known buyer stays in directory 1 even though the import targets 7.
        EXPECT_EQ(qv::db::scalar(db, u"select nodeId from S_CustomInfo where CustomId = ?"_s, {known}).toInt(), 1);
        const QString summary = cu::buyerImportSummary(r);
        // The line about filled emails is left out of the summary when there were none.
        EXPECT_EQ(summary.contains(u"重复记录中填充的Email 1 条。"_s), fill);
    }
}

TEST_F(BuyerImport, NewBuyersGetTheirFieldsAndAreaCodeAndAFailingRowAlone)
{
    // Makes the database itself refuse one buyer. In SQLite, raise(abort) undoes only the failing
    // statement and leaves the transaction open, so the other rows can still be committed.
    qv::db::run(db, u"create trigger refuse_bad before insert on S_CustomInfo when new.CustomName = '坏行' "
                    u"begin select raise(abort, 'refused by the shop'); end"_s);
    const cu::BuyerTable t = cu::loadBuyerCsv(exportPath());
    std::vector<cu::BuyerRow> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(cu::readBuyerRow(t, i));
    rows.push_back(cu::readBuyerRow(t, 0)); // the same buyer twice: known the second time
    // The table names the city 杭州 while the export says 杭州市. The lookup has to bridge that to
    // yield 0571.
    const qv::CityTable cities = qv::CityTable::fromXml(
        u"<?xml version=\"1.0\"?><全国地级市><Area><城市>杭州</城市><区号>0571</区号></Area></全国地级市>"_s.toUtf8());
    const auto r = cu::importBuyers(db, rows, 7, true, cities);
    // The 6 rows split into 4 imported, 1 repeated and 1 failed. The repeat is row 0 given again,
    // found because the first copy was written earlier in the same run.
    EXPECT_EQ(r.rows, 6);
    EXPECT_EQ(r.imported, 4);
    EXPECT_EQ(r.repeated, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.failures, QStringList{u"订单编号：1005，会员名：bad_row，姓名：坏行，手机：13300000000"_s});
    ASSERT_EQ(r.saveErrors.size(), 1);
    EXPECT_TRUE(r.saveErrors.first().contains(u"refused by the shop"_s));
    EXPECT_EQ(customers(), 4);
    // An invalid value means there is no row at all, not merely an empty column.
    EXPECT_FALSE(column(u"坏行"_s, u"CustomId"_s).isValid());
    QSqlQuery row = qv::db::run(
        db, u"select nodeId, StrDef3, ContactEmail, MobileNo, ContactTel, CustomProvince, CustomCity, userDefField3, "
            u"CUSTOMREGION, postCode, CompanyAddress from S_CustomInfo where CustomName = '王小明'"_s);
    ASSERT_TRUE(row.next());
    // In the order of the selected columns. The email is NULL because this buyer's account is a
    // telephone number.
    const QVariantList expected{7, u"wang_xm"_s, QVariant(), u"13912345678"_s, u"0571-88886666"_s, u"浙江省"_s,
                                u"杭州市"_s, u"0571"_s, u"西湖区"_s, u"310000"_s, u"浙江省杭州市西湖区文三路100号"_s};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(row.value(i).toString(), expected.at(i).toString()) << i;
    // Compared as text, NULL and an empty string look alike, so NULL is tested separately.
    EXPECT_TRUE(row.value(2).isNull());
    // Counts of zero get no line: filling was switched on, yet nothing about filled emails
    // appears.
    EXPECT_EQ(cu::buyerImportSummary(r), u"CSV文件共有记录 6 条。\r\n\r\n导入的有效记录 4 条。\r\n\r\n未导入的重复记录 1 条。"
                                         u"\r\n\r\n导入不成功的记录 1 条。"_s);
}

// ---- the window ----

class ImportBuyerWindow : public BuyerImport {
protected:
    // The browser is replaced before the window exists, so no real program is started. Returning
    // true reports that the address was opened.
    void SetUp() override
    {
        BuyerImport::SetUp();
        qv::setBrowser([this](const QUrl& u) {
            opened.append(u);
            return true;
        });
        w = std::make_unique<TFImportBuyer>();
        w->show();
    }
    void TearDown() override
    {
        // The window goes while the database is still open. The browser hook is cleared as well,
        // since its lambda holds this fixture.
        w.reset();
        qv::setBrowser({});
        qv::setFileChooser({});
        BuyerImport::TearDown();
    }
    template <class T>
    T* child(const char* name)
    {
        return qvtest::child<T>(w.get(), name);
    }
    void click(const char* name) { child<QPushButton>(name)->click(); }
    QString count() { return child<QLabel>("lblCount")->text(); }
    // Reads column 3, the receiver's name, from the grid's own model, so it gives the rows left
    // after filtering and hiding, in their shown order.
    QStringList shownNames()
    {
        QStringList names;
        auto* grid = child<QTableView>("DBGridEh1");
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            names.append(grid->model()->index(r, 3).data().toString());
        return names;
    }
    std::unique_ptr<TFImportBuyer> w;
    QList<QUrl> opened;
};

TEST_F(ImportBuyerWindow, RefusalsComeInTheirOrder)
{
    // Each answer is queued before its click, because the message box is asked during the click.
    boxes->answer(qv::MbResult::Ok);
    click("btnBeginImport");
    boxes->answer(qv::MbResult::Ok);
    click("btnQuery");
    EXPECT_EQ(boxes->texts(), (QStringList{u"请先选择要导入的CSV文件。"_s, u"您没有导入CSV文件。"_s}));
    boxes->clear();

    // the file chosen through the dialog
    qv::setFileChooser([](QWidget*, const qv::FileQuestion& q) {
        EXPECT_EQ(q.filters, u"CSV文件 (*.csv)"_s);
        return qv::FileChoice{exportPath(), q.filters};
    });
    click("SB_CSV");
    EXPECT_EQ(count(), u"5"_s);
    boxes->answer(qv::MbResult::Ok);
    click("btnBeginImport"); // no directory
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择要导入的目录！"_s});
    EXPECT_EQ(customers(), 0);

    // an export without a required title
    writeFile(u"short.csv"_s, u"订单编号,买家会员名,买家支付宝账号,收货人姓名,联系电话,联系手机,收货地址 \r\n1,a,b,c,d,e,f\r\n"_s.toUtf8());
    // In this file 联系电话 has no closing blank, so a required title is missing.
    w->openFile(path(u"short.csv"_s));
    boxes->clear();
    boxes->answer(qv::MbResult::Ok);
    // Still no directory is chosen, yet the message is about the title, so the titles are tested
    // before the directory.
    click("btnBeginImport");
    EXPECT_EQ(boxes->texts(), QStringList{u"导入的CSV文件不存在标题：联系电话 "_s});
}

TEST_F(ImportBuyerWindow, HiddenRowsAreNotImportedAndComeBackWithAllRecords)
{
    w->openFile(exportPath());
    child<QLineEdit>("Edit1")->setText(u"围巾"_s);
    // Rows 0 and 3 hold 围巾, which leaves rows 1, 2 and 4.
    click("btnNotQuery");
    EXPECT_EQ(shownNames(), (QStringList{u"李四"_s, u"赵六"_s, u"坏行"_s}));
    EXPECT_EQ(count(), u"3"_s);
    // hide 坏行 (the current row, nothing selected) and 李四 with 赵六 (selected)
    auto* grid = child<QTableView>("DBGridEh1");
    grid->setCurrentIndex(grid->model()->index(2, 0));
    // setCurrentIndex selects the cell too. Clearing the selection keeps the current index, so the
    // action has only the current row to go by.
    grid->selectionModel()->clearSelection();
    qvtest::child<QAction>(w.get(), "N_HideRow")->trigger();
    EXPECT_EQ(shownNames(), (QStringList{u"李四"_s, u"赵六"_s}));
    // Row 1 is now 赵六. It is the only row selected, so 李四 remains.
    grid->selectRow(1);
    qvtest::child<QAction>(w.get(), "N_HideRow")->trigger();
    EXPECT_EQ(shownNames(), QStringList{u"李四"_s});
    EXPECT_EQ(count(), u"1"_s);

    ASSERT_TRUE(child<TDirTreeBox>("DBLTV_cat")->selectId(7));
    // Yes answers the question about the directory, Ok the summary after it.
    boxes->answer(qv::MbResult::Yes);
    boxes->answer(qv::MbResult::Ok);
    click("btnBeginImport");
    EXPECT_EQ(boxes->texts(), (QStringList{u"确定要将列表数据导入到目录：淘宝买家 中去吗？"_s,
                                           u"CSV文件共有记录 1 条。\r\n\r\n导入的有效记录 1 条。"_s}));
    // Only the row still shown is written. The summary also counts 1 and not the 5 of the file.
    EXPECT_EQ(customers(), 1);
    EXPECT_TRUE(column(u"李四"_s, u"CustomId"_s).isValid());

    // Drops the filter text and brings back the filtered and the hidden rows alike.
    click("btnQueryAll");
    EXPECT_EQ(child<QLineEdit>("Edit1")->text(), QString());
    EXPECT_EQ(count(), u"5"_s);
    EXPECT_EQ(shownNames().size(), 5);
}

// The rows whose write failed are listed in ErrorInfo.txt beside the export, else in
// the program folder; the summary names where, and says so when no program opened it.
TEST_F(ImportBuyerWindow, AFailingRowIsListedInErrorInfoAndTheOthersStay)
{
    // The same refusal as in the test without the window, this time followed through to the
    // messages and the list on disk.
    qv::db::run(db, u"create trigger refuse_bad before insert on S_CustomInfo when new.CustomName = '坏行' "
                    u"begin select raise(abort, 'refused by the shop'); end"_s);
    const QString programCopy = QDir(qv::programFolder()).filePath(u"ErrorInfo.txt"_s);
    // a folder where the list would go cannot be written over, even by root
    ASSERT_TRUE(QDir().mkpath(path(u"full/ErrorInfo.txt"_s)));
    // In the second case a folder already bears the list's name beside the export, so the list has
    // to go to the program folder.
    const struct {
        const char* name;
        QString folder;  // of the export
        bool openable;   // a program for .txt is there
        QString list;    // where the list goes
        QString where;   // what the summary says after its counts
    } cases[] = {
        {"beside the export", u"exports"_s, true, path(u"exports/ErrorInfo.txt"_s),
         u"错误信息保存在："_s + QDir::toNativeSeparators(path(u"exports/ErrorInfo.txt"_s))},
        {"the export's folder refuses it, no program opens it", u"full"_s, false, programCopy,
         u"错误信息无法保存在所选文件的文件夹中，已保存在程序文件夹："_s + QDir::toNativeSeparators(programCopy)
             + u"\r\n\r\n无法打开该文件：没有程序可以打开它，请自行打开查看。"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the second pass would find the buyers of the first and count them as repeated.
        qv::db::run(db, u"delete from S_CustomInfo"_s); // the buyers are new again
        // Removed so that the later check on this copy speaks for the current case alone.
        QFile::remove(programCopy);
        opened.clear();
        boxes->clear();
        qv::setBrowser([&](const QUrl& u) {
            opened.append(u);
            return c.openable;
        });
        ASSERT_TRUE(QDir().mkpath(path(c.folder)));
        // The export is copied, so the list is written beside the copy.
        ASSERT_TRUE(QFile::copy(exportPath(), path(c.folder + u"/buyers.csv"_s)));
        w->openFile(path(c.folder + u"/buyers.csv"_s));
        ASSERT_TRUE(child<TDirTreeBox>("DBLTV_cat")->selectId(7));
        child<QCheckBox>("CB_RepeatEmail")->setChecked(false);
        boxes->answer(qv::MbResult::Yes);
        boxes->expect(2); // the write error, then the summary
        click("btnBeginImport");
        // The question, the write error and the summary. The exact count is asserted because
        // entries 1 and 2 are read next.
        ASSERT_EQ(boxes->calls().size(), 3u) << boxes->texts().join(u'|').toStdString();
        EXPECT_EQ(boxes->calls()[1].caption, u"警告"_s);
        EXPECT_TRUE(boxes->calls()[1].text.startsWith(u"保存出错！\r\n"_s));
        EXPECT_EQ(boxes->calls()[2].text, u"CSV文件共有记录 5 条。\r\n\r\n导入的有效记录 4 条。"
                                          u"\r\n\r\n导入不成功的记录 1 条。\r\n\r\n"_s + c.where);
        EXPECT_EQ(customers(), 4);
        // The window tries to open the list once in both cases. When the answer is false, the
        // summary says so.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.first().toLocalFile(), c.list);
        // The copy in the program folder may exist only when the export's folder refused the list.
        EXPECT_EQ(QFile::exists(programCopy), c.list == programCopy);
        // One heading, then one line for the failed row with its order number, member name, name
        // and mobile.
        EXPECT_EQ(qv::loadListFile(c.list),
                  (QStringList{u"以下记录导出失败："_s, u"订单编号：1005，会员名：bad_row，姓名：坏行，手机：13300000000"_s}));
        if (c.openable)
            qvtest::shot(w.get(), "ImportBuyer");
    }
}

} // namespace
