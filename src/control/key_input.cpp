/*
 * Turns the recipients and identities a user names into parsed keys held by a Request. Each loader
 * hands its text or file to the age parsers and appends keys only when the whole item parsed;
 * otherwise it returns a failure line and a shorter reason. A sealed identity file takes a detour:
 * its passphrase is asked for and it is decrypted into a Secret before parsing. Keys added earlier
 * stay in the request when a later option fails, so a failed load can leave it partly filled.
 */
#include "control/key_input.h"

#include <string.h>  // strerror

#include <cerrno>
#include <cstring>

#include "cipher/age/age_stream.h"
#include "cipher/age/keys/hybrid.h"
#include "cipher/age/keys/key_files.h"
#include "cipher/age/keys/key_header.h"
#include "cipher/format_start.h"
#include "cipher/pass_source.h"
#include "cipher/sink.h"
#include "system/files.h"
#include "system/reading.h"
#include "system/secret.h"

namespace quindora {

namespace {

// No key file comes near these: an identity file is a few lines, an SSH key a few KiB.
constexpr size_t kLargestIdentityFile = 1024 * 1024;
constexpr size_t kLargestRecipientsFile = 4 * 1024 * 1024;

// A value as the line names it: a post-quantum recipient is some 1,960 characters, which
// its start and its end name well enough.
std::string named(std::string_view value) {
  constexpr size_t kLongest = 64;
  if (!value.starts_with(age::kHybridRecipientPrefix) || value.size() <= kLongest)
    return std::string(value);
  // A value of 1,960 characters is shown as its first 24, three dots and its last 8, which makes
  // 35; one of up to 64 is shown whole.
  return std::string(value.substr(0, 24)) + "..." + std::string(value.substr(value.size() - 8));
}

KeyLoading failed(std::string_view option, std::string_view value, std::string_view why,
                  std::string_view reason) {
  KeyLoading loading;
  loading.failure =
      "quindora: " + std::string(option) + " " + named(value) + ": " + std::string(why);
  loading.reason = reason;
  return loading;
}

// A key file's problem in the panel's few cells.
std::string_view problem_reason(const std::string& problem, std::string_view otherwise) {
  // Problems are told apart by their wording, so a parser message that no longer holds these words
  // falls through to `otherwise`.
  if (problem.find("protected by a passphrase") != std::string::npos)
    return "The key is protected by a passphrase";
  if (problem.find(age::kPostQuantumMissing) != std::string::npos)
    return "Post-quantum keys: not in this build";
  return otherwise;
}

std::string problem_line(const age::KeyFileReading& reading) {
  return reading.line == 0 ? reading.problem
                           : "line " + std::to_string(reading.line) + ": " + reading.problem;
}

// The whole file into `into` (its capacity is the most taken); errno set when false, EFBIG
// for a file larger than that.
bool read_whole_file(const std::string& name, Secret& into) {
  const SourceFile file(name);
  if (const Result<void> opened = file.opened(); !opened) {
    errno = opened.error().error;
    return false;
  }
  const Result<size_t> got = read_full(file.fd(), into.data(), into.capacity());
  if (!got) {
    errno = got.error().error;
    return false;
  }
  into.resize(*got);
  uint8_t more = 0;
  // A full buffer may hold the whole file or only its beginning, so one more byte is asked for: a
  // file of exactly the capacity yields 0 bytes and passes, one that is a byte longer ends in
  // EFBIG.
  if (into.full()) {
    const Result<size_t> beyond = read_full(file.fd(), &more, 1);
    if (!beyond || *beyond != 0) {
      errno = beyond ? EFBIG : beyond.error().error;
      return false;
    }
  }
  return true;
}

// Writes into secret memory, up to its capacity.
class SecretSink : public Sink {
 public:
  explicit SecretSink(Secret& into) : into_(into) {}
  Result<void> write(const uint8_t* data, size_t size) override {
    // The room left is found by subtraction because adding the two sizes could wrap around. A
    // chunk that does not fit is refused whole, and what was written before it stays.
    if (size > into_.capacity() - into_.size()) return Failure{PassOutcome::kWriteFailed, EFBIG};
    std::memcpy(into_.data() + into_.size(), data, size);
    into_.resize(into_.size() + size);
    return {};
  }

 private:
  Secret& into_;
};

std::string_view sealed_failure(PassOutcome outcome) {
  switch (outcome) {
    case PassOutcome::kWrongSequence:
      return "the passphrase is wrong, or the file was changed";
    case PassOutcome::kNotForSequence:
      return "sealed to a key, not to a passphrase: give the identity file itself";
    case PassOutcome::kCostRefused:
      return "its passphrase's key would cost too much to compute";
    case PassOutcome::kOpenSealedFailed:
      return "no memory to open it";
    default:
      return "a sealed identity file that is damaged";
  }
}

// The identity file sealed with a passphrase, opened into `plain`.
KeyLoading open_sealed_identity_file(const std::string& name, const Secret& sealed, Secret& plain,
                                     const KeyFilePassphrase& ask) {
  // A Request of its own holds this passphrase, which keeps it apart from the passphrase of the
  // request being filled.
  Request holder;
  std::string why;
  KeyLoading loading;
  if (!ask(name, holder, why)) {
    loading = failed("-i", name, why, "No passphrase for the identity file");
    loading.passphrase_failed = true;
    return loading;
  }
  size_t at = 0;
  PassSource source([&sealed, &at](uint8_t* data, size_t size, const std::atomic<bool>*) {
    // Hands over the next part of the sealed bytes and moves `at` past it. With 100 bytes and
    // calls for 64, the calls return 64, 36 and then 0.
    const size_t take = std::min(size, sealed.size() - at);
    std::memcpy(data, sealed.data() + at, take);
    at += take;
    return Result<size_t>(take);
  });
  SecretSink out(plain);
  age::Options options;
  options.threads = 1;
  // Clipped to the file's size, so that a short file does not give a span past its end. The start
  // only decides between armored and binary reading.
  const std::span<const uint8_t> start(sealed.data(), std::min(sealed.size(), kFileStartSize));
  const StreamResult result = age::open_stream(
      source, file_start(start) == FileStart::kAgeArmored, out,
      {reinterpret_cast<const uint8_t*>(holder.passphrase.data()), holder.passphrase.size()},
      options);
  // Wiped before the outcome is looked at, so that success and failure both drop the passphrase.
  wipe_sequence(holder);
  if (result.outcome != PassOutcome::kDone) {
    loading = failed("-i", name, sealed_failure(result.outcome),
                     result.outcome == PassOutcome::kWrongSequence
                         ? "Wrong passphrase of the identity file"
                         : "The identity file does not open");
    // Only a wrong passphrase sets this, not damage or a refused cost, so a caller can tell when
    // another passphrase might help.
    loading.passphrase_failed = result.outcome == PassOutcome::kWrongSequence;
  }
  return loading;
}

// Recipients of a post-quantum kind beside classical ones: no file is sealed to them.
KeyLoading refused_mix(const KeyLoading& so_far) {
  KeyLoading mixed;
  mixed.failure =
      "quindora: post-quantum recipients cannot be mixed with classical ones: the file would "
      "lose its post-quantum protection";
  mixed.reason = "Post-quantum beside classical keys";
  mixed.warnings = so_far.warnings;
  return mixed;
}

}  // namespace

KeyLoading add_recipient_text(std::string_view text, Request& request) {
  // A private key given by mistake is not repeated on standard error.
  if (text.starts_with("AGE-"))
    return failed("-r", "AGE-...",
                  "an identity (a private key), not a recipient: keep it in a file",
                  "An identity, not a recipient");
  age::KeyParse<age::Recipient> parsed = age::parse_recipient(text);
  if (!parsed.key)
    return failed("-r", text, parsed.problem,
                  problem_reason(parsed.problem, "Not a recipient this program knows"));
  request.recipients.push_back(std::move(parsed.key));
  return {};
}

KeyLoading add_recipients_file(const std::string& name, Request& request) {
  Secret text(kLargestRecipientsFile);
  if (!read_whole_file(name, text)) return failed("-R", name, strerror(errno), strerror(errno));
  age::RecipientsReading reading = age::read_recipients_file(text.view());
  if (!reading.problem.empty())
    return failed("-R", name, problem_line(reading),
                  reading.line == 0 ? std::string("No recipient in the recipients file")
                  : reading.problem == age::kPostQuantumMissing
                      ? std::string(problem_reason(reading.problem, {}))
                      : "Line " + std::to_string(reading.line) + " of the recipients file is bad");
  KeyLoading loading;
  for (const std::string& warning : reading.warnings)
    loading.warnings.push_back("quindora: -R " + name + ": " + warning);
  for (auto& recipient : reading.recipients) request.recipients.push_back(std::move(recipient));
  return loading;
}

KeyLoading add_identity_file(const std::string& name, Request& request,
                             const KeyFilePassphrase& ask) {
  Secret text(kLargestIdentityFile);
  if (!read_whole_file(name, text)) return failed("-i", name, strerror(errno), strerror(errno));
  Secret plain;
  if (age::identity_file_kind(text.view()) == age::IdentityFileKind::kSealed) {
    plain = Secret(kLargestIdentityFile);
    KeyLoading opened = open_sealed_identity_file(name, text, plain, ask);
    if (!opened.ok()) return opened;
    if (age::identity_file_kind(plain.view()) == age::IdentityFileKind::kSealed)
      return failed("-i", name, "an identity file sealed twice",
                    "Not an identity file this program reads");
  }
  // A capacity above 0 marks a file that was sealed and has been opened: its decrypted text is
  // parsed, otherwise the file's own bytes. Testing the capacity and not the size keeps an empty
  // decrypted text from falling back to the sealed bytes.
  age::IdentitiesReading reading =
      age::read_identity_file(plain.capacity() > 0 ? plain.view() : text.view());
  if (!reading.problem.empty())
    return failed("-i", name, problem_line(reading),
                  problem_reason(reading.problem, "Not an identity file this program reads"));
  for (auto& identity : reading.identities) request.identities.push_back(std::move(identity));
  return {};
}

KeyLoading load_key_arguments(const KeyArguments& keys, Request& request,
                              const KeyFilePassphrase& ask) {
  KeyLoading all;
  for (const KeyOption& option : keys.options) {
    // Any letter other than r and R is taken as an identity file; the command line's parser
    // produces only r, R and i.
    KeyLoading one = option.letter == 'r'   ? add_recipient_text(option.value, request)
                     : option.letter == 'R' ? add_recipients_file(option.value, request)
                                            : add_identity_file(option.value, request, ask);
    // Warnings are gathered before the failure check, and a failing result is given the whole
    // list, so lines skipped in earlier recipients files are still reported.
    all.warnings.insert(all.warnings.end(), one.warnings.begin(), one.warnings.end());
    if (!one.ok()) {
      one.warnings = all.warnings;
      return one;
    }
  }
  // Checked after the last option because a mix can arise between options, such as a classical key
  // from -r and post-quantum ones from -R. On refusal the recipients already added stay in the
  // request.
  if (!age::labels_agree(request.recipients)) return refused_mix(all);
  request.armored = keys.armored;
  return all;
}

KeyLoading add_recipient_field(std::string_view text, Request& request) {
  // The prefix alone decides: a recipients file called "ssh-keys" would be parsed as a key, while
  // "./ssh-keys" is opened as a file. "AGE-" is sent to the text branch too, where a private key
  // is refused without being repeated.
  if (text.starts_with("age1") || text.starts_with("ssh-") || text.starts_with("AGE-"))
    return add_recipient_text(text, request);
  KeyLoading loading = add_recipients_file(std::string(text), request);
  if (loading.ok() && !age::labels_agree(request.recipients)) {
    // This also drops recipients that were in the request before this call.
    request.recipients.clear();  // none of them is sealed to
    return refused_mix(loading);
  }
  return loading;
}

}  // namespace quindora
