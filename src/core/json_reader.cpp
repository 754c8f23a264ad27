#include "core/json_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/text.h"

namespace kelpo::json {

std::string Error::text() const {
  return fmt::format("{} at line {} column {}", message, line, column);
}

Node::Node() = default;
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

namespace {

// A float as the type errors show it: the shortest text that reads back as
// the same number, with ".0" added when it would otherwise look like an integer.
std::string float_text(double value) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Serde-style nesting limit: the 128th open container fails.
constexpr std::size_t kMaxDepth = 128;

// The walk below reads text that has passed the syntax check, so it needs no
// error paths; it still never reads past the text's end.

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

// Just past the closing quote of the string whose opening quote is at `at`.
std::size_t string_end(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') return at + 1;
    at += c == '\\' ? 2 : 1;
  }
  return text.size();
}

// Just past the number that starts at `at`, by the grammar: text after a
// whole value at the top level is not checked, and "1-2" or "01" there is a
// number followed by trailing characters.
std::size_t number_end(std::string_view text, std::size_t at) {
  const auto digits = [&] {
    while (at < text.size() && is_digit(text[at])) ++at;
  };
  if (at < text.size() && text[at] == '-') ++at;
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else {
    digits();
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits();
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    digits();
  }
  return at;
}

// Just past the value that starts at `at`. Nested containers are counted,
// not recursed into, so any depth costs no stack.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  switch (text[at]) {
    case '"': return string_end(text, at);
    case '{':
    case '[': {
      std::size_t depth = 0;
      while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
          at = string_end(text, at);
          continue;
        }
        if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          return at + 1;
        }
        ++at;
      }
      return text.size();
    }
    case 't':
    case 'n': return std::min(at + 4, text.size());
    case 'f': return std::min(at + 5, text.size());
    default: return number_end(text, at);
  }
}

unsigned hex_value(std::string_view digits) {
  unsigned value = 0;
  for (const char c : digits.substr(0, 4)) {
    value <<= 4;
    if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
  }
  return value;
}

// A string's text between its quotes with its escapes decoded. The syntax
// check has refused bad escapes and lone surrogates.
std::string unescape(std::string_view raw) {
  std::size_t escape = raw.find('\\');
  if (escape == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  std::size_t at = 0;
  while (escape != std::string_view::npos && escape + 1 < raw.size()) {
    out.append(raw.substr(at, escape - at));
    const char kind = raw[escape + 1];
    at = escape + 2;
    switch (kind) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        unsigned code = hex_value(raw.substr(at));
        at += 4;
        if (code >= 0xD800 && code <= 0xDBFF && raw.substr(at, 2) == "\\u") {
          const unsigned low = hex_value(raw.substr(at + 2));
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          at += 6;
        }
        append_utf8(out, code);
        break;
      }
      default: out += kind; break;  // " \\ /
    }
    escape = raw.find('\\', at);
  }
  if (at < raw.size()) out.append(raw.substr(at));
  return out;
}

}  // namespace

// Reads one value from checked text.
struct ValueReader {
  static Node read(std::string_view whole, std::size_t at) {
    Node node;
    node.whole_ = whole;
    node.begin_ = at;
    node.end_ = value_end(whole, at);
    switch (at < whole.size() ? whole[at] : 'n') {
      case '"':
        node.kind_ = Node::Kind::String;
        node.text_ = unescape(whole.substr(at + 1, node.end_ - at - 2));
        break;
      case '{': node.kind_ = Node::Kind::Object; break;
      case '[': node.kind_ = Node::Kind::Array; break;
      case 't':
        node.kind_ = Node::Kind::Boolean;
        node.boolean_ = true;
        break;
      case 'f': node.kind_ = Node::Kind::Boolean; break;
      case 'n': node.kind_ = Node::Kind::Null; break;
      default: read_number(whole.substr(at, node.end_ - at), node); break;
    }
    return node;
  }

  // An integer that fits 64 bits keeps its sign's kind (-0 counts as the
  // unsigned 0); any other number is a float. Overflow was refused by the
  // syntax check, so a float out of range is one too small: zero.
  static void read_number(std::string_view token, Node& node) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (token.find_first_of(".eE") == std::string_view::npos) {
      if (token.starts_with('-')) {
        std::int64_t value = 0;
        if (auto [end, error] = std::from_chars(first, last, value); error == std::errc() && end == last) {
          node.kind_ = value < 0 ? Node::Kind::Integer : Node::Kind::Unsigned;
          node.integer_ = value;
          return;
        }
      } else {
        std::uint64_t value = 0;
        if (auto [end, error] = std::from_chars(first, last, value); error == std::errc() && end == last) {
          node.kind_ = Node::Kind::Unsigned;
          node.unsigned_ = value;
          return;
        }
      }
    }
    double value = 0;
    if (auto [end, error] = std::from_chars(first, last, value); error == std::errc::result_out_of_range) {
      value = token.starts_with('-') ? -0.0 : 0.0;
    }
    node.kind_ = Node::Kind::Float;
    node.floating_ = value;
    node.text_ = std::string(token);
  }
};

namespace {

// How an array's elements and an object's members are read from checked text.
template <class Item>
struct ItemReader;

template <>
struct ItemReader<Node> {
  static Node read(std::string_view whole, std::size_t at) { return ValueReader::read(whole, at); }
  static std::size_t end(std::string_view whole, std::size_t at) { return value_end(whole, at); }
  static std::size_t end_of(const Node& node) { return node.end(); }
};

// A member starts at its key.
template <>
struct ItemReader<Member> {
  static Member read(std::string_view whole, std::size_t at) {
    Member member;
    member.key_end = string_end(whole, at);
    member.key = unescape(whole.substr(at + 1, member.key_end - at - 2));
    member.value = ValueReader::read(whole, value_start(whole, member.key_end));
    return member;
  }
  static std::size_t end(std::string_view whole, std::size_t at) {
    return value_end(whole, value_start(whole, string_end(whole, at)));
  }
  static std::size_t end_of(const Member& member) { return member.value.end(); }

 private:
  // The value after the key that ends at `key_end`, past the colon.
  static std::size_t value_start(std::string_view whole, std::size_t key_end) {
    return skip_space(whole, skip_space(whole, key_end) + 1);
  }
};

// Where the item after the one ending at `end` starts, or the closing bracket.
std::size_t next_item(std::string_view whole, std::size_t end) {
  const std::size_t at = skip_space(whole, end);
  if (at < whole.size() && whole[at] == ',') return skip_space(whole, at + 1);
  return at;
}

bool is_closing_bracket(std::string_view whole, std::size_t at) {
  return at >= whole.size() || whole[at] == ']' || whole[at] == '}';
}

}  // namespace

Elements Node::elements() const {
  if (kind_ != Kind::Array) return {};
  return Elements(whole_, skip_space(whole_, begin_ + 1), end_ - 1);
}

Members Node::members() const {
  if (kind_ != Kind::Object) return {};
  return Members(whole_, skip_space(whole_, begin_ + 1), end_ - 1);
}

template <class Item>
Items<Item>::Iterator::Iterator(std::string_view whole, std::size_t at) : whole_(whole), at_(at) {
  if (!is_closing_bracket(whole, at)) current_ = ItemReader<Item>::read(whole, at);
}

template <class Item>
typename Items<Item>::Iterator& Items<Item>::Iterator::operator++() {
  *this = Iterator(whole_, next_item(whole_, ItemReader<Item>::end_of(current_)));
  return *this;
}

template <class Item>
typename Items<Item>::Iterator Items<Item>::begin() const {
  return Iterator(whole_, first_);
}

template <class Item>
typename Items<Item>::Iterator Items<Item>::end() const {
  return Iterator(whole_, past_);
}

template <class Item>
std::size_t Items<Item>::size() const {
  std::size_t count = 0;
  for (std::size_t at = first_; at < past_; at = next_item(whole_, ItemReader<Item>::end(whole_, at))) ++count;
  return count;
}

template <class Item>
Item Items<Item>::operator[](std::size_t index) const {
  std::size_t at = first_;
  for (; index > 0 && at < past_; --index) at = next_item(whole_, ItemReader<Item>::end(whole_, at));
  return at < past_ ? ItemReader<Item>::read(whole_, at) : Item();
}

template class Items<Node>;
template class Items<Member>;

std::string Node::describe() const {
  switch (kind_) {
    case Kind::Null: return "null";
    case Kind::Boolean: return fmt::format("boolean `{}`", boolean_);
    case Kind::Integer: return fmt::format("integer `{}`", integer_);
    case Kind::Unsigned: return fmt::format("integer `{}`", unsigned_);
    case Kind::Float: return fmt::format("floating point `{}`", float_text(floating_));
    case Kind::String: return "string " + quote(text_);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

std::unexpected<Fault> Node::fail(std::string message) const {
  return std::unexpected(Fault{std::move(message), end_});
}

std::unexpected<Fault> Node::invalid_type(std::string_view expected) const {
  return fail(fmt::format("invalid type: {}, expected {}", describe(), expected));
}

// Feeds the parser one byte at a time and counts the bytes it has taken, so
// that each parser event knows where in the text it happened.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  std::size_t* consumed = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    if (consumed != nullptr) ++*consumed;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
  bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

// Checks the text's syntax from the parser's events (nlohmann's SAX
// interface) without keeping any value, and words its first error as the
// common JSON readers do.
class SyntaxCheck {
 public:
  using json = nlohmann::json;

  SyntaxCheck(std::string_view text, const std::size_t& consumed)
      : text_(text), consumed_(consumed) {}

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(); }
  bool string(json::string_t&) { return value(); }
  bool binary(json::binary_t&) { return true; }  // JSON text has no binary values
  bool start_object(std::size_t) { return open(); }
  bool key(json::string_t&) { return true; }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = Fault{syntax_message(error.what(), last_word()), consumed_};
    return false;
  }

  std::optional<Fault>& error() { return error_; }
  // Whether a whole value has been read.
  bool complete() const { return complete_; }

 private:
  bool value() {
    if (depth_ == 0) complete_ = true;
    return true;
  }

  bool open() {
    if (depth_ + 1 >= kMaxDepth) {
      error_ = Fault{"recursion limit exceeded", consumed_};
      return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return value();
  }

  // The last byte before the offending token that is not white space.
  char previous_significant() const {
    std::size_t at = std::min(consumed_, text_.size());
    if (at > 0) --at;  // the token's own byte
    while (at > 0) {
      --at;
      if (!is_json_space(text_[at])) return text_[at];
    }
    return '\0';
  }

  // The letters just read, for telling a misspelt true/false/null apart.
  std::string_view last_word() const {
    std::size_t end = std::min(consumed_, text_.size());
    std::size_t start = end;
    while (start > 0 && ((text_[start - 1] >= 'a' && text_[start - 1] <= 'z') ||
                         (text_[start - 1] >= 'A' && text_[start - 1] <= 'Z'))) {
      --start;
    }
    return text_.substr(start, end - start);
  }

  // The parser's complaint in the words of the common JSON readers.
  std::string syntax_message(std::string_view what, std::string_view token) const {
    std::string_view context;
    std::string_view detail = what;
    if (auto at = what.find("while parsing "); at != std::string_view::npos) {
      context = what.substr(at + 14);
      if (auto dash = context.find(" - "); dash != std::string_view::npos) {
        detail = context.substr(dash + 3);
        context = context.substr(0, dash);
      }
    }
    const bool at_end = consumed_ >= text_.size();
    const auto has = [&](std::string_view needle) {
      return detail.find(needle) != std::string_view::npos;
    };
    const bool in_object = context == "object key" || context == "object separator" ||
                           context == "object";
    if (detail.starts_with("unexpected end of input")) {
      if (in_object) return "EOF while parsing an object";
      if (context == "array") return "EOF while parsing a list";
      return "EOF while parsing a value";
    }
    if (has("last read:")) {  // the lexer could not read a token
      if (has("missing closing quote")) return "EOF while parsing a string";
      if (has("control character")) {
        return "control character (\\u0000-\\u001F) found while parsing a string";
      }
      if (has("after backslash") || has("4 hex digits")) return "invalid escape";
      if (has("U+D800..U+DBFF must be followed")) return "lone leading surrogate in hex escape";
      if (has("surrogate") || has("UTF-8")) return "invalid unicode code point";
      if (has("invalid number")) return at_end ? "EOF while parsing a value" : "invalid number";
      if (has("invalid literal")) {
        // A word that starts like true, false or null but is cut short by the
        // end of the text, or goes wrong later; anything else is no value.
        for (std::string_view word : {"true", "false", "null"}) {
          if (!token.empty() && word.starts_with(token)) return "EOF while parsing a value";
          if (!token.empty() && token.front() == word.front()) return "expected ident";
        }
        return "expected value";
      }
      return "expected value";
    }
    const bool closing = detail.starts_with("unexpected ']'") || detail.starts_with("unexpected '}'");
    if (context == "value") {
      return closing && previous_significant() == ',' ? "trailing comma" : "expected value";
    }
    if (context == "object key") {
      return closing && previous_significant() == ',' ? "trailing comma" : "key must be a string";
    }
    if (context == "object separator") return "expected `:`";
    if (context == "object") return "expected `,` or `}`";
    if (context == "array") return "expected `,` or `]`";
    return "expected value";
  }

  std::string_view text_;
  const std::size_t& consumed_;
  std::size_t depth_ = 0;  // open containers
  bool complete_ = false;
  std::optional<Fault> error_;
};

Error locate(std::string_view text, const Fault& fault) {
  const std::size_t offset = std::min(fault.offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error{fault.message, line, offset - line_start};
}

std::expected<Node, Error> parse(std::string_view text) {
  std::size_t consumed = 0;
  SyntaxCheck check(text, consumed);
  CountingIterator first{text.data(), &consumed};
  CountingIterator last{text.data() + text.size(), nullptr};
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(first, last, &check, nlohmann::json::input_format_t::json,
                                       /*strict=*/false);
  } catch (const std::exception& error) {
    return std::unexpected(locate(text, Fault{error.what(), consumed}));
  }
  if (!parsed || !check.complete()) {
    Fault fault = check.error().value_or(Fault{"expected value", consumed});
    return std::unexpected(locate(text, fault));
  }
  // The parser skips a byte order mark at the start; so does the walk.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  Node root = ValueReader::read(text, skip_space(text, start));
  for (std::size_t at = root.end(); at < text.size(); ++at) {
    if (!is_json_space(text[at])) {
      return std::unexpected(locate(text, Fault{"trailing characters", at + 1}));
    }
  }
  return root;
}

Decoder<std::string> string() {
  return [](const Node& node) -> Decoded<std::string> {
    if (!node.is_string()) return node.invalid_type("a string");
    return node.text();
  };
}

Decoder<bool> boolean() {
  return [](const Node& node) -> Decoded<bool> {
    if (node.kind() != Node::Kind::Boolean) return node.invalid_type("a boolean");
    return node.boolean();
  };
}

namespace {

Decoded<std::uint64_t> unsigned_in_range(const Node& node, std::uint64_t max,
                                         std::string_view expected) {
  switch (node.kind()) {
    case Node::Kind::Unsigned:
      if (node.unsigned_integer() > max) {
        return node.fail(fmt::format("invalid value: {}, expected {}", node.describe(), expected));
      }
      return node.unsigned_integer();
    case Node::Kind::Integer:
      return node.fail(fmt::format("invalid value: {}, expected {}", node.describe(), expected));
    default:
      return node.invalid_type(expected);
  }
}

}  // namespace

Decoder<std::uint32_t> u32() {
  return [](const Node& node) -> Decoded<std::uint32_t> {
    auto value = unsigned_in_range(node, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!value) return std::unexpected(std::move(value.error()));
    return static_cast<std::uint32_t>(*value);
  };
}

Decoder<std::uint64_t> u64(std::string expected) {
  return [expected = std::move(expected)](const Node& node) -> Decoded<std::uint64_t> {
    return unsigned_in_range(node, std::numeric_limits<std::uint64_t>::max(), expected);
  };
}

}  // namespace kelpo::json
