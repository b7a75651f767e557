// What the window remembers between runs, in the user's settings (QSettings, "Pelmor/pelmor"):
// the last source crawled, the mirror folder chosen, the keep-going choice, the count of
// connections, the keep-alive choice and the Proxy box's text (which never holds a password).
#pragma once

#include <QString>

// Each reader gives an empty string (false, 1 connection) when nothing was saved yet. None
// fails.
QString SavedSource();
QString SavedMirrorFolder();
bool SavedKeepGoing();
int SavedConnections();
bool SavedKeepAlive();
QString SavedProxy();
void SaveSource(const QString& source);
void SaveMirrorFolder(const QString& folder);
void SaveKeepGoing(bool keepGoing);
void SaveConnections(int connections);
void SaveKeepAlive(bool keepAlive);
void SaveProxy(const QString& proxy);
