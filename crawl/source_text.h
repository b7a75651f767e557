// Splitting the source text into the host and the first request target.
#pragma once

#include <string>
#include <string_view>

// The host: the text after the first "://" (if any), cut before its first "/". A port or
// user part stays in it.
std::string SourceHost(std::string_view text);
// The path: from the first "/" after the scheme on; "/" when there is none.
std::string SourcePath(std::string_view text);
