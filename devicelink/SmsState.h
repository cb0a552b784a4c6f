#pragma once
// The device and outbox window: alive for the whole run, hidden; holds the device
// links and the SMS outbox.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <mutex>
#include <vector>

class QListWidget;
class QPushButton;

// The phones online over the WLAN; readers lock it around every read.
class TOnlineMobiles {
public:
    struct Row {
        QString MOBILEIP;
        QString MOBILEEQUIP;
    };
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    // the following are used between Lock and Unlock
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    const std::vector<Row>& rows() const { return m_rows; }
    const Row* Locate(const QString& equip) const;
    void clear() { m_rows.clear(); }
    void append(const Row& r) { m_rows.push_back(r); }

private:
    std::recursive_mutex m_mutex; // a reader may call a member that locks again
    std::vector<Row> m_rows;
};

class TFSmsState : public QWidget {
    Q_OBJECT
public:
    explicit TFSmsState(QWidget* parent = nullptr);
    ~TFSmsState() override;

    QPushButton* BB_DealSms = nullptr; // "开始发送", disabled while a send loop runs
    QPushButton* BB_stop = nullptr;    // "停止发送"
    QListWidget* LB_result = nullptr;  // result lines of the device work

    TOnlineMobiles kMT_OnlineMobile;

    void refreshGrid();
    bool GetMobileHandOk() const { return m_handOk; }
    void HandToMobile();
    bool DirectDialWifi(const QString& AMobileName, const QString& ANum);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_handOk = false;
};

extern TFSmsState* FSmsState;
