#pragma once
// The dialogs that file a customer into a directory after a call. Each is run modally by
// its opener (qv::ui::Modal), read and freed by it.
//
//   TFDialChangeNode  "请选择目标目录": one directory of the tree; accepted only after a
//                     valid choice, the opener then reads nodeId()/nodeName().
//   TFDialNodeSetup   "拨号完成自动转入目录设置": the batch dialer's two to six filing
//                     directories and the chooser's seconds, saved in AUTODIALSETUP1.ini.
//   TFSelectMoveNode  "请选择要转移到的目录": after a batch-dialed call, one click picks the
//                     directory; without one it closes by itself after the count-down and
//                     chosenIndex() is -1 (the first directory applies).
#include "FilingRules.h"

#include <QDialog>
#include <QSqlDatabase>

#include <functional>
#include <optional>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class TFDialChangeNode : public QDialog {
    Q_OBJECT
public:
    explicit TFDialChangeNode(const QSqlDatabase& db, QWidget* parent = nullptr);
    void setNodeID(const QString& ANodeID);
    QString nodeId() const;
    QString nodeName() const;
    int returnCode() const { return m_returnCode; }

public slots:
    void BB_okClick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void loadTree();
    void currentChanged(QTreeWidgetItem* item);

    QSqlDatabase m_db;
    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_id = nullptr;
    int m_returnCode = 2;
};

class TFDialNodeSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFDialNodeSetup(const QSqlDatabase& db, QWidget* parent = nullptr);
    QList<qv::tel::FilingNode> nodes() const { return m_nodes; }
    bool changed() const { return m_changed; }
    // How a directory is picked for "添加自动转入的目录"; the default runs TFDialChangeNode.
    void setPicker(std::function<std::optional<qv::tel::FilingNode>()> picker) { m_picker = std::move(picker); }

public slots:
    void BB_addClick();
    void N_deleteClick();
    void BB_saveClick();
    void BB_closeClick();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void showRows();
    void addRow(const qv::tel::FilingNode& node);

    QSqlDatabase m_db;
    QTableWidget* m_list = nullptr;
    QSpinBox* m_delay = nullptr;
    QAction* m_delete = nullptr;
    QList<qv::tel::FilingNode> m_nodes;
    QStringList m_positions; // the list's "序号" texts, kept when a row above is deleted
    std::function<std::optional<qv::tel::FilingNode>()> m_picker;
    bool m_changed = false;
    bool m_closing = false;
};

class TFSelectMoveNode : public QDialog {
    Q_OBJECT
public:
    explicit TFSelectMoveNode(QWidget* parent = nullptr);
    void SetDelay(int ASec);
    void setEntries(const QStringList& names);
    int chosenIndex() const { return m_chosen; }
    int seconds() const { return m_seconds; }
    QTimer* timer() const { return m_timer; } // tests fire it through TimerTimer()

public slots:
    void TimerTimer();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QGroupBox* m_group = nullptr;
    QButtonGroup* m_buttons = nullptr;
    QLabel* m_countText = nullptr;
    QTimer* m_timer = nullptr;
    int m_seconds = 6;
    int m_chosen = -1;
};
