/*
 * Returns the paths that tests use, each taken from a macro defined for this file's compilation;
 * fuzz_corpus adds fuzz/corpus/<target> to the source folder.
 */
#include "build_paths.h"

namespace kelpo::testing {

std::filesystem::path bounded_child() { return KELPO_BOUNDED_CHILD; }

#ifdef _WIN32
std::filesystem::path fake_program() { return KELPO_FAKE_PROGRAM; }
#endif

std::filesystem::path kelpo_program() { return KELPO_PROGRAM; }

std::filesystem::path screenshot_folder() { return KELPO_SCREENSHOT_FOLDER; }

std::filesystem::path fuzz_corpus(std::string_view target) {
  return std::filesystem::path(KELPO_SOURCE_FOLDER) / "fuzz" / "corpus" / target;
}

}  // namespace kelpo::testing
