#pragma once
// Source module names of the widget library for the debug lines its raises
// and reports write, in the runtime's folder layout.

namespace dmodule {

inline constexpr char GUIAnimation[] = "projects\\guilib\\GUIAnimation";
inline constexpr char GUIWidget[] = "projects\\guilib\\GUIWidget";
inline constexpr char GUIEngine[] = "projects\\guilib\\GUIEngine";
inline constexpr char GUIFont[] = "projects\\guilib\\GUIFont";
inline constexpr char GUIVScrollBar[] = "projects\\guilib\\GUIVScrollBar";
inline constexpr char GUIVirtualKeyboard[] = "projects\\guilib\\GUIVirtualKeyboard";
inline constexpr char GUIText[] = "projects\\guilib\\GUIText";

}  // namespace dmodule
