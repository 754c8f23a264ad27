// Report: the error value of Kelpo's fallible operations.
//
// A Report carries what failed (its message), the chain of reports that led
// to it (causes, outermost first) and the source location where each was
// raised. Fallible calls return std::expected<T, Report>. The plain form is
// the outermost message alone (what the window shows); the detailed form adds
// the causes and the locations (what "Error: {}" prints).
//
// Reports are plain values: copy them freely, from any thread.
#pragma once

#include <expected>
#include <source_location>
#include <string>
#include <vector>

namespace kelpo {

struct ReportFrame {
  std::string message;
  std::source_location location;
};

class Report {
 public:
  explicit Report(std::string message,
                  std::source_location location = std::source_location::current());

  // A new report with `message` whose first cause is this report.
  Report wrap(std::string message,
              std::source_location location = std::source_location::current()) const&;
  Report wrap(std::string message,
              std::source_location location = std::source_location::current()) &&;

  const std::string& message() const { return frames_.front().message; }
  const std::source_location& location() const { return frames_.front().location; }
  // The causes, outermost first (not including this report's own message).
  std::vector<std::string> causes() const;

  // The outermost message alone.
  std::string plain() const { return message(); }
  // Message, "Caused by:" with each cause numbered, and "Location:" lines.
  std::string detailed() const;

 private:
  std::vector<ReportFrame> frames_;  // never empty; [0] is this report
};

// Shorthand for an unexpected Report.
inline std::unexpected<Report> fail(
    std::string message, std::source_location location = std::source_location::current()) {
  return std::unexpected<Report>(Report(std::move(message), location));
}

template <typename T>
using Result = std::expected<T, Report>;
using Status = std::expected<void, Report>;

}  // namespace kelpo
