/*
 * A Report keeps its frames outermost first: wrap builds a new one-frame report and appends the
 * existing frames behind it, so causes() and detailed() read from index 1 onward as the chain of
 * causes.
 */
#include "core/report.h"

#include <fmt/format.h>

namespace kelpo {

Report::Report(std::string message, std::source_location location) {
  frames_.push_back(ReportFrame{std::move(message), location});
}

Report Report::wrap(std::string message, std::source_location location) const& {
  Report outer(std::move(message), location);
  outer.frames_.insert(outer.frames_.end(), frames_.begin(), frames_.end());
  return outer;
}

Report Report::wrap(std::string message, std::source_location location) && {
  Report outer(std::move(message), location);
  // The rvalue overload moves the inner frames' messages instead of copying them.
  outer.frames_.insert(outer.frames_.end(), std::make_move_iterator(frames_.begin()),
                       std::make_move_iterator(frames_.end()));
  return outer;
}

std::vector<std::string> Report::causes() const {
  std::vector<std::string> out;
  for (size_t i = 1; i < frames_.size(); ++i) out.push_back(frames_[i].message);
  return out;
}

std::string Report::detailed() const {
  std::string out = frames_.front().message;
  if (frames_.size() > 1) {
    out += "\n\nCaused by:";
    for (size_t i = 1; i < frames_.size(); ++i) {
      // Causes are numbered from 0, so frame 1 prints as cause 0.
      out += fmt::format("\n    {}: {}", i - 1, frames_[i].message);
    }
  }
  // Every frame, the outermost included, gets its own location line.
  out += "\n\nLocation:";
  for (const ReportFrame& frame : frames_) {
    out += fmt::format("\n    {}:{}", frame.location.file_name(), frame.location.line());
  }
  return out;
}

}  // namespace kelpo
