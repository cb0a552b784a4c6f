#pragma once
// The group-send window "群发短信": customers picked from a candidate list into the
// send list (the connection's staging Temp_Ready_sms), one text with a salutation
// and the points filled in per customer, queued in the outbox on confirmation.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv::grid {
class GridView;
}

class TFGroupSend : public QDialog {
    Q_OBJECT
public:
    explicit TFGroupSend(QWidget* owner = nullptr);
    ~TFGroupSend() override;

    // Opened by the customer list: a send that goes on adding reads the candidates again.
    void setFromCustomerList(bool on) { m_fromCustomerList = on; }
    // The candidate list under the directory, carrier and hours chosen.
    void loadCandidates();
    // The send list read again.
    void loadSendList();
    void BB_addClick();
    void BB_addAllClick();
    void BB_delClick();
    void BB_delAllClick();
    void BB_findClick();
    void BB_allCustomClick();
    void BB_viewClick();
    void BB_okClick();
    // The popup menu's "插入称呼" and "插入积分".
    void insertSalutation();
    void insertPoints();
    // The chosen directory (-1: all) and the ones below it.
    int chosenDirectory() const;
    QList<int> directoryFilter() const;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    bool m_fromCustomerList = false;
    // the controls, found by their object names from outside
    QComboBox* DBLTV_cat = nullptr; // the directories as a tree; first "请选择目录" (all)
    QRadioButton* RB_all = nullptr;
    QRadioButton* RB_lt = nullptr;
    QRadioButton* RB_yd = nullptr;
    QSpinBox* SE_Hour = nullptr;
    QLineEdit* E_name = nullptr;
    QPushButton* BB_find = nullptr;
    QPushButton* BB_allCustom = nullptr; // "所有未发客户"
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_listCount = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_addAll = nullptr;
    QPushButton* BB_del = nullptr;
    QPushButton* BB_delAll = nullptr;
    QPushButton* BB_view = nullptr; // "查看客户资料"
    qv::grid::GridView* DBGE_wait = nullptr;
    QLineEdit* E_recCount = nullptr;
    QComboBox* cxCB_head = nullptr;
    QCheckBox* chk_nick = nullptr;
    QPlainTextEdit* M_sms = nullptr;
    QLabel* ST_showNum = nullptr;
    QPushButton* BB_smsLib = nullptr;
    QMenu* PM_sms = nullptr;
    QLabel* L_tip1 = nullptr;
    QLabel* L_tip3 = nullptr;
    QPushButton* BB_ok = nullptr;
    QPushButton* BB_close = nullptr;

    void loadDirectories();
    void salutationChanged();
    void salutationChosen();
    void showSendCount();
    void emptyStaging();
    // Runs a change of the staging; reloads both lists, or reports the failure.
    void changeStaging(const QString& failure, const std::function<void()>& change);

    QHash<int, QList<int>> m_children; // directory -> its directories
};
