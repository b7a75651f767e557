// Where a download's body comes from. The mirror writes what a source gives and knows nothing
// of the transfer behind it: the crawl hands it the response being received, and a source that
// decodes (a compressed body) can wrap that one without the mirror seeing the difference.
#pragma once

#include <string_view>

class IBodySource {
public:
  virtual ~IBodySource() = default;
  // The next bytes of the body, valid until the next call; empty only at the body's end. Raises
  // the transfer's failure (a receive that fails, a body cut short, a bad encoding...).
  virtual std::string_view NextBytes() = 0;
};
