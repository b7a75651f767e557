// What the window remembers between runs, in the user's settings (QSettings, "Pelmor/pelmor"):
// the last source crawled, the mirror folder chosen, the keep-going choice, the count of
// connections and the keep-alive choice.
#pragma once

#include <QString>

// Each reader gives an empty string (false, 1 connection) when nothing was saved yet. None
// fails.
QString SavedSource();
QString SavedMirrorFolder();
bool SavedKeepGoing();
int SavedConnections();
bool SavedKeepAlive();
void SaveSource(const QString& source);
void SaveMirrorFolder(const QString& folder);
void SaveKeepGoing(bool keepGoing);
void SaveConnections(int connections);
void SaveKeepAlive(bool keepAlive);
