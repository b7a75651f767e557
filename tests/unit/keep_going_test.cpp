// Which failures keep-going steps over, and which still end the crawl.
#include <gtest/gtest.h>

#include "crawl/keep_going.h"

namespace {

// The wording in front of a socket code counts, not the code alone: #10060 ends the crawl when
// connecting failed but not when a read did.
TEST(KeepGoing, OnlyFailuresThatHitEveryLaterTargetEndTheCrawl) {
  // Some literals are split after \xE9 because a hex escape takes in every hex digit that follows,
  // and the next letter, e or c, is one.
  const std::pair<const char*, bool> cases[] = {
      {"connexion impossible(WINSOCK #10061)", true},
      {"connexion impossible(WINSOCK #10060)", true},
      {"erreur TCP/IP(WINSOCK #10055)", true},
      {"the certificate of localhost comes from an unknown authority", true},
      {"the TLS handshake with cvs.example.org failed: wrong version number", true},
      {"impossible de cr\xE9" "er le fichier /m/x/", true},
      {"erreur d'\xE9" "criture dans le fichier /m/a", true},
      {"HTTP/1.1 404 Not Found", false},
      {"HTTP/1.1 500 Internal Server Error", false},
      {"transfert incomplet", false},
      {"erreur de lecture(WINSOCK #10060)", false},
      {"erreur d'\xE9" "criture(WINSOCK #10054)", false},  // the request could not be sent
      {"conversion impossible : %zz", false},
      {"", false},
  };
  for (const auto& [message, ends] : cases) EXPECT_EQ(EndsTheCrawlEvenKeepingGoing(message), ends) << message;
}

}  // namespace
