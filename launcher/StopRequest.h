// The server's stop request and its reply.
//
// Request, 24 bytes, six 32-bit little-endian integers:
//   offset  value                      bytes
//   0       1                          01 00 00 00
//   4       24 (length of the request) 18 00 00 00
//   8       0xEFFFFFFF                 FF FF FF EF
//   12      999                        E7 03 00 00
//   16      999                        E7 03 00 00
//   20      1                          01 00 00 00
//
// Reply: a 20-byte header (not examined) and an 8-byte body:
//   offset  size  meaning
//   0       4     not examined
//   4       4     little-endian; 1 means the server stops, anything else is a refusal
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kStopRequestSize = 24;
constexpr size_t kStopReplyHeaderSize = 20;
constexpr size_t kStopReplyBodySize = 8;

std::array<uint8_t, kStopRequestSize> BuildStopRequest();

// body points at the kStopReplyBodySize bytes of the reply body.
bool StopReplySucceeded(const uint8_t* body);
