// The texts of the network failures, in Windows-1252 ("\xE9" is "é").
#pragma once

#include <cstddef>

inline constexpr const char* KMsgUnknownHost = " : serveur inconnu";
inline constexpr const char* KMsgSocket = "erreur TCP/IP";
inline constexpr const char* KMsgConnect = "connexion impossible";
inline constexpr const char* KMsgSend = "erreur d'\xE9" "criture";
inline constexpr const char* KMsgReceive = "erreur de lecture";
inline constexpr const char* KMsgLineTooLong = "ligne trop longue (plus de 16 Mo)";
// The longest line a reader assembles before it gives up with KMsgLineTooLong (a hostile peer
// could send one endless line).
inline constexpr std::size_t KMaxLineBytes = 16u << 20;
inline constexpr const char* KMsgTruncated = "transfert incomplet";
inline constexpr const char* KMsgHeadTooLarge = "response head too large (over 1 MiB)";
inline constexpr const char* KMsgBadLength = "invalid Content-Length in the response";
inline constexpr const char* KMsgLengthsDiffer = "two different Content-Length values in the response";
// Followed by the codings as the head names them.
inline constexpr const char* KMsgUnaskedCoding = "the body comes in a coding that was not asked for: ";
// "the gzip body is corrupt: " (or deflate) and what zlib found wrong.
inline constexpr const char* KMsgCodedBodyCorrupt = " body is corrupt: ";
// "the gzip body is cut short" (or deflate): its stream had not ended when the body did.
inline constexpr const char* KMsgCodedBodyCutShort = " body is cut short";
// Followed by "gzip body" or "deflate body".
inline constexpr const char* KMsgNoMemoryToDecode = "not enough memory to decode the ";
inline constexpr const char* KMsgBadLocation = "malformed Location in a redirect";
// A response whose first line is empty: closed before any byte, or a bare line end.
inline constexpr const char* KMsgNoAnswer = "the server closed the connection without answering";
inline constexpr const char* KMsgNoStatusLine = "the server's answer has no status line";
// Followed by the limit: "<bytes> bytes in <time>".
inline constexpr const char* KMsgTooSlow = "transfer too slow: under ";
inline constexpr const char* KMsgBadChunkSize = "bad chunk size in a chunked body";
inline constexpr const char* KMsgBadChunkEnd = "broken chunk end in a chunked body";
// "the certificate of HOST comes from an unknown authority".
inline constexpr const char* KMsgCertificateOf = "the certificate of ";
inline constexpr const char* KMsgUnknownAuthority = " comes from an unknown authority";
// "the TLS handshake with HOST failed: " and the TLS library's reason; this one when the
// answer was not TLS at all.
inline constexpr const char* KMsgHandshake = "the TLS handshake with ";
inline constexpr const char* KMsgNotTls = "wrong version number";
// Followed by the proxy's status line, or KMsgNoAnswer when it closed without one.
inline constexpr const char* KMsgTunnelRefused = "the proxy refused the tunnel: ";
// A source address with "user:password@" in it, which the crawl refuses.
inline constexpr const char* KMsgSourceWithLogin = "the source holds a user name or password; give the address without them";
// Basic authentication splits "user:password" at its first colon.
inline constexpr const char* KMsgUserWithColon = "a user name for the server cannot hold a colon (:)";
