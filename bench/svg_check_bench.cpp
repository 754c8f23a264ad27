// The check a download or the window's loader makes of an SVG before any
// drawing (check_svg): it runs in Kelpo's own process, with no deadline, so
// its time must grow in proportion to the document whatever the document
// holds. Each shape below fills a document of the size given (1, 2, 4 and
// 8 MB, the largest the SVG limit allows) with one kind of thing the check
// walks: attributes (plain duplicates, dash patterns after or before the
// others, style attributes, escaped values), elements (flat and nested, as many as the
// element limit allows, and past it), style rules, classes and path numbers.
// A time that doubles with the size is linear; the bytes per second should
// stay the same from row to row. The XML reader alone is measured on the
// same documents (pugixml_parse), as the part the check cannot stop inside.
//
//   taskset -c 6,7 build/bench/svg_check_bench --benchmark_filter=check_svg
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "pictures/svg.h"

namespace {

using namespace kelpo;

constexpr std::string_view kOpen = "<svg width=\"600\" height=\"900\">";
constexpr std::string_view kClose = "</svg>";

// `unit` repeated as often as fits in `bytes` together with `around`.
std::string repeated_within(std::string_view unit, std::size_t bytes, std::size_t around) {
  std::string out;
  const std::size_t times = bytes > around ? (bytes - around) / unit.size() : 0;
  out.reserve(times * unit.size());
  for (std::size_t i = 0; i < times; ++i) out.append(unit);
  return out;
}

// One <g> whose attributes fill the document: `first` repeated over half the
// bytes, then `second` over the other half.
std::string one_group(std::size_t bytes, std::string_view first, std::string_view second) {
  const std::string head = std::string(kOpen) + "<g";
  const std::string tail = "/>" + std::string(kClose);
  const std::size_t room = bytes - head.size() - tail.size();
  return head + repeated_within(first, room / 2, 0) + repeated_within(second, room - room / 2, 0) + tail;
}

}  // namespace

namespace kelpo::bench {

// Plain attributes, all of one name: the XML reader keeps every duplicate.
std::string duplicate_attributes(std::size_t bytes) { return one_group(bytes, " a=\"\"", " a=\"\""); }

// Dash patterns after other attributes, and before them: the check drops
// every dash pattern of an element.
std::string dashes_after_attributes(std::size_t bytes) {
  return one_group(bytes, " a=\"\"", " stroke-dasharray=\"\"");
}
std::string dashes_before_attributes(std::size_t bytes) {
  return one_group(bytes, " stroke-dasharray=\"\"", " a=\"\"");
}

// Style attributes, each holding a dash pattern the check takes out.
std::string dashed_style_attributes(std::size_t bytes) {
  return one_group(bytes, " a=\"\"", " style=\"stroke-dasharray:1;fill:red\"");
}

// As many elements as the element limit allows, each with an attribute long
// enough to fill the document, flat or each inside the one before.
std::string many_elements(std::size_t bytes, bool nested) {
  constexpr std::size_t kElements = static_cast<std::size_t>(kMaxSvgElements) - 1;
  const std::string value(bytes / kElements - 24, 'x');
  std::string out(kOpen);
  out.reserve(bytes);
  for (std::size_t i = 0; i < kElements; ++i) out += nested ? "<g a=\"" + value + "\">" : "<g a=\"" + value + "\"/>";
  for (std::size_t i = 0; nested && i < kElements; ++i) out += "</g>";
  return out + std::string(kClose);
}
std::string flat_elements(std::size_t bytes) { return many_elements(bytes, false); }
std::string nested_elements(std::size_t bytes) { return many_elements(bytes, true); }

// Empty elements past the element limit: refused by counting start tags.
std::string elements_past_the_limit(std::size_t bytes) {
  return std::string(kOpen) + repeated_within("<g/>", bytes, kOpen.size() + kClose.size()) + std::string(kClose);
}

// One style sheet of dashed rules, past the style sheet limit from 1 MB on.
std::string style_rules(std::size_t bytes) {
  const std::string head = std::string(kOpen) + "<style>";
  const std::string tail = "</style>" + std::string(kClose);
  return head + repeated_within(".a{stroke-dasharray:1}", bytes, head.size() + tail.size()) + tail;
}

// The largest style sheet the limit allows, and the elements the limit
// allows each naming classes that fill the document.
std::string classes(std::size_t bytes) {
  const std::string sheet = "<style>" + repeated_within(".a{fill:red}", kMaxSvgStyleBytes, 0) + "</style>";
  constexpr std::size_t kElements = static_cast<std::size_t>(kMaxSvgElements) - 2;
  const std::string names = repeated_within("a ", (bytes - sheet.size()) / kElements - 24, 0);
  std::string out = std::string(kOpen) + sheet;
  out.reserve(bytes);
  for (std::size_t i = 0; i < kElements; ++i) out += "<rect class=\"" + names + "\"/>";
  return out + std::string(kClose);
}

// The most numbers the path limit allows, each long enough to fill the
// document; and short numbers past the limit.
std::string long_path_numbers(std::size_t bytes) {
  const std::string head = std::string(kOpen) + "<path d=\"M";
  const std::string tail = "\"/>" + std::string(kClose);
  // Rounded up, so the numbers stay within the limit.
  const std::string number((bytes + kMaxSvgPathNumbers - 1) / kMaxSvgPathNumbers - 1, '1');
  return head + repeated_within(number + " ", bytes, head.size() + tail.size()) + tail;
}
std::string path_numbers_past_the_limit(std::size_t bytes) {
  const std::string head = std::string(kOpen) + "<path d=\"M";
  const std::string tail = "\"/>" + std::string(kClose);
  return head + repeated_within("1 ", bytes, head.size() + tail.size()) + tail;
}

// Attribute values the XML reader rewrites as it reads them: character
// references, entities and line breaks.
std::string escaped_attribute_values(std::size_t bytes) {
  return one_group(bytes, " a=\"&#65;&amp;\r\n&#x42;\"", " b=\"&lt;\t&quot;\"");
}

// Many path data attributes on one element: the loader reads the last, so
// every copy counts toward the path number limit, and from 1 MB on they
// pass it.
std::string duplicate_path_data(std::size_t bytes) { return one_group(bytes, " a=\"\"", " d=\"M1 1\""); }

}  // namespace kelpo::bench

namespace {

void check_svg_of(benchmark::State& state, const std::function<std::string(std::size_t)>& make) {
  const std::string svg = make(static_cast<std::size_t>(state.range(0)));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size());
  std::string outcome;
  for (auto _ : state) {
    auto checked = check_svg(bytes);
    outcome = checked ? "accepted" : checked.error();
    benchmark::DoNotOptimize(checked);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
  state.SetLabel(outcome.substr(0, 60));
}

void pugixml_parse_of(benchmark::State& state, const std::function<std::string(std::size_t)>& make) {
  const std::string svg = make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(svg.data(), svg.size());
    if (!parsed) state.SkipWithError(parsed.description());
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
}

constexpr std::int64_t kMegabyte = std::int64_t{1} << 20;

void sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t size : {kMegabyte, 2 * kMegabyte, 4 * kMegabyte, static_cast<std::int64_t>(kMaxSvgBytes)}) {
    b->Arg(size);
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

#define KELPO_SVG_SHAPE(shape)                                                              \
  BENCHMARK_CAPTURE(check_svg_of, shape, kelpo::bench::shape)->Apply(sizes);              \
  BENCHMARK_CAPTURE(pugixml_parse_of, shape, kelpo::bench::shape)->Apply(sizes);

KELPO_SVG_SHAPE(duplicate_attributes)
KELPO_SVG_SHAPE(dashes_after_attributes)
KELPO_SVG_SHAPE(dashes_before_attributes)
KELPO_SVG_SHAPE(dashed_style_attributes)
KELPO_SVG_SHAPE(flat_elements)
KELPO_SVG_SHAPE(nested_elements)
KELPO_SVG_SHAPE(elements_past_the_limit)
KELPO_SVG_SHAPE(style_rules)
KELPO_SVG_SHAPE(classes)
KELPO_SVG_SHAPE(long_path_numbers)
KELPO_SVG_SHAPE(path_numbers_past_the_limit)
KELPO_SVG_SHAPE(duplicate_path_data)
KELPO_SVG_SHAPE(escaped_attribute_values)

// Dash patterns after other attributes at 800 KB, 2 MB and 8.37 MB: the
// sizes the fault of removing them one by one was first measured at.
BENCHMARK_CAPTURE(check_svg_of, dashes_after_attributes, kelpo::bench::dashes_after_attributes)
    ->Arg(800'000)
    ->Arg(2'000'000)
    ->Arg(8'370'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
