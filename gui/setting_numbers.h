// Writes a number to a continuous setting in the setting's own number type (float, double or
// integer): a plain settings request without flags, which the settings model validates and
// limits as it does every change.
#pragma once
#include <cstdint>

// The settings model's result; its "no control" result when (group, id) names none.
uint16_t SetControlNumber(int32_t group, int32_t id, double value);
