#pragma once
// The quick customer search of the main window's title band ("快速搜索"): every
// customer is held in an in-memory table (kmt_All), each keystroke filters it without
// a database query into the match list (kmt_List) shown in a small grid under the
// box. The table is reloaded only when the data module's customer-changed flag says
// customers changed.
#include <QAbstractTableModel>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QWidget;
class TFMainFrm;

namespace qv::quick {

struct Row {
    QString customNo; // upper case
    QString customName;
    QString customCompany;
    QString namePy;    // pinyin initials of the name, trimmed, upper case
    QString companyPy; // likewise of the company
    int customId = 0;
    QString customCity;
    QString mobileNo;
    QString contactTel;
    QString customQq; // userDefField1
};

// kmt_All: every customer in the order the database returns them, and the columns a
// key is looked for in as one text (each row's columns joined by a character no key
// holds, the rows one after the other), so a keystroke scans one buffer.
class Table {
public:
    void add(Row r);
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const Row& operator[](size_t i) const { return m_rows[i]; }
    // The rows whose searched columns hold the key, in table order.
    std::vector<int> find(QStringView key) const;

private:
    std::vector<Row> m_rows;
    QString m_text;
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

    void ReloadQuickList();
    void OpenQuickCustomer();
    // The search text changed (also run by the clear button and the timer).
    void edtPYChange();
    // TmrHide fired: the panel closes and the box is emptied.
    void TmrHideTimer();

    const qv::quick::Table& kmt_All() const { return m_all; }
    qv::quick::ListModel* kmt_List() const { return m_list; }
    // The table misses a customer save (a change notice came since the last load):
    // the next keystroke reloads it.
    bool isStale() const { return m_stale; }

    QLineEdit* edtPY = nullptr;
    QLabel* imclear = nullptr;
    QFrame* PQuickAll = nullptr;
    QTableView* DBGridEh1 = nullptr;
    QLabel* lblCount = nullptr;
    QTimer* TmrHide = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void placePanel();
    void hidePanel();
    void openCurrent();

    TFMainFrm* m_main;
    qv::quick::Table m_all;
    qv::quick::ListModel* m_list = nullptr;
    bool m_stale = true; // loaded at the first keystroke
};
