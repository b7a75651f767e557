/*
 * Checks the path of a login to a server that asks for HTTP Basic: Base64Of encodes bytes,
 * BasicAuthorizationOf builds the header value, and ChallengeOf and OffersBasic read what a 401
 * asks for. TServerLogin then decides whether the request goes out again with the login, and
 * FailureHint turns the refusal it recorded into advice. PasswordOfFileText and ReadPasswordFile
 * cover the password's way in from a file. The tests are tables of input and expected result, and
 * share no state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "crawl/credentials.h"
#include "crawl/failure_hints.h"
#include "http/basic_auth.h"
#include "http/messages.h"
#include "http/server_login.h"
#include "platform/crawl_error.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(BasicAuth, Base64OfEveryPaddingAndEveryByte) {
  // The lengths 0 to 6 meet each remainder of division by 3, so no, two and one "=" of padding.
  // The last two rows reach "+" and "/", the digits for 62 and 63. The row starting with a zero
  // byte gives its length, since a plain literal would end there and become "".
  const std::pair<std::string, const char*> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xFF\xFE", 3), "AP/+"}, {"\xFB\xEF\xBE", "++++"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Base64Of(bytes), text) << bytes;
}

TEST(BasicAuth, CarriesUserAndPasswordAndRefusesAColonInTheUser) {
  // The first colon ends the user name when a server splits the decoded pair, so "ann" with
  // "a:b:c" is encoded as "ann:a:b:c" and still reads back rightly. The same split is why a colon
  // in the user must be refused.
  const std::pair<TLogin, const char*> cases[] = {
      {{"Aladdin", "open sesame"}, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {{"ann", "a:b:c"}, "Basic YW5uOmE6Yjpj"},  // the password may hold colons
      {{"ann", ""}, "Basic YW5uOg=="},
      {{"caf\xC3\xA9", "p\xE9"}, "Basic Y2Fmw6k6cOk="},  // bytes as given
  };
  for (const auto& [login, value] : cases) EXPECT_EQ(BasicAuthorizationOf(login), value) << login.FUser;
  // Caught by hand rather than with EXPECT_THROW, so that the message can be compared too.
  try {
    BasicAuthorizationOf({"ann:lee", "p"});
    FAIL() << "a user name with a colon was taken";
  } catch (const ECrawlError& e) {
    EXPECT_EQ(e.Message(), KMsgUserWithColon);
  }
}

TEST(BasicAuth, FindsTheBasicSchemeAmongTheChallenges) {
  // A scheme counts only as a whole word, in any letter case, at the start of a challenge. One
  // header value may list several challenges, and the commas between them look like those between
  // parameters, so quoted strings and escaped quotes must be followed to find where a challenge
  // begins.
  const std::pair<const char*, bool> cases[] = {
      {"Basic realm=\"CVS\"", true},
      {"basic realm=CVS", true},
      {"BASIC", true},
      {"Digest realm=\"x\", nonce=\"abc\"", false},
      {"Digest realm=\"x\", nonce=\"abc\", Basic realm=\"x\"", true},
      {"Newauth realm=\"apps\", type=1, title=\"Login to \\\"apps\\\"\", Basic realm=\"simple\"", true},
      {"Digest realm=\"a, Basic realm=b\"", false},  // a comma inside a quoted string
      {"Negotiate", false},
      {"Bearer realm=\"Basic\"", false},
      {"Newauth basic=1", false},  // a parameter named basic
      {"Basicx realm=x", false},
      {"", false},
  };
  for (const auto& [value, offers] : cases) EXPECT_EQ(OffersBasic(value), offers) << value;
}

TEST(BasicAuth, ReadsTheChallengeLineInAnyLetterCase) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"WWW-Authenticate: Basic realm=\"CVS\"", "Basic realm=\"CVS\""},
      {"www-authenticate:Basic  ", "Basic"},
      {"Proxy-Authenticate: Basic realm=x", std::nullopt},
      {"WWW-Authenticate-X: Basic", std::nullopt},
      {"WWW-Authenticate", std::nullopt},
  };
  for (const auto& [line, value] : cases) {
    const auto found = ChallengeOf(line);
    // The value found is made into a string of its own, so that both sides compare as the same
    // optional type; blanks around the value are expected to be gone.
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, value) << line;
  }
}

// A server's answers to one crawl's requests, in order: whether the 401 offered Basic and
// whether its request carried the login, with what the server login makes of each.
struct TChallengeStep {
  bool FOffersBasic;
  // True means the server answered 401 although it had the login, which is what makes a refusal
  // Refused rather than a reason for another try.
  bool FCarried;
  bool FAgain;             // the request goes out again
  TLoginRefusal FRefusal;  // after the step
  bool FLineAfter;         // later requests carry the Authorization line
};

TEST(ServerLogin, SendsTheLoginOnlyOnceAskedAndOnlyWhereItMayGo) {
  const TLogin ann{"ann", "pw"};
  const struct {
    const char* FWhat;
    std::optional<TLogin> FLogin;
    bool FOverTls;
    bool FAllowPlain;
    std::vector<TChallengeStep> FSteps;
  } cases[] = {
      {"asked over TLS, then accepted", ann, true, false, {{true, false, true, TLoginRefusal::None, true}}},
      {"asked, then refused", ann, true, false,
       {{true, false, true, TLoginRefusal::None, true}, {true, true, false, TLoginRefusal::Refused, true}}},
      {"plain http without leave", ann, false, false,
       {{true, false, false, TLoginRefusal::WithheldOverPlainHttp, false}}},
      {"plain http with leave", ann, false, true, {{true, false, true, TLoginRefusal::None, true}}},
      {"no login", std::nullopt, true, false, {{true, false, false, TLoginRefusal::NotGiven, false}}},
      {"another scheme only", ann, true, false, {{false, false, false, TLoginRefusal::NotBasic, false}}},
  };
  // One TServerLogin lives through all steps of its case, so a step sees the state the earlier
  // ones left. In "asked, then refused" the first challenge returns true and turns the line on;
  // the second, with FCarried true, returns false, which is what ends the retrying, while the line
  // stays on.
  for (const auto& c : cases) {
    TServerLogin login(c.FLogin, c.FOverTls, c.FAllowPlain);
    EXPECT_EQ(login.AuthorizationLine(), std::nullopt) << c.FWhat << ": sent before the server asked";
    for (const auto& step : c.FSteps) {
      EXPECT_EQ(login.TakeChallenge(step.FOffersBasic, step.FCarried), step.FAgain) << c.FWhat;
      EXPECT_EQ(login.Refusal(), step.FRefusal) << c.FWhat;
      EXPECT_EQ(login.AuthorizationLine().has_value(), step.FLineAfter) << c.FWhat;
    }
  }
  // The table checks only whether there is a line; this checks its text, where "YW5uOnB3" is the
  // Base64 of "ann:pw".
  TServerLogin login(ann, true, false);
  login.TakeChallenge(true, false);
  EXPECT_EQ(login.AuthorizationLine(), "Authorization: Basic YW5uOnB3");
}

TEST(ServerLogin, EachRefusalIsExplainedOnlyForTheUnauthorizedStatus) {
  const std::tuple<const char*, TLoginRefusal, const char*> cases[] = {
      {"HTTP/1.1 401 Unauthorized", TLoginRefusal::Refused, "refused the user name and password"},
      {"HTTP/1.1 401 Unauthorized", TLoginRefusal::NotGiven, "--user NAME"},
      {"HTTP/1.1 401 Unauthorized", TLoginRefusal::WithheldOverPlainHttp, "readable by anyone on the way"},
      {"HTTP/1.1 401 Unauthorized", TLoginRefusal::NotBasic, "other than Basic"},
      {"HTTP/1.1 401 Unauthorized", TLoginRefusal::None, ""},
      // A later failure of a crawl whose earlier 401 was stepped over is explained as itself.
      {"HTTP/1.1 500 Internal Server Error", TLoginRefusal::Refused, ""},
  };
  for (const auto& [status, refusal, part] : cases) {
    TFailure failure;
    failure.FMessage = status;
    failure.FLogin = refusal;
    const std::string hint = FailureHint(failure);
    // An empty part stands for no hint at all. It needs a branch of its own because find("")
    // succeeds in every string and would let a wrong hint pass.
    if (*part == '\0') {
      EXPECT_EQ(hint, "") << status;
    } else {
      EXPECT_NE(hint.find(part), std::string::npos) << status << " gave " << hint;
    }
  }
}

TEST(PasswordFile, IsItsFirstLineWithoutItsLineEnd) {
  // An empty first line gives no password, even when later lines have text; blanks inside or
  // around the password are kept, as they may belong to it.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"s3cret\n", "s3cret"},     {"s3cret", "s3cret"},     {"s3cret\r\n", "s3cret"},
      {"two words\nsecond line\n", "two words"},           {" padded \n", " padded "},
      {"ends in CR\r", "ends in CR\r"},  // a CR is part of the line unless an LF follows it
      {"\nlater", std::nullopt},  {"", std::nullopt},       {"\r\n", std::nullopt},
  };
  for (const auto& [text, password] : cases) EXPECT_EQ(PasswordOfFileText(text), password) << text;
}

TEST(PasswordFile, AMissingOrEmptyFileEndsWithWhatIsWrong) {
  const TTempDir dir;
  const std::string empty = dir.Path() + "/empty";
  // Not an empty file, but one whose first line is empty: the second line must not be taken
  // instead.
  WriteFileBytes(empty, "\nsecond\n");
  const std::string missing = dir.Path() + "/missing";
  const std::pair<std::string, std::string> cases[] = {
      {empty, empty + KMsgEmptyPassword},
      {missing, KMsgPasswordFile + missing + ": No such file or directory"},
  };
  for (const auto& [path, message] : cases) {
    try {
      ReadPasswordFile(path);
      // ADD_FAILURE lets the loop go on to the next path, where FAIL would leave the test.
      ADD_FAILURE() << path << " gave a password";
    } catch (const ECrawlError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

}  // namespace
