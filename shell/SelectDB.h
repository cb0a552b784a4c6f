#pragma once
// TFSelectDB "切换数据库": picks and tests the database file the program switches to,
// keeps the history of chosen files (ListDB.ini) and the start-up marker
// (ChangDBFlag.ini). The rules are in DbSwitch.h; the switch itself is the main
// window's.
#include <QDialog>
#include <QString>

#include <memory>

class TFSelectDB : public QDialog {
    Q_OBJECT
public:
    explicit TFSelectDB(QWidget* parent = nullptr);
    ~TFSelectDB() override;

    // The tested file handed on by 确定(&O) (the main window's setChangedDB).
    QString chosenFile() const { return m_chosen; }
    // True when the history differs from ListDB.ini.
    bool historyChanged() const { return m_historyChanged; }

public slots:
    void BB_OKClick();
    void btnBrowseClick();
    void N_DeleteClick();

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;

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
