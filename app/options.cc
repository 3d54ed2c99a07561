/*
 * Turns a program's argument list into a CommandLine that names one action and carries what that
 * action needs, and builds the help text. A Parser walks the arguments once, storing options in
 * its fields and collecting operands aside; help, version or a faulty option ends the walk at once
 * with its own result. Checks that need the whole line, such as options that exclude each other,
 * wait until the walk is over, because options may follow the maps. Nothing is printed and no file
 * is opened here: errors come back as a subject and a reason.
 */
#include "app/options.h"

#include <cctype>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace unitnames {

namespace {

// Starts with a space because usageError() appends it directly to the reason.
constexpr char kSeeHelp[] = " (see 'unitnames --help')";

// `subject` is the argument as given, or "MAP".
CommandLine usageError(const std::string& subject, const std::string& why) {
  // Starts from a fresh CommandLine, so options read before the error are not carried in the
  // result.
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.errorSubject = subject;
  line.error = why + kSeeHelp;
  return line;
}

CommandLine actionOnly(CommandLine::Action action) {
  CommandLine line;
  line.action = action;
  return line;
}

// The match is exact and case-sensitive: "json" gives kJson, while "JSON" gives nullopt, which
// longOption() turns into a usage error.
std::optional<ReportFormat> formatNamed(std::string_view name) {
  if (name == "text") return ReportFormat::kText;
  if (name == "json") return ReportFormat::kJson;
  return std::nullopt;
}

constexpr char kSlashHelp[] = "/?";

// More maps at once than any machine has processors for.
constexpr unsigned kMostJobs = 4096;

// Walks the arguments one at a time, left to right. Options may come before
// and after the map, as GNU programs take them, until "--"; every other
// argument is an operand, and the first operand is the map. The walk is the
// same on every system and under any environment: no abbreviations, no
// POSIXLY_CORRECT, no messages of a library's own.
class Parser {
 public:
  // Keeps a reference to the arguments, so the vector must outlive the parser; the conventions are
  // copied.
  Parser(const std::vector<std::string>& arguments, const Conventions& conventions)
      : arguments_(arguments), conventions_(conventions) {}

  CommandLine run() {
    // Only a wholly empty command line is kNothing. Options without a map, such as a lone "-z", go
    // through the loop and end in the "missing after the options" error.
    if (arguments_.empty()) return actionOnly(CommandLine::Action::kNothing);
    bool optionsEnded = false;
    std::vector<std::string> maps;
    while (next_ < arguments_.size()) {
      // next_ moves on before the argument is looked at, so that nextValue() finds the argument
      // after this one. The reference stays valid because the vector is never changed.
      const std::string& argument = arguments_[next_++];
      // Only the first "--" is dropped; a second one comes after optionsEnded is set and is taken
      // as a map named "--".
      if (!optionsEnded && argument == "--") {
        optionsEnded = true;
        continue;
      }
      if (optionsEnded || !isOption(argument)) {
        maps.push_back(argument);
        continue;
      }
      // An empty result means that the option was stored and the walk goes on; a CommandLine ends
      // it. "/?" is tested first, since shortOptions() would skip its slash and refuse "?" as
      // unknown. Reading argument[1] relies on isOption(), which lets through no argument shorter
      // than two bytes.
      std::optional<CommandLine> ended = argument == kSlashHelp
                                             ? actionOnly(CommandLine::Action::kHelp)
                                         : argument[1] == '-' ? longOption(argument)
                                                              : shortOptions(argument);
      // Returning here skips the checks below, so "--help" works without a map, and "--help
      // --bogus" shows the help while "--bogus --help" is an error.
      if (ended) return *ended;
    }
    // An empty path stands for "option not given", here and for --each and --apply below. That
    // holds because longOption() refuses empty values for all three.
    const bool listed = !manyMaps_.mapListPath.empty();
    if (listed && !maps.empty()) {
      return usageError(maps.front(), "a map operand cannot come with --files0-from");
    }
    if (!listed && maps.empty()) return usageError("MAP", "missing after the options");
    // One empty operand refuses the whole run, even among good ones; a script's unset variable in
    // quotes arrives this way.
    for (const std::string& map : maps) {
      if (map.empty()) return usageError("MAP", "empty file name");
    }
    const bool each = !manyMaps_.reportTemplate.empty();
    // Comes before the check of --each against --output: --apply requires -o, so a line with all
    // three is told that --each cannot come with --apply.
    if (!options_.translationsPath.empty()) return applyLine(maps, listed, each);
    if (each && outputGiven_) return usageError("--each", "cannot come with --output");
    CommandLine line;
    line.options = options_;
    // Only a single operand without --each is a plain export. "a.w3x" gives kExport, while
    // "--each={}.txt a.w3x" gives kExportMany with one path in mapPaths.
    if (maps.size() == 1 && !listed && !each) {
      line.action = CommandLine::Action::kExport;
      line.options.mapPath = maps.front();
      return line;
    }
    line.action = CommandLine::Action::kExportMany;
    line.manyMaps = manyMaps_;
    // Set after the copy of manyMaps_, which would otherwise overwrite it. With --files0-from the
    // list is empty here, and mapListPath names the source instead.
    line.manyMaps.mapPaths = std::move(maps);
    return line;
  }

 private:
  // A run of --apply: one map, and -o for the new map; what shapes a report
  // or a run of many has no place in it.
  CommandLine applyLine(const std::vector<std::string>& maps, bool listed, bool each) const {
    // The first match in this fixed order is named, whatever the order on the command line. Each
    // test compares with a default that the option cannot leave in place: takeJobs() refuses 0,
    // and -z changes the record end. Naming the text format does leave its default, hence
    // formatGiven_.
    const char* conflicting = listed                                  ? "--files0-from"
                              : each                                  ? "--each"
                              : manyMaps_.jobs != 0                   ? "--jobs"
                              : options_.recordForm.recordEnd != '\n' ? "--null"
                              : formatGiven_                          ? "--format"
                                                                      : nullptr;
    // This must precede the uses of `maps`: with --files0-from the vector is empty, and without it
    // run() has made sure of at least one map.
    if (conflicting != nullptr) return usageError(conflicting, "cannot come with --apply");
    if (maps.size() > 1) return usageError(maps[1], "--apply takes exactly one map");
    // Tests the flag and not reportPath, which holds "out.txt" when no -o was given; a new map
    // must not land there by default.
    if (!outputGiven_) return usageError("--apply", "needs -o NEW, where the new map goes");
    if (options_.reportPath == "-") {
      return usageError("-o -", "a new map goes to a file, not to standard output");
    }
    CommandLine line;
    line.action = CommandLine::Action::kApply;
    line.options = options_;
    line.options.mapPath = maps.front();
    return line;
  }

  // An option: "-" and at least one more byte, as GNU programs read it (a
  // lone "-" is an operand); and "/?" where it asks for the help.
  bool isOption(const std::string& argument) const {
    if (conventions_.slashQuestionMarkIsHelp && argument == kSlashHelp) return true;
    return argument.size() >= 2 && argument[0] == '-';
  }

  // One argument of short options, such as "-z", "-oFILE" or "-zo FILE".
  std::optional<CommandLine> shortOptions(const std::string& argument) {
    // Letters are read in turn until one takes a value. For "-zo FILE", z sets the record end,
    // then o finds nothing attached and consumes FILE. In "-oz" the z is the file name, not an
    // option.
    for (size_t i = 1; i < argument.size(); ++i) {
      const char option = argument[i];
      if (option == 'z') {
        options_.recordForm.recordEnd = '\0';
      } else if (option == 'h') {
        return actionOnly(CommandLine::Action::kHelp);
      } else if (option == 'o' || option == 'j') {
        const std::string attached = argument.substr(i + 1);
        const std::optional<std::string> value =
            attached.empty() ? nextValue() : std::optional(attached);
        // Returns even on success, as the rest of this argument was the value and must not be read
        // as more letters.
        return option == 'o' ? takeOutput("-o", value) : takeJobs("-j", value);
      } else {
        return usageError(std::string("-") + option, "unknown option");
      }
    }
    return std::nullopt;
  }

  std::optional<CommandLine> longOption(const std::string& argument) {
    // Splits at the first "=", so "--output=a=b" gives the name "--output" and the value "a=b".
    // Without "=", find() returns npos and substr() takes the whole argument.
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    std::optional<std::string> attached;
    // "--output=" yields an empty but present value, which is refused as an empty file name; a
    // plain "--output" leaves `attached` unset and takes the next argument.
    if (equals != std::string::npos) attached = argument.substr(equals + 1);

    if (name == "--help" || name == "--version" || name == "--null" || name == "--no-sandbox") {
      if (attached) return usageError(argument, "this option takes no value");
      if (name == "--help") return actionOnly(CommandLine::Action::kHelp);
      if (name == "--version") return actionOnly(CommandLine::Action::kVersion);
      if (name == "--null") options_.recordForm.recordEnd = '\0';
      if (name == "--no-sandbox") options_.sandbox = false;
      return std::nullopt;
    }
    // nextValue() consumes an argument, so it is called only when no value is attached; otherwise
    // a map after "--output=FILE" would be swallowed.
    if (name == "--output") return takeOutput(name, attached ? attached : nextValue());
    if (name == "--jobs") return takeJobs(name, attached ? attached : nextValue());
    if (name == "--files0-from" || name == "--each" || name == "--apply") {
      const std::optional<std::string> value = attached ? attached : nextValue();
      if (!value) return usageError(name, "missing file name");
      if (value->empty()) return usageError(name, "empty file name");
      (name == "--each"    ? manyMaps_.reportTemplate
       : name == "--apply" ? options_.translationsPath
                           : manyMaps_.mapListPath) = *value;
      return std::nullopt;
    }
    if (name == "--format") {
      const std::optional<std::string> value = attached ? attached : nextValue();
      if (!value) return usageError(name, "missing value (text or json)");
      const std::optional<ReportFormat> format = formatNamed(*value);
      if (!format) return usageError(name + "=" + *value, "unknown format (text or json)");
      options_.recordForm.format = *format;
      formatGiven_ = true;
      return std::nullopt;
    }
    return usageError(name, "unknown option");
  }

  std::optional<CommandLine> takeOutput(const std::string& option,
                                        const std::optional<std::string>& value) {
    if (!value) return usageError(option, "missing file name");
    if (value->empty()) return usageError(option, "empty file name");
    options_.reportPath = *value;
    outputGiven_ = true;
    return std::nullopt;
  }

  // A number of jobs: decimal digits alone, from 1 to kMostJobs.
  std::optional<CommandLine> takeJobs(const std::string& option,
                                      const std::optional<std::string>& value) {
    if (!value) return usageError(option, "missing number of jobs");
    unsigned jobs = 0;
    const char* end = value->data() + value->size();
    const std::from_chars_result read = std::from_chars(value->data(), end, jobs);
    // The empty test comes first because front() needs a character. from_chars() stops at the
    // first byte that does not fit, so "12x" leaves read.ptr short of `end`, and a number too
    // large for unsigned sets read.ec. "0" and "4097" parse but fall outside the range, while
    // "007" is accepted as 7.
    if (value->empty() || read.ec != std::errc() || read.ptr != end || jobs == 0 ||
        jobs > kMostJobs || !std::isdigit(static_cast<unsigned char>(value->front()))) {
      return usageError(option + " " + *value,
                        "not a number of jobs (1 to " + std::to_string(kMostJobs) + ")");
    }
    manyMaps_.jobs = jobs;
    return std::nullopt;
  }

  // The argument after an option that takes a value, consumed.
  std::optional<std::string> nextValue() {
    // The next argument is taken whatever it looks like: "-o --help" names a file "--help", and a
    // "--" taken here does not end the options.
    if (next_ >= arguments_.size()) return std::nullopt;
    return arguments_[next_++];
  }

  const std::vector<std::string>& arguments_;
  const Conventions conventions_;
  // Index of the first unread argument, shared by run() and nextValue(), so a value consumed by an
  // option is never seen as an operand.
  size_t next_ = 0;
  // Starts with the defaults of Options; each option overwrites its field, which is why the last
  // of repeated ones wins.
  Options options_;
  ManyMaps manyMaps_;
  // Set by takeOutput() alone, since reportPath has a default and cannot show whether -o was
  // given, even when it names "out.txt".
  bool outputGiven_ = false;
  // --format given, even as the default: with --apply it is refused.
  bool formatGiven_ = false;
};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const Conventions& conventions) {
  return Parser(arguments, conventions).run();
}

std::string usageText(const Conventions& conventions) {
  // Both variants put the description in the same column as the other options.
  const std::string helpLine = conventions.slashQuestionMarkIsHelp
                                   ? "  -h, /?, --help     show this text and exit\n"
                                   : "  -h, --help         show this text and exit\n";
  // The defaults, option names and exclusions told here are written by hand, so a change in Parser
  // or in the defaults of Options needs the same change in this text. The final line feed comes
  // from conventions.details, so a replacement for it must end in one too.
  return "Usage: unitnames [OPTION]... MAP...\n"
         "  or:  unitnames [OPTION]... --files0-from=FILE\n"
         "  or:  unitnames --apply=TRANSLATIONS -o NEW MAP\n"
         "Writes the unit names of the game map MAP (an MPQ archive, or a map saved as a\n"
         "folder) to out.txt in the current directory: one record for every string value\n"
         "of a unit's name fields unam and upro, trigger-string references resolved.\n"
         "\n"
         "Options may come before or after MAP; \"--\" ends them.\n"
         "  -o, --output=FILE  write the report to FILE instead of out.txt;\n"
         "                     \"-\" writes it to standard output\n"
         "  -z, --null         end each record with a zero byte instead of a line feed\n"
         "      --format=FORM  text (the default): \"<identity>\": <field>=<text>\n"
         "                     json: one JSON object per record,\n"
         "                     {\"id\":\"...\",\"field\":\"...\",\"text\":\"...\"}; a text\n"
         "                     from a trigger-string reference adds its number,\n"
         "                     \"trigstr\":N, and \"missing\":true when the table\n"
         "                     has nothing under N\n"
         "      --files0-from=FILE  read the maps' paths from FILE (\"-\": standard\n"
         "                     input), each ended by a zero byte, as they arrive\n"
         "      --each=TEMPLATE  a report per map, at TEMPLATE with each {} the map's\n"
         "                     path (trailing slashes removed); not with -o\n"
         "  -j, --jobs=N       read at most N maps at once (default: the CPUs)\n"
         "      --apply=TRANSLATIONS  make a new map, NEW (-o), of MAP with the\n"
         "                     translations of TRANSLATIONS (\"-\": standard input):\n"
         "                     the records of --format=json, each new text given as\n"
         "                     \"translation\":\"...\"; checked, then put at NEW\n"
         "      --no-sandbox   read the map without the sandbox (see the manual page)\n" +
         helpLine +
         "      --version      show the version and what the sandbox does here, and exit\n"
         "\n"
         "Many maps: each MAP, or each path of the list, is exported in the order given.\n"
         "In the one report each record starts with its map (\"MAP: \" in the text form,\n"
         "\"map\":\"MAP\" first in JSON), and in JSON an outcome object follows each map's\n"
         "records: {\"map\":\"MAP\",\"status\":N,\"records\":K}, with \"message\" when N\n"
         "is not 0. Or a report per map, beside it (MAP.names.txt):\n"
         "  find maps -name '*.w3x' -print0 | unitnames --files0-from=- --each={}.names.txt\n"
         "  find maps -name '*.w3x' -print0 |\n"
         "    unitnames --files0-from=- --format=json -o maps.jsonl\n"
         "\n"
         "Translations: export with --format=json, give each record to change a\n"
         "\"translation\" member, and make a new map of them; the map stays as it is:\n"
         "  unitnames --apply=names.jsonl -o Map.fr.w3x Map.w3x\n"
         "\n"
         "Exit status (many maps: 1 if any map failed, else 2 if any ended early):\n"
         "  0   the report is complete (or the command line was empty)\n"
         "  1   the map cannot be read (the report is neither created nor changed),\n"
         "      or the report cannot be written\n"
         "  2   the unit data ends early; the report holds every record before it\n"
         "  64  the command line is wrong, or the report would replace the map\n"
         "With --apply: 0 the new map is made and checked; 1 it is not (NEW is left as\n"
         "it was); 64 the command line is wrong, or NEW would replace the map.\n"
         "\n" +
         std::string(conventions.details);
}

}  // namespace unitnames
