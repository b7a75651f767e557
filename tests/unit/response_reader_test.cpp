#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/response_reader.h"
#include "platform/crawl_error.h"

namespace {

struct TRead {
  std::vector<std::string> FHead;
  std::string FBody;
  std::string FFailure;  // "" when the response was whole
  bool FDoneBeforeClose = false;
};

// Feeds `bytes` cut at `cuts`, then the peer's close, taking head lines as they come.
TRead ReadCut(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  TResponseReader reader;
  TRead read;
  std::size_t from = 0;
  auto take = [&] {
    while (auto line = reader.NextHeadLine()) read.FHead.push_back(*line);
  };
  try {
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
      const std::size_t to = i < cuts.size() ? cuts[i] : bytes.size();
      reader.Feed(std::string_view(bytes).substr(from, to - from), read.FBody);
      take();
      from = to;
    }
    read.FDoneBeforeClose = reader.BodyDone();
    reader.FeedEnd();
  } catch (const ECrawlError& e) {
    take();
    read.FFailure = e.Message();
  }
  return read;
}

struct TCase {
  const char* FName;
  std::string FBytes;
  std::vector<std::string> FHead;
  std::string FBody;
  std::string FFailure;
  bool FDoneBeforeClose;
};

const std::vector<TCase> KCases = {
    {"head and body to the close", "HTTP/1.1 200 OK\r\nServer: t\r\n\r\nbody\r\nmore",
     {"HTTP/1.1 200 OK", "Server: t"}, "body\r\nmore", "", false},
    {"bare LF line ends", "HTTP/1.1 200 OK\nServer: t\n\nbody", {"HTTP/1.1 200 OK", "Server: t"}, "body", "", false},
    {"mixed line ends", "HTTP/1.1 200 OK\r\nA: 1\nB: 2\r\n\nx", {"HTTP/1.1 200 OK", "A: 1", "B: 2"}, "x", "", false},
    {"a CR inside a line stays", "HTTP/1.1 200 OK\r\nX: a\rb\r\n\r\n", {"HTTP/1.1 200 OK", "X: a\rb"}, "", "", false},
    {"a head that never ends", "HTTP/1.1 200 OK\r\nServer: t\r\n", {"HTTP/1.1 200 OK", "Server: t"}, "",
     "transfert incomplet", false},
    {"a head cut inside a line", "HTTP/1.1 200 OK\r\nServ", {"HTTP/1.1 200 OK"}, "", "transfert incomplet", false},
    {"nothing at all", "", {}, "", "transfert incomplet", false},
    {"a body of exactly its length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody",
     {"HTTP/1.1 200 OK", "Content-Length: 4"}, "body", "", true},
    {"bytes beyond the length are dropped", "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nbodyEXTRA\r\n",
     {"HTTP/1.1 200 OK", "content-length: 4"}, "body", "", true},
    {"a body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nbody",
     {"HTTP/1.1 200 OK", "Content-Length: 10"}, "body", "transfert incomplet", false},
    {"an empty body by length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nstray",
     {"HTTP/1.1 200 OK", "Content-Length: 0"}, "", "", true},
    {"the last length counts", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Length: 2\r\n\r\nabc",
     {"HTTP/1.1 200 OK", "Content-Length: 9", "Content-Length: 2"}, "ab", "", true},
    {"a length that is not a number is no length", "HTTP/1.1 200 OK\r\nContent-Length: 4x\r\n\r\nabcdef",
     {"HTTP/1.1 200 OK", "Content-Length: 4x"}, "abcdef", "", false},
};

TEST(ResponseReader, ReadsHeadAndBodyTheSameWhereverTheBytesAreCut) {
  for (const auto& c : KCases) {
    std::vector<std::vector<std::size_t>> splits = {{}};
    for (std::size_t at = 1; at < c.FBytes.size(); ++at) splits.push_back({at});
    std::vector<std::size_t> everyByte;
    for (std::size_t at = 1; at < c.FBytes.size(); ++at) everyByte.push_back(at);
    splits.push_back(everyByte);
    for (const auto& cuts : splits) {
      const TRead read = ReadCut(c.FBytes, cuts);
      EXPECT_EQ(read.FHead, c.FHead) << c.FName << ", " << cuts.size() << " cuts";
      EXPECT_EQ(read.FBody, c.FBody) << c.FName << ", " << cuts.size() << " cuts";
      EXPECT_EQ(read.FFailure, c.FFailure) << c.FName << ", " << cuts.size() << " cuts";
      EXPECT_EQ(read.FDoneBeforeClose, c.FDoneBeforeClose) << c.FName << ", " << cuts.size() << " cuts";
    }
  }
}

TEST(ResponseReader, RefusesAHeadLineOverSixteenMebibytes) {
  TResponseReader reader;
  std::string body;
  const std::string chunk(1 << 20, 'x');
  try {
    for (int i = 0; i < 17; ++i) reader.Feed(chunk, body);
    ADD_FAILURE() << "a 17 MiB head line was taken";
  } catch (const ECrawlError& e) {
    EXPECT_EQ(e.Message(), "ligne trop longue (plus de 16 Mo)");
  }
}

}  // namespace
