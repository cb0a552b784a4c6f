#pragma once
// The customer maintenance window "客户资料维护": the directory tree (edited in
// place from its menu), the customer grid with the duplicate (red) and
// not-contacted (green) markers, and the maintenance actions: add, edit, delete,
// move, single SMS, the carrier and area fills, the batch windows, import, export
// and the duplicate finder (TFViewRepeat). A twin of the customer list
// (TFSearchPerson) sharing its grid pieces (CustomerGrid.h); its rules are in
// CustomerMaintenance.h. Opened modally by the typed opening
// qv::OpenCustomerMaintenance; frees itself on close.
#include "CustomerQuery.h"
#include "GridKit.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

#include <memory>

class QTreeWidgetItem;
namespace qv {
class ChangeWatch;
struct ChangeBatch;
} // namespace qv

class TFManPerson : public QDialog {
    Q_OBJECT
public:
    explicit TFManPerson(QWidget* owner = nullptr);
    ~TFManPerson() override;

    // The directory clicked last in this window (-1: none), kept for the run.
    static int selectedNodeId();
    static void resetSelectedNode();

    // ---- the commands (buttons and menus) ----
    void treeClicked(QTreeWidgetItem* item);
    void addClick();
    void editClick();
    void deleteClick();
    void moveClick();
    void smsClick();
    void carrierFillClick();
    void areaFillClick();
    void batchEditClick();
    void batchBirthClick();
    void repeatClick();
    void importClick();
    void exportClick();
    void manageDirClick();
    void showHideColumns();
    void notContactedClick();
    void daysChanged();
    // tree menu
    void addSameClick();
    void addChildClick();
    void renameNodeClick();
    void deleteNodeClick();

    // Exports the listed customers; slow: every column, hidden ones included, with
    // the stored texts. The columns L14 refuses are never written. False when
    // cancelled or failed (reported).
    bool exportTo(const QString& path, bool slow);

    qv::grid::GridView* grid() const;
    qv::grid::SqlPageModel* model() const;
    const qv::customers::CustomerFilter& shownFilter() const { return m_loaded; }
    const QSet<int>& duplicateIds() const { return m_repeat; }
    int threshold() const { return m_threshold; }
    // Field names of the columns the user may not see or export.
    QStringList forbiddenFields() const;
    // Moves to the customer and selects it; nothing when it is not listed.
    void locate(int customId);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    void buildUi();
    void buildTree();
    void loadList(const qv::customers::CustomerFilter& f);
    // The list again after change notices, the current customer kept.
    void othersSaved(const qv::ChangeBatch& b);
    void loadDuplicates();
    void recountLabel();
    void applyDefaultSort();
    void updateMenu();
    QList<int> chosenIds();
    qv::grid::RowStyle rowStyle(const qv::grid::Row& r) const;
    std::optional<int> currentTreeId() const;

    qv::customers::DirectoryTree m_tree;
    qv::customers::CustomerFilter m_loaded;
    bool m_hasLoaded = false;
    QSet<int> m_repeat;
    int m_threshold = 0;
    bool m_layoutChanged = false;
    bool m_closing = false;
    qv::ChangeWatch* m_changes = nullptr;

    struct Controls;
    std::unique_ptr<Controls> d;
};
