#pragma once
// The backup dialogs: TFSelectBack chooses the default backup folder (BackDir.ini)
// and leads to TFAutoBackup, the timed-backup settings (Autoback.ini).
#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFSelectBack : public QDialog {
    Q_OBJECT
public:
    explicit TFSelectBack(QWidget* parent, const QString& programFolder);

    // The folder browser of 设置 (QFileDialog); tests replace it. Empty: cancelled.
    static std::function<QString(QWidget*, const QString&)>& folderBrowser();
    // Told the confirmed folder on 确定(&O) (the main window's setBackFlag).
    std::function<void(int, const QString&)> onConfirmed;
    // Run after the timed-backup settings were saved (the main window's readBackIni).
    std::function<void()> onAutoBackupSaved;

    QLineEdit* edtPath = nullptr;
    QPushButton* btnSet = nullptr;
    QPushButton* btnAdvanced = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Close = nullptr;

private:
    void setClick();
    void okClick();
    QString m_folder;
};

class TFAutoBackup : public QDialog {
    Q_OBJECT
public:
    explicit TFAutoBackup(QWidget* parent, const QString& programFolder);

    std::function<void()> onSaved;

    QRadioButton* rbAuto = nullptr;
    QRadioButton* rbOff = nullptr;
    QComboBox* cbbDay = nullptr;
    QComboBox* cbbTime = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Close = nullptr;

private:
    void enableLists(bool on);
    void okClick();
    QString m_folder;
};
