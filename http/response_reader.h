// One response as it arrives, read without any I/O: fed its bytes in pieces of any size, it
// gives the lines of the head (status line first) and then the bytes of the body, and knows
// where the body ends: after its last chunk when it is chunked, at the head's
// Content-Length, or at the peer's close. Interim answers (1xx) before it are skipped. It
// also tells whether the connection may carry another request afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "http/chunked_body.h"
#include "http/content_decoder.h"

// The most bytes the heads of one response may take, interim answers included: a viewer's
// head is a few hundred bytes, so this is only ever reached by a server that means harm.
inline constexpr std::size_t KMaxHeadBytes = 1u << 20;

class TResponseReader {
public:
  // Starts a new response; `codingsAsked` when its request asked for gzip and deflate
  // bodies. Never fails.
  void Reset(bool codingsAsked = false);
  // Takes the next bytes from the peer. Head lines that they complete wait for NextHeadLine;
  // the body's bytes (decoded when chunked) are appended to `body`, never past its end (what
  // lies beyond is dropped). Raises "response head too large..." once the heads pass
  // KMaxHeadBytes, and the chunked body's failures.
  void Feed(std::string_view bytes, std::string& body);
  // The peer has closed. Raises "transfert incomplet" when the head had not ended, the body
  // is shorter than its Content-Length, or a chunked body had not reached its last chunk.
  void FeedEnd();
  // True when the body's bytes are the bytes received, up to its end: the head has ended
  // and the body is not chunked.
  bool BodyIsRaw() const {
    return FPart == TPart::BodyByLength || FPart == TPart::ToClose || (FPart == TPart::Done && !FHead.FChunked);
  }
  // Takes `count` bytes received of a raw body where they lie: how many of them are the
  // body's (none beyond its Content-Length). Never fails.
  std::size_t TakeRawBody(std::size_t count);

  // The next complete head line, without its line end (CR LF or a bare LF); empty when none
  // is waiting. The empty line that ends the head is not given.
  std::optional<std::string> NextHeadLine();
  // The bytes of a head line not yet ended by a LF, taken away (as the last line of a head
  // cut short by the peer's close). Never fails.
  std::string TakePartialLine();
  // True once the empty line that ends the head has been read (and nothing failed).
  bool HeadEnded() const { return FPart != TPart::Failed && !InHead(); }
  // Once the head has ended: raises when it leaves the body's bytes in doubt, a
  // Content-Length that is not a number or two that differ (without a chunked coding), or a
  // coding of the body that was not asked for (any but one Content-Encoding of gzip or
  // deflate when they were asked for). Never fails otherwise.
  void CheckHead() const;
  // True once the body has all its bytes: its last chunk, its Content-Length, or the close.
  bool BodyDone() const { return FPart == TPart::Done; }
  // The body's content coding, when its request asked for codings and its head names one
  // of them: the body's bytes, as given, are still in that coding.
  std::optional<TContentCoding> ContentCoding() const { return FHead.FContentCoding; }
  // The head's Content-Length, when it gave one.
  std::optional<std::uint64_t> ContentLength() const { return FHead.FLength; }
  // True once any byte of the response has been fed.
  bool Started() const { return FHeadBytes > 0; }
  // True when the connection may carry the next request: an HTTP/1.1 status line, no
  // "Connection: close", a body that ended where its framing said (not at the close), and
  // not one byte from the peer beyond that end.
  bool MayKeepConnection() const;

private:
  // Where the response is. The head is its status line, the lines of an interim (1xx) answer
  // when one comes first (then the status line again), and the answer's header lines; the
  // body is framed by its length, by chunks, or by the peer's close; it is done once all its
  // bytes came, failed once it raised.
  enum class TPart { StatusLine, InterimHead, Headers, BodyByLength, Chunked, ToClose, Done, Failed };

  // What the answer's head says of its body and of the connection.
  struct THeadFacts {
    bool FPersistent = false;       // the status line's version keeps connections open
    bool FAsksClose = false;        // a "Connection: close"
    bool FChunked = false;          // the last Transfer-Encoding ends in chunked
    bool FOtherTransferCoding = false;  // a Transfer-Encoding other than chunked
    bool FBadLength = false;        // a Content-Length that is not a number
    bool FLengthsDiffer = false;    // two Content-Length values
    std::optional<std::uint64_t> FLength;
    std::optional<TContentCoding> FContentCoding;  // the one coding asked for that the head names
    std::optional<std::string> FRefusedCoding;     // the first coding not asked for, as named
  };

  bool InHead() const { return FPart == TPart::StatusLine || FPart == TPart::InterimHead || FPart == TPart::Headers; }
  [[noreturn]] void FailWith(const std::string& message);
  void FeedHead(std::string_view& bytes);
  void EndHeadLine();
  void EndHead();
  void ReadHeader(const std::string& line);
  void FeedChunks(std::string_view bytes, std::string& body);

  TPart FPart = TPart::StatusLine;
  bool FCodingsAsked = false;       // the request asked for gzip and deflate bodies
  THeadFacts FHead;
  std::string FPartial;             // the head line being received
  std::deque<std::string> FLines;   // complete head lines not yet taken
  std::size_t FHeadBytes = 0;       // of the heads so far, interim ones included
  std::uint64_t FBodyReceived = 0;
  TChunkedBody FChunks;
  bool FPeerClosed = false;         // the peer closed, after the body's end or before
  bool FStray = false;              // the peer sent bytes beyond the body's end
};
