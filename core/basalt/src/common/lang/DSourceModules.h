#pragma once
// Source module names that raises write into their debug line, one table for
// the whole runtime so that every module has exactly one name. Add new
// modules here; the names use the runtime's own folder layout with
// backslashes and no extension.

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

// Graphics.
inline constexpr char DFont[] = "src\\graphics_common\\microedition\\lcdui\\DFont";
inline constexpr char DImageRaz[] = "src\\razterizer\\microedition\\lcdui\\DImageRaz";
inline constexpr char DGraphicsRaz[] = "src\\razterizer\\microedition\\lcdui\\DGraphicsRaz";

} // namespace dmodule
