/*
 * Makes big spreadsheets for tests and cancels their reading halfway. One writer fills a temporary
 * SQLite table and sends it through the program's grid export, two run a Python script, and the
 * CSV is put together in memory. The byte counters rebuild the same cell texts, so writers and
 * counters have to change together. ReadCanceller listens to the whole application's events, and
 * openAndCancelTheRead wraps it around one opening and checks what it saw.
 */
#include "BigSheets.h"

#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"

#include "SheetProgress.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <QSqlDatabase>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace qvtest {

namespace {

QString title(int c) { return u"标题"_s + QString::number(c); }
QString text(int r, int c) { return u"客户"_s + QString::number(r) + u'-' + QString::number(c); }

} // namespace

bool writeExportedSheet(const QString& path, int rows, int columns)
{
    // Connection names are global in Qt, so a fresh UUID keeps two sheets from sharing one.
    const QString connection = u"big-sheet-"_s + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QString error;
        if (!qv::db::openFile(connection, path + u".db"_s, true, &error))
            return false;
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        QStringList fields, values;
        QList<qv::grid::Column> shown;
        for (int c = 0; c < columns; ++c) {
            fields.append(u"c"_s + QString::number(c));
            // SQL builds the same text as text(): for column 2 and row 7 it gives 客户7-2.
            values.append(u"'客户' || i || '-"_s + QString::number(c) + u"'"_s);
            shown.append({fields.last(), title(c)});
        }
        qv::db::run(db, u"create table t (i INTEGER PRIMARY KEY, "_s + fields.join(u" TEXT, "_s) + u" TEXT)"_s);
        // n starts at 1 and grows while i is below rows, so 3 gives the rows 1, 2 and 3.
        qv::db::run(db, u"with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                        u"insert into t select i, "_s
                            + values.join(u", "_s) + u" from n"_s,
                    {rows});
        {
            // The grid has its own block so that its model and query are gone before the database
            // is closed.
            qv::grid::GridView grid(nullptr, "big");
            grid.model()->setColumns(shown);
            grid.model()->setKeyField(u"i"_s);
            grid.model()->setQuery(db, u"select i, "_s + fields.join(u", "_s) + u" from t order by i"_s);
            grid.applyColumns();
            ok = qv::grid::exportRows(*grid.model(), qv::grid::shownColumns(grid), path);
        }
        db.close();
    }
    // Qt wants no QSqlDatabase handle left when a connection is removed, hence the block that
    // ended just above.
    QSqlDatabase::removeDatabase(connection);
    QFile::remove(path + u".db"_s);
    return ok;
}

namespace {

bool runBigXls(const QStringList& arguments)
{
    QProcess p;
    p.start(u"/usr/bin/python3"_s, QStringList{QStringLiteral(QUORVIA_TEST_FIXTURES) + u"/sheets/make_big_xls.py"_s} + arguments);
    // A script that does not start, runs beyond two minutes, crashes or returns an error code
    // gives false.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool writeXlwtSheet(const QString& path, int rows, int columns)
{
    return runBigXls({QString::number(rows), QString::number(columns), path});
}

bool writeXlwtNumberSheet(const QString& path, int rows, int columns)
{
    return runBigXls({QString::number(rows), QString::number(columns), path, u"numbers"_s});
}

// Widened before multiplying, as a row above 2147483 would overflow an int. Row 2, column 5 gives
// 2005.
QString numberSheetText(int row, int column) { return QString::number(qint64(row) * 1000 + column); }

qint64 numberSheetTextBytes(int rows, int columns)
{
    qint64 n = 0;
    for (int c = 0; c < columns; ++c) {
        n += title(c).size();
        for (int r = 1; r <= rows; ++r)
            n += numberSheetText(r, c).size();
    }
    // Two bytes a character: 2 rows and 1 column give 3 + 4 + 4 = 11 characters, so 22 bytes.
    return n * 2;
}

bool writeCsvSheet(const QString& path, int rows, int columns)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QStringList line;
    for (int c = 0; c < columns; ++c)
        line.append(title(c));
    // Titles and texts hold no commas or quotes, so the fields need no quoting.
    QByteArray out = line.join(u',').toUtf8() + "\r\n";
    for (int r = 1; r <= rows; ++r) {
        line.clear();
        for (int c = 0; c < columns; ++c)
            line.append(text(r, c));
        out += line.join(u',').toUtf8() + "\r\n";
    }
    return f.write(out) == out.size();
}

qint64 sheetTextBytes(int rows, int columns)
{
    qint64 n = 0;
    for (int c = 0; c < columns; ++c) {
        n += title(c).size();
        for (int r = 1; r <= rows; ++r)
            n += text(r, c).size();
    }
    return n * 2;
}

ReadCanceller::ReadCanceller(QWidget* window, int pressPast) : m_window(window), m_pressPast(pressPast)
{
    qApp->installEventFilter(this);
}

ReadCanceller::~ReadCanceller() { qApp->removeEventFilter(this); }

bool ReadCanceller::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !m_boxOpened && watched->objectName() == QLatin1StringView(qv::sheet::kReadProgressBoxName)
        && qobject_cast<QProgressDialog*>(watched)) {
        m_boxOpened = true;
        m_box = static_cast<QWidget*>(watched);
    }
    const auto* box = qobject_cast<const QProgressDialog*>(m_box.data());
    // With the default of -1 a bar at 0 is already past.
    const bool past = box && box->isVisible() && box->value() > m_pressPast;
    // Asks for one repaint; the paint is accepted on a later event, so it really happened with the
    // bar past the mark.
    if (past && !m_askedPaint) {
        m_askedPaint = true;
        if (m_window)
            m_window->update();
    } else if (event->type() == QEvent::Paint && watched == m_window && past && !m_painted) {
        m_painted = true;
        // Queued, so the click does not run inside the paint event. The box may be gone by then,
        // hence the check.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_box)
                    return;
                if (auto* cancel = m_box->findChild<QPushButton*>()) {
                    m_pressed = true;
                    QTest::mouseClick(cancel, Qt::LeftButton);
                }
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void openAndCancelTheRead(QWidget* window, const std::function<void()>& open, int pressPast)
{
    // Watches until the function returns, so open has to finish the read before it comes back.
    ReadCanceller canceller(window, pressPast);
    open();
    EXPECT_TRUE(canceller.boxOpened());
    EXPECT_TRUE(canceller.paintedDuringRead());
    EXPECT_TRUE(canceller.cancelPressed());
}

} // namespace qvtest
