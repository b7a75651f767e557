// Form1, the application's one window: the source box, the GO/STOP button, the log pane and
// the console pane, the mirror row, the connections row and the status line. It routes its
// events to the crawl control and carries out the worker's window calls on its own thread.
#pragma once

#include <QSize>
#include <QWidget>
#include <string>

#include "app/anchors.h"
#include "app/pane_feed.h"
#include "app/proxy_box.h"
#include "app/ui_calls.h"
#include "crawl/crawl_control.h"
#include "crawl/crawl_notes.h"
#include "crawl/window_calls.h"

class QCheckBox;
class QAction;
class QFileDialog;
class QInputDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The client size the controls are laid out for (at 96 dpi, in device-independent pixels):
// the source row, the two panes, the mirror row and the connections row below them, and the
// status line at the bottom.
inline constexpr QSize KDesignClientSize{568, 438};
inline constexpr const char* KDefaultSource = "http://localhost/cgi-bin/viewcvs.cgi/mod/";

class TForm1 : public QWidget, public IWindowCalls {
  Q_OBJECT

public:
  // Builds the window and its controls, then runs FormCreate; the mirror goes below
  // `mirrorRoot`. With `remember`, the source box starts with the last source saved, and the
  // source of each crawl and the mirror folder chosen are saved for the next run.
  explicit TForm1(const std::string& mirrorRoot, bool remember = false);
  // Ends a crawl still running (serving its window calls meanwhile) before its worker is joined.
  ~TForm1() override;

  // The worker's calls: the pane lines are handed to the panes' feeds at once, from any
  // thread; the caption is set on this window's thread while the caller waits (directly
  // when the caller is that thread); the last two are posted to this window's thread.
  void AppendLog(const std::string& text) override;
  void ClearConsole() override;
  void AppendConsole(const std::string& line) override;
  void SetButtonCaption(const std::string& caption) override;
  void Beep() override;
  void ReportFailure(const std::string& message, const std::string& hint) override;

  // Shows the crawl control's settings (keep-going, connections, keep-alive, tag, proxy) in the
  // settings row, as if set there, so they are remembered; before the window is shown.
  void ShowCrawlSettings();
  // Puts a mirror folder in use for the next crawls and shows it; ignored while a crawl runs.
  void ChooseMirrorFolder(const QString& folder);
  // The folder dialog of the mirror row's button, while it is open.
  QFileDialog* MirrorDialog() const { return FMirrorDialog; }
  // The proxy dialog of ProxyAction, while it is open.
  QInputDialog* ProxyDialog() const { return FProxyDialog; }

  // The crawl control behind the button: its state (the button's tag) and progress counts.
  const TCrawlControl& Control() const { return FControl; }
  TCrawlControl& Control() { return FControl; }

  // The controls, owned by the window.
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QLabel* Label2 = nullptr;      // "Mirror"
  QLineEdit* Edit2 = nullptr;    // the mirror folder, read-only
  QPushButton* Button2 = nullptr;  // opens the folder dialog
  QCheckBox* CheckBox1 = nullptr;  // "Keep going"
  QLabel* Label3 = nullptr;        // "Connections"
  QSpinBox* SpinBox1 = nullptr;    // targets in flight at once, 1 to 16
  QCheckBox* CheckBox2 = nullptr;  // "Keep-alive": persistent connections
  QLabel* Label5 = nullptr;        // "Tag"
  QLineEdit* Edit3 = nullptr;      // the branch or tag to mirror; empty: what the source lists
  QLabel* Label4 = nullptr;        // the status line: the progress, then the last summary
  // "Proxy..." in the window's context menu (and Ctrl+Shift+P): opens the proxy dialog. The
  // connections row has no room left for a box at the window's least size.
  QAction* ProxyAction = nullptr;

protected:
  // Accepted exactly when FormCloseQuery allows it.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  // Creates the controls at their design places (form1_controls.cpp).
  void CreateControls();
  void FormCreate();
  void Button1Click();
  void Button2Click();
  void CheckBox1Toggled(bool checked);
  void SpinBox1Changed(int connections);
  void CheckBox2Toggled(bool keepAlive);
  // The end of a crawl, on this thread: its summary goes to the status line and the log's
  // end, after the failure that ended it, if one did.
  void ShowSummary();
  // The summary's lines at the log's end: the refused note, the summary, the slow link note.
  void LogSummary();
  // Sizes the labels, the buttons and the check boxes from their text in the window's font,
  // moving the boxes beside them as needed, and sets the least size that keeps every control
  // usable (form1_controls.cpp).
  void FitToText();
  // The least client size at which every control keeps room to be used.
  QSize LeastClientSize() const;
  void ShowFailure(const QString& message, const QString& hint);
  void ProxyActionTriggered();
  // Takes the proxy dialog's text into the crawl control, saving it without a password;
  // says why, and changes nothing, when its address cannot be read.
  void TakeProxyText(const QString& text);
  void UpdateCaption();

  TAnchorSet FAnchors{KDesignClientSize};
  TPaneFeed* FLogFeed = nullptr;      // Memo1's lines
  TPaneFeed* FConsoleFeed = nullptr;  // Memo2's lines
  QFileDialog* FMirrorDialog = nullptr;
  QInputDialog* FProxyDialog = nullptr;
  TCrawlSummary FSummary;      // of the last crawl
  bool FCrawling = false;      // from the caption "STOP" to "GO" again
  bool FCrawled = false;       // a crawl has ended in this window
  bool FSummaryHeld = false;   // its summary waits for its failure, which the log shows first
  TProxyBox FProxyBox;         // the proxy chosen, its password (if any) kept here alone
  const bool FRemember;
  // The worker's calls to this window's thread; outlives the worker, which FControl joins.
  TUiCalls FUiCalls;
  // Last member, so it goes first: its worker is joined while the controls still exist.
  TCrawlControl FControl;
};
