#pragma once
// Registers how the device windows that other subsystems open are opened
// (shell/Openings.h): the device and outbox window.
namespace qv::devicelink {
void registerDeviceLinkOpeners();
}
