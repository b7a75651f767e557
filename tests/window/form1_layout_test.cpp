// Form1's look: the control table at the design size, the settings of each control, the
// anchors when the window is resized, and the least size it keeps.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <memory>
#include <tuple>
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
  std::vector<QWidget*> Controls() {
    return {FForm.Label1,    FForm.Edit1,  FForm.Memo1,    FForm.Button1,  FForm.Memo2,  FForm.Label2, FForm.Edit2,
            FForm.Button2, FForm.CheckBox1, FForm.Label3, FForm.SpinBox1, FForm.CheckBox2, FForm.Label4};
  }

  TTempDir FMirror;
  TForm1 FForm{FMirror.Path()};
};

// A label's design rectangle, widened (and made taller) to what its text needs in the
// window's font, as on machines whose stand-in font is wider than the design's.
QRect LabelRect(const QWidget* label, QRect design) {
  const QSize text = QFontMetrics(label->font()).size(Qt::TextSingleLine, qobject_cast<const QLabel*>(label)->text());
  design.setSize(design.size().expandedTo(text));
  return design;
}

// True when the mirror row's button and check box fit their design widths in this font (the
// design places hold then; otherwise they are widened, which TheLabelsAreNeverClipped checks).
bool MirrorRowFits(const TForm1& form) {
  return form.Button2->sizeHint().width() <= 79 && form.CheckBox1->sizeHint().width() <= 81;
}

// The same for the connections row's controls, placed left to right.
bool ConnectionsRowFits(const TForm1& form) {
  return LabelRect(form.Label3, {8, 384, 58, 13}).width() == 58 && form.SpinBox1->sizeHint().width() <= 45 &&
         form.CheckBox2->sizeHint().width() <= 81;
}

// Whether a control's design place may have moved for its text in this font.
bool MayBeWidened(const TForm1& form, const QWidget* w) {
  if (w == form.Label3 || w == form.SpinBox1 || w == form.CheckBox2) return !ConnectionsRowFits(form);
  return (w == form.Edit2 || w == form.Button2 || w == form.CheckBox1) && !MirrorRowFits(form);
}

QString TextOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (auto* pane = qobject_cast<const QPlainTextEdit*>(w)) return pane->toPlainText();
  if (auto* spin = qobject_cast<const QSpinBox*>(w)) return spin->text();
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
      {&FForm, "Form1", {192, 107, 568, 438}, "Pelmor"},
      {FForm.Label1, "Label1", LabelRect(FForm.Label1, {8, 10, 34, 13}), "Source"},
      {FForm.Edit1, "Edit1", {48, 8, 457, 21}, "http://localhost/cgi-bin/viewcvs.cgi/mod/"},
      {FForm.Memo1, "Memo1", {8, 32, 553, 193}, ""},
      {FForm.Button1, "Button1", {512, 8, 49, 22}, "GO"},
      {FForm.Memo2, "Memo2", {8, 232, 553, 112}, ""},
      {FForm.Label2, "Label2", LabelRect(FForm.Label2, {8, 356, 34, 13}), "Mirror"},
      {FForm.Edit2, "Edit2", {48, 353, 341, 21}, QString::fromStdString(FMirror.Path())},
      {FForm.Button2, "Button2", {394, 352, 79, 23}, "Choose..."},
      {FForm.CheckBox1, "CheckBox1", {480, 355, 81, 17}, "Keep going"},
      {FForm.Label3, "Label3", LabelRect(FForm.Label3, {8, 384, 58, 13}), "Connections"},
      {FForm.SpinBox1, "SpinBox1", {70, 381, 45, 21}, "1"},
      {FForm.CheckBox2, "CheckBox2", {124, 383, 81, 17}, "Keep-alive"},
      {FForm.Label4, "Label4", {8, 407, 553, 27}, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.FName);
    EXPECT_EQ(row.FWidget->objectName(), row.FName);
    const QRect actual = row.FWidget == &FForm ? QRect(FForm.pos(), FForm.size()) : row.FWidget->geometry();
    const bool widened = row.FWidget != &FForm && MayBeWidened(FForm, row.FWidget);
    if (!widened) {
      EXPECT_EQ(actual, row.FRect);
    }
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
  EXPECT_EQ(FForm.SpinBox1->minimum(), 1);
  EXPECT_EQ(FForm.SpinBox1->maximum(), 16);
  EXPECT_TRUE(FForm.Label4->wordWrap());
}

// The panes show what the crawls wrote: a click and typing change nothing, and their menu
// offers only to copy.
TEST_F(Form1Layout, ThePanesAreReadOnlyWithCopyAndSelectAllOnly) {
  for (QPlainTextEdit* pane : {FForm.Memo1, FForm.Memo2}) {
    SCOPED_TRACE(pane->objectName().toStdString());
    pane->setPlainText("a line of the crawl");
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, {5, 5});
    QTest::keyClicks(pane, "typed");
    QTest::keyClick(pane, Qt::Key_Backspace);
    QTest::keyClick(pane, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pane->toPlainText(), "a line of the crawl");
    EXPECT_TRUE(pane->isReadOnly());
    std::unique_ptr<QMenu> menu(pane->createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions())
      if (!action->isSeparator()) entries << action->text().remove('&').section('\t', 0, 0);
    EXPECT_EQ(entries, QStringList({"Copy", "Select All"}));
    // Selecting with the keyboard still works, for a copy.
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pane->textCursor().selectedText(), "a line of the crawl");
  }
}

TEST_F(Form1Layout, ResizingKeepsEachControlAnchored) {
  struct TRow {
    QSize FClient;
    QRect FRects[13];  // as Controls()
  };
  const TRow rows[] = {
      {{800, 686},
       {{8, 10, 34, 13}, {48, 8, 689, 21}, {8, 32, 785, 441}, {744, 8, 49, 22}, {8, 480, 785, 112},
        {8, 604, 34, 13}, {48, 601, 573, 21}, {626, 600, 79, 23}, {712, 603, 81, 17},
        {8, 632, 58, 13}, {70, 629, 45, 21}, {124, 631, 81, 17}, {8, 655, 785, 27}}},
      {{440, 386},
       {{8, 10, 34, 13}, {48, 8, 329, 21}, {8, 32, 425, 141}, {384, 8, 49, 22}, {8, 180, 425, 112},
        {8, 304, 34, 13}, {48, 301, 213, 21}, {266, 300, 79, 23}, {352, 303, 81, 17},
        {8, 332, 58, 13}, {70, 329, 45, 21}, {124, 331, 81, 17}, {8, 355, 425, 27}}},
      {{568, 438},
       {{8, 10, 34, 13}, {48, 8, 457, 21}, {8, 32, 553, 193}, {512, 8, 49, 22}, {8, 232, 553, 112},
        {8, 356, 34, 13}, {48, 353, 341, 21}, {394, 352, 79, 23}, {480, 355, 81, 17},
        {8, 384, 58, 13}, {70, 381, 45, 21}, {124, 383, 81, 17}, {8, 407, 553, 27}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.FClient.width() << "x" << row.FClient.height());
    FForm.resize(row.FClient);
    ASSERT_TRUE(WaitUntil([&] { return FForm.Memo2->geometry() == row.FRects[4]; }, 2000))
        << testing::PrintToString(FForm.Memo2->geometry());
    const auto controls = Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const bool label = controls[i] == FForm.Label1 || controls[i] == FForm.Label2 || controls[i] == FForm.Label3;
      const QRect expected = label ? LabelRect(controls[i], row.FRects[i]) : row.FRects[i];
      if (!MayBeWidened(FForm, controls[i])) {
        EXPECT_EQ(controls[i]->geometry(), expected) << controls[i]->objectName().toStdString();
      }
    }
  }
}

// The labels, the folder button and the check box are sized from their text: a wider font
// widens them and moves the boxes beside them, never clipping a text or covering a control;
// the design font gives the design places back.
TEST_F(Form1Layout, TheLabelsAreNeverClipped) {
  const QFont design = FForm.font();
  for (const int pixels : {11, 16, 24}) {
    SCOPED_TRACE(pixels);
    QFont font = design;
    font.setPixelSize(pixels);
    FForm.setFont(font);
    for (const auto& [label, edit, editRight] :
         {std::tuple{FForm.Label1, FForm.Edit1, 504}, std::tuple{FForm.Label2, FForm.Edit2, 388}}) {
      const QSize text = QFontMetrics(label->font()).size(Qt::TextSingleLine, label->text());
      EXPECT_GE(label->width(), text.width()) << label->objectName().toStdString();
      EXPECT_GE(label->height(), text.height()) << label->objectName().toStdString();
      EXPECT_LT(label->geometry().right(), edit->geometry().left()) << label->objectName().toStdString();
      if (edit == FForm.Edit1) {
        EXPECT_EQ(edit->geometry().right(), editRight);
      }
    }
    // The end of the mirror row, right to left: each control as wide as its text needs, the
    // right edge kept, none covering the next.
    EXPECT_GE(FForm.CheckBox1->width(), FForm.CheckBox1->sizeHint().width());
    EXPECT_GE(FForm.Button2->width(), FForm.Button2->sizeHint().width());
    EXPECT_EQ(FForm.CheckBox1->geometry().right(), 560);
    EXPECT_LT(FForm.Button2->geometry().right(), FForm.CheckBox1->geometry().left());
    EXPECT_LT(FForm.Edit2->geometry().right(), FForm.Button2->geometry().left());
  }
  FForm.setFont(design);
  EXPECT_EQ(FForm.Label1->geometry(), LabelRect(FForm.Label1, {8, 10, 34, 13}));
  EXPECT_EQ(FForm.Edit1->geometry().right(), 504);
  if (MirrorRowFits(FForm)) {
    EXPECT_EQ(FForm.Edit2->geometry(), QRect(48, 353, 341, 21));
  }
}

// Made as small as it goes, the window stops at a size where every control is whole, inside
// the window, clear of the others, and the log pane still shows a few lines; the status line
// holds a long summary whole, there and at the design size.
TEST_F(Form1Layout, TheLeastSizeKeepsEveryControlUsable) {
  const QString longSummary =
      "failed: 12345 files fetched (123.4 MiB), 12345 current, 123 refused, 123 failed, 1234 listings read, 12 min 34 s";
  for (const QSize asked : {QSize(568, 438), QSize(1, 1)}) {
    SCOPED_TRACE(testing::Message() << asked.width() << "x" << asked.height());
    FForm.resize(asked);
    const QSize least = FForm.minimumSize();
    ASSERT_TRUE(WaitUntil([&] { return FForm.size() == asked.expandedTo(least); }, 2000));
    EXPECT_LT(least.width(), 568);
    EXPECT_LT(least.height(), 438);
    const auto controls = Controls();
    for (QWidget* c : controls) {
      SCOPED_TRACE(c->objectName().toStdString());
      EXPECT_TRUE(c->isVisible());
      EXPECT_TRUE(FForm.rect().contains(c->geometry()));
      // GO keeps its design width; the other controls are as wide as their text asks.
      if (!qobject_cast<QLabel*>(c) && !qobject_cast<QPlainTextEdit*>(c) && c != FForm.Button1) {
        EXPECT_GE(c->width(), qobject_cast<QLineEdit*>(c) ? 80 : c->sizeHint().width());
      }
      for (QWidget* other : controls)
        if (other != c) {
          EXPECT_FALSE(c->geometry().intersects(other->geometry())) << other->objectName().toStdString();
        }
    }
    EXPECT_GE(FForm.Memo1->viewport()->height(), 4 * FForm.Memo1->fontMetrics().lineSpacing());
    FForm.Label4->setText(longSummary);
    EXPECT_LE(FForm.Label4->heightForWidth(FForm.Label4->width()), FForm.Label4->height());
  }
}

}  // namespace
