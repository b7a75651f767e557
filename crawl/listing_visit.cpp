#include "crawl/listing_visit.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "crawl/listing/link_resolve.h"
#include "crawl/listing/reader.h"
#include "crawl/listing_download.h"
#include "http/request.h"
#include "mirror/file_entry.h"
#include "mirror/url_path.h"
#include "platform/crawl_error.h"

namespace {

// Redirects followed in a row for one listing before its answer counts as a failure.
constexpr int KMaxRedirects = 5;

// The target a listing's redirect leads to; raises its status line when it may not be
// followed (another host or scheme, or one redirect too many).
std::string RedirectTarget(const TCrawlContext& c, const TRedirect& redirect, const std::string& from, int followed) {
  if (followed >= KMaxRedirects) Fail(redirect.FStatusLine);
  const auto target = ResolveLink(redirect.FLocation, c.FOrigin, from);
  if (!target) Fail(redirect.FStatusLine);
  return *target;
}

// Requests a listing and receives its page whole into `page`, or returns its redirect. The
// connection is given back before the page is read for links, so the targets it names can
// go on it.
std::optional<TRedirect> FetchListing(const TTargetContext& t, TRequestTries& tries, const std::string& target,
                                      std::string& page) {
  const TBorrowedConnection connection(t.FConnections);
  std::optional<TRedirect> redirect;
  try {
    const TNetworkWait wait(t.Progress());
    redirect = OpenAndRequestPageOrRedirect(connection.Get(), t.FServer, t.FLog, target);
  } catch (const ECrawlError& e) {
    tries.ReadRetryAfter(connection.Get(), e);
    throw;
  }
  if (redirect) return redirect;
  // Its files are checked against their folder once the page is read: the folder is read
  // while the page arrives. Not before the request: the read's threads, started then, held
  // the answer's head back.
  if (const auto folder = ListingFolderOf(t.Crawl().FSourceRoot, PathOfTarget(target)))
    t.Crawl().FFolderEntries.ReadAhead(folder);
  t.FLog.HeadRead();
  page = ReadListingBody(connection.Get());
  return std::nullopt;
}

// The files of a page have their names claimed in the order the crawl will take them (last
// found first), so which of two names of one file on disk has it does not hang on which
// connection reaches it first. A mirror made before may have recorded both names over one
// body: that is undone here too, before either file is checked.
void ClaimFileNames(TCrawlContext& c, const std::vector<TListedTarget>& targets) {
  for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
    if (target->FKind != TTargetKind::File || !MayGoBeyondAscii(target->FMirrorPath)) continue;
    try {
      const auto file = PrepareFileEntry(c.FSourceRoot, target->FMirrorPath, target->FRevision);
      if (file && !c.FNameClaims.Claim(*file, target->FMirrorPath, target->FTarget))
        ForgetRevisionsOfTwinNames(*file, c.FStores);
    } catch (const ECrawlError&) {
      // A bad escape fails the file's own check.
    }
  }
}

// True for a "." or ".." segment, also escaped ("%2E%2E"): a server takes them out before it
// looks the path up.
bool IsDotSegment(std::string_view segment) {
  // The length of the dot at the start of `rest`: 1, 3 for "%2E" or "%2e", 0 for none.
  const auto dotAt = [](std::string_view rest) -> std::size_t {
    if (rest.starts_with('.')) return 1;
    if (rest.size() >= 3 && rest.starts_with("%2") && (rest[2] == 'E' || rest[2] == 'e')) return 3;
    return 0;
  };
  const std::size_t first = dotAt(segment);
  if (first == 0) return false;
  const std::size_t second = dotAt(segment.substr(first));
  return first + second == segment.size();
}

// Whether a listing's request target lies in the walk's folder: its path begins with it, and
// no "." or ".." segment after it leads back out, as a line-pattern link of "../" would.
bool IsInTheWalk(const TCrawlContext& c, std::string_view target) {
  const std::string_view path = PathOfTarget(target);
  if (!path.starts_with(*c.FWalkRoot)) return false;
  for (std::size_t at = c.FWalkRoot->size(); at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (IsDotSegment(path.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

bool MarkListingRead(TCrawlContext& c, const std::string& target) {
  std::lock_guard lock(c.FVisitedLock);
  return c.FVisitedListings.insert(target).second;
}

void VisitListing(const TTargetContext& t, std::string target) {
  TCrawlContext& c = t.Crawl();
  // The source's own redirects may lead anywhere on its origin; the folder where they end is
  // the one the whole walk stays in.
  const bool isSource = !c.FWalkRoot;
  if (!isSource && !IsInTheWalk(c, target))
    return t.Refuse("!! " + target + " - outside " + *c.FWalkRoot);
  std::vector<std::string> chain{target};
  for (int followed = 0;; ++followed) {
    std::string page;
    TRequestTries tries(t.FSession, t.FPace, t.FLog, target);
    const auto redirect = tries.Run([&] { return FetchListing(t, tries, target, page); });
    if (!redirect) {
      if (isSource) c.FWalkRoot = std::string(UrlFolderOf(target));
      auto targets = ReadListingPage(page, c.FOrigin, target, c.FTag);
      ClaimFileNames(c, targets);
      MoveTargets(std::move(targets), t.FFound);
      ++t.Progress().FPagesListed;
      return;
    }
    std::string next = RedirectTarget(c, *redirect, target, followed);
    // Followed, it would walk the server's other folders as if they were the source's.
    if (!isSource && !IsInTheWalk(c, next))
      return t.Refuse("!! " + target + " - redirected to " + next + ", outside " + *c.FWalkRoot);
    // Back along its own chain it is followed, so a loop still ends with its status line;
    // a listing read anywhere else in this crawl is not read again.
    if (std::find(chain.begin(), chain.end(), next) == chain.end()) {
      if (!MarkListingRead(c, next)) return;
      chain.push_back(next);
    }
    target = std::move(next);
  }
}
