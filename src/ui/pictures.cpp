/*
 * Decodes PNG bytes to 4-channel RGBA with stb_image, copying stb's buffer into the image's own
 * vector and then freeing it; the window icon goes through the same decoder.
 */
#include "ui/pictures.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>

namespace kelpo::ui {

RgbaImage decode_png(std::span<const std::uint8_t> bytes) {
  RgbaImage image;
  // stb takes the length as an int, so larger inputs return the empty image.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return image;
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                          &height, &channels, 4);
  if (!pixels) return image;
  image.width = width;
  image.height = height;
  image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return image;
}

RgbaImage load_window_icon() { return decode_png(embedded_png(EmbeddedPicture::WindowIcon)); }

}  // namespace kelpo::ui
