#pragma once
// What the scene's behaviours publish for the exit report's "game" object and
// for tests: snake_case keys ("player_position", "coin_count").
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace bt::Report {
void SetNumber(std::string_view key, double v);
void SetInt(std::string_view key, long long v);
void SetBool(std::string_view key, bool v);
void SetString(std::string_view key, std::string_view v);
void SetVector(std::string_view key, const Vector3& v);
void SetNumbers(std::string_view key, const std::vector<double>& v);
// Adds one to a counter ("resets").
void Increment(std::string_view key, long long by = 1);
void Clear();
bool Has(std::string_view key);
double GetNumber(std::string_view key, double def = 0);
std::string GetString(std::string_view key);
Vector3 GetVector(std::string_view key);
// The whole map as compact JSON text.
std::string ToJsonText();
}  // namespace bt::Report
