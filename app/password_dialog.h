// The window's dialog for the password of --user: an entry that shows no character of it.
// What is typed lives only in the crawl's memory: the window never saves it.
#pragma once

#include <QString>
#include <optional>

class QWidget;

// Asks for the password of `user` in a modal dialog over `parent`; nothing when the user
// cancels it. Never fails.
std::optional<QString> AskPasswordInDialog(QWidget* parent, const QString& user);
