#include "ui/picture_cache.h"

#include <fmt/format.h>

#include <algorithm>

#include "pictures/source.h"
#include "pictures/svg.h"

namespace kelpo::ui {
namespace {

// Web addresses, files and built-in pictures have keys of their own, so no
// address a server sends can stand for a file's picture.
std::string web_key(std::string_view address, int max_width) { return fmt::format("{}#web#{}", max_width, address); }
std::string file_key(const std::filesystem::path& path, int max_width) {
  return fmt::format("{}#file#{}", max_width, path.generic_string());
}

}  // namespace

PictureCache::PictureCache(TextureUploader* uploader, HttpLimits limits, SvgDrawingBounds svg_bounds)
    : uploader_(uploader), limits_(limits), svg_(SvgDrawer::this_program(svg_bounds)) {}

PictureCache::~PictureCache() {
  std::vector<std::thread> drawing_threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    drawings_.clear();
    for (auto& [ticket, cancel] : running_) cancel->cancel();
    drawing_threads.swap(drawing_threads_);
  }
  wake_.notify_all();
  draw_wake_.notify_all();
  budget_.close();  // a loader waiting for room gives up
  for (std::thread& thread : threads_) thread.join();
  for (std::thread& thread : drawing_threads) thread.join();
  for (auto& [key, entry] : entries_) release(entry);
}

ShownPicture PictureCache::get(std::string_view address, int max_width) {
  Job job;
  job.address = address;
  job.max_width = max_width;
  return request(web_key(address, max_width), std::move(job));
}

ShownPicture PictureCache::get_file(const std::filesystem::path& path, int max_width) {
  Job job;
  job.file = path;
  job.max_width = max_width;
  return request(file_key(path, max_width), std::move(job));
}

ShownPicture PictureCache::get_bytes(std::string_view name, std::span<const std::uint8_t> bytes, int max_width) {
  Job job;
  job.bytes.assign(bytes.begin(), bytes.end());
  job.max_width = max_width;
  return request(fmt::format("{}#bytes#{}", max_width, name), std::move(job));
}

ShownPicture PictureCache::request(std::string key, Job job) {
  take_finished();
  if (auto found = entries_.find(key); found != entries_.end()) {
    found->second.frame = frame_;
    return show(found->second);
  }
  job.key = key;
  job.ticket = ++next_ticket_;
  Entry entry;
  entry.ticket = job.ticket;
  entry.frame = frame_;
  entries_.emplace(std::move(key), std::move(entry));
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++in_flight_;
    // Threads start with the first loads, so a cache that never loads
    // anything (most frame tests) costs none.
    if (threads_.size() < static_cast<std::size_t>(kLoaderThreads) && threads_.size() < in_flight_) {
      threads_.emplace_back([this] { loader(); });
    }
  }
  wake_.notify_one();
  return ShownPicture{};
}

ShownPicture PictureCache::show(const Entry& entry) const {
  ShownPicture shown;
  shown.state = entry.state;
  shown.error = entry.error;
  if (entry.state != PictureState::Ready) return shown;
  shown.width = static_cast<float>(entry.picture.width());
  shown.height = static_cast<float>(entry.picture.height());
  shown.animated = entry.picture.animated();
  if (entry.textures.empty()) return shown;
  std::size_t index = 0;
  if (entry.picture.animated()) {
    long long total = 0;
    for (const RgbaFrame& frame : entry.picture.frames) total += std::max(frame.delay_ms, 20);
    long long at = static_cast<long long>(ImGui::GetTime() * 1000.0) % std::max(total, 1LL);
    for (; index + 1 < entry.picture.frames.size(); ++index) {
      at -= std::max(entry.picture.frames[index].delay_ms, 20);
      if (at < 0) break;
    }
  }
  shown.texture = entry.textures[std::min(index, entry.textures.size() - 1)];
  return shown;
}

void PictureCache::take_finished() {
  std::vector<Finished> finished;
  {
    std::lock_guard lock(mutex_);
    if (finished_.empty()) return;
    finished.swap(finished_);
  }
  for (Finished& done : finished) {
    auto found = entries_.find(done.key);
    // Forgotten while it loaded (and perhaps asked for again since).
    if (found == entries_.end() || found->second.ticket != done.ticket) continue;
    Entry& entry = found->second;
    if (!done.result) {
      entry.state = PictureState::Failed;
      entry.error = std::move(done.result.error());
      continue;
    }
    entry.picture = std::move(*done.result);
    entry.state = PictureState::Ready;
    if (uploader_) {
      for (const RgbaFrame& frame : entry.picture.frames) entry.textures.push_back(uploader_->upload(frame));
    }
  }
}

void PictureCache::forget_all() {
  for (auto& [key, entry] : entries_) release(entry);
  entries_.clear();
  std::lock_guard lock(mutex_);
  in_flight_ -= jobs_.size() + drawings_.size();
  jobs_.clear();
  drawings_.clear();
  for (auto& [ticket, cancel] : running_) cancel->cancel();
  // What is being read now is never drawn.
  abandoned_.insert(reading_.begin(), reading_.end());
  finished_.clear();
}

void PictureCache::end_frame() {
  // Results that no request will take (the page was left) are taken here,
  // so loading() ends with the loads.
  take_finished();
  std::vector<std::map<std::string, Entry, std::less<>>::iterator> unasked;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second.state == PictureState::Loading && it->second.frame != frame_) unasked.push_back(it);
  }
  ++frame_;
  if (unasked.empty()) return;
  std::lock_guard lock(mutex_);
  for (auto it : unasked) {
    const std::uint64_t ticket = it->second.ticket;
    entries_.erase(it);
    if (end_drawing_locked(ticket)) continue;
    auto queued = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& job) { return job.ticket == ticket; });
    if (queued != jobs_.end()) {
      jobs_.erase(queued);
      --in_flight_;
      continue;
    }
    // Being read: it ends by itself (reads are bounded), but is never drawn.
    if (reading_.contains(ticket)) abandoned_.insert(ticket);
  }
}

bool PictureCache::end_drawing_locked(std::uint64_t ticket) {
  if (auto running = running_.find(ticket); running != running_.end()) {
    running->second->cancel();
    return true;
  }
  auto waiting = std::find_if(drawings_.begin(), drawings_.end(),
                              [&](const Drawing& drawing) { return drawing.ticket == ticket; });
  if (waiting == drawings_.end()) return false;
  drawings_.erase(waiting);
  --in_flight_;
  return true;
}

bool PictureCache::loading() const {
  std::lock_guard lock(mutex_);
  return in_flight_ > 0 || !finished_.empty();
}

std::size_t PictureCache::drawings_under_way() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

const DecodedPicture* PictureCache::decoded(std::string_view address, int max_width) const {
  auto found = entries_.find(web_key(address, max_width));
  if (found == entries_.end() || found->second.state != PictureState::Ready) return nullptr;
  return &found->second.picture;
}

const DecodedPicture* PictureCache::decoded_file(const std::filesystem::path& path, int max_width) const {
  auto found = entries_.find(file_key(path, max_width));
  if (found == entries_.end() || found->second.state != PictureState::Ready) return nullptr;
  return &found->second.picture;
}

void PictureCache::release(Entry& entry) {
  if (uploader_) {
    for (ImTextureID texture : entry.textures) uploader_->release(texture);
  }
  entry.textures.clear();
}

void PictureCache::loader() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      reading_.insert(job.ticket);
    }
    auto outcome = load(job);
    std::lock_guard lock(mutex_);
    reading_.erase(job.ticket);
    const bool abandoned = abandoned_.erase(job.ticket) > 0;
    if (auto* done = std::get_if<Finished>(&outcome)) {
      --in_flight_;
      finished_.push_back(std::move(*done));
      continue;
    }
    if (stopping_ || abandoned) {
      --in_flight_;
      continue;
    }
    drawings_.push_back(std::move(std::get<Drawing>(outcome)));
    if (drawing_threads_.size() < static_cast<std::size_t>(kDrawingChildren) &&
        drawing_threads_.size() < drawings_.size() + running_.size()) {
      drawing_threads_.emplace_back([this] { drawer(); });
    }
    draw_wake_.notify_one();
  }
}

void PictureCache::drawer() {
  for (;;) {
    Drawing drawing;
    std::shared_ptr<os::CancelSignal> cancel;
    {
      std::unique_lock lock(mutex_);
      draw_wake_.wait(lock, [&] { return stopping_ || !drawings_.empty(); });
      if (stopping_) return;
      drawing = std::move(drawings_.front());
      drawings_.pop_front();
      cancel = std::make_shared<os::CancelSignal>();
      running_.emplace(drawing.ticket, cancel);
    }
    Finished done{drawing.key, drawing.ticket, std::unexpected(std::string())};
    try {
      done.result = svg_ ? svg_->draw(drawing.bytes, drawing.width, cancel.get())
                         : std::unexpected(svg_.error());
    } catch (const std::exception& error) {
      done.result = std::unexpected(fmt::format("Could not draw the picture: {}", error.what()));
    }
    std::lock_guard lock(mutex_);
    running_.erase(drawing.ticket);
    --in_flight_;
    finished_.push_back(std::move(done));
  }
}

std::variant<PictureCache::Finished, PictureCache::Drawing> PictureCache::load(Job& job) {
  Finished done{job.key, job.ticket, std::unexpected(std::string())};
  try {
    std::string owned;
    std::span<const std::uint8_t> bytes = job.bytes;
    if (job.bytes.empty()) {
      auto read = job.file.empty() ? read_picture_bytes(job.address, limits_) : read_picture_file(job.file);
      if (!read) {
        done.result = std::unexpected(std::move(read.error()));
        return done;
      }
      owned = std::move(*read);
      bytes = std::span(reinterpret_cast<const std::uint8_t*>(owned.data()), owned.size());
    }
    if (sniff_picture_format(bytes) == PictureFormat::Svg) {
      const int width = std::max(job.max_width, 0);
      // What the checks refuse never costs a child.
      if (auto checked = check_svg_drawing(bytes, width); !checked) {
        done.result = std::unexpected(std::move(checked.error()));
        return done;
      }
      Drawing drawing{job.key, job.ticket, {}, width};
      if (job.bytes.empty()) {
        drawing.bytes.assign(bytes.begin(), bytes.end());
      } else {
        drawing.bytes = std::move(job.bytes);
      }
      return drawing;
    }
    done.result = decode_picture_for_width_in_process(bytes, job.max_width, budget_);
  } catch (const std::exception& error) {
    done.result = std::unexpected(fmt::format("Could not load the picture: {}", error.what()));
  }
  return done;
}

}  // namespace kelpo::ui
