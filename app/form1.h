// Form1, the application's one window: the source box, the GO/STOP button, the log pane and
// the console pane. It routes its events to the crawl control and carries out the worker's
// window calls on its own thread.
#pragma once

#include <QSize>
#include <QWidget>
#include <string>

#include "app/anchors.h"
#include "app/pane_feed.h"
#include "app/ui_calls.h"
#include "crawl/crawl_control.h"
#include "crawl/window_calls.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The client size the controls are laid out for (at 96 dpi, in device-independent pixels).
inline constexpr QSize KDesignClientSize{568, 352};
inline constexpr const char* KDefaultSource = "http://localhost/cgi-bin/viewcvs.cgi/mod/";

class TForm1 : public QWidget, public IWindowCalls {
  Q_OBJECT

public:
  // Builds the window and its controls, then runs FormCreate; the mirror goes below `mirrorRoot`.
  explicit TForm1(const std::string& mirrorRoot);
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

  // The crawl control behind the button: its state (the button's tag) and progress counts.
  const TCrawlControl& Control() const { return FControl; }
  TCrawlControl& Control() { return FControl; }

  // The controls, owned by the window.
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;

protected:
  // Accepted exactly when FormCloseQuery allows it.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Creates the controls at their design places (form1_controls.cpp).
  void CreateControls();
  void FormCreate();
  void Button1Click();
  void ShowFailure(const QString& message, const QString& hint);
  void UpdateCaption();

  TAnchorSet FAnchors{KDesignClientSize};
  TPaneFeed* FLogFeed = nullptr;      // Memo1's lines
  TPaneFeed* FConsoleFeed = nullptr;  // Memo2's lines
  // The worker's calls to this window's thread; outlives the worker, which FControl joins.
  TUiCalls FUiCalls;
  // Last member, so it goes first: its worker is joined while the controls still exist.
  TCrawlControl FControl;
};
