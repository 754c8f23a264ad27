// Calls the picture entry points the window and the downloads use, on
// files, so /usr/bin/time can measure what one call costs in a fresh
// process. Built against today's code and against an older build's
// libraries alike (picture_costs.sh), so it uses only what both offer; the
// shared budget only where the code has one.
//
//   picture-cost-driver check <file>               (a download's check)
//   picture-cost-driver width <pixels> <file>      (a thumbnail, as the window draws one)
//   picture-cost-driver loaders <pixels> <file>... (the window's four loaders, each on one
//                                                   file, sharing one budget)
// Prints what became of each call and how long it took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pictures/decode.h"
#if __has_include("pictures/budget.h")
#include "pictures/budget.h"
#define KELPO_HAS_PICTURE_BUDGET 1
#endif

namespace {

std::string read(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <typename Result>
std::string outcome(const Result& result) {
  return result ? std::string("ok") : "refused: " + result.error();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: picture-cost-driver check <file> | width <pixels> <file> | loaders <pixels> <file>...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::string what;
  if (std::strcmp(argv[1], "check") == 0) {
    const std::string file = read(argv[2]);
    what = outcome(kelpo::check_picture(bytes_of(file)));
  } else if (std::strcmp(argv[1], "width") == 0 && argc == 4) {
    const std::string file = read(argv[3]);
#ifdef KELPO_HAS_PICTURE_BUDGET
    // What the decode reserved, beside what it really held (the process's
    // peak), shows whether a decoder's memory is counted.
    kelpo::PictureBudget budget;
    what = outcome(kelpo::decode_picture_for_width_in_process(bytes_of(file), std::atoi(argv[2]), budget));
    what += " (reserved " + std::to_string((budget.peak() + (1 << 20) - 1) >> 20) + " MB)";
#else
    what = outcome(kelpo::decode_picture_for_width(bytes_of(file), std::atoi(argv[2])));
#endif
  } else if (std::strcmp(argv[1], "loaders") == 0 && argc >= 4) {
    const int width = std::atoi(argv[2]);
    std::vector<std::string> files, results(static_cast<std::size_t>(argc - 3));
    for (int i = 3; i < argc; ++i) files.push_back(read(argv[i]));
#ifdef KELPO_HAS_PICTURE_BUDGET
    kelpo::PictureBudget budget;
#endif
    std::vector<std::thread> loaders;
    for (std::size_t i = 0; i < files.size(); ++i) {
      loaders.emplace_back([&, i] {
#ifdef KELPO_HAS_PICTURE_BUDGET
        results[i] = outcome(kelpo::decode_picture_for_width_in_process(bytes_of(files[i]), width, budget));
#else
        results[i] = outcome(kelpo::decode_picture_for_width(bytes_of(files[i]), width));
#endif
      });
    }
    for (std::thread& loader : loaders) loader.join();
    for (const std::string& result : results) what += (what.empty() ? "" : "; ") + result;
  } else {
    std::fprintf(stderr, "picture-cost-driver: unknown call %s\n", argv[1]);
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.2f s | %s\n", seconds, what.c_str());
  return 0;
}
