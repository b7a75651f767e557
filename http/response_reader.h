// One response as it arrives, read without any I/O: fed its bytes in pieces of any size, it
// gives the lines of the head (status line first) and then the bytes of the body, and knows
// where the body ends: at the head's Content-Length, or at the peer's close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

class TResponseReader {
public:
  // Starts a new response. Never fails.
  void Reset();
  // Takes the next bytes from the peer. Head lines that they complete wait for NextHeadLine;
  // body bytes are appended to `body`, never past the head's Content-Length (what lies
  // beyond is dropped). Raises "ligne trop longue..." for a head line over 16 MiB.
  void Feed(std::string_view bytes, std::string& body);
  // The peer has closed. Raises "transfert incomplet" when the head had not ended, or the
  // body is shorter than its Content-Length.
  void FeedEnd();

  // The next complete head line, without its line end (CR LF or a bare LF); empty when none
  // is waiting. The empty line that ends the head is not given.
  std::optional<std::string> NextHeadLine();
  // The bytes of a head line not yet ended by a LF, taken away (as the last line of a head
  // cut short by the peer's close). Never fails.
  std::string TakePartialLine();
  // True once the empty line that ends the head has been read.
  bool HeadEnded() const { return FHeadEnded; }
  // True once the body has all its bytes: its Content-Length reached, or the peer closed.
  bool BodyDone() const { return FBodyDone; }
  // The head's Content-Length, when it gave one.
  std::optional<std::uint64_t> ContentLength() const { return FLength; }

private:
  void FeedHead(std::string_view& bytes);
  void EndHeadLine();
  void FeedBody(std::string_view bytes, std::string& body);

  std::string FPartial;             // the head line being received
  std::deque<std::string> FLines;   // complete head lines not yet taken
  bool FHeadEnded = false;
  std::optional<std::uint64_t> FLength;
  std::uint64_t FBodyReceived = 0;
  bool FBodyDone = false;
};
