// Peak memory of a measuring program and of its drawing children, each by
// its own count, for the picture measurements (tools/picture_costs.cpp,
// bench/picture_costs/driver.cpp).
//
// Neither getrusage(RUSAGE_CHILDREN) nor /usr/bin/time tells a child's own
// peak: a child is forked from the measuring program, and until it execs it
// holds the parent's pages, which the kernel carries into the child's
// maximum (a child drawing in 48 MB was reported at 1,204 MB). A child's own
// peak is the VmHWM of the memory it gets at exec, so it is taken from
// /proc/<child>/status after exec, two ways:
// - the child reports its VmHWM itself as it leaves its drawing role
//   (report_own_peak, to the file named by kPeakReportVariable), which is
//   exact for every child that ends by itself;
// - a sampler thread of the parent reads each child's VmHWM every 5 ms,
//   only once its command line shows the drawing role (so after exec), which
//   covers the children ended by force at their deadline or ceiling (their
//   growth in the last 5 ms is missed).
// The parent's own peak is its VmHWM (/proc/self/status).
//
// POSIX (Linux) only: on Windows every figure is "unknown" (-1). Make one
// ProcessPeaks in the parent before the first child starts; its figures may
// be read from any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace kelpo::measure {

// The environment variable naming the file a drawing child appends its
// "<pid> <VmHWM KB>" line to.
inline constexpr const char* kPeakReportVariable = "KELPO_MEASURE_PEAK_REPORT";

// A field of /proc/<pid>/status in KB, -1 when it cannot be read.
inline long status_kb(const std::string& pid, std::string_view field) {
#ifdef _WIN32
  (void)pid, (void)field;
  return -1;
#else
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
#endif
}

// This process's own peak (VmHWM) in KB; -1 where unknown.
inline long own_peak_kb() { return status_kb("self", "VmHWM"); }

// For a drawing child, as it leaves its role: appends its own peak to the
// report file the parent named, if any. One write with O_APPEND, so lines of
// children that end together never mix.
inline void report_own_peak() {
#ifndef _WIN32
  const char* file = std::getenv(kPeakReportVariable);
  if (file == nullptr || *file == '\0') return;
  const std::string line = std::to_string(::getpid()) + " " + std::to_string(own_peak_kb()) + "\n";
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
#endif
}

class ProcessPeaks {
 public:
  // `role_argument`: the first argument a child is started with once it
  // runs as a drawing child ("--draw-svg").
  explicit ProcessPeaks(std::string role_argument) : role_(std::move(role_argument)) {
#ifndef _WIN32
    char name[] = "/tmp/kelpo-measure-peaks-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) {
      ::close(fd);
      report_file_ = name;
      ::setenv(kPeakReportVariable, name, 1);
    }
    sampler_ = std::thread([this] { sample(); });
#endif
  }
  ~ProcessPeaks() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
#ifndef _WIN32
    if (!report_file_.empty()) ::unlink(report_file_.c_str());
#endif
  }
  ProcessPeaks(const ProcessPeaks&) = delete;
  ProcessPeaks& operator=(const ProcessPeaks&) = delete;

  struct Figures {
    long own_kb = -1;             // this process's VmHWM
    long largest_child_kb = -1;   // the largest child's own VmHWM (0: no child ran)
    long children_at_once_kb = -1;  // the most the children held together (sampled VmRSS)
    int children = 0;             // drawing children seen
  };

  Figures figures() const {
    Figures out;
    out.own_kb = own_peak_kb();
#ifndef _WIN32
    std::map<long, long> peaks;
    {
      std::lock_guard lock(mutex_);
      peaks = sampled_;
      out.children_at_once_kb = together_kb_;
    }
    std::ifstream reports(report_file_);
    long pid = 0, kb = 0;
    while (reports >> pid >> kb) peaks[pid] = std::max(peaks[pid], kb);
    out.largest_child_kb = 0;
    for (const auto& [child, peak] : peaks) out.largest_child_kb = std::max(out.largest_child_kb, peak);
    out.children = static_cast<int>(peaks.size());
    // A child seen only through its report ran between two samples.
    out.children_at_once_kb = std::max(out.children_at_once_kb, out.largest_child_kb);
#endif
    return out;
  }

 private:
#ifndef _WIN32
  // The children of every thread of this process (run_bounded waits for
  // its child on the thread that started it).
  static std::vector<std::string> children() {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
      std::ifstream in(task.path() / "children");
      std::string pid;
      while (in >> pid) out.push_back(pid);
    }
    return out;
  }

  bool in_role(const std::string& pid) const {
    std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string program, first;
    std::getline(in, program, '\0');
    std::getline(in, first, '\0');
    return first == role_;
  }

  void sample() {
    while (!stop_) {
      long together = 0;
      for (const std::string& pid : children()) {
        // The command line first: read after exec, the status is the
        // child's own memory, not the parent's pages it was forked with.
        if (!in_role(pid)) continue;
        const long peak = status_kb(pid, "VmHWM");
        const long now = status_kb(pid, "VmRSS");
        if (peak < 0) continue;
        together += std::max(now, 0L);
        std::lock_guard lock(mutex_);
        long& kept = sampled_[std::strtol(pid.c_str(), nullptr, 10)];
        kept = std::max(kept, peak);
      }
      {
        std::lock_guard lock(mutex_);
        together_kb_ = std::max(together_kb_, together);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string report_file_;
  mutable std::mutex mutex_;
  std::map<long, long> sampled_;  // guarded by mutex_: pid, VmHWM KB
  long together_kb_ = 0;          // guarded by mutex_
#endif
  std::string role_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

// "48 MB", or "unknown".
inline std::string megabytes(long kb) { return kb < 0 ? std::string("unknown") : std::to_string((kb + 512) / 1024) + " MB"; }

}  // namespace kelpo::measure
