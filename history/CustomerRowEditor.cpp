/*
 * Gives editors of a customer's single row a common base window and a common way to report a save.
 * openRow reads the stored row into m_loaded and FHistoryId and passes its customer on to
 * setCustomId, which fills the box made by makeCustomerBox. runWindowSave turns an exception from
 * the passed function into a message and a false result. reject takes the dialog's result from
 * FSaved, which is left to the derived windows to set.
 */
#include "CustomerRowEditor.h"

#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace qv::history {

bool runWindowSave(QWidget* window, const QSqlDatabase& db, const QString& failSentence,
                   const std::function<void()>& save)
{
    try {
        // Thrown inside the try, so a closed database is reported like any other failed save and
        // save() is not called.
        if (!db.isOpen())
            throw db::DbError(u"数据库没有打开。"_s, db::DbError::Kind::Connection);
        save();
    } catch (const std::exception& e) {
        qCWarning(lcHistory) << failSentence << errorText(e);
        reportError(lcHistory, window, failSentence, u"保存出错。"_s);
        return false;
    }
    hintInfo(u"保存完成！"_s, window);
    return true;
}

} // namespace qv::history

TCustomerRowEditor::TCustomerRowEditor(QWidget* parent, const char* objectName, const QString& caption)
    : QDialog(parent)
{
    setObjectName(QLatin1StringView(objectName));
    setWindowTitle(caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    m_db = qv::programDb();
}

QLineEdit* TCustomerRowEditor::makeCustomerBox()
{
    m_customerBox = qv::ui::make<QLineEdit>(this, "DBCB_customId");
    m_customerBox->setReadOnly(true);
    return m_customerBox;
}

void TCustomerRowEditor::setCustomId(int aCustomId)
{
    FCustomId = aCustomId;
    qv::history::CustomerLine c;
    try {
        if (m_db.isOpen())
            c = qv::history::loadCustomerLine(m_db, FCustomId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取客户资料。"_s, e);
    }
    // The box exists only after makeCustomerBox. After a failed read c is empty, so the name is
    // cleared rather than left from the previous customer.
    if (m_customerBox)
        m_customerBox->setText(c.customName);
}

std::optional<qv::history::ContactRecord> TCustomerRowEditor::openRow(qint64 aCHistoryID,
                                                                     const QString& failSentence)
{
    std::optional<qv::history::ContactRecord> r;
    try {
        r = qv::history::loadContactRecord(m_db, aCHistoryID);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, failSentence, e);
        return std::nullopt;
    }
    // A missing row leaves m_loaded, FHistoryId and the customer as they were.
    if (r) {
        m_loaded = *r;
        FHistoryId = r->CHistoryID;
        setCustomId(r->CustomId);
    }
    return r;
}

// closing asks nothing about unsaved changes
void TCustomerRowEditor::reject() { QDialog::done(FSaved ? QDialog::Accepted : QDialog::Rejected); }
