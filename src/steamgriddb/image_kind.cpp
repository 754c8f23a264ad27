#include "steamgriddb/image_kind.h"

#include <array>
#include <cstddef>

namespace kelpo {
namespace {

struct KindNames {
  std::string_view display;  // shown to the user, and part of banned-image keys
  std::string_view variant;  // the kind's name without blanks
};

// In the order of ImageKind.
constexpr std::array<KindNames, 6> kNames{{
    {"Hero", "Hero"},
    {"Grid", "Grid"},
    {"Wide Grid", "WideGrid"},
    {"Logo", "Logo"},
    {"Big Picture", "BigPicture"},
    {"Icon", "Icon"},
}};

const KindNames* names_of(ImageKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? &kNames[index] : nullptr;
}

}  // namespace

std::string_view display_name(ImageKind kind) {
  const KindNames* names = names_of(kind);
  return names ? names->display : "";
}

std::string_view variant_name(ImageKind kind) {
  const KindNames* names = names_of(kind);
  return names ? names->variant : "";
}

}  // namespace kelpo
