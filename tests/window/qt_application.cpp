// The one QApplication of the window tests, made once the private network is entered (the
// shared main does that first) and before the first test; offscreen unless told otherwise,
// with the settings in a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace {

class TQtApplication : public testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the window remembers goes to a folder of the tests' own, never the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
    FApplication = std::make_unique<QApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApplication.reset(); }

private:
  int FArgc = 1;
  char FName[20] = "pelmor_window_tests";
  char* FArgv[2] = {FName, nullptr};
  QTemporaryDir FSettings;
  std::unique_ptr<QApplication> FApplication;
};

[[maybe_unused]] testing::Environment* const gQtApplication =
    testing::AddGlobalTestEnvironment(new TQtApplication);

}  // namespace
