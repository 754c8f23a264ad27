// LoadState: the value of a background lookup's channel. A channel starts
// Idle, the task sends Loading when it starts and Loaded with its result when
// it ends; there is no way back.
#pragma once

#include <utility>
#include <variant>

namespace kelpo {

struct LoadIdle {};
struct LoadLoading {};
template <typename T>
struct Loaded {
  T result;
};

template <typename T>
using LoadState = std::variant<LoadIdle, LoadLoading, Loaded<T>>;

template <typename T>
bool is_loaded(const LoadState<T>& state) {
  return std::holds_alternative<Loaded<T>>(state);
}

}  // namespace kelpo
