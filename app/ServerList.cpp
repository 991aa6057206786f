/*
 * Passes the shell's requests on to server objects and works out when a connection needs
 * attention. ServerTick advances a caller-held counter by one second and picks an action;
 * ServerTicks repeats it for a longer gap. ServerTickDue predicts the next action without changing
 * the counter, so its arithmetic must stay in step with ServerTick.
 */
#include "app/ServerList.h"

#include <algorithm>
#include <chrono>

#include "model/DateTime.h"

void CWorkerServerControl::SetTimeouts(CRemoteServer& server, int32_t requestSeconds, int32_t longRequestSeconds)
{
    server.SetTimeout(static_cast<uint32_t>(requestSeconds));
    server.SetLongTimeout(static_cast<uint32_t>(longRequestSeconds));
}

void CWorkerServerControl::Poll(CRemoteServer& server, const PollRequest& request)
{
    server.Poll(request.range, request.names, request.identity, request.owners, request.force, request.eventsOnly,
                request.contactsOnly, false, request.resultWindow);
}

ServerTickAction ServerTick(int32_t& seconds, bool connected, bool eventDialogOpen, int32_t periodMinutes)
{
    ++seconds;
    const int64_t bound = static_cast<int64_t>(periodMinutes) * 60;
    if (connected) {
        // The comparison is strict: a period of 1 minute polls on the 61st tick. While an event
        // dialog holds the poll, the counter runs on and can still reach 600.
        if (!eventDialogOpen && seconds > bound) {
            seconds = 0;
            return ServerTickAction::Poll;
        }
        return seconds == 600 ? ServerTickAction::Heartbeat : ServerTickAction::None;
    }
    if (seconds > bound) {
        seconds = 0;
        return ServerTickAction::Reconnect;
    }
    return ServerTickAction::None;
}

std::vector<ServerTickAction> ServerTicks(int32_t& seconds, int64_t elapsed, bool connected, bool eventDialogOpen,
                                          int32_t periodMinutes)
{
    std::vector<ServerTickAction> actions;
    for (int64_t step = 0; step < elapsed; ++step) {
        const ServerTickAction action = ServerTick(seconds, connected, eventDialogOpen, periodMinutes);
        // From 0 with a period of 1, 200 connected seconds without a dialog come due three times,
        // yield one Poll and leave the counter at 17.
        if (action != ServerTickAction::None && std::find(actions.begin(), actions.end(), action) == actions.end())
            actions.push_back(action);
    }
    return actions;
}

int64_t ServerTickDue(int32_t seconds, bool connected, int32_t periodMinutes)
{
    const int64_t bound = static_cast<int64_t>(periodMinutes) * 60;
    // The first k with seconds + k > bound: the poll or the reconnect. A poll
    // held there by an event dialog is due again each second after.
    const int64_t due = std::max<int64_t>(1, bound + 1 - seconds);
    // At 590 with a period of 15, the poll is 311 seconds off but the heart-beat 10, so the result
    // is 10.
    return connected && seconds < 600 ? std::min<int64_t>(due, 600 - seconds) : due;
}

int64_t CSystemTickClock::MonotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t CSystemTickClock::WallMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t MsToNextMinute(int64_t wallMs)
{
    const int64_t utc = FloorDiv(wallMs, 1000);
    const int64_t intoSecond = wallMs - utc * 1000;
    const int64_t local = UtcToLocalSeconds(utc);
    // The second modulo keeps times before 1970 in range: -1 gives 59.
    const int64_t intoMinute = ((local % 60) + 60) % 60;
    // At 59.250 seconds into a minute this gives 750; exactly on the minute it gives the full
    // 60,000, not 0.
    return 60'000 - (intoMinute * 1000 + intoSecond);
}
