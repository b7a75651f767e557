// Form1's look: the control table at the design size, the settings of each control, and the
// anchors when the window is resized.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "app/form1.h"
#include "tests/support/temp_dir.h"
#include "tests/window/window_test_support.h"

namespace {

class Form1Layout : public testing::Test {
protected:
  void SetUp() override {
    FForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FForm));
  }

  // The controls of the table, in its order.
  std::vector<QWidget*> Controls() { return {FForm.Label1, FForm.Edit1, FForm.Memo1, FForm.Button1, FForm.Memo2}; }

  TTempDir FMirror;
  TForm1 FForm{FMirror.Path()};
};

QString TextOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<const QPushButton*>(w)) return button->text();
  if (auto* pane = qobject_cast<const QPlainTextEdit*>(w)) return pane->toPlainText();
  return w->windowTitle();
}

// The narrowest and the widest letters, and the characters a console line is made of.
constexpr const char* KSampleText = "iW.m \xC3\xA9-0";

bool FixedWidth(const QFontMetrics& metrics) {
  const QString sample = QString::fromUtf8(KSampleText);
  for (const QChar c : sample)
    if (metrics.horizontalAdvance(c) != metrics.horizontalAdvance(sample[0])) return false;
  return true;
}

bool Proportional(const QFontMetrics& metrics) { return metrics.horizontalAdvance('i') < metrics.horizontalAdvance('W'); }

TEST_F(Form1Layout, TheWindowAndItsControlsHoldToThePixel) {
  struct TRow {
    QWidget* FWidget;
    const char* FName;
    QRect FRect;  // the window's: its position and client size
    QString FText;
  };
  const TRow rows[] = {
      {&FForm, "Form1", {192, 107, 568, 352}, "Pelmor"},
      {FForm.Label1, "Label1", {8, 10, 34, 13}, "Source"},
      {FForm.Edit1, "Edit1", {48, 8, 457, 21}, "http://localhost/cgi-bin/viewcvs.cgi/mod/"},
      {FForm.Memo1, "Memo1", {8, 32, 553, 193}, ""},
      {FForm.Button1, "Button1", {512, 8, 49, 22}, "GO"},
      {FForm.Memo2, "Memo2", {8, 232, 553, 112}, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.FName);
    EXPECT_EQ(row.FWidget->objectName(), row.FName);
    const QRect actual = row.FWidget == &FForm ? QRect(FForm.pos(), FForm.size()) : row.FWidget->geometry();
    EXPECT_EQ(actual, row.FRect);
    EXPECT_EQ(TextOf(row.FWidget), row.FText);
    EXPECT_TRUE(row.FWidget->isVisible());
  }
}

TEST_F(Form1Layout, EachControlHasItsSettings) {
  EXPECT_EQ(FForm.palette().color(QPalette::Window), FForm.palette().color(QPalette::Button));
  EXPECT_TRUE(FForm.autoFillBackground());
  EXPECT_EQ(FForm.font().family(), "MS Sans Serif");
  EXPECT_EQ(FForm.font().pixelSize(), 11);
  // Where the family is missing a sans-serif font stands in, not a fixed-width one.
  EXPECT_TRUE(Proportional(FForm.fontMetrics())) << QFontInfo(FForm.font()).family().toStdString();

  EXPECT_EQ(FForm.Memo1->font(), FForm.font());
  EXPECT_EQ(FForm.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(FForm.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(FForm.Memo1->maximumBlockCount(), 0);
  EXPECT_FALSE(FForm.Memo1->isReadOnly());

  EXPECT_FALSE(FForm.Button1->isDefault());
  EXPECT_FALSE(FForm.Button1->autoDefault());
  EXPECT_EQ(FForm.Control().State(), csIdle);

  const QPalette console = FForm.Memo2->palette();
  EXPECT_EQ(console.color(QPalette::Base), QColor(Qt::black));
  EXPECT_EQ(console.color(QPalette::Text), QColor(0x00, 0xFF, 0x00));
  EXPECT_EQ(FForm.Memo2->font().pixelSize(), 11);
  // What the user sees, not what the font claims: some fixed-width fonts do not say so.
  EXPECT_TRUE(FixedWidth(FForm.Memo2->fontMetrics())) << QFontInfo(FForm.Memo2->font()).family().toStdString();
  EXPECT_EQ(FForm.Memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(FForm.Memo2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(FForm.Memo2->isReadOnly());
}

TEST_F(Form1Layout, ResizingKeepsEachControlAnchored) {
  struct TRow {
    QSize FClient;
    QRect FRects[5];  // Label1, Edit1, Memo1, Button1, Memo2
  };
  const TRow rows[] = {
      {{800, 600}, {{8, 10, 34, 13}, {48, 8, 689, 21}, {8, 32, 785, 441}, {744, 8, 49, 22}, {8, 480, 785, 112}}},
      {{400, 300}, {{8, 10, 34, 13}, {48, 8, 289, 21}, {8, 32, 385, 141}, {344, 8, 49, 22}, {8, 180, 385, 112}}},
      {{568, 352}, {{8, 10, 34, 13}, {48, 8, 457, 21}, {8, 32, 553, 193}, {512, 8, 49, 22}, {8, 232, 553, 112}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.FClient.width() << "x" << row.FClient.height());
    FForm.resize(row.FClient);
    ASSERT_TRUE(WaitUntil([&] { return FForm.Memo2->geometry() == row.FRects[4]; }, 2000))
        << testing::PrintToString(FForm.Memo2->geometry());
    const auto controls = Controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
      EXPECT_EQ(controls[i]->geometry(), row.FRects[i]) << controls[i]->objectName().toStdString();
  }
}

}  // namespace
