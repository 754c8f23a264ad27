// Whether a file is a program that Windows can start, judged by its content.
//
// On Windows this is GetBinaryTypeW (32- and 64-bit Windows programs, DOS,
// OS/2, POSIX and 16-bit programs and PIF files). Elsewhere the first bytes of
// the file decide: a DOS/Windows header ("MZ"), an ELF header or a script line
// ("#!"). The file name's extension is not looked at.
//
// Pure and thread-safe; reads at most a few bytes of the file.
#pragma once

#include <filesystem>

namespace kelpo::os {

// True when `path` names a readable file of a known executable kind; false for
// anything else, including a missing file or a folder.
bool is_executable_binary(const std::filesystem::path& path);

}  // namespace kelpo::os
