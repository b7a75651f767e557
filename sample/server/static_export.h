// Static export: the sample site as plain files plus an nginx server block
// that answers the same targets with the same bodies.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "site.h"

namespace pelmor_sample {

struct StaticExportOptions {
  std::string listen = "127.0.0.1:80";  // the nginx `listen` value
};

// Layout under `out` (every name raw/decoded, as nginx maps $uri to files):
//   out/nginx-site.conf              the `server { ... }` block (root out/www)
//   out/www/.dir.html                the root listing
//   out/www/D/.dir.html              listing of directory D ("mod/sub")
//   out/www/D/.log/NAME.html         log page of file D/NAME
//   out/www/D/.rev/REV/NAME          bytes of D/NAME at revision REV
//   out/www/D/.moved.html            body of the 301 sent for ".../D" (no slash)
//   out/www/.moved.html              body of the 301 sent for "/cgi-bin/viewcvs.cgi"
//   out/www/.404.html                body of every 404
// `out` must not exist, be empty, or hold an earlier export (whose www/ is then
// replaced). Returns 0, or 1 after writing a message to `err`.
int WriteStaticSite(const Site& site, const std::filesystem::path& out, const StaticExportOptions& options,
                    std::ostream& err);

// The nginx server block for an export whose files are in `www_root` (absolute).
std::string NginxServerBlock(const std::string& www_root, const std::string& listen);

}  // namespace pelmor_sample
