// Whether this test build runs under a sanitizer, where each step costs
// several times as much: the slow sweeps take a lighter form there.
#pragma once

namespace testenv {

inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace testenv
