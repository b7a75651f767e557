#include "http/line_reader.h"

#include "platform/crawl_error.h"
#include "http/line_buffer.h"
#include "http/messages.h"
#include "http/response_receive.h"

namespace {

// Receives straight into the end of FBuffer; the count, 0 at the end of the data.
int ReceiveInto(TConnection& connection) {
  std::string& buffer = connection.FBuffer;
  const std::size_t old = buffer.size();
  buffer.resize(old + KLineChunk);
  // Shrunk again on every way out, also when the receive raises.
  struct TTrim {
    std::string& FBuffer;
    std::size_t FSize;
    ~TTrim() { FBuffer.resize(FSize); }
  } trim{buffer, old};
  const int n = ReceiveResponse(connection, buffer.data() + old, KLineChunk);
  trim.FSize = old + static_cast<std::size_t>(n);
  return n;
}

}  // namespace

std::string ReadUntil(TConnection& connection, std::string_view delimiter) {
  std::string& buffer = connection.FBuffer;
  std::optional<std::size_t> found;
  while (!(found = FindDelimiter(buffer, delimiter, connection.FSearched))) {
    if (buffer.size() > KMaxLineBytes) Fail(KMsgLineTooLong);
    if (ReceiveInto(connection) == 0) {
      connection.FEndOfData = buffer.empty();
      std::string rest = std::move(buffer);
      buffer.clear();
      connection.FSearched = 0;
      return rest;
    }
  }
  std::string line = buffer.substr(0, *found);
  buffer.erase(0, *found + delimiter.size());
  connection.FSearched = 0;
  return line;
}
