// A TCP connection of a crawl, plain or TLS, and the response being received on it: one per
// request target, or kept for the next target when the crawl asks for persistent connections
// and the response allows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/byte_stream.h"
#include "http/resolve.h"
#include "http/response_reader.h"
#include "http/socket_stream.h"
#include "http/tls_session.h"
#include "http/transfer_pace.h"
#include "platform/abort_signal.h"
#include "platform/receive_batch.h"
#include "platform/winsock.h"

// One connection. Its stream is chosen when it opens (the socket, or TLS over it) and the
// code above never asks which. Every blocking call on it polls the abort signal.
class TConnection {
public:
  explicit TConnection(const TAbortSignal& abort) : FAbort(abort) {}
  ~TConnection() { Close(); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // The transport.

  // Keeps the connection left open by the last response when it is still fit for another
  // request (true), or else connects to the server (ConnectTo its addresses, which are a
  // proxy's when it has one, then for an https server OpenTunnelTo through that proxy and
  // StartTls) and takes its request settings (false). Raises what those raise.
  bool Open(const TServer& server);
  // Asks the proxy the plain stream is open to for a tunnel to the server (OpenTunnel), the
  // proxy's answer held to the low-speed rule. Raises "the proxy refused the tunnel: ..." and
  // what Send and Receive raise.
  void OpenTunnelTo(const TProxyRoute& route);
  // Connects a plain stream to the first of the addresses that takes it (a server's, or a
  // proxy's). Raises "erreur TCP/IP" when no socket can be made, "connexion impossible" with
  // the last address's error code when none connects.
  void ConnectTo(const std::vector<ws::TSocketAddress>& addresses);
  // Runs TLS over the open socket from here on, the certificate checked against `host`;
  // whatever went over the plain stream before (a proxy's tunnel) stays as it was. Raises
  // the handshake's failures (a certificate that does not hold) before anything is sent.
  void StartTls(const TTlsConfig& config, const std::string& host);
  // Takes a socket connected elsewhere (one end of a socket pair) as a plain stream, with no
  // request settings. Never fails.
  void Attach(ws::TSocket socket);
  // Sends all the bytes, in one send when the kernel takes them. Raises "erreur d'écriture"
  // with the code.
  void Send(std::string_view bytes);
  // Receives up to len bytes, held to the low-speed rule of the response being received:
  // the count, 0 when the peer has closed. Raises "erreur de lecture" with the code on a
  // failed or timed-out receive, and the low-speed failure ("transfer too slow...").
  int Receive(char* data, int len);
  // Ends the exchange of a target that went well: the connection stays open for the next one
  // when it asks for persistent connections and its response allows it (read to its framed
  // end, nothing from the peer left over), and is closed otherwise. Never fails.
  void Release() noexcept;
  // Closes the stream (TLS, then the socket) if it is open. Never fails.
  void Close() noexcept;
  // True while a stream is open.
  bool IsOpen() const { return FStream != nullptr; }
  // The socket under the stream, to wait on it; INVALID_SOCKET when closed.
  ws::TSocket Socket() const { return FSocket ? FSocket->Socket() : ws::INVALID_SOCKET; }
  // What the server asked of each request when the connection opened.
  bool KeepAlive() const { return FKeepAlive; }
  bool Compressed() const { return FCompressed; }
  const std::optional<std::string>& HostHeader() const { return FHostHeader; }
  // A plain server's proxy: its requests name their absolute target and carry its
  // Proxy-Authorization. Nothing over a tunnel, whose requests are the server's own.
  const std::optional<TProxyRoute>& Proxy() const { return FProxy; }
  const TAbortSignal& AbortSignal() const { return FAbort; }

  // The response on it (response_receive.cpp).

  // Starts a new response: its head still to come, the low-speed rule from its first byte,
  // a gzip or deflate body taken when the connection asks for them. Never fails.
  void BeginResponse();
  // The next line of the head, received 80 bytes at a time through the response reader
  // (CR LF or a bare LF ends it); "" once the head has ended. When the peer closes first, the
  // bytes of an unfinished line come as a last line, then "" with HeadCut() true. Whatever of
  // the body comes with the head is kept for ReceiveBody, cut at the body's Content-Length.
  // Raises what Receive raises, and "response head too large..." past 1 MiB.
  std::string ReadHeadLine();
  // True when the peer closed before the head ended.
  bool HeadCut() const { return FHeadCut; }
  // True when the peer closed or reset the connection before any byte of the answer came.
  bool PeerGone() const { return FPeerGone; }
  // The head and framing of the response as read so far.
  const TResponseReader& Response() const { return FResponse; }
  // The next bytes of the body, at most `len`, into `data`: those that came with the head
  // first, and in the room left after them what one receive brings; the count, or 0 at the
  // end of the body (its last chunk, its Content-Length reached, or the peer's close).
  // Raises what Receive raises, "transfert incomplet" when the peer closes before the body's
  // end, and a chunked body's failures; the bytes of a call that raises are the failed
  // body's and are not given.
  int ReceiveBody(char* data, int len);

private:
  bool StillFit();
  int ReceiveFromPeer(char* data, int len);

  const TAbortSignal& FAbort;           // raised to give up the target in progress
  TReceiveBatch FReadAhead;             // of the socket stream, its memory kept between sockets
  std::optional<TSocketStream> FSocket;
  std::optional<TTlsSession> FTls;      // over FSocket, for an https server
  IByteStream* FStream = nullptr;       // FTls or FSocket, whichever the bytes go through
  std::optional<std::string> FHostHeader;  // the Host line each request carries, if any
  std::optional<TProxyRoute> FProxy;    // a plain http server's proxy: requests in absolute form
  bool FKeepAlive = false;              // HTTP/1.1 requests, the connection kept when it may be
  bool FCompressed = false;             // requests ask for gzip and deflate bodies
  int FServed = 0;                      // responses read whole on the open stream before this one
  bool FPeerGone = false;
  TTransferPace FPace;                  // the low-speed rule of the current response
  TResponseReader FResponse;            // the head and the framing of the current response
  std::string FHeadBody;                // body bytes that came with the head, not yet taken
  std::size_t FHeadBodyTaken = 0;       // of FHeadBody, given out by ReceiveBody
  bool FHeadCut = false;
  std::string FBodyChunk;               // the decoded body bytes of the latest receive
};
