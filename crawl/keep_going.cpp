#include "crawl/keep_going.h"

#include "http/messages.h"
#include "mirror/messages.h"

bool EndsTheCrawlEvenKeepingGoing(std::string_view message) {
  for (const std::string_view start : {KMsgSocket, KMsgConnect, KMsgCreateFile, KMsgWriteFile})
    if (message.starts_with(start)) return true;
  return false;
}
