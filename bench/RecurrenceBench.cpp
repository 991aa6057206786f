// Recurrence expansion against libical's recurrence iterator: 1,000 mixed
// series (daily, weekly with weekday masks, monthly by day and by weekday,
// yearly; some with exception dates; starts spread over 30 years) expanded
// into a six-week window, the way the views walk them, and the same series
// as RRULEs through icalrecur_iterator. After the runs the program prints
// both times, the instances each side found, and the ratio with its goal (CPU
// time no more than libical's); a missed goal fails the program.
#include "model/DateTime.h"
#include "model/RecurringInfo.h"

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSeries = 1000;
constexpr const char* kZone = "Europe/Berlin";
constexpr const char* kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

std::map<std::string, double> g_seconds;
std::map<std::string, double> g_cpuSeconds;
std::map<std::string, long> g_instances;

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct Date {
    int year, month, day;
};

int64_t Seconds(const Date& d, int hour)
{
    using namespace std::chrono;
    const sys_days days{std::chrono::year{d.year} / d.month / d.day};
    return days.time_since_epoch().count() * 86400LL + hour * 3600;
}

Date DateOf(int64_t seconds)
{
    using namespace std::chrono;
    const year_month_day ymd{sys_days{std::chrono::days{seconds / 86400}}};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
}

// One series in both forms: the rule of this program (local seconds of the
// default zone, which is also the rule's zone) and an RRULE over floating
// wall-clock times, with the exception dates kept beside it as libical's
// iterator leaves EXDATE to its caller.
struct Series {
    CRecurringInfo rule;
    int64_t start = 0, end = 0;
    std::string rrule;
    std::vector<int64_t> exceptionDays;
};

const int64_t kWindowStart = Seconds({2026, 3, 2}, 0);
const int64_t kWindowEnd = kWindowStart + 42 * 86400;
const int64_t kUntil = Seconds({2036, 1, 1}, 0);

std::vector<Series> MakeSeries()
{
    std::mt19937 rng(20260302);
    std::vector<Series> all;
    for (int i = 0; i < kSeries; ++i) {
        Series s;
        const int64_t startDay = Seconds({1996, 1, 1}, 0) / 86400 + static_cast<int64_t>(rng() % (30 * 365));
        const Date date = DateOf(startDay * 86400);
        // Days 1 to 28 only: both sides then agree on every month.
        const Date start{date.year, date.month, std::min(date.day, 28)};
        const int hour = 8 + static_cast<int>(rng() % 10);
        s.start = Seconds(start, hour);
        s.end = s.start + 3600;
        const int weekday = static_cast<int>((Seconds(start, 0) / 86400 + 4) % 7);  // 0 Sunday
        CRecurringInfo& r = s.rule;
        r.SetTimeZoneID(kZone);
        r.SetUntil(kUntil);
        const int interval = 1 + static_cast<int>(rng() % 3);
        char text[160];
        switch (i % 6) {
        case 0:  // every n days
            r.SetType(CRecurringInfo::daily);
            r.SetWeekdayMask(127);
            r.SetInterval(interval);
            std::snprintf(text, sizeof text, "FREQ=DAILY;INTERVAL=%d", interval);
            break;
        case 1: {  // every weekday
            r.SetType(CRecurringInfo::daily);
            r.SetWeekdayMask(62);
            r.SetInterval(0);
            std::snprintf(text, sizeof text, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR");
            break;
        }
        case 2: {  // every n weeks on a mask that holds the start's weekday
            const uint32_t mask = (1u << weekday) | (rng() % 128);
            r.SetType(CRecurringInfo::weekly);
            r.SetWeekdayMask(mask);
            r.SetInterval(interval);
            std::string days;
            for (int d = 0; d < 7; ++d) {
                if (mask & (1u << d))
                    days += std::string(days.empty() ? "" : ",") + kDays[d];
            }
            std::snprintf(text, sizeof text, "FREQ=WEEKLY;INTERVAL=%d;WKST=SU;BYDAY=%s", interval, days.c_str());
            break;
        }
        case 3:  // every n months on the start's day
            r.SetType(CRecurringInfo::monthly);
            r.SetWeekdayMask(0);
            r.SetDayOfMonthMask(1u << (start.day - 1));
            r.SetInterval(interval);
            std::snprintf(text, sizeof text, "FREQ=MONTHLY;INTERVAL=%d;BYMONTHDAY=%d", interval, start.day);
            break;
        case 4: {  // every n months on the start's weekday of its week
            const int week = (start.day - 1) / 7;
            r.SetType(CRecurringInfo::monthly);
            r.SetWeekdayMask(1u << weekday);
            r.SetWeekOfMonthMask(1u << week);
            r.SetDayOfMonthMask(1);
            r.SetInterval(interval);
            std::snprintf(text, sizeof text, "FREQ=MONTHLY;INTERVAL=%d;BYDAY=%d%s", interval, week + 1, kDays[weekday]);
            break;
        }
        default:  // every year or every other year
            r.SetType(CRecurringInfo::yearly);
            r.SetWeekdayMask(127);
            r.SetInterval(interval == 3 ? 1 : interval);
            std::snprintf(text, sizeof text, "FREQ=YEARLY;INTERVAL=%d", interval == 3 ? 1 : interval);
            break;
        }
        s.rrule = std::string(text) + ";UNTIL=20360101T000000";
        if (i % 4 == 0) {
            // Two exception dates inside the window.
            for (int k = 0; k < 2; ++k) {
                const int64_t day = kWindowStart / 86400 + static_cast<int64_t>(rng() % 42);
                r.AddExceptionDate(day * 86400 + 12 * 3600);
                s.exceptionDays.push_back(day);
            }
            std::sort(s.exceptionDays.begin(), s.exceptionDays.end());
        }
        all.push_back(std::move(s));
    }
    return all;
}

const std::vector<Series>& AllSeries()
{
    static const std::vector<Series> series = MakeSeries();
    return series;
}

icaltimetype IcalTime(int64_t seconds)
{
    const Date d = DateOf(seconds);
    icaltimetype t = icaltime_null_time();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    const int64_t inDay = seconds - seconds / 86400 * 86400;
    t.hour = static_cast<int>(inDay / 3600);
    t.minute = static_cast<int>(inDay / 60 % 60);
    t.second = static_cast<int>(inDay % 60);
    return t;
}

int64_t SecondsOf(const icaltimetype& t)
{
    return Seconds({t.year, t.month, t.day}, 0) + t.hour * 3600 + t.minute * 60 + t.second;
}

// Times runs of expand (which returns the instances it found) and records
// the mean wall and CPU time of one run under name.
template <class Expand>
void Measure(benchmark::State& state, const char* name, Expand expand)
{
    double total = 0, cpu = 0;
    long instances = 0;
    for (auto _ : state) {
        const auto wall = std::chrono::steady_clock::now();
        const double cpu0 = ThreadCpuSeconds();
        instances = expand();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        cpu += ThreadCpuSeconds() - cpu0;
    }
    g_seconds[name] = total / static_cast<double>(state.iterations());
    g_cpuSeconds[name] = cpu / static_cast<double>(state.iterations());
    g_instances[name] = instances;
    state.counters["instances"] = static_cast<double>(instances);
}

void BM_Expand_Quendra(benchmark::State& state)
{
    const auto& series = AllSeries();
    Measure(state, "quendra", [&] {
        long instances = 0;
        for (const Series& s : series) {
            RecurInstance m;
            int64_t from = kWindowStart;
            while (s.rule.GetInstances(s.start, s.end, from, kWindowEnd, m)) {
                ++instances;
                from = m.end + 1;
            }
        }
        return instances;
    });
}

void BM_Expand_Libical(benchmark::State& state)
{
    const auto& series = AllSeries();
    std::vector<icalrecurrencetype> rules;
    for (const Series& s : series)
        rules.push_back(icalrecurrencetype_from_string(s.rrule.c_str()));
    Measure(state, "libical", [&] {
        long instances = 0;
        for (size_t i = 0; i < series.size(); ++i) {
            const Series& s = series[i];
            const int64_t length = s.end - s.start;
            icalrecur_iterator* it = icalrecur_iterator_new(rules[i], IcalTime(s.start));
            if (it == nullptr)
                continue;
            // Start next to the window where libical can.
            icalrecur_iterator_set_start(it, IcalTime(kWindowStart - length));
            for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
                 t = icalrecur_iterator_next(it)) {
                const int64_t start = SecondsOf(t);
                if (start >= kWindowEnd)
                    break;
                if (start + length <= kWindowStart)
                    continue;
                if (std::binary_search(s.exceptionDays.begin(), s.exceptionDays.end(), start / 86400))
                    continue;
                ++instances;
            }
            icalrecur_iterator_free(it);
        }
        return instances;
    });
}

BENCHMARK(BM_Expand_Quendra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand_Libical)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("TZ", kZone, 1);
    tzset();
    SetDefaultTimeZoneByID(kZone);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_seconds.count("quendra") || !g_seconds.count("libical"))
        return 0;
    const double q = g_seconds["quendra"], l = g_seconds["libical"];
    const double qc = g_cpuSeconds["quendra"], lc = g_cpuSeconds["libical"];
    constexpr double kCpuGoal = 1.0;
    const bool met = qc / lc <= kCpuGoal;
    std::printf("%d series into a six-week window (%ld instances here, %ld by libical)\n"
                "  wall: quendra %8.3f ms, libical %8.3f ms, ratio %.2fx\n"
                "  cpu:  quendra %8.3f ms, libical %8.3f ms, ratio %.2fx  (goal: %.2fx or less)%s\n",
                kSeries, g_instances["quendra"], g_instances["libical"], q * 1e3, l * 1e3, q / l, qc * 1e3,
                lc * 1e3, qc / lc, kCpuGoal, met ? "" : " MISSED");
    return met ? 0 : 1;
}
