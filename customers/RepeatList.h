#pragma once
// The duplicate list "重复客户列表": the customers a duplicate look-up found (DuplicateCheck.h).
// The editor, after a look-up returned ids:
//   auto* l = new TFRepeatList(db, nullptr);       // deletes itself on close
//   connect(l, &TFRepeatList::customerSaved, editor, [editor]{ editor->FCloseResult = mrOk; });
//   l->setCustomIds(ids); l->exec();
#include <QDialog>
#include <QList>
#include <QSqlDatabase>

class QSqlQueryModel;
namespace qv {
class ChangeWatch;
}
class QTableView;

class TFRepeatList : public QDialog {
    Q_OBJECT
public:
    explicit TFRepeatList(const QSqlDatabase& db, QWidget* parent = nullptr);
    // The customers shown (in place of a statement text: the look-ups bind every typed value).
    void setCustomIds(const QList<int>& ids);
    int rowCount() const;
    int customIdAt(int row) const;

signals:
    // A customer opened from the list was saved: the editor that opened the list counts as changed.
    void customerSaved();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void reload(int keepCustomId);
    void openRow(int row);

    QSqlDatabase m_db;
    QList<int> m_ids;
    QSqlQueryModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    qv::ChangeWatch* m_watch = nullptr; // the rows follow the customers' notices
    bool m_noticed = false;
};
