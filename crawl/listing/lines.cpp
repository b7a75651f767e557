#include "crawl/listing/lines.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "mirror/url_path.h"

namespace {

// About the fewest bytes a row of the line patterns takes in the pages we know (the sample
// server's take about 380): only a hint, a page of shorter rows grows its targets as usual.
constexpr std::size_t KRowBytesAtLeast = 128;

// A piece is worth a thread from this size on: a page of a few hundred rows is read faster
// than a thread starts.
constexpr std::size_t KPieceBytesAtLeast = 512 * 1024;
constexpr std::size_t KPiecesAtMost = 8;

// Where the line holding page[at] begins: after the last LF of page[from, at), else at `from`.
std::size_t LineStartBefore(std::string_view page, std::size_t from, std::size_t at) {
  const void* lf = memrchr(page.data() + from, '\n', at - from);
  return lf == nullptr ? from : static_cast<std::size_t>(static_cast<const char*>(lf) - page.data()) + 1;
}

// The line starts that cut the page into at most `pieces` pieces of about equal size, the
// page's end last.
std::vector<std::size_t> PieceStarts(std::string_view page, std::size_t pieces) {
  std::vector<std::size_t> starts{0};
  for (std::size_t k = 1; k < pieces; ++k) {
    const std::size_t lf = page.find('\n', std::max(k * page.size() / pieces, starts.back()));
    if (lf == std::string_view::npos || lf + 1 >= page.size()) break;
    const std::size_t start = lf + 1;
    if (start > starts.back()) starts.push_back(start);
  }
  starts.push_back(page.size());
  return starts;
}

// Where the lines after the first one in page[from, to) that sets `patterns`'s revision
// pattern begin (`to` when none does); they then hold that pattern.
std::size_t AfterFirstPatternLine(TLinePatterns& patterns, std::string_view page, std::size_t from, std::size_t to) {
  const std::string_view lines = page.substr(0, to);
  for (std::size_t at = lines.find(KAnchorOpener, from); at != std::string_view::npos;) {
    const std::size_t start = LineStartBefore(lines, from, at);
    const std::size_t end = std::min(lines.find('\n', at), to);
    patterns.ScanLine(lines.substr(start, end - start));
    if (patterns.HoldsPattern() || end == to) return std::min(end + 1, to);
    at = lines.find(KAnchorOpener, end + 1);
  }
  return to;
}

// Reads the lines of page[from, to) with `patterns` (from at a line start; a line ends at a
// LF or at `to`) and appends, in line order, the base followed by the link text of each
// line that yields one.
void ScanLineRange(TLinePatterns& patterns, std::string_view page, std::size_t from, std::size_t to,
                   std::string_view base, std::vector<TListedTarget>& targets) {
  const std::string_view lines = page.substr(0, to);
  while (from < to) {
    // A line without a quote neither yields a link nor changes what the patterns remember,
    // and most lines of a page have none: one search over the page goes to the next line
    // that has one.
    const auto quote = lines.find('"', from);
    if (quote == std::string_view::npos) break;
    const auto start = LineStartBefore(lines, from, quote);
    auto end = lines.find('\n', quote);
    if (end == std::string_view::npos) end = to;
    if (const auto link = patterns.ScanLine(lines.substr(start, end - start))) {
      std::string target;
      target.reserve(base.size() + link->size());
      targets.push_back(TargetFromText(std::move(target.append(base).append(*link))));
    }
    from = end + 1;
  }
}

}  // namespace

std::size_t TLineScan::PiecesFor(std::size_t pageBytes) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min({pageBytes / KPieceBytesAtLeast, cores, KPiecesAtMost});
}

TLineScan::TLineScan(std::string_view page, std::string_view base) : TLineScan(page, base, PiecesFor(page.size())) {}

TLineScan::TLineScan(std::string_view page, std::string_view base, std::size_t pieces) : FPage(page), FBase(base) {
  const std::vector<std::size_t> starts = PieceStarts(page, pieces);
  FPieces.resize(starts.size() - 1);
  for (std::size_t k = 0; k < FPieces.size(); ++k) {
    FPieces[k].FFrom = starts[k];
    FPieces[k].FTo = starts[k + 1];
  }
  if (FPieces.size() > 1) Start();
}

TLineScan::~TLineScan() { Wait(); }

void TLineScan::ReadPiece(std::string_view page, std::string_view base, TPiece& piece) {
  piece.FOwnFrom = AfterFirstPatternLine(piece.FPatterns, page, piece.FFrom, piece.FTo);
  piece.FTargets.reserve((piece.FTo - piece.FOwnFrom) / KRowBytesAtLeast);
  ScanLineRange(piece.FPatterns, page, piece.FOwnFrom, piece.FTo, base, piece.FTargets);
}

void TLineScan::Start() {
  for (TPiece& piece : FPieces) {
    try {
      FReading.push_back(std::async(std::launch::async, ReadPiece, FPage, FBase, std::ref(piece)));
    } catch (const std::system_error&) {
      // No thread to spare: this piece is read when the targets are taken.
      FReading.push_back(std::async(std::launch::deferred, ReadPiece, FPage, FBase, std::ref(piece)));
    }
  }
}

void TLineScan::Wait() {
  // A piece left to the taking is not read for nothing.
  for (auto& reading : FReading)
    if (reading.valid() && reading.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) reading.wait();
}

std::vector<TListedTarget> TLineScan::Take() {
  if (FReading.empty()) return ReadListingLines(FPage, FBase);
  for (auto& reading : FReading) reading.get();
  std::vector<TListedTarget> targets;
  std::size_t count = 0;
  for (const TPiece& piece : FPieces) count += piece.FTargets.size();
  // A few rows before each piece's own lines come on top.
  targets.reserve(count + FPieces.size() * 4);
  TLinePatterns carried;
  for (TPiece& piece : FPieces) {
    // The lines before the piece's own depend on what the pieces before left the patterns.
    ScanLineRange(carried, FPage, piece.FFrom, piece.FOwnFrom, FBase, targets);
    targets.insert(targets.end(), std::make_move_iterator(piece.FTargets.begin()),
                   std::make_move_iterator(piece.FTargets.end()));
    if (piece.FPatterns.HoldsPattern()) carried = std::move(piece.FPatterns);
  }
  return targets;
}

std::vector<TListedTarget> ReadListingLines(std::string_view page, std::string_view base) {
  std::vector<TListedTarget> targets;
  targets.reserve(page.size() / KRowBytesAtLeast);
  TLinePatterns patterns;
  ScanLineRange(patterns, page, 0, page.size(), base, targets);
  return targets;
}

TListedTarget TargetFromText(std::string target) {
  if (target.find('?') == std::string::npos) return TListedTarget{TTargetKind::Listing, std::move(target), {}, {}, {}};
  std::string path(PathOfTarget(target));
  std::string revision = RevisionOfTarget(target);
  return TListedTarget{TTargetKind::File, std::move(target), std::move(path), std::move(revision), {}};
}
