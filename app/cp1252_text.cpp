#include "app/cp1252_text.h"

#include <QHash>

#include "platform/utf8_text.h"
#include "platform/visible_text.h"

namespace {

// The characters of 0x80..0x9F, where the code page differs from Latin-1, read from the
// engine's own table so that both directions agree.
const QHash<char32_t, char>& HighBytes() {
  static const QHash<char32_t, char> table = [] {
    QHash<char32_t, char> t;
    for (int b = 0x80; b <= 0x9F; ++b) {
      const char16_t c = QString::fromStdString(Utf8TextOf(std::string(1, static_cast<char>(b)))).at(0).unicode();
      // The unassigned bytes stand for C1 controls, which nobody types.
      if (c > 0x9F) t.insert(c, static_cast<char>(b));
    }
    return t;
  }();
  return table;
}

}  // namespace

QString ToVisibleQString(const std::string& bytes) {
  // Nearly every log line is plain ASCII, which Qt takes fastest as Latin-1.
  if (IsPlainAscii(bytes)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return QString::fromStdString(VisibleText(bytes));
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
