#pragma once
// "已收短信": the received SMS, newest first, unread ones in bold. Filters, the read
// mark on a click, delete, reply, forward and view through the single-SMS window,
// export and print, the sender's customer record, and a sender copied into the
// customers. Modal; it frees itself when closed.
#include <QDialog>
#include <memory>

class TFRecieveSms : public QDialog {
    Q_OBJECT
public:
    // A number given fills the number field before the first query runs.
    explicit TFRecieveSms(QWidget* parent = nullptr, const QString& mobileNo = QString());
    ~TFRecieveSms() override;

    // The number field preset, then the query run (the customer editor's opening).
    void presetNumber(const QString& number);
    // Rows the list shows.
    int rowCount() const;

public slots:
    void BB_queryClick();
    void BB_replyClick();
    void BB_forwardClick();
    void BB_deleteClick();
    void BB_exportClick();
    void BB_printClick();
    void N_viewCustomClick();
    void N_copyClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rowClicked(int row);
    void rowDoubleClicked(int row);
    void showCount();
    void updateMenu();
    struct Controls;
    std::unique_ptr<Controls> d;
};
