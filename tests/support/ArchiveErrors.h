// The cause of the ArchiveError that f throws; a test failure when it throws none.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "platform/Archive.h"

inline ArchiveError::Cause CauseOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ArchiveError& e) {
        return e.GetCause();
    }
    ADD_FAILURE() << "no ArchiveError";
    return ArchiveError::generic;
}
