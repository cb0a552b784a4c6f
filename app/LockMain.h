#pragma once
// The settings of the automatic interface lock (AutoLock.ini in the program
// folder: [IsLock] IsNeedLock, [AutoLock] AutoMin) and their dialog TFLockMain.
#include <QDialog>
#include <QString>

class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv::lock {

struct LockSettings {
    bool fileExists = false;
    bool on = false;  // IsNeedLock
    int minutes = 1;  // AutoMin
};

QString iniPath();
LockSettings read();
// On: writes IsNeedLock = true and AutoMin; off: IsNeedLock = false only.
bool write(bool on, int minutes);

} // namespace qv::lock

class TFLockMain : public QDialog {
    Q_OBJECT
public:
    explicit TFLockMain(QWidget* parent = nullptr);

    QRadioButton* RB_lock = nullptr;
    QRadioButton* RB_noLock = nullptr;
    QSpinBox* SE_Lock = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_close = nullptr;

public slots:
    void BB_OKClick();
};
