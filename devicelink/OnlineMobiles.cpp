/*
 * Holds the list of online phones in memory and serves it to Qt views as a flat, read-only table.
 * Rows are found by a linear search for the phone's name, cut to the stored length. Changes are
 * announced through the model signals while the lock is held; views that read back on the same
 * thread during a signal get through because the lock is recursive.
 */
#include "OnlineMobiles.h"

TOnlineMobileTable::TOnlineMobileTable(QObject* parent) : QAbstractTableModel(parent)
{
    setObjectName(QStringLiteral("kMT_OnlineMobile"));
}

int TOnlineMobileTable::rowCount(const QModelIndex& parent) const
{
    // A flat table has no children, so a valid parent has no rows.
    if (parent.isValid())
        return 0;
    std::lock_guard l(m_lock);
    return static_cast<int>(m_rows.size());
}

int TOnlineMobileTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount_; }

QVariant TOnlineMobileTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    std::lock_guard l(m_lock);
    // An index taken before a removal may point past the end by now.
    if (index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (index.column()) {
    case ColIp: return r.MOBILEIP;
    case ColEquip: return r.MOBILEEQUIP;
    case ColSelected: return r.ISSELECTED;
    case ColCanSend: return r.ISCANSEND;
    default: return {};
    }
}

QVariant TOnlineMobileTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColIp: return QStringLiteral("MOBILEIP");
    case ColEquip: return QStringLiteral("MOBILEEQUIP");
    case ColSelected: return QStringLiteral("ISSELECTED");
    case ColCanSend: return QStringLiteral("ISCANSEND");
    default: return {};
    }
}

QList<TOnlineMobileTable::Row> TOnlineMobileTable::snapshot() const
{
    std::lock_guard l(m_lock);
    return m_rows;
}

QStringList TOnlineMobileTable::names() const
{
    std::lock_guard l(m_lock);
    QStringList out;
    for (const Row& r : m_rows)
        out << r.MOBILEEQUIP;
    return out;
}

int TOnlineMobileTable::count() const
{
    std::lock_guard l(m_lock);
    return static_cast<int>(m_rows.size());
}

int TOnlineMobileTable::indexOf(const QString& equip) const
{
    // The key is cut as stored names are: a name of 250 characters is stored with 200 and still
    // found by its full form. Upper and lower case differ.
    const QString key = equip.left(kEquipLength);
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).MOBILEEQUIP == key)
            return i;
    return -1;
}

std::optional<QString> TOnlineMobileTable::ipOf(const QString& equip) const
{
    std::lock_guard l(m_lock);
    const int i = indexOf(equip);
    if (i < 0)
        return std::nullopt;
    // An empty address is still a value; only an unknown name gives nullopt.
    return m_rows.at(i).MOBILEIP;
}

bool TOnlineMobileTable::hasIp(const QString& ip) const
{
    std::lock_guard l(m_lock);
    for (const Row& r : m_rows)
        if (r.MOBILEIP == ip)
            return true;
    return false;
}

void TOnlineMobileTable::addOrUpdate(const QString& ip, const QString& equip)
{
    const QString ipField = ip.left(kIpLength);
    const QString equipField = equip.left(kEquipLength);
    std::lock_guard l(m_lock);
    const int i = indexOf(equipField);
    if (i >= 0) {
        m_rows[i].MOBILEIP = ipField;
        // Only the address cell changed, so views repaint just that one.
        emit dataChanged(index(i, ColIp), index(i, ColIp));
        return;
    }
    const int n = static_cast<int>(m_rows.size());
    // The new row goes to the end: with 3 rows present, first and last are both 3. Views must hear
    // of it before the list grows.
    beginInsertRows({}, n, n);
    m_rows.append(Row{ipField, equipField});
    endInsertRows();
}

bool TOnlineMobileTable::remove(const QString& equip)
{
    std::lock_guard l(m_lock);
    const int i = indexOf(equip);
    if (i < 0)
        return false;
    beginRemoveRows({}, i, i);
    m_rows.removeAt(i);
    endRemoveRows();
    return true;
}

void TOnlineMobileTable::clearAll()
{
    std::lock_guard l(m_lock);
    // An empty table sends no reset, which would cost views their selection and scroll position
    // for nothing.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}
