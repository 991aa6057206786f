// libFuzzer entry for the reply decoders: the first byte picks a decoder, the
// rest is a whole reply as it comes off the wire.
#include <cstddef>
#include <cstdint>

#include "comm/Replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzReplyDecoders(data, size);
}
