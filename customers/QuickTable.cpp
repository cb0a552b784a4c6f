/*
 * Holds the customers in two long text buffers and searches them without a query per keystroke.
 * loadTable feeds Table::add row by row; the two find methods return row positions, which
 * ListModel turns into cells through operator[]. The filter functions strip the separators from
 * the key first, so a match stays within one column of one row. sharedTable keeps one table for
 * several windows and reads it again after a customer notice or for another database file. A Row
 * only views the buffers, so it must not be used after the table changes or goes away.
 */
#include "QuickTable.h"

#include "Changes.h"
#include "Db.h"
#include "Statement.h"
#include "TextOps.h"

#include <QSqlDriver>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::quick {

namespace {

const qv::db::Statement kQuickCount{"quick.count", u"SELECT count(*) from S_CUSTOMINFO"};
const qv::db::Statement kQuickAll{
    "quick.all", u"SELECT CUSTOMID, CUSTOMNO, CUSTOMNAME, CUSTOMCOMPANY, CUSTOMCITY, MOBILENO, CONTACTTEL, "
                 u"userDefField1 as CUSTOMQQ from S_CUSTOMINFO"};

// Joins the searched columns; the key never holds the separator (keyOf drops it).
constexpr QChar kSeparator = QChar(0x1F);
// Closes a row's last searched text where kSeparator closes the others; keys lose it too, so no
// match runs on into the next row.
constexpr QChar kRowEnd = QChar(0x1E);

// Only a to z change, by 0x20 (0x61 becomes 0x41); other characters and the length stay.
// Table::add treats the customer number by the same rule, so that a key from keyOf can meet it.
QString asciiUpper(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 0x20);
    return out;
}

} // namespace

Table loadTable(const QSqlDatabase& db)
{
    Table t;
    // room for every row first: a growing table would move every row read so far
    t.reserve(size_t(std::max(0LL, qv::db::scalar(db, kQuickCount).toLongLong())));
    // every customer, its texts decoded into one scratch buffer kept from row to
    // row and copied from there into the table's buffers: no string per value
    QString scratch;
    scratch.reserve(1024);
    qv::db::readRows(db, kQuickAll, {}, [&t, &scratch](const qv::db::RowView& v) {
        scratch.resize(0);
        // ends[c] is where column c stops and ends[0] stays 0, so a text runs from ends[c - 1] to
        // ends[c]. With the number "K1" and the name "Li", ends[1] is 2 and ends[2] is 4: text(2)
        // is the two characters from position 2.
        qsizetype ends[8] = {};
        for (int c = 1; c <= 7; ++c) {
            v.appendText(c, scratch);
            ends[c] = scratch.size();
        }
        // the views are taken once the buffer has stopped growing
        const auto text = [&](int c) { return QStringView(scratch).sliced(ends[c - 1], ends[c] - ends[c - 1]); };
        Source s;
        s.customId = v.toInt(0);
        s.customNo = text(1);
        s.customName = text(2);
        s.customCompany = text(3);
        s.customCity = text(4);
        s.mobileNo = text(5);
        s.contactTel = text(6);
        s.customQq = text(7);
        // add copies the texts into the table, which must happen before the next row empties
        // scratch and overwrites what the views point to.
        t.add(s);
    });
    return t;
}

QString keyOf(const QString& typed)
{
    QString k = asciiUpper(typed);
    k.remove(kSeparator);
    k.remove(kRowEnd);
    return k;
}

void Table::reserve(size_t rows)
{
    // One entry per row in each of these two; the text sizes below are only estimates, and roomFor
    // enlarges a buffer that turns out too small.
    m_places.reserve(rows);
    m_starts.reserve(rows);
    // a row's searched texts are about 64 characters, its shown ones about 16
    m_text.reserve(qsizetype(rows) * 64);
    m_shown.reserve(qsizetype(rows) * 16);
}

namespace {
// Room for `more` characters at the end of a buffer of the table, doubling it when
// full. Left to the appends, a buffer past its reserved guess was copied whole again
// and again, and the read of 100,000 customers took five times as long.
void roomFor(QString& buffer, qsizetype more)
{
    // With 900 characters in a capacity of 1000 and 200 more to come, need is 1100 and the buffer
    // grows to 2000. A single text larger than the doubled capacity still gets its full need.
    const qsizetype need = buffer.size() + more;
    if (need > buffer.capacity())
        buffer.reserve(std::max(need, buffer.capacity() * 2));
}
} // namespace

// The order of the appends is the layout that operator[] and findInitialsOrNumber read back:
// initials of name and company, number, phone, mobile, QQ, name, company. Changing it here means
// changing it there.
void Table::add(const Source& s)
{
    const QStringView name = s.customName.trimmed(), company = s.customCompany.trimmed();
    // Name and company count twice, once for their initials and once for the text itself; Searched
    // adds one end mark for each searched text.
    roomFor(m_text, 2 * (name.size() + company.size()) + s.customNo.size() + s.contactTel.size() +
                        s.mobileNo.size() + s.customQq.size() + Searched);
    roomFor(m_shown, s.customName.size() + s.customCompany.size() + s.customCity.size());
    Place p;
    p.customId = s.customId;
    p.text = m_text.size();
    p.shown = m_shown.size();
    int i = 0;
    // Takes the length before it appends the mark, so stored lengths leave the mark out. Each call
    // fills the next slot, so it must run once per text and in the order of the layout.
    const auto searched = [&](qsizetype from, QChar end) {
        p.searchedLength[i++] = qint32(m_text.size() - from);
        m_text.append(end);
    };
    qsizetype from = m_text.size();
    AppendUpperPinyinInitials(m_text, s.customName.trimmed());
    searched(from, kSeparator);
    from = m_text.size();
    AppendUpperPinyinInitials(m_text, s.customCompany.trimmed());
    searched(from, kSeparator);
    from = m_text.size();
    m_text.append(s.customNo);
    // The pointers are taken after the append, which may have moved the buffer. The number is
    // changed in place, without a temporary string.
    for (QChar* c = m_text.data() + from, *e = m_text.data() + m_text.size(); c != e; ++c)
        if (*c >= u'a' && *c <= u'z')
            *c = QChar(c->unicode() - 0x20);
    searched(from, kSeparator);
    for (QStringView part : {s.contactTel, s.mobileNo, s.customQq, s.customName.trimmed()}) {
        from = m_text.size();
        m_text.append(part);
        searched(from, kSeparator);
    }
    from = m_text.size();
    m_text.append(s.customCompany.trimmed());
    searched(from, kRowEnd);
    int k = 0;
    // These texts get no marks, since they are found by length alone and never searched. They are
    // stored untrimmed, and the city is held only here, so no key finds a customer by it.
    for (QStringView part : {s.customName, s.customCompany, s.customCity}) {
        p.shownLength[k++] = qint32(part.size());
        m_shown.append(part);
    }
    // The same offset as in the Place, kept apart so that find can search the bare starts. Both
    // vectors must grow together, because an index in one is the row number in the other.
    m_starts.push_back(p.text);
    m_places.push_back(p);
}

// Finds each text by adding up the lengths before it. For a row starting at 100 with lengths 2 and
// 3, the name's initials are at 100, the company's at 103 and the number at 107. The index is not
// checked, so i must be below size().
Row Table::operator[](size_t i) const
{
    const Place& p = m_places[i];
    QStringView searched[Searched];
    qsizetype at = p.text;
    for (int k = 0; k < Searched; ++k) {
        searched[k] = QStringView(m_text).mid(at, p.searchedLength[k]);
        at += p.searchedLength[k] + 1; // and its separator
    }
    QStringView shown[Shown];
    at = p.shown;
    for (int k = 0; k < Shown; ++k) {
        shown[k] = QStringView(m_shown).mid(at, p.shownLength[k]);
        at += p.shownLength[k];
    }
    Row r;
    // The trimmed name and company, searched[6] and searched[7], serve the search only; the row
    // takes the untrimmed texts from the other buffer.
    r.namePy = searched[0];
    r.companyPy = searched[1];
    r.customNo = searched[2];
    r.contactTel = searched[3];
    r.mobileNo = searched[4];
    r.customQq = searched[5];
    r.customName = shown[0];
    r.customCompany = shown[1];
    r.customCity = shown[2];
    r.customId = p.customId;
    return r;
}

// Scans the whole buffer once and jumps to the next row after a hit, so a row with several matches
// is listed once and the result is in table order. The key must hold no separator.
std::vector<int> Table::find(QStringView key) const
{
    std::vector<int> rows;
    const qsizetype end = m_text.size();
    qsizetype pos = 0;
    while (pos < end) {
        const qsizetype at = QStringView(m_text).indexOf(key, pos, Qt::CaseSensitive);
        if (at < 0)
            break;
        // the row holding the match; the search goes on at the next row
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), at);
        // upper_bound gives the first row starting after the match, so the one before holds it.
        // With starts 0, 40 and 90 and a match at 57, it points to index 2 and the row is 1; the
        // search resumes at 90.
        const size_t row = size_t(it - m_starts.begin()) - 1;
        rows.push_back(int(row));
        pos = row + 1 < m_starts.size() ? m_starts[row + 1] : end;
    }
    return rows;
}

std::vector<int> filter(const Table& all, const QString& key)
{
    QString k = key;
    k.remove(kSeparator);
    k.remove(kRowEnd);
    // Tested after the removal, so a key made only of separators also lists every row.
    if (k.isEmpty()) {
        std::vector<int> rows(all.size());
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = int(i);
        return rows;
    }
    return all.find(k);
}

// The model keeps the pointer without owning the table: the caller must keep the table alive while
// the model uses it, and the rows must be positions in that same table.
void ListModel::setRows(const Table* all, std::vector<int> rows)
{
    beginResetModel();
    m_all = all;
    m_rows = std::move(rows);
    endResetModel();
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !m_all || !index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row r = (*m_all)[size_t(m_rows[size_t(index.row())])];
    switch (index.column()) {
    case CUSTOMNAME: return r.customName.trimmed().toString();
    case CUSTOMCOMPANY: return r.customCompany.trimmed().toString();
    case CUSTOMCITY: return r.customCity.toString();
    case CUSTOMNO: return r.customNo.toString();
    case CUSTOMID: return r.customId;
    case MOBILENO: return r.mobileNo.toString();
    case CONTACTTEL: return r.contactTel.toString();
    case CUSTOMQQ: return r.customQq.toString();
    default: return QString(); // the initials stay empty in the list
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case CUSTOMNAME: return u"客户姓名"_s;
    case CUSTOMCOMPANY: return u"单位名称"_s;
    case NAMEPY: return u"NAMEPY"_s;
    case CUSTOMCITY: return u"城市"_s;
    case CUSTOMNO: return u"客户编号"_s;
    case COMPANYPY: return u"COMPANYPY"_s;
    case CUSTOMID: return u"CUSTOMID"_s;
    case MOBILENO: return u"手机号码"_s;
    case CONTACTTEL: return u"联系电话"_s;
    case CUSTOMQQ: return u"QQ"_s;
    default: return {};
    }
}

// Gives -1 without a table or for a row outside the list, so callers can pass a view's row
// unchecked.
int ListModel::customIdAt(int row) const
{
    if (!m_all || row < 0 || row >= int(m_rows.size()))
        return -1;
    return (*m_all)[size_t(m_rows[size_t(row)])].customId;
}

std::vector<int> filterByInitialsOrNumber(const Table& all, const QString& key)
{
    std::vector<int> rows;
    const size_t n = all.size();
    if (key.isEmpty()) {
        rows.resize(n);
        for (size_t i = 0; i < n; ++i)
            rows[i] = int(i);
        return rows;
    }
    // A key of separators only becomes empty here; every text contains the empty one, so each row
    // still matches.
    QString k = key;
    k.remove(kSeparator);
    k.remove(kRowEnd);
    return all.findInitialsOrNumber(k);
}

std::vector<int> Table::findInitialsOrNumber(QStringView key) const
{
    // the first three searched texts of a row stand together, parted by separators
    // no key holds: one look per row covers the three
    std::vector<int> rows;
    const QStringView text(m_text);
    for (size_t i = 0; i < m_places.size(); ++i) {
        const Place& p = m_places[i];
        // The 2 counts the separators between the three texts: lengths 2, 3 and 4 give a span of
        // 11, which ends just before the mark after the number.
        const qsizetype span = p.searchedLength[0] + p.searchedLength[1] + p.searchedLength[2] + 2;
        if (text.mid(p.text, span).contains(key))
            rows.push_back(int(i));
    }
    return rows;
}

namespace {
// What sharedTable remembers between calls: the last table, the file it came from, and whether a
// customer has changed since it was read.
struct Shared {
    std::shared_ptr<const Table> table;
    QString file;
    bool stale = true;
    bool watching = false;
    int reads = 0;
};
Shared& shared()
{
    static Shared s;
    return s;
}
} // namespace

std::shared_ptr<const Table> sharedTable(const QSqlDatabase& db)
{
    Shared& s = shared();
    // Connected on the first call only, or each opening would add another connection. The notice
    // just marks the table stale; the reading waits until someone asks for it.
    if (!s.watching) {
        s.watching = true;
        QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed, &qv::changes(), [](qv::Entity e) {
            if (e == qv::Entity::Customer)
                shared().stale = true;
        });
    }
    const QString file = db.databaseName();
    if (!s.table || s.stale || s.file != file) {
        // The new table is complete before the state changes: if the read throws, the old table
        // and the stale mark stay and the next call tries again. Windows still holding the former
        // table keep it alive through their own pointer.
        auto t = std::make_shared<Table>(loadTable(db));
        ++s.reads;
        s.table = std::move(t);
        s.file = file;
        s.stale = false;
    }
    return s.table;
}

int sharedTableReads() { return shared().reads; }

} // namespace qv::quick
