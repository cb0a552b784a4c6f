#include "SaleStatSums.h"

#include "DateRange.h"
#include "ImageWriter.h"
#include "MonthList.h"
#include "SaleCost.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace qv::finance {

// Each end of the range is its own statement, which SQLite answers from the key's end: min() and max() in one would
// walk the whole table while holding it.
std::optional<std::pair<qint64, qint64>> idRange(db::Slices& s, const QString& table, const QString& id)
{
    std::optional<std::pair<qint64, qint64>> out;
    s.read(u"select (select min("_s + id + u") from "_s + table + u"), (select max("_s + id + u") from "_s + table +
               u")"_s,
           {}, [&out](const db::SliceRow& r) {
        if (!r.isNull(0))
            out = std::pair{r.toInt64(0), r.toInt64(1)};
    });
    return out;
}

void readIds(db::Slices& s, const QString& select, const QString& id, qint64 low, qint64 high, const OnRow& onRow,
             bool unique, const QVariantList& selectParams)
{
    db::KeyedRead q;
    q.unique = unique;
    q.first = select + u" where "_s + id + u" >= ? and "_s + id + u" <= ? order by "_s + id;
    q.firstParams = selectParams + QVariantList{low, high};
    q.next = select + u" where "_s + id + u" > :after and "_s + id + u" <= ? order by "_s + id;
    q.nextParams = selectParams + QVariantList{high};
    s.readKeyed(q, onRow);
}

void readByDate(db::Slices& s, const QString& select, const QVariantList& selectParams, const StatPeriod& p,
                const OnRow& onRow)
{
    db::KeyedRead q;
    q.keyColumn = 0;
    q.unique = false;
    q.firstParams = q.nextParams = selectParams;
    q.first = select + (p.from.isValid() ? u" where m.SaleDate >= ?"_s : u" where m.SaleDate is not null"_s);
    if (p.from.isValid())
        q.firstParams << dates::firstSecondText(p.from);
    q.next = select + u" where m.SaleDate > :after"_s;
    if (p.to.isValid()) {
        q.first += u" and m.SaleDate <= ?"_s;
        q.firstParams << dates::lastSecondText(p.to);
        q.next += u" and m.SaleDate <= ?"_s;
        q.nextParams << dates::lastSecondText(p.to);
    }
    q.first += u" order by m.SaleDate"_s;
    q.next += u" order by m.SaleDate"_s;
    s.readKeyed(q, onRow);
}

bool goodsLackCost(db::Slices& s)
{
    bool any = false;
    if (const auto ids = idRange(s, u"S_GoodsLib"_s, u"GoodsLibId"_s))
        // the condition of backfillBuyNowPrice's update
        readIds(s, u"select GoodsLibId, BuyNowPrice is null and LastPrice is not null from S_GoodsLib"_s,
                u"GoodsLibId"_s, ids->first, ids->second,
                [&any](const db::SliceRow& r) { any = any || r.toInt64(1) != 0; });
    return any;
}

QStringList goodsSaleTables() { return {u"S_SaleMaster"_s, u"S_SaleSlave"_s, u"S_GoodsLib"_s}; }
QStringList customSaleTables() { return {u"S_SaleMaster"_s, u"S_CustomInfo"_s, u"S_ClassType"_s}; }
QStringList saleMonthTables() { return {u"S_SaleMaster"_s, u"S_SaleSlave"_s, u"S_GoodsLib"_s}; }

int readersBeside()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 1;
    return std::clamp(CPU_COUNT(&cores) - 1, 1, 3);
}

namespace {

// SQL's sum() of each of N columns: NULL without a value, a whole number while every
// value is one, else the values added as reals in the order they come. Packed: one
// value (whole or real) and two bits a column, as a statistic keeps one per goods item
// or customer.
template <int N>
class SqlSums {
public:
    void addWhole(int c, qint64 v)
    {
        m_any |= bit(c);
        if (allWhole(c))
            m_v[c].whole += v;
        else
            m_v[c].real += double(v);
    }
    void addReal(int c, double v)
    {
        if (allWhole(c)) {
            const double sofar = double(m_v[c].whole);
            m_v[c].real = sofar;
            m_real |= bit(c);
        }
        m_any |= bit(c);
        m_v[c].real += v;
    }
    void add(int c, const db::SliceRow& r, int column)
    {
        if (r.isNull(column))
            return;
        if (r.isInteger(column))
            addWhole(c, r.toInt64(column));
        else
            addReal(c, r.toDouble(column));
    }
    bool any(int c) const { return m_any & bit(c); }
    bool allWhole(int c) const { return !(m_real & bit(c)); }
    qint64 whole(int c) const { return m_v[c].whole; }
    double real(int c) const { return m_v[c].real; }
    QVariant value(int c) const
    {
        if (!any(c))
            return {};
        return allWhole(c) ? QVariant(qlonglong(whole(c))) : QVariant(real(c));
    }

private:
    static quint8 bit(int c) { return quint8(1u << c); }
    union Value {
        qint64 whole = 0;
        double real;
    };
    static_assert(N <= 8);
    Value m_v[N];
    quint8 m_any = 0, m_real = 0;
};

// One column's sum.
struct SqlSum : SqlSums<1> {
    void addWhole(qint64 v) { SqlSums::addWhole(0, v); }
    void addReal(double v) { SqlSums::addReal(0, v); }
    void add(const db::SliceRow& r, int column) { SqlSums::add(0, r, column); }
    QVariant value() const { return SqlSums::value(0); }
};

// Column c's sum as SQL's sum() gives it, into an image.
template <int N>
void addSum(db::ImageWriter& w, const SqlSums<N>& sums, int c = 0)
{
    if (!sums.any(c))
        w.addNull();
    else if (sums.allWhole(c))
        w.add(sums.whole(c));
    else
        w.add(sums.real(c));
}

// Text compared as the NOCASE columns compare it: ASCII letters folded.
void foldInto(std::string& out, std::string_view text)
{
    out.assign(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

struct GoodsSums {
    SqlSum quantity, money;
    double profit = 0;
    bool seen = false;
};

// The sums per id (of goods, of customers): in place for the ids the table gives out
// (up to its largest id when the run began), in a map for any other.
template <class Sums>
class SumsById {
public:
    explicit SumsById(qint64 largest) : m_byId(size_t(std::clamp<qint64>(largest + 1, 1, 1'000'000))) {}
    Sums& at(qint64 id)
    {
        Sums& g = id >= 0 && id < qint64(m_byId.size()) ? m_byId[size_t(id)] : m_other[id];
        g.seen = true;
        return g;
    }

    // The ids summed, in order.
    std::vector<qint64> ids() const
    {
        std::vector<qint64> out;
        for (size_t i = 0; i < m_byId.size(); ++i)
            if (m_byId[i].seen)
                out.push_back(qint64(i));
        for (const auto& [id, g] : m_other)
            out.push_back(id);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Gives back the room of the sums (all of them written where they go).
    void release()
    {
        std::vector<Sums>().swap(m_byId);
        std::unordered_map<qint64, Sums>().swap(m_other);
    }
    const Sums* find(qint64 id) const
    {
        if (id >= 0 && id < qint64(m_byId.size()))
            return m_byId[size_t(id)].seen ? &m_byId[size_t(id)] : nullptr;
        const auto it = m_other.find(id);
        return it == m_other.end() ? nullptr : &it->second;
    }

private:
    std::vector<Sums> m_byId;
    std::unordered_map<qint64, Sums> m_other;
};
using GoodsTable = SumsById<GoodsSums>;

// The numbers of the sales, folded, in the order of their index (the order NOCASE
// compares in). Sale numbers grow with the sales, and a sale's lines are stored after
// it, so a line's sale is mostly the one the last line found or one of the next few;
// any other is searched for.
class SaleNumbers {
public:
    void add(std::string_view folded)
    {
        m_bytes.append(folded);
        m_ends.push_back(quint32(m_bytes.size()));
    }
    // at: where the reader's last line found its sale
    bool contains(std::string_view folded, size_t& at) const
    {
        for (size_t j = at; j < size() && j < at + 4; ++j)
            if (number(j) == folded) {
                at = j;
                return true;
            }
        size_t low = 0, high = size(); // the first number not less than folded
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (number(mid) < folded)
                low = mid + 1;
            else
                high = mid;
        }
        if (low == size() || number(low) != folded)
            return false;
        at = low;
        return true;
    }
    // Room for n numbers; pages of it that no number fills are never touched.
    void reserve(size_t n)
    {
        m_ends.reserve(n);
        m_bytes.reserve(n * 32);
    }

private:
    size_t size() const { return m_ends.size(); }
    std::string_view number(size_t i) const
    {
        const quint32 from = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_bytes).substr(from, m_ends[i] - from);
    }
    // the numbers one after another (200,000 of them: a few MB, where as many strings
    // would take 32 bytes each and more), and where each one ends
    std::string m_bytes;
    std::vector<quint32> m_ends;
};

// The goods sums the readers of the lines share: each reader gathers a few thousand
// lines and adds them under the lock, so that a reader costs no table of sums of its
// own (50,000 goods: 2.4 MB each). Reals are added in the order the gatherings come,
// which with more readers than one is not always the same: such a sum may differ from
// SQL's, and from run to run, in its last bits.
class SharedGoodsSums {
public:
    explicit SharedGoodsSums(GoodsTable& sums) : m_sums(sums) {}

    // One reader's lines not yet added.
    class Gathering {
    public:
        explicit Gathering(SharedGoodsSums& to) : m_to(to) { m_lines.reserve(kLines); }
        ~Gathering() { flush(); }
        Gathering(const Gathering&) = delete;
        Gathering& operator=(const Gathering&) = delete;
        // A line of S_SaleSlave: GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1 from column at on.
        void add(const db::SliceRow& r, int at)
        {
            Line l;
            l.goods = r.toInt64(at);
            goods::SaleLineMoney money;
            l.quantity = valueOf(r, at + 1, money.quantity);
            l.money = valueOf(r, at + 2, money.money);
            if (!r.isNull(at + 3))
                money.cost = r.toDouble(at + 3);
            l.profit = goods::lineProfit(money);
            m_lines.push_back(l);
            if (m_lines.size() == kLines)
                flush();
        }
        void flush()
        {
            if (m_lines.empty())
                return;
            const std::lock_guard hold(m_to.m_lock);
            for (const Line& l : m_lines) {
                GoodsSums& g = m_to.m_sums.at(l.goods);
                l.quantity.addTo(g.quantity);
                l.money.addTo(g.money);
                g.profit += l.profit;
            }
            m_lines.clear();
        }

    private:
        static constexpr size_t kLines = 4096;
        struct Value {
            db::SliceRow::Kind kind = db::SliceRow::Kind::Null;
            qint64 whole = 0;
            double real = 0;
            void addTo(SqlSum& sum) const
            {
                if (kind == db::SliceRow::Kind::Whole)
                    sum.addWhole(whole);
                else if (kind != db::SliceRow::Kind::Null)
                    sum.addReal(real);
            }
        };
        // The column's value as SQL's sum() adds it; asReal: as a real, 0 for NULL.
        static Value valueOf(const db::SliceRow& r, int column, double& asReal)
        {
            Value v;
            v.kind = r.kind(column);
            if (v.kind == db::SliceRow::Kind::Null)
                asReal = 0;
            else if (v.kind == db::SliceRow::Kind::Whole)
                asReal = double(v.whole = r.toInt64(column));
            else
                asReal = v.real = r.toDouble(column);
            return v;
        }
        struct Line {
            qint64 goods = 0;
            Value quantity, money;
            double profit = 0;
        };
        SharedGoodsSums& m_to;
        std::vector<Line> m_lines;
    };

private:
    GoodsTable& m_sums;
    std::mutex m_lock;
};

// The lines of ids low to high whose sale is there, summed per goods.
void sumLines(db::Slices& s, const SaleNumbers& sales, SharedGoodsSums& sums, qint64 low, qint64 high)
{
    std::string key, last;
    bool lastThere = false;
    size_t at = 0;
    SharedGoodsSums::Gathering lines(sums);
    readIds(s,
            u"select SaleSlaveID, SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1 from S_SaleSlave"_s,
            u"SaleSlaveID"_s, low, high, [&](const db::SliceRow& r) {
                if (r.isNull(1))
                    return;
                const std::string_view no = r.utf8(1);
                if (no != last) {
                    last.assign(no);
                    foldInto(key, no);
                    lastThere = sales.contains(key, at);
                }
                if (lastThere)
                    lines.add(r, 2);
            });
}

} // namespace

db::ReadRows sumGoodsSale(db::Slices& s, const StatPeriod& p, const SliceSizes& sizes, const QString& imageTable,
                          Champions* champions)
{
    const auto goodsIds = idRange(s, u"S_GoodsLib"_s, u"GoodsLibId"_s);
    GoodsTable sums(goodsIds ? goodsIds->second : 0);
    if (p.from.isValid() || p.to.isValid()) {
        // the lines of the period's sales, found by date (a sale without lines gives one
        // row without a line, so that no slice steps long without a row)
        SharedGoodsSums shared(sums);
        SharedGoodsSums::Gathering lines(shared);
        readByDate(s,
                   u"select m.SaleDate, l.SaleSlaveID, l.GoodsLibId, l.SaleSlaveAmount, l.SaleSlaveMoney, "
                   u"l.srefDef1 from S_SaleMaster m left join S_SaleSlave l on l.SaleNo = m.SaleNo"_s,
                   {}, p, [&lines](const db::SliceRow& r) {
                       if (!r.isNull(1))
                           lines.add(r, 2);
                   });
    } else {
        // every line of a sale that is there: the sales' numbers first, then the lines in
        // their stored order, a plain walk of the table instead of a look-up per line (a
        // sale's lines lie together: its number is looked up once)
        SaleNumbers sales;
        std::string key;
        if (const auto saleIds = idRange(s, u"S_SaleMaster"_s, u"SaleMasterID"_s))
            sales.reserve(size_t(std::clamp<qint64>(saleIds->second - saleIds->first + 1, 0, 10'000'000)));
        // the numbers from their index
        db::KeyedRead numbers;
        numbers.first = u"select SaleNo from S_SaleMaster order by SaleNo"_s;
        numbers.next = u"select SaleNo from S_SaleMaster where SaleNo > :after order by SaleNo"_s;
        s.readKeyed(numbers, [&](const db::SliceRow& r) {
            foldInto(key, r.utf8(0));
            sales.add(key);
        });
        // the lines, from the least id to the greatest, in parts, each read on a
        // connection of its own at once
        const auto lineIds = idRange(s, u"S_SaleSlave"_s, u"SaleSlaveID"_s);
        const quint64 width = lineIds ? quint64(lineIds->second) - quint64(lineIds->first) : 0;
        std::vector<std::unique_ptr<db::Slices>> others;
        const int readers = sizes.readers > 0 ? std::min(sizes.readers, 8) : readersBeside();
        for (int i = 1; lineIds && i < readers &&
                        width > quint64(std::max(1, s.budget().rows)) * quint64(i);
             ++i) {
            std::unique_ptr<db::Slices> b = s.beside();
            if (!b)
                break;
            others.push_back(std::move(b));
        }
        const quint64 parts = quint64(others.size()) + 1, span = width / parts + 1;
        // part i: the ids from low + i * span on, span ids (the last one up to the greatest)
        const auto partLow = [&](quint64 i) { return qint64(quint64(lineIds->first) + i * span); };
        const auto partHigh = [&](quint64 i) {
            return i + 1 == parts ? lineIds->second : qint64(quint64(lineIds->first) + (i + 1) * span - 1);
        };
        SharedGoodsSums shared(sums);
        std::vector<std::exception_ptr> failures(others.size() + 1);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < others.size(); ++i)
            threads.emplace_back([&, i] {
                try {
                    sumLines(*others[i], sales, shared, partLow(i + 1), partHigh(i + 1));
                } catch (...) {
                    failures[i + 1] = std::current_exception();
                }
            });
        try {
            if (lineIds)
                sumLines(s, sales, shared, partLow(0), partHigh(0));
        } catch (...) {
            failures[0] = std::current_exception();
        }
        for (std::thread& t : threads)
            t.join();
        for (const std::exception_ptr& f : failures)
            if (f)
                std::rethrow_exception(f);
    }

    db::ReadRows out;
    out.columns = QStringList{u"GoodsLibId"_s, u"GoodsNo"_s,   u"GoodsName"_s,    u"StrDef1"_s, u"GoodsUnit"_s,
                              u"GoodsPrice"_s, u"saleNum"_s, u"SaleSumMoney"_s, u"BenMoney"_s};
    const std::vector<qint64> ids = sums.ids();
    std::optional<db::ImageWriter> image;
    if (!imageTable.isEmpty())
        image.emplace(imageTable, out.columns);
    // the goods rows of the ids summed, in id order; a goods row deleted since leaves
    // its columns empty
    if (!image)
        out.rows.reserve(ids.size());
    auto next = ids.begin();
    const auto addUpTo = [&](qint64 id, const db::SliceRow* named) {
        for (; next != ids.end() && *next <= id; ++next) {
            const GoodsSums& g = *sums.find(*next);
            if (image) { // the row written straight into the image, no copy of it as values
                image->add(*next);
                for (int c = 1; c <= 5; ++c)
                    if (named && *next == id)
                        image->add(*named, c);
                    else
                        image->addNull();
                addSum(*image, g.quantity);
                addSum(*image, g.money);
                image->add(g.profit);
                image->endRow();
                continue;
            }
            std::vector<QVariant> row;
            row.reserve(9);
            row.push_back(QVariant(qlonglong(*next)));
            if (named && *next == id)
                for (int c = 1; c <= 5; ++c)
                    row.push_back(named->value(c));
            else
                row.resize(6);
            row.push_back(g.quantity.value());
            row.push_back(g.money.value());
            row.push_back(QVariant(g.profit));
            out.rows.push_back(std::move(row));
        }
    };
    if (!ids.empty())
        readIds(s, u"select GoodsLibId, GoodsNo, GoodsName, StrDef1, GoodsUnit, GoodsPrice from S_GoodsLib"_s,
                u"GoodsLibId"_s, ids.front(), ids.back(), [&](const db::SliceRow& r) {
                    const qint64 id = r.toInt64(0);
                    if (sums.find(id))
                        addUpTo(id, &r);
                });
    addUpTo(std::numeric_limits<qint64>::max(), nullptr);
    if (image) {
        sums.release(); // every row is in the image: its sums' room goes before the index is made
        image->orderBy(goodsSaleSortText() + u", GoodsLibId"_s); // the grid's order
        if (champions)
            *champions = goodsChampions(
                {u"select * from \""_s + imageTable + u'"', {}}, [&image](const QString& sql, const auto& onRow) {
                    image->read(sql, [&onRow](const db::SliceRow& r) { onRow(r.toString(0), r.toString(1)); });
                });
        out.image = image->finish();
    }
    return out;
}

db::ReadRows sumCustomSale(db::Slices& s, const StatPeriod& p, const QString& imageTable)
{
    // the sales' money, profit, received and open money (48 bytes: the flag lies in
    // the room the sums leave)
    struct CustomSums : SqlSums<4> {
        bool seen = false;
        qint64 count = 0;
    };
    const auto customerIds = idRange(s, u"S_CustomInfo"_s, u"CustomId"_s);
    SumsById<CustomSums> sums(customerIds ? customerIds->second : 0);
    const auto add = [&sums](const db::SliceRow& r) {
        if (r.isNull(1))
            return; // a sale without a customer
        CustomSums& c = sums.at(r.toInt64(1));
        ++c.count;
        for (int i = 0; i < 4; ++i)
            c.add(i, r, 2 + i);
    };
    if (p.from.isValid() || p.to.isValid()) {
        readByDate(s,
                   u"select m.SaleDate, m.CustomID, m.saleMoney, m.mrefDef1, m.RECIEVEMONEY, m.NOTRECIEVEMONEY "
                   u"from S_SaleMaster m"_s,
                   {}, p, add);
    } else if (const auto saleIds = idRange(s, u"S_SaleMaster"_s, u"SaleMasterID"_s)) {
        // every sale, from the least id to the greatest, in stored order
        readIds(s,
                u"select SaleMasterID, CustomID, saleMoney, mrefDef1, RECIEVEMONEY, NOTRECIEVEMONEY "
                u"from S_SaleMaster"_s,
                u"SaleMasterID"_s, saleIds->first, saleIds->second, add);
    }

    db::ReadRows out;
    out.columns = QStringList{u"nodeName"_s,    u"CustomId"_s,   u"CustomCompany"_s, u"CustomName"_s,
                              u"NowPoint"_s,    u"MobileNo"_s,   u"ContactTel"_s,    u"totalCount"_s,
                              u"SaleSumMoney"_s, u"SaleProfit"_s, u"sumRecieve"_s,    u"sumNotRecieve"_s};
    std::optional<db::ImageWriter> image;
    if (!imageTable.isEmpty())
        image.emplace(imageTable, out.columns);
    const std::vector<qint64> ids = sums.ids();
    if (ids.empty()) {
        if (image)
            out.image = image->finish();
        return out;
    }
    // the customers that are there, with their directory's name when it is there, in id order
    readIds(s,
            u"select S_CustomInfo.CustomId, S_ClassType.nodeName, S_CustomInfo.CustomCompany, "
            u"S_CustomInfo.CustomName, S_CustomInfo.NowPoint, S_CustomInfo.MobileNo, S_CustomInfo.ContactTel "
            u"from S_CustomInfo left join S_ClassType on S_ClassType.ClassId = S_CustomInfo.nodeId"_s,
            u"S_CustomInfo.CustomId"_s, ids.front(), ids.back(), [&](const db::SliceRow& r) {
                const CustomSums* found = sums.find(r.toInt64(0));
                if (!found)
                    return;
                const CustomSums& c = *found;
                if (image) { // the row written straight into the image, no copy of it as values
                    for (int column : {1, 0, 2, 3, 4, 5, 6})
                        image->add(r, column);
                    image->add(c.count);
                    for (int i = 0; i < 4; ++i)
                        addSum(*image, c, i);
                    image->endRow();
                } else {
                    out.rows.push_back({r.value(1), r.value(0), r.value(2), r.value(3), r.value(4), r.value(5),
                                        r.value(6), QVariant(qlonglong(c.count)), c.value(0),
                                        c.value(1), c.value(2), c.value(3)});
                }
            });
    if (image) {
        sums.release(); // every row is in the image: its sums' room goes before the index is made
        image->orderBy(customSaleSortText() + u", CustomId"_s); // the grid's order
        out.image = image->finish();
    }
    return out;
}

db::ReadRows sumSaleMonth(db::Slices& s, const QDate& first, const QDate& last, const SaleMonthGoods& goods)
{
    // With a goods filter, every line still gives a row (hit or not), so that no slice
    // steps long without a row; without one, a line whose goods row is gone counts too.
    QString goodsJoin, hit = u"1"_s;
    QVariantList goodsParams;
    auto add = [&](const QString& value, const QString& column) {
        if (value.isEmpty())
            return;
        goodsJoin += u" and g."_s + column + u" = ?"_s;
        goodsParams << value;
    };
    add(goods.no, u"GoodsNo"_s);
    add(goods.name, u"GoodsName"_s);
    add(goods.size, u"StrDef1"_s);
    if (!goodsJoin.isEmpty()) {
        goodsJoin = u" left join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId"_s + goodsJoin;
        hit = u"g.GoodsLibId is not null"_s;
    }

    struct MonthSums {
        SqlSum money;
        std::unordered_set<std::string> sales; // folded numbers, as the column compares them
    };
    std::map<QString, MonthSums> months;
    MonthSums* month = nullptr;
    std::string monthKey, lastSale, folded;
    const StatPeriod period{first, last};
    readByDate(s,
               u"select m.SaleDate, substr(m.SaleDate, 1, 7), m.SaleNo, l.SaleSlaveMoney, "_s + hit +
                   u" from S_SaleMaster m join S_SaleSlave l on l.SaleNo = m.SaleNo"_s + goodsJoin,
               goodsParams, period, [&](const db::SliceRow& r) {
                   if (r.toInt64(4) == 0)
                       return;
                   const std::string_view key = r.utf8(1);
                   if (!month || key != monthKey) {
                       monthKey.assign(key);
                       month = &months[r.toString(1)];
                       lastSale.clear();
                   }
                   month->money.add(r, 3);
                   const std::string_view no = r.utf8(2);
                   if (no != lastSale || month->sales.empty()) {
                       lastSale.assign(no);
                       foldInto(folded, no);
                       month->sales.insert(folded);
                   }
               });
    db::ReadRows out;
    out.columns = QStringList{u"TempMonthId"_s, u"totoalMoney"_s, u"totoalMoney1"_s, u"totalCount"_s};
    for (const QString& key : monthKeys(first, last)) {
        const auto it = months.find(key);
        if (it == months.end()) {
            out.rows.push_back({QVariant(key), QVariant(), QVariant(qlonglong(0)), QVariant(qlonglong(0))});
            continue;
        }
        const QVariant money = it->second.money.value();
        out.rows.push_back({QVariant(key), money, money.isNull() ? QVariant(qlonglong(0)) : money,
                            QVariant(qlonglong(it->second.sales.size()))});
    }
    return out;
}

} // namespace qv::finance
