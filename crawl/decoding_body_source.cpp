#include "crawl/decoding_body_source.h"

#include <span>

namespace {

// Decoded bytes given per call: a file's writes stay as large as the plain path's or larger.
constexpr std::size_t KDecodedPiece = 64u << 10;

}  // namespace

TDecodingBodySource::TDecodingBodySource(IBodySource& raw, std::optional<TContentCoding> coding) : FRaw(raw) {
  if (!coding) return;
  FDecoder = std::make_unique<TContentDecoder>(*coding);
  FPiece = std::make_unique<char[]>(KDecodedPiece);
}

TDecodingBodySource::~TDecodingBodySource() = default;

std::string_view TDecodingBodySource::NextBytes() {
  if (!FDecoder) return FRaw.NextBytes();
  for (;;) {
    // Decodes what is left of the raw bytes first: a piece may fill before they are used up.
    const std::size_t written = FDecoder->Decode(FCoded, std::span<char>(FPiece.get(), KDecodedPiece));
    if (written > 0) return std::string_view(FPiece.get(), written);
    FCoded = FRaw.NextBytes();
    if (FCoded.empty()) {
      FDecoder->End();
      return {};
    }
  }
}
