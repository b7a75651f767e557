// What the server and the network can do to a crawl: refuse, not exist, never answer the
// connect, close, reset, stall, send endless lines or drip. Each row injects one fault into
// the second crawl of the fault site and checks the message shown and the mirror after. Heads
// that break the protocol are rows too: a status code other than 200, interim answers,
// lengths and codings that leave the body in doubt, a malformed Location.
#include <gtest/gtest.h>

#include "tests/faults/fault_site.h"
#include "tests/faults/fault_tally.h"
#include "tests/support/blackhole_listener.h"
#include "tests/support/slow_dns.h"

namespace {

// 16 MiB plus 4096 bytes, 16,781,312 in all, so that one line of this length is past a 16 MiB line
// limit wherever the receives happen to fall.
constexpr std::size_t KOver16MiB = (16u << 20) + 4096;
// The injectors drop or replace the first KStatus.size() bytes (17, CR LF included) of a normal
// reply without looking at them, so every normal reply they are given must begin with exactly this
// line.
const std::string KStatus = "HTTP/1.1 200 OK\r\n";
// These texts are compared whole with the failure that the crawl shows. A change of wording in the
// crawler has to be repeated here.
const std::string KStalled = "erreur de lecture(WINSOCK #10060)";
const std::string KReset = "erreur de lecture(WINSOCK #10054)";
const std::string KTooLong = "ligne trop longue (plus de 16 Mo)";
const std::string KHeadTooLarge = "response head too large (over 1 MiB)";
const std::string KNotAsked = "the body comes in a coding that was not asked for: ";
const std::string KTruncated = "transfert incomplet";
// A drip can never bring 1 MiB within 200 ms, however the machine is loaded.
constexpr ws::TNetLimits KLowSpeedLimits{.FLowSpeedBytes = 1 << 20, .FLowSpeedMs = 200};
// Spells out the two numbers of KLowSpeedLimits, 1 << 20 = 1048576 bytes and 200 ms; change them
// together.
const std::string KTooSlow = "transfer too slow: under 1048576 bytes in 200 ms";

// Which of the second crawl's two replies goes through FInject. With Both, it is called once for
// each reply and must cope with either.
enum class TWhere { Listing, File, Both };
enum class TNeeds { Nothing, NameServer, Blackhole };
// KeepsOld expects the old a.c and its 1.1 entry in the store; SavesNew expects the delivered body
// and a 1.2 entry. File and store are checked together, so one moving without the other fails the
// row.
enum class TOutcome { KeepsOld, SavesNew };

// One row of the table. The defaults describe a crawl that fails under the normal limits and keeps
// the old file, so a row names only what differs. Designated initializers must follow the order of
// the fields here; moving a field breaks the rows that set it.
struct TServerFault {
  const char* FName;
  TWhere FWhere;
  // The faulty reply, made from the one the server would give without the fault.
  TScriptedReply (*FInject)(const std::string& normal);
  std::optional<std::string> FMessage;  // the failure shown; none when the crawl must succeed
  TOutcome FOutcome = TOutcome::KeepsOld;
  bool FShortLimits = false;
  bool FLowSpeedLimits = false;
  // Size of the body of a.c 1.2. It must stay above 2100 for the rows that cut or stall the body
  // there, or the cut would fall outside the reply.
  std::size_t FNewSize = 5000;
  // Whether the file's head gives its length. This decides what an early close means: with a
  // length it is a truncated transfer, without one it is the normal end of the body.
  bool FWithLength = false;
  const char* FSource = "http://127.0.0.1/m/";
  TNeeds FNeeds = TNeeds::Nothing;
};

// Names the row in gtest's messages instead of dumping its bytes.
void PrintTo(const TServerFault& fault, std::ostream* out) { *out << fault.FName; }

// For rows whose fault lies in the address crawled and not in the reply.
TScriptedReply Unchanged(const std::string& normal) { return {normal}; }
TScriptedReply Nothing(const std::string&) { return {""}; }

// `bytes` counts from the start of the whole reply, head included, so a cut in the body has to add
// HeadSize.
TScriptedReply CloseAfter(const std::string& normal, std::size_t bytes, bool reset) {
  TScriptedReply reply{normal};
  reply.FCloseAfter = bytes;
  reply.FReset = reset;
  return reply;
}
TScriptedReply StallAfter(const std::string& normal, std::size_t bytes) {
  TScriptedReply reply{normal};
  reply.FStallAfter = bytes;
  return reply;
}
// Up to the empty line that ends the head, whether its lines end in CR LF or LF.
std::size_t HeadSize(const std::string& response) {
  // A missing ending gives npos, the largest size_t, so the ending that is present wins the
  // comparison. When both occur, the earlier one ends the head and the later one belongs to the
  // body. A CR LF ending found at 34 gives a head of 38 bytes.
  const auto crlf = response.find("\r\n\r\n");
  const auto lf = response.find("\n\n");
  return lf < crlf ? lf + 2 : crlf + 4;
}

// Nine bytes are "HTTP/1.1 ", so the reset comes just before the status code.
TScriptedReply ResetInStatusLine(const std::string& normal) { return CloseAfter(normal, 9, true); }
// 17 + 6 = 23 bytes: the status line is complete and the first header line is broken after six
// characters.
TScriptedReply ResetInHead(const std::string& normal) { return CloseAfter(normal, KStatus.size() + 6, true); }
TScriptedReply CloseInBody(const std::string& normal) { return CloseAfter(normal, HeadSize(normal) + 2100, false); }
TScriptedReply StallInStatusLine(const std::string& normal) { return StallAfter(normal, 9); }
TScriptedReply StallInHead(const std::string& normal) { return StallAfter(normal, KStatus.size() + 6); }
// In the middle of a listing line: the anchor of a.c has come, its revision link has not.
TScriptedReply StallInListing(const std::string& normal) { return StallAfter(normal, normal.find("href=")); }
// The same point as CloseInBody, but the connection stays open, so it is the receive timeout that
// has to end the crawl.
TScriptedReply StallInBody(const std::string& normal) { return StallAfter(normal, HeadSize(normal) + 2100); }
// A single line over 16 MiB, yet the row expects KHeadTooLarge and not KTooLong: the 1 MiB limit
// on the whole head is reached first.
TScriptedReply LongHeadLine(const std::string&) {
  return {KStatus + "X-Padding: " + std::string(KOver16MiB, 'p') + "\r\n\r\n"};
}
// Two million header lines of three bytes: short lines, a huge head.
TScriptedReply ManyHeadLines(const std::string& normal) {
  // 2,000,000 lines of 3 bytes make 6,000,000 bytes, far over 1 MiB, while no line comes near a
  // line limit. Only a limit on the head's total size catches this.
  std::string lines;
  for (int i = 0; i < 2'000'000; ++i) lines += "a\r\n";
  return {KStatus + lines + normal.substr(KStatus.size())};
}
// The reply with one more header line after its status line.
std::string WithHeader(const std::string& normal, const std::string& header) {
  // `header` comes without its last CR LF, which is added here. It may hold several lines joined
  // by CR LF, as TwoLengths does.
  return KStatus + header + "\r\n" + normal.substr(KStatus.size());
}
// The 200 stands in the reason phrase. A reader that merely searched the line for "200" would save
// this error's body as the file.
TScriptedReply NotFoundWithTwoHundred(const std::string& normal) {
  return {"HTTP/1.1 404 Not Found (was 200)\r\n" + normal.substr(KStatus.size())};
}
TScriptedReply NoStatusLine(const std::string& normal) { return {"<p>200 files</p>\r\n" + normal.substr(KStatus.size())}; }
TScriptedReply ContinueFirst(const std::string& normal) { return {"HTTP/1.1 100 Continue\r\n\r\n" + normal}; }
// The row leaves FWithLength false, so these two values are the ones in conflict.
TScriptedReply TwoLengths(const std::string& normal) {
  return {WithHeader(normal, "Content-Length: 4\r\nContent-Length: 5")};
}
TScriptedReply InvalidLength(const std::string& normal) { return {WithHeader(normal, "Content-Length: 12, 13")}; }
// Only the header speaks of gzip; the body keeps its plain bytes. The refusal therefore has to
// come from the head, not from a failed decoding.
TScriptedReply Gzipped(const std::string& normal) { return {WithHeader(normal, "Content-Encoding: gzip")}; }
TScriptedReply GzippedInChunks(const std::string& normal) {
  const std::string body = normal.substr(HeadSize(normal));
  char size[16];
  // Chunk sizes are written in hexadecimal: a body of 5000 bytes gives "1388".
  std::snprintf(size, sizeof size, "%zx", body.size());
  // Leaves out the CR LF of the empty line, which is put back after the added header. What follows
  // is one chunk holding the whole body, then the zero chunk that ends it.
  const std::string head = normal.substr(0, HeadSize(normal) - 2);
  return {WithHeader(head, "Transfer-Encoding: gzip, chunked") + "\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n"};
}
// The CR has no LF after it, so it sits inside the Location value and does not end the header
// line.
TScriptedReply RedirectWithABareCr(const std::string&) {
  return {HttpResponse("HTTP/1.1 301 Moved", "", {"Location: /m/\rx/", "Connection: close"})};
}
// A listing of short lines, one byte over 64 MiB; and one whose head says it is.
TScriptedReply HugeListing(const std::string& normal) {
  std::string page = normal.substr(0, HeadSize(normal));
  const std::string row = "<tr><td>x</td></tr>\n";
  while (page.size() < HeadSize(normal) + (64u << 20)) page += row;
  // Brings the body to exactly 67,108,865 bytes. The rows are 20 bytes long, so the loop stops
  // after 3,355,444 of them at 67,108,880, and this cuts 15 bytes off.
  page.resize(HeadSize(normal) + (64u << 20) + 1, '\n');
  return {page};
}
// Only the head claims the size; the listing sent is the usual small one. The page must be refused
// on the announced length, since reading on would end in KTruncated instead.
TScriptedReply HugeListingLength(const std::string& normal) {
  return {WithHeader(normal, "Content-Length: " + std::to_string((64u << 20) + 1))};
}
// There is no line end in the body, and its size stays well below 64 MiB, so the limit on a line
// is hit and not the one on the page.
TScriptedReply LongListingLine(const std::string& normal) {
  return {normal.substr(0, HeadSize(normal)) + std::string(KOver16MiB, '<')};
}
// The head without the empty line that ends it, and nothing after it.
TScriptedReply HeadNeverEnds(const std::string& normal) { return {normal.substr(0, HeadSize(normal) - 2)}; }
TScriptedReply HeadLinesEndInLF(const std::string& normal) {
  std::string head = normal.substr(0, HeadSize(normal));
  // Erases the CR of each pair and leaves its LF. The body is appended from `normal` untouched,
  // because a CR LF among its bytes is content.
  for (std::size_t at; (at = head.find("\r\n")) != std::string::npos;) head.erase(at, 1);
  return {head + normal.substr(HeadSize(normal))};
}
// The surplus looks like a listing anchor. The row gives a length, so the saved file must stop
// there and hold none of it.
TScriptedReply BytesBeyondTheLength(const std::string& normal) { return {normal + "<a name=\"x\" href=\"x/\">\n"}; }
// Announces 100 bytes more than are sent, so the close that follows is a truncation even for a
// listing.
TScriptedReply LengthBeyondTheBody(const std::string& normal) {
  const std::size_t body = normal.size() - HeadSize(normal);
  return {KStatus + "Content-Length: " + std::to_string(body + 100) + "\r\n" + normal.substr(KStatus.size())};
}
// Used by two rows: under the low speed limits the drip must be given up, under the normal ones it
// must succeed. The second drips the listing as well and takes a body of 1500 bytes.
TScriptedReply Drip(const std::string& normal) {
  TScriptedReply reply{normal};
  reply.FDrip = true;
  return reply;
}

const TServerFault KServerFaults[] = {
    {.FName = "ConnectionRefused", .FWhere = TWhere::Listing, .FInject = Unchanged,
     .FMessage = "connexion impossible(WINSOCK #10061)", .FSource = "http://127.0.0.9/m/"},
    {.FName = "NameNotFound", .FWhere = TWhere::Listing, .FInject = Unchanged,
     .FMessage = "nowhere.test : serveur inconnu", .FSource = "http://nowhere.test/m/", .FNeeds = TNeeds::NameServer},
    {.FName = "ConnectTimesOut", .FWhere = TWhere::Listing, .FInject = Unchanged,
     .FMessage = "connexion impossible(WINSOCK #10060)", .FShortLimits = true, .FSource = "http://127.0.0.3/m/",
     .FNeeds = TNeeds::Blackhole},
    {.FName = "ClosesAtOnce", .FWhere = TWhere::Listing, .FInject = Nothing,
     .FMessage = "the server closed the connection without answering"},
    {.FName = "ResetsInTheStatusLine", .FWhere = TWhere::Listing, .FInject = ResetInStatusLine, .FMessage = KReset},
    {.FName = "ResetsInTheHead", .FWhere = TWhere::Listing, .FInject = ResetInHead, .FMessage = KReset},
    {.FName = "ClosesInABodyWithContentLength", .FWhere = TWhere::File, .FInject = CloseInBody,
     .FMessage = "transfert incomplet", .FWithLength = true},
    // Without a length the close is the end of the body: what came is the file.
    {.FName = "ClosesInABodyWithoutContentLength", .FWhere = TWhere::File, .FInject = CloseInBody,
     .FMessage = std::nullopt, .FOutcome = TOutcome::SavesNew},
    {.FName = "StallsInTheStatusLine", .FWhere = TWhere::Listing, .FInject = StallInStatusLine, .FMessage = KStalled,
     .FShortLimits = true},
    {.FName = "StallsInTheHead", .FWhere = TWhere::Listing, .FInject = StallInHead, .FMessage = KStalled,
     .FShortLimits = true},
    {.FName = "StallsInAListingLine", .FWhere = TWhere::Listing, .FInject = StallInListing, .FMessage = KStalled,
     .FShortLimits = true},
    {.FName = "StallsInAFileBody", .FWhere = TWhere::File, .FInject = StallInBody, .FMessage = KStalled,
     .FShortLimits = true},
    {.FName = "SendsAHeadLineOver16MiB", .FWhere = TWhere::Listing, .FInject = LongHeadLine,
     .FMessage = KHeadTooLarge},
    {.FName = "SendsAHeadOfMillionsOfShortLines", .FWhere = TWhere::File, .FInject = ManyHeadLines,
     .FMessage = KHeadTooLarge},
    {.FName = "AnswersNotFoundWithTwoHundredInItsStatusLine", .FWhere = TWhere::File,
     .FInject = NotFoundWithTwoHundred, .FMessage = "HTTP/1.1 404 Not Found (was 200)"},
    {.FName = "AnswersWithoutAStatusLine", .FWhere = TWhere::File, .FInject = NoStatusLine,
     .FMessage = "<p>200 files</p>"},
    {.FName = "AnswersContinueBeforeTheAnswer", .FWhere = TWhere::Both, .FInject = ContinueFirst,
     .FMessage = std::nullopt, .FOutcome = TOutcome::SavesNew},
    {.FName = "SendsTwoDifferentContentLengths", .FWhere = TWhere::File, .FInject = TwoLengths,
     .FMessage = "two different Content-Length values in the response"},
    {.FName = "SendsAnInvalidContentLength", .FWhere = TWhere::File, .FInject = InvalidLength,
     .FMessage = "invalid Content-Length in the response"},
    {.FName = "SendsAGzipBodyNeverAskedFor", .FWhere = TWhere::File, .FInject = Gzipped,
     .FMessage = KNotAsked + "gzip"},
    {.FName = "SendsAGzipBodyInChunks", .FWhere = TWhere::File, .FInject = GzippedInChunks,
     .FMessage = KNotAsked + "gzip, chunked"},
    {.FName = "RedirectsToALocationWithABareCr", .FWhere = TWhere::Listing, .FInject = RedirectWithABareCr,
     .FMessage = "malformed Location in a redirect"},
    {.FName = "SendsAListingOver64MiB", .FWhere = TWhere::Listing, .FInject = HugeListing,
     .FMessage = "listing page too large (over 64 MiB)"},
    {.FName = "SaysAListingIsOver64MiB", .FWhere = TWhere::Listing, .FInject = HugeListingLength,
     .FMessage = "listing page too large (over 64 MiB)"},
    {.FName = "SendsAListingLineOver16MiB", .FWhere = TWhere::Listing, .FInject = LongListingLine,
     .FMessage = KTooLong},
    {.FName = "EndsBeforeTheEndOfTheHead", .FWhere = TWhere::File, .FInject = HeadNeverEnds, .FMessage = KTruncated},
    {.FName = "EndsHeadLinesInABareLF", .FWhere = TWhere::File, .FInject = HeadLinesEndInLF,
     .FMessage = std::nullopt, .FOutcome = TOutcome::SavesNew},
    {.FName = "SendsBytesBeyondTheContentLength", .FWhere = TWhere::File, .FInject = BytesBeyondTheLength,
     .FMessage = std::nullopt, .FOutcome = TOutcome::SavesNew, .FWithLength = true},
    {.FName = "SendsAListingShorterThanItsContentLength", .FWhere = TWhere::Listing, .FInject = LengthBeyondTheBody,
     .FMessage = KTruncated},
    {.FName = "DripsBelowTheLowSpeedLimit", .FWhere = TWhere::File, .FInject = Drip, .FMessage = KTooSlow,
     .FLowSpeedLimits = true},
    {.FName = "DripsEveryByteOfListingAndFile", .FWhere = TWhere::Both, .FInject = Drip, .FMessage = std::nullopt,
     .FOutcome = TOutcome::SavesNew, .FNewSize = 1500},
};

class ServerFault : public TFaultSite, public testing::WithParamInterface<TServerFault> {};

// The body the server actually delivers with a reply: after its head, up to its cut and
// to the length its head gives.
std::string DeliveredBody(const TScriptedReply& reply) {
  // Without a cut, npos keeps the whole reply. Stalls are not taken into account; the rows that
  // stall expect the old file, so they never compare with this body.
  std::string sent = reply.FBytes.substr(0, reply.FCloseAfter.value_or(std::string::npos));
  // An interim answer comes before the answer.
  if (sent.starts_with("HTTP/1.1 100 ")) sent.erase(0, HeadSize(sent));
  const std::string head = sent.substr(0, HeadSize(sent));
  const auto length = head.find("Content-Length: ");
  // 16 is the length of "Content-Length: ", and stoul stops at the first character that is not a
  // digit.
  const std::size_t size = length == std::string::npos ? std::string::npos : std::stoul(head.substr(length + 16));
  // substr takes the smaller of the length and what was sent. With 5000 announced and a close
  // after 2100 body bytes this gives 2100; with 5000 announced and surplus bytes behind them it
  // gives 5000.
  return sent.substr(head.size(), size);
}

TEST_P(ServerFault, EndsWithItsMessageAndLosesNothing) {
  const TServerFault& fault = GetParam();
  // The first crawl has to save 1.1 without any fault before the replies are replaced below; it is
  // the state that the checks for lost bytes start from.
  ServeFirstSite();
  SaveFirstSite();
  std::optional<TTestResolver> resolver;
  std::optional<TSlowDns> nameServer;
  std::optional<TBlackholeListener> blackhole;
  if (fault.FNeeds == TNeeds::NameServer) {
    resolver.emplace();
    if (!resolver->Problem().empty()) GTEST_SKIP() << "no private resolver: " << resolver->Problem();
    // The empty map means that no name is known, and the zero delay that the answer comes at once.
    nameServer.emplace(std::map<std::string, std::string>{}, std::chrono::milliseconds(0));
  }
  if (fault.FNeeds == TNeeds::Blackhole) blackhole.emplace("127.0.0.3");

  const std::string newA = BinaryBytes(fault.FNewSize, 2);
  // Both passes this test and the next one, so it sets both flags.
  const bool onListing = fault.FWhere != TWhere::File;
  const bool onFile = fault.FWhere != TWhere::Listing;
  const TScriptedReply listing = onListing ? fault.FInject(SecondListing()) : TScriptedReply{SecondListing()};
  const std::string normalFile = FileResponse(newA, fault.FWithLength);
  const TScriptedReply file = onFile ? fault.FInject(normalFile) : TScriptedReply{normalFile};
  FServer->Serve("/m/", listing);
  FServer->Serve("/m/a.c?rev=1.2", file);
  // Registers what is really delivered as the complete 1.2, not newA. Otherwise the 2100 bytes
  // saved by ClosesInABodyWithoutContentLength would count as a partial file and as lost bytes.
  Know("m/a.c", "1.2", DeliveredBody(file));

  std::optional<std::string> failure;
  {
    // Lives only in this block, so the shortened limits cover the crawl and not the checks after
    // it. If a row set both flags, the second emplace would replace the first limits.
    std::optional<TShortNetLimits> limits;
    if (fault.FShortLimits) limits.emplace();
    if (fault.FLowSpeedLimits) limits.emplace(KLowSpeedLimits);
    failure = Crawl(fault.FSource);
  }

  EXPECT_EQ(failure, fault.FMessage);
  if (nameServer) {
    EXPECT_GT(nameServer->Queries(), 0) << "the name was never asked for";
  }
  if (fault.FOutcome == TOutcome::KeepsOld) {
    EXPECT_EQ(ReadFileBytes(Local("m/a.c")), FOld);
    EXPECT_EQ(Store("m"), "[rev]\nb.c=1.1\na.c=1.1\n");
  } else {
    // Compared with the delivered body because a close without a length makes a shorter file than
    // newA correct.
    EXPECT_EQ(ReadFileBytes(Local("m/a.c")), DeliveredBody(file));
    EXPECT_EQ(Store("m"), "[rev]\nb.c=1.1\na.c=1.2\n");
  }
  const auto after = ReadMirror(FMirror.Path());
  EXPECT_EQ(TemporaryFiles(after), std::vector<std::string>{});
  const auto lost = BytesLostSinceFirstSite();
  EXPECT_EQ(lost, 0u);
  // The window may close again only when the crawl is back at idle, so this also shows that a
  // failure does not leave it running.
  EXPECT_TRUE(FControl.FormCloseQuery());
  // The checks above are EXPECTs, which do not end the test, so a row that fails them is still
  // tallied. The first result covers the message alone; lost bytes are passed separately.
  TallyFault("server", failure == fault.FMessage, lost);
}

// gtest builds the test names from FName, so each must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Rows, ServerFault, testing::ValuesIn(KServerFaults),
                         [](const auto& info) { return std::string(info.param.FName); });

}  // namespace
