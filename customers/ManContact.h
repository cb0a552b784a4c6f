#pragma once
// The directory window "管理目录": edits the customer directory tree, the default
// directory for new customers (nodeid.ini), the tree sort setting (DIRSETUP.ini)
// and the rules of automatic re-filing (S_AUTOCLASSSETUP). Shown modally; frees
// itself on close; its result is Accepted when the tree was changed while it was
// open. The rules live in DirectoryRules.h.
#include "DirectoryRules.h"

#include <QDialog>
#include <memory>
#include <optional>

class QTreeWidgetItem;

class TFManContact : public QDialog {
    Q_OBJECT
public:
    explicit TFManContact(QWidget* parent = nullptr);
    ~TFManContact() override;

    // ---- the commands (buttons and menus) ----
    void BB_addSameClick();
    void BB_addChildClick();
    void BB_modifyClick();
    void BB_deleteClick();
    void N_setDefaultClick();
    void N_cancelDefaultClick();
    void N_setAutoClick();
    void N_ruleModifyClick();
    void N_ruleDeleteClick();
    void CB_sortByNameClick(bool byName);

    // Whether the tree was changed while open (the result the window will give).
    bool treeChanged() const { return m_changed; }
    const QList<qv::customers::RefilingRule>& rules() const { return m_rules; }


public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // the controls (DBTreeView1, E_curNode, BB_addSame, BB_addChild, BB_modify,
    // BB_delete, BB_exit, E_defaultNode, CB_sortByName, LB_rule, DBG_rule and the
    // menus PM_tree, PM_rule), found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;

    QString folder() const;
    void reloadTree(std::optional<int> select);
    // The default directory's name into its box; treeJustRead takes it from the
    // tree the window has just read instead of asking the database again.
    void readDefault(bool treeJustRead);
    void reloadRules();
    void setRulesVisible(bool on);
    void currentChanged();
    void itemRenamed(QTreeWidgetItem* item);
    void directoryDropped(int id, int targetId);
    std::optional<int> currentRuleIndex() const;
    void addNode(std::optional<int> parent, const QString& name);

    bool m_changed = false;      // the modal result: Accepted once the tree changed
    bool m_rulesChanged = false;
    bool m_rulesShown = false; // the automatic filing rules' list is offered (setRulesVisible)
    bool m_loading = false;
    QList<qv::customers::RefilingRule> m_rules;
};
