#pragma once
// Source module names that the connections' raises write into their debug line.

namespace dmodule {

inline constexpr char DSocketConnection[] = "src\\win\\microedition\\io\\DSocketConnection";
inline constexpr char DHttpConnection[] = "src\\common\\microedition\\io\\DHttpConnection";

}  // namespace dmodule
