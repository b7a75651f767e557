// Lines bound for a pane, handed over in bursts: a crawl posts lines far faster than a
// screen shows them, and one append of many lines costs little more than an append of one.
// The lines are the pane's from the moment they are handed in; they reach the control on
// the next refresh (a few hundredths of a second later) or at Flush().
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;

class TPaneFeed : public QObject {
  Q_OBJECT

public:
  // Feeds `pane`, refreshing it at most every `refreshMs` milliseconds.
  TPaneFeed(QPlainTextEdit* pane, int refreshMs);

  // Appends one line at the end of the pane.
  void Append(const QString& line);
  // Empties the pane (and drops the lines not yet shown).
  void Clear();
  // Brings the control up to date now.
  void Flush();

private:
  void Schedule();

  QPlainTextEdit* FPane;
  QStringList FPending;
  bool FClearFirst = false;
  QTimer FRefresh;
};
