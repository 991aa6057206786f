/*
 * Packs custom field values into a fixed-size record and sends it as one line of hex text to the
 * other sockets in a folder.
 */
#include "editing/GoToLink.h"

#include <sys/stat.h>

#include "app/InstanceChannel.h"

namespace {

// text cut to at most size - 1 bytes, not inside a UTF-8 character.
std::string Fit(const std::string& text, size_t size)
{
    // A text of exactly size bytes is cut too, which leaves room for the closing NUL.
    if (text.size() < size)
        return text;
    size_t length = size - 1;
    // Steps back off continuation bytes: with size 20 and a two-byte character at bytes 18 and 19,
    // length goes from 19 to 18 and the character is dropped whole.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

}  // namespace

std::string GoToRecord(const std::string& value1, const std::string& name1, const std::string& value2)
{
    // Starts as all NULs, so each shorter part is already terminated and padded.
    std::string record(kGoToRecordSize, '\0');
    const std::string parts[] = {Fit(value1, 256), Fit(name1, 20), Fit(value2, 256)};
    const size_t offsets[] = {0, 256, 276};
    for (size_t i = 0; i < 3; ++i)
        record.replace(offsets[i], parts[i].size(), parts[i]);
    return record;
}

int BroadcastGoTo(const std::filesystem::path& folder, const std::string& record)
{
    static const char digits[] = "0123456789abcdef";
    std::string line = "QD_GoTo ";
    for (unsigned char byte : record) {
        line += digits[byte >> 4];
        line += digits[byte & 0xF];
    }
    int reached = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename() == CInstanceChannel::kSocketName || !entry.is_socket(error))
            continue;
        if (CInstanceChannel::SendLineTo(entry.path(), line))
            ++reached;
    }
    return reached;
}
