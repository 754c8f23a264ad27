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

#include "pictures/load_ended.h"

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

std::string too_many_elements() {
  return fmt::format("the SVG is too complex: more than {} elements", kMaxSvgElements);
}

// The start tags in the text (a "<" and a name), outside comments and
// character data, counted up to one past `limit`: never fewer than the
// elements the XML reader would make, up to that count.
std::size_t start_tags(std::string_view text, std::size_t limit) {
  std::size_t tags = 0;
  for (std::size_t at = text.find('<'); at != std::string_view::npos && tags <= limit; at = text.find('<', at + 1)) {
    const std::string_view rest = text.substr(at + 1);
    if (rest.starts_with("!--") || rest.starts_with("![CDATA[")) {
      const std::size_t end = text.find(rest.starts_with("!--") ? "-->" : "]]>", at);
      if (end == std::string_view::npos) break;
      at = end;
    } else if (!rest.empty()) {
      const auto c = static_cast<unsigned char>(rest.front());
      tags += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    }
  }
  return tags;
}

// What the walk over a document found that its drawing costs.
struct DrawingCounts {
  int shapes = 0;               // elements the loader draws
  std::size_t pieces = 0;       // an upper bound on their outlines' straight pieces
  double pieces_squared = 0;    // the same per shape, squared and added up
};

bool is_shape(std::string_view name) {
  return name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
         name == "polyline" || name == "polygon";
}

// The numbers in a path's data or a point list, counted as runs of digits:
// never fewer than the numbers the loader reads.
std::size_t digit_runs(std::string_view text) {
  std::size_t runs = 0;
  bool in_run = false;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    runs += digit && !in_run;
    in_run = digit;
  }
  return runs;
}

// The text without its stroke-dasharray declarations (a style attribute or
// a style sheet). The loader cuts a dashed stroke into its dashes one by one
// and outlines each: dashes a hundred-thousandth of a pixel long turn one
// line into millions of shapes (minutes of drawing, from a hundred bytes),
// so a dashed stroke is drawn solid instead.
std::string without_dashes(std::string_view text) {
  constexpr std::string_view kDashes = "stroke-dasharray";
  std::string out;
  for (;;) {
    const auto at = text.find(kDashes);
    if (at == std::string_view::npos) break;
    out.append(text.substr(0, at));
    text.remove_prefix(at);
    const auto end = text.find_first_of(";}");
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  out.append(text);
  return out;
}

// Removes every attribute named `name` from the element, keeping the others
// in their order. pugixml keeps duplicate attributes, and its own removal of
// one walks the element's attributes from the first to find it: removed one
// at a time, a few MB of attributes took a quarter of an hour. So the
// attributes kept are set aside as text (their own bytes and two more each),
// all are removed at once, and the kept ones put back: one pass over them.
void remove_attributes_named(pugi::xml_node node, std::string_view name) {
  std::string kept;  // name, NUL, value, NUL for each attribute kept
  std::size_t count = 0;
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    if (attribute.name() == name) continue;
    kept.append(attribute.name()).push_back('\0');
    kept.append(attribute.value()).push_back('\0');
    ++count;
  }
  node.remove_attributes();
  for (const char* at = kept.c_str(); count > 0; --count) {
    pugi::xml_attribute attribute = node.append_attribute(at);
    at += std::strlen(at) + 1;
    attribute.set_value(at);
    at += std::strlen(at) + 1;
  }
}

// Walks the document in order, without recursion (a document may nest a
// million groups), and makes it what the loader is given: nested <svg>
// elements (whose sizes it would take for the root's) become groups and
// dash patterns are dropped. Fails with the reason when the document passes
// the element or path limit, or its style sheets pass theirs, or when
// `watch` ends the load (looked at before each element). Each element's
// attributes are walked once (and once more where it has dash patterns to
// drop), so the walk takes time in proportion to the document.
std::expected<DrawingCounts, std::string> prepare_drawing(pugi::xml_node root, const LoadWatch& watch) {
  DrawingCounts counts;
  int elements = 0;
  std::size_t numbers = 0, style_bytes = 0;
  for (pugi::xml_node node = root; node;) {
    if (node.type() == pugi::node_element) {
      if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
      if (++elements > kMaxSvgElements) return std::unexpected(too_many_elements());
      const std::string_view name = node.name();
      if (node != root && name == "svg") node.set_name("g");
      // Every path data and point list counts, duplicates too: the loader
      // reads the last of them, the XML reader finds the first.
      std::size_t own_numbers = 0;
      bool dashes = false;
      for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
           attribute = attribute.next_attribute()) {
        const std::string_view attribute_name = attribute.name();
        if (attribute_name == "d" || attribute_name == "points") {
          own_numbers += digit_runs(attribute.value());
        } else if (attribute_name == "stroke-dasharray") {
          dashes = true;
        } else if (attribute_name == "style" && std::strstr(attribute.value(), "stroke-dasharray")) {
          attribute.set_value(without_dashes(attribute.value()).c_str());
        }
      }
      if (dashes) remove_attributes_named(node, "stroke-dasharray");
      numbers += own_numbers;
      if (is_shape(name)) {
        // Each number pair is at most one straight piece; a rectangle or
        // an ellipse is drawn as four curves.
        const std::size_t pieces = own_numbers / 2 + 4;
        ++counts.shapes;
        counts.pieces += pieces;
        counts.pieces_squared += static_cast<double>(pieces) * static_cast<double>(pieces);
      }
      if (numbers > kMaxSvgPathNumbers) {
        return std::unexpected(fmt::format("the SVG is too complex: more than {} numbers in its paths",
                                           kMaxSvgPathNumbers));
      }
      if (name == "style") {
        std::string sheet;
        for (const pugi::xml_node part : node.children()) {
          if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) sheet += part.value();
        }
        // The loader matches every class attribute against every rule of
        // the style sheets, and reads a matching rule for each element anew.
        style_bytes += sheet.size();
        if (style_bytes > kMaxSvgStyleBytes) {
          return std::unexpected(fmt::format("the SVG is too complex: its style sheets pass {} KB",
                                             kMaxSvgStyleBytes >> 10));
        }
        // The loader reads a style sheet's text only, and reads it as text
        // wherever it sits inside <style>, so the sheet becomes that one
        // text. A rule whose body never closes is left without one and read
        // as a null text by every element of its class: an empty rule at the
        // end closes any such rule.
        node.remove_children();
        node.append_child(pugi::node_pcdata).set_value((without_dashes(sheet) + " {}").c_str());
      }
    }
    // The next node in document order.
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    node = node == root ? pugi::xml_node() : node.next_sibling();
  }
  return counts;
}

// Puts the attribute first on the element, in place of every attribute of
// that name (the XML reader keeps them all; the loader would take the last).
// First, because the loader's own reader ends a tag at the first '>', even
// inside a quoted value, which the XML writer leaves as it is: a size
// written after such a value would not reach the loader, and a drawing
// whose size comes out empty leaks there.
void set_attribute(pugi::xml_node node, const char* name, double pixels) {
  if (node.attribute(name)) remove_attributes_named(node, name);
  const std::string text = fmt::format("{}", pixels);
  node.prepend_attribute(name).set_value(text.c_str());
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

// The text after an optional byte-order mark, XML declaration, comments and
// document type; empty when one of those runs to the end of the text.
std::string_view skip_prolog(std::string_view text) {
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
      return text;
    }
  }
}

// What drawing costs the loader (nanosvg's rasterizer), in passes over one
// pixel: it clears a row buffer for every row of the frame, once for each
// shape's fill and once for its stroke, and blends what the shape covers;
// it visits each outline piece once per sub-sample row (five to a row) the
// piece crosses; and it inserts each piece into the shape's list of pieces
// that cross the current row by walking that list.
double drawing_work(const DrawingCounts& counts, int frame_width, int frame_height) {
  const double pixels = static_cast<double>(frame_width) * frame_height;
  return pixels * (2.0 * counts.shapes + 1) + 5.0 * frame_height * static_cast<double>(counts.pieces) +
         counts.pieces_squared / 4;
}

// A document as read and checked, before anything is drawn.
struct ReadDrawing {
  double width = 0, height = 0;  // declared, in pixels
  DrawingCounts counts;
};

// Reads the document into `document` and checks everything that does not
// depend on the width it is drawn at.
std::expected<ReadDrawing, std::string> read_drawing(std::span<const std::uint8_t> bytes,
                                                     pugi::xml_document& document, const LoadWatch& watch) {
  // The XML reader takes some 50 bytes for each element or attribute, which
  // a document can spend 4 bytes of text on: the document's size and its
  // element count are bounded before it is read. (The reader itself walks
  // the tree without recursion, however deep it is.)
  if (bytes.size() > kMaxSvgBytes) {
    return std::unexpected(fmt::format("the SVG is too large: more than {} MB", kMaxSvgBytes >> 20));
  }
  constexpr auto kElements = static_cast<std::size_t>(kMaxSvgElements);
  if (start_tags(as_text(bytes), kElements) > kElements) return std::unexpected(too_many_elements());
  // The XML reader cannot be stopped inside; it reads the largest document
  // allowed in a fraction of a second (bench/svg_check_bench.cpp).
  if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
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
  auto counts = prepare_drawing(root, watch);
  if (!counts) return std::unexpected(std::move(counts.error()));
  return ReadDrawing{*own_width, *own_height, *counts};
}

// The frame the loader draws for `width` (0: the declared width): it scales
// the drawing to fit inside that width and kMaxPictureSide rows, in floats.
std::pair<int, int> frame_size(const ReadDrawing& drawing, int width) {
  const auto own_width = static_cast<float>(drawing.width), own_height = static_cast<float>(drawing.height);
  const float draw_width = width > 0 ? static_cast<float>(width) : std::max(1.f, std::ceil(own_width));
  const float scale = std::min(draw_width / own_width, static_cast<float>(kMaxPictureSide) / own_height);
  return {static_cast<int>(std::ceil(own_width * scale)), static_cast<int>(std::ceil(own_height * scale))};
}

// Reads the document and checks everything decode_svg checks before it
// draws at `width`.
std::expected<ReadDrawing, std::string> read_drawing_for_width(std::span<const std::uint8_t> bytes, int width,
                                                               pugi::xml_document& document,
                                                               const LoadWatch& watch) {
  if (width < 0 || width > kMaxPictureSide) return std::unexpected("the SVG is too large");
  auto read = read_drawing(bytes, document, watch);
  if (!read) return read;
  const auto [frame_width, frame_height] = frame_size(*read, width);
  DecodeBudget budget;
  if (auto taken = budget.take_frame(frame_width, frame_height); !taken) return std::unexpected(taken.error());
  if (drawing_work(read->counts, frame_width, frame_height) > kMaxSvgDrawWork) {
    return std::unexpected(fmt::format("the SVG is too complex to draw {}x{} pixels large: {} shapes, {} outline pieces",
                                       frame_width, frame_height, read->counts.shapes, read->counts.pieces));
  }
  return read;
}

}  // namespace

bool looks_like_svg(std::span<const std::uint8_t> bytes) {
  const std::string_view text = skip_prolog(as_text(bytes));
  return text.starts_with("<svg") && text.size() > 4 && (is_space(text[4]) || text[4] == '>' || text[4] == '/');
}

bool may_start_svg(std::span<const std::uint8_t> bytes) {
  if (looks_like_svg(bytes) || std::string_view("\xEF\xBB\xBF").starts_with(as_text(bytes))) return true;
  const std::string_view rest = skip_prolog(as_text(bytes));
  for (const std::string_view opening : {"<svg", "<?xml", "<!--", "<!DOCTYPE"}) {
    if (opening.starts_with(rest)) return true;  // cut inside it, or nothing after the prolog yet
  }
  return false;
}

std::expected<void, std::string> check_svg(std::span<const std::uint8_t> bytes, const os::CancelSignal* cancel) {
  return check_svg(bytes, LoadWatch(cancel));
}

std::expected<void, std::string> check_svg(std::span<const std::uint8_t> bytes, const LoadWatch& watch) {
  pugi::xml_document document;
  auto read = read_drawing(bytes, document, watch);
  if (!read) return std::unexpected(std::string(load_failure_reason(watch, read.error())));
  const auto [frame_width, frame_height] = frame_size(*read, 0);
  DecodeBudget budget;
  return budget.take_frame(frame_width, frame_height);
}

std::expected<void, std::string> check_svg_drawing(std::span<const std::uint8_t> bytes, int width,
                                                   const os::CancelSignal* cancel) {
  const LoadWatch watch(cancel);
  pugi::xml_document document;
  auto read = read_drawing_for_width(bytes, width, document, watch);
  if (!read) return std::unexpected(std::string(load_failure_reason(watch, read.error())));
  return {};
}

std::expected<DecodedPicture, std::string> decode_svg(std::span<const std::uint8_t> bytes, int width) {
  // Drawing runs in a child that is ended by killing it; reading the
  // document has a check's deadline.
  pugi::xml_document document;
  auto read = read_drawing_for_width(bytes, width, document, LoadWatch(nullptr));
  if (!read) return std::unexpected(std::move(read.error()));
  // Asked for no width, the drawing keeps its own.
  const int draw_width = width > 0 ? width : std::max(1, static_cast<int>(std::ceil(read->width)));

  // The loader gets the document as the XML reader understood it, written
  // anew: no comments, entities or declarations its own lax reader could take
  // differently, and the root's size stated in pixels (a size of its own that
  // comes out empty would make it leak the parsed drawing).
  const pugi::xml_node root = document.document_element();
  set_attribute(root, "width", read->width);
  set_attribute(root, "height", read->height);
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
  if (rgba && picture_size_ok(rgba->w, rgba->h)) {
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
