// Crawls through Form1 against the scripted server: what the panes, the button, the caption
// and the status line show, when the window may close, and how a failure is shown.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <memory>

#include "app/form1.h"
#include "crawl/crawl_notes.h"
#include "crawl/failure_hints.h"
#include "tests/support/private_network.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"
#include "tests/window/window_test_support.h"

namespace {

using namespace std::chrono_literals;

std::string DirRow(const std::string& name) { return "<td><a name=\"" + name + "\" href=\"" + name + "/\">\n"; }

// The lines of the log pane, the time each crawl took cut from its summary line.
QStringList Untimed(const QPlainTextEdit* pane) {
  QStringList lines = Lines(pane);
  static const QRegularExpression summary("^== (done|failed|stopped): ");
  for (QString& line : lines)
    if (line.contains(summary)) line.truncate(line.lastIndexOf(", "));
  return lines;
}

// The head of the listing /r/d/ in the first and in the second crawl.
const std::string KHeadOfD1 = "HTTP/1.1 200 OK\r\nConnection: close\r\nX-Crawl: 1\r\n\r\n";
const std::string KHeadOfD2 = "HTTP/1.1 200 OK\r\nConnection: close\r\nX-Crawl: 2\r\n\r\n";

class Form1Crawl : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    FForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FForm));
  }

  // Types the source and presses GO (or STOP) with the mouse.
  void Click(const QString& source = {}) {
    if (!source.isEmpty()) FForm.Edit1->setText(source);
    QTest::mouseClick(FForm.Button1, Qt::LeftButton);
  }
  bool WaitForIdle() {
    return WaitUntil([&] { return FForm.Control().State() == csIdle; });
  }
  // The failure boxes on screen, oldest first.
  std::vector<QMessageBox*> Boxes() {
    std::vector<QMessageBox*> shown;
    for (QMessageBox* box : FForm.findChildren<QMessageBox*>())
      if (box->isVisible()) shown.push_back(box);
    return shown;
  }

  // The line each crawl starts with.
  QString MirrorLine() const { return "== mirror folder " + QString::fromStdString(FMirror.Path()); }

  TTempDir FMirror;
  TForm1 FForm{FMirror.Path()};
};

TEST_F(Form1Crawl, TheWindowClosesOnlyOnceTheCrawlHasEnded) {
  TScriptServer server;
  server.Serve("/r/", OkResponse(DirRow("d") + ViewCvsFileRow("f.c", "1.1")));
  server.Serve("/r/f.c?rev=1.1", OkResponse("int f;\n", "text/plain"));
  TScriptedReply stalled{KHeadOfD1 + "<html>\n"};
  stalled.FStallAfter = KHeadOfD1.size();
  server.Serve("/r/d/", stalled);
  EXPECT_EQ(FForm.windowTitle(), "Pelmor");

  Click("http://127.0.0.1/r/");
  EXPECT_EQ(FForm.Button1->text(), "STOP");
  // Held in the last listing, whose head is on the console by now.
  ASSERT_TRUE(WaitUntil([&] { return Lines(FForm.Memo2).contains("X-Crawl: 1"); }));
  EXPECT_EQ(Lines(FForm.Memo2), QStringList({"HTTP/1.1 200 OK", "Connection: close", "X-Crawl: 1"}));
  EXPECT_TRUE(WaitUntil([&] {
    return FForm.Label4->text() == "pages listed 1, files fetched 1, files current 0, 7 bytes";
  })) << FForm.Label4->text().toStdString();
  EXPECT_EQ(FForm.windowTitle(), "Pelmor - crawling");
  EXPECT_EQ(FForm.Control().State(), csRunning);
  EXPECT_FALSE(FForm.close());
  EXPECT_TRUE(FForm.isVisible());

  Click();
  EXPECT_EQ(FForm.Control().State(), csStopRequested);
  EXPECT_FALSE(FForm.close());
  EXPECT_TRUE(FForm.isVisible());

  // A second STOP gives up the stalled listing at once.
  Click();
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(FForm.Button1->text(), "GO");
  // The summary ends the log and stays on the status line, whole; the caption keeps it short.
  const QString summary = "stopped: 1 file fetched (7 bytes), 0 current, 0 refused, 0 failed, 1 listing read";
  EXPECT_TRUE(FForm.Label4->text().startsWith(summary + ", ")) << FForm.Label4->text().toStdString();
  EXPECT_EQ(FForm.windowTitle(), "Pelmor - stopped");
  EXPECT_EQ(Untimed(FForm.Memo1), QStringList({MirrorLine(), ">> /r/", ">> /r/f.c?rev=1.1", ">> /r/d/", "== " + summary}));
  EXPECT_TRUE(FForm.close());
  EXPECT_FALSE(FForm.isVisible());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Form1Crawl, LogLinesOfTwoCrawlsAccumulateInOrder) {
  TScriptServer server;
  server.Serve("/r/", OkResponse(DirRow("d") + ViewCvsFileRow("f.c", "1.1")));
  server.Serve("/r/f.c?rev=1.1", OkResponse("int f;\n", "text/plain"));
  server.Serve("/r/d/", KHeadOfD1);
  Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(Lines(FForm.Memo2), QStringList({"HTTP/1.1 200 OK", "Connection: close", "X-Crawl: 1"}));

  server.Serve("/r/d/", KHeadOfD2);
  Click();
  ASSERT_TRUE(WaitForIdle());
  const QString current = "-- " + QString::fromStdString(FMirror.Path()) + "/r/f.c";
  EXPECT_EQ(Untimed(FForm.Memo1),
            QStringList({MirrorLine(), ">> /r/", ">> /r/f.c?rev=1.1", ">> /r/d/",
                         "== done: 1 file fetched (7 bytes), 0 current, 0 refused, 0 failed, 2 listings read",
                         MirrorLine(), ">> /r/", current, ">> /r/d/",
                         "== done: 0 files fetched (0 bytes), 1 current, 0 refused, 0 failed, 2 listings read"}));
  EXPECT_EQ(Lines(FForm.Memo2), QStringList({"HTTP/1.1 200 OK", "Connection: close", "X-Crawl: 2"}));
  EXPECT_EQ(FForm.Button1->text(), "GO");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(server.Targets().size(), 5u);
}

TEST_F(Form1Crawl, AFailureIsShownOnceTheCrawlIsIdleAndHoldsNothingUp) {
  TScriptServer server;
  // The source is sent in Windows-1252, and the failure (here the status line) comes back in it.
  server.Serve("/d\xE9p\xF4t/", HttpResponse("HTTP/1.1 404 Introuvable : d\xE9p\xF4t", "no"));
  server.Serve("/gone/", HttpResponse("HTTP/1.1 410 <b>Gone</b> \x80", "no"));
  Click(QString::fromUtf8("http://127.0.0.1/dépôt/"));
  ASSERT_TRUE(WaitUntil([&] { return !Boxes().empty(); }));
  EXPECT_EQ(FForm.Control().State(), csIdle);
  EXPECT_EQ(FForm.Button1->text(), "GO");
  QMessageBox* first = Boxes().front();
  EXPECT_EQ(first->windowTitle(), "Pelmor");
  EXPECT_EQ(first->text(), QString::fromUtf8("HTTP/1.1 404 Introuvable : dépôt"));
  EXPECT_EQ(first->textFormat(), Qt::PlainText);
  // Under the message, what it means and what to try.
  EXPECT_EQ(first->informativeText().toStdString(), FailureHint({.FMessage = "HTTP/1.1 404 Introuvable", .FKind = TTargetKind::Listing}));
  EXPECT_NE(first->informativeText(), "");

  // Another crawl starts, fails and ends while the first box is still open.
  // (A programmatic click: the open box keeps the mouse away from the window.)
  FForm.Edit1->setText("http://127.0.0.1/gone/");
  FForm.Button1->click();
  ASSERT_TRUE(WaitUntil([&] { return Boxes().size() == 2; }));
  EXPECT_EQ(FForm.Control().State(), csIdle);
  EXPECT_EQ(Boxes().back()->text(), QString::fromUtf8("HTTP/1.1 410 <b>Gone</b> €"));
  EXPECT_EQ(server.Targets(), std::vector<std::string>({"/d\xE9p\xF4t/", "/gone/"}));
  // The log keeps each failure and its explanation, before the summary, once the box is gone.
  const QString failed = "== failed: 0 files fetched (0 bytes), 0 current, 0 refused, 0 failed, 0 listings read";
  const QString missing = QString::fromStdString("== " + FailureHint({.FMessage = "HTTP/1.1 404", .FKind = TTargetKind::Listing}));
  EXPECT_EQ(Untimed(FForm.Memo1),
            QStringList({MirrorLine(), QString::fromUtf8(">> /dépôt/"), QString::fromUtf8("== HTTP/1.1 404 Introuvable : dépôt"),
                         missing, failed, MirrorLine(), ">> /gone/", QString::fromUtf8("== HTTP/1.1 410 <b>Gone</b> €"),
                         failed}));
  EXPECT_EQ(FForm.windowTitle(), "Pelmor - failed");
}

TEST_F(Form1Crawl, KeepGoingLogsAFailedFileAndGoesOn) {
  TScriptServer server;
  server.Serve("/r/", OkResponse(ViewCvsFileRow("a.c", "1.1") + ViewCvsFileRow("gone.c", "1.2")));
  server.Serve("/r/gone.c?rev=1.2", HttpResponse("HTTP/1.1 404 Not Found", "no"));
  server.Serve("/r/a.c?rev=1.1", OkResponse("int a;\n", "text/plain"));
  QTest::mouseClick(FForm.CheckBox1, Qt::LeftButton);
  ASSERT_TRUE(FForm.Control().KeepGoing());
  Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(Untimed(FForm.Memo1),
            QStringList({MirrorLine(), ">> /r/", ">> /r/gone.c?rev=1.2", "!! /r/gone.c?rev=1.2 - HTTP/1.1 404 Not Found",
                         QString::fromStdString("   " + FailureHint({.FMessage = "HTTP/1.1 404 Not Found", .FKind = TTargetKind::File})),
                         ">> /r/a.c?rev=1.1",
                         "== done: 1 file fetched (7 bytes), 0 current, 0 refused, 1 failed, 1 listing read"}));
  EXPECT_EQ(ReadFileBytes(FMirror.Path() + "/r/a.c"), "int a;\n");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Form1Crawl, ServerBytesReachEveryPaneWithTheirControlsVisible) {
  TScriptServer server;
  server.Serve("/r/", HttpResponse("HTTP/1.1 200 OK", "<a name=\"e\" href=\"e\x1B[2J\rx\xE2\x80\xA9!! y/\">\n",
                                   {"X-Title: \x1B]0;pwned\x07\xC2\x9B" "2J"}));
  server.Serve("/r/e\x1B[2J\rx\xE2\x80\xA9!! y/", HttpResponse("HTTP/1.1 404 \x1B" "c\rGone", "no"));
  Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitUntil([&] { return !Boxes().empty(); }));
  EXPECT_EQ(Untimed(FForm.Memo1),
            QStringList({MirrorLine(), ">> /r/", ">> /r/e\\x1B[2J\\x0Dx\\u2029!! y/", "== HTTP/1.1 404 \\x1Bc\\x0DGone",
                         QString::fromStdString("== " + FailureHint({.FMessage = "HTTP/1.1 404", .FKind = TTargetKind::Listing})),
                         "== failed: 0 files fetched (0 bytes), 0 current, 0 refused, 0 failed, 1 listing read"}));
  EXPECT_TRUE(Lines(FForm.Memo2).contains("X-Title: \\x1B]0;pwned\\x07\\u009B2J")) << Lines(FForm.Memo2).join("|").toStdString();
  EXPECT_EQ(Boxes().front()->text(), "HTTP/1.1 404 \\x1Bc\\x0DGone");
}

TEST_F(Form1Crawl, ARefusedDownloadIsExplainedUnderItsStatusLine) {
  TScriptServer server;
  server.Serve("/r/", OkResponse(ViewCvsFileRow("f.c", "1.1")));
  server.Serve("/r/f.c?rev=1.1", HttpResponse("HTTP/1.1 403 Forbidden", "<p>Checkout view is disabled</p>"));
  Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitUntil([&] { return !Boxes().empty(); }));
  EXPECT_EQ(Boxes().front()->text(), "HTTP/1.1 403 Forbidden");
  EXPECT_TRUE(Boxes().front()->informativeText().contains("download view is switched off"));
}

// A server that holds its answer past the slow link limit: the log's line after the summary
// says where the window keeps several kept connections.
TEST_F(Form1Crawl, ALongWaitForTheServerIsFollowedByTheWayToAFasterCrawl) {
  TScriptServer server;
  server.SetStallTime(std::chrono::milliseconds(KSlowLinkMs + 200));
  server.Serve("/r/", AnsweredAfterTheStall(OkResponse("")));
  Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitUntil([&] { return FForm.Control().State() == csIdle; }, 30'000));
  const QStringList log = Lines(FForm.Memo1);
  ASSERT_GE(log.size(), 2);
  EXPECT_TRUE(log[log.size() - 2].startsWith("== done: 0 files fetched")) << log.join("|").toStdString();
  EXPECT_TRUE(log.back().startsWith("== this crawl waited 5.")) << log.back().toStdString();
  EXPECT_TRUE(log.back().contains("in the window: Connections 8 and Keep-alive")) << log.back().toStdString();
}

TEST_F(Form1Crawl, AWindowDestroyedMidCrawlStopsItsWorkerWithoutDeadlock) {
  TScriptServer server;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  TScriptedReply stalled{head + DirRow("sub")};
  stalled.FStallAfter = head.size();
  server.SetStallTime(30s);
  server.Serve("/x/", stalled);
  auto form = std::make_unique<TForm1>(FMirror.Path());
  form->Edit1->setText("http://127.0.0.1/x/");
  form->Button1->click();
  ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
  // The worker is held in the listing and will call the window again: destroying the window
  // must serve those calls while it stops the crawl, not join a worker waiting on it.
  form.reset();
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/x/"});
}

TEST_F(Form1Crawl, TheConnectionsBoxSetsHowManyTargetsTheNextCrawlHasInFlight) {
  EXPECT_TRUE(FForm.SpinBox1->isVisible());
  EXPECT_EQ(FForm.SpinBox1->minimum(), 1);
  EXPECT_EQ(FForm.SpinBox1->maximum(), 16);
  EXPECT_EQ(FForm.SpinBox1->value(), 1);
  TScriptServer server;
  server.AnswerConcurrently();
  // Each file is held a while, so three connections have all three in flight at once.
  server.SetStallTime(500ms);
  std::string rows;
  for (const char* name : {"a.c", "b.c", "c.c"}) {
    rows += ViewCvsFileRow(name, "1.1");
    TScriptedReply held{OkResponse(std::string("int ") + name[0] + ";\n", "text/plain")};
    held.FStallAfter = held.FBytes.size();
    server.Serve(std::string("/r/") + name + "?rev=1.1", held);
  }
  server.Serve("/r/", OkResponse(rows));
  // Typed as a user does: select what the box holds, type the count.
  FForm.SpinBox1->setFocus();
  QTest::keyClick(FForm.SpinBox1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(FForm.SpinBox1, "3");
  EXPECT_EQ(FForm.Control().Connections(), 3);
  Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(server.MostAtOnce(), 3);
  QStringList log = Lines(FForm.Memo1).filter(QRegularExpression("^>> "));
  log.sort();
  EXPECT_EQ(log, QStringList({">> /r/", ">> /r/a.c?rev=1.1", ">> /r/b.c?rev=1.1", ">> /r/c.c?rev=1.1"}));
  EXPECT_EQ(ReadFileBytes(FMirror.Path() + "/r/b.c"), "int b;\n");
}

TEST_F(Form1Crawl, TheKeepAliveBoxKeepsTheConnectionsOfTheNextCrawl) {
  EXPECT_TRUE(FForm.CheckBox2->isVisible());
  EXPECT_FALSE(FForm.CheckBox2->isChecked());
  TScriptServer server;
  server.KeepConnectionsOpen();
  const std::string page = ViewCvsFileRow("a.c", "1.1");
  server.Serve("/r/", HttpResponse("HTTP/1.1 200 OK", page, {"Content-Length: " + std::to_string(page.size())}));
  server.Serve("/r/a.c?rev=1.1", HttpResponse("HTTP/1.1 200 OK", "int a;\n", {"Content-Length: 7"}));
  QTest::mouseClick(FForm.CheckBox2, Qt::LeftButton);
  EXPECT_TRUE(FForm.Control().KeepAlive());
  Click("http://127.0.0.1/r/");
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(server.Accepts(), 1);
  EXPECT_EQ(ReadFileBytes(FMirror.Path() + "/r/a.c"), "int a;\n");
}

// The branch or tag box: the name in it when GO is pressed is what the crawl mirrors, in a
// folder of its own, asked of the viewer by its own parameter; the box waits while it runs.
TEST_F(Form1Crawl, TheBranchOrTagBoxMirrorsThatBranchInAFolderOfItsOwn) {
  ASSERT_NE(FForm.Edit3, nullptr);
  FForm.Edit3->setText("  B1 ");
  TScriptServer server;
  const std::string viewvc = "<meta name=\"generator\" content=\"ViewVC 1.1.32\" />\n";
  server.Serve("/r/", HttpResponse("HTTP/1.0 200 OK", viewvc + "<a href=\"/r/a.c?revision=1.1&amp;view=markup\">"));
  server.Serve("/r/?pathrev=B1",
               HttpResponse("HTTP/1.0 200 OK", viewvc + "<a href=\"/r/a.c?revision=1.1.2.1&amp;pathrev=B1&amp;view=markup\">"));
  server.Serve("/r/a.c?revision=1.1.2.1&pathrev=B1", HttpResponse("HTTP/1.0 200 OK", "int branch;\n"));
  Click("http://127.0.0.1/r/");
  EXPECT_EQ(FForm.Control().Tag(), "B1");
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReadFileBytes(FMirror.Path() + "/127.0.0.1/tag:B1/r/a.c"), "int branch;\n");
  EXPECT_FALSE(std::filesystem::exists(FMirror.Path() + "/r"));
  EXPECT_TRUE(Lines(FForm.Memo1).contains(QString::fromStdString("== this source's folder " + FMirror.Path() + "/127.0.0.1/tag:B1")));
}

}  // namespace
