#include "app/ServerList.h"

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
