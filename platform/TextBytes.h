#pragma once
// Text that comes as bytes from a server or a file of unknown origin.
#include <QByteArray>
#include <QString>

namespace qv {
// Decoded by its byte-order mark (UTF-8, UTF-16, UTF-32) when it begins with one,
// else in the system code page (GB18030).
QString fromTextBytes(const QByteArray& bytes);
} // namespace qv
