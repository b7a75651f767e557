// Turning the host text into the server address of a crawl.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "platform/abort_signal.h"

// IPv4 address of a dotted address or host name, in network byte order. Raises a crawl
// error "<name> : serveur inconnu" when neither works, ECrawlAborted on abort.
std::uint32_t ResolveHost(const std::string& name, const TAbortSignal& abort);
// The socket address of port 80 at that address: family 2, the rest zero.
sockaddr_in ServerAddress(std::uint32_t address);
