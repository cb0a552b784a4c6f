// The phone book between the program and the phone app, below the windows: the record
// download shared with the SMS download (against PhoneTcpSim, jobs 6 and 1), its error
// codes and texts, the files it writes, the upload packet of the customer list, the
// removal of what the phone already has, the upload lines and the upload (job 7).
#include "TestKit.h"

#include "DownMobileRecords.h"
#include "PhoneBookRules.h"

#include "CodePage.h"
#include "PhoneCipher.h"
#include "PhoneTcpExchange.h"
#include "PhoneTcpSim.h"
#include "UserSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace qv::tel;
using qv::PhoneContact;
using qv::PhoneContacts;

namespace {

// A file that is missing or cannot be opened gives the same empty array as an empty file, so a
// test that needs the file must check for contents itself.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fills the three fields the duplicate check compares; the other fields keep their defaults, and
// without a third argument the company phone is empty.
PhoneContact contact(const QString& name, const QString& mobile, const QString& worktel = {})
{
    PhoneContact c;
    c[PhoneContact::customname] = name;
    c[PhoneContact::mobileno] = mobile;
    c[PhoneContact::worktel] = worktel;
    return c;
}

// The SMS text travels as Base64 of its UTF-8 bytes, number and time as plain text. The
// placeholders follow the order of the line, not of the parameters: %1 is the text, %2 the number,
// %3 the time. One arg call fills all three, so a percent sign in a value is not expanded again.
QString smsRecord(const QString& number, const QString& time, const QString& text)
{
    return u"<smsinfo>%1</smsinfo><mobileno>%2</mobileno><smstime>%3</smstime>"_s.arg(
        QString::fromLatin1(text.toUtf8().toBase64()), number, time);
}

// A listener whose accept queue is full: the next connect gets no answer at all.
class SilentListener {
public:
    // The address keeps port 0, so the system picks a free port and getsockname reads it back.
    // With a backlog of 0, three connections that are never accepted fill the queue; a later
    // connect is then neither accepted nor refused and can only run into its time-out.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 0);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Non-blocking, because a blocking connect that no longer fits into the queue would hold
        // up the constructor itself. The pause after the loop gives the connections time to settle
        // before the port is handed out.
        for (int& c : m_fill) {
            c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        ::usleep(50000);
    }
    // The filling connections must stay open as long as the listener is used, so they are closed
    // only here.
    ~SilentListener()
    {
        for (int c : m_fill)
            ::close(c);
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    int m_fill[3]{};
    quint16 m_port = 0;
};

class PhoneBookTest : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        sim = std::make_unique<PhoneTcpSim>(u"小米"_s, qv::phonelink::tcpCommandKey());
        // A failed listen is fatal, so the test body does not run against a port where nobody
        // answers.
        ASSERT_TRUE(sim->listen(QHostAddress::LocalHost));
    }
    void TearDown() override
    {
        // The simulator goes before the base class takes down the program folder; a test may
        // already have reset it, which does no harm.
        sim.reset();
        ProgramFolderTest::TearDown();
    }
    // Runs one download against the simulator with a fresh exchange and a target file chosen by
    // the record kind, then checks that the connection is closed, whether the download succeeded,
    // failed or was cancelled. The caller checks the result itself.
    RecordResult download(RecordKind kind, RecordHooks hooks = {}, const QString& job = u"<TSCMD=6/>"_s)
    {
        qv::phonelink::PhoneTcpExchange x(2000);
        x.setConnectTimeout(300);
        // Replaces whatever wait the caller put into the hooks, to keep the tests short; hooks is
        // a copy, so the caller's own object stays as it was.
        hooks.quitWaitMs = 5;
        const QString file = path(QString::fromUtf16(kind == RecordKind::Sms ? kSmsFile : kPhoneBookFile));
        RecordResult r = DownMobileRecords(x, {kind, file, job, u"127.0.0.1"_s, sim->port()}, hooks);
        EXPECT_FALSE(x.isConnected());
        return r;
    }
    std::unique_ptr<PhoneTcpSim> sim;
};

TEST_F(PhoneBookTest, PhoneBookDownloadWritesTheRecordsAsReceived)
{
    // The first contact carries characters that XML must escape and a number with country code and
    // blanks; the second has a company phone but no mobile.
    sim->setContactBook({{{u"customname"_s, u"A&B O'Neil <x>"_s}, {u"mobileno"_s, u"+86 138 0013 8000"_s}},
                         {{u"customname"_s, u"张三"_s}, {u"worktel"_s, u"01066001122"_s}}});
    QList<std::pair<int, int>> steps;
    const RecordResult r = download(RecordKind::PhoneBook, {.progress = [&](int d, int c) { steps << std::pair{d, c}; }});
    ASSERT_TRUE(r.ok) << r.failureText().toStdString();
    EXPECT_EQ(r.count, 2);
    // Progress is reported once before the first record, as 0 of 2, and then after each record.
    EXPECT_EQ(steps, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(sim->jobs(), QStringList{u"<TSCMD=6/>"_s});
    EXPECT_TRUE(sim->quitLines().isEmpty()); // "bye" ends it
    const QByteArray bytes = fileBytes(path(u"zdownpb.xml"_s));
    const QString text = qv::fromCodePage(bytes);
    EXPECT_TRUE(text.startsWith(u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<downloadpb>\r\n\t<pbrec>\r\n"
                                u"<customname>A&amp;B O'Neil &lt;x&gt;</customname>"_s))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"\t</pbrec>\r\n</downloadpb>\r\n"_s));
    // Encoding the decoded text again must give the identical bytes, which shows that no character
    // was lost or replaced on the way into the file.
    EXPECT_EQ(qv::toCodePage(text), bytes); // the system code page
    const PhoneBookFile f = readPhoneBookFile(bytes);
    ASSERT_EQ(f.status, PhoneBookFile::Ok);
    ASSERT_EQ(f.contacts.size(), 2);
    EXPECT_EQ(f.contacts[0][PhoneContact::customname], u"A&B O'Neil <x>"_s); // decoded once
    // The number is brought into its plain form by importableContacts: "+86 138 0013 8000" becomes
    // 13800138000.
    EXPECT_EQ(importableContacts(f.contacts)[0][PhoneContact::mobileno], u"13800138000"_s);
    EXPECT_EQ(f.contacts[1][PhoneContact::worktel], u"01066001122"_s);
}

TEST_F(PhoneBookTest, SmsLinesWithoutTheTextAreShownAndLeftEmpty)
{
    // The second line has none of the SMS tags; it stands for a message the phone app sends in
    // place of a record.
    sim->setRecords(1, {smsRecord(u"13800000001"_s, u"2024-03-01 08:00:00"_s, u"你好"_s), u"手机内存不足"_s});
    QStringList shown;
    const RecordResult r = download(RecordKind::Sms, {.notARecord = [&](const QString& l) { shown << l; }},
                                    u"<TSCMD=1/><WHERE=/>"_s);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(shown, QStringList{u"手机内存不足"_s});
    // The odd line still takes its place among the records, as an empty one, so the number of
    // records stays in step with the lines received. In the file it becomes an smsrec element
    // without content.
    ASSERT_EQ(r.records.size(), 2);
    EXPECT_TRUE(r.records[1].isEmpty());
    const QString text = qv::fromCodePage(fileBytes(path(u"testdownsms.xml"_s)));
    EXPECT_TRUE(text.contains(u"<downloadsms>"_s));
    EXPECT_TRUE(text.contains(u"\t<smsrec>\r\n\t</smsrec>\r\n</downloadsms>"_s)) << text.toStdString();
}

// Each case prepares its own way to fail and names the code and the start of the text expected for
// it. The same code can come with different texts: 203 stands both for a connection that timed out
// and for an unanswered job line.
TEST_F(PhoneBookTest, ErrorCodesAndTexts)
{
    struct Case {
        const char* name;
        // The script returns the port because it is not always the simulator's: one case destroys
        // the simulator, another listens with a SilentListener.
        std::function<quint16()> script; // the port to use
        QString code;
        QString textStart;
    };
    // Declared outside the cases so that the listener made inside a script lives on until the
    // download has run.
    std::unique_ptr<SilentListener> silent;
    const QString a = PhoneTcpSim::phoneBookRecord({{u"customname"_s, u"甲"_s}, {u"mobileno"_s, u"13800000001"_s}});
    const std::vector<Case> cases{
        {"refused connection",
         [&] {
             // The port has to be read before the reset; afterwards nothing listens on it, and the
             // connect is refused at once.
             const quint16 p = sim->port();
             sim.reset();
             return p;
         },
         u"ErrorCode:202"_s, u"连接出错：\r\n"_s},
        {"no connection in time",
         [&] {
             silent = std::make_unique<SilentListener>();
             return silent->port();
         },
         u"ErrorCode:203"_s, u"连接失败！"_s},
        {"a count that is not a number",
         [&] {
             // The third argument replaces the count the phone announces; "x1" does not parse as a
             // number, so the download fails before it takes a record.
             sim->setRecords(6, {a}, QByteArray("x1"));
             return sim->port();
         },
         u"ErrorCode:203(0)"_s, u"握手失败。请重新启动一下手机再试。"_s},
        {"no answer to the job line",
         [&] {
             sim->setHandshake(PhoneTcpSim::Answer::Close);
             return sim->port();
         },
         u"ErrorCode:203"_s, u"传输失败：\r\n"_s},
        {"the peer closes mid-records",
         [&] {
             // Three records are set up but the connection closes after the first, so the failure
             // falls into the record loop and gives 204 instead of 203.
             sim->setRecords(6, {a, a, a});
             sim->setRecordsCloseAfter(1);
             return sim->port();
         },
         u"ErrorCode:204"_s, u"传输失败：\r\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator for each case, since the first case destroys it and later ones leave
        // their scripted behaviour behind.
        sim = std::make_unique<PhoneTcpSim>(u"小米"_s, qv::phonelink::tcpCommandKey());
        ASSERT_TRUE(sim->listen(QHostAddress::LocalHost));
        const quint16 port = c.script();
        qv::phonelink::PhoneTcpExchange x(1000);
        x.setConnectTimeout(300);
        QElapsedTimer took;
        took.start();
        const RecordResult r =
            DownMobileRecords(x, {RecordKind::PhoneBook, path(u"zdownpb.xml"_s), u"<TSCMD=6/>"_s, u"127.0.0.1"_s, port});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorCode, c.code);
        EXPECT_TRUE(r.errorText.startsWith(c.textStart)) << r.errorText.toStdString();
        // The full message is the prefix, the code, a line break and the text, for example
        // 下载失败：ErrorCode:204 followed by 传输失败 on the next line.
        EXPECT_EQ(r.failureText(), u"下载失败："_s + c.code + u"\r\n"_s + r.errorText);
        if (silent) { // the whole connect time-out was waited for
            // The limit lies a little under the 300 ms connect time-out, so that a timer firing
            // slightly early does not fail the test.
            EXPECT_GE(took.elapsed(), 280);
        }
        // Frees the port and empties the pointer, which keeps the time check above from applying
        // to the cases that follow.
        silent.reset();
    }
}

// Both record kinds run through the same cancel: ten records are offered, the flag goes up at the
// third, and three must be kept. The kinds differ in the job line, the record format and the form
// of the quit line.
TEST_F(PhoneBookTest, CancelLeavesAWellFormedFileAndSendsTheQuitLine)
{
    for (const RecordKind kind : {RecordKind::PhoneBook, RecordKind::Sms}) {
        const bool sms = kind == RecordKind::Sms;
        SCOPED_TRACE(sms ? "sms" : "phone book");
        // Quit lines and jobs of the previous kind must be gone, or the check for exactly one quit
        // line would count both.
        sim->clear();
        QStringList records;
        for (int i = 0; i < 10; ++i)
            records << (sms ? smsRecord(u"1380000000%1"_s.arg(i), u"2024-03-01 08:00:00"_s, u"t"_s)
                            : PhoneTcpSim::phoneBookRecord({{u"customname"_s, u"人%1"_s.arg(i)}}));
        sim->setRecords(sms ? 1 : 6, records);
        std::atomic_bool cancel{false};
        const RecordResult r = download(kind,
                                        {.progress =
                                             [&](int done, int) {
                                                 // Raised from within the progress call for the third
                                                 // record, when that record is already stored; the
                                                 // download sees the flag before it takes a fourth.
                                                 if (done == 3)
                                                     cancel = true;
                                             },
                                         .cancel = &cancel},
                                        sms ? u"<TSCMD=1/><WHERE=/>"_s : u"<TSCMD=6/>"_s);
        // A cancel is not a failure: ok stays true and cancelled tells the two endings apart, so
        // callers have to look at both.
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.records.size(), 3);
        // Fatal, because first() on an empty list must not be reached.
        ASSERT_EQ(sim->quitLines().size(), 1);
        // the phone book's end line goes URL-encoded, the SMS download's plain
        EXPECT_EQ(sim->quitLines().first(), sms ? u"<quit>quit</quit>"_s : u"%3Cquit%3Equit%3C%2Fquit%3E"_s);
        if (!sms) {
            const PhoneBookFile f = readPhoneBookFile(fileBytes(path(u"zdownpb.xml"_s)));
            EXPECT_EQ(f.status, PhoneBookFile::Ok);
            EXPECT_EQ(f.contacts.size(), 3);
        }
    }
}

// A phone without contacts is a success, not an error: the file is still written, with a root
// element and nothing in it, and reading it reports NoRecords.
TEST_F(PhoneBookTest, CountZeroWritesTheEmptyRoot)
{
    sim->setRecords(6, {}, QByteArray("0"));
    const RecordResult r = download(RecordKind::PhoneBook);
    ASSERT_TRUE(r.ok);
    // With a count of 0 there is no record to ask for, so the simulator must not have seen a
    // single goon.
    EXPECT_EQ(sim->goons(), 0);
    const QByteArray bytes = fileBytes(path(u"zdownpb.xml"_s));
    EXPECT_EQ(bytes, QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<downloadpb>\r\n</downloadpb>\r\n"));
    EXPECT_EQ(readPhoneBookFile(bytes).status, PhoneBookFile::NoRecords);
    // The reader keeps three cases apart: the right root without records, well-formed XML with
    // another root, and XML that breaks off.
    EXPECT_EQ(readPhoneBookFile("<?xml version=\"1.0\"?><other/>").status, PhoneBookFile::OtherRoot);
    EXPECT_EQ(readPhoneBookFile("<downloadpb><pbrec>").status, PhoneBookFile::NotWellFormed);
}

TEST(UploadPacket, TheCustomerListsPacketReadsPlain)
{
    const QByteArray bytes =
        fileBytes(qEnvironmentVariable("QUORVIA_SOURCE_DIR") + u"/tests/fixtures/phonebook/upnookpbxml.xml"_s);
    // Also catches an unset QUORVIA_SOURCE_DIR, since the path then leads nowhere and fileBytes
    // returns an empty array.
    ASSERT_FALSE(bytes.isEmpty());
    QString error;
    const std::optional<PhoneContacts> rows = readContactPacket(bytes, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->size(), 3);
    EXPECT_EQ((*rows)[0][PhoneContact::customname], u"A&B O'Neil <x>"_s);
    EXPECT_EQ((*rows)[0][PhoneContact::companyname], u"远山贸易"_s);
    EXPECT_EQ((*rows)[0][PhoneContact::notes], u"大客户[登记日期：2024-03-01]"_s);
    EXPECT_EQ((*rows)[2][PhoneContact::companyname], u"青松\"公司\""_s);
    // the contacts packet reads back to the same rows; a declared encoding wins
    EXPECT_EQ(readContactPacket(contactPacketBytes(*rows)), rows);
    // The three escaped bytes are 张 in UTF-8. Read in the system code page they would give other
    // characters, so the check holds only if the declaration is followed.
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><ROWDATA>"
                            "<ROW RowState=\"4\" customname=\"\xE5\xBC\xA0\"/></ROWDATA></DATAPACKET>";
    EXPECT_EQ(readContactPacket(utf8)->first()[PhoneContact::customname], u"张"_s);
    // Broken XML and a foreign root both give no value, which is different from a packet with an
    // empty list.
    EXPECT_FALSE(readContactPacket("<DATAPACKET><ROW"));
    EXPECT_FALSE(readContactPacket("<other/>"));
}

// A row counts as known when its mobile matches one on the phone under any name, or when name and
// company phone both match the same contact. Empty fields match nothing.
TEST(PhoneBookRules, ContactsOnThePhoneAreRemoved)
{
    struct Case {
        const char* name;
        PhoneContact row;
        bool removed;
    };
    // The phone's side holds the same kind of number in several spellings, plus one contact
    // without numbers and one without a name, which must not remove anything.
    const PhoneContacts phone{contact(u"别名"_s, u"13800000001"_s), contact(u"张三"_s, {}, u"01066001122"_s),
                              contact(u"李四"_s, {}, {}), contact({}, {}, u"01077001122"_s),
                              contact(u"周八"_s, u"+86 138 0013 8000"_s), contact(u"吴九"_s, u"139-0000-0002"_s),
                              contact(u"郑十"_s, {}, u"010-6600 3344"_s), contact(u"孙七"_s, u"8613800138507"_s)};
    // Numbers are compared without their separators and country code: "138 001 385 07" from the
    // list and 8613800138507 on the phone both come down to 13800138507. One differing digit, as
    // in 13800138508, is enough to keep the row.
    const std::vector<Case> cases{
        {"mobile on the phone, whatever the name", contact(u"王五"_s, u"13800000001"_s), true},
        {"mobile on the phone under the same name", contact(u"别名"_s, u"13800000001"_s, u"0571"_s), true},
        {"name and company phone both match", contact(u"张三"_s, u"13900000009"_s, u"01066001122"_s), true},
        {"name matches, company phone differs", contact(u"张三"_s, {}, u"01066001123"_s), false},
        {"company phone matches, name differs", contact(u"张四"_s, {}, u"01066001122"_s), false},
        {"contact without numbers removes nothing", contact(u"李四"_s, {}, {}), false},
        {"contact without name removes nothing", contact({}, {}, u"01077001122"_s), false},
        {"empty mobile is no match", contact(u"赵六"_s, {}, {}), false},
        {"the phone writes it with +86 and blanks", contact(u"周八"_s, u"13800138000"_s), true},
        {"the phone writes it with dashes", contact(u"吴九"_s, u"13900000002"_s), true},
        {"the list writes it with dashes", contact(u"x"_s, u"138-0013-8000"_s), true},
        {"company phone written in groups on the phone", contact(u"郑十"_s, {}, u"01066003344"_s), true},
        {"the same digits in another number are no match", contact(u"x"_s, u"13800138001"_s), false},
        {"the phone writes the country code without +", contact(u"孙七"_s, u"13800138507"_s), true},
        {"the list writes the country code without +", contact(u"x"_s, u"8613900000002"_s), true},
        {"the list writes 0086 and groups", contact(u"x"_s, u"0086 138 0013 8000"_s), true},
        {"groups that split the last four digits", contact(u"x"_s, u"138 001 385 07"_s), true},
        {"a bracketed company phone", contact(u"郑十"_s, {}, u"(010) 6600 3344"_s), true},
        {"86 before another mobile is no match", contact(u"x"_s, u"8613800138508"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second row is not on the phone and has to survive each case as the last one, which
        // shows that the right row was taken out and not just any.
        PhoneContacts list{c.row, contact(u"留"_s, u"13700000000"_s)};
        EXPECT_EQ(removeContactsOnPhone(list, phone), c.removed ? 1 : 0);
        EXPECT_EQ(list.size(), c.removed ? 1 : 2);
        EXPECT_EQ(list.last()[PhoneContact::customname], u"留"_s);
    }
    // every row of a mobile counts
    PhoneContacts twice{contact(u"a"_s, u"13800000001"_s), contact(u"b"_s, u"13800000001"_s)};
    // A single contact on the phone removes both rows with its mobile; the return value counts
    // rows, not contacts.
    EXPECT_EQ(removeContactsOnPhone(twice, phone), 2);
    EXPECT_TRUE(twice.isEmpty());
}

// The expected lines fix the format the phone app reads: tag names, their order, the leaving out
// of empty fields and the escaping. The first character of the name goes as lastname and the rest
// as firstname, so 欧阳修 becomes 欧 and 阳修.
TEST(PhoneBookRules, UploadLines)
{
    struct Case {
        const char* name;
        std::function<void(PhoneContact&)> fill;
        QString line;
    };
    const std::vector<Case> cases{
        {"a one-character name goes as lastname alone", [](PhoneContact& c) { c[PhoneContact::customname] = u"王"_s; },
         u"<lastname>王</lastname>"_s},
        {"a longer name is split", [](PhoneContact& c) { c[PhoneContact::customname] = u"欧阳修"_s; },
         u"<firstname>阳修</firstname><lastname>欧</lastname>"_s},
        {"an empty notes with a web sends the web",
         [](PhoneContact& c) {
             c[PhoneContact::customname] = u"王"_s;
             c[PhoneContact::web] = u"w.cn"_s;
         },
         u"<lastname>王</lastname><web>w.cn</web>"_s},
        {"notes go as note, no birthday",
         [](PhoneContact& c) {
             // The field is called notes but its tag is note; the birthday is filled here to show
             // that it is left out of the line.
             c[PhoneContact::notes] = u"n"_s;
             c[PhoneContact::birthday] = u"1980-01-01"_s;
             c[PhoneContact::mobileno] = u"13800000001"_s;
         },
         u"<mobileno>13800000001</mobileno><note>n</note>"_s},
        {"escaped once",
         [](PhoneContact& c) {
             // The apostrophe is escaped here too, whereas the downloaded file keeps it as a plain
             // character.
             c[PhoneContact::customname] = u"A&B O'Neil <x>"_s;
             c[PhoneContact::companyname] = u"A&B"_s;
         },
         u"<companyname>A&amp;B</companyname><firstname>&amp;B O&apos;Neil &lt;x&gt;</firstname>"
         u"<lastname>A</lastname>"_s},
        {"the order of the phone app",
         [](PhoneContact& c) {
             // Fills every field, so the line shows the complete order and which fields have no
             // tag. The one-letter name gives a lastname and no firstname.
             for (int i = 0; i < PhoneContact::FieldCount; ++i)
                 c.values[static_cast<std::size_t>(i)] = u"v"_s;
         },
         u"<companyname>v</companyname><position>v</position><nickname>v</nickname><lastname>v</lastname>"
         u"<nomaltel>v</nomaltel><hometel>v</hometel><worktel>v</worktel><mobileno>v</mobileno>"
         u"<customfax>v</customfax><street>v</street><city>v</city><state>v</state><email>v</email>"
         u"<note>v</note><web>v</web>"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneContact p;
        c.fill(p);
        EXPECT_EQ(uploadLine(p), c.line);
    }
}

TEST(PhoneBookRules, MobileNumbersOfTheImport)
{
    // Separators are dropped, and +86 or 0086 goes only when a mobile number follows: "+86 10 6600
    // 1122" is a landline and keeps its 86. A bare 86 without plus or zeros stays as well,
    // although the duplicate check treats such a number as the same mobile.
    const std::pair<QString, QString> cases[] = {
        {u"+86 138 0013 8000"_s, u"13800138000"_s}, {u"0086-13800138000"_s, u"13800138000"_s},
        {u"138-0013-8000"_s, u"13800138000"_s},     {u"+1 650 253 0000"_s, u"16502530000"_s},
        {u"+86 10 6600 1122"_s, u"861066001122"_s}, {u"*99#,1"_s, u"*99#,1"_s},
        {u"86 138 0013 8000"_s, u"8613800138000"_s},
        // a letter in the number: imported as written, never the digits around it
        {u" 138abc0013 "_s, u"138abc0013"_s}, {u"138-0000-000x0"_s, u"138-0000-000x0"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(contactMobile(in), out) << in.toStdString();
}

TEST_F(PhoneBookTest, UploadSendsEachContactAndEnds)
{
    const PhoneContacts rows{contact(u"A&B O'Neil <x>"_s, u"13800000001"_s), contact(u"王"_s, u"13800000002"_s)};
    // One exchange object serves all three uploads of this test: the complete one, the broken one
    // and the cancelled one.
    qv::phonelink::PhoneTcpExchange x(2000);
    QList<int> steps;
    const UploadResult r =
        uploadContacts(x, u"127.0.0.1"_s, sim->port(), rows, {.progress = [&](int d, int) { steps << d; }});
    ASSERT_TRUE(r.ok) << r.failureText().toStdString();
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.sent, 2);
    // Unlike the download, the upload makes no progress call with 0 before the first contact.
    EXPECT_EQ(steps, (QList<int>{1, 2}));
    EXPECT_EQ(sim->jobs(), QStringList{u"<TSCMD=7/>"_s});
    ASSERT_EQ(sim->uploaded().size(), 2);
    EXPECT_EQ(sim->uploaded()[0], u"<firstname>&amp;B O&apos;Neil &lt;x&gt;</firstname><lastname>A</lastname>"
                                  u"<mobileno>13800000001</mobileno>"_s);
    // The simulator's book has the name whole and unescaped again, put together from lastname and
    // firstname.
    EXPECT_EQ(sim->contactBook()[0].value(u"customname"_s), u"A&B O'Neil <x>"_s);
    // The upload sends the encoded quit line after a normal end as well, while a completed
    // phone-book download sends none.
    EXPECT_EQ(sim->quitLines(), QStringList{u"%3Cquit%3Equit%3C%2Fquit%3E"_s});

    // the phone closing mid-upload: 204 and failed
    sim->clear();
    // The connection closes at the second of the two contacts, so the upload has already begun
    // when it fails.
    sim->setUploadCloseAt(2);
    const UploadResult broken = uploadContacts(x, u"127.0.0.1"_s, sim->port(), rows);
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.errorCode, u"ErrorCode:204"_s);
    EXPECT_TRUE(broken.failureText().startsWith(u"上传失败：ErrorCode:204\r\n传输失败：\r\n"_s));

    // a cancel ends the loop: counted, not failed
    sim->clear();
    // Takes back the scripted close, so that the cancel is the only thing that can end this run
    // early.
    sim->setUploadCloseAt(std::nullopt);
    std::atomic_bool cancel{false};
    // The flag goes up in the first progress call, after one contact is sent, so the loop stops
    // with 1 of 2 and the result is still ok.
    const UploadResult cut = uploadContacts(x, u"127.0.0.1"_s, sim->port(), rows,
                                            {.progress = [&](int, int) { cancel = true; }, .cancel = &cancel});
    EXPECT_TRUE(cut.ok);
    EXPECT_TRUE(cut.cancelled);
    EXPECT_EQ(cut.sent, 1);
}

TEST_F(PhoneBookTest, LastUploadDay)
{
    // Before the first upload there is no day at all, which callers must tell apart from a stored
    // one.
    EXPECT_FALSE(lastUploadDay(folder()));
    ASSERT_TRUE(setLastUploadDay(folder(), QDate(2024, 3, 6)));
    // The day comes back as short-date text, not as a QDate; value_or turns a missing value into a
    // failed comparison.
    EXPECT_EQ(lastUploadDay(folder()).value_or(QString()), qv::formatShortDate(QDate(2024, 3, 6)));
}

} // namespace
