/*
 * Builds the window's context menu from actions attached to the window itself, which Qt lists in
 * the order they were added.
 */
#include "app/connections_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>

#include "crawl/connection_count.h"

QMenu* AddConnectionsMenu(QWidget* window, int current, std::function<void(int)> chosen) {
  auto* menu = new QMenu("Connections", window);
  menu->setObjectName("ConnectionsMenu");
  // The group is exclusive by default, so checking one count unchecks the previous one.
  auto* group = new QActionGroup(menu);
  for (int n = 1; n <= KMaxConnections; ++n) {
    QAction* entry = menu->addAction(QString::number(n));
    entry->setCheckable(true);
    entry->setChecked(n == current);
    group->addAction(entry);
    // Unlike toggled, triggered also fires when the count already checked is picked again, and
    // setChecked does not raise it.
    QObject::connect(entry, &QAction::triggered, window, [chosen, n] { chosen(n); });
  }
  window->addAction(menu->menuAction());
  window->setContextMenuPolicy(Qt::ActionsContextMenu);
  return menu;
}

QAction* AddKeepAliveEntry(QWidget* window, bool current, std::function<void(bool)> chosen) {
  auto* entry = new QAction("Keep-alive", window);
  entry->setObjectName("KeepAliveEntry");
  entry->setCheckable(true);
  entry->setChecked(current);
  // Connected after the initial setChecked, so `chosen` does not hear of the starting state; later
  // setChecked calls that change it are reported.
  QObject::connect(entry, &QAction::toggled, window, [chosen](bool on) { chosen(on); });
  window->addAction(entry);
  window->setContextMenuPolicy(Qt::ActionsContextMenu);
  return entry;
}
