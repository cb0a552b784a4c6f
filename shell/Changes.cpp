#include "Changes.h"

#include "Report.h"
#include "SchemaDef.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

void send(const QList<db::PendingChange>& list)
{
    ChangeNotifier& n = changes();
    for (const db::PendingChange& c : list) {
        try {
            emit n.changed(static_cast<Entity>(c.entity), c.ids, static_cast<ChangeKind>(c.kind));
        } catch (const std::exception& e) {
            // the save is stored; a receiver that failed must not make it look failed
            qCWarning(lcShell) << "a change notice could not be handled:" << e.what();
        }
    }
}

const QString kSaleOfNo = QStringLiteral("select SaleMasterID from S_SaleMaster where SaleNo = ?");
const QString kBillOfNo = QStringLiteral("select BuyMasterID from S_BuyMaster where BuyNo = ?");

} // namespace

QHash<QString, db::TableNotice> tableNotices()
{
    const auto of = [](Entity e, const char* column) {
        return db::TableNotice{static_cast<int>(e), QString::fromLatin1(column), {}, false};
    };
    const auto partOf = [](Entity e, const char* column, const QString& lookup = {}) {
        return db::TableNotice{static_cast<int>(e), QString::fromLatin1(column), lookup, true};
    };
    const db::TableNotice none{};
    QHash<QString, db::TableNotice> m{
        // customers
        {u"S_CustomInfo"_s, of(Entity::Customer, "CustomId")},
        {u"S_ClassType"_s, of(Entity::Directory, "ClassId")},
        {u"s_CustomType"_s, of(Entity::CustomerType, "TypeId")},
        {u"S_MyField"_s, none},          // field labels, read at opening
        {u"S_AUTOCLASSSETUP"_s, none},   // re-filing settings
        {u"s_PrintCoverTemp"_s, of(Entity::Envelope, "PrintCoverTempID")}, // the envelope queue of customers
        {u"S_GroupEmailTemp"_s, none},   // never written
        // finance
        {u"S_MONEYLOG2"_s, partOf(Entity::Customer, "CUSTOMID")}, // a customer's money log
        {u"S_PayoutType"_s, of(Entity::Payout, "PayoutTypeId")},
        {u"S_PayoutList"_s, of(Entity::Payout, "PayoutListID")},
        {u"S_IncomeList"_s, of(Entity::Income, "IncomeListId")},
        {u"S_TempMonth"_s, none},        // scratch months of a statistics query
        {u"S_MoneyLog"_s, none},         // old money log, never written
        // goods
        {u"S_GoodsLib"_s, of(Entity::Goods, "GoodsLibId")},
        {u"S_GoodsType"_s, of(Entity::Goods, "GoodsTypeId")},
        {u"S_GoodsProvider"_s, of(Entity::Provider, "GProviderID")},
        {u"S_GOODSSPLITSETUP"_s, partOf(Entity::Goods, "BIGGOODSID")},
        {u"S_BuyMaster"_s, of(Entity::BuyBill, "BuyMasterID")},
        {u"S_BuySlave"_s, partOf(Entity::BuyBill, "BuyNo", kBillOfNo)},
        {u"S_BUYPAYLIST"_s, partOf(Entity::BuyBill, "BUYNO", kBillOfNo)},
        // history
        {u"S_CustomHistory"_s, of(Entity::ContactRecord, "CHistoryID")},
        {u"Events"_s, of(Entity::Reminder, "RecordID")},
        {u"Resources"_s, none},          // the calendar's one resource
        {u"RecordIDS"_s, none},          // the last numbers issued
        {u"S_NotesType"_s, of(Entity::Notebook, "NotesTypeId")},
        {u"S_NotesDes"_s, of(Entity::Notebook, "NotesDesId")},
        // messages
        {u"Ready_sms"_s, of(Entity::Outbox, "readySmsId")},
        {u"Temp_Ready_sms"_s, none},     // scratch recipients of a group send
        {u"receive_Sms"_s, of(Entity::ReceivedSms, "sms_id")},
        {u"s_smslog"_s, of(Entity::SentSms, "SmsLogID")},
        {u"S_SmsClass"_s, of(Entity::SmsTemplate, "ClassId")},
        {u"S_Sms"_s, of(Entity::SmsTemplate, "SmsID")},
        {u"S_MobilePB"_s, none},         // scratch copy of a phone book
        {u"S_ChatType"_s, of(Entity::ChatPhrase, "ClassId")},
        {u"s_ChatInfo"_s, partOf(Entity::ChatPhrase, "nodeId")}, // a folder's phrase
        {u"s_ChatSetup"_s, none},        // display settings
        {u"s_telRecord"_s, of(Entity::Call, "TelRecordID")},
        // sales
        {u"S_SaleMaster"_s, of(Entity::Sale, "SaleMasterID")},
        {u"S_SaleSlave"_s, partOf(Entity::Sale, "SaleNo", kSaleOfNo)},
        {u"S_RECIEVELIST"_s, partOf(Entity::Sale, "SaleNo", kSaleOfNo)},
        {u"S_CustomSale"_s, none},       // old sales, read by the upgrade only
        // system
        {u"s_DBInfo"_s, none},
        {u"S_CompanyName"_s, none},
        {u"S_ComSetup"_s, none},
        {u"S_EMailSetup"_s, none},
        {u"S_User"_s, of(Entity::User, "User_Id")},
        {u"S_LoginToken"_s, partOf(Entity::User, "User_Id")},
    };
    m.insert(schema::lengthTableName(), none); // the declared text lengths
    // the rows a statistic keeps on its connection while it is shown
    for (const char* kept : {"StatGoodsSaleRows", "StatAreaProvinceRows", "StatAreaCityRows"})
        m.insert(QString::fromLatin1(kept), none);
    // the substring indexes: the FTS5 table, its own tables and the changed keys
    for (const schema::SubstringIndex& i : schema::programSchema().substringIndexes)
        for (const char* suffix : {"", "_pending", "_data", "_idx", "_content", "_docsize", "_config"})
            m.insert(i.name + QLatin1String(suffix), none);
    return m;
}

ChangeNotifier& changes()
{
    static ChangeNotifier* n = [] {
        auto* made = new ChangeNotifier; // lives as long as the program
        if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        db::setChangeSink(&send);
        db::setTableNotices(tableNotices());
        return made;
    }();
    return *n;
}

void recordChange(const QSqlDatabase& db, Entity entity, const QList<qint64>& ids, ChangeKind kind)
{
    changes(); // the commit hook is in place before the first notice
    db::recordChange(db, db::PendingChange{static_cast<int>(entity), ids, static_cast<int>(kind)});
}

ChangeWatch::ChangeWatch(QObject* owner, std::initializer_list<Entity> entities, Refresh refresh)
    : QObject(owner), m_entities(entities), m_refresh(std::move(refresh))
{
    connect(&changes(), &ChangeNotifier::changed, this, &ChangeWatch::take);
}

void ChangeWatch::take(qv::Entity entity, const QList<qint64>& ids, qv::ChangeKind kind)
{
    if (!m_entities.contains(entity))
        return;
    QSet<qint64>& set = m_batch.ids[entity];
    for (qint64 id : ids)
        set.insert(id);
    m_batch.last.insert(entity, kind);
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, &ChangeWatch::flush, Qt::QueuedConnection);
}

void ChangeWatch::flush()
{
    // notices that come while a refresh runs (inside the event loop of a box it shows)
    // gather and go out once it has returned: never a refresh inside another
    if (!m_queued || m_refreshing)
        return;
    m_queued = false;
    const ChangeBatch batch = std::exchange(m_batch, ChangeBatch{});
    if (!m_refresh)
        return;
    const QPointer<ChangeWatch> self(this);
    const Refresh refresh = m_refresh; // outlives the watch should its window go meanwhile
    m_refreshing = true;
    refresh(batch);
    if (!self)
        return; // its window went away meanwhile
    m_refreshing = false;
    if (m_queued)
        QMetaObject::invokeMethod(this, &ChangeWatch::flush, Qt::QueuedConnection);
}

} // namespace qv
