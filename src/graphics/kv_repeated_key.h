// KvRepeatedKey: whether what a drawing object would keep a ready-made
// picture for was asked for in an earlier render pass as well. A picture
// worked out over the screen's background colour pays only when the same
// colour (and opacities) come back frame after frame; a window fading in
// or a colour that changes every frame would rebuild it for one frame.
#pragma once

#include <cstdint>

namespace marl::graphics {

template <class Key>
class KvRepeatedKey {
 public:
  // True when `key` was asked for in an earlier pass than `pass`, with no
  // other key asked for in between; notes it otherwise.
  bool AskedBefore(const Key& key, uint64_t pass) {
    if (!seen_ || !(key_ == key)) {
      seen_ = true;
      key_ = key;
      pass_ = pass;
      return false;
    }
    return pass_ != pass;
  }
  void Forget() { seen_ = false; }

 private:
  bool seen_ = false;
  Key key_{};
  uint64_t pass_ = 0;
};

}  // namespace marl::graphics
