#pragma once
// The small window that starts a download from the phone app: the phone kind to
// choose ("手机类型：" with the one kind "安卓(Wifi连接)"), "开始下载" and "关闭(&C)".
// "下载手机通讯录" (TFDownFlexPB) and "下载短信息" (TFDownFlexSms) are this window with
// their own download.
#include <QDialog>
#include <QString>

class QPushButton;
class QRadioButton;

class TPhoneDownloadDialog : public QDialog {
    Q_OBJECT
public:
    // The caller's integer: -1 at once; the chosen phone kind's index (0) once a
    // download was started, the window then closing with OK.
    void setSelectPointer(int* selectIndex);
    // The window's result: the chosen phone kind's index, -1 when no download started.
    int chosenKind() const { return m_chosen; }

protected:
    // The phone kind is ticked at opening when `kindTicked`.
    TPhoneDownloadDialog(QWidget* parent, const QString& objectName, const QString& caption, const QString& kindText,
                         bool kindTicked);
    // The download itself, once the kind is chosen (its failures are shown by it).
    virtual void download() = 0;

private:
    void BB_startClick();

    QRadioButton* m_kind = nullptr;
    QPushButton* m_start = nullptr;
    int* m_select = nullptr;
    int m_chosen = -1;
};
