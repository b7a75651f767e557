// pelmor-window-crawl URL MIRROR_ROOT DUMP_FILE: one crawl through the real window, driven
// as a user drives it (source box, GO), for the benchmark. When the crawl is back at idle it
// writes every line of the log pane to DUMP_FILE (UTF-8) and quits: status 0, or 1 when the
// crawl ended with a failure box. On stderr it says where the time went:
// "phases: start-up S ms, crawl C ms, dump D ms" (up to GO, from GO until idle, the dump).
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "app/form1.h"
#include "platform/winsock.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: pelmor-window-crawl URL MIRROR_ROOT DUMP_FILE\n");
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  ws::Startup(0x0101);
  QApplication application(argc, argv);
  TForm1 form(argv[2]);
  form.show();
  form.Edit1->setText(QString::fromUtf8(argv[1]));
  const double startup = MsSince(started);
  const auto go = std::chrono::steady_clock::now();
  form.Button1->click();
  const QString dump = QString::fromLocal8Bit(argv[3]);
  int status = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (form.Control().State() != csIdle) return;
    poll.stop();
    const double crawl = MsSince(go);
    const auto dumping = std::chrono::steady_clock::now();
    QFile out(dump);
    if (!out.open(QIODevice::WriteOnly)) status = 1;
    out.write(form.Memo1->toPlainText().toUtf8() + "\n");
    if (!form.findChildren<QMessageBox*>().isEmpty()) status = 1;
    std::fprintf(stderr, "phases: start-up %.3f ms, crawl %.3f ms, dump %.3f ms\n", startup, crawl,
                 MsSince(dumping));
    application.exit(status);
  });
  poll.start(1);
  return application.exec();
}
