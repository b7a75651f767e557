// What the window remembers between runs, in the user's settings (QSettings, "Pelmor/pelmor"):
// the last source crawled, the mirror folder chosen and the keep-going choice.
#pragma once

#include <QString>

// Each reader gives an empty string (false) when nothing was saved yet. None fails.
QString SavedSource();
QString SavedMirrorFolder();
bool SavedKeepGoing();
void SaveSource(const QString& source);
void SaveMirrorFolder(const QString& folder);
void SaveKeepGoing(bool keepGoing);
