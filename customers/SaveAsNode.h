#pragma once
// The move dialog "请选择要移入的目录": the customer lists, the duplicate finder and
// the customer sale statistics ask it for the directory their chosen customers go
// to. Opened by the typed opening qv::OpenMoveToDirectory, whose result is the
// confirmed ClassId; a customer list that owns it also gets it through
// TFSearchPerson::setGMoveNodeID. The caller moves its customers itself
// (DirectoryRules.h moveCustomers). Shown modally; frees itself on close.
#include <QDialog>

#include <memory>
#include <optional>

class TFSaveAsNode : public QDialog {
    Q_OBJECT
public:
    explicit TFSaveAsNode(QWidget* owner = nullptr);
    ~TFSaveAsNode() override;

    // "移入": asks, then closes with the current directory as the choice.
    void BB_moveClick();
    // The directory confirmed by "移入"; none when closed otherwise.
    std::optional<int> chosen() const { return m_chosen; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    // the controls (DBTreeView1, E_nodeName, E_classId, BB_move, BB_exit), found
    // by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;
    void currentChanged();
    std::optional<int> m_chosen;
};
