#pragma once
// The main window of the program.
#include <QMainWindow>

class QLabel;
class QStatusBar;

class TFMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMainFrm(QWidget* parent = nullptr);
    ~TFMainFrm() override;

    QString getUserName() const;
    QStatusBar* SB_Main = nullptr;
    QLabel* lblWaitSms = nullptr;
    // The first panel of the status bar (device status line).
    void setStatusPanel0(const QString& text);

public slots:
    void N_exitClick();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    QLabel* m_panel0 = nullptr;
    QLabel* m_panelUser = nullptr;
    bool m_exiting = false;
};

extern TFMainFrm* FMainFrm;
