/*
 * Renders the whole site to disk in advance, together with an nginx configuration that maps
 * request targets onto the written files. WriteStaticSite checks the output folder, clears an
 * earlier export's www, lets ExportDirectory walk the site from the root down, and writes the
 * configuration last. The file layout of ExportDirectory and the paths inside NginxServerBlock
 * have to agree, so a change to one needs the same change in the other. Generated names directly
 * under an exported directory start with a dot, which visible site entries cannot, so the two do
 * not collide. The first failure is reported to err and ends the export.
 */
#include "static_export.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "listing_page.h"
#include "percent.h"
#include "response.h"

namespace fs = std::filesystem;

namespace pelmor_sample {

namespace {

bool WriteFile(const fs::path& path, std::string_view bytes, std::ostream& err) {
  std::error_code ec;
  // The result is not checked here: if the folder could not be made, opening the file fails and is
  // reported below.
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing comes before the test because buffered bytes may reach the disk only now, and a
  // failure then still has to count.
  out.close();
  if (!out) {
    err << "pelmor-sample-server: cannot write " << path.string() << "\n";
    return false;
  }
  return true;
}

bool CopyBytes(const fs::path& from, const fs::path& to, std::ostream& err) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    err << "pelmor-sample-server: cannot copy " << from.string() << " to " << to.string() << ": " << ec.message()
        << "\n";
    return false;
  }
  return true;
}

fs::path Under(const fs::path& base, const std::string& rel) { return rel.empty() ? base : base / fs::path(rel); }

// Exports directory `rel` and everything below it.
bool ExportDirectory(const Site& site, const std::string& rel, const fs::path& www, std::ostream& err) {
  // The root is passed as "", which an error message could not show, hence the wording for it
  // below.
  const auto dir = site.ListDirectory(rel);
  if (!dir) {
    err << "pelmor-sample-server: cannot list " << (rel.empty() ? "the root" : rel) << "\n";
    return false;
  }
  const fs::path here = Under(www, rel);
  if (!WriteFile(here / ".dir.html", RenderListing(*dir), err)) return false;
  // The root's redirect body belongs to the bare script name and is written by WriteStaticSite.
  if (!rel.empty()) {
    if (!WriteFile(here / ".moved.html", MovedBody(DirectoryTarget(rel)), err)) return false;
  }
  for (const auto& f : dir->files) {
    // For file a.c of "mod" at revision 1.3 this writes mod/.log/a.c.html, and the copy below goes
    // to mod/.rev/1.3/a.c. The revision is either one that IsRevision accepted or the default
    // "1.1", so it forms a single path segment.
    if (!WriteFile(here / ".log" / (f.name + ".html"), RenderLogPage(rel, f.name, f.info), err)) return false;
    if (!CopyBytes(Under(site.Root(), rel) / f.name, here / ".rev" / f.info.revision / f.name, err)) return false;
  }
  for (const auto& d : dir->dirs) {
    // At the root the name is used alone, since "/mod" would have an empty first segment and be
    // rejected as not visible.
    if (!ExportDirectory(site, rel.empty() ? d.name : rel + "/" + d.name, www, err)) return false;
  }
  return true;
}

// A double-quoted nginx string.
std::string Quote(std::string_view s) {
  // Only the quote and the backslash are escaped. A "$" would still start an nginx variable, which
  // is why WriteStaticSite refuses such paths.
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// `listen` goes in unquoted, so it has to be a valid nginx value as it stands. Backslashes in the
// text are doubled for C++: "\\." here is "\." in the configuration.
std::string NginxServerBlock(const std::string& www_root, const std::string& listen) {
  std::string out;
  out += "# nginx server block written by `pelmor-sample-server --write-static`: serves the\n"
         "# exported ViewCVS 0.8 sample site with the targets and bodies of serve mode.\n"
         "# Include it in the http { } block of a top-level nginx.conf.\n"
         "# Files (names decoded, as nginx decodes $uri):\n"
         "#   www/D/.dir.html          listing of /cgi-bin/viewcvs.cgi/D/ (www/.dir.html: the root)\n"
         "#   www/D/.rev/R/NAME        /cgi-bin/viewcvs.cgi/D/NAME?rev=R[&...]\n"
         "#   www/D/.log/NAME.html     /cgi-bin/viewcvs.cgi/D/NAME (no rev): the log page\n"
         "#   www/D/.moved.html        body of the 301 for /cgi-bin/viewcvs.cgi/D (no final slash)\n"
         "#   www/.moved.html          body of the 301 for /cgi-bin/viewcvs.cgi\n"
         "#   www/.404.html            body of every 404\n"
         "server {\n"
         "    listen ";
  out += listen;
  out += ";\n"
         "    server_name _;\n"
         "    root ";
  out += Quote(www_root);
  // In the location for D/NAME the order of the steps matters. The directory test comes first and
  // relies on .moved.html, which exists in each exported directory. For mod/a.c?rev=1.3 the first
  // rewrite gives /mod/.rev/1.3/a.c, and its "break" keeps the later rules from running. A rev
  // such as "abc" fails the pattern and meets the 404, while an absent or empty one goes on to the
  // log page. pelmor_raw holds the path as the client sent it, so the redirect keeps its percent
  // escapes.
  out += ";\n"
         "    server_tokens off;\n"
         "    etag off;\n"
         "    if_modified_since off;\n"
         "    max_ranges 0;\n"
         "    absolute_redirect off;\n"
         "    charset off;\n"
         "    # An empty add_header Last-Modified removes the header nginx takes from the file.\n"
         "    add_header Last-Modified \"\" always;\n"
         "    types {\n"
         "        text/html html;\n"
         "        text/x-csrc c;\n"
         "        text/x-chdr h;\n"
         "        text/x-c++src cc cpp cxx;\n"
         "        text/x-c++hdr hh hpp;\n"
         "        text/plain txt;\n"
         "        text/css css;\n"
         "        text/xml xml;\n"
         "        image/gif gif;\n"
         "        image/png png;\n"
         "        image/jpeg jpg jpeg;\n"
         "        application/pdf pdf;\n"
         "        application/zip zip;\n"
         "        application/x-gzip gz tgz;\n"
         "        application/octet-stream bin exe dll o a so;\n"
         "    }\n"
         "    default_type text/plain;\n"
         "    error_page 404 /.404.html;\n"
         "\n"
         "    location = /.404.html { internal; }\n"
         "    location ~ \"/\\.moved\\.html$\" { internal; }\n"
         "\n"
         "    # The script name alone: 301 to the root listing.\n"
         "    location = /cgi-bin/viewcvs.cgi {\n"
         "        error_page 301 /.moved.html;\n"
         "        return 301 /cgi-bin/viewcvs.cgi/;\n"
         "    }\n"
         "\n"
         "    # Listings: /cgi-bin/viewcvs.cgi/ and /cgi-bin/viewcvs.cgi/D/ (any query ignored).\n"
         "    location ~ \"^/cgi-bin/viewcvs\\.cgi/(?<pelmor_dir>(?:[^/]+/)*)$\" {\n"
         "        try_files \"/${pelmor_dir}.dir.html\" =404;\n"
         "    }\n"
         "\n"
         "    # /cgi-bin/viewcvs.cgi/D/NAME: 301 if NAME is a directory, the file's bytes if\n"
         "    # ?rev= names its revision, 404 for any other rev, else the log page.\n"
         "    location ~ \"^/cgi-bin/viewcvs\\.cgi/(?<pelmor_path>(?:[^/]+/)*[^/]+)$\" {\n"
         "        error_page 404 /.404.html;\n"
         "        error_page 301 \"/${pelmor_path}/.moved.html\";\n"
         "        if ($request_uri ~ \"^(?<pelmor_raw>[^?]*)\") { }\n"
         "        if (-f \"$document_root/${pelmor_path}/.moved.html\") { return 301 \"${pelmor_raw}/\"; }\n"
         "        if ($arg_rev ~ \"^[0-9]+(?:\\.[0-9]+)+$\") {\n"
         "            rewrite \"^/cgi-bin/viewcvs\\.cgi/((?:[^/]+/)*)([^/]+)$\" \"/$1.rev/$arg_rev/$2\" break;\n"
         "        }\n"
         "        if ($arg_rev) { return 404; }\n"
         "        rewrite \"^/cgi-bin/viewcvs\\.cgi/((?:[^/]+/)*)([^/]+)$\" \"/$1.log/$2.html\" break;\n"
         "    }\n"
         "\n"
         "    location / { return 404; }\n"
         "}\n";
  return out;
}

int WriteStaticSite(const Site& site, const fs::path& out_arg, const StaticExportOptions& options,
                    std::ostream& err) {
  std::error_code ec;
  const fs::path out = fs::absolute(out_arg, ec).lexically_normal();
  const fs::path www = out / "www";
  // Links are resolved on both sides, so an output path that leads into the site through a link is
  // noticed. The weak form is needed because the output folder may not exist yet.
  const fs::path root = fs::weakly_canonical(fs::absolute(site.Root(), ec), ec);
  const fs::path out_real = fs::weakly_canonical(out, ec);
  // Paths are compared by component, not as text. With the site at /srv/site, /srv/site/out uses
  // up the whole root and is refused, as is /srv/site itself, while /srv/site2 differs in its last
  // component and passes.
  const auto [root_end, out_it] = std::mismatch(root.begin(), root.end(), out_real.begin(), out_real.end());
  if (root_end == root.end()) {
    err << "pelmor-sample-server: the output folder " << out.string() << " must not be inside the site folder "
        << root.string() << "\n";
    return 1;
  }
  const fs::path conf = out / "nginx-site.conf";
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out, ec)) {
      err << "pelmor-sample-server: " << out.string() << " exists and is not a folder\n";
      return 1;
    }
    // The configuration file doubles as the mark of an earlier export. Without it a folder with
    // content is refused, so unrelated files are not mixed with the export or deleted.
    const bool earlier_export = fs::exists(conf, ec);
    if (!earlier_export && !fs::is_empty(out, ec)) {
      err << "pelmor-sample-server: " << out.string()
          << " is not empty and holds no earlier export (no nginx-site.conf); give an empty or new folder\n";
      return 1;
    }
    // Clearing www keeps pages of files and revisions that have left the site from being served
    // on.
    if (earlier_export) fs::remove_all(www, ec);
  }
  // nginx expands "$" even inside a quoted string, so the path cannot be written in a form that
  // would work.
  const std::string root_text = www.string();
  if (root_text.find('$') != std::string::npos || root_text.find('\n') != std::string::npos) {
    err << "pelmor-sample-server: the output path must not contain '$' or a line break (nginx would misread it)\n";
    return 1;
  }
  fs::create_directories(www, ec);
  if (ec) {
    err << "pelmor-sample-server: cannot create " << www.string() << ": " << ec.message() << "\n";
    return 1;
  }
  if (!ExportDirectory(site, "", www, err)) return 1;
  if (!WriteFile(www / ".404.html", NotFoundBody(), err)) return 1;
  // This is the body for the script name without its final slash.
  if (!WriteFile(www / ".moved.html", MovedBody(DirectoryTarget("")), err)) return 1;
  if (!WriteFile(conf, NginxServerBlock(root_text, options.listen), err)) return 1;
  return 0;
}

}  // namespace pelmor_sample
