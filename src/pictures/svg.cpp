#include "pictures/svg.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>
#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace kelpo {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view skip_spaces(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

// Skips `text` up to and past `end`; empty when `end` never comes.
std::string_view skip_past(std::string_view text, std::string_view end) {
  const auto at = text.find(end);
  return at == std::string_view::npos ? std::string_view() : text.substr(at + end.size());
}

// A length as the drawing loader reads it at 96 dots per inch: a number and
// an optional absolute unit. Relative units (%, em, ex) give nothing: the
// loader then falls back to the view box, as it does for a missing length.
std::optional<double> length_in_pixels(std::string_view text) {
  text = skip_spaces(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  const std::string_view unit = skip_spaces(std::string_view(rest, text.data() + text.size() - rest)).substr(0, 2);
  double per_unit = 1;
  if (unit == "pt") per_unit = 96.0 / 72;
  else if (unit == "pc") per_unit = 96.0 / 6;
  else if (unit == "mm") per_unit = 96.0 / 25.4;
  else if (unit == "cm") per_unit = 96.0 / 2.54;
  else if (unit == "in") per_unit = 96;
  else if (!unit.empty() && (unit.front() == '%' || unit == "em" || unit == "ex")) return std::nullopt;
  return value * per_unit;
}

// The view box's width and height: its third and fourth numbers.
std::optional<std::pair<double, double>> view_box_size(std::string_view text) {
  double numbers[4];
  for (double& number : numbers) {
    while (!text.empty() && (is_space(text.front()) || text.front() == ',')) text.remove_prefix(1);
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()));
  }
  return std::pair(numbers[2], numbers[3]);
}

bool beyond_limit(std::optional<double> side) {
  return side && (!std::isfinite(*side) || *side > kMaxPictureSide);
}

void rename_nested_svg(pugi::xml_node parent) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (std::strcmp(child.name(), "svg") == 0) child.set_name("g");
    rename_nested_svg(child);
  }
}

// Sets the attribute, and removes any later one of the same name (the XML
// reader keeps both; the loader would take the last).
void set_attribute(pugi::xml_node node, const char* name, double pixels) {
  bool first = true;
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute;) {
    pugi::xml_attribute next = attribute.next_attribute();
    if (std::strcmp(attribute.name(), name) == 0) {
      if (!first) node.remove_attribute(attribute);
      first = false;
    }
    attribute = next;
  }
  const std::string text = fmt::format("{}", pixels);
  if (pugi::xml_attribute attribute = node.attribute(name)) {
    attribute.set_value(text.c_str());
  } else {
    node.append_attribute(name).set_value(text.c_str());
  }
}

struct TextWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// SDL's error texts live in per-thread storage that only SDL's own threads
// free; the loader threads that call this are not SDL's.
struct SdlThreadCleanup {
  ~SdlThreadCleanup() { SDL_TLSCleanup(); }
};

}  // namespace

bool looks_like_svg(std::span<const std::uint8_t> bytes) {
  std::string_view text = as_text(bytes);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (;;) {
    text = skip_spaces(text);
    if (text.starts_with("<?xml")) {
      text = skip_past(text, "?>");
    } else if (text.starts_with("<!--")) {
      text = skip_past(text, "-->");
    } else if (text.starts_with("<!DOCTYPE")) {
      text = skip_past(text, ">");
    } else {
      break;
    }
  }
  return text.starts_with("<svg") && text.size() > 4 &&
         (is_space(text[4]) || text[4] == '>' || text[4] == '/');
}

std::expected<DecodedPicture, std::string> decode_svg(std::span<const std::uint8_t> bytes, int width) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX) || width < 0 || width > kMaxPictureSide) {
    return std::unexpected("the SVG is too large");
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) return std::unexpected(std::string("the SVG is damaged: ") + parsed.description());
  // The XML reader takes a list of elements as well; a document has one.
  int elements = 0;
  for (const pugi::xml_node node : document.children()) elements += node.type() == pugi::node_element;
  const pugi::xml_node root = document.document_element();
  if (elements != 1 || std::strcmp(root.name(), "svg") != 0) {
    return std::unexpected("the SVG is not one <svg> element");
  }

  // The declared size, as the loader works it out: the width and height,
  // else the view box's. Only a drawing that declares a size is drawn: the
  // loader would size one that does not from its shapes, and it leaks the
  // parsed drawing when that size comes out empty.
  std::optional<double> own_width = length_in_pixels(root.attribute("width").value());
  std::optional<double> own_height = length_in_pixels(root.attribute("height").value());
  if (const auto box = view_box_size(root.attribute("viewBox").value())) {
    if (!own_width || *own_width == 0) own_width = box->first;
    if (!own_height || *own_height == 0) own_height = box->second;
  }
  if (!own_width || !own_height || !(*own_width > 0) || !(*own_height > 0)) {
    return std::unexpected("the SVG declares no size");
  }
  if (beyond_limit(own_width) || beyond_limit(own_height)) return std::unexpected("the SVG is too large");

  // Asked for no width, the drawing keeps its own.
  const int draw_width = width > 0 ? width : std::max(1, static_cast<int>(std::ceil(*own_width)));

  // The loader gets the document as the XML reader understood it, written
  // anew: no comments, entities or declarations its own lax reader could take
  // differently, the root's size stated in pixels, and nested <svg> elements
  // (whose sizes it would take for the root's) as groups. A size of its own
  // that comes out empty would make it leak the parsed drawing.
  rename_nested_svg(root);
  set_attribute(root, "width", *own_width);
  set_attribute(root, "height", *own_height);
  TextWriter rewritten;
  document.save(rewritten, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  if (rewritten.text.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("the SVG is too large");

  SdlThreadCleanup cleanup;
  SDL_RWops* source = SDL_RWFromConstMem(rewritten.text.data(), static_cast<int>(rewritten.text.size()));
  if (!source) return std::unexpected("the SVG could not be read");
  // Both bounds given, the loader scales the drawing to fit inside them.
  SDL_Surface* drawn = IMG_LoadSizedSVG_RW(source, draw_width, kMaxPictureSide);
  SDL_RWclose(source);
  if (!drawn) return std::unexpected("the SVG could not be drawn");
  std::expected<DecodedPicture, std::string> result = std::unexpected("the SVG could not be drawn");
  SDL_Surface* rgba = drawn->format->format == SDL_PIXELFORMAT_RGBA32
                          ? drawn
                          : SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_RGBA32, 0);
  if (rgba && rgba->w > 0 && rgba->h > 0 && rgba->w <= kMaxPictureSide && rgba->h <= kMaxPictureSide) {
    RgbaFrame frame;
    frame.width = rgba->w;
    frame.height = rgba->h;
    const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
    frame.pixels.resize(row * rgba->h);
    const auto* pixels = static_cast<const std::uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y) {
      std::memcpy(frame.pixels.data() + row * y, pixels + static_cast<std::size_t>(rgba->pitch) * y, row);
    }
    DecodedPicture picture;
    picture.frames.push_back(std::move(frame));
    result = std::move(picture);
  }
  if (rgba && rgba != drawn) SDL_FreeSurface(rgba);
  SDL_FreeSurface(drawn);
  return result;
}

}  // namespace kelpo
