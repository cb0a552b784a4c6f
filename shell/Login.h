#pragma once
// The login dialog: chooses a user and checks the password.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TFLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFLogin(QWidget* parent = nullptr);

    QComboBox* cbbUser = nullptr;
    QLineEdit* edtPass = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Cancel = nullptr;

public slots:
    void BB_OKClick();

private:
    void loadUsers();
};
