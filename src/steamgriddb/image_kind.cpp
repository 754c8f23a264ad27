#include "steamgriddb/image_kind.h"

namespace kelpo {

std::string_view display_name(ImageKind kind) {
  switch (kind) {
    case ImageKind::Hero:
      return "Hero";
    case ImageKind::Grid:
      return "Grid";
    case ImageKind::WideGrid:
      return "Wide Grid";
    case ImageKind::Logo:
      return "Logo";
    case ImageKind::BigPicture:
      return "Big Picture";
    case ImageKind::Icon:
      return "Icon";
  }
  return "";
}

std::string_view variant_name(ImageKind kind) {
  switch (kind) {
    case ImageKind::Hero:
      return "Hero";
    case ImageKind::Grid:
      return "Grid";
    case ImageKind::WideGrid:
      return "WideGrid";
    case ImageKind::Logo:
      return "Logo";
    case ImageKind::BigPicture:
      return "BigPicture";
    case ImageKind::Icon:
      return "Icon";
  }
  return "";
}

}  // namespace kelpo
