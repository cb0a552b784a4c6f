#pragma once
// The TCP side of a simulated phone app: it listens on an address of its own, reads
// line 1 (enciphered with the TCP command key, with its own DES on nettle), answers
// it, takes job-8 lines and answers each as scripted: "OK", a reason text, nothing
// (the program's read times out) or a closed connection. It can split each answer
// over many writes, and records every line it received, so the tests see what the
// phone took. It runs on a thread of its own, so the program's side may block on
// the test's thread.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

class PhoneTcpSim {
public:
    enum class Answer { Ok, Reason, Silent, Close };
    struct Taken {
        QString number;
        QString text;
        Answer answer = Answer::Ok;
    };

    PhoneTcpSim(QString name, QByteArray tcpKey);
    ~PhoneTcpSim();
    PhoneTcpSim(const PhoneTcpSim&) = delete;
    PhoneTcpSim& operator=(const PhoneTcpSim&) = delete;

    // Listens on address:port (0: a free one).
    bool listen(const QHostAddress& address, quint16 port = 0);
    quint16 port() const;
    QString name() const { return m_name; }
    QString ip() const { return m_address.toString(); }

    // ---- the script ----
    // The answer to the n-th job-8 line this phone gets (from 1, over all its
    // connections); the default for the others.
    void setAnswer(int n, Answer a, const QString& reason = {});
    void setDefaultAnswer(Answer a, const QString& reason = {});
    // Each answer goes out a byte at a time, flushed after each.
    void setSplitAnswers(bool on);
    // The reply to line 1 (the app's version for job 8).
    void setHandshakeReply(const QByteArray& reply);
    // Line 1 gets no reply at all, or the connection is closed after it.
    void setHandshake(Answer a);
    // The end line gets the quit reply (Ok), nothing, or a closed connection.
    void setQuitAnswer(Answer a);
    // What the end line is answered with ("bye" unless set).
    void setQuitReply(const QByteArray& reply);

    // ---- the calendar job (3) ----
    // Line 1 of job 3 is answered with this instead of the handshake reply. Each
    // later line is a piece of the calendar record, answered by the n-th answer of
    // the script (Ok: "OK", Reason: the text, e.g. "bye"), n counting the pieces.
    void setCalendarReply(const QByteArray& reply);
    QStringList pieces() const; // every piece received, URL-decoded, in order
    // A field of a calendar record ("start", "allday" ...) and the text of a base64
    // field ("title", "des") decoded from UTF-8.
    static QString calendarField(const QString& record, const QString& name);
    static QString calendarText(const QString& record, const QString& name);

    // ---- the call-log job (9) ----
    // Line 1 of job 9 is answered with the count (the number of records unless set);
    // each "goon" with the next record, URL-encoded, then "bye". With closeAfter set,
    // the connection is closed instead of sending record n+1 (n from 0).
    void setCalls(const QStringList& records, std::optional<QByteArray> countReply = std::nullopt);
    void setCallsCloseAfter(std::optional<int> n);
    int goons() const; // "goon" lines received

    // ---- the record downloads: phone book (6) and SMS (1) ----
    // Line 1 of the job is answered with the count (the number of records unless
    // set); each "goon" with the next record, URL-encoded, then "bye". With closeAfter
    // set, the connection is closed instead of sending record n+1 (n from 0). The
    // phone book without records set is the sim's own contact book (below).
    void setRecords(int job, const QStringList& records, std::optional<QByteArray> countReply = std::nullopt);
    void setRecordsCloseAfter(std::optional<int> n);

    // ---- the phone-book upload (7) ----
    // Every line after line 1 is a contact: recorded as received (URL-decoded) and
    // added to the contact book (lastname + firstname as its name, note as notes);
    // answered "OK", or the connection is closed at the n-th line (from 1).
    QStringList uploaded() const;
    void setUploadCloseAt(std::optional<int> n);
    // The n-th line (from 1) gets no answer at all: the program waits.
    void setUploadStallAt(std::optional<int> n);
    // The contact book: each contact a map of the phone-book record's fields
    // (customname, mobileno, worktel, notes ...) to their plain texts.
    QList<QHash<QString, QString>> contactBook() const;
    void setContactBook(const QList<QHash<QString, QString>>& contacts);
    // A phone-book record line of a contact: every non-empty field escaped once.
    static QString phoneBookRecord(const QHash<QString, QString>& contact);

    // ---- what happened ----
    QList<Taken> taken() const;          // every job-8 line received, in order
    QStringList jobs() const;            // every line 1, deciphered
    QStringList quitLines() const;       // the end lines, as received
    int connections() const;
    int badLines() const;                // lines that were neither
    void clear();

    // The sim's own URL decoding of a line.
    static QString urlDecode(const QByteArray& line);

private:
    class Server;
    QString m_name;
    QByteArray m_key;
    QHostAddress m_address;
    std::unique_ptr<QThread> m_thread;
    Server* m_server = nullptr; // lives on m_thread

    friend class Server;
    mutable std::mutex m_lock;
    QHash<int, std::pair<Answer, QString>> m_answers;
    std::pair<Answer, QString> m_default{Answer::Ok, {}};
    bool m_split = false;
    QByteArray m_handshakeReply = "2.1";
    Answer m_handshake = Answer::Ok;
    Answer m_quitAnswer = Answer::Ok;
    QByteArray m_quitReply = "bye";
    std::optional<QByteArray> m_calendarReply = QByteArray("3");
    QStringList m_calls;
    std::optional<QByteArray> m_callCount;
    std::optional<int> m_callsCloseAfter;
    QHash<int, QStringList> m_records;
    QHash<int, QByteArray> m_recordCounts;
    std::optional<int> m_recordsCloseAfter;
    QStringList m_uploaded;
    std::optional<int> m_uploadCloseAt;
    std::optional<int> m_uploadStallAt;
    QList<QHash<QString, QString>> m_book;
    int m_goons = 0;
    QStringList m_pieces;
    QList<Taken> m_taken;
    QStringList m_jobs;
    QStringList m_quits;
    int m_connections = 0;
    int m_bad = 0;
};
