// links: qv_customers qv_telephony qv_shell qv_bench_core_main
// The phone book at a shop's size: 10,000 contacts of the phone imported into
// 100,000 customers (the duplicate test of every contact against the stored customers,
// then one customer row per new contact, one transaction), beside the raw SQLite
// statements doing the same work; and the removal, from an upload list of 10,000
// rows, of the 10,000 contacts the phone has.
#include "BenchDb.h"
#include "Db.h"
#include "NumberIndex.h"
#include "PhoneBookImport.h"
#include "PhoneBookRules.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <sqlite3.h>

namespace {

constexpr int kCustomers = 100000;
constexpr int kContacts = 10000;

qvbench::TemplateDb& copy()
{
    static const std::unique_ptr<qvbench::TemplateDb> c = qvbench::openTemplateCopy(QStringLiteral("MassNote.emp"));
    return *c;
}

QSqlDatabase& database()
{
    static QSqlDatabase db = [] {
        QSqlDatabase d = copy().db;
        qvbench::setForBulkLoad(d);
        qv::db::Transaction t(d);
        qvbench::CustomerOptions customers;
        customers.numberIsId = true;
        customers.columns = {
            {QStringLiteral("mobileNo"), QStringLiteral("'139' || printf('%08d', i)")},
            {QStringLiteral("ContactTel"), QStringLiteral("'0571-' || printf('%08d', 20000000 + i)")},
        };
        qvbench::makeCustomers(d, kCustomers, customers);
        t.commit();
        qv::numbers::catchUp(d);
        qvbench::exec(copy().raw, "analyze");
        return d;
    }();
    return db;
}

// A third with a customer's mobile, a third with a new mobile, a third without mobile:
// half of those a customer's name and desk number, half a name no customer has.
qv::PhoneContacts contacts()
{
    qv::PhoneContacts out;
    for (int i = 0; i < kContacts; ++i) {
        qv::PhoneContact c;
        const int k = 1 + i * 7 % kCustomers;
        switch (i % 3) {
        case 0:
            c[qv::PhoneContact::customname] = QStringLiteral("联系人%1").arg(i);
            c[qv::PhoneContact::mobileno] = QStringLiteral("139%1").arg(k, 8, 10, QLatin1Char('0'));
            break;
        case 1:
            c[qv::PhoneContact::customname] = QStringLiteral("联系人%1").arg(i);
            c[qv::PhoneContact::mobileno] = QStringLiteral("186%1").arg(i, 8, 10, QLatin1Char('0'));
            break;
        default:
            c[qv::PhoneContact::customname] =
                i % 2 ? QStringLiteral("客户%1").arg(k) : QStringLiteral("新人%1").arg(i);
            c[qv::PhoneContact::worktel] = QString::number(20000000 + k);
            break;
        }
        c[qv::PhoneContact::companyname] = QStringLiteral("公司%1").arg(i % 500);
        out << c;
    }
    return out;
}

void BM_ImportContacts(benchmark::State& st)
{
    database();
    const qv::PhoneContacts list = contacts();
    int added = 0;
    for (auto _ : st) {
        // the import commits into an outer transaction that is rolled back, so each run
        // finds the same customers
        auto outer = std::make_unique<qv::db::Transaction>(database());
        added = qv::customers::importContacts(database(), 1, list).added;
        st.PauseTiming();
        outer.reset();
        st.ResumeTiming();
    }
    st.counters["added"] = added;
}

// The raw floor: per contact the stored mobile, or the customers of its name and the
// trigram look-up of its desk number; then one insert per new contact.
void BM_RawImportContacts(benchmark::State& st)
{
    database();
    const qv::PhoneContacts list = contacts();
    sqlite3* h = copy().raw;
    int added = 0;
    for (auto _ : st) {
        added = 0;
        qvbench::exec(h, "begin immediate");
        {
            qvbench::Stmt mobile(h, "select 1 from S_CustomInfo where mobileNo = ?1 limit 1");
            qvbench::Stmt named(h, "select 1 from S_CustomInfo where CustomName = ?1 and CustomId in (select rowid "
                                   "from IX_CustomInfo_numbers where IX_CustomInfo_numbers match '\"' || ?2 || '\"') "
                                   "limit 1");
            qvbench::Stmt add(h, "insert into S_CustomInfo (nodeId, CustomName, CustomCompany, ContactTel, mobileNo, "
                                 "MobileType) values (1, ?1, ?2, ?3, ?4, ?5)");
            std::vector<bool> stored;
            for (const qv::PhoneContact& c : list) {
                bool dup = false;
                if (!c[qv::PhoneContact::mobileno].isEmpty()) {
                    mobile.text(1, c[qv::PhoneContact::mobileno].toUtf8());
                    dup = mobile.step();
                    mobile.done();
                } else {
                    named.text(1, c[qv::PhoneContact::customname].toUtf8());
                    named.text(2, c[qv::PhoneContact::worktel].toUtf8());
                    dup = named.step();
                    named.done();
                }
                stored.push_back(dup);
            }
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (stored[static_cast<std::size_t>(i)])
                    continue;
                const qv::PhoneContact& c = list[i];
                add.text(1, c[qv::PhoneContact::customname].toUtf8());
                add.text(2, c[qv::PhoneContact::companyname].toUtf8());
                add.text(3, (QStringLiteral("  ") + c[qv::PhoneContact::worktel]).toUtf8());
                add.text(4, c[qv::PhoneContact::mobileno].toUtf8());
                add.text(5, QByteArray("移动"));
                add.step();
                add.done();
                ++added;
            }
        }
        st.PauseTiming();
        qvbench::exec(h, "rollback");
        st.ResumeTiming();
    }
    st.counters["added"] = added;
}

void BM_RemoveContactsOnPhone(benchmark::State& st)
{
    const qv::PhoneContacts phone = contacts();
    qv::PhoneContacts upload;
    for (int i = 0; i < kContacts; ++i) {
        qv::PhoneContact c;
        c[qv::PhoneContact::customname] = QStringLiteral("客户%1").arg(i);
        c[qv::PhoneContact::mobileno] = QStringLiteral("139%1").arg(1 + i * 3 % kCustomers, 8, 10, QLatin1Char('0'));
        c[qv::PhoneContact::worktel] = QString::number(20000000 + i);
        upload << c;
    }
    int removed = 0;
    for (auto _ : st) {
        st.PauseTiming();
        qv::PhoneContacts list = upload;
        st.ResumeTiming();
        removed = qv::tel::removeContactsOnPhone(list, phone);
    }
    st.counters["removed"] = removed;
}

} // namespace

BENCHMARK(BM_ImportContacts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawImportContacts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RemoveContactsOnPhone)->Unit(benchmark::kMillisecond);
