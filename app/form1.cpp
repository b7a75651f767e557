#include "app/form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include "app/cp1252_text.h"
#include "app/saved_choices.h"
#include "crawl/crawl_notes.h"
#include "http/messages.h"
#include "http/source_address.h"
#include "platform/crawl_error.h"
#include "platform/mirror_folder.h"

namespace {

constexpr const char* KTitle = "Pelmor";
constexpr int KCaptionRefreshMs = 200;
// How often the panes take in the lines handed to them: faster than the eye, slow enough
// that a crawl posting thousands of lines a second does not redraw for each.
constexpr int KPaneRefreshMs = 30;

// Whether the crawl refuses the source for the user name or password in it: one the window
// does not remember, so the password is not kept in the settings in the clear.
bool HoldsLogin(const QString& source) {
  try {
    ParseSourceAddress(ToCp1252(source));
  } catch (const ECrawlError& e) {
    return e.Message() == KMsgSourceWithLogin;
  }
  return false;
}

}  // namespace

TForm1::TForm1(const std::string& mirrorRoot, bool remember)
    : FRemember(remember), FControl(*this, mirrorRoot) {
  CreateControls();
  if (FRemember && !SavedSource().isEmpty()) Edit1->setText(SavedSource());
  if (FRemember) CheckBox1->setChecked(SavedKeepGoing());
  if (FRemember) SpinBox1->setValue(SavedConnections());
  if (FRemember) CheckBox2->setChecked(SavedKeepAlive());
  if (FRemember) {
    try {
      FProxyBox = ReadProxyBox(SavedProxy().toStdString(), {});
    } catch (const ECrawlError&) {
      // Saved by an older window or edited by hand: the environment's proxies, as by default.
    }
  }
  FControl.SetProxyRequest(FProxyBox.FRequest);
  FControl.SetKeepGoing(CheckBox1->isChecked());
  FControl.SetConnections(SpinBox1->value());
  FControl.SetKeepAlive(CheckBox2->isChecked());
  FLogFeed = new TPaneFeed(Memo1, KPaneRefreshMs);
  FConsoleFeed = new TPaneFeed(Memo2, KPaneRefreshMs);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Toggled);
  connect(SpinBox1, &QSpinBox::valueChanged, this, &TForm1::SpinBox1Changed);
  connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Toggled);
  ProxyAction = new QAction("Proxy...", this);
  ProxyAction->setObjectName("ProxyAction");
  ProxyAction->setShortcut(QKeySequence("Ctrl+Shift+P"));
  addAction(ProxyAction);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(ProxyAction, &QAction::triggered, this, &TForm1::ProxyActionTriggered);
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

void TForm1::Button1Click() {
  if (FControl.State() == csIdle) {
    FControl.SetTag(Edit3->text().trimmed().toStdString());
    // Said at the start of each crawl: the folder may have been changed since the last one.
    // The folder is a name on disk, in UTF-8, not a line from the engine.
    FLogFeed->Append(QString::fromStdString(MirrorNote(FControl.MirrorRoot())));
    if (FRemember && !HoldsLogin(Edit1->text())) SaveSource(Edit1->text());
  }
  FControl.Button1Click(ToCp1252(Edit1->text()));
}

void TForm1::ProxyActionTriggered() {
  if (FProxyDialog) return FProxyDialog->raise();
  FProxyDialog = new QInputDialog(this);
  FProxyDialog->setObjectName("ProxyDialog");
  FProxyDialog->setWindowTitle("Proxy");
  FProxyDialog->setLabelText(
      "The HTTP proxy of the crawls: empty for the one http_proxy or https_proxy names\n"
      "(no_proxy holds), none to connect directly, or its address, http://HOST:PORT/\n"
      "(with USER:PASSWORD@ before HOST when it asks; the password is kept until the\n"
      "window closes, never shown or saved).");
  FProxyDialog->setTextValue(QString::fromStdString(FProxyBox.FShown));
  FProxyDialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(FProxyDialog, &QInputDialog::textValueSelected, this, &TForm1::TakeProxyText);
  connect(FProxyDialog, &QObject::destroyed, this, [this] { FProxyDialog = nullptr; });
  FProxyDialog->open();
}

void TForm1::TakeProxyText(const QString& text) {
  TProxyBox box;
  try {
    box = ReadProxyBox(text.trimmed().toStdString(), FProxyBox);
  } catch (const ECrawlError& e) {
    ShowFailure(QString::fromStdString("Proxy: " + e.Message()),
                "Give the proxy as http://HOST:PORT/, leave it empty for the one http_proxy or https_proxy "
                "names, or write none to connect directly.");
    return;
  }
  // A crawl started meanwhile keeps its proxy; the choice waits for the next one.
  if (!FControl.SetProxyRequest(box.FRequest)) return;
  FProxyBox = box;
  if (FRemember) SaveProxy(QString::fromStdString(FProxyBox.FShown));
}

void TForm1::Button2Click() {
  if (FMirrorDialog) return FMirrorDialog->raise();
  FMirrorDialog = new QFileDialog(this, "Mirror folder", Edit2->text());
  FMirrorDialog->setFileMode(QFileDialog::Directory);
  FMirrorDialog->setOption(QFileDialog::ShowDirsOnly);
  FMirrorDialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(FMirrorDialog, &QFileDialog::fileSelected, this, &TForm1::ChooseMirrorFolder);
  connect(FMirrorDialog, &QObject::destroyed, this, [this] { FMirrorDialog = nullptr; });
  // open(), not exec(), as for the failure box: the crawl and the panes go on meanwhile.
  FMirrorDialog->open();
}

void TForm1::CheckBox1Toggled(bool checked) {
  // While a crawl runs the box is disabled; the control refuses a change then as well.
  FControl.SetKeepGoing(checked);
  if (FRemember) SaveKeepGoing(checked);
}

void TForm1::SpinBox1Changed(int connections) {
  // A crawl running keeps its own count; this one is for the next.
  FControl.SetConnections(connections);
  if (FRemember) SaveConnections(connections);
}

void TForm1::CheckBox2Toggled(bool keepAlive) {
  FControl.SetKeepAlive(keepAlive);
  if (FRemember) SaveKeepAlive(keepAlive);
}

void TForm1::ShowCrawlSettings() {
  CheckBox1->setChecked(FControl.KeepGoing());
  SpinBox1->setValue(FControl.Connections());
  CheckBox2->setChecked(FControl.KeepAlive());
  Edit3->setText(QString::fromLocal8Bit(FControl.Tag()));
  FProxyBox = ProxyBoxOf(FControl.ProxyRequest());
  if (FRemember) SaveProxy(QString::fromStdString(FProxyBox.FShown));
}

void TForm1::ChooseMirrorFolder(const QString& folder) {
  if (folder.isEmpty()) return;
  const std::string root = MirrorRootFrom(folder.toStdString());
  if (!FControl.SetMirrorRoot(root)) return;
  Edit2->setText(QString::fromStdString(root.empty() ? "/" : root));
  if (FRemember) SaveMirrorFolder(Edit2->text());
}

void TForm1::closeEvent(QCloseEvent* event) { event->setAccepted(FControl.FormCloseQuery()); }

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FAnchors.Apply(size());
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window's font is set before its controls exist.
  if (event->type() == QEvent::FontChange && Label1) FitToText();
}

// The caption stays short, as the window manager may cut it anywhere: how the crawl goes or
// went. The status line has the counts, the whole summary once it is over.
void TForm1::UpdateCaption() {
  const bool idle = FControl.State() == csIdle;
  QString caption = KTitle;
  QString status;
  if (FCrawling) {
    const TCrawlProgress& p = FControl.Progress();
    caption += " - crawling";
    status = QString("pages listed %1, files fetched %2, files current %3, %4")
                 .arg(p.FPagesListed.load())
                 .arg(p.FFilesFetched.load())
                 .arg(p.FFilesCurrent.load())
                 .arg(QString::fromStdString(ByteSizeText(p.FBytesWritten.load())));
  } else if (FCrawled) {
    const std::string summary = SummaryText(FSummary);
    caption += " - " + QString::fromStdString(summary.substr(0, summary.find(':')));
    status = QString::fromStdString(summary);
  }
  if (windowTitle() != caption) setWindowTitle(caption);
  if (Label4->text() != status) {
    Label4->setText(status);
    Label4->setToolTip(status);
  }
  Button2->setEnabled(idle);
  CheckBox1->setEnabled(idle);
  Edit3->setEnabled(idle);
  ProxyAction->setEnabled(idle);
}

void TForm1::ShowSummary() {
  FSummary = SummaryOf(FControl.Progress());
  FCrawled = true;
  UpdateCaption();
  // A crawl that failed reports the failure next: its summary follows it in the log.
  FSummaryHeld = FSummary.FOutcome == coFailed;
  if (!FSummaryHeld) LogSummary();
}

void TForm1::LogSummary() {
  for (const std::string& text : SummaryLines(FSummary)) FLogFeed->Append(QString::fromStdString("== " + text));
}

// The panes' lines go straight into their feeds, which the window's thread empties on its
// next refresh: once the call returns the line is the pane's, as a wait for the window's
// thread would give, without two thread switches per line.
void TForm1::AppendLog(const std::string& text) { FLogFeed->Append(ToVisibleQString(text)); }

void TForm1::ClearConsole() { FConsoleFeed->Clear(); }

void TForm1::AppendConsole(const std::string& line) { FConsoleFeed->Append(ToVisibleQString(line)); }

void TForm1::SetButtonCaption(const std::string& caption) {
  FUiCalls.Run([&] {
    // The caption changes as a crawl starts and ends: the panes are exact at those moments.
    // It comes back to "GO" as the crawl's clean-up begins, its counts and outcome final.
    FCrawling = FControl.Crawling();
    if (!FCrawling) ShowSummary();
    FLogFeed->Flush();
    FConsoleFeed->Flush();
    Button1->setText(ToVisibleQString(caption));
  });
}

void TForm1::Beep() {
  FUiCalls.Post([] { QApplication::beep(); });
}

void TForm1::ReportFailure(const std::string& message, const std::string& hint) {
  // Posted even from this thread, so the box comes after the click or the crawl's clean-up
  // that reported the failure has returned.
  const QString text = ToVisibleQString(message);
  const QString explained = ToVisibleQString(hint);
  FUiCalls.Post([this, text, explained] { ShowFailure(text, explained); });
}

void TForm1::ShowFailure(const QString& message, const QString& hint) {
  // The log keeps what the box shows, so the reason is still there once the box is closed.
  FLogFeed->Append("== " + message);
  if (!hint.isEmpty()) FLogFeed->Append("== " + hint);
  if (FSummaryHeld) {
    FSummaryHeld = false;
    LogSummary();
  }
  FLogFeed->Flush();
  // open(), not exec(): the box waits for the user without holding this thread in a nested
  // loop, so nothing the engine does is ever held up by it.
  auto* box = new QMessageBox(QMessageBox::NoIcon, KTitle, message, QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  if (!hint.isEmpty()) box->setInformativeText(hint);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}
