/*
 * Writes and reads the stop exchange's integers byte by byte with shifts, so the result does not
 * depend on the machine's byte order or alignment.
 */
#include "launcher/StopRequest.h"

namespace {

void PutLe32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

std::array<uint8_t, kStopRequestSize> BuildStopRequest()
{
    constexpr uint32_t fields[] = {1, kStopRequestSize, 0xEFFFFFFFu, 999, 999, 1};
    std::array<uint8_t, kStopRequestSize> request{};
    // Six fields of 4 bytes fill the 24 exactly.
    for (size_t i = 0; i < 6; ++i) PutLe32(request.data() + 4 * i, fields[i]);
    return request;
}

bool StopReplySucceeded(const uint8_t* body)
{
    return GetLe32(body + 4) == 1;
}
