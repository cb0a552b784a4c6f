/*
 * Limits what a user can type into a box to the length of the database column behind it, and tags
 * the box with table, column and caption as dynamic properties. bindColumn does this for one
 * widget, asking declaredLength when the caller gives no length. bindItemEditors covers views,
 * whose editors exist only while open, through a delegate that calls bindColumn on each editor it
 * creates.
 */
#include "BoxColumns.h"
#include "Db.h"
#include "PasteGuard.h"
#include "ProgramDb.h"
#include "Statement.h"
#include "TextBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyledItemDelegate>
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
    // Tested before the query, so a box built without an open database just gets 0.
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
    // A caller's length wins and saves the query: 50 is used as it is, while 0 looks the column
    // up.
    const int limit = length > 0 ? length : declaredLength(table, column);
    // The box's type decides how the limit is set. A combo box that is not editable has no line
    // edit and keeps only the properties.
    if (auto* memo = dynamic_cast<TextBox*>(box))
        memo->setMaxLength(limit);
    else if (auto* line = qobject_cast<QLineEdit*>(box))
        setLineBoxLimit(line, limit);
    else if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
        setLineBoxLimit(combo->lineEdit(), limit);
}

namespace {
// Binds each editor it opens to the view's column.
class BoundItemEditors : public QStyledItemDelegate {
public:
    BoundItemEditors(QAbstractItemView* view, const QString& table, const QString& column, const QString& caption)
        : QStyledItemDelegate(view), m_table(table), m_column(column), m_caption(caption)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* box = QStyledItemDelegate::createEditor(parent, option, index);
        // The length is looked up at each opening, so a failed read affects that one editor only.
        // bindColumn accepts a null box.
        bindColumn(box, m_table, m_column, m_caption);
        return box;
    }

private:
    QString m_table;
    QString m_column;
    QString m_caption;
};
} // namespace

void bindItemEditors(QAbstractItemView* view, const QString& table, const QString& column, const QString& caption)
{
    if (!view)
        return;
    view->setProperty("qvTable", table);
    view->setProperty("qvColumn", column);
    view->setProperty("qvCaption", caption);
    // setItemDelegate takes no ownership; the view owns the delegate as its QObject parent.
    view->setItemDelegate(new BoundItemEditors(view, table, column, caption));
}

} // namespace qv::ui
