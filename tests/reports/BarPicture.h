#pragma once
#include <reports/YieldChart.h>

#include <QImage>
#include <algorithm>
#include <vector>

// A bar found in a picture of the yield chart: the rows it covers and its length in pixels.
struct MeasuredBar {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int length = 0;
};

// What a picture of the yield chart shows, read from its pixels alone: the percent axis'
// line (its longest run of the axis colour, from 0 % to the axis' top, both ends included)
// and the bars from the top down (rows holding the bar colour; each bar's length is its
// longest run on one row, since its figure's text breaks the rows it crosses).
struct BarPicture {
    explicit BarPicture(const QImage& picture) {
        const QRgb bar = velmora::YieldChart::barColour().rgb() & 0xffffff;
        const QRgb axis = velmora::YieldChart::axisColour().rgb() & 0xffffff;
        bool inBar = false;
        for (int y = 0; y < picture.height(); ++y) {
            const Run barRun = longestRun(picture, y, bar);
            const Run axisRun = longestRun(picture, y, axis);
            if (axisRun.length > axisLength + 1) {
                axisLength = axisRun.length - 1;
                zeroX = axisRun.left;
            }
            if (barRun.length == 0) {
                inBar = false;
                continue;
            }
            if (!inBar)
                bars.push_back({y, y, barRun.left, 0});
            inBar = true;
            MeasuredBar& current = bars.back();
            current.bottom = y;
            if (barRun.length > current.length) {
                current.length = barRun.length;
                current.left = barRun.left;
            }
        }
    }

    int zeroX = 0;
    int axisLength = 0; // pixels from 0 % to the axis' top
    std::vector<MeasuredBar> bars;

private:
    struct Run {
        int left = 0;
        int length = 0;
    };

    static Run longestRun(const QImage& picture, int y, QRgb colour) {
        Run best;
        int start = -1;
        for (int x = 0; x <= picture.width(); ++x) {
            const bool same = x < picture.width() && (picture.pixel(x, y) & 0xffffff) == colour;
            if (same && start < 0)
                start = x;
            if (!same && start >= 0) {
                if (x - start > best.length)
                    best = {start, x - start};
                start = -1;
            }
        }
        return best;
    }
};
