// pelmor: the window. Reads its options first (so --help and --version need no display),
// starts the socket layer, then the application object, then the main window (whose
// FormCreate runs), and runs the event loop until that window has closed.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/saved_choices.h"
#include "cli/options.h"
#include "platform/allocator_tuning.h"
#include "platform/exe_path.h"
#include "platform/mirror_folder.h"
#include "platform/winsock.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt ends the process with a message about reinstalling when it finds no display; said here
// first, in one line, unless a Qt platform was chosen (offscreen, for one).
bool HasDisplay() { return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

// The folder given on the command line, else the one chosen last time, else the default.
std::string MirrorRootOf(const TCliOptions& options) {
  if (options.FMirrorRoot) return MirrorRootFrom(*options.FMirrorRoot);
  if (const QString saved = SavedMirrorFolder(); !saved.isEmpty()) return MirrorRootFrom(saved.toStdString());
  return DefaultMirrorRoot(DirectoryWithoutSeparator(ExecutableFileName()));
}

}  // namespace

int main(int argc, char** argv) {
  TuneAllocatorForCrawls();
  const auto parsed = ParseCliOptions(TFrontEnd::Window, std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.FOptions) {
    std::fprintf(stderr, "pelmor: %s\n%s", parsed.FError.c_str(), UsageText(TFrontEnd::Window).c_str());
    return 2;
  }
  const TCliOptions& options = *parsed.FOptions;
  if (options.FHelp) return std::fputs(UsageText(TFrontEnd::Window).c_str(), stdout), 0;
  if (options.FVersion) return std::puts("pelmor " PELMOR_VERSION), 0;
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
  std::string mirrorRoot;
  try {
    mirrorRoot = MirrorRootOf(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelmor: %s\n", e.what());
    return 1;
  }
  TForm1 Form1(mirrorRoot, true);
  if (options.FSource) Form1.Edit1->setText(QString::fromLocal8Bit(*options.FSource));
  if (options.FKeepGoing) Form1.CheckBox1->setChecked(true);
  Form1.Control().SetTransportOptions({options.FCaFile, options.FHostHeader});
  // Given on the command line, they are the window's choices from now on, as if set in it.
  if (options.FConnections) Form1.SpinBox1->setValue(*options.FConnections);
  if (options.FKeepAlive) Form1.CheckBox2->setChecked(true);
  Form1.Edit3->setText(QString::fromLocal8Bit(options.FTag));
  Form1.show();
  return application.exec();
}
