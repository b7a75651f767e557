// File targets against the scripted server: what lands in the mirror and in the stores,
// also when the transfer is cut or the server names something it must not.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <sys/stat.h>

#include <map>
#include <set>

#include "crawl/crawl_control.h"
#include "mirror/download.h"
#include "platform/crawl_error.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The link must already carry a query, because the row continues it with "&content-type=...".
// FileRow("a.c", "a.c?rev=1.4") therefore links to
// "a.c?rev=1.4&content-type=text/vnd.viewcvs-markup", while the tests serve plain
// "/m/a.c?rev=1.4": the crawler is expected to drop what follows the "&".
std::string FileRow(const std::string& name, const std::string& link) {
  return "<td><a name=\"" + name + "\"\n\nhref=\"" + name + "\">\n<a href=\"" + link +
         "&content-type=text/vnd.viewcvs-markup\">\n";
}

// The seed is fixed, so a given size yields the same bytes in every run and a mismatch can be
// reproduced.
std::string BinaryBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  // The unsigned state wraps modulo 2^32 by definition. Bits 16 to 23 are taken because the lowest
  // bits of such a generator repeat after very few steps.
  for (auto& b : bytes) b = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  return bytes;
}

class Download : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    // The server is made here and not in its member declaration, so that the network check runs
    // before it.
    FServer = std::make_unique<TScriptServer>();
  }

  // The URL names no port, so the crawl goes to port 80. The same control and window serve every
  // crawl of a test, so log entries, failures and server targets add up from one call to the next.
  // A failed assertion here leaves this helper but not the test that called it.
  void Crawl(const std::string& path) {
    FControl.Button1Click("http://127.0.0.1" + path);
    ASSERT_TRUE(WaitForIdle(FControl));
  }
  // Serves `target` with `body`, its answer stopping after ten bytes until EndStall().
  void ServeHeld(const std::string& target, const std::string& body) {
    TScriptedReply held{HttpResponse("HTTP/1.1 200 OK", body, {"Connection: close"})};
    // Ten bytes are "HTTP/1.1 2", so the pause falls inside the status line, before the crawler
    // can know the outcome or see any of the body. Tests change the mirror during that pause.
    held.FStallAfter = 10;
    held.FResumeAfterStall = true;
    FServer->Serve(target, held);
  }
  // Plain concatenation: the path must start with a slash, and a trailing one is kept, so
  // Local("/m/") + name also works.
  std::string Local(const std::string& path) const { return FMirror.Path() + path; }
  std::string Store(const std::string& dir) const { return ReadFileBytes(Local(dir) + "/Pelmor.ini"); }
  // Names in a mirrored folder, so a test sees any temporary file left behind.
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Local(dir))) names.push_back(e.path().filename().string());
    // Directory order is unspecified, hence the sort. It goes by byte value, so capitals come
    // first: "Pelmor.ini" stands before "a.c".
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<TScriptServer> FServer;
  TTempDir FMirror;
  TRecordingWindow FWindow;
  // Declared last, so it is built after the window and the folder it is given and destroyed before
  // them.
  TCrawlControl FControl{FWindow, FMirror.Path()};
};

TEST_F(Download, WritesEachBodyByteForByteAndRecordsItsRevision) {
  const std::string big = BinaryBytes(300'000);
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.4") + FileRow("e", "e?rev=1.1") +
                                   FileRow("bin", "bin?rev=1.1.1.1")));
  FServer->Serve("/m/a.c?rev=1.4", OkResponse("int x;\n", "text/x-csrc"));
  // An empty body is still a complete answer: it must produce a file of zero bytes and a store
  // line.
  FServer->Serve("/m/e?rev=1.1", OkResponse(""));
  FServer->Serve("/m/bin?rev=1.1.1.1",
                 HttpResponse("HTTP/1.1 200 OK", big, {"Content-Length: 300000", "Connection: close"}));
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(ReadFileBytes(Local("/m/a.c")), "int x;\n");
  EXPECT_EQ(ReadFileBytes(Local("/m/e")), "");
  EXPECT_EQ(ReadFileBytes(Local("/m/bin")), big);
  // Rows are worked from the bottom of the listing upwards, and new store lines are added in that
  // order, so bin, listed last, comes first.
  EXPECT_EQ(Store("/m"), "[rev]\nbin=1.1.1.1\ne=1.1\na.c=1.4\n");
  EXPECT_EQ(Names("/m"), (std::vector<std::string>{"Pelmor.ini", "a.c", "bin", "e"}));
}

TEST_F(Download, ASecondCrawlFetchesOnlyWhatChanged) {
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.1") + FileRow("b.c", "b.c?rev=1.1")));
  FServer->Serve("/m/a.c?rev=1.1", OkResponse("a1"));
  FServer->Serve("/m/b.c?rev=1.1", OkResponse("b1"));
  FServer->Serve("/m/b.c?rev=1.2", OkResponse("b2"));
  Crawl("/m/");
  Crawl("/m/");
  // Just b.c moves to a new revision. The unchanged a.c row is what shows that files are judged
  // one by one and not by whether the listing changed.
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.1") + FileRow("b.c", "b.c?rev=1.2")));
  Crawl("/m/");
  EXPECT_EQ(FServer->Targets(), (std::vector<std::string>{"/m/", "/m/b.c?rev=1.1", "/m/a.c?rev=1.1", "/m/",
                                                          "/m/", "/m/b.c?rev=1.2"}));
  const auto log = FWindow.Log();
  // The first three entries are the first crawl's requests: the listing, b.c and a.c. What follows
  // is the second crawl, with both files skipped, and the third, with b.c fetched and a.c skipped.
  EXPECT_EQ(std::vector<std::string>(log.begin() + 3, log.end()),
            (std::vector<std::string>{">> /m/", "-- " + Local("/m/b.c"), "-- " + Local("/m/a.c"), ">> /m/",
                                      ">> /m/b.c?rev=1.2", "-- " + Local("/m/a.c")}));
  EXPECT_EQ(ReadFileBytes(Local("/m/b.c")), "b2");
}

TEST_F(Download, ACutTransferLeavesTheOldFileAndRevision) {
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  const std::string body = BinaryBytes(5000);
  TScriptedReply closedEarly{head + "Content-Length: 5000\r\n\r\n" + body};
  // The count includes the head. The length line and the blank line take 24 bytes after `head`, so
  // 2476 of the 5000 promised body bytes arrive.
  closedEarly.FCloseAfter = head.size() + 2500;
  // Without a Content-Length the end of the connection is the end of the body, so an ordinary
  // close would look like a complete file. The reset is what reveals the cut here.
  TScriptedReply reset{head + "\r\n" + body};
  reset.FCloseAfter = head.size() + 2500;
  reset.FReset = true;
  const std::pair<TScriptedReply, std::string> cases[] = {
      {closedEarly, "transfert incomplet"},
      {reset, "erreur de lecture(WINSOCK #10054)"},
  };
  FServer->Serve("/m/a.c?rev=1.1", OkResponse("the good copy"));
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.1")));
  Crawl("/m/");
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.2")));
  // A failed download leaves revision 1.1 in the store, so the second case finds 1.2 missing again
  // and really repeats the transfer.
  for (const auto& [reply, message] : cases) {
    FServer->Serve("/m/a.c?rev=1.2", reply);
    Crawl("/m/");
    ASSERT_FALSE(FWindow.Failures().empty());
    // Failures of earlier cases stay in the window, so the newest one is compared.
    EXPECT_EQ(FWindow.Failures().back(), message);
    EXPECT_EQ(ReadFileBytes(Local("/m/a.c")), "the good copy");
    EXPECT_EQ(Store("/m"), "[rev]\na.c=1.1\n");
    EXPECT_EQ(Names("/m"), (std::vector<std::string>{"Pelmor.ini", "a.c"}));
  }
}

TEST_F(Download, AFolderRemovedDuringACrawlIsMadeAgainForItsNextFile) {
  // b.c is fetched first and makes the folder; a.c's head stops halfway until the folder has
  // been removed, so its body has no folder to go to.
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.1") + FileRow("b.c", "b.c?rev=1.2")));
  FServer->Serve("/m/b.c?rev=1.2", OkResponse("b"));
  ServeHeld("/m/a.c?rev=1.1", "a");
  FControl.Button1Click("http://127.0.0.1/m/");
  // The three requests are the listing, b.c and a.c. Once the third has arrived, a.c is known to
  // be waiting in its stalled head.
  ASSERT_TRUE(FServer->WaitForRequests(3, 5s));
  // b.c's store line may be written meanwhile, from another thread: remove until it is gone.
  std::error_code error;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The comma runs the removal first and then evaluates the loop condition. Removal errors go to
  // `error` and do not throw, since a file written meanwhile can make one pass fail; the deadline
  // keeps the loop from running for ever.
  while (fs::remove_all(Local("/m"), error), fs::exists(Local("/m")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(fs::exists(Local("/m")));
  // The answer is released after the folder is known to be gone, otherwise a.c could still be
  // written into the old one.
  FServer->EndStall();
  ASSERT_TRUE(WaitForIdle(FControl));
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(ReadFileBytes(Local("/m/a.c")), "a");
  // b.c's line went with the removed folder and must not come back, since its file is gone too.
  EXPECT_EQ(Store("/m"), "[rev]\na.c=1.1\n");
}

// A folder made at a file's name after the crawl found its folder (by another program) fails
// that file as a folder found there at the start would have: the file cannot be created, and
// the folder is left as it is.
TEST_F(Download, AFolderMadeAtTheNameMeanwhileCannotBeCreatedAsTheFile) {
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.1")));
  ServeHeld("/m/a.c?rev=1.1", "new bytes");
  FControl.Button1Click("http://127.0.0.1/m/");
  // The listing and a.c have been requested, so the crawl has already passed its check of the name
  // when the folder appears.
  ASSERT_TRUE(FServer->WaitForRequests(2, 5s));
  WriteFileBytes(Local("/m/a.c/mine.txt"), "mine");
  FServer->EndStall();
  ASSERT_TRUE(WaitForIdle(FControl));
  // The literal is split after \xE9 because the "e" that follows is a hexadecimal digit and would
  // be read as part of the escape.
  const std::string message = std::string("impossible de cr\xE9" "er le fichier ") + Local("/m/a.c");
  ASSERT_EQ(FWindow.Failures().size(), 1u);
  // A match at position 0 tests the beginning alone, so whatever the message adds after the path
  // is not fixed here.
  EXPECT_EQ(FWindow.Failures()[0].rfind(message, 0), 0u) << FWindow.Failures()[0];
  EXPECT_EQ(Names("/m"), std::vector<std::string>{"a.c"});
  EXPECT_EQ(Names("/m/a.c"), std::vector<std::string>{"mine.txt"});
}

// A name that this file system cannot hold fails that one file: with keep-going the rest is
// mirrored, and the explanation names the cause in both cases.
TEST_F(Download, ANameTheDiskCannotHoldFailsOnlyItsFile) {
  std::string deep, latin1, utf8;
  for (int i = 0; i < 17; ++i) deep += std::string(250, 'd') + "/";
  // 200 bytes in Windows-1252 are 400 in UTF-8.
  for (int i = 0; i < 200; ++i) latin1 += "%E9", utf8 += "\xC3\xA9";
  const struct {
    const char* FName;
    std::string FFolder;  // each case in a listing of its own
    std::string FRows;    // besides z.c and b.c, fetched around it
    std::string FFile;    // the path of the file that cannot be written, below the folder
    std::string FLocal;   // where it would go, below the folder
    const char* FHint;
  } cases[] = {
      // Taken last found first: the file a is written before the folder a/ is walked.
      {"a file and a folder of one name", "/m1/", "<td><a name=\"a\" href=\"a/\">\n" + FileRow("a", "a?rev=1.1"),
       "a/x.c", "a/x.c", "a file and a folder of the same name"},
      {"a name over 255 bytes", "/m2/", FileRow(latin1, latin1 + "?rev=1.1"), latin1, utf8,
       "too long for the file system"},
      {"a path over 4,096 bytes", "/m3/", FileRow(deep + "f.c", deep + "f.c?rev=1.1"), deep + "f.c", deep + "f.c",
       "too long for the file system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    const std::string target = c.FFolder + c.FFile + "?rev=1.1";
    FServer->Serve(c.FFolder, OkResponse(FileRow("z.c", "z.c?rev=1.1") + c.FRows + FileRow("b.c", "b.c?rev=1.1")));
    FServer->Serve(c.FFolder + "a/", OkResponse(FileRow("x.c", "x.c?rev=1.1")));
    for (const std::string& file : {c.FFolder + "z.c?rev=1.1", c.FFolder + "b.c?rev=1.1", c.FFolder + "a?rev=1.1", target})
      FServer->Serve(file, OkResponse("bytes of " + file));
    const std::string failure = std::string("impossible de cr\xE9" "er le fichier ") + Local(c.FFolder + c.FLocal);

    ASSERT_TRUE(FControl.SetKeepGoing(true));
    const auto before = FWindow.Log().size();
    const auto failures = FWindow.Failures().size();
    Crawl(c.FFolder);
    EXPECT_EQ(FWindow.Failures().size(), failures);
    for (const char* name : {"z.c", "b.c"})
      EXPECT_EQ(ReadFileBytes(Local(c.FFolder + name)), "bytes of " + c.FFolder + name + "?rev=1.1");
    const auto log = FWindow.Log();
    const auto line = std::find(log.begin() + static_cast<long>(before), log.end(), "!! " + target + " - " + failure);
    ASSERT_NE(line, log.end()) << testing::PrintToString(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()));
    ASSERT_NE(line + 1, log.end());
    EXPECT_NE(line[1].find(c.FHint), std::string::npos) << line[1];

    ASSERT_TRUE(FControl.SetKeepGoing(false));
    Crawl(c.FFolder);
    ASSERT_EQ(FWindow.Failures().size(), failures + 1);
    EXPECT_EQ(FWindow.Failures().back(), failure);
    EXPECT_NE(FWindow.Hints().back().find(c.FHint), std::string::npos) << FWindow.Hints().back();
  }
}

TEST_F(Download, RefusesTargetsThatWouldLeaveTheMirrorOrHitAStoreAndMirrorsTheRest) {
  // The links cover the store's name in other letter cases and as a folder on the way, escaped
  // parent folders, an escaped backslash, colon and zero byte, and names starting with an escaped
  // colon. The escapes matter: the refusal has to look at the decoded path.
  const std::string links[] = {"Pelmor.ini?rev=1.1", "pelmor.INI?rev=1.1", "%2E%2E/%2E%2E/x?rev=1",
                               "..%5Cx?rev=1", "a%3Ab?rev=1", "%3Apelmor-part.x?rev=1", "x%00y?rev=1",
                               "Pelmor.ini/x.c?rev=1", "sub/PELMOR.INI/x.c?rev=1", "%3Apelmor-ini.x/y?rev=1"};
  std::string page = FileRow("ok.c", "ok.c?rev=1.1");
  for (const auto& link : links) page += FileRow(link.substr(0, link.find('?')), link);
  FServer->Serve("/m/", OkResponse(page));
  FServer->Serve("/m/ok.c?rev=1.1", OkResponse("ok"));
  // Any refused target that was requested after all would get this store-like text, so it would
  // show both in the target list and on disk.
  FServer->ServeByDefault({OkResponse("[rev]\nevil=1\n")});
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(FServer->Targets(), (std::vector<std::string>{"/m/", "/m/ok.c?rev=1.1"}));
  const auto log = FWindow.Log();
  ASSERT_EQ(log.size(), 2 + std::size(links));
  // There are ten links, so the log has twelve entries: the listing at 0, the refusals at 1 to 10
  // and ok.c at 11. Link 0 is found at 10 and link 9 at 1, because rows are worked from the
  // bottom. Refusals are logged as the page wrote them, escapes included.
  for (std::size_t i = 0; i < std::size(links); ++i) EXPECT_EQ(log[std::size(links) - i], "!! /m/" + links[i]);
  EXPECT_EQ(Names("/m"), (std::vector<std::string>{"Pelmor.ini", "ok.c"}));
  EXPECT_EQ(Store("/m"), "[rev]\nok.c=1.1\n");
}

TEST_F(Download, ALineEndInARevisionAddsNoLineToTheStore) {
  // The row is written out by hand to put a bare carriage return inside the revision. The "&x" is
  // cut off as usual, which leaves "1.1\rb.c=9" as the revision.
  FServer->Serve("/m/", OkResponse("<a name=\"a.c\"\nhref=\"a.c?rev=1.1\rb.c=9&x\"\n"));
  FServer->Serve("/m/a.c?rev=1.1\rb.c=9", OkResponse("a"));
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(ReadFileBytes(Local("/m/a.c")), "a");
  // The file is kept, but its revision is not stored even in part: no store is made at all.
  EXPECT_FALSE(fs::exists(Local("/m/Pelmor.ini")));
}

TEST_F(Download, PathDecodingComesBeforeTheSkipTest) {
  // The bad escape ends the crawl before its target, or any later one, is asked for.
  FServer->Serve("/m/", OkResponse("<a name=\"ok\" href=\"ok?x\">\n<a name=\"bad\" href=\"b%zz?x\">\n"));
  // The bad row is last in the page and so is reached first, which is why the valid "ok" row is
  // not requested either.
  Crawl("/m/");
  ASSERT_EQ(FWindow.Failures().size(), 1u);
  EXPECT_EQ(FWindow.Failures()[0], "conversion impossible : %zz");
  EXPECT_EQ(FServer->Targets(), std::vector<std::string>{"/m/"});
}

// The first crawl fetches every file; then the mirror is touched by hand, as `touch` says,
// and the second crawl must fetch exactly the files that are no longer there as listed.
TEST_F(Download, AFileIsCurrentOnlyWhenItsRevisionIsStoredAndTheFileIsThere) {
  struct TCase {
    const char* FName;
    const char* FTarget;  // below /m/
    bool FRemoved;        // deleted by hand between the crawls
  };
  const TCase cases[] = {
      {"kept.c", "kept.c?rev=1.1", false},
      {"gone.c", "gone.c?rev=1.1", true},
      {"norev.c", "norev.c?view=markup", false},
      {"empty.c", "empty.c?rev=", false},
      {"emptygone.c", "emptygone.c?rev=", true},
  };
  std::string page;
  for (const auto& c : cases) {
    const std::string target = c.FTarget;
    // A target without a revision gets a plain row, because FileRow would add its content type to
    // the link.
    page += target.find("?rev=") == std::string::npos
                ? "<a name=\"" + std::string(c.FName) + "\" href=\"" + target + "\">\n"
                : FileRow(c.FName, target);
    FServer->Serve("/m/" + target, OkResponse(std::string("body of ") + c.FName));
  }
  FServer->Serve("/m/", OkResponse(page));
  Crawl("/m/");
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFileBytes(Local("/m/") + c.FName), std::string("body of ") + c.FName) << c.FName;
    // The file goes but its store line stays, so the line alone must not make the file current.
    if (c.FRemoved) fs::remove(Local("/m/") + c.FName);
  }
  const auto before = FServer->Targets().size();
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  const auto targets = FServer->Targets();
  // Targets of the first crawl are cut off by the count taken before the second.
  const std::set<std::string> fetched(targets.begin() + static_cast<std::ptrdiff_t>(before), targets.end());
  const auto log = FWindow.Log();
  for (const auto& c : cases) {
    const std::string local = Local("/m/") + c.FName;
    EXPECT_EQ(fetched.count("/m/" + std::string(c.FTarget)), c.FRemoved ? 1u : 0u) << c.FName;
    // The log covers both crawls, but in the first one no file was there to be skipped, so the
    // single entry belongs to the second.
    EXPECT_EQ(std::count(log.begin(), log.end(), "-- " + local), c.FRemoved ? 0 : 1) << c.FName;
    EXPECT_EQ(ReadFileBytes(local), std::string("body of ") + c.FName) << c.FName;
  }
  // A missing revision and an empty one are both stored as an empty value, and that line is enough
  // for the file to be current. The files fetched again keep their places.
  EXPECT_EQ(Store("/m"), "[rev]\nemptygone.c=\nempty.c=\nnorev.c=\ngone.c=1.1\nkept.c=1.1\n");
}

TEST_F(Download, AFolderWhereTheFileWouldGoIsRefusedAndLeftAsItIs) {
  // Two links have a query behind a path ending in a slash, so the file would take a folder's
  // name; the other two meet a folder already present at f.c.
  const std::string links[] = {"d/?view=x", "d/?rev=1.1", "f.c?rev=1.1", "f.c?view=x"};
  std::string page;
  for (const auto& link : links) page += "<a name=\"x\" href=\"" + link + "\">\n";
  FServer->Serve("/m/", OkResponse(page));
  FServer->ServeByDefault({OkResponse("what the server says")});
  WriteFileBytes(Local("/m/f.c/mine.txt"), "mine");
  WriteFileBytes(Local("/m/f.c/Pelmor.ini"), "[rev]\nmine.txt=1.1\n");
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(FServer->Targets(), std::vector<std::string>{"/m/"});
  const auto log = FWindow.Log();
  ASSERT_EQ(log.size(), 1 + std::size(links));
  for (std::size_t i = 0; i < std::size(links); ++i) EXPECT_EQ(log[std::size(links) - i], "!! /m/" + links[i]);
  // The refused d/ links must not create a folder named d.
  EXPECT_EQ(Names("/m"), std::vector<std::string>{"f.c"});
  EXPECT_EQ(Names("/m/f.c"), (std::vector<std::string>{"Pelmor.ini", "mine.txt"}));
  EXPECT_EQ(ReadFileBytes(Local("/m/f.c/mine.txt")), "mine");
  EXPECT_EQ(Store("/m/f.c"), "[rev]\nmine.txt=1.1\n");
}

TEST_F(Download, NamesDifferingInLetterCaseAreTwoFiles) {
  FServer->Serve("/m/", OkResponse(FileRow("README", "README?rev=1.1") + FileRow("readme", "readme?rev=1.1") +
                                   FileRow("Makefile", "Makefile?rev=1.2") + FileRow("makefile", "makefile?rev=1.3")));
  // Every name is served at every revision, so a request with the wrong revision is answered and
  // shows up in the store comparison. The two makefiles have different revisions, so one key
  // shared by both would be noticed.
  for (const char* name : {"README", "readme", "Makefile", "makefile"}) {
    FServer->Serve("/m/" + std::string(name) + "?rev=1.1", OkResponse(name));
    FServer->Serve("/m/" + std::string(name) + "?rev=1.2", OkResponse(name));
    FServer->Serve("/m/" + std::string(name) + "?rev=1.3", OkResponse(name));
  }
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(FServer->Targets().size(), 5u);
  EXPECT_EQ(FWindow.Log().size(), 5u);  // requests only: nothing was current before it existed
  EXPECT_EQ(Names("/m"), (std::vector<std::string>{"Makefile", "Pelmor.ini", "README", "makefile", "readme"}));
  for (const char* name : {"README", "readme", "Makefile", "makefile"}) EXPECT_EQ(ReadFileBytes(Local("/m/") + name), name);
  EXPECT_EQ(Store("/m"), "[rev]\nmakefile=1.3\nMakefile=1.2\nreadme=1.1\nREADME=1.1\n");
  Crawl("/m/");
  // The second crawl adds the listing and nothing else, so both spellings were found current.
  EXPECT_EQ(FServer->Targets().size(), 6u);
}

TEST_F(Download, NamesAreWrittenAsUtf8AndKeptInTheStoreAsDecoded) {
  struct TCase {
    const char* FLink;  // as the listing writes it
    const char* FDisk;  // the path a user finds on disk, below /m/
    const char* FKey;   // the key in the store of its folder: the decoded bytes
  };
  // A lone E9 is not valid UTF-8, so it is read as a Windows-1252 character and becomes C3 A9. C3
  // AF is valid already and stays. Byte 80 is the euro sign, E2 82 AC, and 81, which has no
  // character in that table, becomes C2 81.
  const TCase cases[] = {
      {"caf%E9.txt", "caf\xC3\xA9.txt", "caf\xE9.txt"},
      {"na%C3%AFve.txt", "na\xC3\xAFve.txt", "na\xC3\xAFve.txt"},
      {"%80%81.txt", "\xE2\x82\xAC\xC2\x81.txt", "\x80\x81.txt"},
      {"my%20file.txt", "my file.txt", "my file.txt"},
      {"d%E9p%F4t/x.c", "d\xC3\xA9p\xC3\xB4t/x.c", "x.c"},
  };
  std::string page;
  std::map<std::string, std::string> stores;  // folder on disk -> its store
  for (const auto& c : cases) {
    page += FileRow(c.FLink, c.FLink + std::string("?rev=1.1"));
    FServer->Serve("/m/" + std::string(c.FLink) + "?rev=1.1", OkResponse(c.FLink));
    const std::string folder = fs::path("/m/" + std::string(c.FDisk)).parent_path().string();
    // A folder's first file creates the text with its header. Position 6 is just behind "[rev]\n",
    // so later rows end up in front, matching the order of fetching.
    stores.try_emplace(folder, "[rev]\n").first->second.insert(6, c.FKey + std::string("=1.1\n"));
  }
  FServer->Serve("/m/", OkResponse(page));
  Crawl("/m/");
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  // Seven targets: the listing, the five files, and the listing again.
  EXPECT_EQ(FServer->Targets().size(), 1 + std::size(cases) + 1);
  for (const auto& [folder, store] : stores) EXPECT_EQ(Store(folder), store) << folder;
  const auto log = FWindow.Log();
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFileBytes(Local("/m/") + c.FDisk), c.FLink) << c.FLink;
    EXPECT_EQ(std::count(log.begin(), log.end(), "-- " + Local("/m/") + c.FDisk), 1) << c.FLink;
  }
  EXPECT_EQ(Names("/m").size(), std::size(cases) + 1);  // four files, a folder, the store
}

// caf%E9.txt (Windows-1252) and caf%C3%A9.txt (UTF-8) are one file on disk: the first name
// in the crawl has it, the other is refused each time, and a mirror made before, which
// recorded both over one body, has the file fetched once more.
TEST_F(Download, TwoListedNamesOfOneFileOnDiskAreToldApart) {
  const std::string latin1 = "caf%E9.txt?rev=1.1", utf8 = "caf%C3%A9.txt?rev=1.2";
  const struct {
    const char* FName;
    std::string FFolder;
    std::string FStoreBefore;  // with the file holding the bytes of the Windows-1252 name
  } cases[] = {
      {"a new mirror", "/m", ""},
      {"a mirror made before", "/n", "[rev]\ncaf\xE9.txt=1.1\ncaf\xC3\xA9.txt=1.2\n"},
  };
  // With several connections the same name has the file.
  for (const int connections : {1, 4}) {
    FControl.SetConnections(connections);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.FName) + ", " + std::to_string(connections) + " connections");
      const std::string folder = c.FFolder + std::to_string(connections) + "/";
      if (!c.FStoreBefore.empty()) {
        WriteFileBytes(Local(folder + "caf\xC3\xA9.txt"), "bytes of " + latin1);
        WriteFileBytes(Local(folder + "Pelmor.ini"), c.FStoreBefore);
      }
      // Taken last found first: the UTF-8 name comes first.
      FServer->Serve(folder, OkResponse(FileRow("caf%E9.txt", latin1) + FileRow("caf%C3%A9.txt", utf8)));
      for (const std::string& link : {latin1, utf8}) FServer->Serve(folder + link, OkResponse("bytes of " + link));
      const auto before = FWindow.Log().size();
      for (int crawl = 0; crawl < 3; ++crawl) Crawl(folder);
      EXPECT_TRUE(FWindow.Failures().empty());
      const auto targets = FServer->Targets();
      // Fetched once in three crawls, the other name never.
      EXPECT_EQ(std::count(targets.begin(), targets.end(), folder + utf8), 1);
      EXPECT_EQ(std::count(targets.begin(), targets.end(), folder + latin1), 0);
      EXPECT_EQ(ReadFileBytes(Local(folder + "caf\xC3\xA9.txt")), "bytes of " + utf8);
      const std::string refused = "!! " + folder + latin1 + " - the same file on disk as " + folder + utf8;
      const auto all = FWindow.Log();
      const std::vector<std::string> log(all.begin() + static_cast<long>(before), all.end());
      EXPECT_EQ(std::count(log.begin(), log.end(), refused), 3);
      EXPECT_EQ(std::count(log.begin(), log.end(), "-- " + Local(folder + "caf\xC3\xA9.txt")), 2);
      // The Windows-1252 name names no revision any more.
      EXPECT_EQ(Store(folder).find("caf\xE9.txt=1"), std::string::npos) << Store(folder);
      EXPECT_NE(Store(folder).find("caf\xC3\xA9.txt=1.2\n"), std::string::npos) << Store(folder);
    }
  }
}

TEST_F(Download, FilesAndStoresTakeTheModeTheUmaskGives) {
  struct TCase {
    mode_t FUmask;
    mode_t FMode;
  };
  // The expected modes are 0666 without the umask's bits: 0666 less 027 leaves 0640.
  const TCase cases[] = {{022, 0644}, {027, 0640}, {002, 0664}};
  const auto modeOf = [](const std::string& path) { return fs::status(path).permissions(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FUmask);
    const fs::perms want = static_cast<fs::perms>(c.FMode);
    // Without this the next round would find its files current and create nothing under the new
    // umask.
    fs::remove_all(Local("/m"));
    // The umask belongs to the whole process, so it also holds for any thread that writes the
    // files.
    const mode_t old = umask(c.FUmask);
    // A new file and a new store; then a file replaced and a store rewritten.
    FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.1") + FileRow("b.c", "b.c?rev=1.1")));
    FServer->Serve("/m/a.c?rev=1.1", OkResponse("a1"));
    FServer->Serve("/m/b.c?rev=1.1", OkResponse("b1"));
    Crawl("/m/");
    // Read before the second crawl, which replaces b.c and rewrites the store.
    const fs::perms fresh[] = {modeOf(Local("/m/a.c")), modeOf(Local("/m/Pelmor.ini"))};
    FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.1") + FileRow("b.c", "b.c?rev=1.2")));
    FServer->Serve("/m/b.c?rev=1.2", OkResponse("b2"));
    Crawl("/m/");
    // Restored before the assertions below, since a failing ASSERT leaves the test at once and
    // would pass the changed umask on to later tests.
    umask(old);
    EXPECT_TRUE(FWindow.Failures().empty());
    ASSERT_EQ(ReadFileBytes(Local("/m/b.c")), "b2");
    ASSERT_EQ(Store("/m"), "[rev]\nb.c=1.2\na.c=1.1\n");
    EXPECT_EQ(fresh[0], want);
    EXPECT_EQ(fresh[1], want);
    EXPECT_EQ(modeOf(Local("/m/b.c")), want);
    EXPECT_EQ(modeOf(Local("/m/Pelmor.ini")), want);
  }
}

// A body source of its own, as a decoding one is: each piece in the one buffer it reuses,
// then the body's end or the transfer's failure.
class TPiecesSource final : public IBodySource {
public:
  TPiecesSource(std::vector<std::string> pieces, bool fails) : FPieces(std::move(pieces)), FFails(fails) {}
  std::string_view NextBytes() override {
    if (FNext == FPieces.size()) {
      if (FFails) Fail("transfert incomplet");
      return {};
    }
    FBuffer = FPieces[FNext++];
    return FBuffer;
  }

private:
  std::vector<std::string> FPieces;
  bool FFails;
  std::size_t FNext = 0;
  std::string FBuffer;
};

// Whatever gives the body, the file gets every byte in order and the count every byte kept;
// a source that fails leaves the old file, its revision and the count as they were.
TEST(DownloadFile, WritesWhatItsSourceGivesAndKeepsTheOldFileWhenTheSourceFails) {
  struct TCase {
    std::vector<std::string> FPieces;
    bool FFails;
    std::string FFile;   // what the name holds afterwards
    std::string FStore;
    std::uint64_t FCounted;
  };
  const std::string big(70'000, 'c');  // more than the writer collects before a write
  const TCase cases[] = {
      {{"xyz", big}, true, "the good copy", "[rev]\na.c=1.1\n", 0},
      {{"ab", big, "d"}, false, "ab" + big + "d", "[rev]\na.c=\n", 2 + big.size() + 1},
  };
  TTempDir mirror;
  const TFileEntry file = *PrepareFileEntry(mirror.Path(), "/m/a.c", "1.2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FPieces.size());
    TRevisionStores stores;
    TPreparedFolders folders;
    fs::create_directories(file.Folder());
    WriteFileBytes(file.FLocalFile, "the good copy");
    WriteFileBytes(file.StoreFile(), "[rev]\na.c=1.1\n");
    // Other downloads of the crawl have counted bytes of their own.
    std::atomic<std::uint64_t> counted = 5;
    TPiecesSource body(c.FPieces, c.FFails);
    std::optional<std::string> failure;
    try {
      DownloadFile(body, file, folders, stores, counted);
    } catch (const ECrawlError& e) {
      failure = e.Message();
    }
    EXPECT_EQ(failure, c.FFails ? std::optional<std::string>("transfert incomplet") : std::nullopt);
    EXPECT_EQ(ReadFileBytes(file.FLocalFile), c.FFile);
    EXPECT_EQ(ReadFileBytes(file.StoreFile()), c.FStore);
    EXPECT_EQ(counted.load(), 5 + c.FCounted);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file.Folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pelmor.ini", "a.c"}));
  }
}

}  // namespace
