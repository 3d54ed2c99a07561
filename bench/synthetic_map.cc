#include "bench/synthetic_map.h"

#include <array>
#include <cstdio>
#include <random>
#include <string_view>

namespace unitnames::bench {

namespace {

constexpr uint32_t kStringType = 3;
constexpr uint32_t kIntegerType = 0;
constexpr uint32_t kRealType = 1;
constexpr uint32_t kUnrealType = 2;
constexpr uint32_t kModificationsPerObject = 9;
constexpr std::string_view kReferencePrefix = "TRIGSTR_";

constexpr std::array<std::string_view, 16> kTitles = {
    "Captain", "Warden", "Archer", "Knight",  "Scout", "Shaman", "Sentinel", "Raider",
    "Keeper",  "Ranger", "Herald", "Warlock", "Brute", "Adept",  "Marshal",  "Hunter"};
constexpr std::array<std::string_view, 16> kPlaces = {
    "the Guard",   "the Marsh",  "Ashford",   "the North", "Greywater", "the Vale",
    "Stonehold",   "the Coast",  "Emberfall", "the Wilds", "Highcliff", "Duskmoor",
    "the Citadel", "Brightwood", "the Pass",  "Ironbridge"};
constexpr std::array<std::string_view, 16> kPersonalNames = {
    "Aldric", "Bren",  "Cael",  "Dara",  "Edrin", "Fen", "Galen", "Hesk",
    "Ilsa",   "Jorah", "Kestr", "Liora", "Maren", "Nyx", "Orrin", "Perrin"};
constexpr std::array<char, 4> kRaceLetters = {'h', 'o', 'e', 'u'};

// Appends map data the way it is stored: 32-bit little-endian words.
void appendWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

class Generator {
 public:
  Generator(uint64_t units, uint64_t seed, uint64_t stringTableBytes)
      : units_(units), stringTableBytes_(stringTableBytes), random_(seed) {}

  SyntheticMap run() {
    map_.stringTable = "\xEF\xBB\xBF";
    appendWord(map_.unitData, 2);  // the leading word of the older layout
    const uint64_t firstTable = units_ / 4;
    writeTable(0, firstTable, false);
    writeTable(firstTable, units_ - firstTable, true);
    writeMapTexts();
    return std::move(map_);
  }

 private:
  uint64_t pick(uint64_t choices) { return random_() % choices; }

  template <size_t N>
  std::string_view pick(const std::array<std::string_view, N>& words) {
    return words[pick(N)];
  }

  void writeTable(uint64_t firstIndex, uint64_t count, bool newUnits) {
    appendWord(map_.unitData, static_cast<uint32_t>(count));
    for (uint64_t i = 0; i < count; ++i) writeObject(firstIndex + i, newUnits);
  }

  // A standard unit's code: a race letter and three random letters.
  std::string baseCode() {
    std::string code(1, kRaceLetters[pick(kRaceLetters.size())]);
    for (int i = 0; i < 3; ++i) code.push_back(static_cast<char>('a' + pick(26)));
    return code;
  }

  // A new unit's code, numbered as map editors number them: a race letter and
  // three base-36 digits (repeating past 46,656 units, which does not matter
  // to the walk).
  static std::string newCode(uint64_t index) {
    static constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string code(1, kRaceLetters[index % kRaceLetters.size()]);
    uint64_t number = index / kRaceLetters.size();
    for (int i = 0; i < 3; ++i) {
      code.insert(code.begin() + 1, kDigits[number % 36]);
      number /= 36;
    }
    return code;
  }

  void writeObject(uint64_t index, bool newUnit) {
    // A changed standard unit pads its identity with zero bytes; a new unit
    // stores its own code, then the code of the unit it derives from.
    const std::string code = newUnit ? newCode(index) : baseCode();
    const std::string identity = newUnit ? code + baseCode() : code + std::string(4, '\0');
    map_.unitData.append(identity);
    appendWord(map_.unitData, kModificationsPerObject);

    const std::string name =
        std::string(pick(kTitles)) + " of " + std::string(pick(kPlaces)) + " " + code;
    const std::string properFirst =
        std::string(pick(kPersonalNames)) + "," + std::string(pick(kPersonalNames));
    const std::string properSecond =
        std::string(pick(kPersonalNames)) + "," + std::string(pick(kPersonalNames));

    // The name: most often a reference to a one-line text.
    if (pick(8) != 0) {
      const std::string text = fileString("Units: " + code + " (Name)", {name});
      writeNameField("unam", lastReference_, identity, text);
    } else {
      writeNameField("unam", name, identity, name);
    }
    writeFixedField("uhpm", kIntegerType, static_cast<uint32_t>(100 + pick(2000)));
    writeFixedField("usca", kRealType, 0x3F800000);  // 1.0
    writeStringField(
        "uico", "ReplaceableTextures\\CommandButtons\\BTN" + std::string(pick(kTitles)) + ".blp");
    // The proper names: most often a reference to a two-line text.
    if (pick(8) != 0) {
      const std::string text =
          fileString("Units: " + code + " (Proper Names)", {properFirst, properSecond});
      writeNameField("upro", lastReference_, identity, text);
    } else {
      writeNameField("upro", properFirst, identity, properFirst);
    }
    writeFixedField("umvs", kIntegerType, static_cast<uint32_t>(200 + pick(300)));
    // A tooltip, half the time a reference: other string fields are not
    // resolved, but their texts fill the string table as they do in maps.
    if (pick(2) == 0) {
      fileString("Units: " + code + " (Tooltip)", {"Train " + name});
      writeStringField("utip", lastReference_);
    } else {
      writeStringField("utip", "Train " + name);
    }
    writeFixedField("ubld", kIntegerType, static_cast<uint32_t>(10 + pick(60)));
    writeFixedField("ucol", kUnrealType, 0x3F000000);  // 0.5
  }

  // Texts of the map's own until the table holds about stringTableBytes_:
  // lines of a few sentences, as quests and hints have them.
  void writeMapTexts() {
    static constexpr std::array<std::string_view, 4> kKinds = {"Quests", "Hints", "Map", "Player"};
    while (map_.stringTable.size() < stringTableBytes_) {
      std::string line;
      for (uint64_t sentences = 1 + pick(3); sentences > 0; --sentences) {
        line.append("Bring the ").append(pick(kTitles)).append(" of ").append(pick(kPlaces));
        line.append(" to ").append(pick(kPersonalNames)).append(". ");
      }
      line.pop_back();
      fileString(std::string(pick(kKinds)) + ": text", {line});
    }
  }

  // Files `lines` in the string table under the next number, as a block with
  // CR LF line ends, leaving the reference in lastReference_. Returns the
  // text the table gives for it: each line keeps its CR, and the lines are
  // joined with CR LF.
  std::string fileString(const std::string& comment, std::initializer_list<std::string> lines) {
    const uint64_t number = ++stringNumber_;
    std::string& wts = map_.stringTable;
    wts.append("STRING ").append(std::to_string(number)).append("\r\n");
    wts.append("// ").append(comment).append("\r\n");
    wts.append("{\r\n");
    std::string text;
    for (const std::string& line : lines) {
      wts.append(line).append("\r\n");
      if (!text.empty()) text.append("\r\n");
      text.append(line).push_back('\r');
    }
    wts.append("}\r\n\r\n");

    char reference[32];
    std::snprintf(reference, sizeof reference, "TRIGSTR_%03llu",
                  static_cast<unsigned long long>(number));
    lastReference_ = reference;
    return text;
  }

  void writeFieldHead(std::string_view code, uint32_t type) {
    map_.unitData.append(code);
    appendWord(map_.unitData, type);
  }

  void writeFixedField(std::string_view code, uint32_t type, uint32_t value) {
    writeFieldHead(code, type);
    appendWord(map_.unitData, value);
    appendWord(map_.unitData, 0);
  }

  void writeStringField(std::string_view code, const std::string& value) {
    writeFieldHead(code, kStringType);
    map_.unitData.append(value).push_back('\0');
    appendWord(map_.unitData, 0);
  }

  // Writes a name field and its expected report line.
  void writeNameField(std::string_view code, const std::string& value, const std::string& identity,
                      const std::string& text) {
    writeStringField(code, value);
    const size_t start = map_.report.size();
    map_.report.push_back('"');
    map_.report.append(identity.substr(0, identity.find('\0')));
    map_.report.append("\": ").append(code).append("=").append(text).push_back('\n');
    map_.reportLineLengths.push_back(map_.report.size() - start);
    const bool referenced = value.rfind(kReferencePrefix, 0) == 0;
    map_.reportReferences.push_back(referenced ? std::stoll(value.substr(kReferencePrefix.size()))
                                               : -1);
  }

  uint64_t units_;
  uint64_t stringTableBytes_;
  std::mt19937_64 random_;
  uint64_t stringNumber_ = 0;
  std::string lastReference_;
  SyntheticMap map_;
};

}  // namespace

SyntheticMap makeSyntheticMap(uint64_t units, uint64_t seed, uint64_t stringTableBytes) {
  return Generator(units, seed, stringTableBytes).run();
}

}  // namespace unitnames::bench
