/*
 * Keeps one factory in a function-local static, so it exists whenever a module installs it, even
 * during static initialisation.
 */
#include "app/ContactsModule.h"

namespace {
ContactsModuleFactory& Factory()
{
    static ContactsModuleFactory factory;
    return factory;
}
}  // namespace

void SetContactsModuleFactory(ContactsModuleFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<CContactQuendra> CreateContactsModule()
{
    return Factory() ? Factory()() : nullptr;
}
