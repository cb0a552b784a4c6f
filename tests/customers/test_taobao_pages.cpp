// The order-page capture's reading of copied pages: the page kinds, the values of
// each kind read from the page fixtures of tests/customers/data, and the decision
// (message, existing customer, question) against a database of customers.
#include "DatabaseTest.h"
#include "PageFixtures.h"
#include "Db.h"
#include "TaobaoPages.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace cu = qv::customers;

namespace {

using qvtest::orderPage;

// One fixture file with the kind, party and values it has to give. The rows of kPages are filled
// by position, so a field added or moved here shifts the literals after it. An empty literal means
// that the page gives no such value, and the test then checks that the value is empty.
struct PageCase {
    const char* file;
    cu::PageKind kind;
    cu::PageParty party;
    const char16_t* receiver;
    const char16_t* mobile;
    const char16_t* tel;
    const char16_t* province;
    const char16_t* city;
    const char16_t* county;
    const char16_t* postCode;
    const char16_t* address;
    const char16_t* wangwang;
    const char16_t* trueName;
    const char16_t* email;
};

using K = cu::PageKind;
using P = cu::PageParty;

const PageCase kPages[] = {
    // source text, five-part address: the receiver's telephone from the address
    {"taobao_source_buyer5.txt", K::TaobaoSource, P::Buyer, u"王小明", u"13912345678", u"0571-88886666", u"浙江省",
     u"杭州市", u"西湖区", u"310000", u"浙江省杭州市西湖区文三路100号", u"小明的店", u"王小明", u"xm@example.com"},
    // four parts, the street repeating province, city (without 市) and county: the street alone
    {"taobao_source_buyer4.txt", K::TaobaoSource, P::Buyer, u"张三", u"13812345678", u"", u"浙江省", u"杭州市",
     u"西湖区", u"310012", u"浙江省杭州西湖区文一路5号", u"zhangsan2008", u"张三", u""},
    {"taobao_source_seller.txt", K::TaobaoSource, P::Seller, u"", u"", u"0574-87654321", u"浙江省", u"宁波市", u"",
     u"", u"", u"宁波好货", u"李卖家", u"seller@example.com"},
    {"taobao_source_nopage.txt", K::TaobaoSource, P::NoPage, u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""},
    // displayed text: "86-" dropped from the mobile
    {"taobao_shown_buyer5.txt", K::TaobaoShown, P::Buyer, u"王小明", u"13912345678", u"0571-88886666", u"浙江省",
     u"杭州市", u"西湖区", u"310000", u"浙江省杭州市西湖区文三路100号", u"小明的店", u"王小明", u"xm@example.com"},
    // no "邮件": the 支付宝 account with "@" is the e-mail
    {"taobao_shown_alipay.txt", K::TaobaoShown, P::Buyer, u"李娜", u"13611112222", u"025-83334444", u"江苏省",
     u"南京市", u"鼓楼区", u"210008", u"江苏省南京市鼓楼区中山路8号", u"lisi_buy", u"李四", u"lisi@alipay.com"},
    // copied without "买家信息": a buyer page, blanks out of the street
    {"taobao_shown_noaccount.txt", K::TaobaoShown, P::Buyer, u"赵六", u"13522223333", u"", u"广东省", u"深圳市",
     u"南山区", u"518057", u"广东省深圳市南山区科技园南区3栋", u"", u"", u""},
    // "新收货地址：" wins over the old one
    {"taobao_shown_new.txt", K::TaobaoShown, P::Buyer, u"新人", u"13511110000", u"", u"上海", u"上海市", u"浦东新区",
     u"200120", u"上海上海市浦东新区世纪大道", u"", u"", u""},
    {"taobao_shown_seller.txt", K::TaobaoShown, P::Seller, u"", u"", u"0574-87654321", u"浙江省", u"宁波市", u"",
     u"", u"", u"宁波好货", u"李卖家", u"seller@example.com"},
    {"taobao_shown_empty.txt", K::TaobaoShown, P::Buyer, u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""},
    // 今合网: a leading 0 and eleven digits, a 17x number, a desk number
    {"jinhe_mobile0.txt", K::Jinhe, P::Buyer, u"周杰", u"013912345678", u"", u"浙江省", u"杭州市", u"上城区", u"",
     u"浙江省杭州市上城区解放路1号", u"", u"", u""},
    {"jinhe_mobile17.txt", K::Jinhe, P::Buyer, u"吴芳", u"17712345678", u"", u"江苏省", u"苏州市", u"姑苏区", u"",
     u"江苏省苏州市姑苏区人民路2号", u"", u"", u""},
    {"jinhe_desk.txt", K::Jinhe, P::Buyer, u"郑强", u"", u"0571-88886666", u"", u"", u"", u"", u"杭州市西湖区", u"",
     u"", u""},
    // 爱用交易: lines ended by carriage returns, or by CR LF
    {"aiyong_desk.txt", K::Aiyong, P::Buyer, u"陈静", u"", u"0571-87001234", u"", u"", u"", u"",
     u"浙江省杭州市滨江区江南大道9号", u"", u"", u""},
    {"aiyong_mobile.txt", K::Aiyong, P::Buyer, u"孙悦", u"15900001111", u"", u"", u"", u"", u"", u"上海市徐汇区漕溪路1号",
     u"", u"", u""},
    {"pinduoduo.txt", K::Pinduoduo, P::Buyer, u"刘洋", u"13712345678", u"", u"", u"", u"", u"",
     u"四川省 成都市 武侯区 天府大道100号", u"", u"", u""},
    {"pinduoduo_nomatch.txt", K::Pinduoduo, P::Buyer, u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""},
    {"other.txt", K::None, P::Buyer, u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""},
};

TEST(TaobaoPages, EachFixtureGivesItsKindAndValues)
{
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.file);
        const QString text = orderPage(c.file);
        // An empty text would be taken for kind None, as the row of other.txt expects, so a
        // fixture without content is ruled out before its values are compared.
        ASSERT_FALSE(text.isEmpty());
        const cu::PageKind kind = cu::pageKindOf(text);
        EXPECT_EQ(kind, c.kind);
        // The page is read by the kind that was found, not the one in the table, so a wrong
        // dispatch shows in the values too.
        const cu::PageValues v = cu::readPage(text, kind);
        EXPECT_EQ(v.party, c.party);
        // fromUtf16() reads up to the closing zero. QString compares a null and an empty string as
        // equal, so it does not matter which of the two the reader leaves for a missing value.
        EXPECT_EQ(v.receiver, QString::fromUtf16(c.receiver));
        EXPECT_EQ(v.mobile, QString::fromUtf16(c.mobile));
        EXPECT_EQ(v.tel, QString::fromUtf16(c.tel));
        EXPECT_EQ(v.province, QString::fromUtf16(c.province));
        EXPECT_EQ(v.city, QString::fromUtf16(c.city));
        EXPECT_EQ(v.county, QString::fromUtf16(c.county));
        EXPECT_EQ(v.postCode, QString::fromUtf16(c.postCode));
        EXPECT_EQ(v.address, QString::fromUtf16(c.address));
        EXPECT_EQ(v.wangwang, QString::fromUtf16(c.wangwang));
        EXPECT_EQ(v.trueName, QString::fromUtf16(c.trueName));
        EXPECT_EQ(v.email, QString::fromUtf16(c.email));
    }
}

TEST(TaobaoPages, DispatchTakesTheFirstMarkerThatMatches)
{
    // 我的今合 together with 地   址： makes a 今合网 page even where 收货地址： is present; without 地   址： the
    // Taobao marker wins, and 我的今合 counts when it stands alone. 爱用交易 needs 姓名： beside it, and 拼多多
    // needs all three of its words: without 复制 the page is of no known kind.
    const std::pair<QString, cu::PageKind> cases[] = {
        {u"<TH>收货地址：</TH> 我的今合 地   址："_s, K::TaobaoSource}, // lower-cased test
        {u"我的今合 地   址： 收货地址："_s, K::Jinhe},
        {u"收货地址： 我的今合"_s, K::TaobaoShown},
        {u"我的今合"_s, K::Jinhe},
        {u"爱用交易 姓名："_s, K::Aiyong},
        {u"爱用交易"_s, K::None},
        {u"收货信息 联系买家 复制"_s, K::Pinduoduo},
        {u"收货信息 联系买家"_s, K::None},
        {QString(), K::None},
    };
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(cu::pageKindOf(text), kind) << text.toStdString();
}

TEST(TaobaoPages, AddressIsComposedUnlessTheStreetHoldsEveryPart)
{
    // The city counts as held without its 市: the street has 杭州 and not 杭州市, and still comes back
    // unchanged.
    EXPECT_EQ(cu::composeAddress(u"浙江省"_s, u"杭州市"_s, u"西湖区"_s, u"浙江省杭州西湖区文一路"_s),
              u"浙江省杭州西湖区文一路"_s);
    // The street holds none of the parts, so province, city and county are put before it in that
    // order.
    EXPECT_EQ(cu::composeAddress(u"浙江省"_s, u"杭州市"_s, u"西湖区"_s, u"文一路"_s), u"浙江省杭州市西湖区文一路"_s);
    // an empty part never counts as held
    EXPECT_EQ(cu::composeAddress(u"浙江省"_s, u"杭州市"_s, QString(), u"浙江省杭州文一路"_s), u"浙江省杭州市浙江省杭州文一路"_s);
    // Without a street there is no address at all, even though the three parts are known.
    EXPECT_EQ(cu::composeAddress(u"浙江省"_s, u"杭州市"_s, u"西湖区"_s, QString()), QString());
}

// ---- the decision against stored customers ----

class TaobaoPlan : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        qvtest::DatabaseTest::SetUp();
        db = dm->ADOConn();
    }
    void TearDown() override
    {
        db = QSqlDatabase();
        qvtest::DatabaseTest::TearDown();
    }
    // Stores a customer and returns its id, read as the highest CustomId, which is the new row
    // because the tests add customers and delete none. An empty mobile is stored as NULL.
    int addCustomer(const QString& name, const QString& mobile, const QString& tel, const QString& address)
    {
        qv::db::run(db,
                    u"insert into S_CustomInfo (nodeId, CustomName, MobileNo, ContactTel, CompanyAddress) "
                    u"values (1, ?, ?, ?, ?)"_s,
                    {name, mobile.isEmpty() ? QVariant() : QVariant(mobile), tel, address});
        return qv::db::scalar(db, u"select max(CustomId) from S_CustomInfo"_s).toInt();
    }
    // Goes the capture's way from the page's text to the decision: kind, values, then the look-up
    // among the stored customers. No keys, boxes or editor take part, so the plan's fields can be
    // compared directly.
    cu::CapturePlan plan(const char* file)
    {
        const QString text = orderPage(file);
        return cu::planCapture(db, cu::readPage(text, cu::pageKindOf(text)));
    }
    QSqlDatabase db;
};

using Flow = cu::CapturePlan::Flow;

TEST_F(TaobaoPlan, NewBuyersAreAskedWithTheirLines)
{
    const auto p = plan("taobao_shown_buyer5.txt");
    // No customer was added in this test, so the look-up finds nobody and the buyer is new.
    EXPECT_EQ(p.flow, Flow::AskNew);
    EXPECT_TRUE(p.restoreMain);
    EXPECT_FALSE(p.askTrueName); // the true name is the receiver's
    // The question has a line for each value of the page, but none for the true name, since it
    // equals the receiver's.
    EXPECT_EQ(cu::captureQuestion(p),
              u"您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：王小明\r\n收货人手机：13912345678"
              u"\r\n收货人电话：0571-88886666\r\n收货人省份：浙江省\r\n收货人城市：杭州市\r\n收货人区县：西湖区"
              u"\r\n收货人邮编：310000\r\n收货人地址：浙江省杭州市西湖区文三路100号\r\n淘宝旺旺账号：小明的店"
              u"\r\nEmail：xm@example.com"_s);
    EXPECT_TRUE(plan("taobao_shown_alipay.txt").askTrueName); // 李四 pays for 李娜
}

TEST_F(TaobaoPlan, SellerPagesAskAboutTheSeller)
{
    // The source text and the displayed text of a seller's page give the same values, so one
    // question is expected for both. It has no lines for what the page lacks, such as the mobile
    // and the county.
    for (const char* file : {"taobao_source_seller.txt", "taobao_shown_seller.txt"}) {
        SCOPED_TRACE(file);
        const auto p = plan(file);
        EXPECT_EQ(p.flow, Flow::AskNew);
        EXPECT_EQ(cu::captureQuestion(p),
                  u"您确定要把以下卖家资料导入到客户资料库中吗？\r\n\r\n淘宝旺旺账号：宁波好货\r\n姓名：李卖家"
                  u"\r\n省份：浙江省\r\n城市：宁波市\r\nEmail：seller@example.com\r\n联系电话：0574-87654321"_s);
    }
    // the seller is known by true name and telephone
    const int id = addCustomer(u"李卖家"_s, QString(), u"0574-87654321"_s, QString());
    const auto p = plan("taobao_shown_seller.txt");
    EXPECT_EQ(p.flow, Flow::Existing);
    EXPECT_EQ(p.customId, id);
    EXPECT_EQ(p.message, u"该记录已存在。\r\n若资料不全，请手工补充。"_s);
    EXPECT_EQ(p.icon, qv::MbIcon::Information);
}

TEST_F(TaobaoPlan, KnownBuyersGetTheDifferenceLines)
{
    // Mobile and telephone are those of the page, while name and address differ. The customer is
    // therefore found without the name agreeing, and the message has to show two differences.
    const int id = addCustomer(u"王明"_s, u"13912345678"_s, u"0571-88886666"_s, u"杭州文三路"_s);
    auto p = plan("taobao_shown_buyer5.txt");
    EXPECT_EQ(p.flow, Flow::Existing);
    EXPECT_EQ(p.customId, id);
    EXPECT_EQ(p.icon, qv::MbIcon::Information);
    // The address pair comes before the name pair; the telephone agrees and gets no line.
    EXPECT_EQ(p.message, u"该记录已存在。若资料不全，请手工补充。\r\n\r\n\r\n原地址：杭州文三路\r\n新地址：浙江省杭州市西湖区文三路100号"
                         u"\r\n原收货人姓名：王明\r\n新收货人姓名：王小明"_s);
    // the source text says it shortly, as a warning
    p = plan("taobao_source_buyer5.txt");
    // The customer and the differences are the same as above, but for the source text the message
    // leaves the differences out.
    EXPECT_EQ(p.flow, Flow::Existing);
    EXPECT_EQ(p.message, u"该记录已存在。\r\n若资料不全，请手工补充。"_s);
    EXPECT_EQ(p.icon, qv::MbIcon::Warning);
    // 拼多多: address and receiver lines, the main window left where it is
    addCustomer(u"刘洋"_s, u"13712345678"_s, u"0571-1"_s, u"四川省 成都市 武侯区 天府大道100号"_s);
    // The stored telephone 0571-1 makes no difference line, as the page has no telephone; name and
    // address agree, so nothing follows the short message.
    p = plan("pinduoduo.txt");
    EXPECT_EQ(p.flow, Flow::Existing);
    EXPECT_FALSE(p.restoreMain);
    // The text is compared to its last character: one line break ends it here, where a displayed
    // Taobao or 爱用交易 page has two.
    EXPECT_EQ(p.message, u"该记录已存在。\r\n若资料不全，请手工补充。\r\n"_s);
}

TEST_F(TaobaoPlan, JinheAndAiyongPhones)
{
    // a 17x mobile is looked up as a mobile; a desk number by name and number
    const int mobileId = addCustomer(u"吴芳"_s, u"17712345678"_s, QString(), QString());
    auto p = plan("jinhe_mobile17.txt");
    EXPECT_EQ(p.flow, Flow::Existing);
    EXPECT_EQ(p.customId, mobileId);
    // This customer was stored without an address, so nothing stands after 原地址：, and the page's
    // address counts as a difference. The name agrees and has no line.
    EXPECT_EQ(p.message, u"该记录已存在。\r\n若资料不全，请手工补充。\r\n\r\n\r\n原地址：\r\n新地址：江苏省苏州市姑苏区人民路2号"_s);
    p = plan("jinhe_desk.txt");
    // Nobody is stored with the name 郑强 and this number, so the look-up by both finds no one.
    EXPECT_EQ(p.flow, Flow::AskNew);
    // A 今合网 question keeps the lines of empty values, here mobile, province, city and county, but
    // has none for the post code.
    EXPECT_EQ(cu::captureQuestion(p),
              u"您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：郑强\r\n收货人手机：\r\n收货人电话：0571-88886666"
              u"\r\n收货人省份：\r\n收货人城市：\r\n收货人区县：\r\n收货人地址：杭州市西湖区"_s);
    p = plan("jinhe_empty.txt");
    // The page is still known as one of 今合网, so missing data gives a message that names the site,
    // not silence.
    EXPECT_EQ(p.flow, Flow::Message);
    EXPECT_EQ(p.message, u"没有发现今合网的收货人信息，请在订单详情页按CTRL+F2操作。"_s);

    // 爱用交易: a desk number is not looked up even when a customer has it
    addCustomer(u"陈静"_s, QString(), u"0571-87001234"_s, QString());
    p = plan("aiyong_desk.txt");
    EXPECT_EQ(p.flow, Flow::AskNew);
    // Unlike the 今合网 question, this one leaves out the lines of values the page does not give.
    EXPECT_EQ(cu::captureQuestion(p), u"您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：陈静\r\n收货人电话："
                                      u"0571-87001234\r\n收货人地址：浙江省杭州市滨江区江南大道9号"_s);
    // The telephone 021-1 is not on the page, which gives a mobile alone; name, mobile and address
    // agree, so no difference is left to show.
    const int sunId = addCustomer(u"孙悦"_s, u"15900001111"_s, u"021-1"_s, u"上海市徐汇区漕溪路1号"_s);
    p = plan("aiyong_mobile.txt");
    EXPECT_EQ(p.flow, Flow::Existing);
    EXPECT_EQ(p.customId, sunId);
    EXPECT_EQ(p.message, u"该记录已存在。若资料不全，请手工补充。\r\n\r\n"_s); // nothing differs
}

TEST_F(TaobaoPlan, PagesWithoutDataSayWhereToPress)
{
    // Pages of a known kind that hold no usable data. Each kind has its own text telling the user
    // where to press the keys, so the texts must not be merged into one.
    const std::pair<const char*, QString> cases[] = {
        {"taobao_source_nopage.txt", u"请将鼠标移动到\"交易详情\"页面的空白处再操作。"_s},
        {"taobao_shown_empty.txt",
         u"没有发现收货人信息，如果不是销售虚拟商品，请确定您正在使用的浏览器在IE内核兼容模式下运行，"
         u"非IE浏览器请点“收货和物流信息”标签，再按CTRL+F2操作。"_s},
        {"pinduoduo_nomatch.txt", u"没有发现拼多多的收货人信息，请在订单详情页按CTRL+F2操作。"_s},
    };
    for (const auto& [file, text] : cases) {
        SCOPED_TRACE(file);
        const auto p = plan(file);
        EXPECT_EQ(p.flow, Flow::Message);
        EXPECT_EQ(p.message, text);
        EXPECT_EQ(p.icon, qv::MbIcon::Warning);
    }
    // A page of no known kind is passed over in silence: Nothing stands apart from Message, and
    // the capture then shows no box.
    EXPECT_EQ(plan("other.txt").flow, Flow::Nothing);
}

} // namespace
