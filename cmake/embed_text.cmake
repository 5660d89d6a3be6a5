# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAMESPACE=ns -DFUNCTION=Name [-DRUBY=ruby] -P embed_text.cmake
# Writes a C++ file defining `const char* ns::Name()` that returns the bytes
# of INPUT, zero-terminated. The bytes are written as numbers, so any text
# (UTF-8, quotes, backslashes) comes through unchanged. With RUBY, the text
# is syntax-checked first and a text that does not parse fails the build.
if(RUBY)
  execute_process(COMMAND "${RUBY}" -c "${INPUT}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${INPUT} is not valid Ruby:\n${errors}")
  endif()
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
set(bytes "")
set(line "")
set(count 0)
math(EXPR last "${length} - 2")
if(length GREATER 0)
  foreach(i RANGE 0 ${last} 2)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    string(APPEND line "0x${byte},")
    math(EXPR count "${count} + 1")
    if(count EQUAL 24)
      string(APPEND bytes "    ${line}\n")
      set(line "")
      set(count 0)
    endif()
  endforeach()
endif()
string(APPEND bytes "    ${line}0x00\n")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${source_name} when the library was built; edit that file.
namespace ${NAMESPACE} {
namespace {
const unsigned char kText[] = {
${bytes}};
}  // namespace
const char* ${FUNCTION}() { return reinterpret_cast<const char*>(kText); }
}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
