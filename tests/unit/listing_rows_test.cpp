#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crawl/listing/reader.h"
#include "crawl/listing/rows.h"
#include "platform/crawl_error.h"
#include "tests/support/cvsweb_site.h"
#include "tests/support/temp_dir.h"

namespace {

const TLinkOrigin KOrigin{"http", "127.0.0.1", 80};
const std::string KMod = KCvswebScript + "mod/";

// A listing page as the server writes it: the head naming the viewer, the path links, then
// the table with the given rows.
std::string Page(const std::string& pathLinks, const std::vector<std::string>& rows) {
  std::string page =
      "<html>\n<head>\n<title>mod/</title>\n<meta name=\"robots\" content=\"nofollow\" />\n"
      "<meta name=\"generator\" content=\"FreeBSD-CVSweb 3.0.6\" />\n</head>\n<body>\n"
      "<p><a name=\"dirlist\"></a></p>\n" +
      pathLinks +
      "<hr />\n<table class=\"dir\" width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" summary=\"Directory index of mod/\">\n"
      "<tr>\n<th colspan=\"2\" class=\"sorted\">File</th>\n<th><a href=\"./?sortby=rev#dirlist\">Rev.</a></th>\n</tr>\n";
  for (const auto& row : rows) page += row;
  return page + "</table>\n<hr />\n<form method=\"get\" action=\"./\">\n</form>\n</body>\n</html>\n";
}

const std::string KModPathLinks =
    "<p>Current directory: <b> <a href=\"/cgi-bin/cvsweb/#dirlist\">[Local Repository]</a> / mod</b></p>\n";

std::string FolderRow(const std::string& cell) {
  return "<tr class=\"even\">\n<td class=\"dir\" colspan=\"2\">" + cell +
         "</td>\n<td>&nbsp;</td>\n<td>&nbsp;</td>\n<td>&nbsp;</td>\n</tr>\n\n";
}

std::string FolderRowOf(const std::string& name) {
  return FolderRow("<a name=\"" + name + "\"></a><a href=\"./" + name +
                   "/\"><img src=\"/cvsweb/icons/dir.gif\" alt=\"[DIR]\" border=\"0\" width=\"20\" height=\"22\" /></a>"
                   "&nbsp;<a href=\"./" + name + "/\">" + name + "/</a>");
}

const std::string KParentRow =
    FolderRow("<a href=\"../\"><img src=\"/cvsweb/icons/back.gif\" alt=\"[BACK]\" border=\"0\" width=\"20\" "
              "height=\"22\" /></a>&nbsp;<a href=\"../\">Parent Directory</a>");

const std::string KAtticRow = FolderRow(
    "<a name=\"Attic\"></a><a href=\"./Attic/\"><img src=\"/cvsweb/icons/dir.gif\" alt=\"[DIR]\" border=\"0\" "
    "width=\"20\" height=\"22\" /></a>&nbsp;<a href=\"./Attic/\">Attic/</a> <span class=\"attic\"><a "
    "href=\"./?hideattic=0#dirlist\">[show]</a></span>");

// A file row: the name cell links the log page, the second cell the revision.
std::string FileRow(const std::string& logHref, const std::string& text, const std::string& revisionHref,
                    const std::string& revision) {
  return "<tr class=\"odd\">\n<td class=\"file\" colspan=\"2\"><a href=\"" + logHref +
         "\"><img src=\"/cvsweb/icons/text.gif\" alt=\"[TXT]\" border=\"0\" width=\"20\" height=\"22\" /></a>&nbsp;"
         "<a href=\"" + logHref + "\">" + text + "</a></td>\n<td width=\"30\"><a href=\"" + revisionHref +
         "\" class=\"display-link\">" + revision +
         "</a></td>\n<td class=\"age\">6 minutes</td>\n<td class=\"log\">a change\n</td>\n</tr>\n";
}

TListedTarget Folder(const std::string& target) { return {TTargetKind::Listing, target, {}, {}, {}}; }

TListedTarget File(const std::string& name, const std::string& revision, const std::string& folder = "mod/") {
  return {TTargetKind::File, "/cgi-bin/cvsweb/~checkout~/" + folder + name + "?rev=" + revision,
          "/cgi-bin/cvsweb/" + folder + name, revision, {}};
}

// One line per target, so a difference shows as text.
std::vector<std::string> Lines(const std::vector<TListedTarget>& targets) {
  std::vector<std::string> lines;
  for (const auto& t : targets)
    lines.push_back((t.FKind == TTargetKind::File ? "file " : "listing ") + t.FTarget + " -> " + t.FMirrorPath +
                    " @" + t.FRevision);
  return lines;
}

struct TRowCase {
  const char* FName;
  std::vector<std::string> FRows;
  std::vector<TListedTarget> FTargets;
};

TEST(CvswebListing, ReadsTheFolderAndFileRows) {
  const TRowCase cases[] = {
      {"a folder row", {FolderRowOf("sub")}, {Folder(KMod + "sub/")}},
      {"the parent row and the Attic are not walked", {KParentRow, KAtticRow, FolderRowOf("empty")},
       {Folder(KMod + "empty/")}},
      {"a file row is fetched by its download form and mirrored where it is listed",
       {FileRow("./a.c", "a.c", "a.c?rev=1.4", "1.4")}, {File("a.c", "1.4")}},
      {"names stay encoded as the link writes them",
       {FileRow("./100%25.txt", "100%.txt", "100%25.txt?rev=1.1", "1.1"),
        FileRow("./a%26b.txt", "a&amp;b.txt", "a%26b.txt?rev=1.1", "1.1"),
        FileRow("./caf%E9.txt", "caf\xE9.txt", "caf%E9.txt?rev=1.1", "1.1"),
        FileRow("./my%20file.txt", "my file.txt", "my%20file.txt?rev=1.1", "1.1")},
       {File("100%25.txt", "1.1"), File("a%26b.txt", "1.1"), File("caf%E9.txt", "1.1"),
        File("my%20file.txt", "1.1")}},
      {"sticky options are left out",
       {FileRow("./a.c?hideattic=0", "a.c", "a.c?rev=1.4;hideattic=0", "1.4"),
        FileRow("./b.c", "b.c", "b.c?hideattic=0;sortby=rev;rev=1.2", "1.2")},
       {File("a.c", "1.4"), File("b.c", "1.2")}},
      {"character references are decoded and & separates too",
       {FileRow("./a.c", "a.c", "a.c?hideattic=0&amp;rev=1.4", "1.4"),
        FileRow("./b.c", "b.c", "b.c?sortby=rev&#38;rev=1.3&amp;x=1", "1.3")},
       {File("a.c", "1.4"), File("b.c", "1.3")}},
      {"a removed file shown in the Attic is not fetched",
       {FileRow("./Attic/gone.c?hideattic=0", "gone.c", "Attic/gone.c?rev=1.2;hideattic=0", "1.2")}, {}},
      {"a revision link without a revision, or leaving the folder, names no file",
       {FileRow("./a.c", "a.c", "a.c?revision=1.4", "1.4"), FileRow("./b.c", "b.c", "b.c", "1.1"),
        FileRow("./c.c", "c.c", "../c.c?rev=1.1", "1.1"), FileRow("./d.c", "d.c", "d.c?rev=", "1.1"),
        FileRow("./e.c", "e.c", "http://elsewhere/cgi-bin/cvsweb/mod/e.c?rev=1.1", "1.1")},
       {}},
      {"the log links of a file row are not files", {FileRow("./a.c", "a.c", "./a.c", "1.4")}, {}},
      {"each name once, rows in page order",
       {FileRow("./z.c", "z.c", "z.c?rev=1.1", "1.1"), FolderRowOf("sub"),
        FileRow("./z.c", "z.c", "z.c?rev=1.2", "1.2"), FileRow("./a.c", "a.c", "a.c?rev=1.4", "1.4")},
       {File("z.c", "1.1"), Folder(KMod + "sub/"), File("a.c", "1.4")}},
      {"cells of other classes and more columns are no rows of ours",
       {"<tr>\n<td class=\"age\"><a href=\"x.c?rev=1.1\" class=\"display-link\">1.1</a></td>\n</tr>\n",
        "<tr class=\"odd\">\n<td class=\"file\" colspan=\"2\"><a href=\"./a.c\">a.c</a></td>\n<td>graph</td>\n"
        "<td width=\"30\"><a class=\"display-link\" href='a.c?rev=1.4'>1.4</a></td>\n<td>root</td>\n</tr>\n"},
       {File("a.c", "1.4")}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Lines(ReadListingRows(Page(KModPathLinks, c.FRows), KOrigin, KMod)), Lines(c.FTargets)) << c.FName;
}

TEST(CvswebListing, FindsTheScriptFromThePathLinks) {
  const std::string deeper =
      "<p>Current directory: <b> <a href=\"/cvs/web.pl/#dirlist\">[Local Repository]</a> / <a "
      "href=\"/cvs/web.pl/mod/#dirlist\">mod</a> / <a href=\"/cvs/web.pl/mod/sub/#dirlist\">sub</a> / deeper</b></p>\n";
  const auto page = Page(deeper, {FileRow("./c.txt", "c.txt", "c.txt?rev=1.1", "1.1")});
  const std::vector<TListedTarget> expected = {
      {TTargetKind::File, "/cvs/web.pl/~checkout~/mod/sub/deeper/c.txt?rev=1.1", "/cvs/web.pl/mod/sub/deeper/c.txt",
       "1.1", {}}};
  EXPECT_EQ(Lines(ReadListingRows(page, KOrigin, "/cvs/web.pl/mod/sub/deeper/")), Lines(expected));
  // With sticky options the path links carry a query too.
  const std::string sticky =
      "<p>Current directory: <b> <a href=\"/cgi-bin/cvsweb/?hideattic=0#dirlist\">[Local Repository]</a> / mod</b></p>\n";
  EXPECT_EQ(Lines(ReadListingRows(
                Page(sticky, {FileRow("./a.c?hideattic=0", "a.c", "a.c?rev=1.4;hideattic=0", "1.4")}), KOrigin,
                KMod + "?hideattic=0")),
            Lines({File("a.c", "1.4")}));
  // The top of the repository has no path links: it is the script's own folder.
  const auto top = Page("", {FolderRowOf("CVSROOT"), FolderRowOf("mod"), FileRow("./x", "x", "x?rev=1.1", "1.1")});
  const std::vector<TListedTarget> listed = {Folder("/cgi-bin/cvsweb/CVSROOT/"), Folder("/cgi-bin/cvsweb/mod/"),
                                             {TTargetKind::File, "/cgi-bin/cvsweb/~checkout~/x?rev=1.1",
                                              "/cgi-bin/cvsweb/x", "1.1", {}}};
  EXPECT_EQ(Lines(ReadListingRows(top, KOrigin, "/cgi-bin/cvsweb/")), Lines(listed));
}

// The second repository of a script with two, chosen by "cvsroot=": rows as the recorded
// pages write them. The download asks the same repository, after the revision.
TEST(CvswebListing, KeepsTheRepositoryTheRowsChoose) {
  const std::string big = KCvswebScript + "big/";
  const std::string pathLinks =
      "<p>Current directory: <b> <a href=\"/cgi-bin/cvsweb/?cvsroot=big#dirlist\">[Module big]</a> / big</b></p>\n";
  const std::string parent =
      FolderRow("<a href=\"../?cvsroot=big\"><img src=\"/cvsweb/icons/back.gif\" alt=\"[BACK]\" /></a>&nbsp;<a "
                "href=\"../?cvsroot=big\">Parent Directory</a>");
  const std::string d1 = FolderRow(
      "<a name=\"d1\"></a><a href=\"./d1/?cvsroot=big\"><img src=\"/cvsweb/icons/dir.gif\" alt=\"[DIR]\" /></a>&nbsp;"
      "<a href=\"./d1/?cvsroot=big\">d1/</a>");
  const auto page = Page(pathLinks, {parent, d1,
                                     FileRow("./f01.txt?cvsroot=big", "f01.txt", "f01.txt?rev=1.1.1.1;cvsroot=big", "1.1.1.1"),
                                     FileRow("./f02.txt", "f02.txt", "f02.txt?cvsroot=big&amp;rev=1.2", "1.2"),
                                     FileRow("./f03.txt", "f03.txt", "f03.txt?rev=1.3;cvsroot=mod", "1.3"),
                                     FolderRowOf("other")});
  const std::vector<TListedTarget> expected = {
      Folder(big + "d1/?cvsroot=big"),
      {TTargetKind::File, "/cgi-bin/cvsweb/~checkout~/big/f01.txt?rev=1.1.1.1&cvsroot=big", big + "f01.txt", "1.1.1.1", {}},
      {TTargetKind::File, "/cgi-bin/cvsweb/~checkout~/big/f02.txt?rev=1.2&cvsroot=big", big + "f02.txt", "1.2", {}},
      Folder(big + "other/")};
  const auto targets = ReadListingRows(page, KOrigin, big + "?cvsroot=big");
  EXPECT_EQ(Lines(targets), Lines(expected));
  // Each file's log page, asked should its download answer 404, chooses the same.
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[1].FLogTarget, big + "f01.txt?cvsroot=big");
  EXPECT_EQ(targets[2].FLogTarget, big + "f02.txt");
  // A folder row of another repository is not this listing's either.
  EXPECT_EQ(Lines(ReadListingRows(Page(KModPathLinks, {d1}), KOrigin, KMod)), Lines({}));
}

// A branch's listing, rows as the server writes them: with an Attic, it is asked again to show
// it, by its Attic row's link; asked so, a file the branch added is kept in the Attic and
// fetched from there, mirrored beside the others.
TEST(CvswebListing, ABranchListingShowingTheAtticHasTheFilesTheBranchAdded) {
  const std::string atticRow = FolderRow(
      "<a name=\"Attic\"></a><a href=\"./Attic/?only_with_tag=B1\">Attic/</a> <span class=\"attic\"><a "
      "href=\"./?hideattic=0;only_with_tag=B1#dirlist\">[show]</a></span>");
  const auto hiding = Page(KModPathLinks, {atticRow, FileRow("./a.c?only_with_tag=B1", "a.c",
                                                             "a.c?rev=1.4.2.1;only_with_tag=B1", "1.4.2.1")});
  EXPECT_EQ(Lines(ReadListingRows(hiding, KOrigin, KMod + "?only_with_tag=B1")),
            Lines({Folder(KMod + "?hideattic=0;only_with_tag=B1")}));
  // On the trunk the Attic holds removed files only: its toggle is not followed.
  EXPECT_EQ(Lines(ReadListingRows(Page(KModPathLinks, {KAtticRow}), KOrigin, KMod)), Lines({}));

  const std::string branch = KMod + "?hideattic=0;only_with_tag=B1";
  const auto page = Page(KModPathLinks,
                         {FolderRow("<a name=\"sub\"></a><a href=\"./sub/?hideattic=0;only_with_tag=B1\">sub/</a>"),
                          FileRow("./Attic/branch-only.txt?hideattic=0;only_with_tag=B1", "branch-only.txt",
                                  "Attic/branch-only.txt?rev=1.1.2.1;hideattic=0;only_with_tag=B1", "1.1.2.1"),
                          FileRow("./a.c?hideattic=0;only_with_tag=B1", "a.c", "a.c?rev=1.4.2.1;hideattic=0;only_with_tag=B1",
                                  "1.4.2.1")});
  const std::vector<TListedTarget> expected = {
      Folder(KMod + "sub/?hideattic=0;only_with_tag=B1"),
      {TTargetKind::File, "/cgi-bin/cvsweb/~checkout~/mod/Attic/branch-only.txt?rev=1.1.2.1&only_with_tag=B1",
       KMod + "branch-only.txt", "1.1.2.1", {}},
      {TTargetKind::File, "/cgi-bin/cvsweb/~checkout~/mod/a.c?rev=1.4.2.1&only_with_tag=B1", KMod + "a.c", "1.4.2.1", {}}};
  const auto targets = ReadListingRows(page, KOrigin, branch);
  EXPECT_EQ(Lines(targets), Lines(expected));
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[1].FLogTarget, KMod + "Attic/branch-only.txt?only_with_tag=B1");
  // Not asked to show the Attic, its rows name removed files: left out.
  const auto hidden = ReadListingRows(page, KOrigin, KMod + "?only_with_tag=B1");
  EXPECT_EQ(Lines(hidden), Lines({Folder(KMod + "sub/?only_with_tag=B1"), expected[2]}));
}

TEST(CvswebListing, SaysWhenItCannotReadThePage) {
  const std::pair<std::string, std::string> cases[] = {
      {"<html><head><meta name=\"generator\" content=\"FreeBSD-CVSweb 3.0.6\" /></head><body><pre>a log</pre>",
       "this FreeBSD-CVSweb page is not a directory listing (it has no directory table)"},
      {Page("<p>Current directory: <b> <a href=\"/elsewhere/#dirlist\">[Local Repository]</a> / mod</b></p>\n", {}),
       "the path links of this FreeBSD-CVSweb listing do not lead above it: /elsewhere/#dirlist"},
      {Page("<p>Current directory: <b> <a href=\"http://other/cgi-bin/cvsweb/\">x</a></b></p>\n", {}),
       "the path links of this FreeBSD-CVSweb listing do not lead above it: http://other/cgi-bin/cvsweb/"},
  };
  for (const auto& [page, message] : cases) {
    try {
      ReadListingRows(page, KOrigin, KMod);
      ADD_FAILURE() << "no failure for: " << message;
    } catch (const ECrawlError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST(CvswebListing, IsChosenForAnyReleaseOfTheFamily) {
  const std::pair<std::string, TListingReader> cases[] = {
      {"<head>\n<meta name=\"generator\" content=\"FreeBSD-CVSweb 3.0.6\" />\n</head>", TListingReader::Rows},
      {"<head><meta name=\"generator\" content=\"FreeBSD-CVSweb 3.1.2\" /></head>", TListingReader::Rows},
      {"<head><meta name=\"generator\" content=\"FreeBSD-CVSweb\" /></head>", TListingReader::Lines},
      {"<head><meta name=\"generator\" content=\"ViewVC 1.1.32\" /></head>", TListingReader::Links},
  };
  for (const auto& [page, reader] : cases) EXPECT_EQ(ViewerOfPage(page).FReader, reader) << page;
  // Read whole, as the crawl reads it.
  const auto targets = ReadListingPage(Page(KModPathLinks, {FileRow("./a.c", "a.c", "a.c?rev=1.4", "1.4")}), KOrigin, KMod);
  EXPECT_EQ(Lines(targets), Lines({File("a.c", "1.4")}));
}

// The recorded pages as the server wrote them, head stripped.
std::string RecordedBody(const std::string& response) {
  const std::string raw = ReadFileBytes(CvswebRecording() / "responses" / response);
  return raw.substr(raw.find("\r\n\r\n") + 4);
}

TEST(CvswebListing, ReadsTheRecordedListingsOfModuleMod) {
  REQUIRE_CVSWEB_RECORDING();
  const std::vector<TListedTarget> mod = {
      Folder(KMod + "empty/"),       Folder(KMod + "sub/"),         File("100%25.txt", "1.1"),
      File("Makefile", "1.12"),      File("README", "1.1"),         File("a%26b.txt", "1.1"),
      File("a.c", "1.4"),            File("caf%E9.txt", "1.1"),     File("logo.bin", "1.1"),
      File("my%20file.txt", "1.1")};
  const auto page = RecordedBody("r0001.http");
  EXPECT_EQ(ViewerOfPage(page).FReader, TListingReader::Rows);
  EXPECT_EQ(Lines(ReadListingRows(page, KOrigin, KMod)), Lines(mod));
  // The same folder with the Attic shown: the removed file is a row of its own, not fetched.
  EXPECT_EQ(Lines(ReadListingRows(RecordedBody("r0669.http"), KOrigin, KMod + "?hideattic=0")), Lines(mod));
  // Sorted by revision: the same entries in another order.
  auto sorted = Lines(ReadListingRows(RecordedBody("r0709.http"), KOrigin, KMod + "?sortby=rev"));
  auto expected = Lines(mod);
  EXPECT_NE(sorted, expected);
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  const std::vector<TListedTarget> deeper = {File("c.txt", "1.1", "mod/sub/deeper/")};
  EXPECT_EQ(Lines(ReadListingRows(RecordedBody("r0005.http"), KOrigin, KMod + "sub/deeper/")), Lines(deeper));
}

}  // namespace
