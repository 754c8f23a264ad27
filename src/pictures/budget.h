// PictureBudget: the memory that the picture decoders of one owner (the
// window's picture cache, the artwork downloads) may hold at once, shared by
// all of that owner's threads.
//
// A decode reserves, before it allocates, every byte it will hold: its frames
// and what its decoder library keeps beside them (working rows, inflate
// state, a progressive JPEG's coefficients, a GIF decoder's canvases). A
// reservation that does not fit waits until others end, so a large picture
// waits for room rather than adding to the peak. Each decode makes one
// reservation and holds no other while it waits, so waiting cannot deadlock;
// waiting turns first come, first served (a large picture is not passed over
// for ever by small ones) and ends at a deadline. A reservation larger than
// the whole budget fails at once.
//
// The owner makes one and passes it down; thread-safe. It must outlive every
// Lease taken from it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "pictures/load_ended.h"

namespace kelpo {

// What one owner's decoders may hold at once. Four loaders of the window, or
// ten downloads, share it; a single picture needing more is refused.
inline constexpr std::size_t kPictureBudgetBytes = std::size_t{512} << 20;

class PictureBudget {
 public:
  // Bytes reserved from the budget, given back when the lease ends.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

    std::size_t bytes() const { return bytes_; }
    // Gives back all but `keep` bytes at once (no-op when it holds less).
    void shrink_to(std::size_t keep);

   private:
    friend class PictureBudget;
    Lease(PictureBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    PictureBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  explicit PictureBudget(std::size_t capacity = kPictureBudgetBytes,
                         std::chrono::milliseconds longest_wait = std::chrono::seconds(30));
  PictureBudget(const PictureBudget&) = delete;
  PictureBudget& operator=(const PictureBudget&) = delete;

  // Reserves `bytes`, waiting while earlier reservations keep the budget too
  // full. Fails with "the picture is too large: decoding it needs {} MB, more
  // than the {} MB allowed" when `bytes` exceeds the capacity, with "too many
  // pictures are being decoded at once" when the deadline passes first, with
  // "picture decoding has stopped" after close(), and with kLoadEndedReason
  // (load_ended.h) within kCancelLatency of `cancel` (may be null) being
  // flipped: a load nobody waits for any more leaves the queue rather than
  // holding up the pictures behind it.
  std::expected<Lease, std::string> reserve(std::size_t bytes, const os::CancelSignal* cancel = nullptr);
  // The same for a load with a deadline: ended by its owner's signal as
  // above, or with kLoadEndedReason when its deadline has passed before the
  // reservation. The time spent waiting for room is excused (load_ended.h).
  std::expected<Lease, std::string> reserve(std::size_t bytes, const LoadWatch& watch);

  // How often a waiting reservation looks at its signal.
  static constexpr std::chrono::milliseconds kCancelLatency{20};

  // Ends every wait (they fail) and refuses every later reservation; leases
  // already taken stay valid. For an owner that is shutting down.
  void close();

  std::size_t capacity() const { return capacity_; }
  std::size_t in_use() const;
  // Reservations waiting for their turn or for room.
  std::size_t waiting() const;
  // The most bytes in use at any one time since the budget was made.
  std::size_t peak() const;

 private:
  std::expected<Lease, std::string> reserve(std::size_t bytes, const os::CancelSignal* cancel, const LoadWatch* watch);
  void give_back(std::size_t bytes);
  void skip_abandoned();  // mutex_ held

  const std::size_t capacity_;
  const std::chrono::milliseconds longest_wait_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::size_t in_use_ = 0;         // guarded by mutex_
  std::size_t peak_ = 0;           // guarded by mutex_
  std::size_t waiting_ = 0;        // guarded by mutex_
  std::uint64_t next_ticket_ = 0;  // guarded by mutex_: handed to each waiter in turn
  std::uint64_t serving_ = 0;      // guarded by mutex_: the ticket whose turn it is
  std::vector<std::uint64_t> abandoned_;  // guarded by mutex_: tickets whose waiter gave up early
  bool closed_ = false;            // guarded by mutex_
};

}  // namespace kelpo
