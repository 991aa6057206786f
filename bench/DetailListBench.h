// The Detail List case of bench_reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

class CMessageQueue;

// The Detail List of the names over one month and over ten months of the day
// view bench's cache (BuildCache) into a 600-dpi PDF writer, against the raw
// rows plus a bare painter of the same pages; prints the figures and ratios.
// False when a ratio misses its goal.
bool RunDetailListBench(CMessageQueue& queue, const std::filesystem::path& cache, const std::vector<int32_t>& ids);
