/*
 * Checks that TContentDecoder gives back the bytes a server coded as gzip or deflate, however the
 * network cuts them, and fails with a message naming the coding when the stream is short or
 * corrupt. Compressed makes the bodies, from listing-like text that packs well or random bytes
 * that do not. DecodeCut feeds them to a fresh decoder piece by piece, drains its output after
 * each piece and calls End after the last, returning the bytes and the failure together. The last
 * test uses DecodeAppend directly, for its size limit.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "http/content_decoder.h"
#include "platform/crawl_error.h"
#include "tests/support/compress.h"

namespace {

// Zlib and Raw both become Deflate, because servers send either form under that one name; the
// decoder has to tell them apart from the bytes alone.
TContentCoding CodingOf(TZlibWrap wrap) { return wrap == TZlibWrap::Gzip ? TContentCoding::Gzip : TContentCoding::Deflate; }

struct TDecoded {
  std::string FBytes;
  std::string FFailure;  // "" when the body decoded whole
};

// Feeds `coded` cut at `cuts`, taking the output `outSize` bytes at a time, then ends it.
TDecoded DecodeCut(TContentCoding coding, const std::string& coded, const std::vector<std::size_t>& cuts,
                   std::size_t outSize = 4096) {
  // Declared outside the try, so the bytes decoded before a failure are still returned with it.
  TDecoded decoded;
  try {
    TContentDecoder decoder(coding);
    std::vector<char> out(outSize);
    std::size_t from = 0;
    // Runs once more than there are cuts, the last piece reaching to the end: cuts {4, 9} of 12
    // bytes give 0-4, 4-9 and 9-12, and no cuts give the whole body at once.
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
      const std::size_t to = i < cuts.size() ? cuts[i] : coded.size();
      std::string_view piece = std::string_view(coded).substr(from, to - from);
      for (;;) {
        const std::size_t written = decoder.Decode(piece, out);
        decoded.FBytes.append(out.data(), written);
        // A full buffer may mean that more output is waiting, even when the piece is used up, so
        // only a short write ends the loop. With 14 bytes to come and room for 7, the calls give
        // 7, 7 and 0.
        if (written < out.size()) break;
      }
      // Decode moves the view past what it has read; anything left here would be lost, as the next
      // piece starts at the following cut.
      EXPECT_TRUE(piece.empty());
      from = to;
    }
    // Only the end of the body shows that a stream is unfinished, so End must follow the last
    // piece.
    decoder.End();
  } catch (const ECrawlError& e) {
    decoded.FFailure = e.Message();
  }
  return decoded;
}

std::string RandomBytes(std::size_t count, unsigned seed) {
  // A fixed seed gives the same bytes in every run, so a failing cut can be found again.
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string ListingLike(std::size_t rows) {
  std::string page;
  for (std::size_t i = 0; i < rows; ++i)
    page += "<tr><td><a name=\"f" + std::to_string(i) + ".c\" href=\"f" + std::to_string(i) + ".c?rev=1." +
            std::to_string(i % 7) + "\">f" + std::to_string(i) + ".c</a></td></tr>\n";
  return page;
}

TEST(ContentDecoder, NamesOfTheCodings) {
  EXPECT_EQ(ContentCodingNamed("gzip"), TContentCoding::Gzip);
  EXPECT_EQ(ContentCodingNamed(" X-GZip\t"), TContentCoding::Gzip);
  EXPECT_EQ(ContentCodingNamed("Deflate"), TContentCoding::Deflate);
  // A list of codings is not a name, even when each coding in it is known: the decoder undoes one
  // coding only.
  for (const char* other : {"", "br", "compress", "identity", "gzip, deflate", "gzip,gzip", "gzipped"})
    EXPECT_EQ(ContentCodingNamed(other), std::nullopt) << other;
}

// Every wrapping a server sends, cut into two at every byte and fed byte by byte, read out
// a byte at a time and in big pieces: always the bytes that were coded.
TEST(ContentDecoder, AnyCutOfTheInputAndOutputGivesTheCodedBytes) {
  const std::string text = ListingLike(40);
  const std::string binary = RandomBytes(3000, 7);
  struct TCase {
    const char* FName;
    TContentCoding FCoding;
    std::string FCoded;
    std::string FPlain;
  };
  // Gzip allows several members one after another, which decode to their contents joined. A body
  // of no bytes at all counts as an empty result, not as a stream cut short.
  std::vector<TCase> cases = {
      {"gzip", TContentCoding::Gzip, Compressed(text, TZlibWrap::Gzip), text},
      {"gzip, two members", TContentCoding::Gzip, Compressed(text, TZlibWrap::Gzip) + Compressed(binary, TZlibWrap::Gzip),
       text + binary},
      {"gzip, stored (incompressible)", TContentCoding::Gzip, Compressed(binary, TZlibWrap::Gzip, 0), binary},
      {"deflate, zlib-wrapped", TContentCoding::Deflate, Compressed(text, TZlibWrap::Zlib), text},
      {"deflate, raw", TContentCoding::Deflate, Compressed(text, TZlibWrap::Raw), text},
      {"deflate, raw, stored", TContentCoding::Deflate, Compressed(binary, TZlibWrap::Raw, 0), binary},
      {"deflate, raw, best", TContentCoding::Deflate, Compressed(binary, TZlibWrap::Raw, 9), binary},
      {"gzip of nothing", TContentCoding::Gzip, Compressed("", TZlibWrap::Gzip), ""},
      {"deflate of nothing, raw", TContentCoding::Deflate, Compressed("", TZlibWrap::Raw), ""},
      {"no bytes at all", TContentCoding::Gzip, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    // The next loop decodes the body once for each cut, so its work grows with the square of the
    // size; this keeps it below 4000 decodings.
    ASSERT_LT(c.FCoded.size(), 4000u);
    const auto whole = DecodeCut(c.FCoding, c.FCoded, {});
    EXPECT_EQ(whole.FFailure, "");
    EXPECT_EQ(whole.FBytes, c.FPlain);
    std::vector<std::size_t> everyByte;
    for (std::size_t at = 1; at < c.FCoded.size(); ++at) {
      everyByte.push_back(at);
      const auto split = DecodeCut(c.FCoding, c.FCoded, {at});
      ASSERT_EQ(split.FFailure, "") << "cut at " << at;
      ASSERT_EQ(split.FBytes, c.FPlain) << "cut at " << at;
    }
    // With room for 1 byte each written byte fills the buffer, with 7 the output ends at uneven
    // places, and 65536 holds any of these bodies in one call.
    for (const std::size_t outSize : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 16}) {
      const auto dripped = DecodeCut(c.FCoding, c.FCoded, everyByte, outSize);
      EXPECT_EQ(dripped.FFailure, "") << "out " << outSize;
      EXPECT_EQ(dripped.FBytes, c.FPlain) << "out " << outSize;
    }
  }
}

// A stream that stops short fails at its end, whichever byte it stops at, naming its coding;
// the bytes before the cut may already have been given.
TEST(ContentDecoder, AStreamCutShortFailsAtItsEnd) {
  const std::string text = ListingLike(30);
  for (const auto wrap : {TZlibWrap::Gzip, TZlibWrap::Zlib, TZlibWrap::Raw}) {
    const std::string coded = Compressed(text, wrap);
    const std::string name = wrap == TZlibWrap::Gzip ? "gzip" : "deflate";
    // Starts at 1, since an empty body is valid, and stops one byte short of the whole. The last
    // lengths cut into the check at the end of the gzip and zlib forms: all the text may be out by
    // then, yet the body must still fail.
    for (std::size_t length = 1; length < coded.size(); ++length) {
      const auto decoded = DecodeCut(CodingOf(wrap), coded.substr(0, length), {length / 2});
      ASSERT_EQ(decoded.FFailure, "the " + name + " body is cut short") << length;
      // Holds only when the bytes given are a beginning of the text, the empty one included.
      ASSERT_EQ(text.compare(0, decoded.FBytes.size(), decoded.FBytes), 0) << length;
    }
  }
}

TEST(ContentDecoder, CorruptStreamsFailNamingTheirCoding) {
  const std::string text = ListingLike(30);
  const std::string gzip = Compressed(text, TZlibWrap::Gzip);
  std::string badCrc = gzip;
  // A gzip member ends in 8 bytes, a CRC-32 and then the length, 4 bytes each. Size - 6 falls in
  // the CRC and size - 2 in the length, so each flipped bit spoils just one of the checks.
  badCrc[badCrc.size() - 6] ^= 1;
  std::string badLength = gzip;
  badLength[badLength.size() - 2] ^= 1;
  struct TCase {
    const char* FName;
    TContentCoding FCoding;
    std::string FCoded;
    std::string FFailure;
  };
  // Endings such as "incorrect data check" are zlib's own wording. Bytes after a gzip member are
  // read as the header of another, while a deflate stream can have nothing after it. In 0x07 the
  // low three bits say last block, type 3, which is reserved. 0x78BB is a valid zlib header (30907
  // = 31 * 997) with its dictionary bit set, so it is the missing dictionary that fails.
  const std::vector<TCase> cases = {
      {"not gzip at all", TContentCoding::Gzip, text, "the gzip body is corrupt: incorrect header check"},
      {"a wrong CRC", TContentCoding::Gzip, badCrc, "the gzip body is corrupt: incorrect data check"},
      {"a wrong length", TContentCoding::Gzip, badLength, "the gzip body is corrupt: incorrect length check"},
      {"bytes after a member that begin none", TContentCoding::Gzip, gzip + "trailing",
       "the gzip body is corrupt: incorrect header check"},
      {"a zlib-wrapped stream sent as gzip", TContentCoding::Gzip, Compressed(text, TZlibWrap::Zlib),
       "the gzip body is corrupt: incorrect header check"},
      {"bytes after a deflate stream", TContentCoding::Deflate, Compressed(text, TZlibWrap::Zlib) + "x",
       "the deflate body is corrupt: bytes after the end of its stream"},
      {"a raw block of a reserved type", TContentCoding::Deflate, std::string("\x07\x00\x00\x00", 4),
       "the deflate body is corrupt: invalid block type"},
      {"a zlib stream with a wrong check", TContentCoding::Deflate,
       Compressed(text, TZlibWrap::Zlib).substr(0, Compressed(text, TZlibWrap::Zlib).size() - 1) + "\xFF",
       "the deflate body is corrupt: incorrect data check"},
      {"a zlib stream that needs a dictionary", TContentCoding::Deflate, std::string("\x78\xBB\x00\x00\x00\x01", 6),
       "the deflate body is corrupt: it needs a preset dictionary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_EQ(DecodeCut(c.FCoding, c.FCoded, {}).FFailure, c.FFailure);
    // The message must not depend on how the input arrives or how little output is taken at a
    // time.
    EXPECT_EQ(DecodeCut(c.FCoding, c.FCoded, {1, 2, 3, c.FCoded.size() / 2}, 5).FFailure, c.FFailure);
  }
}

// A small body that decodes to far more than a page may hold stops at the limit and says so.
TEST(ContentDecoder, AppendStopsAtItsLimit) {
  const std::string plain(16u << 20, 'a');
  const std::string coded = Compressed(plain, TZlibWrap::Gzip, 9);
  ASSERT_LT(coded.size(), 64u << 10);
  const std::size_t limit = 1u << 20;
  TContentDecoder decoder(TContentCoding::Gzip);
  std::string body;
  // False tells the caller that the limit stopped it; the body holds exactly the 1048576 bytes
  // allowed out of 16777216.
  EXPECT_FALSE(decoder.DecodeAppend(coded, body, limit));
  EXPECT_EQ(body.size(), limit);

  // A body that just reaches its limit is not over it: the limit here is the exact plain size, and
  // every piece must be accepted, the last included.
  TContentDecoder fits(TContentCoding::Gzip);
  std::string all;
  for (std::size_t at = 0; at < coded.size(); at += 1000)
    ASSERT_TRUE(fits.DecodeAppend(std::string_view(coded).substr(at, 1000), all, plain.size()));
  fits.End();
  EXPECT_EQ(all, plain);
}

}  // namespace
