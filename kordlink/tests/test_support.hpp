// Small helpers of kordlink's tests, beside the shared temporary folder and
// whole-file reads.
#pragma once

#include "temp_files.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kord::test {

using testkit::readFile;
using testkit::TempDir;
using testkit::writeFile;

inline std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

} // namespace kord::test
