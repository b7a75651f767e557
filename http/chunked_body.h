// The chunked transfer coding of a response body, decoded without any I/O: fed the body's
// bytes in pieces of any size, it gives the data of the chunks and knows where the body ends
// (after the last, empty chunk and its trailer lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TChunkedBody {
public:
  // Decodes the next bytes, appending the chunks' data to `body`: the count of bytes that
  // belong to the body (fewer than given once its end is reached). Chunk extensions after
  // ";" and trailer lines are dropped. Raises "bad chunk size in a chunked body" for a size
  // line that is not a hexadecimal number, "broken chunk end in a chunked body" when a
  // chunk's data is not followed by its line end, and "ligne trop longue..." for a size or
  // trailer line over 16 MiB.
  std::size_t Feed(std::string_view bytes, std::string& body);
  // True once the last chunk and the trailer's empty line have been read.
  bool Ended() const { return FPart == TPart::Ended; }

private:
  enum class TPart { Size, Data, DataCr, DataLf, Trailer, Ended };

  // Takes bytes up to a LF into FLine; true when the line is complete.
  bool TakeLine(std::string_view& bytes);
  void EndSizeLine();
  void EndTrailerLine();

  TPart FPart = TPart::Size;
  std::string FLine;        // the size or trailer line being received, without its LF
  std::uint64_t FLeft = 0;  // data bytes of the current chunk still to come
};
