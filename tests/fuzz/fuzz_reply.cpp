// libFuzzer entry of the reply-line parser.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return qvFuzzReply(data, size); }
