// Telling a file removed on a branch from a download that failed: the file's log page as
// FreeBSD-CVSweb writes it.
#include <gtest/gtest.h>

#include "crawl/branch_removal.h"

namespace {

// Two entries of a log page of a file on branch B1, the branch's last revision its removal.
const char* const KLogPage =
    "<hr />\n<a name=\"rev1.1.2.1\"></a><a name=\"B1\"></a>\n Revision <b>1.1.2.1</b><br />\n"
    "<i>Sun Jan  3 11:12:01 2027 UTC</i> (3 seconds ago) by <i>root</i><br />\n"
    "Branches: <a href=\"./README?only_with_tag=B1\">B1</a><br />\n<b><i>FILE REMOVED</i></b><br />\n"
    "Changes since revision 1.1: +0 -0 lines<br />\n<pre class=\"log\">\nREADME removed on B1\n</pre>\n<hr />\n"
    "<a name=\"rev1.1\"></a><a name=\"REL_1\"></a><a name=\"HEAD\"></a><a name=\"MAIN\"></a>\n"
    " Revision <b>1.1</b>: <a href=\"/cgi-bin/cvsweb/~checkout~/mod/README?rev=1.1;content-type=text%2Fplain;"
    "only_with_tag=B1\" class=\"download-link\">download</a><br />\n<pre class=\"log\">\ninitial revision\n</pre>\n<hr />\n";

TEST(BranchRemoval, TheLogPageSaysWhichRevisionIsARemoval) {
  const std::pair<const char*, bool> cases[] = {
      {"1.1.2.1", true},
      // The live revision before it, one the page does not show, a prefix of one it shows.
      {"1.1", false},
      {"1.2", false},
      {"1.1.2", false},
      {"", false},
  };
  for (const auto& [revision, removed] : cases) EXPECT_EQ(LogMarksRevisionRemoved(KLogPage, revision), removed) << revision;
  // The mark of a later entry is not the revision's own.
  EXPECT_FALSE(LogMarksRevisionRemoved("<a name=\"rev1.2\"></a>\nRevision 1.2\n<hr />\n<b><i>FILE REMOVED</i></b>", "1.2"));
  EXPECT_FALSE(LogMarksRevisionRemoved("<title>Error</title>\nnot (any longer) pertinent", "1.1.2.1"));
}

}  // namespace
