#pragma once
// The money rows of one saved bill, newest first, with their sum, the amount due and
// the amount still open; add, change and delete through the row's editor. The receipts
// of a sale (TFRecieveList) and the payments of a stock-in bill (TFBuyPayList) are
// this list with their own table, texts and editor. The result is Accepted when a row
// was added, changed or deleted.
//
// BillMoneyEditor is the editor of one such row (TFEditRecieveList, TFEditBuyPayList):
// its date and time, money and memo, and the operator where the table keeps one. A row
// may be empty, 0 or negative; an unreadable date and an amount that is no number are
// refused with the field named, and the save function refuses an amount beyond the
// money box's bounds.
#include "GridKit.h"
#include "Report.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

class DateBox;

// One money row of a bill as its editor shows it.
struct BillMoneyRow {
    int id = -1; // -1: a new row
    QString billNo;
    QDateTime date;
    QVariant money; // null: no amount typed
    QString memo;
    QString operatorName;
};

class BillMoneyEditor : public QDialog {
    Q_OBJECT
public:
    ~BillMoneyEditor() override;
    // The row's id after a save (-1 before the first).
    int rowId() const { return m_row.id; }

public slots:
    void BB_saveClick();

protected:
    struct Setup {
        QString objectName; // the window's
        QString caption;
        const char* dateName; // the date box and its field name in messages
        QString dateText;
        const char* moneyName;
        QString moneyText;
        const char* memoName;
        const char* operatorName; // nullptr: the table keeps no operator
        LogArea log;
        QString readFailure; // the sentence when the row cannot be read
        QString goneText;    // the warning when the row is no longer there
        bool roundMoney;     // the amount rounded to cents before it is stored
        QSize size;
        std::function<std::optional<BillMoneyRow>(int id)> load;
        std::function<int(const BillMoneyRow&)> add;
        // a stored row: the row as the editor loaded it, then as edited
        std::function<void(const BillMoneyRow& loaded, const BillMoneyRow& edited)> change;
    };
    BillMoneyEditor(QWidget* parent, Setup setup);

    // A new row of the bill, dated now, by operatorName where the table keeps one.
    void appendRow(const QString& billNo, const QString& operatorName = {});
    // The stored row with that id. False when it could not be read (the reason was
    // shown) or is gone (goneText): the opener shows no editor then.
    bool editRow(int id);

private:
    Setup m_setup;
    BillMoneyRow m_row;
    DateBox* m_date = nullptr;
    QLineEdit* m_money = nullptr;
    QLineEdit* m_memo = nullptr;
    QLineEdit* m_operator = nullptr;
};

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
