/*
 * Decides how many frames of each arriving picture the cache may keep within one byte bound, and
 * which kept pictures must go or shrink to make room. keep() drops any earlier entry for the key,
 * caps an animation by its share, checks the room beside the pictures on screen, then calls
 * make_room() and records the picture. make_room() erases off-screen pictures first, then cuts
 * on-screen animations to one frame, and lists both in the Outcome. bytes_ stays equal to the sum
 * of every kept picture's bytes().
 */
#include "ui/kept_pictures.h"

#include <algorithm>

namespace kelpo::ui {

std::size_t KeptPictures::frames_within_share(std::size_t frame_bytes, std::size_t frames) const {
  if (frames <= 1 || frame_bytes == 0) return frames;
  // The check divides rather than multiplies, so frame_bytes * frames cannot overflow. With a 400
  // MB bound and 10 MB frames, the share allows 100 / 10 = 10 frames, so an 11-frame animation
  // keeps only its first.
  return frames > bound_ / 4 / frame_bytes ? 1 : frames;
}

KeptPictures::Outcome KeptPictures::keep(const std::string& key, const Arrival& arrival, std::uint64_t now) {
  // An earlier entry for the same key is dropped first, so its bytes neither count as on screen
  // nor stay in bytes_.
  forget(key);
  Outcome outcome;
  const std::size_t frame_bytes = arrival.frame_bytes;
  std::size_t frames = frames_within_share(frame_bytes, std::max<std::size_t>(arrival.frames, 1));
  // What the pictures on screen hold, and what they would hold with every
  // animation among them cut to its first frame.
  std::size_t on_screen_bytes = 0, first_frames = 0;
  for (const auto& [other, kept] : pictures_) {
    if (!on_screen(kept, now)) continue;
    on_screen_bytes += kept.bytes();
    first_frames += kept.frame_bytes;
  }
  if (frames > 1) {
    // Within its share, so the product does not overflow; the room the
    // loading pictures need is compared by division for the same reason.
    const std::size_t all = frame_bytes * frames;
    const std::size_t room = bound_ - std::min(on_screen_bytes, bound_);
    // Each other picture still loading on screen is reserved one frame of this picture's size in
    // the room the animation leaves.
    const bool fits = all <= room && (frame_bytes == 0 || arrival.waiting_on_screen <= (room - all) / frame_bytes);
    if (fits) {
      // Pushing out the pictures off screen is enough.
      make_room(all, now, outcome);
    } else {
      frames = 1;
    }
  }
  if (frames == 1) {
    // A refusal returns an empty Outcome: nothing is pushed out and frames stays 0.
    if (frame_bytes > bound_ || first_frames + frame_bytes > bound_) return outcome;
    make_room(frame_bytes, now, outcome);
  }
  pictures_[key] = Kept{frame_bytes, frames, arrival.asked};
  bytes_ += frame_bytes * frames;
  outcome.frames = frames;
  return outcome;
}

void KeptPictures::make_room(std::size_t bytes, std::uint64_t now, Outcome& outcome) {
  const auto fits = [&] { return bytes_ + bytes <= bound_; };
  if (fits()) return;
  std::vector<Pictures::iterator> off_screen;
  for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
    if (!on_screen(it->second, now)) off_screen.push_back(it);
  }
  // The sort is stable, so pictures last asked for in the same frame go in key order.
  std::stable_sort(off_screen.begin(), off_screen.end(),
                   [](Pictures::iterator a, Pictures::iterator b) { return a->second.asked < b->second.asked; });
  for (Pictures::iterator it : off_screen) {
    if (fits()) return;
    bytes_ -= it->second.bytes();
    outcome.pushed_out.push_back(it->first);
    // Erasing from a std::map leaves the other iterators saved in off_screen valid.
    pictures_.erase(it);
  }
  if (fits()) return;
  // Every picture left is on screen.
  std::vector<Pictures::iterator> animations;
  for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
    if (it->second.frames > 1) animations.push_back(it);
  }
  std::stable_sort(animations.begin(), animations.end(), [](Pictures::iterator a, Pictures::iterator b) {
    if (a->second.bytes() != b->second.bytes()) return a->second.bytes() > b->second.bytes();
    return a->second.asked < b->second.asked;
  });
  for (Pictures::iterator it : animations) {
    if (fits()) return;
    // Every frame but the first is freed: 8 frames of 2 MB give back 14 MB.
    bytes_ -= it->second.frame_bytes * (it->second.frames - 1);
    it->second.frames = 1;
    outcome.cut.push_back(it->first);
  }
}

void KeptPictures::asked(std::string_view key, std::uint64_t now) {
  if (auto found = pictures_.find(key); found != pictures_.end()) found->second.asked = now;
}

void KeptPictures::forget(std::string_view key) {
  if (auto found = pictures_.find(key); found != pictures_.end()) {
    bytes_ -= found->second.bytes();
    pictures_.erase(found);
  }
}

void KeptPictures::clear() {
  pictures_.clear();
  bytes_ = 0;
}

std::size_t KeptPictures::frames(std::string_view key) const {
  auto found = pictures_.find(key);
  return found == pictures_.end() ? 0 : found->second.frames;
}

}  // namespace kelpo::ui
