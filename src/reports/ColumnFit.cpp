#include "ColumnFit.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace velmora {

std::vector<double> fitColumnWidths(const std::vector<double>& designed,
                                    const std::vector<double>& minimum, double available) {
    const std::size_t count = designed.size();
    std::vector<double> widths(count, 0.0);
    if (count == 0)
        return widths;
    const double minimaSum = std::accumulate(minimum.begin(), minimum.end(), 0.0);
    if (minimaSum >= available) {
        for (std::size_t i = 0; i < count; ++i)
            widths[i] = minimaSum > 0 ? minimum[i] * available / minimaSum : available / count;
        return widths;
    }
    // Each round fixes at least one more column at its minimum, or shares out the rest.
    std::vector<bool> atMinimum(count, false);
    for (;;) {
        double room = available, shares = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (atMinimum[i])
                room -= minimum[i];
            else
                shares += designed[i] > 0 ? designed[i] : 0;
        }
        bool fixedMore = false;
        for (std::size_t i = 0; i < count; ++i) {
            if (atMinimum[i])
                continue;
            const double share = shares > 0 ? std::max(designed[i], 0.0) * room / shares : 0;
            if (share < minimum[i] || shares <= 0) {
                atMinimum[i] = true;
                fixedMore = true;
            }
            widths[i] = share;
        }
        if (!fixedMore)
            break;
    }
    // Rounding aside, the sum is `available`; where every column sits at its minimum the
    // room left over goes to the last column.
    for (std::size_t i = 0; i < count; ++i)
        if (atMinimum[i])
            widths[i] = minimum[i];
    const double used = std::accumulate(widths.begin(), widths.end(), 0.0);
    widths.back() += available - used;
    return widths;
}

} // namespace velmora
