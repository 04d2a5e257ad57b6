#pragma once
// Fixed-length arrays of numbers and their two-dimensional forms. Every
// checked access tests the index and raises DArrayIndexOutOfBoundsException
// instead of touching memory outside the array.
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>
#include <initializer_list>

namespace dprimitives_detail {
// Raises DArrayIndexOutOfBoundsException for a bad index of a primitive array.
[[noreturn]] void throwIndex();
// Raises DNullPointerException for a null primitive-array holder at the given line.
[[noreturn]] void throwNull(int line);
}  // namespace dprimitives_detail

// Asks for an array whose elements are left unset instead of zero: only for
// an array its maker fills whole before anything else can read it.
struct DUnfilled {};
inline constexpr DUnfilled kUnfilled {};

// Shared layout: element storage (none when the length is below 1) and the
// length exactly as given to the constructor, negative values included.
template <class E>
class DPrimitiveArray : public DObject {
public:
    using value_type = E;

    explicit DPrimitiveArray(int32_t len) : length(len), elements_(nullptr)
    {
        if (len > 0) {
            elements_ = new E[static_cast<size_t>(len)]();
        }
    }
    DPrimitiveArray(int32_t len, DUnfilled) : length(len), elements_(nullptr)
    {
        if (len > 0) {
            elements_ = new E[static_cast<size_t>(len)];
        }
    }
    ~DPrimitiveArray() override { delete[] elements_; }

    // Checked element access.
    E& at(int32_t index)
    {
        if (index < 0 || index >= length) {
            dprimitives_detail::throwIndex();
        }
        return elements_[index];
    }
    const E& at(int32_t index) const { return const_cast<DPrimitiveArray*>(this)->at(index); }

    // The element storage (null when the array has no elements); the caller
    // keeps within size().
    E* data() noexcept { return elements_; }
    const E* data() const noexcept { return elements_; }
    // Number of elements actually stored: length, or 0 for a length below 1.
    int32_t size() const noexcept { return length > 0 ? length : 0; }

    const int32_t length;

private:
    E* elements_;
};

class DbyteArray : public DPrimitiveArray<int8_t> {
public:
    explicit DbyteArray(int32_t count) : DPrimitiveArray(count) {}
    DbyteArray(int32_t count, DUnfilled unfilled) : DPrimitiveArray(count, unfilled) {}
    const char* className() const override { return "DbyteArray"; }
    // The storage seen as unsigned bytes.
    uint8_t* bytes() noexcept { return reinterpret_cast<uint8_t*>(data()); }
    const uint8_t* bytes() const noexcept { return reinterpret_cast<const uint8_t*>(data()); }
};

class DcharArray : public DPrimitiveArray<char16_t> {
public:
    // count units, all 0.
    explicit DcharArray(int32_t count) : DPrimitiveArray(count) {}
    // One unit per value, each the value's low 16 bits.
    DcharArray(std::initializer_list<int32_t> values);
    const char* className() const override { return "DcharArray"; }
};

class DshortArray : public DPrimitiveArray<int16_t> {
public:
    explicit DshortArray(int32_t count) : DPrimitiveArray(count) {}
    const char* className() const override { return "DshortArray"; }
};

class DintArray : public DPrimitiveArray<int32_t> {
public:
    explicit DintArray(int32_t count) : DPrimitiveArray(count) {}
    const char* className() const override { return "DintArray"; }
};

// Two-dimensional arrays: object arrays whose rows are holders of the
// one-dimensional arrays; rows start null and may differ in length.
template <class Row>
class DArray2d : public DObjectArray {
public:
    explicit DArray2d(int32_t rows) : DObjectArray(rows) {}
    // The row, lent (null when unset); a bad index raises DIndexOutOfBoundsException.
    Row* row(int32_t index) const { return static_cast<Row*>(at(index).get()); }
    // Stores the row; a bad index raises DIndexOutOfBoundsException.
    void setRow(int32_t index, const DRef<Row>& r) { at(index) = r.get(); }
};

class DbyteArray2d : public DArray2d<DbyteArray> {
public:
    explicit DbyteArray2d(int32_t rows) : DArray2d(rows) {}
    const char* className() const override { return "DbyteArray2d"; }
};

class DshortArray2d : public DArray2d<DshortArray> {
public:
    explicit DshortArray2d(int32_t rows) : DArray2d(rows) {}
    const char* className() const override { return "DshortArray2d"; }
};

class DintArray2d : public DArray2d<DintArray> {
public:
    explicit DintArray2d(int32_t rows) : DArray2d(rows) {}
    const char* className() const override { return "DintArray2d"; }
};

// Element access through a holder: a null holder raises DNullPointerException
// (naming this header), a bad index DArrayIndexOutOfBoundsException.
int8_t& byteArrayAt(const DRef<DbyteArray>& array, int32_t index);
char16_t& charArrayAt(const DRef<DcharArray>& array, int32_t index);
int16_t& shortArrayAt(const DRef<DshortArray>& array, int32_t index);
int32_t& intArrayAt(const DRef<DintArray>& array, int32_t index);
