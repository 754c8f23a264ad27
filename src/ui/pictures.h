// The window's embedded pictures: the PNG bytes built into the program, their
// decoding, and the handles the pages draw them by.
//
// Decoding is pure and may run on any thread; textures belong to the window
// shell (window.cpp), which uploads the decoded pictures once.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>
#include <vector>

namespace kelpo::ui {

enum class EmbeddedPicture { Logo, WindowIcon, ImportButton, Save };

// The PNG bytes of a picture as built into the program.
std::span<const std::uint8_t> embedded_png(EmbeddedPicture picture);

// 8-bit RGBA pixels, 4 bytes per pixel, rows from the top.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes PNG bytes to RGBA; an empty image (0 x 0) when they do not decode.
RgbaImage decode_png(std::span<const std::uint8_t> bytes);

// The window icon: the embedded 32 x 32 picture, or an empty image when it
// does not decode (the window then opens with the system's icon).
RgbaImage load_window_icon();

// A picture the pages can draw: its texture and its size in pixels.
struct Picture {
  ImTextureID texture = nullptr;
  float width = 0;
  float height = 0;
};

// The pictures the pages use. Without textures (frame tests, benchmarks) the
// handles are null and ImGui only records the draw commands.
struct Pictures {
  Picture logo;           // 96 x 96, the side menu
  Picture import_button;  // 288 x 96, the import button
  Picture save;           // 96 x 96, the "Save settings" button
};

}  // namespace kelpo::ui
