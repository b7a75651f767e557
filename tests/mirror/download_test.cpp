// File targets against the scripted server: what lands in the mirror and in the stores,
// also when the transfer is cut or the server names something it must not.
#include <gtest/gtest.h>

#include "crawl/crawl_control.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FileRow(const std::string& name, const std::string& link) {
  return "<td><a name=\"" + name + "\"\n\nhref=\"" + name + "\">\n<a href=\"" + link +
         "&content-type=text/vnd.viewcvs-markup\">\n";
}

std::string BinaryBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  for (auto& b : bytes) b = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  return bytes;
}

class Download : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    FServer = std::make_unique<TScriptServer>();
  }

  void Crawl(const std::string& path) {
    FControl.Button1Click("http://127.0.0.1" + path);
    ASSERT_TRUE(WaitForIdle(FControl));
  }
  std::string Local(const std::string& path) const { return FMirror.Path() + path; }
  std::string Store(const std::string& dir) const { return ReadFileBytes(Local(dir) + "/Pelmor.ini"); }
  // Names in a mirrored folder, so a test sees any temporary file left behind.
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Local(dir))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<TScriptServer> FServer;
  TTempDir FMirror;
  TRecordingWindow FWindow;
  TCrawlControl FControl{FWindow, FMirror.Path()};
};

TEST_F(Download, WritesEachBodyByteForByteAndRecordsItsRevision) {
  const std::string big = BinaryBytes(300'000);
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.4") + FileRow("e", "e?rev=1.1") +
                                   FileRow("bin", "bin?rev=1.1.1.1")));
  FServer->Serve("/m/a.c?rev=1.4", OkResponse("int x;\n", "text/x-csrc"));
  FServer->Serve("/m/e?rev=1.1", OkResponse(""));
  FServer->Serve("/m/bin?rev=1.1.1.1",
                 HttpResponse("HTTP/1.1 200 OK", big, {"Content-Length: 300000", "Connection: close"}));
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(ReadFileBytes(Local("/m/a.c")), "int x;\n");
  EXPECT_EQ(ReadFileBytes(Local("/m/e")), "");
  EXPECT_EQ(ReadFileBytes(Local("/m/bin")), big);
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
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.1") + FileRow("b.c", "b.c?rev=1.2")));
  Crawl("/m/");
  EXPECT_EQ(FServer->Targets(), (std::vector<std::string>{"/m/", "/m/b.c?rev=1.1", "/m/a.c?rev=1.1", "/m/",
                                                          "/m/", "/m/b.c?rev=1.2"}));
  const auto log = FWindow.Log();
  EXPECT_EQ(std::vector<std::string>(log.begin() + 3, log.end()),
            (std::vector<std::string>{">> /m/", "-- " + Local("/m/b.c"), "-- " + Local("/m/a.c"), ">> /m/",
                                      ">> /m/b.c?rev=1.2", "-- " + Local("/m/a.c")}));
  EXPECT_EQ(ReadFileBytes(Local("/m/b.c")), "b2");
}

TEST_F(Download, ACutTransferLeavesTheOldFileAndRevision) {
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  const std::string body = BinaryBytes(5000);
  TScriptedReply closedEarly{head + "Content-Length: 5000\r\n\r\n" + body};
  closedEarly.FCloseAfter = head.size() + 2500;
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
  for (const auto& [reply, message] : cases) {
    FServer->Serve("/m/a.c?rev=1.2", reply);
    Crawl("/m/");
    ASSERT_FALSE(FWindow.Failures().empty());
    EXPECT_EQ(FWindow.Failures().back(), message);
    EXPECT_EQ(ReadFileBytes(Local("/m/a.c")), "the good copy");
    EXPECT_EQ(Store("/m"), "[rev]\na.c=1.1\n");
    EXPECT_EQ(Names("/m"), (std::vector<std::string>{"Pelmor.ini", "a.c"}));
  }
}

TEST_F(Download, AFolderRemovedDuringACrawlIsMadeAgainForItsNextFile) {
  // b.c is fetched first and makes the folder; a.c's head comes a byte at a time, long
  // enough for the folder to be removed before its body is written.
  FServer->Serve("/m/", OkResponse(FileRow("a.c", "a.c?rev=1.1") + FileRow("b.c", "b.c?rev=1.2")));
  FServer->Serve("/m/b.c?rev=1.2", OkResponse("b"));
  TScriptedReply slow{HttpResponse("HTTP/1.1 200 OK", "a", {"X-Pad: " + std::string(1000, 'p')})};
  slow.FDrip = true;
  FServer->Serve("/m/a.c?rev=1.1", slow);
  FControl.Button1Click("http://127.0.0.1/m/");
  ASSERT_TRUE(FServer->WaitForRequests(3, 5s));
  fs::remove_all(Local("/m"));
  ASSERT_TRUE(WaitForIdle(FControl));
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(ReadFileBytes(Local("/m/a.c")), "a");
  EXPECT_EQ(Store("/m"), "[rev]\na.c=1.1\n");
}

TEST_F(Download, RefusesTargetsThatWouldLeaveTheMirrorOrHitAStore) {
  const std::string links[] = {"Pelmor.ini?rev=1.1", "pelmor.INI?rev=1.1", "%2E%2E/%2E%2E/x?rev=1",
                               "..%5Cx?rev=1", "a%3Ab?rev=1", "%3Apelmor-part.x?rev=1", "x%00y?rev=1"};
  std::string page;
  for (const auto& link : links) page += FileRow(link.substr(0, link.find('?')), link);
  FServer->Serve("/m/", OkResponse(page));
  FServer->ServeByDefault({OkResponse("[rev]\nevil=1\n")});
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(FServer->Targets(), std::vector<std::string>{"/m/"});
  EXPECT_EQ(FWindow.Log().size(), 1 + std::size(links));
  EXPECT_EQ(FWindow.Log().back(), "!! /m/" + links[0]);
  EXPECT_TRUE(fs::is_empty(FMirror.Path()));
}

TEST_F(Download, ALineEndInARevisionAddsNoLineToTheStore) {
  FServer->Serve("/m/", OkResponse("<a name=\"a.c\"\nhref=\"a.c?rev=1.1\rb.c=9&x\"\n"));
  FServer->Serve("/m/a.c?rev=1.1\rb.c=9", OkResponse("a"));
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(ReadFileBytes(Local("/m/a.c")), "a");
  EXPECT_FALSE(fs::exists(Local("/m/Pelmor.ini")));
}

TEST_F(Download, PathDecodingComesBeforeTheSkipTest) {
  // Empty revision with no entry would count as current; the bad escape still ends the crawl.
  FServer->Serve("/m/", OkResponse("<a name=\"ok\" href=\"ok?x\">\n<a name=\"bad\" href=\"b%zz?x\">\n"));
  Crawl("/m/");
  ASSERT_EQ(FWindow.Failures().size(), 1u);
  EXPECT_EQ(FWindow.Failures()[0], "conversion impossible : %zz");
  EXPECT_EQ(FServer->Targets(), std::vector<std::string>{"/m/"});
}

TEST_F(Download, AFileTargetEndingInASlashHasNoFileName) {
  FServer->Serve("/m/", OkResponse("<a name=\"d\" href=\"d/?view=x\">\n"));
  Crawl("/m/");
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(FWindow.Log().back(), "-- " + Local("/m/d/"));
  FServer->Serve("/m/", OkResponse("<a name=\"d\" href=\"d/?rev=1.1\">\n"));
  FServer->Serve("/m/d/?rev=1.1", OkResponse("x"));
  Crawl("/m/");
  ASSERT_EQ(FWindow.Failures().size(), 1u);
  EXPECT_EQ(FWindow.Failures()[0], "impossible de cr\xE9" "er le fichier " + Local("/m/d/"));
}

}  // namespace
