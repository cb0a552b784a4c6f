#pragma once
// The customer list's statements: the criteria of the query panel, the directory
// filter, the quick filters, the directory counts, the not-contacted and expired
// markers. Windows hand each other a CustomerFilter, never SQL text; the filter
// becomes a statement with bound parameters here.
#include "Directory.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace qv::customers {

// The boxes of the query panel, by what they hold. Empty (after trimming) means
// "not asked".
struct CustomerCriteria {
    QString phone;        // E_num: part of mobileNo or ContactTel
    QString company;      // E_customCompany
    QString address;      // E_companyAddress
    QString city;         // E_customCity
    QString customType;   // E_CustomType
    QString email;        // E_ContactEmail
    QString position;     // E_customPosition
    QString salesman;     // E_whoSale
    QString province;     // E_customProvince
    QString nodeName;     // E_nodeName: main directory or other directories by name
    QString name;         // E_name
    QString customNo;     // E_CustomNo
    QString memo;         // E_Remark
    std::optional<QDate> regFrom; // DTPicker_Begin, when ticked
    std::optional<QDate> regTo;   // DTPicker_End, when ticked
    QString qq;           // E_QQ
    QString msn;          // E_MSN
    QString sex;          // E_Sex: equal
    QString notice;       // edtCustomNotice
    QString wangwang;     // edtWangwang
    QString mobileExact;  // not a box: the whole mobileNo equals it (openers)
    QList<int> customIds; // not a box: only these customers (openers: the holders of a caller's number)

    bool isEmpty() const;
    // From named values (the field names above), as openers pass them.
    static CustomerCriteria fromMap(const QVariantMap& m);
};


// The directory tree: rows in table order (or by name when the tree is sorted so).
class DirectoryTree {
public:
    DirectoryTree() = default;
    explicit DirectoryTree(QList<Directory> rows);
    const QList<Directory>& rows() const { return m_rows; }
    // Children of a directory (0: the top level), in tree order.
    QList<int> children(int id) const;
    // The directory followed by every directory below it, depth first.
    QList<int> withDescendants(int id) const;
    QString name(int id) const { return m_names.value(id); }
    bool contains(int id) const { return m_names.contains(id); }

private:
    QList<Directory> m_rows;
    QHash<int, QString> m_names;
    QHash<int, QList<int>> m_children;
};

// Reads S_ClassType; sorted by name when byName (DIRSETUP.ini), else in table order.
DirectoryTree loadDirectories(const QSqlDatabase& db, bool byName = false);

// The quick filters of the grid menu and the bottom-bar labels.
enum class QuickFilter {
    MultiNumberAll,   // 所有客户: every customer with several numbers
    MultiNumberShown, // 列表客户: of the current list
    HasMobile,        // 只显示有手机号码客户
    HasEmail,         // 只显示有电子邮件客户
    NotContactedShown,// 只显示绿色标识客户: of the current list
    NotContactedAll,  // the green labels
    Expired,          // the blue label
};

// The query by user fields (TFSearchField) over the panel's criteria. With it the
// panel's company, position and name match anywhere, case-insensitively, and its
// "客户关注" and "淘宝旺旺" boxes are not used.
struct UserFieldCriteria {
    QStringList myFields;            // MyField1..MyField9 in order: "contains", empty: not asked
    std::optional<int> olderThan;    // 年龄大于 N: born in the year of (today - N years) or before
    std::optional<int> youngerThan;  // 小于 M: born in the year of (today - M years) or after
    QDate endFrom;                   // 服务结束日期大于等于 (invalid: not asked)
    QString homeAddress;             // 家庭地址 (StrDef1) contains
};

// The stored birthday bounds of the age boxes, by the program clock: "年龄大于" N
// gives the last second of the year of (today - N years), "小于" M the first
// second of the year of (today - M years).
QString bornUntil(int olderThan, const QDate& today);
QString bornFrom(int youngerThan, const QDate& today);

// What the list shows: criteria, a directory, or a quick filter over one of them.
struct CustomerFilter {
    CustomerCriteria criteria;
    std::optional<UserFieldCriteria> fields; // the query by user fields
    std::optional<int> directory; // a clicked directory with all below it
    std::optional<QuickFilter> quick;
    int threshold = 0; // days, for the not-contacted filters
};

// A statement with its parameters.
struct SqlText {
    QString sql;
    QVariantList params;
};

// The list's base statement: every customer with its directory name.
QString listBase();
// The conditions of a filter, each starting with " and "; empty for none.
SqlText filterConditions(const CustomerFilter& f, const DirectoryTree& tree);
// The whole statement of the list for a filter.
SqlText listStatement(const CustomerFilter& f, const DirectoryTree& tree);
// A quick filter over the current filter: for the "all" kinds the current one is dropped.
CustomerFilter withQuickFilter(const CustomerFilter& current, QuickFilter q, int threshold);

// Directory counts: own customers and the customers of the whole branch.
struct DirectoryCount {
    int own = 0;
    int total = 0;
};
// Two statements however many directories there are; other-directory lists ignored.
QHash<int, DirectoryCount> quickCounts(const QSqlDatabase& db, const DirectoryTree& tree);
// The customers a directory click lists (other-directory lists included).
int fullCount(const QSqlDatabase& db, const DirectoryTree& tree, int id);

// Not-contacted days threshold (S_ComSetup.userDefField1; 0 when not a whole number).
int readThreshold(const QSqlDatabase& db);
void writeThreshold(const QSqlDatabase& db, int days);
int notContactedCount(const QSqlDatabase& db, int threshold);
int expiredCount(const QSqlDatabase& db);

// Row markers, by the program clock.
bool isNotContacted(const QVariant& alarmDate, int threshold, const QDateTime& now);
bool isExpired(const QVariant& endDate, const QDateTime& now);
bool isCalledToday(const QVariant& lastTraceDate, const QDate& today);
// Names of the directories of an other-directory list, joined with "/".
QString otherDirectoryNames(const QString& myDbField3, const DirectoryTree& tree);
// The other-directory item of a directory ("\"7\",").
QString otherDirectoryItem(int id);

// Logs a call of the screen pop for the chosen customer (s_telRecord).
void logIncomingCall(const QSqlDatabase& db, int customId, const QString& number, const QString& direction,
                     const QDateTime& at);

// Queues customers for envelope printing (s_PrintCoverTemp), in one transaction.
void queueEnvelopes(const QSqlDatabase& db, const QList<int>& customIds);

// The row of S_MyField: a user field's caption and whether it shows.
struct UserFieldCaption {
    QString field;
    QString caption;
    bool show = true;
};
QList<UserFieldCaption> userFieldCaptions(const QSqlDatabase& db);

} // namespace qv::customers
