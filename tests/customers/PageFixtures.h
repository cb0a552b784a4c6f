#pragma once
// The copied order pages of tests/customers/data (UTF-8 text, one page kind and
// variant a file), read as the capture gets them from the clipboard.
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace qvtest {

inline QString orderPage(const char* name)
{
    QFile f(qEnvironmentVariable("QUORVIA_SOURCE_DIR") + QStringLiteral("/tests/customers/data/") +
            QLatin1StringView(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

} // namespace qvtest
