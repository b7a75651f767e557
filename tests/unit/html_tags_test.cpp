#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawl/listing/html_tags.h"

namespace {

// Every value of `name` in `text`, as NextAttribute finds them one after the other.
std::vector<std::string> ValuesOf(std::string_view text, std::string_view name, TAttributeRules rules) {
  std::vector<std::string> values;
  for (auto a = NextAttribute(text, name, 0, rules); a; a = NextAttribute(text, name, a->FEnd, rules))
    values.emplace_back(a->FValue);
  return values;
}

struct TAttributeCase {
  const char* FText;
  std::vector<std::string> FAsWritten;
  std::vector<std::string> FAsBrowsers;
};

// The two rules differ in letter case, white space around "=", unquoted values and what a
// quote never closed does to the rest; they agree on everything the viewers write.
TEST(HtmlTags, EachRuleTakesTheAttributesItsReaderAccepts) {
  const TAttributeCase cases[] = {
      {"<a href=\"a/\" x href='b c'>", {"a/", "b c"}, {"a/", "b c"}},
      {"<a href=\"\">", {""}, {""}},
      {"<a href=\"x>y\">", {"x>y"}, {"x>y"}},
      {"<a HREF=\"a\" hRef='b'>", {}, {"a", "b"}},
      {"<a href = \"a\" href=\n'b'>", {}, {"a", "b"}},
      {"<a href=a/b title=t>", {}, {"a/b"}},
      {"<a href=>", {}, {""}},
      // Another name, or a name run into what comes before it.
      {"<a xhref=\"a\" data-href=\"b\"\thref=\"c\">", {"c"}, {"c"}},
      {"href=\"at the start\" <a href=\"d\">", {"d"}, {"d"}},
      // A name inside another attribute's value is read too: neither rule parses the tag.
      {"<a title=\"see href='e'\" href=\"f\">", {"e", "f"}, {"e", "f"}},
      // An unquoted occurrence is passed over by the strict rule, which reads the next.
      {"<a href=a href=\"g\">", {"g"}, {"a", "g"}},
      // A quote never closed: the strict rule stops, the browser's rule goes on after it.
      {"<a href=\"h href='i'>", {}, {"i"}},
      {"<a href", {}, {}},
      {"<a href=", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValuesOf(c.FText, "href", TAttributeRules::AsWritten), c.FAsWritten) << c.FText;
    EXPECT_EQ(ValuesOf(c.FText, "href", TAttributeRules::AsBrowsers), c.FAsBrowsers) << c.FText;
  }
  EXPECT_EQ(AttributeOf("<td class=\"dir\" class=\"file\">", "class", TAttributeRules::AsWritten), "dir");
  EXPECT_EQ(AttributeOf("<td class=dir>", "class", TAttributeRules::AsWritten), std::nullopt);
}

TEST(HtmlTags, TagsRunFromTheirOpeningToTheirClose) {
  const std::string_view text = "<tr><td class=\"x\"><tdx><td\n>a<abbr><a href=\"/\"><td cut";
  const std::vector<std::string_view> cells = TagsOf(text, "td");
  EXPECT_EQ(cells, (std::vector<std::string_view>{"<td class=\"x\">", "<td\n>", "<td cut"}));
  EXPECT_EQ(TagsOf(text, "a"), (std::vector<std::string_view>{"<a href=\"/\">"}));
  EXPECT_EQ(TagsOf("x<a", "a"), (std::vector<std::string_view>{"<a"}));
}

}  // namespace
