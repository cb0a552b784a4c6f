// What an opening of the customer editor asks of the database: every statement it
// runs, its lower lists' counts and first pages included, is caught on the
// connection as it runs and its plan is read with EXPLAIN QUERY PLAN. None may read
// a whole table that grows with the shop; the small tables of settings and names may
// be read whole. SQLite plans a table without statistics as a large one, so a
// database of a few rows shows the plans of a shop's.
#include "TopLevels.h"
#include "CalendarServices.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "GridKit.h"
#include "InstallCalendar.h"
#include "WindowOpeners.h"

#include <sqlite3.h>

#include <QApplication>
#include <QTabWidget>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Tables whose rows the user adds one by one as settings, names or kinds: a few
// dozen rows at most, read whole by many windows.
const QSet<QString> kSmallTables = {
    u"s_dbinfo"_s,       u"s_classtype"_s,    u"s_customtype"_s, u"s_myfield"_s,  u"qv_columnsize"_s,
    u"s_autoclasssetup"_s, u"s_user"_s,       u"s_right"_s,      u"s_comsetup"_s, u"s_myset"_s,
    u"s_shopinfo"_s,     u"s_carrier"_s,      u"s_area"_s,
};

// Every statement prepared and run on a connection while the catcher lives.
class StatementCatcher {
public:
    explicit StatementCatcher(const QSqlDatabase& db) : m_db(db)
    {
        qv::db::watchStatements(m_db, [this](sqlite3_stmt* statement) {
            const QString sql = QString::fromUtf8(sqlite3_sql(statement)).simplified();
            if (!sql.isEmpty() && !m_statements.contains(sql))
                m_statements << sql;
        });
    }
    ~StatementCatcher() { qv::db::watchStatements(m_db, {}); }
    StatementCatcher(const StatementCatcher&) = delete;
    StatementCatcher& operator=(const StatementCatcher&) = delete;

    QStringList statements() const { return m_statements; }

private:
    QSqlDatabase m_db;
    QStringList m_statements;
};

class OpeningPlans : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        qv::sched::installCalendarServices();
    }
    void TearDown() override
    {
        qvtest::deleteTopLevels<TFEditPerson>();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }

    int customer(const QString& name, const QString& company)
    {
        qv::customers::CustomerRecord r;
        r.nodeId = 1;
        r.customName = name;
        r.customCompany = company;
        r.mobileNo = u"13911112222"_s;
        r.curDate = QDateTime(QDate(2020, 1, 2), QTime(0, 0));
        r.alarmDate = r.curDate;
        qv::customers::saveCustomer(db(), r);
        return r.customId;
    }

    // The whole-table reads of the plan of a statement, as "table: plan line".
    QStringList wholeTableReads(const QString& sql) const
    {
        static const QRegularExpression scan(u"^SCAN (\\w+)( |$)"_s);
        sqlite3* h = qv::db::rawHandle(db());
        const QByteArray text = (u"explain query plan "_s + sql).toUtf8();
        sqlite3_stmt* st = nullptr;
        QStringList out;
        if (sqlite3_prepare_v2(h, text.constData(), -1, &st, nullptr) != SQLITE_OK) {
            out << u"not planned: "_s + QString::fromUtf8(sqlite3_errmsg(h));
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
            const auto m = scan.match(line);
            if (m.hasMatch() && !kSmallTables.contains(m.captured(1).toLower()))
                out << m.captured(1) + u": "_s + line;
        }
        sqlite3_finalize(st);
        return out;
    }
};

TEST_F(OpeningPlans, TheEditorsOpeningReadsNoWholeTableThatGrows)
{
    const int me = customer(u"王五"_s, u"四方公司"_s);
    customer(u"赵六"_s, u"四方公司"_s);
    customer(u"孙七"_s, u"别家公司"_s);

    QStringList statements;
    {
        StatementCatcher catcher(db());
        auto* w = new TFEditPerson;
        w->EditState(QString::number(me));
        w->show();
        QApplication::processEvents();
        // every lower list reads its first page, on its page shown
        auto* lower = w->findChild<QTabWidget*>(u"pgcOther"_s);
        ASSERT_TRUE(lower);
        for (int page = 0; page < lower->count(); ++page)
            lower->setCurrentIndex(page);
        for (auto* g : w->findChildren<qv::grid::GridView*>())
            if (!g->model()->sql().isEmpty())
                g->model()->value(0, g->model()->keyField());
        statements = catcher.statements();
        delete w;
    }
    // the opening reads the customer, its lists and their counts
    ASSERT_TRUE(std::any_of(statements.begin(), statements.end(), [](const QString& s) {
        return s.contains(u"CustomCompany = ?"_s) && s.startsWith(u"select count(*)"_s);
    })) << statements.join(u'\n').toStdString();

    for (const QString& sql : std::as_const(statements)) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(wholeTableReads(sql), QStringList());
    }
}

} // namespace
