// Reading a whole file into memory: every file Kelpo reads is small enough
// (shortcuts files, settings, manifests) and is parsed from one buffer.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "os/large_array_allocator.h"

namespace kelpo::os {

// The bytes of `path`, or the system's error (no_such_file_or_directory for a
// missing file, is_a_directory for a folder).
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Bytes of a file that can run to megabytes (a user's shortcuts.vdf), held in
// memory a fresh process fills cheaply (see large_memory.h).
using LargeBytes = std::basic_string<char, std::char_traits<char>, LargeArrayAllocator<char>>;

// read_file into LargeBytes.
std::expected<LargeBytes, std::error_code> read_large_file(const std::filesystem::path& path);

}  // namespace kelpo::os
