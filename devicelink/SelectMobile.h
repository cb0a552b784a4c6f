#pragma once
// The phone chooser "请选择发送短信的手机": the WLAN phones of a send run, ticked
// by the user.
#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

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

    void setPhones(const QList<Phone>& phones);
    QList<Phone> phones() const;
    QStringList selectedNames() const;
    void BB_okClick();

private:
    struct Controls; // DBG_mobile, BB_ok, BB_cancel
    std::unique_ptr<Controls> d;
};
