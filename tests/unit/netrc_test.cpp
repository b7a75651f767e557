#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "crawl/netrc.h"

namespace {

struct TNetrcCase {
  const char* FWhat;
  std::string FText;
  const char* FHost;
  std::optional<std::string> FLogin;     // nullopt with FFound: the entry has no login
  std::optional<std::string> FPassword;
  bool FFound = true;
};

const TNetrcCase KCases[] = {
    {"one line", "machine cvs.example.org login ann password s3cret\n", "cvs.example.org", "ann", "s3cret"},
    {"any white space between tokens", "machine\tcvs.example.org\n\n  login\r\nann\fpassword\vs3cret", "cvs.example.org",
     "ann", "s3cret"},
    {"host in another letter case", "machine CVS.Example.ORG login ann password p", "cvs.example.org", "ann", "p"},
    {"the host's entry, not the one before", "machine other login bob password b\nmachine cvs login ann password a\n",
     "cvs", "ann", "a"},
    {"the first of two entries for the host", "machine cvs login ann password a machine cvs login bob password b",
     "cvs", "ann", "a"},
    {"no entry for the host", "machine other login bob password b\n", "cvs", {}, {}, false},
    {"default for any other host", "machine other login bob password b\ndefault login anon password guest\n", "cvs",
     "anon", "guest"},
    {"a machine entry wins over a default before it", "default login anon password guest\nmachine cvs login ann password a",
     "cvs", "ann", "a"},
    {"account values are stepped over", "machine cvs account acct login ann password a", "cvs", "ann", "a"},
    {"a password alone", "machine cvs password a", "cvs", {}, "a"},
    {"the order of login and password is free", "machine cvs password a login ann", "cvs", "ann", "a"},
    {"quoted tokens with spaces and escapes", R"(machine cvs login "ann lee" password "a \"b\" \\c")", "cvs",
     "ann lee", R"(a "b" \c)"},
    {"a quoted empty password", R"(machine cvs login ann password "")", "cvs", "ann", ""},
    {"an unclosed quote runs to the end", "machine cvs login ann password \"a b", "cvs", "ann", "a b"},
    {"a macro's body is not read as entries",
     "macdef init\nmachine cvs login mallory password m\n\nmachine cvs login ann password a\n", "cvs", "ann", "a"},
    {"a macro's body ends at an empty line with CR LF",
     "macdef init\r\nmachine cvs login mallory password m\r\n\r\nmachine cvs login ann password a\r\n", "cvs", "ann",
     "a"},
    {"a macro ends the entry before it", "machine cvs login ann\nmacdef x\npassword m\n\n", "cvs", "ann", {}},
    {"a keyword cut at the end", "machine cvs login ann password", "cvs", "ann", {}},
    {"a machine cut at the end", "machine", "cvs", {}, {}, false},
    {"a machine's name is not a keyword", "machine login password ann", "cvs", {}, {}, false},
    {"unknown words are skipped", "port 80 machine cvs login ann password a", "cvs", "ann", "a"},
    {"empty text", "", "cvs", {}, {}, false},
};

TEST(Netrc, FindsTheEntryOfTheHost) {
  for (const auto& c : KCases) {
    const auto entry = NetrcEntryFor(c.FText, c.FHost);
    ASSERT_EQ(entry.has_value(), c.FFound) << c.FWhat;
    if (!entry) continue;
    EXPECT_EQ(entry->FLogin, c.FLogin) << c.FWhat;
    EXPECT_EQ(entry->FPassword, c.FPassword) << c.FWhat;
  }
}

}  // namespace
