#include "core/error_lines.h"

#include <fmt/format.h>

namespace kelpo {

void ErrorLines::print(std::string line) {
  fmt::print(stderr, "{}\n", line);
  if (!keep_) return;
  std::lock_guard lock(mutex_);
  if (lines_.size() < kKeptLines) {
    lines_.push_back(std::move(line));
  } else {
    ++not_kept_;
  }
}

std::vector<std::string> ErrorLines::kept() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t ErrorLines::not_kept() const {
  std::lock_guard lock(mutex_);
  return not_kept_;
}

void print_error_line(ErrorLines* sink, std::string line) {
  if (sink) {
    sink->print(std::move(line));
  } else {
    fmt::print(stderr, "{}\n", line);
  }
}

}  // namespace kelpo
