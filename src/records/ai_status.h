// records/ai_status.h: the answer of ai_status and set_ai_config.
#pragma once
#include <string>
#include <string_view>

#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

struct AiStatus {
  std::string provider;    // "anthropic", "openai" or "ollama"
  std::string model;       // the configured model, else the provider's default
  bool ready = false;      // ollama: always; others: a key is stored
  bool needs_key = false;  // false only for ollama
  std::string ollama_url;  // the configured address, else the default local one

  bool operator==(const AiStatus&) const = default;
};

template <>
struct RecordDef<AiStatus> {
  static constexpr std::string_view name = "AiStatus";
  static constexpr auto members = std::tuple{
      required("provider", &AiStatus::provider),     required("model", &AiStatus::model),
      required("ready", &AiStatus::ready),           required("needs_key", &AiStatus::needs_key),
      required("ollama_url", &AiStatus::ollama_url),
  };
};

// The answer of ai_status and set_ai_config.
std::string ai_status_to_json(const AiStatus& status);

}  // namespace dravolint::records
