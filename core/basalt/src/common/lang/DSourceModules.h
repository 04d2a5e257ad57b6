#pragma once
// Source module names that raises of the runtime core write into their debug
// line, one table for the core so that every module has exactly one name. The
// names use the runtime's own folder layout with backslashes and no extension.
// Other libraries keep their names in a header of their own in namespace
// dmodule (graphics: GraphicsModules.h), so adding a library edits nothing here.

namespace dmodule {

// Object model and language classes.
inline constexpr char DObject[] = "src\\common\\lang\\DObject";
inline constexpr char DInterface[] = "src\\common\\lang\\dinterface";
inline constexpr char DPrimitives[] = "src\\common\\lang\\dprimitives";
inline constexpr char DObjectArray[] = "src\\common\\lang\\DObjectArray";
inline constexpr char DString[] = "src\\common\\lang\\DString";
inline constexpr char DStringBuffer[] = "src\\common\\lang\\DStringBuffer";
inline constexpr char DInteger[] = "src\\common\\lang\\DInteger";

// System services.
inline constexpr char DSystem[] = "src\\win\\lang\\DSystem";

// Collections.
inline constexpr char DVector[] = "src\\common\\util\\DVector";
inline constexpr char DHashtable[] = "src\\common\\util\\DHashtable";
inline constexpr char DRandom[] = "src\\common\\util\\DRandom";

// Streams and archives.
inline constexpr char DByteArrayInputStream[] = "src\\common\\io\\DByteArrayInputStream";
inline constexpr char DByteArrayOutputStream[] = "src\\common\\io\\DByteArrayOutputStream";
inline constexpr char DDataInputStream[] = "src\\common\\io\\DDataInputStream";
inline constexpr char DDataOutputStream[] = "src\\common\\io\\DDataOutputStream";
inline constexpr char DArchive[] = "src\\common\\io\\DArchive";
inline constexpr char D7zipArchive[] = "src\\common\\io\\D7zipArchive";
inline constexpr char D7zipInputStream[] = "src\\common\\io\\D7zipInputStream";
inline constexpr char DZipArchive[] = "src\\common\\io\\DZipArchive";
inline constexpr char DStringManager[] = "src\\common\\io\\DStringManager";
inline constexpr char DFileInputStream[] = "src\\win\\io\\DFileInputStream";
inline constexpr char DFileOutputStream[] = "src\\win\\io\\DFileOutputStream";
inline constexpr char DRecordStore[] = "src\\win\\microedition\\rms\\DRecordStore";

}  // namespace dmodule
