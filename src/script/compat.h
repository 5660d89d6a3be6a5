// What game scripts written for Ruby 1.8 rely on and Ruby 3.1 no longer has.
#pragma once

namespace marl::script {

// Installs Object#type, Hash#index and Array#nitems, and makes $KCODE a
// quiet global (assigning it selected the source encoding in Ruby 1.8; here
// source text is always UTF-8).
void InstallCompatibilityLayer();

}  // namespace marl::script
