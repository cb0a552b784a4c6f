#pragma once
// The money rows of one saved bill, newest first, with their sum, the amount due and
// the amount still open; add, change and delete through the row's editor. The receipts
// of a sale (TFRecieveList) and the payments of a stock-in bill (TFBuyPayList) are
// this list with their own table, texts and editor. The result is Accepted when a row
// was added, changed or deleted.
#include "GridKit.h"
#include "Report.h"

#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace qv::ui {

class BillMoneyList : public QDialog {
    Q_OBJECT
public:
    ~BillMoneyList() override;

    qv::grid::GridView* grid() const;
    // Whether a row was added, changed or deleted (the result).
    bool changed() const { return m_changed; }

public slots:
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();

protected:
    struct Setup {
        QString objectName;     // the window's
        QString caption;
        const char* gridName;
        QList<qv::grid::Column> columns;
        QString keyField;       // the rows' id
        QString dateField;      // shown as "yyyy-M-d h:mm:ss"
        QString moneyField;     // summed in the footer and against the amount due
        const char* dueName;    // the label of the amount due, and its text
        QString dueText;
        const char* openName;   // the label of the amount still open, and its text
        QString openText;
        LogArea log;
        QString readFailure;    // the sentence when the list cannot be read
        QSize size;
    };
    BillMoneyList(QWidget* parent, const Setup& setup);

    // Lists the rows of the bill against the amount due.
    void showBill(const QString& billNo, double due);
    const QString& billNo() const { return m_billNo; }
    // False: the rows are shown, and add, change, delete and double click do nothing.
    void setMayChange(bool may);

    // The rows' statement, its one parameter the bill's number.
    virtual QString listSql() const = 0;
    // Runs the editor of a new row: nullopt when nothing was saved, else the saved row's id
    // (-1 when the editor is gone).
    virtual std::optional<int> addRow() = 0;
    // Runs the editor of the row: true when it saved.
    virtual bool editRow(int id) = 0;
    // Deletes the row; throws DbError.
    virtual void deleteRow(int id) = 0;

    void done(int r) override;

private:
    void reload(int currentId);
    void showAmounts();
    int currentId() const; // -1: no current row

    Setup m_setup;
    qv::grid::GridView* m_grid = nullptr;
    QLabel* m_due = nullptr;
    QLabel* m_open = nullptr;
    QList<QPushButton*> m_changers; // add, change, delete
    QString m_billNo;
    double m_dueAmount = 0;
    bool m_changed = false;
    bool m_mayChange = true;
};

} // namespace qv::ui
