#include "ParadoxTable.h"

#include "LazyLibrary.h"

#include "CodePage.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cmath>
#include <mutex>
extern "C" { // the library's header declares plain C functions
#include <paradox.h>
}

namespace qv {

int ParadoxTable::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// Paradox counts days from 1 January of the year 1 (day 1).
constexpr long kParadoxDayToJulian = 1721425;

void remember(pxdoc_t*, int, const char* msg, void* data)
{
    if (auto* last = static_cast<QString*>(data); last && msg)
        *last = QString::fromLocal8Bit(msg).trimmed();
}

QString dateText(long days, double msecsOfDay)
{
    const QDate d = QDate::fromJulianDay(days + kParadoxDayToJulian);
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(std::llround(msecsOfDay)) % 86400000);
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
}

QVariant valueOf(const pxval_t* v)
{
    if (!v || v->isnull)
        return {};
    switch (v->type) {
    case pxfAlpha:
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
        return v->value.str.val ? fromCodePage(QByteArray(v->value.str.val, v->value.str.len)).section(QChar(0), 0, 0)
                                : QVariant();
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
        return QVariant(qlonglong(v->value.lval));
    case pxfLogical:
        return QVariant(qlonglong(v->value.lval ? 1 : 0));
    case pxfNumber:
    case pxfCurrency:
        return QVariant(v->value.dval);
    case pxfDate:
        // day 0 is a blank date
        return v->value.lval > 0 ? QVariant(dateText(v->value.lval, 0)) : QVariant();
    case pxfTime:
        return QStringLiteral("1899-12-30 ") + QTime::fromMSecsSinceStartOfDay(int(v->value.lval % 86400000))
                                                   .toString(QStringLiteral("HH:mm:ss"));
    case pxfTimestamp: {
        // milliseconds since the start of day 1
        const double ms = v->value.dval;
        if (!(ms > 0))
            return {}; // blank
        const long days = long(std::floor(ms / 86400000.0));
        return dateText(days, ms - double(days) * 86400000.0);
    }
    default:
        return {}; // pictures, OLE, BCD and bytes have no place in the calendar store
    }
}

bool hasText(int type)
{
    return type == pxfAlpha || type == pxfMemoBLOb || type == pxfFmtMemoBLOb || type == pxfBLOb || type == pxfOLE ||
           type == pxfGraphic || type == pxfBCD || type == pxfBytes;
}

// pxlib, opened at the first read of a Paradox table (the upgrade of an old
// calendar store): the program's start does not load it
struct PxApi {
    decltype(&::PX_boot) PX_boot = nullptr;
    decltype(&::PX_new3) PX_new3 = nullptr;
    decltype(&::PX_delete) PX_delete = nullptr;
    decltype(&::PX_open_file) PX_open_file = nullptr;
    decltype(&::PX_set_blob_file) PX_set_blob_file = nullptr;
    decltype(&::PX_get_num_fields) PX_get_num_fields = nullptr;
    decltype(&::PX_get_num_records) PX_get_num_records = nullptr;
    decltype(&::PX_get_field) PX_get_field = nullptr;
    decltype(&::PX_retrieve_record) PX_retrieve_record = nullptr;
};

const PxApi* pxApi(QString* error)
{
    static LazyLibrary lib("px", 0);
    static std::once_flag once;
    static PxApi api;
    static bool ok = false;
    std::call_once(once, [] {
        ok = lib.bind(api.PX_boot, "PX_boot") &&
             lib.bind(api.PX_new3, "PX_new3") &&
             lib.bind(api.PX_delete, "PX_delete") &&
             lib.bind(api.PX_open_file, "PX_open_file") &&
             lib.bind(api.PX_set_blob_file, "PX_set_blob_file") &&
             lib.bind(api.PX_get_num_fields, "PX_get_num_fields") &&
             lib.bind(api.PX_get_num_records, "PX_get_num_records") &&
             lib.bind(api.PX_get_field, "PX_get_field") &&
             lib.bind(api.PX_retrieve_record, "PX_retrieve_record");
        if (ok)
            api.PX_boot();
    });
    if (!ok && error)
        *error = QStringLiteral("pxlib: ") + lib.error();
    return ok ? &api : nullptr;
}

} // namespace

std::optional<ParadoxTable> readParadoxTable(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<ParadoxTable> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString why;
    const PxApi* px = pxApi(&why);
    if (!px)
        return fail(why);
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("找不到文件 ") + path);

    QString last;
    pxdoc_t* doc = px->PX_new3(remember, nullptr, nullptr, nullptr, &last);
    if (!doc)
        return fail(QStringLiteral("pxlib"));
    struct Closer {
        const PxApi* api;
        pxdoc_t* d;
        ~Closer() { api->PX_delete(d); }
    } closer{px, doc};
    if (px->PX_open_file(doc, QFile::encodeName(path).constData()) < 0)
        return fail(last.isEmpty() ? QStringLiteral("not a Paradox table: ") + path : last);
    // the memo file beside the table, in either case
    const QFileInfo fi(path);
    for (const QString& ext : {QStringLiteral(".mb"), QStringLiteral(".MB")}) {
        const QString mb = fi.dir().filePath(fi.completeBaseName() + ext);
        if (QFileInfo(mb).isFile()) {
            px->PX_set_blob_file(doc, QFile::encodeName(mb).constData());
            break;
        }
    }

    ParadoxTable t;
    const int numFields = px->PX_get_num_fields(doc);
    const int numRecords = px->PX_get_num_records(doc);
    if (numFields <= 0 || numRecords < 0)
        return fail(QStringLiteral("not a Paradox table: ") + path);
    for (int i = 0; i < numFields; ++i) {
        const pxfield_t* f = px->PX_get_field(doc, i);
        t.fields << (f && f->px_fname ? fromCodePage(QByteArray(f->px_fname)) : QString());
    }
    for (int r = 0; r < numRecords; ++r) {
        pxval_t** values = px->PX_retrieve_record(doc, r);
        if (!values)
            return fail(last.isEmpty() ? QStringLiteral("record %1 unreadable").arg(r) : last);
        QVariantList row;
        for (int i = 0; i < numFields; ++i) {
            row << valueOf(values[i]);
            if (values[i]) {
                if (hasText(values[i]->type) && !values[i]->isnull && values[i]->value.str.val)
                    doc->free(doc, values[i]->value.str.val);
                doc->free(doc, values[i]);
            }
        }
        doc->free(doc, values);
        t.rows.push_back(row);
    }
    return t;
}

} // namespace qv
