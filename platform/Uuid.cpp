/*
 * Turns a fresh libuuid id into text without its terminating NUL.
 */
#include "platform/Uuid.h"

#include <uuid/uuid.h>

std::string NewUuidText()
{
    uuid_t id;
    uuid_generate(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return std::string(text, 36);
}
