// Which failures keep-going steps over, and which still end the crawl.
#include <gtest/gtest.h>

#include <cerrno>

#include "crawl/keep_going.h"

namespace {

// The wording around a number decides, not the number alone: WINSOCK #10060 ends the crawl after
// "connexion impossible" but not after "erreur de lecture", and a 403 ends it when it refuses the
// proxy's tunnel but not as a plain answer.
TEST(KeepGoing, OnlyFailuresThatHitEveryLaterTargetEndTheCrawl) {
  // The accented messages hold the single byte E9. Their literals are split right after it because
  // the "e" or "c" that follows is a hex digit and would be read into the escape.
  const struct {
    const char* FMessage;
    bool FEnds;
    // Rows that leave this out pass zero, and a file that could not be created then still ends the
    // crawl.
    int FSystemError = 0;
  } cases[] = {
      {"connexion impossible(WINSOCK #10061)", true},
      {"connexion impossible(WINSOCK #10060)", true},
      {"erreur TCP/IP(WINSOCK #10055)", true},
      {"the certificate of localhost comes from an unknown authority", true},
      {"the TLS handshake with cvs.example.org failed: wrong version number", true},
      {"impossible de cr\xE9" "er le fichier /m/x/", true},
      {"impossible de cr\xE9" "er le fichier /m/x", true, EACCES},
      {"impossible de cr\xE9" "er le fichier /m/x", true, EROFS},
      // What only this file's name causes: the rest of the mirror can still be written.
      {"impossible de cr\xE9" "er le fichier /m/a/x", false, ENOTDIR},
      {"impossible de cr\xE9" "er le fichier /m/a", false, EISDIR},
      {"impossible de cr\xE9" "er le fichier /m/aaa", false, ENAMETOOLONG},
      {"erreur d'\xE9" "criture dans le fichier /m/a", true, ENOSPC},
      {"erreur d'\xE9" "criture dans le fichier /m/a", true},
      {"HTTP/1.1 404 Not Found", false},
      {"HTTP/1.1 407 Proxy Authentication Required", true},
      {"the proxy refused the tunnel: HTTP/1.1 403 Forbidden", true},
      {"HTTP/1.1 403 Forbidden", false},
      {"HTTP/1.1 500 Internal Server Error", false},
      {"transfert incomplet", false},
      {"erreur de lecture(WINSOCK #10060)", false},
      {"erreur d'\xE9" "criture(WINSOCK #10054)", false},  // the request could not be sent
      {"conversion impossible : %zz", false},
      {"", false},
  };
  // The code is printed too, since the EACCES and EROFS rows share one message.
  for (const auto& c : cases)
    EXPECT_EQ(EndsTheCrawlEvenKeepingGoing(c.FMessage, c.FSystemError), c.FEnds) << c.FMessage << " " << c.FSystemError;
}

}  // namespace
