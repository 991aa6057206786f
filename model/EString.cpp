// Streamable string.
#include "model/EString.h"

#include <cstdint>
#include <limits>

#include "model/QDBlob.h"
#include "model/QDStream.h"
#include "platform/TextEncoding.h"

void CEString::Read(IQDStream& stream)
{
    CQDBlob blob;
    blob.Read(stream);
    if (blob.GetSize() > 0)
        m_str = TextFromOutside(
            std::string_view(reinterpret_cast<const char*>(blob.GetData()), static_cast<size_t>(blob.GetSize())));
}

void CEString::Write(IQDStream& stream)
{
    const std::string bytes = TextForOutside(m_str);
    // The count is stored as an int32_t, so the limit is tested on the converted bytes, which are
    // what gets written, and before the cast below could turn a larger size into a wrong count.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ArchiveError(ArchiveError::badLength, "string too long for a stream");
    CQDBlob blob;
    if (!bytes.empty())
        blob.Set(bytes.data(), static_cast<int32_t>(bytes.size()));
    blob.Write(stream);
}

int CompareFixedText255(const char (&a)[255], const char (&b)[255])
{
    for (size_t i = 0; i < 255; ++i) {
        // Plain char may be signed. Taken as unsigned, byte 0xE9 (233) ranks after 'z' (122) and
        // not before it.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
