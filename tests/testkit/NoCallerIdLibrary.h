#pragma once
// The device window without a caller-ID library: a fake whose init finds no box.
// sendCmd answers sendAnswer (characters sent), 0 unless a test dials through it.
// For the test programs that link the device link (CallerIdLibrary.h).
#include "CallerIdLibrary.h"

namespace qvtest {

class NoCallerIdLibrary : public qv::CallerIdLibrary {
public:
    explicit NoCallerIdLibrary(int sendAnswer = 0) : m_sendAnswer(sendAnswer) {}
    int init(TextCallback, TextCallback) override { return 0; }
    void free(int) override {}
    int getType() override { return 0; }
    int sendCmd(const QString&) override { return m_sendAnswer; }

private:
    int m_sendAnswer;
};

} // namespace qvtest
