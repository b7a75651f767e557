// A download's body as the server coded it (gzip, deflate), given decoded: the mirror writes
// the bytes it would write had the body come plain, without knowing it came otherwise.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "http/content_decoder.h"
#include "mirror/body_source.h"

class TDecodingBodySource final : public IBodySource {
public:
  // Reads `raw` through a decoder of `coding`, or gives its bytes as they are without one.
  TDecodingBodySource(IBodySource& raw, std::optional<TContentCoding> coding);
  ~TDecodingBodySource() override;
  TDecodingBodySource(const TDecodingBodySource&) = delete;
  TDecodingBodySource& operator=(const TDecodingBodySource&) = delete;

  // Raises what the raw source raises, and the decoder's failures: "the gzip body is
  // corrupt: ...", "the gzip body is cut short" (or deflate) once the raw body ends early.
  std::string_view NextBytes() override;

private:
  IBodySource& FRaw;
  std::unique_ptr<TContentDecoder> FDecoder;
  std::string_view FCoded;         // raw bytes not yet decoded, valid until the raw source's next call
  std::unique_ptr<char[]> FPiece;  // what the decoder writes into
};
