// The automation Variant: Empty, Null, Boolean, Long (int32), Double, Currency, Date, String, Object and
// Array of Variant, with the VB runtime's conversions. A Date is kept apart from a Double: Variant(date)
// holds a Date, Variant(number) a Double (Variant(Date(number)) makes a Date of a number). Text converts
// to a number only when it is numeric (C locale), else 13 "Type mismatch".
#pragma once
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

class Variant;
using VariantArray = std::vector<Variant>;

// VarType numbers.
enum VbVarType : int32_t {
    vbEmpty = 0,
    vbNull = 1,
    vbLong = 3,
    vbDouble = 5,
    vbCurrency = 6,
    vbDate = 7,
    vbString = 8,
    vbObject = 9,
    vbBoolean = 11,
    vbArray = 8204, // array of Variant
};

class Variant {
public:
    Variant() = default; // Empty
    Variant(bool b) : kind_(vbBoolean), v_(b) {}
    Variant(int32_t n) : kind_(vbLong), v_(n) {}
    Variant(double d) : kind_(vbDouble), v_(d) {}
    Variant(Date d) : kind_(vbDate), v_(static_cast<double>(d)) {}
    Variant(Currency c) : kind_(vbCurrency), v_(c) {}
    Variant(std::string s) : kind_(vbString), v_(std::move(s)) {}
    Variant(const char* s) : kind_(vbString), v_(std::string(s)) {}
    Variant(std::shared_ptr<Object> o) : kind_(vbObject), v_(std::move(o)) {}
    Variant(VariantArray a) : kind_(vbArray), v_(std::make_shared<VariantArray>(std::move(a))) {}
    // clang-format off
    template <class T>
        requires std::is_base_of_v<Object, T>
    Variant(std::shared_ptr<T> o) : Variant(std::static_pointer_cast<Object>(std::move(o))) {}
    // A raw pointer would otherwise turn into Boolean True; objects go in by counted reference.
    template <class T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    Variant(T*) = delete;
    // clang-format on
    Variant(std::nullptr_t) = delete;
    // A number copies inline; every other kind goes the general way.
    Variant(const Variant& other) : kind_(other.kind_), v_(copyOf(other)) {}
    Variant(Variant&&) noexcept = default;
    Variant& operator=(Variant&&) noexcept = default;
    // A number copied over a number of the same kind, as a reused record takes each new value, stays
    // inline; every other case goes the general way.
    Variant& operator=(const Variant& other) {
        if (kind_ == other.kind_) {
            if (kind_ == vbDouble) {
                held<double>(v_) = held<double>(other.v_);
                return *this;
            }
            if (kind_ == vbLong) {
                held<int32_t>(v_) = held<int32_t>(other.v_);
                return *this;
            }
        }
        return assign(other);
    }
    static Variant null();

    VbVarType VarType() const { return kind_; }
    bool isEmpty() const { return kind_ == vbEmpty; }
    bool isNull() const { return kind_ == vbNull; }
    bool isObject() const { return kind_ == vbObject; }
    bool isArray() const { return kind_ == vbArray; }
    bool isString() const { return kind_ == vbString; }

    // Direct access; raise 13 when the kind differs.
    const std::string& stringValue() const;
    const std::shared_ptr<Object>& objectValue() const;
    const VariantArray& arrayValue() const;
    VariantArray& arrayValue();

private:
    using Storage = std::variant<std::monostate, bool, int32_t, double, Currency, std::string, std::shared_ptr<Object>,
                                 std::shared_ptr<VariantArray>>;
    Variant& assign(const Variant& other);
    static Storage copyOf(const Variant& other) {
        if (other.kind_ == vbDouble) return Storage(std::in_place_type<double>, held<double>(other.v_));
        if (other.kind_ == vbLong) return Storage(std::in_place_type<int32_t>, held<int32_t>(other.v_));
        return other.v_;
    }
    // The storage's alternative that the kind says it holds, read without checking again: the kind and
    // the storage always agree.
    template <class T> static T& held(Storage& storage) noexcept {
        T* p = std::get_if<T>(&storage);
        if (!p) __builtin_unreachable();
        return *p;
    }
    template <class T> static const T& held(const Storage& storage) noexcept {
        const T* p = std::get_if<T>(&storage);
        if (!p) __builtin_unreachable();
        return *p;
    }

    VbVarType kind_ = vbEmpty;
    // Arrays are shared and copied on write only through arrayValue(); Variants copy cheaply.
    Storage v_;
    friend struct VariantAccess;
    // A hidden friend, found only when a Variant takes part: two Dates compare as numbers, not as Variants.
    friend bool operator==(const Variant& a, const Variant& b);
    friend int32_t CLng(const Variant& v);
    friend double CDbl(const Variant& v);
};

namespace detail {
// The conversions below for every kind; the inline forms read their own kind directly.
int32_t CLngAny(const Variant& v);
double CDblAny(const Variant& v);
} // namespace detail

// Conversions. Numbers round ties to even to whole types; ranges raise 6; wrong kinds raise 13.
// Empty converts to 0 / "" / False; Null raises 94 "Invalid use of Null" except where VB allows it.
inline int32_t CLng(const Variant& v) {
    if (v.kind_ == vbLong) return Variant::held<int32_t>(v.v_);
    return detail::CLngAny(v);
}
int16_t CInt(const Variant& v);
inline double CDbl(const Variant& v) {
    if (v.kind_ == vbDouble) return Variant::held<double>(v.v_);
    return detail::CDblAny(v);
}
Currency CCur(const Variant& v);
// Numbers as days (6 outside the range of dates); text in "yyyy-mm-dd[ hh:nn[:ss]]" form ('/' may stand
// for '-') or "hh:nn[:ss]", else 13.
Date CDate(const Variant& v);
bool CBool(const Variant& v);
std::string CStr(const Variant& v);
// Up to 15 significant digits: "0.1", "1E+20", "-0.25", "1E-05"; fixed notation from 1E-04 to below 1E+15.
std::string CStr(double d);

bool IsNumeric(const Variant& v);
bool IsDate(const Variant& v);
bool IsEmpty(const Variant& v);
bool IsNull(const Variant& v);
bool IsObject(const Variant& v);

// VB's `=` and ordering for the kinds the libraries compare: numbers with numbers (Empty as 0), text with
// text (binary compare), a number with numeric text as numbers, Boolean as -1/0. Comparing with Null
// gives false; incomparable kinds raise 13. Objects compare by identity.
int compare(const Variant& a, const Variant& b); // -1, 0, 1

} // namespace platform
