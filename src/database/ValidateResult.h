#pragma once
// TDM::ValidateFDB's answer for a database an administrator has shut down
// (gfix -shut): it was not checked, and it is never taken for damage. Beside
// 1 (sound), 0 (damaged) and TDM::ValidateNotChecked (-1).

#include <cstdint>

inline constexpr int32_t ValidateShutDown = -2;

// A road's answer for a data set whose check could not run because someone
// else is on it (they attached after the road asked; the check needs the file
// to itself): not checked, and never taken for damage.
inline constexpr int32_t ValidateInUse = -3;
