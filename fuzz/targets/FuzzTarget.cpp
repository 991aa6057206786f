// One libFuzzer target: the entry named QUENDRA_FUZZ_ENTRY (fuzz/CMakeLists.txt).
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzEntries.h"

namespace {

// Null until LLVMFuzzerInitialize has found the entry; libFuzzer calls that once, before the first
// input.
FuzzFunction g_run = nullptr;

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const FuzzEntry* entry = FindFuzzEntry(QUENDRA_FUZZ_ENTRY);
    if (entry == nullptr) {
        std::fprintf(stderr, "no fuzz entry named %s\n", QUENDRA_FUZZ_ENTRY);
        // Going on would leave g_run null for the first input to call.
        std::abort();
    }
    g_run = entry->run;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return g_run(data, size);
}
