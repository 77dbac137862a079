/*
 * Splits HTML into a flat list of text pieces and open and close tags, with no tree and no check
 * that tags match. A loop tries the markup reader at each '<' and falls back to the text reader
 * when no tag can be made of it, so malformed HTML ends up as text instead of an error. Both share
 * one position, which moves through a single function that keeps the line count in step. Character
 * references in text and attribute values are decoded through the Markdown library as the pieces
 * are cut out.
 */
#include "bind/html_text.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>

namespace quire::bind {

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The length of a character reference at the start of `s`, 0 when there is none.
std::size_t ReferenceLength(std::string_view s) {
  if (s.size() < 3 || s[0] != '&') return 0;
  std::size_t i = 1;
  // Moves `i` over at most `most` accepted characters and returns how many it passed. For
  // "&#x2192;" the run starts at 3, passes 4 digits and stops at the ';' at 7, so the length is 8.
  auto run = [&](auto accept, std::size_t most) {
    std::size_t begin = i;
    while (i < s.size() && i - begin < most && accept(s[i])) ++i;
    return i - begin;
  };
  std::size_t digits = 0;
  if (s[i] == '#') {
    ++i;
    if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
      ++i;
      digits = run([](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }, 6);
    } else {
      digits = run([](char c) { return c >= '0' && c <= '9'; }, 7);
    }
  } else if (IsAsciiLetter(s[i])) {
    digits = run([](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }, 32);
  }
  // The ';' is required: "&amp" without one stays text, and so does a number longer than its run
  // allows, since the run then stops on a digit.
  if (digits == 0 || i >= s.size() || s[i] != ';') return 0;
  return i + 1;
}

// One reference decoded by the Markdown library, whose table is HTML's own:
// a Markdown paragraph of just the reference is its character.
std::string DecodeReference(std::string_view reference) {
  std::string out(reference);
  cmark_node* doc = cmark_parse_document(reference.data(), reference.size(), CMARK_OPT_DEFAULT);
  cmark_node* paragraph = cmark_node_first_child(doc);
  if (paragraph && cmark_node_get_type(paragraph) == CMARK_NODE_PARAGRAPH) {
    std::string text;
    bool plain = true;
    // The parser may split the text over several nodes, so they are joined. Any other kind of node
    // leaves `out` as the reference was written.
    for (cmark_node* t = cmark_node_first_child(paragraph); t; t = cmark_node_next(t)) {
      const char* literal = cmark_node_get_literal(t);
      plain = plain && cmark_node_get_type(t) == CMARK_NODE_TEXT && literal;
      if (plain) text += literal;
    }
    if (plain && !text.empty()) out = text;
  }
  // Frees the whole tree, the literals included, which is why they were copied into `text` first.
  cmark_node_free(doc);
  return out;
}

class HtmlReader {
 public:
  explicit HtmlReader(std::string_view html) : s_(html) {}

  std::vector<HtmlToken> Read() {
    while (at_ < s_.size()) {
      // When Markup gives false it has neither moved nor added a token, so Text starts on the same
      // '<'. Text takes at least one character, which keeps this loop advancing.
      if (s_[at_] == '<' && Markup()) continue;
      Text();
    }
    return std::move(tokens_);
  }

 private:
  bool Starts(std::string_view prefix) const { return s_.substr(at_, prefix.size()) == prefix; }

  // Moves on to `to`, counting the lines passed.
  void MoveTo(std::size_t to) {
    to = std::min(to, s_.size());
    for (; at_ < to; ++at_) {
      if (s_[at_] == '\n') {
        ++line_;
        lineStart_ = at_ + 1;
      }
    }
  }
  void SkipPast(std::string_view end) {
    std::size_t found = s_.find(end, at_);
    MoveTo(found == std::string_view::npos ? s_.size() : found + end.size());
  }

  // To be called before MoveTo passes the token, as it records the current position as the token's
  // start.
  HtmlToken Begin(HtmlToken::Kind kind) const {
    HtmlToken t;
    t.kind = kind;
    t.line = line_;
    t.byte = at_ - lineStart_;
    return t;
  }

  // A tag, comment or declaration at '<'; false when the '<' is only text.
  bool Markup() {
    if (Starts("<!--")) {
      SkipPast("-->");
      return true;
    }
    // Tested before the general "<!" below, which would drop the content up to its first '>'. Here
    // the content is kept as text, a line at a time, even where it holds '<'.
    if (Starts("<![CDATA[")) {
      MoveTo(at_ + 9);
      std::size_t end = s_.find("]]>", at_);
      if (end == std::string_view::npos) end = s_.size();
      while (at_ < end) Text(end);
      MoveTo(end + 3);
      return true;
    }
    if (Starts("<!") || Starts("<?")) {
      SkipPast(">");
      return true;
    }
    bool closing = Starts("</");
    std::size_t nameAt = at_ + (closing ? 2 : 1);
    // A '<' with no letter after it, as in "a < b" or "<3", begins no tag.
    if (nameAt >= s_.size() || !IsAsciiLetter(s_[nameAt])) return false;
    std::size_t nameEnd = nameAt;
    while (nameEnd < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[nameEnd])) ||
                                   s_[nameEnd] == '-' || s_[nameEnd] == ':'))
      ++nameEnd;
    HtmlToken tag = Begin(closing ? HtmlToken::kCloseTag : HtmlToken::kOpenTag);
    tag.name = Lower(s_.substr(nameAt, nameEnd - nameAt));
    // A closing tag's attributes are read only to find its '>' and are not kept.
    std::size_t end = Attributes(nameEnd, closing ? nullptr : &tag.attributes);
    if (end == std::string_view::npos) return false;  // no '>': the '<' was text
    MoveTo(end + 1);
    std::string name = tag.name;
    tokens_.push_back(std::move(tag));
    // What scripts and style sheets hold is not text for a reader.
    if (!closing && (name == "script" || name == "style")) {
      // Stops at the "</" of the matching end tag without passing it, so the next round reads that
      // as an ordinary close tag. With no end tag the rest of the input is dropped.
      std::size_t close = s_.find("</", at_);
      while (close != std::string_view::npos && Lower(s_.substr(close + 2, name.size())) != name)
        close = s_.find("</", close + 2);
      MoveTo(close == std::string_view::npos ? s_.size() : close);
    }
    return true;
  }

  // The attributes of a tag from `from`, up to its '>': the place of that
  // '>', or npos when the tag is not closed.
  std::size_t Attributes(std::size_t from,
                         std::vector<std::pair<std::string, std::string>>* attributes) const {
    std::size_t i = from;
    while (i < s_.size()) {
      while (i < s_.size() && (IsSpace(s_[i]) || s_[i] == '/')) ++i;
      if (i >= s_.size()) break;
      if (s_[i] == '>') return i;
      std::size_t nameAt = i;
      while (i < s_.size() && !IsSpace(s_[i]) && s_[i] != '>' && s_[i] != '/' && s_[i] != '=') ++i;
      std::string name = Lower(s_.substr(nameAt, i - nameAt));
      if (i == nameAt) ++i;  // a stray quote or '='
      while (i < s_.size() && IsSpace(s_[i])) ++i;
      std::string value;
      if (i < s_.size() && s_[i] == '=') {
        ++i;
        while (i < s_.size() && IsSpace(s_[i])) ++i;
        std::size_t valueAt = i, valueEnd;
        if (i < s_.size() && (s_[i] == '"' || s_[i] == '\'')) {
          // A quoted value runs to the same quote, so the '>' in title="a>b" does not end the tag.
          // Without a second quote the tag counts as not closed.
          valueEnd = s_.find(s_[i], i + 1);
          if (valueEnd == std::string_view::npos) return std::string_view::npos;
          valueAt = i + 1;
          i = valueEnd + 1;
        } else {
          while (i < s_.size() && !IsSpace(s_[i]) && s_[i] != '>') ++i;
          valueEnd = i;
        }
        value = DecodeCharacterReferences(s_.substr(valueAt, valueEnd - valueAt));
      }
      // A name without '=' is kept with an empty value.
      if (attributes && !name.empty()) attributes->emplace_back(std::move(name), std::move(value));
    }
    return std::string_view::npos;
  }

  // Text up to the next '<' after this one (or `end`), ending at a line end.
  void Text(std::size_t end = std::string_view::npos) {
    end = std::min(end, s_.size());
    HtmlToken t = Begin(HtmlToken::kText);
    // The first character is taken whatever it is, since it may be a '<' that Markup refused.
    std::size_t stop = at_ + 1;
    while (stop < end && s_[stop - 1] != '\n' && s_[stop] != '<') ++stop;
    t.text = DecodeCharacterReferences(s_.substr(at_, stop - at_));
    MoveTo(stop);
    // For "a < b" the pieces "a " and "< b" become one token, which keeps the position of the
    // first. Text on both sides of a dropped comment in one line is joined the same way.
    if (!tokens_.empty() && tokens_.back().kind == HtmlToken::kText &&
        tokens_.back().line == t.line && tokens_.back().text.back() != '\n') {
      tokens_.back().text += t.text;  // a '<' that began no tag
    } else {
      tokens_.push_back(std::move(t));
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
  int line_ = 0;
  std::size_t lineStart_ = 0;
  std::vector<HtmlToken> tokens_;
};

}  // namespace

// The first of repeated attributes wins. `wanted` must be in lower case, and a missing attribute
// gives the same "" as an empty one.
std::string HtmlToken::Attribute(std::string_view wanted) const {
  for (const auto& [name, value] : attributes)
    if (name == wanted) return value;
  return "";
}

std::vector<HtmlToken> ReadHtml(std::string_view html) {
  return HtmlReader(html).Read();
}

std::string DecodeCharacterReferences(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // What was decoded is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
    std::size_t n = text[i] == '&' ? ReferenceLength(text.substr(i)) : 0;
    if (n == 0) {
      out += text[i++];
      continue;
    }
    out += DecodeReference(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace quire::bind
