// The password dialog: its entry shows no character, what is typed comes back, and a
// cancelled dialog gives nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "app/password_dialog.h"
#include "tests/window/window_test_support.h"

namespace {

// Once the dialog is up: its entry's echo mode, then `answer` typed and Enter, or Escape.
void AnswerTheDialog(QLineEdit::EchoMode* echo, const QString& answer, bool accept) {
  QTimer::singleShot(0, [=] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* entry = dialog->findChild<QLineEdit*>();
    ASSERT_NE(entry, nullptr);
    *echo = entry->echoMode();
    QTest::keyClicks(entry, answer);
    QTest::keyClick(entry, accept ? Qt::Key_Return : Qt::Key_Escape);
  });
}

TEST(PasswordDialog, GivesWhatWasTypedWithoutShowingIt) {
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  AnswerTheDialog(&echo, "s3cret pass", true);
  EXPECT_EQ(AskPasswordInDialog(nullptr, "ann"), std::optional<QString>("s3cret pass"));
  EXPECT_EQ(echo, QLineEdit::Password);
}

TEST(PasswordDialog, ACancelledDialogGivesNothing) {
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  AnswerTheDialog(&echo, "typed", false);
  EXPECT_EQ(AskPasswordInDialog(nullptr, "ann"), std::nullopt);
}

}  // namespace
