/*
 * Lays out rows in two passes: the first finds each column's widest cell, the second pads the
 * cells to those widths.
 */
#include "text_table.h"

#include <algorithm>

namespace {

size_t Width(const std::string& text) {
    // UTF-8 continuation bytes do not start a character.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::string TextTable::Text(const std::string& indent) const {
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
        // Rows may differ in length; the widths grow to the longest one.
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
    }
    std::string text;
    for (const auto& row : rows_) {
        std::string line = indent;
        for (size_t i = 0; i < row.size(); ++i) {
            // Counted in characters, not bytes: in a column 5 wide the cell "12" gets 3 spaces, in
            // front when right-aligned, else behind.
            size_t gap = widths[i] - Width(row[i]);
            bool right = std::find(rightAligned_.begin(), rightAligned_.end(), i) != rightAligned_.end();
            if (i > 0) line += "  ";
            if (right) line.append(gap, ' ');
            line += row[i];
            if (!right && i + 1 < row.size()) line.append(gap, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}
