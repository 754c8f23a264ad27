// This program's own executable, and its standard streams as raw bytes: what
// a program needs to start itself in another role and talk to that copy
// through pipes (pictures/svg_drawing_role.h).
//
// Every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace kelpo::os {

// The absolute path of the running executable (Linux: /proc/self/exe;
// Windows: GetModuleFileNameW). Fails with the system's error.
std::expected<std::filesystem::path, std::error_code> this_program_path();

// Reads standard input to its end, as bytes (no text translation on
// Windows), but never more than `limit` + 1 bytes: a result longer than
// `limit` tells the caller that the input was too long. Fails with the
// system's error.
std::expected<std::string, std::error_code> read_standard_input(std::size_t limit);

// Writes all of `bytes` to standard output, as bytes. Fails with the
// system's error (a reader that went away, for one).
std::expected<void, std::error_code> write_standard_output(std::span<const std::uint8_t> bytes);

}  // namespace kelpo::os
