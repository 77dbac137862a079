#pragma once
// HTML inside Markdown (a README's logo block, <br>, <details>), read into
// tags and text: the layout keeps the text, turns a few tags into line
// breaks, styles and links, and drops the rest. Comments, declarations and
// the content of <script> and <style> are dropped here.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quire::bind {

struct HtmlToken {
  enum Kind : uint8_t { kText, kOpenTag, kCloseTag };
  Kind kind = kText;
  std::string name;  // a tag's name, in lower case
  // Text: UTF-8 with its character references decoded. It never goes past a
  // line end; a line's newline ends its last piece of text.
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;  // names in lower case, decoded
  int line = 0;          // lines after the first line of the HTML
  std::size_t byte = 0;  // the byte in that line where the token begins
  std::string Attribute(std::string_view name) const;
};

std::vector<HtmlToken> ReadHtml(std::string_view html);

// Text with its character references (&amp; &copy; &#8594; &#x2192;)
// replaced by the characters; text that is not a reference stays as it is.
std::string DecodeCharacterReferences(std::string_view text);

}  // namespace quire::bind
