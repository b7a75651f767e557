#include "http/line_reader.h"

#include "platform/crawl_error.h"
#include "http/line_buffer.h"
#include "http/messages.h"
#include "platform/winsock.h"

namespace {

// Receives straight into the end of FBuffer; the count, 0 when the peer has closed.
int ReceiveInto(TConnection& connection) {
  std::string& buffer = connection.FBuffer;
  const std::size_t old = buffer.size();
  buffer.resize(old + KLineChunk);
  const int n = Receive(connection, buffer.data() + old, KLineChunk);
  buffer.resize(old + static_cast<std::size_t>(n > 0 ? n : 0));
  if (n < 0) SocketFail(KMsgReceive);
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
