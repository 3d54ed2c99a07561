#ifndef UNITNAMES_APP_PLATFORM_TERMINAL_H_
#define UNITNAMES_APP_PLATFORM_TERMINAL_H_

namespace unitnames {

// Whether stderr is a terminal (a console on Windows), where a line may be
// drawn again in place.
bool standardErrorIsTerminal();

// How many columns the terminal of stderr has; 0 when it does not say.
unsigned standardErrorColumns();

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_TERMINAL_H_
