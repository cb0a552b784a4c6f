#pragma once
// The phone chooser "请选择发送短信的手机": the WLAN phones of a send run, ticked
// by the user.
#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;
class QTableWidget;

class TFSelectMobile : public QDialog {
    Q_OBJECT
public:
    struct Phone {
        QString name;
        bool selected = false;
    };
    explicit TFSelectMobile(QWidget* owner = nullptr);
    ~TFSelectMobile() override;

    QTableWidget* DBG_mobile = nullptr;
    QPushButton* BB_ok = nullptr;
    QPushButton* BB_cancel = nullptr;

    void setPhones(const QList<Phone>& phones);
    QList<Phone> phones() const;
    QStringList selectedNames() const;
    void BB_okClick();
};
