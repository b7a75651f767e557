// The walk over the listing tree: depth-first, last found first, no memory of visits.
#include <gtest/gtest.h>

#include "crawl/crawl_control.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::string DirRow(const std::string& name) {
  return "<td><a name=\"" + name + "\" href=\"" + name + "/\">\n";
}

std::string FileRow(const std::string& name, const std::string& rev) {
  return "<td><a name=\"" + name + "\"\n\nhref=\"" + name + "\">\n<a href=\"" + name + "?rev=" + rev +
         "&content-type=text/vnd.viewcvs-markup\">\n";
}

class Walk : public testing::Test {
protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }
  TTempDir FMirror;
  TRecordingWindow FWindow;
  TCrawlControl FControl{FWindow, FMirror.Path()};
};

TEST_F(Walk, VisitsTheTreeDepthFirstLastFoundFirst) {
  TScriptServer server;
  server.Serve("/r/", OkResponse(DirRow("a") + DirRow("b") + FileRow("f.c", "1.1") + FileRow("g.c", "1.2")));
  server.Serve("/r/a/", OkResponse(DirRow("x")));
  server.Serve("/r/a/x/", OkResponse(""));
  server.Serve("/r/b/", OkResponse(FileRow("h.c", "1.3")));
  for (const char* file : {"/r/f.c?rev=1.1", "/r/g.c?rev=1.2", "/r/b/h.c?rev=1.3"})
    server.Serve(file, OkResponse("content", "text/plain"));
  FControl.Button1Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitForIdle(FControl));
  EXPECT_TRUE(FWindow.Failures().empty());
  EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/r/", "/r/g.c?rev=1.2", "/r/f.c?rev=1.1", "/r/b/",
                                                        "/r/b/h.c?rev=1.3", "/r/a/", "/r/a/x/"}));
}

TEST_F(Walk, ASourceWithAQueryIsAFileFromTheStart) {
  TScriptServer server;
  server.Serve("/m/a.c?rev=1.4", OkResponse("<a name=\"x\" href=\"x/\">\n", "text/plain"));
  FControl.Button1Click("http://127.0.0.1/m/a.c?rev=1.4");
  ASSERT_TRUE(WaitForIdle(FControl));
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/m/a.c?rev=1.4"});
  EXPECT_EQ(ReadFileBytes(FMirror.Path() + "/m/a.c"), "<a name=\"x\" href=\"x/\">\n");
}

TEST_F(Walk, AListingThatLinksToItselfRunsUntilStopped) {
  TScriptServer server;
  server.Serve("/loop/", OkResponse("<a name=\"me\" href=\"\">\n"));
  FControl.Button1Click("http://127.0.0.1/loop/");
  ASSERT_TRUE(server.WaitForRequests(5, 10s));
  FControl.Button1Click("");
  const auto atStop = server.Requests().size();
  ASSERT_TRUE(WaitForIdle(FControl));
  // Only the target in progress at the click may still have been requested.
  EXPECT_LE(server.Requests().size(), atStop + 1);
  for (const auto& target : server.Targets()) EXPECT_EQ(target, "/loop/");
  EXPECT_TRUE(FWindow.Failures().empty());
}

}  // namespace
