#pragma once
// Whether the companion's tips are given (the "Companion tips" option). The
// tip volumes read it; the options write it.
namespace bt {

class VorireTipTrigger {
 public:
  static inline bool activated = true;
};

}  // namespace bt
