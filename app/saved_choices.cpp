/*
 * Keeps each choice under its own key in the user's settings, with all access going through Read
 * and Write. Both open a QSettings for the one call, so no state is held here between calls.
 */
#include "app/saved_choices.h"

#include <QSettings>

namespace {

// These strings are the stored names: changing one makes the value saved under the old name read
// as unset.
constexpr const char* KSourceKey = "crawl/source";
constexpr const char* KMirrorKey = "crawl/mirrorFolder";
constexpr const char* KKeepGoingKey = "crawl/keepGoing";
constexpr const char* KConnectionsKey = "crawl/connections";
constexpr const char* KKeepAliveKey = "crawl/keepAlive";
constexpr const char* KProxyKey = "crawl/proxy";

// Without a fallback an absent key gives an invalid QVariant, which toString turns into an empty
// string.
QVariant Read(const char* key, const QVariant& fallback = {}) {
  const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Pelmor", "pelmor");
  return settings.value(key, fallback);
}

void Write(const char* key, const QVariant& value) {
  // The destructor at the end of the call hands the change on to storage.
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Pelmor", "pelmor");
  settings.setValue(key, value);
}

}  // namespace

QString SavedSource() { return Read(KSourceKey).toString(); }
QString SavedMirrorFolder() { return Read(KMirrorKey).toString(); }
bool SavedKeepGoing() { return Read(KKeepGoingKey, false).toBool(); }
// The 1 covers an absent key only; stored text that is no number converts to 0.
int SavedConnections() { return Read(KConnectionsKey, 1).toInt(); }
bool SavedKeepAlive() { return Read(KKeepAliveKey, false).toBool(); }
QString SavedProxy() { return Read(KProxyKey).toString(); }
void SaveSource(const QString& source) { Write(KSourceKey, source); }
void SaveMirrorFolder(const QString& folder) { Write(KMirrorKey, folder); }
void SaveKeepGoing(bool keepGoing) { Write(KKeepGoingKey, keepGoing); }
void SaveConnections(int connections) { Write(KConnectionsKey, connections); }
void SaveKeepAlive(bool keepAlive) { Write(KKeepAliveKey, keepAlive); }
void SaveProxy(const QString& proxy) { Write(KProxyKey, proxy); }
