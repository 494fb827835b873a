// Our feature code and JCL of a PPD in the form of the libcups oracle
// program (cups_emit_reference), and reading that form back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace emit_dump {

// Section texts by name ("0".."5", "jcl", "jclend"); nullopt for no text.
using Texts = std::map<std::string, std::optional<std::string>>;
// By path; a path whose file was unreadable has no texts.
using Dump = std::map<std::string, std::optional<Texts>>;

using Options = std::vector<std::pair<std::string, std::string>>;

// A section's feature code cut into one piece per collected choice, with the
// choice's OrderDependency.
using Units = std::vector<std::pair<float, std::string>>;

struct OurTexts : Texts {
  // By section name; "jcl" holds the JCLSetup units within the header.
  // The first is what was sent; the others stand for the page size sent
  // through the other option of PageSize and PageRegion, or not at all.
  std::map<std::string, std::vector<Units>> units;
};

// Marks the defaults and the options, then emits every section, the JCL
// header (job 42, user alice, title /home/alice/report.ps) and trailer.
std::optional<OurTexts> Ours(const std::string& path, const Options& options);

// Whether `theirs` is `ours`, or one of its page-size variants, with the
// units of each run of equal order in some other arrangement (libcups sorts
// choices of equal order unstably).
bool SameUpToIntendedDifferences(const std::string& ours, const std::vector<Units>& variants,
                                 const std::string& theirs);
// Runs the oracle program over the paths.
Dump Reference(const std::vector<std::string>& paths, const Options& options);
// Parses the oracle's output.
Dump Parse(const std::string& output);

}  // namespace emit_dump
