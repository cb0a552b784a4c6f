// The rules of the tables with declared text lengths, each handed a text one past its
// column's length: refused, naming the column (which a window's report turns into the
// box's caption), and nothing stored; the same rule at the length stores it. Most rules
// do not check the lengths themselves: the database layer refuses the write for them
// (a rule that checks first refuses in its own words).
#include "ChatRules.h"
#include "CustomerSettings.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "GoodsLibRules.h"
#include "IncomeRules.h"
#include "PayoutRules.h"
#include "SecondCounter.h"
#include "SmsLibRules.h"
#include "WriteLengths.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

class RuleLengths : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
};

using Write = std::function<void(const QSqlDatabase&, int n)>;

struct RuleCase {
    const char* table;
    const char* column;
    int limit;
    bool ownCheck; // the rule refuses in its own words before it writes
    Write write;   // a text of n characters through the rule
};

QString text(int n) { return QString(n, u'长'); }

// A payout or an income of that name whose memo has n characters, saved by its rule.
template <typename Record, typename Save>
Write memoSaved(const QString& name, Save save)
{
    return [name, save](const QSqlDatabase& d, int n) {
        Record r;
        r.date = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        r.name = name;
        r.money = 10;
        r.memo = text(n);
        save(d, r);
    };
}

TEST_F(RuleLengths, EachRuleRefusesATextPastItsColumnAndStoresNothing)
{
    const int directory = qv::customers::addDirectory(db(), std::nullopt, u"大客户"_s);
    const int folder = qv::chat::addSibling(db(), -1).id;
    qv::chat::loadSetup(db()); // its one row made
    const RuleCase cases[] = {
        {"S_ClassType", "nodeName", 50, false,
         [&](const QSqlDatabase& d, int n) { qv::customers::renameDirectory(d, directory, text(n)); }},
        {"S_ClassType", "nodeName", 50, false,
         [](const QSqlDatabase& d, int n) { qv::customers::addDirectory(d, std::nullopt, text(n)); }},
        {"S_ChatType", "nodeName", 50, false,
         [&](const QSqlDatabase& d, int n) { qv::chat::renameFolder(d, folder, text(n)); }},
        {"s_ChatInfo", "chatText", 255, false,
         [&](const QSqlDatabase& d, int n) { qv::chat::savePhrase(d, folder, text(n)); }},
        {"s_ChatSetup", "cFontName", 100, false,
         [](const QSqlDatabase& d, int n) { qv::chat::storeFontName(d, text(n)); }},
        {"S_SmsClass", "ClassName", 50, false,
         [](const QSqlDatabase& d, int n) { qv::smslib::saveClass(d, -1, text(n)); }},
        {"S_PayoutType", "PayoutName", 100, false,
         [](const QSqlDatabase& d, int n) { qv::finance::addPayoutName(d, text(n)); }},
        {"S_PayoutList", "PayoutListMemo", 255, false,
         memoSaved<qv::finance::Payout>(u"房租"_s, [](const QSqlDatabase& d, const qv::finance::Payout& p) {
             qv::finance::savePayout(d, p);
         })},
        {"S_IncomeList", "IncomeListMemo", 255, false,
         memoSaved<qv::finance::Income>(u"利息"_s, [](const QSqlDatabase& d, const qv::finance::Income& i) {
             qv::finance::saveIncome(d, i);
         })},
        {"S_GoodsType", "TypeName", 20, true,
         [](const QSqlDatabase& d, int n) {
             qv::goods::TypeRecord t;
             t.name = text(n);
             t.typeNo = u"T%1"_s.arg(n);
             qv::goods::saveGoodsType(d, t);
         }},
        {"s_CustomType", "CustomType", 16, true,
         [](const QSqlDatabase& d, int n) {
             qv::customers::CustomerType t;
             t.name = text(n);
             qv::customers::saveCustomerType(d, t);
         }},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        const QString before = qvtest::dumpOf(db());
        try {
            c.write(db(), c.limit + 1);
            ADD_FAILURE() << "stored past its length";
        } catch (const qv::db::DbError& e) {
            if (c.ownCheck) {
                EXPECT_FALSE(e.text().isEmpty());
            } else {
                ASSERT_TRUE(e.pastColumn()) << e.text().toStdString();
                EXPECT_EQ(e.pastColumn()->table.compare(QLatin1StringView(c.table), Qt::CaseInsensitive), 0);
                EXPECT_EQ(e.pastColumn()->column.compare(QLatin1StringView(c.column), Qt::CaseInsensitive), 0);
                EXPECT_EQ(e.pastColumn()->limit, c.limit);
                EXPECT_EQ(e.pastColumn()->length, c.limit + 1);
                EXPECT_EQ(e.text(), u"字段 %1 的内容太长：最多 %2 个字符，输入了 %3 个字符。"_s
                                        .arg(e.pastColumn()->column)
                                        .arg(c.limit)
                                        .arg(c.limit + 1));
            }
        }
        EXPECT_EQ(qvtest::dumpOf(db()), before);
        c.write(db(), c.limit);
        const QString stored = u"select count(*) from \"%1\" where \"%2\" = ?"_s.arg(QLatin1StringView(c.table),
                                                                                       QLatin1StringView(c.column));
        EXPECT_GE(qv::db::scalar(db(), stored, {text(c.limit)}).toInt(), 1);
    }
}

} // namespace
