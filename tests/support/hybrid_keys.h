// A post-quantum (mlkem768x25519) key pair and an encapsulation to it, from the published
// known-answer vectors (tests/data/hpke/hpke-pq.json), so that a build without ML-KEM has
// them as texts too.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cipher/age/keys/bech32.h"

namespace quindora::testing {

struct HybridKeys {
  std::string recipient;  // age1pq1...
  std::string identity;   // AGE-SECRET-KEY-PQ-1...
  std::vector<uint8_t> enc;
};

inline std::vector<uint8_t> unhex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

inline HybridKeys hybrid_vector_keys() {
  std::ifstream in(std::string(QUINDORA_SOURCE_DIR) + "/tests/data/hpke/hpke-pq.json");
  for (const nlohmann::json& v : nlohmann::json::parse(in)) {
    if (v.at("kem_id") != 0x647a || v.at("kdf_id") != 1) continue;
    std::string identity = age::bech32::encode("age-secret-key-pq-", unhex(v.at("skRm")));
    for (char& c : identity) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {age::bech32::encode("age1pq", unhex(v.at("pkRm"))), identity, unhex(v.at("enc"))};
  }
  ADD_FAILURE() << "no MLKEM768-X25519 vectors";
  return {};
}

}  // namespace quindora::testing
