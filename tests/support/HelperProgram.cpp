/*
 * Finds a built helper program next to the running test binary and checks that it can be executed
 * before a test tries to start it.
 */
#include "tests/support/HelperProgram.h"

#include <unistd.h>

#include <stdexcept>

std::filesystem::path HelperProgram(const std::string& relativePath)
{
    // The /proc/self/exe link names the running binary whatever the working directory or argv[0].
    // From /b/tests/model_tests, "launcher/pelloran" gives /b/tests/launcher/pelloran.
    // read_symlink throws by itself if the link cannot be read.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / relativePath;
    if (::access(program.c_str(), X_OK) != 0) {
        // The message takes the last path component as the build target, so a helper's target must
        // be named like its file: "launcher/pelloran" gives "pelloran".
        const std::string target = program.filename().string();
        throw std::runtime_error("the helper program " + target + " is missing (" + program.string() +
                                 "): build the target " + target + " (building the test programs builds it)");
    }
    return program;
}
