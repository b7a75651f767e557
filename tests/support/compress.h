// Bytes compressed by zlib itself, as a server compresses a body, for the tests and the fuzz
// targets of the content decoder (it needs nothing from the test framework).
#pragma once

#include <zlib.h>

#include <cstdlib>
#include <string>

enum class TZlibWrap { Gzip, Zlib, Raw };

// `data` compressed at `level` (0 stores it) in a gzip member, a zlib stream or a raw
// deflate stream. Aborts when zlib refuses, which only a wrong level makes it do.
inline std::string Compressed(const std::string& data, TZlibWrap wrap, int level = Z_DEFAULT_COMPRESSION) {
  const int bits = wrap == TZlibWrap::Gzip ? 15 + 16 : wrap == TZlibWrap::Zlib ? 15 : -15;
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
