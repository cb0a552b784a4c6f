#pragma once
// The quick customer search of the main window's title band ("快速搜索"): every
// customer is held in an in-memory table (kmt_All), each keystroke filters it without
// a database query into the match list (kmt_List) shown in a small grid under the
// box. The table is read on a thread of its own (with its own connection) right
// after the login, and again when customers changed (refresh); the box keeps
// filtering the table it holds meanwhile.
#include <QAbstractTableModel>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QTableView;
class QThread;
class QTimer;
class QWidget;
class TFMainFrm;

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

} // namespace qv::quick

// The search box with its drop-down, built into the main window's title band.
class TQuickSearch : public QObject {
    Q_OBJECT
public:
    TQuickSearch(TFMainFrm* main, QWidget* band);
    ~TQuickSearch() override;

    // Reads every customer again, off the UI thread on a connection of its own to
    // the database file; the table and the matches shown are replaced when it is
    // done (tableLoaded). A call while a read runs asks for one more read after it.
    // Whatever learns that customers changed calls it.
    void refresh();
    bool isLoading() const { return m_loader != nullptr; }
    // The reload of the box's "Reload" menu, under its old name: refresh().
    void ReloadQuickList() { refresh(); }
    void OpenQuickCustomer();
    // The search text changed (also run by the clear button and the timer).
    void edtPYChange();
    // TmrHide fired: the panel closes and the box is emptied.
    void TmrHideTimer();

    const qv::quick::Table& kmt_All() const { return m_all; }
    qv::quick::ListModel* kmt_List() const { return m_list; }
    // The table misses a customer save (a change notice came since the last read
    // began): a read in the background is on its way.
    bool isStale() const { return m_stale; }

    QLineEdit* edtPY = nullptr;
    QLabel* imclear = nullptr;
    QFrame* PQuickAll = nullptr;
    QTableView* DBGridEh1 = nullptr;
    QLabel* lblCount = nullptr;
    QTimer* TmrHide = nullptr;

signals:
    // A read of the table ended (also when it failed: the table then stays).
    void tableLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void placePanel();
    void hidePanel();
    void openCurrent();
    void showMatches();
    void loadFinished(const std::shared_ptr<qv::quick::Table>& table, const QString& error);

    TFMainFrm* m_main;
    qv::quick::Table m_all;
    qv::quick::ListModel* m_list = nullptr;
    QThread* m_loader = nullptr;
    bool m_loadAgain = false;
    bool m_stale = true; // until a read that began after the last customer change has ended
};
