// Rows of cells laid out in aligned columns, for the text reports. Pure.
#ifndef JBGHOST_TEXT_TABLE_H
#define JBGHOST_TEXT_TABLE_H

#include <string>
#include <utility>
#include <vector>

class TextTable {
public:
    // Columns whose index is in `rightAligned` are aligned to the right
    // (numbers); the others to the left.
    explicit TextTable(std::vector<size_t> rightAligned = {}) : rightAligned_(std::move(rightAligned)) {}

    void Row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

    // One line per row, each starting with `indent`, columns two spaces
    // apart, no trailing spaces. Widths count UTF-8 characters.
    std::string Text(const std::string& indent) const;

private:
    std::vector<size_t> rightAligned_;
    std::vector<std::vector<std::string>> rows_;
};

#endif
