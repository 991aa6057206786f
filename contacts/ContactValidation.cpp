#include "contacts/ContactValidation.h"

#include "res/StringTable.h"
#include "res/TextFormat.h"

size_t Utf8Length(const std::string& text)
{
    size_t count = 0;
    for (const char c : text) {
        // Continuation bytes (10xxxxxx) belong to the character before.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

std::string CheckContactTexts(std::span<const ContactTextField> fields)
{
    for (const ContactTextField& field : fields) {
        const size_t maxBytes = field.maxBytes == 0 ? field.limit : field.maxBytes;
        if (field.text->size() <= maxBytes && Utf8Length(*field.text) <= field.limit)
            continue;
        const std::string allowed = field.limit == 1
            ? LoadStringResource(33465)
            : FormatText(LoadStringResource(33466), {field.limit});
        return FormatText(LoadStringResource(33459), {field.name, allowed});
    }
    for (const ContactTextField& field : fields)
        if (field.text->find('<') != std::string::npos)
            return FormatText(LoadStringResource(262), {field.name});
    return {};
}
