#pragma once
// TDM::ValidateFDB's answer for a database an administrator has shut down
// (gfix -shut): it was not checked, and it is never taken for damage. Beside
// 1 (sound), 0 (damaged) and TDM::ValidateNotChecked (-1).

#include <cstdint>

inline constexpr int32_t ValidateShutDown = -2;
