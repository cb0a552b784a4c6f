#pragma once
// "通讯设置": edits the one row of the communication settings (S_ComSetup): the
// phone modem's port and rate, the phone link kind with its pairing code or paired
// Bluetooth phone, the caller-ID device with its port and rate, the screen-pop and
// recording switches and the recording folder. Saving checks the values
// (SetupRules), writes the row (qv::saveComSetup), reloads the settings and
// restarts the device bring-up. Beside it the Ctrl+F1 number grab, the list of
// serial devices, the maker's help pages and the iPhone link test.
//
// "测试iPhone连接拨号" (TFTestIphone) tries the phone app on an iPhone: the address,
// the network, a TCP connection, the hello and a dial, each step a memo line.
// "请选择手机" (TFSelectOneMobile) chooses one of the online phones.
#include "ComSetup.h"
#include "PhoneTcpExchange.h"
#include "SetupRules.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TFComSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFComSetup(QWidget* parent = nullptr);
    ~TFComSetup() override;

    // The values the controls show, as the row would hold them.
    qv::ComSetup formValues() const;
    // The Bluetooth address (COMMEMO) the window will write.
    QString blueAddress() const { return m_blueAddress; }

    // The folder chooser of "录音文件夹" (tests replace it): the chosen folder, or
    // empty when cancelled.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;
    static void setFolderChooser(FolderChooser chooser);

public slots:
    void BB_saveClick();
    void btnTestClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // the controls, found by their object names from outside; the phone side
    QComboBox* cbbComPort = nullptr;   // "手机连接端口"
    QComboBox* cbbComRate = nullptr;   // "手机通讯速率"
    QComboBox* cbbMobileType = nullptr; // "手机类型"
    QLabel* lblRandCode = nullptr;     // "Wifi认证码"
    QLineEdit* edtRandCode = nullptr;
    QPushButton* btnTest = nullptr;    // "测试"
    QLabel* lblBlue = nullptr;         // "配对蓝牙"
    QComboBox* cbbBlueList = nullptr;
    QLabel* lblLocalBlue = nullptr;    // "本电脑蓝牙名称：" + the adapter's name
    QPushButton* btnWifiHelp = nullptr; // "手机Wifi如何连接"
    // the desk line
    QComboBox* cbbEquip = nullptr;     // "座机来电设备"
    QComboBox* cbbTelPort = nullptr;   // "座机来电端口"
    QComboBox* cbbTelRate = nullptr;   // "座机来电速率"
    // switches
    QCheckBox* chkAutoRecieve = nullptr;    // "陌生来电自动添加新记录"
    QCheckBox* chkShowTel = nullptr;        // "陌生来电提示来路信息"
    QCheckBox* chkDisPreHeader = nullptr;   // "去掉来电号码第一位数字"
    QCheckBox* chkAutoLoadRecord = nullptr; // "来电自动调出录音窗口"
    QCheckBox* chkBeepError = nullptr;      // not shown, not edited
    QCheckBox* chkCtrlF1 = nullptr;         // "CTRL+F1取电话手机号码"
    QPushButton* btnRecordPath = nullptr;   // "录音文件夹"
    QLineEdit* edtRecordPath = nullptr;
    QPlainTextEdit* memNote = nullptr;
    // buttons
    QPushButton* btnDevMgr = nullptr; // "设备管理器"
    QPushButton* btnHelp = nullptr;   // "帮助"
    QPushButton* BB_save = nullptr;   // "保存(&S)"
    QPushButton* BB_exit = nullptr;   // "退出(&X)"

    void buildControls();
    void showValues(const qv::ComSetup& c);
    void mobileTypeChanged();
    void equipChanged();
    void blueCloseUp();
    void ctrlF1Clicked(bool on);
    void recordPathClick();
    void deviceManagerClick();
    // Writes the row when it differs from the stored one; false after reporting a failure.
    bool writeRow(const qv::ComSetup& values);
    void reloadAndRestart();

    qv::ComSetup m_stored;
    bool m_rowExists = false;
    QString m_blueAddress;
    QList<QString> m_blueAddresses; // of the list's entries
    bool m_shownOnce = false;
};

class TFTestIphone : public QDialog {
    Q_OBJECT
public:
    explicit TFTestIphone(QWidget* parent = nullptr);
    ~TFTestIphone() override;

    // The pairing code the test uses; also the first memo line.
    void setRegCode(const QString& ARegCode);
    // The phone app's TCP port (30888; tests use the simulator's).
    void setPhonePort(quint16 port) { m_port = port; }

public slots:
    void btnTestClick();
    void tmrHandTimer();

protected:
    bool event(QEvent* e) override;

private:
    // the controls, found by their object names from outside
    QLineEdit* edtIP = nullptr;        // "手机IP"
    QLineEdit* edtNo = nullptr;        // "拨打号码"
    QPlainTextEdit* memState = nullptr; // "状态提示："
    QPushButton* btnTest = nullptr;    // "测试连接"
    QTimer* tmrHand = nullptr;         // the wait for the hello's answer, 3000 ms

    void addLine(const QString& line);
    QString m_code;
    quint16 m_port = qv::phonelink::kPhonePort;
};

class TFSelectOneMobile : public QDialog {
    Q_OBJECT
public:
    explicit TFSelectOneMobile(QWidget* parent = nullptr);
    ~TFSelectOneMobile() override;
    // The phones to choose from, none chosen yet.
    void setPhones(const QStringList& addresses);
    // The phone chosen ("手机列表").
    QString chosen() const;

public slots:
    void BB_OKClick();

private:
    struct Controls; // cbbWifiList, BB_OK "确定(&O)", BB_close "关闭(&C)"
    std::unique_ptr<Controls> d;
};
