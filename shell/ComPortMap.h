#pragma once
// The serial ports of the communication settings are Windows port names
// ("COM3"). Each number stands for a device of this machine, through the file
// ComPorts.ini in the program folder:
//
//   [Ports]
//   COM1=/dev/ttyUSB0
//   COM5=/dev/ttyACM0
//
// A number the file does not name takes the default below: COM1..COM4 the USB
// serial adapters and modems /dev/ttyUSB0..3, COM5..COM8 the USB modems and phones
// of the ACM kind /dev/ttyACM0..3, COM9 and COM10 the built-in ports /dev/ttyS0
// and /dev/ttyS1. Any path may be given, a pseudo-terminal among them.
#include <QString>

namespace qv {

// n of "COMn" (any case, n from 1 to 100 written without leading zeros); 0 for
// anything else ("关闭", empty, "COM0", "COM101").
int comPortNumber(const QString& setting);

// The file of the port mapping.
QString comPortMapFile();
QString defaultComPortDevice(int n);
// The device of port n: the mapping file's entry, else the default; empty for 0
// or a number without a device.
QString comPortDevice(int n);

} // namespace qv
