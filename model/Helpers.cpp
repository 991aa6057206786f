#include "model/Helpers.h"

#include <cstring>
#include <stdexcept>

#include "platform/Prompt.h"
#include "platform/Uuid.h"
#include "res/StringTable.h"

void FormatStringResource(std::string& target, uint32_t id, const FormatArg* args, size_t count)
{
    target = FormatText(FindStringResource(id).value_or(std::string_view()), args, count);
}

void FormatStringResource(std::string& target, uint32_t id, std::initializer_list<FormatArg> args)
{
    FormatStringResource(target, id, args.begin(), args.size());
}

void ThrowFormattedErrorArgs(uint32_t id, const FormatArg* args, size_t count)
{
    std::string text;
    FormatStringResource(text, id, args, count);
    throw std::runtime_error(text);
}

void ShowFormattedErrorArgs(uint32_t id, const FormatArg* args, size_t count)
{
    std::string text;
    FormatStringResource(text, id, args, count);
    AfxMessageBox(text, MB_OK, 0);
}

std::string GenerateUniqueID()
{
    return NewUuidText();
}

char* GenerateUniqueID(char* target)
{
    CopyBoundedString(target, NewUuidText());
    return target;
}

bool CopyBoundedString(char* target, std::string_view source)
{
    source = source.substr(0, source.find('\0'));
    if (source.size() >= kBoundedStringSize)
        return false;
    std::memcpy(target, source.data(), source.size());
    target[source.size()] = '\0';
    return true;
}

void EncodeBytesAsText(const uint8_t* bytes, size_t count, std::string& target)
{
    auto put = [&target](unsigned value) { target += static_cast<char>(value + 32); };
    for (size_t i = 0; i < count; i += 3) {
        const size_t left = count - i;
        const unsigned b0 = bytes[i];
        const unsigned b1 = left > 1 ? bytes[i + 1] : 0;
        const unsigned b2 = left > 2 ? bytes[i + 2] : 0;
        put(b0 & 0x3F);
        put(((b0 >> 6) << 4) | (b1 & 0x0F));
        if (left > 1)
            put(((b1 >> 4) << 2) | (b2 & 0x03));
        if (left > 2)
            put(b2 >> 2);
    }
}

bool DecodeTextToBytes(const char* chars, size_t count, std::vector<uint8_t>& target)
{
    for (size_t i = 0; i < count; i += 4) {
        const size_t left = count - i;
        unsigned v[4] = {0, 0, 0, 0};
        const size_t group = left < 4 ? left : 4;
        for (size_t k = 0; k < group; ++k) {
            // Bytes from 128 up count as below 32, as a signed char did.
            const int c = static_cast<signed char>(chars[i + k]);
            if (c < 32)
                return false;
            v[k] = static_cast<unsigned>(c - 32);
        }
        if (group == 1)
            return false;
        target.push_back(static_cast<uint8_t>(v[0] | ((v[1] & 0xF0) << 2)));
        if (group > 2)
            target.push_back(static_cast<uint8_t>((v[1] & 0x0F) | ((v[2] & 0xFC) << 2)));
        if (group > 3)
            target.push_back(static_cast<uint8_t>((v[2] & 0x03) | (v[3] << 2)));
    }
    return true;
}
