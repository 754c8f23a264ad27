#include "core/json_reader.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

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

std::span<const Member> Node::members() const { return members_; }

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

}  // namespace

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

// Builds the Node tree from the parser's events (nlohmann's SAX interface).
class TreeBuilder {
 public:
  using json = nlohmann::json;

  TreeBuilder(std::string_view text, const std::size_t& consumed)
      : text_(text), consumed_(consumed) {}

  bool null() { return scalar(make(Node::Kind::Null, consumed_)); }

  bool boolean(bool value) {
    Node node = make(Node::Kind::Boolean, consumed_);
    node.boolean_ = value;
    return scalar(std::move(node));
  }

  bool number_integer(json::number_integer_t value) {
    Node node = make(value < 0 ? Node::Kind::Integer : Node::Kind::Unsigned, number_end());
    node.integer_ = value;
    node.unsigned_ = value < 0 ? 0 : static_cast<std::uint64_t>(value);
    return scalar(std::move(node));
  }

  bool number_unsigned(json::number_unsigned_t value) {
    Node node = make(Node::Kind::Unsigned, number_end());
    node.unsigned_ = value;
    return scalar(std::move(node));
  }

  bool number_float(json::number_float_t value, const json::string_t& raw) {
    Node node = make(Node::Kind::Float, number_end());
    node.floating_ = value;
    node.text_ = raw;
    return scalar(std::move(node));
  }

  bool string(json::string_t& value) {
    Node node = make(Node::Kind::String, consumed_);
    node.text_ = std::move(value);
    return scalar(std::move(node));
  }

  bool binary(json::binary_t&) { return true; }  // JSON text has no binary values

  bool start_object(std::size_t) { return open(Node::Kind::Object); }

  bool key(json::string_t& name) {
    keys_.back() = Member{std::move(name), consumed_, Node()};
    return true;
  }

  bool end_object() { return close(); }

  bool start_array(std::size_t) { return open(Node::Kind::Array); }

  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = Fault{syntax_message(error.what(), last_word()), consumed_};
    return false;
  }

  std::optional<Fault>& error() { return error_; }
  std::optional<Node>& root() { return root_; }

 private:
  static Node make(Node::Kind kind, std::size_t end) {
    Node node;
    node.kind_ = kind;
    node.end_ = end;
    return node;
  }

  // A number is only known to have ended once the parser has read the byte
  // after it (or hit the end), so that byte is not part of it. A number
  // always ends in a digit.
  std::size_t number_end() const {
    if (consumed_ > 0 && consumed_ <= text_.size() && !is_digit(text_[consumed_ - 1])) {
      return consumed_ - 1;
    }
    return consumed_;
  }

  bool scalar(Node node) {
    attach(std::move(node));
    return true;
  }

  bool open(Node::Kind kind) {
    if (stack_.size() + 1 >= kMaxDepth) {
      error_ = Fault{"recursion limit exceeded", consumed_};
      return false;
    }
    stack_.push_back(make(kind, 0));
    keys_.emplace_back();
    return true;
  }

  bool close() {
    Node node = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    node.end_ = consumed_;
    attach(std::move(node));
    return true;
  }

  void attach(Node node) {
    if (stack_.empty()) {
      root_ = std::move(node);
      return;
    }
    Node& parent = stack_.back();
    if (parent.kind_ == Node::Kind::Array) {
      parent.elements_.push_back(std::move(node));
    } else {
      Member& pending = keys_.back();
      pending.value = std::move(node);
      parent.members_.push_back(std::move(pending));
    }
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
  std::vector<Node> stack_;   // the open containers
  std::vector<Member> keys_;  // per open container: the key of the value being read
  std::optional<Node> root_;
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
  TreeBuilder builder(text, consumed);
  CountingIterator first{text.data(), &consumed};
  CountingIterator last{text.data() + text.size(), nullptr};
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/false);
  } catch (const std::exception& error) {
    return std::unexpected(locate(text, Fault{error.what(), consumed}));
  }
  if (!parsed || !builder.root()) {
    Fault fault = builder.error().value_or(Fault{"expected value", consumed});
    return std::unexpected(locate(text, fault));
  }
  Node root = std::move(*builder.root());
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
