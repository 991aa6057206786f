/*
 * Moves name ids between sources and receivers, and lets a picker edit a names source. A source's
 * Enumerate hands its ids one by one to Receive, where a list drops repeats and the derived lists
 * also filter by server or by shown state. Edit compares the picker's result with the ids held
 * before and applies just the differences through Add and Delete. The date document's steps all
 * end in SetDate.
 */
#include "app/NamesList.h"

#include <cstdio>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"

void CIDListAsNamesSource::Enumerate(INamesReceiver& receiver) const
{
    const CIDList copy(m_ids);  // the receiver may be the list itself
    for (int32_t id : copy)
        receiver.Receive(id);
}

namespace {
CNamesContainer::Chooser g_chooser;

// Keeps the ids that the bound list lacks.
class CDiffList : public CNamesList {
public:
    explicit CDiffList(const CIDList& against) : m_against(against) {}
    void Receive(int32_t id) override
    {
        if (!m_against.Contains(id))
            AddIfAbsent(id);
    }

private:
    // Held by reference, so the bound list must outlive this one.
    const CIDList& m_against;
};
}  // namespace

void CNamesContainer::SetChooser(Chooser chooser)
{
    g_chooser = std::move(chooser);
}

bool CNamesContainer::HasChooser()
{
    return static_cast<bool>(g_chooser);
}

bool CNamesContainer::Edit(CWnd* parent)
{
    // A snapshot: both comparisons below need the ids as they were before Add changes this source.
    CNamesList current(*this);
    CIDList chosen;
    CQuendra* app = GetQuendraApp();
    const std::string serverName = app != nullptr ? app->GetServerName() : std::string();
    if (!g_chooser) {
        std::fprintf(stderr, "quendra: no names picker is installed\n");
        return false;
    }
    if (!g_chooser(parent, serverName, kShownNames, current, chosen))
        return false;
    // With 1, 2 held and 2, 3 chosen, added gets 3 and removed gets 1, while 2 is left untouched.
    CDiffList added(current);
    CIDListAsNamesSource(chosen).Enumerate(added);
    if (!added.empty())
        Add(added);
    CDiffList removed(chosen);
    current.Enumerate(removed);
    if (!removed.empty())
        Delete(removed);
    return true;
}

CNamesList::CNamesList(const INamesSource& source)
{
    source.Enumerate(*this);
}

void CNamesList::AddIfAbsent(int32_t id)
{
    if (!Contains(id))
        CIDList::Add(id);
}

void CNamesList::Enumerate(INamesReceiver& receiver) const
{
    CIDListAsNamesSource(*this).Enumerate(receiver);
}

void CNamesList::Add(const INamesSource& source)
{
    // Goes through the virtual Receive, so a derived list's filter applies here too.
    source.Enumerate(*this);
}

void CNamesList::Delete(const INamesSource& source)
{
    struct Deleter : INamesReceiver {
        CIDList& list;
        explicit Deleter(CIDList& target) : list(target) {}
        void Receive(int32_t id) override { list.Remove(id); }
    } deleter(*this);
    source.Enumerate(deleter);
}

void CNamesOnServerList::Receive(int32_t nameID)
{
    CQuendra* app = GetQuendraApp();
    IScheduleServer* service = app != nullptr ? app->GetScheduleServer() : nullptr;
    if (service == nullptr)
        return;
    TAutoPtr<CScheduleName> name;
    name.Reset(service->GetName(nameID));
    // An id that yields no name is dropped, just like a name of another server.
    if (name && m_serverName == name->GetUser().GetServer())
        AddIfAbsent(nameID);
}

void CShownNamesList::Receive(int32_t nameID)
{
    if (m_document.IsNameShown(nameID))
        AddIfAbsent(nameID);
}

void CDateDoc::Step(int64_t seconds)
{
    SetDate(GetDate() + seconds);
}

void CDateDoc::StepMonths(int32_t months)
{
    CDateTime date = GetDate();
    date.AddMonths(months);
    SetDate(date);
}

void CDateDoc::StepDays(int32_t days)
{
    CDateTime date = GetDate();
    date.AddDays(days);
    SetDate(date);
}

int32_t CNamesDoc::GetCount() const
{
    // Collecting into a CNamesList counts a repeated id once.
    CNamesList names;
    Enumerate(names);
    return names.GetCount();
}
