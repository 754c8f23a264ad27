/*
 * Every line goes to standard error first. With keeping on, the window's text is flattened to one
 * line and stored under the mutex until kKeptLines are held; after that only a count grows.
 * print_error_line falls back to plain printing when there is no sink.
 */
#include "core/error_lines.h"

#include <fmt/format.h>

namespace kelpo {

namespace {

// The window draws a kept text as one line (wrapped to its room): a failure
// that spans lines would read as several.
std::string one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  bool in_break = false;
  for (char c : text) {
    const bool is_break = c == '\n' || c == '\r';
    // A run of breaks becomes one blank: a\r\n\nb is kept as a b.
    if (is_break && !in_break) line += ' ';
    if (!is_break) line += c;
    in_break = is_break;
  }
  return line;
}

}  // namespace

void ErrorLines::print(std::string line, std::string_view shown) {
  fmt::print(stderr, "{}\n", line);
  if (!keep_) return;
  std::string kept = one_line(shown);
  std::lock_guard lock(mutex_);
  if (lines_.size() < kKeptLines) {
    lines_.push_back(std::move(kept));
  } else {
    ++not_kept_;
  }
}

void ErrorLines::print(std::string line) {
  // The line is copied first, because the line itself is moved into the call.
  const std::string shown = line;
  print(std::move(line), shown);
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

void print_error_line(ErrorLines* sink, std::string line, std::string_view shown) {
  if (sink) {
    sink->print(std::move(line), shown);
  } else {
    fmt::print(stderr, "{}\n", line);
  }
}

}  // namespace kelpo
