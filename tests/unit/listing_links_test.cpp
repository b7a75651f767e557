#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <vector>

#include "crawl/failure_hints.h"
#include "crawl/listing/links.h"
#include "crawl/listing/reader.h"
#include "platform/crawl_error.h"
#include "tests/support/shared_dir.h"
#include "tests/support/temp_dir.h"

namespace {

const TLinkOrigin KOrigin{"http", "127.0.0.1", 80};

// One target as one line: kind, request target and, for a file, mirror path and revision.
std::string Describe(const TListedTarget& t) {
  // A listing's mirror path and revision are left out of its line, so these tests would not notice
  // a value in them.
  if (t.FKind == TTargetKind::Listing) return "L " + t.FTarget;
  return "F " + t.FTarget + " | " + t.FMirrorPath + " | " + t.FRevision;
}

std::vector<std::string> Read(const std::string& page, const std::string& pageTarget) {
  std::vector<std::string> out;
  for (const auto& t : ReadListingLinks(page, KOrigin, pageTarget)) out.push_back(Describe(t));
  return out;
}

struct TRowCase {
  const char* FRow;
  // Empty where the row must give no target at all.
  std::vector<std::string> FTargets;
};

// Rows as the recorded pages write them, read on the listing of module mod.
TEST(ReadListingLinks, ReadsTheRowsOfTheRecordedReleases) {
  const std::string v094 = "/cgi-bin/viewcvs.cgi/mod/";
  // The href makes the target, not the anchor's name: caf%E9.txt and a%26b.txt stay escaped in
  // both the request and the mirror path. Parameters after the revision are dropped, so
  // a.c?rev=1.4&content-type=... is requested as a.c?rev=1.4. Attic/ is linked in the same shape
  // as sub/ yet gives no target.
  const TRowCase oldRows[] = {
      {"<td >\n<a name=\"sub\" href=\"sub/\">\n<img src=\"/icons/small/dir.gif\" alt=\"(dir)\" border=0 width=16 height=16>\nsub/\n</a>",
       {"L /cgi-bin/viewcvs.cgi/mod/sub/"}},
      {"<a name=\"Attic\" href=\"Attic/\">\n&nbsp; <a href=\"./?hideattic=0#dirlist\">[show contents]</a>", {}},
      {"<td><a name=\"a.c\" href=\"a.c\">\n<a href=\"a.c?rev=1.4&content-type=text/vnd.viewcvs-markup\">\n<b>1.4</b>",
       {"F /cgi-bin/viewcvs.cgi/mod/a.c?rev=1.4 | /cgi-bin/viewcvs.cgi/mod/a.c | 1.4"}},
      {"<td><a name=\"a&b.txt\" href=\"a%26b.txt\">\n<a href=\"a%26b.txt?rev=1.1&content-type=text/vnd.viewcvs-markup\">",
       {"F /cgi-bin/viewcvs.cgi/mod/a%26b.txt?rev=1.1 | /cgi-bin/viewcvs.cgi/mod/a%26b.txt | 1.1"}},
      {"<td><a name=\"100%.txt\" href=\"100%25.txt\">\n<a href=\"100%25.txt?rev=1.1&content-type=text/vnd.viewcvs-markup\">",
       {"F /cgi-bin/viewcvs.cgi/mod/100%25.txt?rev=1.1 | /cgi-bin/viewcvs.cgi/mod/100%25.txt | 1.1"}},
      {"<td><a name=\"caf\xE9.txt\" href=\"caf%E9.txt\">\n<a href=\"caf%E9.txt?rev=1.1&content-type=text/vnd.viewcvs-markup\">",
       {"F /cgi-bin/viewcvs.cgi/mod/caf%E9.txt?rev=1.1 | /cgi-bin/viewcvs.cgi/mod/caf%E9.txt | 1.1"}},
      {"><a href=\"./?sortby=rev\"#dirlist>Rev.</a></th>\n<a href=\"/cgi-bin/viewcvs.cgi/#dirlist\">[Development]</a>\n"
       "href=\"/cgi-bin/viewcvs.cgi/*docroot*/help_dirview.html\">Help</a>\n"
       "<a href=\"mailto:cvs-admin@insert.your.domain.here\">x</a>\nPowered by<br><a href=\"http://viewcvs.sourceforge.net/\">",
       {}},
  };
  for (const auto& c : oldRows) EXPECT_EQ(Read(c.FRow, v094), c.FTargets) << c.FRow;

  const std::string v11 = "/cgi-bin/viewvc.cgi/mod/";
  // References are decoded before the query is split: hideattic=0&amp;revision=1.2&amp;view=markup
  // holds three parameters, and just revision=1.2 goes into the request. A view=log link has no
  // revision and adds nothing, so the my file.txt row, with its two links, gives one target.
  const TRowCase newRows[] = {
      {"<a name=\"sub\" href=\"/cgi-bin/viewvc.cgi/mod/sub/\" title=\"View directory contents\">",
       {"L /cgi-bin/viewvc.cgi/mod/sub/"}},
      {"<a name=\"my file.txt\" href=\"/cgi-bin/viewvc.cgi/mod/my%20file.txt?view=log\" title=\"View file revision log\">\n\n"
       "<td style=\"white-space: nowrap;\">&nbsp;<a href=\"/cgi-bin/viewvc.cgi/mod/my%20file.txt?revision=1.1&amp;view=markup\" "
       "title=\"View file contents\"><strong>1.1</strong></a>",
       {"F /cgi-bin/viewvc.cgi/mod/my%20file.txt?revision=1.1 | /cgi-bin/viewvc.cgi/mod/my%20file.txt | 1.1"}},
      {"<a href=\"/cgi-bin/viewvc.cgi/mod/logo.bin?revision=1.1&amp;view=co\" title=\"Download file contents\">",
       {"F /cgi-bin/viewvc.cgi/mod/logo.bin?revision=1.1 | /cgi-bin/viewvc.cgi/mod/logo.bin | 1.1"}},
      // The dead file's row of the page that shows them: the revision is not the first parameter.
      {"<a href=\"/cgi-bin/viewvc.cgi/mod/gone.c?hideattic=0&amp;revision=1.2&amp;view=markup\">",
       {"F /cgi-bin/viewvc.cgi/mod/gone.c?revision=1.2 | /cgi-bin/viewvc.cgi/mod/gone.c | 1.2"}},
      {"<a href=\"http://127.0.0.1/cgi-bin/viewvc.cgi/mod/a.c?view=markup&#38;revision=1.4\">",
       {"F /cgi-bin/viewvc.cgi/mod/a.c?revision=1.4 | /cgi-bin/viewvc.cgi/mod/a.c | 1.4"}},
      {"<a href=\"http://elsewhere.example/cgi-bin/viewvc.cgi/mod/x/\"><a href=\"https://127.0.0.1/cgi-bin/viewvc.cgi/mod/y/\">",
       {}},
      // Sort links, the dead-file toggle, the root, help pages and the logo link written without "=".
      {"<a href=\"/cgi-bin/viewvc.cgi/mod/?sortby=date#dirlist\">Age</a>\n(<a href=\"/cgi-bin/viewvc.cgi/mod/?hideattic=0\">"
       "Show 1 dead files</a>)\n<a href=\"/cgi-bin/viewvc.cgi\"><span>/</span></a>\n"
       "<a href=\"/cgi-bin/viewvc.cgi/*docroot*/help_rootview.html\">ViewVC Help</a>\n"
       "<a href\"/cgi-bin/viewvc.cgi/mod/logo/\" title=\"ViewVC Home\">\n"
       "<link rel=\"stylesheet\" href=\"/cgi-bin/viewvc.cgi/*docroot*/styles.css\" type=\"text/css\" />",
       {}},
  };
  for (const auto& c : newRows) EXPECT_EQ(Read(c.FRow, v11), c.FTargets) << c.FRow;
}

TEST(ReadListingLinks, KeepsDirectChildrenOnceInPageOrder) {
  // Parameter and attribute names must match whole: prev is not rev, and data-href and xhref are
  // not href. An unquoted value ends at the ">", which gives y/, but a quoted value that is never
  // closed, as in the last row, gives nothing.
  const TRowCase cases[] = {
      // A row's several links name the file once, at its first revision link.
      {"<a href=\"a.c?view=log\"><a href=\"a.c?rev=1.2\"><a href=\"a.c?rev=1.1\"><a href=\"sub/\"><a href=\"sub/?x=1\">",
       {"F /m/a.c?rev=1.2 | /m/a.c | 1.2", "L /m/sub/"}},
      // Not a revision: another parameter name, an empty value, no query at all.
      {"<a href=\"a.c?prev=1.1\"><a href=\"b.c?rev=\"><a href=\"c.c\"><a href=\"d.c?revision\">", {}},
      // Deeper, higher or the listing itself.
      {"<a href=\"sub/b.h?rev=1.2\"><a href=\"sub/deeper/\"><a href=\"../x.c?rev=1\"><a href=\"./\"><a href=\"//\">", {}},
      // Attribute spellings: letter case, single quotes, no quotes, blanks around "=".
      {"<A HREF='x/'><a href=y/><a href = \"z.c?rev=2\"><a data-href=\"w/\"><a xhref=\"v/\">",
       {"L /m/x/", "L /m/y/", "F /m/z.c?rev=2 | /m/z.c | 2"}},
      {"<a href=\"open/", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.FRow, "/m/"), c.FTargets) << c.FRow;
  // A listing fetched without its final "/" still has its children.
  EXPECT_EQ(Read("<a href=\"/v.cgi/mod/\">", "/v.cgi"), std::vector<std::string>{"L /v.cgi/mod/"});
  // A listing typed with a raw space has the children its links name with an escape.
  EXPECT_EQ(Read("<a href=\"x/\"><a href=\"/my%20mod/y/\">", "/my mod/"),
            (std::vector<std::string>{"L /my%20mod/x/", "L /my%20mod/y/"}));
}

// Rows of a script that serves several repositories and chooses one with "root=", as the
// recorded pages write them: what chooses the repository or branch is kept as written and in
// its place, the rest dropped; the default repository's links write none.
TEST(ReadListingLinks, KeepsWhatChoosesTheRepositoryOrBranch) {
  struct TCase {
    const char* FPageTarget;
    const char* FRow;
    std::vector<std::string> FTargets;
  };
  const TCase cases[] = {
      {"/cgi-bin/viewvc.cgi/?root=mod",
       "<a name=\"sub\" href=\"/cgi-bin/viewvc.cgi/sub/?root=mod\" title=\"View directory contents\">",
       {"L /cgi-bin/viewvc.cgi/sub/?root=mod"}},
      // Last, after the view and the revision.
      {"/cgi-bin/viewvc.cgi/?root=mod",
       "<a name=\"a.c\" href=\"/cgi-bin/viewvc.cgi/a.c?root=mod&amp;view=log\" title=\"View file revision log\">\n"
       "<td style=\"white-space: nowrap;\">&nbsp;<a href=\"/cgi-bin/viewvc.cgi/a.c?view=markup&amp;revision=1.4&amp;root=mod\" "
       "title=\"View file contents\"><strong>1.4</strong></a>",
       {"F /cgi-bin/viewvc.cgi/a.c?revision=1.4&root=mod | /cgi-bin/viewvc.cgi/a.c | 1.4"}},
      {"/cgi-bin/viewvc.cgi/?root=mod",
       "<a href=\"/cgi-bin/viewvc.cgi/logo.bin?view=co&amp;revision=1.1&amp;root=mod\" title=\"Download file contents\">",
       {"F /cgi-bin/viewvc.cgi/logo.bin?revision=1.1&root=mod | /cgi-bin/viewvc.cgi/logo.bin | 1.1"}},
      {"/cgi-bin/viewvc.cgi/?root=mod&hideattic=0",
       "<a href=\"/cgi-bin/viewvc.cgi/gone.c?hideattic=0&amp;view=markup&amp;revision=1.2&amp;root=mod\">",
       {"F /cgi-bin/viewvc.cgi/gone.c?revision=1.2&root=mod | /cgi-bin/viewvc.cgi/gone.c | 1.2"}},
      // First, before the revision.
      {"/cgi-bin/viewvc.cgi/sub/?root=mod", "<a href=\"/cgi-bin/viewvc.cgi/sub/b.h?root=mod&#38;revision=1.2\">",
       {"F /cgi-bin/viewvc.cgi/sub/b.h?root=mod&revision=1.2 | /cgi-bin/viewvc.cgi/sub/b.h | 1.2"}},
      // The path bar, the roots view, the dead-file toggle, another repository's folder.
      {"/cgi-bin/viewvc.cgi/?root=mod",
       "<a href=\"/cgi-bin/viewvc.cgi?view=roots\"><span class=\"pathdiv\">/</span></a>[mod]\n"
       "(<a href=\"/cgi-bin/viewvc.cgi/?root=mod&amp;hideattic=0\">Show 1 dead files</a>)\n"
       "<a href=\"/cgi-bin/viewvc.cgi/d1/?root=big\">",
       {}},
      // The default repository, asked with or without its name.
      {"/cgi-bin/viewvc.cgi/?root=big", "<a name=\"d1\" href=\"/cgi-bin/viewvc.cgi/d1/\" title=\"View directory contents\">",
       {"L /cgi-bin/viewvc.cgi/d1/"}},
      {"/cgi-bin/viewvc.cgi/d1/", "<a href=\"/cgi-bin/viewvc.cgi/d1/f01.txt?revision=1.1.1.1&amp;view=markup\">",
       {"F /cgi-bin/viewvc.cgi/d1/f01.txt?revision=1.1.1.1 | /cgi-bin/viewvc.cgi/d1/f01.txt | 1.1.1.1"}},
      {"/cgi-bin/viewvc.cgi/d1/", "<a href=\"/cgi-bin/viewvc.cgi/d1/x/?root=mod\">", {}},
      // A branch: its links carry it beside the root.
      {"/cgi-bin/viewvc.cgi/?root=mod&pathrev=B1",
       "<a href=\"/cgi-bin/viewvc.cgi/sub/?root=mod&amp;pathrev=B1\">\n"
       "<a href=\"/cgi-bin/viewvc.cgi/a.c?view=markup&amp;revision=1.4.2.1&amp;pathrev=B1&amp;root=mod\">",
       {"L /cgi-bin/viewvc.cgi/sub/?root=mod&pathrev=B1",
        "F /cgi-bin/viewvc.cgi/a.c?revision=1.4.2.1&pathrev=B1&root=mod | /cgi-bin/viewvc.cgi/a.c | 1.4.2.1"}},
      {"/cgi-bin/viewvc.cgi/?root=mod&pathrev=B1", "<a href=\"/cgi-bin/viewvc.cgi/sub/?root=mod&amp;pathrev=B2\">", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.FRow, c.FPageTarget), c.FTargets) << c.FPageTarget << " " << c.FRow;
}

// A branch or tag asked for: the first page is asked again with the viewer's own parameter,
// and read once it is the branch's.
TEST(ListingReader, AsksAListingForTheBranchByItsViewersParameter) {
  const std::string viewvc = "<meta name=\"generator\" content=\"ViewVC 1.1.32\" />\n<a href=\"/v.cgi/sub/?pathrev=B1\">";
  const std::string cvsweb =
      "<meta name=\"generator\" content=\"FreeBSD-CVSweb 3.0.6\" />\n<p>Current directory: <b> <a "
      "href=\"/cw/?cvsroot=big#dirlist\">[big]</a> / big</b></p>\n<table class=\"dir\">\n</table>";
  struct TCase {
    std::string FPage;
    const char* FTarget;
    std::vector<std::string> FFound;
  };
  const TCase cases[] = {
      {viewvc, "/v.cgi/", {"L /v.cgi/?pathrev=B1"}},
      {viewvc, "/v.cgi/?root=mod", {"L /v.cgi/?root=mod&pathrev=B1"}},
      {viewvc, "/v.cgi/?pathrev=OTHER&root=mod", {"L /v.cgi/?root=mod&pathrev=B1"}},
      {viewvc, "/v.cgi/?pathrev=B1", {"L /v.cgi/sub/?pathrev=B1"}},
      {cvsweb, "/cw/big/?cvsroot=big", {"L /cw/big/?cvsroot=big&only_with_tag=B1"}},
      {cvsweb, "/cw/big/?cvsroot=big;only_with_tag=B1", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for (const auto& t : ReadListingPage(c.FPage, KOrigin, c.FTarget, "B1")) found.push_back(Describe(t));
    EXPECT_EQ(found, c.FFound) << c.FTarget;
  }
  EXPECT_THROW(ReadListingPage("<a name=\"sub\" href=\"sub/\">", KOrigin, "/v.cgi/", "B1"), ECrawlError);
}

TEST(ListingReader, ThePageNamesItsViewer) {
  const std::pair<const char*, TListingReader> cases[] = {
      {"<head>\n<meta name=\"generator\" content=\"ViewVC 1.1.32\" />\n</head>", TListingReader::Links},
      {"<meta name=\"generator\" content=\"ViewVC 1.2-dev\" />", TListingReader::Links},
      {"Powered by<br><a href=\"http://viewcvs.sourceforge.net/\">ViewCVS 0.9.4</a>", TListingReader::Links},
      {"Powered by<br><a href=\"http://viewcvs.sourceforge.net/\">ViewCVS 0.9.2</a>", TListingReader::Links},
      {"Powered by<br><a href=\"http://viewcvs.sourceforge.net/\">ViewCVS 0.8</a>", TListingReader::Lines},
      {"<meta name=\"generator\" content=\"Other 1.0\" />", TListingReader::Lines},
      {"<p>ViewCVS 0.9.4 and ViewVC 1.1 are mentioned here</p>", TListingReader::Lines},
      {"Powered by", TListingReader::Lines},
      {"", TListingReader::Lines},
  };
  for (const auto& [page, reader] : cases) EXPECT_EQ(ViewerOfPage(page).FReader, reader) << page;
}

TEST(ListingReader, TheRecordedListingsGetTheirReader) {
  const std::pair<const char*, TListingReader> recordings[] = {
      {"viewcvs-0.8", TListingReader::Lines},
      {"viewcvs-0.9.4", TListingReader::Links},
      {"viewvc-1.1.32/with-co", TListingReader::Links},
  };
  for (const auto& [folder, reader] : recordings) {
    REQUIRE_PEER_RECORDING(PeerDir(folder));
    // The first recorded answer of each is the listing of module mod.
    const std::string response = ReadFileBytes(PeerDir(folder) / "responses" / "r0001.http");
    ASSERT_NE(response.find("<a name=\"sub\""), std::string::npos) << folder;
    EXPECT_EQ(ViewerOfPage(response.substr(response.find("\r\n\r\n") + 4)).FReader, reader) << folder;
  }
}

TEST(ListingReader, TheLinePatternsTypeWhatTheyFind) {
  // Nothing here names a viewer, so the line patterns read it. The d and q anchors have the same
  // shape and are told apart by their href: d/ is a listing, q?rev=7&y a file.
  const std::string page =
      "<a name=\"d\" href=\"d/\">\n<a name=\"a.c\">\n<a href=\"a.c?rev=1.2&x\">\r\n<a name=\"q\" href=\"q?rev=7&y\">";
  std::vector<std::string> found;
  for (const auto& t : ReadListingPage(page, KOrigin, "/m/")) found.push_back(Describe(t));
  // The request for q keeps its &y, which the link reader would have dropped, so this also shows
  // which reader ran. The revision link on a line of its own, a.c, loses its &x.
  EXPECT_EQ(found, (std::vector<std::string>{"L /m/d/", "F /m/a.c?rev=1.2 | /m/a.c | 1.2",
                                             "F /m/q?rev=7&y | /m/q | 7"}));
}

// Each failure a user can act on gets its line; what the table does not know gets none.
TEST(FailureHint, ExplainsEachFailureAUserCanActOn) {
  const struct {
    const char* FMessage;
    TTargetKind FKind;
    const char* FPart;  // a part of the line, or "" for no line
    int FSystemError = 0;
    bool FOverTls = false;
    std::uint16_t FPort = 80;
    const char* FProxy = "";  // as shown; "" for a direct connection
  } cases[] = {
      {"HTTP/1.1 403 Forbidden", TTargetKind::File, "download view is switched off"},
      {"HTTP/1.1 403 Forbidden", TTargetKind::Listing, "does not let this folder be listed"},
      {"HTTP/1.1 404 Not Found", TTargetKind::Listing, "no listing at this address; it may have moved"},
      {"HTTP/1.1 404 Not Found", TTargetKind::File, "no longer has this revision"},
      {"connexion impossible(WINSOCK #10061)", TTargetKind::File, "Nothing answers at that address"},
      {"connexion impossible(WINSOCK #10060)", TTargetKind::Listing, "did not answer in time"},
      {"erreur de lecture(WINSOCK #10060)", TTargetKind::File, "did not answer in time"},
      {"cvs.example.org : serveur inconnu", TTargetKind::Listing, "No computer has that name"},
      {"transfert incomplet", TTargetKind::File, "closed the connection before the whole file"},
      {"the server closed the connection without answering", TTargetKind::Listing, "closed it without a word"},
      {"bad chunk size in a chunked body", TTargetKind::Listing, "chunks that do not add up"},
      {"broken chunk end in a chunked body", TTargetKind::File, "chunks that do not add up"},
      {"the gzip body is corrupt: incorrect data check", TTargetKind::File, "compressed answer does not decode"},
      {"the deflate body is cut short", TTargetKind::Listing, "crawl without --compressed"},
      {"impossible de cr\xE9" "er le fichier /m/x", TTargetKind::File, "cannot be written"},
      {"erreur d'\xE9" "criture dans le fichier /m/x", TTargetKind::File, "cannot be written"},
      {"impossible de cr\xE9" "er le fichier /m/a/x", TTargetKind::File, "a file and a folder of the same name", ENOTDIR},
      {"impossible de cr\xE9" "er le fichier /m/a", TTargetKind::File, "a file and a folder of the same name", EISDIR},
      {"impossible de cr\xE9" "er le fichier /m/aaa", TTargetKind::File, "too long for the file system", ENAMETOOLONG},
      {"impossible de cr\xE9" "er le fichier /m/x", TTargetKind::File, "cannot be written", EACCES},
      // The system's reason comes first when the failure carries one.
      {"impossible de cr\xE9" "er le fichier /m/x", TTargetKind::File,
       "The system's reason: Read-only file system. The mirror folder cannot be written", EROFS},
      {"erreur d'\xE9" "criture dans le fichier /m/x", TTargetKind::File, "The system's reason: No space left on device.",
       ENOSPC},
      {"cannot create the mirror folder /srv/m: Permission denied", TTargetKind::Listing,
       "Choose a mirror folder you may write to (--mirror-root DIR", EACCES},
      {"the certificate of localhost comes from an unknown authority", TTargetKind::Listing, "--ca-file FILE", 0, true, 443},
      {"the certificate of localhost has expired", TTargetKind::Listing, "", 0, true, 443},
      // TLS asked of a plain port, and plain HTTP of a TLS port (its 400, its alert record, or
      // its silence on https's own port).
      {"the TLS handshake with localhost failed: wrong version number", TTargetKind::Listing,
       "try the source with http:// instead of https://", 0, true, 80},
      {"the TLS handshake with localhost failed: unexpected eof while reading", TTargetKind::Listing, "", 0, true, 443},
      {"HTTP/1.1 400 Bad Request", TTargetKind::Listing, "try the source with https:// instead of http://", 0, false, 443},
      {"HTTP/1.1 400 Bad Request", TTargetKind::Listing, "", 0, false, 80},
      {"HTTP/1.1 400 Bad Request", TTargetKind::File, "", 0, false, 443},
      {"HTTP/1.1 400 Bad Request", TTargetKind::Listing, "", 0, true, 443},
      {"\x15\x03\x01\x00\x02\x02\x46", TTargetKind::Listing, "try the source with https:// instead of http://"},
      {"the server closed the connection without answering", TTargetKind::Listing,
       "try the source with https:// instead of http://", 0, false, 443},
      {"erreur de lecture(WINSOCK #10054)", TTargetKind::Listing, "try the source with https://", 0, false, 443},
      {"erreur de lecture(WINSOCK #10054)", TTargetKind::Listing, "", 0, false, 80},
      {"this ViewVC page is not a directory listing (it lists nothing below /m/a.c, as a file's page)",
       TTargetKind::Listing, "must be the address of a folder's listing"},
      {"this FreeBSD-CVSweb page is not a directory listing (it has no directory table)", TTargetKind::Listing,
       "must be the address of a folder's listing"},
      {"403 Forbidden", TTargetKind::File, ""},
      {"HTTP/1.1 500 Internal Server Error", TTargetKind::File, ""},
      {"HTTP/1.1 410 Gone", TTargetKind::Listing, ""},
      {"connexion impossible(WINSOCK #10065)", TTargetKind::File, ""},
      // Through a proxy: what the proxy answers, and a proxy that cannot be reached.
      {"HTTP/1.1 407 Proxy Authentication Required", TTargetKind::Listing, "http://USER:PASSWORD@HOST:PORT/", 0, false,
       80, "http://proxy:3128"},
      {"the proxy refused the tunnel: HTTP/1.1 407 Proxy Authentication Required", TTargetKind::Listing,
       "wants a user name and password", 0, true, 443, "http://proxy:3128"},
      {"the proxy refused the tunnel: HTTP/1.1 403 Forbidden", TTargetKind::Listing,
       "would not open a tunnel to the server for https", 0, true, 443, "http://proxy:3128"},
      // A tunnel the proxy could not open: the server behind it did not answer.
      {"the proxy refused the tunnel: HTTP/1.1 503 Service Unavailable", TTargetKind::Listing,
       "could not get an answer from the server", 0, true, 443, "http://proxy:3128"},
      {"HTTP/1.1 403 Forbidden", TTargetKind::Listing, "The proxy, or the server behind it, refuses", 0, false, 80,
       "http://proxy:3128"},
      {"HTTP/1.1 403 Forbidden", TTargetKind::File, "download view is switched off", 0, false, 80, "http://proxy:3128"},
      {"HTTP/1.1 503 Service Unavailable", TTargetKind::File, "could not get an answer from the server", 0, false, 80,
       "http://proxy:3128"},
      {"HTTP/1.1 503 Service Unavailable", TTargetKind::File, ""},
      {"connexion impossible(WINSOCK #10061)", TTargetKind::Listing, "The proxy cannot be reached", 0, false, 80,
       "http://proxy:3128"},
      {"proxy.example.org : serveur inconnu", TTargetKind::Listing, "The proxy cannot be reached", 0, true, 443,
       "http://proxy.example.org:3128"},
  };
  for (const auto& c : cases) {
    const std::string hint = FailureHint({c.FMessage, c.FKind, c.FSystemError, c.FOverTls, c.FPort, c.FProxy});
    if (*c.FPart == '\0') {
      EXPECT_EQ(hint, "") << c.FMessage;
    } else {
      EXPECT_NE(hint.find(c.FPart), std::string::npos) << c.FMessage << " gave " << hint;
    }
  }
}

}  // namespace
