#pragma once
// The fuzz targets of the device link. libFuzzer drives them in the clang build
// (fuzz_pdu, fuzz_reply); every build runs their seed corpora as tests.
#include <cstddef>
#include <cstdint>

// The PDU unpacker: submit PDUs, 7-bit and UCS2 hex, from text and from octets.
int qvFuzzPdu(const uint8_t* data, size_t size);
// The reply-line parser and the SMS-centre reading of a reply buffer.
int qvFuzzReply(const uint8_t* data, size_t size);
