#include "comm/ContactsHooks.h"

#include <mutex>
#include <set>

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

std::mutex& UnansweredLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::string>& Unanswered()
{
    static std::set<std::string> ids;
    return ids;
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

void SetContactCreateUnanswered(const std::string& uniqueID, bool unanswered)
{
    std::lock_guard<std::mutex> guard(UnansweredLock());
    if (unanswered)
        Unanswered().insert(uniqueID);
    else
        Unanswered().erase(uniqueID);
}

bool IsContactCreateUnanswered(const std::string& uniqueID)
{
    std::lock_guard<std::mutex> guard(UnansweredLock());
    return Unanswered().count(uniqueID) > 0;
}
