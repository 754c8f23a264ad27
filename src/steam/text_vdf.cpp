/*
 * Parses Steam's text KeyValues into a VdfNode tree. Lexer walks a string_view of the caller's
 * text and yields Text, Open, Close and End tokens while counting lines for its error messages.
 * parse_block reads the tokens as key/value pairs and calls itself for each "{", down to
 * kMaxDepth. parse_text_vdf makes the keyless root block and runs the top-level pass; find and
 * find_value then search only a node's direct children.
 */
#include "steam/text_vdf.h"

#include <fmt/format.h>

#include <cstddef>
#include <expected>

#include "core/text.h"

namespace kelpo {
namespace {

// Steam's files nest four or five levels; the limit only keeps a hostile
// file from exhausting the stack.
constexpr int kMaxDepth = 64;

// Folds only A to Z: any other byte, including every byte of a multi-byte UTF-8 character, must
// match exactly, so "AppID" equals "appid" but accented letters differ by case.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A fixed ASCII set, so the result does not depend on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

enum class TokenKind { Text, Open, Close, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  // The line where the token starts; a quoted token spanning lines keeps its first line.
  int line = 1;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {
    // The byte order mark is skipped only at the very start; line_ stays 1.
    if (text_.starts_with(kUtf8ByteOrderMark)) pos_ = kUtf8ByteOrderMark.size();
  }

  // The next token, skipping blanks, comments and conditions; an error text
  // when a quoted token is not closed.
  std::expected<Token, std::string> next() {
    for (;;) {
      skip_blanks_and_comments();
      // The loop lets several conditions in a row, with blanks or comments between them, all be
      // skipped before a token is read.
      if (pos_ < text_.size() && text_[pos_] == '[') {
        // A platform condition such as [$WIN32] belongs to the token before
        // it; Kelpo reads every branch.
        const std::size_t close = text_.find(']', pos_);
        if (close == std::string_view::npos) return std::unexpected(error("'[' without ']'"));
        // Counts newlines inside the brackets so that later errors still name the right line.
        count_lines(pos_, close + 1);
        pos_ = close + 1;
        continue;
      }
      break;
    }
    Token token;
    token.line = line_;
    // At the end of the text the token keeps its default kind, End.
    if (pos_ >= text_.size()) return token;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      token.kind = TokenKind::Open;
      return token;
    }
    if (c == '}') {
      ++pos_;
      token.kind = TokenKind::Close;
      return token;
    }
    token.kind = TokenKind::Text;
    if (c == '"') {
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) {
          // Rewinds line_ to the opening quote, so the error names the line where the unclosed
          // text began rather than the last line of the file.
          line_ = token.line;
          return std::unexpected(error("quoted text without its closing quote"));
        }
        const char d = text_[pos_++];
        if (d == '"') break;
        if (d == '\n') ++line_;
        // "C:\\Games" becomes C:\Games. For "\q" the switch falls through, the backslash is
        // appended below, and q follows on the next pass, keeping both characters.
        if (d == '\\' && pos_ < text_.size()) {
          const char e = text_[pos_];
          switch (e) {
            case '\\': token.text += '\\'; ++pos_; continue;
            case '"': token.text += '"'; ++pos_; continue;
            case 'n': token.text += '\n'; ++pos_; continue;
            case 't': token.text += '\t'; ++pos_; continue;
            default: break;  // any other backslash is kept as written
          }
        }
        token.text += d;
      }
      return token;
    }
    // A bare token ends only at a blank, a quote or a brace: key{ gives "key" and then Open, while
    // a//b and x[$WIN32] each stay one token.
    while (pos_ < text_.size() && !is_space(text_[pos_]) && text_[pos_] != '"' &&
           text_[pos_] != '{' && text_[pos_] != '}') {
      token.text += text_[pos_++];
    }
    return token;
  }

  // Uses the current line_, so a parse error names the line where the lexer last stopped, which is
  // not always the key's own line.
  std::string error(std::string_view what) const {
    return fmt::format("Malformed VDF text at line {}: {}", line_, what);
  }

 private:
  void skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (is_space(c)) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }
  void count_lines(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (text_[i] == '\n') ++line_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Reads pairs into `block` until its closing brace (or the end of the text
// for the top level).
std::expected<void, std::string> parse_block(Lexer& lexer, VdfNode& block, int depth,
                                             bool top_level) {
  // The root has depth 0 and each nested block adds one, so the 65th level of nesting fails.
  if (depth > kMaxDepth) return std::unexpected(lexer.error("blocks nested too deeply"));
  for (;;) {
    auto key = lexer.next();
    if (!key) return std::unexpected(key.error());
    switch (key->kind) {
      case TokenKind::End:
        // An empty or comment-only text parses to a root with no children.
        if (top_level) return {};
        return std::unexpected(lexer.error("end of text inside a block"));
      case TokenKind::Close:
        if (!top_level) return {};
        return std::unexpected(lexer.error("'}' without a matching '{'"));
      case TokenKind::Open:
        return std::unexpected(lexer.error("'{' where a key was expected"));
      case TokenKind::Text:
        break;
    }
    // A Close or End token here falls to the "key without a value" error, including at the end of
    // the text.
    auto value = lexer.next();
    if (!value) return std::unexpected(value.error());
    VdfNode node;
    node.key = std::move(key->text);
    if (value->kind == TokenKind::Text) {
      node.value = std::move(value->text);
    } else if (value->kind == TokenKind::Open) {
      node.is_block = true;
      // The child is filled before it is appended, so children keep file order; an inner error is
      // returned unchanged.
      if (auto inner = parse_block(lexer, node, depth + 1, false); !inner) return inner;
    } else {
      return std::unexpected(lexer.error(fmt::format("key {} without a value", quote(node.key))));
    }
    // Duplicate keys are all kept; find and find_value return the first.
    block.children.push_back(std::move(node));
  }
}

}  // namespace

const VdfNode* VdfNode::find(std::string_view wanted) const {
  for (const auto& child : children) {
    if (ascii_iequals(child.key, wanted)) return &child;
  }
  return nullptr;
}

const std::string* VdfNode::find_value(std::string_view wanted) const {
  for (const auto& child : children) {
    // Blocks are skipped, so a "path" block before a "path" text still returns the text.
    if (!child.is_block && ascii_iequals(child.key, wanted)) return &child.value;
  }
  return nullptr;
}

Result<VdfNode> parse_text_vdf(std::string_view text) {
  Lexer lexer(text);
  VdfNode root;
  root.is_block = true;
  // The lexer's message, with its line, becomes the failure.
  if (auto parsed = parse_block(lexer, root, 0, true); !parsed) return fail(parsed.error());
  return root;
}

}  // namespace kelpo
