#include "app/cp1252_text.h"

#include <QHash>
#include <algorithm>

#include "platform/cp1252.h"

namespace {

// The characters of 0x80..0x9F, where the code page differs from Latin-1, read back from the
// engine's own table so that both directions agree.
const QHash<char32_t, char>& HighBytes() {
  static const QHash<char32_t, char> table = [] {
    QHash<char32_t, char> t;
    for (int b = 0x80; b <= 0x9F; ++b) {
      const QString c = FromCp1252(std::string(1, static_cast<char>(b)));
      if (c != QChar(QChar::ReplacementCharacter)) t.insert(c.at(0).unicode(), static_cast<char>(b));
    }
    return t;
  }();
  return table;
}

}  // namespace

QString FromCp1252(const std::string& bytes) {
  // Outside 0x80..0x9F the code page is Latin-1, which Qt converts fastest: log lines
  // almost never hold one of those bytes.
  const bool latin1 = std::none_of(bytes.begin(), bytes.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F;
  });
  if (latin1) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return QString::fromStdString(Cp1252ToUtf8(bytes));
}

std::string ToCp1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  // By code point, so that a character outside the BMP becomes one '?', not two.
  for (const char32_t u : text.toUcs4()) {
    const bool sameAsLatin1 = u < 0x80 || (u >= 0xA0 && u <= 0xFF);
    out += sameAsLatin1 ? static_cast<char>(u) : HighBytes().value(u, '?');
  }
  return out;
}
