#include "contacts/ContactValidation.h"

#include "res/StringTable.h"
#include "res/TextFormat.h"

std::string CheckContactTexts(std::span<const ContactTextField> fields)
{
    for (const ContactTextField& field : fields) {
        if (field.text->size() <= field.limit)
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
