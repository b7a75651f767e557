// The mirror row of Form1: the folder shown, chosen in the folder dialog, used by the next
// crawl, and remembered with the last source between runs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <memory>

#include "app/form1.h"
#include "app/saved_choices.h"
#include "front/start_up.h"
#include "tests/support/private_network.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"
#include "tests/window/window_test_support.h"

namespace {

using namespace std::chrono_literals;

// Opens the dialog with the button and picks `folder` in it.
void ChooseInDialog(TForm1& form, const std::string& folder) {
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  QFileDialog* dialog = form.MirrorDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->setDirectory(QString::fromStdString(folder));
  static_cast<QDialog*>(dialog)->accept();  // as the dialog's own Choose button does
}

TEST(Form1Mirror, TheFolderChosenIsShownUsedByTheNextCrawlAndRemembered) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  server.Serve("/m/", OkResponse("<a name=\"f\"\nhref=\"f?rev=1.1&x\">\n"));
  server.Serve("/m/f?rev=1.1", OkResponse("body"));
  TTempDir first, top;
  // A folder whose name is not ASCII: shown as it is on disk, in UTF-8.
  const std::string chosen = top.Path() + "/d\xC3\xA9p\xC3\xB4t";
  std::filesystem::create_directory(chosen);
  {
    TForm1 form(first.Path(), true);
    form.show();
    EXPECT_EQ(form.Edit2->text().toStdString(), first.Path());
    ChooseInDialog(form, chosen);
    EXPECT_EQ(form.Edit2->text().toStdString(), chosen);
    EXPECT_TRUE(WaitUntil([&] { return form.MirrorDialog() == nullptr; }));

    form.Edit1->setText("http://127.0.0.1/m/");
    form.Button1->click();
    ASSERT_TRUE(WaitUntil([&] { return form.Control().State() == csIdle; }));
    EXPECT_EQ(Lines(form.Memo1).front().toStdString(), "== mirror folder " + chosen);
    EXPECT_EQ(ReadFileBytes(chosen + "/m/f"), "body");
    EXPECT_FALSE(std::filesystem::exists(first.Path() + "/m"));
  }
  EXPECT_EQ(SavedMirrorFolder().toStdString(), chosen);
  // The next run starts with the source of the last crawl, the keep-going choice and the
  // connections row.
  {
    TForm1 ticking(first.Path(), true);
    ticking.CheckBox1->setChecked(true);
    ticking.SpinBox1->setValue(8);
    ticking.CheckBox2->setChecked(true);
  }
  TForm1 next(first.Path(), true);
  EXPECT_EQ(next.Edit1->text(), "http://127.0.0.1/m/");
  EXPECT_TRUE(next.CheckBox1->isChecked());
  EXPECT_TRUE(next.Control().KeepGoing());
  EXPECT_EQ(next.SpinBox1->value(), 8);
  EXPECT_EQ(next.Control().Connections(), 8);
  EXPECT_TRUE(next.CheckBox2->isChecked());
  EXPECT_TRUE(next.Control().KeepAlive());
  // A window that does not remember leaves the saved choices alone.
  TForm1 plain(first.Path());
  EXPECT_EQ(plain.Edit1->text(), QString::fromLatin1(KDefaultSource));
  EXPECT_FALSE(plain.CheckBox1->isChecked());
  EXPECT_EQ(plain.SpinBox1->value(), 1);
  EXPECT_FALSE(plain.CheckBox2->isChecked());
  plain.SpinBox1->setValue(3);
  EXPECT_EQ(SavedConnections(), 8);
  plain.ChooseMirrorFolder(QString::fromStdString(first.Path()));
  EXPECT_EQ(SavedMirrorFolder().toStdString(), chosen);
}

// The settings the command line gives go into the settings row as if chosen there, and are
// remembered; one it leaves out keeps what was saved.
TEST(Form1Mirror, SettingsGivenOnTheCommandLineAreTheWindowsChoicesFromThenOn) {
  TTempDir mirror;
  {
    TForm1 before(mirror.Path(), true);
    before.CheckBox1->setChecked(true);
    before.SpinBox1->setValue(3);
  }
  const auto parsed = ParseCommandLine(TFrontEnd::Window, {"--connections=5", "--keep-alive", "--compressed", "--tag", "B1"});
  ASSERT_TRUE(parsed.FLine) << parsed.FError;
  TForm1 form(mirror.Path(), true);
  ApplyCrawlSettings(*parsed.FLine, form.Control());
  form.ShowCrawlSettings();
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_TRUE(form.Control().KeepGoing());
  EXPECT_EQ(form.SpinBox1->value(), 5);
  EXPECT_EQ(form.Control().Connections(), 5);
  EXPECT_TRUE(form.CheckBox2->isChecked());
  EXPECT_TRUE(form.Control().KeepAlive());
  EXPECT_TRUE(form.Control().Compressed());
  EXPECT_EQ(form.Edit3->text(), "B1");
  EXPECT_EQ(form.Control().Tag(), "B1");
  EXPECT_TRUE(SavedKeepGoing());
  EXPECT_EQ(SavedConnections(), 5);
  EXPECT_TRUE(SavedKeepAlive());
}

TEST(Form1Mirror, TheFolderCannotChangeWhileACrawlRuns) {
  REQUIRE_PRIVATE_NETWORK();
  TScriptServer server;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  TScriptedReply stalled{head + "<html>\n"};
  stalled.FStallAfter = head.size();
  server.SetStallTime(30s);
  server.Serve("/x/", stalled);
  TTempDir mirror, other;
  TForm1 form(mirror.Path());
  form.show();
  form.Edit1->setText("http://127.0.0.1/x/");
  form.Button1->click();
  ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return !form.Button2->isEnabled() && !form.CheckBox1->isEnabled(); }));
  form.ChooseMirrorFolder(QString::fromStdString(other.Path()));
  EXPECT_EQ(form.Control().MirrorRoot(), mirror.Path());
  EXPECT_EQ(form.Edit2->text().toStdString(), mirror.Path());
  EXPECT_FALSE(form.Control().SetKeepGoing(true));
  EXPECT_FALSE(form.Control().KeepGoing());
  form.Control().Abort();
  ASSERT_TRUE(WaitUntil([&] { return form.Control().State() == csIdle; }));
  EXPECT_TRUE(WaitUntil([&] { return form.Button2->isEnabled() && form.CheckBox1->isEnabled(); }));
}

}  // namespace
