// The cases of bench_reports that live in files of their own, and what they
// share with its main.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QBrush>
#include <QFont>
#include <QLineF>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "model/EventInstance.h"

class CMessageQueue;
class IDefferedFlags;
class CPrintingView;
class CPrintSettings;
class PrintSource;

// Prepares view with source and settings and prints it whole into a PDF
// writer at dpi on path: the thread CPU seconds from loading its events to
// its last page.
double PrintReportSeconds(CPrintingView& view, const PrintSource& source, const CPrintSettings& settings,
                          const std::string& path, int dpi);

// Everything one report page drew, as a bare painter takes it: every text
// with its font, every line and every rectangle with its pen and brush, in
// the writer's device pixels.
struct DrawnPage {
    struct Text {
        QPointF at;
        QString text;
        int font = 0;  // index into fonts
    };
    struct Shape {
        bool rect = false;  // else a line
        QRectF box;
        QLineF line;
        int style = 0;  // index into styles
    };
    std::vector<QFont> fonts;
    std::vector<std::pair<QPen, QBrush>> styles;
    std::vector<Text> texts;
    std::vector<Shape> shapes;
};

class CRecordedPage;

// What a recorded page drew, as the bare painter takes it.
DrawnPage DrawnPageOf(const CRecordedPage& recorded);
// Every page of the prepared view drawn once more (untimed), each onto a
// recorded page that measures like a PDF writer at dpi on scratch: the
// furniture as well as the event boxes and their texts.
std::vector<DrawnPage> RecordReportPages(CPrintingView& view, const std::string& scratch, int dpi);
// The bare side: the same texts, lines and boxes, page by page, into a PDF
// writer at dpi on path, each text one drawText at its recorded baseline.
void PaintDrawnPages(const std::vector<DrawnPage>& pages, const std::string& path, int dpi);
// The shapes and texts of the pages in all.
std::pair<size_t, size_t> CountDrawn(const std::vector<DrawnPage>& pages);

// A report that keeps the ids of the events it was handed while loading,
// for the raw side to check it read the same rows.
template <class View>
class CLoadListingView : public View {
public:
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override
    {
        loaded.push_back(instance.eventID);
        View::ReceiveEvent(instance, flags, day);
    }
    std::vector<int32_t> loaded;
};

// The Detail List of the names over one month and over ten months of the day
// view bench's cache (BuildCache) into a 600-dpi PDF writer, against the raw
// rows plus a bare painter of the same pages; prints the figures and ratios.
// False when a ratio misses its goal.
bool RunDetailListBench(CMessageQueue& queue, const std::filesystem::path& cache, const std::vector<int32_t>& ids);

// The Planner of 50 names over "90 Days/24 hour", the Planner of 20 names
// over 14 days at "15 min." and the Weekly Columnar of 20 names over 4 weeks
// on the planner bench's cache (BuildPlannerCache), each into a 600-dpi PDF
// writer against the raw rows plus a bare painter of the same pages; prints
// the figures and ratios. False when a ratio misses its goal or a raw side
// read no rows.
bool RunPlannerReportBench(CMessageQueue& queue);

// The Two Page Planner of 20 names over a year on the month bench's cache
// (BuildMonthCache) into a 600-dpi PDF writer, against the raw rows plus a
// bare painter of the same pages; prints the figures and the ratio. False
// when the ratio misses its goal or the raw side read no rows.
bool RunPlannerPagesBench(CMessageQueue& queue);
