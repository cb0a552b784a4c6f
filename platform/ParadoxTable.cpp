#include "ParadoxTable.h"

#include "LazyLibrary.h"

#include "CodePage.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QDeadlineTimer>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QtEndian>
#include <cmath>
#include <mutex>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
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
        // a stamp past the last day a date can hold (9999-12-31) is no date
        constexpr double kLastDay = 3652059;
        if (!(ms < (kLastDay + 1) * 86400000.0))
            return {};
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

// The calendar store never came near this; a bigger file is no calendar store.
constexpr qint64 kMaxTableBytes = 512LL * 1024 * 1024;

// Little-endian numbers of the header, byte by byte (the callers have checked the
// length; a byte-wise read also keeps the compiler from suspecting an empty array).
quint8 byteAt(const QByteArray& b, qsizetype at) { return quint8(b.at(at)); }
quint16 word(const QByteArray& b, qsizetype at) { return quint16(byteAt(b, at) | (byteAt(b, at + 1) << 8)); }
qint16 signedWord(const QByteArray& b, qsizetype at) { return qint16(word(b, at)); }
quint32 dword(const QByteArray& b, qsizetype at) { return quint32(word(b, at)) | (quint32(word(b, at + 2)) << 16); }

// The length a field of the type must have, or 0 when it may have any length in
// [1, 255] (texts, bytes) and -1 for an unknown type. Memos and pictures keep a
// part of their text in the record before the 10 bytes that point into the .mb file.
int fieldLength(int type, int length)
{
    switch (type) {
    case pxfAlpha:
    case pxfBytes:
        return 0;
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc:
        return 4;
    case pxfShort:
        return 2;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp:
        return 8;
    case pxfLogical:
        return 1;
    case pxfBCD:
        return 17;
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
        return length >= 10 && length <= 250 ? length : -1;
    default:
        return -1;
    }
}

} // namespace

QString paradoxFileProblem(const QByteArray& b)
{
    const qsizetype size = b.size();
    auto problem = [](const char* what) { return QString::fromUtf8(what); };
    if (size < 0x58)
        return problem("文件太短，不是 Paradox 表");
    const int recordSize = word(b, 0x00);
    const int headerSize = word(b, 0x02);
    const int fileType = quint8(b[0x04]);
    const int blockKb = quint8(b[0x05]);
    const quint32 numRecords = dword(b, 0x06);
    const int fileBlocks = word(b, 0x0C);
    const int firstBlock = word(b, 0x0E);
    const int lastBlock = word(b, 0x10);
    const int numFields = word(b, 0x21);
    const int version = quint8(b[0x39]);
    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        return problem("不是 Paradox 数据表");
    if (version < 3 || version > 12)
        return problem("Paradox 表的版本不明");
    if (!(blockKb == 1 || blockKb == 2 || blockKb == 3 || blockKb == 4 || blockKb == 8 || blockKb == 16 ||
          blockKb == 32))
        return problem("Paradox 表的块大小不对");
    const int blockSize = blockKb * 1024;
    const bool extended = version >= 5;
    const int fieldInfo = extended ? 0x78 : 0x58;
    if (headerSize < fieldInfo || headerSize > size)
        return problem("Paradox 表的文件头大小不对");
    // The password mark: the first one, or for a table of version 4 and later whose
    // first mark is FF00FF00 the one in the longer header. pxlib reads it so and
    // decrypts each block with any other value, slowly enough to hang on a damaged file.
    quint32 mark = dword(b, 0x25);
    if (extended && mark == 0xFF00FF00u)
        mark = dword(b, 0x5C);
    if (mark != 0)
        return problem("Paradox 表有密码保护");
    if (numFields < 1 || numFields > 255)
        return problem("Paradox 表的字段数不对");
    if (recordSize < 1 || recordSize > blockSize - 6)
        return problem("Paradox 表的记录长度不对");

    // field descriptions (type, length), the pointers, the table's name, then the
    // field names, each ending in a zero, and the field numbers
    qsizetype at = fieldInfo;
    if (at + 2 * numFields > headerSize)
        return problem("Paradox 表的字段说明超出文件头");
    int sum = 0;
    for (int i = 0; i < numFields; ++i, at += 2) {
        const int type = quint8(b[at]);
        const int length = quint8(b[at + 1]);
        const int must = fieldLength(type, length);
        if (must < 0 || length < 1 || (must > 0 && length != must))
            return problem("Paradox 表的字段类型或长度不对");
        sum += length;
    }
    if (sum != recordSize)
        return problem("Paradox 表的字段长度与记录长度不符");
    at += 4 + 4 * numFields + (version >= 12 ? 261 : 79);
    for (int i = 0; i < numFields; ++i) {
        if (at >= headerSize)
            return problem("Paradox 表的字段名超出文件头");
        const qsizetype end = b.indexOf('\0', at);
        if (end < 0 || end >= headerSize || end == at)
            return problem("Paradox 表的字段名不对");
        at = end + 1;
    }
    if (at + 2 * numFields > headerSize)
        return problem("Paradox 表的字段编号超出文件头");

    // the data blocks: numbered from 1 after the header, each one starting with the
    // next and previous block's number and the offset of its last record
    if (qint64(headerSize) + qint64(fileBlocks) * blockSize > size)
        return problem("Paradox 表的数据块超出文件");
    if (numRecords == 0 && fileBlocks == 0)
        return {};
    if (firstBlock < 1 || firstBlock > fileBlocks || lastBlock < 1 || lastBlock > fileBlocks)
        return problem("Paradox 表的数据块编号不对");
    QList<bool> seen(fileBlocks + 1, false);
    quint64 records = 0;
    int block = firstBlock, previous = 0;
    for (;;) {
        if (block < 1 || block > fileBlocks || seen[block])
            return problem("Paradox 表的数据块链不对");
        seen[block] = true;
        const qsizetype head = headerSize + qsizetype(block - 1) * blockSize;
        const int next = word(b, head);
        const int prev = word(b, head + 2);
        const int lastOffset = signedWord(b, head + 4);
        if (prev != previous)
            return problem("Paradox 表的数据块链不对");
        if (lastOffset < -recordSize || lastOffset % recordSize != 0 || lastOffset + recordSize > blockSize - 6)
            return problem("Paradox 表的数据块内容长度不对");
        records += quint64(lastOffset / recordSize + 1);
        if (next == 0)
            break;
        previous = block;
        block = next;
    }
    if (block != lastBlock)
        return problem("Paradox 表的数据块链不对");
    if (records != numRecords)
        return problem("Paradox 表的记录数与数据块不符");
    return {};
}

std::optional<ParadoxTable> readParadoxTable(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<ParadoxTable> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QFileInfo(path).isFile() ? f.errorString() : QStringLiteral("找不到文件 ") + path);
    if (f.size() > kMaxTableBytes)
        return fail(QStringLiteral("文件太大"));
    const QString problem = paradoxFileProblem(f.readAll());
    if (!problem.isEmpty())
        return fail(problem);
    f.close();
    return readParadoxTableWithoutChecks(path, error);
}

std::optional<ParadoxTable> readParadoxTableWithoutChecks(const QString& path, QString* error)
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

namespace {

const QByteArray kMagic = QByteArrayLiteral("QVPX1\n");
constexpr int kDefaultLimitMsecs = 60000;
QString g_reader;
int g_limitMsecs = kDefaultLimitMsecs;

QString readerProgram()
{
    if (!g_reader.isEmpty())
        return g_reader;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quorvia-pxread"));
}

} // namespace

QByteArray encodeParadoxTable(const ParadoxTable& t)
{
    QByteArray out = kMagic;
    QDataStream s(&out, QIODevice::WriteOnly | QIODevice::Append);
    s.setVersion(QDataStream::Qt_6_0);
    s << t.fields << qint64(t.rows.size());
    for (const QVariantList& row : t.rows)
        s << row;
    return out;
}

std::optional<ParadoxTable> decodeParadoxTable(const QByteArray& bytes)
{
    if (!bytes.startsWith(kMagic))
        return std::nullopt;
    QDataStream s(bytes.mid(kMagic.size()));
    s.setVersion(QDataStream::Qt_6_0);
    ParadoxTable t;
    qint64 n = 0;
    s >> t.fields >> n;
    if (s.status() != QDataStream::Ok || n < 0)
        return std::nullopt;
    for (qint64 i = 0; i < n; ++i) {
        QVariantList row;
        s >> row;
        if (s.status() != QDataStream::Ok)
            return std::nullopt;
        t.rows.push_back(std::move(row));
    }
    return t;
}

void setParadoxReader(const QString& program, int limitMsecs)
{
    g_reader = program;
    g_limitMsecs = limitMsecs > 0 ? limitMsecs : kDefaultLimitMsecs;
}

std::optional<ParadoxTable> readParadoxTableApart(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<ParadoxTable> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!QFileInfo(path).isFile())
        return fail({});
    const QString program = readerProgram();
    if (!QFileInfo(program).isExecutable())
        return fail(QStringLiteral("找不到读表程序 ") + program);
    QProcess p;
    p.setProgram(program);
    p.setArguments({path});
    p.setStandardInputFile(QProcess::nullDevice());
    p.setChildProcessModifier([] {
        // a crash of the reader leaves no core file behind, and the reader ends
        // with the program (also one that was killed)
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    p.start();
    if (!p.waitForStarted())
        return fail(QStringLiteral("读表程序无法启动：") + p.errorString());
    // the output is read as it comes, so a big table never fills the pipe
    QByteArray out;
    QDeadlineTimer deadline(g_limitMsecs);
    while (p.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            p.kill();
            p.waitForFinished(5000);
            return fail(QStringLiteral("读取超时（%1 秒），文件可能已损坏").arg(g_limitMsecs / 1000.0));
        }
        p.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        out += p.readAllStandardOutput();
    }
    out += p.readAllStandardOutput();
    const QString said = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (p.exitStatus() == QProcess::CrashExit)
        return fail(QStringLiteral("读表程序异常结束，文件可能已损坏"));
    if (p.exitCode() != 0)
        return fail(said.isEmpty() ? QStringLiteral("读表程序出错（%1）").arg(p.exitCode()) : said);
    auto table = decodeParadoxTable(out);
    if (!table)
        return fail(QStringLiteral("读表程序的输出不完整"));
    return table;
}

} // namespace qv
