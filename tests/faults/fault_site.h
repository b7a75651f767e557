// The site most faults are injected into, and its mirror. The scripted server lists two
// files under /m/; a first crawl saves a.c 1.1 and b.c 1.1; then the listing moves a.c to
// 1.2 and the fault hits the crawl that follows. Afterwards a test reads the mirror back:
// the old copy must be whole, the stores as before (or naming only what is complete), no
// temporary file anywhere, and no byte of saved content lost.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "crawl/crawl_control.h"
#include "platform/winsock.h"
#include "tests/faults/mirror_audit.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"

// Bytes that look like a binary file: zero bytes, CR, LF and "%" among them.
inline std::string BinaryBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  return bytes;
}

// A listing row of a file as the real server writes it: the anchor, then the revision link.
inline std::string FileRow(const std::string& name, const std::string& revision) {
  return "<td><a name=\"" + name + "\"\r\n\r\nhref=\"" + name + "\">\r\n<a href=\"" + name + "?rev=" + revision +
         "&content-type=text/vnd.viewcvs-markup\">\r\n";
}

// A listing row of a sub-directory: anchor and link on one line.
inline std::string DirRow(const std::string& name) {
  return "<td><a name=\"" + name + "\" href=\"" + name + "/\">\r\n";
}

// The connection limits shortened for one test, so a stall is seen in a fraction of a second.
class TShortNetLimits {
public:
  explicit TShortNetLimits(int ms = 300) : TShortNetLimits(ws::TNetLimits{.FConnectMs = ms, .FReceiveMs = ms}) {}
  explicit TShortNetLimits(ws::TNetLimits limits) : FSaved(ws::NetLimits()) { ws::SetNetLimits(limits); }
  ~TShortNetLimits() { ws::SetNetLimits(FSaved); }
  TShortNetLimits(const TShortNetLimits&) = delete;
  TShortNetLimits& operator=(const TShortNetLimits&) = delete;

private:
  ws::TNetLimits FSaved;
};

class TFaultSite : public testing::Test {
protected:
  static constexpr std::size_t KOldSize = 300'000;

  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

  // Starts the server with the first listing (a.c 1.1, b.c 1.1 and `extraRows`) and its files.
  void ServeFirstSite(const std::string& extraRows = {}) {
    FServer = std::make_unique<TScriptServer>();
    FServer->Serve("/m/", OkResponse(FileRow("a.c", "1.1") + FileRow("b.c", "1.1") + extraRows));
    ServeFile("m/a.c", "1.1", FOld);
    ServeFile("m/b.c", "1.1", FB);
  }

  // Serves one revision of a file and remembers its content for the audit; the site lists it.
  void ServeFile(const std::string& path, const std::string& revision, const std::string& body) {
    FServer->Serve("/" + path + "?rev=" + revision, FileResponse(body));
    Know(path, revision, body);
  }
  // Remembers a revision's complete content for the audit, as the one the site now lists.
  void Know(const std::string& path, const std::string& revision, const std::string& body) {
    FContents[path][revision] = body;
    FListed[path] = revision;
  }

  // The first, clean crawl; then the snapshot the fault is measured against.
  void SaveFirstSite() {
    ASSERT_EQ(Crawl(), std::nullopt);
    FBefore = ReadMirror(FMirror.Path());
    ASSERT_EQ(FBefore.at("m/a.c"), FOld);
    ASSERT_EQ(RecordedRevisions(FBefore).at("m/a.c"), "1.1");
    ASSERT_EQ(RecordedRevisions(FBefore).at("m/b.c"), "1.1");
  }

  // The listing after a.c moved to 1.2, as the server answers it without a fault.
  static std::string SecondListing(const std::string& extraRows = {}) {
    return OkResponse(FileRow("a.c", "1.2") + FileRow("b.c", "1.1") + extraRows);
  }
  static std::string FileResponse(const std::string& body, bool withLength = false) {
    std::vector<std::string> headers = {"Connection: close", "Content-Type: application/octet-stream"};
    if (withLength) headers.push_back("Content-Length: " + std::to_string(body.size()));
    return HttpResponse("HTTP/1.1 200 OK", body, headers);
  }

  // Runs one crawl to its end (bounded); the failure it reported, if any.
  std::optional<std::string> Crawl(const std::string& source = "http://127.0.0.1/m/") {
    const auto before = FWindow.Failures().size();
    FControl.Button1Click(source);
    EXPECT_TRUE(WaitForIdle(FControl, std::chrono::seconds(30))) << "the crawl of " << source << " never ended";
    const auto failures = FWindow.Failures();
    EXPECT_LE(failures.size(), before + 1);
    if (failures.size() == before) return std::nullopt;
    return failures.back();
  }

  std::string Local(const std::string& relative) const { return FMirror.Path() + "/" + relative; }
  std::string Store(const std::string& folder) const { return ReadFileBytes(Local(folder) + "/Pelmor.ini"); }

  // What the fault cost, counting every revision the site has served as complete content.
  std::uint64_t BytesLostSinceFirstSite() const {
    return BytesLost(FBefore, ReadMirror(FMirror.Path()), FContents, FListed);
  }

  const std::string FOld = BinaryBytes(KOldSize, 1);
  const std::string FB = "int b;\n";
  std::unique_ptr<TScriptServer> FServer;
  TTempDir FMirror;
  TMirrorFiles FBefore;
  TRevisionContents FContents;
  std::map<std::string, std::string> FListed;
  TRecordingWindow FWindow;
  TCrawlControl FControl{FWindow, FMirror.Path()};
};
