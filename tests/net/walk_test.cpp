// The walk over the listing tree: depth-first, last found first, each listing read once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "crawl/crawl_control.h"
#include "crawl/listing/line_patterns.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// The name goes into the link as it is, so a caller escapes it first where needed.
// DirRow("s/%2e%2E") on /p/ makes a link to /p/s/%2e%2E/.
std::string DirRow(const std::string& name) {
  return "<td><a name=\"" + name + "\" href=\"" + name + "/\">\n";
}

// One window and one control serve a whole test. Logs and failures pile up over its crawls, so a
// test that crawls more than once compares only what was added since the crawl began.
class Walk : public testing::Test {
protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }
  // Crawls /r/, served as `page` with its store `store` in the mirror, and expects the lines
  // after ">> /r/" in `log` in the page's order: the crawl takes them last found first.
  void ExpectTheLogOfTheRows(TScriptServer& server, const std::string& page, const std::string& store,
                             std::vector<std::string> log) {
    // The store is written before the click, as the crawl reads from it which revisions the mirror
    // holds. The caller has already made the folder /r in the mirror.
    WriteFileBytes(FMirror.Path() + "/r/Pelmor.ini", store);
    server.Serve("/r/", OkResponse(page));
    FControl.Button1Click("http://127.0.0.1/r/");
    ASSERT_TRUE(WaitForIdle(FControl, 60s));
    EXPECT_TRUE(FWindow.Failures().empty());
    // The first line is the listing's own and stays in front, so `log` must hold at least that
    // one. {">> /r/", A, B, C} becomes {">> /r/", C, B, A}.
    std::reverse(log.begin() + 1, log.end());
    EXPECT_EQ(FWindow.Log(), log);
  }
  TTempDir FMirror;
  TRecordingWindow FWindow;
  // Declared last and so destroyed first, while the window and the mirror it was given are still
  // there.
  TCrawlControl FControl{FWindow, FMirror.Path()};
};

TEST_F(Walk, VisitsTheTreeDepthFirstLastFoundFirst) {
  TScriptServer server;
  server.Serve("/r/",
               OkResponse(DirRow("a") + DirRow("b") + ViewCvsFileRow("f.c", "1.1") + ViewCvsFileRow("g.c", "1.2")));
  server.Serve("/r/a/", OkResponse(DirRow("x")));
  server.Serve("/r/a/x/", OkResponse(""));
  server.Serve("/r/b/", OkResponse(ViewCvsFileRow("h.c", "1.3")));
  for (const char* file : {"/r/f.c?rev=1.1", "/r/g.c?rev=1.2", "/r/b/h.c?rev=1.3"})
    server.Serve(file, OkResponse("content", "text/plain"));
  FControl.Button1Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitForIdle(FControl));
  EXPECT_TRUE(FWindow.Failures().empty());
  // The rows of /r/ are a, b, f.c, g.c and are taken from the end: g.c, f.c, then b with all that
  // is under it, and a last. h.c comes before /r/a/, which makes the walk depth-first.
  EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/r/", "/r/g.c?rev=1.2", "/r/f.c?rev=1.1", "/r/b/",
                                                        "/r/b/h.c?rev=1.3", "/r/a/", "/r/a/x/"}));
}

TEST_F(Walk, ASourceWithAQueryIsAFileFromTheStart) {
  TScriptServer server;
  // The body looks like a listing with a link to x/. As the source has a query it is saved as it
  // came, and x/ is not requested. The mirror's file is named without the query.
  server.Serve("/m/a.c?rev=1.4", OkResponse("<a name=\"x\" href=\"x/\">\n", "text/plain"));
  FControl.Button1Click("http://127.0.0.1/m/a.c?rev=1.4");
  ASSERT_TRUE(WaitForIdle(FControl));
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/m/a.c?rev=1.4"});
  EXPECT_EQ(ReadFileBytes(FMirror.Path() + "/m/a.c"), "<a name=\"x\" href=\"x/\">\n");
}

TEST_F(Walk, AListingAlreadyReadInThisCrawlIsNotAskedForAgain) {
  struct TCase {
    const char* FName;
    std::string FSource;
    std::string FPage;
    std::vector<std::string> FTargets;
  };
  // An empty href leads back to the listing it stands on. In the cut page the link to x/ has no
  // closing quote and gives no request, while the whole row before it still does. The second row
  // for s finds its listing read already.
  const TCase cases[] = {
      {"empty link", "/e/", "<a name=\"me\" href=\"\">\n", {"/e/"}},
      {"page cut inside a link", "/c/", DirRow("s") + "<td><a name=\"x\" href=\"x/", {"/c/", "/c/s/"}},
      {"the same sub-listing twice", "/d/", DirRow("s") + DirRow("s"), {"/d/", "/d/s/"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TScriptServer server;
    server.Serve(c.FSource, OkResponse(c.FPage));
    // Each sub-listing links back to itself as well.
    server.Serve(c.FSource + "s/", OkResponse("<a name=\"me\" href=\"\">\n"));
    // The window is shared by the cases, so the lines of this crawl start at this index.
    const auto logBefore = static_cast<long>(FWindow.Log().size());
    FControl.Button1Click("http://127.0.0.1" + c.FSource);
    // A crawl that asks again and again would never become idle. It is aborted and waited for, so
    // that it is over before this case's server goes and the next crawl starts.
    if (!WaitForIdle(FControl, 10s)) {
      FControl.Abort();
      ASSERT_TRUE(WaitForIdle(FControl));
      ADD_FAILURE() << "the crawl did not end by itself; " << server.Targets().size() << " requests";
      continue;
    }
    EXPECT_EQ(server.Targets(), c.FTargets);
    // Skipped without a line: the log holds one ">> " line per request and nothing else.
    std::vector<std::string> log;
    for (const auto& target : c.FTargets) log.push_back(">> " + target);
    const auto all = FWindow.Log();
    EXPECT_EQ(std::vector<std::string>(all.begin() + logBefore, all.end()), log);
    EXPECT_TRUE(FWindow.Failures().empty());
  }
}

// A link of the line patterns is the listing's path and the link text: one that leads back
// up is not read, however it is escaped.
TEST_F(Walk, AListingLinkOutOfTheSourceIsNotRead) {
  TScriptServer server;
  server.Serve("/p/", OkResponse(DirRow("..") + DirRow("s/%2e%2E") + DirRow(".") + DirRow("..x") + DirRow("s")));
  // Even the links that must not be read have an answer, so a request made by mistake shows up in
  // the targets instead of as a failed crawl.
  for (const char* listing : {"/p/s/", "/p/..x/", "/p/../", "/p/s/%2e%2E/", "/p/./"}) server.Serve(listing, OkResponse(""));
  FControl.Button1Click("http://127.0.0.1/p/");
  ASSERT_TRUE(WaitForIdle(FControl));
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/p/", "/p/s/", "/p/..x/"}));
  // Last found first: s, ..x, ., s/%2e%2E and .. in that order. %2e%2E is an escaped "..", so it
  // is refused like the plain one; "." is refused as well, while "..x" is an ordinary name that
  // only begins with dots.
  EXPECT_EQ(FWindow.Log(), (std::vector<std::string>{">> /p/", ">> /p/s/", ">> /p/..x/", "!! /p/./ - outside /p/",
                                                     "!! /p/s/%2e%2E/ - outside /p/", "!! /p/../ - outside /p/"}));
}

// A page of megabytes is read in pieces on threads: every row is still taken in page order
// and each target is handled as on a small page (current, fetched, refused, a
// sub-listing), last found first.
TEST_F(Walk, ABigPageIsWalkedAsASmallOneIs) {
  // What the crawl should do with a row: Current is in the mirror at the page's revision, Fetched
  // is not there, Refused has a name the crawl does not write, and Listing is a folder to walk
  // into.
  struct TRow {
    std::string FName;
    enum { Current, Fetched, Refused, Listing } FOutcome;
  };
  std::vector<TRow> rows;
  // i % 700 == 5 holds for f5.c, f705.c and so on to f6305.c: ten fetched files spread over the
  // page.
  for (int i = 0; i < 7000; ++i) rows.push_back({"f" + std::to_string(i) + ".c", i % 700 == 5 ? TRow::Fetched : TRow::Current});
  // The three special rows go in at rising positions, so a later insertion does not move an
  // earlier one.
  rows.insert(rows.begin() + 1234, {"read me.txt", TRow::Current});
  // This is the name of the store the crawl keeps in the folder, so a listed file of that name
  // must not overwrite it.
  rows.insert(rows.begin() + 2345, {"Pelmor.ini", TRow::Refused});
  rows.insert(rows.begin() + 2500, {"sub dir", TRow::Listing});
  TScriptServer server;
  std::string page, store = "[rev]\n";
  std::vector<std::string> log{">> /r/"};
  std::filesystem::create_directories(FMirror.Path() + "/r");
  for (const TRow& row : rows) {
    // The page, the targets and the log's request lines use the escaped link; the file on disk and
    // the store use the plain name, as "read me.txt" and "sub dir" show.
    const std::string link = EncodeLinkName(row.FName);
    if (row.FOutcome == TRow::Listing) {
      page += DirRow(link);
      server.Serve("/r/" + link + "/", OkResponse(""));
      log.push_back(">> /r/" + link + "/");
      continue;
    }
    page += ViewCvsFileRow(link, "1.7") + "<td>padding of a real row, as a viewer writes it around the links</td>\n";
    const std::string target = "/r/" + link + "?rev=1.7";
    if (row.FOutcome == TRow::Refused) log.push_back("!! " + target);
    if (row.FOutcome == TRow::Fetched) {
      server.Serve(target, OkResponse("new " + row.FName, "text/plain"));
      log.push_back(">> " + target);
    }
    // Only a current file is put on disk and into the store, both before the crawl. The store's
    // 1.7 equals the page's revision, so the crawl logs "-- " and makes no request.
    if (row.FOutcome != TRow::Current) continue;
    WriteFileBytes(FMirror.Path() + "/r/" + row.FName, "kept");
    store += row.FName + "=1.7\n";
    log.push_back("-- " + FMirror.Path() + "/r/" + row.FName);
  }
  // Guards the premise: on a smaller page the test could pass without the reading in pieces. With
  // about 7,000 file rows each needs some 150 bytes, which is what the padding is for.
  ASSERT_GT(page.size(), 1u << 20);
  ExpectTheLogOfTheRows(server, page, store, log);
  EXPECT_EQ(ReadFileBytes(FMirror.Path() + "/r/f705.c"), "new f705.c");
}

// The files of a long run are prefetched on threads; each is still decided as at its turn:
// a file downloaded earlier in the run is asked of its store again, not as it was before.
TEST_F(Walk, AFileOfALongRunIsDecidedAsAtItsTurn) {
  const std::string folder = FMirror.Path() + "/r/";
  // A folder stands where the file adir would go. Its stored revision matches the page, yet the
  // row is refused with "!! " and not taken as current.
  std::filesystem::create_directories(folder + "adir");
  std::string page, store = "[rev]\n";
  std::vector<std::string> rows;
  for (int i = 0; i < 1500; ++i) rows.push_back("f" + std::to_string(i) + ".c");
  // Listed twice: the later row (taken first) has a new revision, the earlier one the stored.
  rows.insert(rows.begin() + 100, "dup.c@1.2");
  // At this row's turn the store says 1.2, so 1.3 is downloaded and stored. The row near the top
  // then asks for 1.2 and must be fetched again; judged by the store as it was at the start, it
  // would wrongly count as current.
  rows.insert(rows.begin() + 1400, "dup.c@1.3");
  // In the store at the page's revision but with no file on disk, so it has to be fetched all the
  // same.
  rows.insert(rows.begin() + 700, "gone.c");
  rows.insert(rows.begin() + 800, "adir");
  rows.insert(rows.begin() + 900, "link.c");
  WriteFileBytes(folder + "dup.c", "two");
  WriteFileBytes(folder + "target", "kept");
  // A link to a file that exists counts as the file itself: with the stored 1.7 it is current.
  std::filesystem::create_symlink(folder + "target", folder + "link.c");
  store += "dup.c=1.2\ngone.c=1.7\nadir=1.7\nlink.c=1.7\n";
  TScriptServer server;
  std::vector<std::string> log{">> /r/"};
  for (const std::string& row : rows) {
    const auto at = row.find('@');
    // Without an '@' the position is npos, so substr gives the whole row as the name and the
    // revision is 1.7.
    const std::string name = row.substr(0, at);
    const std::string rev = at == std::string::npos ? "1.7" : row.substr(at + 1);
    page += ViewCvsFileRow(name, rev);
    const std::string target = "/r/" + name + "?rev=" + rev;
    if (name == "adir") {
      log.push_back("!! " + target);
    } else if (name == "dup.c" || name == "gone.c") {
      server.Serve(target, OkResponse("bytes of " + row, "text/plain"));
      log.push_back(">> " + target);
    } else {
      log.push_back("-- " + folder + name);
      // Its link and its store line were made above; writing here would go through the link into
      // its target.
      if (name == "link.c") continue;
      WriteFileBytes(folder + name, "kept");
      store += name + "=1.7\n";
    }
  }
  ExpectTheLogOfTheRows(server, page, store, log);
  // The earlier row is taken last, so its 1.2 is what the file and the store end with.
  EXPECT_EQ(ReadFileBytes(folder + "dup.c"), "bytes of dup.c@1.2");
  EXPECT_NE(ReadFileBytes(folder + "Pelmor.ini").find("dup.c=1.2\n"), std::string::npos);
}

TEST_F(Walk, AnEndlessTreeRunsUntilStopped) {
  TScriptServer server;
  // Each listing links to one a/ below itself, so the walk goes one level deeper each time and
  // finds no end.
  server.ServeByDefault(OkResponse(DirRow("a")));
  FControl.Button1Click("http://127.0.0.1/loop/");
  // With five requests made, the stop falls in the middle of a running crawl.
  ASSERT_TRUE(server.WaitForRequests(5, 10s));
  FControl.Button1Click("");
  // Counted after the click, so the request then in progress may be in this number or come just
  // after it; hence the + 1 below.
  const auto atStop = server.Requests().size();
  ASSERT_TRUE(WaitForIdle(FControl));
  // Only the target in progress at the click may still have been requested.
  const auto targets = server.Targets();
  EXPECT_LE(targets.size(), atStop + 1);
  std::string expected = "/loop/";
  for (const auto& target : targets) {
    EXPECT_EQ(target, expected);
    expected += "a/";
  }
  // A stop by the user is not reported as a failure.
  EXPECT_TRUE(FWindow.Failures().empty());
}

// FFailure is the one failure the crawl must report; nullopt means that it must report none.
struct TRedirectCase {
  const char* FName;
  std::vector<std::pair<std::string, std::string>> FAnswers;  // target, response
  const char* FSource;
  std::vector<std::string> FRequested;
  std::optional<std::string> FFailure;
  std::vector<std::string> FLog = {};  // the log; when empty, a ">> " line per request
};

std::string Moved(const std::string& status, const std::string& location) {
  return HttpResponse(status, "moved\n", {"Location: " + location, "Connection: close"});
}

TEST_F(Walk, FollowsARedirectOfAListingOnlyOnTheSameHostAndAtMostFiveInARow) {
  const std::string page = OkResponse(ViewCvsFileRow("f.c", "1.1"));
  const std::string file = OkResponse("content", "text/plain");
  std::vector<std::pair<std::string, std::string>> chain;
  // /c0 leads to /c1 and so on. The redirects of /c0 to /c4 are the five that are followed; that
  // of /c5 would be the sixth, so the crawl fails with its status line and /c6 is not asked for.
  for (int i = 0; i < 7; ++i)
    chain.emplace_back("/c" + std::to_string(i), Moved("HTTP/1.1 302 Found", "/c" + std::to_string(i + 1)));
  chain.emplace_back("/c5/", page);
  // In "to a listing read already" c comes first and leads to a, which leads to /r/, read already,
  // so that path ends. b ends the same way, and a is not asked again at its own turn. In "out of
  // the source" the walk moves from /o/m/ to /n/: z and x lead outside it and get a "!! " line, y
  // leads to /n/w/ and is followed.
  const TRedirectCase cases[] = {
      {"path", {{"/a", Moved("HTTP/1.1 301 Moved", "/a/")}, {"/a/", page}, {"/a/f.c?rev=1.1", file}},
       "/a", {"/a", "/a/", "/a/f.c?rev=1.1"}, std::nullopt},
      {"full address", {{"/b", Moved("HTTP/1.0 302 Found", "http://127.0.0.1/b/")}, {"/b/", page}, {"/b/f.c?rev=1.1", file}},
       "/b", {"/b", "/b/", "/b/f.c?rev=1.1"}, std::nullopt},
      {"another host", {{"/d", Moved("HTTP/1.1 301 Moved", "http://elsewhere.example/d/")}},
       "/d", {"/d"}, "HTTP/1.1 301 Moved"},
      {"another scheme", {{"/e", Moved("HTTP/1.1 301 Moved", "https://127.0.0.1/e/")}},
       "/e", {"/e"}, "HTTP/1.1 301 Moved"},
      {"no location", {{"/g", HttpResponse("HTTP/1.1 301 Moved", "", {"Connection: close"})}},
       "/g", {"/g"}, "HTTP/1.1 301 Moved"},
      {"other code", {{"/h", Moved("HTTP/1.1 307 Temporary Redirect", "/h/")}},
       "/h", {"/h"}, "HTTP/1.1 307 Temporary Redirect"},
      {"file", {{"/m/a.c?rev=1.1", Moved("HTTP/1.1 301 Moved", "/m/a.c?view=co&rev=1.1")}},
       "/m/a.c?rev=1.1", {"/m/a.c?rev=1.1"}, "HTTP/1.1 301 Moved"},
      {"sixth in a row", chain, "/c0", {"/c0", "/c1", "/c2", "/c3", "/c4", "/c5"}, "HTTP/1.1 302 Found"},
      {"back to itself", {{"/l/", Moved("HTTP/1.1 302 Found", "/l/")}},
       "/l/", {"/l/", "/l/", "/l/", "/l/", "/l/", "/l/"}, "HTTP/1.1 302 Found"},
      // Sub-listings that lead to listings read already in this crawl: none is read again.
      {"to a listing read already",
       {{"/r/", OkResponse(DirRow("a") + DirRow("b") + DirRow("c"))}, {"/r/a/", Moved("HTTP/1.1 302 Found", "/r/")},
        {"/r/b/", Moved("HTTP/1.1 301 Moved", "http://127.0.0.1/r/")}, {"/r/c/", Moved("HTTP/1.1 302 Found", "/r/a/")}},
       "/r/", {"/r/", "/r/c/", "/r/a/", "/r/b/"}, std::nullopt},
      // The source's own redirect may leave its folder; after it, the walk stays in /n/.
      {"out of the source",
       {{"/o/m/", Moved("HTTP/1.1 301 Moved", "/n/")}, {"/n/", OkResponse(DirRow("x") + DirRow("y") + DirRow("z"))},
        {"/n/x/", Moved("HTTP/1.1 302 Found", "/")}, {"/n/y/", Moved("HTTP/1.1 302 Found", "/n/w/")},
        {"/n/w/", OkResponse("")}, {"/n/z/", Moved("HTTP/1.1 301 Moved", "/nz/")}, {"/", OkResponse(DirRow("n"))}},
       "/o/m/", {"/o/m/", "/n/", "/n/z/", "/n/y/", "/n/w/", "/n/x/"}, std::nullopt,
       {">> /o/m/", ">> /n/", ">> /n/z/", "!! /n/z/ - redirected to /nz/, outside /n/", ">> /n/y/", ">> /n/w/",
        ">> /n/x/", "!! /n/x/ - redirected to /, outside /n/"}},
  };
  // With several connections the same requests are made and the same lines logged, in any order.
  for (const int connections : {1, 4}) {
    // The second round makes the same requests only because the mirror is emptied after each case:
    // an f.c kept at 1.1 would be current and not asked for.
    FControl.SetConnections(connections);
    // With one connection the lines are left as they are, so the exact order is still checked
    // there.
    const auto inOrder = [&](std::vector<std::string> lines) {
      if (connections > 1) std::sort(lines.begin(), lines.end());
      return lines;
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.FName) + ", " + std::to_string(connections) + " connections");
      TScriptServer server;
      for (const auto& [target, response] : c.FAnswers) server.Serve(target, response);
      // Window and control live through all cases of both rounds, so the log and the failures are
      // compared from these counts on.
      const auto before = FWindow.Log().size();
      const auto failures = FWindow.Failures().size();
      FControl.Button1Click(std::string("http://127.0.0.1") + c.FSource);
      ASSERT_TRUE(WaitForIdle(FControl));
      EXPECT_EQ(inOrder(server.Targets()), inOrder(c.FRequested));
      const auto log = FWindow.Log();
      std::vector<std::string> expected = c.FLog;
      if (expected.empty())
        for (const auto& target : c.FRequested) expected.push_back(">> " + target);
      EXPECT_EQ(inOrder({log.begin() + static_cast<long>(before), log.end()}), inOrder(expected));
      const auto all = FWindow.Failures();
      const std::vector<std::string> failed(all.begin() + static_cast<long>(failures), all.end());
      EXPECT_EQ(failed, c.FFailure ? std::vector<std::string>{*c.FFailure} : std::vector<std::string>{});
      // Each case, each time, starts from an empty mirror.
      for (const auto& entry : std::filesystem::directory_iterator(FMirror.Path())) std::filesystem::remove_all(entry);
    }
  }
}

}  // namespace
