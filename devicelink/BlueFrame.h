#pragma once
// The frames of the Bluetooth link to the phone app. Every message is a message text
// of the phone link (PhoneUdpMsg), enciphered and wrapped in a frame that names the
// addresses:
//
//   program -> phone   "####" + local address + "&&&&" + phone address + "####" + cipher + "!!!!"
//   phone -> program   "####" + sender address + "&&&&" + cipher            (the sender may be empty)
//
// The cipher is EncipherToHexText of the message in the system code page (GB18030)
// with the datagram key. RFCOMM is a byte stream: a frame may arrive in pieces, and
// several may arrive together, so FrameReader keeps a buffer per connection and cuts
// the frames out of it.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace qv::blue {

// The phone app's RFCOMM service and the same 16 bytes in reverse order (as some
// stacks list it).
inline const QString kServiceId = QStringLiteral("{FA92C1F5-FE06-4EA5-BEE6-50BFFE3B7C8F}");
inline const QString kServiceIdReversed = QStringLiteral("{8F7C3BFE-BF50-E6BE-A54E-06FEF5C192FA}");
inline const QString kServiceName = QStringLiteral("Base GUID");

// The UTF-8 bytes of a frame to the phone.
QByteArray buildFrame(const QString& localAddress, const QString& phoneAddress, const QByteArray& cipher);

// The cipher text of a message: its GB18030 bytes enciphered to hex with the key.
QByteArray encipherMessage(const QString& text, const QByteArray& key);
// The message text of a cipher text; nothing when it is not hex cipher text.
std::optional<QString> decipherMessage(const QByteArray& cipher, const QByteArray& key);
// The message text when the cipher text is a whole one, its padding included (it
// enciphers back to the same text): a cipher cut just before its padding block
// deciphers to the whole message too, but is not whole.
std::optional<QString> wholeMessage(const QByteArray& cipher, const QByteArray& key);

// Base64 (standard alphabet, "=" padding) of the UTF-8 bytes, with CR LF after every
// 76 output characters (none at the end), and back; the reader skips line breaks.
QString toBase64Lines(const QString& text);
QString fromBase64Lines(const QString& text);

// The argument of SCMD 910: "ID:" + "\"" + base64 number + "\"" + ",SMS:" + "\"" + base64 text + "\"".
QString smsArgument(const QString& number, const QString& text);

struct Frame {
    QString sender;    // the sender's address as the frame gives it; may be empty
    QByteArray cipher; // the cipher text
};

// Cuts the phone's frames out of the bytes of one connection.
//
// A frame starts at "####" (line breaks and a "!!!!" before it are skipped; anything
// else there is invalid), its sender runs to the first "&&&&" on the same line, and its cipher
// text to the first line end, "!!!!" or next "####", whichever comes first; at the
// end of the bytes read so far, the cipher text ends there when it is whole 8-byte
// blocks that the given check finds a complete message. The rest waits for more bytes.
class FrameReader {
public:
    enum class Result {
        NeedMore, // no whole frame yet
        Frame,    // one frame cut out
        Invalid,  // bytes that are no frame ("无效数据。")
        Overflow, // more than kLimit bytes without a frame
    };
    static constexpr qsizetype kLimit = 64 * 1024;
    // Whether a cipher text that ends with the bytes read so far is a whole message.
    using Complete = std::function<bool(const QByteArray& cipher)>;

    explicit FrameReader(Complete complete = {}) : m_complete(std::move(complete)) {}
    void append(const QByteArray& bytes) { m_buffer += bytes; }
    // The next frame, if any; call again until it gives NeedMore.
    Result next(Frame* out);
    void clear() { m_buffer.clear(); }
    qsizetype buffered() const { return m_buffer.size(); }

private:
    Complete m_complete;
    QByteArray m_buffer;
};

} // namespace qv::blue
