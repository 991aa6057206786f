// Programs that tests start (fixture servers, a child to kill, the launcher
// program) are built into the build folder beside the test programs. A test
// that needs one that was not built fails at once with an exception naming
// it, instead of waiting out its timeouts for a process that never started.
#pragma once

#include <filesystem>
#include <string>

// The helper program at relativePath (e.g. "launcher/pelloran") from the
// folder of the running test program; throws std::runtime_error naming the
// program and its build target when it is missing or not executable.
std::filesystem::path HelperProgram(const std::string& relativePath);
