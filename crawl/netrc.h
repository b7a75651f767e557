// The user's netrc file read for one host (pure): `machine HOST login NAME password SECRET`
// entries, `default` for any host, `account` values and `macdef` bodies stepped over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a netrc entry gives; either may be missing from it.
struct TNetrcEntry {
  std::optional<std::string> FLogin;
  std::optional<std::string> FPassword;
};

// The entry for `host` in the netrc text: the first `machine` entry whose name is the host
// (in any letter case), else the first `default` entry, else nothing. Tokens are separated
// by any white space; a token may be written in double quotes, where a backslash takes the
// next byte as it is (so "a b", "a\"b" and "a\\b" are tokens). A `macdef NAME` entry's body
// runs to the first empty line and is skipped; an unknown word is skipped. Never fails.
std::optional<TNetrcEntry> NetrcEntryFor(std::string_view netrc, std::string_view host);
