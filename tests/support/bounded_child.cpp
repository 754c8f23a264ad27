// A small program that the bounded-run tests start to play a child that
// misbehaves. What it does is chosen by its first argument:
//   echo                copies its standard input to standard output; exit code 0
//   hang                reads its input, then runs until it is ended
//   allocate <MB>       reads its input, then takes and touches that many
//                       megabytes; writes "allocated", exit code 0, or exit
//                       code 3 when an allocation fails
//   crash               reads its input, then writes through a null pointer
//   flood <bytes>       writes that many bytes of 'x' to standard output
//   ignore-input        writes "done" without reading its input; exit code 0
//   pid-hang <file>     writes its process id and a newline to the file, then
//                       runs until it is ended
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

std::string read_input() {
  std::string input;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
    if (n == 0) break;
    input.append(buffer, n);
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "echo") {
    const std::string input = read_input();
    std::fwrite(input.data(), 1, input.size(), stdout);
    return 0;
  }
  if (mode == "hang") {
    read_input();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (mode == "allocate" && argc > 2) {
    read_input();
    const long megabytes = std::strtol(argv[2], nullptr, 10);
    std::vector<char*> blocks;
    for (long i = 0; i < megabytes; ++i) {
      char* block = static_cast<char*>(std::malloc(1 << 20));
      if (block == nullptr) return 3;
      std::memset(block, 1, 1 << 20);
      blocks.push_back(block);
    }
    std::fputs("allocated", stdout);
    return 0;
  }
  if (mode == "crash") {
    read_input();
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
  }
  if (mode == "flood" && argc > 2) {
    long long left = std::strtoll(argv[2], nullptr, 10);
    const std::string chunk(1 << 16, 'x');
    while (left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(chunk.size())));
      if (std::fwrite(chunk.data(), 1, n, stdout) != n) return 1;
      left -= static_cast<long long>(n);
    }
    return 0;
  }
  if (mode == "pid-hang" && argc > 2) {
    const std::string temp = std::string(argv[2]) + ".part";
    if (std::FILE* file = std::fopen(temp.c_str(), "w")) {
      std::fprintf(file, "%d\n", static_cast<int>(getpid()));
      std::fclose(file);
      std::rename(temp.c_str(), argv[2]);
    }
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (mode == "ignore-input") {
    std::fputs("done", stdout);
    return 0;
  }
  return 2;
}
