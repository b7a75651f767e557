// HTTP Basic authentication: what a request carries for a user name and password, and
// whether a server's challenge offers the scheme (pure).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A user name and password for the viewer.
struct TLogin {
  std::string FUser;
  std::string FPassword;
};

// The bytes in standard base64 (RFC 4648, with '=' padding). Never fails.
std::string Base64Of(std::string_view bytes);
// The value of an Authorization line: "Basic " and the base64 of "user:password". Raises
// KMsgUserWithColon when the user name holds a ':', which the server would split at.
std::string BasicAuthorizationOf(const TLogin& login);
// The value of a head line named WWW-Authenticate (any letter case), or nothing.
std::optional<std::string_view> ChallengeOf(std::string_view headLine);
// Whether a WWW-Authenticate value offers the Basic scheme among its challenges (any
// letter case; the parameters' quoted strings may hold commas). Never fails.
bool OffersBasic(std::string_view challenges);
