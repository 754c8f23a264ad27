// Strict JSON record reader for the records that other programs write
// (launcher manifests, configuration and info files, receipts, PowerShell
// output, web API replies).
//
// The text is first checked whole as JSON, so that a syntax error anywhere
// wins over what a decoder would say. No tree is built: a `Node` is one value
// read from the text, and the elements and members of an array or object are
// read from the text again as they are walked, so a decode holds no more than
// the value it is making and the path to where it is reading (a tree of the
// text would take some sixty times the text's size). A node knows where it
// ends in the text, and so does each member name; an object's members come in
// text order, duplicates included. Decoders turn a node into a C++ value, with
// these rules:
//   - a record is a JSON object whose members are matched to fields by exact
//     (case-sensitive) key; each field may have aliases; members with other
//     keys are skipped whatever their value; a field given twice (under any of
//     its keys) is an error, raised at the second key; once the object ends,
//     the first required field (in declared order) that was not given is an
//     error;
//   - a record may also be a JSON array of all its fields' values in declared
//     order: fewer elements is "invalid length", more is "trailing characters";
//   - any other JSON value where a record is expected is an "invalid type";
//   - white space may stand before and after the whole value, anything else
//     after it is "trailing characters";
//   - containers nested 128 deep or deeper fail with "recursion limit exceeded".
// Error texts read like "missing field `title` at line 1 column 2",
// "duplicate field `path` at line 1 column 20",
// "invalid type: integer `5`, expected a string at line 1 column 9",
// "invalid length 0, expected struct Candidate with 1 element at line 1 column 2",
// "trailing characters at line 1 column 5", "EOF while parsing a value at
// line 1 column 0". Lines count from 1; the column is the number of bytes of
// that line read when the failure was found.
//
// Usage:
//   struct Candidate { std::string path; };
//   const json::Decoder<Candidate> candidate = json::Record<Candidate>("Candidate")
//       .required({"path"}, &Candidate::path, json::string())
//       .decoder();
//   auto list = json::decode(text, json::list(candidate));   // std::expected<..., json::Error>
//
// Everything here is pure; decoders are immutable values that may be shared
// between threads. No exception escapes. A node of an array or an object
// reads the text it was parsed from, which must outlive it; a node of any
// other value holds its value itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/report.h"

namespace kelpo::json {

// A decoding failure with its place in the text.
struct Error {
  std::string message;    // "missing field `title`"
  std::size_t line = 0;   // from 1
  std::size_t column = 0;
  // "{message} at line {line} column {column}"
  std::string text() const;
};

// A failure inside a decoder: the message and the byte offset in the text
// where it was found (turned into line and column by `decode`).
struct Fault {
  std::string message;
  std::size_t offset = 0;
};

class Node;
struct Member;
template <class Item>
class Items;
using Elements = Items<Node>;    // the elements of an array
using Members = Items<Member>;   // the members of an object

template <class T>
using Decoded = std::expected<T, Fault>;

// Turns one node into a T, or fails.
template <class T>
using Decoder = std::function<Decoded<T>(const Node&)>;

// One parsed JSON value.
class Node {
 public:
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  bool boolean() const { return boolean_; }              // Kind::Boolean
  std::int64_t integer() const { return integer_; }      // Kind::Integer (negative numbers)
  std::uint64_t unsigned_integer() const { return unsigned_; }  // Kind::Unsigned
  double floating() const { return floating_; }          // Kind::Float
  const std::string& text() const { return text_; }      // Kind::String: unescaped
  Elements elements() const;  // Kind::Array (none for any other kind)
  Members members() const;    // Kind::Object, text order (none for any other kind)

  // Byte offsets of the value's first byte and just past its last byte.
  std::size_t begin() const { return begin_; }
  std::size_t end() const { return end_; }

  // How the value reads in a type error: "null", "boolean `true`",
  // "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
  std::string describe() const;

  // A fault at the end of this value.
  std::unexpected<Fault> fail(std::string message) const;
  // "invalid type: {describe()}, expected {expected}" at the end of this value.
  std::unexpected<Fault> invalid_type(std::string_view expected) const;

  Node();
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
  ~Node();

 private:
  friend struct ValueReader;
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  std::int64_t integer_ = 0;
  std::uint64_t unsigned_ = 0;
  double floating_ = 0;
  std::string text_;        // string value, or the number's text for Kind::Float
  std::string_view whole_;  // the parsed text, which an array or object is read from
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

struct Member {
  std::string key;          // unescaped
  std::size_t key_end = 0;  // byte offset just past the key's closing quote
  Node value;
};

// The elements of an array (Items<Node>) or the members of an object
// (Items<Member>, in text order, duplicates included), read from the text as
// they are walked. An iterator holds the item it stands on; size() and
// operator[] walk the text from the start each time.
template <class Item>
class Items {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using pointer = const Item*;
    using reference = const Item&;

    Iterator() = default;
    const Item& operator*() const { return current_; }
    const Item* operator->() const { return &current_; }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    friend class Items;
    Iterator(std::string_view whole, std::size_t at);
    std::string_view whole_;
    std::size_t at_ = 0;  // where the current item starts; the closing bracket once past the last
    Item current_;
  };

  Items() = default;
  Iterator begin() const;
  Iterator end() const;
  std::size_t size() const;
  bool empty() const { return first_ == past_; }
  Item operator[](std::size_t index) const;

 private:
  friend class Node;
  Items(std::string_view whole, std::size_t first, std::size_t past)
      : whole_(whole), first_(first), past_(past) {}
  std::string_view whole_;
  std::size_t first_ = 0;  // the first item, or the closing bracket
  std::size_t past_ = 0;   // the closing bracket
};

extern template class Items<Node>;
extern template class Items<Member>;

// Parses `text` as exactly one JSON value with optional white space around
// it. Syntax errors read as "expected value", "EOF while parsing a value",
// "expected `,` or `}`", "trailing comma", "trailing characters", ...
// The node of an array or object reads `text`, which must outlive it.
std::expected<Node, Error> parse(std::string_view text);

// Line and column of a fault's offset in `text`.
Error locate(std::string_view text, const Fault& fault);

// Parses `text` and decodes its value with `decoder`.
template <class T>
std::expected<T, Error> decode(std::string_view text, const Decoder<T>& decoder) {
  auto node = parse(text);
  if (!node) return std::unexpected(std::move(node.error()));
  auto value = decoder(*node);
  if (!value) return std::unexpected(locate(text, value.error()));
  return std::move(*value);
}

// decode() for a caller that reports through Report: the failure's text
// ("... at line {} column {}") becomes the report's message.
template <class T>
Result<T> decode_record(std::string_view text, const Decoder<T>& decoder,
                        std::source_location location = std::source_location::current()) {
  auto value = decode(text, decoder);
  if (!value) return fail(value.error().text(), location);
  return std::move(*value);
}

// ---- Decoders of plain values -------------------------------------------

// A JSON string (escapes decoded); expected "a string".
Decoder<std::string> string();
// true or false; expected "a boolean".
Decoder<bool> boolean();
// An integer from 0 to 4294967295; expected "u32". A negative or larger
// integer is "invalid value: integer `{}`, expected u32"; a float is an invalid type.
Decoder<std::uint32_t> u32();
// An integer from 0 to 2^64-1; `expected` names it in errors ("u64", "usize").
Decoder<std::uint64_t> u64(std::string expected = "u64");

// How many elements a list makes room for before it decodes them: all of
// them where that costs no more than a few times the list's own text, so a
// long list of small elements that do not decode never reserves room for
// values far larger than itself; past that, the list grows as its elements decode.
template <class T>
std::size_t list_room(const Node& node, std::size_t count) {
  constexpr std::size_t kRoomPerTextByte = 16;
  const std::size_t text_bytes = node.end() - node.begin();
  return count <= text_bytes * kRoomPerTextByte / sizeof(T) ? count : 0;
}

// A JSON array whose every element decodes; the first failure fails the list.
// Expected "a sequence".
template <class T>
Decoder<std::vector<T>> list(Decoder<T> element) {
  return [element = std::move(element)](const Node& node) -> Decoded<std::vector<T>> {
    if (!node.is_array()) return node.invalid_type("a sequence");
    const Elements elements = node.elements();
    std::vector<T> out;
    out.reserve(list_room<T>(node, elements.size()));
    for (const Node& item : elements) {
      auto value = element(item);
      if (!value) return std::unexpected(std::move(value.error()));
      out.push_back(std::move(*value));
    }
    return out;
  };
}

// list() of at most `max_length` elements: a longer array fails before any
// element is decoded, with "invalid length {n}, expected at most {max_length}
// elements" at its end.
template <class T>
Decoder<std::vector<T>> list(Decoder<T> element, std::size_t max_length) {
  return [all = list(std::move(element)), max_length](const Node& node) -> Decoded<std::vector<T>> {
    if (node.is_array()) {
      const std::size_t count = node.elements().size();
      if (count > max_length) {
        return node.fail("invalid length " + std::to_string(count) + ", expected at most " +
                         std::to_string(max_length) + (max_length == 1 ? " element" : " elements"));
      }
    }
    return all(node);
  };
}

// A JSON object as (member name, value) pairs in text order; every value
// decodes with `value`. Expected "a map".
template <class T>
Decoder<std::vector<std::pair<std::string, T>>> map(Decoder<T> value) {
  return [value = std::move(value)](
             const Node& node) -> Decoded<std::vector<std::pair<std::string, T>>> {
    if (!node.is_object()) return node.invalid_type("a map");
    std::vector<std::pair<std::string, T>> out;
    for (const Member& member : node.members()) {
      auto decoded = value(member.value);
      if (!decoded) return std::unexpected(std::move(decoded.error()));
      out.emplace_back(member.key, std::move(*decoded));
    }
    return out;
  };
}

// null gives nullopt; anything else decodes with `inner`.
template <class T>
Decoder<std::optional<T>> nullable(Decoder<T> inner) {
  return [inner = std::move(inner)](const Node& node) -> Decoded<std::optional<T>> {
    if (node.is_null()) return std::optional<T>();
    auto value = inner(node);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<T>(std::move(*value));
  };
}

// Decodes with `inner`, then maps the value with `fn` (which cannot fail).
template <class A, class Fn>
auto transform(Decoder<A> inner, Fn fn) -> Decoder<std::invoke_result_t<Fn, A&&>> {
  using B = std::invoke_result_t<Fn, A&&>;
  return [inner = std::move(inner), fn = std::move(fn)](const Node& node) -> Decoded<B> {
    auto value = inner(node);
    if (!value) return std::unexpected(std::move(value.error()));
    return fn(std::move(*value));
  };
}

// A value with no tag in JSON: the alternatives are tried in order and the
// first that accepts the node decides. When none does, the failure is "data
// did not match any variant of untagged enum {name}"; the alternatives' own
// complaints are dropped.
template <class T>
Decoder<T> untagged(std::string name, std::vector<Decoder<T>> alternatives) {
  return [name = std::move(name),
          alternatives = std::move(alternatives)](const Node& node) -> Decoded<T> {
    for (const auto& alternative : alternatives) {
      auto value = alternative(node);
      if (value) return value;
    }
    return node.fail("data did not match any variant of untagged enum " + name);
  };
}

// ---- Records --------------------------------------------------------------

// The description of a record type T (default-constructible) and its fields,
// built once and turned into a decoder. The record's `name` appears in errors
// as "struct {name}" and "struct {name} with {n} element(s)". A field's first
// key is its name in "missing field" and "duplicate field" errors.
template <class T>
class Record {
 public:
  explicit Record(std::string name) : spec_(std::make_shared<Spec>()) {
    spec_->name = std::move(name);
  }

  // A field that must be given.
  template <class V>
  Record& required(std::initializer_list<std::string_view> keys, V T::*member,
                   std::type_identity_t<Decoder<V>> decoder) {
    return add(keys, Presence::Required, member, std::move(decoder));
  }

  // A field whose absence, or a null value, leaves it nullopt.
  template <class V>
  Record& optional(std::initializer_list<std::string_view> keys, std::optional<V> T::*member,
                   std::type_identity_t<Decoder<V>> decoder) {
    return add(keys, Presence::Optional, member, nullable<V>(std::move(decoder)));
  }

  // A field whose absence leaves the member as T{} has it; when given it must
  // decode (null is an error unless `decoder` accepts it).
  template <class V>
  Record& defaulted(std::initializer_list<std::string_view> keys, V T::*member,
                    std::type_identity_t<Decoder<V>> decoder) {
    return add(keys, Presence::Defaulted, member, std::move(decoder));
  }

  // A decoder of the fields described so far.
  Decoder<T> decoder() const {
    return [layout = std::make_shared<const Spec>(*spec_)](const Node& node) -> Decoded<T> {
      return layout->decode(node);
    };
  }

 private:
  enum class Presence { Required, Optional, Defaulted };

  struct Field {
    std::vector<std::string> keys;
    Presence presence;
    std::function<std::expected<void, Fault>(const Node&, T&)> apply;
  };

  struct Spec {
    std::string name;
    std::vector<Field> fields;

    std::string length_text() const {
      return "struct " + name + " with " + std::to_string(fields.size()) +
             (fields.size() == 1 ? " element" : " elements");
    }

    Decoded<T> decode(const Node& node) const {
      T out{};
      if (node.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (const Member& member : node.members()) {
          const std::size_t index = find(member.key);
          if (index == fields.size()) continue;
          if (seen[index]) {
            return std::unexpected(
                Fault{"duplicate field `" + fields[index].keys.front() + "`", member.key_end});
          }
          seen[index] = true;
          if (auto applied = fields[index].apply(member.value, out); !applied) {
            return std::unexpected(std::move(applied.error()));
          }
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
          if (!seen[i] && fields[i].presence == Presence::Required) {
            return node.fail("missing field `" + fields[i].keys.front() + "`");
          }
        }
        return out;
      }
      if (node.is_array()) {
        const Elements elements = node.elements();
        const std::size_t count = elements.size();
        if (count < fields.size()) {
          return node.fail("invalid length " + std::to_string(count) + ", expected " +
                           length_text());
        }
        auto element = elements.begin();
        for (const Field& field : fields) {
          if (auto applied = field.apply(*element, out); !applied) {
            return std::unexpected(std::move(applied.error()));
          }
          ++element;
        }
        if (element != elements.end()) return element->fail("trailing characters");
        return out;
      }
      return node.invalid_type("struct " + name);
    }

    std::size_t find(std::string_view key) const {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        for (const auto& candidate : fields[i].keys) {
          if (candidate == key) return i;
        }
      }
      return fields.size();
    }
  };

  template <class M>
  Record& add(std::initializer_list<std::string_view> keys, Presence presence, M T::*member,
              Decoder<M> decoder) {
    Field field;
    for (auto key : keys) field.keys.emplace_back(key);
    field.presence = presence;
    field.apply = [member, decoder = std::move(decoder)](const Node& node,
                                                         T& out) -> std::expected<void, Fault> {
      auto value = decoder(node);
      if (!value) return std::unexpected(std::move(value.error()));
      out.*member = std::move(*value);
      return {};
    };
    spec_->fields.push_back(std::move(field));
    return *this;
  }

  std::shared_ptr<Spec> spec_;
};

}  // namespace kelpo::json
