// ImagePageAction: what the user asked for in one frame of the Images page.
//
// The views read the page's state and return at most one action per frame;
// the page applies it after drawing (images_page.h).
#pragma once

#include <cstdint>
#include <variant>

#include "app/images/image_page_state.h"
#include "steam/utils.h"
#include "steamgriddb_client/image_kind.h"

namespace kelpo {

namespace image_action {
struct SearchGridGames {};
struct SelectUser {
  SteamUser user;
};
struct SelectGame {
  SelectedGame game;
};
struct SelectImageType {
  ImageKind kind;
};
struct ClearImage {
  bool banned = false;
  ImageKind kind = ImageKind::Hero;
};
struct PickImage {
  PossibleImage image;
};
struct SetGridId {
  std::uint64_t id = 0;
};
struct SetShowSteamGames {
  bool show = false;
};
struct Back {};
struct NoAction {};
struct ClearAllImages {};
struct DownloadAllImages {};
struct RefreshShortcuts {};
}  // namespace image_action

using ImagePageAction =
    std::variant<image_action::SearchGridGames, image_action::SelectUser, image_action::SelectGame,
                 image_action::SelectImageType, image_action::ClearImage, image_action::PickImage,
                 image_action::SetGridId, image_action::SetShowSteamGames, image_action::Back,
                 image_action::NoAction, image_action::ClearAllImages, image_action::DownloadAllImages,
                 image_action::RefreshShortcuts>;

}  // namespace kelpo
