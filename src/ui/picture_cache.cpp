#include "ui/picture_cache.h"

#include <fmt/format.h>

#include "pictures/source.h"

namespace kelpo::ui {
namespace {

// Web addresses, files and built-in pictures have keys of their own, so no
// address a server sends can stand for a file's picture.
std::string web_key(std::string_view address, int max_width) { return fmt::format("{}#web#{}", max_width, address); }
std::string file_key(const std::filesystem::path& path, int max_width) {
  return fmt::format("{}#file#{}", max_width, path.generic_string());
}

}  // namespace

PictureCache::PictureCache(TextureUploader* uploader, HttpLimits limits)
    : uploader_(uploader), limits_(limits) {}

PictureCache::~PictureCache() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  budget_.close();  // a loader waiting for room gives up
  for (std::thread& thread : threads_) thread.join();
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
  if (auto found = entries_.find(key); found != entries_.end()) return show(found->second);
  job.key = key;
  job.generation = generation_;
  entries_.emplace(std::move(key), Entry{});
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
    if (done.generation != generation_) continue;  // forgotten while it loaded
    auto found = entries_.find(done.key);
    if (found == entries_.end()) continue;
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
  ++generation_;
  std::lock_guard lock(mutex_);
  in_flight_ -= jobs_.size();
  jobs_.clear();
  finished_.clear();
}

bool PictureCache::loading() const {
  std::lock_guard lock(mutex_);
  return in_flight_ > 0 || !finished_.empty();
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
    }
    Finished done = load(job);
    std::lock_guard lock(mutex_);
    --in_flight_;
    finished_.push_back(std::move(done));
  }
}

PictureCache::Finished PictureCache::load(const Job& job) {
  Finished done{job.key, job.generation, std::unexpected(std::string())};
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
    done.result = decode_picture_for_width(bytes, job.max_width, budget_);
  } catch (const std::exception& error) {
    done.result = std::unexpected(fmt::format("Could not load the picture: {}", error.what()));
  }
  return done;
}

}  // namespace kelpo::ui
