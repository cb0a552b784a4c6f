/*
 * Turns message texts into the delimited cipher frames of the Bluetooth link and cuts such frames
 * back out of a received byte stream. Outgoing text passes through encipherMessage and then
 * buildFrame; incoming bytes pass through FrameReader::next, whose cipher text goes to
 * decipherMessage. wholeMessage is the stricter form of that last step and suits the reader's
 * completeness check. Only the reader keeps state, the bytes not yet cut into frames; the other
 * functions work on their arguments alone.
 */
#include "BlueFrame.h"

#include "CodePage.h"
#include "PhoneCipher.h"

namespace qv::blue {

namespace {
const QByteArray kStart = QByteArrayLiteral("####");
const QByteArray kSplit = QByteArrayLiteral("&&&&");
const QByteArray kEnd = QByteArrayLiteral("!!!!");

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isBlank(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\0'; }

// True for an empty text too, so next tests for emptiness separately.
bool isHex(const QByteArray& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}
} // namespace

QByteArray buildFrame(const QString& localAddress, const QString& phoneAddress, const QByteArray& cipher)
{
    return kStart + localAddress.toUtf8() + kSplit + phoneAddress.toUtf8() + kStart + cipher + kEnd;
}

QByteArray encipherMessage(const QString& text, const QByteArray& key)
{
    return EncipherToHexText(toCodePage(text), key);
}

std::optional<QString> decipherMessage(const QByteArray& cipher, const QByteArray& key)
{
    try {
        return fromCodePage(DecipherFromHexText(cipher, key));
    } catch (const PhoneCipherError&) {
        return std::nullopt;
    }
}

std::optional<QString> wholeMessage(const QByteArray& cipher, const QByteArray& key)
{
    try {
        const QByteArray plain = DecipherFromHexText(cipher, key);
        // Hex digits may arrive in either case, so the comparison ignores case. An empty plain
        // text counts as not whole.
        if (plain.isEmpty() || EncipherToHexText(plain, key).compare(cipher, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return fromCodePage(plain);
    } catch (const PhoneCipherError&) {
        return std::nullopt;
    }
}

QString toBase64Lines(const QString& text)
{
    const QByteArray b = text.toUtf8().toBase64();
    QByteArray out;
    // Room for the breaks as well: 100 UTF-8 bytes give 136 characters, cut into lines of 76 and
    // 60 with one CR LF between them.
    out.reserve(b.size() + b.size() / 76 * 2);
    for (qsizetype at = 0; at < b.size(); at += 76) {
        // The break goes in front of each later line, so 57 bytes, exactly 76 characters, get
        // none.
        if (at > 0)
            out += "\r\n";
        out += b.mid(at, 76);
    }
    return QString::fromLatin1(out);
}

QString fromBase64Lines(const QString& text)
{
    QByteArray b = text.toLatin1();
    b.replace("\r", "").replace("\n", "");
    return QString::fromUtf8(QByteArray::fromBase64(b));
}

QString smsArgument(const QString& number, const QString& text)
{
    return QStringLiteral("ID:\"") + toBase64Lines(number) + QStringLiteral("\",SMS:\"") + toBase64Lines(text) +
           QStringLiteral("\"");
}

FrameReader::Result FrameReader::next(Frame* out)
{
    // line breaks (and the NULs some stacks pad with) between frames, and the "!!!!"
    // of a frame that was taken at the end of its cipher text before its end arrived
    qsizetype from = 0;
    for (;;) {
        while (from < m_buffer.size() && isBlank(m_buffer.at(from)))
            ++from;
        if (!QByteArrayView(m_buffer).sliced(from).startsWith(kEnd))
            break;
        from += kEnd.size();
    }
    // The skipped bytes are gone even when the result is NeedMore.
    m_buffer.remove(0, from);
    if (m_buffer.isEmpty())
        return Result::NeedMore;
    const auto needMore = [this] { return m_buffer.size() > kLimit ? Result::Overflow : Result::NeedMore; };
    if (!m_buffer.startsWith(kStart)) {
        // the first bytes of a frame (or of an end) still on their way, or no frame at all
        if (kStart.startsWith(m_buffer) || kEnd.startsWith(m_buffer))
            return Result::NeedMore;
        // The bytes stay in the buffer, so another call would give Invalid again until the caller
        // clears the reader.
        return Result::Invalid;
    }
    // the sender: up to the first "&&&&" on the same line
    const qsizetype split = m_buffer.indexOf(kSplit, kStart.size());
    qsizetype lineEnd = kStart.size();
    while (lineEnd < m_buffer.size() && !isLineEnd(m_buffer.at(lineEnd)))
        ++lineEnd;
    // In "####A&&&&" the split is at 5 and the cipher starts at 9. A line end before the split
    // can't be mended by later bytes, while a line still open may yet bring it.
    if (split < 0 || split > lineEnd) {
        if (lineEnd < m_buffer.size())
            return Result::Invalid;
        return needMore();
    }
    const qsizetype cipherFrom = split + kSplit.size();
    // the cipher: to a line end, "!!!!" or the next "####"
    qsizetype cipherTo = -1;
    qsizetype consumed = -1;
    for (qsizetype i = cipherFrom; i < m_buffer.size(); ++i) {
        const char c = m_buffer.at(i);
        if (isLineEnd(c)) {
            cipherTo = i;
            // Of a CR LF only the CR is taken here; the next call skips the LF as a blank.
            consumed = i + 1;
            break;
        }
        if (c == '!' && QByteArrayView(m_buffer).sliced(i).startsWith(kEnd)) {
            cipherTo = i;
            consumed = i + kEnd.size();
            break;
        }
        if (c == '#' && QByteArrayView(m_buffer).sliced(i).startsWith(kStart)) {
            cipherTo = i;
            // The "####" already opens the next frame, so it stays in the buffer.
            consumed = i;
            break;
        }
    }
    if (cipherTo < 0) {
        // the bytes end inside the cipher text: a frame when it is a whole message
        const QByteArray cipher = m_buffer.sliced(cipherFrom);
        // 16 hex digits are one 8-byte block: 40 digits wait for more, 48 are put to m_complete.
        // Without a check function the reader waits for a terminator.
        if (!cipher.isEmpty() && cipher.size() % 16 == 0 && isHex(cipher) && m_complete && m_complete(cipher)) {
            cipherTo = m_buffer.size();
            consumed = m_buffer.size();
        } else {
            return needMore();
        }
    }
    out->sender = QString::fromUtf8(m_buffer.sliced(kStart.size(), split - kStart.size())).trimmed();
    out->cipher = m_buffer.sliced(cipherFrom, cipherTo - cipherFrom).trimmed();
    m_buffer.remove(0, consumed);
    return Result::Frame;
}

} // namespace qv::blue
