// The built-in Ruby text of the Saga data classes (see builtin_saga.cpp).
#pragma once

namespace marl::script {

// Zero-terminated UTF-8 Ruby source defining module Saga and its data
// classes; evaluated at the end of set-up stage 1.
const char* SagaClassesText();

}  // namespace marl::script
