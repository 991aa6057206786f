// Helpers shared by the reminder and contact records.
#pragma once

#include <cstdint>
#include <string>

class CQuendra;
class CScheduleName;

// The current user's person name: the identity name, else the user name.
CScheduleName* CurrentPersonName(CQuendra& app);

// The user name of a person name; empty for none.
std::string UserNameOf(const CScheduleName* name);

// Rows keep times as UTC seconds in a double; records hold local seconds.
double ToRowTime(int64_t localSeconds);
// Truncates to whole seconds; a value no time can have (a damaged row) reads
// as the epoch rather than overflowing.
int64_t FromRowTime(double utcSeconds);
// The instant a stored time stands for, as FromRowTime reads it (0 for a
// value that is no time).
int64_t RowInstant(double utcSeconds);
