// The user name and password of a crawl's server, and what the server has said of them.
// One per crawl, shared by its connections: it belongs to the one server the crawl
// connects to (its scheme, host and port), so it never goes anywhere else.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "http/basic_auth.h"
#include "http/source_address.h"

// The scheme, host (in any letter case) and port a login was given for.
struct TLoginOrigin {
  TScheme FScheme = TScheme::Http;
  std::string FHost;
  std::uint16_t FPort = 80;
};
// The origin of a source. Never fails.
TLoginOrigin LoginOriginOf(const TSourceAddress& source);
// Whether a login given for `origin` is for `source`. Never fails.
bool IsLoginFor(const TLoginOrigin& origin, const TSourceAddress& source);

// Why a 401 stood, for the line that explains it.
enum class TLoginRefusal {
  None,                   // no 401 stood
  NotGiven,               // the server offered Basic, and the crawl has no login
  NotBasic,               // the server offered no scheme the crawl speaks
  WithheldOverPlainHttp,  // the login would have crossed the network readable
  Refused,                // the server refused the login the request carried
};

class TServerLogin {
public:
  // No login: every 401 stands.
  TServerLogin() = default;
  // `overTls`: the server is reached over TLS; `allowPlain`: the login may go out over
  // plain http too. Raises KMsgUserWithColon for a user name with a colon.
  TServerLogin(const std::optional<TLogin>& login, bool overTls, bool allowPlain);
  TServerLogin(const TServerLogin&) = delete;
  TServerLogin& operator=(const TServerLogin&) = delete;

  // The Authorization line a request carries ("Authorization: Basic ..."), once the server
  // has asked for the login and it may be sent; nothing before. Never fails.
  std::optional<std::string> AuthorizationLine() const;
  // Takes a 401 answer, whose head offered Basic (`offersBasic`) or not, to a request that
  // carried the Authorization line or not: true when the request is to go out again with
  // it; false when the 401 stands, its reason kept for Refusal(). Never fails.
  bool TakeChallenge(bool offersBasic, bool carriedLogin);
  // Why the latest 401 stood; None while none did. Never fails.
  TLoginRefusal Refusal() const { return FRefusal.load(); }

private:
  std::optional<std::string> FLine;  // the Authorization line, made once
  bool FSendable = false;            // over TLS, or plain http allowed
  std::atomic<bool> FAsked{false};   // a 401 offered Basic: every request carries the line
  std::atomic<TLoginRefusal> FRefusal{TLoginRefusal::None};
};
