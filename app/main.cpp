// pelmor: the window. Reads its options first (so --help and --version need no display),
// starts the socket layer, then the application object, then the main window (whose
// FormCreate runs), and runs the event loop until that window has closed.
#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>

#include "app/form1.h"
#include "app/password_dialog.h"
#include "app/saved_choices.h"
#include "front/start_up.h"
#include "platform/winsock.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt ends the process with a message about reinstalling when it finds no display; said here
// first, in one line, unless a Qt platform was chosen (offscreen, for one).
bool HasDisplay() { return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

}  // namespace

int main(int argc, char** argv) {
  TCommandLine line;
  if (const auto done = StartUp(TFrontEnd::Window, argc, argv, line)) return *done;
  if (!HasDisplay()) {
    std::fputs("pelmor: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
               "pelmor-cli does the same work from the command line\n",
               stderr);
    return 2;
  }
  ws::Startup(0x0101);
  // Only the program's name: the options are ours, already read.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  // The folder given on the command line, else the one chosen last time, else the default.
  const auto mirrorRoot = MirrorRootOf(TFrontEnd::Window, line, SavedMirrorFolder().toStdString());
  if (!mirrorRoot) return 1;
  TForm1 Form1(*mirrorRoot, true);
  const auto askInDialog = [&Form1](const std::string& user) -> std::optional<std::string> {
    const auto password = AskPasswordInDialog(&Form1, QString::fromLocal8Bit(user));
    if (!password) return std::nullopt;
    return password->toLocal8Bit().toStdString();
  };
  // For the source the window opens with; cancelled, the dialog ends the program, as Ctrl-C
  // at pelmor-cli's prompt does.
  const std::string source = line.FSource.value_or(Form1.Edit1->text().toLocal8Bit().toStdString());
  if (const auto failed = TakeLogin(TFrontEnd::Window, line, source, askInDialog)) return *failed;
  if (line.FSource) Form1.Edit1->setText(QString::fromLocal8Bit(*line.FSource));
  // Given on the command line, they are the window's choices from now on, as if set in it.
  ApplyCrawlSettings(line, Form1.Control());
  Form1.ShowCrawlSettings();
  Form1.show();
  return application.exec();
}
