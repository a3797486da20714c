#pragma once
#include <vector>

namespace velmora {

// Widths for columns sharing `available` room in proportion to their designed widths,
// none narrower than its minimum: a column its share would squeeze gets its minimum and
// the others share what is left. When even the minima do not fit, they are scaled down
// together. The widths always add up to `available`.
std::vector<double> fitColumnWidths(const std::vector<double>& designed,
                                    const std::vector<double>& minimum, double available);

} // namespace velmora
