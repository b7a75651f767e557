#include "http/content_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "http/messages.h"
#include "platform/ascii_case.h"
#include "platform/crawl_error.h"

namespace {

// What one piece of DecodeAppend decodes into at most: the most `body` grows past its limit.
constexpr std::size_t KAppendPiece = 64u << 10;
// zlib's window sizes: 15 bits (32 KiB), +16 for a gzip wrapper, negative for a raw stream.
constexpr int KWindowBits = 15;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The two bytes of a zlib header: method 8 (deflate), a window of at most 32 KiB, and a
// check that makes the pair a multiple of 31.
bool IsZlibHeader(unsigned char first, unsigned char second) {
  return (first & 0x0F) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

}  // namespace

std::optional<TContentCoding> ContentCodingNamed(std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  const std::string name = AsciiLowered(value);
  if (name == "gzip" || name == "x-gzip") return TContentCoding::Gzip;
  if (name == "deflate") return TContentCoding::Deflate;
  return {};
}

const char* NameOf(TContentCoding coding) { return coding == TContentCoding::Gzip ? "gzip" : "deflate"; }

struct TContentDecoder::TStream {
  z_stream FZ{};
  TStream(TContentCoding coding, int windowBits) {
    if (inflateInit2(&FZ, windowBits) != Z_OK)
      Fail(std::string(KMsgNoMemoryToDecode) + NameOf(coding) + " body");
  }
  ~TStream() { inflateEnd(&FZ); }
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
};

TContentDecoder::TContentDecoder(TContentCoding coding) : FCoding(coding) {
  if (coding == TContentCoding::Gzip) FStream = std::make_unique<TStream>(coding, KWindowBits + 16);
}

TContentDecoder::~TContentDecoder() = default;

std::size_t TContentDecoder::Decode(std::string_view& input, std::span<char> out) {
  if (!input.empty()) FAnyInput = true;
  if (!FStream) {
    // deflate: the wrapping is told by the first two bytes, which may come one at a time.
    while (FLead.size() < 2 && !input.empty()) {
      FLead.push_back(input.front());
      input.remove_prefix(1);
    }
    if (FLead.size() < 2) return 0;
    const bool zlib = IsZlibHeader(static_cast<unsigned char>(FLead[0]), static_cast<unsigned char>(FLead[1]));
    FStream = std::make_unique<TStream>(FCoding, zlib ? KWindowBits : -KWindowBits);
  }
  std::size_t written = 0;
  if (!FLead.empty()) {
    std::string_view lead = FLead;
    written = Inflate(lead, out);
    FLead.erase(0, FLead.size() - lead.size());
    if (!FLead.empty()) return written;
  }
  return written + Inflate(input, out.subspan(written));
}

std::size_t TContentDecoder::Inflate(std::string_view& input, std::span<char> out) {
  const std::string name = NameOf(FCoding);
  std::size_t written = 0;
  while (written < out.size() && (!input.empty() || FOutputWaiting)) {
    if (FStreamEnded) {
      if (input.empty()) break;
      if (FCoding == TContentCoding::Deflate) Fail("the " + name + KMsgCodedBodyCorrupt + "bytes after the end of its stream");
      // Another gzip member follows; inflate checks its header as it did the first one's.
      inflateReset(&FStream->FZ);
      FStreamEnded = false;
    }
    z_stream& z = FStream->FZ;
    const auto inCount = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT_MAX));
    const auto outCount = static_cast<uInt>(std::min<std::size_t>(out.size() - written, UINT_MAX));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = inCount;
    z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    z.avail_out = outCount;
    const int result = inflate(&z, Z_NO_FLUSH);
    input.remove_prefix(inCount - z.avail_in);
    written += outCount - z.avail_out;
    // An output filled to its end may leave decoded bytes inside zlib, even with no input.
    FOutputWaiting = z.avail_out == 0;
    if (result == Z_STREAM_END) {
      FStreamEnded = true;
      FOutputWaiting = false;
    } else if (result == Z_BUF_ERROR) {
      // Nothing could move: no input left and nothing waiting.
      FOutputWaiting = false;
      break;
    } else if (result == Z_NEED_DICT) {
      Fail("the " + name + KMsgCodedBodyCorrupt + "it needs a preset dictionary");
    } else if (result == Z_MEM_ERROR) {
      Fail(KMsgNoMemoryToDecode + name + " body");
    } else if (result != Z_OK) {
      Fail("the " + name + KMsgCodedBodyCorrupt + (z.msg ? z.msg : "invalid data"));
    }
  }
  return written;
}

bool TContentDecoder::DecodeAppend(std::string_view input, std::string& body, std::size_t limit) {
  // Decoded into a piece of room kept for the next call, then only what was written is
  // added: room `body` grew by would be zeroed first, however little a piece holds.
  if (!FPiece) FPiece = std::make_unique_for_overwrite<char[]>(KAppendPiece);
  for (;;) {
    const std::size_t written = Decode(input, std::span<char>(FPiece.get(), KAppendPiece));
    body.append(FPiece.get(), written);
    if (body.size() > limit) {
      body.resize(limit);
      return false;
    }
    if (written < KAppendPiece) return true;
  }
}

void TContentDecoder::End() const {
  if (!FAnyInput) return;
  if (!FStream || !FStreamEnded) Fail(std::string("the ") + NameOf(FCoding) + KMsgCodedBodyCutShort);
}
