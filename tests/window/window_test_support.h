// What the window tests share: readable failure output for Qt values, the lines of a pane,
// and waiting while the window's thread keeps serving events.
#pragma once

#include <QPlainTextEdit>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QRect& r, std::ostream* out) {
  *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

// The lines of a pane, none for an empty pane.
inline QStringList Lines(const QPlainTextEdit* pane) {
  const QString text = pane->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

// Runs the event loop until `done` holds, at most `ms` milliseconds; true when it held. The
// worker's window calls are served meanwhile, which a plain sleep would not do.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 10'000) { return QTest::qWaitFor(done, ms); }
