#include "app/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "app/cp1252_text.h"

namespace {

constexpr const char* KTitle = "Pelmor";
constexpr int KCaptionRefreshMs = 200;
// How often the panes take in the lines handed to them: faster than the eye, slow enough
// that a crawl posting thousands of lines a second does not redraw for each.
constexpr int KPaneRefreshMs = 30;

}  // namespace

TForm1::TForm1(const std::string& mirrorRoot) : FControl(*this, mirrorRoot) {
  CreateControls();
  FLogFeed = new TPaneFeed(Memo1, KPaneRefreshMs);
  FConsoleFeed = new TPaneFeed(Memo2, KPaneRefreshMs);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  // The progress counts are atomics: the caption polls them, the worker never calls in for it.
  auto* captionTimer = new QTimer(this);
  connect(captionTimer, &QTimer::timeout, this, &TForm1::UpdateCaption);
  captionTimer->start(KCaptionRefreshMs);
  UpdateCaption();
  FormCreate();
}

TForm1::~TForm1() {
  // Only finds a crawl running when the window is destroyed without being closed.
  FControl.Abort();
  // Serve the worker's last calls until it is idle: joining it while it waits on this
  // thread would never return. Only its calls: no other event reaches a window going away.
  while (FControl.State() != csIdle) {
    FUiCalls.RunPending();
    QThread::msleep(1);
  }
}

void TForm1::FormCreate() { FControl.FormCreate(); }

void TForm1::Button1Click() { FControl.Button1Click(ToCp1252(Edit1->text())); }

void TForm1::closeEvent(QCloseEvent* event) { event->setAccepted(FControl.FormCloseQuery()); }

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FAnchors.Apply(size());
}

void TForm1::UpdateCaption() {
  QString caption = KTitle;
  if (FControl.State() != csIdle) {
    const TCrawlProgress& p = FControl.Progress();
    caption += QString(" - pages listed %1, files fetched %2, files current %3")
                   .arg(p.FPagesListed.load())
                   .arg(p.FFilesFetched.load())
                   .arg(p.FFilesCurrent.load());
  }
  if (windowTitle() != caption) setWindowTitle(caption);
}

// The panes' lines go straight into their feeds, which the window's thread empties on its
// next refresh: once the call returns the line is the pane's, as a wait for the window's
// thread would give, without two thread switches per line.
void TForm1::AppendLog(const std::string& text) { FLogFeed->Append(FromCp1252(text)); }

void TForm1::ClearConsole() { FConsoleFeed->Clear(); }

void TForm1::AppendConsole(const std::string& line) { FConsoleFeed->Append(FromCp1252(line)); }

void TForm1::SetButtonCaption(const std::string& caption) {
  FUiCalls.Run([&] {
    // The caption changes as a crawl starts and ends: the panes are exact at those moments.
    FLogFeed->Flush();
    FConsoleFeed->Flush();
    Button1->setText(FromCp1252(caption));
  });
}

void TForm1::Beep() {
  FUiCalls.Post([] { QApplication::beep(); });
}

void TForm1::ReportFailure(const std::string& message, const std::string& hint) {
  // Posted even from this thread, so the box comes after the click or the end steps that
  // reported the failure have finished.
  const QString text = FromCp1252(message);
  const QString explained = FromCp1252(hint);
  FUiCalls.Post([this, text, explained] { ShowFailure(text, explained); });
}

void TForm1::ShowFailure(const QString& message, const QString& hint) {
  // open(), not exec(): the box waits for the user without holding this thread in a nested
  // loop, so nothing the engine does is ever held up by it.
  auto* box = new QMessageBox(QMessageBox::NoIcon, KTitle, message, QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  if (!hint.isEmpty()) box->setInformativeText(hint);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}
