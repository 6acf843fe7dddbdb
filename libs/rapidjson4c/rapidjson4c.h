// RapidJSON.so: flat handle functions over RapidJSON, one RapidJSON operation
// each. Handles are opaque pointers to objects the library owns; a null handle
// stands for no object. Every function checks kinds, positions, pointers and
// writer order before it acts, and gives its neutral result (null, 0, false)
// when the operation cannot be done, so no call can abort the caller.
//
// The program binds this file by name at its first call (see
// foundation/json/rapidjson_api.h); nothing links against it directly.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(RAPIDJSON4C_BUILDING)
// While the library itself is built, the functions are exported with default visibility, so they
// stay findable by name even when other symbols are hidden.
#define RAPIDJSON4C_API extern "C" __attribute__((visibility("default")))
#else
// Elsewhere the declarations have plain C linkage, so each symbol name equals the name listed in
// RAPIDJSON4C_FUNCTIONS.
#define RAPIDJSON4C_API extern "C"
#endif

// Document. Its handle is also a value handle: the document is its own root.
RAPIDJSON4C_API void* rapidjson_docment_create();
// A handle that is not a live document, such as a value handle or one already destroyed, is
// ignored. The document is unregistered before it is deleted, so a repeated destroy does nothing.
RAPIDJSON4C_API void rapidjson_docment_destory(void* document);
// Null text with a nonzero length is refused, while null with length 0 is parsed as empty text. On
// failure the document is reset to null.
RAPIDJSON4C_API bool rapidjson_docment_parse(void* document, const char* utf8, size_t length);
// RapidJSON parses in place: it rewrites the caller's NUL-terminated buffer and leaves the
// document's strings pointing into it, so the buffer must outlive that content.
RAPIDJSON4C_API bool rapidjson_docment_parse_insitu(void* document, char* utf8);
// Returns RapidJSON's ParseErrorCode as an int, or kParseErrorDocumentEmpty for a handle that is
// not a live document.
RAPIDJSON4C_API int rapidjson_docment_get_parse_error(void* document);
// The error's byte offset in the parsed text, or -1 for a handle that is not a live document.
RAPIDJSON4C_API int64_t rapidjson_docment_get_error_offset(void* document);
// The allocator belongs to the document and lives as long as it does. Values added inside this
// document should be given this allocator.
RAPIDJSON4C_API void* rapidjson_docment_get_allocator(void* document);
// Creates each missing step of the path inside the document and returns the value there. Gives
// null for an unknown document, a pointer too long for 32-bit sizes, or pointer syntax RapidJSON
// rejects.
RAPIDJSON4C_API void* rapidjson_create_value_by_pointer_string(void* document, const char* pointer,
                                                               size_t length);
// Here root may be any value handle and is not looked up in the registry. The result is null when
// the path does not resolve, and unresolvedTokenIndex, when given, is passed on to RapidJSON's
// Get.
RAPIDJSON4C_API void* rapidjson_get_value_by_pointer_string(void* root, const char* pointer,
                                                            size_t length,
                                                            size_t* unresolvedTokenIndex);
// Returns an existing value at the path unchanged; the copied default is moved in only when the
// path had to be created.
RAPIDJSON4C_API void* rapidjson_get_value_by_pointer_with_default_string(void* document,
                                                                         const char* pointer,
                                                                         size_t length,
                                                                         void* defaultValue);

// Values. Kinds: 0 null, 1 false, 2 true, 3 object, 4 array, 5 string, 6 number.
RAPIDJSON4C_API void* rapidjson_value_create(int kind);
RAPIDJSON4C_API void rapidjson_value_destory(void* value);
RAPIDJSON4C_API int rapidjson_value_get_type(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_null(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_false(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_true(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_bool(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_object(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_array(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_number(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_int(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_uint(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_int64(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_uint64(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_double(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_string(void* value);
// In RapidJSON, a number is a lossless double when converting it to double and back gives the same
// value.
RAPIDJSON4C_API bool rapidjson_value_is_lossless_double(void* value);
// In RapidJSON, IsFloat means a double within float range, and IsLosslessFloat also requires the
// float to hold the value exactly.
RAPIDJSON4C_API bool rapidjson_value_is_float(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_lossless_float(void* value);

RAPIDJSON4C_API void* rapidjson_value_set_null(void* value);
RAPIDJSON4C_API bool rapidjson_value_get_bool(void* value);
RAPIDJSON4C_API void* rapidjson_value_set_bool(void* value, bool b);
RAPIDJSON4C_API void* rapidjson_value_set_object(void* value);
RAPIDJSON4C_API void* rapidjson_value_set_array(void* value);
RAPIDJSON4C_API int32_t rapidjson_value_get_int(void* value);
RAPIDJSON4C_API int64_t rapidjson_value_get_int64(void* value);
RAPIDJSON4C_API double rapidjson_value_get_double(void* value);
RAPIDJSON4C_API float rapidjson_value_get_float(void* value);
RAPIDJSON4C_API void* rapidjson_value_set_int(void* value, int32_t i);
RAPIDJSON4C_API void* rapidjson_value_set_int64(void* value, int64_t i);
RAPIDJSON4C_API void* rapidjson_value_set_double(void* value, double d);
RAPIDJSON4C_API void* rapidjson_value_set_float(void* value, float f);
// The string's bytes, NUL-terminated, and their count in `length` when given.
RAPIDJSON4C_API const char* rapidjson_value_get_string(void* value, size_t* length);
RAPIDJSON4C_API void* rapidjson_value_set_string(void* value, const char* utf8, size_t length,
                                                 void* allocator);

// Objects. Member names are UTF-8 bytes with their length.
RAPIDJSON4C_API size_t rapidjson_value_get_member_count(void* value);
RAPIDJSON4C_API bool rapidjson_value_is_object_empty(void* value);
// Fills at most `capacity` entries of each array given (either may be null)
// and returns the number of members.
RAPIDJSON4C_API size_t rapidjson_value_get_members(void* object, const char** names, void** values,
                                                   size_t capacity);
RAPIDJSON4C_API bool rapidjson_value_has_member(void* object, const char* name, size_t nameLength);
RAPIDJSON4C_API void* rapidjson_value_find_member(void* object, const char* name,
                                                  size_t nameLength);
// RapidJSON takes a new member's storage from the allocator given, which should belong to the
// document that holds the object.
RAPIDJSON4C_API void* rapidjson_value_add_member(void* object, const char* name, size_t nameLength,
                                                 void* value, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_add_member_null(void* object, const char* name,
                                                      size_t nameLength, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_add_member_bool(void* object, const char* name,
                                                      size_t nameLength, bool b, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_add_member_int(void* object, const char* name,
                                                     size_t nameLength, int32_t i, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_add_member_int64(void* object, const char* name,
                                                       size_t nameLength, int64_t i,
                                                       void* allocator);
RAPIDJSON4C_API void* rapidjson_value_add_member_float(void* object, const char* name,
                                                       size_t nameLength, float f, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_add_member_double(void* object, const char* name,
                                                        size_t nameLength, double d,
                                                        void* allocator);
RAPIDJSON4C_API void* rapidjson_value_add_member_string(void* object, const char* name,
                                                        size_t nameLength, const char* utf8,
                                                        size_t length, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_add_member_array(void* object, const char* name,
                                                       size_t nameLength, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_add_member_object(void* object, const char* name,
                                                        size_t nameLength, void* allocator);
RAPIDJSON4C_API void rapidjson_value_remove_all_members(void* object);
RAPIDJSON4C_API bool rapidjson_value_remove_member(void* object, const char* name,
                                                   size_t nameLength);
RAPIDJSON4C_API bool rapidjson_value_erase_member(void* object, const char* name,
                                                  size_t nameLength);

// Arrays.
RAPIDJSON4C_API size_t rapidjson_value_get_size(void* array);
RAPIDJSON4C_API bool rapidjson_value_is_empty(void* array);
RAPIDJSON4C_API void rapidjson_value_clear(void* array);
RAPIDJSON4C_API void* rapidjson_value_get_at(void* array, int64_t position);
// As with members, new elements take their storage from the allocator given, which should belong
// to the array's document.
RAPIDJSON4C_API void* rapidjson_value_pushback(void* array, void* value, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_pushback_null(void* array, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_pushback_bool(void* array, bool b, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_pushback_int(void* array, int32_t i, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_pushback_int64(void* array, int64_t i, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_pushback_float(void* array, float f, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_pushback_double(void* array, double d, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_pushback_string(void* array, const char* utf8, size_t length,
                                                      void* allocator);
RAPIDJSON4C_API void* rapidjson_value_pushback_object(void* array, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_pushback_array(void* array, void* allocator);
RAPIDJSON4C_API void* rapidjson_value_popback(void* array);
// Erases `count` elements from `position` (a count of 0 erases one) and gives
// the element now at that position, null when none is left there.
RAPIDJSON4C_API void* rapidjson_value_erase(void* array, int64_t position, int64_t count);

// Whole values.
RAPIDJSON4C_API void* rapidjson_value_swap(void* value, void* other);
RAPIDJSON4C_API void* rapidjson_value_copy(void* target, void* source, void* allocator);
RAPIDJSON4C_API bool rapidjson_value_accept(void* value, void* writer);

// String buffer of UTF-8 bytes.
RAPIDJSON4C_API void* rapidjson_string_buffer_create(size_t capacity);
RAPIDJSON4C_API void rapidjson_string_buffer_destory(void* buffer);
RAPIDJSON4C_API void rapidjson_string_buffer_put(void* buffer, char byte);
// RapidJSON's PutUnsafe writes without growing the buffer, so room must have been reserved first.
RAPIDJSON4C_API void rapidjson_string_buffer_putunsafe(void* buffer, char byte);
RAPIDJSON4C_API void rapidjson_string_buffer_flush(void* buffer);
RAPIDJSON4C_API void rapidjson_string_buffer_clear(void* buffer);
RAPIDJSON4C_API void rapidjson_string_buffer_shrink_to_fit(void* buffer);
RAPIDJSON4C_API void rapidjson_string_buffer_reserve(void* buffer, size_t count);
// RapidJSON's Push returns space for count bytes at the end for the caller to fill; the pointer
// holds only until the buffer next grows.
RAPIDJSON4C_API char* rapidjson_string_buffer_push(void* buffer, size_t count);
// The unsafe form does not grow the buffer, so the bytes must have been reserved first.
RAPIDJSON4C_API char* rapidjson_string_buffer_pushunsafe(void* buffer, size_t count);
RAPIDJSON4C_API void rapidjson_string_buffer_pop(void* buffer, size_t count);
// RapidJSON terminates the content with a NUL it does not count in the size.
RAPIDJSON4C_API const char* rapidjson_string_buffer_get_string(void* buffer);
RAPIDJSON4C_API size_t rapidjson_string_buffer_get_size(void* buffer);
RAPIDJSON4C_API size_t rapidjson_string_buffer_get_length(void* buffer);

// Writer of compact JSON into one string buffer.
RAPIDJSON4C_API void* rapidjson_writer_create(void* buffer, size_t levelDepth);
RAPIDJSON4C_API void rapidjson_writer_destory(void* writer);
RAPIDJSON4C_API void rapidjson_writer_reset(void* writer, void* buffer);
// In RapidJSON a writer is complete once one whole top-level value has been written and no level
// is open.
RAPIDJSON4C_API bool rapidjson_writer_is_complete(void* writer);
RAPIDJSON4C_API int rapidjson_writer_get_max_decimal_places(void* writer);
// RapidJSON cuts digits beyond this many decimal places from the doubles it writes.
RAPIDJSON4C_API void rapidjson_writer_set_max_decimal_places(void* writer, int places);
RAPIDJSON4C_API bool rapidjson_writer_rawvalue(void* writer, const char* json, size_t length,
                                               int kind);
RAPIDJSON4C_API void rapidjson_writer_flush(void* writer);
RAPIDJSON4C_API bool rapidjson_writer_null(void* writer);
RAPIDJSON4C_API bool rapidjson_writer_bool(void* writer, bool b);
RAPIDJSON4C_API bool rapidjson_writer_int(void* writer, int32_t i);
RAPIDJSON4C_API bool rapidjson_writer_int64(void* writer, int64_t i);
RAPIDJSON4C_API bool rapidjson_writer_double(void* writer, double d);
RAPIDJSON4C_API bool rapidjson_writer_rawnumber(void* writer, const char* number, size_t length,
                                                bool copy);
RAPIDJSON4C_API bool rapidjson_writer_string(void* writer, const char* utf8, size_t length,
                                             bool copy);
RAPIDJSON4C_API bool rapidjson_writer_startobject(void* writer);
// A key fits only inside an object, where a new member starts.
RAPIDJSON4C_API bool rapidjson_writer_key(void* writer, const char* utf8, size_t length, bool copy);
RAPIDJSON4C_API bool rapidjson_writer_endobject(void* writer, size_t memberCount);
RAPIDJSON4C_API bool rapidjson_writer_startarray(void* writer);
RAPIDJSON4C_API bool rapidjson_writer_endarray(void* writer, size_t elementCount);

// Every function above, for binding them by name: X(name) per function.
#define RAPIDJSON4C_FUNCTIONS(X)                        \
  X(rapidjson_docment_create)                           \
  X(rapidjson_docment_destory)                          \
  X(rapidjson_docment_parse)                            \
  X(rapidjson_docment_parse_insitu)                     \
  X(rapidjson_docment_get_parse_error)                  \
  X(rapidjson_docment_get_error_offset)                 \
  X(rapidjson_docment_get_allocator)                    \
  X(rapidjson_create_value_by_pointer_string)           \
  X(rapidjson_get_value_by_pointer_string)              \
  X(rapidjson_get_value_by_pointer_with_default_string) \
  X(rapidjson_value_create)                             \
  X(rapidjson_value_destory)                            \
  X(rapidjson_value_get_type)                           \
  X(rapidjson_value_is_null)                            \
  X(rapidjson_value_is_false)                           \
  X(rapidjson_value_is_true)                            \
  X(rapidjson_value_is_bool)                            \
  X(rapidjson_value_is_object)                          \
  X(rapidjson_value_is_array)                           \
  X(rapidjson_value_is_number)                          \
  X(rapidjson_value_is_int)                             \
  X(rapidjson_value_is_uint)                            \
  X(rapidjson_value_is_int64)                           \
  X(rapidjson_value_is_uint64)                          \
  X(rapidjson_value_is_double)                          \
  X(rapidjson_value_is_string)                          \
  X(rapidjson_value_is_lossless_double)                 \
  X(rapidjson_value_is_float)                           \
  X(rapidjson_value_is_lossless_float)                  \
  X(rapidjson_value_set_null)                           \
  X(rapidjson_value_get_bool)                           \
  X(rapidjson_value_set_bool)                           \
  X(rapidjson_value_set_object)                         \
  X(rapidjson_value_set_array)                          \
  X(rapidjson_value_get_int)                            \
  X(rapidjson_value_get_int64)                          \
  X(rapidjson_value_get_double)                         \
  X(rapidjson_value_get_float)                          \
  X(rapidjson_value_set_int)                            \
  X(rapidjson_value_set_int64)                          \
  X(rapidjson_value_set_double)                         \
  X(rapidjson_value_set_float)                          \
  X(rapidjson_value_get_string)                         \
  X(rapidjson_value_set_string)                         \
  X(rapidjson_value_get_member_count)                   \
  X(rapidjson_value_is_object_empty)                    \
  X(rapidjson_value_get_members)                        \
  X(rapidjson_value_has_member)                         \
  X(rapidjson_value_find_member)                        \
  X(rapidjson_value_add_member)                         \
  X(rapidjson_value_add_member_null)                    \
  X(rapidjson_value_add_member_bool)                    \
  X(rapidjson_value_add_member_int)                     \
  X(rapidjson_value_add_member_int64)                   \
  X(rapidjson_value_add_member_float)                   \
  X(rapidjson_value_add_member_double)                  \
  X(rapidjson_value_add_member_string)                  \
  X(rapidjson_value_add_member_array)                   \
  X(rapidjson_value_add_member_object)                  \
  X(rapidjson_value_remove_all_members)                 \
  X(rapidjson_value_remove_member)                      \
  X(rapidjson_value_erase_member)                       \
  X(rapidjson_value_get_size)                           \
  X(rapidjson_value_is_empty)                           \
  X(rapidjson_value_clear)                              \
  X(rapidjson_value_get_at)                             \
  X(rapidjson_value_pushback)                           \
  X(rapidjson_value_pushback_null)                      \
  X(rapidjson_value_pushback_bool)                      \
  X(rapidjson_value_pushback_int)                       \
  X(rapidjson_value_pushback_int64)                     \
  X(rapidjson_value_pushback_float)                     \
  X(rapidjson_value_pushback_double)                    \
  X(rapidjson_value_pushback_string)                    \
  X(rapidjson_value_pushback_object)                    \
  X(rapidjson_value_pushback_array)                     \
  X(rapidjson_value_popback)                            \
  X(rapidjson_value_erase)                              \
  X(rapidjson_value_swap)                               \
  X(rapidjson_value_copy)                               \
  X(rapidjson_value_accept)                             \
  X(rapidjson_string_buffer_create)                     \
  X(rapidjson_string_buffer_destory)                    \
  X(rapidjson_string_buffer_put)                        \
  X(rapidjson_string_buffer_putunsafe)                  \
  X(rapidjson_string_buffer_flush)                      \
  X(rapidjson_string_buffer_clear)                      \
  X(rapidjson_string_buffer_shrink_to_fit)              \
  X(rapidjson_string_buffer_reserve)                    \
  X(rapidjson_string_buffer_push)                       \
  X(rapidjson_string_buffer_pushunsafe)                 \
  X(rapidjson_string_buffer_pop)                        \
  X(rapidjson_string_buffer_get_string)                 \
  X(rapidjson_string_buffer_get_size)                   \
  X(rapidjson_string_buffer_get_length)                 \
  X(rapidjson_writer_create)                            \
  X(rapidjson_writer_destory)                           \
  X(rapidjson_writer_reset)                             \
  X(rapidjson_writer_is_complete)                       \
  X(rapidjson_writer_get_max_decimal_places)            \
  X(rapidjson_writer_set_max_decimal_places)            \
  X(rapidjson_writer_rawvalue)                          \
  X(rapidjson_writer_flush)                             \
  X(rapidjson_writer_null)                              \
  X(rapidjson_writer_bool)                              \
  X(rapidjson_writer_int)                               \
  X(rapidjson_writer_int64)                             \
  X(rapidjson_writer_double)                            \
  X(rapidjson_writer_rawnumber)                         \
  X(rapidjson_writer_string)                            \
  X(rapidjson_writer_startobject)                       \
  X(rapidjson_writer_key)                               \
  X(rapidjson_writer_endobject)                         \
  X(rapidjson_writer_startarray)                        \
  X(rapidjson_writer_endarray)
