// The program's Bluetooth stack against the machine's BlueZ, where there is a
// powered adapter; elsewhere skipped, saying why. It reads the adapter, the paired
// devices with their services, and offers and withdraws the phone app's service.
#include "BlueFrame.h"
#include "BlueStream.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

TEST(BlueZ, TheAdapterPairedDevicesAndTheServiceOfTheRealStack)
{
    auto stack = qv::blue::makeQtBlueStack();
    QString error;
    if (!stack->adapterPresent(&error))
        GTEST_SKIP() << "no powered Bluetooth adapter on this machine (or no BlueZ on the system bus)"
                     << (error.isEmpty() ? std::string() : ": " + error.toStdString());
    const QRegularExpression address(u"^[0-9A-F]{2}(:[0-9A-F]{2}){5}$"_s);
    EXPECT_TRUE(address.match(stack->localAddress().toUpper()).hasMatch()) << stack->localAddress().toStdString();
    for (const auto& d : stack->pairedDevices()) {
        SCOPED_TRACE(d.address.toStdString());
        EXPECT_TRUE(address.match(d.address).hasMatch());
        for (const QString& id : stack->services(d.address))
            EXPECT_TRUE(id.startsWith(u'{') && id.endsWith(u'}')) << id.toStdString();
    }
    int connections = 0;
    ASSERT_TRUE(stack->listen(qv::blue::kServiceId, qv::blue::kServiceName, false,
                              [&](std::unique_ptr<qv::blue::BlueStream>) { ++connections; }, &error))
        << error.toStdString();
    EXPECT_TRUE(stack->listening());
    stack->stopListening();
    EXPECT_FALSE(stack->listening());
    EXPECT_EQ(connections, 0);
}

} // namespace
