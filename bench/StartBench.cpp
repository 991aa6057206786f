// The client's start-up on a cache of 50,000 events: from starting the
// process to its first painted day view (20 of 200 names on a busy day, the
// document named on the command line, its server down: the log-in dialog and
// the message that the server cannot be reached are answered at once),
// against a bare Qt program started the same way that reads the same event
// rows from the same cache file and paints the boxes and texts that day view
// painted (events with their icons and texts, grid lines, heads, time bar,
// date heading) in a window of its size. Every sample is a fresh
// process on both sides (bench_start_client for the client, this program with
// --bare for the bare side), each noting when its first paint was flushed;
// the two alternate, on a fresh copy of the cache, after one unmeasured
// start of each. Prints the min / median of wall-clock and process CPU time;
// the wall-clock medians' ratio has the goal 2.0 and a miss fails the
// program, as does a bare side that read other events than the view showed.
// QUENDRA_START_KEEP keeps the run's folder, QUENDRA_BENCH_SHOT=<prefix> saves
// both windows as they were measured (<prefix>.start.png, <prefix>.bare.png)
// and QUENDRA_START_TRACE makes both children log their shows, exposes and
// paints with both clocks.
//
// Figures of three runs pinned to one core at load 2-3 (each the min /
// median of its samples), in ms, wall clock and process CPU:
//   client  263 / 277, 252 / 265   268 / 282, 258 / 267   246 / 266, 236 / 255
//   bare    160 / 174, 159 / 173   162 / 165, 161 / 164   154 / 160, 153 / 160
//   ratio   1.60 (CPU 1.54)        1.72 (CPU 1.63)        1.65 (CPU 1.60)
// Only six settings files are written before the first paint now (values a
// first start adds to the prepared ones; a start whose files hold them
// writes none), so wall clock and CPU stay within 5% of each other. Of the
// client's CPU beyond the bare side's, the largest parts are its windows'
// retained images, allocated and filled at each resize during the first
// layout (about 7% of the client's samples), the log-in dialog and the
// message that the server cannot be reached, and the main window's frame
// around the view (menus, tool bar, palettes, the empty workspace).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "bench/BenchSupport.h"
#include "bench/GridScene.h"
#include "bench/StartProbe.h"
#include "bench/ViewBench.h"
#include "comm/RemoteServer.h"
#include "model/DateTime.h"
#include "settings/SettingsRegistry.h"
#include "views/framework/ViewDoc.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kEvents = 50'000;
constexpr int kSamples = 7;
constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;

// What a child reported: when its paint was flushed, and what it showed.
struct ChildReport {
    double wall = 0;
    double cpu = 0;
    QSize size;
    std::vector<int32_t> ids;
    GridScene scene;
};

ChildReport ReadReport(const fs::path& file)
{
    ChildReport report;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        char kind = 0;
        fields >> kind;
        if (kind == 'T') {
            fields >> report.wall >> report.cpu;
        } else if (kind == 'S') {
            int w = 0, h = 0;
            fields >> w >> h;
            report.size = QSize(w, h);
        } else if (kind == 'E') {
            int32_t id = 0;
            fields >> id;
            report.ids.push_back(id);
        } else if (kind == 'B') {
            int x = 0, y = 0, w = 0, h = 0;
            fields >> x >> y >> w >> h;
            report.scene.boxes.emplace_back(x, y, w, h);
        } else if (kind == 'X') {
            int x = 0, y = 0;
            fields >> x >> y;
            std::string text;
            std::getline(fields, text);
            report.scene.texts.emplace_back(QPoint(x, y), QString::fromStdString(text.substr(1)));
        }
    }
    return report;
}

// Starts program with args and the report file in its environment, waits for
// it and returns what it reported, its wall-clock time counted from here.
ChildReport RunChild(const std::string& program, const std::vector<std::string>& args, const fs::path& report)
{
    fs::remove(report);
    setenv("QUENDRA_START_REPORT", report.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const double start = CFirstPaintProbe::ClockSeconds(CLOCK_MONOTONIC);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(report)) {
        std::fprintf(stderr, "%s ended without its report (status %d)\n", program.c_str(), status);
        std::exit(2);
    }
    ChildReport result = ReadReport(report);
    result.wall -= start;
    return result;
}

// The bare side's window: the day view's boxes and texts, painted as the
// grid benchmark's bare painter paints them.
class CBareDayWindow : public QWidget {
public:
    explicit CBareDayWindow(const GridScene& scene) : m_scene(scene) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage image(size(), QImage::Format_RGB32);
        PaintBareScene(m_scene, image);
        QPainter(this).drawImage(0, 0, image);
    }

private:
    const GridScene& m_scene;
};

class CBareProbe : public CFirstPaintProbe {
public:
    CBareProbe(CBareDayWindow& window, const std::vector<int32_t>& ids) : m_window(window), m_ids(ids) {}

protected:
    bool Awaited(QObject* watched) override { return watched == &m_window; }
    void Painted(double wall, double cpu) override
    {
        FILE* out = std::fopen(std::getenv("QUENDRA_START_REPORT"), "w");
        if (out == nullptr)
            _exit(4);
        std::fprintf(out, "T %.9f %.9f\n", wall, cpu);
        for (int32_t id : m_ids)
            std::fprintf(out, "E %d\n", id);
        std::fclose(out);
        if (const char* shot = std::getenv("QUENDRA_BENCH_SHOT"))
            m_window.grab().save(QString::fromLocal8Bit(shot) + QStringLiteral(".bare.png"));
        _exit(0);
    }

private:
    CBareDayWindow& m_window;
    const std::vector<int32_t>& m_ids;
};

// bench_start --bare <client report> <cache> <day> <name ids...>: the rows,
// then the window.
int RunBare(int argc, char** argv)
{
    QApplication qt(argc, argv);
    PrepareBenchWindows();
    const ChildReport shown = ReadReport(argv[2]);
    CDataSource ds;
    if (FAILED(ds.Open(argv[3], kKey)))
        return 5;
    const int64_t day = std::stoll(argv[4]);
    std::vector<int32_t> names;
    for (int i = 5; i < argc; ++i)
        names.push_back(std::stoi(argv[i]));
    const std::vector<int32_t> ids = ReadEventRowsOfNames(ds.Handle(), names, day, day + kDay);
    CBareDayWindow window(shown.scene);
    CBareProbe probe(window, ids);
    qt.installEventFilter(&probe);
    window.resize(shown.size);
    window.show();
    return QApplication::exec();
}

// The settings a start begins from: the user (the name after the shown
// ones) on the server "bench", no first run, the cache's key, and a main
// window of the day view benchmark's size.
void WriteStartSettings()
{
    WriteSettingString("Identity", "Server", "bench");
    WriteSettingString("Identity", "Name", "user" + std::to_string(kAllNames));
    WriteSettingBool("Preferences", "FirstRun", 0);
    WriteSettingString("OLEDB", "DBKey", kKey);
    WriteSettingDword("Locations", "MainWidth", kWindowWidth);
    WriteSettingDword("Locations", "MainHeight", kWindowHeight);
}

Timing Of(const std::vector<ChildReport>& reports, double ChildReport::*field)
{
    std::vector<double> seconds;
    for (const ChildReport& report : reports)
        seconds.push_back(report.*field);
    return SecondsOf(seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--bare") == 0)
        return RunBare(argc, argv);

    // The client's folders: settings, data (the cache at its default path)
    // and the runtime folder of its one-client-per-user socket.
    const fs::path root = TempFile("start").parent_path();
    for (const char* folder : {"config", "data", "runtime"})
        fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    // Both children on an offscreen screen of the day view benchmark's size
    // (the plain offscreen screen is 800 by 600).
    std::ofstream(root / "screen.json") << "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": "
                                       << kWindowWidth << ", \"height\": " << kWindowHeight << "}]}\n";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + (root / "screen.json").string()).c_str(), 1);

    CViewBenchProcess process(argc, argv);
    const int64_t now = CDateTime().value;
    const int64_t today = now - now % kDay;
    const fs::path pristine = root / "pristine.mdb";
    std::printf("building the cache ...\n");
    // The day view benchmark's cache with today as its busy day. The user who
    // starts the client is one more name, in no event (the view treats
    // events that invite its own user apart).
    const std::vector<int32_t> ids = BuildCache(pristine, kEvents, today, kAllNames + 1);
    {
        // The server the names belong to, down (nothing listens on port 1):
        // the start logs in against the cache alone.
        auto service = OpenViewBenchService(pristine);
        CViewBenchApp app(service.get());
        CRemoteServer server("bench", "127.0.0.1", 1, 60);
        if (!service->AddServer(server))
            std::abort();
        CViewDoc document;
        ShowBenchNames(document, ids, today);
        process.queue.Pump();
        // The window fills a main window of the day view benchmark's size.
        ViewPlacement& placement = document.Data().windowPlacement;
        placement[ViewPlacement::showCmd] = ViewPlacement::kShowMaximized;
        placement[ViewPlacement::right] = kWindowWidth;
        placement[ViewPlacement::bottom] = kWindowHeight;
        if (!document.WriteFile((root / "start.qds").string()))
            std::abort();
    }
    process.queue.Pump();

    const fs::path cache = root / "data" / "Norvane Corporation" / "Quendra" / "qdclient.mdb";
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string client = (self.parent_path() / "bench_start_client").string();
    std::vector<std::string> bareArgs{"--bare", (root / "shown.txt").string(), cache.string(), std::to_string(today)};
    for (int32_t id : ids)
        bareArgs.push_back(std::to_string(id));

    // The first start of each is not measured: it warms the file and the
    // program's pages on both sides.
    std::vector<ChildReport> clientRuns, bareRuns;
    for (int run = 0; run <= kSamples; ++run) {
        // The client saves settings as it starts: each start begins from
        // the prepared ones and a fresh copy of the cache.
        fs::remove_all(root / "config");
        WriteStartSettings();
        fs::create_directories(cache.parent_path());
        for (const char* sidecar : {"", "-wal", "-shm", "-journal"})
            fs::remove(cache.string() + sidecar);
        fs::copy_file(pristine, cache);
        ChildReport shown = RunChild(client, {(root / "start.qds").string()}, root / "client.txt");
        if (run == 0)
            fs::copy_file(root / "client.txt", root / "shown.txt");
        ChildReport bare = RunChild(self.string(), bareArgs, root / "bare.txt");
        if (run > 0) {
            clientRuns.push_back(std::move(shown));
            bareRuns.push_back(std::move(bare));
        }
    }

    const ChildReport& last = clientRuns.back();
    std::printf("first day view of %d of %d names on a busy day, %dx%d: %zu boxes, %zu lines\n", kShownNames,
                kAllNames, last.size.width(), last.size.height(), last.scene.boxes.size(), last.scene.texts.size());
    bool same = SameEventRows("the busy day", bareRuns.back().ids, last.ids);
    for (const ChildReport& run : clientRuns)
        same = same && run.ids == last.ids;
    std::printf("start to first paint      wall clock           process CPU\n");
    std::printf("client day view           %-20s %s\n", Of(clientRuns, &ChildReport::wall).Ms().c_str(),
                Of(clientRuns, &ChildReport::cpu).Ms().c_str());
    std::printf("bare rows + painter       %-20s %s\n", Of(bareRuns, &ChildReport::wall).Ms().c_str(),
                Of(bareRuns, &ChildReport::cpu).Ms().c_str());
    if (std::getenv("QUENDRA_START_KEEP") == nullptr)
        fs::remove_all(root);
    const double wall = Of(clientRuns, &ChildReport::wall) / Of(bareRuns, &ChildReport::wall);
    const double cpu = Of(clientRuns, &ChildReport::cpu) / Of(bareRuns, &ChildReport::cpu);
    const bool met = PrintRatios({{"client start / bare start (wall clock)", wall, 2.0},
                                  {"client start / bare start (process CPU)", cpu, std::nullopt}});
    return same && met ? 0 : 1;
}
