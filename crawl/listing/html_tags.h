// Tags and attributes read off an HTML page, as pure functions on bytes: what the two HTML
// listing readers share. They differ only in how strictly an attribute is taken.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// White space as HTML has it, between the parts of a tag and around a link.
inline bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// How strictly an attribute is read.
enum class TAttributeRules {
  // As the viewer writes it: NAME="VALUE" or NAME='VALUE', the name in the letter case given.
  // An occurrence written otherwise is passed over; a quote never closed ends the search.
  AsWritten,
  // As a browser reads it: the name in any letter case, white space around the "=", a value
  // also without quotes (up to white space or ">"). An occurrence whose quote is never closed
  // has no value, and the search goes on after that quote.
  AsBrowsers,
};

// One attribute found: its value as written, and where the text after it starts.
struct THtmlAttribute {
  std::string_view FValue;
  std::size_t FEnd = 0;
};

// The next attribute `name` (given in lower case) in `text` from `from` on, by `rules`: the
// name after white space, then "=" and a value. Anywhere in the text, not only in a tag.
// Nothing when there is none. Never fails.
std::optional<THtmlAttribute> NextAttribute(std::string_view text, std::string_view name, std::size_t from,
                                            TAttributeRules rules);

// The value of the first attribute `name` of a tag (the text from "<" to ">"), by `rules`;
// nothing when the tag has none. Never fails.
std::optional<std::string_view> AttributeOf(std::string_view tag, std::string_view name, TAttributeRules rules);

// The tags "<NAME ...>" of a piece of page, each from its "<" to its ">", in order; a tag
// cut off at the end runs to it. Never fails but for memory.
std::vector<std::string_view> TagsOf(std::string_view text, std::string_view name);
