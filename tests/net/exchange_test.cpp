// One HTTP/1.0 exchange against the scripted server: the bytes sent, the status rules, the
// head read across receive boundaries and the body as the crawl's body readers get it.
#include <gtest/gtest.h>

#include <algorithm>

#include "http/connection.h"
#include "platform/crawl_error.h"
#include "http/request.h"
#include "http/resolve.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/response_body.h"
#include "tests/support/script_server.h"

namespace {

class Exchange : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    FServer = std::make_unique<TScriptServer>();
  }

  // Connects and requests the target as the crawl does; the connection stays open for the
  // body.
  void Request(const std::string& target) {
    const TServer server = ResolveServer(ParseSourceAddress("http://127.0.0.1/"), {}, FAbort);
    OpenAndRequestPage(FConnection, server, FWindow, target);
  }

  // The rest of the body, each line (up to a LF or the body's end) followed by "|".
  std::string ReadRest() {
    const std::string body = ReadBody(FConnection);
    std::string rest;
    for (std::size_t at = 0; at < body.size();) {
      const std::size_t lf = std::min(body.find('\n', at), body.size());
      rest += body.substr(at, lf - at) + "|";
      at = lf + 1;
    }
    return rest;
  }

  void TearDown() override { FConnection.Close(); }

  std::unique_ptr<TScriptServer> FServer;
  // Declared before FConnection, whose initializer uses it.
  TAbortSignal FAbort;
  TConnection FConnection{FAbort};
  TRecordingWindow FWindow;
};

TEST_F(Exchange, SendsTheBareRequestAndShowsTheHead) {
  FServer->Serve("/x/", HttpResponse("HTTP/1.1 200 OK", "body", {"Server: t", "Connection: close"}));
  Request("/x/");
  EXPECT_EQ(ReadRest(), "body|");
  ASSERT_TRUE(FServer->WaitForRequests(1, std::chrono::seconds(5)));
  // The whole request is one line and an empty line, with no header fields at all.
  EXPECT_EQ(FServer->Requests(), std::vector<std::string>{"GET /x/ HTTP/1.0\r\n\r\n"});
  EXPECT_EQ(FWindow.Log(), std::vector<std::string>{">> /x/"});
  EXPECT_EQ(FWindow.Console(), (std::vector<std::string>{"HTTP/1.1 200 OK", "Server: t", "Connection: close"}));
}

TEST_F(Exchange, SendsTheTargetByteForByte) {
  // The space and the byte E9 must reach the server unescaped; the request is compared as raw
  // bytes.
  const std::string target = "/m/my file.txt?rev=1.1&x=\xE9";
  FServer->Serve(target, OkResponse(""));
  Request(target);
  ReadRest();
  EXPECT_EQ(FServer->Requests().at(0), "GET " + target + " HTTP/1.0\r\n\r\n");
}

TEST_F(Exchange, FailsOnAStatusLineWithoutTwoHundred) {
  const std::pair<std::string, std::string> cases[] = {
      {HttpResponse("HTTP/1.0 404 Not Found", "x"), "HTTP/1.0 404 Not Found"},
      {HttpResponse("HTTP/1.1 301 Moved Permanently", "", {"Location: /y/"}), "HTTP/1.1 301 Moved Permanently"},
      {"", "the server closed the connection without answering"},
      {"\r\nHTTP/1.1 200 OK\r\n\r\n", "the server's answer has no status line"},
  };
  for (const auto& [reply, message] : cases) {
    FServer->Serve("/s/", reply);
    try {
      Request("/s/");
      ADD_FAILURE() << "no failure for " << message;
    } catch (const ECrawlError& e) {
      EXPECT_EQ(e.Message(), message);
    }
    FConnection.Close();
  }
}

TEST_F(Exchange, AssemblesLinesAcrossReceives) {
  // At 163 bytes the status line is longer than one receive of 80, so it has to be put together
  // from several even without the dripping.
  const std::string longStatus = "HTTP/1.1 200 " + std::string(150, 'k');
  TScriptedReply dripped{HttpResponse(longStatus, "l1\r\nl2\n", {"A: b"})};
  dripped.FDrip = true;
  FServer->Serve("/d/", dripped);
  Request("/d/");
  EXPECT_EQ(FWindow.Console(), (std::vector<std::string>{longStatus, "A: b"}));
  EXPECT_EQ(ReadRest(), "l1\r|l2|");
}

// Where the head ends and where the body ends: the head's lines as shown, and the body as
// the body readers get it, or the failure that ends the response.
TEST_F(Exchange, FramesTheHeadAndTheBody) {
  struct TCase {
    const char* FName;
    std::string FReply;
    std::vector<std::string> FConsole;
    std::string FRest;
    std::optional<std::string> FFailure;
  };
  const std::string longBody = std::string(300, 'x') + "\nend\n";
  const TCase cases[] = {
      {"head cut before its empty line", "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2",
       {"HTTP/1.1 200 OK", "A: 1", "B: 2"}, "", "transfert incomplet"},
      {"head cut after a line end", "HTTP/1.1 200 OK\r\nA: 1\r\n", {"HTTP/1.1 200 OK", "A: 1"}, "",
       "transfert incomplet"},
      {"head lines ending in a bare LF", "HTTP/1.0 200 OK\nA: 1\r\nB: 2\n\nl1\r\nl2", {"HTTP/1.0 200 OK", "A: 1", "B: 2"},
       "l1\r|l2|", std::nullopt},
      {"body beyond its length, with the head", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\nl1\nl2\n",
       {"HTTP/1.0 200 OK", "Content-Length: 4"}, "l1|l|", std::nullopt},
      {"body beyond its length, after the head",
       HttpResponse("HTTP/1.0 200 OK", longBody, {"Content-Length: 301"}), {"HTTP/1.0 200 OK", "Content-Length: 301"},
       std::string(300, 'x') + "|", std::nullopt},
      {"body of length 0", HttpResponse("HTTP/1.0 200 OK", "l1\n", {"Content-Length: 0"}),
       {"HTTP/1.0 200 OK", "Content-Length: 0"}, "", std::nullopt},
      {"body shorter than its length", HttpResponse("HTTP/1.0 200 OK", longBody, {"Content-Length: 400"}),
       {"HTTP/1.0 200 OK", "Content-Length: 400"}, "", "transfert incomplet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    FServer->Serve("/h/", c.FReply);
    std::optional<std::string> failure;
    std::string rest;
    try {
      Request("/h/");
      rest = ReadRest();
    } catch (const ECrawlError& e) {
      failure = e.Message();
    }
    EXPECT_EQ(FWindow.Console(), c.FConsole);
    EXPECT_EQ(failure, c.FFailure);
    if (!c.FFailure) {
      EXPECT_EQ(rest, c.FRest);
    }
    FConnection.Close();
  }
}

TEST_F(Exchange, BodyBytesThatCameWithTheHeadAreTheFirstTheBodyReaderGets) {
  FServer->Serve("/b/", OkResponse("first"));
  Request("/b/");
  // The whole short reply arrives in one receive of at most 80 bytes, with the head: the
  // body reader gets it whole from its first call, asking for fewer bytes or more.
  char piece[3];
  ASSERT_EQ(FConnection.ReceiveBody(piece, sizeof piece), 3);
  EXPECT_EQ(std::string(piece, 3), "fir");
  EXPECT_EQ(ReadBody(FConnection), "st");
}

TEST_F(Exchange, AFailedStatusLineLeavesThePreviousHeadInTheConsole) {
  FServer->Serve("/ok/", OkResponse("x"));
  FServer->Serve("/bad/", HttpResponse("HTTP/1.1 500 Internal Server Error", ""));
  Request("/ok/");
  ReadRest();
  FConnection.Close();
  const auto before = FWindow.Console();
  EXPECT_THROW(Request("/bad/"), ECrawlError);
  EXPECT_EQ(FWindow.Console(), before);
}

}  // namespace
