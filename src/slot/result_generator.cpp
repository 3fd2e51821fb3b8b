/*
 * Instantiates the interface-based generator once, matching the header's extern template.
 */
#include "slot/result_generator.h"

namespace dn7::slot {

template class BasicResultGenerator<RandomSource>;

}  // namespace dn7::slot
