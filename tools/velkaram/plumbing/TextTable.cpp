/*
 * Renders rows of text cells as aligned columns. render makes two passes: the first takes each
 * column's width as its widest cell in characters, the second pads every cell to that width on its
 * left or right side.
 */
#include "velkaram/TextTable.h"

#include <algorithm>

namespace velkaram {

namespace {

// Columns line up by characters, not bytes: UTF-8 continuation bytes take no room.
size_t width_of(const std::string& s) {
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx): "é" (C3 A9) has a width of 1.
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string TextTable::render(int indent) const {
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
        // Rows may differ in length; widths grows to the longest row, and shorter rows simply end
        // early.
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], width_of(row[c]));
    }
    std::string out;
    for (const auto& row : rows_) {
        std::string line(size_t(std::max(indent, 0)), ' ');
        for (size_t c = 0; c < row.size(); ++c) {
            const size_t pad = widths[c] - width_of(row[c]);
            // A column with no flag in right_ is left-aligned.
            const bool right = c < right_.size() && right_[c];
            if (c > 0) line += "  ";
            if (right) line.append(pad, ' ');
            line += row[c];
            if (!right) line.append(pad, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    return out;
}

}  // namespace velkaram
