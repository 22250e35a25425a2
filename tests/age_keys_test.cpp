// age keys: Bech32 against BIP-173's vectors, and files sealed to X25519 recipients and
// opened with identities through the stream, with every way an identity can fail.
#include "support/age_keys.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "cipher/age/keys/bech32.h"
#include "cipher/age/keys/key_kind.h"
#include "cipher/age/keys/x25519.h"
#include "support/age_files.h"

namespace quindora::testing {
namespace {

// Checks Bech32 text on its own, then the keys and sealed files built on it. The Bech32 tests keep
// two layers apart: decode_groups checks the text and counts in five-bit groups, while decode also
// asks that the groups make whole bytes. The X25519 tests seal and open in memory, where seal_to
// and open_with pass the keys in the options and leave the passphrase empty. A failed opening is
// checked by its outcome and by the lack of output.
TEST(Bech32, TakesBip173ValidStringsAndRefusesInvalidOnes) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The literals after \x20, \x7f and \x80 are split because a hex escape would take the following
  // 1 as a further digit. The row of 82 q's is 1 + 1 + 82 + 6 = 90 characters, the longest that
  // BIP-173 allows.
  const Case cases[] = {
      {"A12UEL5L", true},
      {"a12uel5l", true},
      {"an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs",
       true},
      {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", true},
      {"11" + std::string(82, 'q') + "c8247j", true},
      {"split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w", true},
      {"?1ezyfcl", true},
      {"\x20"
       "1nwldj5",
       false},  // a character out of range in the human-readable part
      {"\x7f"
       "1axkwrx",
       false},
      {"\x80"
       "1eym55h",
       false},
      {"an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pv"
       "x",
       false},                   // a human-readable part of 84 characters
      {"pzry9x0s0muk", false},   // no separator
      {"1pzry9x0s0muk", false},  // an empty human-readable part
      {"x1b4n0q5v", false},      // a letter outside the alphabet
      {"li1dgmt3", false},       // a checksum too short
      {"de1lg7wt\xff", false},   // a character out of range in the checksum
      {"A1G7SGD8", false},       // the checksum computed over the upper-case part
      {"10a06t8", false},
      {"1qzzfhee", false},
      {"A12uEL5L", false},  // mixed case
  };
  for (const Case& c : cases) {
    std::string hrp;
    EXPECT_EQ(age::bech32::decode_groups(c.text, hrp).has_value(), c.valid) << c.text;
  }
}

TEST(Bech32, CarriesBytesBothWaysAndRefusesBadPadding) {
  // The sizes differ in padding: 5 bytes fill 8 groups exactly, 1 byte leaves 2 spare bits in 2
  // groups, 32 bytes leave 4 in 52. 1216 bytes make 1946 groups, far over BIP-173's 90 characters,
  // so the codec must not keep that limit.
  for (size_t size : {0, 1, 5, 20, 32, 33, 1216}) {
    std::vector<uint8_t> data(size);
    // The cast keeps the low eight bits: at i = 7, 270 becomes 14.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::string text = age::bech32::encode("age", data);
    const auto decoded = age::bech32::decode(text);
    ASSERT_TRUE(decoded.has_value()) << size;
    EXPECT_EQ(decoded->data, data);
    EXPECT_EQ(decoded->hrp, "age");
    EXPECT_FALSE(decoded->upper_case);
  }
  // Groups that leave padding bits: allowed only when fewer than five and all zero.
  struct Case {
    std::vector<uint8_t> groups;
    bool whole_bytes;
  };
  const Case cases[] = {
      {{31, 28}, true},      // 0xff and two zero bits
      {{31, 29}, false},     // two padding bits, not zero
      {{31, 28, 0}, false},  // seven padding bits
      {{0, 0, 0, 0}, true},  // two bytes and four zero bits
  };
  for (const Case& c : cases) {
    const std::string text = age::bech32::encode_groups("age", c.groups);
    std::string hrp;
    // The text itself is well formed, so a refusal by decode below can come only from the padding.
    ASSERT_TRUE(age::bech32::decode_groups(text, hrp)) << text;
    EXPECT_EQ(age::bech32::decode(text).has_value(), c.whole_bytes) << text;
  }
}

// The options hold a pointer to recipients, which may be a temporary: it lives until this call
// returns, and the options end with the call.
AgeOutput seal_to(std::string_view plain, const age::Recipients& recipients, bool armored = false) {
  age::Options options = cheap_age_options();
  options.recipients = &recipients;
  options.armored = armored;
  return age_seal(plain, "", options);
}

AgeOutput open_with(std::string_view file, const age::Identities& identities,
                    bool armored = false) {
  age::Options options = cheap_age_options();
  options.identities = &identities;
  return age_open(file, "", options, armored);
}

TEST(AgeX25519, SealsToEveryRecipientAndOpensWithAnyOfTheirIdentities) {
  const KeyPair alice = x25519_key_pair(1), bob = x25519_key_pair(50), carol = x25519_key_pair(99);
  // Three full 64 KiB chunks and 3392 bytes more, so the payload spans several chunks.
  const std::string plain = age_plaintext(200000);
  for (const bool armored : {false, true}) {
    const AgeOutput sealed =
        seal_to(plain, recipients_of({alice.recipient, bob.recipient}), armored);
    ASSERT_EQ(sealed.result.outcome, PassOutcome::kDone);
    EXPECT_EQ(sealed.output.rfind(armored ? "-----BEGIN AGE ENCRYPTED FILE-----\n"
                                          : "age-encryption.org/v1\n-> X25519 ",
                                  0),
              0u);
    struct Case {
      std::vector<std::string> identities;
      PassOutcome outcome;
    };
    // In the third row the first identity matches nothing: the opener must go on to the next
    // instead of giving up.
    const Case cases[] = {
        {{alice.identity}, PassOutcome::kDone},
        {{bob.identity}, PassOutcome::kDone},
        {{carol.identity, bob.identity}, PassOutcome::kDone},
        {{carol.identity}, PassOutcome::kNoIdentityMatches},
    };
    for (const Case& c : cases) {
      const AgeOutput opened = open_with(sealed.output, identities_of(c.identities), armored);
      EXPECT_EQ(opened.result.outcome, c.outcome) << c.identities.front();
      // When no identity matches, no part of the text may come out, and the output must not even
      // have been opened.
      EXPECT_EQ(opened.output, c.outcome == PassOutcome::kDone ? plain : "");
      EXPECT_EQ(opened.output_opened, c.outcome == PassOutcome::kDone);
    }
  }
}

TEST(AgeX25519, RecipientsAreTakenOnlyInTheirOwnForm) {
  const KeyPair alice = x25519_key_pair(1);
  std::string upper = alice.recipient;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<uint8_t> zero(32, 0), short_key(31, 7);
  struct Case {
    std::string text;
    bool taken;
  };
  // The rows made with encode have a right checksum, so their refusal comes from the key bytes,
  // the length or the human-readable part.
  const Case cases[] = {
      {alice.recipient, true},
      {upper, false},                                                        // upper case
      {alice.recipient.substr(0, alice.recipient.size() - 1) + "q", false},  // checksum
      {age::bech32::encode("age", zero), false},                             // low order
      {age::bech32::encode("age", short_key), false},                        // 31 bytes
      {alice.identity, false},
      {age::bech32::encode("agex", std::vector<uint8_t>(32, 7)), false},  // another part
  };
  for (const Case& c : cases) {
    const age::KeyParse<age::Recipient> parsed = age::parse_recipient(c.text);
    // Either key or problem is set, not both: a refusal has no key and says why.
    EXPECT_EQ(parsed.key != nullptr, c.taken) << c.text << ": " << parsed.problem;
    EXPECT_EQ(parsed.problem.empty(), c.taken) << c.text;
  }
}

TEST(AgeX25519, IdentitiesRefuseAPassphraseFile) {
  const AgeOutput sealed = age_seal("text", "pass");
  const AgeOutput opened = open_with(sealed.output, identities_of({x25519_key_pair(1).identity}));
  // Not kNoIdentityMatches: a file sealed with a passphrase is told apart from one sealed to
  // somebody else's key.
  EXPECT_EQ(opened.result.outcome, PassOutcome::kNotForKey);
  EXPECT_FALSE(opened.output_opened);
}

}  // namespace
}  // namespace quindora::testing
