#pragma once
// Registers how each window that other subsystems open is opened.
namespace qv {
void registerWindowOpeners();
}
