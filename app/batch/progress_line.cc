/*
 * Draws and removes the progress line of a run of many maps: show() has progressText compose and
 * cut the text and sets it as the foot line, and clear() sets an empty one. drawn_ keeps clear(),
 * which the destructor calls too, from touching stderr when no line is up.
 */
#include "app/batch/progress_line.h"

#include "app/base/messages.h"
#include "app/platform/error_output.h"
#include "app/platform/terminal.h"

namespace unitnames {

std::string progressText(std::uint64_t number, std::optional<std::size_t> total,
                         const std::string& mapPath, unsigned columns) {
  std::string text("[");
  text.append(std::to_string(number));
  if (total) {
    text.push_back('/');
    text.append(std::to_string(*total));
  }
  text.append("] ");
  text.append(quotedForMessage(mapPath));
  if (columns == 0) return text;
  // The last column stays free: a terminal that wraps there would push the
  // line up.
  unsigned characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. For "[1] map" in 5
    // columns the fifth character starts at index 4, so "[1] " remains.
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && ++characters == columns) {
      text.resize(i);
      break;
    }
  }
  return text;
}

void ProgressLine::show(std::uint64_t number, std::optional<std::size_t> total,
                        const std::string& mapPath) {
  if (!shown_) return;
  setFootLine(progressText(number, total, mapPath, standardErrorColumns()));
  drawn_ = true;
}

void ProgressLine::clear() {
  if (!drawn_) return;
  setFootLine("");
  drawn_ = false;
}

}  // namespace unitnames
