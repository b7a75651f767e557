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
  bool FMayKeep = false;  // judged where the body ended, before the peer's close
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
    if (reader.HeadEnded()) reader.CheckHead();
    read.FDoneBeforeClose = reader.BodyDone();
    read.FMayKeep = reader.MayKeepConnection();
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
  // True only where a usable Content-Length was reached; a body that runs to the close is whole
  // but not done before it.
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
    {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Length: 2\r\n\r\nabc",
     {"HTTP/1.1 200 OK", "Content-Length: 9", "Content-Length: 2"}, "ab",
     "two different Content-Length values in the response", false},
    {"one length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nabc",
     {"HTTP/1.1 200 OK", "Content-Length: 2", "Content-Length: 2"}, "ab", "", true},
    {"a length that is not a number", "HTTP/1.1 200 OK\r\nContent-Length: 4x\r\n\r\nabcdef",
     {"HTTP/1.1 200 OK", "Content-Length: 4x"}, "abcdef", "invalid Content-Length in the response", false},
    {"an empty length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length:\r\n\r\nabc",
     {"HTTP/1.1 200 OK", "Content-Length: 2", "Content-Length:"}, "ab", "invalid Content-Length in the response",
     false},
    {"interim answers before the answer",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\nContent-Length: 9\r\n\r\n"
     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab",
     {"HTTP/1.1 200 OK", "Content-Length: 2"}, "ab", "", true},
    {"an interim answer before a failure", "HTTP/1.1 100 Continue\nX: y\n\nHTTP/1.0 404 Not Found\r\n\r\nno",
     {"HTTP/1.0 404 Not Found"}, "no", "", false},
    {"an interim answer and then the close", "HTTP/1.1 100 Continue\r\n\r\n", {}, "", "transfert incomplet", false},
    {"a switch of protocol is an answer", "HTTP/1.1 101 Switching Protocols\r\n\r\nx",
     {"HTTP/1.1 101 Switching Protocols"}, "x", "", false},
    {"a body in a coding not asked for", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n\x1F\x8B",
     {"HTTP/1.1 200 OK", "Content-Encoding: gzip"}, "\x1F\x8B",
     "the body comes in a coding that was not asked for: gzip", false},
};

TEST(ResponseReader, ReadsHeadAndBodyTheSameWhereverTheBytesAreCut) {
  for (const auto& c : KCases) {
    // The inner braces are one empty list of cuts, so the uncut response is tried as well.
    std::vector<std::vector<std::size_t>> splits = {{}};
    // The single cuts include those between a CR and its LF: in "HTTP/1.1 200 OK" the CR is byte
    // 15 and the LF byte 16, so a cut at 16 parts them.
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

// Every single cut, and a cut at every byte.
std::vector<std::vector<std::size_t>> SplitsOf(const std::string& bytes) {
  // For three bytes this gives no cut, {1}, {2} and {1, 2}. Cuts at 0 or at the very end are left
  // out, as they would only add an empty piece.
  std::vector<std::vector<std::size_t>> splits = {{}};
  std::vector<std::size_t> everyByte;
  for (std::size_t at = 1; at < bytes.size(); ++at) {
    splits.push_back({at});
    everyByte.push_back(at);
  }
  splits.push_back(everyByte);
  return splits;
}

struct TFramingCase {
  const char* FName;
  std::string FBytes;
  std::string FBody;
  // On failure FBody still holds the bytes decoded up to that point, as with "ab" before a broken
  // chunk end.
  std::string FFailure;
  bool FMayKeep;
};

// Defined above the table because globals in one file are initialised from top to bottom, and the
// table's entries are built from these strings. The version matters too: the same kind of answer
// under HTTP/1.0 may not be kept.
const std::string KOk = "HTTP/1.1 200 OK\r\n";
const std::string KChunked = "Transfer-Encoding: chunked\r\n";

const std::vector<TFramingCase> KFramingCases = {
    {"chunks with extensions and trailers",
     KOk + KChunked + "\r\n4;name=value\r\nWiki\r\n5 ; x\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nExpires: never\r\nX: y\r\n\r\n",
     "Wikipedia in\r\n\r\nchunks.", "", true},
    {"upper and lower case hex, bare LF line ends", KOk + KChunked + "\r\na\n0123456789\nA\r\nabcdefghij\r\n0\n\n",
     "0123456789abcdefghij", "", true},
    {"chunked wins over a Content-Length", KOk + "Content-Length: 3\r\n" + KChunked + "\r\n5\r\nabcde\r\n0\r\n\r\n",
     "abcde", "", true},
    {"the coding named in any case, last in its list",
     KOk + "transfer-encoding: Identity, CHUNKED\r\n\r\n2\r\nab\r\n0\r\n\r\n", "ab", "", true},
    {"a size that is not hex", KOk + KChunked + "\r\n4x\r\nabcd\r\n0\r\n\r\n", "",
     "bad chunk size in a chunked body", false},
    {"an empty size line", KOk + KChunked + "\r\n\r\nabcd\r\n0\r\n\r\n", "", "bad chunk size in a chunked body", false},
    {"a size over 64 bits", KOk + KChunked + "\r\n10000000000000000\r\nx", "", "bad chunk size in a chunked body", false},
    {"data longer than its chunk", KOk + KChunked + "\r\n2\r\nabc\r\n0\r\n\r\n", "ab",
     "broken chunk end in a chunked body", false},
    {"a CR without its LF after the data", KOk + KChunked + "\r\n2\r\nab\rx0\r\n\r\n", "ab",
     "broken chunk end in a chunked body", false},
    {"a close inside a chunk", KOk + KChunked + "\r\n8\r\nabc", "abc", "transfert incomplet", false},
    {"a close before the last chunk", KOk + KChunked + "\r\n3\r\nabc\r\n", "abc", "transfert incomplet", false},
    {"a close inside the trailer", KOk + KChunked + "\r\n3\r\nabc\r\n0\r\nX: y\r\n", "abc", "transfert incomplet",
     false},
    {"a Content-Length body", KOk + "Content-Length: 5\r\n\r\nhello", "hello", "", true},
    {"an empty Content-Length body", KOk + "Content-Length: 0\r\n\r\n", "", "", true},
    {"a body to the close", KOk + "\r\nto the end", "to the end", "", false},
    {"another coding is refused", KOk + "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nabc", "ab",
     "the body comes in a coding that was not asked for: gzip", false},
    {"a coding under the chunks is refused", KOk + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
     "ab", "the body comes in a coding that was not asked for: gzip, chunked", false},
    {"a stray byte after a Content-Length body", KOk + "Content-Length: 2\r\n\r\nabX", "ab", "", false},
    {"a stray byte after the last chunk", KOk + KChunked + "\r\n1\r\na\r\n0\r\n\r\nX", "a", "", false},
    {"Connection: close in a list", KOk + "Connection: Keep-Alive, CLOSE\r\nContent-Length: 1\r\n\r\na", "a", "", false},
    {"a token that only holds close", KOk + "Connection: closed, x-close\r\nContent-Length: 1\r\n\r\na", "a", "", true},
    {"an HTTP/1.0 answer", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\na", "a", "", false},
};

// The decoded body, where the body ends and whether the connection may be kept do not
// depend on where the receives were cut.
TEST(ResponseReader, FramesEachBodyAndTellsWhetherTheConnectionMayBeKept) {
  for (const auto& c : KFramingCases) {
    // A stray byte may come in the same piece as the body's end or in a later one, and the verdict
    // on the connection has to be the same.
    for (const auto& cuts : SplitsOf(c.FBytes)) {
      const TRead read = ReadCut(c.FBytes, cuts);
      EXPECT_EQ(read.FBody, c.FBody) << c.FName << ", " << cuts.size() << " cuts";
      EXPECT_EQ(read.FFailure, c.FFailure) << c.FName << ", " << cuts.size() << " cuts";
      EXPECT_EQ(read.FMayKeep, c.FMayKeep) << c.FName << ", " << cuts.size() << " cuts";
      // A connection can be kept only if the body's end is known without the close. The reverse
      // does not hold: with "Connection: close" a body is done by its length, yet the connection
      // may not be kept.
      if (c.FFailure.empty() && c.FMayKeep) {
        EXPECT_TRUE(read.FDoneBeforeClose) << c.FName;
      }
    }
  }
}

// The heads of a response, interim ones included, are held to KMaxHeadBytes, whether in
// one line or in millions.
TEST(ResponseReader, HoldsTheHeadsOfAResponseToOneMebibyte) {
  const std::string status = "HTTP/1.1 200 OK\r\n";
  const auto padded = [&](std::size_t size) {
    return status + "X: " + std::string(size - status.size() - 7, 'p') + "\r\n\r\n";
  };
  std::string shortLines = status, interims;
  while (shortLines.size() <= KMaxHeadBytes) shortLines += "a\r\n";
  while (interims.size() <= KMaxHeadBytes) interims += "HTTP/1.1 100 Continue\r\n\r\n";
  const struct {
    const char* FName;
    std::string FBytes;
    bool FFails;
  } cases[] = {
      {"a head of exactly the limit", padded(KMaxHeadBytes), false},
      {"a byte more", padded(KMaxHeadBytes + 1), true},
      {"a line of 17 MiB", padded(17u << 20), true},
      {"short lines past the limit", shortLines + "\r\n", true},
      {"interim answers past the limit", interims + status + "\r\n", true},
  };
  for (const auto& c : cases) {
    TResponseReader reader;
    std::string body;
    std::size_t lines = 0;
    std::string failure;
    try {
      for (std::size_t at = 0; at < c.FBytes.size(); at += 65536) {
        reader.Feed(std::string_view(c.FBytes).substr(at, 65536), body);
        while (reader.NextHeadLine()) ++lines;
      }
    } catch (const ECrawlError& e) {
      failure = e.Message();
    }
    EXPECT_EQ(failure, c.FFails ? "response head too large (over 1 MiB)" : "") << c.FName;
    EXPECT_EQ(reader.HeadEnded(), !c.FFails) << c.FName;
  }
}

// A response that failed gives nothing more: bytes fed after the failure, however well
// formed, are no body of it, and it never becomes done nor fit to keep its connection.
TEST(ResponseReader, AResponseThatFailedTakesNothingMore) {
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* FName;
    std::string FBytes;
    bool FCloseAfter;
  } cases[] = {
      {"a bad chunk size", chunked + "2\r\nok\r\nzz\r\n", false},
      {"a broken chunk end", chunked + "2\r\nokX", false},
      {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nok", true},
  };
  for (const auto& c : cases) {
    TResponseReader reader;
    std::string body;
    EXPECT_THROW(
        {
          reader.Feed(c.FBytes, body);
          if (c.FCloseAfter) reader.FeedEnd();
        },
        ECrawlError)
        << c.FName;
    EXPECT_EQ(body, "ok") << c.FName;
    reader.Feed("2\r\nno\r\n0\r\n\r\nmore", body);
    EXPECT_EQ(body, "ok") << c.FName;
    EXPECT_FALSE(reader.BodyDone()) << c.FName;
    EXPECT_FALSE(reader.MayKeepConnection()) << c.FName;
  }
}

}  // namespace

// With codings asked for, the one Content-Encoding of gzip or deflate is the body's to
// decode (its bytes are given as they came); anything more or else is refused as before.
TEST(ResponseReader, TakesTheCodingsItAskedForAndNoOther) {
  struct TCase {
    const char* FName;
    std::string FHead;
    bool FAsked;
    std::optional<TContentCoding> FCoding;
    std::string FFailure;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::vector<TCase> cases = {
      {"gzip", ok + "Content-Encoding: gzip\r\n", true, TContentCoding::Gzip, ""},
      {"x-gzip in another case", ok + "content-encoding: X-GZIP\r\n", true, TContentCoding::Gzip, ""},
      {"deflate, with the chunks under it", ok + "Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n",
       true, TContentCoding::Deflate, ""},
      {"identity is no coding", ok + "Content-Encoding: identity\r\n", true, std::nullopt, ""},
      {"gzip not asked for", ok + "Content-Encoding: gzip\r\n", false, std::nullopt,
       "the body comes in a coding that was not asked for: gzip"},
      {"a coding never asked for", ok + "Content-Encoding: br\r\n", true, std::nullopt,
       "the body comes in a coding that was not asked for: br"},
      {"two codings in one line", ok + "Content-Encoding: gzip, deflate\r\n", true, std::nullopt,
       "the body comes in a coding that was not asked for: gzip, deflate"},
      {"a second coding on top", ok + "Content-Encoding: gzip\r\nContent-Encoding: gzip\r\n", true,
       TContentCoding::Gzip, "the body comes in a coding that was not asked for: gzip"},
      {"gzip as a transfer coding", ok + "Transfer-Encoding: gzip\r\n", true, std::nullopt,
       "the body comes in a coding that was not asked for: gzip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    TResponseReader reader;
    reader.Reset(c.FAsked);
    std::string body;
    reader.Feed(c.FHead + "\r\n", body);
    ASSERT_TRUE(reader.HeadEnded());
    EXPECT_EQ(reader.ContentCoding(), c.FCoding);
    std::string failure;
    try {
      reader.CheckHead();
    } catch (const ECrawlError& e) {
      failure = e.Message();
    }
    EXPECT_EQ(failure, c.FFailure);
  }
}
