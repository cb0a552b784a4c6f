#pragma once
// TFSelectDB "切换数据库": picks and tests the database file the program switches to,
// keeps the history of chosen files (ListDB.ini) and the start-up marker
// (ChangDBFlag.ini). The rules are in DbSwitch.h; the switch itself is the main
// window's.
#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;

class TFSelectDB : public QDialog {
    Q_OBJECT
public:
    explicit TFSelectDB(QWidget* parent = nullptr);

    // The tested file handed on by 确定(&O) (the main window's setChangedDB).
    QString chosenFile() const { return m_chosen; }
    // True when the history differs from ListDB.ini.
    bool historyChanged() const { return m_historyChanged; }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtFileName = nullptr;
    QPushButton* btnBrowse = nullptr;
    QListWidget* lstHis = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N_Delete = nullptr;
    QCheckBox* chkAutoShow = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Cancel = nullptr;

public slots:
    void BB_OKClick();
    void btnBrowseClick();
    void N_DeleteClick();

private:
    void chkAutoShowClick(bool on);
    void updateDelete();

    QString m_chosen;
    bool m_historyChanged = false;
};

namespace qv {
// The database switch's dialog "切换数据库", modal: the tested file chosen on
// 确定(&O), empty after 取消(&C). Only the main window opens it.
struct OpenSelectDB {
    static constexpr const char* window = "TFSelectDB";
    using Result = QString;
};
} // namespace qv

namespace qv::dbswitch {
// The typed opener of TFSelectDB (qv::OpenSelectDB).
void registerSelectDBOpener();
} // namespace qv::dbswitch
