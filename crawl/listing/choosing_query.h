// The query parameters that choose what a viewer shows (which repository, which branch or
// tag), as pure functions on bytes. Every other parameter only changes how a page shows it
// (its sort order, the view of a file, whether removed files are listed) and is dropped.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The parameter names one viewer family chooses by.
struct TChoosingNames {
  std::string_view FRoot;  // the repository of a script that serves several
  std::string_view FTag;   // the branch or tag
};
inline constexpr TChoosingNames KViewVcChoosing{"root", "pathrev"};
// FreeBSD-CVSweb, and ViewCVS before it was renamed.
inline constexpr TChoosingNames KCvswebChoosing{"cvsroot", "only_with_tag"};
// Before a page has named its viewer: the names of every family.
inline constexpr TChoosingNames KAnyViewerChoosing[] = {KViewVcChoosing, KCvswebChoosing};

// One parameter of a query as written: "name=value", or a bare "name" (no value), and the
// separator written before it ("&" or ";"; none for the first).
struct TQueryParameter {
  std::string_view FText;
  std::string_view FName;
  std::string_view FValue;
  char FSeparator = '\0';
};

// The parameters of a query (the text after "?"), split at "&" and at ";" (both separate
// in the viewers' links), empty pieces left out, in order. Never fails but for memory.
std::vector<TQueryParameter> QueryParametersOf(std::string_view query);

// True when the parameter names a file's revision, "rev=" or "revision=" with a value.
bool IsRevision(const TQueryParameter& parameter);
// True when the parameter is one of `names` with a value: an empty value chooses the
// default, as no parameter does.
bool IsChoosing(const TQueryParameter& parameter, std::span<const TChoosingNames> names);
// True when it names a branch or tag under one of `names`.
bool IsTagChoice(const TQueryParameter& parameter, std::span<const TChoosingNames> names);

// Appends the parameter to a query being rebuilt, after the separator the query wrote before
// it ("&" where it wrote none). Never fails but for memory.
void AppendParameter(std::string& query, const TQueryParameter& parameter);

// The choosing parameters of a query, as written, in order, each after the separator written
// before it; empty when it has none. Never fails but for memory.
std::string ChoosingQueryOf(std::string_view query, std::span<const TChoosingNames> names);

// A request target with its query reduced to its choosing parameters: "PATH?root=mod" for
// "PATH?sortby=date&root=mod", "PATH" alone when none is left. Never fails but for memory.
std::string ChoosingTargetOf(std::string_view target, std::span<const TChoosingNames> names);

// True when every choosing parameter of `linkQuery` is written, with the same value, in
// `pageQuery`: a link to another repository or branch is not this listing's. A link may
// leave out what the page chose (a viewer writes none for its default repository).
bool ChoosesAsThePage(std::string_view linkQuery, std::string_view pageQuery, std::span<const TChoosingNames> names);
