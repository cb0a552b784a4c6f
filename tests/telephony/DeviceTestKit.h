#pragma once
// What the tests of windows against the device window share: a caller-ID library
// that finds no box (whose commands count as sent), and the kit's wait for a
// condition (qvtest::pumpUntil).
#include "NoCallerIdLibrary.h"
#include "TestKit.h"
