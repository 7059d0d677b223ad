// records/ai_status.h: the answer of ai_status and set_ai_config.
#pragma once
#include <string>

namespace dravolint::records {

struct AiStatus {
  std::string provider;    // "anthropic", "openai" or "ollama"
  std::string model;       // the configured model, else the provider's default
  bool ready = false;      // ollama: always; others: a key is stored
  bool needs_key = false;  // false only for ollama
  std::string ollama_url;  // the configured address, else the default local one

  bool operator==(const AiStatus&) const = default;
};

}  // namespace dravolint::records
