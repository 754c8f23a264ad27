#include "ui/picture_cache.h"

#include <fmt/format.h>

#include <algorithm>

#include "pictures/load_ended.h"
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
    : PictureCache(uploader, limits, CacheBounds{},
                   [svg = SvgDrawer::this_program(svg_bounds)](std::span<const std::uint8_t> bytes, int width,
                                                                const os::CancelSignal* cancel)
                       -> std::expected<DecodedPicture, std::string> {
                     if (!svg) return std::unexpected(svg.error());
                     return svg->draw(bytes, width, cancel);
                   }) {}

PictureCache::PictureCache(TextureUploader* uploader, HttpLimits limits, CacheBounds bounds, DrawSvg draw)
    : uploader_(uploader), limits_(limits), bounds_(bounds), draw_(std::move(draw)), kept_(bounds.kept_bytes) {}

PictureCache::~PictureCache() {
  std::vector<std::thread> drawing_threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    drawings_.clear();
    lane_waiting_.clear();
    for (auto& [ticket, cancel] : running_) cancel->cancel();
    for (auto& [ticket, cancel] : reading_) cancel->cancel();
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

ShownPicture PictureCache::peek(std::string_view address, int max_width) const {
  auto found = entries_.find(web_key(address, max_width));
  return found == entries_.end() ? ShownPicture{} : show(found->second);
}

ShownPicture PictureCache::peek_file(const std::filesystem::path& path, int max_width) const {
  auto found = entries_.find(file_key(path, max_width));
  return found == entries_.end() ? ShownPicture{} : show(found->second);
}

ShownPicture PictureCache::request(std::string key, Job job) {
  // Marked as drawn first, so the room made for what arrives now never
  // pushes out the picture this very request shows.
  if (auto found = entries_.find(key); found != entries_.end()) {
    found->second.frame = frame_;
    kept_.asked(key, frame_);
  }
  take_finished();
  if (auto found = entries_.find(key); found != entries_.end()) return show(found->second);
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
  const std::vector<RgbaFrame>& frames = entry.picture.frames;
  if (uploader_ && entry.textures.empty()) {
    // Decoded, but its first texture waits for a later frame's turn.
    shown.state = PictureState::Loading;
    return shown;
  }
  shown.width = static_cast<float>(entry.picture.width());
  shown.height = static_cast<float>(entry.picture.height());
  // An animation whose textures are still being made shows its first frame,
  // and asks for the frames that make the rest.
  shown.animated = entry.picture.animated();
  if (entry.textures.empty()) return shown;
  std::size_t index = 0;
  if (entry.picture.animated() && entry.textures.size() == frames.size()) {
    long long total = 0;
    for (const RgbaFrame& frame : frames) total += std::max(frame.delay_ms, 20);
    long long at = static_cast<long long>(ImGui::GetTime() * 1000.0) % std::max(total, 1LL);
    for (; index + 1 < frames.size(); ++index) {
      at -= std::max(frames[index].delay_ms, 20);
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
    keep(entry, found->first, std::move(*done.result));
  }
  make_textures();
}

void PictureCache::keep(Entry& entry, const std::string& key, DecodedPicture picture) {
  const std::size_t frame_bytes =
      static_cast<std::size_t>(std::max(picture.width(), 0)) * static_cast<std::size_t>(std::max(picture.height(), 0)) * 4;
  std::size_t waiting = 0;
  for (const auto& [other_key, other] : entries_) {
    waiting += &other != &entry && other.state == PictureState::Loading && on_screen(other);
  }
  KeptPictures::Outcome outcome = kept_.keep(key, {frame_bytes, picture.frames.size(), entry.frame, waiting}, frame_);
  for (const std::string& gone : outcome.pushed_out) {
    auto found = entries_.find(gone);
    if (found == entries_.end()) continue;
    release(found->second);
    // A key left in uploads_ finds no entry, or a new load's, and is passed over.
    entries_.erase(found);
  }
  for (const std::string& cut : outcome.cut) {
    if (auto found = entries_.find(cut); found != entries_.end()) cut_to_first_frame(found->second);
  }
  if (outcome.frames == 0) {
    entry.state = PictureState::Failed;
    entry.error = kNoRoomReason;
    entry.no_room = true;
    return;
  }
  picture.frames.resize(outcome.frames);
  picture.frames.shrink_to_fit();
  entry.picture = std::move(picture);
  entry.state = PictureState::Ready;
  if (uploader_) uploads_.push_back(key);
}

void PictureCache::keep_share(DecodedPicture& picture) const {
  const std::size_t frame_bytes =
      static_cast<std::size_t>(std::max(picture.width(), 0)) * static_cast<std::size_t>(std::max(picture.height(), 0)) * 4;
  // An animation past its share shows its first frame (kept_pictures.h);
  // the rest are freed at once.
  if (kept_.frames_within_share(frame_bytes, picture.frames.size()) < picture.frames.size()) {
    picture.frames.resize(1);
    picture.frames.shrink_to_fit();
  }
}

void PictureCache::cut_to_first_frame(Entry& entry) {
  // Textures still to be made for it are no longer asked for: make_textures
  // stops at the frames the picture has.
  for (std::size_t i = 1; i < entry.textures.size(); ++i) {
    if (uploader_) uploader_->release(entry.textures[i]);
  }
  entry.textures.resize(std::min<std::size_t>(entry.textures.size(), 1));
  entry.picture.frames.resize(1);
  entry.picture.frames.shrink_to_fit();
}

void PictureCache::make_textures() {
  if (!uploader_) return;
  while (!uploads_.empty()) {
    auto found = entries_.find(uploads_.front());
    if (found != entries_.end() && found->second.state == PictureState::Ready) {
      Entry& entry = found->second;
      while (entry.textures.size() < entry.picture.frames.size()) {
        // At least one texture a frame, so a picture larger than the
        // frame's budget still arrives.
        if (uploaded_this_frame_ > 0 && uploaded_this_frame_ >= bounds_.upload_bytes_per_frame) return;
        RgbaFrame& frame = entry.picture.frames[entry.textures.size()];
        entry.textures.push_back(uploader_->upload(frame));
        uploaded_this_frame_ += std::max<std::size_t>(frame.pixels.size(), 1);
        // The texture holds the pixels now.
        std::vector<std::uint8_t>().swap(frame.pixels);
      }
    }
    uploads_.pop_front();
  }
}

void PictureCache::forget_all() {
  for (auto& [key, entry] : entries_) release(entry);
  entries_.clear();
  kept_.clear();
  uploads_.clear();
  std::lock_guard lock(mutex_);
  in_flight_ -= jobs_.size() + drawings_.size() + lane_waiting_.size();
  // A load sent to be read again for the lane, dropped before it was read,
  // gives its turn back; one being read gives it back when it ends.
  if (std::any_of(jobs_.begin(), jobs_.end(), [](const Job& job) { return job.lane_turn; })) lane_turn_out_ = false;
  jobs_.clear();
  for (const Drawing& drawing : drawings_) lane_bytes_ -= drawing.bytes.size();
  drawings_.clear();
  lane_waiting_.clear();
  for (auto& [ticket, cancel] : running_) cancel->cancel();
  // What is being read now is ended and never shown.
  for (auto& [ticket, cancel] : reading_) {
    cancel->cancel();
    abandoned_.insert(ticket);
  }
  finished_.clear();
}

void PictureCache::end_frame() {
  // Results that no request will take (the page was left) are taken here,
  // so loading() ends with the loads.
  take_finished();
  std::vector<Entries::iterator> unasked;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const Entry& entry = it->second;
    if (entry.frame != frame_ && (entry.state == PictureState::Loading || entry.no_room)) unasked.push_back(it);
  }
  ++frame_;
  uploaded_this_frame_ = 0;
  if (unasked.empty()) return;
  std::lock_guard lock(mutex_);
  for (auto it : unasked) {
    const std::uint64_t ticket = it->second.ticket;
    const bool loading = it->second.state == PictureState::Loading;
    entries_.erase(it);
    if (loading) end_load_locked(ticket);
  }
}

void PictureCache::end_load_locked(std::uint64_t ticket) {
  if (auto running = running_.find(ticket); running != running_.end()) {
    running->second->cancel();
    return;
  }
  if (auto reading = reading_.find(ticket); reading != reading_.end()) {
    reading->second->cancel();
    abandoned_.insert(ticket);
    return;
  }
  const auto has_ticket = [&](const auto& item) { return item.ticket == ticket; };
  if (auto queued = std::find_if(jobs_.begin(), jobs_.end(), has_ticket); queued != jobs_.end()) {
    // A load sent to be read again for the lane gives its turn on.
    const bool lane_turn = queued->lane_turn;
    jobs_.erase(queued);
    --in_flight_;
    if (lane_turn) {
      lane_turn_out_ = false;
      give_lane_turn_locked();
    }
    return;
  }
  if (auto waiting = std::find_if(lane_waiting_.begin(), lane_waiting_.end(), has_ticket);
      waiting != lane_waiting_.end()) {
    lane_waiting_.erase(waiting);
    --in_flight_;
    return;
  }
  if (auto drawing = std::find_if(drawings_.begin(), drawings_.end(), has_ticket); drawing != drawings_.end()) {
    lane_bytes_ -= drawing->bytes.size();
    drawings_.erase(drawing);
    --in_flight_;
    give_lane_turn_locked();
  }
}

bool PictureCache::lane_takes_locked(std::size_t bytes, bool lane_turn) const {
  // Loads that wait for the lane go first, in their order.
  if (!lane_turn && (!lane_waiting_.empty() || lane_turn_out_)) return false;
  const std::size_t held = lane_held_locked();
  if (held >= bounds_.drawings_held) return false;
  return held == 0 || lane_bytes_ + bytes <= bounds_.drawing_bytes_held;
}

void PictureCache::give_lane_turn_locked() {
  if (stopping_ || lane_turn_out_ || lane_waiting_.empty()) return;
  const std::size_t held = lane_held_locked();
  if (held >= bounds_.drawings_held || (held > 0 && lane_bytes_ >= bounds_.drawing_bytes_held)) return;
  Job job = std::move(lane_waiting_.front());
  lane_waiting_.pop_front();
  job.lane_turn = true;
  lane_turn_out_ = true;
  // Ahead of the loads asked for after it.
  jobs_.push_front(std::move(job));
  wake_.notify_one();
}

bool PictureCache::loading() const {
  std::lock_guard lock(mutex_);
  return in_flight_ > 0 || !finished_.empty();
}

std::size_t PictureCache::drawings_under_way() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

std::size_t PictureCache::drawings_held() const {
  std::lock_guard lock(mutex_);
  return lane_held_locked();
}

std::size_t PictureCache::drawings_waiting_unread() const {
  std::lock_guard lock(mutex_);
  return lane_waiting_.size();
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
    std::shared_ptr<os::CancelSignal> cancel;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Made as the load starts, not when it is queued: each holds a
      // system object (an eventfd, an event).
      cancel = std::make_shared<os::CancelSignal>();
      reading_.emplace(job.ticket, cancel);
    }
    auto outcome = load(job, cancel.get());
    std::lock_guard lock(mutex_);
    reading_.erase(job.ticket);
    const bool abandoned = abandoned_.erase(job.ticket) > 0;
    if (job.lane_turn) lane_turn_out_ = false;
    auto* drawing = std::get_if<Drawing>(&outcome);
    if (stopping_ || abandoned || !drawing) {
      --in_flight_;
      if (!stopping_ && !abandoned) finished_.push_back(std::move(std::get<Finished>(outcome)));
      if (job.lane_turn) give_lane_turn_locked();
      continue;
    }
    if (!lane_takes_locked(drawing->bytes.size(), job.lane_turn)) {
      // The lane is full: the load waits without its bytes (built-in ones
      // are the program's own and stay with it), in its place in line, and
      // is read again when a drawing ends.
      if (job.address.empty() && job.file.empty()) job.bytes = std::move(drawing->bytes);
      // One read again for its turn keeps its place at the head of the
      // line; it is read once more when a drawing ends and frees bytes.
      const bool had_turn = job.lane_turn;
      job.lane_turn = false;
      if (had_turn) {
        lane_waiting_.push_front(std::move(job));
      } else {
        lane_waiting_.push_back(std::move(job));
      }
      continue;
    }
    lane_bytes_ += drawing->bytes.size();
    drawings_.push_back(std::move(*drawing));
    if (drawing_threads_.size() < static_cast<std::size_t>(kDrawingChildren) &&
        drawing_threads_.size() < lane_held_locked()) {
      drawing_threads_.emplace_back([this] { drawer(); });
    }
    draw_wake_.notify_one();
    give_lane_turn_locked();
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
      done.result = draw_(drawing.bytes, drawing.width, cancel.get());
    } catch (const std::exception& error) {
      done.result = std::unexpected(fmt::format("Could not draw the picture: {}", error.what()));
    }
    const std::size_t held_bytes = drawing.bytes.size();
    std::vector<std::uint8_t>().swap(drawing.bytes);
    std::lock_guard lock(mutex_);
    running_.erase(drawing.ticket);
    lane_bytes_ -= held_bytes;
    --in_flight_;
    if (!cancel->cancelled()) finished_.push_back(std::move(done));
    give_lane_turn_locked();
  }
}

std::variant<PictureCache::Finished, PictureCache::Drawing> PictureCache::load(Job& job,
                                                                              const os::CancelSignal* cancel) {
  Finished done{job.key, job.ticket, std::unexpected(std::string())};
  try {
    std::string owned;
    std::span<const std::uint8_t> bytes = job.bytes;
    if (job.bytes.empty()) {
      auto read = job.file.empty() ? read_picture_bytes(job.address, limits_, cancel) : read_picture_file(job.file);
      if (!read) {
        done.result = std::unexpected(std::move(read.error()));
        return done;
      }
      owned = std::move(*read);
      bytes = std::span(reinterpret_cast<const std::uint8_t*>(owned.data()), owned.size());
    }
    if (load_ended(cancel)) {
      done.result = std::unexpected(std::string(kLoadEndedReason));
      return done;
    }
    if (sniff_picture_format(bytes) == PictureFormat::Svg) {
      const int width = std::max(job.max_width, 0);
      // What the checks refuse never costs a child.
      if (auto checked = check_svg_drawing(bytes, width, cancel); !checked) {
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
    // An animation past its share is cut inside the decode, while its frames
    // are still counted; keep_share settles the exact sizes.
    done.result = decode_picture_for_width_in_process(bytes, job.max_width, budget_, cancel, bounds_.kept_bytes / 4);
    if (done.result) keep_share(*done.result);
  } catch (const std::exception& error) {
    done.result = std::unexpected(fmt::format("Could not load the picture: {}", error.what()));
  }
  return done;
}

}  // namespace kelpo::ui
