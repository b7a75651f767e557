// Compressed bodies (--compressed) against the scripted server: every request asks for gzip
// and deflate, and whatever coding, wrapping and framing the answers come in, the mirror
// holds the bytes a plain crawl holds; a corrupt, cut or oversized coded body fails plainly.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "crawl/crawl_control.h"
#include "tests/support/compress.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Chunked(const std::string& body) {
  std::string chunks;
  for (std::size_t at = 0; at < body.size(); at += 1000) {
    const std::string piece = body.substr(at, 1000);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    chunks += std::string(size) + "\r\n" + piece + "\r\n";
  }
  return chunks + "0\r\n\r\n";
}

enum class TFraming { Length, Chunks, Close };

// An answer whose body is `coded`, in the content coding `coding` (none when empty).
std::string Answer(const std::string& coded, const std::string& coding, TFraming framing) {
  std::vector<std::string> headers;
  if (!coding.empty()) headers.push_back("Content-Encoding: " + coding);
  headers.push_back("Vary: Accept-Encoding");
  if (framing == TFraming::Length) headers.push_back("Content-Length: " + std::to_string(coded.size()));
  if (framing == TFraming::Chunks) headers.push_back("Transfer-Encoding: chunked");
  if (framing == TFraming::Close) headers.push_back("Connection: close");
  return HttpResponse("HTTP/1.1 200 OK", framing == TFraming::Chunks ? Chunked(coded) : coded, headers);
}

std::string TextOf(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "static int value" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
  return text;
}

std::string BinaryOf(std::size_t count) {
  std::mt19937 random(11);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class CompressedBodies : public testing::Test {
protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

  // One crawl of http://127.0.0.1/r/ into a fresh mirror; true when it ended in time.
  bool Crawl(bool compressed, bool keepAlive = false) {
    FMirror = std::make_unique<TTempDir>();
    FWindow = std::make_unique<TRecordingWindow>();
    FControl = std::make_unique<TCrawlControl>(*FWindow, FMirror->Path());
    FControl->SetCompressed(compressed);
    FControl->SetKeepAlive(keepAlive);
    FControl->Button1Click("http://127.0.0.1/r/");
    return WaitForIdle(*FControl);
  }

  std::string Mirrored(const std::string& path) const {
    const fs::path file = FMirror->Path() + path;
    return fs::exists(file) ? ReadFileBytes(file) : "<none>";
  }

  TScriptServer FServer;
  std::unique_ptr<TTempDir> FMirror;
  std::unique_ptr<TRecordingWindow> FWindow;
  std::unique_ptr<TCrawlControl> FControl;
};

TEST_F(CompressedBodies, EveryCodingAndFramingMirrorsThePlainBytes) {
  const std::string listing = ViewCvsFileRow("a.c", "1.1") + ViewCvsFileRow("b.c", "1.2") +
                              ViewCvsFileRow("c.c", "1.3") + ViewCvsFileRow("d.bin", "1.4");
  // Big enough for many receives, and for decoded pieces that fill the decoder's output. (A
  // body that ends at the close is left to the failures below: this server keeps
  // connections open.)
  const std::string a = TextOf(20000), b = TextOf(300), c = TextOf(5000), d = BinaryOf(3000);
  FServer.KeepConnectionsOpen();
  FServer.Serve("/r/", Answer(Compressed(listing, TZlibWrap::Gzip), "gzip", TFraming::Chunks));
  FServer.Serve("/r/a.c?rev=1.1", Answer(Compressed(a, TZlibWrap::Gzip), "gzip", TFraming::Length));
  FServer.Serve("/r/b.c?rev=1.2", Answer(Compressed(b, TZlibWrap::Zlib), "deflate", TFraming::Chunks));
  FServer.Serve("/r/c.c?rev=1.3", Answer(Compressed(c, TZlibWrap::Raw), "deflate", TFraming::Length));
  FServer.Serve("/r/d.bin?rev=1.4", Answer(d, "", TFraming::Length));
  for (const bool keepAlive : {false, true}) {
    SCOPED_TRACE(keepAlive ? "kept connections" : "a connection per target");
    const std::size_t before = FServer.Requests().size();
    ASSERT_TRUE(Crawl(true, keepAlive));
    EXPECT_EQ(FWindow->Failures(), std::vector<std::string>{});
    EXPECT_EQ(Mirrored("/r/a.c"), a);
    EXPECT_EQ(Mirrored("/r/b.c"), b);
    EXPECT_EQ(Mirrored("/r/c.c"), c);
    EXPECT_EQ(Mirrored("/r/d.bin"), d);
    const auto requests = FServer.Requests();
    ASSERT_EQ(requests.size(), before + 5);
    const std::string head = keepAlive ? " HTTP/1.1\r\nHost: 127.0.0.1\r\n" : " HTTP/1.0\r\n";
    EXPECT_EQ(requests[before], "GET /r/" + head + "Accept-Encoding: gzip, deflate\r\n\r\n");
    EXPECT_EQ(requests[before + 4], "GET /r/a.c?rev=1.1" + head + "Accept-Encoding: gzip, deflate\r\n\r\n");
  }
}

// Without the option nothing changes: the request asks for no coding, and an answer in one
// is refused as before.
TEST_F(CompressedBodies, WithoutTheOptionARequestAsksForNoCodingAndRefusesOne) {
  FServer.Serve("/r/", Answer(Compressed(ViewCvsFileRow("a.c", "1.1"), TZlibWrap::Gzip), "gzip", TFraming::Close));
  ASSERT_TRUE(Crawl(false));
  EXPECT_EQ(FServer.Requests(), std::vector<std::string>{"GET /r/ HTTP/1.0\r\n\r\n"});
  EXPECT_EQ(FWindow->Failures(), std::vector<std::string>{"the body comes in a coding that was not asked for: gzip"});
}

TEST_F(CompressedBodies, ACorruptCutOrOversizedBodyFailsAndLeavesNoFile) {
  const std::string text = TextOf(2000);
  const std::string gzip = Compressed(text, TZlibWrap::Gzip);
  std::string badCheck = gzip;
  badCheck[badCheck.size() - 6] ^= 1;
  // 65 MiB of one line end after another, a few dozen KiB coded: a page over the limit.
  const std::string bomb = Compressed(std::string(65u << 20, '\n'), TZlibWrap::Gzip, 9);
  struct TCase {
    const char* FName;
    std::string FListing;
    std::string FFile;
    std::string FFailure;
  };
  const std::string listing = Answer(ViewCvsFileRow("x.c", "1.1"), "", TFraming::Close);
  const std::vector<TCase> cases = {
      {"a file whose check is wrong", listing, Answer(badCheck, "gzip", TFraming::Close),
       "the gzip body is corrupt: incorrect data check"},
      {"a file cut short at the close", listing, Answer(gzip.substr(0, gzip.size() / 2), "gzip", TFraming::Close),
       "the gzip body is cut short"},
      {"a file in a coding never asked for", listing, Answer(text, "br", TFraming::Close),
       "the body comes in a coding that was not asked for: br"},
      {"a listing that decodes past the page limit", Answer(bomb, "gzip", TFraming::Length), "",
       "listing page too large (over 64 MiB)"},
      {"a listing sent raw under a deflate label", Answer("<td><a name=\"x.c\"", "deflate", TFraming::Close), "",
       "the deflate body is corrupt: invalid code lengths set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    FServer.Serve("/r/", c.FListing);
    FServer.Serve("/r/x.c?rev=1.1", c.FFile);
    ASSERT_TRUE(Crawl(true));
    EXPECT_EQ(FWindow->Failures(), std::vector<std::string>{c.FFailure});
    EXPECT_EQ(Mirrored("/r/x.c"), "<none>");
  }
}

}  // namespace
