// Where the build put the programs and files that tests use.
//
// The paths are compiled into build_paths.cpp alone: a path of the build
// folder in a macro that every test sees would make each test object differ
// from one clone to the next, so a compiler cache filled in one clone would
// serve another (CI's fresh clone) nothing of the tests.
#pragma once

#include <filesystem>
#include <string_view>

namespace kelpo::testing {

// The child that misbehaves on request, for the bounded-run tests (see
// bounded_child.cpp).
std::filesystem::path bounded_child();

#ifdef _WIN32
// The small program Windows tests start in place of Steam and others (see
// fake_program_win32.cpp).
std::filesystem::path fake_program();
#endif

// The kelpo program of this build.
std::filesystem::path kelpo_program();

// The window tests' screenshots: build/screenshots.
std::filesystem::path screenshot_folder();

// The seed corpus of one fuzz target: fuzz/corpus/<target> in the sources.
std::filesystem::path fuzz_corpus(std::string_view target);

}  // namespace kelpo::testing
