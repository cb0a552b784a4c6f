#pragma once
// Registers the openers of every subsystem's windows (each subsystem registers its own).
namespace qv {
void registerWindowOpeners();
}
