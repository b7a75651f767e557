// pelmor: the window. Starts the socket layer, then the application object, then the main
// window (whose FormCreate runs), and runs the event loop until that window has closed.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "app/form1.h"
#include "platform/exe_path.h"
#include "platform/winsock.h"

int main(int argc, char** argv) {
  ws::Startup(0x0101);
  QApplication application(argc, argv);
  std::string mirrorRoot;
  try {
    mirrorRoot = DirectoryWithoutSeparator(ExecutableFileName());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelmor: %s\n", e.what());
    return 1;
  }
  TForm1 Form1(mirrorRoot);
  Form1.show();
  return application.exec();
}
