// The window's look: its place, colours and fonts, and the table of its controls.
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

#include "app/form1.h"

#include <algorithm>

#include "crawl/connection_count.h"

namespace {

// 8 point at 96 dpi. Sizes are set in pixels so that text fits the pixel layout on any screen.
constexpr int KFontPixels = 11;

QFont WindowFont() {
  QFont font("MS Sans Serif");
  // Where that family is missing, the nearest sans-serif font stands in.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(KFontPixels);
  return font;
}

QFont ConsoleFont() {
  QFont font = QFontDatabase::hasFamily("Fixedsys") ? QFont("Fixedsys")
                                                    : QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(KFontPixels);
  return font;
}

// The design places of the controls that FitToText may move; the others are in the table below.
constexpr QRect KLabel1Rect{8, 10, 34, 13};
constexpr QRect KEdit1Rect{48, 8, 457, 21};
constexpr QRect KLabel2Rect{8, 356, 34, 13};
constexpr QRect KEdit2Rect{48, 353, 341, 21};
constexpr QRect KButton2Rect{394, 352, 79, 23};
constexpr QRect KCheckBox1Rect{480, 355, 81, 17};
constexpr QRect KLabel3Rect{8, 384, 58, 13};
constexpr QRect KSpinBox1Rect{70, 381, 45, 21};
constexpr QRect KCheckBox2Rect{124, 383, 81, 17};
constexpr QRect KLabel5Rect{214, 384, 18, 13};
constexpr QRect KEdit3Rect{236, 381, 105, 21};
constexpr QRect KLabel4Rect{8, 407, 553, 27};  // the status line: room for two lines of text
constexpr QRect KMemo1Rect{8, 32, 553, 193};
constexpr int KLabelGap = 2;  // the least room between a label and its box
constexpr TAnchors KEdit1Anchors = akLeft | akTop | akRight;
constexpr TAnchors KEdit2Anchors = akLeft | akRight | akBottom;
constexpr TAnchors KSettingsAnchors = akLeft | akBottom;

// The least a box stretched with the window keeps: room for a few words of a source or a
// folder, the status line's two lines for a whole summary, four lines of the log.
constexpr int KMinBoxWidth = 80;
constexpr int KMinStatusWidth = 400;
constexpr int KMinLogLines = 4;

}  // namespace

void TForm1::FitToText() {
  const QFontMetrics metrics(font());
  struct TRow {
    QLabel* FLabel;
    QRect FLabelRect;
    TAnchors FLabelAnchors;
    QLineEdit* FEdit;
    QRect FEditRect;
    TAnchors FEditAnchors;
  };
  const TRow rows[] = {
      {Label1, KLabel1Rect, akLeft | akTop, Edit1, KEdit1Rect, KEdit1Anchors},
      {Label2, KLabel2Rect, akLeft | akBottom, Edit2, KEdit2Rect, KEdit2Anchors},
  };
  for (const TRow& row : rows) {
    // The design width fits the label in the font it was drawn with; a wider font widens
    // it into the gap before the box beside it, and only past that moves the box right.
    const QSize text = metrics.size(Qt::TextSingleLine, row.FLabel->text());
    QRect label = row.FLabelRect;
    label.setSize(label.size().expandedTo(text));
    QRect edit = row.FEditRect;
    edit.setLeft(std::max(edit.left(), label.right() + 1 + KLabelGap));
    FAnchors.Place(row.FLabel, label, row.FLabelAnchors);
    FAnchors.Place(row.FEdit, edit, row.FEditAnchors);
  }
  // The mirror row's end, right to left: the check box and the button keep the right edge
  // and their gaps, widened to their text when the font asks for it; the folder box gives
  // up the room.
  QRect check = KCheckBox1Rect;
  check.setLeft(check.right() + 1 - std::max(check.width(), CheckBox1->sizeHint().width()));
  QRect button = KButton2Rect;
  button.setWidth(std::max(button.width(), Button2->sizeHint().width()));
  button.moveRight(std::min(KButton2Rect.right(), check.left() - (KCheckBox1Rect.left() - KButton2Rect.right())));
  QRect edit = FAnchors.Design(Edit2);
  const int editRight = std::min(edit.right(), button.left() - (KButton2Rect.left() - KEdit2Rect.right()));
  // A font too big for the window leaves the box no room, never a negative width.
  edit.setRight(std::max(edit.left() - 1, editRight));
  FAnchors.Place(Edit2, edit, KEdit2Anchors);
  FAnchors.Place(Button2, button, akRight | akBottom);
  FAnchors.Place(CheckBox1, check, akRight | akBottom);
  // The connections row, left to right: the label as wide as its text, the box after it, the
  // check box after the box, as wide as its text; then the branch or tag, label and box alike.
  QRect label3 = KLabel3Rect;
  label3.setSize(label3.size().expandedTo(metrics.size(Qt::TextSingleLine, Label3->text())));
  QRect spin = KSpinBox1Rect;
  spin.moveLeft(std::max(spin.left(), label3.right() + 1 + KLabelGap));
  spin.setWidth(std::max(spin.width(), SpinBox1->sizeHint().width()));
  QRect keepAlive = KCheckBox2Rect;
  keepAlive.moveLeft(spin.right() + 1 + (KCheckBox2Rect.left() - KSpinBox1Rect.right() - 1));
  keepAlive.setWidth(std::max(keepAlive.width(), CheckBox2->sizeHint().width()));
  FAnchors.Place(Label3, label3, KSettingsAnchors);
  FAnchors.Place(SpinBox1, spin, KSettingsAnchors);
  FAnchors.Place(CheckBox2, keepAlive, KSettingsAnchors);
  QRect label5 = KLabel5Rect;
  label5.moveLeft(keepAlive.right() + 1 + (KLabel5Rect.left() - KCheckBox2Rect.right() - 1));
  label5.setSize(label5.size().expandedTo(metrics.size(Qt::TextSingleLine, Label5->text())));
  QRect tag = KEdit3Rect;
  tag.moveLeft(std::max(label5.left() + (KEdit3Rect.left() - KLabel5Rect.left()), label5.right() + 1 + KLabelGap + 2));
  FAnchors.Place(Label5, label5, KSettingsAnchors);
  FAnchors.Place(Edit3, tag, KSettingsAnchors);
  setMinimumSize(LeastClientSize());
  FAnchors.Apply(size());
}

QSize TForm1::LeastClientSize() const {
  // A box anchored to both sides is as much narrower as the window: it keeps its least width
  // once the window is narrower by its design width less that least width.
  const auto narrowerBy = [&](const QWidget* box, int least) { return FAnchors.Design(box).width() - least; };
  const int width = KDesignClientSize.width() - std::min({narrowerBy(Edit1, KMinBoxWidth), narrowerBy(Edit2, KMinBoxWidth),
                                                          narrowerBy(Label4, KMinStatusWidth)});
  const int logHeight = KMinLogLines * QFontMetrics(Memo1->font()).lineSpacing() + 2 * Memo1->frameWidth() +
                        Memo1->horizontalScrollBar()->sizeHint().height();
  const int height = KDesignClientSize.height() - (KMemo1Rect.height() - logHeight);
  const int settingsRight = FAnchors.Design(Edit3).right() + 1 + 8;
  return {std::max(width, settingsRight), std::min(height, KDesignClientSize.height())};
}

void TForm1::CreateControls() {
  setObjectName("Form1");
  move(192, 107);
  resize(KDesignClientSize);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  setFont(WindowFont());

  Label1 = new QLabel("Source", this);
  Edit1 = new QLineEdit(QString::fromLatin1(KDefaultSource), this);
  Memo1 = new QPlainTextEdit(this);
  Button1 = new QPushButton("GO", this);
  Memo2 = new QPlainTextEdit(this);
  Label2 = new QLabel("Mirror", this);
  const std::string& root = FControl.MirrorRoot();
  Edit2 = new QLineEdit(QString::fromStdString(root.empty() ? "/" : root), this);
  Button2 = new QPushButton("Choose...", this);
  CheckBox1 = new QCheckBox("Keep going", this);
  Label3 = new QLabel("Connections", this);
  SpinBox1 = new QSpinBox(this);
  CheckBox2 = new QCheckBox("Keep-alive", this);
  Label5 = new QLabel("Tag", this);
  Edit3 = new QLineEdit(this);
  Label4 = new QLabel(this);
  Label1->setObjectName("Label1");
  Edit1->setObjectName("Edit1");
  Memo1->setObjectName("Memo1");
  Button1->setObjectName("Button1");
  Memo2->setObjectName("Memo2");
  Label2->setObjectName("Label2");
  Edit2->setObjectName("Edit2");
  Button2->setObjectName("Button2");
  CheckBox1->setObjectName("CheckBox1");
  Label3->setObjectName("Label3");
  SpinBox1->setObjectName("SpinBox1");
  CheckBox2->setObjectName("CheckBox2");
  Label5->setObjectName("Label5");
  Edit3->setObjectName("Edit3");
  Label4->setObjectName("Label4");
  SpinBox1->setRange(1, KMaxConnections);
  Label3->setBuddy(SpinBox1);
  Label5->setBuddy(Edit3);
  Edit3->setToolTip("The branch or tag to mirror; empty: what the source lists");
  // The status line: one summary whole, wrapped onto its second line where the window is
  // narrow, and selectable to be copied.
  Label4->setWordWrap(true);
  Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label4->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FAnchors.Place(Label4, KLabel4Rect, akLeft | akRight | akBottom);
  FAnchors.Place(Memo1, KMemo1Rect, akLeft | akTop | akRight | akBottom);
  FAnchors.Place(Button1, {512, 8, 49, 22}, akTop | akRight);
  FAnchors.Place(Memo2, {8, 232, 553, 112}, akLeft | akRight | akBottom);
  FitToText();
  setTabOrder(Edit1, Memo1);
  setTabOrder(Memo1, Button1);
  setTabOrder(Button1, Memo2);
  setTabOrder(Memo2, Button2);
  setTabOrder(Button2, CheckBox1);
  setTabOrder(CheckBox1, SpinBox1);
  setTabOrder(SpinBox1, CheckBox2);
  setTabOrder(CheckBox2, Edit3);

  // The mirror folder is changed through the dialog only, so it is always one that was chosen.
  Edit2->setReadOnly(true);
  // Reached by the mouse to copy the folder; Tab goes on to the button that changes it.
  Edit2->setFocusPolicy(Qt::ClickFocus);
  Button2->setAutoDefault(false);

  // The log pane: appending costs the same at the millionth line as at the first, and it
  // keeps every line (no block limit).
  Memo1->setMaximumBlockCount(0);
  Memo1->setTabChangesFocus(true);
  // The panes show what the crawl wrote: read and copied, never typed over; their menu is
  // Copy and Select All.
  for (QPlainTextEdit* pane : {Memo1, Memo2}) {
    pane->setReadOnly(true);
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  // Enter in the source box must not press GO.
  Button1->setAutoDefault(false);
  Button1->setDefault(false);

  QPalette console = Memo2->palette();
  console.setColor(QPalette::Base, Qt::black);
  console.setColor(QPalette::Text, QColor(0x00, 0xFF, 0x00));
  Memo2->setPalette(console);
  Memo2->setFont(ConsoleFont());
  Memo2->setTabChangesFocus(true);
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Edit1->setFocus();
}
