// age keys for tests: X25519 key pairs made from a seed, keys made by the peers' own tools
// (age-keygen, ssh-keygen), and texts parsed into recipients and identities.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "cipher/age/keys/bech32.h"
#include "cipher/age/keys/key_kind.h"
#include "cipher/age/keys/x25519.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora::testing {

struct KeyPair {
  std::string recipient;  // age1...
  std::string identity;   // AGE-SECRET-KEY-1...
};

// The X25519 pair whose secret is the bytes seed, seed + 1, ...
inline KeyPair x25519_key_pair(uint8_t seed) {
  std::array<uint8_t, 32> secret{};
  for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<uint8_t>(seed + i);
  std::string identity = age::bech32::encode("age-secret-key-", secret);
  for (char& c : identity) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {age::x25519_recipient_text(age::x25519_public_key(secret)), identity};
}

inline age::Recipients recipients_of(const std::vector<std::string>& texts) {
  age::Recipients recipients;
  for (const std::string& text : texts) {
    age::KeyParse<age::Recipient> parsed = age::parse_recipient(text);
    EXPECT_TRUE(parsed.key) << text << ": " << parsed.problem;
    if (parsed.key) recipients.push_back(std::move(parsed.key));
  }
  return recipients;
}

inline age::Identities identities_of(const std::vector<std::string>& texts) {
  age::Identities identities;
  for (const std::string& text : texts) {
    age::KeyParse<age::Identity> parsed = age::parse_identity(text);
    EXPECT_TRUE(parsed.key) << parsed.problem;
    if (parsed.key) identities.push_back(std::move(parsed.key));
  }
  return identities;
}

constexpr const char* kSshKeygen = "/usr/bin/ssh-keygen";
constexpr const char* kAgeKeygen = "/usr/bin/age-keygen";

// ssh-keygen -t TYPE [more] into dir/name (and name.pub), no passphrase unless given.
inline bool ssh_keygen(const TempDir& dir, const std::string& name,
                       const std::vector<std::string>& type_and_more,
                       const std::string& passphrase = "") {
  std::vector<std::string> args = {kSshKeygen, "-q",       "-N", passphrase,
                                   "-C",       "test@key", "-f", dir / name};
  args.insert(args.end(), type_and_more.begin(), type_and_more.end());
  return run_with_pipes(args, "").status.shell_status() == 0;
}

// age-keygen into dir/name; its recipient.
inline std::string age_keygen(const TempDir& dir, const std::string& name) {
  if (run_with_pipes({kAgeKeygen, "-o", dir / name}, "").status.shell_status() != 0) return "";
  const PipeResult pub = run_with_pipes({kAgeKeygen, "-y", dir / name}, "");
  std::string recipient = pub.out;
  while (!recipient.empty() && recipient.back() == '\n') recipient.pop_back();
  return recipient;
}

// The public key line of dir/name.pub, without its line end.
inline std::string public_line(const TempDir& dir, const std::string& name) {
  std::string line = read_file(dir / (name + ".pub")).value_or("");
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace quindora::testing
