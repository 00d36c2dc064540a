/*
 * Converts between JavaScriptCore values and the bridge's ArgValue and ResultValue. Strings are
 * read through the engine's UTF-8 bytes; when that falls short of the string's length, a small
 * script reads them again unit by unit so lone surrogates survive. Arguments are converted one
 * object level deep, results recursively, and each intermediate reference is released once
 * attached to its parent.
 */
#include "bridge/page/jsc_conversion.h"

#include "config/text_encoding.h"

namespace vorna {
namespace {

// Every UTF-16 unit of a string, unpaired surrogates included, which the
// engine's UTF-8 text cannot carry (it stops at the first one).
constexpr const char* kStringUnits =
    "(function(s){var u=new Uint16Array(s.length);"
    "for(var i=0;i<s.length;i++)u[i]=s.charCodeAt(i);return u;})";

// Evaluates the helper in the value's own context, calls it on the string and copies the returned
// array. Any failure yields empty text, and a pending exception is cleared so it does not reach
// the page.
std::u16string UnitsOf(JSCValue* value) {
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* units = nullptr;
  if (JSCValue* function = jsc_context_evaluate(context, kStringUnits, -1)) {
    units = jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    g_object_unref(function);
  }
  std::u16string text;
  // Only a UINT16 typed array is read as char16_t data; anything else leaves the text empty.
  if (units && jsc_value_is_typed_array(units) &&
      jsc_value_typed_array_get_type(units) == JSC_TYPED_ARRAY_UINT16) {
    gsize length = 0;
    const auto* data = static_cast<const char16_t*>(jsc_value_typed_array_get_data(units, &length));
    if (data) text.assign(data, length);
  }
  if (units) g_object_unref(units);
  jsc_context_clear_exception(context);
  return text;
}

// Reads the script-side length; a missing, zero, negative or NaN length gives 0.
size_t LengthOf(JSCValue* value) {
  JSCValue* length = jsc_value_object_get_property(value, "length");
  if (!length) return 0;
  const double units = jsc_value_to_double(length);
  g_object_unref(length);
  return units > 0 ? static_cast<size_t>(units) : 0;
}

std::u16string ToText(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return {};
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // Both sides are compared in UTF-16 units. For example, a 5-unit string whose UTF-8 stops after
  // 3 units triggers the unit-by-unit read.
  std::u16string text = Utf8ToUtf16(std::string(data ? data : "", size));
  g_bytes_unref(bytes);
  // Text that came through UTF-8 whole is the common case; only a string the
  // conversion cut short is read again unit by unit.
  if (text.size() != LengthOf(value)) text = UnitsOf(value);
  return text;
}

// The argument itself is converted at depth 0 and its properties at depth 1. At depth 1 an object
// keeps kind kObject but gets no properties, which bounds the walk.
ArgValue Convert(JSCValue* value, int depth) {
  if (jsc_value_is_undefined(value)) return ArgValue::Undefined();
  if (jsc_value_is_null(value)) {
    ArgValue a;
    a.kind = ArgValue::Kind::kNull;
    return a;
  }
  if (jsc_value_is_boolean(value)) return ArgValue::Boolean(jsc_value_to_boolean(value));
  if (jsc_value_is_number(value)) return ArgValue::Number(jsc_value_to_double(value));
  if (jsc_value_is_string(value)) return ArgValue::String(ToText(value));
  if (jsc_value_is_object(value)) {
    ArgValue object = ArgValue::Object();
    if (depth > 0) return object;
    gchar** names = jsc_value_object_enumerate_properties(value);
    // Property names arrive as UTF-8 and are widened. The null-terminated name array is freed
    // after the loop.
    for (gchar** name = names; name && *name; ++name) {
      JSCValue* property = jsc_value_object_get_property(value, *name);
      object.properties.push_back({Utf8ToUtf16(*name), Convert(property, depth + 1)});
      g_object_unref(property);
    }
    g_strfreev(names);
    return object;
  }
  // Values that match none of the tests above become kOther.
  ArgValue other;
  other.kind = ArgValue::Kind::kOther;
  return other;
}

JSCValue* NewString(JSCContext* context, const std::u16string& text) {
  std::string utf8 = Utf16ToUtf8(text);
  // Built from explicit bytes and a length, so an embedded zero unit does not end the string.
  GBytes* bytes = g_bytes_new(utf8.data(), utf8.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

}  // namespace

ArgValue ToArgValue(JSCValue* value) { return Convert(value, 0); }

JSCValue* ToJscValue(JSCContext* context, const ResultValue& result) {
  switch (result.kind) {
    case ResultValue::Kind::kUnset:
      return jsc_value_new_undefined(context);
    case ResultValue::Kind::kBoolean:
      return jsc_value_new_boolean(context, result.boolean);
    case ResultValue::Kind::kInteger:
      // Integer and double results both become JS numbers; an int32 widens to double exactly.
      return jsc_value_new_number(context, result.integer);
    case ResultValue::Kind::kDouble:
      return jsc_value_new_number(context, result.number);
    case ResultValue::Kind::kString:
      return NewString(context, result.text);
    case ResultValue::Kind::kObject: {
      JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
      for (const ResultProperty& p : result.properties) {
        JSCValue* value = ToJscValue(context, p.value);
        // Each child reference is released after it is set, since the object keeps its own.
        jsc_value_object_set_property(object, Utf16ToUtf8(p.name).c_str(), value);
        g_object_unref(value);
      }
      return object;
    }
    case ResultValue::Kind::kArray: {
      // The holder owns the element references through g_object_unref, so dropping it after the JS
      // array is built releases the temporaries.
      GPtrArray* elements = g_ptr_array_new_with_free_func(g_object_unref);
      for (const ResultValue& e : result.elements)
        g_ptr_array_add(elements, ToJscValue(context, e));
      JSCValue* array = jsc_value_new_array_from_garray(context, elements);
      g_ptr_array_unref(elements);
      return array;
    }
  }
  // Reached only for a kind outside the enumeration.
  return jsc_value_new_undefined(context);
}

}  // namespace vorna
