#pragma once
// The backup dialogs: TFSelectBack chooses the default backup folder (BackDir.ini)
// and leads to TFAutoBackup, the timed-backup settings (Autoback.ini).
#include <QDialog>
#include <functional>

#include <memory>

class TFSelectBack : public QDialog {
    Q_OBJECT
public:
    explicit TFSelectBack(QWidget* parent, const QString& programFolder);
    ~TFSelectBack() override;

    // The folder browser of 设置 (QFileDialog); tests replace it. Empty: cancelled.
    static std::function<QString(QWidget*, const QString&)>& folderBrowser();
    // Told the confirmed folder on 确定(&O) (the main window's setBackFlag).
    std::function<void(int, const QString&)> onConfirmed;
    // Run after the timed-backup settings were saved (the main window's readBackIni).
    std::function<void()> onAutoBackupSaved;

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;

    void setClick();
    void okClick();
    QString m_folder;
};

class TFAutoBackup : public QDialog {
    Q_OBJECT
public:
    explicit TFAutoBackup(QWidget* parent, const QString& programFolder);
    ~TFAutoBackup() override;

    std::function<void()> onSaved;

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;

    void enableLists(bool on);
    void okClick();
    QString m_folder;
};
