/*
 * Turns a Windows port name into a device path: comPortNumber gives the number, and comPortDevice
 * looks it up in the mapping file before falling back to the default.
 */
#include "ComPortMap.h"

#include "AppPaths.h"
#include "IniFile.h"

namespace qv {

int comPortNumber(const QString& setting)
{
    // Four to six characters leave one to three digits after "COM", so toInt below cannot
    // overflow.
    if (setting.size() < 4 || setting.size() > 6 || !setting.startsWith(u"COM", Qt::CaseInsensitive))
        return 0;
    const QStringView digits = QStringView(setting).mid(3);
    if (digits.startsWith(u'0'))
        return 0;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return 0;
    const int n = digits.toInt();
    return n >= 1 && n <= 100 ? n : 0;
}

QString comPortMapFile() { return programFolder() + QStringLiteral("ComPorts.ini"); }

QString defaultComPortDevice(int n)
{
    // Each range counts from zero again: COM3 gives /dev/ttyUSB2 and COM7 gives /dev/ttyACM2.
    if (n >= 1 && n <= 4)
        return QStringLiteral("/dev/ttyUSB%1").arg(n - 1);
    if (n >= 5 && n <= 8)
        return QStringLiteral("/dev/ttyACM%1").arg(n - 5);
    if (n == 9 || n == 10)
        return QStringLiteral("/dev/ttyS%1").arg(n - 9);
    return {};
}

QString comPortDevice(int n)
{
    if (n < 1 || n > 100)
        return {};
    const QString key = QStringLiteral("COM%1").arg(n);
    const QString mapped = IniFile(comPortMapFile()).readString(QStringLiteral("Ports"), key);
    // An entry left empty counts as no entry; ports from 11 up then have no device.
    return mapped.isEmpty() ? defaultComPortDevice(n) : mapped;
}

} // namespace qv
