#pragma once
// The queued-SMS editor "编辑短信": changes the text of one row of the outbox.
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFEditSms : public QDialog {
    Q_OBJECT
public:
    explicit TFEditSms(QWidget* owner = nullptr);
    ~TFEditSms() override;

    QLabel* L_name = nullptr;
    QLabel* L_mobile = nullptr;
    QLabel* ST_showNum = nullptr;
    QPlainTextEdit* M_sms = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;

    void setSMS(const QString& sReadySmsId, const QString& sName, const QString& sSms, const QString& sMobileNo);
    void BB_saveClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString m_id;
};
