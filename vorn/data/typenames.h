// The library's fixed names: type-name handles, the data-description kind
// names and the static registrations that make them.
//
// Before the program's main function runs, the registrations (registrations
// .cpp, one file so that they run in this order) intern as static entries,
// allocating nothing:
//   1. the animation type names;
//   2. the evaluator attribute names;
//   3. the fourteen evaluator plug-in records (evalplugin.h) and the names
//      of the plug-ins' own data types;
//   4. further animation names;
//   5. (the evaluation graph's pools);
//   6. the type names below, with their getters;
//   7. (the evaluation graph's connection cells);
//   8. the data-description kind names.
// Each registration keeps its reference until the program's static
// destructors drop it, which leaves every static entry with one reference.
//
// A getter called from another file's static initialiser before these ran
// gives the null handle.
#pragma once

#include "vorn/data/interned.h"

namespace VORN {

const String& TypeNameMissing();  // "Missing typename function"
const String& TypeNameBool();
const String& TypeNameFloat();
const String& TypeNameDouble();
const String& TypeNameChar();
const String& TypeNameInt();
const String& TypeNameLong();
const String& TypeNameUnsignedChar();
const String& TypeNameUnsignedShort();
const String& TypeNameUnsignedInt();
const String& TypeNameUnsignedLong();
const String& TypeNameDataObject();
const String& TypeNameEboFile();
const String& TypeNameResultCodeHandlingMethod();
const String& TypeNameARGB();       // "NuvelShape::ARGB"
const String& TypeNameShapeFile();  // "NuvelShape::ShapeFile"
const String& TypeNameShape();      // "NuvelShape::Shape"
const String& TypeNameFont();       // "NuvelFont::Font"
const String& TypeNameMatrix44();   // "KV::Math::Matrix44"
const String& TypeNameVector2();
const String& TypeNameVector3();
const String& TypeNameVector4();

// The kinds of the data-description language, in the order of their names:
// "ptr", "String", "AssetName", "pad", "i8", "i16", "i32", "i64", "i128",
// "f32", "f64".
enum class DataKind { kPtr, kString, kAssetName, kPad, kI8, kI16, kI32, kI64, kI128, kF32, kF64, kCount };
const String& DataKindName(DataKind kind);

}  // namespace VORN
