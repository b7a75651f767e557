// Form1 and the keyboard: where the focus starts, where Tab takes it, and that Enter in the
// source box does not press GO.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "app/form1.h"
#include "tests/support/temp_dir.h"
#include "tests/window/window_test_support.h"

namespace {

class Form1Keyboard : public testing::Test {
protected:
  void SetUp() override {
    FForm.show();
    FForm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FForm));
  }

  TTempDir FMirror;
  TForm1 FForm{FMirror.Path()};
};

TEST_F(Form1Keyboard, TheSourceBoxHasTheFocusWhenTheWindowOpens) {
  EXPECT_EQ(QApplication::focusWidget(), FForm.Edit1);
}

TEST_F(Form1Keyboard, TabWalksTheTabOrderAndComesBack) {
  const QWidget* expected[] = {FForm.Memo1,     FForm.Button1,  FForm.Memo2,     FForm.Button2,
                               FForm.CheckBox1, FForm.SpinBox1, FForm.CheckBox2, FForm.Edit3, FForm.Edit1};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  EXPECT_TRUE(FForm.Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(FForm.Memo2->toPlainText().isEmpty());
}

TEST_F(Form1Keyboard, EnterInTheSourceBoxDoesNotStartACrawl) {
  QSignalSpy clicks(FForm.Button1, &QPushButton::clicked);
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(FForm.Edit1, key);
    // Checked at once: a crawl started by the key would still be running, since its worker
    // cannot end without this thread serving its calls.
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(FForm.Control().State(), csIdle);
    EXPECT_EQ(FForm.Button1->text(), "GO");
  }
}

}  // namespace
