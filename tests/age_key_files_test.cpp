// The texts that hold keys: recipients files and identity files by age's rules (comments,
// CRLF, blank lines, bad lines with their numbers), and SSH private keys as ssh-keygen
// writes them, each opening what was sealed to its public key, the protected ones refused
// with the way to an unprotected copy.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "cipher/age/keys/key_files.h"
#include "support/age_files.h"
#include "support/age_keys.h"

namespace quindora::testing {
namespace {

// Reads key texts with read_recipients_file and read_identity_file and checks the count of keys,
// the problem and the line number that come back. Identities are then tried by use: opens() seals
// a short text to a recipient and opens it again, so a key that parses but holds wrong bytes still
// fails. The last test works below the files, calling wrap and unwrap on single stanzas. SSH keys
// are made with ssh-keygen in a temporary folder, while the X25519 pairs are fixed.
const KeyPair kAlice = x25519_key_pair(1);
const KeyPair kBob = x25519_key_pair(60);

// Seals to `recipient` through the stream, and tells whether `identities` open it.
bool opens(const age::Identities& identities, const std::string& recipient) {
  // Options keeps a pointer to the recipients, so they need a name that lives until age_seal
  // returns.
  const age::Recipients recipients = recipients_of({recipient});
  age::Options seal = cheap_age_options();
  seal.recipients = &recipients;
  const AgeOutput sealed = age_seal("the text", "", seal);
  age::Options open = cheap_age_options();
  open.identities = &identities;
  const AgeOutput opened = age_open(sealed.output, "", open);
  return opened.result.outcome == PassOutcome::kDone && opened.output == "the text";
}

TEST(RecipientsFile, TakesRecipientsLineByLineAndNamesTheFirstBadLine) {
  const std::string ed25519 =
      "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHsKLqeplhpW+uObz5dvMgjz1OxfM/XXUB+VHtZ6isGN c";
  struct Case {
    const char* name;
    std::string text;
    size_t recipients;  // when read
    size_t bad_line;    // when refused: the line named (0: the whole file)
    size_t warnings = 0;
    const char* problem = "";  // words the refusal holds
  };
  const Case cases[] = {
      {"comments and blank lines",
       "# team\n\n" + kAlice.recipient + "\n# bob\n" + kBob.recipient + "\n", 2, 0},
      {"CRLF", kAlice.recipient + "\r\n" + kBob.recipient + "\r\n", 2, 0},
      {"no final line end", kAlice.recipient, 1, 0},
      {"an SSH line", ed25519 + "\n" + kAlice.recipient + "\n", 2, 0},
      {"an SSH type age does not seal to",
       "ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTY x\n" + kAlice.recipient + "\n", 1, 0,
       1},
      {"empty", "", 0, 0},
      {"only comments", "# nobody\n\n", 0, 0},
      {"a line of blanks", kAlice.recipient + "\n  \t\n", 0, 2},
      {"an identity", kAlice.recipient + "\n" + kBob.identity + "\n", 0, 2},
      {"an unknown line", kAlice.recipient + "\n" + kBob.recipient + "\nbob@example\n", 0, 3},
      {"a comment not in the first column", " # note\n" + kAlice.recipient + "\n", 0, 1},
      {"not UTF-8", kAlice.recipient + "\n\xff\xfe\n", 0, 2, 0, "not UTF-8"},
      {"a byte no UTF-8 character starts with", kAlice.recipient + "\n# ok\n\xf8\x88\x80x\n", 0, 3,
       0, "not UTF-8"},
      {"an overlong form", kAlice.recipient + "\n\xe0\x80\xaf\n", 0, 2, 0, "not UTF-8"},
      {"a surrogate", kAlice.recipient + "\n\xed\xa0\x80\n", 0, 2, 0, "not UTF-8"},
      {"a line over 8 KiB", std::string(9000, 'a') + "\n", 0, 1},
      {"a recipient in upper case", "AGE1" + kAlice.recipient.substr(4) + "\n", 0, 1},
      {"a broken checksum", kAlice.recipient.substr(0, 60) + "q\n", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const age::RecipientsReading reading = age::read_recipients_file(c.text);
    EXPECT_EQ(reading.recipients.size(), c.recipients);
    EXPECT_EQ(reading.problem.empty(), c.recipients > 0) << reading.problem;
    EXPECT_EQ(reading.line, c.bad_line);
    EXPECT_EQ(reading.warnings.size(), c.warnings);
    // Rows without words search for an empty string, which find reports at 0, so the check holds
    // for them whatever the problem is.
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  }
}

TEST(IdentityFile, TakesIdentityLinesAndNamesTheFirstBadLine) {
  const std::string keygen = "# created: 2027-01-03T10:00:00Z\n# public key: " + kAlice.recipient +
                             "\n" + kAlice.identity + "\n";
  struct Case {
    const char* name;
    std::string text;
    // Its size is also the number of identities expected, in file order; an empty list means the
    // file is refused.
    std::vector<std::string> opens;  // recipients the identities open, when read
    size_t bad_line;
  };
  // The lower-case row changes just the 16 characters of the prefix. The mixed-case row replaces
  // the character at index 20 and keeps the length.
  const Case cases[] = {
      {"as age-keygen writes it", keygen, {kAlice.recipient}, 0},
      {"two, CRLF and blank lines",
       kAlice.identity + "\r\n\r\n" + kBob.identity + "\r\n",
       {kAlice.recipient, kBob.recipient},
       0},
      {"empty", "", {}, 0},
      {"only comments", "# nothing\n", {}, 0},
      {"a recipient pasted", kAlice.identity + "\n" + kBob.recipient + "\n", {}, 2},
      {"an identity in lower case", keygen + "age-secret-key-1" + kBob.identity.substr(16), {}, 4},
      {"mixed case", kAlice.identity.substr(0, 20) + "x" + kAlice.identity.substr(21), {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const age::IdentitiesReading reading = age::read_identity_file(c.text);
    EXPECT_EQ(reading.identities.size(), c.opens.size()) << reading.problem;
    EXPECT_EQ(reading.problem.empty(), !c.opens.empty()) << reading.problem;
    EXPECT_EQ(reading.line, c.bad_line);
    // Each identity opens its own recipient's file, and no other.
    for (size_t i = 0; i < c.opens.size(); ++i) {
      // A set of one, so that an opening is credited to this identity and not to its neighbour in
      // the file.
      age::Identities one;
      one.push_back(std::move(const_cast<age::IdentitiesReading&>(reading).identities[i]));
      EXPECT_TRUE(opens(one, c.opens[i])) << i;
      EXPECT_FALSE(opens(one, x25519_key_pair(200).recipient)) << i;
    }
    // Nothing of a problem quotes the secret text.
    EXPECT_EQ(reading.problem.find("AGE-SECRET-KEY-1" + kAlice.identity.substr(16, 8)),
              std::string::npos);
  }
}

TEST(SshPrivateKeys, OpenWhatIsSealedToTheirPublicKeysAndRefuseProtectedOnes) {
  ASSERT_EQ(access(kSshKeygen, X_OK), 0) << "ssh-keygen is a test dependency (scripts/deps.sh)";
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> keygen;
    std::string passphrase;
    std::string problem;  // empty: the key opens its files
  };
  // ssh-keygen -p with an empty -N takes the passphrase off the very file it is given, so the
  // advice has to name a copy.
  const std::string protected_problem = "ssh-keygen -p -N \"\" -f COPY";
  // -m chooses the container the private key is written in, so RSA is tried in several. The ecdsa
  // row has no passphrase, so its refusal comes from the type alone.
  const Case cases[] = {
      {"ed25519", {"-t", "ed25519"}, "", ""},
      {"rsa", {"-t", "rsa", "-b", "2048"}, "", ""},
      {"rsa pem", {"-t", "rsa", "-b", "3072", "-m", "PEM"}, "", ""},
      {"rsa pkcs8", {"-t", "rsa", "-b", "2048", "-m", "PKCS8"}, "", ""},
      {"ed25519 protected", {"-t", "ed25519"}, "secret pw", protected_problem},
      {"rsa protected", {"-t", "rsa", "-b", "2048"}, "secret pw", protected_problem},
      {"rsa pem protected",
       {"-t", "rsa", "-b", "2048", "-m", "PEM"},
       "secret pw",
       protected_problem},
      {"ecdsa", {"-t", "ecdsa"}, "", "a private key of a type age does not open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name doubles as the file name, "rsa pem" as rsa_pem, so names must differ. The
    // cut-short check after the loop reads the file of the "ed25519" case again.
    std::string file = c.name;
    for (char& ch : file)
      if (ch == ' ') ch = '_';
    ASSERT_TRUE(ssh_keygen(dir, file, c.keygen, c.passphrase));
    const age::IdentitiesReading reading =
        age::read_identity_file(read_file(dir / file).value_or(""));
    if (c.problem.empty()) {
      ASSERT_EQ(reading.problem, "");
      EXPECT_TRUE(opens(reading.identities, public_line(dir, file)));
      EXPECT_FALSE(opens(reading.identities, kAlice.recipient));
    } else {
      EXPECT_TRUE(reading.identities.empty());
      EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
    }
  }
  // A file cut short is damaged, however it was cut.
  const std::string whole = read_file(dir / "ed25519").value_or("");
  // The footer with its line end takes 34 of the last 40 bytes, so the second cut also removes the
  // line end before it and five characters of key data.
  for (const size_t cut : {whole.size() / 2, whole.size() - 40}) {
    // The footer is put back so that the file looks whole from outside and the damage has to be
    // found in the data.
    const std::string text = whole.substr(0, cut) + "\n-----END OPENSSH PRIVATE KEY-----\n";
    EXPECT_NE(age::read_identity_file(text).problem.find("damaged"), std::string::npos) << cut;
  }
}

// Each kind's stanza as its identity reads it: its own opens, another key's is passed over,
// one that breaks the kind's rules is damage. Once an SSH tag names the key, a body that
// does not open is damage too; for X25519, which has no tag, it is another key's stanza.
TEST(KeyStanzas, EachKindTellsItsOwnAnotherKeysAndABrokenOne) {
  ASSERT_EQ(access(kSshKeygen, X_OK), 0) << "ssh-keygen is a test dependency (scripts/deps.sh)";
  TempDir dir;
  ASSERT_TRUE(ssh_keygen(dir, "ed", {"-t", "ed25519"}));
  ASSERT_TRUE(ssh_keygen(dir, "ed2", {"-t", "ed25519"}));
  ASSERT_TRUE(ssh_keygen(dir, "rsa", {"-t", "rsa", "-b", "2048"}));
  ASSERT_TRUE(ssh_keygen(dir, "rsa2", {"-t", "rsa", "-b", "2048"}));
  struct Kind {
    const char* name;
    std::string recipient, other_recipient, identity_file;
    age::Unwrapped changed_body;
  };
  // The name is also the first argument expected in the stanza, and its "ssh-" prefix decides
  // below whether a tag is tested.
  const Kind kinds[] = {
      {"X25519", kAlice.recipient, kBob.recipient, kAlice.identity, age::Unwrapped::kNotMine},
      {"ssh-ed25519", public_line(dir, "ed"), public_line(dir, "ed2"),
       read_file(dir / "ed").value_or(""), age::Unwrapped::kBroken},
      {"ssh-rsa", public_line(dir, "rsa"), public_line(dir, "rsa2"),
       read_file(dir / "rsa").value_or(""), age::Unwrapped::kBroken},
  };
  std::array<uint8_t, 16> file_key{};
  // Bytes 0xa0 to 0xaf differ from each other and from the zeros that opened starts with, so an
  // untouched or shuffled result cannot pass.
  for (size_t i = 0; i < file_key.size(); ++i) file_key[i] = static_cast<uint8_t>(0xa0 + i);
  const age::RandomFill random = [](uint8_t* bytes, size_t size) { randombytes_buf(bytes, size); };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const age::IdentitiesReading identity = age::read_identity_file(kind.identity_file);
    ASSERT_EQ(identity.identities.size(), 1u) << identity.problem;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
    // stanza.
    const auto wrapped = [&](const std::string& recipient) {
      age::Stanza stanza;
      EXPECT_TRUE(recipients_of({recipient}).front()->wrap(file_key, random, stanza));
      return stanza;
    };
    const age::Stanza own = wrapped(kind.recipient);
    EXPECT_EQ(own.args.front(), kind.name);
    // Copies of one good stanza, each changed in one place, so a result can be traced to that
    // change.
    age::Stanza changed_body = own, short_body = own, extra_argument = own, renamed = own,
                changed_tag = own;
    changed_body.body[3] ^= 1;
    short_body.body.pop_back();
    extra_argument.args.push_back("more");
    renamed.args.front() = "other-kind";
    const bool tagged = std::string_view(kind.name).starts_with("ssh-");
    // The SSH kinds carry their tag at args[1]; in an X25519 stanza that argument is the ephemeral
    // share.
    if (tagged) changed_tag.args[1] = "AAAAAA";
    struct Case {
      const char* name;
      age::Stanza stanza;
      age::Unwrapped expected;
    };
    const Case cases[] = {
        {"its own", own, age::Unwrapped::kOpened},
        {"another key's", wrapped(kind.other_recipient), age::Unwrapped::kNotMine},
        {"another kind's", renamed, age::Unwrapped::kNotMine},
        {"a changed body", changed_body, kind.changed_body},
        {"a body cut short", short_body, age::Unwrapped::kBroken},
        {"an extra argument", extra_argument, age::Unwrapped::kBroken},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::array<uint8_t, 16> opened{};
      EXPECT_EQ(identity.identities.front()->unwrap(c.stanza, opened), c.expected);
      if (c.expected == age::Unwrapped::kOpened) {
        EXPECT_EQ(opened, file_key);
      }
    }
    if (tagged) {
      std::array<uint8_t, 16> opened{};
      // Kind and body are still its own: the foreign tag alone makes it another key's stanza.
      EXPECT_EQ(identity.identities.front()->unwrap(changed_tag, opened), age::Unwrapped::kNotMine);
    }
  }
}

}  // namespace
}  // namespace quindora::testing
