// The keys of a pass read from where the user names them: -r texts, -R recipients files and
// -i identity files on the command line, and the dialog's fields. A sealed identity file (an
// age file with a passphrase) is opened in memory first, its passphrase asked for; its
// identities go into secret memory and nothing of it is written anywhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "control/key_arguments.h"
#include "control/request.h"

namespace quindora {

struct KeyLoading {
  std::string failure;                // empty: loaded; else the line for the user
  std::string reason;                 // the same for the dialog's panel: at most 39 cells
  bool passphrase_failed = false;     // a sealed identity file's passphrase: wrong, or unread
  std::vector<std::string> warnings;  // lines of a recipients file skipped
  bool ok() const { return failure.empty(); }
};

// Asks the passphrase of the sealed identity file `name` into `holder`'s passphrase; false
// with `failure` set when it could not be read.
using KeyFilePassphrase =
    std::function<bool(const std::string& name, Request& holder, std::string& failure)>;

// The command line's keys into `request`, in the order given.
KeyLoading load_key_arguments(const KeyArguments& keys, Request& request,
                              const KeyFilePassphrase& ask);

// One recipient text (-r), or a recipients file's name (-R), added to `request`.
KeyLoading add_recipient_text(std::string_view text, Request& request);
KeyLoading add_recipients_file(const std::string& name, Request& request);
// An identity file's identities added to `request`.
KeyLoading add_identity_file(const std::string& name, Request& request,
                             const KeyFilePassphrase& ask);

// The dialog's field: an age1... or ssh-... recipient, else the name of a recipients file.
KeyLoading add_recipient_field(std::string_view text, Request& request);

}  // namespace quindora
