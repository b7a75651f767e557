// Lines bound for a pane, handed over in bursts: a crawl posts lines far faster than a
// screen shows them, and one append of many lines costs little more than an append of one.
// Any thread may hand lines in; they are the pane's from that moment, in the order handed
// in, and reach the control on the pane's thread at the next refresh (a few hundredths of
// a second later) or at Flush(). Handing a line in never waits for the pane's thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <mutex>

class QPlainTextEdit;

class TPaneFeed : public QObject {
  Q_OBJECT

public:
  // Feeds `pane`, refreshing it at most every `refreshMs` milliseconds.
  TPaneFeed(QPlainTextEdit* pane, int refreshMs);

  // Appends one line at the end of the pane. Any thread.
  void Append(QString line);
  // Empties the pane (and drops the lines not yet shown). Any thread.
  void Clear();
  // Brings the control up to date now. The pane's thread only.
  void Flush();

private:
  // Starts the refresh timer. The pane's thread only (invoked by name from ScheduleLocked).
  Q_INVOKABLE void StartRefresh();
  // Asks the pane's thread for a refresh, unless one is asked for already. Under FLock.
  void ScheduleLocked();

  QPlainTextEdit* FPane;
  QTimer FRefresh;
  std::mutex FLock;  // guards the three below
  QStringList FPending;
  bool FClearFirst = false;
  bool FScheduled = false;
};
