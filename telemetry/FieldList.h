#pragma once
// Field lists: the one description of a record's public fields, from which its JSON form, its
// reading back and the map decoder are all derived, so no record has code of its own for them.
//
//   Field(name, &Class::member)   one entry: the JSON name and the member it maps to
//   Record                        a type with `static constexpr auto Fields()` (a tuple of entries)
//   WriteJson / ReadJson          the wire form: a null string (an empty std::optional) and an
//                                 empty map go out as null, an empty string as ""; reading
//                                 matches names exactly first, then ignoring case
//   ParseJson                     JSON text, refused past kMaxDepth levels of nesting
//   DictionaryUtils::Decode       a map of name -> any value onto the fields, names exact
//   DictionaryUtils::Encode       the reverse: the fields as such a map
//   Extension::IsGenericList<T>   true for the list types (std::vector, std::list, std::deque)
//   ConvertError                  a value of a shape its field cannot take (or text nested too
//                                 deeply); its text describes the value without walking into it
//
// The kinds a field may have, and how each is converted:
//   primitive   bool, integers, floating point and std::string. A number goes to any numeric
//               type (a fraction rounds to nearest, ties to even; out of range fails), text is
//               parsed as a number or a bool, a bool reads as 0 or 1, a number reads as a bool
//               (non-zero is true) or as its text. Null is the empty string and fails elsewhere.
//   record      another Record, as a JSON object
//   optional    std::optional of any kind: null is no value (a string that may be null is one)
//   list        Extension::IsGenericList types, as a JSON array of elements of any kind
//   array       std::array<T, N>, as a JSON array of exactly N elements
//   dictionary  std::map<std::string, primitive> (a JSON object) or nlohmann::json (any value,
//               taken as it stands)
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/NumberText.h"

namespace BrambleSDK {

template <class Member>
struct FieldDef {
    std::string_view name;
    Member member;
};

template <class Class, class Type>
constexpr FieldDef<Type Class::*> Field(std::string_view name, Type Class::*member) {
    return {name, member};
}

template <class T>
concept Record = requires { T::Fields(); };

class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace fields {

template <class T> struct ListTraits : std::false_type {};
template <class T, class A> struct ListTraits<std::vector<T, A>> : std::true_type { using Element = T; };
template <class T, class A> struct ListTraits<std::list<T, A>> : std::true_type { using Element = T; };
template <class T, class A> struct ListTraits<std::deque<T, A>> : std::true_type { using Element = T; };

template <class T> struct ArrayTraits : std::false_type {};
template <class T, std::size_t N> struct ArrayTraits<std::array<T, N>> : std::true_type {
    using Element = T;
    static constexpr std::size_t size = N;
};

template <class T> struct MapTraits : std::false_type {};
template <class V, class C, class A> struct MapTraits<std::map<std::string, V, C, A>> : std::true_type {
    using Value = V;
};

template <class T> struct OptionalTraits : std::false_type {};
template <class T> struct OptionalTraits<std::optional<T>> : std::true_type { using Value = T; };

template <class T>
constexpr bool kPrimitive = std::is_arithmetic_v<T> || std::is_same_v<T, std::string>;
template <class T>
constexpr bool kAnyJson = std::is_same_v<T, nlohmann::json>;

template <class T>
constexpr std::size_t Count() {
    return std::tuple_size_v<std::remove_cvref_t<decltype(T::Fields())>>;
}

// Calls visit(entry) for every entry of T's list, in order.
template <Record T, class Visit>
void ForEach(Visit&& visit) {
    std::apply([&](const auto&... entry) { (visit(entry), ...); }, T::Fields());
}

template <Record T>
constexpr std::array<std::string_view, Count<T>()> Names() {
    std::array<std::string_view, Count<T>()> names{};
    std::size_t at = 0;
    std::apply([&](const auto&... entry) { ((names[at++] = entry.name), ...); }, T::Fields());
    return names;
}

// Calls visit(entry) for the entry at `index`.
template <Record T, class Visit>
void VisitAt(std::size_t index, Visit&& visit) {
    std::size_t at = 0;
    ForEach<T>([&](const auto& entry) {
        if (at++ == index) visit(entry);
    });
}

// A bad value's kind and a short preview. Containers are only counted, never walked: a value
// nested thousands of levels deep must not take the stack with it.
inline std::string Describe(const nlohmann::json& value) {
    constexpr std::size_t kPreview = 57;
    if (value.is_array() || value.is_object()) {
        return std::string(value.type_name()) + " of size " + std::to_string(value.size());
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() <= kPreview) return "string " + value.dump();
        // Cut on a character boundary, so the preview stays valid UTF-8.
        std::size_t cut = kPreview;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        return "string " + nlohmann::json(text.substr(0, cut)).dump() + "...";
    }
    return std::string(value.type_name()) + " " + value.dump();
}

[[noreturn]] inline void Fail(std::string_view want, const nlohmann::json& value) {
    throw ConvertError("expected " + std::string(want) + ", got " + Describe(value));
}

inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

template <class Integer>
Integer ToInteger(double value, const nlohmann::json& original) {
    if (!std::isfinite(value)) Fail("a finite number", original);
    const double rounded = std::nearbyint(value);  // the default mode: to nearest, ties to even
    // Both limits as doubles: the upper one is exclusive (2^63 and 2^31 are exact doubles).
    const double low = static_cast<double>(std::numeric_limits<Integer>::min());
    const double high = static_cast<double>(std::numeric_limits<Integer>::max()) + 1.0;
    if (rounded < low || rounded >= high) Fail("a number in range", original);
    return static_cast<Integer>(rounded);
}

template <class Integer>
Integer IntegerFromJson(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto n = value.get<std::int64_t>();
        if (std::in_range<Integer>(n)) return static_cast<Integer>(n);
        Fail("a number in range", value);
    }
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (std::in_range<Integer>(n)) return static_cast<Integer>(n);
        Fail("a number in range", value);
    }
    if (value.is_number_float()) return ToInteger<Integer>(value.get<double>(), value);
    if (value.is_string()) {
        const std::string_view text = Trim(value.get_ref<const std::string&>());
        Integer n{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error == std::errc{} && end == text.data() + text.size() && !text.empty()) return n;
        double d = 0;
        const auto [dend, derror] = engine::FromChars(text.data(), text.data() + text.size(), d);
        if (derror == std::errc{} && dend == text.data() + text.size() && !text.empty()) return ToInteger<Integer>(d, value);
        Fail("text that reads as a number", value);
    }
    Fail("a number", value);
}

template <class T>
T PrimitiveFromJson(const nlohmann::json& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (value.is_string()) return value.get<std::string>();
        if (value.is_null()) return {};
        if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
        if (value.is_number()) return value.dump();
        Fail("text", value);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (value.is_boolean()) return value.get<bool>();
        if (value.is_number()) return value.get<double>() != 0;
        if (value.is_string()) {
            const std::string_view text = Trim(value.get_ref<const std::string&>());
            if (EqualsIgnoringCase(text, "true")) return true;
            if (EqualsIgnoringCase(text, "false")) return false;
            Fail("text that reads as a bool", value);
        }
        Fail("a bool", value);
    } else if constexpr (std::is_integral_v<T>) {
        return IntegerFromJson<T>(value);
    } else {
        static_assert(std::is_floating_point_v<T>);
        // Out of the type's range is refused as for integers: infinity would go out as null.
        const auto inRange = [&](double d) {
            if (!std::isfinite(static_cast<T>(d))) Fail("a number in range", value);
            return static_cast<T>(d);
        };
        if (value.is_boolean()) return value.get<bool>() ? T(1) : T(0);
        if (value.is_number()) return inRange(value.get<double>());
        if (value.is_string()) {
            const std::string_view text = Trim(value.get_ref<const std::string&>());
            double d = 0;
            const auto [end, error] = engine::FromChars(text.data(), text.data() + text.size(), d);
            if (error == std::errc{} && end == text.data() + text.size() && !text.empty()) return inRange(d);
            Fail("text that reads as a number", value);
        }
        Fail("a number", value);
    }
}

// How a value is read: the wire reader (names exact, then ignoring case) or Decode (exact).
enum class Reading { Wire, Decode };

template <Record T> void ReadRecord(T& target, const nlohmann::json& object, Reading reading);

template <class T>
T ValueFromJson(const nlohmann::json& value, Reading reading) {
    if constexpr (kPrimitive<T>) {
        return PrimitiveFromJson<T>(value);
    } else if constexpr (kAnyJson<T>) {
        return value;
    } else if constexpr (OptionalTraits<T>::value) {
        if (value.is_null()) return std::nullopt;
        return ValueFromJson<typename OptionalTraits<T>::Value>(value, reading);
    } else if constexpr (Record<T>) {
        if (!value.is_object()) Fail("an object", value);
        T made{};
        ReadRecord(made, value, reading);
        return made;
    } else if constexpr (ListTraits<T>::value) {
        if (reading == Reading::Wire && value.is_null()) return T{};
        if (!value.is_array()) Fail("a list", value);
        T made;
        for (const auto& item : value) made.push_back(ValueFromJson<typename ListTraits<T>::Element>(item, reading));
        return made;
    } else if constexpr (ArrayTraits<T>::value) {
        if (!value.is_array() || value.size() != ArrayTraits<T>::size) {
            Fail("an array of " + std::to_string(ArrayTraits<T>::size), value);
        }
        T made{};
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i] = ValueFromJson<typename ArrayTraits<T>::Element>(value[i], reading);
        }
        return made;
    } else if constexpr (MapTraits<T>::value) {
        if (reading == Reading::Wire && value.is_null()) return T{};
        if (!value.is_object()) Fail("a map", value);
        T made;
        for (const auto& [key, item] : value.items()) {
            made.emplace(key, PrimitiveFromJson<typename MapTraits<T>::Value>(item));
        }
        return made;
    } else {
        static_assert(sizeof(T) == 0, "a field of a kind the field lists do not know");
    }
}

enum class Writing { Wire, Encode };

// Any JSON value as another JSON type (ordered members keep the order they have).
template <class Json, class From>
Json Convert(const From& value) {
    if constexpr (std::is_same_v<Json, From>) {
        return value;
    } else {
        if (value.is_object()) {
            Json out = Json::object();
            for (const auto& [key, item] : value.items()) out[key] = Convert<Json>(item);
            return out;
        }
        if (value.is_array()) {
            Json out = Json::array();
            for (const auto& item : value) out.push_back(Convert<Json>(item));
            return out;
        }
        if (value.is_string()) return value.template get<std::string>();
        if (value.is_boolean()) return value.template get<bool>();
        if (value.is_number_unsigned()) return value.template get<std::uint64_t>();
        if (value.is_number_integer()) return value.template get<std::int64_t>();
        if (value.is_number_float()) return value.template get<double>();
        return nullptr;
    }
}

template <class Json, Record T> Json WriteRecord(const T& source, Writing writing);

template <class Json, class T>
Json ValueToJson(const T& value, Writing writing) {
    if constexpr (kPrimitive<T>) {
        return value;
    } else if constexpr (kAnyJson<T>) {
        if (writing == Writing::Wire && value.is_object() && value.empty()) return nullptr;
        return Convert<Json>(value);
    } else if constexpr (OptionalTraits<T>::value) {
        if (!value) return nullptr;
        return ValueToJson<Json>(*value, writing);
    } else if constexpr (Record<T>) {
        return WriteRecord<Json>(value, writing);
    } else if constexpr (ListTraits<T>::value || ArrayTraits<T>::value) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(ValueToJson<Json>(item, writing));
        return out;
    } else if constexpr (MapTraits<T>::value) {
        if (writing == Writing::Wire && value.empty()) return nullptr;
        Json out = Json::object();
        for (const auto& [key, item] : value) out[key] = ValueToJson<Json>(item, writing);
        return out;
    } else {
        static_assert(sizeof(T) == 0, "a field of a kind the field lists do not know");
    }
}

template <class Json, Record T>
Json WriteRecord(const T& source, Writing writing) {
    Json out = Json::object();
    ForEach<T>([&](const auto& entry) {
        out[std::string(entry.name)] = ValueToJson<Json>(source.*entry.member, writing);
    });
    return out;
}

template <Record T>
void ReadRecord(T& target, const nlohmann::json& object, Reading reading) {
    if (!object.is_object()) Fail("an object", object);
    static constexpr auto names = Names<T>();
    if (reading == Reading::Decode) {
        // Field order, exact names; a failure leaves the fields before it set.
        ForEach<T>([&](const auto& entry) {
            const auto found = object.find(std::string(entry.name));
            if (found == object.end()) return;
            using Type = std::remove_cvref_t<decltype(target.*entry.member)>;
            target.*entry.member = ValueFromJson<Type>(*found, reading);
        });
        return;
    }
    // The wire: member order; an exact name wins, else the first field equal ignoring case.
    for (const auto& member : object.items()) {
        // Plain references, not a structured binding: the lambda below captures them.
        const std::string& key = member.key();
        const nlohmann::json& value = member.value();
        std::size_t index = names.size();
        for (std::size_t i = 0; i < names.size() && index == names.size(); ++i) {
            if (names[i] == key) index = i;
        }
        for (std::size_t i = 0; i < names.size() && index == names.size(); ++i) {
            if (EqualsIgnoringCase(names[i], key)) index = i;
        }
        if (index == names.size()) continue;
        VisitAt<T>(index, [&](const auto& entry) {
            using Type = std::remove_cvref_t<decltype(target.*entry.member)>;
            try {
                target.*entry.member = ValueFromJson<Type>(value, reading);
            } catch (const ConvertError& e) {
                throw ConvertError(std::string(entry.name) + ": " + e.what());
            }
        });
    }
}

}  // namespace fields

// Deeper than any message or queue file this client writes by far, shallow enough that nothing
// that walks a value recursively can run out of stack.
inline constexpr int kMaxDepth = 128;

// JSON text as a value. Throws nlohmann::json's parse_error for text that is not JSON, and
// ConvertError for text nested more than kMaxDepth levels deep, refused while parsing, before
// any of it is held.
inline nlohmann::json ParseJson(std::string_view text) {
    using Event = nlohmann::json::parse_event_t;
    return nlohmann::json::parse(text, [](int depth, Event event, nlohmann::json&) {
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxDepth) {
            throw ConvertError("JSON nested more than " + std::to_string(kMaxDepth) + " levels deep");
        }
        return true;
    });
}

// The wire form of a record: a JSON object with one member per field. With the default
// ordered_json its members keep the field order; nlohmann::json sorts them by name.
template <class Json = nlohmann::ordered_json, Record T>
Json WriteJson(const T& source) {
    return fields::WriteRecord<Json>(source, fields::Writing::Wire);
}

// Reads a JSON object onto `target`: members without a field are ignored, fields without a
// member keep their value. Throws ConvertError for a value its field cannot take.
template <Record T>
void ReadJson(T& target, const nlohmann::json& object) {
    fields::ReadRecord(target, object, fields::Reading::Wire);
}

struct Extension {
    template <class T>
    static constexpr bool IsGenericList() {
        return fields::ListTraits<std::remove_cv_t<T>>::value;
    }
};

struct DictionaryUtils {
    // Writes the values of `map` (a JSON object) onto the fields of `target` whose names are its
    // keys, exactly as spelled, in field order, and returns `target`. Throws ConvertError for a
    // value of a shape its field cannot take; fields set before the failure stay set.
    template <Record T>
    static T& Decode(T& target, const nlohmann::json& map) {
        fields::ReadRecord(target, map, fields::Reading::Decode);
        return target;
    }

    // The fields of `source` as such a map (strings stay strings, records become maps).
    template <Record T>
    static nlohmann::json Encode(const T& source) {
        return fields::WriteRecord<nlohmann::json>(source, fields::Writing::Encode);
    }
};

}  // namespace BrambleSDK
