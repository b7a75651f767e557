// Form1 crawling a site behind a password (Apache with Basic authentication in front of the
// sample site): the whole mirror, and the password in no pane, no mirror file and not in
// what the window remembers.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <sys/stat.h>

#include <filesystem>

#include "app/form1.h"
#include "app/saved_choices.h"
#include "tests/support/basic_auth_front.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/window/window_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(Form1Login, MirrorsASiteBehindAPasswordAndKeepsThePasswordNowhere) {
  REQUIRE_PRIVATE_NETWORK();
  if (const auto missing = MissingForAuthFront(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string password = "Garnet-3-slate";
  TTempDir work;
  ASSERT_EQ(chmod(work.Path().c_str(), 0711), 0);
  fs::create_directories(work.Path() + "/keys");
  const TTestCa ca(work.Path() + "/keys", "Pelmor Test Authority");
  const TSampleServer site(TSampleServer::TMode::Site, PELMOR_SAMPLE_REPO);
  const TBasicAuthFront front(work.Path() + "/apache", "ann", password, "http://127.0.0.2",
                              ca.Issue("front", {std::string("IP:") + KAuthFrontAddress}));

  const std::string mirror = work.Path() + "/mirror";
  const QString settingsFile = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Pelmor", "pelmor").fileName();
  {
    TForm1 form(mirror, true);
    TTransportOptions transport;
    transport.FCaFile = ca.CertFile();
    transport.FLogin = TLogin{"ann", password};
    form.Control().SetTransportOptions(transport);
    form.show();
    form.Edit1->setText(QString("https://") + KAuthFrontAddress + "/cgi-bin/viewcvs.cgi/mod/");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return form.Control().State() == csIdle; }, 60'000));
    EXPECT_EQ(ReadFileBytes(mirror + "/cgi-bin/viewcvs.cgi/mod/src/count.h"),
              ReadFileBytes(std::string(PELMOR_SAMPLE_REPO) + "/mod/src/count.h"));
    const auto panes = form.findChildren<QPlainTextEdit*>();
    ASSERT_FALSE(panes.empty());
    for (const QPlainTextEdit* pane : panes) EXPECT_FALSE(pane->toPlainText().contains(QString::fromStdString(password)));
  }
  ASSERT_TRUE(fs::exists(settingsFile.toStdString()));
  EXPECT_EQ(ReadFileBytes(settingsFile.toStdString()).find(password), std::string::npos);
  for (const auto& entry : fs::recursive_directory_iterator(mirror))
    if (entry.is_regular_file()) {
      EXPECT_EQ(ReadFileBytes(entry.path()).find(password), std::string::npos) << entry.path();
    }
}

// A source typed with "user:password@" in it is refused, and the window does not remember
// it: the source it remembered before stays, and the password is not in its settings.
TEST(Form1Login, ASourceHoldingAPasswordIsNotRemembered) {
  // Settings of this test's own, which no other window test writes meanwhile.
  TTempDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.Path()));
  const QString before = "http://127.0.0.1/cgi-bin/viewcvs.cgi/mod/";
  SaveSource(before);
  TTempDir mirror;
  for (const char* source : {"https://ann:Garnet-3-slate@127.0.0.1/m/", "https://ann:Garnet/3-slate@127.0.0.1/m/"}) {
    SCOPED_TRACE(source);
    TForm1 form(mirror.Path(), true);
    form.show();
    form.Edit1->setText(source);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return form.Control().State() == csIdle; }, 10'000));
    EXPECT_EQ(SavedSource(), before);
  }
  const QString settingsFile = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Pelmor", "pelmor").fileName();
  ASSERT_TRUE(settingsFile.startsWith(QString::fromStdString(settings.Path())));
  EXPECT_EQ(ReadFileBytes(settingsFile.toStdString()).find("Garnet"), std::string::npos);
}

}  // namespace
