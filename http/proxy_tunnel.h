// The tunnel an https source's connections take through an HTTP proxy: CONNECT, after which
// the connection carries the server's bytes and TLS runs with the server over it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "http/resolve.h"

// The bytes of the request for a tunnel: "CONNECT host:port HTTP/1.1", a Host line naming the
// same, the Proxy-Authorization line when the route has credentials, and the empty line,
// each ended by CR LF. Never fails.
std::string TunnelRequestOf(const TProxyRoute& route);

// How the tunnel's request and answer go over the connection just opened to the proxy.
struct TTunnelTransport {
  std::function<void(std::string_view bytes)> FSend;  // all of them, or raises
  std::function<int(char* data, int len)> FReceive;   // the count, 0 at the peer's close, or raises
};

// Asks the proxy for a tunnel to the server and reads the head of its answer through a
// response reader of its own: returns once a 2xx head has ended. Raises KMsgTunnelRefused
// followed by the proxy's status line for any other answer (by KMsgNoAnswer when the proxy
// closed without one, by KMsgTruncated when it closed within the head), also for bytes after
// a 2xx head, which the server never sends before it is asked; and what the transport's
// calls and the reader raise.
void OpenTunnel(const TProxyRoute& route, const TTunnelTransport& transport);
