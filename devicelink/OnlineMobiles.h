#pragma once
// The phones online over the WLAN (kMT_OnlineMobile): one row a phone, keyed by the
// phone's name. A table model for the windows that list the phones, guarded by its
// own lock: changes come on the UI thread; readers on other threads use the locked
// copies (snapshot, names, ipOf) or hold lock() for the whole of their access.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

class TOnlineMobileTable : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QString MOBILEIP;
        QString MOBILEEQUIP;
        bool ISSELECTED = false; // kept for the layout of the table; nothing sets it
        bool ISCANSEND = false;  // likewise
    };
    enum Column { ColIp, ColEquip, ColSelected, ColCanSend, ColumnCount_ };
    // declared lengths; longer values are cut as the table stores them
    static constexpr int kIpLength = 20;
    static constexpr int kEquipLength = 200;

    explicit TOnlineMobileTable(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The table's lock, for a reader that needs several reads at once. Recursive:
    // the members below take it again.
    std::recursive_mutex& lock() const { return m_lock; }

    QList<Row> snapshot() const;
    QStringList names() const; // in list order
    int count() const;
    std::optional<QString> ipOf(const QString& equip) const;
    bool hasIp(const QString& ip) const;

    // Updates the IP of the row of that name, or appends a row.
    void addOrUpdate(const QString& ip, const QString& equip);
    // Deletes the row of that name; false when there is none.
    bool remove(const QString& equip);
    void clearAll();

private:
    int indexOf(const QString& equip) const; // under the lock; the name cut to its length
    mutable std::recursive_mutex m_lock;
    QList<Row> m_rows;
};
