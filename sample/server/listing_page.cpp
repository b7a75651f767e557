/*
 * Builds the HTML bodies of the sample site by appending fixed fragments and entry data to one
 * string, in document order. A listing runs through the top block, the breadcrumbs, one row per
 * directory, one per file, the tag form and the footer; a log page writes its own head but shares
 * the breadcrumbs and footer. Visible text takes names as they are, while hrefs take them through
 * PercentEncode. The helpers keep no state, so the order of calls alone decides whether opened
 * tags get closed.
 */
#include "listing_page.h"

#include <algorithm>

#include "percent.h"

namespace pelmor_sample {

namespace {

// Indexed by row number modulo 2. RenderListing runs one counter through directories and then
// files, so with three directories (rows 0 to 2) the first file is row 3 and gets the second
// colour.
constexpr std::string_view kRowColors[2] = {"#ffffff", "#ccccee"};

// Writes the title twice, as the page title and as the heading. The table is closed here but body
// and html stay open, so a caller must finish with AppendFooter. help_page is a bare file name
// that completes the Help link's path.
void AppendTop(std::string& out, std::string_view title, std::string_view help_page) {
  out += "<!doctype html public \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
         "\"http://www.w3.org/TR/REC-html40/loose.dtd\">\n"
         "<html><head>\n"
         "<!-- a sample site served by pelmor-sample-server\n"
         "-->\n"
         "<title>";
  out += title;
  out += "</title>\n"
         "</head>\n"
         "<body text=\"#000000\" bgcolor=\"#ffffff\">\n"
         "<table width=\"100%\" border=0 cellspacing=0 cellpadding=0>\n"
         "<tr>\n"
         "<td rowspan=2><h1>";
  out += title;
  out += "</h1></td>\n"
         "<td align=right><img src=\"/icons/apache_pb.gif\" alt=\"(logo)\" border=0\n"
         "width=259 height=32></td>\n"
         "</tr>\n"
         "<tr>\n"
         "<td align=right><h3><b><a target=\"_blank\"\n"
         "href=\"/cgi-bin/viewcvs.cgi/*docroot*/";
  out += help_page;
  out += "\">Help</a></b></h3></td>\n"
         "</tr>\n"
         "</table>\n"
         "\n";
}

// "[Development] / mod / sub" with a link on every part but the last.
void AppendCrumbs(std::string& out, std::string_view rel, bool link_last) {
  out += "<a href=\"";
  out += kScriptPath;
  out += "#dirlist\">[Development]</a>";
  // An empty path is the repository root, which the link above already covers.
  if (rel.empty()) return;
  std::size_t start = 0;
  // For "mod/sub" the first pass finds the slash at 3 and links "mod"; the second starts at 4,
  // finds no slash and takes "sub" up to the end at 7. The break below ends the loop after that
  // last part.
  while (start <= rel.size()) {
    const std::size_t slash = rel.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? rel.size() : slash;
    const std::string_view seg = rel.substr(start, end - start);
    out += " / ";
    // Only the last part can end at rel.size(). A listing leaves it as plain text because it is
    // the current page; a log page sits below that directory and so links it too.
    if (end == rel.size() && !link_last) {
      out += seg;
    } else {
      out += "<a href=\"";
      // The target needs the whole prefix up to this part, not the part alone: the crumb "sub" of
      // "mod/sub/x" must lead to "mod/sub/".
      out += DirectoryTarget(rel.substr(0, end));
      out += "#dirlist\">";
      out += seg;
      out += "</a>";
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
}

// Closes the body and html elements that AppendTop or RenderLogPage opened, so it has to be the
// last append of a page.
void AppendFooter(std::string& out) {
  out += "<hr noshade>\n"
         "<table width=\"100%\" border=0 cellpadding=0 cellspacing=0><tr>\n"
         "<td align=left><address><a href=\"mailto:cvs-admin@insert.your.domain.here\">No CVS admin "
         "address has been configured</a></address></td>\n"
         "<td align=right>\n"
         "Served by<br>pelmor-sample-server\n"
         "</td></tr></table>\n"
         "</body></html>\n";
}

// with_columns must be the value used for the table header, or the row has a different number of
// cells than the header has columns.
void AppendDirRow(std::string& out, const Entry& entry, std::string_view color, bool with_columns) {
  out += "<tr bgcolor=\"";
  out += color;
  out += "\">\n\n\n\n<td><a name=\"";
  out += entry.name;
  out += "\" href=\"";
  // The href is relative and resolves against the listing's own address. This works because
  // DirectoryTarget ends every directory address with a slash.
  out += PercentEncode(entry.name);
  out += "/\">\n<img src=\"/icons/small/dir.gif\" alt=\"(dir)\" border=0 width=16 height=16>\n";
  out += entry.name;
  out += "/\n</a>\n\n";
  // CVS keeps the files removed from the trunk in a directory called Attic, hence the extra link
  // on that one name.
  if (entry.name == "Attic") out += "&nbsp; <a href=\"./?hideattic=0#dirlist\">[Don't hide]</a>\n\n";
  out += "</td>\n";
  if (with_columns) {
    // Four blank cells stand under Rev., Age, Author and Last log entry, which have no value for a
    // directory.
    out += "\n\n<td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td>\n\n\n\n\n";
  } else {
    out += "\n\n\n\n\n\n\n";
  }
  out += "</tr>\n\n";
}

void AppendFileRow(std::string& out, const Entry& entry, std::string_view color) {
  // Encoded once and used for two links: the plain one to the file and the one that adds the
  // revision.
  const std::string enc = PercentEncode(entry.name);
  out += "<tr bgcolor=\"";
  out += color;
  out += "\">\n\n\n\n\n<td><a name=\"";
  // This anchor is what the back link of RenderLogPage jumps to, so the two have to keep using the
  // same name.
  out += entry.name;
  out += "\"\n\nhref=\"";
  out += enc;
  out += "\">\n<img src=\"/icons/small/text.gif\" alt=\"(file)\" border=0\nwidth=16 height=16>\n";
  out += entry.name;
  out += "\n</a>\n\n</td>\n\n\n<td>&nbsp;\n<a href=\"";
  out += enc;
  out += "?rev=";
  out += entry.info.revision;
  out += "&content-type=text/vnd.viewcvs-markup\">\n<b>";
  out += entry.info.revision;
  out += "</b>\n</a>\n\n</td>\n\n<td>&nbsp;";
  out += kAgeText;
  out += "</td>\n\n<td>&nbsp;";
  out += entry.info.author;
  out += "</td>\n\n\n<td>&nbsp;";
  // An entry without a log message shows its revision instead, such as "revision 1.1".
  // RenderLogPage uses the same fallback.
  if (entry.info.log.empty()) {
    out += "revision ";
    out += entry.info.revision;
  } else {
    out += entry.info.log;
  }
  out += "\n</td>\n\n\n\n\n</tr>\n\n";
}

}  // namespace

std::string DirectoryTarget(std::string_view rel) {
  std::string out(kScriptPath);
  if (!rel.empty()) {
    // PercentEncode leaves "/" alone, so a whole path can go through it at once: "my mod/sub"
    // becomes "my%20mod/sub". The root adds nothing, since kScriptPath already ends with a slash.
    out += PercentEncode(rel);
    out += '/';
  }
  return out;
}

std::string RenderListing(const Directory& dir) {
  std::string out;
  // A size estimate to avoid repeated reallocation, not a limit: ten entries reserve 4096 + 9000 =
  // 13096 bytes, and the string still grows if rows are longer.
  out.reserve(4096 + 900 * (dir.dirs.size() + dir.files.size()));
  if (dir.is_root()) {
    AppendTop(out, "CVS Repository", "help_rootview.html");
    out += "<!-- you may insert repository access instructions here -->\n\n\n"
           "<p><a name=\"dirlist\"></a></p>\n\n";
  } else {
    AppendTop(out, dir.path, "help_dirview.html");
    out += "<p><a name=\"dirlist\"></a></p>\n\n<p>Current directory: <b>";
    AppendCrumbs(out, dir.path, false);
    out += "</b></p>\n\n\n";
  }
  out += "<p></p><hr noshade>\n\n"
         "<table width=\"100%\" border=0 cellspacing=1 cellpadding=2>\n"
         "<tr>\n\n\n"
         "<th align=left bgcolor=\"#88ff88\" colspan=1>File</th>\n";
  // One flag decides the extra header cells, the blank cells of directory rows and the tag form,
  // which keeps them consistent. A directory holding only subdirectories gets the File column
  // alone.
  const bool with_columns = !dir.files.empty();
  if (with_columns) {
    // Each pair is the sortby value for the link, then the heading shown. The order must match the
    // cells AppendFileRow writes.
    static constexpr std::string_view kColumns[4][2] = {
        {"rev", "Rev."}, {"date", "Age"}, {"author", "Author"}, {"log", "Last log entry"}};
    for (const auto& col : kColumns) {
      out += "\n\n\n<th align=left bgcolor=\"#cccccc\" colspan=1>\n<a href=\"./?sortby=";
      out += col[0];
      out += "#dirlist\">";
      out += col[1];
      out += "</a>\n</th>\n";
    }
  }
  out += "\n\n</tr>\n\n";
  std::size_t row = 0;
  for (const auto& d : dir.dirs) AppendDirRow(out, d, kRowColors[row++ % 2], with_columns);
  for (const auto& f : dir.files) AppendFileRow(out, f, kRowColors[row++ % 2]);
  out += "</table>\n";
  if (with_columns) {
    // Files made by `cvs import` sit on the vendor branch (1.1.1.1): ViewCVS
    // then offers the import's tags too.
    bool vendor = false;
    for (const auto& f : dir.files) {
      if (std::count(f.info.revision.begin(), f.info.revision.end(), '.') >= 3) vendor = true;
    }
    out += "\n\n\n\n<hr size=1 noshade>\n"
           "<form method=GET action=\"./\">\n\n"
           "Show only files with tag:\n"
           "<select name=only_with_tag onchange=\"submit()\">\n\n"
           "<option value=\"\">- ";
    out += vendor ? "Branches" : "Non-branch tags";
    out += " -</option>\n\n\n"
           "<option>MAIN</option>\n\n\n\n"
           "<option>HEAD</option>\n\n\n";
    if (vendor) {
      out += "\n<option value=\"\">- Non-branch tags -</option>\n\n\n"
             "<option>vendor</option>\n\n\n\n"
             "<option>start</option>\n\n\n";
    }
    out += "</select>\n"
           "<input type=submit value=\"Go\">\n"
           "</form>\n\n\n\n";
  } else {
    out += "\n\n\n\n\n\n";
  }
  AppendFooter(out);
  return out;
}

std::string RenderLogPage(std::string_view dir_rel, std::string_view name, const FileInfo& info) {
  std::string path(dir_rel);
  // A file in the root directory gets no leading slash: "" and "a.c" give "a.c", while "mod" and
  // "a.c" give "mod/a.c".
  if (!path.empty()) path += '/';
  path += name;
  const std::string enc = PercentEncode(name);
  std::string out;
  out += "<!doctype html public \"-//W3C//DTD HTML 4.0 Transitional//EN\"\n"
         "\"http://www.w3.org/TR/REC-html40/loose.dtd\">\n"
         "<html><head>\n"
         "<title>CVS log for ";
  out += path;
  out += "</title>\n</head>\n<body text=\"#000000\" bgcolor=\"#ffffff\">\n<h1>CVS log for ";
  out += path;
  out += "</h1>\n<a href=\"";
  out += DirectoryTarget(dir_rel);
  out += "#";
  // The fragment is percent-encoded although the anchor in the listing is raw; browsers decode a
  // fragment when they look for the matching anchor.
  out += enc;
  out += "\"><img src=\"/icons/small/back.gif\" alt=\"(back)\" border=0\nwidth=16 height=16></a>\n<b>Up to ";
  AppendCrumbs(out, dir_rel, true);
  out += "</b><p>\n\n<hr noshade>\n\nDefault branch: MAIN\n<br>\n\n<hr size=1 noshade>\n\nRevision\n<a href=\"";
  out += enc;
  out += "?rev=";
  out += info.revision;
  out += "&content-type=text/vnd.viewcvs-markup\"><b>";
  out += info.revision;
  out += "</b></a>\n, <i>";
  out += kAgeText;
  out += " ago</i> by <i>";
  out += info.author;
  out += "</i>\n<pre>\n";
  if (info.log.empty()) {
    out += "revision ";
    out += info.revision;
  } else {
    out += info.log;
  }
  out += "\n</pre>\n\n";
  AppendFooter(out);
  return out;
}

std::string NotFoundBody() {
  return "<html><head><title>404 Not Found</title></head>\n"
         "<body><h1>Not Found</h1>\n"
         "<p>This location is not part of the ViewCVS site.</p>\n"
         "</body></html>\n";
}

std::string BadRequestBody() {
  return "<html><head><title>400 Bad Request</title></head>\n"
         "<body><h1>Bad Request</h1>\n"
         "<p>Your browser sent a request that this server could not understand.</p>\n"
         "</body></html>\n";
}

std::string MovedBody(std::string_view location) {
  std::string out = "This document is located <a href=\"";
  // Moved passes the same string here and in the Location header, so a client that shows the body
  // is sent to the same place.
  out += location;
  out += "\">here</a>.\n";
  return out;
}

}  // namespace pelmor_sample
