// libFuzzer entry of the PDU unpacker.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return qvFuzzPdu(data, size); }
