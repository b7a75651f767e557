// The window's choice of how many targets a crawl has in flight at once: a menu of the
// window's own (right click on the window, its label or its button).
#pragma once

#include <functional>

class QMenu;
class QWidget;

// Adds to `window` the context menu "Connections" with one checkable entry per count, 1 to
// the most a crawl may use, `current` checked; `chosen` is called with the count picked.
QMenu* AddConnectionsMenu(QWidget* window, int current, std::function<void(int)> chosen);
