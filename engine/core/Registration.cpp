// Type registrations of the core components.
#include "engine/core/Fields.h"

namespace bt {

BT_REGISTER(Transform, Component) {}
BT_REGISTER(Behaviour, Component) {}

}  // namespace bt
