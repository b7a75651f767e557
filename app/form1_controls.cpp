// The window's look: its place, colours and fonts, and the table of its controls.
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/form1.h"

#include <algorithm>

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
constexpr int KLabelGap = 2;  // the least room between a label and its box
constexpr TAnchors KEdit1Anchors = akLeft | akTop | akRight;
constexpr TAnchors KEdit2Anchors = akLeft | akRight | akBottom;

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
  FAnchors.Apply(size());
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
  Label1->setObjectName("Label1");
  Edit1->setObjectName("Edit1");
  Memo1->setObjectName("Memo1");
  Button1->setObjectName("Button1");
  Memo2->setObjectName("Memo2");
  Label2->setObjectName("Label2");
  Edit2->setObjectName("Edit2");
  Button2->setObjectName("Button2");
  CheckBox1->setObjectName("CheckBox1");
  FAnchors.Place(Memo1, {8, 32, 553, 193}, akLeft | akTop | akRight | akBottom);
  FAnchors.Place(Button1, {512, 8, 49, 22}, akTop | akRight);
  FAnchors.Place(Memo2, {8, 232, 553, 112}, akLeft | akRight | akBottom);
  FitToText();
  setTabOrder(Edit1, Memo1);
  setTabOrder(Memo1, Button1);
  setTabOrder(Button1, Memo2);
  setTabOrder(Memo2, Button2);
  setTabOrder(Button2, CheckBox1);

  // The mirror folder is changed through the dialog only, so it is always one that was chosen.
  Edit2->setReadOnly(true);
  // Reached by the mouse to copy the folder; Tab goes on to the button that changes it.
  Edit2->setFocusPolicy(Qt::ClickFocus);
  Button2->setAutoDefault(false);

  // The log pane: appending costs the same at the millionth line as at the first, and it
  // keeps every line (no block limit).
  Memo1->setMaximumBlockCount(0);
  Memo1->setTabChangesFocus(true);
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
