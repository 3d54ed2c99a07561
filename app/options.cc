#include "app/options.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace unitnames {

namespace {

constexpr char kSeeHelp[] = " (see 'unitnames --help')";

CommandLine usageError(const std::string& subject, const std::string& why) {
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

std::optional<ReportFormat> formatNamed(std::string_view name) {
  if (name == "text") return ReportFormat::kText;
  if (name == "json") return ReportFormat::kJson;
  return std::nullopt;
}

// Walks the arguments one option at a time.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  CommandLine run() {
    if (arguments_.empty()) return actionOnly(CommandLine::Action::kNothing);
    while (next_ < arguments_.size()) {
      const std::string& argument = arguments_[next_++];
      if (argument == "--") break;
      if (argument.size() < 2 || argument[0] != '-') {
        --next_;  // the map
        break;
      }
      std::optional<CommandLine> ended =
          argument[1] == '-' ? longOption(argument) : shortOptions(argument);
      if (ended) return *ended;
    }
    if (next_ >= arguments_.size()) return usageError("MAP", "missing after the options");
    CommandLine line;
    line.action = CommandLine::Action::kExport;
    line.options = options_;
    line.options.mapPath = arguments_[next_];
    return line;
  }

 private:
  // One argument of short options, such as "-z", "-oFILE" or "-zo FILE".
  std::optional<CommandLine> shortOptions(const std::string& argument) {
    for (size_t i = 1; i < argument.size(); ++i) {
      const char option = argument[i];
      if (option == 'z') {
        options_.recordForm.recordEnd = '\0';
      } else if (option == 'o') {
        const std::string attached = argument.substr(i + 1);
        return takeOutput("-o", attached.empty() ? nextValue() : std::optional(attached));
      } else {
        return usageError(std::string("-") + option, "unknown option");
      }
    }
    return std::nullopt;
  }

  std::optional<CommandLine> longOption(const std::string& argument) {
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    std::optional<std::string> attached;
    if (equals != std::string::npos) attached = argument.substr(equals + 1);

    if (name == "--help" || name == "--version" || name == "--null" || name == "--no-sandbox") {
      if (attached) return usageError(argument, "this option takes no value");
      if (name == "--help") return actionOnly(CommandLine::Action::kHelp);
      if (name == "--version") return actionOnly(CommandLine::Action::kVersion);
      if (name == "--null") options_.recordForm.recordEnd = '\0';
      if (name == "--no-sandbox") options_.sandbox = false;
      return std::nullopt;
    }
    if (name == "--output") return takeOutput(name, attached ? attached : nextValue());
    if (name == "--format") {
      const std::optional<std::string> value = attached ? attached : nextValue();
      if (!value) return usageError(name, "missing value (text or json)");
      const std::optional<ReportFormat> format = formatNamed(*value);
      if (!format) return usageError(name + "=" + *value, "unknown format (text or json)");
      options_.recordForm.format = *format;
      return std::nullopt;
    }
    return usageError(name, "unknown option");
  }

  std::optional<CommandLine> takeOutput(const std::string& option,
                                        const std::optional<std::string>& value) {
    if (!value) return usageError(option, "missing file name");
    if (value->empty()) return usageError(option, "empty file name");
    options_.reportPath = *value;
    return std::nullopt;
  }

  // The argument after an option that takes a value, consumed.
  std::optional<std::string> nextValue() {
    if (next_ >= arguments_.size()) return std::nullopt;
    return arguments_[next_++];
  }

  const std::vector<std::string>& arguments_;
  size_t next_ = 0;
  Options options_;
};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).run();
}

std::string usageText() {
  return "Usage: unitnames [OPTION]... MAP\n"
         "Writes the unit names of the game map MAP (an MPQ archive, or a map saved as a\n"
         "folder) to out.txt in the current directory: one record for every string value\n"
         "of a unit's name fields unam and upro, trigger-string references resolved.\n"
         "\n"
         "Options, all before MAP (\"--\" ends them; whatever follows MAP is ignored):\n"
         "  -o, --output=FILE  write the report to FILE instead of out.txt;\n"
         "                     \"-\" writes it to standard output\n"
         "  -z, --null         end each record with a zero byte instead of a line feed\n"
         "      --format=FORM  text (the default): \"<identity>\": <field>=<text>\n"
         "                     json: one JSON object per record,\n"
         "                     {\"id\":\"...\",\"field\":\"...\",\"text\":\"...\"}; a text\n"
         "                     from a trigger-string reference adds its number,\n"
         "                     \"trigstr\":N, and \"missing\":true when the table\n"
         "                     has nothing under N\n"
         "      --no-sandbox   read the map without the sandbox (see the manual page)\n"
         "      --help         show this text and exit\n"
         "      --version      show the version and what the sandbox does here, and exit\n"
         "\n"
         "Exit status:\n"
         "  0   the report is complete (or the command line was empty)\n"
         "  1   the map cannot be read (the report is neither created nor changed),\n"
         "      or the report cannot be written\n"
         "  2   the unit data ends early; the report holds every record before it\n"
         "  64  the command line is wrong, or the report would replace the map\n"
         "\n"
         "The manual page (man unitnames) has the details and examples.\n";
}

}  // namespace unitnames
