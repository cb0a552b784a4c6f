// The rules of the compose windows: numbers, counters, salutations, the candidate
// cut-off, queueing all or nothing, the staging of each connection.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "SmsCompose.h"
#include "SmsStaging.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Exercises the compose rules on two levels: the TEST cases call pure text functions, and the
// TEST_F cases work on the fixture's database. There, customers, log rows and staged recipients
// are written first, the function under test runs, and the outbox is read back by SQL. For a group
// send the path goes from the connection's staging list through confirmGroupSend into Ready_sms,
// which empties the list. The trigger set by refuseNumber belongs to the connection and stays
// until it is dropped, so a test that retries must drop it first.
class ComposeRulesTest : public qvtest::DatabaseTest {
protected:
    // Copies of a QSqlDatabase share one connection, so temporary objects made through one call
    // are there for the next.
    QSqlDatabase db() const { return dm->ADOConn(); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p); }
    // The new id is read back as the highest CustomId, which holds only while ids grow and nothing
    // else adds customers in between.
    int customer(const QString& name, const QString& mobile, const QString& carrier = u"移动"_s, int node = 1)
    {
        qv::db::run(db(),
                    u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, MobileType) values (?, ?, ?, ?)"_s,
                    {node, name, mobile, carrier});
        return one(u"select max(CustomId) from S_CustomInfo"_s).toInt();
    }
    // a trigger of this connection that refuses an outbox row of that number
    void refuseNumber(const QString& number)
    {
        // SQLite takes no bound values in a trigger's body, so the number is pasted into the text
        // and must hold no quote. The abort undoes only the failing insert; rows inserted before
        // it go away only if the caller rolls its transaction back. The trigger's name is fixed,
        // so a second call needs the first trigger dropped.
        qv::db::run(db(), u"create temp trigger refuse before insert on Ready_sms when new.MobileNo = '"_s + number +
                              u"' begin select raise(abort, 'disk I/O'); end"_s);
    }
};

} // namespace

// One closing semicolon ends the list and opens no further field, but a second one does: "a;" is
// one field, "a;;" is two with the last empty. Blanks alone give no field at all.
TEST(ComposeRules, NumberFields)
{
    using qv::sms::numberFields;
    EXPECT_EQ(numberFields(u"13900000001; 13300000002"_s), (QStringList{u"13900000001"_s, u"13300000002"_s}));
    EXPECT_EQ(numberFields(u"13900000001;"_s), QStringList{u"13900000001"_s});
    EXPECT_EQ(numberFields(u"13900000001;;"_s), (QStringList{u"13900000001"_s, QString()}));
    EXPECT_EQ(numberFields(u";;"_s), (QStringList{QString(), QString()}));
    EXPECT_TRUE(numberFields(u"  "_s).isEmpty());
}

// The leading digits decide once +86 or 86 is taken off. Two digits are not enough: 130 and 133
// give 联通 while 134 and 139 give 移动. Prefixes the rule doesn't know, like 189, and landline
// numbers come out as 未知.
TEST(ComposeRules, Carriers)
{
    const struct {
        const char16_t* number;
        const char16_t* carrier;
    } cases[] = {
        {u"13300000001", u"联通"}, {u"15300000001", u"联通"}, {u"13000000001", u"联通"},
        {u"+8613300000001", u"联通"}, {u"8613300000001", u"联通"}, {u"13400000001", u"移动"},
        {u"13900000001", u"移动"}, {u"15800000001", u"移动"}, {u"+8615900000001", u"移动"},
        {u"18900000001", u"未知"}, {u"02088888888", u"未知"}, {u"86213", u"未知"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::sms::carrierOf(QString::fromUtf16(c.number)), QString::fromUtf16(c.carrier))
            << QString::fromUtf16(c.number).toStdString();
}

TEST(ComposeRules, CountersAndLongTexts)
{
    // A single Chinese character moves the whole text to the limit of 70: 69 letters and one 中
    // count as 70/70, not as 70/160. The question comes only past the limit, so 70 and 160 pass
    // silently and 71 and 161 ask. An empty text counts as English.
    const struct {
        QString text;
        const char16_t* counter;
        bool asks;
    } cases[] = {
        {QString(70, u'中'), u"(中文：70/70)", false},
        {QString(71, u'中'), u"(中文：71/70)", true},
        {QString(69, u'a') + u'中', u"(中文：70/70)", false},
        {QString(160, u'a'), u"(英文：160/160)", false},
        {QString(161, u'a'), u"(英文：161/160)", true},
        {QString(), u"(英文：0/160)", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::sms::counterText(c.text), QString::fromUtf16(c.counter));
        // An empty question means that there is nothing to ask, so only its emptiness is compared
        // here; the wording is checked below.
        EXPECT_EQ(!qv::sms::longTextQuestion(c.text).isEmpty(), c.asks) << c.text.size();
    }
    EXPECT_EQ(qv::sms::longTextQuestion(QString(71, u'中')), u"中文短信内容超过70字将分批发送，继续吗？"_s);
    EXPECT_EQ(qv::sms::longTextQuestion(QString(161, u'a')), u"英文短信内容超过160字将分批发送，继续吗？"_s);
}

// Text already typed stays in front of the template only when it is short: 14 characters are kept,
// 20 are replaced. The exact limit between the two is not pinned down here.
TEST(ComposeRules, TemplateAfterAShortGreetingReplacesALongText)
{
    EXPECT_EQ(qv::sms::withTemplate(u"张三丰您好，"_s, u"新品到店"_s), u"张三丰您好，新品到店"_s);
    EXPECT_EQ(qv::sms::withTemplate(QString(14, u'x'), u"T"_s), QString(14, u'x') + u"T"_s);
    EXPECT_EQ(qv::sms::withTemplate(QString(20, u'x'), u"新品到店"_s), u"新品到店"_s);
}

TEST(ComposeRules, NumberListQuestions)
{
    EXPECT_TRUE(qv::sms::numberLineQuestions(u"13900000001"_s).isEmpty());
    // ten digits and a letter: eleven characters, only the letter is asked about
    EXPECT_EQ(qv::sms::numberLineQuestions(u"1390000000a"_s),
              QStringList{u"手机号码1390000000a包含非数字a，返回检查吗？"_s});
    // Two faults give two questions, the length first: 139-1 has five characters and a dash.
    EXPECT_EQ(qv::sms::numberLineQuestions(u"139-1"_s),
              (QStringList{u"手机号码139-1不是11位，返回检查吗？"_s, u"手机号码139-1包含非数字-，返回检查吗？"_s}));
}

TEST(ComposeRules, SalutationTypes)
{
    struct Case {
        int type;
        const char16_t* man;   // 张三丰, 男
        const char16_t* woman; // 张三丰, 女
        const char16_t* other; // 张三丰, 未知
    };
    // Types 2 and 4 fall back to 经理 when the customer has no position, and type 9 falls back to
    // the name. The types with a form of address choose it by sex and add nothing for 未知, so type
    // 5 leaves just 张. The surname is the first character and type 10 is what follows it.
    const Case cases[] = {
        {1, u"张三丰", u"张三丰", u"张三丰"},
        {2, u"张三丰经理", u"张三丰经理", u"张三丰经理"},
        {3, u"张三丰先生", u"张三丰小姐", u"张三丰"},
        {4, u"张经理", u"张经理", u"张经理"},
        {5, u"张先生", u"张小姐", u"张"},
        {6, u"张三丰先生", u"张三丰女士", u"张三丰"},
        {7, u"张先生", u"张女士", u"张"},
        {8, u"张先生", u"张姐", u"张"},
        {9, u"张三丰", u"张三丰", u"张三丰"},
        {10, u"三丰", u"三丰", u"三丰"},
        {11, u"张", u"张", u"张"},
    };
    for (const Case& c : cases) {
        // The arguments after the type are name, position, sex, nickname, and whether a nickname
        // may be used. Position and nickname are left empty here so that only the sex varies.
        const auto s = [&](const QString& sex) { return qv::sms::salutation(c.type, u"张三丰"_s, QString(), sex, QString(), true); };
        EXPECT_EQ(s(u"男"_s), QString::fromUtf16(c.man)) << c.type;
        EXPECT_EQ(s(u"女"_s), QString::fromUtf16(c.woman)) << c.type;
        EXPECT_EQ(s(u"未知"_s), QString::fromUtf16(c.other)) << c.type;
        // a nickname wins for every type; one of blanks only is no nickname
        EXPECT_EQ(qv::sms::salutation(c.type, u"张三丰"_s, QString(), u"男"_s, u"老张 "_s, true), u"老张 "_s);
        // Blanks matter only for deciding whether there is a nickname; a real one is returned
        // unchanged, with its trailing blank.
        EXPECT_EQ(qv::sms::salutation(c.type, u"张三丰"_s, QString(), u"男"_s, u"   "_s, true), QString::fromUtf16(c.man));
        EXPECT_EQ(qv::sms::salutation(c.type, u"张三丰"_s, QString(), u"男"_s, u"老张"_s, false), QString::fromUtf16(c.man));
    }
    // Type 0 means no salutation, and not even a nickname overrides that.
    EXPECT_TRUE(qv::sms::salutation(0, u"张三丰"_s, QString(), u"男"_s, u"老张"_s, true).isEmpty());
    // with a position
    EXPECT_EQ(qv::sms::salutation(2, u"张三丰"_s, u"主任"_s, u"男"_s, QString(), true), u"张三丰主任"_s);
    EXPECT_EQ(qv::sms::salutation(4, u"张三丰"_s, u"主任"_s, u"男"_s, QString(), true), u"张主任"_s);
    // With a position, type 9 is the position alone, without any part of the name.
    EXPECT_EQ(qv::sms::salutation(9, u"张三丰"_s, u"主任"_s, u"男"_s, QString(), true), u"主任"_s);
    // names of one character
    EXPECT_EQ(qv::sms::salutation(10, u"张"_s, QString(), u"男"_s, QString(), true), u"张"_s);
    // Type 10 would have nothing left after the surname of a one-character name, so it gives the
    // whole name; the surname types need no such exception.
    EXPECT_EQ(qv::sms::salutation(5, u"张"_s, QString(), u"女"_s, QString(), true), u"张小姐"_s);
    // Type 0 and the eleven rows above make twelve. The loop covers only the types written in the
    // table, so a type added to the list needs a row there as well.
    EXPECT_EQ(qv::sms::salutationTypes().size(), 12);
}

TEST(ComposeRules, FullWidthPlaceholderAndPoints)
{
    // Only the placeholder is narrowed; the full-width comma of the text stays.
    EXPECT_EQ(qv::sms::normalizePlaceholder(u"？％？您好，？％？"_s), u"?%?您好，?%?"_s);
    EXPECT_EQ(qv::staging::pointsText(12.5), u"12.50"_s);
    // No value and a value that isn't a number both print as zero, so a message never shows a gap
    // where the points belong.
    EXPECT_EQ(qv::staging::pointsText(QVariant()), u"0.00"_s);
    EXPECT_EQ(qv::staging::pointsText(u"x"_s), u"0.00"_s);
}

TEST_F(ComposeRulesTest, LookupKnownAndUnknownNumbers)
{
    // The semicolon, which separates the fields of a number list, is dropped from the name that
    // comes back.
    customer(u"张;三"_s, u"13900000001"_s, u"移动"_s);
    const auto known = qv::sms::lookupNumber(db(), u"13900000001"_s);
    EXPECT_EQ(known.customName, u"张三"_s);
    EXPECT_EQ(known.nodeName, u"我的朋友"_s);
    EXPECT_EQ(known.carrier, u"移动"_s);
    // Without a customer the names are 未知, but the carrier is still worked out from the digits,
    // here 133 behind +86.
    const auto unknown = qv::sms::lookupNumber(db(), u"+8613300000002"_s);
    EXPECT_EQ(unknown.customName, u"未知"_s);
    EXPECT_EQ(unknown.nodeName, u"未知"_s);
    EXPECT_EQ(unknown.carrier, u"联通"_s);
    // a number holding a quote is only a value
    EXPECT_EQ(qv::sms::lookupNumber(db(), u"1' or '1'='1"_s).customName, u"未知"_s);
}

// A number two customers share: looked up for one of them (the window opened from
// that customer's editor, dial window or sale), it is that customer's; any other number
// of the field, and the number once the holder is gone, go by the number.
TEST_F(ComposeRulesTest, AHoldersOwnNumberNamesThatHolder)
{
    const int first = customer(u"三号甲"_s, u"13933334444"_s, u"移动"_s);
    // The prefix 139 alone would give 移动, so 电信 can only come from this customer's own row.
    const int second = customer(u"三号乙"_s, u"13933334444"_s, u"电信"_s);
    customer(u"别人"_s, u"13900000009"_s);
    struct Case {
        const char* what;
        QString number;
        qv::sms::NumberHolder holder;
        QString name, carrier;
    };
    // A holder counts only if its number, blanks trimmed, equals the number looked up. The second
    // customer as holder of 13933334444 therefore has no say over 13900000009, which goes to 别人.
    // Id 9999 belongs to nobody, so that lookup falls back to the first customer with the number.
    const Case cases[] = {
        {"no holder: the first of the number", u"13933334444"_s, {}, u"三号甲"_s, u"移动"_s},
        {"the second holder", u"13933334444"_s, {second, u"13933334444"_s}, u"三号乙"_s, u"电信"_s},
        {"the first holder", u"13933334444"_s, {first, u"13933334444"_s}, u"三号甲"_s, u"移动"_s},
        {"the holder's number with blanks around", u"13933334444"_s, {second, u" 13933334444 "_s}, u"三号乙"_s,
         u"电信"_s},
        {"another number of the field", u"13900000009"_s, {second, u"13933334444"_s}, u"别人"_s, u"移动"_s},
        {"a holder gone", u"13933334444"_s, {9999, u"13933334444"_s}, u"三号甲"_s, u"移动"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto info = qv::sms::lookupNumber(db(), c.number, c.holder);
        EXPECT_EQ(info.customName, c.name);
        EXPECT_EQ(info.carrier, c.carrier);
        EXPECT_EQ(info.nodeName, u"我的朋友"_s);
    }
}

// The numbers of several rows, each handed over with its row's customer: each field
// goes with the holder of its number in turn, so two rows of one shared number keep
// their two customers; a field typed in between, or without a holder, has none.
TEST(ComposeHolders, EachFieldTakesTheNextHolderOfItsNumber)
{
    const QString shared = u"13933334444"_s, other = u"13900000009"_s;
    // Each holder is used up once, in list order. The fields {shared, other} take 2 and then 7 and
    // leave 3 unused; three shared fields take 2 and 3, and the third gets 0, the id that stands
    // for no customer.
    const QList<qv::sms::NumberHolder> holders{{2, shared}, {3, shared}, {7, other}, {0, u"13800000000"_s}};
    struct Case {
        const char* what;
        QStringList fields;
        QList<int> ids; // the holder of each field
    };
    const Case cases[] = {
        {"in their order", {shared, shared, other}, {2, 3, 7}},
        {"a field typed in front", {u"13811112222"_s, shared, shared, other}, {0, 2, 3, 7}},
        {"one of the shared rows taken out", {shared, other}, {2, 7}},
        {"the shared number once more than handed over", {shared, shared, shared}, {2, 3, 0}},
        {"a row without a customer", {u"13800000000"_s}, {0}},
        {"an empty field", {QString(), shared}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<int> ids;
        // One holder comes back for each field, empty fields included, so positions in both lists
        // match.
        for (const auto& h : qv::sms::holdersOfFields(c.fields, holders))
            ids << h.customId;
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(ComposeRulesTest, QuotesAndPercentQueuedExactly)
{
    // Pasted into a statement, the quotes would end the literal and the rest would run as SQL;
    // bound as a value it must arrive character for character.
    const QString text = u"O'Neil's 100% \"deal\" -- ';drop table Ready_sms;"_s;
    // The order is text, number, directory, customer, carrier. Each value differs, so two swapped
    // columns would show in the joined string below.
    qv::sms::queueMessages(db(), {{text, u"139'0001"_s, u"d'ir"_s, u"O'Neil"_s, u"移动"_s}}, u"默认"_s);
    qv::sms::queueNumberList(db(), text, {u"13900000002"_s});
    // The count is two because both ways of queueing, full rows and a bare number list, must store
    // the same text.
    EXPECT_EQ(one(u"select count(*) from Ready_sms where SmsInfo = ?"_s, {text}).toInt(), 2);
    EXPECT_EQ(one(u"select CustomName || '|' || MobileNo || '|' || NodeName || '|' || WhoSend || '|' || priorType "
                  u"from Ready_sms where MobileNo = ?"_s,
                  {u"139'0001"_s})
                  .toString(),
              u"O'Neil|139'0001|d'ir|默认|0"_s);
}

TEST_F(ComposeRulesTest, FailureOnTheThirdOfFiveQueuesNone)
{
    // Rows one and two are already inserted when the third is refused, so an empty outbox
    // afterwards proves that the whole batch was rolled back.
    refuseNumber(u"13900000003"_s);
    QList<qv::sms::QueuedSms> rows;
    for (int i = 1; i <= 5; ++i)
        rows << qv::sms::QueuedSms{u"t"_s, u"1390000000%1"_s.arg(i), u"未知"_s, u"未知"_s, u"移动"_s};
    EXPECT_THROW(qv::sms::queueMessages(db(), rows, u"默认"_s), qv::db::DbError);
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), 0);
    EXPECT_THROW(qv::sms::queueNumberList(db(), u"t"_s, {u"13900000001"_s, u"13900000002"_s, u"13900000003"_s}),
                 qv::db::DbError);
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), 0);
    qv::db::run(db(), u"drop trigger temp.refuse"_s);
    // The same rows go in once the trigger is gone, so the failed attempts left no open
    // transaction or half-done state behind.
    EXPECT_EQ(qv::sms::queueMessages(db(), rows, u"默认"_s), 5);
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), 5);
}

TEST_F(ComposeRulesTest, EditorChangesOnlyAWaitingRow)
{
    qv::sms::queueNumberList(db(), u"old"_s, {u"13900000001"_s, u"13900000002"_s, u"13900000003"_s});
    // The other two rows are addressed as first + 1 and first + 2, which relies on the three ids
    // being consecutive.
    const int first = one(u"select min(readySmsId) from Ready_sms"_s).toInt();
    // the second is being sent by a run, the third was sent and left the outbox
    qv::db::run(db(), u"update Ready_sms set sendMark = 'run 1' where readySmsId = ?"_s, {first + 1});
    qv::db::run(db(), u"delete from Ready_sms where readySmsId = ?"_s, {first + 2});
    EXPECT_TRUE(qv::sms::updateWaitingText(db(), first, u"new 'one'"_s));
    // False tells the editor that nothing was changed, whether a run has marked the row or the row
    // no longer exists.
    EXPECT_FALSE(qv::sms::updateWaitingText(db(), first + 1, u"new"_s));
    EXPECT_FALSE(qv::sms::updateWaitingText(db(), first + 2, u"new"_s));
    // The order by sits in the inner select because group_concat joins the rows as they reach it.
    EXPECT_EQ(one(u"select group_concat(SmsInfo, ',') from (select SmsInfo from Ready_sms order by readySmsId)"_s)
                  .toString(),
              u"new 'one',old"_s);
}

// The log's cut-off counts whole minutes as DateDiff('n', CurTime, Now()) does.
TEST_F(ComposeRulesTest, CandidateCutOffMatchesTheMinuteCount)
{
    // The 45 seconds make the whole-minute count visible. 24 h and 45 s earlier is 10:30:00, 1440
    // minutes and not more than 24 × 60; one second earlier is 10:29:59, already 1441. In the same
    // way 46 s ago counts as one minute, enough for a limit of 0 hours.
    const QDateTime now(QDate(2026, 5, 10), QTime(10, 30, 45));
    const struct {
        qint64 secondsAgo;
        int hours;
        bool candidate;
    } cases[] = {
        {23 * 3600, 24, false},          {23 * 3600, 20, true},
        {24 * 3600, 24, false},          {24 * 3600 + 45, 24, false}, // 10:30:00 the day before: 1440 minutes
        {24 * 3600 + 46, 24, true},      {24 * 3600 + 60, 24, true},  // 24 h and 1 minute
        {0, 0, false},                   {46, 0, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own number, so the log row of one case can't decide another.
        const QString number = u"1390000%1"_s.arg(++n, 4, 10, QLatin1Char('0'));
        customer(u"客户%1"_s.arg(n), number);
        qv::db::run(db(), u"insert into s_smslog (isOk, MobileNo, CurTime) values ('是', ?, ?)"_s,
                    {number, qv::db::toDbText(now.addSecs(-c.secondsAgo))});
        QVariantList params;
        const QString sql = qv::sms::candidateSql({.nodeIds = {}, .carrier = {}, .hours = c.hours, .now = now}, params);
        // candidateSql fills the list with the values of its own placeholders; the number comes
        // last because its mark stands after the subquery.
        params << number;
        const bool listed = one(u"select count(*) from ("_s + sql + u") where mobileNo = ?"_s, params).toInt() == 1;
        EXPECT_EQ(listed, c.candidate) << c.secondsAgo << " s ago at " << c.hours << " h";
        // the minute count of the Jet function on the same row
        const int minutes = one(u"select DateDiff('n', CurTime, ?) from s_smslog where MobileNo = ?"_s,
                                {qv::db::toDbText(now), number})
                                .toInt();
        // Listing needs strictly more minutes than the limit, so exactly 1440 at 24 hours stays
        // out.
        EXPECT_EQ(minutes > c.hours * 60, c.candidate) << minutes;
    }
}

TEST_F(ComposeRulesTest, CandidatesLeaveOutStagedWaitingAndFiltered)
{
    // Of the five customers, 甲 is staged, 丙 already waits in the outbox and 丁 has no number, which
    // leaves 乙 and 戊. The filters then narrow these two: by carrier and by node only 戊 remains.
    // Empty filter fields restrict nothing.
    customer(u"甲"_s, u"13900000001"_s, u"移动"_s);
    customer(u"乙"_s, u"13300000002"_s, u"联通"_s);
    customer(u"丙"_s, u"13900000003"_s, u"移动"_s);
    customer(u"丁"_s, QString(), u"移动"_s);
    qv::db::run(db(), u"insert into S_ClassType (ClassId, prentId, nodeName) values (50, 1, '下级')"_s);
    customer(u"戊"_s, u"13900000005"_s, u"移动"_s, 50);
    qv::staging::addRecipients(db(), {{.mobileNo = u"13900000001"_s}});
    qv::sms::queueNumberList(db(), u"t"_s, {u"13900000003"_s});
    const auto names = [&](const qv::sms::CandidateFilter& f) {
        QVariantList params;
        const QString sql = qv::sms::candidateSql(f, params);
        return one(u"select group_concat(CustomName, ',') from (select CustomName from ("_s + sql +
                       u") order by CustomId)"_s,
                   params)
            .toString();
    };
    const QDateTime now = qv::Clock::now();
    EXPECT_EQ(names({.now = now}), u"乙,戊"_s);
    EXPECT_EQ(names({.carrier = u"移动"_s, .now = now}), u"戊"_s);
    EXPECT_EQ(names({.nodeIds = {50}, .now = now}), u"戊"_s);
}

TEST_F(ComposeRulesTest, ConfirmBuildsTextsDropsBlankNumbersAndEmptiesTheStaging)
{
    // With type 5 the first row becomes 张小姐 and 12.5 prints as 12.50. The second has only blanks
    // for a number and is counted as removed. The third takes its nickname instead of 先生 and,
    // having no points, prints 0.00.
    qv::staging::addRecipients(db(), {
                                          {.mobileNo = u"13900000001"_s, .customName = u"张三丰"_s, .sex = u"女"_s, .points = 12.5},
                                          {.mobileNo = u"  "_s, .customName = u"李四"_s},
                                          {.mobileNo = u"13900000003"_s, .customName = u"O'Neil"_s, .sex = u"男"_s, .nickname = u"老O"_s},
                                      });
    // The lone percent sign at the end must survive, since only ?%? and [积分] are replaced.
    const auto r = qv::sms::confirmGroupSend(db(), u"?%?：积分[积分]，100%"_s, 5, true, u"默认"_s);
    EXPECT_EQ(r.blankRemoved, 1);
    EXPECT_EQ(r.copied, 2);
    EXPECT_EQ(qv::staging::stagingCount(db()), 0);
    EXPECT_EQ(one(u"select group_concat(SmsInfo, '|') from (select SmsInfo from Ready_sms order by readySmsId)"_s)
                  .toString(),
              u"张小姐：积分12.50，100%|老O：积分0.00，100%"_s);
    EXPECT_EQ(one(u"select count(*) from Ready_sms where whoSend = '默认'"_s).toInt(), 2);

    // no salutation: the text as it is
    qv::staging::addRecipients(db(), {{.mobileNo = u"13900000009"_s, .customName = u"x"_s}});
    qv::sms::confirmGroupSend(db(), u"plain 'text'"_s, 0, true, u"默认"_s);
    EXPECT_EQ(one(u"select SmsInfo from Ready_sms where MobileNo = '13900000009'"_s).toString(), u"plain 'text'"_s);
}

TEST_F(ComposeRulesTest, FailedCopyOfAThousandLeavesEverythingAndARetryCopiesOnce)
{
    QList<qv::staging::Recipient> rows;
    // The numbers run from 13900000000 to 13900000999, so the refused one belongs to the last
    // recipient staged.
    for (int i = 0; i < 1000; ++i)
        rows << qv::staging::Recipient{.mobileNo = u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')), .customName = u"客户"_s};
    qv::staging::addRecipients(db(), rows);
    qv::sms::queueNumberList(db(), u"before"_s, {u"13800000000"_s});
    refuseNumber(u"13900000999"_s);
    EXPECT_THROW(qv::sms::confirmGroupSend(db(), u"?%?好"_s, 1, true, u"默认"_s), qv::db::DbError);
    // The one row left is the message queued before the group send; the rollback must not take it
    // along.
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), 1);
    EXPECT_EQ(qv::staging::stagingCount(db()), 1000);
    // The built texts must be gone from the staging rows too, or a retry would start from a
    // half-prepared list.
    EXPECT_EQ(one(u"select count(*) from Temp_Ready_sms where SmsInfo is not null"_s).toInt(), 0);
    qv::db::run(db(), u"drop trigger temp.refuse"_s);
    // Exactly 1000 copies show that the list outlived the failure whole and that no row was queued
    // twice.
    EXPECT_EQ(qv::sms::confirmGroupSend(db(), u"?%?好"_s, 1, true, u"默认"_s).copied, 1000);
    EXPECT_EQ(one(u"select count(*) from Ready_sms where SmsInfo = '客户好'"_s).toInt(), 1000);
}

// Each connection stages its own recipients; the file's table stays untouched.
TEST_F(ComposeRulesTest, StagingBelongsToItsConnection)
{
    EXPECT_TRUE(qv::staging::hasOwnStaging(db()));
    QString error;
    ASSERT_TRUE(qv::db::openExisting(u"second"_s, dm->databaseFile(), &error)) << error.toStdString();
    {
        // This handle lives in an inner scope because Qt wants no QSqlDatabase copy left when
        // removeDatabase runs. The false means that asking for the handle doesn't open the
        // connection.
        QSqlDatabase other = QSqlDatabase::database(u"second"_s, false);
        EXPECT_TRUE(qv::staging::hasOwnStaging(other));
        qv::staging::addRecipients(db(), {{.mobileNo = u"13900000001"_s}});
        qv::staging::addRecipients(other, {{.mobileNo = u"13900000002"_s}, {.mobileNo = u"13900000003"_s}});
        EXPECT_EQ(qv::staging::stagingCount(db()), 1);
        EXPECT_EQ(qv::staging::stagingCount(other), 2);
        // Clearing one list must leave the other's single row in place.
        qv::staging::clearStaging(other);
        EXPECT_EQ(qv::staging::stagingCount(db()), 1);
        // SQLite looks up a bare table name among the temporary tables first, so main. is needed
        // to reach the table in the file.
        EXPECT_EQ(qv::db::scalar(other, u"select count(*) from main.Temp_Ready_sms"_s).toInt(), 0);
        other.close();
    }
    QSqlDatabase::removeDatabase(u"second"_s);
}

// Two programs stage and confirm group sends on one file at once: every outbox row
// comes from its own program's staging, and the other's close empties nothing here.
TEST_F(ComposeRulesTest, TwoProgramsNeverMixTheirGroupSends)
{
    // The caller takes ownership of the process. EXPECT is used inside because ASSERT returns
    // without a value, which a lambda that returns a pointer can't do.
    const auto runChild = [&](int rounds) {
        auto* child = new QProcess;
        child->start(qvtest::binDir() + u"/group_send_child"_s,
                     {dm->databaseFile(), u"B"_s, QString::number(rounds), u"20"_s});
        EXPECT_TRUE(child->waitForStarted());
        return child;
    };
    const auto stageMine = [&](int round, int n) {
        QList<qv::staging::Recipient> rows;
        // Numbers stay distinct across rounds as long as a round stages at most 100 rows.
        for (int i = 0; i < n; ++i)
            rows << qv::staging::Recipient{.mobileNo = u"138%1"_s.arg(round * 100 + i, 8, 10, QLatin1Char('0')),
                                           .customName = u"A"_s};
        qv::staging::addRecipients(db(), rows);
    };
    // The child starts before the loop so that both programs write to the file at the same time.
    std::unique_ptr<QProcess> child(runChild(30));
    int queued = 0;
    for (int r = 0; r < 30; ++r) {
        stageMine(r, 20);
        queued += qv::sms::confirmGroupSend(db(), u"A"_s, 0, true, u"默认"_s).copied;
    }
    ASSERT_TRUE(child->waitForFinished(60000));
    // 30 rounds of 20 recipients make the 600 the child reports, the same amount as queued here.
    EXPECT_EQ(QString::fromLocal8Bit(child->readAllStandardOutput()).trimmed(), u"done 600 0"_s);
    EXPECT_EQ(queued, 600);
    // Text and customer name carry the same letter, so a row built from the other program's
    // staging would show up as a mismatch. Together with the total of 1200 this rules out mixed,
    // lost and doubled rows.
    EXPECT_EQ(one(u"select count(*) from Ready_sms where SmsInfo = CustomName and SmsInfo = 'A'"_s).toInt(), 600);
    EXPECT_EQ(one(u"select count(*) from Ready_sms where SmsInfo = CustomName and SmsInfo = 'B'"_s).toInt(), 600);
    EXPECT_EQ(one(u"select count(*) from Ready_sms"_s).toInt(), 1200);

    // the other program stages and closes while this one holds a list
    stageMine(99, 5);
    // With zero rounds the child sends nothing, and the five rows staged here must still be there
    // after it has ended.
    child.reset(runChild(0));
    ASSERT_TRUE(child->waitForFinished(60000));
    EXPECT_EQ(QString::fromLocal8Bit(child->readAllStandardOutput()).trimmed(), u"done 0 0"_s);
    EXPECT_EQ(qv::staging::stagingCount(db()), 5);
}
