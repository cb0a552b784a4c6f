// One real print: a private cupsd with one queue writing to a file is the default
// printer, and F9 in the sale entry prints the bill there as a PDF. Where cupsd
// cannot be started the test skips and says why.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "LineGrid.h"
#include "Openings.h"
#include "RetailConfig.h"
#include "SaleLines.h"
#include "WindowOpeners.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

bool writeText(const QString& path, const QString& text, QFile::Permissions perms = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(text.toUtf8());
    f.close();
    return perms == QFile::Permissions{} || f.setPermissions(perms);
}

// A scheduler of the test's own: configuration, spool and socket in a temporary
// folder, one queue "qvtest" made the default, whose backend writes each job to
// out.prn as it comes (no filter: the job is the PDF the program sent).
class PrivateCups {
public:
    // Empty when it runs; else why not.
    QString start()
    {
        const QString cupsd = QStandardPaths::findExecutable(u"cupsd"_s, {u"/usr/sbin"_s, u"/usr/local/sbin"_s});
        if (cupsd.isEmpty())
            return u"cupsd is not installed"_s;
        if (!m_dir.isValid())
            return u"no temporary folder"_s;
        const QString d = m_dir.path();
        for (const char* sub : {"spool", "cache", "state", "tmp", "ppd", "bin/backend"})
            QDir(d).mkpath(QString::fromLatin1(sub));
        for (const char* sub : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"})
            QFile::link(u"/usr/lib/cups/"_s + QString::fromLatin1(sub), d + u"/bin/"_s + QString::fromLatin1(sub));
        const QString conf = u"LogLevel warn\nListen %1/cups.sock\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                             u"<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             u"<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n"_s.arg(d);
        const QString files = u"FileDevice Yes\nServerRoot %1\nServerBin %1/bin\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                              u"StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/error_log\nAccessLog %1/access_log\n"
                              u"PageLog %1/page_log\n"_s.arg(d);
        const QString printers = u"<DefaultPrinter qvtest>\nInfo Quorvia test queue\nDeviceURI qvfile:%1/out.prn\n"
                                 u"State Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n"_s.arg(d);
        const QString backend = u"#!/bin/sh\n"
                                u"if [ $# -eq 0 ]; then echo 'direct qvfile \"Unknown\" \"Quorvia test file\"'; exit 0; fi\n"
                                u"out=${DEVICE_URI#qvfile:}\n"
                                u"if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
                                u"mv \"$out.part\" \"$out\"\n"_s;
        if (!writeText(d + u"/cupsd.conf"_s, conf) || !writeText(d + u"/cups-files.conf"_s, files)
            || !writeText(d + u"/printers.conf"_s, printers)
            || !writeText(d + u"/bin/backend/qvfile"_s, backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return u"cannot write the configuration"_s;
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.setWorkingDirectory(d);
        m_cupsd.start(cupsd, {u"-f"_s, u"-c"_s, d + u"/cupsd.conf"_s, u"-s"_s, d + u"/cups-files.conf"_s});
        if (!m_cupsd.waitForStarted(5000))
            return u"cupsd does not start: "_s + m_cupsd.errorString();
        // the socket appears once the scheduler listens
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(socket()) && m_cupsd.state() == QProcess::Running && !deadline.hasExpired())
            m_cupsd.waitForFinished(50);
        if (m_cupsd.state() != QProcess::Running || !QFileInfo::exists(socket()))
            return u"cupsd stopped: "_s + QString::fromLocal8Bit(m_cupsd.readAll()) + errorLog();
        return {};
    }
    ~PrivateCups()
    {
        if (m_cupsd.state() == QProcess::Running) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(5000))
                m_cupsd.kill();
        }
    }
    QString socket() const { return m_dir.path() + u"/cups.sock"_s; }
    QString output() const { return m_dir.path() + u"/out.prn"_s; }
    QString errorLog() const
    {
        QFile f(m_dir.path() + u"/error_log"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_cupsd;
};

TEST(SaleBillRealPrint, F9PrintsTheBillOnTheDefaultQueue)
{
    PrivateCups cups;
    if (const QString why = cups.start(); !why.isEmpty())
        GTEST_SKIP() << "no private cupsd, the real print is not tried: " << why.toStdString();
    // the sale entry runs in a process of its own that knows only this scheduler
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"CUPS_SERVER"_s, cups.socket());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QCoreApplication::applicationDirPath()); // an earlier test's folder may be gone
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=SaleBillRealPrintChild.*"_s, u"--gtest_also_run_disabled_tests"_s});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
    ASSERT_TRUE(out.contains(u"[  PASSED  ] 1 test"_s)) << out.toStdString();
    // the queue's backend writes the job once it has it whole
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(cups.output()) && !deadline.hasExpired())
        QThread::msleep(50);
    QFile f(cups.output());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "no job reached the queue: " << cups.errorLog().toStdString();
    const QByteArray job = f.readAll();
    EXPECT_TRUE(job.startsWith("%PDF-")) << job.left(64).toStdString();
    EXPECT_GT(job.size(), 1000);
}

class SaleBillRealPrintChild : public qvtest::DatabaseTest {};

// Run by the test above in a process of its own, with CUPS_SERVER set.
TEST_F(SaleBillRealPrintChild, DISABLED_SaveAndPrintWithF9)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), u"qvtest"_s);
    qv::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 15, 0)));
    ASSERT_TRUE(qv::goods::writeProfitChk(path(QString()), true));
    QSqlDatabase db = dm->ADOConn();
    const int goods = qv::db::run(db, u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice, "
                                      u"BuyNowPrice, GoodsStock, SaleAmount) values (1, 'A001', '钢笔', '支', 10, 6, 9, 0)"_s)
                          .lastInsertId()
                          .toInt();
    const int customer =
        qv::db::run(db, u"insert into S_CustomInfo (CustomName, MyInt1) values ('甲', 0)"_s).lastInsertId().toInt();
    auto w = std::make_unique<TFEditGoodsSale>();
    w->SaleAppend(QString::number(customer));
    auto* grid = qvtest::child<qv::grid::LineGrid>(w.get(), "DBGE_Slave_grid");
    w->lines()->setGoods(0, *qv::sales::loadSaleGoods(db, goods), 2);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    (void)QTest::qWaitForWindowActive(w.get());
    QTest::keyClick(grid->view(), Qt::Key_F9);
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    EXPECT_EQ(w->saleNo(), u"202612140001"_s);
    EXPECT_FALSE(w->isNew());
}

} // namespace
