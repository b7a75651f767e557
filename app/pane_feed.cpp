#include "app/pane_feed.h"

#include <QPlainTextEdit>

TPaneFeed::TPaneFeed(QPlainTextEdit* pane, int refreshMs) : QObject(pane), FPane(pane) {
  FRefresh.setSingleShot(true);
  FRefresh.setInterval(refreshMs);
  connect(&FRefresh, &QTimer::timeout, this, &TPaneFeed::Flush);
}

void TPaneFeed::Append(const QString& line) {
  FPending.append(line);
  Schedule();
}

void TPaneFeed::Clear() {
  FPending.clear();
  FClearFirst = true;
  Schedule();
}

void TPaneFeed::Flush() {
  FRefresh.stop();
  if (FClearFirst) FPane->clear();
  FClearFirst = false;
  if (FPending.isEmpty()) return;
  FPane->appendPlainText(FPending.join(QLatin1Char('\n')));
  FPending.clear();
}

void TPaneFeed::Schedule() {
  if (!FRefresh.isActive()) FRefresh.start();
}
