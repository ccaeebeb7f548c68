// Writes the C++ of handler pairs from state descriptions: the full handler runs the steps from
// the start, the partial handler jumps right after the access that ended the previous slice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "m68000/gen/description.h"

namespace m68kgen {

// The code of a description with the families' latch names replaced by the record's fields.
std::string with_record_names(std::string_view code);

class handler_writer {
public:
    // output_path is where the text will be written; #line directives point back at it.
    explicit handler_writer(std::string output_path);

    void comment(std::string_view text);
    void line(std::string_view text);
    void preamble(const std::string& text, const where& location);
    void state(unsigned number, const std::string& stem, const sequence& body, const where& location);

    const std::string& text() const { return out_; }

private:
    void put(std::string_view text);
    void put_code(const std::string& code, const where& location, int indent);
    void body(const sequence& steps);
    void access(const step& s);
    void jump_unless(const step& s, const std::string& label);
    void branch(const step& s);
    void loop(const step& s);

    std::string output_path_;
    std::string out_;
    int out_lines_ = 0;
    // Per body: the numbering of accesses and labels, the same in both handlers of a state.
    bool partial_ = false;
    unsigned accesses_ = 0;
    unsigned labels_ = 0;
    std::vector<bool> stops_;  // by access, from 1: whether the access can end the slice
};

}  // namespace m68kgen
