#include "contacts/ContactValidation.h"

#include "platform/TextEncoding.h"
#include "res/StorableText.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

std::string CheckContactTexts(std::span<const ContactTextField> fields)
{
    // A character the code page lacks first: it could be neither sent nor
    // cached, and lengths count characters of that code page.
    for (const ContactTextField& field : fields) {
        if (!field.typed)
            continue;
        std::string refusal = UnstorableTextMessage(*field.text);
        if (!refusal.empty())
            return refusal;
    }
    for (const ContactTextField& field : fields) {
        if (!field.typed || Windows1252Length(*field.text) <= field.limit)
            continue;
        const std::string allowed = field.limit == 1
            ? LoadStringResource(33465)
            : FormatText(LoadStringResource(33466), {field.limit});
        return FormatText(LoadStringResource(33459), {field.name, allowed});
    }
    for (const ContactTextField& field : fields)
        if (field.typed && field.text->find('<') != std::string::npos)
            return FormatText(LoadStringResource(262), {field.name});
    return {};
}
