// The content codings a crawl may ask for (gzip and deflate), decoded without any I/O: fed
// the body's bytes in pieces of any size as they arrive, it gives the bytes the server
// coded, in output pieces of any size, so a caller's memory holds only what it asks for.
//
// gzip: one member or several back to back (as `gzip -c a b` writes them), each checked
// against its length and CRC; bytes after a member that do not begin another fail.
// deflate: servers send it either zlib-wrapped (as the standard says) or raw; the first two
// bytes tell which: a zlib header (compression method 8, a window of at most 32 KiB, and
// the two bytes a multiple of 31) is read as one, anything else as a raw stream, whose
// first byte can look like that only with padding bits that no encoder sets. Bytes after
// the end of a deflate stream fail. A body of no bytes at all is an empty body.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class TContentCoding { Gzip, Deflate };

// The coding a Content-Encoding value names: "gzip" or "x-gzip", "deflate" (any letter
// case, blanks around it); empty for any other value, several codings included.
std::optional<TContentCoding> ContentCodingNamed(std::string_view value);
// "gzip" or "deflate", as the messages name it.
const char* NameOf(TContentCoding coding);

class TContentDecoder {
public:
  explicit TContentDecoder(TContentCoding coding);
  ~TContentDecoder();
  TContentDecoder(const TContentDecoder&) = delete;
  TContentDecoder& operator=(const TContentDecoder&) = delete;

  // Decodes from the front of `input` into `out`, removing from `input` the bytes it took:
  // the count written. Fewer than out.size() only once `input` is used up and nothing
  // decoded is left waiting, or the stream has ended. Raises "the gzip body is corrupt: ..."
  // (or deflate) with what is wrong, and "not enough memory to decode the gzip body" when
  // zlib has none.
  std::size_t Decode(std::string_view& input, std::span<char> out);
  // Decodes all of `input`, appending to `body`: false, with `body` cut at `limit`, once the
  // decoded body would pass `limit` bytes (it then never holds more than `limit` and one
  // 64 KiB piece). Raises what Decode raises.
  bool DecodeAppend(std::string_view input, std::string& body, std::size_t limit);
  // The body's bytes have all come: raises "the gzip body is cut short" (or deflate) unless
  // its stream ended, or no byte came at all.
  void End() const;

private:
  struct TStream;
  std::size_t Inflate(std::string_view& input, std::span<char> out);

  TContentCoding FCoding;
  std::unique_ptr<TStream> FStream;  // made once the wrapping is known
  std::string FLead;                 // deflate: the bytes that tell the wrapping, held until it is known
  bool FAnyInput = false;
  bool FStreamEnded = false;         // the current stream (or gzip member) is complete
  bool FOutputWaiting = false;       // the last inflate filled its output: more may be waiting
  std::unique_ptr<char[]> FPiece;    // DecodeAppend's room for one piece, made at its first call
};
