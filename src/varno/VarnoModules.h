#pragma once
// Source module names that the board's raises write into their debug line.

namespace varnomodule {

inline constexpr char Board[] = "src\\varno\\Board";
inline constexpr char Score[] = "src\\varno\\Score";
inline constexpr char LevelFile[] = "src\\varno\\LevelFile";

}  // namespace varnomodule
