#pragma once
// The queued-SMS editor "编辑短信": changes the text of one row of the outbox.
#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFEditSms : public QDialog {
    Q_OBJECT
public:
    explicit TFEditSms(QWidget* owner = nullptr);
    ~TFEditSms() override;

    void setSMS(const QString& sReadySmsId, const QString& sName, const QString& sSms, const QString& sMobileNo);
    void BB_saveClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Controls; // L_name, L_mobile, ST_showNum, M_sms, BB_save, BB_close
    std::unique_ptr<Controls> d;
    QString m_id;
};
