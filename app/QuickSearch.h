#pragma once
// The quick customer search of the main window's title band ("快速搜索"): every
// customer is held in an in-memory table (kmt_All), each keystroke filters it without
// a database query into the match list (kmt_List) shown in a small grid under the
// box. The table is read on a thread of its own (with its own connection) right
// after the login, and again when customers changed (refresh); the box keeps
// filtering the table it holds meanwhile.
#include "QuickTable.h"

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
