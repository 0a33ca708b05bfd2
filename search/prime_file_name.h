#pragma once

namespace talvenor {

// Taken relative to the working directory at each open.
inline constexpr const char* primeFileName = "Prime.txt";

} // namespace talvenor
