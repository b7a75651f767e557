// Which query parameters choose what a viewer shows, what a crawl's first target keeps of
// its query, and where in the mirror a source's choice puts it.
#include <gtest/gtest.h>

#include "crawl/listing/choosing_query.h"
#include "crawl/listing/reader.h"
#include "crawl/source_folder.h"
#include "platform/crawl_error.h"

namespace {

TEST(ChoosingQuery, KeepsOnlyTheParametersThatChooseARepositoryOrBranchAsWritten) {
  struct TCase {
    const char* FTarget;
    const char* FKept;
  };
  const TCase cases[] = {
      {"/v.cgi/?root=mod", "/v.cgi/?root=mod"},
      {"/v.cgi/?sortby=date", "/v.cgi/"},
      {"/v.cgi/?sortby=date&sortdir=down", "/v.cgi/"},
      // First, in the middle, last; after "&" or ";".
      {"/v.cgi/sub/?root=mod&view=log", "/v.cgi/sub/?root=mod"},
      {"/v.cgi/?sortby=date&root=mod&sortdir=down", "/v.cgi/?root=mod"},
      {"/v.cgi/?hideattic=0&root=mod", "/v.cgi/?root=mod"},
      {"/cvsweb/big/?sortby=rev;cvsroot=big", "/cvsweb/big/?cvsroot=big"},
      // Each kept after the separator written before it.
      {"/cvsweb/big/?cvsroot=big;only_with_tag=REL_1;logsort=date", "/cvsweb/big/?cvsroot=big;only_with_tag=REL_1"},
      {"/cvsweb/big/?sortby=rev&cvsroot=big;hideattic=0&only_with_tag=REL_1", "/cvsweb/big/?cvsroot=big&only_with_tag=REL_1"},
      {"/v.cgi/?pathrev=B1&root=mod", "/v.cgi/?pathrev=B1&root=mod"},
      // An empty value chooses the default, as none does; a name is matched whole.
      {"/v.cgi/?root=&pathrev=", "/v.cgi/"},
      {"/v.cgi/?rootx=mod&xroot=mod&root", "/v.cgi/"},
      {"/v.cgi/?&&root=mod;;", "/v.cgi/?root=mod"},
      {"/v.cgi/", "/v.cgi/"},
      {"/v.cgi/?", "/v.cgi/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChoosingTargetOf(c.FTarget, KAnyViewerChoosing), c.FKept) << c.FTarget;
  EXPECT_EQ(ChoosingTargetOf("/v.cgi/?cvsroot=big&root=mod", std::span(&KViewVcChoosing, 1)), "/v.cgi/?root=mod");
}

TEST(ChoosingQuery, ALinkChoosesAsItsPageWhenItNamesNoOtherRepositoryOrBranch) {
  struct TCase {
    const char* FLink;
    const char* FPage;
    bool FSame;
  };
  const TCase cases[] = {
      {"root=mod&view=log", "root=mod", true},
      {"view=markup&revision=1.4&root=mod", "sortby=date&root=mod", true},
      // The default repository's links write none, whatever the page was asked with.
      {"revision=1.1.1.1&view=markup", "root=big", true},
      {"", "", true},
      {"root=big", "root=mod", false},
      {"root=mod", "", false},
      {"rev=1.1;cvsroot=big", "cvsroot=big", true},
      {"rev=1.1;cvsroot=big;only_with_tag=B1", "cvsroot=big", false},
      {"pathrev=B1", "pathrev=B1&root=mod", true},
      {"pathrev=B2", "pathrev=B1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChoosesAsThePage(c.FLink, c.FPage, KAnyViewerChoosing), c.FSame) << c.FLink << " on " << c.FPage;
}

TEST(SourceTarget, AQueryWithoutARevisionIsAListingOfWhatItChooses) {
  struct TCase {
    const char* FSource;
    TTargetKind FKind;
    const char* FTarget;
  };
  const TCase cases[] = {
      {"/cgi-bin/viewvc.cgi/mod/", TTargetKind::Listing, "/cgi-bin/viewvc.cgi/mod/"},
      {"/cgi-bin/viewvc.cgi/?root=mod", TTargetKind::Listing, "/cgi-bin/viewvc.cgi/?root=mod"},
      {"/cgi-bin/viewvc.cgi/mod/?sortby=date", TTargetKind::Listing, "/cgi-bin/viewvc.cgi/mod/"},
      {"/cgi-bin/cvsweb/big/?cvsroot=big", TTargetKind::Listing, "/cgi-bin/cvsweb/big/?cvsroot=big"},
      // A branch chosen in the source: "pathrev=" holds "rev=" but names no revision.
      {"/cgi-bin/viewvc.cgi/?pathrev=B1&root=mod", TTargetKind::Listing, "/cgi-bin/viewvc.cgi/?pathrev=B1&root=mod"},
      {"/cgi-bin/viewvc.cgi/mod/?sortby=rev&pathrev=REL_1", TTargetKind::Listing, "/cgi-bin/viewvc.cgi/mod/?pathrev=REL_1"},
      // With a revision it is a file, as the line patterns have always taken it.
      {"/cgi-bin/viewcvs.cgi/mod/a.c?rev=1.4", TTargetKind::File, "/cgi-bin/viewcvs.cgi/mod/a.c?rev=1.4"},
      {"/cgi-bin/viewvc.cgi/a.c?revision=1.4&root=mod", TTargetKind::File, "/cgi-bin/viewvc.cgi/a.c?revision=1.4&root=mod"},
  };
  for (const auto& c : cases) {
    const TListedTarget target = SourceTargetOf(c.FSource);
    EXPECT_EQ(target.FKind, c.FKind) << c.FSource;
    EXPECT_EQ(target.FTarget, c.FTarget) << c.FSource;
  }
}

TEST(SourceFolder, KeepsServersRepositoriesAndBranchesApart) {
  struct TCase {
    const char* FSource;
    const char* FTag;
    const char* FFolder;
  };
  const TCase cases[] = {
      // Nothing chosen: the mirror folder itself, as always.
      {"http://h/cgi-bin/viewvc.cgi/mod/", "", "/m"},
      {"http://h/cgi-bin/viewvc.cgi/mod/?sortby=date", "", "/m"},
      {"http://CVS.Example.ORG:8080/cgi-bin/viewvc.cgi/?root=mod", "", "/m/cvs.example.org:8080/root:mod"},
      {"https://[::1]/x/?cvsroot=a%20b", "", "/m/[::1]/root:a%20b"},
      {"http://h/cgi-bin/viewvc.cgi/?root=mod", "", "/m/h/root:mod"},
      {"http://h/cgi-bin/viewvc.cgi/?sortby=date&root=mod", "", "/m/h/root:mod"},
      {"http://h/cgi-bin/cvsweb/big/?cvsroot=big", "", "/m/h/root:big"},
      {"http://h/cgi-bin/viewvc.cgi/?pathrev=B1&root=mod", "", "/m/h/root:mod/tag:B1"},
      {"http://h/cgi-bin/cvsweb/mod/?only_with_tag=REL_1", "", "/m/h/tag:REL_1"},
      // --tag names the branch, whatever the source chose.
      {"http://h/cgi-bin/viewvc.cgi/?root=mod", "B2", "/m/h/root:mod/tag:B2"},
      {"http://h/cgi-bin/viewvc.cgi/?root=mod&pathrev=B1", "B2", "/m/h/root:mod/tag:B2"},
      {"http://h/cgi-bin/viewvc.cgi/mod/", "B2", "/m/h/tag:B2"},
  };
  for (const auto& c : cases) {
    const TSourceAddress source = ParseSourceAddress(c.FSource);
    const std::string first = SourceTargetOf(source.FPath).FTarget;
    EXPECT_EQ(SourceFolderOf("/m", source, first, c.FTag), c.FFolder) << c.FSource;
  }
  const TSourceAddress source = ParseSourceAddress("http://h/v.cgi/");
  for (const char* tag : {"..", ".", "a/b"}) EXPECT_THROW(SourceFolderOf("/m", source, "/v.cgi/", tag), ECrawlError) << tag;
  EXPECT_THROW(SourceFolderOf("/m", source, "/v.cgi/?root=..", ""), ECrawlError);
}

}  // namespace
