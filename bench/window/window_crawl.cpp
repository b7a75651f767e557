// pelmor-window-crawl URL MIRROR_ROOT DUMP_FILE: one crawl through the real window, driven
// as a user drives it (source box, GO), for the benchmark. When the crawl is back at idle it
// writes every line of the log pane to DUMP_FILE (UTF-8) and quits: status 0, or 1 when the
// crawl ended with a failure box.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "app/form1.h"
#include "platform/winsock.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: pelmor-window-crawl URL MIRROR_ROOT DUMP_FILE\n");
    return 2;
  }
  ws::Startup(0x0101);
  QApplication application(argc, argv);
  TForm1 form(argv[2]);
  form.show();
  form.Edit1->setText(QString::fromUtf8(argv[1]));
  form.Button1->click();
  const QString dump = QString::fromLocal8Bit(argv[3]);
  int status = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (form.Control().State() != csIdle) return;
    poll.stop();
    QFile out(dump);
    if (!out.open(QIODevice::WriteOnly)) status = 1;
    out.write(form.Memo1->toPlainText().toUtf8() + "\n");
    if (!form.findChildren<QMessageBox*>().isEmpty()) status = 1;
    application.exit(status);
  });
  poll.start(1);
  return application.exec();
}
