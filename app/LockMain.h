#pragma once
// The settings of the automatic interface lock (AutoLock.ini in the program
// folder: [IsLock] IsNeedLock, [AutoLock] AutoMin) and their dialog TFLockMain.
#include <QDialog>
#include <QString>

#include <memory>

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
    ~TFLockMain() override;

public slots:
    void BB_OKClick();

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;
};
