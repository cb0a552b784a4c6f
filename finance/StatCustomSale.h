#pragma once
// The customer statistic "客户销售统计" (TFStatCustomSale): every customer who bought
// in a period with counts, amounts, receipts, open amounts, profit and points; a
// hover panel with the customer's goods (TfrmCustomSaleStat), the customer's sales,
// the printed summary "CustomSaleSum.rmf", the move to another directory, a group
// SMS and a new sale. Its statements are built below it (finance/SaleStatRules).
#include "SaleStatRules.h"
#include "StatRun.h"

#include <QDialog>
#include <QFrame>
#include <memory>

// The hover panel: the customer's name, the period and the goods bought in it.
class TfrmCustomSaleStat : public QFrame {
    Q_OBJECT
public:
    explicit TfrmCustomSaleStat(QWidget* parent = nullptr);
    ~TfrmCustomSaleStat() override;
    // Shows the customer's goods of the period; returns their row count.
    int EditState(int customId, const qv::finance::StatPeriod& p);
    void setTexts(const QString& who, const QString& period);

private:
    struct Controls;
    std::unique_ptr<Controls> d;
};

class TFStatCustomSale : public QDialog {
    Q_OBJECT
public:
    explicit TFStatCustomSale(QWidget* parent = nullptr);
    ~TFStatCustomSale() override;

    // The directory the move dialog chose for the selected customers.
    void setGMoveNodeID(int aNodeId);
    bool saleEntered() const { return m_changed; }
    // Shows the hover panel for the grid row at `row` (the panel hides past the last row).
    void hoverRow(int row);
    // True while the statistic is summed on its worker (the progress box is up).
    bool isRunning() const;

signals:
    // A run ended: its rows are shown, or it was cancelled or failed.
    void statDone();

public slots:
    void BB_statClick();
    void BB_printClick();
    void BB_exportClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void done(int r) override;

private:
    // The statistic of m_period, summed on a worker connection while the window
    // paints. When it comes, the customer keepKey is made current again (else the row
    // keepRow); without a key, the row keepRow (-1: none).
    void run(const QVariant& keepKey, int keepRow);
    void updateMenu();
    int currentCustomId() const;
    QList<int> selectedOrCurrentIds();
    void showDetail();
    void showCustomer();
    void showSales();
    void printSummary();
    void moveToDirectory();
    void sendSms();
    void enterSale();
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::finance::StatPeriod m_period{};
    qv::finance::KeptImage m_rows; // the customers of the last run, summed once
    qv::finance::StatRun* m_run = nullptr; // the run on its worker, with its box
    QString m_beginText, m_endText;
    int m_hoverRow = -1;
    bool m_unselect = false; // the next run's rows come with no row selected
    bool m_changed = false;
};
