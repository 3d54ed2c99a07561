#ifndef UNITNAMES_APP_OPTIONS_H_
#define UNITNAMES_APP_OPTIONS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/unit_names.h"

namespace unitnames {

// What a run is asked to do, as the command line says it.
struct Options {
  // The map of a run of one map.
  std::string mapPath;
  // Where the report goes: a file, or standard output for "-".
  std::string reportPath = "out.txt";
  // The records' format and the byte that ends each (-z: a zero byte).
  RecordForm recordForm;
  // Whether the map is read in the sandbox. --no-sandbox clears it; the map
  // is still read in a worker process where there is one.
  bool sandbox = true;
  // --apply: the translations to put into a new map at `reportPath` (-o),
  // made from the map; "-" is standard input.
  std::string translationsPath;
};

// What a run of many maps is asked to do beyond each map's export.
struct ManyMaps {
  // The maps given as operands, in their order; empty with `mapListPath`.
  std::vector<std::string> mapPaths;
  // --files0-from: the file ("-": standard input) that lists the maps,
  // each path ended by a zero byte; empty when the maps are operands.
  std::string mapListPath;
  // --each: a report per map, at this path with every "{}" the map's path;
  // empty: every map's records in the one report of Options::reportPath.
  std::string reportTemplate;
  // -j: at most this many maps read at once; 0: as many as the CPUs.
  unsigned jobs = 0;
};

// The command line as read: what to do, and with what.
struct CommandLine {
  enum class Action {
    kNothing,     // an empty command line
    kExport,      // export `options.mapPath`
    kExportMany,  // export the maps of `manyMaps`, each as `options` says
    kApply,       // make a new map of `options.mapPath` with its translations
    kHelp,        // print the usage text
    kVersion,     // print the version
    kUsageError,  // `error` says what is wrong
  };
  Action action = Action::kNothing;
  Options options;
  ManyMaps manyMaps;
  // For kUsageError: what is wrong, and why (ending in where to look).
  std::string errorSubject;
  std::string error;
};

// What the command line takes beyond the options of every system.
struct Conventions {
  // "/?" asks for the help too, as with Windows programs.
  bool slashQuestionMarkIsHelp = false;
  // The last lines of --help: where the details are. Windows has no man.
  std::string_view details = "The manual page (man unitnames) has the details and examples.\n";
};

// Reads the arguments after the program's name into what to do.
//
// Options may come before and after the maps, until "--". Every other
// argument is an operand, a map; a lone "-" is an operand too. One map
// operand is a run of one map (kExport), as is --each with one; more, or
// --files0-from, a run of many (kExportMany). --apply takes one map and -o,
// and none of the options that shape a report or a run of many (kApply). Long options match by
// their whole name only, and a repeated option takes its last value. The first option that ends the
// reading (--help, --version, a usage error) decides.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const Conventions& conventions = {});

// The text of --help, ending in a line feed.
std::string usageText(const Conventions& conventions = {});

}  // namespace unitnames

#endif  // UNITNAMES_APP_OPTIONS_H_
