#pragma once
// Source module names of the graphics library for the debug lines its raises
// write, in the runtime's folder layout with backslashes and no extension.
// Each library keeps its own names in a header like this one, in namespace
// dmodule, so adding a library leaves the runtime's own table alone.

namespace dmodule {

inline constexpr char DFont[] = "src\\graphics_common\\microedition\\lcdui\\DFont";
inline constexpr char DImageRaz[] = "src\\razterizer\\microedition\\lcdui\\DImageRaz";
inline constexpr char DGraphicsRaz[] = "src\\razterizer\\microedition\\lcdui\\DGraphicsRaz";

}  // namespace dmodule
