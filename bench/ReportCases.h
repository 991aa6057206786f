// The cases of bench_reports that live in files of their own, and what they
// share with its main.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CMessageQueue;
class CPrintingView;
class CPrintSettings;
class PrintSource;

// Prepares view with source and settings and prints it whole into a PDF
// writer at dpi on path: the thread CPU seconds from loading its events to
// its last page.
double PrintReportSeconds(CPrintingView& view, const PrintSource& source, const CPrintSettings& settings,
                          const std::string& path, int dpi);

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
