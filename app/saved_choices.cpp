/*
 * Keeps each choice under its own key in the user's settings, through short-lived QSettings
 * objects that all name the same store.
 */
#include "app/saved_choices.h"

#include <QSettings>

namespace {

// Readers and writers share these keys; renaming one makes values already saved under it
// unreachable.
constexpr const char* KSourceKey = "crawl/source";
constexpr const char* KMirrorKey = "crawl/mirrorFolder";
constexpr const char* KKeepGoingKey = "crawl/keepGoing";

// With no fallback, a missing key gives an invalid QVariant, which toString turns into an empty
// string.
QVariant Read(const char* key, const QVariant& fallback = {}) {
  const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Pelmor", "pelmor");
  return settings.value(key, fallback);
}

void Write(const char* key, const QVariant& value) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Pelmor", "pelmor");
  // The destructor of `settings` writes out the pending change as this function returns.
  settings.setValue(key, value);
}

}  // namespace

QString SavedSource() { return Read(KSourceKey).toString(); }
QString SavedMirrorFolder() { return Read(KMirrorKey).toString(); }
bool SavedKeepGoing() { return Read(KKeepGoingKey, false).toBool(); }
void SaveSource(const QString& source) { Write(KSourceKey, source); }
void SaveMirrorFolder(const QString& folder) { Write(KMirrorKey, folder); }
void SaveKeepGoing(bool keepGoing) { Write(KKeepGoingKey, keepGoing); }
