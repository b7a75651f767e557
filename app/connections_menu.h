// The window's choice of how many targets a crawl has in flight at once and whether its
// connections are kept: a menu of the window's own (right click on the window, its label
// or its button).
#pragma once

#include <functional>

class QAction;
class QMenu;
class QWidget;

// Adds to `window` the context menu "Connections" with one checkable entry per count, 1 to
// the most a crawl may use, `current` checked; `chosen` is called with the count picked.
QMenu* AddConnectionsMenu(QWidget* window, int current, std::function<void(int)> chosen);
// Adds to `window`'s context menu, after "Connections", the checkable entry "Keep-alive"
// (persistent HTTP/1.1 connections), checked as `current`; `chosen` is called on each change.
QAction* AddKeepAliveEntry(QWidget* window, bool current, std::function<void(bool)> chosen);
