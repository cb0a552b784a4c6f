#pragma once
// The customers held in memory for the quick searches: the main window's search box
// and the sale entry's quick chooser. Every customer is read once into one table
// (kmt_All) with the pinyin initials of name and company; each keystroke filters it
// without a database query into the match list (kmt_List).
#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <vector>

namespace qv::quick {

// One customer of the table, its texts viewed in the table's buffers (valid while
// the table is unchanged).
struct Row {
    QStringView customNo; // upper case
    QStringView customName;
    QStringView customCompany;
    QStringView namePy;    // pinyin initials of the name, trimmed, upper case
    QStringView companyPy; // likewise of the company
    int customId = 0;
    QStringView customCity;
    QStringView mobileNo;
    QStringView contactTel;
    QStringView customQq; // userDefField1
};

// A customer as read: its texts as stored.
struct Source {
    int customId = 0;
    QStringView customNo, customName, customCompany, customCity, mobileNo, contactTel, customQq;
};

// kmt_All: every customer in the order the database returns them, and the columns a
// key is looked for in as one text (each row's columns joined by a character no key
// holds, the rows one after the other), so a keystroke scans one buffer. The texts
// shown and no more live in a second buffer; a row is the places of its texts, so
// the table of 100,000 customers is a few blocks of memory, not a million strings.
class Table {
public:
    // Adds a row: the initials and the upper-case number are made here.
    void add(const Source& s);
    // Room for that many rows, so that adding them moves nothing.
    void reserve(size_t rows);
    size_t size() const { return m_places.size(); }
    bool empty() const { return m_places.empty(); }
    Row operator[](size_t i) const;
    // The rows whose searched columns hold the key, in table order.
    std::vector<int> find(QStringView key) const;
    // The rows whose initials of name or company or whose number hold the key, in
    // table order (the key holds no separator).
    std::vector<int> findInitialsOrNumber(QStringView key) const;

private:
    // Searched, in this order: initials of name and company, number, phone, mobile,
    // QQ, trimmed name, trimmed company; shown only: name, company, city.
    enum { Searched = 8, Shown = 3 };
    struct Place {
        qsizetype text = 0;  // start of the searched texts in m_text
        qsizetype shown = 0; // start of the shown texts in m_shown
        int customId = 0;
        qint32 searchedLength[Searched] = {};
        qint32 shownLength[Shown] = {};
    };
    std::vector<Place> m_places;
    QString m_text;
    QString m_shown;
    std::vector<qsizetype> m_starts; // where each row's text begins
};

// Reads every customer (the reload); throws qv::db::DbError.
Table loadTable(const QSqlDatabase& db);

// The search key: the typed text with its Latin letters in upper case.
QString keyOf(const QString& typed);

// The rows of all matching key (positions in all, in table order): the key occurs in
// the initials of name or company, the customer number, the phone, the mobile, the
// QQ number, or the trimmed name or company; case-sensitive. An empty key matches
// every row.
std::vector<int> filter(const Table& all, const QString& key);

// kmt_List: the matches as the grid shows them (name and company trimmed, the
// initials left empty).
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CUSTOMNAME, CUSTOMCOMPANY, NAMEPY, CUSTOMCITY, CUSTOMNO, COMPANYPY, CUSTOMID, MOBILENO, CONTACTTEL,
                  CUSTOMQQ, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(const Table* all, std::vector<int> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    int customIdAt(int row) const;

private:
    const Table* m_all = nullptr;
    std::vector<int> m_rows;
};

// The quick chooser's rule: the rows whose initials of name or company or whose
// upper-case number contain the key (upper case), in table order; Chinese text
// matches no name. An empty key matches every row.
std::vector<int> filterByInitialsOrNumber(const Table& all, const QString& key);

// One table for the windows that open and close (the sale entry's quick chooser):
// read on first use and kept between openings; read again only after a customer
// was saved or deleted (a change notice) or when the database file changed.
// Throws qv::db::DbError.
std::shared_ptr<const Table> sharedTable(const QSqlDatabase& db);
// How many times sharedTable read the customers (tests, benchmarks).
int sharedTableReads();

} // namespace qv::quick
