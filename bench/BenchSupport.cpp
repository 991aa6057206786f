// Helpers shared by the cache benchmarks.
#include "bench/BenchSupport.h"

#include <unistd.h>

#include "cache/CacheSchema.h"
#include "cache/commands/EventWrites.h"
#include "model/Contact.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <ctime>

// Counts only the processor time of the calling thread, so time spent blocked, or work done by
// other threads, does not appear.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Takes a copy because it sorts. With an even number of samples the median is the upper of the
// middle two: 4, 1, 3, 2 gives a minimum of 1, a median of 3 and a maximum of 4.
Timing SecondsOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples[samples.size() / 2], samples.back()};
}

// Tops 2, 6, 4 over bottoms 1, 2, 4 give the ratios 2, 3, 1 and so the result 2.
double MedianOfRatios(const std::vector<double>& tops, const std::vector<double>& bottoms)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < tops.size(); ++i)
        ratios.push_back(tops[i] / bottoms[i]);
    return SecondsOf(std::move(ratios)).median;
}

// The fields are in seconds: 0.002, 0.0025 and 0.003 print as "2.00 / 2.50 ms (spread 40 %)".
std::string Timing::Ms() const
{
    char text[80];
    std::snprintf(text, sizeof text, "%.2f / %.2f ms (spread %.0f %%)", min * 1e3, median * 1e3, Spread() * 100);
    return text;
}

void EvictCpuCaches()
{
    // Static, so the 64 MB are allocated once. One write every 64 bytes touches each cache line of
    // that size without visiting every byte.
    static std::vector<char> junk(64u << 20);
    for (size_t i = 0; i < junk.size(); i += 64)
        ++junk[i];
}

std::filesystem::path TempFile(const char* name)
{
    // The folder is made once per process, and later calls share it. mkdtemp writes the generated
    // name over the X characters, so the template must be a writable array.
    static std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/quendra-bench-XXXXXX";
        return std::filesystem::path(mkdtemp(tmpl));
    }();
    return dir / name;
}

void FreshCache(CDataSource& ds, const std::filesystem::path& file, const std::string& key)
{
    // Closed first so that the files are no longer in use by this source. The WAL files go too, so
    // nothing of the former database reaches the new one; a file that does not exist is no error.
    ds.Close();
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    if (FAILED(CreateCacheDatabase(ds, file.string(), key))) {
        std::fprintf(stderr, "cannot create %s: %s\n", file.c_str(), ds.ErrorDescription().c_str());
        std::abort();
    }
}

void FillEvent(EventRow& e, int i)
{
    // Resets only the base part, so a row can be reused from event to event; the child lists are
    // replaced by the assign calls below. EventID is left at its default, so the caller sets it
    // afterwards.
    static_cast<EVENTSBASE&>(e) = EVENTSBASE{};
    e.ResourceID = 1 + i % kNames;
    // Starts are 10 minutes apart and each event lasts an hour, so an event overlaps the next
    // five; the sixth starts just as it ends.
    e.EventStart = kStart + i * 600.0;
    e.EventEnd = e.EventStart + 3600;
    e.RepeatUntil = e.EventEnd;
    std::snprintf(e.EventUniqueID, sizeof e.EventUniqueID, "0a1b2c3d-0000-4000-8000-%012d", i);
    std::snprintf(e.EventName, sizeof e.EventName, "Weekly review %d", i);
    std::strcpy(e.EventLocation, "Room 4");
    std::strcpy(e.TimeZone, "Europe/Berlin");
    std::strcpy(e.EventAgenda, "Figures of the week, open points, next steps.");
    e.Attendees.assign({{1 + i % kNames, 0, 0}, {1 + (i + 1) % kNames, 1, 0}, {1 + (i + 2) % kNames, 0, 0}});
    e.RecurExcepts.assign({{e.EventStart + 7 * 86400.0, 0}});
}

// One running counter numbers the parameters, so a column added or moved in the insert must change
// at the same place here, or all later values shift. Texts are bound without a copy: the event
// must stay alive and unchanged until the statement has run.
void BindEvent(sqlite3_stmt* s, const EVENTSBASE& e)
{
    int i = 0;
    auto text = [&](const char* t) { sqlite3_bind_text(s, ++i, t, static_cast<int>(std::strlen(t)), SQLITE_STATIC); };
    sqlite3_bind_int(s, ++i, e.EventID);
    sqlite3_bind_int(s, ++i, e.ResourceID);
    sqlite3_bind_int(s, ++i, e.Revision);
    text(e.EventName);
    text(e.EventLocation);
    text(e.EventUniqueID);
    sqlite3_bind_int(s, ++i, e.PrivateEvent);
    sqlite3_bind_int(s, ++i, e.WebAvailable);
    sqlite3_bind_int(s, ++i, e.DTStatus);
    sqlite3_bind_double(s, ++i, e.CreateDate);
    sqlite3_bind_double(s, ++i, e.ModifiedDate);
    sqlite3_bind_double(s, ++i, e.EventStart);
    sqlite3_bind_double(s, ++i, e.EventEnd);
    sqlite3_bind_int(s, ++i, e.HowOften);
    sqlite3_bind_double(s, ++i, e.RepeatUntil);
    sqlite3_bind_int(s, ++i, e.DaylyExceptions);
    sqlite3_bind_int(s, ++i, e.MonthlyExceptions);
    sqlite3_bind_int(s, ++i, e.WeeklyExceptions);
    text(e.EventAgenda);
    text(e.EventLabel);
    sqlite3_bind_int(s, ++i, e.Deleted);
    sqlite3_bind_int(s, ++i, e.Reconciled);
    text(e.EventScript);
    sqlite3_bind_int(s, ++i, e.LastModByID);
    text(e.Link);
    sqlite3_bind_int(s, ++i, e.Frequency);
    text(e.TimeZone);
    sqlite3_bind_int(s, ++i, e.LabelID);
    sqlite3_bind_int(s, ++i, e.KeywordID);
    text(e.Custom1);
    text(e.Custom1Name);
    text(e.Custom2);
    sqlite3_bind_int(s, ++i, e.MinMaxPeople);
    sqlite3_bind_int(s, ++i, e.MinPeople);
    sqlite3_bind_int(s, ++i, e.MaxPeople);
    sqlite3_bind_int(s, ++i, e.MinMaxContacts);
    sqlite3_bind_int(s, ++i, e.MinContacts);
    sqlite3_bind_int(s, ++i, e.MaxContacts);
}

// The reset makes the statement ready for new values and another run.
void Step(sqlite3_stmt* s)
{
    if (sqlite3_step(s) != SQLITE_DONE) std::abort();
    sqlite3_reset(s);
}

// A failed prepare leaves its pointer null, so one test after all three is enough.
RawEventInsert::RawEventInsert(sqlite3* db)
{
    sqlite3_prepare_v2(db, CInsertEventAccessor::CommandText(), -1, &m_event, nullptr);
    sqlite3_prepare_v2(db, CInsertAttendeesAccessor::CommandText(), -1, &m_attendee, nullptr);
    sqlite3_prepare_v2(db, CInsertRecurExceptsAccessor::CommandText(), -1, &m_except, nullptr);
    if (!m_event || !m_attendee || !m_except) std::abort();
}

// The statements must be finalized before their database is closed, so this object has to go
// first.
RawEventInsert::~RawEventInsert()
{
    sqlite3_finalize(m_event);
    sqlite3_finalize(m_attendee);
    sqlite3_finalize(m_except);
}

// The event is written before its child rows, which take its EventID. No transaction is opened
// here, so a caller that wants the rows stored as one unit must open it.
void RawEventInsert::Insert(const EventRow& e)
{
    BindEvent(m_event, e);
    Step(m_event);
    for (const ATTENDEESBASE& a : e.Attendees) {
        sqlite3_bind_int(m_attendee, 1, a.ResourceID);
        sqlite3_bind_int(m_attendee, 2, e.EventID);
        // A set flag is stored as -1, not 1.
        sqlite3_bind_int(m_attendee, 3, a.HasAlarm ? -1 : 0);
        Step(m_attendee);
    }
    for (const RECUREXCEPTSBASE& x : e.RecurExcepts) {
        sqlite3_bind_double(m_except, 1, x.ExceptDate);
        sqlite3_bind_int(m_except, 2, e.EventID);
        Step(m_except);
    }
}

void FillBenchContact(CContact& contact, int i, int count)
{
    static const char* const surnames[] = {"Adams", "baker", "Clark", "davis", "Evans", "fisher", "Garcia", "hall",
                                           "Irwin", "jones", "King",  "lopez", "Moore", "nash",   "Owens",  "price"};
    // Multiplying by a prime scatters the numbers: with a count of 10000, contacts 1 and 2 get
    // 7919 and 5838.
    contact.FirstName = "Given" + std::to_string((i * 7919) % count);
    // Other contacts keep the initial they came with, so pass in a new contact.
    if (i % 3 == 0)
        contact.MiddleInitial.assign(1, 'Q');
    contact.LastName = std::string(surnames[i % 16]) + std::to_string((i * 104729) % 997);
    contact.CompanyName = "Company " + std::to_string(i % 311);
    contact.City = "City " + std::to_string(i % 97);
    contact.ContactDate = i % 5 == 0 ? 0.0 : kStart + static_cast<double>(i) * 3600.0;
    contact.Reconciled = 0;
}

double ProcessCpuSeconds(int pid)
{
    // The command name may itself hold spaces and parentheses, so the split starts after the last
    // one: "812 (my app) S 1" is read from "S", which is field 3.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14)
            utime = std::stoull(field);
        if (n == 15)
            stime = std::stoull(field);
    }
    // Both counts are in clock ticks: 250 and 50 at 100 ticks a second make 3 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The file gives kilobytes, so "VmRSS: 20480 kB" returns 20; the number parser skips the blanks
// and stops at the unit. The colon in the key prevents a match on a longer field name. A process
// or field that is not found gives 0.
double ResidentMB(int pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string key = std::string(field) + ':';
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key))
            return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}
