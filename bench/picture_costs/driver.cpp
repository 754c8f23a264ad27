// Calls the picture entry points the window and the downloads use, on
// files, one case per fresh process, so the peaks of one case never mix with
// another's (picture_costs.sh runs it). It takes the SVG drawing role
// itself, as kelpo does, so its drawings run in children like the window's.
//
//   picture-cost-driver [--limit <s>] check <file>
//       a download's check: check_picture within a budget of its own
//   picture-cost-driver [--limit <s>] checks <file>...
//       the downloads' checks at once, as a run's ten downloads in flight
//       make them: each file read into a reply body of its own, then one
//       thread a file calling check_picture, all within one budget
//   picture-cost-driver [--limit <s>] width <pixels> <file>
//       a thumbnail as the window's loaders make one outside the cache:
//       decode_picture_for_width (an SVG: check_svg_drawing, then a child)
//   picture-cost-driver [--limit <s>] loaders <pixels> <file>...
//       the window's four loaders, each on one file, sharing one budget
//   picture-cost-driver [--limit <s>] libwebp-frames <file>
//       not Kelpo's: libwebp's animation decoder on the file as it is, each
//       frame timed (frame_s: the seconds of each, in order), to size a
//       case against the deadline
//   picture-cost-driver [--limit <s>] cache <pixels> <file>... [--also <file>...]
//                       [--also-after <ms>] [--leave-after <ms> --then <file>...]
//       the window's PictureCache with a stand-in uploader that counts the
//       bytes of the textures it holds: every file requested each 16 ms
//       frame, end_frame() after each, until all have ended (drawn or
//       failed); then the cache is destroyed, as closing the window does.
//       --also: more files requested with them, whose own end is timed
//       (ordinary thumbnails behind heavy ones); with --also-after, first
//       requested that long after the others (a picture scrolled onto the
//       screen once the others are kept), timed from then. --leave-after: the first
//       files are requested for that long only (the page is left), then the
//       --then files alone, whose end is timed.
//
// Prints one line of "key=value" fields:
//   time_s       until every file requested last had ended
//   own_peak_mb  this process's own peak (VmHWM)
//   child_peak_mb, children_at_once_mb, children
//                the drawing children's own peaks (process_peaks.h)
//   rusage_children_mb  getrusage(RUSAGE_CHILDREN)'s figure, which is not
//                a child's own (for comparison; ended children only)
//   budget_peak_mb  the most the shared decode budget held (where the call
//                has a budget the driver can see)
//   ends_s       for checks: when the first and the last check ended
//   and for the cache: textures_peak_mb, textures_mb (at the end), textures
//   (made), kept_peak_mb and kept_mb (what the cache counts as kept, where
//   it counts that), frames, slowest_frame_ms (the longest get()/end_frame() frame
//   on the main thread), watched_s (--also/--then files), close_s (the
//   cache's destruction), ready, failed, reasons (the distinct failures).
// Past --limit seconds (default 60) of wall time it prints what it has,
// with time_s=">limit" and the stage it was in, and ends at once.
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <webp/demux.h>

#include "pictures/budget.h"
#include "pictures/decode.h"
#include "pictures/svg_child.h"
#include "pictures/svg_drawing_role.h"
#include "process_peaks.h"
#include "ui/picture_cache.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string read(const std::string& path) {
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

double mb(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// What one run found, printed once: by main at the end, or by the watchdog
// at the limit.
class Report {
 public:
  Report(kelpo::measure::ProcessPeaks& peaks, double limit_s) : peaks_(peaks), start_(Clock::now()), limit_s_(limit_s) {}

  void set(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    fields_[key] = value;
  }
  void stage(const std::string& what) { set("stage", what); }
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  // Prints the line once; later calls print nothing. `time` stands where
  // no time_s was set (the limit: ">60"); a limit reached while closing is
  // the closing's time.
  void print(const std::string& time) {
    std::lock_guard lock(mutex_);
    if (printed_) return;
    printed_ = true;
    const auto figures = peaks_.figures();
    std::string line = "time_s=";
    if (auto loaded = fields_.find("time_s"); loaded != fields_.end()) {
      line += loaded->second;
      fields_.erase(loaded);
      if (fields_.contains("closing_from") && !fields_.contains("close_s")) {
        fields_["close_s"] = ">" + std::to_string(static_cast<int>(limit_s_ - std::atof(fields_["closing_from"].c_str())));
      }
    } else {
      line += time;
    }
    fields_.erase("closing_from");
    line += " own_peak_mb=" + std::to_string((figures.own_kb + 512) / 1024);
    line += " child_peak_mb=" + std::to_string((figures.largest_child_kb + 512) / 1024);
    line += " children_at_once_mb=" + std::to_string((figures.children_at_once_kb + 512) / 1024);
    line += " children=" + std::to_string(figures.children);
#ifndef _WIN32
    // What getrusage says of the children, for comparison only: it counts
    // the pages each held from this process between fork and exec.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    line += " rusage_children_mb=" + std::to_string((children.ru_maxrss + 512) / 1024);
#endif
    std::string reasons;
    for (const auto& [key, value] : fields_) {
      if (key == "reasons") reasons = value;
      else line += " " + key + "=" + value;
    }
    // Last: the only field with spaces.
    line += " reasons=" + (reasons.empty() ? std::string("-") : reasons);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  kelpo::measure::ProcessPeaks& peaks_;
  const Clock::time_point start_;
  const double limit_s_;
  std::mutex mutex_;
  std::map<std::string, std::string> fields_;
  bool printed_ = false;
};

std::string fixed(double value, int digits = 2) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// Counts the bytes of the textures the cache holds, as the window's
// OpenGL uploader would hold them (four bytes a pixel).
class CountingUploader : public kelpo::ui::TextureUploader {
 public:
  ImTextureID upload(const kelpo::RgbaFrame& frame) override {
    const std::size_t bytes = static_cast<std::size_t>(frame.width) * frame.height * 4;
    const auto id = ++next_;
    sizes_[id] = bytes;
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    ++made_;
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id));
  }
  void release(ImTextureID texture) override {
    auto found = sizes_.find(reinterpret_cast<std::uintptr_t>(texture));
    if (found == sizes_.end()) return;
    held_ -= found->second;
    sizes_.erase(found);
  }
  std::size_t held() const { return held_; }
  std::size_t peak() const { return peak_; }
  std::size_t made() const { return made_; }

 private:
  std::map<std::uintptr_t, std::size_t> sizes_;
  std::uintptr_t next_ = 0;
  std::size_t held_ = 0, peak_ = 0, made_ = 0;
};

// What the cache counts as kept (frames and textures), where it counts it;
// negative where it does not.
template <typename Cache>
double cache_kept_mb(const Cache& cache) {
  if constexpr (requires { cache.kept_bytes(); }) {
    return mb(cache.kept_bytes());
  } else {
    return -1;
  }
}

// The budget the cache decodes within, where the cache lets it be seen.
template <typename Cache>
std::string cache_budget_peak(const Cache& cache) {
  if constexpr (requires { cache.budget().peak(); }) {
    return fixed(mb(cache.budget().peak()), 0);
  } else if constexpr (requires { cache.budget_peak(); }) {
    return fixed(mb(cache.budget_peak()), 0);
  } else {
    return "unseen";
  }
}

int run_cache(Report& report, const std::vector<std::string>& arguments) {
  const int width = std::atoi(arguments.at(0).c_str());
  std::vector<std::string> first, also, then;
  long leave_after_ms = -1, also_after_ms = 0;
  std::vector<std::string>* into = &first;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--also") into = &also;
    else if (arguments[i] == "--then") into = &then;
    else if (arguments[i] == "--leave-after") leave_after_ms = std::atol(arguments.at(++i).c_str());
    else if (arguments[i] == "--also-after") also_after_ms = std::atol(arguments.at(++i).c_str());
    else into->push_back(arguments[i]);
  }
  ImGui::CreateContext();  // the cache reads the time of animations from it
  CountingUploader uploader;
  auto cache = std::make_unique<kelpo::ui::PictureCache>(&uploader);
  const auto start = Clock::now();
  double slowest_ms = 0, watched_s = -1, kept_peak_mb = 0;
  long frames = 0;
  std::set<std::string> reasons;
  int ready = 0, failed = 0;
  bool left = false;
  Clock::time_point watch_from = start;
  report.stage("loading");
  for (;;) {
    const auto frame_start = Clock::now();
    const double since_ms = std::chrono::duration<double, std::milli>(frame_start - start).count();
    if (!left && leave_after_ms >= 0 && since_ms >= static_cast<double>(leave_after_ms)) {
      left = true;
      watch_from = frame_start;
    }
    const std::vector<std::string>& asked = left ? then : first;
    bool all_ended = true, watched_ended = true;
    ready = failed = 0;
    auto ask = [&](const std::string& file, bool watched) {
      const kelpo::ui::ShownPicture shown = cache->get_file(file, width);
      if (shown.state == kelpo::ui::PictureState::Loading) {
        all_ended = false;
        if (watched) watched_ended = false;
      } else if (shown.state == kelpo::ui::PictureState::Ready) {
        ++ready;
      } else {
        ++failed;
        if (reasons.insert(shown.error).second) {
          std::string text;
          for (const std::string& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
          report.set("reasons", text);
        }
      }
    };
    for (const std::string& file : asked) ask(file, left);
    const bool also_asked = !left && since_ms >= static_cast<double>(also_after_ms);
    if (also_asked) {
      if (also_after_ms > 0 && watch_from == start) watch_from = frame_start;
      for (const std::string& file : also) ask(file, true);
    } else if (!left && !also.empty()) {
      all_ended = watched_ended = false;
    }
    cache->end_frame();
    ++frames;
    slowest_ms = std::max(slowest_ms, std::chrono::duration<double, std::milli>(Clock::now() - frame_start).count());
    const bool watching = left || !also.empty();
    if (watching && watched_ended && watched_s < 0) {
      watched_s = std::chrono::duration<double>(Clock::now() - watch_from).count();
      report.set("watched_s", fixed(watched_s));
    }
    report.set("frames", std::to_string(frames));
    report.set("slowest_frame_ms", fixed(slowest_ms, 0));
    report.set("textures_peak_mb", fixed(mb(uploader.peak()), 0));
    report.set("textures_mb", fixed(mb(uploader.held()), 0));
    report.set("textures", std::to_string(uploader.made()));
    if (const double kept = cache_kept_mb(*cache); kept >= 0) {
      kept_peak_mb = std::max(kept_peak_mb, kept);
      report.set("kept_peak_mb", fixed(kept_peak_mb, 0));
      report.set("kept_mb", fixed(kept, 0));
    }
    report.set("ready", std::to_string(ready));
    report.set("failed", std::to_string(failed));
    // With --leave-after, the page is left at its time, whatever has ended.
    const bool waiting_to_leave = leave_after_ms >= 0 && !left;
    if (all_ended && !waiting_to_leave) break;
    std::this_thread::sleep_until(frame_start + std::chrono::milliseconds(16));
  }
  const double loaded_s = std::chrono::duration<double>(Clock::now() - start).count();
  report.set("budget_peak_mb", cache_budget_peak(*cache));
  report.set("time_s", fixed(loaded_s));
  report.set("closing_from", fixed(report.seconds()));
  report.stage("closing");
  const auto close_start = Clock::now();
  cache.reset();
  report.set("close_s", fixed(std::chrono::duration<double>(Clock::now() - close_start).count()));
  report.stage("done");
  report.print(fixed(loaded_s));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (kelpo::is_svg_drawing_role(argc, argv)) {
    const int status = kelpo::run_svg_drawing_role(argc, argv);
    kelpo::measure::report_own_peak();
    return status;
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  double limit_s = 60;
  if (arguments.size() >= 2 && arguments[0] == "--limit") {
    limit_s = std::atof(arguments[1].c_str());
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.size() < 2) {
    std::fprintf(stderr,
                 "usage: picture-cost-driver [--limit <s>] check <file> | checks <file>... | width <pixels> <file> | "
                 "loaders <pixels> <file>... | cache <pixels> <file>... [--also <file>...] "
                 "[--leave-after <ms> --then <file>...]\n");
    return 2;
  }
  kelpo::measure::ProcessPeaks peaks(std::string(kelpo::kSvgDrawingRoleArgument));
  Report report(peaks, limit_s);
  // The watchdog: past the limit the line is printed with what is known and
  // the process ends at once (its drawing children die with it).
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (done_signal.wait_for(lock, std::chrono::duration<double>(limit_s), [&] { return done; })) return;
    report.print(">" + fixed(limit_s, 0));
    std::_Exit(0);
  });
  auto finish = [&](int status) {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    done_signal.notify_all();
    watchdog.join();
    return status;
  };

  const std::string& call = arguments[0];
  const auto start = Clock::now();
  auto seconds = [&] { return fixed(std::chrono::duration<double>(Clock::now() - start).count()); };
  if (call == "check" && arguments.size() == 2) {
    const std::string file = read(arguments[1]);
    kelpo::PictureBudget budget;
    report.stage("check");
    const auto result = kelpo::check_picture(bytes_of(file), budget);
    report.set("budget_peak_mb", fixed(mb(budget.peak()), 0));
    report.set("reasons", outcome(result));
    report.stage("done");
    report.print(seconds());
  } else if (call == "checks" && arguments.size() >= 2) {
    std::vector<std::string> files, results(arguments.size() - 1);
    for (std::size_t i = 1; i < arguments.size(); ++i) files.push_back(read(arguments[i]));
    kelpo::PictureBudget budget;
    report.stage("check");
    std::vector<double> ends(files.size(), 0);
    std::vector<std::thread> checks;
    for (std::size_t i = 0; i < files.size(); ++i) {
      checks.emplace_back([&, i] {
        results[i] = outcome(kelpo::check_picture(bytes_of(files[i]), budget));
        ends[i] = std::chrono::duration<double>(Clock::now() - start).count();
      });
    }
    for (std::thread& check : checks) check.join();
    // When the first and the last check ended.
    report.set("ends_s", fixed(*std::min_element(ends.begin(), ends.end())) + "-" +
                             fixed(*std::max_element(ends.begin(), ends.end())));
    // The distinct outcomes, each with how many checks had it.
    std::map<std::string, int> counts;
    for (const std::string& result : results) ++counts[result];
    std::string what;
    for (const auto& [result, count] : counts) what += (what.empty() ? "" : "; ") + std::to_string(count) + "x " + result;
    report.set("budget_peak_mb", fixed(mb(budget.peak()), 0));
    report.set("reasons", what);
    report.stage("done");
    report.print(seconds());
  } else if (call == "width" && arguments.size() == 3) {
    const std::string file = read(arguments[2]);
    const auto drawer = kelpo::SvgDrawer::this_program();
    if (!drawer) {
      std::fprintf(stderr, "picture-cost-driver: %s\n", drawer.error().c_str());
      return finish(1);
    }
    kelpo::PictureBudget budget;
    report.stage("decode");
    const auto result = kelpo::decode_picture_for_width(bytes_of(file), std::atoi(arguments[1].c_str()), budget, *drawer);
    report.set("budget_peak_mb", fixed(mb(budget.peak()), 0));
    if (result) report.set("frames", std::to_string(result->frames.size()));
    report.set("reasons", outcome(result));
    report.stage("done");
    report.print(seconds());
  } else if (call == "loaders" && arguments.size() >= 3) {
    const int width = std::atoi(arguments[1].c_str());
    std::vector<std::string> files, results(arguments.size() - 2);
    for (std::size_t i = 2; i < arguments.size(); ++i) files.push_back(read(arguments[i]));
    kelpo::PictureBudget budget;
    report.stage("decode");
    std::vector<std::thread> loaders;
    for (std::size_t i = 0; i < files.size(); ++i) {
      loaders.emplace_back([&, i] {
        results[i] = outcome(kelpo::decode_picture_for_width_in_process(bytes_of(files[i]), width, budget));
      });
    }
    for (std::thread& loader : loaders) loader.join();
    std::string what;
    for (const std::string& result : results) what += (what.empty() ? "" : "; ") + result;
    report.set("budget_peak_mb", fixed(mb(budget.peak()), 0));
    report.set("reasons", what);
    report.stage("done");
    report.print(seconds());
  } else if (call == "libwebp-frames" && arguments.size() == 2) {
    const std::string file = read(arguments[1]);
    WebPData data{reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    report.stage("demux");
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
      report.set("reasons", "the demuxer refused the file");
    } else {
      report.stage("decode");
      std::string times;
      int frames = 0;
      while (WebPAnimDecoderHasMoreFrames(decoder)) {
        const auto frame_start = Clock::now();
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
        times += (times.empty() ? "" : ",") + fixed(std::chrono::duration<double>(Clock::now() - frame_start).count());
        report.set("frames", std::to_string(++frames));
        report.set("frame_s", times);
      }
      WebPAnimDecoderDelete(decoder);
      report.set("reasons", "decoded");
    }
    report.stage("done");
    report.print(seconds());
  } else if (call == "cache") {
    run_cache(report, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  } else {
    std::fprintf(stderr, "picture-cost-driver: unknown call %s\n", call.c_str());
    return finish(2);
  }
  return finish(0);
}
