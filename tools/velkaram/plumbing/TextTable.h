#pragma once

#include <string>
#include <vector>

namespace velkaram {

// Rows of cells printed in aligned columns, two spaces apart, with no spaces at the
// ends of lines. Columns marked right-aligned suit numbers.
class TextTable {
public:
    // One flag per column: true aligns the column to the right.
    explicit TextTable(std::vector<bool> right_aligned) : right_(std::move(right_aligned)) {}

    void add_row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    bool empty() const { return rows_.empty(); }
    // Every row, each line starting with `indent` spaces.
    std::string render(int indent) const;

private:
    std::vector<bool> right_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace velkaram
