// KeptPictures: the rules by which the window's picture cache keeps the
// pictures it shows within one bound of bytes: how much one picture may
// take, which pictures are pushed out to make room, and which animations
// give up their frames beyond the first. It knows sizes, frame counts and
// when each picture was last asked for; no pixels, no textures, no threads.
// The cache (picture_cache.h) asks it as each picture arrives and carries
// out what it answers. Every member runs on the owner's thread, except
// frames_within_share(), which reads only the bound and may be called from
// any thread.
//
// Times are the owner's frame numbers: a picture asked for in the frame
// `now` or the one before is on screen.
//
// The rules, for a picture that arrives with its frames of one size:
// - An animation whose frames pass its share (a quarter of the bound)
//   keeps its first frame only. A loop cut short jumps back before its end
//   and looks broken, while its first frame is the picture as the listing
//   means it.
// - An animation keeps all its frames when they fit beside the pictures on
//   screen and the first frames of the pictures on screen still loading
//   (each counted at the size of the arriving frame: a page asks for its
//   pictures at one width, and a listing's candidates share their kind's
//   shape). Otherwise it keeps its first frame: the stills of a page come
//   before the motion of one of them, and an animation is never seen to
//   play and then stop a moment later for a still that was on its way.
//   Its extra frames never take room from another picture on screen.
// - A still, or an animation's first frame, always gets room while the
//   stills and first frames on screen leave it: the pictures off screen are
//   pushed out first, least recently asked for first; then the animations
//   on screen give up their frames beyond the first, the largest first (so
//   the fewest stop playing), and show their first frame as a still. Their
//   frames are gone; a cut animation plays again only once it is pushed
//   out and loaded anew.
// - A picture whose first frame the stills and first frames on screen
//   leave no room for is refused, and nothing kept is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelpo::ui {

class KeptPictures {
 public:
  explicit KeptPictures(std::size_t bound) : bound_(bound) {}

  std::size_t bound() const { return bound_; }
  // Bytes of every frame kept now.
  std::size_t bytes() const { return bytes_; }

  // How many of an animation's `frames` frames of `frame_bytes` each it may
  // keep by its share: all of them, or its first only.
  std::size_t frames_within_share(std::size_t frame_bytes, std::size_t frames) const;

  struct Arrival {
    std::size_t frame_bytes = 0;        // one frame: width * height * 4
    std::size_t frames = 1;             // as decoded
    std::uint64_t asked = 0;            // the frame that last asked for it
    std::size_t waiting_on_screen = 0;  // other pictures on screen still loading
  };
  struct Outcome {
    std::size_t frames = 0;               // kept; 0 when refused for want of room
    std::vector<std::string> pushed_out;  // no longer kept: the owner forgets them
    std::vector<std::string> cut;         // keep their first frame only from now on
  };
  // Keeps the picture `key` (not kept now) as it arrives in the frame
  // `now`, by the rules above, and says what that took. The owner must
  // forget the pictures pushed out and cut those cut to their first frame.
  Outcome keep(const std::string& key, const Arrival& arrival, std::uint64_t now);

  // The picture `key` is asked for in the frame `now`; nothing for a
  // picture not kept.
  void asked(std::string_view key, std::uint64_t now);
  // The picture `key` is no longer kept; nothing for a picture not kept.
  void forget(std::string_view key);
  void clear();

  // Frames kept of `key`: 0 when it is not kept.
  std::size_t frames(std::string_view key) const;

 private:
  struct Kept {
    std::size_t frame_bytes = 0;
    std::size_t frames = 0;
    std::uint64_t asked = 0;
    std::size_t bytes() const { return frame_bytes * frames; }
  };
  using Pictures = std::map<std::string, Kept, std::less<>>;

  static bool on_screen(const Kept& kept, std::uint64_t now) { return kept.asked + 1 >= now; }
  // Pushes out pictures off screen, then cuts animations on screen, until
  // `bytes` more fit. The caller has checked that they can.
  void make_room(std::size_t bytes, std::uint64_t now, Outcome& outcome);

  std::size_t bound_;
  std::size_t bytes_ = 0;
  Pictures pictures_;
};

}  // namespace kelpo::ui
