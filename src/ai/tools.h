// ai/tools.h: the tools offered to the AI and the JSON Schemas of their input.
//
// Every suggestion forces exactly one tool call and takes the tool's input as the answer.
// The key order of each schema is part of the request the provider receives, so schemas
// are ordered JSON built in a fixed sequence: the same text on every call.
#pragma once
#include <string>

#include "json/value.h"

namespace dravolint::ai {

struct AiTool {
  std::string name;         // the prompts call the tool by this name
  std::string description;  // one sentence for the AI
  json::Value schema;       // the JSON Schema of the tool's input
};

// The schema of one naming standard, in the member names of the Ruleset form.
json::Value ruleset_json_schema();

AiTool emit_name_tool();
AiTool emit_layout_tool();
// Built by ai_suggest_ruleset: the standard schema is the whole input.
AiTool emit_ruleset_tool();
// The standard schema as the items of "rulesets", beside the AI's "notes".
AiTool emit_rulesets_tool();

}  // namespace dravolint::ai
