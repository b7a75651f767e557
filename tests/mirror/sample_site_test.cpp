// The bundled sample site, served by the sample server, mirrored whole.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "crawl/crawl_control.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The revision of each file of the sample repository: REVISIONS, 1.1 for the rest.
std::map<std::string, std::string> SampleFiles() {
  // Starts every regular file at 1.1, then lets REVISIONS overwrite that. REVISIONS itself and
  // names starting with a dot are left out.
  std::map<std::string, std::string> files;
  const fs::path repo = PELMOR_SAMPLE_REPO;
  for (const auto& e : fs::recursive_directory_iterator(repo)) {
    const auto relative = fs::relative(e.path(), repo).string();
    if (e.is_regular_file() && relative != "REVISIONS" && e.path().filename().string()[0] != '.')
      files[relative] = "1.1";
  }
  std::istringstream in(ReadFileBytes(repo / "REVISIONS"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream cells(line);
    std::string path, revision;
    // Cells are separated by tabs: path first, then revision, with further cells ignored. A line
    // without a second cell, or for a path not found in the repository, changes nothing, so the
    // map never gains a file that does not exist.
    if (std::getline(cells, path, '\t') && std::getline(cells, revision, '\t') && files.count(path))
      files[path] = revision;
  }
  return files;
}

TEST(SampleSite, IsMirroredWholeWithEveryRevisionRecorded) {
  REQUIRE_PRIVATE_NETWORK();
  TSampleServer server(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO);
  TTempDir mirror;
  TRecordingWindow window;
  TCrawlControl control(window, mirror.Path());
  control.Button1Click("http://127.0.0.2/cgi-bin/viewcvs.cgi/mod/");
  ASSERT_TRUE(WaitForIdle(control));
  // Stops here on a failed crawl, since comparing files of a partial mirror would only bury the
  // cause.
  ASSERT_TRUE(window.Failures().empty()) << window.Failures().front();
  const auto files = SampleFiles();
  // A wrong or empty repository path would otherwise let the loop below pass without comparing
  // anything.
  ASSERT_GE(files.size(), 12u);
  const fs::path root = mirror.Path() + "/cgi-bin/viewcvs.cgi";
  for (const auto& [path, revision] : files) {
    EXPECT_EQ(ReadFileBytes(root / path), ReadFileBytes(fs::path(PELMOR_SAMPLE_REPO) / path)) << path;
    const fs::path file = root / path;
    // Each folder has its own store, so the entry is looked up beside the file and its key is the
    // bare file name.
    const std::string store = ReadFileBytes(file.parent_path() / "Pelmor.ini");
    EXPECT_NE(store.find("\n" + file.filename().string() + "=" + revision + "\n"), std::string::npos) << path;
  }
}

}  // namespace
