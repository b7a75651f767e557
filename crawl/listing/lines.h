// Reading a page by the line patterns of the first viewer release: all at once, or a big
// page in pieces, each on a thread of its own, giving the same targets in the same order.
#pragma once

#include <cstddef>
#include <future>
#include <string_view>
#include <vector>

#include "crawl/listing/line_patterns.h"
#include "crawl/listing/listed_target.h"

// The targets of a page read line by line (LF; a last line without one included) with the
// line patterns, each the base followed by the link text, in line order. A big page is read
// in pieces from the moment this is made, while its caller does something else; a small one
// when the targets are taken. The page and base must outlive it.
class TLineScan {
public:
  TLineScan(std::string_view page, std::string_view base);
  // The same in at most `pieces` pieces (one: no thread).
  TLineScan(std::string_view page, std::string_view base, std::size_t pieces);
  TLineScan(const TLineScan&) = delete;
  TLineScan& operator=(const TLineScan&) = delete;
  // Waits for the pieces still being read (their targets are dropped).
  ~TLineScan();

  // The page's targets, once; waits for its pieces. Never fails but for memory.
  std::vector<TListedTarget> Take();

private:
  // Lines [FFrom, FTo) of the page. The first line in them that sets the revision pattern
  // makes what follows it independent of the lines before: the piece's thread reads from
  // there (FOwnFrom), and the lines before are read once the pieces before them are known.
  struct TPiece {
    std::size_t FFrom = 0;
    std::size_t FTo = 0;
    std::size_t FOwnFrom = 0;
    TLinePatterns FPatterns;  // after FTo, when it holds a pattern of the piece's own
    std::vector<TListedTarget> FTargets;  // those of [FOwnFrom, FTo)
  };

  // How many pieces a page of this size is read in.
  static std::size_t PiecesFor(std::size_t pageBytes);
  static void ReadPiece(std::string_view page, std::string_view base, TPiece& piece);
  void Start();
  void Wait();

  std::string_view FPage;
  std::string_view FBase;
  std::vector<TPiece> FPieces;
  std::vector<std::future<void>> FReading;
};

// A target as the line patterns give it: a file when it holds a "?", placed by its path
// before the "?" with the value of its first "rev=" as the revision; a listing otherwise.
// Never fails but for memory.
TListedTarget TargetFromText(std::string target);

// The targets of the page read with the line patterns at once, on the calling thread.
std::vector<TListedTarget> ReadListingLines(std::string_view page, std::string_view base);
