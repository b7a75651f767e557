/*
 * Holds the login back until the server asks for it: TakeChallenge sets FAsked on a 401 it can
 * answer, and from then on AuthorizationLine gives the line the constructor built.
 */
#include "http/server_login.h"

#include "platform/ascii_case.h"

TLoginOrigin LoginOriginOf(const TSourceAddress& source) { return {source.FScheme, source.FHost, source.Port()}; }

bool IsLoginFor(const TLoginOrigin& origin, const TSourceAddress& source) {
  return origin.FScheme == source.FScheme && origin.FPort == source.Port() &&
         EqualsIgnoringAsciiCase(origin.FHost, source.FHost);
}

TServerLogin::TServerLogin(const std::optional<TLogin>& login, bool overTls, bool allowPlain)
    : FSendable(overTls || allowPlain) {
  if (login) FLine = "Authorization: " + BasicAuthorizationOf(*login);
}

std::optional<std::string> TServerLogin::AuthorizationLine() const {
  if (!FAsked.load() || !FSendable) return std::nullopt;
  return FLine;
}

bool TServerLogin::TakeChallenge(bool offersBasic, bool carriedLogin) {
  TLoginRefusal refusal = TLoginRefusal::None;
  // Tested first, so a 401 to a request that already carried the line never asks for another try,
  // which could repeat without end; FAsked stays set even so.
  if (carriedLogin) refusal = TLoginRefusal::Refused;
  else if (!offersBasic) refusal = TLoginRefusal::NotBasic;
  else if (!FLine) refusal = TLoginRefusal::NotGiven;
  else if (!FSendable) refusal = TLoginRefusal::WithheldOverPlainHttp;
  if (refusal != TLoginRefusal::None) {
    FRefusal.store(refusal);
    return false;
  }
  FAsked.store(true);
  return true;
}
