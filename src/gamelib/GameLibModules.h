#pragma once
// Source module names that the game library's raises write into their debug
// line, in the runtime's folder layout with backslashes and no extension.

namespace gmodule {

inline constexpr char GameLib[] = "src\\gamelib\\GameLib";
inline constexpr char StringManager[] = "src\\gamelib\\StringManager";
inline constexpr char LangInfo[] = "src\\gamelib\\LangInfo";
inline constexpr char ImageManager[] = "src\\gamelib\\ImageManager";
inline constexpr char ImageFont[] = "src\\gamelib\\ImageFont";
inline constexpr char ScreenCanvas[] = "src\\gamelib\\ScreenCanvas";

}  // namespace gmodule
