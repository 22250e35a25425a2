// Where the screen goes when standard output is where a pass writes its data.
#pragma once

#include <string>

namespace quindora {

// Standard output, unless `destination` names standard output's own file or pipe (not a
// terminal): then standard error, unless that is the same file or pipe as well, and -1,
// the screen goes nowhere. So no screen text ever lands inside the data.
int screen_descriptor_for(const std::string& destination);

}  // namespace quindora
