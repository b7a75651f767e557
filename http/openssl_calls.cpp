#include "http/openssl_calls.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <string>

#include "platform/crawl_error.h"

namespace {

// The name the library of this release is installed under, as the linker would record it.
constexpr const char* KLibraryName = "libssl.so." OPENSSL_MSTR(OPENSSL_SHLIB_VERSION);

struct TLoadedCalls {
  TOpenSslCalls FCalls{};
  std::string FProblem;  // empty when every call was found
};

TLoadedCalls LoadCalls() {
  TLoadedCalls loaded;
  // Never unloaded: sessions of any later crawl go on using it. The library's own calls
  // into the crypto library it depends on are found through that dependency.
  void* library = dlopen(KLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    loaded.FProblem = dlerror();
    return loaded;
  }
#define PELMOR_OPENSSL_LOOKUP(name)                                                  \
  loaded.FCalls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));  \
  if (loaded.FCalls.name == nullptr && loaded.FProblem.empty())                      \
    loaded.FProblem = std::string(KLibraryName) + " has no " #name;
  PELMOR_OPENSSL_CALLS(PELMOR_OPENSSL_LOOKUP)
#undef PELMOR_OPENSSL_LOOKUP
  return loaded;
}

}  // namespace

const TOpenSslCalls& OpenSsl() {
  static const TLoadedCalls loaded = LoadCalls();
  if (!loaded.FProblem.empty()) Fail("TLS is not available: " + loaded.FProblem);
  return loaded.FCalls;
}
