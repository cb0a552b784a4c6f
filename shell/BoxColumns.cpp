#include "BoxColumns.h"
#include "Db.h"
#include "PasteGuard.h"
#include "ProgramDb.h"
#include "Statement.h"
#include "TextBox.h"

#include <QComboBox>
#include <exception>
#include <QLineEdit>
#include <QSqlQuery>
#include <QVariant>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace qv::ui {

namespace {
const db::Statement kDeclaredLength{"boxes.declaredLength",
                                    u"select MaxLength from qv_ColumnSize where TableName = ? and ColumnName = ?"};
} // namespace

int declaredLength(const QString& table, const QString& column)
{
    const QSqlDatabase db = programDb();
    if (!db.isValid() || !db.isOpen())
        return 0;
    try {
        return db::scalar(db, kDeclaredLength, {table, column}).toInt();
    } catch (const std::exception&) {
        return 0; // not readable now (another counter writing): the save still holds the column to it
    }
}

void bindColumn(QWidget* box, const QString& table, const QString& column, const QString& caption, int length)
{
    if (!box)
        return;
    box->setProperty("qvTable", table);
    box->setProperty("qvColumn", column);
    box->setProperty("qvCaption", caption);
    const int limit = length > 0 ? length : declaredLength(table, column);
    if (auto* memo = dynamic_cast<TextBox*>(box))
        memo->setMaxLength(limit);
    else if (auto* line = qobject_cast<QLineEdit*>(box))
        setLineBoxLimit(line, limit);
    else if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
        setLineBoxLimit(combo->lineEdit(), limit);
}

} // namespace qv::ui
