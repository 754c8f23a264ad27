// InlineList: a list that holds its first N items inside itself and moves to
// the heap only beyond them. A parsed shortcut keeps its tags and extra fields
// in one, so reading a file costs no allocation per entry in the common case
// (a handful of tags, one or two fields Steam added).
//
// Only for trivially copyable items (string views and the like): items are
// copied as bytes and never destroyed one by one. Not thread-safe, like any
// value; copies are deep, and a list moved from is left empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>

namespace kelpo {

template <typename T, std::size_t N>
class InlineList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(N > 0);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  InlineList() noexcept = default;
  InlineList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
  InlineList(const InlineList& other) { assign(other.begin(), other.end()); }
  InlineList(InlineList&& other) noexcept { take(other); }
  ~InlineList() { release(); }

  InlineList& operator=(const InlineList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  InlineList& operator=(InlineList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  InlineList& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.end());
    return *this;
  }

  // Replaces the items with T(*it) of each item of [first, last).
  template <typename It>
  void assign(It first, It last) {
    clear();
    if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                    typename std::iterator_traits<It>::iterator_category>) {
      reserve(static_cast<std::size_t>(std::distance(first, last)));
    }
    for (; first != last; ++first) push_back(T(*first));
  }

  void push_back(const T& item) {
    if (size_ == capacity_) grow(capacity_ * 2);
    data_[size_++] = item;
  }
  void pop_back() noexcept { --size_; }
  void clear() noexcept { size_ = 0; }
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) grow(capacity);
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T& front() noexcept { return data_[0]; }
  const T& front() const noexcept { return data_[0]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }

  friend bool operator==(const InlineList& a, const InlineList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool on_heap() const noexcept { return data_ != inline_items(); }
  T* inline_items() noexcept { return std::launder(reinterpret_cast<T*>(inline_)); }
  const T* inline_items() const noexcept {
    return std::launder(reinterpret_cast<const T*>(inline_));
  }

  void grow(std::size_t capacity) {
    T* items = static_cast<T*>(::operator new(capacity * sizeof(T), std::align_val_t{alignof(T)}));
    if (size_ != 0) std::memcpy(static_cast<void*>(items), data_, size_ * sizeof(T));
    release();
    data_ = items;
    capacity_ = static_cast<std::uint32_t>(capacity);
  }

  void release() noexcept {
    if (on_heap()) ::operator delete(data_, std::align_val_t{alignof(T)});
    data_ = inline_items();
    capacity_ = N;
  }

  // Takes `other`'s items, leaving it empty: a heap buffer changes hands,
  // inline items are copied.
  void take(InlineList& other) noexcept {
    if (other.on_heap()) {
      data_ = other.data_;
      capacity_ = other.capacity_;
      other.data_ = other.inline_items();
      other.capacity_ = N;
    } else if (other.size_ != 0) {
      std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(T));
    }
    size_ = other.size_;
    other.size_ = 0;
  }

  T* data_ = inline_items();
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;
  alignas(T) unsigned char inline_[N * sizeof(T)];
};

}  // namespace kelpo
