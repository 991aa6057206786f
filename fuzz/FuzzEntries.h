// Entry points that feed untrusted bytes to the readers, shared by the
// libFuzzer targets (fuzz/targets) and the corpus replay test (tests/fuzz).
//
// Each entry takes any bytes and returns 0. Input the reader refuses
// (ArchiveError, or nullopt for the registry) is simply dropped. What counts
// as a fault beyond crashes and sanitizer reports is checked after a
// successful read and raised as FuzzFailure, which libFuzzer sees as a crash
// (uncaught exception) and the replay test as a failed test:
//   - a read that was accepted writes bytes that read back, and writing those
//     again gives the same bytes (no drift between round trips);
//   - event times read lie within the years 1 to 9999;
//   - the last end of a recurring event is not before its until time;
//   - one recurrence expansion call answers within the time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

class FuzzFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

using FuzzFunction = int (*)(const uint8_t* data, size_t size);

struct FuzzEntry {
    const char* name;  // also the folder of its corpus: fuzz/corpus/<name>/
    FuzzFunction run;
};

// Every entry, in a fixed order.
std::span<const FuzzEntry> FuzzEntries();
// nullptr for an unknown name.
const FuzzEntry* FindFuzzEntry(const std::string& name);

// Longest time one recurrence expansion call may take; 10 ms unless set.
void SetFuzzTimeLimit(std::chrono::microseconds limit);

// Object stream readers (model/): the form each Read expects.
int FuzzAlarmRead(const uint8_t* data, size_t size);  // reply, then optionally its event
int FuzzCategoryRead(const uint8_t* data, size_t size);
int FuzzContactRead(const uint8_t* data, size_t size);  // in the process's zone, then one west of UTC
int FuzzCustomFieldRead(const uint8_t* data, size_t size);
int FuzzDataDescBlobRead(const uint8_t* data, size_t size);
int FuzzEStringRead(const uint8_t* data, size_t size);
int FuzzKeywordRead(const uint8_t* data, size_t size);
int FuzzLabelRead(const uint8_t* data, size_t size);
int FuzzMessageRead(const uint8_t* data, size_t size);
int FuzzPermissionSlipRead(const uint8_t* data, size_t size);
int FuzzQDBlobRead(const uint8_t* data, size_t size);
int FuzzRecurringInfoRead(const uint8_t* data, size_t size);
int FuzzEventRead(const uint8_t* data, size_t size);  // clipboard form
int FuzzEventInfoRead(const uint8_t* data, size_t size);
int FuzzNameRead(const uint8_t* data, size_t size);  // long form
int FuzzUserRead(const uint8_t* data, size_t size);
// A data descriptor: 4 bytes type code (big-endian), the rest its payload.
int FuzzDataDesc(const uint8_t* data, size_t size);
// The text of a registry key file.
int FuzzRegistryFile(const uint8_t* data, size_t size);
// Recurrence expansion: int64 event start, int64 event end, int64 window
// from, int64 window limit (local seconds, little-endian), then a rule in its
// stream form.
int FuzzRecurrence(const uint8_t* data, size_t size);
// The server's replies (FuzzReplyDecoders, comm/Replies.h) is the entry
// "reply_decoders".
// A saved view file (".qds", either form), read with fixed screen metrics;
// names it refers to are created in the world's data service.
int FuzzViewFileRead(const uint8_t* data, size_t size);
// The contacts window's state file "quendra.qdc"; names it refers to are
// created in the world's data service.
int FuzzContactsStateRead(const uint8_t* data, size_t size);
