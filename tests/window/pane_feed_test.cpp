// The feed between a crawl and a pane: lines handed in from other threads while the pane's
// thread keeps refreshing must all arrive, each thread's in its order, and a clear must
// drop exactly what came before it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <thread>

#include "app/pane_feed.h"
#include "tests/window/window_test_support.h"

namespace {

constexpr int KLinesPerThread = 5000;

TEST(PaneFeed, LinesFromOtherThreadsArriveWholeAndInOrderWithoutAFlush) {
  QPlainTextEdit pane;
  auto* feed = new TPaneFeed(&pane, 5);
  std::thread a([&] {
    for (int i = 0; i < KLinesPerThread; ++i) feed->Append(QString("a%1").arg(i));
  });
  std::thread b([&] {
    for (int i = 0; i < KLinesPerThread; ++i) feed->Append(QString("b%1").arg(i));
  });
  const bool arrived = WaitUntil([&] { return Lines(&pane).size() == 2 * KLinesPerThread; });
  a.join();
  b.join();
  ASSERT_TRUE(arrived) << Lines(&pane).size() << " lines";
  int nextA = 0, nextB = 0;
  for (const QString& line : Lines(&pane)) {
    int& next = line.startsWith('a') ? nextA : nextB;
    ASSERT_EQ(line.mid(1).toInt(), next) << line.toStdString();
    ++next;
  }
  EXPECT_EQ(nextA, KLinesPerThread);
  EXPECT_EQ(nextB, KLinesPerThread);
}

TEST(PaneFeed, AClearFromAnotherThreadDropsWhatCameBeforeIt) {
  QPlainTextEdit pane;
  pane.setPlainText("shown before");
  auto* feed = new TPaneFeed(&pane, 5);
  std::thread([&] {
    feed->Append("not shown");
    feed->Clear();
    feed->Append("first");
    feed->Append("second");
  }).join();
  EXPECT_TRUE(WaitUntil([&] { return Lines(&pane) == QStringList({"first", "second"}); }))
      << Lines(&pane).join('|').toStdString();
  feed->Clear();
  feed->Flush();
  EXPECT_EQ(Lines(&pane), QStringList());
}

}  // namespace
