// ErrorLines: where a run sends the lines it writes on standard error.
//
// Every line is printed there as before, one fmt::print call each, in its
// detailed form (causes, locations) where it has one. A run started from the
// window also keeps each failure as the window shows it: one line in a
// user's words (a report's plain form), since on Windows a program with a
// window has no console, and a line printed on standard error alone is never
// seen. Any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelpo {

class ErrorLines {
 public:
  // At most this many lines are kept; the rest are printed and counted.
  static constexpr std::size_t kKeptLines = 200;

  enum class Keep { No, Yes };
  explicit ErrorLines(Keep keep = Keep::No) : keep_(keep == Keep::Yes) {}

  // Prints `line` (without its "\n") on standard error; keeps `shown`, the
  // same failure as the window tells it, when made with Keep::Yes and fewer
  // than kKeptLines are kept. A kept text is one line: each run of line
  // breaks in it becomes one blank.
  void print(std::string line, std::string_view shown);
  // The same for a line that is in a user's words already: it is also what
  // is shown.
  void print(std::string line);

  // The kept texts in the order they were printed, and how many more were
  // printed than kept.
  std::vector<std::string> kept() const;
  std::size_t not_kept() const;

 private:
  const bool keep_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::size_t not_kept_ = 0;
};

// Prints `line` through `sink`, or straight on standard error when there is
// no sink (callers that run without a window pass none).
void print_error_line(ErrorLines* sink, std::string line);
// The same, with `shown` as the text the sink keeps for the window.
void print_error_line(ErrorLines* sink, std::string line, std::string_view shown);

}  // namespace kelpo
