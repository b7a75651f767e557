// pelmor-screenshot OUTPUT.png [SOURCE]: runs one crawl of SOURCE (the default source when
// omitted) in the window, rendered offscreen unless a platform is chosen, and saves a PNG of
// the window once the crawl has ended. The mirror goes to a temporary folder.
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>

#include "app/form1.h"
#include "platform/winsock.h"

namespace {

constexpr int KCrawlLimitMs = 120'000;
// Long enough for the calls the crawl's clean-up posts and a refresh of the caption.
constexpr int KSettleMs = 500;

void RunEventsUntil(const QDeadlineTimer& deadline, const std::function<bool()>& done) {
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
}

// The text of a failure box the crawl left open, if any.
QString FailureShown(const TForm1& form) {
  for (const QMessageBox* box : form.findChildren<QMessageBox*>())
    if (box->isVisible()) return box->text();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: pelmor-screenshot OUTPUT.png [SOURCE]\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ws::Startup(0x0101);
  QApplication application(argc, argv);
  QTemporaryDir mirror;
  TForm1 form(mirror.path().toStdString());
  if (argc == 3) form.Edit1->setText(QString::fromLocal8Bit(argv[2]));
  form.show();
  form.Button1->click();
  RunEventsUntil(QDeadlineTimer(KCrawlLimitMs), [&] { return form.Control().State() == csIdle; });
  if (form.Control().State() != csIdle) {
    std::fputs("pelmor-screenshot: the crawl did not end in time\n", stderr);
    return 1;
  }
  RunEventsUntil(QDeadlineTimer(KSettleMs), [] { return false; });
  if (const QString failure = FailureShown(form); !failure.isEmpty()) {
    std::fprintf(stderr, "pelmor-screenshot: the crawl failed: %s\n", qPrintable(failure));
    return 1;
  }
  if (!form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "pelmor-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
