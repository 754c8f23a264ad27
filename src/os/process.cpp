/*
 * Turns an ExitStatus into one line of text, checking for a timeout first, then the exit code,
 * then the signal.
 */
#include <array>
#include <charconv>

#include "os/process.h"

namespace kelpo::os {

namespace {

std::string_view signal_name(int signal) {
  // The usual numbers on Linux; others are shown by number alone.
  switch (signal) {
    case 1: return "SIGHUP";
    case 2: return "SIGINT";
    case 3: return "SIGQUIT";
    case 4: return "SIGILL";
    case 6: return "SIGABRT";
    case 8: return "SIGFPE";
    case 9: return "SIGKILL";
    case 11: return "SIGSEGV";
    case 13: return "SIGPIPE";
    case 14: return "SIGALRM";
    case 15: return "SIGTERM";
    default: return "";
  }
}

}  // namespace

std::string ExitStatus::text() const {
  if (timed_out) return "timed out";
  if (code) {
    std::array<char, 24> digits{};
    // Windows status codes such as 0xC0000005 read best in hexadecimal.
    const bool top_bit = (static_cast<std::uint64_t>(*code) & 0x80000000u) != 0 && *code > 0;
    auto [end, error] = top_bit ? std::to_chars(digits.data(), digits.data() + digits.size(),
                                                static_cast<std::uint64_t>(*code), 16)
                                : std::to_chars(digits.data(), digits.data() + digits.size(), *code);
    (void)error;
    return std::string(top_bit ? "exit code: 0x" : "exit code: ") +
           std::string(digits.data(), end);
  }
  if (signal) {
    std::string text = "signal: " + std::to_string(*signal);
    // A number missing from the table gets no parentheses, such as "signal: 10".
    if (auto name = signal_name(*signal); !name.empty()) text += " (" + std::string(name) + ")";
    return text;
  }
  // Reached when there was no timeout and neither a code nor a signal is set.
  return "unknown exit status";
}

}  // namespace kelpo::os
