#pragma once
// The pairing that the dialing tests give the phone app's simulator and the program
// alike, on loopback.
#include <QByteArray>
#include <QHostAddress>
#include <QString>

inline const QString kCode = QStringLiteral("4711");
inline const QByteArray kKey("k7Qm2xWp9");
inline const QHostAddress kLoop(QHostAddress::LocalHost);
