#pragma once
// "已发短信": the sent-SMS log, newest first, failed rows in red. Filters, delete,
// clearing the rows of the current filter, reply, forward and view through the
// single-SMS window, export and print, and failed messages put back into the
// outbox. Modal; it frees itself when closed.
#include <QDate>
#include <QDialog>
#include <QString>
#include <memory>

class TFLogQry : public QDialog {
    Q_OBJECT
public:
    // What an opening sets before the first query runs: a period (the pickers
    // ticked) and a number.
    struct Preset {
        QDate first, last;
        QString mobileNo;
    };
    explicit TFLogQry(QWidget* parent = nullptr) : TFLogQry(parent, Preset{}) {}
    TFLogQry(QWidget* parent, const Preset& preset);
    ~TFLogQry() override;

    // The date pickers ticked and set to a period, then the query run.
    void presetPeriod(const QDate& first, const QDate& last);
    // The number field preset, then the query run.
    void presetNumber(const QString& number);
    int rowCount() const;

public slots:
    void BB_queryClick();
    void BB_deleteClick();
    void BB_clearClick();
    void BB_exportClick();
    void BB_printClick();
    void N_replyClick();
    void N_forwardClick();
    void N_resendClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rowDoubleClicked(int row);
    void showCount();
    void updateMenu();
    QList<int> idsOf(const QList<int>& rows) const;
    struct Controls;
    std::unique_ptr<Controls> d;
};
