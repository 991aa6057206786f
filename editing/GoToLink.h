// The event dialog's "Go to " button (embedded mode): hands the custom field
// values to the host program. The record (custom field 1 value, 256 bytes;
// custom field 1 name, 20 bytes; custom field 2 value, 256 bytes; each
// NUL-terminated and cut to fit on a character boundary) goes as the line
// "QD_GoTo <record in hex>" to every listening socket of this user in the
// user's private runtime folder, never to another user's.
#pragma once

#include <filesystem>
#include <string>

inline constexpr size_t kGoToRecordSize = 532;

std::string GoToRecord(const std::string& value1, const std::string& name1, const std::string& value2);

// The number of listeners reached (the client's own socket is skipped).
int BroadcastGoTo(const std::filesystem::path& folder, const std::string& record);
