#include "app/pane_feed.h"

#include <QPlainTextEdit>
#include <utility>

TPaneFeed::TPaneFeed(QPlainTextEdit* pane, int refreshMs) : QObject(pane), FPane(pane) {
  FRefresh.setSingleShot(true);
  FRefresh.setInterval(refreshMs);
  connect(&FRefresh, &QTimer::timeout, this, &TPaneFeed::Flush);
}

void TPaneFeed::Append(QString line) {
  std::lock_guard lock(FLock);
  FPending.append(std::move(line));
  ScheduleLocked();
}

void TPaneFeed::Clear() {
  std::lock_guard lock(FLock);
  FPending.clear();
  FClearFirst = true;
  ScheduleLocked();
}

void TPaneFeed::Flush() {
  FRefresh.stop();
  QStringList lines;
  bool clearFirst;
  {
    std::lock_guard lock(FLock);
    lines.swap(FPending);
    clearFirst = std::exchange(FClearFirst, false);
    FScheduled = false;
  }
  if (clearFirst) FPane->clear();
  if (!lines.isEmpty()) FPane->appendPlainText(lines.join(QLatin1Char('\n')));
}

void TPaneFeed::ScheduleLocked() {
  if (FScheduled) return;
  FScheduled = true;
  // A timer only starts on its own thread; one post per refresh, not one per line. By name,
  // so the post carries nothing of ours: the lines wait under FLock.
  QMetaObject::invokeMethod(this, "StartRefresh", Qt::QueuedConnection);
}

void TPaneFeed::StartRefresh() { FRefresh.start(); }
