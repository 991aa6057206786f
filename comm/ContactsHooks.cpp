/*
 * Holds one process-wide callback behind a mutex. Raising copies it under the lock and calls the
 * copy afterwards, so the callback may itself install another without deadlock.
 */
#include "comm/ContactsHooks.h"

#include <mutex>

namespace {

std::mutex& RaiserLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void()>& Raiser()
{
    static std::function<void()> raiser;
    return raiser;
}

}  // namespace

void SetContactsWindowRaiser(std::function<void()> raiser)
{
    std::lock_guard<std::mutex> guard(RaiserLock());
    Raiser() = std::move(raiser);
}

void RaiseContactsWindow()
{
    std::function<void()> raiser;
    {
        std::lock_guard<std::mutex> guard(RaiserLock());
        raiser = Raiser();
    }
    if (raiser)
        raiser();
}
