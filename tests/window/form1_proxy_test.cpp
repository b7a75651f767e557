// The window's proxy: chosen in its dialog, used by the next crawl with its password, and
// remembered without it; the Proxy dialog's text read as the window reads it.
#include <gtest/gtest.h>

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/form1.h"
#include "app/proxy_box.h"
#include "app/saved_choices.h"
#include "platform/crawl_error.h"
#include "tests/support/private_network.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_dir.h"
#include "tests/window/window_test_support.h"

namespace {

using TFrom = TProxyRequest::TFrom;

TEST(ProxyBox, ReadsTheEnvironmentNoneOrAnAddressAndShowsNoPassword) {
  const TProxyBox given{{TFrom::Given, "http://alice:s3cret@proxy:3128"}, "http://alice@proxy:3128"};
  struct TCase {
    const char* FText;
    TProxyBox FLast;
    TFrom FFrom;
    const char* FGiven;
    const char* FShown;
  } cases[] = {
      {"", given, TFrom::Environment, "", ""},
      {"none", given, TFrom::None, "", "none"},
      {"NONE", {}, TFrom::None, "", "NONE"},
      {"proxy:3128", {}, TFrom::Given, "proxy:3128", "proxy:3128"},
      {"http://alice:s3cret@proxy:3128", {}, TFrom::Given, "http://alice:s3cret@proxy:3128", "http://alice@proxy:3128"},
      {"bob:pa:ss@word@proxy", {}, TFrom::Given, "bob:pa:ss@word@proxy", "bob@proxy"},
      // What the box showed stands for what it hid.
      {"http://alice@proxy:3128", given, TFrom::Given, "http://alice:s3cret@proxy:3128", "http://alice@proxy:3128"},
      {"http://alice@proxy:3128", {}, TFrom::Given, "http://alice@proxy:3128", "http://alice@proxy:3128"},
      {"http://alice@other:3128", given, TFrom::Given, "http://alice@other:3128", "http://alice@other:3128"},
  };
  for (const auto& c : cases) {
    const TProxyBox box = ReadProxyBox(c.FText, c.FLast);
    EXPECT_EQ(box.FRequest.FFrom, c.FFrom) << c.FText;
    EXPECT_EQ(box.FRequest.FGiven, c.FGiven) << c.FText;
    EXPECT_EQ(box.FShown, c.FShown) << c.FText;
  }
  EXPECT_THROW(ReadProxyBox("socks5://alice:s3cret@proxy", {}), ECrawlError);
  EXPECT_EQ(ProxyBoxOf({TFrom::Given, "http://alice:s3cret@proxy"}).FShown, "http://alice@proxy");
  EXPECT_EQ(ProxyBoxOf({TFrom::None, ""}).FShown, "none");
  EXPECT_EQ(ProxyBoxOf({}).FShown, "");
}

// Picks `text` in the proxy dialog, as its OK button does.
void ChooseProxy(TForm1& form, const QString& text) {
  // The action is enabled again on the caption's next refresh after a crawl.
  ASSERT_TRUE(WaitUntil([&] { return form.ProxyAction->isEnabled(); }));
  form.ProxyAction->trigger();
  QInputDialog* dialog = form.ProxyDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->setTextValue(text);
  dialog->accept();
  EXPECT_TRUE(WaitUntil([&] { return form.ProxyDialog() == nullptr; }));
}

// Everything the window shows in text.
std::string ShownText(const TForm1& form) {
  std::string text = form.windowTitle().toStdString();
  for (const QLineEdit* edit : form.findChildren<QLineEdit*>()) text += "\n" + edit->text().toStdString();
  for (const QLabel* label : form.findChildren<QLabel*>()) text += "\n" + label->text().toStdString();
  for (const QPlainTextEdit* pane : form.findChildren<QPlainTextEdit*>()) text += "\n" + pane->toPlainText().toStdString();
  return text;
}

TEST(Form1Proxy, TheProxyChosenIsUsedWithItsPasswordWhichIsNeitherShownNorSaved) {
  REQUIRE_PRIVATE_NETWORK();
  // A stand-in for the proxy: it answers the absolute targets a proxy is asked for.
  TScriptServer proxy("127.0.0.3", 3128);
  proxy.Serve("http://origin.test/m/", OkResponse("<a name=\"f\"\nhref=\"f?rev=1.1&x\">\n"));
  proxy.Serve("http://origin.test/m/f?rev=1.1", OkResponse("body"));
  TTempDir mirror;
  const std::string authorization = "Proxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n";
  {
    TForm1 form(mirror.Path(), true);
    form.show();
    ChooseProxy(form, "http://alice:s3cret@127.0.0.3:3128/");
    ChooseProxy(form, "socks5://alice:s3cret@127.0.0.3/");
    EXPECT_EQ(form.Control().ProxyRequest().FGiven, "http://alice:s3cret@127.0.0.3:3128/");
    for (int crawl = 1; crawl <= 2; ++crawl) {
      form.Edit1->setText("http://origin.test/m/");
      form.Button1->click();
      ASSERT_TRUE(WaitUntil([&] { return form.Control().State() == csIdle; }));
      EXPECT_EQ(ReadFileBytes(mirror.Path() + "/m/f"), "body");
      std::filesystem::remove(mirror.Path() + "/m/Pelmor.ini");
      // The dialog shows the address without the password, and taking it keeps the password.
      ChooseProxy(form, "http://alice@127.0.0.3:3128/");
    }
    EXPECT_EQ(proxy.Requests(),
              (std::vector<std::string>{"GET http://origin.test/m/ HTTP/1.0\r\n" + authorization + "\r\n",
                                        "GET http://origin.test/m/f?rev=1.1 HTTP/1.0\r\n" + authorization + "\r\n",
                                        "GET http://origin.test/m/ HTTP/1.0\r\n" + authorization + "\r\n",
                                        "GET http://origin.test/m/f?rev=1.1 HTTP/1.0\r\n" + authorization + "\r\n"}));
    const auto log = Lines(form.Memo1);
    EXPECT_NE(std::find(log.begin(), log.end(), "== proxy http://alice@127.0.0.3:3128"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "== Proxy: unsupported proxy scheme \"socks5\": the proxy address must start with http://"),
              log.end());
    EXPECT_EQ(ShownText(form).find("s3cret"), std::string::npos) << ShownText(form);
  }
  EXPECT_EQ(SavedProxy().toStdString(), "http://alice@127.0.0.3:3128/");
  // The next run takes the saved address, without a password.
  TForm1 next(mirror.Path(), true);
  EXPECT_EQ(next.Control().ProxyRequest().FFrom, TFrom::Given);
  EXPECT_EQ(next.Control().ProxyRequest().FGiven, "http://alice@127.0.0.3:3128/");
  ChooseProxy(next, "");
  EXPECT_EQ(next.Control().ProxyRequest().FFrom, TFrom::Environment);
  EXPECT_EQ(SavedProxy().toStdString(), "");
}

}  // namespace
