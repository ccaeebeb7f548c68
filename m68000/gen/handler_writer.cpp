// The code of handler pairs. Every step is inlined; the record is the only state between steps,
// so the partial handler can enter the full handler's code right after any access: a switch on
// resume_step jumps to the label after that access. Branches and loops are written with labels
// rather than nested blocks, so that those jumps never enter the scope of a local, and the code
// of each step is a block of its own for the same reason.
#include "m68000/gen/handler_writer.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "m68000/m68000_latch_names.h"

namespace m68kgen {
namespace {

bool identifier_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Lines of a snippet without its blank first and last lines and its common indentation.
std::vector<std::string> snippet_lines(const std::string& code) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= code.size()) {
        size_t end = code.find('\n', start);
        if (end == std::string::npos) end = code.size();
        lines.push_back(code.substr(start, end - start));
        start = end + 1;
    }
    auto blank = [](const std::string& l) {
        return std::all_of(l.begin(), l.end(), [](char c) { return c == ' ' || c == '\t'; });
    };
    while (!lines.empty() && blank(lines.front())) lines.erase(lines.begin());
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
    size_t indent = std::string::npos;
    for (const std::string& l : lines)
        if (!blank(l)) indent = std::min(indent, l.find_first_not_of(' '));
    for (std::string& l : lines) l = blank(l) ? std::string() : l.substr(indent == std::string::npos ? 0 : indent);
    return lines;
}

std::string space_binding(space s) {
    switch (s) {
    case space::data: return "data_space";
    case space::program: return "program_space";
    case space::cpu: return "cpu_space";
    }
    return "data_space";
}

}  // namespace

std::string with_record_names(std::string_view code) {
    std::string out;
    out.reserve(code.size());
    size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (c == '"' || c == '\'') {
            // A string or character literal goes through as it stands.
            size_t j = i + 1;
            while (j < code.size() && code[j] != c) j += code[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, code.size());
            out.append(code.substr(i, j - i));
            i = j;
            continue;
        }
        if (identifier_start(c) && (i == 0 || !identifier_char(code[i - 1]))) {
            size_t j = i;
            while (j < code.size() && identifier_char(code[j])) ++j;
            const std::string_view word = code.substr(i, j - i);
            // A member of another object (x.name, p->name, T::name) keeps its name.
            const bool member = (i >= 1 && code[i - 1] == '.') ||
                                (i >= 2 && (code.substr(i - 2, 2) == "->" || code.substr(i - 2, 2) == "::"));
            std::string_view replacement = word;
            if (!member)
                for (const m68000_latches::alias& a : m68000_latches::aliases)
                    if (word == a.name) replacement = a.field;
            out.append(replacement);
            i = j;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

handler_writer::handler_writer(std::string output_path) : output_path_(std::move(output_path)) {}

void handler_writer::put(std::string_view text) {
    out_.append(text);
    out_lines_ += int(std::count(text.begin(), text.end(), '\n'));
}

void handler_writer::comment(std::string_view text) {
    put("// ");
    put(text);
    put("\n");
}

void handler_writer::line(std::string_view text) {
    put(text);
    put("\n");
}

void handler_writer::put_code(const std::string& code, const where& location, int indent) {
    int first_line = int(location.line());
    if (!code.empty() && code.front() == '\n') ++first_line;
    const std::string pad(size_t(indent), ' ');
    put("#line " + std::to_string(first_line) + " \"" + location.file_name() + "\"\n");
    for (const std::string& l : snippet_lines(with_record_names(code))) put(l.empty() ? "\n" : pad + l + "\n");
    put("#line " + std::to_string(out_lines_ + 2) + " \"" + output_path_ + "\"\n");
}

void handler_writer::preamble(const std::string& text, const where& location) {
    put_code(text, location, 0);
    put("\n");
}

void handler_writer::state(unsigned number, const std::string& stem, const sequence& steps, const where& location) {
    std::string from = location.file_name();
    if (const size_t at = from.rfind("m68000/"); at != std::string::npos) from = from.substr(at);
    comment("state " + std::to_string(number) + ", " + stem + ": " + from + ":" + std::to_string(location.line()));

    partial_ = false;
    accesses_ = 0;
    labels_ = 0;
    stops_.assign(1, false);
    line("void m68000_device::" + stem + "_full()");
    line("{");
    body(steps);
    line("}");
    line("");

    const unsigned accesses = accesses_;
    partial_ = true;
    accesses_ = 0;
    labels_ = 0;
    line("void m68000_device::" + stem + "_partial()");
    line("{");
    line("    const u16 step = resume_step;");
    line("    resume_step = 0;");
    line("    switch (step) {");
    line("    case 0:");
    line("        " + stem + "_full();");
    line("        return;");
    for (unsigned k = 1; k <= accesses; ++k) {
        if (!stops_[k]) continue;
        line("    case " + std::to_string(2 * k - 1) + ":");
        line("        goto retry_" + std::to_string(k) + ";");
        line("    case " + std::to_string(2 * k) + ":");
        line("        goto resume_" + std::to_string(k) + ";");
    }
    line("    default:");
    line("        unknown_resume_step(step);");
    line("        return;");
    line("    }");
    body(steps);
    line("}");
    line("");
}

void handler_writer::body(const sequence& steps) {
    for (const std::shared_ptr<const step>& s : steps.steps) {
        switch (s->kind) {
        case step_kind::code:
            line("    {");
            put_code(s->text, s->location, 8);
            line("    }");
            break;
        case step_kind::idle: line("    cycles -= " + with_record_names(s->text) + ";"); break;
        case step_kind::access: access(*s); break;
        case step_kind::branch: branch(*s); break;
        case step_kind::loop: loop(*s); break;
        }
    }
}

void handler_writer::access(const step& s) {
    const unsigned k = ++accesses_;
    const std::string number = std::to_string(k);
    const bool stops = !s.options.no_stop;
    if (!partial_) stops_.push_back(stops);
    const std::string binding = space_binding(s.where_to);
    line(std::string("    // access ") + number + ": " + (s.write ? "write " : "read ") + (s.byte ? "byte" : "word") +
         (s.write ? "" : ", " + binding));
    if (!s.text.empty()) line("    bus_address = " + with_record_names(s.text) + ";");
    line("    access_type = " + s.options.type + ";");
    if (s.write)
        line(s.byte ? "    data_out = u16(((" + with_record_names(s.data) + ") & 0xff) * 0x0101);"
                    : "    data_out = " + with_record_names(s.data) + ";");
    if (partial_ && stops) line("retry_" + number + ":;");
    // A word access at an odd address makes no bus cycle: it costs its 4 cycles and ends in the
    // address error after the exit test, but neither reads nor writes.
    if (!s.byte) line("    if (!(bus_address & 1))");
    const std::string indent = s.byte ? "    " : "        ";
    if (s.write)
        line(indent + (s.byte ? "write_bus(byte_lane());" : "write_bus(0xffff);"));
    else if (s.byte)
        line(indent + "bus_result = read_byte_bus(" + binding + ");");
    else if (s.options.via_read_word_24)
        line(indent + "bus_result = read_word_24(" + binding + ", bus_address & 0xfffffe, 0xffff);");
    else
        line(indent + "bus_result = read_bus(" + binding + ", 0xffff);");
    line("    cycles -= 4;");
    if (stops) {
        line("    if (out_of_cycles_exit(" + std::to_string(2 * k) + "))");
        line("        return;");
        if (partial_) line("resume_" + number + ":;");
    }
    if (!s.options.on_resume.empty()) {
        line("    {");
        put_code(s.options.on_resume, s.location, 8);
        line("    }");
    }
    if (!s.byte) {
        line("    if (odd_address_exit())");
        line("        return;");
    }
    if (!s.options.then.empty()) {
        line("    {");
        put_code(s.options.then, s.location, 8);
        line("    }");
    }
}

// The test of a branch or loop: when it fails, a jump to label. Its prelude's locals end in a
// block of their own before the label, so no resume jump ever enters their scope.
void handler_writer::jump_unless(const step& s, const std::string& label) {
    const std::string condition = with_record_names(s.condition.condition);
    if (s.condition.prelude.empty()) {
        line("    if (!(" + condition + "))");
        line("        goto " + label + ";");
        return;
    }
    line("    {");
    put_code(s.condition.prelude, s.location, 8);
    line("        if (!(" + condition + "))");
    line("            goto " + label + ";");
    line("    }");
}

void handler_writer::branch(const step& s) {
    const std::string n = std::to_string(++labels_);
    const bool has_else = !s.else_steps.steps.empty();
    const std::string skip = (has_else ? "else_" : "end_") + n;
    jump_unless(s, skip);
    body(s.then_steps);
    if (has_else) {
        line("    goto end_" + n + ";");
        line("else_" + n + ":");
        body(s.else_steps);
    }
    line("end_" + n + ":;");
}

void handler_writer::loop(const step& s) {
    const std::string n = std::to_string(++labels_);
    line("loop_" + n + ":");
    jump_unless(s, "loop_end_" + n);
    body(s.then_steps);
    line("    goto loop_" + n + ";");
    line("loop_end_" + n + ":;");
}

}  // namespace m68kgen
