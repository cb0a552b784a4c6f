#pragma once
// What the editors of a customer's special reminders and memos share: the
// customer shown by name, the row opened by its id, the save reported with the
// window's sentence, and closing without a question (Accepted once a save
// succeeded in the window).
#include "ContactRecords.h"

#include <QDialog>
#include <QSqlDatabase>

#include <functional>
#include <optional>

class QLineEdit;

namespace qv::history {

// Runs a save of a history window: "保存完成！" when it went through, else the error
// box with `failSentence` and "保存出错。" (the cause goes to the log). True when stored.
bool runWindowSave(QWidget* window, const QSqlDatabase& db, const QString& failSentence,
                   const std::function<void()>& save);

} // namespace qv::history

class TCustomerRowEditor : public QDialog {
    Q_OBJECT
public:
    void setCustomId(int aCustomId);
    int customId() const { return FCustomId; }
    bool saved() const { return FSaved; }

public slots:
    void reject() override;

protected:
    TCustomerRowEditor(QWidget* parent, const char* objectName, const QString& caption);
    // The read-only name box DBCB_customId.
    QLineEdit* makeCustomerBox();
    // The stored row with that id (its customer set), none when missing or unreadable.
    std::optional<qv::history::ContactRecord> openRow(qint64 aCHistoryID, const QString& failSentence);

    QSqlDatabase m_db;
    int FCustomId = -1;
    qint64 FHistoryId = 0;
    // the row as loaded or last saved: a save starts from it, so the columns the
    // window does not show keep what they hold and only what was changed is written
    qv::history::ContactRecord m_loaded;
    bool FSaved = false;
    QLineEdit* m_customerBox = nullptr;
};
