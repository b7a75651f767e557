/*
 * Checks how a URL from the server becomes a path in the mirror. UrlToLocalPath decodes the
 * escapes, IsRefusedLocalPath then judges the decoded path, and RevisionOfTarget reads the
 * revision from the query. Decoding has to come first, since an escaped ".." shows only
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/crawl_error.h"
#include "mirror/url_path.h"
#include "platform/temp_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Decoded text is not scanned again: "%2541" gives "%41", not "A". A single hex digit at the end
// is enough, so "%4" gives byte 4.
TEST(UrlToLocalPath, DecodesEachEscapeOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"/m/%41.c", "/m/A.c"},
      {"/m/a%2Fb", "/m/a/b"},
      {"/m/x%4", "/m/x\x04"},
      {"/m/%2541", "/m/%41"},
      {"/m/%25", "/m/%"},
      {"/m/%2525", "/m/%25"},
      {"/m/100%25.txt", "/m/100%.txt"},
      {"/m/caf%e9.txt", "/m/caf\xE9.txt"},
      {"/m/my%20file.txt", "/m/my file.txt"},
      {"/m/plain", "/m/plain"},
  };
  for (const auto& [url, local] : cases) EXPECT_EQ(UrlToLocalPath(url), local) << url;
}

TEST(UrlToLocalPath, FailsOnEscapesThatAreNotNumbers) {
  for (const char* url : {"/m/%zz", "/m/%4G", "/m/% 1", "/m/%", "/m/%G"}) {
    EXPECT_THROW(UrlToLocalPath(url), ECrawlError) << url;
  }
}

// A backslash separates names just as a slash does, and case is ignored for the ini name. That
// name is refused as a file or as a folder at any depth, but only whole: "Pelmor.ini.c" passes.
// The string with a NUL byte needs its explicit length, or it would end at "/m/a".
TEST(IsRefusedLocalPath, KeepsTheMirrorAndItsStoresSafe) {
  const std::pair<std::string, bool> cases[] = {
      {"/m/a.c", false},
      {"/m/../a.c", true},
      {"/m/..", true},
      {"/m/..\\x", true},
      {"/m/x\\..\\y", true},
      {"/m/...", false},
      {"/m/..a", false},
      {"/m/a:b", true},
      {std::string("/m/a\0b", 6), true},
      {"/m/Pelmor.ini", true},
      {"/m/PELMOR.INI", true},
      {"/m/Pelmor.ini/x", true},
      {"/m/a/pelmor.INI/b/x.c", true},
      {"/m/Pelmor.ini\\x", true},
      {"/m/Pelmor.ini.c", false},
      {"/m/Pelmor.ini/", true},
      {"/m/:pelmor-part.abc", true},
      {"/m/:pelmor-ini.abc/x", true},
  };
  for (const auto& [path, refused] : cases) EXPECT_EQ(IsRefusedLocalPath(path), refused) << path;
  // ".." written as escapes is refused once decoded.
  EXPECT_TRUE(IsRefusedLocalPath(UrlToLocalPath("/m/%2E%2E/a.c")));
}

TEST(IsRefusedLocalPath, RefusesEveryNameATemporaryFileTakes) {
  // Every temporary name is made the same way, for stores and for downloads: no target can
  // give a file or a folder such a name.
  TTempDir dir;
  const std::string target = dir.Path() + "/a.c";
  WriteFileBytes(target, "old");
  for (const char* tag : {KProfileTempTag, KDownloadTempTag}) {
    TTempFile temp(target, tag);
    ASSERT_TRUE(temp.IsOpen());
    // Cutting off only the folder keeps the leading slash, so "/m" + name is a well-formed path.
    const std::string name = temp.Name().substr(dir.Path().size());
    EXPECT_TRUE(IsRefusedLocalPath("/m" + name)) << name;
    EXPECT_TRUE(IsRefusedLocalPath("/m" + name + "/x.c")) << name;
  }
}

// The first "rev=" counts even inside "prev=", and its value runs to the next "&" or the end, so a
// second "?" stays in it. A missing and an empty value both give "".
TEST(RevisionOfTarget, TakesTheFirstRevParameter) {
  const std::pair<const char*, const char*> cases[] = {
      {"/m/a.c?rev=1.2", "1.2"},
      {"/m/a.c?rev=1.3&view=markup", "1.3"},
      {"/m/a.c?prev=7&rev=1.2", "7"},
      {"/m/a.c?view=log", ""},
      {"/m/a.c?", ""},
      {"/m/a.c?rev=", ""},
      {"/m/a.c?rev=1.1?rev=2", "1.1?rev=2"},
  };
  for (const auto& [target, revision] : cases) EXPECT_EQ(RevisionOfTarget(target), revision) << target;
}

}  // namespace
