#pragma once
// The outline of a Markdown document, decided from its headings before it is
// laid out: which levels start sections, which heading names the book, and
// the anchors that links inside the document point to.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quire::bind {

// The section levels a document's own headings suggest, from the levels of
// its headings that stand outside lists and quotes, in order: headings of the
// result's level and above start sections. The two highest levels the
// document has, or only the highest when the two together would give more
// sections than the menu holds and the highest alone gives at least two.
// 0 when there are no headings.
int InferSectionLevels(const std::vector<int>& levels);

// Which of those headings names the document: the first, when no other
// heading shares its level and none stands above it. -1 when none does.
int TitleHeadingIndex(const std::vector<int>& levels);

// The anchors of headings as web pages make them (the text in lower case,
// punctuation dropped, blanks as hyphens; "-1", "-2" after a repeated one).
class AnchorNames {
 public:
  // The anchor of the next heading of this text (its plain text, UTF-8).
  std::string Add(std::string_view headingText);

 private:
  std::map<std::string, int> seen_;
};

// The anchor a link's "#fragment" names: percent escapes decoded.
std::string FragmentAnchor(std::string_view fragment);

}  // namespace quire::bind
